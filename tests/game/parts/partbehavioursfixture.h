// The world the part class suites share: a part world with player 0
// signed in, the classes of the shared behaviours' table that exist, and
// each class's resources written in code under its storage's names, as the
// content gives them (a model with the parts "Body", "SuperballSphere" and
// "SuperballOuterRing" on Wii shaders, a circle collision shape and the tag
// "InfoOut"; the five colour shaders; the class's sound, or the storage's
// name with "BounceSample"; the rumble of that name with "BounceRumble").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiibasketball.h"
#include "game/parts/zbwiibowlingball.h"
#include "game/parts/zbwiicage.h"
#include "game/parts/zbwiicart.h"
#include "game/parts/zbwiicrate.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisuperball.h"
#include "game/parts/zbwiitennisball.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiweight.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"

namespace partbehavioursfixture {

using B = ZBWiiPartBehaviours;

// The storage of a class: its name without "ZBWii".
inline std::string StorageOf(const B::ClassConstants& row) { return std::string(row.ClassName).substr(5); }

// The part storage of a class written as the content would give it: a
// model with one part per name (on a quad), a circle collision shape and
// the tag "InfoOut"; the five colour shaders; the class's sound.
inline void WritePartStorage(MemoryFiles* files, const B::ClassConstants& row, const std::vector<std::string>& modelParts) {
    const std::string name = StorageOf(row);
    if (FStorage::StaticFindStorage(FName(name.c_str()))) return;
    std::vector<uint8_t> bytes;
    {
        StorageBuilder builder(name.c_str());
        TestObjectMaker maker(&builder);
        std::vector<FObject*> made;
        FMesh* quad = BuildTestQuad(maker, (name + "Quad").c_str(), -0.25f, -0.25f, 0.25f, 0.25f, 0.0f);
        FWiiShader* own = maker.Make<FWiiShader>((name + "OwnShader").c_str());
        FSimpleModel* model = maker.Make<FSimpleModel>((name + "Model").c_str());
        for (const std::string& part : modelParts) model->AddPart(FName(part.c_str()), quad, own);
        FGeometry* geometry = maker.Make<FGeometry>((name + "Geometry").c_str());
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = 0.25f;
        geometry->AddShape(circle);
        circle->Release();
        model->SetGeometry(geometry);
        FMatrix4 at;
        FtMatrixTranslation(&at, 0.0f, 0.25f, 0.0f);
        model->AddTag(FName("InfoOut"), at);
        made = {quad, own, model, geometry};
        for (int i = 1; i <= 5; i++) {
            made.push_back(maker.Make<FWiiShader>((name + std::to_string(i) + "Shader").c_str()));
        }
        made.push_back(maker.Make<FRumbleInputEffect>((name + "BounceRumble").c_str()));
        {
            const uint8_t pcm[8] = {0, 1, 0, 2, 0, 3, 0, 4};
            const std::string sound = row.SoundName ? row.SoundName : name + "BounceSample";
            FSample* sample = maker.Make<FSample>(sound.c_str());
            sample->Init(FSample::FORMAT_PCM, 1, 16, 32000, 8, 8, pcm);
            made.push_back(sample);
        }
        for (FObject* object : made) object->Release();
        bytes = builder.Build();
    }
    std::wstring path = L"Parts/";
    for (char c : name) path += wchar_t(std::tolower(static_cast<unsigned char>(c)));
    path += L".ovs";
    files->Add(path.c_str(), bytes);
    ASSERT_NE(FStorage::StaticLoadStorage(path.c_str(), 0, 0), nullptr) << name;
}

// The classes whose resources are the built disc's own storages.
inline bool FromDisc(const B::ClassConstants& row) {
    for (const char* name : {"Basketball", "BowlingBall", "Weight", "Crate", "Cage", "Cart"}) {
        if (StorageOf(row) == name) return true;
    }
    return false;
}

// The built disc's storage of the class, served to the storages.
inline void UseDiscPartStorage(MemoryFiles* files, const B::ClassConstants& row) {
    const std::string name = StorageOf(row);
    // Loaded already, unless as the harness's empty stand-in.
    FStorage* loaded = FStorage::StaticFindStorage(FName(name.c_str()));
    if (loaded && loaded->FindObject((name + "Model").c_str(), nullptr, uint32_t(-1)) >= 0) return;
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    const std::string path = std::string(ORVIX_DISC_DIR) + "/Parts/" + lower + ".ovs";
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "the build made no " << path;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    const std::wstring wide = L"Parts/" + std::wstring(lower.begin(), lower.end()) + L".ovs";
    files->Add(wide, bytes);
    ASSERT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << name;
}

// A part world with player 0 signed in, the table's classes and each
// table class's resources.
class PartBehavioursTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        record = AttachUserData(world->game, 0);
        ASSERT_NE(record, nullptr);
        ZBWiiTennisBall::StaticGetClass();
        ZBWiiSuperBall::StaticGetClass();
        ZBWiiBasketball::StaticGetClass();
        ZBWiiBowlingBall::StaticGetClass();
        ZBWiiWeight::StaticGetClass();
        ZBWiiCrate::StaticGetClass();
        ZBWiiCage::StaticGetClass();
        ZBWiiCart::StaticGetClass();
        physics = static_cast<FTestPhysicsDevice*>(world->game->GetPhysicsDevice());
        ASSERT_NE(physics, nullptr);
        // The devices as a part reaches them.
        ZBWiiTestPart* probe = world->Spawn("Probe", FVector2(0, 0));
        sound = static_cast<FTestSoundDevice*>(probe->GetSoundDevice());
        events = probe->GetEventManager();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(events, nullptr);
    }
    void TearDown() override {
        DetachUserData();
        world->FreeConnections();
        world->level->Empty();
        delete world;
        ZBWiiTennisBall::StaticUnregisterClass();
        ZBWiiSuperBall::StaticUnregisterClass();
        ZBWiiBasketball::StaticUnregisterClass();
        ZBWiiBowlingBall::StaticUnregisterClass();
        ZBWiiWeight::StaticUnregisterClass();
        ZBWiiCrate::StaticUnregisterClass();
        ZBWiiCage::StaticUnregisterClass();
        ZBWiiCart::StaticUnregisterClass();
    }
    // The classes of the table the game has.
    std::vector<const B::ClassConstants*> Rows(bool (*wanted)(const B::ClassConstants&) = nullptr) {
        std::vector<const B::ClassConstants*> rows;
        for (int i = 0; i < B::GetClassCount(); i++) {
            const B::ClassConstants& row = B::GetClass(i);
            if (!FClass::StaticFindClass(row.ClassName) || (wanted && !wanted(row))) continue;
            rows.push_back(&row);
        }
        return rows;
    }
    // A part of the row's class at the position, its resources loaded, shown.
    ZBWiiPart* Spawn(const B::ClassConstants& row, const FVector2& at = FVector2(2.0f, 3.0f), const char* name = "P") {
        if (FromDisc(row)) {
            UseDiscPartStorage(world->harness->files, row);
        } else {
            WritePartStorage(world->harness->files, row, {"Body", "SuperballSphere", "SuperballOuterRing"});
        }
        FEntity* entity = world->level->SpawnEntity(FClass::StaticFindClass(row.ClassName), FName(name), nullptr,
                                                    FVector3(at.x, at.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        if (!entity) return nullptr;
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return static_cast<ZBWiiPart*>(entity);
    }
    ZBWiiTennisBall* Ball(const char* name = "Ball") {
        return static_cast<ZBWiiTennisBall*>(Spawn(ZBWiiTennisBall::Constants(), FVector2(2.0f, 3.0f), name));
    }
    FInputMap::EventArgs Pointer(const char* name, float x, float y, FUser* user = nullptr) {
        FInputMap::EventArgs args{};
        args.Name = FName(name);
        args.User = user ? user : record->GetUser();
        args.DeviceID = PointerDeviceOf(0);
        args.Vector[0] = x;
        args.Vector[1] = y;
        return args;
    }
    // An input event as the input maps deliver it.
    void Deliver(FInputMap::EventArgs& args) { events->InputMapEvent(nullptr, &args); }
    // The contact the part receives: a relative velocity of squared length
    // relSq, its body moving straight into the normal.
    FPhysicsDevice::Contact Hit(float relSq, FEntity* other = nullptr) {
        FPhysicsDevice::Contact contact;
        // The smallest speed whose square in floats reaches relSq.
        float speed = std::sqrt(relSq);
        while (speed * speed < relSq) speed = std::nextafter(speed, 2.0f * speed + 1.0f);
        contact.RelativeVelocity = FVector3(speed, 0.0f, 0.0f);
        contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
        contact.Position = FVector3(1.5f, -2.0f, 0.0f);
        contact.pOther = other;
        physics->m_PointVelocity = FVector3(0.0f, -3.0f, 0.0f);
        return contact;
    }
    // The sound device's calls since the mark, without the device's ticks.
    std::vector<std::string> SoundCalls(size_t from) {
        std::vector<std::string> calls;
        const std::vector<std::string>& all = TestJournal::Get().calls;
        for (size_t i = from; i < all.size(); i++) {
            if (all[i].find("FTestSoundDevice.") != std::string::npos && all[i].find(".Tick") == std::string::npos) {
                calls.push_back(all[i].substr(all[i].find("FTestSoundDevice.") + 17));
            }
        }
        return calls;
    }
    // The effects volume through an active profile.
    void SetEffectsVolume(float volume) {
        world->game->InitProfiles();
        world->game->GetProfile(1)->SetVolumes(1.0f, volume);
        world->game->SetActiveProfile(1);
        ASSERT_FLOAT_EQ(world->game->GetEffectsVolume(), volume);
    }

    PartWorld* world = nullptr;
    ZBWiiUserData* record = nullptr;
    FTestPhysicsDevice* physics = nullptr;
    FTestSoundDevice* sound = nullptr;
    FEventManager* events = nullptr;
};

}  // namespace partbehavioursfixture
