/*
 * Makes a sprite font by writing the serialized form of a sprite set and of a font into byte
 * archives and letting the engine classes read them back. The textures come first because the set
 * refers to them, and the set comes before the font for the same reason. The order and types of
 * the values written must match what the two Serialize methods read.
 */
#include "support/modules/spritefonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/texture.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "support/modules/bytearchive.h"

namespace spritefonts {

// Writes the length as an int32 and then the characters, without the terminating zero.
void Name(ByteArchive& out, const char* text) {
    out << static_cast<int32_t>(strlen(text));
    out.Write(text, static_cast<unsigned int>(strlen(text)));
}

}  // namespace spritefonts

FSpriteFont* BuildTestSpriteFont(const std::vector<TestGlyph>& glyphs, float space, float lineSpacing, int pages,
                                 const char* name, const char* storage) {
    using spritefonts::Name;
    const FName home = storage ? FName(storage) : FName::NONE;
    std::vector<FTexture*> textures;
    for (int p = 0; p < pages; p++) {
        std::string page = std::string(name) + "Page" + std::to_string(p);
        FTexture* texture = new (nullptr, FName(page.c_str()), home, 0) FTexture();
        EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8L8, 256, 256, 0, 1, 0));
        textures.push_back(texture);
    }

    // The set: every glyph's cell side by side on its page.
    ByteArchive set(false);
    set.OpenForSaving();
    set << uint32_t(0) << uint32_t(0) << uint32_t(0);
    set << static_cast<int32_t>(pages);
    for (FTexture* texture : textures) set.WriteObject(texture);
    set << static_cast<int32_t>(glyphs.size());
    std::vector<float> x(static_cast<size_t>(pages), 0.0f);
    for (const TestGlyph& g : glyphs) {
        char cell[16];
        snprintf(cell, sizeof cell, "Glyph%04X", g.code);
        Name(set, cell);
        const float left = x[static_cast<size_t>(g.page)];
        // Leaves a gap of 1 between cells: two glyphs 8 wide on one page start at 0 and 9. The
        // glyph's page indexes x, so it must be below pages.
        x[static_cast<size_t>(g.page)] += g.width + 1.0f;
        set << static_cast<int32_t>(g.page) << left << 0.0f << left + g.width << g.height;
        set << 0.0f << 0.0f << 0.0f << 0.0f << g.width << g.height;
    }
    set << int32_t(0) << int32_t(0);
    FSpriteSet* sheet = new (nullptr, FName((std::string(name) + "Set").c_str()), home, 0) FSpriteSet();
    set.OpenForLoading();
    sheet->Serialize(set);
    EXPECT_FALSE(set.IsFailed());

    // The font over it.
    ByteArchive font(false);
    font.OpenForSaving();
    font << uint32_t(0) << uint32_t(0);
    font.WriteObject(sheet);
    font << static_cast<int32_t>(glyphs.size());
    for (const TestGlyph& g : glyphs) {
        char cell[16];
        // Must give the same name as the set's cell: code 0x41 is "Glyph0041" in both.
        snprintf(cell, sizeof cell, "Glyph%04X", g.code);
        font << g.code;
        Name(font, cell);
        font << g.spacing;
    }
    font << space << lineSpacing;
    FSpriteFont* result = new (nullptr, FName(name), home, 0) FSpriteFont();
    font.OpenForLoading();
    result->Serialize(font);
    EXPECT_FALSE(font.IsFailed());
    // Gives up the builder's own references; the font's hold on the set keeps the rest alive.
    sheet->Release();
    for (FTexture* texture : textures) texture->Release();
    if (font.IsFailed()) {
        result->Release();
        return nullptr;
    }
    return result;
}

std::vector<TestGlyph> TestAsciiGlyphs(float width, float height) {
    std::vector<TestGlyph> glyphs;
    for (uint32_t c = 0x21; c <= 0x7E; c++) {
        // With width 8 the "i" is 4 wide, the "W" 16 and the others 8.
        float w = c == 'i' ? width / 2 : c == 'W' ? width * 2 : width;
        glyphs.push_back(TestGlyph{c, w, height});
    }
    return glyphs;
}
