// A sprite font for tests, made through the classes' own readers: textures
// of 256 x 256 texels, a sprite set with one cell per glyph (named
// "Glyph" + four hex digits, placed side by side on its page) and the font
// over it. The font holds the set and the set the textures: releasing the
// font releases everything.
#pragma once

#include <cstdint>
#include <vector>

class FSpriteFont;

struct TestGlyph {
    uint32_t code;
    float width;
    float height;
    float spacing = 0.0f;
    int page = 0;  // the texture the cell lies on
};

// The font named name with the glyphs, space width and line spacing, its
// glyphs spread over pages textures (named "<name>Page<n>"); null with a
// failed test when a reader refuses what the builder wrote. With a storage
// name the font, its set and its textures belong to that storage.
FSpriteFont* BuildTestSpriteFont(const std::vector<TestGlyph>& glyphs, float space, float lineSpacing,
                                 int pages = 1, const char* name = "TestFont", const char* storage = nullptr);

// Glyphs for the printable ASCII characters 0x21 to 0x7E, each width wide
// (the "i" narrower, the "W" wider), height high, on one page.
std::vector<TestGlyph> TestAsciiGlyphs(float width, float height);
