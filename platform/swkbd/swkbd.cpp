/*
 * Packs and unpacks a bitmap font, finds resources in layout archives and runs an on-screen
 * keyboard described by a text key table. A packed font is checked by ReadFont and unpacked by
 * ArchiveFont::Construct into a glyph table and a tiled texture in the caller's buffer.
 * Manager::create then fetches the key table and the font through the accessor, so archives must
 * be attached and the built font registered before it. After that the host calls updateInput, calc
 * and draw for each frame, while changeState starts the slide in or out. Key presses end in Press,
 * which edits the text and tells the observer.
 */
#include "platform/swkbd/swkbd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/mem/mem.h"
#include "platform/os/os.h"

namespace swkbd {

// Big-endian whatever the host's byte order, and read byte by byte so p needs no alignment: 00 00
// 01 02 gives 258.
uint32_t Read32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t Read16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void Write32(std::vector<uint8_t>& out, uint32_t v) {
    // Shifts of 24, 16, 8 and 0 put the highest byte first, the order Read32 expects.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Write16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Where each glyph's cell goes in the texture: rows of SWKBD_ATLAS_WIDTH
// texels, a texel between cells and between rows, in glyph order.
struct Placement {
    std::vector<std::pair<uint16_t, uint16_t>> Places;
    uint32_t Height = 0;  // the texture's height, a multiple of 4
};

// The packed font stores no positions. Packer and reader both run this same walk over the
// advances, so a change here moves the glyphs of existing fonts too, and may make some of them no
// longer fit.
bool Place(const std::vector<uint16_t>& advances, uint32_t lineHeight, Placement& placement) {
    uint32_t x = 0, y = 0;
    placement.Places.clear();
    for (uint16_t advance : advances) {
        // x already counts the one-texel gap after the previous cell. A cell that ends exactly at
        // the texture's edge still stays in its row.
        if (x + advance > SWKBD_ATLAS_WIDTH) {
            x = 0;
            y += lineHeight + 1;
        }
        if (y + lineHeight > SWKBD_MAX_ATLAS_HEIGHT) return false;
        placement.Places.push_back({uint16_t(x), uint16_t(y)});
        x += advance + 1u;
    }
    // I8 tiles are 4 rows high, so the height is rounded up to whole tiles. With a line height of
    // 21 the second row starts at y 22 and ends at 43, which gives 44.
    placement.Height = std::max<uint32_t>(4, (y + lineHeight + 3) / 4 * 4);
    // Rounding can add up to three rows, so the limit is tested once more.
    return placement.Height <= SWKBD_MAX_ATLAS_HEIGHT;
}

// A font's header and glyph table read and checked against its bytes.
struct FontView {
    uint32_t Count = 0;
    uint16_t LineHeight = 0;
    uint16_t Ascent = 0;
    std::vector<uint32_t> Codes;
    std::vector<uint16_t> Advances;
    const uint8_t* Coverage = nullptr;  // the first glyph's coverage
    Placement Places;
};

// The checks run in an order that lets each read rely on the one before: the header's size, its
// fields, the room for the table, then the entries. Pass a fresh view, since codes and advances
// are appended, and ignore its contents after false.
bool ReadFont(const void* data, uint32_t size, FontView& view) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < SWKBD_FONT_HEADER_SIZE) {
        OSReport("SWKBD: the font has %u bytes, fewer than its %u-byte header\n", unsigned(bytes ? size : 0),
                 unsigned(SWKBD_FONT_HEADER_SIZE));
        return false;
    }
    if (Read32(bytes) != SWKBD_FONT_MAGIC || Read32(bytes + 4) != SWKBD_FONT_VERSION) {
        OSReport("SWKBD: the font is not of the form \"WBF1\", version 1\n");
        return false;
    }
    view.Count = Read32(bytes + 8);
    view.LineHeight = Read16(bytes + 12);
    view.Ascent = Read16(bytes + 14);
    if (view.Count == 0 || view.Count > SWKBD_MAX_GLYPHS) {
        OSReport("SWKBD: the font names %u glyphs (1 to %u)\n", unsigned(view.Count), unsigned(SWKBD_MAX_GLYPHS));
        return false;
    }
    if (view.LineHeight == 0 || view.LineHeight > SWKBD_MAX_LINE_HEIGHT || view.Ascent > view.LineHeight) {
        OSReport("SWKBD: the font's line height %u or ascent %u is out of range\n", unsigned(view.LineHeight),
                 unsigned(view.Ascent));
        return false;
    }
    // Summed in 64 bits so the comparison with size cannot be fooled by a wrapped value. 100
    // glyphs need the header plus 800 bytes.
    const uint64_t table = uint64_t(SWKBD_FONT_HEADER_SIZE) + uint64_t(view.Count) * 8;
    if (table > size) {
        OSReport("SWKBD: the font's glyph table of %u glyphs passes its end (%u bytes)\n", unsigned(view.Count),
                 unsigned(size));
        return false;
    }
    uint64_t coverage = 0;
    for (uint32_t i = 0; i < view.Count; i++) {
        const uint8_t* entry = bytes + SWKBD_FONT_HEADER_SIZE + 8 * i;
        const uint32_t code = Read32(entry);
        const uint16_t advance = Read16(entry + 4);
        // Codes must rise strictly, because FindGlyph searches the table by halves. This also
        // rules out duplicates.
        if (code > 0x10FFFF || (i > 0 && code <= view.Codes.back())) {
            OSReport("SWKBD: the font's glyph %u has the code %X, not above the one before it or past U+10FFFF\n",
                     unsigned(i), unsigned(code));
            return false;
        }
        if (advance > SWKBD_MAX_ADVANCE || Read16(entry + 6) != 0) {
            OSReport("SWKBD: the font's glyph %u has the advance %u (at most %u) or a reserved field not 0\n",
                     unsigned(i), unsigned(advance), unsigned(SWKBD_MAX_ADVANCE));
            return false;
        }
        view.Codes.push_back(code);
        view.Advances.push_back(advance);
        // One byte for each texel of the cell: an advance of 12 at line height 20 adds 240 bytes.
        coverage += uint64_t(advance) * view.LineHeight;
    }
    // The size must match exactly. A font with bytes left over is refused just as a short one is.
    if (table + coverage != size) {
        OSReport("SWKBD: the font's glyphs need %llu bytes, it has %u\n",
                 static_cast<unsigned long long>(table + coverage), unsigned(size));
        return false;
    }
    if (!Place(view.Advances, view.LineHeight, view.Places)) {
        OSReport("SWKBD: the font's glyphs do not fit a texture of %u x %u\n", unsigned(SWKBD_ATLAS_WIDTH),
                 unsigned(SWKBD_MAX_ATLAS_HEIGHT));
        return false;
    }
    view.Coverage = bytes + table;
    return true;
}

// Rounded up to a multiple of 32 so that the texels behind the table start on a 32-byte boundary
// when the buffer does. A table of 100 bytes takes 128.
uint32_t TableBytes(uint32_t count) {
    return (count * uint32_t(sizeof(nw4r::ut::ArchiveFont::Glyph)) + 31u) / 32u * 32u;
}

// The offset of texel (x, y) in an I8 texture of width texels: tiles of 8 x 4,
// left to right, then top to bottom; each tile row by row.
size_t I8Offset(uint32_t x, uint32_t y, uint32_t width) {
    // Each tile holds 32 bytes. In a texture 64 wide, texel (10, 5) lies in tile 1 * 8 + 1 = 9, at
    // 9 * 32 + 1 * 8 + 2 = 298. The width must be a multiple of 8.
    return (size_t(y / 4) * (width / 8) + x / 8) * 32 + (y % 4) * 8 + (x % 8);
}

bool ParseInt(const std::string& word, int& value) {
    // Six characters at most keep the result between -99999 and 999999, so the sum below cannot
    // overflow an int. A leading plus sign is refused, and value is written only on success.
    if (word.empty() || word.size() > 6) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    int result = 0;
    for (; i < word.size(); i++) {
        if (word[i] < '0' || word[i] > '9') return false;
        result = result * 10 + (word[i] - '0');
    }
    value = word[0] == '-' ? -result : result;
    return true;
}

// The ranges are spelled out instead of using isalnum, so the locale has no say in what a name may
// hold.
bool IsName(const std::string& word) {
    if (word.empty() || word.size() > SWKBD_MAX_NAME) return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

bool IsLabel(const std::string& word) {
    if (word.empty() || word.size() > SWKBD_MAX_NAME) return false;
    for (char c : word) {
        // Bytes above 0x7E fail whether char is signed or not: as negative numbers they fall below
        // 0x21, otherwise they pass the upper bound.
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// Four whole numbers from words[at], a rectangle inside the frame.
bool ParseRect(const std::vector<std::string>& words, size_t at, int width, int rect[4], std::string& reason) {
    for (int i = 0; i < 4; i++) {
        if (!ParseInt(words[at + i], rect[i])) {
            reason = "\"" + words[at + i] + "\" is no whole number";
            return false;
        }
    }
    const int halfHeight = int(SWKBD_FRAME_HEIGHT) / 2;
    // The frame's origin is its centre. At width 608, x runs from -304 to 304, so X 200 with W 104
    // just fits and W 105 does not. ParseInt's bounds keep the sums small enough for an int.
    if (rect[2] <= 0 || rect[3] <= 0 || rect[0] < -width / 2 || rect[0] + rect[2] > width / 2 ||
        rect[1] < -halfHeight || rect[1] + rect[3] > halfHeight) {
        reason = "the rectangle does not lie inside the frame";
        return false;
    }
    return true;
}

void Report(const std::string& text) { OSReport("SWKBD: %s\n", text.c_str()); }

}  // namespace swkbd

// ---- Font ----

namespace nw4r {
namespace ut {

const char ArchiveFont::LOAD_GLYPH_ALL[] = "";

// The buffer stays the caller's to free. Destroy only lets go of it, and the pointer it returns is
// dropped here.
ArchiveFont::~ArchiveFont() { Destroy(); }

// Runs the same checks as Construct, so a font that gets a size here is not refused there for its
// contents. 0 means the font was refused.
uint32_t ArchiveFont::GetRequireBufferSize(const void* data, uint32_t size, const char*) {
    swkbd::FontView view;
    if (!swkbd::ReadFont(data, size, view)) return 0;
    return swkbd::TableBytes(view.Count) + SWKBD_ATLAS_WIDTH * view.Places.Height;
}

bool ArchiveFont::Construct(void* buffer, uint32_t bufferSize, const void* data, uint32_t size, const char*) {
    // Any earlier font is let go first, so after a failed Construct the object is empty, not still
    // showing the old font. A caller that needs the old buffer back must call Destroy itself
    // beforehand.
    Destroy();
    swkbd::FontView view;
    if (!swkbd::ReadFont(data, size, view)) return false;
    const uint32_t table = swkbd::TableBytes(view.Count);
    const uint32_t need = table + SWKBD_ATLAS_WIDTH * view.Places.Height;
    // GX wants texture data on a 32-byte boundary. TableBytes keeps to multiples of 32, so an
    // aligned buffer is enough for the texels as well.
    if (!buffer || bufferSize < need || (reinterpret_cast<uintptr_t>(buffer) & 31) != 0) {
        OSReport("SWKBD: the font's glyph buffer is missing, smaller than %u bytes or not 32-byte aligned\n",
                 unsigned(need));
        return false;
    }
    // From here on the members point into buffer alone. The packed data is copied out below and
    // may be released once this returns.
    m_pBuffer = buffer;
    m_pGlyphs = static_cast<Glyph*>(buffer);
    m_pTexels = static_cast<uint8_t*>(buffer) + table;
    m_GlyphCount = view.Count;
    m_LineHeight = view.LineHeight;
    m_Ascent = view.Ascent;
    m_TextureHeight = uint16_t(view.Places.Height);
    // The gaps between cells are written by nothing else. They must be 0, or linear filtering
    // would draw stray texels at the glyphs' edges.
    std::memset(m_pTexels, 0, SWKBD_ATLAS_WIDTH * view.Places.Height);
    const uint8_t* coverage = view.Coverage;
    for (uint32_t i = 0; i < view.Count; i++) {
        Glyph& glyph = m_pGlyphs[i];
        glyph.Code = view.Codes[i];
        glyph.X = view.Places.Places[i].first;
        glyph.Y = view.Places.Places[i].second;
        glyph.Advance = view.Advances[i];
        // The packed coverage is plain rows from the top, glyph after glyph, while the texture is
        // tiled. One pointer runs through the source and I8Offset finds each target, so the loop
        // order must follow the packed order.
        for (uint32_t row = 0; row < m_LineHeight; row++) {
            for (uint32_t column = 0; column < glyph.Advance; column++) {
                m_pTexels[swkbd::I8Offset(glyph.X + column, glyph.Y + row, SWKBD_ATLAS_WIDTH)] = *coverage++;
            }
        }
    }
    GXInitTexObj(&m_Texture, m_pTexels, uint16_t(SWKBD_ATLAS_WIDTH), m_TextureHeight, GX_TF_I8, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    // The texture has a single level, so the level of detail is held at 0.
    GXInitTexObjLOD(&m_Texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    return true;
}

// Hands the buffer back so the caller can free it, or null when no font was built. With the count
// at 0 and the pointers null, FindGlyph and GetTexel still answer, with null and 0.
void* ArchiveFont::Destroy() {
    void* buffer = m_pBuffer;
    m_pBuffer = nullptr;
    m_pGlyphs = nullptr;
    m_pTexels = nullptr;
    m_GlyphCount = 0;
    m_LineHeight = m_Ascent = m_TextureHeight = 0;
    return buffer;
}

const ArchiveFont::Glyph* ArchiveFont::FindGlyph(uint32_t code) const {
    const Glyph* begin = m_pGlyphs;
    const Glyph* end = begin + m_GlyphCount;
    // Finds the first glyph whose code is not below the wanted one. When the code is missing, that
    // is the next higher glyph or the end, hence the test for equality after it.
    const Glyph* found =
        std::lower_bound(begin, end, code, [](const Glyph& glyph, uint32_t c) { return glyph.Code < c; });
    return found != end && found->Code == code ? found : nullptr;
}

uint8_t ArchiveFont::GetTexel(uint32_t x, uint32_t y) const {
    if (!m_pTexels || x >= SWKBD_ATLAS_WIDTH || y >= m_TextureHeight) return 0;
    return m_pTexels[swkbd::I8Offset(x, y, SWKBD_ATLAS_WIDTH)];
}

}  // namespace ut

// ---- Layout services ----

namespace lyt {

MEMAllocator* Layout::mspAllocator = nullptr;

bool ArcResourceLink::Set(const void* data, uint32_t size, const char* rootDirectory) {
    // Cleared before anything can fail, so a link whose Set failed finds nothing instead of
    // reading the previous archive.
    m_Set = false;
    m_Root = rootDirectory ? rootDirectory : "";
    while (!m_Root.empty() && m_Root.back() == '/') m_Root.pop_back();
    if (!data || !ARCInitHandle(data, size, &m_Handle)) {
        if (!data) OSReport("SWKBD: the layout archive is missing\n");
        return false;
    }
    m_Set = true;
    return true;
}

const void* ArcResourceLink::GetResource(const char* path, uint32_t* size) const {
    if (!m_Set || !path) return nullptr;
    // Set stripped the trailing slashes, so one slash is right here: the root "arc/" and the path
    // "a/b" give "arc/a/b". A root of "/" became empty and the path is used as it is.
    const std::string full = m_Root.empty() ? std::string(path) : m_Root + "/" + path;
    // This method is const and ARCOpen takes a pointer it may write through, so it works on a copy
    // of the handle.
    ARCHandle handle = m_Handle;
    ARCFileInfo file;
    if (!ARCOpen(&handle, full.c_str(), &file)) return nullptr;
    const void* start = ARCGetStartAddrInMem(&file);
    // Written only when the file was found. A caller should set its own starting value.
    if (size) *size = ARCGetLength(&file);
    ARCClose(&file);
    return start;
}

void FontRefLink::Set(const char* name, ut::Font* font) {
    m_Name = name ? name : "";
    m_pFont = font;
}

// Only the pointer is kept, so the link must outlive the accessor or be dropped with DetachAll.
// Null is ignored.
void MultiArcResourceAccessor::Attach(ArcResourceLink* link) {
    if (link) m_Links.push_back(link);
}

// Registered fonts are not touched. They go one at a time through UnregistFont.
void MultiArcResourceAccessor::DetachAll() { m_Links.clear(); }

void MultiArcResourceAccessor::RegistFont(FontRefLink* link) {
    if (link) m_Fonts.push_back(link);
}

void MultiArcResourceAccessor::UnregistFont(FontRefLink* link) {
    // Removes each entry for the link, even if it was registered twice, and does nothing if it was
    // not registered.
    m_Fonts.erase(std::remove(m_Fonts.begin(), m_Fonts.end(), link), m_Fonts.end());
}

const void* MultiArcResourceAccessor::GetResource(const char* path, uint32_t* size) const {
    // Archives are searched in the order they were attached, so a file in an earlier one hides a
    // file of the same path in a later one.
    for (ArcResourceLink* link : m_Links) {
        if (const void* found = link->GetResource(path, size)) return found;
    }
    return nullptr;
}

ut::Font* MultiArcResourceAccessor::GetFont(const char* name) const {
    for (FontRefLink* link : m_Fonts) {
        // The first font registered under a name wins. A null name matches nothing.
        if (name && std::strcmp(link->GetFontName(), name) == 0) return link->GetFont();
    }
    return nullptr;
}

}  // namespace lyt
}  // namespace nw4r

// ---- The keyboard ----

namespace textinput {

void EventObserver::onSE(int) {}
void EventObserver::onOK() {}
void EventObserver::onCancel() {}
void EventObserver::onInput(wchar_t) {}
void EventObserver::onCommand(int) {}
void EventObserver::onEvent(int) {}
// A full text ends as the error sound by default, so an observer need not handle this case
// separately.
void EventObserver::onOutOfLength() { onSE(SE_ERROR); }

// Reads one statement a line: "frame" opens a frame, then "panel", "text" and "key" fill it in any
// order. For example "key A -300 0 40 40 char 41" is a 40 by 40 key that types "A". Both frames
// are emptied first and may be half filled after false, when reason tells why.
bool ParseKeyTable(const char* text, size_t size, Frame& frame608, Frame& frame832, std::string& reason) {
    using namespace swkbd;
    frame608 = Frame();
    frame832 = Frame();
    if (!text || size > SWKBD_MAX_TABLE_BYTES) {
        reason = "the key table is missing or longer than " + std::to_string(SWKBD_MAX_TABLE_BYTES) + " bytes";
        return false;
    }
    Frame* frame = nullptr;
    bool panel[2] = {false, false}, textLine[2] = {false, false};
    size_t at = 0;
    int lineNumber = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') end++;
        std::string line(text + at, end - at);
        // Steps over the newline. A last line without one puts at past size, which ends the loop.
        at = end + 1;
        lineNumber++;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Taken off before the byte check, which would refuse it. Only a single \r at the line's
        // end is accepted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char byte : line) {
            const unsigned char c = static_cast<unsigned char>(byte);
            // Comment lines are held to this too, since they are skipped only after it.
            if (c != '\t' && (c < 0x20 || c > 0x7E)) {
                reason = where + "a byte that is no printable ASCII character";
                return false;
            }
        }
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t') {
                i++;
                continue;
            }
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
            words.push_back(line.substr(start, i - start));
        }
        // Only a line whose first word starts with "#" is a comment. Later in a line "#" is an
        // ordinary character.
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& keyword = words[0];
        if (keyword == "frame") {
            int width = 0;
            if (words.size() != 2 || !ParseInt(words[1], width) || (width != 608 && width != 832)) {
                reason = where + "\"frame\" takes the width 608 or 832";
                return false;
            }
            frame = width == 608 ? &frame608 : &frame832;
            // A width other than 0 marks the frame as already opened, which is why both were reset
            // above. A frame cannot be left and taken up again later.
            if (frame->Width) {
                reason = where + "the frame " + words[1] + " is given twice";
                return false;
            }
            frame->Width = width;
            continue;
        }
        if (!frame) {
            reason = where + "\"" + keyword + "\" before the first \"frame\"";
            return false;
        }
        const int index = frame == &frame608 ? 0 : 1;
        if (keyword == "panel" || keyword == "text") {
            // The panel and text flags are kept apart for each frame, because a rectangle's
            // numbers cannot tell whether it was given.
            bool& seen = keyword == "panel" ? panel[index] : textLine[index];
            if (words.size() != 5) {
                reason = where + "\"" + keyword + "\" takes X Y W H";
                return false;
            }
            if (seen) {
                reason = where + "the frame has a " + keyword + " already";
                return false;
            }
            std::string why;
            if (!ParseRect(words, 1, frame->Width, keyword == "panel" ? frame->Panel : frame->Text, why)) {
                reason = where + why;
                return false;
            }
            seen = true;
            continue;
        }
        if (keyword != "key") {
            reason = where + "unknown statement \"" + keyword + "\"";
            return false;
        }
        // Seven words are the least: "key", the name, four numbers and the kind. The eighth is the
        // code or label. This also makes words[6] and ParseRect's reads valid.
        if (words.size() < 7 || words.size() > 8) {
            reason = where + "\"key\" takes NAME X Y W H, a kind and a code or label";
            return false;
        }
        Key key;
        key.Name = words[1];
        if (!IsName(key.Name)) {
            reason = where + "\"" + key.Name + "\" is no key name (1 to 15 letters, digits or \"_\")";
            return false;
        }
        // Names must be unique within a frame because hostPressKey looks keys up by name. The
        // other frame may use the same ones.
        for (const Key& other : frame->Keys) {
            if (other.Name == key.Name) {
                reason = where + "the key \"" + key.Name + "\" is given twice";
                return false;
            }
        }
        if (frame->Keys.size() >= SWKBD_MAX_KEYS) {
            reason = where + "more than " + std::to_string(SWKBD_MAX_KEYS) + " keys in the frame";
            return false;
        }
        int rect[4];
        std::string why;
        if (!ParseRect(words, 2, frame->Width, rect, why)) {
            reason = where + why;
            return false;
        }
        key.X = rect[0];
        key.Y = rect[1];
        key.W = rect[2];
        key.H = rect[3];
        const std::string& kind = words[6];
        key.Code = 0;
        if (kind == "char") {
            key.KeyKind = Key::KIND_CHAR;
            const std::string& code = words.size() == 8 ? words[7] : std::string();
            // With one to six hexadecimal digits, std::stoul below can neither throw nor exceed
            // its type. "20AC" passes, while "0x41" fails on its "x".
            bool hex = !code.empty() && code.size() <= 6;
            for (char c : code) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            if (!hex) {
                reason = where + "a \"char\" key takes its character's code in hexadecimal";
                return false;
            }
            key.Code = uint32_t(std::stoul(code, nullptr, 16));
            // Control codes, codes past the end of Unicode and surrogate halves are refused: none
            // is a character by itself that could be typed.
            if (key.Code < 0x20 || key.Code > 0x10FFFF || (key.Code >= 0xD800 && key.Code <= 0xDFFF)) {
                reason = where + "the code " + code + " is no character a text holds";
                return false;
            }
        } else if (kind == "back" || kind == "ok" || kind == "cancel") {
            key.KeyKind = kind == "back" ? Key::KIND_BACK : kind == "ok" ? Key::KIND_OK : Key::KIND_CANCEL;
            // The default label, which stands when the line has no eighth word. A label is a
            // single word, so it cannot contain a space.
            key.Label = kind == "back" ? "Back" : kind == "ok" ? "OK" : "Cancel";
            if (words.size() == 8) {
                if (!IsLabel(words[7])) {
                    reason = where + "\"" + words[7] + "\" is no label (1 to 15 printable ASCII characters)";
                    return false;
                }
                key.Label = words[7];
            }
        } else {
            reason = where + "the key kind \"" + kind + "\" is not char, back, ok or cancel";
            return false;
        }
        frame->Keys.push_back(key);
    }
    // Tested after the last line because a frame's statements may come in any order. Both frames
    // are required, each with an OK key so the user can accept the text, while back and cancel
    // keys are optional.
    for (int index = 0; index < 2; index++) {
        const Frame& frame = index == 0 ? frame608 : frame832;
        const std::string name = index == 0 ? "608" : "832";
        bool ok = false;
        for (const Key& key : frame.Keys) ok = ok || key.KeyKind == Key::KIND_OK;
        if (!frame.Width || !panel[index] || !textLine[index] || frame.Keys.empty() || !ok) {
            reason = "the frame " + name + " is missing or lacks its panel, its text line or an OK key";
            return false;
        }
    }
    return true;
}

// The pointers are stored as given and must stay valid while the manager uses them. The observer
// may be null, as each call to it is guarded. Without an accessor, create fails.
Manager::Manager(MEMAllocator* allocator, nw4r::lyt::MultiArcResourceAccessor* accessor, EventObserver* observer)
    : m_pAllocator(allocator), m_pAccessor(accessor), m_pObserver(observer) {}

Manager::~Manager() = default;

bool Manager::create(MEMAllocator* allocator) {
    if (allocator) m_pAllocator = allocator;
    // Stays false until everything has been found. Meanwhile calc, draw, changeState and
    // hostPressKey do nothing, so a failed create leaves the keyboard dead, not half working.
    m_Created = false;
    uint32_t size = 0;
    const void* table = m_pAccessor ? m_pAccessor->GetResource(SWKBD_KEY_TABLE_PATH, &size) : nullptr;
    if (!table) {
        swkbd::Report(std::string("the layout archive holds no key table \"") + SWKBD_KEY_TABLE_PATH + "\"");
        return false;
    }
    std::string reason;
    if (!ParseKeyTable(static_cast<const char*>(table), size, m_Frame608, m_Frame832, reason)) {
        swkbd::Report("the key table is refused: " + reason);
        return false;
    }
    nw4r::ut::Font* font = m_pAccessor->GetFont(FONT_NAME);
    // The accessor hands out the base type, but drawing needs ArchiveFont's glyph table and
    // texture, so another kind of font counts as missing.
    m_pFont = dynamic_cast<nw4r::ut::ArchiveFont*>(font);
    if (!m_pFont || !m_pFont->IsManaging()) {
        m_pFont = nullptr;
        swkbd::Report(std::string("no built font \"") + FONT_NAME + "\" is registered");
        return false;
    }
    m_Created = true;
    return true;
}

void Manager::SetStateType(int type, int frames) {
    // The state is stored before the observer hears of it, so a callback that asks for the state
    // or calls changeState works on the new one.
    m_State.m_Type = type;
    m_State.m_Frames = frames;
    if (m_pObserver) m_pObserver->onEvent(type);
}

// The argument is ignored and the current state decides: idle starts the slide in, editing starts
// the slide out, and a call during either slide has no effect. The text is kept.
void Manager::changeState(int) {
    if (!m_Created) return;
    if (m_State.m_Type == STATE_IDLE) {
        // Drops pointers and presses from the last showing, so an old press cannot type into the
        // new one.
        for (Input& input : m_Input) input = Input();
        SetStateType(STATE_APPEARING, APPEAR_FRAMES);
    } else if (m_State.m_Type == STATE_EDITING) {
        SetStateType(STATE_DISAPPEARING, DISAPPEAR_FRAMES);
    }
}

void Manager::updateInput(int channel, float x, float y, uint32_t trig, uint32_t hold, uint32_t release) {
    if (channel < 0 || channel > 3) return;
    // Kept beside m_Input as a record of what the host last sent. calc clears the edge bits in
    // m_Input, but leaves this copy and its call count alone.
    HostInput& last = m_LastInput[channel];
    last.X = x;
    last.Y = y;
    last.Trig = trig;
    last.Hold = hold;
    last.Release = release;
    last.Calls++;
    Input& input = m_Input[channel];
    // Makes calc and draw take notice of the channel. It stays set until changeState clears the
    // inputs. A second call before calc replaces the first, its presses included.
    input.Valid = true;
    input.X = x;
    input.Y = y;
    input.Trig = trig;
    input.Hold = hold;
    input.Release = release;
}

// Tests the keys where they rest, without the slide. If rectangles overlap, the first in the table
// wins.
const Key* Manager::KeyAt(float x, float y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    for (const Key& key : hostGetFrame().Keys) {
        // The right and top edges are left out, so a point on the border of two touching keys
        // belongs to one of them: X 10 with W 40 covers 10 up to, but not including, 50.
        if (x >= float(key.X) && x < float(key.X + key.W) && y >= float(key.Y) && y < float(key.Y + key.H)) {
            return &key;
        }
    }
    return nullptr;
}

std::string Manager::hostGetPointedKey(int channel) const {
    if (channel < 0 || channel > 3 || !m_Input[channel].Valid) return std::string();
    const Key* key = KeyAt(m_Input[channel].X, m_Input[channel].Y);
    return key ? key->Name : std::string();
}

// Meant to run once a frame, since the slides are counted in calls. The switch picks its case
// once, so presses are not handled in the same call that ends the slide in.
void Manager::calc() {
    if (!m_Created) return;
    switch (m_State.m_Type) {
        case STATE_APPEARING:
            // A count of 3 goes to 2, 1 and 0, so editing begins on the third call.
            if (--m_State.m_Frames <= 0) SetStateType(STATE_EDITING, 0);
            break;
        case STATE_DISAPPEARING:
            if (--m_State.m_Frames <= 0) SetStateType(STATE_IDLE, 0);
            break;
        case STATE_EDITING:
            // Channels in order; a key that closes the keyboard ends the frame's presses.
            for (Input& input : m_Input) {
                // Press does not change the state itself, but an observer may call changeState
                // from within it. So the state is read again before each channel.
                if (m_State.m_Type != STATE_EDITING) break;
                // Trig marks the moment of the press, so holding the button does not repeat the
                // key.
                if (!input.Valid || !(input.Trig & BUTTON_A)) continue;
                if (const Key* key = KeyAt(input.X, input.Y)) Press(*key);
            }
            break;
        default:
            break;
    }
    // Done in each state, so a press made during a slide is dropped, not saved up. Without it one
    // updateInput would type again on each later calc. Position and Hold stay for the highlight
    // and the next frame.
    for (Input& input : m_Input) input.Trig = input.Release = 0;
}

void Manager::Press(const Key& key) {
    switch (key.KeyKind) {
        case Key::KIND_CHAR:
            // Refused before anything changes: the observer gets onOutOfLength alone, without the
            // key sound or onInput. A limit of 0 refuses each character.
            if (int(m_Text.size()) >= m_Limit) {
                if (m_pObserver) m_pObserver->onOutOfLength();
                return;
            }
            // Added before the observer is told, so onInput already sees the new text.
            m_Text.push_back(wchar_t(key.Code));
            if (m_pObserver) {
                m_pObserver->onSE(SE_KEY);
                m_pObserver->onInput(wchar_t(key.Code));
            }
            return;
        case Key::KIND_BACK:
            // Reported even when there is nothing to delete. The sound after it tells the cases
            // apart: SE_ERROR for an empty text, SE_BACK after a character was removed.
            if (m_pObserver) m_pObserver->onCommand(COMMAND_BACK);
            if (m_Text.empty()) {
                if (m_pObserver) m_pObserver->onSE(SE_ERROR);
                return;
            }
            m_Text.pop_back();
            if (m_pObserver) m_pObserver->onSE(SE_BACK);
            return;
        // OK and cancel touch neither the text nor the state. Closing the keyboard is left to the
        // observer, whose onOK or onCancel comes last, after the command and the sound.
        case Key::KIND_OK:
            if (m_pObserver) {
                m_pObserver->onCommand(COMMAND_OK);
                m_pObserver->onSE(SE_OK);
                m_pObserver->onOK();
            }
            return;
        case Key::KIND_CANCEL:
            if (m_pObserver) {
                m_pObserver->onCommand(COMMAND_CANCEL);
                m_pObserver->onSE(SE_CANCEL);
                m_pObserver->onCancel();
            }
            return;
    }
}

// Presses a key of the current frame without a pointer, under the same rule as calc: only while
// editing. True means the key exists and was pressed, even if a full text refused its character.
bool Manager::hostPressKey(const char* name) {
    if (!m_Created || m_State.m_Type != STATE_EDITING || !name) return false;
    for (const Key& key : hostGetFrame().Keys) {
        if (key.Name == name) {
            // A copy, so the key stays valid if a callback runs create again and replaces the
            // frame's keys.
            const Key copy = key;
            Press(copy);
            return true;
        }
    }
    return false;
}

// Null counts as an empty text. A text past the limit loses its end: with a limit of 3, "hello"
// becomes "hel". The observer is not told.
void Manager::setWCString(const wchar_t* text) {
    m_Text = text ? text : L"";
    if (int(m_Text.size()) > m_Limit) m_Text.resize(size_t(m_Limit));
}

void Manager::limitStringLength(int count) {
    // The clamp keeps the limit from going negative, which the casts to size_t rely on. The text
    // is then cut to the new limit, so it never stays longer than allowed.
    m_Limit = std::clamp(count, 0, MAX_LENGTH);
    if (int(m_Text.size()) > m_Limit) m_Text.resize(size_t(m_Limit));
}

// How far below its resting place the keyboard is drawn. If both slides lasted 10 frames, 4 frames
// left would give 4/10 of the height while appearing and 6/10 while disappearing. Other states
// give 0.
float Manager::hostGetSlide() const {
    if (m_State.m_Type == STATE_APPEARING) return SWKBD_FRAME_HEIGHT * float(m_State.m_Frames) / float(APPEAR_FRAMES);
    if (m_State.m_Type == STATE_DISAPPEARING) {
        return SWKBD_FRAME_HEIGHT * float(DISAPPEAR_FRAMES - m_State.m_Frames) / float(DISAPPEAR_FRAMES);
    }
    return 0.0f;
}

// ---- Drawing ----

namespace {

// An alpha of 230 out of 255 lets about a tenth of the picture behind show through.
const GXColor kPanelColor = {40, 56, 96, 230};
const GXColor kKeyColor = {214, 218, 226, 255};
const GXColor kKeyEdgeColor = {90, 96, 110, 255};
const GXColor kPointedColor = {255, 208, 64, 255};
const GXColor kTextLineColor = {250, 250, 250, 255};
const GXColor kGlyphColor = {16, 16, 24, 255};
// Halfway between the near plane 0 and the far plane 1 that draw sets up. The view looks down the
// negative z axis, hence the sign.
const float kDepth = -0.5f;

void UseColourOnly() {
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // The stage computes d + (1 - c) * a + c * b. With a, b and c at zero the vertex colour in d
    // comes through unchanged, and the alpha line works the same way.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
}

void UseGlyphs(const GXTexObj* texture) {
    GXLoadTexObj(texture, GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // The colour comes from the vertices alone. The texture shapes a glyph only through alpha, so
    // one texture serves any text colour.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    // Alpha: the coverage times the vertex alpha.
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
}

}  // namespace

// Relies on the vertex format that draw sets up: each vertex sends position, colour and texture
// coordinate in that order, six times, as GXBegin announces.
void Manager::DrawRect(float x, float y, float w, float h, GXColor c) const {
    GXBegin(GX_TRIANGLES, GX_VTXFMT7, 6);
    const float corners[6][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
    for (const auto& corner : corners) {
        GXPosition3f32(corner[0], corner[1], kDepth);
        GXColor4u8(c.r, c.g, c.b, c.a);
        // Flat rectangles do not use it, but the format expects a coordinate with each vertex, and
        // leaving it out would shift the data that follows.
        GXTexCoord2f32(0.0f, 0.0f);
    }
    GXEnd();
}

// Draws glyphs at one unit for each texel and returns the x where the next would start. UseGlyphs
// must have run before, as this sets no texture or stage.
float Manager::DrawString(const std::wstring& text, float x, float baseline, GXColor c) const {
    if (!m_pFont) return x;
    const float height = float(m_pFont->GetLineHeight());
    // y points up. With baseline 10, ascent 16 and line height 20, the cell reaches from 26 down
    // to 6.
    const float top = baseline + float(m_pFont->GetAscent());
    const float texW = float(SWKBD_ATLAS_WIDTH), texH = float(m_pFont->GetTextureHeight());
    for (wchar_t character : text) {
        const nw4r::ut::ArchiveFont::Glyph* glyph = m_pFont->FindGlyph(uint32_t(character));
        // A character the font lacks is shown as "?". If that is missing too it is skipped and
        // takes no width.
        if (!glyph) glyph = m_pFont->FindGlyph('?');
        if (!glyph) continue;
        const float w = float(glyph->Advance);
        const float s0 = float(glyph->X) / texW, s1 = (float(glyph->X) + w) / texW;
        const float t0 = float(glyph->Y) / texH, t1 = (float(glyph->Y) + height) / texH;
        // Row 0 of a cell is its top row, so t0 goes with the upper y and t1 with the lower.
        const float corners[6][4] = {{x, top - height, s0, t1}, {x + w, top - height, s1, t1}, {x + w, top, s1, t0},
                                     {x, top - height, s0, t1}, {x + w, top, s1, t0},          {x, top, s0, t0}};
        GXBegin(GX_TRIANGLES, GX_VTXFMT7, 6);
        for (const auto& corner : corners) {
            GXPosition3f32(corner[0], corner[1], kDepth);
            GXColor4u8(c.r, c.g, c.b, c.a);
            GXTexCoord2f32(corner[2], corner[3]);
        }
        GXEnd();
        x += w;
    }
    return x;
}

// Sets the GX state it depends on and restores none of it, so whoever draws next must set up their
// own.
void Manager::draw() {
    if (!m_Created || m_State.m_Type == STATE_IDLE) return;
    const Frame& frame = hostGetFrame();
    const float half = float(frame.Width) * 0.5f, halfHeight = SWKBD_FRAME_HEIGHT * 0.5f;
    Mtx44 projection;
    // Puts the origin at the centre of the frame with y up, so the key table's numbers serve as
    // drawing coordinates unchanged.
    C_MTXOrtho(projection, halfHeight, -halfHeight, -half, half, 0.0f, 1.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    // Lighting is off and the colour comes straight from the vertices, which is what the two stage
    // set-ups expect.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(1);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetCullMode(GX_CULL_NONE);
    // Without a depth test the later shape covers the earlier one. The order below therefore
    // matters: panel, text line, keys, then glyphs.
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);

    // The panel slides up from below while appearing and down while disappearing.
    const float dy = -hostGetSlide();
    // Holds addresses within the current frame's keys, which the key loop below compares with its
    // own. Two channels on one key merely add it twice.
    std::vector<const Key*> pointed;
    for (int channel = 0; channel < 4; channel++) {
        if (!m_Input[channel].Valid) continue;
        if (const Key* key = KeyAt(m_Input[channel].X, m_Input[channel].Y)) pointed.push_back(key);
    }
    UseColourOnly();
    DrawRect(float(frame.Panel[0]), float(frame.Panel[1]) + dy, float(frame.Panel[2]), float(frame.Panel[3]),
             kPanelColor);
    DrawRect(float(frame.Text[0]), float(frame.Text[1]) + dy, float(frame.Text[2]), float(frame.Text[3]),
             kTextLineColor);
    for (const Key& key : frame.Keys) {
        // KeyAt ignores the slide, so a highlight while the keys move could land on the wrong one.
        const bool lit = m_State.m_Type == STATE_EDITING &&
                         std::find(pointed.begin(), pointed.end(), &key) != pointed.end();
        DrawRect(float(key.X), float(key.Y) + dy, float(key.W), float(key.H), kKeyEdgeColor);
        // The face lies on the edge-coloured rectangle, inset by 2 on each side: a 40 by 40 key
        // keeps a face of 36 by 36.
        DrawRect(float(key.X) + 2.0f, float(key.Y) + 2.0f + dy, float(key.W) - 4.0f, float(key.H) - 4.0f,
                 lit ? kPointedColor : kKeyColor);
    }
    if (!m_pFont) return;
    // The switch to glyphs comes once, after the last rectangle, so one texture load serves the
    // labels and the text.
    UseGlyphs(m_pFont->GetTexture());
    const float lineHeight = float(m_pFont->GetLineHeight()), ascent = float(m_pFont->GetAscent());
    for (const Key& key : frame.Keys) {
        std::wstring label;
        if (key.KeyKind == Key::KIND_CHAR) {
            label.push_back(wchar_t(key.Code));
        } else {
            // Widens byte by byte, which is right because the parser lets only ASCII into labels.
            label.assign(key.Label.begin(), key.Label.end());
        }
        float width = 0.0f;
        for (wchar_t character : label) {
            const nw4r::ut::ArchiveFont::Glyph* glyph = m_pFont->FindGlyph(uint32_t(character));
            // The same fallback as in DrawString. If the two differed, a label with a missing
            // glyph would be measured wrongly and sit off centre.
            if (!glyph) glyph = m_pFont->FindGlyph('?');
            if (glyph) width += float(glyph->Advance);
        }
        // Rounded down so glyphs start on whole units and are not blurred by the filter. X -20, W
        // 40 and a label 13 wide give -6.5, which becomes -7.
        const float x = std::floor(float(key.X) + (float(key.W) - width) * 0.5f);
        // The line is centred first, then the part below the baseline is added. For Y 0, H 40,
        // line height 20 and ascent 16 that is 10 + 4 = 14. The slide comes in only after the
        // rounding.
        const float baseline = std::floor(float(key.Y) + (float(key.H) - lineHeight) * 0.5f + lineHeight - ascent);
        DrawString(label, x, baseline + dy, kGlyphColor);
    }
    const float textBaseline =
        std::floor(float(frame.Text[1]) + (float(frame.Text[3]) - lineHeight) * 0.5f + lineHeight - ascent);
    // The typed text starts 4 units in from the line's left edge and is not centred, so characters
    // already typed stay in place as more are added.
    DrawString(m_Text, float(frame.Text[0]) + 4.0f, textBaseline + dy, kGlyphColor);
}

}  // namespace textinput

// ---- Host packing ----

bool SWKBDHostPackFont(uint16_t lineHeight, uint16_t ascent, std::vector<SWKBDHostGlyph> glyphs,
                       std::vector<uint8_t>& out, std::string& error) {
    // Nothing is written until the last check has passed, so out is empty after false. The glyphs
    // come in by value, so sorting them leaves the caller's list as it was.
    out.clear();
    if (glyphs.empty() || glyphs.size() > SWKBD_MAX_GLYPHS) {
        error = "a font holds 1 to " + std::to_string(SWKBD_MAX_GLYPHS) + " glyphs, not " +
                std::to_string(glyphs.size());
        return false;
    }
    if (lineHeight == 0 || lineHeight > SWKBD_MAX_LINE_HEIGHT || ascent > lineHeight) {
        error = "the line height " + std::to_string(lineHeight) + " or ascent " + std::to_string(ascent) +
                " is out of range (line height 1 to " + std::to_string(SWKBD_MAX_LINE_HEIGHT) + ")";
        return false;
    }
    // Gives the rising order ReadFont demands and brings equal codes together, so comparing
    // neighbours below finds any repeat.
    std::sort(glyphs.begin(), glyphs.end(),
              [](const SWKBDHostGlyph& a, const SWKBDHostGlyph& b) { return a.Code < b.Code; });
    std::vector<uint16_t> advances;
    for (size_t i = 0; i < glyphs.size(); i++) {
        const SWKBDHostGlyph& glyph = glyphs[i];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(glyph.Code));
        if (glyph.Code > 0x10FFFF || (i > 0 && glyph.Code == glyphs[i - 1].Code)) {
            error = std::string("the code ") + code + " is repeated or past U+10FFFF";
            return false;
        }
        // Coverage is one byte a texel: an advance of 10 at line height 20 needs exactly 200
        // bytes.
        if (glyph.Advance > SWKBD_MAX_ADVANCE || glyph.Coverage.size() != size_t(glyph.Advance) * lineHeight) {
            error = std::string("the glyph ") + code + " is wider than " + std::to_string(SWKBD_MAX_ADVANCE) +
                    " or its coverage is not its advance times the line height";
            return false;
        }
        advances.push_back(glyph.Advance);
    }
    swkbd::Placement placement;
    // The result is not stored. It only makes sure here that the reader, which places the glyphs
    // the same way, will find room for them.
    if (!swkbd::Place(advances, lineHeight, placement)) {
        error = "the glyphs do not fit a texture of " + std::to_string(SWKBD_ATLAS_WIDTH) + " x " +
                std::to_string(SWKBD_MAX_ATLAS_HEIGHT);
        return false;
    }
    // Fields must keep the order and widths ReadFont expects: four bytes each for magic, version
    // and count, then two each for line height and ascent, at offsets 12 and 14.
    swkbd::Write32(out, SWKBD_FONT_MAGIC);
    swkbd::Write32(out, SWKBD_FONT_VERSION);
    swkbd::Write32(out, uint32_t(glyphs.size()));
    swkbd::Write16(out, lineHeight);
    swkbd::Write16(out, ascent);
    for (const SWKBDHostGlyph& glyph : glyphs) {
        swkbd::Write32(out, glyph.Code);
        swkbd::Write16(out, glyph.Advance);
        // Fills the entry to 8 bytes. ReadFont refuses a font in which this is not 0.
        swkbd::Write16(out, 0);
    }
    // Follows the whole table, in the table's order. No offsets are stored, so the reader finds
    // each glyph's bytes by adding up the sizes before it.
    for (const SWKBDHostGlyph& glyph : glyphs) out.insert(out.end(), glyph.Coverage.begin(), glyph.Coverage.end());
    return true;
}
