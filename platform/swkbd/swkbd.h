// Host stand-in for the console's text-input library (the software keyboard)
// with its memo front end, and the small parts of the layout and font
// libraries it reads its data through. The keyboard is the layer's own small
// picture: a panel, boxed keys with their glyphs, the pointed key brighter,
// and a text line, drawn through the graphics layer.
//
// Data. The layout archive is an archive of the host archive library's form
// (platform/arc/arc.h); ArcResourceLink::Set reads it under a root folder
// ("arc"), and the front end's create reads the key table SWKBD_KEY_TABLE_PATH
// ("keytable.txt" below the root), a text:
//
//   # comment lines and blank lines are skipped
//   frame 608                      the keys of the 608-wide frame (4:3) follow
//   panel X Y W H                  the panel's rectangle
//   text X Y W H                   the text line's rectangle
//   key NAME X Y W H char CODE     a key typing the character CODE (hexadecimal)
//   key NAME X Y W H back|ok|cancel [LABEL]
//   frame 832                      the keys of the 832-wide frame (16:9)
//   ...
//
// Rectangles are X Y (the lower left corner) and W H (the size), whole
// numbers, in the frame's units with the origin at its centre and y up: a
// rectangle lies inside -width/2 .. width/2 across and -228 .. 228 up and
// down. NAME is 1 to 15 letters, digits or "_", unique within its frame; a
// LABEL is 1 to 15 printable ASCII characters (a key without one shows its
// kind's word). Each frame has one panel, one text line, 1 to SWKBD_MAX_KEYS
// keys and at least an OK key; both frames are required. The table is at most
// SWKBD_MAX_TABLE_BYTES long.
//
// The font ("wbf1", made by the storage tool's "bitmapfont" statement), every
// number big-endian:
//
//   offset  size  field
//   0       4     magic "WBF1"
//   4       4     version, 1
//   8       4     glyph count N, 1 to SWKBD_MAX_GLYPHS
//   12      2     line height H, 1 to SWKBD_MAX_LINE_HEIGHT
//   14      2     ascent, 0 to H (the baseline's distance from the top)
//   16      8 N   per glyph: its code (u32, ascending, at most U+10FFFF), its
//                 advance A (u16, 0 to SWKBD_MAX_ADVANCE) and 0 (u16)
//   ...           per glyph in the same order, A x H coverage bytes (rows top
//                 first, 0 clear to 255 covered)
//
// and nothing after the last glyph. ArchiveFont::Construct packs the glyphs
// into an I8 texture of SWKBD_ATLAS_WIDTH texels across in the glyph buffer.
//
// Every reader checks the sizes and counts against the bytes it is given and
// refuses damaged input whole with one report line starting "SWKBD:".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/arc/arc.h"
#include "platform/gx/gx.h"

struct MEMAllocator;

constexpr const char* SWKBD_KEY_TABLE_PATH = "keytable.txt";
constexpr uint32_t SWKBD_MAX_TABLE_BYTES = 64 * 1024;
constexpr uint32_t SWKBD_MAX_KEYS = 128;
constexpr uint32_t SWKBD_MAX_NAME = 15;
constexpr uint32_t SWKBD_FONT_MAGIC = 0x57424631;  // "WBF1"
constexpr uint32_t SWKBD_FONT_VERSION = 1;
constexpr uint32_t SWKBD_FONT_HEADER_SIZE = 16;
constexpr uint32_t SWKBD_MAX_GLYPHS = 4096;
constexpr uint32_t SWKBD_MAX_LINE_HEIGHT = 128;
constexpr uint32_t SWKBD_MAX_ADVANCE = 256;
constexpr uint32_t SWKBD_ATLAS_WIDTH = 512;
constexpr uint32_t SWKBD_MAX_ATLAS_HEIGHT = 1024;
// The frame's height, the same for both widths.
constexpr float SWKBD_FRAME_HEIGHT = 456.0f;

namespace nw4r {
namespace ut {

class Font {
public:
    virtual ~Font() = default;
};

// A bitmap font of the form above, built into a buffer the caller owns.
class ArchiveFont : public Font {
public:
    // The glyph set that loads every glyph of the font (the only one the host has).
    static const char LOAD_GLYPH_ALL[];

    struct Glyph {
        uint32_t Code;
        uint16_t X, Y;    // the cell's place in the texture
        uint16_t Advance;
    };

    ArchiveFont() = default;
    ~ArchiveFont() override;

    // Bytes the glyph buffer needs for the font data of size bytes; 0 (with
    // a report line) when the data is no font of the form above or its glyphs
    // do not fit the texture.
    static uint32_t GetRequireBufferSize(const void* data, uint32_t size, const char* glyphs);
    // Builds the font in the buffer (at least GetRequireBufferSize bytes,
    // 32-byte aligned); false, with a report line, for damaged data or a
    // buffer too small. The data is not needed afterwards.
    bool Construct(void* buffer, uint32_t bufferSize, const void* data, uint32_t size, const char* glyphs);
    // Forgets the buffer and returns it (null when not constructed).
    void* Destroy();
    bool IsManaging() const { return m_pBuffer != nullptr; }

    // The glyph of the code, or null.
    const Glyph* FindGlyph(uint32_t code) const;
    uint32_t GetGlyphCount() const { return m_GlyphCount; }
    uint16_t GetLineHeight() const { return m_LineHeight; }
    uint16_t GetAscent() const { return m_Ascent; }
    const GXTexObj* GetTexture() const { return &m_Texture; }
    uint16_t GetTextureHeight() const { return m_TextureHeight; }
    // The coverage of a texel of the glyph texture (0 when outside).
    uint8_t GetTexel(uint32_t x, uint32_t y) const;

private:
    void* m_pBuffer = nullptr;
    Glyph* m_pGlyphs = nullptr;
    uint8_t* m_pTexels = nullptr;
    uint32_t m_GlyphCount = 0;
    uint16_t m_LineHeight = 0;
    uint16_t m_Ascent = 0;
    uint16_t m_TextureHeight = 0;
    GXTexObj m_Texture{};
};

}  // namespace ut

namespace lyt {

// An archive the accessor reads files from, below a root folder.
class ArcResourceLink {
public:
    // Reads the archive of size bytes at data (kept, not copied) with the
    // root folder ("arc"); false, with a report line, when it is no archive.
    bool Set(const void* data, uint32_t size, const char* rootDirectory);
    // The file at path below the root, with its size; null when there is none.
    const void* GetResource(const char* path, uint32_t* size) const;
    bool IsSet() const { return m_Set; }

private:
    ARCHandle m_Handle;
    std::string m_Root;
    bool m_Set = false;
};

// A font known by name.
class FontRefLink {
public:
    void Set(const char* name, ut::Font* font);
    const char* GetFontName() const { return m_Name.c_str(); }
    ut::Font* GetFont() const { return m_pFont; }

private:
    std::string m_Name;
    ut::Font* m_pFont = nullptr;
};

// The archives and fonts a layout reads: files from the links in the order
// attached, fonts by name.
class MultiArcResourceAccessor {
public:
    void Attach(ArcResourceLink* link);
    void DetachAll();
    void RegistFont(FontRefLink* link);
    void UnregistFont(FontRefLink* link);
    // The first attached archive's file at path below its root, or null.
    const void* GetResource(const char* path, uint32_t* size) const;
    ut::Font* GetFont(const char* name) const;
    size_t GetArchiveCount() const { return m_Links.size(); }
    size_t GetFontCount() const { return m_Fonts.size(); }

private:
    std::vector<ArcResourceLink*> m_Links;
    std::vector<FontRefLink*> m_Fonts;
};

class Layout {
public:
    // The allocator the layout library takes its memory from.
    static MEMAllocator* mspAllocator;
};

}  // namespace lyt
}  // namespace nw4r

namespace textinput {

// Fixed frame counts of the keyboard's appearing and disappearing.
constexpr int APPEAR_FRAMES = 12;
constexpr int DISAPPEAR_FRAMES = 12;
// The most characters a text holds; limitStringLength takes 0 to this.
constexpr int MAX_LENGTH = 255;
// Button bits of the words updateInput takes (the remote's): A over a key presses it.
constexpr uint32_t BUTTON_A = 0x0800;
// The name of the font the keyboard draws its glyphs with.
constexpr const char* FONT_NAME = "WiiBitmapFontType1.brfna";

// Sound effects announced through onSE.
enum SE : int {
    SE_KEY = 0,     // a character typed
    SE_BACK = 1,    // a character taken back
    SE_ERROR = 2,   // the text is full, or nothing to take back
    SE_OK = 3,
    SE_CANCEL = 4,
};

// Commands announced through onCommand before they act.
enum Command : int {
    COMMAND_BACK = 0,
    COMMAND_OK = 1,
    COMMAND_CANCEL = 2,
};

// What the keyboard tells its owner, in slot order. Each default does
// nothing (onOutOfLength's default announces SE_ERROR).
class EventObserver {
public:
    virtual ~EventObserver() = default;
    virtual void onSE(int se);
    virtual void onOK();
    virtual void onCancel();
    virtual void onInput(wchar_t character);
    virtual void onCommand(int command);
    // A change of the state type (0 to 3).
    virtual void onEvent(int stateType);
    virtual void onOutOfLength();
};

enum StateType : int {
    STATE_IDLE = 0,
    STATE_APPEARING = 1,
    STATE_EDITING = 2,
    STATE_DISAPPEARING = 3,
};

class State {
public:
    int getStateType() const { return m_Type; }
    // Frames left of appearing or disappearing.
    int getFrames() const { return m_Frames; }

private:
    friend class Manager;
    int m_Type = STATE_IDLE;
    int m_Frames = 0;
};

// One key of a frame, as the key table gives it.
struct Key {
    enum Kind : int { KIND_CHAR = 0, KIND_BACK, KIND_OK, KIND_CANCEL };
    std::string Name;
    int X, Y, W, H;
    Kind KeyKind;
    uint32_t Code;  // KIND_CHAR: the character typed
    std::string Label;
};

// The keys of one frame width.
struct Frame {
    int Width = 0;
    int Panel[4] = {0, 0, 0, 0};
    int Text[4] = {0, 0, 0, 0};
    std::vector<Key> Keys;
};

// Reads a key table text; false with reason when it is damaged. Both
// frames (608 and 832) are filled.
bool ParseKeyTable(const char* text, size_t size, Frame& frame608, Frame& frame832, std::string& reason);

class Manager {
public:
    Manager(MEMAllocator* allocator, nw4r::lyt::MultiArcResourceAccessor* accessor, EventObserver* observer);
    virtual ~Manager();

    // Reads the key table and finds the font through the accessor; false,
    // with one report line, when either is missing or damaged (the keyboard
    // then never opens: changeState and input are ignored).
    bool create(MEMAllocator* allocator = nullptr);
    bool isCreated() const { return m_Created; }
    void setDestination(int destination) { m_Destination = destination; }
    void setLanguage(int language) { m_Language = language; }
    // True: the 608-wide frame (4:3); false: the 832-wide one (16:9).
    void setAspectRatio(bool fourByThree) { m_FourByThree = fourByThree; }
    bool isFourByThree() const { return m_FourByThree; }

    const State* getState() const { return &m_State; }
    // Moves to the next state: idle to appearing, editing to disappearing;
    // in any other state nothing changes.
    void changeState(int step);
    // One channel's pointer (frame units, y up) and its pressed, held and
    // released buttons for the next calc; channels outside 0 to 3 are ignored.
    void updateInput(int channel, float x, float y, uint32_t trig, uint32_t hold, uint32_t release);
    // One frame: counts appearing and disappearing down, and while editing
    // presses the keys A went down over.
    void calc();
    // Draws the keyboard (nothing while idle) through the graphics layer.
    void draw();

    const wchar_t* getWCString() const { return m_Text.c_str(); }
    // The text, cut to the limit.
    void setWCString(const wchar_t* text);
    // The most characters the text takes (0 to MAX_LENGTH; others are clamped).
    void limitStringLength(int count);
    int getStringLengthLimit() const { return m_Limit; }

    // Host test hooks: presses the key of that name of the current frame as A
    // would (only while editing); false when there is no such key.
    bool hostPressKey(const char* name);
    // The name of the key channel points at ("" when none).
    std::string hostGetPointedKey(int channel) const;
    const Frame& hostGetFrame() const { return m_FourByThree ? m_Frame608 : m_Frame832; }

    // Where the panel lies while appearing or disappearing: its offset below
    // its place (0 while editing).
    float hostGetSlide() const;
    // What the last updateInput gave the channel, and how often it was called.
    struct HostInput {
        float X = 0.0f, Y = 0.0f;
        uint32_t Trig = 0, Hold = 0, Release = 0;
        int Calls = 0;
    };
    HostInput hostGetLastInput(int channel) const {
        return channel >= 0 && channel < 4 ? m_LastInput[channel] : HostInput();
    }

protected:
    const Key* KeyAt(float x, float y) const;
    void Press(const Key& key);
    void SetStateType(int type, int frames);
    void DrawRect(float x, float y, float w, float h, GXColor color) const;
    float DrawString(const std::wstring& text, float x, float baseline, GXColor color) const;

    MEMAllocator* m_pAllocator;
    nw4r::lyt::MultiArcResourceAccessor* m_pAccessor;
    EventObserver* m_pObserver;
    nw4r::ut::ArchiveFont* m_pFont = nullptr;
    bool m_Created = false;
    int m_Destination = 0;
    int m_Language = 0;
    bool m_FourByThree = true;
    bool m_LineFeed = true;
    State m_State;
    std::wstring m_Text;
    int m_Limit = MAX_LENGTH;
    Frame m_Frame608;
    Frame m_Frame832;
    struct Input {
        bool Valid = false;
        float X = 0.0f, Y = 0.0f;
        uint32_t Trig = 0, Hold = 0, Release = 0;
    };
    Input m_Input[4];
    HostInput m_LastInput[4];
};

namespace extend {
namespace memo {

// The memo front end: one text without line feeds.
class Manager : public textinput::Manager {
public:
    using textinput::Manager::Manager;
    void configNormalWithoutLineFeed() { m_LineFeed = false; }
    bool hasLineFeed() const { return m_LineFeed; }
};

}  // namespace memo
}  // namespace extend
}  // namespace textinput

// Host addition for the tools: one glyph of a font to pack.
struct SWKBDHostGlyph {
    uint32_t Code = 0;
    uint16_t Advance = 0;
    std::vector<uint8_t> Coverage;  // Advance x the line height, rows top first
};
// Packs glyphs into a font of the form above, sorted by code. False with a
// reason for no glyph or too many, a repeated code, a code past U+10FFFF, a
// line height or ascent out of range, an advance too wide, coverage of the
// wrong size or glyphs that do not fit the texture.
bool SWKBDHostPackFont(uint16_t lineHeight, uint16_t ascent, std::vector<SWKBDHostGlyph> glyphs,
                       std::vector<uint8_t>& out, std::string& error);
