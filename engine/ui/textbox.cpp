/*
 * Edits a wide string with keys and pointer while the caret and selection are kept as indices into
 * its laid-out form. An edit maps the caret to an index of Text, changes Text, runs
 * UpdateTextCache to rebuild Layout and refresh the inner block's copy, and only then maps the
 * caret back, because ToText and ToLayout answer for whatever Layout was last built from.
 * SyncSelection then hands the result to the inner block, which has its own selection fields.
 * Drawing copies font, brushes, colour and format from the box into that block on each pass, so
 * the box is where they are to be changed.
 */
#include "engine/ui/textbox.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/refcount.h"
#include "engine/core/stringproperty.h"
#include "engine/core/style.h"
#include "engine/input/inputdevice.h"
#include "engine/math/matrix4.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"
#include "engine/ui/brush.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/font.h"
#include "engine/ui/formattedicontext.h"
#include "engine/ui/textblock.h"
#include "engine/ui/uicontext.h"

FIMPLEMENT_CLASS(FTextBox, FControl)

int32_t FTextBox::EventIDTextChanged = -1;
int32_t FTextBox::EventIDEnter = -1;

namespace textbox {

// A layout box side that never limits the text.
constexpr float kUnbounded = 10000000.0f;
// The one line break that editing inserts or searches for. Home and End therefore work on lines
// ended by this character, not on rows made by word wrapping.
constexpr wchar_t kLineFeed = 0x0A;

// Storage comes from the object system and the constructor runs in place on it. A failed
// allocation gives null, so callers test the result. T() is the default constructor, so a block or
// brush made here starts without a context.
template <typename T>
T* Make(FObject* outer) {
    void* memory = FObject::StaticAllocateObject(T::StaticGetClass(), outer, FName::NONE, FName::NONE, 0);
    return memory ? ::new (memory) T() : nullptr;
}

// Fails the archive with a reason naming the box and the field.
void Refuse(FArchive& archive, FTextBox* box, const wchar_t* field, const wchar_t* why) {
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the %s of the text box %s %s", field, static_cast<wchar_t*>(box->GetName().GetString()),
                 why);
    archive.Fail(reason);
}

}  // namespace textbox

// Everything made here may be null after a failed allocation, which is why the other methods test
// InnerTextBlock before using it.
FTextBox::FTextBox(FUIContext* context)
    : FControl(context),
      TextBoxFlags(FLAG_CHANGED),
      InnerTextBlock(nullptr),
      MaxLength(-1),
      CursorBrush(nullptr),
      SelectionStart(0),
      SelectionLength(0),
      Tracking(0),
      SelectionBrush(nullptr) {
    TextChangedHandlers.SetGrow(8);
    EnterHandlers.SetGrow(8);
    // The event ids are static and shared by all boxes, while the handler lists belong to each
    // box. Registration therefore runs in each constructor but must take effect once.
    RegisterEventOnce(EventIDTextChanged, StaticGetClass(), "TextChanged", TextChangedHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDEnter, StaticGetClass(), "Enter", EnterHandlers, ROUTING_BUBBLE);
    Padding = FRect(2.0f, 2.0f, 2.0f, 2.0f);
    FColorBrush* cursor = textbox::Make<FColorBrush>(this);
    if (cursor) cursor->Color = FColorVec4(0.0f, 0.0f, 0.0f, 1.0f);
    CursorBrush = cursor;
    InnerTextBlock = textbox::Make<FTextBlock>(nullptr);
    if (InnerTextBlock) {
        InnerTextBlock->SetVisibility(VISIBILITY_VISIBLE);
        // The block gives up its style; its look is taken from the box in Render.
        FtSafeRelease(InnerTextBlock->Style);
        FText* text = textbox::Make<FText>(nullptr);
        InnerTextBlock->Text = text;  // the new text's reference moves into the block
        FtReplaceCounted(InnerTextBlock->Font, Font);
        InnerTextBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    TextBoxFlags |= FLAG_CHANGED;
}

// Each release gives back only the box's own reference. The inner block counts its references to
// the same brushes separately, so the order of these releases does not matter.
FTextBox::~FTextBox() {
    FtSafeRelease(CursorBrush);
    FtSafeRelease(SelectionBrush);
    FtSafeRelease(InnerTextBlock);
    TextChangedHandlers.Empty(0);
    EnterHandlers.Empty(0);
}

void FTextBox::StaticInitClass() {
    FName category("TextBox");
    // ReadOnly and Password share the word TextBoxFlags; the last argument selects the bit each
    // property reads and writes.
    new (ms_pClass, FName("ReadOnly"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FTextBox, TextBoxFlags), category, 0, FLAG_READONLY);
    new (ms_pClass, FName("Password"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FTextBox, TextBoxFlags), category, 0, FLAG_PASSWORD);
    new (ms_pClass, FName("Text"), FName::NONE, 0) FStringProperty(FPROPERTY_OFFSET(FTextBox, Text), category);
    new (ms_pClass, FName("SelectionBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTextBox, SelectionBrush), category, FBrush::StaticGetClass(), 0);
    new (ms_pClass, FName("CursorBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTextBox, CursorBrush), category, FBrush::StaticGetClass(), 0);
}

void FTextBox::SetSelectionBrush(FBrush* brush) { FtReplaceCounted(SelectionBrush, brush); }

// ---- layout -----------------------------------------------------------------

int32_t FTextBox::LayoutLength() const { return static_cast<int32_t>(Layout.GetText().GetLength()); }

// Automatic breaks make layout indices run ahead of text indices: with "abcd" wrapped after "ab",
// the d is at 4 in the layout but at 3 in Text. The result is held to 0..length, where length
// itself is valid and means the caret stands after the last character.
int32_t FTextBox::ToText(int32_t layoutIndex) const {
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    int32_t index = Layout.GetTextIndex(layoutIndex < 0 ? 0 : layoutIndex);
    if (index < 0) index = 0;
    return index > length ? length : index;
}

// Needs a Layout built from the current Text. Called between an edit and UpdateTextCache, it would
// map through the old rows and clamp to the old length.
int32_t FTextBox::ToLayout(int32_t textIndex) const {
    const int32_t length = LayoutLength();
    int32_t index = Layout.GetSelectionIndex(textIndex < 0 ? 0 : textIndex);
    if (index < 0) index = 0;
    return index > length ? length : index;
}

// Rebuilds everything derived from Text, in a fixed order: limits, shown string, Layout, inner
// block, then the clamping of the selection, which needs the new layout length. Call it after any
// change to Text and before using ToLayout.
void FTextBox::UpdateTextCache() {
    const float w = ArrangedSize.w, h = ArrangedSize.h;
    FSize box(textbox::kUnbounded, textbox::kUnbounded);
    // One-line text is limited in height only, wrapped text in width only, and other text not at
    // all. When both format bits are set, the one-line case wins.
    if (TextFormat & FORMAT_SINGLELINE) {
        box = FSize(textbox::kUnbounded - (Padding.l + Padding.r), h - (Padding.t + Padding.b));
    } else if (TextFormat & FORMAT_WORDBREAK) {
        box = FSize(w - (Padding.l + Padding.r), textbox::kUnbounded);
    }
    const FString* shown = &Text;
    if (TextBoxFlags & FLAG_PASSWORD) {
        // One star stands for each character, so indices into the mask are also indices into Text
        // and the caret mapping works unchanged. Line feeds are masked too, so they break no line
        // in a password box. Clearing first leaves an empty string if no buffer can be had.
        MaskedText = L"";
        const unsigned long length = Text.GetLength();
        wchar_t* stars = MaskedText.GetBuffer(length + 1);
        if (stars) {
            for (unsigned long i = 0; i < length; i++) stars[i] = L'*';
            stars[length] = 0;
        }
        shown = &MaskedText;
    }
    Layout.Build(*shown, shown->GetLength(), Font, box, TextFormat);
    if (InnerTextBlock) {
        // Assigning through the FString base replaces the characters while the block keeps the
        // same FText object and its reference.
        if (InnerTextBlock->Text) *static_cast<FString*>(InnerTextBlock->Text) = *shown;
        InnerTextBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    // A caret or selection left beyond a text made shorter from outside is
    // cut to the text.
    const int32_t length = LayoutLength();
    // The anchor is clamped before the caret, since the caret is computed from it. With a new
    // length of 7, anchor 5 and length 4 put the caret at 9, so the length becomes 2. Anchor 12
    // and length -3 become anchor 7 with the length still -3, a selection from 4 to 7.
    if (SelectionStart < 0) SelectionStart = 0;
    if (SelectionStart > length) SelectionStart = length;
    const int32_t caret = SelectionStart + SelectionLength;
    if (caret < 0) SelectionLength = -SelectionStart;
    if (caret > length) SelectionLength = length - SelectionStart;
    SyncSelection();
}

void FTextBox::SyncSelection() {
    if (!InnerTextBlock) return;
    InnerTextBlock->SelectionStart = SelectionStart;
    InnerTextBlock->SelectionLength = SelectionLength;
}

void FTextBox::PostLoad() {
    FControl::PostLoad();
    SelectionStart = 0;
    SelectionLength = 0;
    Tracking = 0;
    TextBoxFlags |= FLAG_CHANGED;
}

// A null property reaches the base class but causes no layout here.
void FTextBox::PropertyChanged(FProperty* property) {
    FControl::PropertyChanged(property);
    if (!property) return;
    const FName name = property->GetName();
    if (name == FName("Font") || name == FName("TextFormat")) {
        UpdateTextCache();
        TextBoxFlags |= FLAG_FORMAT_CHANGED;
    }
}

void FTextBox::ArrangeCore(const FRect& rect) {
    FControl::ArrangeCore(rect);
    // Must come before the row count is read below, or the height of a wrapped text would be
    // worked out from the previous layout.
    UpdateTextCache();
    if (!InnerTextBlock) return;
    const float w = ArrangedSize.w - (Padding.l + Padding.r);
    const float h = ArrangedSize.h - (Padding.t + Padding.b);
    FRect area(0.0f, 0.0f, textbox::kUnbounded, textbox::kUnbounded);
    if (TextFormat & FORMAT_SINGLELINE) {
        area = FRect(0.0f, 0.0f, textbox::kUnbounded, h);
    } else if (TextFormat & FORMAT_WORDBREAK) {
        // A wrapped text gets the height of its rows when they need more than the box offers: 6
        // rows of 20 pixels in a height of 100 give 120, while 3 rows keep 100. Without a font the
        // rows count as 0 and the box height is used.
        const float line = Font ? static_cast<float>(FFont::StaticToPixels(Font->Size)) : 0.0f;
        const float rows = line * static_cast<float>(Layout.GetRows().GetCount());
        area = FRect(0.0f, 0.0f, w, h > rows ? h : rows);
    }
    InnerTextBlock->Width = FLength(FLength::TYPE_UNITS, area.r);
    InnerTextBlock->Height = FLength(FLength::TYPE_UNITS, area.b);
    InnerTextBlock->LayoutTransform.Identity();
    // The block belongs to no context and is no child: the box arranges it,
    // one-line boxes included, or its text would never be laid out.
    InnerTextBlock->Arrange(area);
}

void FTextBox::Render(FScene* scene) {
    FTextBlock* inner = InnerTextBlock;
    // Keeps the block alive until the end of the method, even if something called during drawing
    // drops the box's reference.
    FHold hold(inner);
    if (inner) {
        // Copied on every draw, so a brush or colour assigned straight to the box's field shows
        // without any notification.
        FtReplaceCounted(inner->Font, Font);
        FtReplaceCounted(inner->CursorBrush, CursorBrush);
        FtReplaceCounted(inner->SelectionBrush, SelectionBrush);
        inner->TextColor = TextColor;
        inner->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
        if (inner->TextFormat != TextFormat) {
            inner->TextFormat = TextFormat;
            inner->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
            // The block takes ownership of the new object and deletes it later, so it is not
            // deleted here. The kind of formatted text is chosen only when the format differs from
            // the block's.
            inner->SetFormattedText((TextFormat & FORMAT_ICONTEXT) ? new FFormattedIconText() : new FFormattedText());
        }
    }
    FControl::Render(scene);
    // Catches a font or format that was assigned without PropertyChanged. It has to run before the
    // inner block draws, because it also renews the block's text and selection.
    if (Text.GetLength() != 0 && (Font != Layout.GetFont() || TextFormat != Layout.GetFormat())) UpdateTextCache();
    if (!inner) return;
    // The block draws under the box's placement moved by the padding, inside
    // the clip the context set for the box.
    FMatrix4 place;
    FtMatrixTranslation(&place, Padding.l, Padding.t, 0.0f);
    const FMatrix4 visual = GetVisualTransform();
    FtMatrixMultiply(&inner->LayoutTransform, &place, &visual);
    inner->Render(scene);
    // The placement is only meant for this draw; ArrangeCore also expects to arrange the block
    // with an identity transform.
    inner->LayoutTransform.Identity();
}

// ---- editing ----------------------------------------------------------------

void FTextBox::MoveTo(int32_t p, bool shift) {
    if (shift) {
        SelectionLength = p - SelectionStart;
    } else {
        SelectionStart = p;
        SelectionLength = 0;
    }
}

void FTextBox::DeleteSelection() {
    if (SelectionLength == 0) return;
    // A selection made backwards is turned round first: anchor 7 with length -3 becomes anchor 4
    // with length 3, so the range below runs forwards.
    if (SelectionLength < 0) {
        SelectionStart += SelectionLength;
        SelectionLength = -SelectionLength;
    }
    // Both ends are mapped while Layout still matches Text. Automatic breaks inside the selection
    // drop out here: in "abcd" wrapped after "ab", layout 1 to 4 is text 1 to 3, so two characters
    // go, not three.
    const int32_t from = ToText(SelectionStart);
    const int32_t to = ToText(SelectionStart + SelectionLength);
    Text.Delete(static_cast<unsigned long>(from), static_cast<unsigned long>(to - from));
    SelectionLength = 0;
    UpdateTextCache();
    // The text index survives the deletion, but its layout index may not, since the remaining text
    // can wrap differently.
    SelectionStart = ToLayout(from);
}

// Inserts at the anchor, so a selection must be deleted first to make anchor and caret the same.
// Inserting "xy" at 1 in "ab" gives "axyb" with the caret at text index 3, mapped through the
// rebuilt layout.
void FTextBox::InsertAtCaret(const wchar_t* text) {
    const int32_t at = ToText(SelectionStart);
    Text.Insert(static_cast<unsigned long>(at), text);
    int32_t length = 0;
    while (text[length]) length++;
    UpdateTextCache();
    SelectionStart = ToLayout(at + length);
    SelectionLength = 0;
}

void FTextBox::OnKeyDown(KeyEventArgs* args) {
    // Event handlers run from inside this method and could release the box; the hold keeps it
    // valid for the SyncSelection at the end.
    FHold self(this);
    FControl::OnKeyDown(args);
    if (SelectionStart < 0 || SelectionStart > LayoutLength()) return;
    // The caret before the key acts. Movement starts from it, not from the anchor.
    const int32_t k = SelectionStart + SelectionLength;
    const bool shift = (args->Modifiers & MODIFIER_SHIFT) != 0;
    const bool control = (args->Modifiers & MODIFIER_CONTROL) != 0;
    const bool readOnly = (TextBoxFlags & FLAG_READONLY) != 0;
    const int32_t textLength = static_cast<int32_t>(Text.GetLength());
    FUser* user = args->User;
    switch (args->Key) {
        case KEY_LEFT:
            if (control && k != 0) {
                // The search starts one character before the caret, so a caret already at the
                // start of a word goes on to the word before. The test for 0 above keeps k - 1
                // from going negative.
                MoveTo(Layout.GetWordStart(Layout.GetWordEnd(k - 1) - 1), shift);
            } else if (!control && k > 0) {
                // With shift only the length changes, so the anchor holds. Without it the caret
                // steps from its own place and the selection collapses: anchor 3 and length 4 put
                // it at 7, and Left leads to 6.
                if (shift) SelectionLength -= 1;
                else MoveTo(k - 1, false);
            }
            InvalidateMeasure();
            Tracking = 1;
            break;
        case KEY_RIGHT:
            if (control) {
                MoveTo(Layout.GetWordStart(Layout.GetWordEnd(k)), shift);
            } else if (k < LayoutLength()) {
                if (shift) SelectionLength += 1;
                else MoveTo(k + 1, false);
            }
            InvalidateMeasure();
            Tracking = 1;
            break;
        case KEY_UP:
        case KEY_DOWN: {
            const int row = Layout.GetCharRow(k);
            const int column = Layout.GetCharColumn(k);
            // A caret in no row (a text without rows) stays where it is.
            if (row >= 0 && column >= 0) {
                // On the first or last row the target stays the current row. The column is read
                // from the caret at each press and not remembered from earlier ones.
                int target = row;
                if (args->Key == KEY_UP && row > 0) target = row - 1;
                if (args->Key == KEY_DOWN && row < Layout.GetRows().GetCount() - 1) target = row + 1;
                const int index = Layout.GetCharIndex(target, column);
                if (index >= 0) MoveTo(index, shift);
            }
            Tracking = 1;
            InvalidateMeasure();
            break;
        }
        case KEY_HOME:
            if (k != 0) {
                // The search runs in Text, so wrapped rows are ignored. In "ab", line feed, "cd"
                // with the caret at 5, the feed is found at 2 and the caret goes to 3. With no
                // feed before it, it goes to 0.
                const int32_t at = ToText(k);
                const long feed = at > 0 ? Text.ReverseFind(textbox::kLineFeed, static_cast<unsigned long>(at)) : -1;
                MoveTo(ToLayout(feed < 0 ? 0 : static_cast<int32_t>(feed) + 1), shift);
            }
            InvalidateMeasure();
            break;
        case KEY_END: {
            // Stops before the next line feed: in "ab", line feed, "cd", a caret at 0 goes to 2,
            // while one at 4 finds no feed and goes to the length, 5.
            const long feed = Text.Find(textbox::kLineFeed, static_cast<unsigned long>(ToText(k)));
            MoveTo(ToLayout(feed < 0 ? textLength : static_cast<int32_t>(feed)), shift);
            InvalidateMeasure();
            break;
        }
        case KEY_BACKSPACE:
            if (readOnly || SelectionStart <= 0 || textLength == 0) break;
            if (SelectionLength != 0) {
                DeleteSelection();
            } else {
                // The character before the caret in the text: a carriage
                // return of the layout before the caret is no character.
                const int32_t i = ToText(SelectionStart) - 1;
                if (i >= 0 && i < textLength) Text.Delete(static_cast<unsigned long>(i), 1);
                UpdateTextCache();
                // The removed character stood at i, so i is now the caret's text index. It is
                // mapped only after the rebuild because the rows may have changed.
                SelectionStart = ToLayout(i < 0 ? 0 : i);
            }
            OnTextChanged(user);
            InvalidateMeasure();
            break;
        case KEY_DELETE:
            if (readOnly || ToText(SelectionStart) >= textLength || textLength == 0) break;
            if (SelectionLength != 0) {
                DeleteSelection();
            } else {
                const int32_t at = ToText(SelectionStart);
                Text.Delete(static_cast<unsigned long>(at), 1);
                UpdateTextCache();
                // The caret's text index does not change, but joining or rewrapping lines can
                // shift its layout index.
                SelectionStart = ToLayout(at);
            }
            OnTextChanged(user);
            InvalidateMeasure();
            break;
        case KEY_ENTER:
        case KEY_PAD_ENTER:
            // A read-only box stops here, so it raises no "Enter" either, even when it is
            // one-line.
            if (readOnly) break;
            if (TextFormat & FORMAT_SINGLELINE) {
                OnEnter(user);
            } else {
                DeleteSelection();
                const wchar_t feed[2] = {textbox::kLineFeed, 0};
                InsertAtCaret(feed);
                OnTextChanged(user);
            }
            InvalidateMeasure();
            break;
        case KEY_TAB:
            // Handled on its own so that it never reaches the character input of the default case.
            break;
        default: {
            if (control && args->Key == KEY_C) {
                if (SelectionLength == 0) break;
                // Orders the two ends: anchor 7 with length -3 has its caret at 4, so from is 4
                // and to is 7. The characters come from Text, which leaves out carriage returns
                // added by wrapping. Copying changes nothing and so works in a read-only box.
                const int32_t from = ToText(SelectionLength < 0 ? k : SelectionStart);
                const int32_t to = ToText(SelectionLength < 0 ? SelectionStart : k);
                FString copied(static_cast<unsigned long>(to - from), static_cast<const wchar_t*>(Text) + from);
                FtClipboardCopy(copied);
                break;
            }
            if (control && args->Key == KEY_V) {
                if (readOnly) break;
                FString pasted = FtClipboardPaste();
                // Tested before the deletion, so pasting from an empty clipboard leaves the
                // selection and its text alone.
                if (pasted.GetLength() == 0) break;
                DeleteSelection();
                InsertAtCaret(pasted);
                OnTextChanged(user);
                break;
            }
            if (readOnly) break;
            FInputDevice* device = Context ? Context->InputDevice : nullptr;
            // Without a context or an input device, and for keys that give no character, the
            // result is 0 and nothing is typed.
            const wchar_t ch = device ? device->KeyToCharacter(static_cast<FInputDevice::KEY>(args->Key)) : 0;
            if (ch == 0) break;
            // An empty list accepts every character. The test precedes the deletion, so a refused
            // character does not cost the user the selected text.
            if (AcceptedCharacters.GetLength() != 0 && AcceptedCharacters.Find(ch, 0) < 0) break;
            DeleteSelection();
            // Checked after the deletion, so a full box still lets typing replace a selection:
            // with a limit of 5 and 2 of 5 characters selected, 3 remain and the new one fits. A
            // MaxLength of -1 turns into 4294967295 in the unsigned comparison.
            if (static_cast<uint32_t>(Text.GetLength()) < static_cast<uint32_t>(MaxLength)) {
                const wchar_t typed[2] = {ch, 0};
                InsertAtCaret(typed);
            }
            OnTextChanged(user);
            break;
        }
    }
    // The cases leave by break rather than return so that the inner block gets the new caret here.
    SyncSelection();
}

void FTextBox::OnKeyUp(KeyEventArgs* args) {
    FControl::OnKeyUp(args);
    if (args->Key == KEY_UP || args->Key == KEY_LEFT || args->Key == KEY_RIGHT || args->Key == KEY_DOWN) Tracking = 0;
}

namespace textbox {
// A context position in the box's text coordinates.
FVector2 TextPoint(FTextBox* box, const FVector2& position) {
    FMatrix4 inverse = box->GetVisualTransform();
    FtMatrixInverse(&inverse, &inverse);
    FVector2 p;
    FtVec2TransformCoord(&p, &position, &inverse);
    return FVector2(p.x - box->Padding.l, p.y - box->Padding.t);
}
}  // namespace textbox

void FTextBox::OnMouseButtonDown(MouseButtonEventArgs* args) {
    FHold self(this);
    // The press sets the anchor that OnMouseMove later measures from. The selection reaches the
    // inner block before the base class handles the event.
    SelectionStart = Layout.GetCharacterIndex(textbox::TextPoint(this, args->Position));
    SelectionLength = 0;
    Tracking = 1;
    CaptureMouse(args->User);
    SyncSelection();
    FControl::OnMouseButtonDown(args);
}

void FTextBox::OnMouseMove(MouseEventArgs* args) {
    FHold self(this);
    if (Tracking == 1) {
        // Negative when the pointer is before the anchor: anchor 5 and character 2 give -3.
        SelectionLength = Layout.GetCharacterIndex(textbox::TextPoint(this, args->Position)) - SelectionStart;
        SyncSelection();
    }
    FControl::OnMouseMove(args);
}

void FTextBox::OnMouseButtonUp(MouseButtonEventArgs* args) {
    FHold self(this);
    ReleaseMouse(args->User);
    Tracking = 0;
    FControl::OnMouseButtonUp(args);
}

void FTextBox::OnGotFocus(FocusEventArgs* args) {
    if (InnerTextBlock) InnerTextBlock->TextBlockFlags |= FTextBlock::FLAG_CURSOR;
    FControl::OnGotFocus(args);
}

void FTextBox::OnLostFocus(FocusEventArgs* args) {
    // Only the display bit is cleared. The selection stays in the box and shows again when the
    // focus returns.
    if (InnerTextBlock) InnerTextBlock->TextBlockFlags &= ~FTextBlock::FLAG_CURSOR;
    FControl::OnLostFocus(args);
}

void FTextBox::OnTextChanged(FUser* user) {
    // An edit can change the number of rows, and ArrangeCore is where the inner block gets its
    // height. The event arguments below live on the stack, so they are valid only while the event
    // is being raised.
    InvalidateArrange();
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDTextChanged, &args);
}

void FTextBox::OnEnter(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDEnter, &args);
}

// ---- record -----------------------------------------------------------------

void FTextBox::Serialize(FArchive& archive) {
    FControl::Serialize(archive);
    if (archive.IsFailed()) return;
    // Everything is read into locals and checked first; the members are assigned only once nothing
    // can fail, so a refused record leaves the box intact.
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        int32_t count = 0, maxLength = 0;
        archive >> flags >> count;
        if (archive.IsFailed()) return;
        const int64_t remaining = archive.GetRemaining();
        // A negative remainder skips this test. The product is taken in 64 bits because a large
        // count doubled would overflow 32. A count of 10 needs 20 bytes, so 19 remaining are
        // refused.
        if (count < 0 || (remaining >= 0 && int64_t(count) * 2 > remaining)) {
            textbox::Refuse(archive, this, L"Text", L"holds more characters than its record");
            return;
        }
        if (!archive.CheckCount(count, sizeof(uint16_t), L"text box characters", sizeof(wchar_t))) return;
        FString text;
        wchar_t* characters = text.GetBuffer(static_cast<unsigned long>(count) + 1);
        if (!characters) {
            textbox::Refuse(archive, this, L"Text", L"finds no memory");
            return;
        }
        // Read one 16-bit unit at a time because wchar_t is wider on some platforms, so the stored
        // characters cannot be copied as a block.
        for (int32_t i = 0; i < count; i++) {
            uint16_t unit = 0;
            archive >> unit;
            characters[i] = static_cast<wchar_t>(unit);
        }
        characters[count] = 0;
        archive >> maxLength;
        // Both references are read before either is checked, so the failure path can release both.
        // A null reference is accepted and leaves the box without that brush.
        FObject* cursor = archive.ReadObject();
        FObject* selection = archive.ReadObject();
        if (!archive.IsFailed() && cursor && !cursor->IsKindOf(FBrush::StaticGetClass())) {
            textbox::Refuse(archive, this, L"CursorBrush", L"is no brush");
        }
        if (!archive.IsFailed() && selection && !selection->IsKindOf(FBrush::StaticGetClass())) {
            textbox::Refuse(archive, this, L"SelectionBrush", L"is no brush");
        }
        if (archive.IsFailed()) {
            if (cursor) cursor->Release();
            if (selection) selection->Release();
            return;
        }
        TextBoxFlags = flags;
        Text = text;
        MaxLength = maxLength;
        // The new brush is in place before the old one is released, so the member never points to
        // a released object. The reference from reading moves into the member without being
        // counted again.
        FBrush* oldCursor = CursorBrush;
        CursorBrush = static_cast<FBrush*>(cursor);
        if (oldCursor) oldCursor->Release();
        FBrush* oldSelection = SelectionBrush;
        SelectionBrush = static_cast<FBrush*>(selection);
        if (oldSelection) oldSelection->Release();
        // Layout still describes the previous text at this point, so its indices mean nothing for
        // the new one. Zero is valid until UpdateTextCache runs.
        SelectionStart = 0;
        SelectionLength = 0;
        Tracking = 0;
        TextBoxFlags |= FLAG_CHANGED;
    } else if (archive.IsStoring()) {
        // The order must match the loading branch exactly. AcceptedCharacters is not in the
        // record, so loading leaves it as it was.
        archive << TextBoxFlags << Text << MaxLength;
        archive << static_cast<const FObject*>(CursorBrush) << static_cast<const FObject*>(SelectionBrush);
    }
}
