// The base of every interactive UI element: the visual settings its content
// uses (padding, background brush, font, text colour and format flags), a
// tab index for focus navigation inside a panel, two tool-tip texts and the
// routed event "SetFont". A control draws only its background; subclasses
// draw what they show on top.
//
// Stored record after the element's: tab index (i32), padding (4 x f32),
// background brush, font (object references), text colour (4 x f32), text
// format (u32), tool-tip head and text (object references).
#pragma once

#include "engine/math/colorvec4.h"
#include "engine/ui/uielement.h"

class FBrush;
class FFont;
class FText;

class FControl : public FUIElement {
    FDECLARE_CLASS(FControl, FUIElement)

public:
    // Text-format flags shared by the controls and text elements.
    enum TEXTFORMAT : uint32_t {
        FORMAT_BOTTOM = 0x1,
        FORMAT_CENTER = 0x2,
        FORMAT_EXPANDTABS = 0x4,
        FORMAT_LEFT = 0x8,
        FORMAT_RIGHT = 0x10,
        FORMAT_RTLREADING = 0x20,
        FORMAT_SINGLELINE = 0x40,
        FORMAT_TOP = 0x80,
        FORMAT_VCENTER = 0x100,
        FORMAT_WORDBREAK = 0x200,
        FORMAT_ENDELLIPSIS = 0x400,
        FORMAT_ICONTEXT = 0x800,
    };

    FControl() : FControl(nullptr) {}
    // Clipped to its parent; registers "SetFont" on first use.
    explicit FControl(FUIContext* context);
    // Releases the texts, the font and the background brush.
    ~FControl() override;

    // A reference of the wrong class fails the archive and changes nothing.
    void Serialize(FArchive& archive) override;
    // "Padding" re-arranges the control.
    void PropertyChanged(FProperty* property) override;
    // The style, then the background over the whole arranged size.
    void Render(FScene* scene) override;
    void OnMouseEnter(MouseEventArgs* args) override { FUIElement::OnMouseEnter(args); }
    void OnMouseLeave(MouseEventArgs* args) override { FUIElement::OnMouseLeave(args); }
    void OnSetVisibility(VisibilityEventArgs* args) override { FUIElement::OnSetVisibility(args); }
    // Raises "SetFont".
    virtual void OnSetFont(EventArgs* args);

    void SetBackgroundBrush(FBrush* brush);
    // Replaces the font, then raises "SetFont".
    void SetFont(FFont* font);
    void SetTextFormat(uint32_t format) { TextFormat = format; }
    void SetToolTipHead(FText* text);

    // "Padding", "BackgroundBrush", "Font", "TextColor", "TextFormat" in the category "Control".
    static void StaticInitClass();

    static int32_t EventIDSetFont;
    HandlerList SetFontHandlers;
    int32_t TabIndex;
    FRect Padding;
    FBrush* BackgroundBrush;  // counted
    FFont* Font;              // counted
    FColorVec4 TextColor;
    uint32_t TextFormat;
    FText* ToolTipHead;  // counted
    FText* ToolTipText;  // counted
};
