/*
 * Drives a text box through a simulated window with scripted keys and pointer moves, and checks
 * its text, selection, events, drawing and stored records. TextBoxKit puts a typing input device
 * into the window; Start() sets the text, lays it out and places the selection, and Key() sends
 * one press and runs a tick. The selection is held in indices of the laid-out text, which can
 * contain more characters than the text itself, so Anchor() and Caret() translate back. That lets
 * one table of edits run both with and without word wrapping. Layout has to come before any
 * selection index is asked for.
 */
#include "engine/ui/textbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buttonfixture.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/math/matrix4.h"
#include "engine/system/textdevice.h"
#include "engine/system/text.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/textblock.h"
#include "support/modules/bytearchive.h"
#include "support/modules/spritefonts.h"

// A scriptable input device whose keys also type: the letter keys of the
// first three rows give their lower-case letters, 57 a space.
class FTypingInputDevice : public FTestUIInputDevice {
    FDECLARE_CLASS(FTypingInputDevice, FTestUIInputDevice)

public:
    FTypingInputDevice() {}
    wchar_t KeyToCharacter(KEY key) override {
        static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        static const int kFirst[] = {16, 30, 44};
        for (int row = 0; row < 3; row++) {
            // Key 31 gives 15 in the first row, which is past its end, then 31 - 30 = 1 in the
            // second, an 's'. The three key ranges do not overlap, so at most one row matches.
            const int at = int(key) - kFirst[row];
            if (at >= 0 && at < int(std::char_traits<char>::length(kRows[row]))) return wchar_t(kRows[row][at]);
        }
        // 0 stands for a key that types no character, such as an arrow or a modifier.
        return key == 57 ? L' ' : 0;
    }
};

FIMPLEMENT_CLASS(FTypingInputDevice, FTestUIInputDevice)

namespace textboxtest {

using Log = std::vector<std::string>;

// The scan code that types a letter on the typing device.
int32_t KeyOf(char letter) {
    // The inverse of KeyToCharacter, so both pairs of tables must stay alike. 'c' is at index 2 of
    // the third row and gives 44 + 2 = 46.
    static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int kFirst[] = {16, 30, 44};
    for (int row = 0; row < 3; row++) {
        const char* at = std::strchr(kRows[row], letter);
        if (at) return kFirst[row] + int32_t(at - kRows[row]);
    }
    // Whatever is in none of the rows, an upper-case letter included, ends up as the space key.
    return 57;
}

// The window kit on the typing device, with a text box of user 0 at (0, 0)
// in the test sprite font (glyphs 10 x 20, space 10), focused, its events journaled.
class TextBoxKit {
public:
    // The default width of 304 leaves 300 for the text inside the padding of 2 on either side.
    explicit TextBoxKit(float width = 304, uint32_t format = 0) {
        kit = std::make_unique<ButtonKit>();
        // The result is dropped: the call is there so that the class exists before the next line
        // asks for it by name.
        FTypingInputDevice::StaticGetClass();
        kit->window->viewport->SetupInputDevice("FTypingInputDevice");
        // The window keeps its own pointers to the input device. Both must move to the new one, or
        // Key() would set the held keys on the device that was replaced.
        kit->window->input = kit->window->viewport->GetInputDevice();
        kit->window->scripted = static_cast<FTestUIInputDevice*>(kit->window->input);
        kit->Screen();
        font = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 10, 20.0f);
        kit->window->owned.push_back(font);
        box = new (nullptr, FName("Box"), FName::NONE, 0) FTextBox(nullptr);
        kit->Place(box, 0, 0);
        box->Width = FLength(FLength::TYPE_UNITS, width);
        box->Height = FLength(FLength::TYPE_UNITS, 104);
        box->Rect = FRect(0, 0, width, 104);
        box->SetFont(font);
        box->TextFormat = format;
        kit->Watch(box, {"TextChanged", "Enter"}, "Box");
        kit->Point(20, 20);
    }
    ~TextBoxKit() {
        // The kit goes first, by hand, because its window still uses an instance of the class
        // unregistered next. Left to the member's own destructor, it would go only after this body
        // has ended.
        kit.reset();
        FTypingInputDevice::StaticUnregisterClass();
    }
    // Sets the text and lays it out; the caret at text index caret, the
    // anchor at text index anchor (the caret when -1).
    void Start(const wchar_t* text, int32_t caret, int32_t anchor = -1) {
        box->Text = text;
        // GetSelectionIndex below reads the box's Layout, so the new text has to be laid out
        // before the caret and anchor are translated.
        kit->Layout();
        box->ArrangeCore(FRect(0, 0, box->ArrangedSize.w, box->ArrangedSize.h));
        const int32_t a = box->Layout.GetSelectionIndex(anchor < 0 ? caret : anchor);
        box->SelectionStart = a;
        // The length is signed and leads from the anchor to the caret: in an unwrapped text, caret
        // 1 and anchor 3 give start 3 and length -2.
        box->SelectionLength = box->Layout.GetSelectionIndex(caret) - a;
        box->Focus(kit->window->users[0]);
        // Drops what the setup and the focus change may have journaled, so a test sees only the
        // events of its own actions.
        kit->Log().clear();
    }
    // One key press of user 0's keyboard with modifier keys held.
    void Key(int32_t key, std::vector<int> held = {}) {
        // The modifiers are set on the device as held keys instead of being sent as events of
        // their own. They are cleared after the tick so that the next press starts without them.
        // No key-up follows, so a test that needs the release pushes it itself.
        kit->window->scripted->m_KeysDown = held;
        kit->Push(FInputDevice::EVENT_KEY_DOWN, key, -2);
        kit->Tick();
        kit->window->scripted->m_KeysDown.clear();
    }
    std::wstring Text() const { return std::wstring(static_cast<const wchar_t*>(box->Text)); }
    int32_t Anchor() const { return box->Layout.GetTextIndex(box->SelectionStart); }
    // The caret is the moving end, start plus signed length; the anchor is the start. Equal
    // results mean that nothing is selected.
    int32_t Caret() const { return box->Layout.GetTextIndex(box->SelectionStart + box->SelectionLength); }

    std::unique_ptr<ButtonKit> kit;
    FSpriteFont* font = nullptr;
    FTextBox* box = nullptr;
};

const int SHIFT = 42, CONTROL = 29;

struct Press {
    int32_t Key;
    std::vector<int> Held;
};

// One row of the editing table: the state before, the keys pressed in turn, and the state after.
// Positions are indices into the text, not the layout. An Anchor of -1 means no selection, and
// Events lists the whole expected journal, so an empty one demands that no event was raised.
struct EditCase {
    const char* Name;
    const wchar_t* Text;
    int32_t Caret, Anchor;
    uint32_t Flags;  // read-only, password
    std::vector<Press> Keys;
    const wchar_t* After;
    int32_t AfterAnchor, AfterCaret;
    Log Events;
};

// The constant L does not disturb the wide literals below: in L"ab" the prefix belongs to the
// literal's token, while a lone L is the key.
const FTextBox::KEY L = FTextBox::KEY_LEFT, R = FTextBox::KEY_RIGHT, U = FTextBox::KEY_UP, D = FTextBox::KEY_DOWN;
const FTextBox::KEY HOME = FTextBox::KEY_HOME, END = FTextBox::KEY_END, BS = FTextBox::KEY_BACKSPACE;
const FTextBox::KEY DEL = FTextBox::KEY_DELETE, ENTER = FTextBox::KEY_ENTER;
const std::string TC = "Box:TextChanged:Box";

const std::vector<EditCase>& EditCases() {
    // Built at the first call, when the constants above, TC among them, are already constructed.
    // An example of the column rule: in "hello\nworld" index 8 is column 2 of the row that starts
    // at 6, so up leads to index 2. Delete with anchor 1 and caret 4 removes "bcd" from "abcdef"
    // and leaves both ends at 1.
    static const std::vector<EditCase> cases = {
        {"left and right", L"abcdef", 3, -1, 0, {{L, {}}, {L, {}}, {R, {}}}, L"abcdef", 2, 2, {}},
        {"left at the start, right at the end", L"ab", 0, -1, 0, {{L, {}}}, L"ab", 0, 0, {}},
        {"right at the end", L"ab", 2, -1, 0, {{R, {}}, {R, {SHIFT}}}, L"ab", 2, 2, {}},
        {"shift left three times, then backspace", L"abcdefgh", 5, -1, 0,
         {{L, {SHIFT}}, {L, {SHIFT}}, {L, {SHIFT}}, {BS, {}}}, L"abfgh", 2, 2, {TC}},
        {"shift left three times", L"abcdefgh", 5, -1, 0, {{L, {SHIFT}}, {L, {SHIFT}}, {L, {SHIFT}}}, L"abcdefgh", 5, 2,
         {}},
        {"backspace with the anchor at 0 does nothing", L"abcd", 2, 0, 0, {{BS, {}}}, L"abcd", 0, 2, {}},
        {"backspace", L"abcd", 2, -1, 0, {{BS, {}}}, L"acd", 1, 1, {TC}},
        {"delete", L"abcd", 1, -1, 0, {{DEL, {}}}, L"acd", 1, 1, {TC}},
        {"backspace where a long word wraps", L"abcdefgh", 6, -1, 0, {{BS, {}}}, L"abcdegh", 5, 5, {TC}},
        {"delete where a long word wraps", L"abcdefgh", 6, -1, 0, {{DEL, {}}}, L"abcdefh", 6, 6, {TC}},
        {"delete at the end", L"abcd", 4, -1, 0, {{DEL, {}}}, L"abcd", 4, 4, {}},
        {"delete a selection", L"abcdef", 4, 1, 0, {{DEL, {}}}, L"aef", 1, 1, {TC}},
        {"control right and left jump words", L"hello world", 0, -1, 0, {{R, {CONTROL}}}, L"hello world", 6, 6, {}},
        {"control left from the end", L"hello world", 11, -1, 0, {{L, {CONTROL}}}, L"hello world", 6, 6, {}},
        {"shift control right selects a word", L"hello world", 0, -1, 0, {{R, {CONTROL, SHIFT}}}, L"hello world", 0, 6,
         {}},
        {"home on the first line", L"hello\nworld", 3, -1, 0, {{HOME, {}}}, L"hello\nworld", 0, 0, {}},
        {"home on the second line", L"hello\nworld", 9, -1, 0, {{HOME, {}}}, L"hello\nworld", 6, 6, {}},
        {"end on the first line", L"hello\nworld", 2, -1, 0, {{END, {}}}, L"hello\nworld", 5, 5, {}},
        {"end on the last line", L"hello\nworld", 8, -1, 0, {{END, {}}}, L"hello\nworld", 11, 11, {}},
        {"up and down keep the column", L"hello\nworld", 8, -1, 0, {{U, {}}}, L"hello\nworld", 2, 2, {}},
        {"down", L"hello\nworld", 1, -1, 0, {{D, {}}}, L"hello\nworld", 7, 7, {}},
        {"up and down without rows", L"", 0, -1, 0, {{U, {}}, {D, {}}}, L"", 0, 0, {}},
        {"enter inserts a line feed", L"abcd", 2, -1, 0, {{ENTER, {}}}, L"ab\ncd", 3, 3, {TC}},
        {"enter replaces a selection", L"abcd", 3, 1, 0, {{FTextBox::KEY_PAD_ENTER, {}}}, L"a\nd", 2, 2, {TC}},
        {"typing", L"ad", 1, -1, 0, {{KeyOf('b'), {}}, {KeyOf('c'), {}}}, L"abcd", 3, 3, {TC, TC}},
        {"typing replaces a selection", L"abcd", 1, 3, 0, {{KeyOf('x'), {}}}, L"axd", 2, 2, {TC}},
        {"tab does nothing", L"ab", 1, -1, 0, {{FTextBox::KEY_TAB, {}}}, L"ab", 1, 1, {}},
        {"read-only: edits ignored, the caret still moves", L"abcd", 2, -1, FTextBox::FLAG_READONLY,
         {{BS, {}}, {DEL, {}}, {ENTER, {}}, {KeyOf('x'), {}}, {FTextBox::KEY_V, {CONTROL}}, {L, {}}}, L"abcd", 1, 1,
         {}},
        {"copy changes nothing", L"abcd", 3, 1, 0, {{FTextBox::KEY_C, {CONTROL}}}, L"abcd", 1, 3, {}},
        {"an empty clipboard pastes nothing", L"abcd", 3, 1, 0, {{FTextBox::KEY_V, {CONTROL}}}, L"abcd", 1, 3, {}},
    };
    return cases;
}

// Every case gets a new box, so no text, flag or selection carries over to the next.
void RunEdits(uint32_t format, float width) {
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.Name);
        TextBoxKit t(width, format);
        // The flags go in before Start, so the first layout already follows them.
        t.box->TextBoxFlags |= c.Flags;
        t.Start(c.Text, c.Caret, c.Anchor);
        if (format & FFormattedText::WordBreak) {
            // Wrapped texts of some length gain carriage returns in the layout.
            const std::wstring text(c.Text);
            // Makes sure that wrapping really happens, as the wrapped run would otherwise repeat
            // the plain one unnoticed. "hello world", with 11 characters and no line feed, is the
            // text in the table that qualifies. A failed ASSERT leaves the function, so the
            // remaining cases are not run.
            if (text.size() > 8 && text.find(L'\n') == std::wstring::npos) {
                ASSERT_GT(t.box->Layout.GetText().GetLength(), t.box->Text.GetLength());
            }
        }
        for (const Press& press : c.Keys) {
            t.Key(press.Key, press.Held);
            // The inner block follows the selection after every key.
            EXPECT_EQ(t.box->InnerTextBlock->SelectionStart, t.box->SelectionStart);
            EXPECT_EQ(t.box->InnerTextBlock->SelectionLength, t.box->SelectionLength);
        }
        EXPECT_EQ(t.Text(), std::wstring(c.After));
        EXPECT_EQ(t.Anchor(), c.AfterAnchor);
        EXPECT_EQ(t.Caret(), c.AfterCaret);
        EXPECT_EQ(t.kit->Log(), c.Events);
    }
}

TEST(TextBox, KeysEditThroughTheWindow) { RunEdits(0, 304); }

// Boxes 64 wide (60 inside the padding): six characters a row, so the texts wrap.
TEST(TextBox, KeysEditTheSameUnderWordBreak) { RunEdits(FFormattedText::WordBreak, 64); }

TEST(TextBox, EnterOfAOneLineBoxRaisesEnterAndInsertsNothing) {
    TextBoxKit t(304, FFormattedText::SingleLine);
    t.Start(L"abc", 1);
    t.Key(ENTER);
    t.Key(FTextBox::KEY_PAD_ENTER);
    EXPECT_EQ(t.Text(), L"abc");
    // The exact journal also shows that no TextChanged was raised.
    EXPECT_EQ(t.kit->Log(), (Log{"Box:Enter:Box", "Box:Enter:Box"}));
    // A one-line box's text is laid out and drawn too.
    FTestUIGraphicsDevice* device = new (nullptr, FName("Device"), FName::NONE, 0) FTestUIGraphicsDevice();
    t.kit->window->owned.push_back(device);
    FMatrix4 identity;
    identity.Identity();
    FScene scene(device, identity, identity, 640, 480);
    t.box->Render(&scene);
    int meshes = 0;
    for (const std::string& call : device->m_Calls) meshes += call.rfind("DrawMesh", 0) == 0 ? 1 : 0;
    EXPECT_EQ(meshes, 1);
    EXPECT_EQ(t.box->InnerTextBlock->FormattedText->GetRows().GetCount(), 1);
}

TEST(TextBox, MaxLengthAndAcceptedCharactersLimitTyping) {
    TextBoxKit t;
    t.box->MaxLength = 3;
    t.Start(L"", 0);
    for (char c : std::string("abcd")) t.Key(KeyOf(c));
    EXPECT_EQ(t.Text(), L"abc");
    EXPECT_EQ(t.kit->Log(), (Log{TC, TC, TC, TC}));  // the refused fourth still reports a change
    // -1 lifts the limit, so the text can grow from three characters to five.
    t.box->MaxLength = -1;
    t.box->AcceptedCharacters = L"xy";
    t.kit->Log().clear();
    for (char c : std::string("xqy")) t.Key(KeyOf(c));
    EXPECT_EQ(t.Text(), L"abcxy");
    // Unlike a character refused for length, the 'q' refused here reports no change.
    EXPECT_EQ(t.kit->Log(), (Log{TC, TC}));
}

TEST(TextBox, PasswordBoxShowsAndLaysOutStars) {
    TextBoxKit t;
    // Set before Start, because the layout made there is the one that must hold the stars.
    t.box->TextBoxFlags |= FTextBox::FLAG_PASSWORD;
    t.Start(L"secret", 6);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(t.box->Layout.GetText())), L"******");
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*t.box->InnerTextBlock->Text)), L"******");
    t.Key(BS);
    // The edit works on the real text; the stars are made anew from it and shrink to five.
    EXPECT_EQ(t.Text(), L"secre");
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(t.box->MaskedText)), L"*****");
}

TEST(TextBox, CaretBeyondATextMadeShorterIsCutAtTheNextLayout) {
    TextBoxKit t;
    t.Start(L"abcdef", 6, 4);
    // Assigned without any key or event, so the selection still points at 4 to 6, past the new
    // end. UpdateTextCache lays the text out and cuts both ends to 2, which leaves an empty
    // selection there.
    t.box->Text = L"ab";
    t.box->UpdateTextCache();
    EXPECT_EQ(t.box->SelectionStart, 2);
    EXPECT_EQ(t.box->SelectionLength, 0);
    // Shows that the cut caret can be used: backspace at 2 removes the 'b'.
    t.Key(BS);
    EXPECT_EQ(t.Text(), L"a");
}

TEST(TextBox, PointerPlacesTheCaretAndDragsASelection) {
    TextBoxKit t;
    t.Start(L"abcdefgh", 0);
    FUser* user = t.kit->window->users[0];
    // Characters 10 wide from the padding at 2: x 33 lies in the fourth.
    FUIElement::MouseButtonEventArgs press;
    press.User = user;
    press.Position = FVector2(33, 10);
    t.box->OnMouseButtonDown(&press);
    EXPECT_EQ(t.box->SelectionStart, 3);
    EXPECT_EQ(t.box->Tracking, 1);
    EXPECT_TRUE(t.box->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    FUIElement::MouseEventArgs move;
    move.User = user;
    // x 63 is 61 past the padding and so at index 6; from the start at 3 that makes a length of 3.
    move.Position = FVector2(63, 10);
    t.box->OnMouseMove(&move);
    EXPECT_EQ(t.box->SelectionLength, 3);
    EXPECT_EQ(t.box->InnerTextBlock->SelectionLength, 3);
    t.box->OnMouseButtonUp(&press);
    EXPECT_EQ(t.box->Tracking, 0);
    // x 83 would stretch the selection to 5 if the box were still tracking. After the button is up
    // the move must change nothing.
    move.Position = FVector2(83, 10);
    t.box->OnMouseMove(&move);
    EXPECT_EQ(t.box->SelectionLength, 3);
    // Arrow keys track until released.
    t.Key(R);
    EXPECT_EQ(t.box->Tracking, 1);
    // Key() sends no release, so the box goes on tracking until this event arrives.
    t.kit->Push(FInputDevice::EVENT_KEY_UP, R, -2);
    t.kit->Tick();
    EXPECT_EQ(t.box->Tracking, 0);
}

TEST(TextBox, DrawsBackgroundTextSelectionAndBlinkingCaretInsideThePadding) {
    TextBoxKit t;
    t.Start(L"abcd", 3);
    // Two steps left from 3 give start 3 and length -2: characters 1 and 2 are selected and the
    // caret stands at 1.
    t.Key(L, {SHIFT});
    t.Key(L, {SHIFT});
    FTestUIBrush* selection = new (nullptr, FName("Sel"), FName::NONE, 0) FTestUIBrush();
    FTestUIBrush* cursor = new (nullptr, FName("Cur"), FName::NONE, 0) FTestUIBrush();
    FTestUIBrush* background = new (nullptr, FName("Bg"), FName::NONE, 0) FTestUIBrush();
    t.kit->window->owned.insert(t.kit->window->owned.end(), {selection, cursor, background});
    t.box->SetSelectionBrush(selection);
    FtReplaceCounted(t.box->CursorBrush, static_cast<FBrush*>(cursor));
    t.box->SetBackgroundBrush(background);
    // Moves the whole box. With the padding of 2 the text starts at (102, 52), so character 1 lies
    // at x 112, and the caret, 2 wide and centred on that edge, at 111.
    FtMatrixTranslation(&t.box->LayoutTransform, 100, 50, 0);
    FTestUIGraphicsDevice* device = new (nullptr, FName("Device"), FName::NONE, 0) FTestUIGraphicsDevice();
    t.kit->window->owned.push_back(device);
    FMatrix4 identity;
    identity.Identity();
    FScene scene(device, identity, identity, 640, 480);
    auto draws = [&]() {
        Log result;
        for (const std::string& call : device->m_Calls) {
            if (call.rfind("Brush ", 0) == 0) result.push_back(call);
            if (call.rfind("DrawMesh", 0) == 0) result.push_back("DrawMesh");
        }
        // Emptied after each reading, so every comparison below covers a single Render.
        device->m_Calls.clear();
        return result;
    };
    // The clock stands at a whole second: the caret is in its hidden half.
    t.box->Render(&scene);
    EXPECT_EQ(draws(), (Log{"Brush Bg 304 104 100 50", "Brush Sel 10 20 112 52", "Brush Sel 10 20 122 52", "DrawMesh"}));
    // 0.6 s is past the half second, so the caret shows. It comes after the mesh, while the
    // selection is drawn under the text.
    t.kit->window->clock.Advance(600000);
    t.box->Render(&scene);
    EXPECT_EQ(draws(), (Log{"Brush Bg 304 104 100 50", "Brush Sel 10 20 112 52", "Brush Sel 10 20 122 52", "DrawMesh",
                            "Brush Cur 2 20 111 52"}));
    // Without the focus no caret and no selection show.
    t.kit->window->window->SetFocusElement(t.kit->window->users[0], nullptr);
    t.box->Render(&scene);
    EXPECT_EQ(draws(), (Log{"Brush Bg 304 104 100 50", "DrawMesh"}));
}

TEST(TextBox, RecordRoundTripsAndLoadingResetsTheCaret) {
    TextBoxKit t;
    FTestUIBrush* selection = new (nullptr, FName("Sel"), FName::NONE, 0) FTestUIBrush();
    t.kit->window->owned.push_back(selection);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FTextBox* source = t.kit->Add<FTextBox>("S", 0, 0);
        // The hex escape ends before the 'l', which is no hex digit, so the text has five
        // characters. One of them lies outside ASCII and must survive both byte orders.
        source->Text = L"h\x00e9llo";
        source->MaxLength = 12;
        source->TextBoxFlags |= FTextBox::FLAG_PASSWORD;
        source->SetSelectionBrush(selection);
        ByteArchive out(little);
        // Objects are recorded by their place in this list, counted from 1. The loading archive
        // below must add the same brushes in the same order, or the indices 1 and 2 would name
        // others.
        out.Add(source->CursorBrush);
        out.Add(selection);
        out.OpenForSaving();
        source->Serialize(out);
        std::vector<uint32_t> tail = TailWords(out.bytes, little, 3);
        EXPECT_EQ(tail, (std::vector<uint32_t>{12, 1, 2}));  // MaxLength, then the two brushes' indices

        FTextBox* copy = t.kit->Add<FTextBox>("C", 0, 0);
        // Values other than the defaults, so the zeros expected after loading can only come from
        // the load itself.
        copy->SelectionStart = 3;
        copy->SelectionLength = 2;
        copy->Tracking = 1;
        ByteArchive in(little);
        in.Add(source->CursorBrush);
        in.Add(selection);
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(copy->Text)), L"h\x00e9llo");
        EXPECT_EQ(copy->MaxLength, 12);
        EXPECT_EQ(copy->TextBoxFlags, FTextBox::FLAG_PASSWORD | FTextBox::FLAG_CHANGED);
        EXPECT_EQ(copy->CursorBrush, source->CursorBrush);
        EXPECT_EQ(copy->SelectionBrush, static_cast<FBrush*>(selection));
        EXPECT_EQ(copy->SelectionStart, 0);
        EXPECT_EQ(copy->SelectionLength, 0);
        EXPECT_EQ(copy->Tracking, 0);
    }
}

TEST(TextBox, DamagedRecordsFailNamingTheFieldAndChangeNothing) {
    TextBoxKit t;
    FTextBox* source = t.kit->Add<FTextBox>("S", 0, 0);
    source->Text = L"abc";
    ByteArchive good(true);
    good.Add(source->CursorBrush);
    good.OpenForSaving();
    source->Serialize(good);
    // The text's count sits 3 characters and 3 words before the end.
    const size_t countAt = good.bytes.size() - 6 - 12 - 4;
    struct Case {
        const char* Name;
        const wchar_t* Field;
        std::function<void(ByteArchive&)> Damage;
    };
    const Case cases[] = {
        {"a count beyond the record", L"the Text of the text box",
         [countAt](ByteArchive& a) { a.bytes[countAt + 3] = 0x7F; }},
        {"a negative count", L"the Text of the text box", [countAt](ByteArchive& a) { a.bytes[countAt + 3] = 0x80; }},
        {"a cursor brush that is no brush", L"the CursorBrush of the text box",
         [](ByteArchive& a) {
             a.objects[0]->Release();
             a.objects[0] = a.objects[1];
             a.objects[0]->AddRef();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ByteArchive in(true);
        in.Add(source->CursorBrush);
        FText* notABrush = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        in.Add(notABrush);
        // The archive took its own reference in Add, so the one from construction is given up here
        // and the text lives as long as the list holds it.
        notABrush->Release();
        in.bytes = good.bytes;
        c.Damage(in);
        in.OpenForLoading();
        FTextBox* target = t.kit->Add<FTextBox>("T", 0, 0);
        // The box is born with a cursor brush. It is remembered here because a failed load must
        // leave that same object in place.
        FBrush* cursor = target->CursorBrush;
        // Counted beforehand because the log is shared by all cases and the first two name the
        // same field; exactly one more error is expected.
        const int named = t.kit->window->log.CountUpTo(FTextDevice::FORMAT_ERROR, c.Field);
        target->Serialize(in);
        EXPECT_TRUE(in.IsFailed());
        EXPECT_EQ(t.kit->window->log.CountUpTo(FTextDevice::FORMAT_ERROR, c.Field), named + 1);
        EXPECT_EQ(target->Text.GetLength(), 0u);
        EXPECT_EQ(target->MaxLength, -1);
        EXPECT_EQ(target->CursorBrush, cursor);
    }
}

TEST(TextBox, NewBoxHasItsDefaults) {
    TextBoxKit t;
    // Made through its class instead of the constructor that the kit calls, so these are the
    // defaults a box gets when it is created by class.
    FObject* made = FObject::StaticConstructObject(FTextBox::StaticGetClass(), nullptr, FName("ByClass"), FName::NONE, 0);
    ASSERT_NE(made, nullptr);
    t.kit->window->owned.push_back(made);
    FTextBox* box = static_cast<FTextBox*>(made);
    EXPECT_EQ(box->TextBoxFlags, 0x70000u);
    EXPECT_EQ(box->MaxLength, -1);
    EXPECT_EQ(box->Padding.l, 2.0f);
    EXPECT_EQ(box->Padding.b, 2.0f);
    ASSERT_NE(box->CursorBrush, nullptr);
    EXPECT_TRUE(box->CursorBrush->IsInstanceOf(FColorBrush::StaticGetClass()));
    EXPECT_EQ(box->CursorBrush->GetOuter(), box);
    EXPECT_EQ(static_cast<FColorBrush*>(box->CursorBrush)->Color.a, 1.0f);
    ASSERT_NE(box->InnerTextBlock, nullptr);
    // The inner block already has a text object, though the box was given no text. It has no
    // context, as the box itself was put into none.
    EXPECT_NE(box->InnerTextBlock->Text, nullptr);
    EXPECT_EQ(box->InnerTextBlock->GetContext(), nullptr);
    for (const char* name : {"ReadOnly", "Password", "Text", "SelectionBrush", "CursorBrush"}) {
        FProperty* property = box->FindProperty(FName(name));
        ASSERT_NE(property, nullptr) << name;
        // The owner is compared as well, so a property of the same name that belongs to another
        // class would not pass.
        EXPECT_EQ(property->GetOuter(), FTextBox::StaticGetClass()) << name;
    }
}

}  // namespace textboxtest
