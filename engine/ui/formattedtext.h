// A wide string laid out for one font inside a box under a set of format
// flags: the rows, a mesh of textured quads for the visible characters, and
// the answers a caret and a selection need (where a character is, which
// character lies under a point, rows, columns, words, and the conversion
// between the caller's indices and those of the laid-out string, which gains
// a carriage return at every automatic line break). Pixels, origin at the
// box's top-left corner, y downward.
//
// A plain class, held by the text elements. Build, Reset and the mesh drawing
// hold the object's lock; the queries read the last build without it. The
// text is laid out up to its first zero character.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/rect.h"
#include "engine/math/size.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/system/str.h"
#include "engine/ui/font.h"
#include "platform/os/os.h"

class FMesh;
class FScene;
class FTexture;

class FFormattedText {
public:
    // The text-format flags.
    enum TextFormat : uint32_t {
        Bottom = 0x1,        // rows at the bottom (wins over VCenter)
        Center = 0x2,        // rows centred horizontally
        ExpandTabs = 0x4,    // a tab drawn as several space glyphs
        Left = 0x8,          // rows from the left edge (also without Center and Right)
        Right = 0x10,        // rows end at the right edge (wins over Center)
        RTLReading = 0x20,   // each row's characters in reverse order
        SingleLine = 0x40,   // line feeds are not drawn (rows still break at them)
        Top = 0x80,          // rows from the top (also without Bottom and VCenter)
        VCenter = 0x100,     // rows centred vertically
        WordBreak = 0x200,   // rows wrap at the box width; a carriage return marks each wrap
        EndEllipsis = 0x400, // a character in a box narrower than it and three dots shows as "."
        IconText = 0x800,    // pictures in the text (the icon variant)
    };

    struct Row {
        int32_t Start;   // index in Text of the first character
        int32_t Count;   // characters, the ending line feed or carriage return included
        int32_t Width;   // pixels of the characters (spaces at a wrap excluded)
        int32_t Height;  // 0 here; the icon variant keeps each row's height
    };

    // One quad while the mesh is built.
    struct Character {
        float X, Y;
        FFont::Glyph* Glyph;
    };

    // Empty, with its own mesh.
    FFormattedText();
    virtual ~FFormattedText();

    FFormattedText(const FFormattedText&) = delete;
    FFormattedText& operator=(const FFormattedText&) = delete;

    // Empties the mesh, the rows and the text and releases the font.
    virtual void Reset();
    // Lays out length characters of text (up to a zero character) for the
    // font in a box of size under the format flags, then builds the mesh.
    // Nothing for a null text, length 0, no font or a box below 1 x 1.
    virtual void Build(const wchar_t* text, unsigned long length, FFont* font, const FSize& size, unsigned int format);
    // Draws the mesh: stage 0 modulates the glyphs' texture by the colour.
    // A font whose glyphs lie on several textures draws one run of quads per
    // texture; a font without glyphs draws nothing.
    virtual void Draw(FScene* scene, const FMatrix4& transform, const FVector4& color);
    // Rebuilds the mesh from the rows.
    virtual void BuildMesh(const FSize& size);

    // Top-left corner of the character at a layout index; (0, 0) when there
    // is no such character.
    FVector2 GetCharacterPosition(int index) const;
    // Layout index of the character under a point.
    int GetCharacterIndex(const FVector2& point) const;
    // The character's cell, clipped to the box.
    FRect GetCharacterRect(int index) const;
    // Row and column of a layout index; -1 for an index in no row.
    int GetCharRow(int index) const;
    int GetCharColumn(int index) const;
    // Layout index of a row's column (its last character for a column past
    // it); -1 for a row that does not exist.
    int GetCharIndex(int row, int column) const;
    // Caller's text index to layout index, and back.
    int GetSelectionIndex(int index) const;
    int GetTextIndex(int index) const;
    // Word boundaries; letters and digits form separate words. Indices at or
    // past the end give the length.
    int GetWordStart(int index) const;
    int GetWordEnd(int index) const;

    // Orders two Character records by their glyphs' textures.
    static int StaticCompareCharacters(const void* a, const void* b, void* context);

    const FString& GetText() const { return Text; }
    FFont* GetFont() const { return Font; }
    const FTArray<Row>& GetRows() const { return Rows; }
    FMesh* GetMesh() const { return Mesh; }
    uint32_t GetFormat() const { return Format; }

protected:
    // A run of characters of one class while the rows are built.
    struct Run {
        int32_t Start;
        int32_t Length;
        int32_t Class;
        int32_t Line;
    };
    // The character classes of the runs.
    enum : int32_t { CLASS_END = 0, CLASS_CHAR = 1, CLASS_SPACE = 2, CLASS_TAB = 3, CLASS_LINEFEED = 4 };

    static int32_t StaticGetClass(wchar_t c);
    // A float truncated toward zero as an int; NaN gives 0 and values beyond
    // the range the nearest bound, so a huge box converts safely.
    static int StaticToInt(float value);
    // Starts a layout, under the lock: clears the last one, then, for a text,
    // a length, a font and a box of at least 1 x 1, keeps the text up to its
    // first zero character, the font, the box and the format. Returns the
    // characters kept, 0 when there is nothing to lay out.
    int32_t BeginLayout(const wchar_t* text, unsigned long length, FFont* font, const FSize& size,
                        unsigned int format);
    // Width + Advance of the character's glyph, 0 without one.
    int64_t CharWidth(wchar_t c) const;
    // Line height: the font's size truncated.
    uint32_t LineHeight() const;
    // The carriage returns of a layout's wraps, gathered while the rows are
    // built over the text as given (the runs keep its indices) and put into
    // Text in one pass at the end: each entry is the index of the character
    // the return goes before (the length for the end), in rising order.
    typedef FTArray<int32_t> Breaks;
    // Where the character at index of the text as given lies once the breaks
    // so far are in (each return at or before it moves it by one).
    static int32_t StaticShiftedIndex(const Breaks& breaks, int32_t index);
    // Puts the carriage returns into Text.
    void InsertBreaks(const Breaks& breaks);
    // A run that does not fit in what is left of its row though it fits in a
    // row of its own, when the text wraps: a run of spaces stays on the row
    // with the return after it, any other run goes to the next row with the
    // return before it; the row's characters (count) take the run's, or the
    // one return. True when the run is to be laid out again on the next row.
    static bool StaticWrapRun(const Run& run, Breaks& breaks, int32_t& count);
    // Where the mesh puts a row of that width (its left, in whole units, never
    // below 0) and the first of rows that tall together (its top), in a box of
    // that width or height, by the format's alignment.
    int MeshRowLeft(float boxWidth, int32_t rowWidth) const;
    int MeshFirstRowTop(float boxHeight, float rowsHeight) const;
    // The same unrounded, as positions and hits are measured.
    float RowLeft(int32_t rowWidth) const;
    float FirstRowTop() const;
    // Fills the mesh with the characters' quads; the corners come from
    // CharacterCorners.
    void FillMesh(FTArray<Character>& characters, const FSize& size);
    // The quad of a character: left, top, right, bottom.
    virtual FRect CharacterCorners(const Character& character, const FSize& size) const;

    FString Text;
    FFont* Font;
    FSize BoxSize;
    uint32_t Format;
    FTArray<Row> Rows;
    FMesh* Mesh;
    OSMutex Lock;

    // The texture runs of the sorted quads: texture, first face, face count.
    struct TextureRun {
        FTexture* Texture;
        uint32_t FirstFace;
        uint32_t FaceCount;
    };
    FTArray<TextureRun> TextureRuns;
};
