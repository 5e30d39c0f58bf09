/*
 * Pages a roster of friends six at a time and sends one slot's level to the friend that was
 * clicked. Init starts a loader job whose callback, EventJobDone, builds the controls;
 * InitParameter separately asks for the roster, so either may finish first. The roster's arrival
 * only marks the list for refresh, and Tick fills the page once the layout is built too. A click
 * leads through the message box to SendLevelYes and EventSendLevelDone, and the box's last answer
 * starts the outro. State (the display phase) and m_ListState (what the list waits for) together
 * decide which input is accepted, and both are set before a job is handed to the manager.
 */
#include "game/services/zbwiiuicontextbuddylist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/util.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/services/zbwiic24dialogs.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextBuddyList, ZBWiiUIContext)

namespace zbwiiuicontextbuddylist {
using Screen = ZBWiiUIContextBuddyList;
using Parts = ZBWiiUIContextMessageParts;
namespace Dialogs = ZBWiiC24Dialogs;
constexpr const char* kStorage = "UIEditor";
constexpr uint32_t kLabelFormat = 0x102;
// The font numbers are indices for ZBWiiGame::GetFont.
constexpr int kSmallFont = 0;
constexpr int kLargeFont = 2;
// The progress value of levels sent and the award it counts towards.
constexpr unsigned int kSentValue = 13;
constexpr int kSentAward = 19;
// The failure shown for a slot without a level: nothing could be sent.
constexpr int32_t kNothingToSend = -1;
// The most units of a friend's name that are passed on for the label and for the question.
constexpr int kNameUnits = 12;

using N = ZBWiiScreenName;
// The layout's names (in "UIEditor"), then the sprite set and its cells (in "UI").
enum NAME {
    NAME_PANEL,
    NAME_BOX,
    NAME_TITLE,
    NAME_NAME_LABEL,
    NAME_PAGE_LABEL,
    NAME_LEFT,
    NAME_RIGHT,
    NAME_CANCEL_PANEL,
    NAME_CANCEL,
    NAME_FRIEND0,
    // Follows the six friend buttons: NAME_FRIEND0 is 9, so this is 15, the row of the sprite set
    // in kNames. Rows before it belong to kTable, rows from it on to kCellTable.
    NAME_SPRITES = NAME_FRIEND0 + Screen::kPageSize,
};
// The rows must stay in the order of NAME, because Find and the check in EventJobDone index this
// array with those values. The six friend buttons must be adjacent, since they are reached as
// NAME_FRIEND0 + i.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "BuddyListCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "BuddyListBoxCanvasPanel", "FCanvasPanel", "BuddyListCanvasPanel"},
    {N::KIND_ELEMENT, "TitleLabel", "FLabel", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "NameLabel", "FLabel", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "PageNumberLabel", "FLabel", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowLeftButton", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowRightButton", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "CancelCanvasPanel", "FCanvasPanel", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "CancelButton", "FButton", "CancelCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy0Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy1Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy2Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy3Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy4Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_ELEMENT, "Buddy5Button", "FButton", "BuddyListBoxCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, "ListBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DefaultIcon0", nullptr, "UISpriteSet"},
};
// 22 rows: 15 for the layout, then the sprite set and its six cells.
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
const ZBWiiScreenNames kTable = {"ZBWiiUIContextBuddyList", kStorage, kNames, NAME_SPRITES};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextBuddyList", "UI", kNames + NAME_SPRITES, kCount - NAME_SPRITES};
// In the order of the TEXT enum: Init passes the names by index, and m_pTexts is read back with
// the same indices.
const ZBWiiScreenName kTexts[Screen::TEXT_COUNT] = {
    {N::KIND_TEXT, "UIBuddyListSelectText", "FText", nullptr},
    {N::KIND_TEXT, "UIBuddyListTitleText", "FText", nullptr},
    {N::KIND_TEXT, "UIBuddySendText", "FText", nullptr},
    {N::KIND_TEXT, "UIBuddyListInProgressText", "FText", nullptr},
    {N::KIND_TEXT, "UIBuddyListEmptyText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextBuddyList", "Intro", kTexts, Screen::TEXT_COUNT};

// Returns a new brush whose reference belongs to the caller, or null without a sprite set. Hand it
// to SetNewBrush, or keep it and release it later.
FSpriteBrush* SpriteBrush(FSpriteSet* sprites, const char* cell) {
    if (!sprites) return nullptr;
    return new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}

// The background brush of a control or a panel (null: none); the caller keeps its reference.
void SetBrush(FUIElement* element, FBrush* brush) {
    // An element is either a control or a panel here, so both casts are tried and the one that
    // fits takes the brush.
    if (FControl* control = FtCast<FControl>(element)) control->SetBackgroundBrush(brush);
    if (FPanel* panel = FtCast<FPanel>(element)) panel->SetBackgroundBrush(brush);
}

// For a brush made just for this element: the creation reference is dropped after the element has
// the brush. Do not use it for a shared brush such as m_pDefaultFace, whose reference the screen
// still needs.
void SetNewBrush(FUIElement* element, FBrush* brush) {
    SetBrush(element, brush);
    if (brush) brush->Release();
}

using ZBWiiC24Dialogs::SetLabelText;
using ZBWiiC24Dialogs::SetShown;

// Looks a row of kNames up below the given element and checks its class, so that callers may cast
// the result. A null parent, a missing child and a child of another class give null. The row's
// parent name is not consulted: the caller must pass the right parent.
FUIElement* Find(FUIElement* within, int name) {
    FUIElement* found = within ? within->FindChild(FName(kNames[name].Name)) : nullptr;
    FClass* wanted = FClass::StaticFindClass(kNames[name].ClassName);
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

// The label must not be null. A font the game does not have leaves the label's present font in
// place.
void StyleLabel(ZBWiiGame* game, FLabel* label, const FColorVec4& colour, int font) {
    label->SetTextFormat(kLabelFormat);
    label->TextColor = colour;
    // SetFont raises the control's font-changed notification.
    if (game && game->GetFont(font)) label->SetFont(game->GetFont(font));
}
}  // namespace zbwiiuicontextbuddylist

const ZBWiiScreenNames& ZBWiiUIContextBuddyList::StaticGetNames() { return zbwiiuicontextbuddylist::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextBuddyList::StaticGetCellNames() { return zbwiiuicontextbuddylist::kCellTable; }
const ZBWiiScreenNames& ZBWiiUIContextBuddyList::StaticGetTextNames() { return zbwiiuicontextbuddylist::kTextTable; }

// Slot and selected friend start at -1, meaning none; SendLevelYes checks the selection against
// the roster before using it.
ZBWiiUIContextBuddyList::ZBWiiUIContextBuddyList(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_ListState(LIST_IDLE),
      m_pSpriteSet(nullptr),
      m_Slot(-1),
      m_pPageNumberLabel(nullptr),
      m_pNameLabel(nullptr),
      m_pArrowLeftButton(nullptr),
      m_pArrowRightButton(nullptr),
      m_pFriendButtons{},
      m_pCancelButton(nullptr),
      m_pTexts{},
      m_pDefaultFace(nullptr),
      m_Page(0),
      m_SelectedFriend(-1),
      m_pLoadedPanel(nullptr) {
    m_Roster.reserve(8);
}

ZBWiiUIContextBuddyList::~ZBWiiUIContextBuddyList() { ReleaseAll(); }

// Runs from both Exit and the destructor, so it has to cope with pointers that were released
// before. A new counted member must be added here.
void ZBWiiUIContextBuddyList::ReleaseAll() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageNumberLabel);
    FtSafeRelease(m_pNameLabel);
    FtSafeRelease(m_pArrowLeftButton);
    FtSafeRelease(m_pArrowRightButton);
    for (FButton*& button : m_pFriendButtons) FtSafeRelease(button);
    FtSafeRelease(m_pCancelButton);
    for (FText*& text : m_pTexts) FtSafeRelease(text);
    FtSafeRelease(m_pDefaultFace);
    FtSafeRelease(m_pLoadedPanel);
}

// ---- loading and the build ------------------------------------------------------------------

int ZBWiiUIContextBuddyList::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextbuddylist;
    ZBWiiUIContext::Init(game);
    // Load takes plain names, so they are copied out of kTexts; the index of a name is the index
    // of its text in m_pTexts.
    const char* texts[TEXT_COUNT];
    for (int t = 0; t < TEXT_COUNT; t++) texts[t] = kTexts[t].Name;
    Dialogs::Load(this, "BuddyList", &m_pLoadedPanel, &m_pSpriteSet, texts, m_pTexts, TEXT_COUNT,
                  static_cast<HANDLER>(&ZBWiiUIContextBuddyList::EventJobDone));
    return 1;
}

void ZBWiiUIContextBuddyList::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextbuddylist;
    Dialogs::KeepLoaded(this, &m_pLoadedPanel, &m_pSpriteSet, m_pTexts, TEXT_COUNT);
    FUIElement* box = Find(m_pRootPanel, NAME_BOX);
    FUIElement* cancelPanel = Find(box, NAME_CANCEL_PANEL);
    // The cancel button is taken as the first child of its panel, not by name. An empty panel, or
    // a first child that is no button, gives null and fails the check below.
    FButton* cancel = cancelPanel && cancelPanel->GetChildCount() > 0 ? FtCast<FButton>(cancelPanel->GetChild(0)) : nullptr;
    const char* names[kCount];
    for (int i = 0; i < kCount; i++) names[i] = kNames[i].Name;
    // The texts may be missing: they show empty.
    const bool built = EndLoading(kStorage, names, kCount, [&](int i) -> bool {
        // Answers for one row of kNames whether the thing was found. The two object rows are told
        // apart by index: the sprite set and the root panel.
        switch (kNames[i].Kind) {
            case N::KIND_OBJECT: return i == NAME_SPRITES ? m_pSpriteSet != nullptr : m_pRootPanel != nullptr;
            // FindCell gives a negative index for a cell that the set lacks.
            case N::KIND_CELL: return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i].Name)) >= 0;
            default:
                // The box and the cancel button were resolved above in their own way; the other
                // elements are looked for below the box, the cancel panel among them.
                if (i == NAME_BOX) return box != nullptr;
                if (i == NAME_CANCEL) return cancel != nullptr;
                return Find(box, i) != nullptr;
        }
    });
    // Past this point the controls, the sprite set and its cells exist, which is why the build
    // below uses them without null checks. Returning here skips SetJobDone(1).
    if (!built) return;

    // 1. The root attached, enabled and not designing.
    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    // 2. The cancel frame and its button.
    SetNewBrush(cancelPanel, SpriteBrush(m_pSpriteSet, "DialogButton0"));
    SetNewBrush(cancel, SpriteBrush(m_pSpriteSet, "DialogButton2"));
    // The screen keeps its own reference to each control it will need later; ReleaseAll gives them
    // back.
    FtReplaceCounted(m_pCancelButton, cancel);
    ZBWiiUIElementData::StaticAttach(cancel, INDEX_CANCEL);
    // 3. The friends.
    for (int i = 0; i < kPageSize; i++) {
        FtReplaceCounted(m_pFriendButtons[i], FtCast<FButton>(Find(box, NAME_FRIEND0 + i)));
        // The attached index is how the handlers recognise a button. Friends get 0 to 5, so page *
        // 6 + index is the place in the roster; cancel and the arrows use 7 to 9, outside that
        // range.
        ZBWiiUIElementData::StaticAttach(m_pFriendButtons[i], i);
        // Hidden until UpdatePageIcons has a friend to put on the button.
        SetShown(m_pFriendButtons[i], false);
    }
    // 4. The arrows.
    FtReplaceCounted(m_pArrowLeftButton, FtCast<FButton>(Find(box, NAME_LEFT)));
    FtReplaceCounted(m_pArrowRightButton, FtCast<FButton>(Find(box, NAME_RIGHT)));
    SetNewBrush(m_pArrowLeftButton, SpriteBrush(m_pSpriteSet, "Arrows0"));
    SetNewBrush(m_pArrowRightButton, SpriteBrush(m_pSpriteSet, "Arrows1"));
    ZBWiiUIElementData::StaticAttach(m_pArrowLeftButton, INDEX_LEFT);
    ZBWiiUIElementData::StaticAttach(m_pArrowRightButton, INDEX_RIGHT);
    SetShown(m_pArrowLeftButton, false);
    SetShown(m_pArrowRightButton, false);
    // 5. The eight buttons' handlers.
    std::vector<FUIElement*> buttons(m_pFriendButtons, m_pFriendButtons + kPageSize);
    // The six friends are joined by the cancel button and the two arrows, nine in all, and share
    // one click handler; ButtonClick tells them apart by their attached index.
    buttons.push_back(cancel);
    buttons.push_back(m_pArrowLeftButton);
    buttons.push_back(m_pArrowRightButton);
    for (FUIElement* button : buttons) {
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextBuddyList::OnButtonClick));
    }
    // 6. The labels.
    FtReplaceCounted(m_pPageNumberLabel, FtCast<FLabel>(Find(box, NAME_PAGE_LABEL)));
    FtReplaceCounted(m_pNameLabel, FtCast<FLabel>(Find(box, NAME_NAME_LABEL)));
    StyleLabel(m_pGame, m_pPageNumberLabel, FColorVec4(1.0f, 1.0f, 1.0f, 1.0f), kLargeFont);
    StyleLabel(m_pGame, m_pNameLabel, FColorVec4(0.0f, 0.0f, 0.0f, 1.0f), kSmallFont);
    FLabel* title = FtCast<FLabel>(Find(box, NAME_TITLE));
    StyleLabel(m_pGame, title, FColorVec4(0.0f, 0.0f, 0.0f, 1.0f), kSmallFont);
    title->SetContent(m_pTexts[TEXT_TITLE]);
    SetShown(m_pPageNumberLabel, false);
    // 7. The box's background and the default face.
    SetNewBrush(box, SpriteBrush(m_pSpriteSet, "ListBox0"));
    // A default face from an earlier build is released first, or its reference would be lost.
    FtSafeRelease(m_pDefaultFace);
    // The creation reference stays with the member, so there is no Release here. The one brush is
    // shared by the friends without a Mii face of their own.
    m_pDefaultFace = SpriteBrush(m_pSpriteSet, "DefaultIcon0");
    // 8.
    SetJobDone(1);
}

void ZBWiiUIContextBuddyList::Exit() {
    // The panel is taken off display before the references to it and its controls are given up.
    ShowCanvasPanel(nullptr);
    ReleaseAll();
    m_Roster.clear();
    m_ListState = LIST_IDLE;
    ZBWiiUIContext::Exit();
}

// ---- the roster -----------------------------------------------------------------------------

void ZBWiiUIContextBuddyList::InitParameter(int slot) {
    using namespace zbwiiuicontextbuddylist;
    ZBWiiUIContext::InitParameter(slot);
    m_Slot = slot;
    // The name label is shown because it also carries the message for an empty roster. The arrows
    // and the page label stay hidden until the number of friends is known.
    SetShown(m_pNameLabel, true);
    SetShown(m_pArrowLeftButton, false);
    SetShown(m_pArrowRightButton, false);
    SetShown(m_pPageNumberLabel, false);
    m_Roster.clear();
    ZBWiiC24Manager* manager = Dialogs::Manager(m_pGame);
    if (!manager) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextBuddyList: the game has no message service; no roster\n");
        // With no manager no answer will come, so the list stays in the waiting state: the
        // buttons, cancel included, do nothing, while EventBack still closes the screen because it
        // does not look at the list state.
        m_ListState = LIST_READING;
        return;
    }
    ZBWiiC24Manager::Job* job =
        manager->CreateJob(this, static_cast<HANDLER>(&ZBWiiUIContextBuddyList::EventReceiveFriendListDone));
    if (!job) return;
    job->SetPart(new ZBWiiC24Manager::JobPartReceiveFriendInfos());
    // Set before ProcessJob: EventReceiveFriendListDone drops an outcome unless the list is
    // waiting, so a roster delivered at once would otherwise be lost.
    m_ListState = LIST_READING;
    manager->ProcessJob(job);
    // Gives up the reference from CreateJob, now that the manager has been handed the job.
    job->Release();
}

void ZBWiiUIContextBuddyList::EventReceiveFriendListDone(FObject*, void* arguments) {
    using namespace zbwiiuicontextbuddylist;
    // A roster that arrives after the screen was left (back works while it
    // is read) is dropped; one that arrives after a new opening replaces the
    // list rather than joining the new one.
    if (State == DISPLAY_HIDDEN || m_ListState != LIST_READING) return;
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgsFriendRoster*>(arguments);
    if (outcome && outcome->Result == 0) {
        m_Roster.assign(outcome->Friends.begin(), outcome->Friends.end());
        // Only marks the page for Tick. The layout may still be loading at this point, and
        // UpdatePageIcons needs its controls.
        m_ListState = LIST_REFRESH;
        return;
    }
    // An outcome without arguments counts as a failure with code 0.
    const int32_t result = outcome ? outcome->Result : kNothingToSend;
    const int32_t code = outcome ? outcome->ErrorCode : 0;
    // The list state is left at waiting, so the buttons behind the box stay dead; ConfirmError
    // then closes the screen.
    Dialogs::OpenBox(this, Parts::BUTTON_OK, Dialogs::ErrorText(m_pGame, result, code),
                     static_cast<HANDLER>(&ZBWiiUIContextBuddyList::ConfirmError), nullptr);
}

void ZBWiiUIContextBuddyList::UpdatePageIcons() {
    using namespace zbwiiuicontextbuddylist;
    const int32_t count = int32_t(m_Roster.size());
    // Rounds up: 12 friends give 17 / 6 = 2 pages, 13 give 18 / 6 = 3, and none give 5 / 6 = 0.
    const int32_t pages = (count + kPageSize - 1) / kPageSize;
    SetShown(m_pArrowLeftButton, m_Page != 0);
    // On the last page m_Page + 1 equals the number of pages and the right arrow goes. ButtonClick
    // relies on this, as it does not check the upper end itself.
    SetShown(m_pArrowRightButton, m_Page + 1 < pages);
    if (count == 0) {
        // The empty message takes the place of a friend's name. ButtonMouseLeave leaves the label
        // alone while the roster is empty so that the message stays.
        SetLabelText(m_pNameLabel, Dialogs::Chars(m_pTexts[TEXT_EMPTY]));
        SetShown(m_pNameLabel, true);
        for (FButton* button : m_pFriendButtons) SetShown(button, false);
        m_ListState = LIST_IDLE;
        return;
    }
    char line[32];
    // Pages count from 0 inside and from 1 on screen: the first page of 13 friends reads "1/3".
    std::snprintf(line, sizeof(line), "%d/%d", int(m_Page + 1), int(pages));
    // Widening character by character is enough, as the line holds only digits and a slash.
    SetLabelText(m_pPageNumberLabel, std::wstring(line, line + std::strlen(line)));
    SetShown(m_pPageNumberLabel, true);
    ZBWiiMiiManager* miis = m_pGame ? m_pGame->GetMiiManager() : nullptr;
    for (int i = 0; i < kPageSize; i++) {
        FButton* button = m_pFriendButtons[i];
        // With 13 friends, page 2 starts at 12: the first button shows friend 12 and the other
        // five, from 13 on, are hidden.
        const int32_t n = m_Page * kPageSize + i;
        if (!button) continue;
        if (n >= count) {
            SetShown(button, false);
            // The brush is cleared as well, so the hidden button does not hold on to the face of
            // the page before.
            button->SetBackgroundBrush(nullptr);
            continue;
        }
        // A negative index means that the console's database does not hold this Mii; a missing Mii
        // manager is treated the same way, and the friend gets the default face.
        const int32_t index = miis ? miis->GetDataIndex(m_Roster[n].MiiId, ZBWiiMiiManager::SOURCE_DATABASE) : -1;
        if (index >= 0) {
            ZBWiiMiiBrush* face = new (button, FName::NONE, FName::NONE, 0)
                ZBWiiMiiBrush(miis, index, ZBWiiMiiManager::SOURCE_DATABASE, kFaceSize, kFaceSize);
            if (face) face->InitTexture();
            // The button is to be the face's only owner, so the creation reference goes. The
            // default face below is set with SetBrush instead, because m_pDefaultFace keeps its
            // reference.
            SetNewBrush(button, face);
        } else {
            SetBrush(button, m_pDefaultFace);
        }
        SetShown(button, true);
    }
    // Opens the buttons to clicks again, after an arrival of the roster as well as after a change
    // of page.
    m_ListState = LIST_IDLE;
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextBuddyList::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextBuddyList::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    ZBWiiC24Dialogs::SetHints(m_pGame, ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextBuddyList::Tick(float dt) {
    using namespace zbwiiuicontextbuddylist;
    ZBWiiUIContext::Tick(dt);
    // Waits for whichever is later, the layout or the roster. UpdatePageIcons leaves the refresh
    // state, so this runs once per request.
    if (IsJobDone() && m_ListState == LIST_REFRESH) UpdatePageIcons();
    switch (State) {
        case DISPLAY_INTRO:
            // The screen counts as shown only when it is built, so handlers that check for
            // DISPLAY_SHOWN can rely on the controls.
            if (IsJobDone()) SetState(DISPLAY_SHOWN);
            break;
        // The outro takes two steps: this Tick or PreDraw moves to DISPLAY_OUTRO_DONE, and a later
        // Tick hides the screen and clears it.
        case DISPLAY_OUTRO: SetState(DISPLAY_OUTRO_DONE); break;
        case DISPLAY_OUTRO_DONE:
            // From here on a roster that arrives late is dropped by EventReceiveFriendListDone.
            SetState(DISPLAY_HIDDEN);
            if (m_pPageNumberLabel) m_pPageNumberLabel->SetContent(nullptr);
            if (m_pNameLabel) m_pNameLabel->SetContent(nullptr);
            for (FButton* button : m_pFriendButtons) {
                if (!button) continue;
                // Lets the faces go, so the next opening does not start with those of the last
                // roster.
                button->SetBackgroundBrush(nullptr);
                SetShown(button, false);
            }
            SetShown(m_pArrowLeftButton, false);
            SetShown(m_pArrowRightButton, false);
            // The next opening depends on these two resets, as InitParameter touches neither the
            // page nor the selection.
            m_Page = 0;
            m_SelectedFriend = -1;
            break;
        default: break;
    }
}

void ZBWiiUIContextBuddyList::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

void ZBWiiUIContextBuddyList::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    // A user who does not take part in this screen cannot close it; a call without a user is
    // accepted.
    if (user && !Users.Find(user->GetUserIndex()).IsValid()) return;
    PlayOutro();
}

// ---- pointer and clicks ---------------------------------------------------------------------

void ZBWiiUIContextBuddyList::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextbuddylist;
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(FtCast<FButton>(sender));
    const int32_t i = data ? data->GetUIElementIndex() : -1;
    // Cancel and the arrows, with indices 7 to 9, have no name to show, and neither does a button
    // without data.
    if (i < 0 || i >= kPageSize || !m_pNameLabel) return;
    const int32_t n = m_Page * kPageSize + i;
    if (n >= int32_t(m_Roster.size())) return;
    // The label stays locked to the end of the method, so its text and its visibility change
    // together.
    FLocked locked(m_pNameLabel);
    SetLabelText(m_pNameLabel, Dialogs::FromUnits(m_Roster[n].Name, kNameUnits));
    SetShown(m_pNameLabel, true);
}

void ZBWiiUIContextBuddyList::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
    // With an empty roster the label holds the "no friends" message, which must survive the
    // pointer leaving, say, the cancel button.
    if (m_Roster.empty() || !m_pNameLabel) return;
    FLocked locked(m_pNameLabel);
    m_pNameLabel->SetContent(nullptr);
    zbwiiuicontextbuddylist::SetShown(m_pNameLabel, false);
}

void ZBWiiUIContextBuddyList::OnButtonClick(FObject* sender, void* arguments) { ButtonClick(sender, arguments); }

void ZBWiiUIContextBuddyList::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextbuddylist;
    // Clicks are refused during the intro and outro, while a roster is read and while a level is
    // sent, so the roster and the selection cannot change under a running send.
    if (State != DISPLAY_SHOWN || m_ListState != LIST_IDLE) return;
    FButton* button = FtCast<FButton>(sender);
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = click ? click->User : nullptr;
    if (!button || (user && !Users.Find(user->GetUserIndex()).IsValid())) return;
    // A click that names a user counts only if this button has that user's focus.
    if (user && GetFocusElement(user) != button) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    if (index >= 0 && index < kPageSize) {
        // Index 2 on page 1 selects friend 1 * 6 + 2 = 8. The selection is kept for SendLevelYes,
        // which runs only after the box is answered.
        m_SelectedFriend = m_Page * kPageSize + index;
        if (m_SelectedFriend >= int32_t(m_Roster.size())) return;
        const std::wstring name = Dialogs::FromUnits(m_Roster[m_SelectedFriend].Name, kNameUnits);
        // Nothing is sent yet: OK leads to SendLevelYes, cancel to SendLevelNo.
        Dialogs::OpenBox(this, Parts::BUTTON_OK | Parts::BUTTON_CANCEL,
                         Dialogs::FillName(Dialogs::Chars(m_pTexts[TEXT_SELECT]), name, kQuestionRoom),
                         static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelYes),
                         static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelNo));
        return;
    }
    switch (index) {
        case INDEX_CANCEL: PlayOutro(); break;
        case INDEX_LEFT:
        case INDEX_RIGHT:
            m_ListState = LIST_REFRESH;
            // The lower end is clamped below; the upper end is kept by the right arrow being
            // hidden on the last page.
            m_Page += index == INDEX_LEFT ? -1 : 1;
            if (m_Page < 0) m_Page = 0;
            UpdatePageIcons();
            break;
        default: break;
    }
}

// ---- sending --------------------------------------------------------------------------------

void ZBWiiUIContextBuddyList::SendLevelYes(FObject*, void*) {
    using namespace zbwiiuicontextbuddylist;
    // Both answers are unsubscribed first, because the same box is opened again below with another
    // handler, and these two must not answer it.
    Dialogs::Unsubscribe(this, static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelYes),
                         static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelNo));
    ZBWiiUIContextMessage* box = Dialogs::MessageBox(m_pGame);
    if (box && box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
    const HANDLER confirm = static_cast<HANDLER>(&ZBWiiUIContextBuddyList::ConfirmLevelSend);
    ZBWiiC24Manager* manager = Dialogs::Manager(m_pGame);
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    // The slot's level and thumbnail, copied under the profile's lock.
    std::vector<uint8_t> level, thumbnail;
    if (profile) {
        // The level and thumbnail are copied so that the lock is held only for the copying, not
        // while the checksum is made and the message built. Without a profile the level stays
        // empty and the failure branch follows.
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(m_Slot);
        const int size = archive ? archive->Size() : 0;
        if (size > 0 && archive->GetData()) level.assign(archive->GetData(), archive->GetData() + size);
        if (const std::vector<uint8_t>* thumb = profile->GetThumbnail(m_Slot)) thumbnail = *thumb;
    }
    // Checked again here, since the selection was stored at the time of the click.
    const bool friendOk = m_SelectedFriend >= 0 && m_SelectedFriend < int32_t(m_Roster.size());
    ZBWiiC24Manager::Job* job =
        manager && friendOk && !level.empty()
            ? manager->CreateJob(this, static_cast<HANDLER>(&ZBWiiUIContextBuddyList::EventSendLevelDone))
            : nullptr;
    int attached = 0;
    if (job) {
        uint8_t address[256] = {};
        const uint64_t id = m_Roster[m_SelectedFriend].FriendId;
        // Writes the friend's id into the first eight bytes, highest byte first:
        // 0x0102030405060708 gives 01, 02 and so on to 08. The rest of the 256 bytes stays zero.
        for (int i = 0; i < 8; i++) address[i] = uint8_t(id >> (56 - 8 * i));
        char text[128];
        // The message text is the level's CRC-32 as a decimal number, at most ten digits.
        std::snprintf(text, sizeof(text), "%lu",
                      static_cast<unsigned long>(FtChecksumCRC32(level.data(), static_cast<unsigned long>(level.size()))));
        // A slot without a thumbnail still sends its level; the picture is then passed as null
        // with size 0.
        attached = job->SendMessage(kSubject, text, level.data(), level.size(), thumbnail.empty() ? nullptr : thumbnail.data(),
                                    thumbnail.size(), address);
    }
    if (!attached) {
        // Nothing goes out for a slot without a level (no receiver would
        // take the message) or when the message cannot be made: the send
        // has failed, and nothing is counted.
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextBuddyList: slot %d holds no level to send\n", m_Slot);
        // The job may be null here, when the manager, the friend or the level was lacking, or may
        // exist with a message that was refused.
        if (job) job->Release();
        Dialogs::OpenBox(this, Parts::BUTTON_OK, Dialogs::ErrorText(m_pGame, kNothingToSend, 0), confirm, nullptr);
        m_ListState = LIST_IDLE;
        return;
    }
    // Opened without buttons, so the player cannot answer while the level is on its way. The
    // confirm handler is already given here; EventSendLevelDone only adds the OK button.
    Dialogs::OpenBox(this, 0, Dialogs::Chars(m_pTexts[TEXT_SENDING]), confirm, nullptr);
    // Set before ProcessJob: an outcome delivered at once puts the list back to idle, and setting
    // it afterwards would leave the list stuck in sending.
    m_ListState = LIST_SENDING;
    manager->ProcessJob(job);
    job->Release();
}

void ZBWiiUIContextBuddyList::EventSendLevelDone(FObject*, void* arguments) {
    using namespace zbwiiuicontextbuddylist;
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgs*>(arguments);
    const int32_t result = outcome ? outcome->Result : kNothingToSend;
    const std::wstring text = result == 0 ? std::wstring(Dialogs::Chars(m_pTexts[TEXT_SENT]))
                                          : Dialogs::ErrorText(m_pGame, result, outcome ? outcome->ErrorCode : 0);
    // Changes the progress box in place. Its OK reaches ConfirmLevelSend, which SendLevelYes
    // subscribed, for success and failure alike.
    Dialogs::ChangeBox(m_pGame, Parts::BUTTON_OK, text);
    // Only a level that went out counts as sent.
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (result == 0 && profile) {
        {
            // The lock spans the read and the write, so no other holder of it can change the count
            // in between. It is released before the awards are checked.
            FLocked locked(profile->GetMutex());
            profile->SetVariousProgressValue(kSentValue, profile->GetVariousProgressValue(kSentValue) + 1);
        }
        if (ZBWiiAwards* awards = m_pGame->GetAwards()) awards->CheckCondition(kSentAward);
    }
    m_ListState = LIST_IDLE;
}

// ---- the box's answers ----------------------------------------------------------------------

void ZBWiiUIContextBuddyList::SendLevelNo(FObject*, void*) {
    // Closes only the question. The list is still idle, so the player can pick another friend.
    ZBWiiC24Dialogs::CloseBox(this, static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelYes),
                              static_cast<HANDLER>(&ZBWiiUIContextBuddyList::SendLevelNo));
}

void ZBWiiUIContextBuddyList::CloseAfterBox(HANDLER answer) {
    // Takes the handler that answered, so that it can be passed on to CloseBox; there is no second
    // one, as these boxes offer only OK.
    ZBWiiC24Dialogs::CloseBox(this, answer, nullptr);
    PlayOutro();
}

void ZBWiiUIContextBuddyList::ConfirmLevelSend(FObject*, void*) {
    CloseAfterBox(static_cast<HANDLER>(&ZBWiiUIContextBuddyList::ConfirmLevelSend));
}

void ZBWiiUIContextBuddyList::ConfirmError(FObject*, void*) {
    CloseAfterBox(static_cast<HANDLER>(&ZBWiiUIContextBuddyList::ConfirmError));
}
