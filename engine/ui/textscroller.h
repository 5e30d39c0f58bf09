// A long text laid out to the control's width and scrolled vertically by its
// owner: the owner sets the text, font, colour, padding and format, raises
// FLAG_RELAYOUT after changing the text or the font, and calls ScrollTo with
// a growing position; the text is drawn moved up by the position and
// clipped to the padded area. Mode 1 lays out plain text, mode 2 text with
// pictures; any other mode draws no text.
//
// Stored record: the control's.
#pragma once

#include <cstdint>

#include "engine/ui/control.h"
#include "engine/ui/formattedicontext.h"
#include "engine/ui/formattedtext.h"

class FText;

class FTextScroller : public FControl {
    FDECLARE_CLASS(FTextScroller, FControl)

public:
    enum FLAGS : uint32_t {
        FLAG_RELAYOUT = 0x2,  // lay the text out again before the next draw
    };
    enum MODE : int32_t {
        MODE_PLAIN = 1,
        MODE_ICONS = 2,
    };

    FTextScroller() : FTextScroller(nullptr) {}
    explicit FTextScroller(FUIContext* context);
    // Releases the text.
    ~FTextScroller() override;

    // The padded area in context coordinates, cut by the parent's clip.
    FRect GetClipRect() override;
    // The background, the layout when asked for, then the text moved up by
    // the scroll position.
    void Render(FScene* scene) override;

    // The position clamped to what the text's height leaves beyond the
    // visible height (0 for a text that fits).
    void ScrollTo(float position);
    void SetText(FText* text);

    // No properties of its own.
    static void StaticInitClass() {}

    uint32_t ScrollerFlags;
    int32_t Mode;
    FText* Text;  // counted
    FFormattedText PlainLayout;
    FFormattedIconText IconLayout;
    float ScrollPosition;
    float TextHeight;  // rows x the font's line height
};
