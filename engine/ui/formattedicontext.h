// Formatted text with pictures: markup "#{name}#" or "#<name>#" in the text
// names an image brush, takes the room of the picture in its row, and the
// picture is drawn with that brush where the markup lies. "#{...}#" shows the
// brush at its own size (a taller picture makes its row taller); "#<...>#"
// scales it to the line height. An opening pair without its closing pair is
// text. Each markup is a unit of its own, so adjacent pictures each take
// theirs. Characters count their glyph's Width alone here.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/ui/formattedtext.h"

class FImageBrush;

class FFormattedIconText : public FFormattedText {
public:
    struct Icon {
        FImageBrush* Brush;  // not counted; null when no brush has the name
        uint32_t Kind;       // 0: the brush's own size; 1: scaled to the line height
        int32_t Start;       // index in Text of the markup's first character
        int32_t Length;      // characters of the markup
        float X, Y;          // top-left corner, set when the mesh is built
        float Height, Width;
    };

    // Unit classes beyond the plain text's.
    enum : int32_t { CLASS_PICTURE = 5, CLASS_HASH = 100 };
    // The longest name a markup keeps; longer ones are cut.
    static constexpr int MAX_NAME = 127;

    FFormattedIconText();
    ~FFormattedIconText() override;

    void Reset() override;
    void Build(const wchar_t* text, unsigned long length, FFont* font, const FSize& size, unsigned int format) override;
    void BuildMesh(const FSize& size) override;
    // The glyphs, then each placed picture through its brush.
    void Draw(FScene* scene, const FMatrix4& transform, const FVector4& color) override;

    // Classifies the unit starting at s: 0 end, 1 character, 2 space, 3 tab,
    // 4 line feed (length 1); 5 for a whole markup (length up to its closing
    // pair, the name copied into name, at most MAX_NAME characters and
    // terminated; kind 0 or 1); 100 for a "#" opening a markup that is never
    // closed (or without name buffer), length 1.
    int GetCharType(const wchar_t* s, int& length, unsigned int& kind, wchar_t* name) const;
    // Appends the icon of the image brush of that name; a name no brush has
    // gives an icon without brush, laid out with no size.
    void AddIcon(const wchar_t* name, unsigned int kind);

    const FTArray<Icon>& GetIcons() const { return Icons; }

protected:
    FRect CharacterCorners(const Character& character, const FSize& size) const override;

    FTArray<Icon> Icons;
    // Icons placed by the last mesh build (a prefix of the list).
    int m_PlacedIcons;
};
