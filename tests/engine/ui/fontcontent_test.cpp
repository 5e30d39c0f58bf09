// The project's own fonts and sprite sheets as the engine reads them: the
// three fonts of the program's built-in storage "Intro", drawn through the
// Wii graphics device on the host's software GX, and the UI fixtures built
// beside it (content/tests/uifixtures.manifest).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/math/size.h"
#include "engine/render/wiidevicefixture.h"
#include "engine/system/text.h"
#include "engine/ui/formattedtext.h"
#include "engine/ui/freetypefont.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "platform/gx/gxhost.h"
#include "platform/mtx/mtx.h"
#include "platform/vi/viframe.h"
#include "support/memoryfiles.h"

// The storage image linked into zbwii.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace fontcontenttest {

// The characters of the game's five languages, which every font of the program has.
std::vector<uint32_t> DefaultCharacters() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x20; c <= 0x7E; c++) codes.push_back(c);
    for (uint32_t c = 0xA0; c <= 0xFF; c++) codes.push_back(c);
    for (uint32_t c : {0x152u, 0x153u, 0x2019u, 0x2026u, 0x20ACu}) codes.push_back(c);
    return codes;
}

// Characters that draw nothing: the space and the no-break space.
bool IsBlank(uint32_t code) { return code == 0x20 || code == 0xA0; }

std::string CellName(uint32_t code) {
    char text[16];
    snprintf(text, sizeof text, "Glyph%04X", code);
    return text;
}

// The sum of a cell's coverage (the alpha of its A8L8 texels); -1 when the
// cell lies outside its page or the page is no A8L8 texture.
long Coverage(const FSpriteSet* set, const FSpriteSet::Cell& cell) {
    if (cell.Texture < 0 || cell.Texture >= set->Textures.GetCount()) return -1;
    FTexture* page = set->Textures[cell.Texture];
    if (!page || page->GetFormat() != FTexture::FORMAT_A8L8 || !page->GetPixels(0, 0)) return -1;
    const float w = static_cast<float>(page->GetWidth()), h = static_cast<float>(page->GetHeight());
    if (cell.Rect.l < 0 || cell.Rect.t < 0 || cell.Rect.r > w || cell.Rect.b > h || cell.Rect.r < cell.Rect.l ||
        cell.Rect.b < cell.Rect.t) {
        return -1;
    }
    const uint8_t* texels = page->GetPixels(0, 0);
    long sum = 0;
    for (uint32_t y = uint32_t(cell.Rect.t); y < uint32_t(cell.Rect.b); y++) {
        for (uint32_t x = uint32_t(cell.Rect.l); x < uint32_t(cell.Rect.r); x++) {
            const uint8_t* texel = texels + 2 * (y * page->GetWidth() + x);
            if (texel[1] != 255) return -1;  // luminance white everywhere
            sum += texel[0];
        }
    }
    return sum;
}

class FontContentTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        m_Memory.recording = false;
        m_pFiles = new MemoryFiles();
        m_pFiles->Add(L"UI/intro.ovs", std::vector<uint8_t>(g_IntroImage, g_IntroImage + g_IntroImageSize));
        std::ifstream fixtures(ORVIX_UIFIXTURES, std::ios::binary);
        m_pFiles->Add(L"UI/uifixtures.ovs", std::vector<uint8_t>(std::istreambuf_iterator<char>(fixtures),
                                                                  std::istreambuf_iterator<char>()));
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/intro.ovs", 0, 0), nullptr);
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/uifixtures.ovs", 0, 0), nullptr);
    }
    void TearDown() override {
        for (size_t i = m_Owned.size(); i > 0; i--) m_Owned[i - 1]->Release();
        m_Owned.clear();
        FStorage::StaticExit();
        delete m_pFiles;
        WiiDeviceTest::TearDown();
    }

    template <typename T>
    T* Load(const char* storage, const char* path) {
        FObject* object = FStorage::StaticLoadObject(storage, path, 0xFFFFFFFFu, 0);
        if (!object) return nullptr;
        m_Owned.push_back(object);
        return object->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(object) : nullptr;
    }
    FText* Text(const wchar_t* value) {
        FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        *static_cast<FString*>(text) = value;
        m_Owned.push_back(text);
        return text;
    }

    MemoryFiles* m_pFiles = nullptr;
    std::vector<FObject*> m_Owned;
};

TEST_F(FontContentTest, IntroFontsGiveEveryCharacterACoveredCellOfTheirPages) {
    float lastLineSpacing = 0.0f;
    for (const char* name : {"SmallFont", "MediumFont", "LargeFont"}) {
        SCOPED_TRACE(name);
        FSpriteFont* font = Load<FSpriteFont>("Intro", name);
        ASSERT_NE(font, nullptr);
        FSpriteSet* set = font->SpriteSet;
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(set->GetName())), std::string(name) + "SpriteSet");
        ASSERT_GE(set->Textures.GetCount(), 1);
        for (int i = 0; i < set->Textures.GetCount(); i++) {
            ASSERT_NE(set->Textures[i], nullptr);
            EXPECT_EQ(set->Textures[i]->GetWidth(), 256u);
            EXPECT_EQ(set->Textures[i]->GetHeight(), 256u);
        }
        // Cell 0 is "?", which stands in for characters the font lacks.
        EXPECT_EQ(set->Cells[0].Name, FName("Glyph003F"));
        EXPECT_EQ(font->MapChar(0x4E00), font->MapChar('?'));

        for (uint32_t code : DefaultCharacters()) {
            SCOPED_TRACE(code);
            FFont::Glyph* glyph = font->MapChar(code);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->Code, code);
            int32_t cell = set->FindCell(FName(CellName(code).c_str()));
            ASSERT_GE(cell, 0);
            const FSpriteSet::Cell& c = set->Cells[cell];
            bool onPage = false;
            for (int i = 0; i < set->Textures.GetCount(); i++) onPage = onPage || glyph->Texture == set->Textures[i];
            EXPECT_TRUE(onPage);
            if (code != 0x20) {
                EXPECT_EQ(glyph->Texture, set->Textures[c.Texture]);
            }
            // Each cell is the character's advance box, one line high.
            EXPECT_EQ(c.Rect.b - c.Rect.t, font->LineSpacing);
            EXPECT_EQ(glyph->Width, uint32_t(c.Rect.r - c.Rect.l));
            const long coverage = Coverage(set, c);
            ASSERT_GE(coverage, 0) << "the cell lies outside its page";
            if (IsBlank(code)) {
                EXPECT_EQ(coverage, 0);
            } else {
                EXPECT_GT(coverage, 0);
            }
        }
        EXPECT_GT(font->LineSpacing, lastLineSpacing);
        lastLineSpacing = font->LineSpacing;

        // A row of text is as wide as its characters' advance boxes.
        float boxes = 0.0f;
        for (const wchar_t* c = L"Zorbix Wii"; *c; c++) {
            int32_t cell = set->FindCell(FName(CellName(uint32_t(*c)).c_str()));
            ASSERT_GE(cell, 0);
            boxes += set->Cells[cell].Rect.r - set->Cells[cell].Rect.l;
        }
        EXPECT_EQ(font->GetTextLength(Text(L"Zorbix Wii")), boxes);
        EXPECT_EQ(font->Space, boxes - font->GetTextLength(Text(L"ZorbixWii")));
    }
}

TEST_F(FontContentTest, LargeFontDrawsZorbixWiiInsideItsBoxOnly) {
    InitDevice();
    FSpriteFont* font = Load<FSpriteFont>("Intro", "LargeFont");
    ASSERT_NE(font, nullptr);
    FMatrix4 ortho;
    C_MTXOrtho(ortho.m, 0.0f, 456.0f, 0.0f, 640.0f, -10.0f, 10.0f);
    FScene scene(m_pDevice, FMatrix4::IDENTITY, ortho, 640.0f, 456.0f);
    m_pDevice->SetCullMode(FGraphicsDevice::CULL_NONE);
    m_pDevice->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    // Blended as the UI context draws its elements.
    m_pDevice->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    m_pDevice->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    m_pDevice->Clear(7, FVector4(0, 0, 0, 1));

    FFormattedText text;
    text.Build(L"Zorbix Wii", 10, font, FSize(600.0f, 100.0f), FFormattedText::Left | FFormattedText::Top);
    FMatrix4 place;
    FtMatrixTranslation(&place, 40.0f, 200.0f, 0.0f);
    text.Draw(&scene, place, FVector4(1, 1, 1, 1));
    // The frame as drawn (showing it hands the frame buffer on).
    // The text's box: its width and the font's line height from the placed corner.
    const uint32_t left = 40, top = 200;
    const uint32_t right = left + uint32_t(font->GetTextLength(Text(L"Zorbix Wii")));
    const uint32_t bottom = top + uint32_t(font->LineSpacing);
    uint32_t covered = 0, outside = 0;
    for (uint32_t y = 0; y < 456; y++) {
        for (uint32_t x = 0; x < 640; x++) {
            const GXColor c = GXHostReadEFBColor(x, y);
            const bool lit = c.r || c.g || c.b;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (lit && inside) covered++;
            if (lit && !inside) outside++;
        }
    }
    // Ten characters of a 30-pixel bold face cover a good part of the box,
    // and letters, not boxes: well under all of it.
    EXPECT_GT(covered, 10u * 30u);
    EXPECT_LT(covered, (right - left) * (bottom - top) / 2);
    EXPECT_EQ(outside, 0u);
    // Each character's cell shows some of its coverage where layout put it.
    for (int i = 0; i < 10; i++) {
        if (i == 6) continue;  // the space
        const FRect cell = text.GetCharacterRect(i);
        uint32_t lit = 0;
        for (uint32_t y = top + uint32_t(cell.t); y < top + uint32_t(cell.b); y++) {
            for (uint32_t x = left + uint32_t(cell.l); x < left + uint32_t(cell.r); x++) {
                const GXColor c = GXHostReadEFBColor(x, y);
                lit += (c.r || c.g || c.b) ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 0u) << "character " << i;
    }
    // The frame stays in the build folder for a person to look at.
    m_pDevice->Present();
    const std::string png = std::string(ORVIX_TEST_OUTPUT_DIR) + "/largefont_zorbix_wii.png";
    EXPECT_TRUE(VIHostWritePNG(png.c_str())) << png;
}

TEST_F(FontContentTest, SampleSpriteSetSpinsThroughItsSixPoses) {
    FSpriteSet* set = Load<FSpriteSet>("UIFixtures", "SampleSpriteSet");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Textures.GetCount(), 1);
    ASSERT_EQ(set->Cells.GetCount(), 3);
    EXPECT_EQ(set->Cells[2].Name, FName("Triangle"));
    EXPECT_EQ(set->Cells[2].Rect.l, 64.0f);
    EXPECT_EQ(set->Cells[2].Rect.r, 96.0f);
    ASSERT_EQ(set->Poses.GetCount(), 6);
    const int32_t spin = set->FindAnimation(FName("Spin"));
    ASSERT_GE(spin, 0);
    EXPECT_NEAR(set->Animations[spin].Duration, 1.2f, 1e-5f);
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        const int32_t pose = set->GetAnimationPose(spin, 0.1f + 0.2f * float(k));
        ASSERT_EQ(pose, k);
        EXPECT_EQ(set->Poses[pose].Name, FName(("Turn" + std::to_string(30 * k)).c_str()));
        ASSERT_EQ(set->Poses[pose].Cells.GetCount(), 1);
        EXPECT_EQ(set->Poses[pose].Cells[0].Cell, 2);
        EXPECT_NEAR(set->Poses[pose].Cells[0].Rotation, float(k) * 30.0f * 3.14159265f / 180.0f, 1e-5f);
    }
    EXPECT_EQ(set->GetAnimationPose(spin, 1.3f), 5);
}

TEST_F(FontContentTest, FixtureFontsLoadWithTheirGlyphs) {
    FSpriteFont* tiny = Load<FSpriteFont>("UIFixtures", "TinyFont");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->GetGlyphCount(), 3);
    for (uint32_t code : {uint32_t('?'), uint32_t('A'), uint32_t('B')}) EXPECT_EQ(tiny->MapChar(code)->Code, code);
    FFreetypeFont* outline = Load<FFreetypeFont>("UIFixtures", "OutlineSans");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->Size, 24.0f);
    FFont::Glyph* a = outline->MapChar('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(static_cast<FFreetypeFont::Glyph*>(a)->PointCount, 0);
    EXPECT_EQ(outline->GetGlyphCount(), int(DefaultCharacters().size()));
}

}  // namespace fontcontenttest
