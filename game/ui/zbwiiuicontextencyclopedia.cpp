/*
 * Shows the catalogue of parts as pages of rows, each with an icon and a name button, and lets a
 * user pick a part or go back to the pause screen. Init works out the page count and starts a
 * background load; EventJobDone then builds the element tree and the rows, and PlayIntro fills
 * them through SetPage. A click or Back only notes the next screen in m_NextUIContext and starts
 * the outro. PreDraw and Tick then move State along until OutroDone opens that screen. The numbers
 * attached to the buttons tie it together: ButtonClick reads from them which row, arrow or back
 * button was meant.
 */
#include "game/ui/zbwiiuicontextencyclopedia.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiidemonstration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextEncyclopedia, ZBWiiUIContext)

namespace zbwiiuicontextencyclopedia {
constexpr uint32_t kScreenId = 53;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenPause = 11;
constexpr uint32_t kScreenPartHelp = 60;
constexpr uint32_t kScreenToolTip = 59;
// The names: left-aligned and centred vertically; the page label: centred.
constexpr uint32_t kNameFormat = 0x108;
constexpr uint32_t kPageFormat = 0x102;
constexpr int kMediumFont = 1;
constexpr int kLargeFont = 2;
constexpr const char* kWidePanel = "Encyclopedia169CanvasPanel";

using N = ZBWiiScreenName;
// Indices into kNames, so both must keep the same order. The table has five icon and five name
// entries, which puts NAME_ICON1 at 3, NAME_NAME1 at 8 and NAME_PAGE_UP at 13; another kRowCount
// needs as many entries there. The cells must stay last, because EventJobDone takes everything
// from NAME_BOX_CELL on for a cell.
enum NAME {
    NAME_SPRITES,
    NAME_PANEL,
    NAME_BOX,
    NAME_ICON1,
    NAME_NAME1 = NAME_ICON1 + ZBWiiUIContextEncyclopedia::kRowCount,
    NAME_PAGE_UP = NAME_NAME1 + ZBWiiUIContextEncyclopedia::kRowCount,
    NAME_PAGE_DOWN,
    NAME_PAGE_LABEL,
    NAME_CANCEL_PANEL,
    NAME_CANCEL,
    NAME_BOX_CELL,
    NAME_ARROW_BACK_CELL,
    NAME_ARROW_ON_CELL,
    NAME_CANCEL_PANEL_CELL,
    NAME_CANCEL_CELL,
};
// Each entry gives its kind, name, class and the parent or sprite set it is found in. Cells have
// no class, so Find must not be called for them.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_OBJECT, "EncyclopediaCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "EncyclopediaBoxCanvasPanel", "FCanvasPanel", "EncyclopediaCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaIcon1Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaIcon2Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaIcon3Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaIcon4Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaIcon5Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaName1Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaName2Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaName3Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaName4Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "EncyclopediaName5Button", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "PageUpButton", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "PageDownButton", "FButton", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "PageNumberLabel", "FLabel", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MBCancelCanvasPanel", "FCanvasPanel", "EncyclopediaBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MBCancelButton", "FButton", "MBCancelCanvasPanel"},
    {N::KIND_CELL, "TestBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
};
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
const ZBWiiScreenNames kTable = {"ZBWiiUIContextEncyclopedia", "UI", kNames, kCount};
const ZBWiiScreenName kPartsNames[] = {
    {N::KIND_OBJECT, "PartsSpriteSet", "FSpriteSet", nullptr},
};
// The part icons come from a storage of their own, hence a second table beside the "UI" one.
const ZBWiiScreenNames kPartsTable = {"ZBWiiUIContextEncyclopedia", "PartsSpriteSet", kPartsNames, 1};

// The element of the table's entry when it is a direct child of within and
// of the entry's class.
FUIElement* Find(FUIElement* within, int name) {
    FUIElement* found = within ? within->FindChild(FName(kNames[name].Name)) : nullptr;
    // The class is looked up by its name; if it is not found, the element counts as missing.
    FClass* wanted = FClass::StaticFindClass(kNames[name].ClassName);
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

// A white sprite brush of the set's cell made with outer as its outer
// object; one reference for the caller (null without a set).
FSpriteBrush* MakeBrush(FObject* outer, FSpriteSet* sprites, const char* cell) {
    if (!sprites) return nullptr;
    return new (outer, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}

// The cell's brush as the element's background (the element its outer object).
void SetBrush(FUIElement* element, FSpriteSet* sprites, const char* cell) {
    FSpriteBrush* brush = element ? MakeBrush(element, sprites, cell) : nullptr;
    // Without an element or a sprite set the old background stays as it is.
    if (!brush) return;
    // Controls and panels each have their own background setter, so both casts are tried.
    if (FControl* control = FtCast<FControl>(element)) control->SetBackgroundBrush(brush);
    if (FPanel* panel = FtCast<FPanel>(element)) panel->SetBackgroundBrush(brush);
    brush->Release();
}

// A new text reading the string; one reference for the caller.
FText* MakeText(const char* value) {
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    if (!text) return nullptr;
    wchar_t wide[128] = {};
    // At most 127 characters are copied, so the last element of the zeroed buffer always ends the
    // string. The cast to unsigned char keeps bytes above 127 from being widened as negative
    // numbers.
    for (int i = 0; value && value[i] && i < 127; i++) wide[i] = wchar_t(static_cast<unsigned char>(value[i]));
    static_cast<FString&>(*text) = wide;
    return text;
}

// The content as the control's content: the given text, or an empty one.
void SetText(FContentControl* control, FText* text) {
    if (!control) return;
    // A given text stays the caller's to release; only the empty one made below is released here.
    if (text) {
        control->SetContent(text);
        return;
    }
    FText* empty = MakeText("");
    control->SetContent(empty);
    if (empty) empty->Release();
}

// Sets the control's font from the game's table, with the control's
// font-changed notification.
void SetGameFont(FControl* control, ZBWiiGame* game, int index) {
    if (control && game && game->GetFont(index)) control->SetFont(game->GetFont(index));
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

// The layout for the game's UI camera: the "169" one above 4/3.
const char* LayoutOf(ZBWiiGame* game) {
    // Without a game or a camera the standard layout is used.
    FCamera* camera = game ? game->GetUICamera() : nullptr;
    const bool wide = camera && ZBWiiUIContextEncyclopedia::StaticIsWideLayout(camera->GetAspect());
    return wide ? kWidePanel : kNames[NAME_PANEL].Name;
}
}  // namespace zbwiiuicontextencyclopedia

const ZBWiiScreenNames& ZBWiiUIContextEncyclopedia::StaticGetNames() { return zbwiiuicontextencyclopedia::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextEncyclopedia::StaticGetPartsNames() {
    return zbwiiuicontextencyclopedia::kPartsTable;
}

// Rounds up and never gives less than 1, so that "1/1" can be shown for an empty catalogue and the
// last page index is never negative. With five rows, 5 entries give 1 page, 6 give 2 and 11 give
// (11 + 4) / 5 = 3.
int32_t ZBWiiUIContextEncyclopedia::StaticPageCount(int32_t entries) {
    if (entries <= kRowCount) return 1;
    return (entries + kRowCount - 1) / kRowCount;
}

// The comparison is strict: a camera of exactly 4:3 keeps the standard layout, while 16:9 (about
// 1.78) takes the wide one.
bool ZBWiiUIContextEncyclopedia::StaticIsWideLayout(float aspect) { return aspect > 4.0f / 3.0f; }

ZBWiiUIContextEncyclopedia::ZBWiiUIContextEncyclopedia(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480), m_Rows(FMEM_HEAP_DEFAULT) {
    m_Rows.SetGrow(8);
}

ZBWiiUIContextEncyclopedia::~ZBWiiUIContextEncyclopedia() {
    ReleaseRows();
    FtSafeRelease(m_pPartsSpriteSet);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageNumberLabel);
    FtSafeRelease(m_pLoadedPanel);
}

void ZBWiiUIContextEncyclopedia::ReleaseRows() {
    // Gives back the two references each row took in EventJobDone. Rows have to be removed through
    // here, as emptying the array comes only after the releases.
    for (int i = 0; i < m_Rows.GetCount(); i++) {
        FtSafeRelease(m_Rows[i].Icon);
        FtSafeRelease(m_Rows[i].Name);
    }
    m_Rows.Empty(0);
}

// ---- the catalogue ------------------------------------------------------------------------

int32_t ZBWiiUIContextEncyclopedia::GetEntryCount() const {
    // Read from the game on each call, so it is 0 while there is no game or catalogue.
    const ZBWiiPartsInfo* catalogue = m_pGame ? m_pGame->GetPartsInfo() : nullptr;
    return catalogue ? catalogue->GetPartDescriptionCount() : 0;
}

FClass* ZBWiiUIContextEncyclopedia::GetEntryClass(int32_t position) const {
    const ZBWiiPartsInfo* catalogue = m_pGame ? m_pGame->GetPartsInfo() : nullptr;
    // Positions count from 0. SetPage and ButtonClick use the same position for the class and the
    // description, so the two must run in parallel.
    return catalogue ? catalogue->GetClass(position) : nullptr;
}

const ZBWiiPartDescription* ZBWiiUIContextEncyclopedia::GetEntryDescription(int32_t position) const {
    const ZBWiiPartsInfo* catalogue = m_pGame ? m_pGame->GetPartsInfo() : nullptr;
    return catalogue ? catalogue->GetDescription(position) : nullptr;
}

// ---- loading -------------------------------------------------------------------------------

int ZBWiiUIContextEncyclopedia::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextencyclopedia;
    // GetEntryCount reads m_pGame, so the base's Init has to come before the page count is worked
    // out.
    ZBWiiUIContext::Init(game);
    ReleaseRows();
    m_Rows.Empty(kRowCount + 1);
    m_PageCount = StaticPageCount(GetEntryCount());
    // The page survives from an earlier showing, and the catalogue may have become shorter: page 4
    // with 3 pages becomes page 2.
    if (m_Page >= m_PageCount) m_Page = m_PageCount - 1;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job the handler is run directly, so this case passes through the same checks as a
    // finished load.
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    // The job gets the addresses of the three members, which EventJobDone reads once the load has
    // ended.
    job->LoadResource("UI", LayoutOf(game), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource("UI", kNames[NAME_SPRITES].Name, reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadResource("PartsSpriteSet", kPartsNames[0].Name, reinterpret_cast<FObject**>(&m_pPartsSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextEncyclopedia::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextencyclopedia;
    // The members were filled through FObject** casts, which check nothing, so their class has to
    // be settled here before they are used as their declared types.
    FtKeepOfClass(m_pLoadedPanel);
    FtKeepOfClass(m_pSpriteSet);
    FtKeepOfClass(m_pPartsSpriteSet);
    FCanvasPanel* panel = m_pLoadedPanel;
    // The member is cleared before the panel is released, so that Exit and the destructor do not
    // release it again. From here on the tree is reached through m_pRootPanel.
    m_pLoadedPanel = nullptr;
    if (panel) {
        ShowCanvasPanel(panel);
        panel->Release();
    }
    // Without the parts' icons the screen is not built.
    if (!m_pPartsSpriteSet) {
        EndLoading(kPartsTable.Storage, &kPartsNames[0].Name, 1, [](int) { return false; });
        return;
    }
    // Find gives null for a null parent, so a missing root or box also leaves the elements below
    // it null, and the checks passed to EndLoading notice each of them.
    FUIElement* box = Find(m_pRootPanel, NAME_BOX);
    FUIElement* cancelPanel = Find(box, NAME_CANCEL_PANEL);
    // The back button is the first child of its panel.
    FButton* back =
        cancelPanel && cancelPanel->GetChildCount() > 0 ? FtCast<FButton>(cancelPanel->GetChild(0)) : nullptr;
    const char* names[kCount];
    for (int i = 0; i < kCount; i++) names[i] = kNames[i].Name;
    // The names are copied so that this one can be replaced by the layout really requested, which
    // is the wide one on a wide camera.
    names[NAME_PANEL] = LayoutOf(m_pGame);
    const bool built = EndLoading(kTable.Storage, names, kCount, [&](int i) -> bool {
        switch (i) {
            case NAME_SPRITES: return m_pSpriteSet != nullptr;
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BOX: return box != nullptr;
            case NAME_CANCEL_PANEL: return cancelPanel != nullptr;
            // The back button was taken by its place in the panel and not by its name, so the
            // pointer itself is tested.
            case NAME_CANCEL: return back != nullptr;
            default:
                if (i >= NAME_BOX_CELL) return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i].Name)) >= 0;
                return Find(box, i) != nullptr;
        }
    });
    // The code below uses the box, the back button and the results of Find without null tests, so
    // it relies on every entry having been found.
    if (!built) return;

    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    SetBrush(box, m_pSpriteSet, kNames[NAME_BOX_CELL].Name);

    for (int row = 0; row < kRowCount; row++) {
        Row record;
        FtReplaceCounted(record.Icon, FtCast<FButton>(Find(box, NAME_ICON1 + row)));
        FtReplaceCounted(record.Name, FtCast<FButton>(Find(box, NAME_NAME1 + row)));
        // The icon keeps its row number for good; what the row currently stands for is in m_Value,
        // which SetPage rewrites.
        ZBWiiUIElementData::StaticAttach(record.Icon, row);
        record.Icon->AddEventHandler(FButtonBase::EventIDClick, this,
                                     static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::ButtonClick));
        // The name has no row number until the first SetPage gives it one; ButtonClick does
        // nothing for -1.
        ZBWiiUIElementData::StaticAttach(record.Name, -1);
        record.Name->SetTextFormat(kNameFormat);
        record.Name->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        SetGameFont(record.Name, m_pGame, kMediumFont);
        BindButtonEvents(record.Name);
        record.Name->AddEventHandler(FButtonBase::EventIDClick, this,
                                     static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::ButtonClick));
        // The record's two references pass to the array with this copy, and ReleaseRows gives them
        // back.
        m_Rows.PushBack(record);
    }

    struct Arrow {
        int Name;
        int32_t Index;
        int Cell;
    };
    // Page up leads to the higher page number and page down to the lower one, as ButtonClick turns
    // by +1 and -1 for them.
    for (const Arrow& arrow : {Arrow{NAME_PAGE_UP, kPageUpIndex, NAME_ARROW_ON_CELL},
                               Arrow{NAME_PAGE_DOWN, kPageDownIndex, NAME_ARROW_BACK_CELL}}) {
        FButton* button = FtCast<FButton>(Find(box, arrow.Name));
        ZBWiiUIElementData::StaticAttach(button, arrow.Index);
        SetBrush(button, m_pSpriteSet, kNames[arrow.Cell].Name);
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::ButtonClick));
    }

    FtReplaceCounted(m_pPageNumberLabel, FtCast<FLabel>(Find(box, NAME_PAGE_LABEL)));
    m_pPageNumberLabel->SetTextFormat(kPageFormat);
    m_pPageNumberLabel->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    SetGameFont(m_pPageNumberLabel, m_pGame, kLargeFont);

    SetBrush(cancelPanel, m_pSpriteSet, kNames[NAME_CANCEL_PANEL_CELL].Name);
    SetBrush(back, m_pSpriteSet, kNames[NAME_CANCEL_CELL].Name);
    ZBWiiUIElementData::StaticAttach(back, kBackIndex);
    BindButtonEvents(back);
    back->AddEventHandler(FButtonBase::EventIDClick, this,
                          static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::ButtonClick));
    // Comes last, since EventBack takes the screen for usable once IsJobDone is true.
    SetJobDone(1);
}

void ZBWiiUIContextEncyclopedia::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    // The parameter is the screen to open after the outro, until a click or Back puts another in
    // its place.
    m_NextUIContext = uint32_t(parameter);
}

void ZBWiiUIContextEncyclopedia::Exit() {
    ZBWiiUIContext::Exit();
    // m_Page is left alone, so a later Init of this object starts at the page last seen.
    ReleaseRows();
    FtSafeRelease(m_pPartsSpriteSet);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageNumberLabel);
    FtSafeRelease(m_pLoadedPanel);
}

// ---- the pages --------------------------------------------------------------------------------

void ZBWiiUIContextEncyclopedia::SetPage(int32_t page) {
    using namespace zbwiiuicontextencyclopedia;
    // Every row is cleared first and only then are the page's entries filled in, so a short last
    // page shows no leftovers. A cleared row has the value 0, for which ButtonClick chooses
    // nothing, and no hover events.
    for (int row = 0; row < m_Rows.GetCount(); row++) {
        Row& record = m_Rows[row];
        record.Icon->SetContent(nullptr);
        record.Icon->SetBackgroundBrush(nullptr);
        UnbindButtonEvents(record.Icon);
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(record.Icon)) data->m_Value = 0;
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(record.Name)) {
            data->m_Value = 0;
            data->SetUIElementIndex(row);
        }
        UnbindButtonEvents(record.Name);
        SetText(record.Name, nullptr);
    }
    // The page is not checked here: callers must pass 0 to m_PageCount - 1, which the limit in
    // Init and the wrapping in TurnPage ensure.
    m_Page = page;
    const int32_t count = GetEntryCount();
    const int32_t first = kRowCount * page;
    // Stops at the end of the catalogue, of the page or of the rows built. With five rows and 12
    // entries, page 2 starts at 10 and fills rows 0 and 1, leaving 2 to 4 empty; without any rows
    // nothing is touched.
    for (int32_t entry = first; entry < count && entry < first + kRowCount && entry - first < m_Rows.GetCount();
         entry++) {
        Row& record = m_Rows[entry - first];
        // The row stands for the entry's position, counted from 1.
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(record.Icon)) data->m_Value = entry + 1;
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(record.Name)) {
            data->m_Value = entry + 1;
            data->m_Flags = ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
        const ZBWiiPartDescription* description = GetEntryDescription(entry);
        // An entry without a description or icon keeps the empty background but can still be
        // chosen.
        if (description && description->PartIcon.GetCount() > 0) {
            const ZBWiiPartDescription::Icon& icon = description->PartIcon[0];
            char cell[128];
            // The cell's name is the icon's name with its value appended, so "Gear" with value 3
            // would look for "Gear3".
            std::snprintf(cell, sizeof(cell), "%s%d", static_cast<const char*>(icon.IconName), int(icon.Value));
            if (FSpriteBrush* brush = MakeBrush(this, m_pPartsSpriteSet, cell)) {
                record.Icon->SetBackgroundBrush(brush);
                brush->Release();
            }
        }
        // Counts on across the pages: with five rows, the first row of page 1 gets 6.
        record.Icon->TabIndex = entry + 1;
        BindButtonEvents(record.Icon);
        BindButtonEvents(record.Name);
        SetText(record.Name, description ? description->PartName : nullptr);
    }
    if (m_pPageNumberLabel) {
        char line[16];
        std::snprintf(line, sizeof(line), "%d/%d", int(page + 1), int(m_PageCount));
        FText* text = MakeText(line);
        m_pPageNumberLabel->SetContent(text);
        if (text) text->Release();
    }
}

void ZBWiiUIContextEncyclopedia::TurnPage(int32_t step) {
    // The modulo below needs at least one page.
    const int32_t pages = m_PageCount > 0 ? m_PageCount : 1;
    // Wraps at both ends; adding the page count first keeps a step back from page 0 from going
    // negative. With 3 pages, page 0 and step -1 give 2 % 3 = 2, and page 2 and step 1 give 6 % 3
    // = 0.
    SetPage(std::abs(m_Page + step + pages) % pages);
}

// ---- showing and closing ------------------------------------------------------------------

void ZBWiiUIContextEncyclopedia::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    // Steering turns pages only between intro and outro. PlayOutro must remove the handler with
    // the same name, object and method.
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->AddEventHandler(FName("Steer"), this, static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::OnSteer));
    }
    // EventJobDone builds the rows empty; this is where they first get their content.
    SetPage(m_Page);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextEncyclopedia::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("Steer"), this, static_cast<HANDLER>(&ZBWiiUIContextEncyclopedia::OnSteer));
    }
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextEncyclopedia::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // There is no animation to wait for: one PreDraw ends the intro or the outro. Clicks and Back
    // are ignored until State is DISPLAY_SHOWN.
    if (State == DISPLAY_INTRO) {
        if (ZBWiiToolTips* tips = zbwiiuicontextencyclopedia::ToolTipsOf(m_pGame)) {
            tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
        }
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextEncyclopedia::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    // The next screen is opened from Tick and not during drawing. OutroDone leaves this state, so
    // it runs once for each outro.
    if (State == DISPLAY_OUTRO_DONE) OutroDone();
}

void ZBWiiUIContextEncyclopedia::OutroDone() {
    using namespace zbwiiuicontextencyclopedia;
    if (m_NextUIContext == kScreenPause) {
        // The two screens are tested separately, so the pause screen still opens when the other
        // one cannot.
        if (CanOpenScreen(kScreenScroll)) m_pGame->NextUIContext(0, kScreenScroll, 0);
        if (CanOpenScreen(kScreenPause)) m_pGame->NextUIContext(kScreenId, kScreenPause, 0);
    } else if (m_NextUIContext == kScreenPartHelp && m_pChosenPartClass) {
        // The level is loaded before the part help opens, and the remote starts after both. A
        // failed load is only logged; the help opens all the same.
        if (!ZBWiiDemonstration::StaticLoadLevel(m_pGame, m_pChosenPartClass)) {
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"ZBWiiUIContextEncyclopedia: the part class \"%hs\" has no demonstration level path.\n",
                   static_cast<const char*>(m_pChosenPartClass->GetName()));
        }
        // The part help hears which screen chose the part.
        if (CanOpenScreen(kScreenPartHelp)) m_pGame->NextUIContext(kScreenPause, kScreenPartHelp, int(kScreenId));
        ZBWiiDemonstration::StaticStartRemote(m_pGame, m_pChosenPartClass);
    }
    // Set even when neither branch applied, as Tick would otherwise call this again on every tick.
    SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextEncyclopedia::Render(FScene* scene) { ZBWiiUIContext::Render(scene); }

void ZBWiiUIContextEncyclopedia::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextEncyclopedia::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// ---- input ------------------------------------------------------------------------------

void ZBWiiUIContextEncyclopedia::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextEncyclopedia::EventBack(FObject*, FInputMap::EventArgs*) {
    using namespace zbwiiuicontextencyclopedia;
    // Refused while the pause screen cannot open, since the outro would otherwise hide this screen
    // with nothing to follow it.
    if (!IsJobDone() || State != DISPLAY_SHOWN || !CanOpenScreen(kScreenPause)) return;
    m_NextUIContext = kScreenPause;
    PlayOutro();
}

void ZBWiiUIContextEncyclopedia::OnSteer(FObject* sender, void* arguments) {
    EventHandleDPad(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

void ZBWiiUIContextEncyclopedia::EventHandleDPad(FObject*, FInputMap::EventArgs* arguments) {
    if (!arguments) return;
    // Any other steer value is ignored.
    if (arguments->IntValue == kSteerForwards) {
        TurnPage(1);
    } else if (arguments->IntValue == kSteerBackwards) {
        TurnPage(-1);
    }
}

void ZBWiiUIContextEncyclopedia::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextencyclopedia;
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = click ? click->User : nullptr;
    if (!user) return;
    auto held = Users.Find(user->GetUserIndex());
    // Only a user this screen holds under that index may act; a different user object with the
    // same index is turned away.
    if (!held.IsValid() || held->Value != user) return;
    // The button is the one the user has in focus; the sender is not looked at.
    FButton* button = FtCast<FButton>(GetFocusElement(user));
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (!data) return;
    const int32_t index = data->GetUIElementIndex();
    // Row numbers take 0 to kRowCount - 1, so the indices of the arrows and the back button must
    // lie outside that range.
    if (index >= 0 && index < kRowCount) {
        // An empty row, or a position the catalogue no longer has, chooses nothing.
        FClass* chosen = data->m_Value > 0 ? GetEntryClass(data->m_Value - 1) : nullptr;
        if (!chosen || !CanOpenScreen(kScreenPartHelp)) return;
        m_NextUIContext = kScreenPartHelp;
        // Kept for OutroDone, which needs the class only after the outro has ended.
        m_pChosenPartClass = chosen;
        PlayOutro();
    } else if (index == kPageUpIndex) {
        TurnPage(1);
    } else if (index == kPageDownIndex) {
        TurnPage(-1);
    } else if (index == kBackIndex) {
        if (!CanOpenScreen(kScreenPause)) return;
        m_NextUIContext = kScreenPause;
        PlayOutro();
    }
}

void ZBWiiUIContextEncyclopedia::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextencyclopedia;
    // The class is tested first because the cast below does not check it.
    if (State != DISPLAY_SHOWN || !sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    FUIElement* element = static_cast<FUIElement*>(sender);
    FButton* button = FtCast<FButton>(element);
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    // -1 stands for an element without data, so none of the three special indices may be -1.
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    // Rows skip the tool tip and get only the hover effect. A match also means that button is not
    // null, as the index can only come from its data.
    if (index == kPageUpIndex || index == kPageDownIndex || index == kBackIndex) {
        const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
        if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
            tips->SetToolTipText(button->ToolTipHead, button->ToolTipText, player);
            tips->Enable(player, 1);
        }
    }
    StartUIHoverFX(element);
}
