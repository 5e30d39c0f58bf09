// The sprite shader: its texture matrix and the state its ambient pass sets,
// draws with and leaves behind.
#include "engine/ui/spriteshader.h"

#include <gtest/gtest.h>

#include "drawfixture.h"
#include "engine/graphics/mesh.h"

namespace spriteshadertest {

// Returns the matrix by value, so the expected matrices can be composed inside a table of cases as
// Scaling(...) * Translation(...), the scale standing on the left.
FMatrix4 Scaling(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixScaling(&m, x, y, z);
    return m;
}
FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// Gives each test one shader and two draw records that share a mesh, a world matrix and a tint.
// The tests read back what the device recorded and compare it as text, so the values here reappear
// in the expected strings.
class SpriteShaderTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        m_pShader = Make<FSpriteShader>("Sprites");
        m_pMesh = Make<FMesh>("Quad");
        m_Records[0].MeshResource = m_pMesh;
        m_Records[0].FirstFace = 3;
        m_Records[0].FaceCount = 7;
        m_Records[0].WorldMatrix = Translation(1, 2, 3);
        m_Records[0].TintColor = FVector4(0.5f, 0.25f, 1, 1);
        // The copy is taken before FirstFace changes, so the records differ in that field alone.
        // Their draws can then be told apart as "3 7" and "0 7".
        m_Records[1] = m_Records[0];
        m_Records[1].FirstFace = 0;
    }
    void TearDown() override {
        m_pShader->Release();
        m_pMesh->Release();
        DrawTest::TearDown();
    }
    // The calls that are not program constants.
    std::vector<std::string> States() {
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix and keeps the remaining calls in their order.
        std::vector<std::string> states;
        for (const std::string& c : TakeCalls()) {
            if (c.rfind("ConstantF", 0) != 0) states.push_back(c);
        }
        return states;
    }

    FSpriteShader* m_pShader = nullptr;
    FMesh* m_pMesh = nullptr;
    FShader::Mesh m_Records[2];
};

// Rectangles are in texels and the matrix works in fractions of the texture. For (16, 8, 48, 40)
// on the 64 x 64 page the scale is 32/64 = 0.5 both ways and the offset is 16/64 = 0.25 and 8/64 =
// 0.125. On the 32 x 32 texture the same rectangle gives scale 1 and offset 0.5, 0.25.
TEST_F(SpriteShaderTest, TextureMatrixFromTheRectangle) {
    FTexture* page = Texture("Page", 64, 64);
    FTexture* small = Texture("Small", 32, 32);
    FTexture* empty = Texture("Empty", 0, 0);
    EXPECT_EQ(m_pShader->ColorOp, 2);
    EXPECT_EQ(m_pShader->AlphaOp, 2);
    EXPECT_EQ(m_pShader->GetTexture(), nullptr);
    const struct {
        FTexture* texture;
        FRect rect;
        FMatrix4 expected;
    } cases[] = {
        {page, FRect(0, 0, 64, 64), FMatrix4::IDENTITY},
        {page, FRect(16, 8, 48, 40), Scaling(0.5f, 0.5f, 1) * Translation(0.25f, 0.125f, 0)},
        {empty, FRect(16, 8, 48, 40), FMatrix4::IDENTITY},  // nothing to divide by
        {nullptr, FRect(16, 8, 48, 40), FMatrix4::IDENTITY},
        // The same rectangles again, and one on a texture of other sides.
        {page, FRect(16, 8, 48, 40), Scaling(0.5f, 0.5f, 1) * Translation(0.25f, 0.125f, 0)},
        {small, FRect(16, 8, 48, 40), Scaling(1, 1, 1) * Translation(0.5f, 0.25f, 0)},
        {page, FRect(0, 0, 64, 64), FMatrix4::IDENTITY},
        {page, FRect(16, 8, 48, 40), Scaling(0.5f, 0.5f, 1) * Translation(0.25f, 0.125f, 0)},
    };
    // One shader runs through all the rows, so their order matters: a matrix left over from the
    // row before, after a change of texture alone or of rectangle alone, would fail the
    // comparison.
    for (const auto& c : cases) {
        m_pShader->SetTexture(c.texture, c.rect);
        EXPECT_EQ(m_pShader->GetTexture(), c.texture);
        EXPECT_TRUE(Near(m_pShader->TextureMatrix, c.expected)) << c.rect.l;
    }
    // The shader holds the texture it was given last.
    m_pShader->SetTexture(page, FRect(0, 0, 64, 64));
    // One reference exists without the shader and the second is the shader's own. The page was set
    // and replaced several times above, so a reference lost or kept at one of those changes would
    // show in this count.
    EXPECT_EQ(page->GetRefCount(), 2);
    m_pShader->SetTexture(nullptr, FRect(0, 0, 1, 1));
    EXPECT_EQ(page->GetRefCount(), 1);
}

TEST_F(SpriteShaderTest, AmbientPassDrawsEachRecordAndLeavesDepthOnAndBackFacesCulled) {
    FTexture* page = Texture("Page", 64, 64);
    // This rectangle gives a horizontal scale of 0.5 and an offset of 0.25, the numbers expected
    // in constant 50 as "0.5 0 0 0.25".
    m_pShader->SetTexture(page, FRect(16, 8, 48, 40));
    // Both values differ from the initial 2 and from each other, so "5 1 0 0" in constant 40
    // proves that each was passed on, and in which order.
    m_pShader->ColorOp = 5;
    m_pShader->AlphaOp = 1;
    // Depth test and culling start opposite to what is expected at the end, so the final checks
    // can pass only if the pass itself set them.
    m_pDevice->m_States[FGraphicsDevice::STATE_DEPTHTEST] = 0;
    m_pDevice->m_CullMode = FGraphicsDevice::CULL_FRONT;
    m_pShader->DrawAmbientPass(m_pScene, m_Records, 2, sizeof(FShader::Mesh));
    std::vector<std::string> calls = TakeCalls();
    // One record's constants, in order.
    const std::vector<std::string> constants = {
        "ConstantF 1 16 1: 1 0 0 1",
        "ConstantF 1 8 1: 1 0 0 0",
        "ConstantF 1 4 1:",
        "ConstantF 1 50 1: 0.5 0 0 0.25",
        "ConstantF 1 40 1: 5 1 0 0",
        "ConstantF 1 41 1: 0 0 0 0",
        "ConstantF 1 42 1: 0 0 0 0",
        "ConstantF 1 43 1: 0 0 0 0",
        "ConstantF 1 44 1: 0 0 0 0",
        "ConstantF 1 45 1: 0 0 0 0",
        "ConstantF 1 46 1: 0 0 0 0",
        "ConstantF 1 47 1: 0 0 0 0",
        "ConstantF 1 31 1: 0.5 0.25 1 1",
        "ConstantF 1 30 1: 0.5 0.25 1 1",
        "ConstantF 1 33 1: 0 0 0 0",
        "ConstantF 1 32 1: 0 0 0 0",
        "ConstantF 2 0 1: 0.5 0.25 1 1",
    };
    // Six state calls come before the first record's constants: two SetProgram, SetTexture, Blend
    // and two Enable. The slice therefore covers entries 6 to 22, and calls must hold at least 23
    // entries for the iterators to be valid.
    std::vector<std::string> first(calls.begin() + 6, calls.begin() + 6 + constants.size());
    // The values of constant 4 are cut off, so only its register and count are compared.
    first[2] = first[2].substr(0, std::string("ConstantF 1 4 1:").size());
    EXPECT_EQ(first, constants);
    std::vector<std::string> states;
    // The calls were already taken into a local list, so the filter is repeated on that list;
    // States() would ask the device again.
    for (const std::string& c : calls) {
        if (c.rfind("ConstantF", 0) != 0) states.push_back(c);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"SetProgram null", "SetProgram null", "SetTexture 0 Page 0",
                                                 "Blend 5 6", "Enable 2 0", "Enable 6 0", "DrawMesh Quad 3 7 -1 0",
                                                 "DrawMesh Quad 0 7 -1 0", "Enable 2 1", "SetTexture 0 null 0"}));
    EXPECT_EQ(m_pDevice->m_States[FGraphicsDevice::STATE_DEPTHTEST], 1);
    EXPECT_EQ(m_pDevice->m_States[FGraphicsDevice::STATE_LIGHTING], 0);
    EXPECT_EQ(m_pDevice->m_CullMode, FGraphicsDevice::CULL_BACK);
}

TEST_F(SpriteShaderTest, NothingToDrawStillSetsAndRestoresTheState) {
    FTexture* page = Texture("Page", 64, 64);
    const struct {
        const char* what;
        FTexture* texture;
        int32_t count;
        int lit;
        std::vector<std::string> states;
    } cases[] = {
        {"count 0, lit", page, 0, 1,
         {"SetProgram null", "SetProgram null", "SetTexture 0 Page 0", "Blend 5 6", "Enable 2 0", "Enable 6 0",
          "Enable 2 1", "Enable 6 1", "SetTexture 0 null 0"}},
        {"count 0, unlit", page, 0, 0,
         {"SetProgram null", "SetProgram null", "SetTexture 0 Page 0", "Blend 5 6", "Enable 2 0", "Enable 6 0",
          "Enable 2 1", "SetTexture 0 null 0"}},
        {"no texture", nullptr, 2, 1,
         {"SetProgram null", "SetProgram null", "SetTexture 0 null 0", "Blend 5 6", "Enable 2 0", "Enable 6 0",
          "Enable 2 1", "Enable 6 1", "SetTexture 0 null 0"}},
    };
    for (const auto& c : cases) {
        m_pShader->SetTexture(c.texture, FRect(0, 0, 64, 64));
        // The pass turns state 6 off in every row but turns it on again only where lighting was on
        // before, which is why the unlit row has no "Enable 6 1".
        m_pDevice->m_States[FGraphicsDevice::STATE_LIGHTING] = c.lit;
        // Culling is not put back to what the caller had: it starts as CULL_NONE here and still
        // ends as CULL_BACK.
        m_pDevice->m_CullMode = FGraphicsDevice::CULL_NONE;
        m_pShader->DrawAmbientPass(m_pScene, m_Records, c.count, sizeof(FShader::Mesh));
        EXPECT_EQ(States(), c.states) << c.what;
        EXPECT_EQ(m_pDevice->m_CullMode, FGraphicsDevice::CULL_BACK) << c.what;
    }
}

TEST_F(SpriteShaderTest, StoresOnlyTheShadersPart) {
    FShader* plain = Make<FShader>();
    // The flags are made equal first, so that a difference in the bytes could come only from
    // something the sprite shader adds to the record.
    plain->SetShaderFlags(m_pShader->GetShaderFlags());
    EXPECT_EQ(Written(m_pShader, kBig), Written(plain, kBig));
    plain->Release();
}

}  // namespace spriteshadertest
