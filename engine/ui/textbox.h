// The editable text field: a wide string edited with keys (caret moves,
// selection with shift, word jumps with control, deletion, line breaks, copy
// and paste) and the pointer (press to place the caret, drag to select). It
// can be read-only, can show its text masked as a password, ends input with
// "Enter" when it is one-line, and raises "TextChanged" after every edit.
//
// The text is laid out in the box's own formatted text, whose indices (which
// gain a carriage return at every automatic line break) the caret and the
// selection use; an inner text block, which the box arranges and draws
// itself inside its padding, shows the text, the selection and the caret.
//
// Stored record after the control's: the flag word (u32), the text (i32
// count, then 16-bit characters), MaxLength (i32), the cursor brush and the
// selection brush (object references). Loading resets caret, selection and
// tracking.
#pragma once

#include <cstdint>

#include "engine/system/str.h"
#include "engine/ui/control.h"
#include "engine/ui/formattedtext.h"

class FBrush;
class FTextBlock;

class FTextBox : public FControl {
    FDECLARE_CLASS(FTextBox, FControl)

public:
    enum FLAGS : uint32_t {
        FLAG_READONLY = 0x1,
        FLAG_PASSWORD = 0x2,
        // Set by construction, loading and font or format changes; read by nothing.
        FLAG_CHANGED = 0x70000,
        FLAG_FORMAT_CHANGED = 0x40000,
    };

    // The key codes the box acts on.
    enum KEY : int32_t {
        KEY_BACKSPACE = 14,
        KEY_TAB = 15,
        KEY_ENTER = 28,
        KEY_C = 46,
        KEY_V = 47,
        KEY_PAD_ENTER = 156,
        KEY_HOME = 199,
        KEY_UP = 200,
        KEY_LEFT = 203,
        KEY_RIGHT = 205,
        KEY_END = 207,
        KEY_DOWN = 208,
        KEY_DELETE = 211,
    };

    FTextBox() : FTextBox(nullptr) {}
    // Registers the two events on first use; a black cursor brush of its
    // own, an inner text block, padding 2.
    explicit FTextBox(FUIContext* context);
    ~FTextBox() override;

    // A count the record cannot hold or a brush of another class fails the
    // archive (one logged error naming the box and field) and leaves the box
    // as it was.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // "Font" and "TextFormat" lay the text out again.
    void PropertyChanged(FProperty* property) override;
    // The background, then the inner block with the text, selection and caret.
    void Render(FScene* scene) override;
    FSize MeasureCore(const FSize& available) override { return FUIElement::MeasureCore(available); }
    // Lays the text out and arranges the inner block.
    void ArrangeCore(const FRect& rect) override;
    void OnKeyDown(KeyEventArgs* args) override;
    // Releasing an arrow key ends the tracking.
    void OnKeyUp(KeyEventArgs* args) override;
    // Places the caret under the pointer and captures it.
    void OnMouseButtonDown(MouseButtonEventArgs* args) override;
    void OnMouseButtonUp(MouseButtonEventArgs* args) override;
    // While tracking, the selection runs to the character under the pointer.
    void OnMouseMove(MouseEventArgs* args) override;
    // The caret shows while the box has the focus.
    void OnLostFocus(FocusEventArgs* args) override;
    void OnGotFocus(FocusEventArgs* args) override;
    // Re-arranges the box and raises "TextChanged".
    virtual void OnTextChanged(FUser* user);
    // Raises "Enter".
    virtual void OnEnter(FUser* user);

    // Lays the shown text (masked for a password box) out for the box and
    // hands it to the inner block.
    void UpdateTextCache();
    void SetSelectionBrush(FBrush* brush);

    // "ReadOnly", "Password", "Text", "SelectionBrush", "CursorBrush" in the category "TextBox".
    static void StaticInitClass();

    static int32_t EventIDTextChanged;
    static int32_t EventIDEnter;

    HandlerList TextChangedHandlers;
    HandlerList EnterHandlers;
    uint32_t TextBoxFlags;
    FTextBlock* InnerTextBlock;  // counted
    FString Text;
    int32_t MaxLength;  // compared unsigned: -1 is no limit
    FString AcceptedCharacters;
    FBrush* CursorBrush;  // counted
    int32_t SelectionStart;   // the anchor, a layout index
    int32_t SelectionLength;  // the caret is at SelectionStart + SelectionLength
    int32_t Tracking;
    FBrush* SelectionBrush;  // counted
    FString MaskedText;
    FFormattedText Layout;

private:
    // Layout length, layout index of a text index and back, both clamped.
    int32_t LayoutLength() const;
    int32_t ToText(int32_t layoutIndex) const;
    int32_t ToLayout(int32_t textIndex) const;
    // The caret moves to p; with shift the selection runs from the anchor to p.
    void MoveTo(int32_t p, bool shift);
    // Deletes the selected characters; the caret goes to where they were.
    void DeleteSelection();
    // Inserts text at the caret's text index; the caret goes after it.
    void InsertAtCaret(const wchar_t* text);
    // Copies the box's selection to the inner block.
    void SyncSelection();
};
