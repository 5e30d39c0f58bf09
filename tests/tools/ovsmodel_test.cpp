// Model descriptions through ovstool and back through the engine: named 2D
// and 3D collision shapes, skeletal bodies stored in bone order and listed
// by bone, morph targets and a morph animation skinned and morphed by the
// Wii shader; damaged descriptions are refused with the file and the key
// path and write nothing.
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/math/mathfn.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/render/wiishader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "tools/ovstoolfixture.h"

namespace ovsmodeltest {

using namespace ovstooltest;

// Adds the step most tests here share: build a one-storage manifest, load it and fetch one object
// as its real class. The caller must check the result for null and owns the object it gets.
class OvsModelTest : public OvsToolTest {
protected:
    // Builds the manifest into a storage of its own name and loads the object.
    template <typename T>
    T* BuildAndLoad(const std::string& storage, const std::string& statements, const char* path) {
        // The storage name serves as the name in the manifest, the output file and the key for
        // loading. A failed build is reported here with the tool's errors, whereas a failed load
        // just gives null, so callers follow up with an ASSERT.
        if (Build("storage " + storage + "\n" + statements, storage + ".ovs") != 0) {
            ADD_FAILURE() << std::string(Errors().begin(), Errors().end());
            return nullptr;
        }
        std::wstring file = Wide(PathOf(storage + ".ovs"));
        if (!FStorage::StaticLoadStorage(file.c_str(), 1, 0)) return nullptr;
        FObject* object = FStorage::StaticLoadObject(storage.c_str(), path, 0xFFFFFFFFu, 0);
        // The class is checked before the cast. An object of another class is released here, since
        // the caller gets null and could not release it.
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

// The description lists the bones as Tip, Root, Middle and the bodies as Tip, Middle, Root. Both
// have to come back as Root, Middle, Tip, with each bone after its parent and each body at its
// bone's index.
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
        // The row number is the expected index of the bone and of its body alike, so the rows
        // stand in stored order and not in the order of the description.
        const char* Bone;
        int Shapes;
    } expected[] = {{"Root", 1}, {"Middle", 0}, {"Tip", 2}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].Bone);
        EXPECT_EQ(skeleton->FindBone(FName(expected[i].Bone)), i);
        EXPECT_EQ(setup->GetBoneIndex(i), i);
        // Middle is described without any collision and still has a geometry, one that holds no
        // shapes. Its count of 0 is checked next, so null must be ruled out first.
        ASSERT_NE(setup->GetGeometry(i), nullptr);
        EXPECT_EQ(setup->GetGeometry(i)->GetShapeCount(), expected[i].Shapes);
    }
    chain->Release();

    // Starts at -1 so that a List that never sets the result cannot pass for a success.
    int result = -1;
    const std::string listing = List("Chains.ovs", &result);
    EXPECT_EQ(result, 0);
    // The listing names the bodies in the stored order too. On a failure the whole listing is
    // printed.
    EXPECT_NE(listing.find("3 bones, bodies on bones Root, Middle, Tip"), std::string::npos) << listing;
}

// Shapes are described in the frame of their part but stored in the frame of the model, so the
// expected places below have the part's turn and move worked in.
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
    // The shapes of both parts end up in one geometry and are numbered through: five of Body, then
    // the one of Lid at index 5.
    ASSERT_EQ(geometry->GetShapeCount(), 6);
    // Rows use this for 3D shapes described without "flags": they are stored as overlap shapes.
    // Bubble names its own flags and so has SHAPE_IGNORE alone, while Pill has its group bit 32
    // added to the overlap flag.
    const uint8_t overlap = FGeometry::SHAPE_OVERLAP;
    // A turn of 90 degrees takes (x, y) to (-y, x), and the move then adds (1, 2, 3). The circle
    // at (1, 0) goes to (0, 1) and ends at (1, 3); OverlapBody at (1, 0, 0.5) ends at (1, 3, 3.5).
    // Pill has its own 90 degrees on top of the part's, which makes FT_PI.
    const struct {
        const char* Name;  // null: no name
        int Index;
        uint8_t Type;
        uint8_t Flags;
        // Half sizes for rectangles and boxes, so a described box of [1, 2, 3] is 0.5, 1, 1.5
        // here. Circles and spheres use the first number as radius, the capsule the first two as
        // radius and height, and neither is halved. Unused places are 0.
        float Sizes[3];
        // For the 2D shapes x and y are compared and the third number is ignored.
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
        // A named shape is found through its name, which tests the lookup as well as the index. A
        // shape without a name can only be reached by index and must hold FName::NONE.
        if (e.Name) {
            EXPECT_EQ(geometry->FindShape(FName(e.Name)), e.Index);
        } else {
            EXPECT_EQ(geometry->GetShape(e.Index)->Name, FName::NONE);
        }
        FGeometry::Shape* shape = geometry->GetShape(e.Index);
        EXPECT_EQ(shape->Type, e.Type);
        EXPECT_EQ(shape->Flags, e.Flags);
        // The two families store their placement differently: a 2D shape has a flat position and
        // an angle, a 3D shape has a full position and a quaternion. Is2D decides which cast is
        // valid.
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
            // The rotations are compared as matrices because a quaternion and its negative
            // describe the same turn, so comparing their components could fail for an equal
            // rotation.
            FtMatrixRotationQuaternion(&rotation, &solid->Rotation);
            FtMatrixRotationZ(&reference, e.Turn);
            for (int row = 0; row < 3; row++) {
                for (int column = 0; column < 3; column++) {
                    // The message is the row and column written together: 12 means row 1, column
                    // 2.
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
            // Of the types in the table just the polygon is left for this branch. A row of a new
            // type needs its own case above, or it would be read as a polygon. GeoLid was
            // described with three points.
            default:
                EXPECT_EQ(static_cast<FGeometry::PolygonShape*>(shape)->VertexCount, 3);
        }
    }
    // A name that no shape has gives -1, which is why index 0 can be a valid find.
    EXPECT_EQ(geometry->FindShape(FName("Nothing")), -1);
    model->Release();

    // A body's geometry keeps its names too.
    std::string chain = kChain;
    // This text must match the one in kChain character for character. If it were not found, find
    // would return npos and replace would throw std::out_of_range.
    const std::string circle = R"({"type": "circle", "radius": 0.25})";
    // One shape is replaced by two named ones at the front of Tip's list, so GeoNeedle becomes
    // shape 0 and GeoMatch shape 1, and the larger unnamed circle moves to index 2.
    chain.replace(chain.find(circle), circle.size(), R"({"type": "circle", "name": "GeoNeedle", "radius": 0.25},
        {"type": "box", "name": "GeoMatch", "size": [1, 1, 1]})");
    WriteFile("chain.json", chain);
    FSkeletalModel* skeletal = BuildAndLoad<FSkeletalModel>("Chains", "model Chain chain.json\n", "Chain");
    ASSERT_NE(skeletal, nullptr);
    // Body 2 is Tip's: the bodies are stored in bone order, although the description gives Tip
    // first.
    FGeometry* tip = skeletal->GetPhysicsSetup()->GetGeometry(2);
    EXPECT_EQ(tip->FindShape(FName("GeoNeedle")), 0);
    EXPECT_EQ(tip->FindShape(FName("GeoMatch")), 1);
    skeletal->Release();
}

// Runs damaged descriptions through the tool one by one. Every build must fail with the file and
// the key path in the log and leave an existing output file as it was.
TEST_F(OvsModelTest, RefusesDamagedShapesAndBodiesWithFileAndKeyPath) {
    // Wraps a list of shapes into a model of one part, so the key paths of these rows begin with
    // parts[0].collision.
    auto part = [](const std::string& shapes) {
        return R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]}, "collision": [)" + shapes +
               "]}]}";
    };
    // Changes the first occurrence of a piece of kChain. The piece has to be in there exactly as
    // written, since replace throws when find returns npos.
    auto chain = [](const std::string& from, const std::string& to) {
        std::string text = kChain;
        return text.replace(text.find(from), from.size(), to);
    };
    // Names have to be unique across the geometry and not just within a part, hence the row with
    // the same name in parts 0 and 1. An empty "flags" list is refused for a box as well: it is
    // not the same as leaving the key out, which gives an overlap shape.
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
        // The log collects messages over builds, so it is emptied to keep one row's message from
        // counting for the next.
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        // The output exists before the build, with known contents. Finding them unchanged
        // afterwards shows that a refused build neither truncates nor replaces the file.
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build("storage S\nmodel M d.json\n"), 1) << c.Json;
        // The message is matched from the file name on, so the key path must follow directly after
        // "d.json: ". The end of the message may be left out in a row.
        EXPECT_TRUE(Logged(Wide("d.json: " + c.Error))) << c.Json << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Json;
    }
}

// A strip over two bones, skinned by its outline's points, with one morph
// target; and an animation of the target's weight from 0 to 1 in a second.
const char* const kBend = R"({
  "kind": "skeletal",
  "bones": [{"name": "Upper", "parent": "Lower", "position": [0, 1]}, {"name": "Lower"}],
  "parts": [
    {"name": "Strip", "shape": {"type": "quad", "size": [0.5, 2]}, "position": [0, 1], "shader": {"kind": "wii"},
     "pointWeights": [{"Lower": 1}, {"Upper": 1}, {"Upper": 0.75, "Lower": 0.25}, {"Lower": 1}],
     "morphs": [{"name": "Bulge", "offsets": [[-0.1, 0], [-0.2, 0.1], [0.2, 0.1, 0.05], [0.1, 0]]}]}
  ],
  "bodies": [{"bone": "Lower"}, {"bone": "Upper"}]
})";
const char* const kBendAnimation = R"({
  "model": "bend.json", "part": "Strip", "duration": 1, "cycle": false,
  "targets": {"Bulge": [[0, 0], [0.5, 0.5], [1, 1]]}
})";

// Skins the strip with the engine's shader at three times and works out the same vertices by hand:
// first the morph offset, then the blend of the two bones.
TEST_F(OvsModelTest, MorphedAndSkinnedVerticesFollowTheTargetAndTheBones) {
    WriteFile("bend.json", kBend);
    WriteFile("bendanim.json", kBendAnimation);
    ASSERT_EQ(Build("storage Bends\nmodel Bend bend.json\nmorphanimation BendAnimation bendanim.json\n", "bends.ovs"), 0)
        << std::string(Errors().begin(), Errors().end());
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("bends.ovs")).c_str(), 1, 0), nullptr);
    FObject* loadedModel = FStorage::StaticLoadObject("Bends", "Bend", 0xFFFFFFFFu, 0);
    FObject* loadedAnimation = FStorage::StaticLoadObject("Bends", "BendAnimation", 0xFFFFFFFFu, 0);
    // The null test comes first in each of these conditions, so a failed load ends the test
    // without a call through a null pointer.
    ASSERT_TRUE(loadedModel && loadedModel->IsKindOf(FSkeletalModel::StaticGetClass()));
    ASSERT_TRUE(loadedAnimation && loadedAnimation->IsKindOf(FMorphAnimation::StaticGetClass()));
    auto* model = static_cast<FSkeletalModel*>(loadedModel);
    auto* animation = static_cast<FMorphAnimation*>(loadedAnimation);
    ASSERT_EQ(animation->GetMorphCount(), 1);
    EXPECT_EQ(animation->MorphCount, 1);
    EXPECT_STREQ(static_cast<const char*>(animation->GetMorph(0)->GetName()), "Bulge");
    // The animation refers to the part of the model by its name, the "part" of the description.
    EXPECT_EQ(animation->TargetName, FName("Strip"));
    EXPECT_FLOAT_EQ(animation->Duration, 1.0f);

    FSkeleton* skeleton = model->GetSkeleton();
    // The description lists Upper before its parent Lower, so the indices are asked for by name
    // and not taken from that order. They are used as indices into the matrix palette below.
    const int lower = skeleton->FindBone(FName("Lower")), upper = skeleton->FindBone(FName("Upper"));
    auto* strip = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, 0));
    FMesh* mesh = strip->GetMesh();
    // The part's own Wii shader skins it.
    FWiiShader* shader = cast<FWiiShader>(strip->GetShader());
    // The cast gives null when the part's shader is of another class, and the skinning call below
    // needs this one.
    ASSERT_NE(shader, nullptr);
    // The target is the mesh's channel of sub-channel 0, a position per vertex.
    const int target = mesh->FindChannel(FMesh::UsagePosition, 0, 0);
    // A missing channel gives a negative index, which must not reach GetChannel.
    ASSERT_GE(target, 0);
    EXPECT_EQ(mesh->GetChannel(target)->SubChannelID, 0);

    // The upper bone bent by 30 degrees.
    FMatrix4 turn, move, bent;
    // The turn is applied first and the move to the joint at (0, 1) second, so the bone bends
    // about its own joint. In the other order the joint itself would swing around the origin.
    FtMatrixRotationZ(&turn, FtDegreeToRadian(30.0f));
    FtMatrixTranslation(&move, 0.0f, 1.0f, 0.0f);
    FtMatrixMultiply(&bent, &turn, &move);
    skeleton->GetBone(upper)->SetTransform(bent);
    // Holds one matrix per bone, indexed by bone. It is filled after the bone was bent, since it
    // takes the pose the skeleton has at the time of the call.
    FMatrix4 palette[2];
    ASSERT_EQ(strip->UpdateMatrixPalette(palette, 2, skeleton), 2);

    // The outline's points (the quad's corners, in the part's frame), their
    // bones and the target's offsets, as described.
    const struct {
        // The corners of a quad of 0.5 x 2, so half of each size to either side of 0. The part's
        // own position of (0, 1) is not in these numbers; the palette matrices bring it in.
        float X, Y;
        // The weights of the two bones, which add up to 1 in each row. They follow the order of
        // "pointWeights": bottom left, top left, top right, bottom right.
        float Lower, Upper;
        // Offsets described with two numbers have a z of 0. Only the top right corner is also
        // moved in depth, by 0.05.
        FVector3 Offset;
    } points[] = {{-0.25f, -1, 1, 0, {-0.1f, 0, 0}},
                  {-0.25f, 1, 0, 1, {-0.2f, 0.1f, 0}},
                  {0.25f, 1, 0.25f, 0.75f, {0.2f, 0.1f, 0.05f}},
                  {0.25f, -1, 1, 0, {0.1f, 0, 0}}};
    // The keys of the animation lie on a straight line from (0, 0) to (1, 1), so the expected
    // weight at each of these times is the time itself.
    const float times[] = {0.0f, 0.5f, 1.0f};
    animation->Reset();
    for (float t : times) {
        SCOPED_TRACE(t);
        animation->Update(t);
        // Starts outside the range of the keys, so a palette that was not written would be noticed
        // by the comparison below.
        float weight = -1.0f;
        animation->UpdateMorphPalette(&weight, 1);
        EXPECT_NEAR(weight, t, 1e-5);
        // The call gets two bone matrices, one morph weight and the sub-channel for the result.
        // The described positions stay as they are in sub-channel 0, so the next round starts from
        // unmorphed vertices again.
        ASSERT_EQ(shader->UpdateSkinningEx(mesh, palette, &weight, 2, 1, -2), 1);
        // Looked up after the skinning call, which is what fills this channel.
        const int out = mesh->FindChannel(FMesh::UsagePosition, 0, -2);
        ASSERT_GE(out, 0);
        ASSERT_EQ(mesh->GetChannel(out)->SubChannelID, -2);
        const float* skinned = static_cast<const float*>(mesh->GetChannel(out)->GetAttributes()->GetAttributePtr());
        const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
        // The result holds a vertex for each corner of each face, not for each vertex of the mesh.
        // Corner 4, say, is read from skinned[12] to skinned[14], while its source is the mesh
        // vertex faces[4].
        for (uint32_t c = 0; c < 3 * mesh->GetFaceCount(); c++) {
            const FVector3 p = *mesh->GetVertexPtr(static_cast<int>(faces[c]));
            // The vertex is matched to the outline by its position, so the test does not rely on
            // how the tool orders the vertices. With no match the index stays -1 and the ASSERT
            // below stops the test.
            int point = -1;
            for (int k = 0; k < 4; k++) {
                if (std::fabs(p.x - points[k].X) < 1e-6f && std::fabs(p.y - points[k].Y) < 1e-6f) point = k;
            }
            ASSERT_GE(point, 0);
            // The offset is added in the part's frame, before the bones act on it. At weight 0.5
            // the top right corner goes from (0.25, 1, 0) to (0.35, 1.05, 0.025).
            const FVector3 morphed(p.x + weight * points[point].Offset.x, p.y + weight * points[point].Offset.y,
                                   p.z + weight * points[point].Offset.z);
            FVector3 byLower, byUpper;
            FtVec3TransformCoord(&byLower, &morphed, &palette[lower]);
            FtVec3TransformCoord(&byUpper, &morphed, &palette[upper]);
            const float wl = points[point].Lower, wu = points[point].Upper;
            // Each bone moves the morphed point as if it were alone, and the results are mixed by
            // the weights. The top right corner is a quarter Lower and three quarters Upper, while
            // the other corners follow a single bone.
            EXPECT_NEAR(skinned[3 * c], wl * byLower.x + wu * byUpper.x, 1e-4) << c;
            EXPECT_NEAR(skinned[3 * c + 1], wl * byLower.y + wu * byUpper.y, 1e-4) << c;
            EXPECT_NEAR(skinned[3 * c + 2], wl * byLower.z + wu * byUpper.z, 1e-4) << c;
        }
    }
    animation->Release();
    model->Release();
}

// A rod drawn rigidly by the upper of two bones, placed half a unit above
// that bone's joint.
const char* const kHinge = R"({
  "kind": "skeletal",
  "bones": [{"name": "Lower"}, {"name": "Upper", "parent": "Lower", "position": [0, 1]}],
  "parts": [{"name": "Rod", "shape": {"type": "quad", "size": [0.2, 1]}, "position": [0, 1.5], "bone": "Upper",
             "shader": {"kind": "wii"}}],
  "bodies": [{"bone": "Lower"}, {"bone": "Upper"}]
})";

// A part given a "bone" in place of point weights is placed by that bone alone. The test moves two
// points of the rod through the bone's matrix, at rest and after a turn.
TEST_F(OvsModelTest, ARigidPartIsPlacedByItsBoneAtRestAndWhereTheBoneHasTurned) {
    WriteFile("hinge.json", kHinge);
    FSkeletalModel* model = BuildAndLoad<FSkeletalModel>("Hinges", "model Hinge hinge.json\n", "Hinge");
    ASSERT_NE(model, nullptr);
    FSkeleton* skeleton = model->GetSkeleton();
    const int upper = skeleton->FindBone(FName("Upper"));
    ASSERT_GE(upper, 0);
    auto* rod = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, 0));
    // The flag marks the part as drawn by a single bone, and GetBoneIndex then tells which one.
    ASSERT_TRUE(rod->GetPartFlags() & FModel::PART_RIGID_BONE);
    ASSERT_EQ(rod->GetBoneIndex(), upper);
    // The rod's centre (its frame's origin) and its top, through the bone's
    // palette matrix: at rest, then with the upper bone turned a quarter
    // anticlockwise about its joint at (0, 1).
    const FVector3 centre(0, 0, 0), top(0, 0.5f, 0);
    // Sized for both bones although the rod uses one: the palette is indexed by the bone's index
    // in the skeleton.
    FMatrix4 palette[2];
    ASSERT_EQ(rod->UpdateMatrixPalette(palette, 2, skeleton), 2);
    FVector3 at;
    FtVec3TransformCoord(&at, &centre, &palette[upper]);
    // At rest the centre must be exactly where the description puts the part, at (0, 1.5), so
    // binding it to the bone has not moved it.
    EXPECT_NEAR(at.x, 0.0f, 1e-5);
    EXPECT_NEAR(at.y, 1.5f, 1e-5);
    FMatrix4 turn, move, turned;
    FtMatrixRotationZ(&turn, FtDegreeToRadian(90.0f));
    FtMatrixTranslation(&move, 0.0f, 1.0f, 0.0f);
    // Turn first, then move, which keeps the bone's joint at (0, 1) while everything above it
    // swings round.
    FtMatrixMultiply(&turned, &turn, &move);
    skeleton->GetBone(upper)->SetTransform(turned);
    // The palette holds finished matrices, so it has to be worked out again after the bone's
    // transform changes.
    ASSERT_EQ(rod->UpdateMatrixPalette(palette, 2, skeleton), 2);
    FtVec3TransformCoord(&at, &centre, &palette[upper]);
    // The centre lies 0.5 above the joint. A quarter turn takes (0, 0.5) to (-0.5, 0), and the
    // joint's (0, 1) brings it to (-0.5, 1).
    EXPECT_NEAR(at.x, -0.5f, 1e-5);
    EXPECT_NEAR(at.y, 1.0f, 1e-5);
    FtVec3TransformCoord(&at, &top, &palette[upper]);
    // The top is 1 above the joint, 0.5 to the centre and 0.5 of the rod, so it ends one unit to
    // the left of the joint at (-1, 1).
    EXPECT_NEAR(at.x, -1.0f, 1e-5);
    EXPECT_NEAR(at.y, 1.0f, 1e-5);
    model->Release();
}

// Damages the model or the animation in one place per row. The expected message begins with the
// name of the file at fault, which shows which of the two descriptions was refused.
TEST_F(OvsModelTest, RefusesDamagedMorphTargetsAndAnimations) {
    // Both helpers replace the first match in the good text. The piece must occur there exactly,
    // line breaks and indentation included, since replace throws when nothing is found.
    auto bend = [](const std::string& from, const std::string& to) {
        std::string text = kBend;
        return text.replace(text.find(from), from.size(), to);
    };
    auto animation = [](const std::string& from, const std::string& to) {
        std::string text = kBendAnimation;
        return text.replace(text.find(from), from.size(), to);
    };
    std::string many;
    // One target more than the 24 allowed. The names differ and each target has the four offsets
    // the quad needs, so the count is the one thing wrong.
    for (int i = 0; i < 25; i++) {
        many += std::string(i ? ", " : "") + R"({"name": "T)" + std::to_string(i) + R"(", "offsets": [[0, 0], [0, 0], [0, 0], [0, 0]]})";
    }
    // A copy of the whole target list of kBend, used as the text to be replaced. A change to the
    // list up there has to be made here too.
    const std::string targets = R"([{"name": "Bulge", "offsets": [[-0.1, 0], [-0.2, 0.1], [0.2, 0.1, 0.05], [0.1, 0]]}])";
    const struct {
        std::string Model;
        // When set, the manifest gets a second statement for it. The rows on key times need both a
        // swapped pair and an equal one: 0.5 after 0.5 is refused as well, so times have to rise
        // strictly.
        std::string Animation;  // empty: the model alone
        std::string Error;
    } cases[] = {
        {bend(", [0.1, 0]]}", "]}"), "", "bend.json: parts[0].morphs[0].offsets: is not an array of one offset per point of the shape's outline (4)"},
        {bend(targets, "[" + many + "]"), "", "bend.json: parts[0].morphs: has more than 24 targets"},
        {bend(targets, R"([{"name": "A", "offsets": [[0, 0], [0, 0], [0, 0], [0, 0]]}, {"name": "A", "offsets": [[0, 0], [0, 0], [0, 0], [0, 0]]}])"),
         "", "bend.json: parts[0].morphs[1].name: names an earlier target"},
        {bend("[0.1, 0]]}", "[0.1, \"far\"]]}"), "", "bend.json: parts[0].morphs[0].offsets[3][1]: is not a number"},
        {bend(R"("name": "Bulge", )", R"("name": "Bulge", "weights": 1, )"), "", "bend.json: parts[0].morphs[0].weights: unknown key"},
        {kBend, animation(R"("Bulge": )", R"("Dent": )"), "bendanim.json: targets.Dent: is no morph target of the part \"Strip\""},
        {kBend, animation("[0.5, 0.5], [1, 1]", "[1, 1], [0.5, 0.5]"), "bendanim.json: targets.Bulge[2][0]: is not later than the key before it"},
        {kBend, animation("[0.5, 0.5], [1, 1]", "[0.5, 0.5], [0.5, 1]"), "bendanim.json: targets.Bulge[2][0]: is not later"},
        {kBend, animation("[1, 1]", "[1.5, 1]"), "bendanim.json: targets.Bulge[2][0]: lies outside the animation"},
        {kBend, animation("[0, 0]", "[-0.5, 0]"), "bendanim.json: targets.Bulge[0][0]: lies outside the animation"},
        {kBend, animation(R"("duration": 1)", R"("duration": -1)"), "bendanim.json: duration: is below 0"},
        {kBend, animation(R"("duration": 1, )", ""), "bendanim.json: duration: is missing"},
        {kBend, animation(R"("cycle": false)", R"("cycle": 1)"), "bendanim.json: cycle: is not true or false"},
        {kBend, animation(R"("part": "Strip")", R"("part": "Stick")"), "bendanim.json: model: " },
        {bend(R"(,
     "morphs": )" + targets, ""), kBendAnimation, "bendanim.json: part: the part \"Strip\" has no morph targets"},
        {kBend, animation("bend.json", "nothere.json"), "bendanim.json: model: "},
        {kBend, animation(R"("part": "Strip")", R"("part": "Strip", "speed": 2)"), "bendanim.json: speed: unknown key"},
        {kBend, animation("[0.5, 0.5]", "[0.5, 1e999]"), "bendanim.json: not a JSON text"},
    };
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        WriteFile("bend.json", c.Model);
        // Written in every round, even when empty. That does no harm, as the manifest below then
        // does not mention the file, and it overwrites the animation of the row before.
        WriteFile("bendanim.json", c.Animation);
        // Known contents for the output, compared again after the failed build to show that it was
        // left alone.
        WriteFile("out.ovs", "earlier output");
        const std::string manifest = std::string("storage S\nmodel M bend.json\n") +
                                     (c.Animation.empty() ? "" : "morphanimation A bendanim.json\n");
        EXPECT_EQ(Build(manifest), 1) << c.Model << c.Animation;
        // Several rows stop after "model: " or partway through a sentence, because the text is
        // searched for inside the log and need not be complete.
        EXPECT_TRUE(Logged(Wide(c.Error))) << c.Error << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output");
    }
}

}  // namespace ovsmodeltest
