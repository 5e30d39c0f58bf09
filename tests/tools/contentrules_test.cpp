// Rules every storage the game loads keeps (every storage of the built disc
// folder but the engine's "orvix" and the default renderer's examples
// "Samples", and the built-in "Intro"): the game renderer draws only Wii
// shaders, so every shader object and every shader a model part holds is an
// FWiiShader; and the parts address the bodies of a skeletal model by bone,
// so every skeletal model of the parts' storages has one body per bone in
// bone order. The rules are run on the storages as built, and shown to fail
// on fixtures that break them.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/wiishader.h"
#include "tools/ovstoolfixture.h"

namespace contentrulestest {

using namespace ovstooltest;

std::string NameOf(FObject* object) {
    const FObject::Path path = object->GetObjectPath();
    return static_cast<const char*>(path);
}

// The rules' faults of one object, each a line naming it; parts: the object
// is of a storage of the disc's "Parts" folder.
void CheckObject(FObject* object, bool parts, std::vector<std::string>& faults) {
    const std::string name = NameOf(object);
    if (object->IsKindOf(FShader::StaticGetClass()) && !cast<FWiiShader>(object)) {
        faults.push_back(name + ": a shader of class " + static_cast<const char*>(object->GetClass()->GetName()) +
                         ", not FWiiShader");
    }
    if (object->IsKindOf(FModel::StaticGetClass())) {
        FModel* model = static_cast<FModel*>(object);
        for (int level = 0; level < model->GetLevelCount(); level++) {
            for (int i = 0; i < model->GetPartCount(level); i++) {
                FModel::ModelPart* part = model->GetPart(level, i);
                const std::string where = name + ": part " + static_cast<const char*>(part->Name);
                if (!part->Shader) {
                    faults.push_back(where + " has no shader");
                } else if (!cast<FWiiShader>(part->Shader)) {
                    faults.push_back(where + " holds a shader of class " +
                                     static_cast<const char*>(part->Shader->GetClass()->GetName()) + ", not FWiiShader");
                }
            }
        }
    }
    if (parts && object->IsKindOf(FSkeletalModel::StaticGetClass())) {
        FSkeletalModel* model = static_cast<FSkeletalModel*>(object);
        const int bones = model->GetSkeleton() ? model->GetSkeleton()->GetBoneCount() : 0;
        FPhysicsSetup* setup = model->GetPhysicsSetup();
        const int bodies = setup ? setup->GetBodyCount() : 0;
        if (bodies != bones) {
            faults.push_back(name + ": " + std::to_string(bodies) + " bodies for " + std::to_string(bones) + " bones");
        }
        for (int i = 0; i < bodies && i < bones; i++) {
            if (setup->GetBoneIndex(i) != i) {
                faults.push_back(name + ": body " + std::to_string(i) + " belongs to bone " +
                                 std::to_string(setup->GetBoneIndex(i)));
            }
        }
    }
}

// Every object of a loaded storage, each language's entry, through the engine.
void CheckStorage(FStorage* storage, bool parts, std::vector<std::string>& faults) {
    const std::string storageName = static_cast<const char*>(storage->GetName());
    for (int i = 0; i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        // Loading an object keeps the outers it loads alive: they are let go
        // after it. An outer made by this load has a serial from "first" on.
        const uint64_t first = FObject::StaticGetNextSerial();
        FObject* object = storage->LoadObject(i, info.Language, 0);
        if (!object) {
            faults.push_back(storageName + ": " + storage->GetPath(static_cast<int>(info.PathIndex)) +
                             ": cannot be loaded");
            continue;
        }
        std::vector<std::string> found;
        CheckObject(object, parts, found);
        for (const std::string& fault : found) faults.push_back(storageName + ": " + fault);
        std::vector<FObject*> outers;
        for (FObject* outer = object->GetOuter(); outer; outer = outer->GetOuter()) outers.push_back(outer);
        object->Release();
        for (FObject* outer : outers) {
            if (outer->GetSerial() >= first) outer->Release();
        }
    }
}

class ContentRulesTest : public OvsToolTest {};

TEST_F(ContentRulesTest, EveryStorageTheGameLoadsHasWiiShadersAndBodiesInBoneOrder) {
    struct Loaded {
        FStorage* Storage;
        std::string File;
        bool Parts;
    };
    std::vector<Loaded> loaded;
    // Every storage is loaded before any is checked: descriptions refer to
    // objects of other storages.
    std::vector<std::filesystem::path> files = {ORVIX_INTRO_IMAGE};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ORVIX_DISC_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ovs") files.push_back(entry.path());
    }
    for (const std::filesystem::path& file : files) {
        FStorage* storage = FStorage::StaticLoadStorage(Wide(file.string()).c_str(), 1, 0);
        ASSERT_NE(storage, nullptr) << file;
        const std::string relative = std::filesystem::path(file).lexically_relative(ORVIX_DISC_DIR).generic_string();
        loaded.push_back({storage, file.string(), relative.rfind("Parts/", 0) == 0});
    }
    int checked = 0;
    for (const Loaded& l : loaded) {
        const std::string name = static_cast<const char*>(l.Storage->GetName());
        if (name == "orvix" || name == "Samples") continue;
        std::vector<std::string> faults;
        CheckStorage(l.Storage, l.Parts, faults);
        for (const std::string& fault : faults) ADD_FAILURE() << l.File << ": " << fault;
        checked++;
    }
    // "Intro" and the disc's own storages ("Wind" at least).
    EXPECT_GE(checked, 2);
}

TEST_F(ContentRulesTest, RulesFailOnAStandardShaderAndOnBodiesThatSkipABone) {
    // A model described with a standard shader, as ovstool stores it.
    WriteFile("m.json", R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]}},
        {"name": "W", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"kind": "wii"}}]})");
    ASSERT_EQ(Build("storage Fixture\nmodel M m.json\n"), 0) << std::string(Errors().begin(), Errors().end());
    FStorage* storage = FStorage::StaticLoadStorage(Wide(PathOf("out.ovs")).c_str(), 1, 0);
    ASSERT_NE(storage, nullptr);
    std::vector<std::string> faults;
    CheckStorage(storage, false, faults);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0], "Fixture: M: part P holds a shader of class FStandardShader, not FWiiShader");
    EXPECT_EQ(faults[1], "Fixture: M.PShader: a shader of class FStandardShader, not FWiiShader");

    // A skeletal part model of three bones whose bodies belong to the bones listed.
    auto skeletal = [](const std::vector<int>& bodyBones, bool parts) {
        FSkeletalModel* model = new (nullptr, FName("Skipping"), FName::NONE, 0) FSkeletalModel();
        FSkeleton* skeleton = new (model, FName("Skeleton"), FName::NONE, 0) FSkeleton();
        skeleton->AddBone(FName("A"), FName::NONE);
        skeleton->AddBone(FName("B"), FName("A"));
        skeleton->AddBone(FName("C"), FName("B"));
        model->SetSkeleton(skeleton);
        FPhysicsSetup* setup = new (model, FName("PhysicsSetup"), FName::NONE, 0) FPhysicsSetup();
        FGeometry* geometry = new (model, FName("Geometry"), FName::NONE, 0) FGeometry();
        for (int bone : bodyBones) setup->AddBody(geometry, nullptr, bone, 0);
        model->SetPhysicsSetup(setup);
        std::vector<std::string> found;
        CheckObject(model, parts, found);
        geometry->Release();
        setup->Release();
        skeleton->Release();
        model->Release();
        return found;
    };
    faults = skeletal({0, 2}, true);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0], "Skipping: 2 bodies for 3 bones");
    EXPECT_EQ(faults[1], "Skipping: body 1 belongs to bone 2");
    EXPECT_EQ(skeletal({0, 2, 1}, true), (std::vector<std::string>{"Skipping: body 1 belongs to bone 2",
                                                                    "Skipping: body 2 belongs to bone 1"}));
    EXPECT_TRUE(skeletal({0, 1, 2}, true).empty());
    // Outside the parts' storages the body rule does not apply.
    EXPECT_TRUE(skeletal({0, 2}, false).empty());
}

}  // namespace contentrulestest
