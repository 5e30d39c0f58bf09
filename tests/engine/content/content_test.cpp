// The storages the build makes for the disc folder, read by the engine as the
// game reads them: the engine's own storage "orvix" with the standard
// shader's built-in textures, and the sample parts of Parts/samples.ovs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/app/registration.h"
#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/system/core.h"
#include "platform/dvd/dvd.h"
#include "support/logcapture.h"
#include "support/scratchroots.h"

namespace contenttest {

// The disc folder the build made beside the programs: build/<preset>/disc,
// one level above this test program.
std::filesystem::path BuiltDisc() {
    char exe[4096];
    // readlink puts no zero at the end of what it writes, so one byte of the buffer is held back
    // for the terminator that is set below from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    // The first parent_path drops the program's own name and the second its folder, which leaves
    // the preset's build folder.
    return std::filesystem::path(exe).parent_path().parent_path() / "disc";
}

class ContentTest : public ::testing::Test {
protected:
    // The order matters: the disc root is set before FtInit starts the engine, and the search
    // patterns are added only once it runs. The folder check comes first because a fatal failure
    // in SetUp keeps the test body from running, so a missing disc is reported once with its path
    // and not as a row of failed loads.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_directory(BuiltDisc() / "Parts")) << BuiltDisc();
        // The scratch roots keep the save folder out of the user's; the disc is the built one.
        DVDSetRootDir(BuiltDisc().c_str());
        // The call fills in count along with returning the table, and FtInit needs both.
        int count = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&count);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, count);
        // As the game searches its disc.
        FStorage::StaticAddSearchPattern(L"Common/*.ovs");
        FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
    }
    // Storages are shut down while the engine is still up. The log is looked at last, so an error
    // logged during either shutdown fails the test as well as one logged by its body.
    void TearDown() override {
        FStorage::StaticExit();
        FtExit();
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L""), 0);
    }

    // The caller owns the reference that comes back and must release it. Null means either that
    // nothing was loaded or that the object was of another class; the second case also records a
    // failure here, so that the two can be told apart in the output.
    template <typename T>
    T* Load(const char* storage, const char* path) {
        FObject* object = FStorage::StaticLoadObject(storage, path, 0xFFFFFFFFu, 0);
        // static_cast does no check at run time, so the class has to be proved before the cast. A
        // refused object is released here, since the caller gets no pointer to it.
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            ADD_FAILURE() << path << " is of another class";
            object->Release();
            return nullptr;
        }
        return static_cast<T*>(object);
    }

    // The tolerance is absolute, 1e-5 on each axis, which suits the small sizes of the samples.
    // The label is printed with a failure, because the line number alone would point into this
    // helper.
    static void ExpectNear(const FVector3& actual, float x, float y, float z, const char* what) {
        EXPECT_NEAR(actual.x, x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, y, 1e-5f) << what;
        EXPECT_NEAR(actual.z, z, 1e-5f) << what;
    }
    // The matrix is read as sixteen floats in rows of four, so the translation is the last column
    // of the first three rows: elements 3, 7 and 11.
    static void ExpectTranslation(const FMatrix4& m, float x, float y, float z, const char* what) {
        const float* e = m;
        ExpectNear(FVector3(e[3], e[7], e[11]), x, y, z, what);
    }
    static FMatrix4 Translation(float x, float y, float z) {
        FMatrix4 m;
        FtMatrixTranslation(&m, x, y, z);
        return m;
    }

    // Members are built in this order and destroyed in reverse, so the scratch roots are in place
    // before the log capture and outlast it. Both live from before SetUp until after TearDown.
    ScratchRoots m_Roots;
    LogCapture m_Log;
};

TEST_F(ContentTest, BuiltInTexturesHaveTheirFormatsAndSizes) {
    const struct {
        const char* Name;
        uint32_t Type, Format, Width, Height;
    } cases[] = {
        {"FlatNormalTexture", FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 4, 4},
        {"NormalizedCubeTexture", FTexture::TYPE_CUBE, FTexture::FORMAT_A8R8G8B8, 32, 32},
        {"AttenuationXYTexture", FTexture::TYPE_2D, FTexture::FORMAT_L8, 64, 64},
        {"AttenuationZTexture", FTexture::TYPE_2D, FTexture::FORMAT_L8, 64, 1},
    };
    for (const auto& c : cases) {
        FTexture* texture = Load<FTexture>("orvix", c.Name);
        // A fatal check, because the lines after it use the pointer; the name tells which row of
        // the table failed.
        ASSERT_NE(texture, nullptr) << c.Name;
        EXPECT_EQ(texture->GetType(), c.Type) << c.Name;
        EXPECT_EQ(texture->GetFormat(), c.Format) << c.Name;
        EXPECT_EQ(texture->GetWidth(), c.Width) << c.Name;
        EXPECT_EQ(texture->GetHeight(), c.Height) << c.Name;
        // The highest face index is asked for, at level 0, so a cube whose later faces lack pixels
        // fails even when its first face is complete.
        EXPECT_NE(texture->GetPixels(texture->GetFaceCount() - 1, 0), nullptr) << c.Name;
        texture->Release();
    }
}

TEST_F(ContentTest, StandardShaderMadeAfterStartUpHasItsBuiltInTextures) {
    // The shader is constructed directly and not loaded from a storage, so the textures checked
    // below must come from its own set-up.
    FStandardShader* shader = static_cast<FStandardShader*>(
        FObject::StaticConstructObject(FStandardShader::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(shader, nullptr);
    const struct {
        FTexture* Texture;
        const char* Name;
    } fields[] = {{shader->GetNormalMap(), "FlatNormalTexture"},
                  {shader->GetCubeTexture(), "NormalizedCubeTexture"},
                  {shader->GetAttenuationTexture(0), "AttenuationXYTexture"},
                  {shader->GetAttenuationTexture(1), "AttenuationZTexture"}};
    for (const auto& field : fields) {
        ASSERT_NE(field.Texture, nullptr) << field.Name;
        EXPECT_STREQ(static_cast<const char*>(field.Texture->GetName()), field.Name);
        EXPECT_STREQ(static_cast<const char*>(field.Texture->GetStorage()), "orvix");
    }
    // The texture pointers come from the shader's getters and are not released here; the shader is
    // the one object this test owns.
    shader->Release();
}

TEST_F(ContentTest, CrateIsOneBoxThatOverlapsWhatRestsOnItNotWhatStandsBeside) {
    FSimpleModel* crate = Load<FSimpleModel>("Samples", "Crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->GetPartCount(0), 1);
    FModel::ModelPart* part = crate->GetPart(0, 0);
    EXPECT_STREQ(static_cast<const char*>(part->GetName()), "Box");
    ASSERT_NE(part->GetMesh(), nullptr);
    const FBox& box = part->GetMesh()->GetBoundingBox();
    ExpectNear(box.centre, 0, 0, 0, "mesh centre");
    // Extents are half sizes: a box centred on the origin with extents of 0.5 runs from -0.5 to
    // 0.5 and is one unit wide.
    ExpectNear(box.extents, 0.5f, 0.5f, 0.5f, "mesh half extents");

    FGeometry* geometry = crate->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetShapeCount(), 1);
    // Shapes come back as a common base type, so the type is asserted before the cast to the
    // rectangle; the wrong kind would make HalfSize read unrelated memory.
    ASSERT_EQ(geometry->GetShape(0)->Type, FGeometry::TYPE_RECTANGLE);
    auto* rectangle = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0));
    EXPECT_FLOAT_EQ(rectangle->HalfSize.x, 0.5f);
    EXPECT_FLOAT_EQ(rectangle->HalfSize.y, 0.5f);
    EXPECT_EQ(rectangle->Flags, 32);

    ASSERT_NE(crate->GetMaterial(), nullptr);
    EXPECT_FLOAT_EQ(crate->GetMaterial()->Density, 0.6f);
    EXPECT_FLOAT_EQ(crate->GetMaterial()->DynamicFriction, 0.7f);
    EXPECT_FLOAT_EQ(crate->GetMaterial()->StaticFriction, 0.7f);
    EXPECT_FLOAT_EQ(crate->GetMaterial()->Restitution, 0.1f);

    ASSERT_EQ(crate->GetTagCount(), 1);
    // The tag sits on the crate's upper face: centre 0 plus half height 0.5.
    ExpectTranslation(crate->GetTagTransform(crate->FindTag(FName("Top"))), 0, 0.5f, 0, "tag Top");

    // The shader's texture is the sample storage's, made from the PNG with its whole chain.
    ASSERT_TRUE(part->GetShader() && part->GetShader()->IsKindOf(FStandardShader::StaticGetClass()));
    FTexture* texture = static_cast<FStandardShader*>(part->GetShader())->GetDiffuseMap();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(static_cast<const char*>(texture->GetName()), "CrateTexture");
    EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    EXPECT_EQ(texture->GetWidth(), 16u);
    // The full chain from a width of 16 is 16, 8, 4, 2, 1, which makes five levels.
    EXPECT_EQ(texture->GetMipLevelCount(), 5u);
    // The normal map lies in the engine's storage, found again when the crate is loaded.
    FTexture* normal = static_cast<FStandardShader*>(part->GetShader())->GetNormalMap();
    ASSERT_NE(normal, nullptr);
    EXPECT_STREQ(static_cast<const char*>(normal->GetName()), "FlatNormalTexture");
    EXPECT_STREQ(static_cast<const char*>(normal->GetStorage()), "orvix");

    // A second crate resting on top overlaps it (within the game's tolerance); one beside it does not.
    FMatrix4 here = FMatrix4::IDENTITY;
    // Two half heights of 0.5 would just touch at a distance of 1, so 0.995 sinks the upper crate
    // 0.005 into the lower one.
    EXPECT_EQ(FtModelOverlap(crate, nullptr, here, crate, nullptr, Translation(0, 0.995f, 0), 0.01f, 32, 0), 1);
    // Sideways the crates also touch at 1, so 1.5 leaves a gap of 0.5, far more than the 0.01
    // passed in.
    EXPECT_EQ(FtModelOverlap(crate, nullptr, here, crate, nullptr, Translation(1.5f, 0, 0), 0.01f, 32, 0), 0);
    crate->Release();
}

TEST_F(ContentTest, BallIsOneDiscWithACircle) {
    FSimpleModel* ball = Load<FSimpleModel>("Samples", "Ball");
    ASSERT_NE(ball, nullptr);
    ASSERT_EQ(ball->GetPartCount(0), 1);
    const FBox& box = ball->GetPart(0, 0)->GetMesh()->GetBoundingBox();
    // The disc is 1 across and 0.5 thick, and the circle checked below has the same radius of 0.5
    // as the mesh.
    ExpectNear(box.extents, 0.5f, 0.5f, 0.25f, "mesh half extents");
    ASSERT_EQ(ball->GetGeometry()->GetShapeCount(), 1);
    ASSERT_EQ(ball->GetGeometry()->GetShape(0)->Type, FGeometry::TYPE_CIRCLE);
    EXPECT_FLOAT_EQ(static_cast<FGeometry::CircleShape*>(ball->GetGeometry()->GetShape(0))->Radius, 0.5f);
    EXPECT_FLOAT_EQ(ball->GetMaterial()->Restitution, 0.8f);
    auto* shader = static_cast<FStandardShader*>(ball->GetPart(0, 0)->GetShader());
    EXPECT_FLOAT_EQ(shader->GetSpecularPower(), 32.0f);
    EXPECT_FLOAT_EQ(shader->GetDiffuseColor().x, 0.9f);
    EXPECT_EQ(ball->GetTagCount(), 0);
    ball->Release();
}

TEST_F(ContentTest, SeesawIsAPlankOnATriangularFootWithItsPivotTagged) {
    FSimpleModel* seesaw = Load<FSimpleModel>("Samples", "Seesaw");
    ASSERT_NE(seesaw, nullptr);
    ASSERT_EQ(seesaw->GetPartCount(0), 2);
    auto* plank = static_cast<FModel::SimpleModelPart*>(seesaw->GetPart(0, 0));
    auto* foot = static_cast<FModel::SimpleModelPart*>(seesaw->GetPart(0, 1));
    EXPECT_STREQ(static_cast<const char*>(plank->GetName()), "Plank");
    EXPECT_STREQ(static_cast<const char*>(foot->GetName()), "Foot");
    // With its centre at 1.1 and a half height of 0.1 the plank spans y 1.0 to 1.2. The other
    // heights in this test follow from these two numbers.
    ExpectTranslation(plank->GetTransform(), 0, 1.1f, 0, "plank placement");
    ExpectNear(plank->GetMesh()->GetBoundingBox().extents, 2, 0.1f, 0.5f, "plank half extents");
    ExpectNear(foot->GetMesh()->GetBoundingBox().centre, 0, 0.5f, 0, "foot centre");
    // The model's bounds reach from the foot's base to the plank's top.
    const FBox& bounds = seesaw->GetBoundingBox();
    // Centre minus extent gives the lower edge and centre plus extent the upper one. The upper
    // edge is right only if the plank's placement is counted in, since its mesh alone is 0.2 high.
    EXPECT_NEAR(bounds.centre.y - bounds.extents.y, 0.0f, 1e-5f);
    EXPECT_NEAR(bounds.centre.y + bounds.extents.y, 1.2f, 1e-5f);

    FGeometry* geometry = seesaw->GetGeometry();
    ASSERT_EQ(geometry->GetShapeCount(), 2);
    ASSERT_EQ(geometry->GetShape(0)->Type, FGeometry::TYPE_RECTANGLE);
    auto* board = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0));
    EXPECT_FLOAT_EQ(board->HalfSize.x, 2.0f);
    // The collision rectangle carries the offset itself and must agree with the placement of the
    // plank's part, or the plank would collide away from where it is drawn.
    EXPECT_FLOAT_EQ(board->Position.y, 1.1f);
    ASSERT_EQ(geometry->GetShape(1)->Type, FGeometry::TYPE_POLYGON);
    auto* triangle = static_cast<FGeometry::PolygonShape*>(geometry->GetShape(1));
    ASSERT_EQ(triangle->VertexCount, 3);
    // Clockwise with y up: the signed area is negative.
    float area = 0;
    // The sum of cross products is twice the signed area, and the remainder joins the last corner
    // to the first. For corners (-0.5, 0), (0, 1), (0.5, 0) the terms are -0.5, -0.5 and 0, which
    // gives the -1 expected: an area of 0.5, clockwise.
    for (int i = 0; i < 3; i++) {
        const FVector2& a = triangle->Vertices[i];
        const FVector2& b = triangle->Vertices[(i + 1) % 3];
        area += a.x * b.y - b.x * a.y;
    }
    EXPECT_NEAR(area, -1.0f, 1e-5f);

    // The pivot lies on the plank's underside, 1.1 minus 0.1.
    ExpectTranslation(seesaw->GetTagTransform(seesaw->FindTag(FName("Pivot"))), 0, 1, 0, "tag Pivot");
    EXPECT_FLOAT_EQ(seesaw->GetMaterial()->Density, 0.8f);
    // A ball dropped onto the plank's end touches it; one under the plank's end, beside the foot, touches nothing.
    FSimpleModel* ball = Load<FSimpleModel>("Samples", "Ball");
    ASSERT_NE(ball, nullptr);
    FMatrix4 here = FMatrix4::IDENTITY;
    // The ball's lowest point is 1.69 - 0.5 = 1.19, which is 0.01 below the plank's top at 1.2,
    // and x 1.8 is still within the plank's half length of 2.
    EXPECT_EQ(FtModelOverlap(seesaw, nullptr, here, ball, nullptr, Translation(1.8f, 1.69f, 0), 0.01f, 32, 0), 1);
    // Here the ball's highest point is 0.9, which leaves 0.1 to the plank's underside at 1.0.
    EXPECT_EQ(FtModelOverlap(seesaw, nullptr, here, ball, nullptr, Translation(1.5f, 0.4f, 0), 0.01f, 32, 0), 0);
    ball->Release();
    seesaw->Release();
}

}  // namespace contenttest
