/*
 * Lets a player pick an icon or a Mii from pages of eight buttons, for the active profile or for
 * the login board, depending on m_SelectMode. EventJobDone wires the loaded layout, InitParameter
 * sets the mode and the first page, and UpdatePageIcons turns page and slot into a source entry
 * and keeps its details in m_SlotInfo, which hovering and choosing read later. A click on an icon
 * leads through Ask, which hides this screen behind the message box. The handlers take themselves
 * off again with CloseBox, then ask once more, store or pass on the choice, or bring the screen
 * back.
 */
#include "game/ui/zbwiiuicontextselecticonmii.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/texture.h"
#include "engine/math/rect.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/services/zbwiimiibrush.h"
#include "game/ui/zbwiiiconreceiver.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSelectIconMii, ZBWiiUIContext)

namespace zbwiiuicontextselecticonmii {
constexpr uint32_t kScreenProfiles = 4;
constexpr uint32_t kScreenLogin = 12;
constexpr uint32_t kScreenMessage = 54;
constexpr uint32_t kScreenToolTip = 59;
// Centred horizontally and vertically.
constexpr uint32_t kLabelFormat = 0x102;
constexpr int kLargeFont = 2;
constexpr int kProfileCount = 5;

using N = ZBWiiScreenName;
// Positions in kNames. EventJobDone compares indices with these, so a row inserted in the table
// needs its counterpart here.
enum NAME {
    NAME_SPRITES,
    NAME_PANEL,
    NAME_CANCEL_PANEL,
    NAME_LEFT,
    NAME_RIGHT,
    NAME_TITLE_LABEL,
    NAME_NAME_LABEL,
    NAME_PAGE_LABEL,
    NAME_ICON0,
};
// This table is the checklist for the loading: objects have to be loaded, elements have to be in
// the panel with the class given, and cells have to be in the sprite set. The counts come from
// sizeof, so an added row is checked without further changes, and the screen is not built if it is
// missing.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_OBJECT, "MenuSelectIconMiiCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "CancelCanvasPanel", "FCanvasPanel", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowLeftButton", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowRightButton", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "TitleLabel", "FLabel", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "NameLabel", "FLabel", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "PageNumberLabel", "FLabel", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon0Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon1Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon2Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon3Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon4Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon5Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon6Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_ELEMENT, "Icon7Button", "FButton", "MenuSelectIconMiiCanvasPanel"},
    {N::KIND_CELL, "MessageBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows1", nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextSelectIconMii", "UI", kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};
enum TEXT { TEXT_TITLE, TEXT_SELECT, TEXT_WARNING, TEXT_DEFAULT };
// These are not part of the check in EventJobDone, so a missing text does not stop the screen.
// Init spells out the same names again, and the two places have to be kept in step.
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UISelectIconTitleLabelText", "FText", nullptr},
    {N::KIND_TEXT, "UISelectIconSelectText", "FText", nullptr},
    {N::KIND_TEXT, "UISelectIconMiiWarningText", "FText", nullptr},
    {N::KIND_TEXT, "UISelectIconMiiUseDefaultDataText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextSelectIconMii", "Intro", kTexts,
                                     int32_t(sizeof(kTexts) / sizeof(kTexts[0]))};

// The caller owns the reference of the brush returned, which suits SetBrush, and gets null without
// a sprite set.
FSpriteBrush* SpriteBrush(FSpriteSet* sprites, const char* cell) {
    if (!sprites) return nullptr;
    return new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}

// The background brush of a control or a panel; the caller's reference is handed over.
void SetBrush(FUIElement* element, FBrush* brush) {
    // Controls and panels have separate setters, so both casts are tried. The brush is released
    // even when the element is neither, so a freshly made one can be passed straight in.
    if (FControl* control = FtCast<FControl>(element)) control->SetBackgroundBrush(brush);
    if (FPanel* panel = FtCast<FPanel>(element)) panel->SetBackgroundBrush(brush);
    if (brush) brush->Release();
}

// Calls SetVisibility only on a change, so repeated page updates do not touch elements that are
// already right.
void SetShown(FUIElement* element, bool shown) {
    if (!element) return;
    const int32_t wanted = shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
    if (element->Visibility != wanted) element->SetVisibility(wanted);
}

ZBWiiToolTips* ToolTips(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

// Gives -1 when the event names no user.
int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}
}  // namespace zbwiiuicontextselecticonmii

const ZBWiiScreenNames& ZBWiiUIContextSelectIconMii::StaticGetNames() { return zbwiiuicontextselecticonmii::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextSelectIconMii::StaticGetTextNames() {
    return zbwiiuicontextselecticonmii::kTextTable;
}

ZBWiiUIContextSelectIconMii::ZBWiiUIContextSelectIconMii(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_SelectMode(MODE_PROFILE),
      m_pSpriteSet(nullptr),
      m_pCanvasPanel(nullptr),
      m_pTitleText(nullptr),
      m_pSelectText(nullptr),
      m_pWarningText(nullptr),
      m_pUseDefaultText(nullptr),
      m_pNameLabel(nullptr),
      m_pPageNumberLabel(nullptr),
      m_pArrowLeftButton(nullptr),
      m_pArrowRightButton(nullptr),
      m_Page(0),
      m_SelectedSlot(-1) {
    RaiseUIContextFlags(FLAG_OVERLAY);
}

// Exit runs here even if it ran before, so it has to stand being called on a screen that is
// already emptied.
ZBWiiUIContextSelectIconMii::~ZBWiiUIContextSelectIconMii() { Exit(); }

ZBWiiMiiManager* ZBWiiUIContextSelectIconMii::Manager() const { return m_pGame ? m_pGame->GetMiiManager() : nullptr; }

// Null without a game, and also when the screen under that number is not a message box; Ask and
// CloseBox both allow for that.
ZBWiiUIContextMessage* ZBWiiUIContextSelectIconMii::MessageBox() const {
    return m_pGame ? FtCast<ZBWiiUIContextMessage>(
                         m_pGame->GetUIContext(zbwiiuicontextselecticonmii::kScreenMessage))
                   : nullptr;
}

int ZBWiiUIContextSelectIconMii::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    // Memory and construction are separate steps so that a failed allocation skips the root panel.
    // The root is a canvas of this screen's own, in which EventJobDone places the loaded layout.
    if (void* memory = FCanvasPanel::operator new(0, this, FName::NONE, FName::NONE, 0)) {
        FCanvasPanel* root = ::new (memory) FCanvasPanel(this);
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        root->Release();
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // With no job there will be no callback, so it is called directly. It finds its slots empty,
    // reports the names as missing and ends the loading, and Init still returns 1.
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    // The addresses of the members are what the loader fills in, cast to FObject** without any
    // check of the class. EventJobDone sorts out wrong ones before the members are used.
    job->LoadResource("UI", "MenuSelectIconMiiCanvasPanel", reinterpret_cast<FObject**>(&m_pCanvasPanel));
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadText(FName("Intro"), FName("UISelectIconTitleLabelText"), reinterpret_cast<FObject**>(&m_pTitleText));
    job->LoadText(FName("Intro"), FName("UISelectIconSelectText"), reinterpret_cast<FObject**>(&m_pSelectText));
    job->LoadText(FName("Intro"), FName("UISelectIconMiiWarningText"), reinterpret_cast<FObject**>(&m_pWarningText));
    job->LoadText(FName("Intro"), FName("UISelectIconMiiUseDefaultDataText"),
                  reinterpret_cast<FObject**>(&m_pUseDefaultText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextSelectIconMii::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextselecticonmii;
    // What came in under the right name but with another class is let go first, so the code below
    // can trust the declared types and test for null only.
    FtKeepOfClass(m_pCanvasPanel);
    FtKeepOfClass(m_pSpriteSet);
    FtKeepOfClass(m_pTitleText);
    FtKeepOfClass(m_pSelectText);
    FtKeepOfClass(m_pWarningText);
    FtKeepOfClass(m_pUseDefaultText);
    // The layout and the sprite set are needed; a missing text shows empty.
    FCanvasPanel* panel = m_pCanvasPanel;
    auto find = [panel](const char* name) { return panel ? panel->FindChild(FName(name)) : nullptr; };
    FUIElement* cancelPanel = find(kNames[NAME_CANCEL_PANEL].Name);
    // The cancel button is reached by position, as the first child of its panel, and not by a
    // name. GetCancelButton takes the same way, so a change in the layout's order affects both.
    FUIElement* cancel = cancelPanel && cancelPanel->GetChildCount() > 0 ? cancelPanel->GetChild(0) : nullptr;
    // EndLoading wants a plain array of names while kNames holds whole records, so the names are
    // copied out. The array is static because its address leaves the lambda.
    const bool built = EndLoading("UI", [] {
        static const char* names[sizeof(kNames) / sizeof(kNames[0])];
        for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); i++) names[i] = kNames[i].Name;
        return names;
    }(), int(sizeof(kNames) / sizeof(kNames[0])), [&](int i) {
        const ZBWiiScreenName& entry = kNames[i];
        switch (entry.Kind) {
            // The table has just two objects, so whatever is not the sprite set is the layout
            // panel.
            case N::KIND_OBJECT: return i == NAME_SPRITES ? m_pSpriteSet != nullptr : panel != nullptr;
            case N::KIND_CELL: return m_pSpriteSet && m_pSpriteSet->FindCell(FName(entry.Name)) >= 0;
            case N::KIND_ELEMENT: {
                FUIElement* element = find(entry.Name);
                // A class that cannot be found by its name counts as a missing element, the same
                // as an element of another class.
                FClass* wanted = FClass::StaticFindClass(entry.ClassName);
                if (!element || !wanted || !element->IsKindOf(wanted)) return false;
                // The cancel button is the first child of its panel.
                return i != NAME_CANCEL_PANEL || FtCast<FButton>(cancel) != nullptr;
            }
            default: return false;
        }
    });
    // From here on the elements and cells in the table are known to be there, which is why panel,
    // cancel and the labels are used without null checks. The texts may still be null.
    if (!built) return;

    panel->SetContext(this);
    panel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    panel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    float outputWidth = float(Width), outputHeight = float(Height);
    // Without a viewport the screen's own size stands in for the output size.
    if (FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr) {
        outputWidth = float(viewport->GetOutputWidth());
        outputHeight = float(viewport->GetOutputHeight());
    }
    const float width = panel->Width.Value, height = panel->Height.Value;
    // Centres the panel. On an output of 640 by 480 a panel of 500 by 400 gets left 70 and top 40,
    // so its rectangle runs from (70, 40) to (570, 440).
    const float left = (outputWidth - width) / 2.0f, top = (outputHeight - height) / 2.0f;
    if (m_pRootPanel) m_pRootPanel->AddPanelElement(FRect(left, top, left + width, top + height), panel);

    SetBrush(cancelPanel, SpriteBrush(m_pSpriteSet, "DialogButton0"));
    SetBrush(cancel, SpriteBrush(m_pSpriteSet, "DialogButton2"));
    // The attached index is how ButtonClick and ButtonMouseEnter recognise a button; both ignore
    // one without this data.
    ZBWiiUIElementData::StaticAttach(cancel, INDEX_CANCEL);
    // The arrows and two of the labels are kept as counted members since UpdatePageIcons and the
    // pointer handlers use them later. The title label is only looked up here, as its text is set
    // once.
    FtReplaceCounted(m_pArrowLeftButton, FtCast<FButton>(find("ArrowLeftButton")));
    FtReplaceCounted(m_pArrowRightButton, FtCast<FButton>(find("ArrowRightButton")));
    SetBrush(m_pArrowLeftButton, SpriteBrush(m_pSpriteSet, "Arrows0"));
    SetBrush(m_pArrowRightButton, SpriteBrush(m_pSpriteSet, "Arrows1"));
    ZBWiiUIElementData::StaticAttach(m_pArrowLeftButton, INDEX_LEFT);
    ZBWiiUIElementData::StaticAttach(m_pArrowRightButton, INDEX_RIGHT);

    FtReplaceCounted(m_pNameLabel, FtCast<FLabel>(find("NameLabel")));
    FtReplaceCounted(m_pPageNumberLabel, FtCast<FLabel>(find("PageNumberLabel")));
    for (FLabel* label : {FtCast<FLabel>(find("TitleLabel")), m_pNameLabel, m_pPageNumberLabel}) {
        label->SetTextFormat(kLabelFormat);
        label->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        // SetFont raises the control's font-changed notification.
        if (m_pGame && m_pGame->GetFont(kLargeFont)) label->SetFont(m_pGame->GetFont(kLargeFont));
    }
    FtCast<FLabel>(find("TitleLabel"))->SetContent(m_pTitleText);

    // Eight icon slots, cancel and the two arrows make 11. The INDEX_ values serve as positions in
    // this array, so they have to follow the slots and stay below 11.
    FUIElement* buttons[11] = {};
    for (int s = 0; s < kSlotCount; s++) {
        buttons[s] = GetIconButton(s);
        ZBWiiUIElementData::StaticAttach(buttons[s], s);
    }
    buttons[INDEX_CANCEL] = cancel;
    buttons[INDEX_LEFT] = m_pArrowLeftButton;
    buttons[INDEX_RIGHT] = m_pArrowRightButton;
    for (FUIElement* button : buttons) {
        // Binds the hover events; the click needs its own handler, added next.
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::OnButtonClick));
    }
    SetBrush(panel, SpriteBrush(m_pSpriteSet, "MessageBox0"));
}

void ZBWiiUIContextSelectIconMii::Exit() {
    ZBWiiUIContext::Exit();
    // The layout can outlive this screen if something else still holds a reference, so its pointer
    // back to the screen is cleared while the member is still there to reach it.
    if (m_pCanvasPanel) m_pCanvasPanel->SetContext(nullptr);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pCanvasPanel);
    FtSafeRelease(m_pTitleText);
    FtSafeRelease(m_pSelectText);
    FtSafeRelease(m_pWarningText);
    FtSafeRelease(m_pUseDefaultText);
    FtSafeRelease(m_pNameLabel);
    FtSafeRelease(m_pPageNumberLabel);
    FtSafeRelease(m_pArrowLeftButton);
    FtSafeRelease(m_pArrowRightButton);
}

// Looks the button up by name on each call. An index outside the slots, a layout that is not
// loaded and a child of another class all give null.
FButton* ZBWiiUIContextSelectIconMii::GetIconButton(int slot) const {
    if (!m_pCanvasPanel || slot < 0 || slot >= kSlotCount) return nullptr;
    char name[16];
    std::snprintf(name, sizeof(name), "Icon%dButton", slot);
    return FtCast<FButton>(m_pCanvasPanel->FindChild(FName(name)));
}

// Gives null until the layout is loaded, or if the first child is not a button.
FButton* ZBWiiUIContextSelectIconMii::GetCancelButton() const {
    FUIElement* panel = m_pCanvasPanel ? m_pCanvasPanel->FindChild(FName("CancelCanvasPanel")) : nullptr;
    return panel && panel->GetChildCount() > 0 ? FtCast<FButton>(panel->GetChild(0))
                                               : nullptr;
}

// ---- pages ---------------------------------------------------------------------------------

int32_t ZBWiiUIContextSelectIconMii::GetTotal() const {
    ZBWiiMiiManager* manager = Manager();
    // Without a manager the total is 0. UpdatePageIcons relies on this: it uses the manager
    // unchecked for entries below the total.
    if (!manager) return 0;
    const int32_t w = manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_DATABASE);
    const int32_t c = manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_DEFAULT);
    const int32_t t = manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_ICONS);
    // Profiles are offered the icons followed by the database, so 10 icons and 3 database entries
    // make 13. Multiplayer offers the database alone, or the defaults if that is empty: 3 and 6
    // give 3, while 0 and 6 give 6. Another mode offers nothing.
    if (m_SelectMode == MODE_PROFILE) return t + w;
    if (m_SelectMode == MODE_MULTIPLAYER) return w > 0 ? w : c;
    return 0;
}

// Divides rounding up: with eight slots, 13 entries give (13 + 7) / 8 = 2 pages, 16 also give 2,
// and 17 give 3. The result is at least 1, which the clamping in UpdatePageIcons needs.
int32_t ZBWiiUIContextSelectIconMii::GetPageCount() const {
    // With nothing to offer there is still the one empty page.
    const int32_t pages = (GetTotal() + kSlotCount - 1) / kSlotCount;
    return pages > 0 ? pages : 1;
}

// Copies up to count units, stopping early at a zero, so a name that fills its whole array needs
// no terminator. Null units give an empty text. The caller owns the reference returned and
// releases it after SetContent.
FText* ZBWiiUIContextSelectIconMii::StaticMakeText(const uint16_t* units, int count) {
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    if (!text) return nullptr;
    std::wstring value;
    for (int i = 0; units && i < count && units[i]; i++) value.push_back(wchar_t(units[i]));
    static_cast<FString&>(*text) = value.c_str();
    return text;
}

// Rebuilds the whole page from m_SelectMode and m_Page: page number, arrows, the eight buttons and
// m_SlotInfo. It has to run after any change to either value.
void ZBWiiUIContextSelectIconMii::UpdatePageIcons() {
    using namespace zbwiiuicontextselecticonmii;
    // Cleared first, so that a slot left empty on this page does not keep the name and ID from the
    // page before.
    for (auto& info : m_SlotInfo) info = ZBWiiMiiManager::AdditionalInfo();
    ZBWiiMiiManager* manager = Manager();
    const int32_t w = manager ? manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_DATABASE) : 0;
    const int32_t c = manager ? manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_DEFAULT) : 0;
    const int32_t t = manager ? manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_ICONS) : 0;
    const int32_t total = GetTotal();
    const int32_t pages = GetPageCount();
    // The number of entries may have shrunk since the page was set. As there is at least one page,
    // the result lies between 0 and pages - 1.
    if (m_Page >= pages) m_Page = pages - 1;
    if (m_Page < 0) m_Page = 0;
    if (m_pPageNumberLabel) {
        char line[32];
        // Pages count from 0 inside and from 1 on the label, so the first of two reads 1/2.
        std::snprintf(line, sizeof(line), "%d/%d", int(m_Page + 1), int(pages));
        // The array starts as zeros and at most 31 units are copied, so the last one stays as the
        // terminator.
        uint16_t units[32] = {};
        for (int i = 0; line[i] && i < 31; i++) units[i] = uint16_t(line[i]);
        FText* text = StaticMakeText(units, 32);
        m_pPageNumberLabel->SetContent(text);
        if (text) text->Release();
    }
    // The arrows are hidden at the two ends, and ButtonClick refuses a hidden arrow; together this
    // keeps paging within the range.
    SetShown(m_pArrowLeftButton, m_Page != 0);
    SetShown(m_pArrowRightButton, m_Page != pages - 1);
    for (int s = 0; s < kSlotCount; s++) {
        FButton* button = GetIconButton(s);
        // Position in the whole list across pages: with eight slots, slot 2 on page 1 is entry 10.
        const int32_t n = m_Page * kSlotCount + s;
        // These starting values mean an empty slot, and they remain for positions at or past the
        // total.
        int32_t source = 0, index = -1;
        if (n < total) {
            // The icons come first, in the order GetTotal adds them up. With 10 icons and 3
            // database entries, page 1 has icons 8 and 9 in slots 0 and 1, database positions 0 to
            // 2 in slots 2 to 4, and nothing in slots 5 to 7.
            if (m_SelectMode == MODE_PROFILE) {
                if (n < t) {
                    source = ZBWiiMiiManager::SOURCE_ICONS;
                    index = n;
                } else {
                    source = ZBWiiMiiManager::SOURCE_DATABASE;
                    // The position in the list is not the index of the data, so it is converted. A
                    // negative result makes the slot empty, just like a position past the end.
                    index = manager->ConvertToDataIndex(n - t, ZBWiiMiiManager::SOURCE_DATABASE);
                }
            } else if (n < w) {
                source = ZBWiiMiiManager::SOURCE_DATABASE;
                index = manager->ConvertToDataIndex(n, ZBWiiMiiManager::SOURCE_DATABASE);
            } else if (n < w + c) {
                // GetTotal counts the defaults only when the database is empty, so w is 0 whenever
                // this branch is reached and the index equals n.
                source = ZBWiiMiiManager::SOURCE_DEFAULT;
                index = n - w;
            }
        }
        if (!button) continue;
        // An unused button is hidden and also loses its brush and content, so nothing of the
        // previous page is left on it.
        if (source == 0 || index < 0) {
            SetShown(button, false);
            button->SetBackgroundBrush(nullptr);
            button->SetContent(nullptr);
            continue;
        }
        // An icon arrives as a texture and is shown whole through an image brush; without a
        // texture the brush covers an area of size 0. Miis use a brush of their own, which is told
        // to set up its texture before it goes onto the button.
        if (source == ZBWiiMiiManager::SOURCE_ICONS) {
            void* icon = nullptr;
            manager->CreateIcon(&icon, int32_t(kIconSize), int32_t(kIconSize), index, source);
            FTexture* texture = static_cast<FTexture*>(icon);
            FImageBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0)
                FImageBrush(texture, 0, 0, texture ? int32_t(texture->GetWidth()) : 0,
                            texture ? int32_t(texture->GetHeight()) : 0, FVector4(1.0f, 1.0f, 1.0f, 1.0f));
            SetBrush(button, brush);
        } else {
            ZBWiiMiiBrush* brush = new (button, FName::NONE, FName::NONE, 0)
                ZBWiiMiiBrush(manager, index, source, kIconSize, kIconSize);
            if (brush) brush->InitTexture();
            SetBrush(button, brush);
        }
        // Kept for later: the hover name, the warning and the ID that gets stored are all read
        // from here, not from the manager again.
        manager->GetAdditionalInfo(index, source, &m_SlotInfo[s]);
        SetShown(button, true);
    }
}

// ---- showing -------------------------------------------------------------------------------

void ZBWiiUIContextSelectIconMii::InitParameter(int mode) {
    ZBWiiUIContext::InitParameter(mode);
    // The mode has to be set before the update, since both the total and the source of each slot
    // depend on it. Each opening starts on the first page.
    m_SelectMode = mode;
    m_Page = 0;
    UpdatePageIcons();
}

void ZBWiiUIContextSelectIconMii::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextSelectIconMii::PlayOutro() {
    using namespace zbwiiuicontextselecticonmii;
    ZBWiiToolTips* tips = ToolTips(m_pGame);
    if (tips) {
        // A tip may be open for each of the joined players, so it is switched off for all of them
        // and not just for the one who closed the screen.
        for (auto it = Users.Begin(); it.IsValid(); ++it) {
            if (it->Value) tips->Enable(it->Value->GetUserIndex(), 0);
        }
        // The hint mask is cleared only when the screen was opened for multiplayer; in profile
        // mode it is left as it is.
        if (m_SelectMode == MODE_MULTIPLAYER) tips->SetButtonHintMask(0);
    }
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextSelectIconMii::Tick(float dt) {
    using namespace zbwiiuicontextselecticonmii;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            // The intro holds here until the loading has ended, so the screen takes no click or
            // back input before its buttons are wired.
            if (!IsJobDone()) break;
            ZBWiiMiiManager* manager = Manager();
            const int32_t miis = manager ? manager->GetSourceDataCount(ZBWiiMiiManager::SOURCE_DATABASE) : 0;
            // With no Mii in the database the page shows the defaults, and the players are told so
            // first. Ask hides this screen and UseDefaultDataOK shows it again.
            if (m_SelectMode == MODE_MULTIPLAYER && miis == 0) {
                Ask(ZBWiiUIContextMessageParts::BUTTON_OK, m_pUseDefaultText,
                    static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::UseDefaultDataOK), nullptr);
            }
            // Set even while the notice is up: the screen is then ready behind the box and takes
            // input as soon as the box has gone.
            SetState(DISPLAY_SHOWN);
            break;
        }
        // One step per call, so the state after the outro lasts until the next tick. PreDraw may
        // already have taken the first step.
        case DISPLAY_OUTRO: SetState(DISPLAY_OUTRO_DONE); break;
        case DISPLAY_OUTRO_DONE: SetState(DISPLAY_HIDDEN); break;
        default: break;
    }
}

void ZBWiiUIContextSelectIconMii::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

// ---- input ---------------------------------------------------------------------------------

void ZBWiiUIContextSelectIconMii::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    // A player who has not joined cannot close the screen, but an event that names no user is let
    // through.
    if (user && !Users.Find(user->GetUserIndex()).IsValid()) return;
    ZBWiiUIContextMessage* box = MessageBox();
    // While the message box is in the window, the back input is left to it; closing this screen
    // then would leave its question without an owner.
    if (box && box->IsInWindow()) return;
    PlayOutro();
}

void ZBWiiUIContextSelectIconMii::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextselecticonmii;
    FButton* button = FtCast<FButton>(sender);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    if (!data) return;
    const int32_t index = data->GetUIElementIndex();
    // Only the icon slots have a name to show. An empty slot has cleared details and gives an
    // empty text.
    if (index >= 0 && index < kSlotCount && m_pNameLabel) {
        FText* name = StaticMakeText(m_SlotInfo[index].Name, ZBWiiMiiManager::NAME_UNITS);
        m_pNameLabel->SetContent(name);
        if (name) name->Release();
    }
    // The range takes in the slots, cancel and both arrows, so they all show tips.
    if (index >= 0 && index <= INDEX_RIGHT) {
        if (ZBWiiToolTips* tips = ToolTips(m_pGame)) {
            const int32_t player = PlayerOf(arguments);
            tips->SetToolTipText(button->ToolTipHead, button->ToolTipText, player);
            tips->Enable(player, 1);
        }
    }
    StartUIHoverFX(button);
}

void ZBWiiUIContextSelectIconMii::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextselecticonmii;
    if (State != DISPLAY_SHOWN) return;
    FButton* button = FtCast<FButton>(sender);
    if (!button) return;
    if (m_pNameLabel) {
        // An empty text takes the name's place, and the hover effect and tip begun by
        // ButtonMouseEnter end below.
        FText* empty = StaticMakeText(nullptr, 0);
        m_pNameLabel->SetContent(empty);
        if (empty) empty->Release();
    }
    if (ZBWiiToolTips* tips = ToolTips(m_pGame)) tips->Enable(PlayerOf(arguments), 0);
    StopUIHoverFX(button);
}

void ZBWiiUIContextSelectIconMii::OnButtonClick(FObject* sender, void* arguments) { ButtonClick(sender, arguments); }

void ZBWiiUIContextSelectIconMii::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextselecticonmii;
    if (State != DISPLAY_SHOWN) return;
    FButton* button = FtCast<FButton>(sender);
    const auto* args = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = args ? args->User : nullptr;
    // The click has to come from a player who has joined.
    if (!button || !user || !Users.Find(user->GetUserIndex()).IsValid()) return;
    // The button also has to be the one that this player has in focus, so a click that arrives for
    // another button does nothing.
    if (GetFocusElement(user) != button) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    if (!data) return;
    const int32_t index = data->GetUIElementIndex();
    if (index >= 0 && index < kSlotCount) {
        // The handlers of the message box are not told which icon was meant, so the slot is
        // remembered here for SelectMiiYes and WriteMiiData.
        m_SelectedSlot = index;
        Ask(ZBWiiUIContextMessageParts::BUTTON_OK | ZBWiiUIContextMessageParts::BUTTON_CANCEL, m_pSelectText,
            static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiYes),
            static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiCancel));
        return;
    }
    if (index == INDEX_CANCEL) {
        PlayOutro();
        return;
    }
    if (index != INDEX_LEFT && index != INDEX_RIGHT) return;
    FButton* arrow = index == INDEX_LEFT ? m_pArrowLeftButton : m_pArrowRightButton;
    // A second turn within the repeat interval is ignored.
    if (!arrow || !arrow->IsVisible() || GetTimer(1) > 0.0f) return;
    // Timer 1 blocks both arrows until it has run down, so a quick double click turns one page.
    SetTimer(1, m_RepeatInterval);
    // The visibility test above means there is a page in this direction, and UpdatePageIcons
    // clamps the value as well.
    m_Page += index == INDEX_LEFT ? -1 : 1;
    UpdatePageIcons();
}

// ---- the message box -----------------------------------------------------------------------

void ZBWiiUIContextSelectIconMii::Ask(uint32_t buttons, FText* text, HANDLER ok, HANDLER cancel) {
    // Puts a question into the shared message box. The handlers added here stay on the box until
    // CloseBox is called with the same pair; left behind, they would answer the next question too.
    ZBWiiUIContextMessage* box = MessageBox();
    // Returning before the visible flag is touched keeps this screen drawn when there is no box to
    // stand in front of it.
    if (!box) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextSelectIconMii: the game has no message box; nothing asked\n");
        return;
    }
    box->m_Parts.m_ButtonMask = buttons;
    // The new mask is marked as a change so that the box can tell its buttons have to be set up
    // again.
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    box->SetMessageText(text ? static_cast<const wchar_t*>(*text) : L"");
    // Events are found by name, and a negative ID means that the box has no such event; the
    // handler is then not added.
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->AddEventHandler(okEvent, this, ok);
    if (cancel && cancelEvent >= 0) box->AddEventHandler(cancelEvent, this, cancel);
    // The box stands in front: this screen is not drawn while it does.
    UIContextFlags &= ~uint32_t(FLAG_VISIBLE);
    if (m_pGame) m_pGame->NextUIContext(0, zbwiiuicontextselecticonmii::kScreenMessage, 0);
}

// Undoes the handlers of an Ask, so it has to get the same ones. It does not make this screen
// visible again: the caller does that, or goes on with another question.
void ZBWiiUIContextSelectIconMii::CloseBox(HANDLER ok, HANDLER cancel) {
    ZBWiiUIContextMessage* box = MessageBox();
    if (!box) return;
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->RemoveEventHandler(okEvent, this, ok);
    if (cancel && cancelEvent >= 0) box->RemoveEventHandler(cancelEvent, this, cancel);
    // A box that is not standing open, for instance because it is already closing, does not have
    // its outro started again.
    if (box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextSelectIconMii::SelectMiiYes(FObject*, void*) {
    // Comes first because the warning below uses the same box again: the old pair has to be off
    // before new handlers are added.
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiYes),
             static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiCancel));
    if (m_SelectedSlot < 0 || m_SelectedSlot >= kSlotCount) return;
    const ZBWiiMiiManager::AdditionalInfo& info = m_SlotInfo[m_SelectedSlot];
    if (m_SelectMode == MODE_PROFILE) {
        // A choice from the library needs a second confirmation, and nothing is stored before
        // SelectTrueMiiWarningOK. Other choices are written at once.
        if (info.FromLibrary) {
            Ask(ZBWiiUIContextMessageParts::BUTTON_OK, m_pWarningText,
                static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectTrueMiiWarningOK), nullptr);
        } else {
            WriteMiiData();
        }
        return;
    }
    if (m_SelectMode != MODE_MULTIPLAYER) return;
    // Makes a new brush from the stored ID, separate from the one on the button. If the ID is in
    // neither the database nor the defaults, the default at index 0 is used.
    ZBWiiMiiBrush* brush = GetRandomMiiIcon(0, nullptr, info.CreateID);
    ZBWiiIconReceiver* login =
        m_pGame ? ZBWiiIconReceiver::StaticOf(m_pGame->GetUIContext(zbwiiuicontextselecticonmii::kScreenLogin)) : nullptr;
    if (login) {
        login->SetSelectedIconBrush(brush, info.CreateID);
    } else {
        FtLogf(FTextDevice::FORMAT_DEV, L"ZBWiiUIContextSelectIconMii: no login board takes the Mii\n");
    }
    // Our reference is given up after the login screen has had the chance to take its own.
    if (brush) brush->Release();
    // Ask lowered this flag; it is raised again so that the outro runs on a visible screen.
    RaiseUIContextFlags(FLAG_VISIBLE);
    PlayOutro();
}

// The player goes back to the same page. The remembered slot stays set, but the next click
// replaces it before it is read again.
void ZBWiiUIContextSelectIconMii::SelectMiiCancel(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiYes),
             static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectMiiCancel));
    RaiseUIContextFlags(FLAG_VISIBLE);
}

// The warning was asked without a cancel handler, so the same empty one is passed here.
void ZBWiiUIContextSelectIconMii::SelectTrueMiiWarningOK(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::SelectTrueMiiWarningOK), nullptr);
    WriteMiiData();
}

// Nothing is chosen here: the page already holds the defaults, so showing the screen again is
// enough.
void ZBWiiUIContextSelectIconMii::UseDefaultDataOK(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSelectIconMii::UseDefaultDataOK), nullptr);
    RaiseUIContextFlags(FLAG_VISIBLE);
}

void ZBWiiUIContextSelectIconMii::WriteMiiData() {
    using namespace zbwiiuicontextselecticonmii;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (profile && m_SelectedSlot >= 0 && m_SelectedSlot < kSlotCount) {
        profile->SetMiiID(m_SlotInfo[m_SelectedSlot].CreateID);
        // The profile screen is set up again with this profile's index after the ID has changed,
        // so that it can show the new choice.
        if (ZBWiiUIContext* selection = m_pGame->GetUIContext(kScreenProfiles)) {
            selection->InitParameter(profile->GetIndex());
        }
        ZBWiiBanner* banner = m_pGame->GetBanner();
        // Without a banner the check counts as valid, so just the active profile is saved and no
        // banner file is made.
        const int check = banner ? banner->CheckBannerFile() : ZBWiiBanner::CHECK_VALID;
        // With no banner file, the profiles in all five places that hold one are saved, not just
        // the active one. With a valid file or any other result the active profile alone is saved.
        if (check == ZBWiiBanner::CHECK_NO_FILE) {
            for (int i = 0; i < kProfileCount; i++) {
                if (ZBWiiProfile* each = m_pGame->GetProfile(i)) each->Save(nullptr, nullptr);
            }
        } else {
            // A banner written anew still needs the profile that holds the choice.
            profile->Save(nullptr, nullptr);
        }
        // Any result but valid leads to a new banner file, made after the saves above. So a valid
        // file means one save and no banner, and a missing file means up to five saves and then
        // the banner.
        if (banner && check != ZBWiiBanner::CHECK_VALID) banner->CreateBannerFile();
    }
    // Reached even if there was no profile or slot to write, so the screen does not stay hidden
    // behind a closed box.
    RaiseUIContextFlags(FLAG_VISIBLE);
    PlayOutro();
}

// Nothing here is random: it makes a brush for the given ID, or else for the default at
// defaultIndex. The caller owns the reference and gets null without a manager.
ZBWiiMiiBrush* ZBWiiUIContextSelectIconMii::GetRandomMiiIcon(int32_t defaultIndex, uint8_t* outId, const uint8_t* id) {
    ZBWiiMiiManager* manager = Manager();
    if (!manager) return nullptr;
    // A negative index means the ID is not in that source. An ID that is found among the icons
    // skips both lookups and gets the default brush, as does a null ID.
    if (id && manager->GetDataIndex(id, ZBWiiMiiManager::SOURCE_ICONS) < 0) {
        const int32_t database = manager->GetDataIndex(id, ZBWiiMiiManager::SOURCE_DATABASE);
        const int32_t fallback = manager->GetDataIndex(id, ZBWiiMiiManager::SOURCE_DEFAULT);
        // The database is tried before the defaults, so it wins when both hold the ID.
        if (database >= 0) {
            return new (nullptr, FName::NONE, FName::NONE, 0)
                ZBWiiMiiBrush(manager, database, ZBWiiMiiManager::SOURCE_DATABASE, kIconSize, kIconSize);
        }
        if (fallback >= 0) {
            return new (nullptr, FName::NONE, FName::NONE, 0)
                ZBWiiMiiBrush(manager, fallback, ZBWiiMiiManager::SOURCE_DEFAULT, kIconSize, kIconSize);
        }
    }
    ZBWiiMiiBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0)
        ZBWiiMiiBrush(manager, defaultIndex, ZBWiiMiiManager::SOURCE_DEFAULT, kIconSize, kIconSize);
    ZBWiiMiiManager::AdditionalInfo info;
    manager->GetAdditionalInfo(defaultIndex, ZBWiiMiiManager::SOURCE_DEFAULT, &info);
    // Only this last way fills outId, which needs room for 8 bytes; the two returns above leave it
    // as it was.
    if (outId) std::memcpy(outId, info.CreateID, 8);
    return brush;
}
