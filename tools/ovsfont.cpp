/*
 * Turns a scalable font file into engine font objects or into a packed bitmap font, with FreeType
 * scaling and rendering the glyphs. ParseStatement fills a manifest entry from a statement's
 * words, whose number CheckWordCount must have accepted first. Each build then opens the face at
 * the entry's size, settles the character list and makes its output. The sprite and bitmap builds
 * share RenderCell, so their glyphs are cut to the same advance boxes, while the outline build
 * stores unhinted points and kerning. A build that fails after making objects releases them and
 * leaves the list empty.
 */
#include "tools/ovsfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/ui/freetypefont.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "platform/swkbd/swkbd.h"
#include "tools/ovsrecord.h"
#include "tools/ovsspriteset.h"

namespace ovsfont {

// The last Unicode code point. ParseRanges refuses anything above it, so the loop over a range in
// Characters can count one past the range's end without wrapping.
const uint32_t kLastCode = 0x10FFFF;
// The widest spacing, space and line height a statement may give, in pixels.
const float kMaxMetric = 1024.0f;

// Pads to at least four digits: 0x41 gives U+0041, 0x1F600 gives U+1F600.
std::string Hex(uint32_t code) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

// A hexadecimal code of 1 to 6 digits, "U+" allowed before it.
bool ParseCode(std::string text, uint32_t& code) {
    // A bare "U+" keeps its prefix and then fails as not hexadecimal. Six digits at most keep the
    // result within 0xFFFFFF, so strtoul cannot overflow; whether the code lies within Unicode is
    // left to the caller.
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') text = text.substr(2);
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    }
    code = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
    return true;
}

bool ParseWhole(const std::string& text, uint32_t& number) {
    // With at most four characters, all digits, the result is at most 9999, and signs, spaces and
    // fractions are refused.
    if (text.empty() || text.size() > 4) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    number = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    return true;
}

// A decimal number from low to high, all of the text.
bool ParseMetric(const std::string& text, float low, float high, float& value) {
    // strtod would read an empty text as 0 with its end on the terminator, which the test below
    // would accept as a number.
    if (text.empty()) return false;
    char* end = nullptr;
    double number = strtod(text.c_str(), &end);
    // The end must be the terminator, so "12px" is refused. NaN compares false with both bounds
    // and needs the separate test for a finite number.
    if (*end != 0 || !std::isfinite(number) || number < low || number > high) return false;
    value = static_cast<float>(number);
    return true;
}

// The library and one face, let go together.
class Face {
public:
    Face() = default;
    ~Face() {
        // The face belongs to the library, and ending the library frees its faces too, so the face
        // has to go first.
        if (m_Face) FT_Done_Face(m_Face);
        if (m_Library) FT_Done_FreeType(m_Library);
    }
    // A copy would hold the same two handles and free them a second time.
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Opens the file's first face at the pixel size; false with a reason.
    bool Open(const std::string& file, uint32_t pixels, std::string& error) {
        if (FT_Init_FreeType(&m_Library) != 0) {
            // The handle is set back to null on a failure so that the destructor does not free
            // something that was not made.
            m_Library = nullptr;
            error = file + ": the font library cannot be started";
            return false;
        }
        if (FT_New_Face(m_Library, file.c_str(), 0, &m_Face) != 0) {
            m_Face = nullptr;
            error = file + ": the font library cannot open it as a font";
            return false;
        }
        // Index 0 is FreeType's answer for a character the font does not map. This holds for the
        // outline build as well, even when its ranges do not ask for "?".
        if (FT_Get_Char_Index(m_Face, '?') == 0) {
            error = file + ": the font has no \"?\", which stands for every character it lacks";
            return false;
        }
        // A font with only fixed bitmap sizes is refused. A width of 0 tells FreeType to use the
        // same size as the height.
        if (!FT_IS_SCALABLE(m_Face) || FT_Set_Pixel_Sizes(m_Face, 0, pixels) != 0) {
            error = file + ": the font cannot be scaled to " + std::to_string(pixels) + " pixels";
            return false;
        }
        return true;
    }
    FT_Face Get() const { return m_Face; }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

// The characters asked for, in code order, and those the font lacks.
// A sprite font always has "?": it stands for the characters it lacks.
bool Characters(const FOvsManifest::Entry& entry, FT_Face face, std::vector<uint32_t>& present,
                std::string& warning, std::string& error, const std::string& file) {
    // No ranges in the entry means the default characters, not an empty font.
    const std::vector<FOvsFont::Range>& ranges = entry.Ranges.empty() ? FOvsFont::GetDefaultRanges() : entry.Ranges;
    // The set drops codes that overlapping ranges repeat and yields the rest in ascending order,
    // which the builds rely on for their glyph and kerning order.
    std::set<uint32_t> codes;
    if (entry.Kind == FOvsManifest::KIND_SPRITEFONT || entry.Kind == FOvsManifest::KIND_BITMAPFONT) codes.insert('?');
    for (const FOvsFont::Range& range : ranges) {
        for (uint32_t code = range.first; code <= range.second; code++) {
            codes.insert(code);
            // Tested after each insertion, so a huge range stops soon after the limit instead of
            // filling memory first. The limit counts distinct characters asked for, including
            // those the font turns out to lack.
            if (codes.size() > FOvsFont::kMaxCharacters) {
                error = file + ": more than " + std::to_string(FOvsFont::kMaxCharacters) + " characters are asked for";
                return false;
            }
        }
    }
    std::string missing;
    size_t missingCount = 0;
    for (uint32_t code : codes) {
        // Missing characters become a warning and the build goes on. For sprite and bitmap fonts
        // the result still holds at least "?", which Face::Open has found in the font.
        if (FT_Get_Char_Index(face, code) != 0) {
            present.push_back(code);
        } else {
            missing += (missingCount++ ? ", " : "") + Hex(code);
        }
    }
    if (missingCount) {
        warning = file + ": " + std::to_string(missingCount) + " characters are not in the font and are skipped: " +
                  missing;
    }
    return true;
}

// A 26.6 value rounded to whole pixels.
long Round64(FT_Pos value) { return static_cast<long>((value + 32) >> 6); }

// A glyph's advance box: where it lies on its page and its coverage.
struct Cell {
    uint32_t Code = 0;
    // The page and position are set when BuildSpriteFont packs the boxes; BuildBitmapFont leaves
    // them 0 and takes just the width and the coverage.
    uint32_t Page = 0;
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    std::vector<uint8_t> Coverage;  // Width x the line height
};

// Renders the character into its advance box: the advance (rounded) wide and
// the line height high, the coverage placed on the baseline and cut at the
// box's edges.
bool RenderCell(FT_Face ft, uint32_t code, long ascender, long lineHeight, const std::string& fontFile, Cell& cell,
                std::string& error) {
    // The coverage is read top down, one byte a pixel, pitch bytes a row.
    if (FT_Load_Char(ft, code, FT_LOAD_RENDER) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_BITMAP ||
        (ft->glyph->bitmap.rows &&
         (ft->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !ft->glyph->bitmap.buffer ||
          ft->glyph->bitmap.pitch < static_cast<int>(ft->glyph->bitmap.width)))) {
        error = fontFile + ": the font library cannot render " + Hex(code);
        return false;
    }
    const FT_GlyphSlot slot = ft->glyph;
    // The advance is in 1/64 pixel: 608, which is 9.5 pixels, becomes (608 + 32) >> 6 = 10.
    const long advance = Round64(slot->advance.x);
    // A box as wide as a page is still allowed. This bound is what lets the packer place any box
    // once it has started a new row.
    if (advance < 0 || advance > static_cast<long>(FOvsFont::kPageSide)) {
        error = fontFile + ": " + Hex(code) + " is wider than a page";
        return false;
    }
    const uint32_t height = static_cast<uint32_t>(lineHeight);
    cell.Code = code;
    cell.Width = static_cast<uint32_t>(advance);
    // Pixels the bitmap does not reach stay 0. A space has no bitmap rows, so its box is blank but
    // keeps its width; an advance of 0 gives an empty box.
    cell.Coverage.assign(size_t(cell.Width) * height, 0);
    const FT_Bitmap& bitmap = slot->bitmap;
    for (uint32_t row = 0; row < bitmap.rows; row++) {
        // bitmap_top is the height of the bitmap's first row above the baseline. With an ascender
        // of 12 and a top of 9, that row lands on row 3 of the box.
        const long boxY = ascender - slot->bitmap_top + static_cast<long>(row);
        if (boxY < 0 || boxY >= lineHeight) continue;
        const unsigned char* source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (uint32_t column = 0; column < bitmap.width; column++) {
            // bitmap_left can be negative for a glyph that starts left of its origin. At -1,
            // column 0 falls outside the box and is dropped, and column 1 lands on the box's first
            // column.
            const long boxX = slot->bitmap_left + static_cast<long>(column);
            if (boxX < 0 || boxX >= advance) continue;
            cell.Coverage[size_t(boxY) * cell.Width + size_t(boxX)] = source[column];
        }
    }
    return true;
}

void ReleaseAll(std::vector<FObject*>& objects) {
    // Objects are released in the reverse of the order they were made, so page textures go before
    // the sprite set and the font. Clearing the list leaves the caller no pointer to a released
    // object.
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    objects.clear();
}

}  // namespace ovsfont

// Printable ASCII, the upper half of Latin-1, the OE ligatures, the right single quotation mark,
// the ellipsis and the euro sign. The vector is static, so callers may keep the reference.
const std::vector<FOvsFont::Range>& FOvsFont::GetDefaultRanges() {
    static const std::vector<Range> ranges = {{0x20, 0x7E},     {0xA0, 0xFF},     {0x152, 0x153},
                                              {0x2019, 0x2019}, {0x2026, 0x2026}, {0x20AC, 0x20AC}};
    return ranges;
}

// The sprite font names its cells by this text, so the set's cells and the font's glyph records
// must both take their names from here. "?" gives Glyph003F.
std::string FOvsFont::GetCellName(uint32_t code) {
    char text[32];
    snprintf(text, sizeof text, "Glyph%04X", code);
    return text;
}

// The count includes the keyword itself: keyword, path, font file and size make 4, and each option
// adds 2. A sprite font's four options therefore give at most 12, and the even count ensures that
// an option has its value. Kinds other than the three fonts pass unchecked.
bool FOvsFont::CheckWordCount(int kind, size_t words, std::string& reason) {
    const bool sprite = kind == FOvsManifest::KIND_SPRITEFONT;
    if (sprite && (words < 4 || words > 12 || words % 2 != 0)) {
        reason = "\"spritefont\" takes a path, a font file, the pixel size and the options chars, spacing, space "
                 "and line, each with a value";
        return false;
    }
    if (kind == FOvsManifest::KIND_BITMAPFONT && words != 4 && words != 6) {
        reason = "\"bitmapfont\" takes a path, a font file, the pixel size and the option chars with its value";
        return false;
    }
    if (kind == FOvsManifest::KIND_OUTLINEFONT && words != 4 && words != 6) {
        reason = "\"outlinefont\" takes a path, a font file, the size and the option chars with its value";
        return false;
    }
    return true;
}

// Splits at commas, then at the first dash of each item. "20-7E,20AC" gives {0x20, 0x7E} and
// {0x20AC, 0x20AC}. An empty item, as from an empty text or a trailing comma, is refused by
// ParseCode. After a failure ranges still holds the items read before the bad one.
bool FOvsFont::ParseRanges(const std::string& text, std::vector<Range>& ranges, std::string& reason) {
    ranges.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        bool ok = dash == std::string::npos ? ovsfont::ParseCode(item, first)
                                            : ovsfont::ParseCode(item.substr(0, dash), first) &&
                                                  ovsfont::ParseCode(item.substr(dash + 1), last);
        if (dash == std::string::npos) last = first;
        if (!ok) {
            reason = "\"" + item + "\" is no character code or range (hexadecimal, as in 20-7E,20AC)";
            return false;
        }
        if (first > ovsfont::kLastCode || last > ovsfont::kLastCode) {
            reason = "the range \"" + item + "\" goes past U+10FFFF";
            return false;
        }
        // Characters would step through a reversed range zero times and silently add nothing, so
        // it is refused here.
        if (last < first) {
            reason = "the range \"" + item + "\" is reversed";
            return false;
        }
        ranges.push_back({first, last});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Needs the entry's kind set, at least four words, and the entry's Has flags still false, since a
// flag already true reads as an option given twice.
bool FOvsFont::ParseStatement(const std::vector<std::string>& words, FOvsManifest::Entry& entry,
                              std::string& reason) {
    const bool sprite = entry.Kind == FOvsManifest::KIND_SPRITEFONT;
    const bool pixels = sprite || entry.Kind == FOvsManifest::KIND_BITMAPFONT;
    if (!ovsfont::ParseWhole(words[3], entry.Size) || entry.Size < kMinPixels || entry.Size > kMaxPixels) {
        reason = "the " + std::string(pixels ? "pixel size" : "size") + " \"" + words[3] +
                 "\" is no whole number from 6 to 128";
        return false;
    }
    bool chars = false;
    for (size_t i = 4; i + 1 < words.size(); i += 2) {
        const std::string& option = words[i];
        const std::string& value = words[i + 1];
        // Picks the flag that records the option. The sprite options use the entry's own flags,
        // which the build later reads to choose between a given value and a default. For other
        // kinds the sprite options fall through to null and are refused as unknown.
        bool* given = option == "chars"                ? &chars
                      : sprite && option == "spacing" ? &entry.HasSpacing
                      : sprite && option == "space"   ? &entry.HasSpace
                      : sprite && option == "line"    ? &entry.HasLineHeight
                                                       : nullptr;
        if (!given) {
            reason = "unknown font option \"" + option + "\" (" +
                     (sprite ? "chars, spacing, space or line" : "chars") + ")";
            return false;
        }
        if (*given) {
            reason = "the font option \"" + option + "\" is given twice";
            return false;
        }
        *given = true;
        if (option == "chars") {
            if (!ParseRanges(value, entry.Ranges, reason)) return false;
        } else {
            float& metric = option == "spacing" ? entry.Spacing : option == "space" ? entry.Space : entry.LineHeight;
            // A line height of 0 is refused, while spacing and space may be 0. That makes 0 a real
            // value, so the Has flags, not the numbers, tell whether an option was given.
            float low = option == "line" ? 1.0f : 0.0f;
            if (!ovsfont::ParseMetric(value, low, ovsfont::kMaxMetric, metric)) {
                reason = "the " + option + " \"" + value + "\" is no number from " + (option == "line" ? "1" : "0") +
                         " to 1024";
                return false;
            }
        }
    }
    return true;
}

// Works in two stages: first it renders and packs the characters without touching the engine, then
// it makes the objects and fills them. On success objects holds the font, its sprite set and the
// page textures, in that order.
bool FOvsFont::BuildSpriteFont(const FOvsManifest::Entry& entry, const std::string& fontFile, FObject* outer,
                               const FName& name, const FName& storageName, std::vector<FObject*>& objects,
                               std::string& warning, std::string& error) {
    using namespace ovsfont;
    objects.clear();
    warning.clear();
    Face face;
    if (!face.Open(fontFile, entry.Size, error)) return false;
    FT_Face ft = face.Get();
    std::vector<uint32_t> codes;
    if (!Characters(entry, ft, codes, warning, error, fontFile)) return false;

    const long ascender = Round64(ft->size->metrics.ascender);
    // The descender is negative below the baseline, so subtracting it adds its depth: 768 and -256
    // in 1/64 pixel give 1024, which is 16 pixels.
    const long lineHeight = Round64(ft->size->metrics.ascender - ft->size->metrics.descender);
    // Together with RenderCell's width limit this means that any box fits on an empty page, so one
    // row break and at most one page break are enough for each character below.
    if (lineHeight <= 0 || lineHeight > static_cast<long>(kPageSide)) {
        error = fontFile + ": the line height at " + std::to_string(entry.Size) + " pixels does not fit a page";
        return false;
    }
    const uint32_t height = static_cast<uint32_t>(lineHeight);

    // Render each character into its advance box and pack the boxes in code
    // order, row by row, page by page.
    std::vector<Cell> cells;
    uint32_t page = 0, x = 0, y = 0;
    float spaceAdvance = 0.0f;
    for (uint32_t code : codes) {
        Cell cell;
        if (!RenderCell(ft, code, ascender, lineHeight, fontFile, cell, error)) return false;
        // Kept as the default width of a space. It stays 0 when U+0020 is not among the
        // characters.
        if (code == 0x20) spaceAdvance = static_cast<float>(cell.Width);
        // Each box is followed by one blank pixel to its right and one below: a box 10 wide at x 0
        // puts the next at x 11. The blank is not counted in this test, so a box may end exactly
        // at the page's edge.
        if (x + cell.Width > kPageSide) {
            x = 0;
            y += height + 1;
        }
        if (y + height > kPageSide) {
            page++;
            x = y = 0;
        }
        // Pages count from 0, so an index equal to kMaxPages already means one page too many.
        if (page >= kMaxPages) {
            error = fontFile + ": the characters at " + std::to_string(entry.Size) + " pixels need more than " +
                    std::to_string(kMaxPages) + " pages";
            return false;
        }
        cell.Page = page;
        cell.X = x;
        cell.Y = y;
        x += cell.Width + 1;
        cells.push_back(std::move(cell));
    }

    FSpriteFont* font = static_cast<FSpriteFont*>(
        FObject::StaticConstructObject(FSpriteFont::StaticGetClass(), outer, name, storageName, 0));
    // A font named Title gets a set named TitleSpriteSet under the same outer.
    std::string setName = std::string(static_cast<const char*>(name)) + "SpriteSet";
    FSpriteSet* set = static_cast<FSpriteSet*>(FObject::StaticConstructObject(
        FSpriteSet::StaticGetClass(), outer, FName(setName.c_str()), storageName, 0));
    // Each object is listed as soon as it exists, so if just one of the two was made, ReleaseAll
    // still lets it go.
    if (font) objects.push_back(font);
    if (set) objects.push_back(set);
    if (!font || !set) {
        error = fontFile + ": the font's objects cannot be made";
        ReleaseAll(objects);
        return false;
    }

    FOvsSpriteSet::Sheet sheet;
    // page is the index of the last page used, so there is at least one texture, and texture p
    // holds the cells packed on page p.
    for (uint32_t p = 0; p <= page; p++) {
        std::string pageName = "Page" + std::to_string(p);
        FTexture* texture = static_cast<FTexture*>(
            FObject::StaticConstructObject(FTexture::StaticGetClass(), set, FName(pageName.c_str()), storageName, 0));
        if (!texture || !texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8L8, kPageSide, kPageSide, 0, 1, 0) ||
            !texture->GetPixels(0, 0)) {
            // This texture is not in objects yet, so ReleaseAll would miss it and it has to be
            // released here.
            if (texture) texture->Release();
            error = fontFile + ": no page texture can be made";
            ReleaseAll(objects);
            return false;
        }
        objects.push_back(texture);
        // Alpha then luminance in memory: white everywhere, covered nowhere yet.
        uint8_t* pixels = texture->GetPixels(0, 0);
        // Two bytes a pixel. The luminance stays 255 from here on, and the glyphs are drawn
        // through the alpha byte alone.
        for (uint32_t i = 0; i < kPageSide * kPageSide; i++) {
            pixels[2 * i] = 0;
            pixels[2 * i + 1] = 255;
        }
        sheet.Textures.push_back(texture);
    }
    // Cell 0 is "?", which the font falls back to; the others follow in code order.
    std::vector<const Cell*> order;
    // order points into cells, so cells must not grow or move its elements from here on. Codes are
    // unique, so exactly one cell is put in front.
    for (const Cell& cell : cells) {
        if (cell.Code == '?') order.insert(order.begin(), &cell);
    }
    for (const Cell& cell : cells) {
        if (cell.Code != '?') order.push_back(&cell);
    }
    for (const Cell* cell : order) {
        uint8_t* pixels = sheet.Textures[cell->Page]->GetPixels(0, 0);
        for (uint32_t row = 0; row < height; row++) {
            for (uint32_t column = 0; column < cell->Width; column++) {
                // Twice the pixel's index is its alpha byte. Boxes do not overlap, so the order in
                // which cells are copied does not matter.
                pixels[2 * ((cell->Y + row) * kPageSide + cell->X + column)] =
                    cell->Coverage[size_t(row) * cell->Width + column];
            }
        }
        FSpriteSet::Cell stored;
        stored.Name = FName(GetCellName(cell->Code).c_str());
        // Textures were added in page order, so the page number is also the index into the sheet's
        // textures.
        stored.Texture = static_cast<int32_t>(cell->Page);
        const float left = static_cast<float>(cell->X), top = static_cast<float>(cell->Y);
        const float w = static_cast<float>(cell->Width), h = static_cast<float>(height);
        // The rectangle is in page pixels, while the bounds have the same size starting at 0. The
        // offset can be 0 because RenderCell has already placed the glyph on the baseline inside
        // its box.
        stored.Rect = FRect(left, top, left + w, top + h);
        stored.Offset = FVector2(0.0f, 0.0f);
        stored.Bounds = FRect(0.0f, 0.0f, w, h);
        sheet.Cells.push_back(stored);
    }
    if (!FOvsSpriteSet::Load(set, sheet)) {
        error = fontFile + ": the engine refuses the sprite set made for the font";
        ReleaseAll(objects);
        return false;
    }

    const float spacing = entry.HasSpacing ? entry.Spacing : 0.0f;
    // With no space option the rendered advance of U+0020 is used; with no line option, the height
    // of the boxes.
    const float space = entry.HasSpace ? entry.Space : spaceAdvance;
    const float line = entry.HasLineHeight ? entry.LineHeight : static_cast<float>(height);
    // The order and the width of each value written here are the record's format, hence the
    // explicit 32-bit count. Glyphs go out in the order of the cells, so "?" is glyph 0 as well as
    // cell 0, and each glyph gets the same spacing.
    bool loaded = FOvsRecord::Load(font, [&](FArchive& archive) {
        archive.WriteObject(set);
        archive << static_cast<int32_t>(order.size());
        for (const Cell* cell : order) archive << cell->Code << FName(GetCellName(cell->Code).c_str()) << spacing;
        archive << space << line;
    });
    if (!loaded) {
        error = fontFile + ": the engine refuses the sprite font made from it";
        ReleaseAll(objects);
        return false;
    }
    return true;
}

// Unlike the sprite build this makes a single object and no textures: the record carries the
// outlines themselves, and objects holds just the font on success.
bool FOvsFont::BuildOutlineFont(const FOvsManifest::Entry& entry, const std::string& fontFile, FObject* outer,
                                const FName& name, const FName& storageName, std::vector<FObject*>& objects,
                                std::string& warning, std::string& error) {
    using namespace ovsfont;
    objects.clear();
    warning.clear();
    Face face;
    if (!face.Open(fontFile, entry.Size, error)) return false;
    FT_Face ft = face.Get();
    std::vector<uint32_t> codes;
    if (!Characters(entry, ft, codes, warning, error, fontFile)) return false;

    // The outlines as the library scales them, without hinting.
    struct Outline {
        uint32_t Code;
        int32_t Advance[2];
        int32_t Flags;
        std::vector<int32_t> Points;
        std::vector<uint8_t> Tags;
        std::vector<uint16_t> Contours;
    };
    std::vector<Outline> outlines;
    for (uint32_t code : codes) {
        FT_UInt index = FT_Get_Char_Index(ft, code);
        // Without FT_LOAD_NO_BITMAP a font with embedded bitmaps could return one of those instead
        // of an outline. Leaving out hinting keeps the points where scaling puts them, not moved
        // to the pixel grid.
        if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
            ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            error = fontFile + ": the font library has no outline for " + Hex(code);
            return false;
        }
        // The outline lives in the face's one glyph slot, which the next load overwrites, so its
        // points, tags and contours are copied out.
        const FT_Outline& source = ft->glyph->outline;
        if (source.n_points < 0 || source.n_contours < 0) {
            error = fontFile + ": the outline of " + Hex(code) + " is damaged";
            return false;
        }
        Outline outline;
        outline.Code = code;
        outline.Advance[0] = static_cast<int32_t>(ft->glyph->advance.x);
        outline.Advance[1] = static_cast<int32_t>(ft->glyph->advance.y);
        outline.Flags = source.flags;
        // Points takes two numbers, x then y, for each single tag, so the number of points is the
        // size of Tags, not of Points.
        for (int p = 0; p < source.n_points; p++) {
            outline.Points.push_back(static_cast<int32_t>(source.points[p].x));
            outline.Points.push_back(static_cast<int32_t>(source.points[p].y));
            outline.Tags.push_back(static_cast<uint8_t>(source.tags[p]));
        }
        for (int c = 0; c < source.n_contours; c++) {
            // A contour is stored as the index of its last point: contours of 4 and 3 points give
            // 3 and 6. An index outside the points is refused. A space has no contours and passes
            // with empty lists.
            if (source.contours[c] < 0 || source.contours[c] >= source.n_points) {
                error = fontFile + ": the outline of " + Hex(code) + " is damaged";
                return false;
            }
            outline.Contours.push_back(static_cast<uint16_t>(source.contours[c]));
        }
        outlines.push_back(std::move(outline));
    }

    // Kerning among the characters, in 1/64 pixel at the size, in (left,
    // right) order; pairs stored by 16-bit codes.
    std::vector<FFreetypeFont::KerningPair> pairs;
    if (FT_HAS_KERNING(ft)) {
        // Asks for each ordered pair, since the kerning of A before V is separate from that of V
        // before A. The work grows with the square of the characters: 200 of them make 40,000
        // lookups.
        for (uint32_t left : codes) {
            if (left > 0xFFFF) continue;
            FT_UInt leftIndex = FT_Get_Char_Index(ft, left);
            for (uint32_t right : codes) {
                if (right > 0xFFFF) continue;
                FT_Vector delta;
                // FT_KERNING_UNFITTED keeps the distance unrounded. A pair whose lookup fails is
                // treated like one with no kerning and left out.
                if (FT_Get_Kerning(ft, leftIndex, FT_Get_Char_Index(ft, right), FT_KERNING_UNFITTED, &delta) != 0 ||
                    delta.x == 0) {
                    continue;
                }
                // The amount is stored in 16 bits, which at 1/64 pixel reaches from -512 to just
                // under 512 pixels.
                if (delta.x < -32768 || delta.x > 32767) {
                    error = fontFile + ": the kerning of " + Hex(left) + " and " + Hex(right) + " is too large";
                    return false;
                }
                pairs.push_back({static_cast<uint16_t>(left), static_cast<uint16_t>(right),
                                 static_cast<int16_t>(delta.x)});
            }
        }
    }

    FFreetypeFont* font = static_cast<FFreetypeFont*>(
        FObject::StaticConstructObject(FFreetypeFont::StaticGetClass(), outer, name, storageName, 0));
    if (!font) {
        error = fontFile + ": the font's object cannot be made";
        return false;
    }
    objects.push_back(font);
    const FT_Size_Metrics& metrics = ft->size->metrics;
    bool loaded = FOvsRecord::Load(font, [&](FArchive& archive) {
        const float size = static_cast<float>(entry.Size);
        archive << size;                                    // the font's part
        archive << uint32_t(1) << uint32_t(0);              // textures out of date; reserved
        archive << 0.0f << 0.0f << 0.0f << size << 1.0f;    // reserved floats, the size, the kerning scale
        // Metrics: ascender, descender, height and widest advance at the size
        // (1/64 pixel), then the face's units per em; the rest 0.
        const uint32_t stored[16] = {static_cast<uint32_t>(metrics.ascender), static_cast<uint32_t>(metrics.descender),
                                     static_cast<uint32_t>(metrics.height), static_cast<uint32_t>(metrics.max_advance),
                                     ft->units_per_EM};
        // Sixteen words are written, of which the last eleven are 0 because the initializer leaves
        // them out. A negative descender keeps its bits: -256 goes out as 0xFFFFFF00.
        for (uint32_t value : stored) archive << value;
        archive << int32_t(512);  // the page size, unused here
        // Both counts come before either list; the glyphs follow, then the kerning pairs.
        archive << static_cast<int32_t>(outlines.size()) << static_cast<int32_t>(pairs.size());
        for (const Outline& outline : outlines) {
            archive << outline.Code << outline.Advance[0] << outline.Advance[1] << outline.Flags;
            // The point count is taken from Tags, and twice as many coordinates follow it. The
            // tags go out as raw bytes, and an empty list is skipped because its data pointer may
            // be null.
            archive << static_cast<uint16_t>(outline.Tags.size()) << static_cast<uint16_t>(outline.Contours.size());
            for (int32_t value : outline.Points) archive << value;
            if (!outline.Tags.empty()) archive.Write(outline.Tags.data(), static_cast<unsigned>(outline.Tags.size()));
            for (uint16_t end : outline.Contours) archive << end;
        }
        // The amount comes first in the record, although the pairs were filled with the left and
        // right codes first.
        for (const FFreetypeFont::KerningPair& pair : pairs) archive << pair.Amount << pair.Left << pair.Right;
    });
    if (!loaded) {
        error = fontFile + ": the engine refuses the outline font made from it";
        ReleaseAll(objects);
        return false;
    }
    return true;
}

// Gives the bytes of a packed font instead of engine objects, so there is nothing to release on a
// failure.
bool FOvsFont::BuildBitmapFont(const FOvsManifest::Entry& entry, const std::string& fontFile,
                               std::vector<uint8_t>& bytes, std::string& warning, std::string& error) {
    using namespace ovsfont;
    bytes.clear();
    warning.clear();
    Face face;
    if (!face.Open(fontFile, entry.Size, error)) return false;
    FT_Face ft = face.Get();
    std::vector<uint32_t> codes;
    if (!Characters(entry, ft, codes, warning, error, fontFile)) return false;
    const long ascender = Round64(ft->size->metrics.ascender);
    const long lineHeight = Round64(ft->size->metrics.ascender - ft->size->metrics.descender);
    // The ascent must lie within the line before both are narrowed to 16 bits below, where a
    // negative value would wrap to a large one.
    if (lineHeight <= 0 || lineHeight > static_cast<long>(SWKBD_MAX_LINE_HEIGHT) || ascender < 0 ||
        ascender > lineHeight) {
        error = fontFile + ": the line height at " + std::to_string(entry.Size) + " pixels is not 1 to " +
                std::to_string(SWKBD_MAX_LINE_HEIGHT) + " or the ascent lies outside it";
        return false;
    }
    std::vector<SWKBDHostGlyph> glyphs;
    for (uint32_t code : codes) {
        Cell cell;
        if (!RenderCell(ft, code, ascender, lineHeight, fontFile, cell, error)) return false;
        SWKBDHostGlyph glyph;
        glyph.Code = code;
        glyph.Advance = static_cast<uint16_t>(cell.Width);
        // The coverage is moved, not copied, as the cell ends with this turn of the loop. Glyphs
        // stay in code order here; "?" is not put first as in a sprite font.
        glyph.Coverage = std::move(cell.Coverage);
        glyphs.push_back(std::move(glyph));
    }
    std::string reason;
    if (!SWKBDHostPackFont(static_cast<uint16_t>(lineHeight), static_cast<uint16_t>(ascender), std::move(glyphs),
                           bytes, reason)) {
        error = fontFile + ": " + reason;
        return false;
    }
    return true;
}

// static_cast does not check the class, so each branch asks IsKindOf first. An object of another
// class gives an empty text.
std::string FOvsFont::Summary(FObject* object) {
    char line[160];
    if (object->IsKindOf(FSpriteFont::StaticGetClass())) {
        FSpriteFont* font = static_cast<FSpriteFont*>(object);
        snprintf(line, sizeof line, "%d glyphs, line spacing %g, %d pages", font->GetGlyphCount(),
                 static_cast<double>(font->LineSpacing), font->GetTextureCount());
        return line;
    }
    if (object->IsKindOf(FFreetypeFont::StaticGetClass())) {
        FFreetypeFont* font = static_cast<FFreetypeFont*>(object);
        // For an outline font the figure shown as line spacing is the font's size.
        snprintf(line, sizeof line, "%d glyphs, line spacing %g, %d pages, %d kerning pairs, outlines",
                 font->GetGlyphCount(), static_cast<double>(font->Size), font->GetTextureCount(),
                 font->KerningPairs.GetCount());
        return line;
    }
    if (object->IsKindOf(FSpriteSet::StaticGetClass())) {
        FSpriteSet* set = static_cast<FSpriteSet*>(object);
        snprintf(line, sizeof line, "%d textures, %d cells, %d poses, %d animations", set->Textures.GetCount(),
                 set->Cells.GetCount(), set->Poses.GetCount(), set->Animations.GetCount());
        return line;
    }
    return std::string();
}
