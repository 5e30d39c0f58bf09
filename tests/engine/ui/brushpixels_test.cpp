// Brushes drawn through the Wii graphics device on the host's software GX:
// the frame shows each brush's colours inside its rectangle and the clear
// colour around it, and a sprite cell lands on whole pixels.
#include <gtest/gtest.h>

#include "drawfixture.h"
#include "engine/render/wiidevicefixture.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "platform/mtx/mtx.h"

namespace brushpixelstest {

bool Same(const GXColor& c, uint8_t r, uint8_t g, uint8_t b) { return c.r == r && c.g == g && c.b == b; }

class BrushPixelsTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        InitDevice();
        // Pixels of the 640 x 456 frame, y down, the quads at depth 0 in front.
        FMatrix4 ortho;
        C_MTXOrtho(ortho.m, 0.0f, 456.0f, 0.0f, 640.0f, -10.0f, 10.0f);
        m_pScene = new FScene(m_pDevice, FMatrix4::IDENTITY, ortho, 640.0f, 456.0f);
        // What a screen sets before drawing its brushes.
        m_pDevice->SetCullMode(FGraphicsDevice::CULL_NONE);
        m_pDevice->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        TakeCalls();
    }
    void TearDown() override {
        delete m_pScene;
        WiiDeviceTest::TearDown();
    }
    // An R5G6B5 texture of side x side texels, colour(x, y) each.
    FTexture* Colored(uint32_t side, uint16_t (*color)(uint32_t x, uint32_t y)) {
        FTexture* texture = MakeTexture(FTexture::FORMAT_R5G6B5, side, side, FTexture::FLAG_POINTFILTER);
        for (uint32_t y = 0; y < side; y++) {
            for (uint32_t x = 0; x < side; x++) {
                uint8_t* p = texture->GetPixels(0, 0) + 2 * (y * side + x);
                const uint16_t v = color(x, y);
                p[0] = static_cast<uint8_t>(v >> 8);  // the console's order in memory
                p[1] = static_cast<uint8_t>(v & 0xFF);
            }
        }
        return texture;
    }
    static GXColor At(uint32_t x, uint32_t y) { return GXHostReadEFBColor(x, y); }
    static bool Clear(uint32_t x, uint32_t y) { return Same(At(x, y), 0, 0, 0); }

    FScene* m_pScene = nullptr;
};

TEST_F(BrushPixelsTest, ColorBrushFillsItsRectangleOnly) {
    FColorBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(1, 0, 0, 1));
    FMatrix4 place;
    FtMatrixTranslation(&place, 100.0f, 50.0f, 0.0f);
    brush->DrawRect(m_pScene, 40.0f, 20.0f, place);
    for (auto [x, y] : {std::pair{100u, 50u}, {139u, 50u}, {100u, 69u}, {139u, 69u}, {120u, 60u}}) {
        EXPECT_TRUE(Same(At(x, y), 255, 0, 0)) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{99u, 60u}, {140u, 60u}, {120u, 49u}, {120u, 70u}}) {
        EXPECT_TRUE(Clear(x, y)) << x << "," << y;
    }
    brush->Release();
}

TEST_F(BrushPixelsTest, ImageBrushShowsTheTextureQuadrants) {
    // Red, green, blue and white quadrants of a 4 x 4 texture.
    FTexture* texture = Colored(4, [](uint32_t x, uint32_t y) -> uint16_t {
        const uint16_t quadrants[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        return quadrants[(y / 2) * 2 + x / 2];
    });
    FImageBrush* brush =
        new (nullptr, FName::NONE, FName::NONE, 0) FImageBrush(texture, 0, 0, 4, 4, FVector4(1, 1, 1, 1));
    FMatrix4 place;
    FtMatrixTranslation(&place, 200.0f, 100.0f, 0.0f);
    brush->DrawRect(m_pScene, 64.0f, 64.0f, place);
    EXPECT_TRUE(Same(At(210, 110), 255, 0, 0));
    EXPECT_TRUE(Same(At(250, 110), 0, 255, 0));
    EXPECT_TRUE(Same(At(210, 150), 0, 0, 255));
    EXPECT_TRUE(Same(At(250, 150), 255, 255, 255));
    for (auto [x, y] : {std::pair{199u, 130u}, {264u, 130u}, {230u, 99u}, {230u, 164u}}) {
        EXPECT_TRUE(Clear(x, y)) << x << "," << y;
    }
    brush->Release();
    texture->Release();
}

TEST_F(BrushPixelsTest, SpriteCellLandsOnWholePixels) {
    FTexture* texture = Colored(4, [](uint32_t, uint32_t) -> uint16_t { return 0xFFFF; });
    // One cell, the whole 4 x 4 texture, bounds the same.
    StreamBytes s(false);
    s.Object().U32(0).I32(1).U32(1).I32(1).Name("Pixel").I32(0).Floats({0, 0, 4, 4, 0, 0, 0, 0, 4, 4});
    s.I32(0).I32(0);
    FSpriteSet* set = new (nullptr, FName("Set"), FName::NONE, 0) FSpriteSet();
    ByteArchive archive(false);
    archive.Add(texture);
    archive.bytes = s.bytes;
    archive.OpenForLoading();
    set->Serialize(archive);
    ASSERT_FALSE(archive.IsFailed());
    FSpriteBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Pixel"), FVector4(1, 1, 1, 1));
    // A fractional place snaps down: the cell covers pixels 300..303 x 200..203
    // (the height is measured two units longer, so 2 gives a scale of 1).
    FMatrix4 place;
    FtMatrixTranslation(&place, 300.6f, 200.3f, 0.0f);
    brush->DrawRect(m_pScene, 4.0f, 2.0f, place);
    for (uint32_t y = 199; y <= 204; y++) {
        for (uint32_t x = 299; x <= 304; x++) {
            const bool inside = x >= 300 && x <= 303 && y >= 200 && y <= 203;
            EXPECT_EQ(Same(At(x, y), 255, 255, 255), inside) << x << "," << y;
            if (!inside) {
                EXPECT_TRUE(Clear(x, y)) << x << "," << y;
            }
        }
    }
    brush->Release();
    set->Release();
    texture->Release();
}

}  // namespace brushpixelstest
