// What the message box (screen 54) and the system error box (screen 55)
// share: the 420 x 268 box centred in the output with its icon, its wrapped
// text and its buttons, each button in a panel of the stack panel that
// centres the row. A box owns one; the parts hold counted references to the
// elements they keep, rebuild what the change flags name before a drawing,
// and sort out the clicks a box must not answer.
//
// Each box keeps the names it looks up in one table (StaticGetNames of the
// box): its storage, sprite set, layout, the elements with their class and
// the element they are looked for in, and the cells. A layout that lacks a
// name of the table is logged once, with the storage and the first missing
// name, and nothing unfound is touched.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/rect.h"

class FButton;
class FCanvasPanel;
class FSpriteSet;
class FStackPanel;
class FText;
class FUIElement;
class FUser;
class ZBWiiUIContext;

// One name a screen looks up.
struct ZBWiiScreenName {
    enum KIND : int32_t {
        KIND_OBJECT = 1,   // an object of the storage, by path
        KIND_ELEMENT = 2,  // a direct child of the element named in Within (FindChild)
        KIND_CELL = 3,     // a cell of the sprite set named in Within
        KIND_TEXT = 4,     // a text of the storage
    };
    KIND Kind;
    const char* Name;
    const char* ClassName;  // the class it must be of (or derive from); null for cells
    const char* Within;     // the layout or element searched, the sprite set of a cell
};

// A screen's table: the storage its names come from and the names in the
// order the screen looks them up.
struct ZBWiiScreenNames {
    const char* Screen;   // the screen's class
    const char* Storage;
    const ZBWiiScreenName* Names;
    int32_t Count;
};

class ZBWiiUIContextMessageParts {
public:
    enum BUTTON : uint32_t {
        BUTTON_OK = 0x1,
        BUTTON_CANCEL = 0x2,
        BUTTON_DATA_MANAGEMENT = 0x4,
    };
    enum CHANGE : uint32_t {
        CHANGE_ICON = 0x1,
        CHANGE_BUTTONS = 0x2,
        CHANGE_TEXT = 0x4,
    };
    // The element data indices of the buttons.
    enum INDEX : int32_t {
        INDEX_OK = 1,
        INDEX_CANCEL = 2,
        INDEX_DATA_MANAGEMENT = 4,
    };
    static constexpr float kBoxWidth = 420.0f;
    static constexpr float kBoxHeight = 268.0f;
    // The text's format: centred both ways, broken into lines at words.
    static constexpr uint32_t kTextFormat = 0x302;

    explicit ZBWiiUIContextMessageParts(uint32_t buttonMask);
    ~ZBWiiUIContextMessageParts();

    // The box's rectangle, 420 x 268 centred in an output of that size.
    static FRect StaticBoxRect(float outputWidth, float outputHeight);

    // Checks the loaded sprite set and layout against the table (the
    // screen's EndLoading: one error naming the storage and the first
    // missing name), adds the box panel to the screen's root panel at the
    // centred rectangle and sets up what was found: the brushes, the text's
    // look, the stack panel's row, the buttons with their element data, the
    // hover handlers and click, the screen's handler of "Click". Takes over
    // the references held in spriteSet and boxPanel (either may be null or
    // of another class). Returns 1 when everything of the table was found.
    int SetUp(ZBWiiUIContext* screen, const ZBWiiScreenNames& names, FSpriteSet* spriteSet, FCanvasPanel* boxPanel,
              FObject::HANDLER click);
    // Rebuilds what the change flags name (icon, buttons, text) and clears
    // them; nothing, and the flags stay, before SetUp.
    void Build();
    // Drops every reference; SetUp may run again.
    void Release();

    // The user of a click that the box may answer: the click's user, held by
    // the screen, its focus a button, holding no part; null otherwise.
    static FUser* StaticClickUser(ZBWiiUIContext* screen, void* arguments);
    // The element data index of the sender when it is one of this box's
    // buttons; 0 otherwise.
    int32_t ButtonIndex(FObject* sender) const;

    // Replaces the text (a copy; null: empty) and raises CHANGE_TEXT.
    void SetText(const wchar_t* text);
    // Takes the text (counted) as the message and raises CHANGE_TEXT.
    void SetText(FText* text);

    bool IsSetUp() const { return m_SetUp != 0; }
    // Everything of the table was found.
    bool IsWhole() const { return m_Whole != 0; }

    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    FCanvasPanel* GetBoxPanel() const { return m_pBoxPanel; }
    FStackPanel* GetStackPanel() const { return m_pStackPanel; }
    FCanvasPanel* GetOkPanel() const { return m_pOkPanel; }
    FCanvasPanel* GetCancelPanel() const { return m_pCancelPanel; }
    FButton* GetOkButton() const { return m_pOkButton; }
    FButton* GetCancelButton() const { return m_pCancelButton; }
    FButton* GetDataManagementButton() const { return m_pDataManagementButton; }
    FText* GetText() const { return m_pMessageText; }

    // The box's state, written directly by the screens that open it.
    int32_t m_IconNumber;
    uint32_t m_ButtonMask;
    uint32_t m_ChangeFlags;

    // Set by the error box before SetUp: the caption of its third button.
    FText* m_pDataManagementText;  // counted

private:
    // The element of the table entry's name in the element it names, of its class; null when missing.
    FUIElement* Find(const ZBWiiScreenName& entry) const;
    void SetUpButton(ZBWiiUIContext* screen, FButton* button, const char* cell, int32_t index, FObject::HANDLER click);
    // A new sprite brush of the box's set (outer: the element), white.
    void SetBrush(FUIElement* element, const char* cell);

    FSpriteSet* m_pSpriteSet;      // counted
    FCanvasPanel* m_pBoxPanel;     // counted
    FStackPanel* m_pStackPanel;    // counted
    FCanvasPanel* m_pOkPanel;      // counted
    FCanvasPanel* m_pCancelPanel;  // counted
    FButton* m_pOkButton;          // counted
    FButton* m_pCancelButton;      // counted
    FButton* m_pDataManagementButton;  // counted
    FUIElement* m_pIconLabel;      // counted
    FUIElement* m_pTextBlock;      // counted
    FText* m_pMessageText;         // counted
    int32_t m_SetUp;
    int32_t m_Whole;
};
