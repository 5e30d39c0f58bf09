// The element that shows a localised text: laid out by a formatted-text
// object inside the padded area and drawn in the text colour over an
// optional background. While its cursor bit is set it also highlights a
// selection and draws a blinking cursor (the text box drives both).
//
// Stored record after the element's: text, colour (4 x f32), format (u32),
// font, background brush (object references), padding (4 x f32), flags
// (u32), cursor brush and selection brush (object references).
#pragma once

#include <cstdint>

#include "engine/math/colorvec4.h"
#include "engine/ui/uielement.h"

class FBrush;
class FFont;
class FFormattedText;
class FText;

class FTextBlock : public FUIElement {
    FDECLARE_CLASS(FTextBlock, FUIElement)

public:
    enum FLAGS : uint32_t {
        FLAG_CURSOR = 0x1,          // cursor and selection shown
        FLAG_REBUILD = 0x01000000,  // the laid-out text is out of date
    };

    FTextBlock() : FTextBlock(nullptr) {}
    // Centred text; a new plain formatted text.
    explicit FTextBlock(FUIContext* context);
    // Releases the brushes, the font and the text; deletes the formatted text.
    ~FTextBlock() override;

    // A reference of the wrong class fails the archive and changes nothing.
    // A loaded block with a font is laid out at once.
    void Serialize(FArchive& archive) override;
    // Any change lays the text out again on the next draw.
    void PropertyChanged(FProperty* property) override;
    // Background, selection, text and cursor.
    void Render(FScene* scene) override;
    // Every arrangement lays the text out again on the next draw.
    void ArrangeCore(const FRect& rect) override;

    // Replaces the formatted text (the block takes it over).
    void SetFormattedText(FFormattedText* text);
    // Lays the text out for the padded arranged size.
    void Layout();

    static void StaticInitClass();

    uint32_t TextBlockFlags;
    FText* Text;  // counted
    FColorVec4 TextColor;
    uint32_t TextFormat;
    FFont* Font;             // counted
    FBrush* BackgroundBrush;  // counted
    FRect Padding;
    int32_t SelectionStart;
    int32_t SelectionLength;
    FBrush* CursorBrush;     // counted
    FBrush* SelectionBrush;  // counted
    uint64_t FontResourceId;
    FFormattedText* FormattedText;  // owned
};
