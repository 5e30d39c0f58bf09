// Model descriptions through ovstool and back through the engine: skeletal
// bodies stored in bone order and listed by bone.
#include <string>
#include <vector>

#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "tools/ovstoolfixture.h"

namespace ovsmodeltest {

using namespace ovstooltest;

class OvsModelTest : public OvsToolTest {
protected:
    // Builds the manifest into a storage of its own name and loads the object.
    template <typename T>
    T* BuildAndLoad(const std::string& storage, const std::string& statements, const char* path) {
        if (Build("storage " + storage + "\n" + statements, storage + ".ovs") != 0) {
            ADD_FAILURE() << std::string(Errors().begin(), Errors().end());
            return nullptr;
        }
        std::wstring file = Wide(PathOf(storage + ".ovs"));
        if (!FStorage::StaticLoadStorage(file.c_str(), 1, 0)) return nullptr;
        FObject* object = FStorage::StaticLoadObject(storage.c_str(), path, 0xFFFFFFFFu, 0);
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<T*>(object);
    }
};

// Three bones listed child first; bodies listed in no order, one without shapes.
const char* const kChain = R"({
  "kind": "skeletal",
  "bones": [
    {"name": "Tip", "parent": "Middle", "position": [0, 1]},
    {"name": "Root"},
    {"name": "Middle", "parent": "Root", "position": [0, 1]}
  ],
  "parts": [{"name": "Rod", "shape": {"type": "quad", "size": [0.2, 1]}, "bone": "Root", "shader": {"kind": "wii"}}],
  "bodies": [
    {"bone": "Tip", "collision": [{"type": "circle", "radius": 0.25}, {"type": "circle", "radius": 0.5}]},
    {"bone": "Middle"},
    {"bone": "Root", "collision": [{"type": "rectangle", "size": [0.2, 1]}]}
  ]
})";

TEST_F(OvsModelTest, BodiesAreStoredInBoneOrderAndListedByBone) {
    WriteFile("chain.json", kChain);
    FSkeletalModel* chain = BuildAndLoad<FSkeletalModel>("Chains", "model Chain chain.json\n", "Chain");
    ASSERT_NE(chain, nullptr);
    FSkeleton* skeleton = chain->GetSkeleton();
    FPhysicsSetup* setup = chain->GetPhysicsSetup();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 3);
    // Body i belongs to bone i, and keeps the shapes described for that bone.
    const struct {
        const char* Bone;
        int Shapes;
    } expected[] = {{"Root", 1}, {"Middle", 0}, {"Tip", 2}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].Bone);
        EXPECT_EQ(skeleton->FindBone(FName(expected[i].Bone)), i);
        EXPECT_EQ(setup->GetBoneIndex(i), i);
        ASSERT_NE(setup->GetGeometry(i), nullptr);
        EXPECT_EQ(setup->GetGeometry(i)->GetShapeCount(), expected[i].Shapes);
    }
    chain->Release();

    int result = -1;
    const std::string listing = List("Chains.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find("3 bones, bodies on bones Root, Middle, Tip"), std::string::npos) << listing;
}

}  // namespace ovsmodeltest
