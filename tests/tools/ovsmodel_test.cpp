// Model descriptions through ovstool and back through the engine: named 2D
// and 3D collision shapes, skeletal bodies stored in bone order and listed
// by bone; damaged descriptions are refused with the file and the key path
// and write nothing.
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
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

TEST_F(OvsModelTest, NamedShapesAndOverlapShapesKeepTheirTypesFlagsSizesAndPlaces) {
    // The part is turned by 90 degrees and moved by (1, 2, 3).
    WriteFile("m.json", R"({"parts": [
      {"name": "Body", "shape": {"type": "box", "size": [1, 1, 1]}, "position": [1, 2, 3], "angle": 90,
       "shader": {"kind": "wii"},
       "collision": [
         {"type": "rectangle", "name": "GeoBody", "size": [1, 1]},
         {"type": "circle", "radius": 0.5, "position": [1, 0]},
         {"type": "box", "name": "OverlapBody", "size": [1, 2, 3], "position": [1, 0, 0.5]},
         {"type": "sphere", "name": "Bubble", "radius": 0.25, "flags": ["ignore"]},
         {"type": "capsule", "name": "Pill", "radius": 0.5, "height": 1, "angle": 90, "groups": 32}
       ]},
      {"name": "Lid", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"kind": "wii"},
       "collision": [{"type": "polygon", "name": "GeoLid", "points": [[0, 0], [1, 0], [0, 1]]}]}
    ]})");
    FSimpleModel* model = BuildAndLoad<FSimpleModel>("Shapes", "model M m.json\n", "M");
    ASSERT_NE(model, nullptr);
    FGeometry* geometry = model->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetShapeCount(), 6);
    const uint8_t overlap = FGeometry::SHAPE_OVERLAP;
    const struct {
        const char* Name;  // null: no name
        int Index;
        uint8_t Type;
        uint8_t Flags;
        float Sizes[3];
        float Position[3];
        float Turn;  // radians about z, of the shape's placement in the model
    } expected[] = {
        {"GeoBody", 0, FGeometry::TYPE_RECTANGLE, 0, {0.5f, 0.5f, 0}, {1, 2, 0}, FT_PI / 2},
        {nullptr, 1, FGeometry::TYPE_CIRCLE, 0, {0.5f, 0, 0}, {1, 3, 0}, FT_PI / 2},
        {"OverlapBody", 2, FGeometry::TYPE_BOX, overlap, {0.5f, 1, 1.5f}, {1, 3, 3.5f}, FT_PI / 2},
        {"Bubble", 3, FGeometry::TYPE_SPHERE, FGeometry::SHAPE_IGNORE, {0.25f, 0, 0}, {1, 2, 3}, FT_PI / 2},
        {"Pill", 4, FGeometry::TYPE_CAPSULE, uint8_t(overlap | 32), {0.5f, 1, 0}, {1, 2, 3}, FT_PI},
        {"GeoLid", 5, FGeometry::TYPE_POLYGON, 0, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Index);
        if (e.Name) {
            EXPECT_EQ(geometry->FindShape(FName(e.Name)), e.Index);
        } else {
            EXPECT_EQ(geometry->GetShape(e.Index)->Name, FName::NONE);
        }
        FGeometry::Shape* shape = geometry->GetShape(e.Index);
        EXPECT_EQ(shape->Type, e.Type);
        EXPECT_EQ(shape->Flags, e.Flags);
        if (shape->Is2D()) {
            auto* flat = static_cast<FGeometry::Shape2D*>(shape);
            EXPECT_NEAR(flat->Position.x, e.Position[0], 1e-5);
            EXPECT_NEAR(flat->Position.y, e.Position[1], 1e-5);
            EXPECT_NEAR(flat->Angle, e.Turn, 1e-5);
        } else {
            auto* solid = static_cast<FGeometry::Shape3D*>(shape);
            EXPECT_NEAR(solid->Position.x, e.Position[0], 1e-5);
            EXPECT_NEAR(solid->Position.y, e.Position[1], 1e-5);
            EXPECT_NEAR(solid->Position.z, e.Position[2], 1e-5);
            // The rotation turns as the engine's turn about z does.
            FMatrix4 rotation, reference;
            FtMatrixRotationQuaternion(&rotation, &solid->Rotation);
            FtMatrixRotationZ(&reference, e.Turn);
            for (int row = 0; row < 3; row++) {
                for (int column = 0; column < 3; column++) {
                    EXPECT_NEAR(rotation.m[row][column], reference.m[row][column], 1e-5) << row << column;
                }
            }
        }
        switch (shape->Type) {
            case FGeometry::TYPE_RECTANGLE: {
                auto* rectangle = static_cast<FGeometry::RectangleShape*>(shape);
                EXPECT_FLOAT_EQ(rectangle->HalfSize.x, e.Sizes[0]);
                EXPECT_FLOAT_EQ(rectangle->HalfSize.y, e.Sizes[1]);
                break;
            }
            case FGeometry::TYPE_CIRCLE:
                EXPECT_FLOAT_EQ(static_cast<FGeometry::CircleShape*>(shape)->Radius, e.Sizes[0]);
                break;
            case FGeometry::TYPE_SPHERE:
                EXPECT_FLOAT_EQ(static_cast<FGeometry::SphereShape*>(shape)->Radius, e.Sizes[0]);
                break;
            case FGeometry::TYPE_CAPSULE:
                EXPECT_FLOAT_EQ(static_cast<FGeometry::CapsuleShape*>(shape)->Radius, e.Sizes[0]);
                EXPECT_FLOAT_EQ(static_cast<FGeometry::CapsuleShape*>(shape)->Height, e.Sizes[1]);
                break;
            case FGeometry::TYPE_BOX: {
                const FVector3& half = static_cast<FGeometry::BoxShape*>(shape)->HalfSize;
                EXPECT_FLOAT_EQ(half.x, e.Sizes[0]);
                EXPECT_FLOAT_EQ(half.y, e.Sizes[1]);
                EXPECT_FLOAT_EQ(half.z, e.Sizes[2]);
                break;
            }
            default:
                EXPECT_EQ(static_cast<FGeometry::PolygonShape*>(shape)->VertexCount, 3);
        }
    }
    EXPECT_EQ(geometry->FindShape(FName("Nothing")), -1);
    model->Release();

    // A body's geometry keeps its names too.
    std::string chain = kChain;
    const std::string circle = R"({"type": "circle", "radius": 0.25})";
    chain.replace(chain.find(circle), circle.size(), R"({"type": "circle", "name": "GeoNeedle", "radius": 0.25},
        {"type": "box", "name": "GeoMatch", "size": [1, 1, 1]})");
    WriteFile("chain.json", chain);
    FSkeletalModel* skeletal = BuildAndLoad<FSkeletalModel>("Chains", "model Chain chain.json\n", "Chain");
    ASSERT_NE(skeletal, nullptr);
    FGeometry* tip = skeletal->GetPhysicsSetup()->GetGeometry(2);
    EXPECT_EQ(tip->FindShape(FName("GeoNeedle")), 0);
    EXPECT_EQ(tip->FindShape(FName("GeoMatch")), 1);
    skeletal->Release();
}

TEST_F(OvsModelTest, RefusesDamagedShapesAndBodiesWithFileAndKeyPath) {
    auto part = [](const std::string& shapes) {
        return R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]}, "collision": [)" + shapes +
               "]}]}";
    };
    auto chain = [](const std::string& from, const std::string& to) {
        std::string text = kChain;
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        std::string Json;
        std::string Error;
    } cases[] = {
        {part(R"({"type": "circle", "radius": 1, "name": "A"}, {"type": "sphere", "radius": 1, "name": "A"})"),
         "parts[0].collision[1].name: \"A\" names an earlier shape of the geometry"},
        {R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]}, "collision": [{"type": "circle", "radius": 1, "name": "A"}]},
                       {"name": "Q", "shape": {"type": "quad", "size": [1, 1]}, "collision": [{"type": "box", "size": [1, 1, 1], "name": "A"}]}]})",
         "parts[1].collision[0].name: \"A\" names an earlier shape"},
        {part(R"({"type": "circle", "radius": 1, "name": ""})"), "parts[0].collision[0].name: is not a name of 1 to 63"},
        {part(R"({"type": "circle", "radius": 1, "name": "A.B"})"), "parts[0].collision[0].name: holds \".\""},
        {part(R"({"type": "circle", "radius": 1, "name": 7})"), "parts[0].collision[0].name: is not a text"},
        {part(R"({"type": "box", "size": [1, 0, 1]})"), "parts[0].collision[0].size[1]: is not above 0"},
        {part(R"({"type": "box", "size": [1, 1]})"), "parts[0].collision[0].size: does not hold 3 numbers"},
        {part(R"({"type": "box"})"), "parts[0].collision[0].size: is missing"},
        {part(R"({"type": "sphere", "radius": 0})"), "parts[0].collision[0].radius: is not above 0"},
        {part(R"({"type": "sphere", "radius": 1, "size": [1, 1, 1]})"), "parts[0].collision[0].size: unknown key"},
        {part(R"({"type": "capsule", "radius": 1})"), "parts[0].collision[0].height: is missing"},
        {part(R"({"type": "capsule", "radius": 1, "height": -1})"), "parts[0].collision[0].height: is not above 0"},
        {part(R"({"type": "capsule", "radius": 1, "height": 1, "position": [0, 0, "deep"]})"),
         "parts[0].collision[0].position[2]: is not a number"},
        {part(R"({"type": "box", "size": [1, 1, 1], "flags": ["sensor"]})"),
         "parts[0].collision[0].flags: asks a 3D shape to be a physics shape"},
        {part(R"({"type": "box", "size": [1, 1, 1], "flags": []})"),
         "parts[0].collision[0].flags: asks a 3D shape to be a physics shape"},
        {part(R"({"type": "cylinder", "radius": 1})"), "parts[0].collision[0].type: \"cylinder\" is no collision shape"},
        {chain(R"({"bone": "Middle"})", R"({"bone": "Middle", "collision": [{"type": "circle", "radius": 1, "name": "X"},
                                                                            {"type": "circle", "radius": 1, "name": "X"}]})"),
         "bodies[1].collision[1].name: \"X\" names an earlier shape"},
        {chain(R"({"bone": "Middle"})", R"({"bone": "Tip"})"), "bodies[1].bone: has a body already"},
        {chain(R"({"bone": "Middle"})", R"({"bone": "Middle", "collision": {}})"), "bodies[1].collision: is not an array"},
    };
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build("storage S\nmodel M d.json\n"), 1) << c.Json;
        EXPECT_TRUE(Logged(Wide("d.json: " + c.Error))) << c.Json << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Json;
    }
}

}  // namespace ovsmodeltest
