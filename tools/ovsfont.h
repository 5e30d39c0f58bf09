// Fonts made from a font file by the storage tool, through the FreeType
// library (only the tool reads font files; the engine reads storages):
//
//   spritefont PATH FONT PIXELS [chars RANGES] [spacing N] [space N] [line N]
//     Each character rendered at PIXELS (8-bit coverage) into pages of
//     256 x 256 A8L8 textures (luminance 255, alpha the coverage), packed in
//     code order with a 1-texel gap; a sprite set PATH + "SpriteSet" holding
//     the pages ("Page0", ...) and one cell per character, "Glyph" + at least
//     four hex digits, cell 0 being "?"; and the sprite font PATH. A cell is
//     the character's advance box: the advance (rounded) wide and the line
//     height (ascender minus descender, rounded) high, the coverage placed on
//     the baseline inside it and cut at its edges. Spacing is N (default 0),
//     Space the space's advance and LineSpacing the line height unless given.
//   outlinefont PATH FONT SIZE [chars RANGES]
//     An outline font: each character's outline at SIZE pixels (points in
//     1/64 pixel, a tag byte per point, contour ends, the outline's flags)
//     and the kerning pairs among the characters in 1/64 pixel, sorted.
//   bitmapfont PATH FONT PIXELS [chars RANGES]
//     A blob in the software keyboard's own glyph form (platform/swkbd/swkbd.h,
//     "WBF1"): each character rendered at PIXELS (8-bit coverage) into its
//     advance box, as a sprite font's cells are, for the keyboard layer, which
//     sits below the engine and does not read its fonts.
//
// PIXELS and SIZE are 6 to 128. RANGES is a list of codes and ranges of
// codes in hexadecimal, joined by commas ("20-7E,A0-FF,20AC", "U+" allowed);
// by default the characters of the game's five languages. FONT may hold
// ${NAME}, filled from the tool's --define NAME=VALUE. A font without "?"
// is refused; other characters the font lacks are skipped with one warning.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovsmanifest.h"

class FObject;

class FOvsFont {
public:
    typedef std::pair<uint32_t, uint32_t> Range;

    static constexpr uint32_t kPageSide = 256;
    static constexpr uint32_t kMaxPages = 16;
    static constexpr uint32_t kMinPixels = 6;
    static constexpr uint32_t kMaxPixels = 128;
    // More characters than any font of the game needs; it bounds the pairs
    // the kerning table is looked up for.
    static constexpr uint32_t kMaxCharacters = 4096;

    // U+0020-U+007E, U+00A0-U+00FF, U+0152, U+0153, U+2019, U+2026, U+20AC.
    static const std::vector<Range>& GetDefaultRanges();
    // The name of a glyph's cell: "Glyph" and the code in at least four
    // upper-case hex digits ("Glyph0041").
    static std::string GetCellName(uint32_t code);

    // False with a reason when a font statement (a KIND_SPRITEFONT,
    // KIND_OUTLINEFONT or KIND_BITMAPFONT line) has too few or too many words.
    static bool CheckWordCount(int kind, size_t words, std::string& reason);
    // Reads the size and the options of a font statement into the entry.
    static bool ParseStatement(const std::vector<std::string>& words, FOvsManifest::Entry& entry,
                               std::string& reason);
    // A list of codes and ranges; false with a reason.
    static bool ParseRanges(const std::string& text, std::vector<Range>& ranges, std::string& reason);

    // Makes the sprite font the entry describes from the font file: objects
    // receives the font, its sprite set and the set's pages, each with one
    // reference for the caller. warning names the characters skipped (empty
    // when none). False with error naming the file, and no objects.
    static bool BuildSpriteFont(const FOvsManifest::Entry& entry, const std::string& fontFile, FObject* outer,
                                const FName& name, const FName& storageName, std::vector<FObject*>& objects,
                                std::string& warning, std::string& error);
    // Makes the outline font the entry describes; as above.
    static bool BuildOutlineFont(const FOvsManifest::Entry& entry, const std::string& fontFile, FObject* outer,
                                 const FName& name, const FName& storageName, std::vector<FObject*>& objects,
                                 std::string& warning, std::string& error);

    // Makes the bitmap font the entry describes: bytes receives the blob's
    // data. False with error naming the file.
    static bool BuildBitmapFont(const FOvsManifest::Entry& entry, const std::string& fontFile,
                                std::vector<uint8_t>& bytes, std::string& warning, std::string& error);

    // One line about a font or a sprite set for listings ("95 glyphs, line
    // spacing 19, 1 pages"); empty for other objects.
    static std::string Summary(FObject* object);
};
