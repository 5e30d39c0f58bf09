// The font interface of the 2D layer: a resource with a line height and the
// operations through which text layout finds the glyph of a character, its
// metrics, its texture and the kerning between two characters. Font kinds
// hand out glyph records that begin with Glyph and append their own fields.
//
// Stored after the object's part: Size (float32, archive order).
#pragma once

#include <cstdint>

#include "engine/core/resource.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

class FArchive;
class FText;
class FTexture;

class FFont : public FResource {
    FDECLARE_CLASS(FFont, FResource)

public:
    struct Glyph {
        FTexture* Texture;  // not counted; null: the glyph draws nothing
        uint32_t Width;     // pixels
        uint32_t Height;
        uint32_t Advance;   // extra space after the glyph
        FVector2 Offset;    // added to the quad's position when drawn
        FRect TexCoords;    // u, v of the top-left and bottom-right corners
        uint32_t Code;      // the character the glyph stands for
    };

    // Size 32.
    FFont();

    void Serialize(FArchive& archive) override;

    // Pixels to add between two characters.
    virtual int GetKerning(unsigned int left, unsigned int right) = 0;
    // The glyph drawn for a character, or null.
    virtual Glyph* MapChar(unsigned int code) = 0;
    virtual int GetGlyphCount() = 0;
    // The index must be below the count.
    virtual Glyph* GetGlyph(int index) = 0;
    virtual void SetSize(float size, int unused) = 0;
    // Textures the glyphs are spread over.
    virtual int GetTextureCount() = 0;
    // Width of a text in one row.
    virtual float GetTextLength(FText* text) = 0;
    virtual float GetTextHeight(FText* text, float width) = 0;

    // A size in pixels truncated to an unsigned integer; NaN and values
    // below 0 give 0 and values beyond the range the largest, so a damaged
    // stored size cannot make the conversion undefined.
    static uint32_t StaticToPixels(float value);

    // The line height in pixels; layout uses it truncated as every row's height.
    float Size;
};
