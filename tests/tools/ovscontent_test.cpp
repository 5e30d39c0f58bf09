// The storage tool's content statements: PNG pictures, generated textures,
// meshes and models from JSON descriptions, and the check command. Damaged
// descriptions and pictures are refused with the file and the key path, and
// leave no output behind.
#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicssetup.h"
#include "tools/ovstoolfixture.h"

namespace ovscontenttest {

using namespace ovstooltest;

// A PNG of the picture (rows of RGBA bytes, or as many channels as the format has).
std::string PngBytes(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint8_t>& pixels) {
    // Uses libpng's simplified writer twice: the first call has no buffer and only reports the
    // size needed, the second fills the string. A row stride of 0 means tightly packed rows, so
    // pixels must hold width * height * channels bytes. Either call failing gives an empty string.
    png_image image;
    // libpng expects the fields not set here, its opaque pointer among them, to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::string();
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return std::string();
    // The second call writes back how many bytes it really used, and the string is cut to that.
    bytes.resize(size);
    return bytes;
}

// Adds two helpers to the tool fixture: one turns a manifest into a loaded object of a wanted
// class, the other looks for files a failed build may have left in the test's directory.
class OvsContentTest : public OvsToolTest {
protected:
    // Builds the manifest into a storage of its own name and loads the object.
    template <typename T>
    T* BuildAndLoad(const std::string& storage, const std::string& statements, const char* path) {
        // The storage's name is used three times, in the manifest, as the file's name and as the
        // key of the lookup, so a test that builds several storages has to give each its own name.
        if (Build("storage " + storage + "\n" + statements, storage + ".ovs") != 0) {
            ADD_FAILURE() << std::string(Errors().begin(), Errors().end());
            return nullptr;
        }
        std::wstring file = Wide(PathOf(storage + ".ovs"));
        // From here on a failure gives null without a message, so callers assert on the pointer
        // before using it.
        if (!FStorage::StaticLoadStorage(file.c_str(), 1, 0)) return nullptr;
        FObject* object = FStorage::StaticLoadObject(storage.c_str(), path, 0xFFFFFFFFu, 0);
        // The class is checked before the cast. An object of another class is released here
        // because the caller never sees it; one of the right class is the caller's to release.
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<T*>(object);
    }

    // Nothing but the files the test wrote: no output, no temporary file.
    void ExpectOnlyFiles(const std::vector<std::string>& names, const std::string& what) {
        // The iterator does not go into subfolders, but a subfolder itself would be reported as an
        // unknown name.
        for (const auto& entry : fs::directory_iterator(m_Dir)) {
            std::string name = entry.path().filename().string();
            bool known = false;
            for (const std::string& n : names) known = known || n == name;
            EXPECT_TRUE(known) << what << " left " << name;
        }
    }
};

// Four known pixels through each format: exact for the lossless ones, within
// the block codec's error for DXT1.
TEST_F(OvsContentTest, PngPixelsRoundTripInTheChosenFormat) {
    // Rows of RGBA: red, green / blue, half-grey translucent.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 64};
    WriteFile("rgba.png", PngBytes(2, 2, PNG_FORMAT_RGBA, rgba));
    WriteFile("grey.png", PngBytes(2, 2, PNG_FORMAT_GRAY, {0, 85, 170, 255}));
    const std::vector<uint8_t> opaque = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    WriteFile("rgb.png", PngBytes(2, 2, PNG_FORMAT_RGB, opaque));
    std::vector<uint8_t> big(16 * 16 * 3);
    // Fills four quadrants of 8 x 8 pixels: red is 200 on the left and 40 on the right, green 180
    // above and 20 below, blue 90 throughout. The borders at 8 fall on the borders of DXT1's 4 x 4
    // blocks, so no block mixes two colours.
    for (size_t i = 0; i < big.size(); i += 3) {
        size_t pixel = i / 3;
        big[i] = (pixel % 16) < 8 ? 200 : 40;
        big[i + 1] = (pixel / 16) < 8 ? 180 : 20;
        big[i + 2] = 90;
    }
    WriteFile("big.png", PngBytes(16, 16, PNG_FORMAT_RGB, big));

    // In memory an A8R8G8B8 pixel is a big-endian integer: alpha, red, green, blue.
    FTexture* t = BuildAndLoad<FTexture>("Rgba", "texture T rgba.png\n", "T");
    ASSERT_NE(t, nullptr);
    // No format was asked for: a picture with alpha becomes A8R8G8B8, and the grey one below
    // becomes L8.
    EXPECT_EQ(t->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    // The last pixel went in as 128, 128, 128, 64 and comes out with its alpha first and its
    // colour unchanged, so colours are not multiplied by alpha.
    const uint8_t argb[16] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 64, 128, 128, 128};
    EXPECT_EQ(std::memcmp(t->GetPixels(0, 0), argb, 16), 0);
    t->Release();

    t = BuildAndLoad<FTexture>("Grey", "texture T grey.png\n", "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), uint32_t(FTexture::FORMAT_L8));
    const uint8_t grey[4] = {0, 85, 170, 255};
    EXPECT_EQ(std::memcmp(t->GetPixels(0, 0), grey, 4), 0);
    t->Release();

    // Red, green, blue and white are exact in five and six bits.
    t = BuildAndLoad<FTexture>("Rgb565", "texture T rgb.png format rgb565\n", "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), uint32_t(FTexture::FORMAT_R5G6B5));
    // Five bits of red, six of green, five of blue from the top: full red is 31 << 11 = 0xF800,
    // full green 63 << 5 = 0x07E0.
    const uint16_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int i = 0; i < 4; i++) {
        const uint8_t* p = t->GetPixels(0, 0) + 2 * i;
        // The pixel is put together from its bytes, high byte first, so the comparison does not
        // depend on the host's byte order.
        EXPECT_EQ((p[0] << 8) | p[1], rgb565[i]) << "pixel " << i;
    }
    t->Release();

    t = BuildAndLoad<FTexture>("Dxt", "texture T big.png format dxt1 mips 0\n", "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), uint32_t(FTexture::FORMAT_DXT1));
    // "mips 0" asks for the full chain: 16, 8, 4, 2 and 1 pixels make five levels.
    EXPECT_EQ(t->GetMipLevelCount(), 5u);
    // Converting the texture in place decodes the blocks, which lets the pixels be compared
    // directly.
    t->SetFormat(FTexture::FORMAT_A8R8G8B8);
    ASSERT_EQ(t->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    // Each 4 x 4 block holds one colour here, which the codec keeps to its 5/6-bit end points.
    for (int pixel = 0; pixel < 256; pixel++) {
        const uint8_t* p = t->GetPixels(0, 0) + 4 * pixel;
        // Five-bit steps are about 8 apart and six-bit steps about 4, hence the tighter limit for
        // green. For example, 200 is stored as 24 of 31 and comes back as about 197.
        EXPECT_NEAR(p[1], big[3 * pixel], 8) << pixel;
        EXPECT_NEAR(p[2], big[3 * pixel + 1], 4) << pixel;
        EXPECT_NEAR(p[3], big[3 * pixel + 2], 8) << pixel;
    }
    t->Release();
}

// Samples each generated texture at the few texels whose values follow from its purpose, with
// tolerances where the grid has no texel exactly in the middle.
TEST_F(OvsContentTest, GeneratedTexturesHoldWhatTheShaderLooksUp) {
    FTexture* flat = BuildAndLoad<FTexture>("Flat", "procedural T flatnormal 4\n", "T");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetWidth(), 4u);
    const uint8_t up[4] = {255, 128, 128, 255};  // opaque; red and green (x, y) at the middle, blue (z) full
    // Pixel 15 is the last of the 4 x 4, so a fill that stops early is caught.
    EXPECT_EQ(std::memcmp(flat->GetPixels(0, 0) + 4 * 15, up, 4), 0);
    flat->Release();

    FTexture* cube = BuildAndLoad<FTexture>("Cube", "procedural T normalizedcube 8\n", "T");
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->GetType(), uint32_t(FTexture::TYPE_CUBE));
    // Near the centre of each face the direction is the face's axis.
    const int axis[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t face = 0; face < 6; face++) {
        // Texel (3, 3) of an 8 x 8 face is one of the four around its middle. Its centre lies an
        // eighth off the axis, and 0.125 * 127.5 is about 16, which the tolerance of 20 admits.
        const uint8_t* p = cube->GetPixels(face, 0) + 4 * (3 * 8 + 3);
        // A component from -1 to 1 is stored as 127.5 + 127.5 * c, so 1 gives 255, 0 the middle
        // and -1 gives 0. Byte 0 is alpha, so x, y and z are bytes 1 to 3.
        EXPECT_NEAR(p[1], 127.5 + 127.5 * axis[face][0], 20) << "face " << face;
        EXPECT_NEAR(p[2], 127.5 + 127.5 * axis[face][1], 20) << "face " << face;
        EXPECT_NEAR(p[3], 127.5 + 127.5 * axis[face][2], 20) << "face " << face;
    }
    cube->Release();

    FTexture* xy = BuildAndLoad<FTexture>("Xy", "procedural T attenuationxy 16 a8r8g8b8\n", "T");
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(xy->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8)) << "the format asked for";
    // Row 7, column 7 of the 16 x 16 texture, four bytes a pixel; the + 1 steps over alpha to red.
    EXPECT_GT(xy->GetPixels(0, 0)[4 * (7 * 16 + 7) + 1], 240);  // the centre's red: full light
    EXPECT_EQ(xy->GetPixels(0, 0)[1], 0);                      // a corner's: none
    xy->Release();

    FTexture* z = BuildAndLoad<FTexture>("Z", "procedural T attenuationz 32\n", "T");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->GetHeight(), 1u);
    EXPECT_GT(z->GetPixels(0, 0)[16], 250);
    EXPECT_LT(z->GetPixels(0, 0)[0], 20);
    z->Release();
}

// Builds a texture, a model that uses it and a free-standing mesh into one storage, then checks
// that every described value arrives where the engine reads it.
TEST_F(OvsContentTest, DescribedModelKeepsItsPartsShapesAndTags) {
    WriteFile("t.png", PngBytes(2, 2, PNG_FORMAT_GRAY, {1, 2, 3, 4}));
    // The emissive map names the storage that is being built, so the model refers to an object
    // made by an earlier line of the same manifest.
    WriteFile("m.json", R"({
      "parts": [
        {"name": "Lid", "shape": {"type": "quad", "size": [2, 1]}, "position": [1, 2, 3], "angle": 90,
         "shader": {"emissive": [0.5, 0.25, 0], "emissiveMap": {"storage": "Described", "path": "Tex"}},
         "collision": [{"type": "circle", "radius": 0.25, "position": [1, 0], "flags": ["sensor"], "groups": 6},
                       {"type": "polygon", "points": [[0, 0], [1, 0], [1, 1], [0, 1]]}]}
      ],
      "tags": [{"name": "Hook", "position": [0, -1], "angle": 180}]
    })");
    // Five outline points, no two edges in line, so the face count below can be worked out by
    // hand.
    WriteFile("mesh.json", R"({"type": "extrude", "points": [[0, 0], [2, 0], [2, 1], [1, 2], [0, 1]], "depth": 0.5})");
    FSimpleModel* model = BuildAndLoad<FSimpleModel>(
        "Described", "texture Tex t.png\nmodel M m.json\nmesh Rock mesh.json\n", "M");
    ASSERT_NE(model, nullptr);
    auto* lid = static_cast<FModel::SimpleModelPart*>(model->GetPart(0, 0));
    // Turned by 90 degrees, then moved.
    const float* m = lid->GetTransform();
    // The matrix is stored by rows with the translation in the fourth column, so x, y and z are
    // elements 3, 7 and 11.
    EXPECT_NEAR(m[3], 1, 1e-6);
    EXPECT_NEAR(m[7], 2, 1e-6);
    EXPECT_NEAR(m[11], 3, 1e-6);
    // A quarter turn moves the ones off the diagonal. Only the size is compared, so the direction
    // of the turn is not settled by this line.
    EXPECT_NEAR(std::fabs(m[1]), 1, 1e-6);
    auto* shader = static_cast<FStandardShader*>(lid->GetShader());
    ASSERT_NE(shader->GetEmissiveMap(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(shader->GetEmissiveMap()->GetName()), "Tex");
    EXPECT_FLOAT_EQ(shader->GetEmissiveColor().y, 0.25f);
    // The description gives three numbers for the colour; the fourth is filled in as 1.
    EXPECT_FLOAT_EQ(shader->GetEmissiveColor().w, 1.0f);

    // Shapes are placed by their part: (1, 0) turned by 90 degrees lands at (0, 1), moved by (1, 2).
    FGeometry* geometry = model->GetGeometry();
    // Both shapes come from the "collision" list; the quad's own outline adds no third one.
    ASSERT_EQ(geometry->GetShapeCount(), 2);
    auto* circle = static_cast<FGeometry::CircleShape*>(geometry->GetShape(0));
    // The named flags and the number in "groups" end up in one word, the groups in its low bits
    // here.
    EXPECT_EQ(circle->Flags, FGeometry::SHAPE_SENSOR | 6);
    EXPECT_NEAR(circle->Position.x, 1, 1e-5);
    EXPECT_NEAR(circle->Position.y, 3, 1e-5);
    // The part's 90 degrees arrive in the shape as radians, pi / 2.
    EXPECT_NEAR(circle->Angle, 1.5707964f, 1e-5);
    auto* square = static_cast<FGeometry::PolygonShape*>(geometry->GetShape(1));
    ASSERT_EQ(square->VertexCount, 4);
    // Stored clockwise although described the other way round.
    EXPECT_FLOAT_EQ(square->Vertices[1].y, 1.0f);
    EXPECT_EQ(model->GetMaterial(), nullptr) << "no material described";
    ASSERT_EQ(model->GetTagCount(), 1);
    FMatrix4 hook = model->GetTagTransform(0);
    // Element 7 is the tag's y. Element 0 is the cosine of its angle, which is -1 for 180 degrees.
    EXPECT_NEAR(static_cast<const float*>(hook)[7], -1, 1e-6);
    EXPECT_NEAR(static_cast<const float*>(hook)[0], -1, 1e-6);
    model->Release();

    FObject* rock = FStorage::StaticLoadObject("Described", "Rock", 0xFFFFFFFFu, 0);
    ASSERT_TRUE(rock && rock->IsKindOf(FMesh::StaticGetClass()));
    FMesh* mesh = static_cast<FMesh*>(rock);
    // A front and a back pentagon (3 triangles each) and five side quads.
    EXPECT_EQ(mesh->GetFaceCount(), 3u + 3u + 10u);
    // The extrusion is centred on z = 0, so a depth of 0.5 reaches 0.25 to either side.
    EXPECT_NEAR(mesh->GetBoundingBox().extents.z, 0.25f, 1e-6);
    EXPECT_EQ(mesh->GetChannelCount(), 2);
    rock->Release();
}

// A ball seen from the front: every point on the sphere, every triangle
// wound to face outwards (as the flat shapes' faces face their normals),
// each corner's normal pointing away from the centre, the front pole nearest
// the viewer, and a circle of the radius as its collision.
TEST_F(OvsContentTest, SphereIsARoundBallWithOutwardFacesAndACircleBody) {
    // Few segments and rings keep the expected face count small; no collision is described, so the
    // circle below has to come from the shape itself.
    WriteFile("ball.json", R"({"parts": [{"name": "Ball", "shape": {"type": "sphere", "radius": 0.5, "segments": 8, "rings": 4}}]})");
    FSimpleModel* model = BuildAndLoad<FSimpleModel>("Balls", "model B ball.json\n", "B");
    ASSERT_NE(model, nullptr);
    FGeometry* geometry = model->GetGeometry();
    ASSERT_EQ(geometry->GetShapeCount(), 1);
    ASSERT_EQ(geometry->GetShape(0)->Type, FGeometry::TYPE_CIRCLE);
    EXPECT_FLOAT_EQ(static_cast<FGeometry::CircleShape*>(geometry->GetShape(0))->Radius, 0.5f);

    FMesh* mesh = static_cast<FModel::SimpleModelPart*>(model->GetPart(0, 0))->GetMesh();
    // Two bands of triangles at the poles, two bands of quads between.
    ASSERT_EQ(mesh->GetFaceCount(), 8u + 8u + 2u * 2u * 8u);
    const int normalChannel = mesh->FindChannel(FMesh::UsageNormal, 0, -1);
    ASSERT_GE(normalChannel, 0);
    const FMesh::Channel* channel = mesh->GetChannel(normalChannel);
    const FVector3* normals = static_cast<const FVector3*>(channel->GetAttributes()->GetAttributePtr());
    // Each channel has its own index list. Corner k of the mesh finds its position through the
    // face indices and its normal through these, so the two lists must not be mixed up.
    const uint32_t* normalIndices = channel->pIndices->GetIndexPtr();
    const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    float nearest = 0.0f;
    for (uint32_t f = 0; f < mesh->GetFaceCount(); f++) {
        SCOPED_TRACE("face " + std::to_string(f));
        const FVector3 a = *mesh->GetVertexPtr(int(faces[3 * f])), b = *mesh->GetVertexPtr(int(faces[3 * f + 1])),
                       c = *mesh->GetVertexPtr(int(faces[3 * f + 2]));
        const FVector3 centre = (a + b + c) * (1.0f / 3.0f);
        // ^ is the cross product and | the dot product. The ball is centred on the origin, so a
        // triangle's centre also points outwards, and a positive result means that the winding
        // agrees with it.
        EXPECT_GT(((b - a) ^ (c - a)) | centre, 0.0f) << "wound to face outwards";
        for (int corner = 0; corner < 3; corner++) {
            const FVector3 p = *mesh->GetVertexPtr(int(faces[3 * f + corner]));
            EXPECT_NEAR(std::sqrt(p | p), 0.5f, 1e-6f);
            const FVector3 n = normals[normalIndices[3 * f + corner]];
            // The outward normal is the position divided by the radius, and with a radius of 0.5
            // that is twice the position.
            EXPECT_NEAR(n.x, 2.0f * p.x, 1e-5f);
            EXPECT_NEAR(n.y, 2.0f * p.y, 1e-5f);
            EXPECT_NEAR(n.z, 2.0f * p.z, 1e-5f);
            // The viewer looks along positive z, so the nearest point has the smallest z. Starting
            // at 0 is enough, since the front half lies below it.
            nearest = std::min(nearest, p.z);
        }
    }
    EXPECT_FLOAT_EQ(nearest, -0.5f) << "the front pole faces the viewer";
    EXPECT_NEAR(mesh->GetBoundingBox().extents.x, 0.5f, 1e-6f);
    EXPECT_NEAR(mesh->GetBoundingBox().extents.z, 0.5f, 1e-6f);
    model->Release();
}

TEST_F(OvsContentTest, DescriptionsReferToStoragesTheManifestUses) {
    // This storage has to exist on disk before the second build, whose "uses" line opens it.
    ASSERT_EQ(Build("storage Shared\nprocedural Flat flatnormal 2\n", "shared.ovs"), 0);
    // The second output goes into a subfolder so that paths seen from the output and paths seen
    // from the manifest differ: "../shared.ovs" is right only from parts/, while m.json lies
    // beside the manifest.
    fs::create_directories(m_Dir / "parts");
    WriteFile("m.json", R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]},
        "shader": {"normalMap": {"storage": "Shared", "path": "Flat"}}}]})");
    // "uses" is found from the output's folder.
    ASSERT_EQ(Build("storage Using\nuses ../shared.ovs\nmodel M m.json\n", "parts/using.ovs"), 0)
        << std::string(Errors().begin(), Errors().end());
    std::wstring file = Wide(PathOf("parts/using.ovs"));
    ASSERT_NE(FStorage::StaticLoadStorage(file.c_str(), 1, 0), nullptr);
    FObject* object = FStorage::StaticLoadObject("Using", "M", 0xFFFFFFFFu, 0);
    ASSERT_TRUE(object && object->IsKindOf(FSimpleModel::StaticGetClass()));
    auto* shader = static_cast<FStandardShader*>(static_cast<FSimpleModel*>(object)->GetPart(0, 0)->GetShader());
    ASSERT_NE(shader->GetNormalMap(), nullptr);
    // The loaded map still names the storage it came from, so it was referred to and not copied
    // into Using.
    EXPECT_STREQ(static_cast<const char*>(shader->GetNormalMap()->GetStorage()), "Shared");
    object->Release();

    // Each case changes one thing about the "uses" line: no argument, a file that is absent, the
    // output itself, a file that is no storage, the line left out, and a name that clashes with
    // the storage being written.
    const struct {
        const char* Manifest;
        const char* Out;
        std::wstring Error;
    } cases[] = {
        {"storage U\nuses\n", "u.ovs", L"line 2: \"uses\" takes one storage file"},
        {"storage U\nuses nowhere.ovs\nmodel M m.json\n", "u.ovs", L"line 2: " + Wide(PathOf("nowhere.ovs")) + L": cannot be opened"},
        {"storage U\nuses shared.ovs\n", "shared.ovs", L"line 2: the output"},
        {"storage U\nuses m.json\n", "u.ovs", L"m.json: the storage cannot be used"},
        {"storage U\nmodel M m.json\n", "u.ovs", L"\"Flat\" of the storage \"Shared\" cannot be found"},
        // Last: the refused storage stays known to the session.
        {"storage Shared\nuses shared.ovs\n", "u.ovs", L"shared.ovs: the storage has the name of the one being written"},
    };
    // The first half loaded Shared. Were it still known, the case without a "uses" line could find
    // "Flat" after all, so the storages are dropped first.
    FStorage::StaticExit();
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        EXPECT_EQ(Build(c.Manifest, c.Out), 1) << c.Manifest;
        EXPECT_TRUE(Logged(c.Error)) << c.Manifest << "\n" << std::string(Errors().begin(), Errors().end());
    }
    EXPECT_FALSE(fs::exists(m_Dir / "u.ovs"));
}

// Feeds one damaged description after another to the same three-line manifest. Each must fail with
// the file, the path of the key at fault and the manifest's line, and must leave an existing
// output as it was.
TEST_F(OvsContentTest, RefusesDamagedDescriptionsWithFileAndKeyPath) {
    // Becomes the object B, which gives the "is not a texture" case something that exists but has
    // the wrong class.
    WriteFile("blob.bin", "x");
    const std::string good = R"({"type": "box", "size": [1, 1, 1]})";
    struct Case {
        const char* Statement;  // "model" or "mesh"
        std::string Json;
        std::wstring Error;
    };
    // Wraps the given keys into a model with one part named P, so a case states only what is wrong
    // with that part.
    auto part = [](const std::string& inner) { return R"({"parts": [{"name": "P", )" + inner + "}]}"; };
    // Neighbouring cases tell close refusals apart. 1e999 already fails in the JSON parser, while
    // 1e7 parses and then breaks the limit of 1e6. The polygon with the point (1, 0.2) has an
    // inward corner, and the one on the line y = x has no area; both count as not convex. The two
    // long outlines have nine points, one more than a physics shape takes, and the path shows
    // whether the shape or the collision list was at fault.
    const Case cases[] = {
        {"model", "{", L"d.json: not a JSON text"},
        {"model", part(R"("shape": )" + good + R"(, "colour": 1)"), L"d.json: parts[0].colour: unknown key"},
        {"model", R"({"parts": [], "extra": 1})", L"d.json: extra: unknown key"},
        {"model", R"({"parts": []})", L"d.json: parts: is empty"},
        {"model", R"({"kind": "skeleton", "parts": []})", L"d.json: kind: \"skeleton\" is no model kind"},
        {"model", part(R"("shape": {"type": "box", "size": "big"})"), L"d.json: parts[0].shape.size: is not an array"},
        {"model", part(R"("shape": {"type": "box", "size": [1, 0, 1]})"), L"d.json: parts[0].shape.size[1]: is not above 0"},
        {"model", part(R"("shape": {"type": "disc", "radius": 1e999})"), L"d.json: not a JSON text: [json.exception.out_of_range.406] number overflow"},
        {"model", part(R"("shape": {"type": "disc", "radius": 1e7})"), L"d.json: parts[0].shape.radius: is not a finite number of at most 1e6"},
        {"model", part(R"("shape": {"type": "disc", "radius": 1, "segments": 2})"), L"parts[0].shape.segments: is not from 3 to 256"},
        {"model", part(R"("shape": {"type": "cone"})"), L"parts[0].shape.type: \"cone\" is no shape"},
        {"model", part(R"("shape": {"type": "sphere", "radius": 0})"), L"parts[0].shape.radius: is not above 0"},
        {"model", part(R"("shape": {"type": "sphere", "radius": 1, "rings": 1})"), L"parts[0].shape.rings: is not from 2 to 128"},
        {"model", part(R"("shape": {"type": "sphere", "radius": 1, "depth": 1})"), L"parts[0].shape.depth: unknown key"},
        {"model", part(R"("shape": {"type": "polygon", "points": [[0, 0], [1, 1]]})"), L"parts[0].shape.points: has fewer than 3 points"},
        {"model", part(R"("shape": {"type": "polygon", "points": [[0, 0], [2, 0], [1, 0.2], [1, 2]]})"),
         L"parts[0].shape.points: is not a convex polygon"},
        {"model", part(R"("shape": {"type": "polygon", "points": [[0, 0], [1, 1], [2, 2]]})"),
         L"parts[0].shape.points: is not a convex polygon"},
        {"model", part(R"("shape": {"type": "polygon", "points": [[0,0],[2,0],[3,1],[3,2],[2,3],[0,3],[-1,2],[-1,1],[-0.5,0.2]]})"),
         L"parts[0].shape: the outline has more than 8 points"},
        {"model", part(R"("shape": )" + good + R"(, "collision": [{"type": "polygon", "points": [[0,0],[1,0],[2,1],[2,2],[1,3],[0,3],[-1,2],[-1,1],[-0.5,0.2]]}])"),
         L"parts[0].collision[0].points: has more than 8 points"},
        {"model", part(R"("shape": )" + good + R"(, "collision": [{"type": "polygon", "points": [[0,0],[2,0],[1,0.2],[1,2]]}])"),
         L"parts[0].collision[0].points: is not a convex polygon"},
        {"model", part(R"("shape": )" + good + R"(, "collision": [{"type": "circle", "radius": 1, "flags": ["solid"]}])"),
         L"parts[0].collision[0].flags[0]: \"solid\" is no flag"},
        {"model", part(R"("shape": )" + good + R"(, "shader": {"diffuseMap": {"storage": "S", "path": "Nope"}})"),
         L"parts[0].shader.diffuseMap: \"Nope\" of the storage \"S\" cannot be found"},
        {"model", part(R"("shape": )" + good + R"(, "shader": {"diffuseMap": {"storage": "S", "path": "B"}})"),
         L"parts[0].shader.diffuseMap: \"B\" of the storage \"S\" is not a texture"},
        {"model", part(R"("shape": )" + good + R"(, "shader": {"diffuseMap": {"storage": "Elsewhere", "path": "T"}})"),
         L"\"T\" of the storage \"Elsewhere\" cannot be found"},
        {"model", part(R"("shape": )" + good + R"(, "shader": {"diffuse": [1, 1]})"), L"parts[0].shader.diffuse: does not hold 3 to 4 numbers"},
        {"model", R"({"parts": [{"name": "A.B", "shape": )" + good + "}]}", L"parts[0].name: holds \".\""},
        {"model", R"({"parts": [{"name": "P", "shape": )" + good + R"(}, {"name": "P", "shape": )" + good + "}]}",
         L"parts[1].name: names an earlier part"},
        {"model", R"({"parts": [{"name": "P", "shape": )" + good + R"(}], "material": {"density": -1}})",
         L"material.density: is below 0"},
        {"model", R"({"parts": [{"name": "P", "shape": )" + good + R"(}], "tags": [{"name": "T", "angle": "left"}]})",
         L"tags[0].angle: is not a number"},
        {"mesh", R"({"type": "quad", "size": [1, 1], "depth": 2})", L"d.json: depth: unknown key"},
        {"mesh", R"({"type": "extrude", "points": [[0, 0], [1, 0], [0, 1]]})", L"d.json: depth: is missing"},
        {"mesh", "[1, 2]", L"d.json: (top): is not an object"},
    };
    for (const Case& c : cases) {
        // Messages repeat between cases, so the log has to start empty for a match to belong to
        // this one.
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        // Written afresh for each case as a marker: if a failed build truncated, replaced or
        // removed the output, the comparison below would show it.
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build(std::string("storage S\nblob B blob.bin\n") + c.Statement + " M d.json\n"), 1) << c.Json;
        EXPECT_TRUE(Logged(c.Error)) << c.Json << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_TRUE(Logged(Wide(PathOf("test.manifest")) + L": line 3: ")) << "the manifest line is named";
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Json;
        // Lists the inputs, the manifest written by the build helper and the marker output;
        // anything else in the folder is a leftover of the failed build.
        ExpectOnlyFiles({"blob.bin", "d.json", "out.ovs", "test.manifest"}, c.Json);
    }
}

TEST_F(OvsContentTest, RefusesDamagedAndUnfitPictures) {
    std::string png = PngBytes(4, 4, PNG_FORMAT_RGBA, std::vector<uint8_t>(64, 7));
    // A PNG ends with a 12-byte IEND chunk, preceded by the 4-byte checksum of the pixel data.
    // Cutting 20 bytes therefore removes both and the last 4 bytes of the data itself.
    WriteFile("cut.png", png.substr(0, png.size() - 20));
    std::string body = png;
    // Counted from the end, 12 bytes are IEND and 4 the checksum, so byte 18 still belongs to the
    // compressed data. The length stays right and only the content is wrong.
    body[png.size() - 18] ^= 0x55;  // inside the compressed pixels, at the end of their chunk
    WriteFile("bad.png", body);
    // One pixel more than the longest side allowed, and just one row, so that only the width is at
    // fault.
    WriteFile("wide.png", PngBytes(4097, 1, PNG_FORMAT_GRAY, std::vector<uint8_t>(4097, 1)));
    // Serves twice: refused for DXT1 in the cases and accepted in its default format at the end.
    WriteFile("odd.png", PngBytes(3, 3, PNG_FORMAT_GRAY, std::vector<uint8_t>(9, 1)));
    WriteFile("empty.png", "");
    const struct {
        const char* Statement;
        std::wstring Error;
    } cases[] = {
        {"texture T cut.png", L"cut.png: the picture is damaged or truncated"},
        {"texture T bad.png", L"bad.png: the picture is damaged or truncated"},
        {"texture T wide.png", L"wide.png: the picture is 4097 x 1; a side has 1 to 4096 pixels"},
        {"texture T odd.png format dxt1", L"odd.png: the picture is 3 x 3; DXT1 needs sides that are powers of two"},
        {"texture T empty.png", L"empty.png: not a PNG picture"},
        {"texture T gone.png", L"gone.png: cannot be opened"},
        {"procedural T flatnormal 48", L"line 2: the size \"48\" is no power of two from 1 to 4096"},
        {"procedural T flatnormal 8192", L"line 2: the size \"8192\" is no power of two"},
        {"procedural T bumpy 8", L"line 2: \"bumpy\" is no generated texture"},
        {"procedural T flatnormal 8 dxt2", L"line 2: \"dxt2\" is no pixel format"},
        {"procedural T flatnormal", L"line 2: \"procedural\" takes a path, a kind, a size"},
    };
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        // Puts the marker back before each case, as a build that fails must not touch an output
        // that is already there.
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build(std::string("storage S\n") + c.Statement + "\n"), 1) << c.Statement;
        EXPECT_TRUE(Logged(c.Error)) << c.Statement << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Statement;
    }
    // The odd sides are fine where the format does not need powers of two.
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage S\ntexture T odd.png\n"), 0) << std::string(Errors().begin(), Errors().end());
}

// Checks a good storage first, so that the failure reported later can only come from the bytes
// changed in between.
TEST_F(OvsContentTest, CheckLoadsEveryObjectAndFailsOnADamagedOne) {
    WriteFile("mesh.json", R"({"type": "disc", "radius": 1, "segments": 8})");
    ASSERT_EQ(Build("storage Checked\nobjects raw\nprocedural T attenuationxy 16\nmesh M mesh.json\n"), 0)
        << std::string(Errors().begin(), Errors().end());
    // Check writes its listing to a stream. A temporary file takes it, since this test looks only
    // at the return value and the log.
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("out.ovs"), out), 0);
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());

    // The texture's pixels end early: its stored size is cut short in the object table's data.
    std::wstring file = Wide(PathOf("out.ovs"));
    FStorage* storage = FStorage::StaticLoadStorage(file.c_str(), 1, 0);
    ASSERT_NE(storage, nullptr);
    // The index leads to the object's entry in the storage's table, which tells where its data
    // starts in the file.
    int texture = storage->FindObject("T", nullptr, 0xFFFFFFFFu);
    ASSERT_GE(texture, 0);
    const FStorage::ObjectInfo info = storage->GetObjectInfo(texture);
    // The damage is done to a copy in memory that is saved under another name, so out.ovs stays as
    // it was built.
    std::string bytes = ReadFile("out.ovs");
    // The texture's first words (its type and format) become nonsense.
    for (uint64_t i = info.DataOffset; i < info.DataOffset + 16 && i < bytes.size(); i++) bytes[i] = '\xEE';
    WriteFile("broken.ovs", bytes);
    m_Session.GetLog().Clear();
    EXPECT_EQ(m_Session.Check(PathOf("broken.ovs"), out), 1);
    EXPECT_TRUE(Logged(L"broken.ovs: the object T (neutral)")) << std::string(Errors().begin(), Errors().end());
    // The check goes on after the damaged texture and blames only that one.
    EXPECT_FALSE(Logged(L"the object M")) << "the mesh still loads";
    fclose(out);
}

// An arm of three bones: a strip skinned across the lower two by its outline
// points, a fist drawn rigidly by the hand, a body on the base and a tag at
// the tip.
const char* const kArm = R"({
  "kind": "skeletal",
  "bones": [
    {"name": "Hand", "parent": "Upper", "position": [0, 1]},
    {"name": "Base"},
    {"name": "Upper", "parent": "Base", "position": [0, 1]}
  ],
  "parts": [
    {"name": "Strip", "shape": {"type": "quad", "size": [0.5, 2]}, "position": [0, 1],
     "pointWeights": [{"Base": 1}, {"Upper": 0.25, "Base": 0.75}, {"Upper": 1}, {"Base": 1}]},
    {"name": "Fist", "shape": {"type": "box", "size": [0.5, 0.5, 0.5]}, "bone": "Hand"}
  ],
  "bodies": [{"bone": "Base", "collision": [{"type": "rectangle", "size": [0.5, 1]}]}],
  "material": {"density": 2},
  "tags": [{"name": "Tip", "bone": "Hand", "position": [0, 0.5]}]
})";

// Works through the arm from bones to physics. All expected heights follow from the chain: Base at
// 0, Upper 1 above it, Hand another 1 above that.
TEST_F(OvsContentTest, SkeletalModelHasItsBonesWeightsBodiesAndTags) {
    WriteFile("arm.json", kArm);
    FSkeletalModel* arm = BuildAndLoad<FSkeletalModel>("Arms", "model Arm arm.json\n", "Arm");
    ASSERT_NE(arm, nullptr);
    FSkeleton* skeleton = arm->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->GetBoneCount(), 3);
    // Parents come before their children whatever order the file lists them in.
    int base = skeleton->FindBone(FName("Base")), upper = skeleton->FindBone(FName("Upper")),
        hand = skeleton->FindBone(FName("Hand"));
    EXPECT_EQ(base, 0);
    EXPECT_LT(upper, hand);
    // The transform is in the model's space: Hand's own offset of 1 on top of Upper's 1 gives 2.
    // The tag's 0.5 above Hand then gives 2.5.
    EXPECT_NEAR(static_cast<const float*>(skeleton->GetBoneTransform(hand))[7], 2.0f, 1e-6);
    EXPECT_NEAR(static_cast<const float*>(arm->GetTagTransform(arm->FindTag(FName("Tip"))))[7], 2.5f, 1e-6);

    ASSERT_EQ(arm->GetPartCount(0), 2);
    auto* strip = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 0));
    // There is one matrix for each bone of the skeleton, although the strip's weights name only
    // two of them.
    ASSERT_EQ(strip->InverseBindMatrices.GetCount(), 3);
    // Undoes the hand's rest position, hence -2 where the bone itself stands at 2.
    EXPECT_NEAR(static_cast<const float*>(strip->InverseBindMatrices[hand])[7], -2.0f, 1e-6);
    // The part's own position, (0, 1), is kept in the bind matrix and is not worked into the
    // vertices.
    EXPECT_NEAR(static_cast<const float*>(strip->GetBindMatrix())[7], 1.0f, 1e-6);
    FMesh* mesh = strip->GetMesh();
    int weights = mesh->FindChannel(FMesh::UsageBlendWeights, 0, -1);
    int indices = mesh->FindChannel(FMesh::UsageBlendIndices, 0, -1);
    ASSERT_GE(weights, 0);
    ASSERT_GE(indices, 0);
    // The quad's second outline point, (-0.25, 1), is three quarters Base and one quarter Upper.
    const float* w = static_cast<const float*>(mesh->GetChannel(weights)->GetAttributes()->GetAttributePtr());
    const uint8_t* b = static_cast<const uint8_t*>(mesh->GetChannel(indices)->GetAttributes()->GetAttributePtr());
    bool found = false;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) {
        const FVector3& p = *mesh->GetVertexPtr(static_cast<int>(v));
        // Vertices are in the part's own space, where the quad of 0.5 x 2 has its corners at x =
        // -0.25 or 0.25 and y = -1 or 1. The outline point may appear as more than one vertex, and
        // each of them is checked.
        if (std::fabs(p.x + 0.25f) > 1e-6f || std::fabs(p.y - 1.0f) > 1e-6f) continue;
        found = true;
        // Every vertex has four slots for a bone and its weight. Which of the first two holds Base
        // is left open, so the weight is taken from the slot whose index matches.
        float baseWeight = b[4 * v] == base ? w[4 * v] : w[4 * v + 1];
        float upperWeight = b[4 * v] == upper ? w[4 * v] : w[4 * v + 1];
        EXPECT_FLOAT_EQ(baseWeight, 0.75f);
        EXPECT_FLOAT_EQ(upperWeight, 0.25f);
        // An index of 255 marks a slot without a bone.
        EXPECT_EQ(b[4 * v + 2], 255) << "no third bone";
    }
    // Without this the test would pass if no vertex matched the position and the loop checked
    // nothing.
    EXPECT_TRUE(found);
    auto* fist = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 1));
    EXPECT_EQ(fist->GetBoneIndex(), hand);
    EXPECT_TRUE(fist->GetPartFlags() & FModel::PART_RIGID_BONE);
    // A part given by "bone" moves as a whole with that bone, so its mesh carries no weights.
    EXPECT_LT(fist->GetMesh()->FindChannel(FMesh::UsageBlendWeights, 0, -1), 0);

    FPhysicsSetup* setup = arm->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 1);
    // The body refers to its bone by the sorted index, which is 0 for Base although the file lists
    // it second.
    EXPECT_EQ(setup->GetBoneIndex(0), base);
    ASSERT_NE(setup->GetGeometry(0), nullptr);
    EXPECT_EQ(setup->GetGeometry(0)->GetShapeCount(), 1);
    // The description has one material for the whole model, and the body receives it.
    ASSERT_NE(setup->GetMaterial(0), nullptr);
    EXPECT_FLOAT_EQ(setup->GetMaterial(0)->Density, 2.0f);
    arm->Release();
}

TEST_F(OvsContentTest, RefusesDamagedSkeletons) {
    // Makes a damaged arm by replacing the first occurrence of a piece of kArm. If the piece is
    // not found, the result is no JSON at all, so a case that no longer fits kArm fails visibly
    // and does not test the undamaged arm.
    auto arm = [](const std::string& from, const std::string& to) {
        std::string text = kArm;
        size_t at = text.find(from);
        return at == std::string::npos ? std::string("missing ") + from : text.replace(at, from.size(), to);
    };
    // In the first case Base gets Hand as its parent, closing the ring Base, Hand, Upper, Base.
    // The weights 0.25 and 0.7 add up to 0.95 and are refused; 0.2505 and 0.75 make 1.0005, which
    // is near enough to 1, and the empty error marks that case as one that must build. Taking out
    // the last weights object leaves three for an outline of four points. The last case moves the
    // bones under the key "old", which is reported as unknown.
    const struct {
        std::string Json;
        std::wstring Error;
    } cases[] = {
        {arm(R"({"name": "Base"})", R"({"name": "Base", "parent": "Hand"})"),
         L"parent: the bone \"Hand\" is its own ancestor (the parents form a cycle)"},
        {arm(R"({"name": "Base"})", R"({"name": "Base", "parent": "Base"})"), L"is its own ancestor"},
        {arm(R"("parent": "Upper")", R"("parent": "Elbow")"), L"bones[0].parent: \"Elbow\" is no bone of the model"},
        {arm(R"({"Upper": 0.25, "Base": 0.75})", R"({"Upper": 0.25, "Base": 0.7})"),
         L"parts[0].pointWeights[1]: the weights add up to 0.95"},
        {arm(R"({"Upper": 0.25, "Base": 0.75})", R"({"Upper": 0.2505, "Base": 0.75})"), L""},
        {arm(R"({"Upper": 1})", R"({"Wrist": 1})"), L"parts[0].pointWeights[2].Wrist: is no bone of the model"},
        {arm(R"({"Upper": 1})", R"({"Upper": 1.5, "Base": -0.5})"), L"parts[0].pointWeights[2].Base: is not from 0 to 1"},
        {arm(R"(, {"Base": 1}])", R"(])"), L"parts[0].pointWeights: is not an array of one weights object per point of the shape's outline (4)"},
        {arm(R"("bone": "Hand"})", R"("bone": "Hand", "weights": {"Hand": 1}})"),
         L"parts[1]: give exactly one of \"bone\", \"weights\" and \"pointWeights\""},
        {arm(R"("bodies": [{"bone": "Base")", R"("bodies": [{"bone": "Knee")"), L"bodies[0].bone: \"Knee\" is no bone"},
        {arm(R"("tags": [{"name": "Tip", "bone": "Hand")", R"("tags": [{"name": "Tip", "bone": "Toe")"),
         L"tags[0].bone: \"Toe\" is no bone of the model"},
        {arm(R"("bones": [)", R"("bones": [], "old": [)"), L"d.json: old: unknown key"},
    };
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        WriteFile("out.ovs", "earlier output");
        int result = Build("storage S\nmodel M d.json\n");
        if (c.Error.empty()) {
            // Within 1e-3 of 1 is close enough.
            EXPECT_EQ(result, 0) << c.Json << "\n" << std::string(Errors().begin(), Errors().end());
            // A build that succeeds replaces out.ovs, so the comparison with the earlier output
            // must be skipped.
            continue;
        }
        EXPECT_EQ(result, 1) << c.Json;
        EXPECT_TRUE(Logged(c.Error)) << c.Json << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Json;
    }
}

}  // namespace ovscontenttest
