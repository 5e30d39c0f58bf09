// Models built in code for the model, instance and entity suites:
//   Crate     a simple model: part "CrateMesh" (the cube from -0.5 to 0.5 with
//             normals and texture coordinates), a shader, a geometry of a
//             rectangle (half extents 0.5) and a sensor circle (radius 0.25),
//             a material, tags "LogicOut" at (0.5, 0, 0) and "InfoOut" at
//             (-0.5, 0, 0), the latter carrying the quad model "Quad".
//   TwoLevel  the cube on level 0 ("CrateMesh") and a quad one unit behind it
//             on level 1 ("QuadMesh", at z = 1.5 facing -z).
//   Arm       a skeletal model: bones "Base", "Upper", "Hand" in a chain, each
//             one unit above its parent; tags "Joint" on "Upper" (at the bone)
//             and "Tip" on "Hand" (half a unit above it); a set-up with one
//             rectangle body per bone and two revolute joints; a skinned part
//             "ArmMesh" with three inverse bind matrices and a part
//             "HandMesh" drawn rigidly by bone 2.
//   ArmWave   a clip of one track per bone with keys at 0 and 1; "Upper"
//             turns by 90 degrees about z between them.
// Objects are made by a TestObjectMaker: free objects, or entries of a
// storage being built, so that any model can also be read back from a
// storage file of either payload order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "support/storagebuilder.h"

class FMesh;
class MemoryFiles;

// The flag bit every rectangle of the test models carries: the overlap
// group of the overlap tests (which compare 2D shapes sharing a masked bit).
const uint8_t kTestOverlapGroup = 0x20;

// Makes the objects a model needs.
class TestObjectMaker {
public:
    // Free objects without names, or entries of the storage being built.
    explicit TestObjectMaker(StorageBuilder* storage = nullptr) : m_pStorage(storage) {}

    // A new object of the class; the caller holds one reference. In a storage
    // the name is its path there and must be new to it.
    FObject* Make(FClass* objectClass, const char* name);
    template <typename T>
    T* Make(const char* name) {
        return static_cast<T*>(Make(T::StaticGetClass(), name));
    }
    // Gives an object made by another (a skeleton's bone) an entry in the storage.
    void Adopt(FObject* object);

private:
    StorageBuilder* m_pStorage;
};

// The cube from -0.5 to 0.5 with faces turned outwards, a normal channel and
// a texture-coordinate channel.
FMesh* BuildTestCube(TestObjectMaker& maker, const char* name);
// A square from (x0, y0) to (x1, y1) at depth z, turned towards -z (hit by
// rays going +z).
FMesh* BuildTestQuad(TestObjectMaker& maker, const char* name, float x0, float y0, float x1, float y1, float z);

FSimpleModel* BuildCrate(TestObjectMaker& maker);
FSimpleModel* BuildTwoLevel(TestObjectMaker& maker);

// What differs between the arms the overlap tests need.
enum ArmVariant {
    ARM_PLAIN,
    ARM_BODY2_DISABLED,    // the hand's body carries the Disabled flag
    ARM_BODY1_NO_GEOMETRY, // the upper body has no geometry
};
FSkeletalModel* BuildArm(TestObjectMaker& maker, ArmVariant variant = ARM_PLAIN);
FSkeletalAnimation* BuildArmWave(TestObjectMaker& maker);

// Builds an object into a storage of that payload order served from files
// and loads it back; the loaded object with one reference, or null.
typedef FObject* (*TestModelBuilder)(TestObjectMaker& maker);
FObject* LoadThroughStorage(MemoryFiles& files, bool bigEndian, TestModelBuilder build);
