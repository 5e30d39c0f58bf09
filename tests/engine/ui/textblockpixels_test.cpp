// A screen of a canvas panel over a colour background and a text block in a
// sprite font, laid out in a 640 x 480 context and drawn as the screens draw
// (scaled to the frame's 456 lines) through the Wii graphics device on the
// host GX: each glyph's cell is covered in the text colour, the background
// shows everywhere else, and two draws write identical pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/object.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/render/wiidevicefixture.h"
#include "engine/system/text.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/control.h"
#include "engine/ui/formattedtext.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/textblock.h"
#include "engine/ui/uicontext.h"
#include "platform/gx/gxhost.h"
#include "platform/mtx/mtx.h"
#include "platform/vi/viframe.h"
#include "support/modules/spritefonts.h"

namespace textblockpixelstest {

bool Same(const GXColor& c, int r, int g, int b) {
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextBlockPixelsTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        InitDevice();
        // Glyph cells fully covered: every texel of the page white and opaque.
        m_pFont = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 10, 24);
        ASSERT_NE(m_pFont, nullptr);
        FObject* page =
            FObject::StaticFindObject(FTexture::StaticGetClass(), nullptr, FName("TestFontPage0"), FName::NONE, 1, -1);
        ASSERT_NE(page, nullptr);
        auto* texture = static_cast<FTexture*>(page);
        std::fill(texture->GetPixels(0, 0), texture->GetPixels(0, 0) + 256 * 256 * 2, uint8_t(0xFF));

        m_pContext = new (nullptr, FName("Screen"), FName::NONE, 0) FUIContext(640, 480, nullptr);
        m_pContext->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);
        m_pRoot = new (nullptr, FName("Root"), FName::NONE, 0) FCanvasPanel();
        m_pRoot->Width = FLength(FLength::TYPE_UNITS, 640.0f);
        m_pRoot->Height = FLength(FLength::TYPE_UNITS, 480.0f);
        m_pBack = new (nullptr, FName("Back"), FName::NONE, 0) FColorBrush(FVector4(0.0f, 0.0f, 0.5f, 1.0f));
        m_pRoot->SetBackgroundBrush(m_pBack);
        m_pText = new (nullptr, FName("Words"), FName::NONE, 0) FText();
        *static_cast<FString*>(m_pText) = L"AB";
        m_pBlock = new (nullptr, FName("Block"), FName::NONE, 0) FTextBlock();
        FtReplaceCounted(m_pBlock->Text, m_pText);
        FtReplaceCounted(m_pBlock->Font, static_cast<FFont*>(m_pFont));
        m_pBlock->TextColor = FColorVec4(1.0f, 1.0f, 0.0f, 1.0f);
        m_pBlock->TextFormat = FControl::FORMAT_LEFT | FControl::FORMAT_TOP;
        m_pBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
        m_pRoot->AddPanelElement(FRect(100, 100, 400, 160), m_pBlock);
        // The screens' transform: laid out for 480 lines, drawn on 456.
        FtMatrixScaling(&m_pRoot->RenderTransform, 1.0f, kScale, 1.0f);
        m_pRoot->SetContext(m_pContext);
        m_pContext->Lock();
        m_pContext->UpdateLayout();
        m_pContext->Unlock();
        FMatrix4 ortho;
        C_MTXOrtho(ortho.m, 0.0f, 456.0f, 0.0f, 640.0f, -10.0f, 10.0f);
        m_pScene = new FScene(m_pDevice, FMatrix4::IDENTITY, ortho, 640.0f, 456.0f);
    }
    void TearDown() override {
        delete m_pScene;
        if (m_pContext) m_pContext->Reset();
        FtSafeRelease(m_pContext);
        if (m_pRoot) m_pRoot->RemoveAllChildren();
        FtSafeRelease(m_pRoot);
        FtSafeRelease(m_pBlock);
        FtSafeRelease(m_pText);
        FtSafeRelease(m_pBack);
        FtSafeRelease(m_pFont);
        WiiDeviceTest::TearDown();
    }

    // One frame of the screen, as the game's frame draws its window.
    void Draw() {
        m_pDevice->BeginScene();
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        m_pDevice->SetCullMode(FGraphicsDevice::CULL_NONE);
        m_pDevice->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        m_pContext->Render(m_pScene);
        m_pDevice->EndScene();
    }

    static constexpr float kScale = 456.0f / 480.0f;
    FSpriteFont* m_pFont = nullptr;
    FUIContext* m_pContext = nullptr;
    FCanvasPanel* m_pRoot = nullptr;
    FColorBrush* m_pBack = nullptr;
    FText* m_pText = nullptr;
    FTextBlock* m_pBlock = nullptr;
    FScene* m_pScene = nullptr;
};

TEST_F(TextBlockPixelsTest, GlyphCellsInTheTextColourBackgroundElsewhereSameEveryDraw) {
    Draw();
    ASSERT_NE(m_pBlock->FormattedText, nullptr);
    // Each glyph's cell, from the block's corner, scaled to the frame's lines.
    int covered = 0;
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const FRect cell = m_pBlock->FormattedText->GetCharacterRect(i);
        ASSERT_GT(cell.r - cell.l, 4.0f);
        const float left = 100.0f + cell.l, right = 100.0f + cell.r;
        // The glyphs are 20 high in a line of 24: their cells cover the top 20.
        const float top = (100.0f + cell.t) * kScale, bottom = (100.0f + cell.t + 20.0f) * kScale;
        for (float y = top + 1.5f; y < bottom - 1.0f; y += 1.0f) {
            for (float x = left + 1.5f; x < right - 1.0f; x += 1.0f) {
                const GXColor c = GXHostReadEFBColor(uint32_t(x), uint32_t(y));
                EXPECT_TRUE(Same(c, 255, 255, 0)) << x << "," << y;
                covered++;
            }
        }
    }
    EXPECT_GT(covered, 200);
    // Beside and below the glyphs, inside the block and outside it: the background.
    const FRect last = m_pBlock->FormattedText->GetCharacterRect(1);
    for (auto [x, y] : {std::pair{100.0f + last.r + 4.0f, 110.0f}, {110.0f, 123.0f}, {150.0f, 150.0f}, {50.0f, 300.0f},
                        {630.0f, 470.0f}}) {
        const GXColor c = GXHostReadEFBColor(uint32_t(x), uint32_t(y * kScale));
        EXPECT_TRUE(Same(c, 0, 0, 127)) << x << "," << y << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Two draws, two identical pictures; the first stays in the build folder.
    m_pDevice->Present();
    const std::string first = std::string(ORVIX_TEST_OUTPUT_DIR) + "/textblock_pixels.png";
    ASSERT_TRUE(VIHostWritePNG(first.c_str()));
    Draw();
    m_pDevice->Present();
    const std::string second = std::string(ORVIX_TEST_OUTPUT_DIR) + "/textblock_pixels_again.png";
    ASSERT_TRUE(VIHostWritePNG(second.c_str()));
    const std::string a = ReadBytes(first), b = ReadBytes(second);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    std::remove(second.c_str());
}

}  // namespace textblockpixelstest
