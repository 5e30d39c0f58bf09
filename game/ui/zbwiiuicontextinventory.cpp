/*
 * Shows one player's parts as a column of up to eight slot buttons and lets that player take a
 * part into the level. Init makes only an empty root panel; InitPartMenu then loads the player's
 * layout in the background, and EventJobDone checks it, puts it into the root and fills the slots.
 * PlayIntro places the column and asks for a rebuild, which Tick carries out through
 * UpdatePartMenu. A click reads the slot number stored on the focused button, spawns that part and
 * closes the menu. The inventory, the column and the user's colour may arrive in different orders,
 * so the methods that need them return quietly until they are there.
 */
#include "game/ui/zbwiiuicontextinventory.h"

#include <cstdio>
#include <cstring>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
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
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextinventory {
// What the screen looks up: the storage, the player's layout
// ("MenuGamePartsPlayer<p + 1>CanvasPanel"), the sprite set, the column's
// caps and slots and the three cells.
constexpr const char* kStorage = "UI";
constexpr const char* kPanelFormat = "MenuGamePartsPlayer%dCanvasPanel";
constexpr const char* kSlotFormat = "Part%dCanvasPanel";
constexpr const char* kSpriteSet = "UISpriteSet";
constexpr const char* kCapTop = "CapTopLabel";
constexpr const char* kCapBottom = "CapBottomLabel";
constexpr const char* kCapTopCell = "MenuGamePartsCaps0";
constexpr const char* kCapBottomCell = "MenuGamePartsCaps1";
constexpr const char* kSlotCell = "MenuGamePartsMiddle0";
// The positions in kNames carry meaning for the check in EventJobDone: 0 is the sprite set, 1 the
// column, 2 and 3 the caps, 4 to 11 the eight slots and 12 to 14 the cells. A name added or moved
// must be matched there and in this count.
constexpr int kNameCount = 15;
const char* const* const kNameTable = ZBWiiUIContextInventory::kNames;
// The parts the icon numbers treat apart.
constexpr const char* kGloveClass = "ZBWiiBoxingGlove";
constexpr const char* kFormClass = "ZBWiiForm";

constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kCentredText = 0x2 | 0x100;  // Center | VCenter
constexpr int kLargeFont = 2;
constexpr int32_t kIdle = 0;

const FVector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The caller owns the returned text and releases it after handing it on.
FText* MakeText(const wchar_t* string) {
    FObject* object = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    FText* text = static_cast<FText*>(object);
    *static_cast<FString*>(text) = string;
    return text;
}

ZBWiiUserData* DataOf(const FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// Compares the class itself, so an object of a derived class does not match. A class name that is
// not found gives false.
bool IsExactly(const FObject* object, const char* className) {
    FClass* wanted = FClass::StaticFindClass(className);
    return wanted && object && object->GetClass() == wanted;
}

// Gives null for a missing part, a part without a description and a description of another class;
// UpdatePartMenu turns that null into the "MISS" text.
const ZBWiiPartDescription* DescriptionOf(const ZBWiiPart* part) {
    FObject* description = part ? part->GetDescription() : nullptr;
    return description && description->IsKindOf(ZBWiiPartDescription::StaticGetClass())
               ? static_cast<const ZBWiiPartDescription*>(description)
               : nullptr;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

// A negative mode leaves the brush's colour operation as the constructor set it. The caller owns
// the new brush and releases it once an element has it.
FSpriteBrush* NewBrush(FObject* outer, FSpriteSet* set, const char* cell, const FVector4& colour, int32_t mode) {
    FSpriteBrush* brush = new (outer, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), colour);
    if (brush && mode >= 0) brush->SetColorOp(mode);
    return brush;
}

// Controls and panels each have their own background setter, so the element's class decides the
// cast; an element of neither kind is left alone.
void SetBrush(FUIElement* element, FBrush* brush) {
    if (!element) return;
    if (element->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(element)->SetBackgroundBrush(brush);
    } else if (element->IsKindOf(FPanel::StaticGetClass())) {
        static_cast<FPanel*>(element)->SetBackgroundBrush(brush);
    }
}

FBrush* BrushOf(FUIElement* element) {
    if (!element) return nullptr;
    if (element->IsKindOf(FControl::StaticGetClass())) return static_cast<FControl*>(element)->BackgroundBrush;
    if (element->IsKindOf(FPanel::StaticGetClass())) return static_cast<FPanel*>(element)->BackgroundBrush;
    return nullptr;
}
}  // namespace zbwiiuicontextinventory

FIMPLEMENT_CLASS(ZBWiiUIContextInventory, ZBWiiUIContext)

const char* const ZBWiiUIContextInventory::kNames[15] = {
    zbwiiuicontextinventory::kSpriteSet, "(column)",          zbwiiuicontextinventory::kCapTop,
    zbwiiuicontextinventory::kCapBottom, "Part1CanvasPanel",  "Part2CanvasPanel",
    "Part3CanvasPanel",                  "Part4CanvasPanel",  "Part5CanvasPanel",
    "Part6CanvasPanel",                  "Part7CanvasPanel",  "Part8CanvasPanel",
    zbwiiuicontextinventory::kCapTopCell, zbwiiuicontextinventory::kCapBottomCell,
    zbwiiuicontextinventory::kSlotCell};

// Position -1 means that no place has been chosen, and UpdateUI then leaves the panel where it is.
// The size given here holds until EventJobDone reads the real one from the column.
ZBWiiUIContextInventory::ZBWiiUIContextInventory(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_MenuFlags(0),
      m_pInventory(nullptr),
      m_pSpriteSet(nullptr),
      m_pMenuPanel(nullptr),
      m_MenuPosition(-1),
      m_MenuWidth(40.0f),
      m_MenuHeight(400.0f),
      m_pColumn(nullptr),
      m_Player(-1) {}

ZBWiiUIContextInventory::~ZBWiiUIContextInventory() {
    ReleaseMenu();
    FtSafeRelease(m_pInventory);
}

void ZBWiiUIContextInventory::ReleaseMenu() {
    // The column is a borrowed pointer into the tree held by m_pMenuPanel, so it is cleared before
    // that tree is released.
    m_pColumn = nullptr;
    FtSafeRelease(m_pMenuPanel);
    FtSafeRelease(m_pSpriteSet);
}

int ZBWiiUIContextInventory::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    FCanvasPanel* root = new (this, FName("ZBWiiUIContextInventoryPanel"), FName::NONE, 0) FCanvasPanel(this);
    if (root) {
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        root->Release();
    }
    // Nothing is being loaded yet, so the bare screen counts as ready. InitPartMenu sets this back
    // to 0 for its own job.
    SetJobDone(1);
    return 1;
}

void ZBWiiUIContextInventory::Exit() {
    ReleaseMenu();
    ZBWiiUIContext::Exit();
}

// Only exchanges the counted pointer. The slots keep showing the former parts until UpdatePartMenu
// runs again.
void ZBWiiUIContextInventory::SetInventory(ZBWiiInventory* inventory) { FtReplaceCounted(m_pInventory, inventory); }

// Starts loading the layout of one player, counted from 0: player 0 gets
// "MenuGamePartsPlayer1CanvasPanel". Without a loader or a job it returns before touching the
// present menu. The inventory is kept, so it may be set before or after this call.
void ZBWiiUIContextInventory::InitPartMenu(int32_t player) {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    // A tree loaded before goes: the loader fills empty slots.
    if (FCanvasPanel* root = GetCanvasPanel()) root->RemoveAllChildren();
    ReleaseMenu();
    m_Player = player;
    char name[64] = {};
    std::snprintf(name, sizeof(name), zbwiiuicontextinventory::kPanelFormat, player + 1);
    // Cleared before the job is handed over, so that EventJobDone's later 1 is not overwritten.
    SetJobDone(0);
    job->SetOuter(this);
    // The loader writes through the address of the member, and the cast hides the real type from
    // the compiler. That is why EventJobDone tests the class of both results before using them.
    job->LoadResource(zbwiiuicontextinventory::kStorage, name, reinterpret_cast<FObject**>(&m_pMenuPanel));
    job->LoadResource(zbwiiuicontextinventory::kStorage, zbwiiuicontextinventory::kSpriteSet,
                      reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextInventory::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
}

// Takes the tree off the screen and, unlike InitPartMenu, gives up the inventory too, so both have
// to be supplied again before parts can be shown.
void ZBWiiUIContextInventory::ExitPartMenu(int32_t) {
    if (FCanvasPanel* root = GetCanvasPanel()) root->RemoveAllChildren();
    ReleaseMenu();
    FtSafeRelease(m_pInventory);
}

// Slots count from 0 but the layout's names from 1, so slot 0 is "Part1CanvasPanel". Gives null
// while no column has been built.
FCanvasPanel* ZBWiiUIContextInventory::FindSlot(int slot) const {
    if (!m_pColumn) return nullptr;
    char name[128] = {};
    std::snprintf(name, sizeof(name), zbwiiuicontextinventory::kSlotFormat, slot + 1);
    FUIElement* found = m_pColumn->FindChild(FName(name));
    return found && found->IsKindOf(FCanvasPanel::StaticGetClass()) ? static_cast<FCanvasPanel*>(found) : nullptr;
}

// The button has to be the slot's first child; a button further down is not looked for.
FUIElement* ZBWiiUIContextInventory::SlotButton(FCanvasPanel* slot) {
    FUIElement* button = slot && slot->GetChildCount() > 0 ? slot->GetChild(0) : nullptr;
    return button && button->IsKindOf(FButtonBase::StaticGetClass()) ? button : nullptr;
}

void ZBWiiUIContextInventory::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextinventory;
    // A resource of the wrong class is released and its pointer cleared, so the checks below treat
    // it like one that did not load.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pMenuPanel && !m_pMenuPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pMenuPanel);
    FCanvasPanel* menu = m_pMenuPanel;
    if (!menu) {
        char name[64] = {};
        std::snprintf(name, sizeof(name), kPanelFormat, m_Player + 1);
        const char* names[1] = {name};
        // Without the panel there is nothing to search, so EndLoading gets a list of just the
        // panel's name and a lookup that always answers false.
        EndLoading(kStorage, names, 1, [](int) { return false; });
        return;
    }
    // The column is expected as the first child of the layout's panel, not looked up by name,
    // which is why its entry in the name table is only the label "(column)".
    FUIElement* first = menu->GetChildCount() > 0 ? menu->GetChild(0) : nullptr;
    FStackPanel* column =
        first && first->IsKindOf(FStackPanel::StaticGetClass()) ? static_cast<FStackPanel*>(first) : nullptr;
    // Answers for each position in the name table whether it was found with the right class. A
    // slot counts only if its panel also holds a button: position 4 needs "Part1CanvasPanel" with
    // a button as its first child.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pSpriteSet != nullptr;
        if (i == 1) return column != nullptr;
        // The cells can only be looked up when the sprite set itself is there.
        if (i >= 12) return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNameTable[i])) >= 0;
        FUIElement* element = column ? column->FindChild(FName(kNameTable[i])) : nullptr;
        if (i <= 3) return element && element->IsKindOf(FLabel::StaticGetClass());
        return element && element->IsKindOf(FCanvasPanel::StaticGetClass()) &&
               SlotButton(static_cast<FCanvasPanel*>(element)) != nullptr;
    };
    if (!EndLoading(kStorage, kNameTable, kNameCount, find)) return;

    // 1. The menu panel in the root panel; only its children take the pointer.
    menu->SetContext(this);
    menu->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    menu->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (FCanvasPanel* root = GetCanvasPanel()) {
        // Goes in at the root's corner with its own size; UpdateUI moves it to the chosen side.
        root->AddPanelElement(FRect(0.0f, 0.0f, menu->Width.Value, menu->Height.Value), menu);
    }
    // 2. The column: top to bottom, centred.
    m_pColumn = column;
    column->SetParent(menu);
    column->SetDirection(FStackPanel::DIRECTION_TOPTOBOTTOM);
    column->InvalidateMeasure();
    column->SetAlignment(FStackPanel::ALIGN_CENTER);
    column->InvalidateMeasure();
    // UpdateUI works out the menu's place from these, so they come from the column as loaded.
    m_MenuWidth = column->Width.Value;
    m_MenuHeight = column->Height.Value;
    // 3. The caps.
    const char* caps[2][2] = {{kCapTop, kCapTopCell}, {kCapBottom, kCapBottomCell}};
    for (const auto& cap : caps) {
        // The lookup above has already accepted both caps as labels, so the cast and the unguarded
        // use of the label rest on EndLoading having returned true.
        FLabel* label = static_cast<FLabel*>(column->FindChild(FName(cap[0])));
        // Each cap gets a brush of its own, so Tint has to colour the two caps separately.
        FSpriteBrush* brush = NewBrush(label, m_pSpriteSet, cap[1], kWhite, kBrushMode);
        label->SetTextFormat(kCentredText);
        label->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        FFont* font = m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr;
        label->SetFont(font);
        label->SetBackgroundBrush(brush);
        if (brush) brush->Release();
    }
    // 4. One brush for every slot.
    FSpriteBrush* middle = NewBrush(this, m_pSpriteSet, kSlotCell, kWhite, kBrushMode);
    // The caps are labels, so the class test leaves them out and only the slot panels receive the
    // shared brush.
    for (int i = 0; i < column->GetChildCount(); i++) {
        FUIElement* child = column->GetChild(i);
        if (child && child->IsKindOf(FCanvasPanel::StaticGetClass())) static_cast<FCanvasPanel*>(child)->SetBackgroundBrush(middle);
    }
    if (middle) middle->Release();
    // A user added before the tree arrived gets his colour now.
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        // AddUser could not tint anything while the column was missing, so it is made up for here.
        // One user's colour is enough, since AddUser admits only one.
        if (ZBWiiUserData* data = DataOf(it->Value)) {
            Tint(data->GetColor());
            break;
        }
    }
    // 5. The slots.
    UpdatePartMenu();
    SetJobDone(1);
}

// Takes off what UpdatePartMenu puts on a button: brush, element data and handlers. A slot that is
// no longer filled then stops answering clicks, and a rebuild binds to a button without its former
// handlers.
void ZBWiiUIContextInventory::ClearSlot(FUIElement* button) {
    if (!button) return;
    zbwiiuicontextinventory::SetBrush(button, nullptr);
    button->SetUserData(nullptr);
    UnbindButtonEvents(button);
    button->RemoveEventHandler(FButtonBase::EventIDClick, this,
                               static_cast<HANDLER>(&ZBWiiUIContextInventory::ButtonClick));
}

// Builds the name of a part's icon cell as the icon's name followed by a number. The buffer is
// emptied first, so a part without a description yields an empty name.
void ZBWiiUIContextInventory::StaticIconCellName(ZBWiiPart* part, char (&name)[128]) {
    using namespace zbwiiuicontextinventory;
    std::memset(name, 0, sizeof(name));
    const ZBWiiPartDescription* description = DescriptionOf(part);
    if (!description) return;
    // The icons are numbered through all colours of type 0, then those of type 1, and so on. With
    // 4 colours, type 2 and colour 1 give 4 * 2 + 1 = 9, so the cell name ends in "9".
    int32_t k = description->GetEntryCount(FName("Color")) * part->GetCustomizeValue(FName("Type")) +
                part->GetCustomizeValue(FName("Color"));
    // For this class the type does not count, so type 2 and colour 1 give 1 and not 9.
    if (IsExactly(part, kGloveClass)) k = part->GetCustomizeValue(FName("Color"));
    if (IsExactly(part, kFormClass)) k = 0;
    // Only the first icon entry is used; with no entry or no name the cell name starts with
    // "<unnamed>".
    const char* icon = description->PartIcon.GetCount() > 0 && description->PartIcon[0].IconName != FName::NONE
                           ? static_cast<const char*>(description->PartIcon[0].IconName)
                           : "<unnamed>";
    std::snprintf(name, sizeof(name), "%s%d", icon, k);
}

// Brings the slots in line with the inventory in two passes: the first empties all eight and sets
// which are visible, the second fills those that have a part. With 3 parts, slots 0 to 2 are shown
// and 3 to 7 hidden.
void ZBWiiUIContextInventory::UpdatePartMenu() {
    using namespace zbwiiuicontextinventory;
    if (!m_pInventory || !m_pColumn) return;
    const int count = m_pInventory->GetPartCount();
    // Runs over every slot and not just the filled ones, because the inventory may hold fewer
    // parts than at the last rebuild.
    for (int i = 0; i < kSlots; i++) {
        FCanvasPanel* slot = FindSlot(i);
        if (!slot) continue;
        ClearSlot(SlotButton(slot));
        const int32_t wanted = i < count ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
        if (slot->Visibility != wanted) slot->SetVisibility(wanted);
    }
    FSpriteSet* icons = m_pInventory->GetSpriteSet();
    // Stops at whichever ends first: with 10 parts only 0 to 7 get a button.
    for (int i = 0; i < count && i < kSlots; i++) {
        FUIElement* button = SlotButton(FindSlot(i));
        if (!button) continue;
        ZBWiiPart* part = m_pInventory->GetPart(i);
        if (DescriptionOf(part)) {
            char cell[128];
            StaticIconCellName(part, cell);
            // A visible part already stands in the level. Its icon is drawn shaded, and
            // ButtonClick will not spawn it again.
            const bool placed = part->IsVisible() != 0;
            const FVector4 colour = placed ? FVector4(kPlacedShade, kPlacedShade, kPlacedShade, kPlacedAlpha) : kWhite;
            FSpriteBrush* brush = NewBrush(button, icons, cell, colour, placed ? kBrushMode : -1);
            SetBrush(button, brush);
            if (brush) brush->Release();
        } else if (button->IsKindOf(FContentControl::StaticGetClass())) {
            FContentControl* control = static_cast<FContentControl*>(button);
            control->SetTextFormat(kCentredText);
            control->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
            FFont* font = m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr;
            control->SetFont(font);
            if (FText* miss = MakeText(L"MISS")) {
                control->SetContent(miss);
                miss->Release();
            }
        }
        // Stores the part's position on the button. ButtonClick and ButtonMouseEnter find the part
        // through this number, so it must stay equal to the inventory position.
        ZBWiiUIElementData::StaticAttach(button, i);
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextInventory::ButtonClick));
    }
    // The slots' visibility and contents have changed, so the panel is marked for new arranging
    // and measuring before the layout is updated.
    if (m_pMenuPanel) {
        m_pMenuPanel->InvalidateArrange();
        m_pMenuPanel->InvalidateMeasure();
    }
    UpdateLayout();
}

void ZBWiiUIContextInventory::UpdateUI() {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (!viewport) return;
    const float width = float(viewport->GetOutputWidth()), height = float(viewport->GetOutputHeight());
    const float mx = width * (1.0f - viewport->GetSafeAreaFactorX()) * 0.5f;
    const float my = height * (1.0f - viewport->GetSafeAreaFactorY()) * 0.5f;
    // A level or tutorial script keeps the menu on the left.
    ZBWiiMode* mode = m_pGame->GetCurrentMode();
    if (mode && mode->GetModeController()) m_MenuPosition = 0;
    const float w = m_MenuWidth, h = m_MenuHeight;
    float x = mx;
    // Continuing that example, position 0 gives x = 32, 1 gives 640 - 32 - 40 = 568, 2 gives 640 -
    // 32 - 90 = 518 and 3 gives 32 + 50 = 82. Positions 2 and 3 thus stand 1.25 menu widths
    // further in than 1 and 0, leaving a quarter of a width between two menus on one side.
    switch (m_MenuPosition) {
        case 1: x = width - mx - w; break;
        case 2: x = width - mx - 2.25f * w; break;
        case 3: x = mx + 1.25f * w; break;
        default: break;
    }
    FCanvasPanel* root = GetCanvasPanel();
    // A position still at -1 ends here without moving the panel.
    if (root && m_pMenuPanel && m_MenuPosition >= 0) {
        root->SetRect(m_pMenuPanel, FRect(x, my, x + w, my + h));
        root->InvalidateArrange();
        UpdateLayout();
    }
}

// Writes the colour straight into the brushes already in place, so no brush is made or exchanged.
// Elements without a sprite brush are passed over.
void ZBWiiUIContextInventory::Tint(const FVector4& colour) {
    if (!m_pColumn) return;
    auto tint = [&](FUIElement* element) {
        FBrush* brush = zbwiiuicontextinventory::BrushOf(element);
        if (brush && brush->IsKindOf(FSpriteBrush::StaticGetClass())) {
            static_cast<FSpriteBrush*>(brush)->Color = FColorVec4(colour.x, colour.y, colour.z, colour.w);
        }
    };
    tint(m_pColumn->FindChild(FName(zbwiiuicontextinventory::kCapTop)));
    tint(m_pColumn->FindChild(FName(zbwiiuicontextinventory::kCapBottom)));
    // The slots share one brush.
    for (int i = 0; i < m_pColumn->GetChildCount(); i++) {
        FUIElement* child = m_pColumn->GetChild(i);
        if (child && child->IsKindOf(FCanvasPanel::StaticGetClass())) {
            tint(child);
            break;
        }
    }
}

void ZBWiiUIContextInventory::AddUser(FUser* user) {
    // The menu serves one player.
    if (!user || Users.Begin().IsValid()) return;
    FUIContext::AddUser(user);
    if (ZBWiiUserData* data = zbwiiuicontextinventory::DataOf(user)) Tint(data->GetColor());
}

// Sets the players' state back to idle but leaves them in the user list.
void ZBWiiUIContextInventory::ReleaseUsers() {
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        if (ZBWiiUserData* data = zbwiiuicontextinventory::DataOf(it->Value)) data->SetUserState(zbwiiuicontextinventory::kIdle);
    }
}

void ZBWiiUIContextInventory::Tick(float dt) {
    // A menu without its tree closes at its first tick shown: its player goes back to idle.
    if (!IsBuilt() && State != DISPLAY_HIDDEN) ReleaseUsers();
    ZBWiiUIContext::Tick(dt);
    // PreDraw has moved the outro to its finished state; this is the step that hides the menu.
    if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
    if (m_MenuFlags & FLAG_REBUILD) {
        // The layout has eight slots: the parts after them are not shown.
        const int count = m_pInventory ? m_pInventory->GetPartCount() : 0;
        if (count > kSlots) {
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"ZBWiiUIContextInventory: the bin holds %d parts; the menu shows the first %d\n", count, kSlots);
        }
        UpdatePartMenu();
        // The flag is cleared even if UpdatePartMenu returned early for want of a column. Nothing
        // is lost when the tree comes later, since EventJobDone fills the slots itself.
        m_MenuFlags &= ~uint32_t(FLAG_REBUILD);
    }
}

// The intro and the outro have no running time here: each lasts until the next PreDraw. The else
// keeps one call from taking more than one step.
void ZBWiiUIContextInventory::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    else if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

void ZBWiiUIContextInventory::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    // The menu position has to be set before this call, because it is read here and PlayOutro puts
    // it back to -1.
    UpdateUI();
    // Rebuilding at each opening picks up parts that were added, removed or placed while the menu
    // was closed.
    m_MenuFlags |= FLAG_REBUILD;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextInventory::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_MenuPosition = -1;
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextInventory::EventBack(FObject* sender, FInputMap::EventArgs* arguments) {
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    const ZBWiiFirstTutorial* tutorial =
        mode ? ZBWiiFirstTutorial::StaticOf(mode->GetModeController()) : nullptr;
    // During the tutorial's step about this menu the back input is swallowed, so the player cannot
    // leave the menu that way.
    if (tutorial && tutorial->GetTutorialStep() == ZBWiiFirstTutorial::kPartsMenuStep) return;
    ZBWiiUIContext::EventBack(sender, arguments);
}

// Acts on the element that has the clicking user's focus, not on the sender. A button with element
// data stands for a part, a slot's panel is ignored, and anything else closes the menu.
void ZBWiiUIContextInventory::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextinventory;
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    const int32_t index = click && click->User ? click->User->GetUserIndex() : -1;
    FUserManager* users = FtGetUserManager();
    FUser* user = users && index >= 0 ? users->FindUser(index) : nullptr;
    // The user must be known to the user manager and also belong to this screen, so clicks from
    // other players have no effect.
    if (!user || !HasUser(user)) return;
    ZBWiiUserData* data = DataOf(user);
    FUIElement* element = GetFocusElement(user);
    ZBWiiUIElementData* record = ZBWiiUIElementData::StaticOf(element);
    if (element && element->IsKindOf(FButtonBase::StaticGetClass()) && record) {
        ZBWiiPart* part = m_pInventory ? m_pInventory->GetPart(record->GetUIElementIndex()) : nullptr;
        // Only a part not yet in the level is spawned, and the menu then closes. On this path the
        // user's state is not set to idle, unlike on the others that act.
        if (part && !part->IsVisible()) {
            if (m_pGame) m_pGame->SpawnPart(part, user);
            PlayOutro();
        } else if (data) {
            // A part already standing in the level: the menu stays.
            data->SetUserState(kIdle);
        }
        return;
    }
    // The focus is on a slot but not on its button: the menu stays open and the user's state is
    // unchanged.
    if (element && element->IsKindOf(FCanvasPanel::StaticGetClass())) return;
    if (data) data->SetUserState(kIdle);
    PlayOutro();
}

void ZBWiiUIContextInventory::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextinventory;
    FUser* user = arguments ? arguments->User : nullptr;
    FUIElement* element = user ? GetHoverElement(user) : nullptr;
    // The sender stands in when the event names no user or that user hovers over nothing.
    if (!element && sender && sender->IsKindOf(FUIElement::StaticGetClass())) element = static_cast<FUIElement*>(sender);
    ZBWiiUIElementData* record = ZBWiiUIElementData::StaticOf(element);
    if (!element || !element->IsKindOf(FButtonBase::StaticGetClass()) || !record || State != DISPLAY_SHOWN) return;
    const int32_t slot = record->GetUIElementIndex();
    const int32_t player = user ? user->GetUserIndex() : -1;
    // The stored number is checked against the present part count, since the inventory may have
    // changed after the slots were filled. Out of range, the tool tip is left out but the hover
    // effect below still starts.
    if (slot >= 0 && slot < kSlots && m_pInventory && slot < m_pInventory->GetPartCount()) {
        const ZBWiiPartDescription* description = DescriptionOf(m_pInventory->GetPart(slot));
        if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
            tips->SetToolTipText(nullptr, description ? description->PartName : nullptr, player);
            tips->Enable(player, 1);
        }
    }
    StartUIHoverFX(element);
}

// Works on the sender, because by now the user's hover element may already be another one.
void ZBWiiUIContextInventory::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (State != DISPLAY_SHOWN || !sender || !sender->IsKindOf(FButtonBase::StaticGetClass())) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (ZBWiiToolTips* tips = zbwiiuicontextinventory::ToolTipsOf(m_pGame)) {
        tips->Enable(user ? user->GetUserIndex() : -1, 0);
    }
    StopUIHoverFX(static_cast<FUIElement*>(sender));
}
