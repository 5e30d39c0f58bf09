// The particle shader: properties, the calls of each draw mode on the
// recording device, the texture matrix and the stored form.
#include "engine/particles/particleshader.h"

#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/mathfn.h"
#include "particlefixture.h"
#include "support/modules/testdevices.h"

// The recording device, also writing down fill modes and stencil settings.
class FStencilRecordingDevice : public FTestGraphicsDevice {
    // Belongs with FIMPLEMENT_CLASS below the class; the fixture's TearDown unregisters what the
    // pair registers.
    FDECLARE_CLASS(FStencilRecordingDevice, FTestGraphicsDevice)

public:
    // The text joins the same m_Calls list as the base device's calls, so a test can check where a
    // state change falls relative to programs, textures and draws. Enum values are written as
    // plain numbers.
    void SetFillMode(FILLMODE mode) override { m_Calls.push_back("Fill " + std::to_string(mode)); }
    // The order is function, reference, mask, all in decimal: function 8 with reference 0 and mask
    // 0 reads "StencilFunc 8 0 0".
    void SetStencilFunc(FUNC func, uint32_t reference, uint32_t mask) override {
        m_Calls.push_back("StencilFunc " + std::to_string(func) + " " + std::to_string(reference) + " " +
                          std::to_string(mask));
    }
    // The order is stencil fail, depth fail, pass, so "StencilOp 1 1 7" differs from the other two
    // only in what happens on a pass.
    void SetStencilOp(STENCILOP fail, STENCILOP depthFail, STENCILOP pass) override {
        m_Calls.push_back("StencilOp " + std::to_string(fail) + " " + std::to_string(depthFail) + " " +
                          std::to_string(pass));
    }
};
FIMPLEMENT_CLASS(FStencilRecordingDevice, FTestGraphicsDevice)

namespace particleshadertest {

// Each test draws one mesh record through the shader and reads back what the device wrote down.
// SetUp builds the scene around the recording device, Pass picks the draw mode through the scene's
// m_Type, and the returned list holds the calls in the order they were made.
class ParticleShaderTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        device = Make<FStencilRecordingDevice>("Device");
        FMatrix4 view, projection;
        FtMatrixTranslation(&view, 0, 0, 5);
        FtMatrixScaling(&projection, 2, 2, 1);
        scene = new FScene(device, view, projection, 640, 480);
        mesh = Make<FMesh>("Sparks");
        texture = Make<FTexture>("Glow");
        shader = Make<FParticleShader>("Shader");
        // Clearing the record first leaves the fields not set below at zero instead of undefined.
        record = {};
        record.MeshResource = mesh;
        record.FirstFace = 0;
        record.FaceCount = 12;
        record.WorldMatrix = FMatrix4::IDENTITY;
        // Row 0, column 3 holds the x translation, so the mesh is moved by 1 along x and its world
        // matrix is not the identity.
        record.WorldMatrix.m[0][3] = 1.0f;
    }
    void TearDown() override {
        // The scene was created with plain new and built around the device, so it is deleted, not
        // released, and goes before the device.
        delete scene;
        shader->Release();
        texture->Release();
        mesh->Release();
        device->Release();
        // The classes are unregistered after the device object is gone, the derived one before its
        // base, and while the engine is still up, since the base fixture's TearDown comes last.
        FStencilRecordingDevice::StaticUnregisterClass();
        FTestGraphicsDevice::StaticUnregisterClass();
        ParticleTest::TearDown();
    }
    // The device's calls of one ambient pass in a draw mode, without program constants.
    std::vector<std::string> Pass(uint32_t mode) {
        // Starting from an empty list keeps calls from an earlier pass out of the comparison, so
        // one test can run many passes in a row.
        device->m_Calls.clear();
        scene->m_Type = mode;
        shader->DrawAmbientPass(scene, &record, 1, sizeof record);
        std::vector<std::string> calls;
        for (const std::string& call : device->m_Calls) {
            // With a start position of 0, rfind can match at the front only, which makes this a
            // prefix test. MatricesOfThePass looks at the constants on its own.
            if (call.rfind("ConstantF", 0) != 0) calls.push_back(call);
        }
        return calls;
    }

    FStencilRecordingDevice* device = nullptr;
    FScene* scene = nullptr;
    FMesh* mesh = nullptr;
    FTexture* texture = nullptr;
    FParticleShader* shader = nullptr;
    FShader::Mesh record;
};

// Both blend factors start at 2 but have no effect while the Blend flag is clear, as the first
// mode 2 pass of the next test shows.
TEST_F(ParticleShaderTest, DefaultsAndProperties) {
    EXPECT_EQ(shader->GetParticleFlags(), 0u);
    EXPECT_EQ(shader->GetSrcBlendFactor(), 2);
    EXPECT_EQ(shader->GetDstBlendFactor(), 2);
    EXPECT_EQ(shader->TestGraphicsDevice(device), 1);
    const struct {
        const char* name;
        const char* category;
    } properties[] = {{"Blend", "Flags"},
                      {"SrcBlendFactor", "Blending"},
                      {"DstBlendFactor", "Blending"},
                      {"Texture", "ParticleShader"},
                      {"TextureTranslationU", "TextureCoords"},
                      {"TextureTranslationV", "TextureCoords"},
                      {"TextureRotation", "TextureCoords"},
                      {"TextureScaleU", "TextureCoords"},
                      {"TextureScaleV", "TextureCoords"}};
    // Properties are looked up by name on the instance; the assert guards the category check
    // against a name that is not found.
    for (const auto& p : properties) {
        FProperty* property = shader->FindProperty(FName(p.name));
        ASSERT_NE(property, nullptr) << p.name;
        EXPECT_EQ(property->GetCategory(), FName(p.category)) << p.name;
    }
    EXPECT_TRUE(FParticleShader::StaticGetClass()->IsDerivedFrom(FShader::StaticGetClass()));
}

TEST_F(ParticleShaderTest, EachDrawModesCallsAndRestoredStates) {
    shader->SetTexture(texture);
    // The mesh name is followed by the record's FirstFace 0 and FaceCount 12.
    const std::string draw = "DrawMesh Sparks 0 12 -1 0";
    // Mode 1 binds no texture although one is set, and puts the fill mode back to 3 after the
    // draw.
    EXPECT_EQ(Pass(1), (std::vector<std::string>{"Fill 2", "SetProgram null", "SetProgram null", draw, "Fill 3"}));
    // The default does not blend.
    EXPECT_EQ(Pass(2), (std::vector<std::string>{"SetProgram null", "SetProgram null", "SetTexture 0 Glow 0", draw,
                                                 "SetTexture 0 null 0"}));
    // With Blend and NoDepthWrite both set, the two states are switched before the draw and undone
    // in reverse order after it. Set against the pass without Blend further down, this shows that
    // state 5 is blending and state 3 depth writing.
    shader->SetParticleFlags(FParticleShader::ParticleFlag::Blend);
    shader->SetBlendFactors(5, 6);
    shader->SetShaderFlags(FShader::Flag::NoDepthWrite);
    EXPECT_EQ(Pass(4), (std::vector<std::string>{"SetProgram null", "SetProgram null", "SetTexture 0 Glow 0",
                                                 "Enable 3 0", "Enable 5 1", "Blend 5 6", draw, "Enable 5 0",
                                                 "Enable 3 1", "SetTexture 0 null 0"}));
    shader->SetParticleFlags(0);  // depth writing comes back also without blending
    // NoDepthWrite is still set from above, so state 3 is toggled. The factors 5 and 6 are still
    // stored too, but without the flag no Blend call is made.
    EXPECT_EQ(Pass(2), (std::vector<std::string>{"SetProgram null", "SetProgram null", "SetTexture 0 Glow 0",
                                                 "Enable 3 0", draw, "Enable 3 1", "SetTexture 0 null 0"}));
    // Mode 6 brackets the draw with state 4 and sets up the stencil before it. It binds no texture
    // and leaves depth writing alone although NoDepthWrite is still set.
    EXPECT_EQ(Pass(6), (std::vector<std::string>{"Enable 4 1", "StencilFunc 8 0 0", "StencilOp 1 1 7",
                                                 "SetProgram null", "SetProgram null", draw, "Enable 4 0"}));
    // The other modes below 8 draw nothing. Constants would not show here, because Pass filters
    // them out.
    for (uint32_t mode : {0u, 3u, 5u, 7u}) EXPECT_TRUE(Pass(mode).empty()) << mode;
}

TEST_F(ParticleShaderTest, MatricesOfThePass) {
    // The arguments are translation U and V, rotation in radians, then scale U and V. The expected
    // point depends on the order of the steps: moving first, then scaling and turning would give
    // (-1, 3) instead.
    shader->SetTextureTransform(0.5f, 0.25f, FT_PI / 2, 2.0f, 4.0f);
    // Scaled, then turned a quarter about z, then moved: (1, 0) -> (2, 0) -> (0, 2) -> (0.5, 2.25).
    FMatrix4 matrix = shader->GetTextureMatrix();
    FVector3 point(1, 0, 0), out;
    FtVec3TransformCoord(&out, &point, &matrix);
    // Sine and cosine of a rounded quarter turn are not exactly 1 and 0, hence the tolerance.
    EXPECT_NEAR(out.x, 0.5f, 1e-5f);
    EXPECT_NEAR(out.y, 2.25f, 1e-5f);
    // The pass is run by hand here because Pass would drop the very calls this test is after.
    device->m_Calls.clear();
    scene->m_Type = 2;
    shader->DrawAmbientPass(scene, &record, 1, sizeof record);
    std::vector<std::string> constants;
    for (const std::string& call : device->m_Calls) {
        // Cutting at the colon keeps the target of the constants and drops their values.
        if (call.rfind("ConstantF", 0) == 0) constants.push_back(call.substr(0, call.find(':')));
    }
    // The exact count protects the two index accesses below and rules out further constant
    // uploads.
    ASSERT_EQ(constants.size(), 2u);
    // The texture matrix in block 4, then world x view x projection in block 0.
    EXPECT_EQ(constants[0], "ConstantF 1 4 4");
    EXPECT_EQ(constants[1], "ConstantF 1 0 4");
}

TEST_F(ParticleShaderTest, StoredFormRoundTripsAndRefusesBadFactorsAndClasses) {
    shader->SetParticleFlags(1);
    shader->SetBlendFactors(5, 6);
    shader->SetTexture(texture);
    shader->SetTextureTransform(1, 2, 3, 4, 5);
    // Both byte orders go through the same steps, so a field that skipped the byte swapping would
    // come back wrong in one of them.
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        Write(shader, archive);
        FParticleShader* copy = Make<FParticleShader>("Copy");
        ASSERT_TRUE(ReadInto(copy, archive));
        EXPECT_EQ(copy->GetParticleFlags(), 1u);
        EXPECT_EQ(copy->GetSrcBlendFactor(), 5);
        EXPECT_EQ(copy->GetDstBlendFactor(), 6);
        // The same pointer comes back: the texture is stored as a reference to an object and is
        // not copied.
        EXPECT_EQ(copy->GetTexture(), texture);
        FMatrix4 a = shader->GetTextureMatrix(), b = copy->GetTextureMatrix();
        // Row 1, column 3 is the V translation, 2 here, since the move is applied after scaling
        // and turning.
        EXPECT_EQ(a.m[1][3], b.m[1][3]);
        copy->Release();
    }
    ByteArchive archive(kLittle);
    Write(shader, archive);
    const std::vector<uint8_t> good = archive.bytes;
    // Counted back from the end of the stream: five transform values take 20 bytes, the texture
    // reference 4 and the two factors 8, so the source factor starts 32 bytes before the end. A
    // field added behind it shifts this offset.
    const size_t factorAt = archive.bytes.size() - 4 * 5 - 4 - 8;  // source factor
    // Puts the mesh into the archive's object table, so that its index is valid but leads to an
    // object that is not a texture.
    const uint32_t meshIndex = archive.Add(mesh);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {{"source factor 0", factorAt, 0},
                 {"destination factor 11", factorAt + 4, 11},
                 {"texture of another class", factorAt + 8, meshIndex}};
    for (const Case& c : cases) {
        // Each case starts again from the undamaged bytes, so exactly one field is wrong at a
        // time.
        archive.bytes = good;
        // The value is written lowest byte first to match the little-endian archive: 11 becomes 0B
        // 00 00 00.
        for (int i = 0; i < 4; i++) archive.bytes[c.at + i] = uint8_t(c.value >> (8 * i));
        FParticleShader* target = Make<FParticleShader>("Target");
        EXPECT_FALSE(ReadInto(target, archive)) << c.name;
        EXPECT_EQ(TakeProblems(), 1) << c.name;
        // In the destination factor case the stream holds a valid source factor of 5, yet the
        // target still has 2. The read therefore has to check everything before it changes these
        // fields.
        EXPECT_EQ(target->GetSrcBlendFactor(), 2) << c.name;
        EXPECT_EQ(target->GetTexture(), nullptr) << c.name;
        target->Release();
    }
}

}  // namespace particleshadertest
