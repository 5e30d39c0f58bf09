/*
 * Builds and runs a paged set of up to nine part icons for one player of the level editor.
 * InitPartMenu starts a load whose completion handler, EventJobIPMDone, takes counted references
 * to the panel's widgets and shows the current category; until then IsReady holds back
 * SetCategory, UpdateCategory and UpdateUI. SetCategory fills the icons and the parallel
 * m_apIconClass, where null means that a click spawns nothing, while UpdateCategory refreshes only
 * classes and tint. ButtonClick pages, or spawns the focused icon's class, refreshes the open
 * pickers and starts the outro. PlayIntro and PlayOutro bind and unbind the pad.
 */
#include "game/ui/zbwiiuicontextmenueditorparts.h"

#include <cstdio>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorparts {
constexpr const char* kPanelFormat = "MenuEditorPartsPlayer%dCanvasPanel";
constexpr const char* kIconFormat = "EditorPartMenuIcon%dButton";
constexpr const char* kLabel = "EditorPartMenuCategoryLabel";
constexpr const char* kLeft = "EditorPartMenuLeftButton";
constexpr const char* kRight = "EditorPartMenuRightButton";
constexpr const char* kBackgroundCell = "EditorPartMenu0";
constexpr const char* kLeftCell = "Arrows0";
constexpr const char* kRightCell = "Arrows1";
constexpr const char* kLockedCell = "Default0";
constexpr const char* kSteer = "Steer";

// Gives the description only if it has at least one icon, so a caller that gets one may read
// PartIcon[0] without a further test.
const ZBWiiPartDescription* IconDescription(const ZBWiiInventoryEditor::Part& entry) {
    const ZBWiiPartDescription* description = entry.Description;
    return description && description->PartIcon.GetCount() > 0 ? description : nullptr;
}

// The tint lives on the sprite brush and not on the button, so SetCategory has to call this after
// SetElementBrush. A button with no brush, or with a brush of another kind, is left as it is.
void Tint(FUIElement* button, float grey) {
    FBrush* brush = button && button->IsKindOf(FControl::StaticGetClass())
                        ? static_cast<FControl*>(button)->BackgroundBrush
                        : nullptr;
    if (brush && brush->IsKindOf(FSpriteBrush::StaticGetClass())) {
        static_cast<FSpriteBrush*>(brush)->Color = FColorVec4(grey, grey, grey, 1.0f);
    }
}
}  // namespace zbwiiuicontextmenueditorparts

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorParts, ZBWiiUIContextMenuEditorBase)

ZBWiiUIContextMenuEditorParts::ZBWiiUIContextMenuEditorParts(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device),
      m_pCatalogue(nullptr),
      m_pCategoryLabel(nullptr),
      m_pLeftButton(nullptr),
      m_pRightButton(nullptr),
      m_apIcons{},
      m_apIconClass{},
      m_HoveredIcon(-1),
      m_CurrentCategory(0) {
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
}

ZBWiiUIContextMenuEditorParts::~ZBWiiUIContextMenuEditorParts() {
    ReleaseElements();
    // Kept out of ReleaseElements, so the catalogue stays through Exit and through a rebuild of
    // the panel.
    FtSafeRelease(m_pCatalogue);
}

// Shared by the destructor, Exit and InitPartMenu. The classes are plain pointers without a count;
// they are cleared with the buttons so that no slot keeps a class to spawn after its button is
// gone.
void ZBWiiUIContextMenuEditorParts::ReleaseElements() {
    for (FButton*& icon : m_apIcons) FtSafeRelease(icon);
    for (FClass*& partClass : m_apIconClass) partClass = nullptr;
    FtSafeRelease(m_pCategoryLabel);
    FtSafeRelease(m_pLeftButton);
    FtSafeRelease(m_pRightButton);
}

void ZBWiiUIContextMenuEditorParts::Exit() {
    ReleaseElements();
    ZBWiiUIContextMenuEditorBase::Exit();
}

void ZBWiiUIContextMenuEditorParts::SetInventoryEditor(ZBWiiInventoryEditor* catalogue) {
    // Only the reference changes here. Icons already shown keep the old entries until SetCategory
    // or UpdateCategory runs again.
    FtReplaceCounted(m_pCatalogue, catalogue);
}

// The label stands for the whole set of elements: EventJobIPMDone stores the icons before it, and
// ReleaseElements drops them together. Code behind this test therefore uses m_apIcons without null
// checks.
bool ZBWiiUIContextMenuEditorParts::IsReady() const {
    return IsJobDone() && IsBuilt() && m_pCategoryLabel != nullptr;
}

void ZBWiiUIContextMenuEditorParts::InitPartMenu(int player) {
    // Comes before the new build so that no element of an earlier panel is still held, or shown as
    // ready, while the next one loads.
    ReleaseElements();
    StartBuild(zbwiiuicontextmenueditorparts::kPanelFormat, player, nullptr,
               static_cast<HANDLER>(&ZBWiiUIContextMenuEditorParts::EventJobIPMDone));
}

void ZBWiiUIContextMenuEditorParts::BindIcon(FUIElement* button, bool bind) {
    if (!button) return;
    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextMenuEditorParts::ButtonClick);
    // Bound once however often a category is shown.
    UnbindButtonEvents(button);
    // Has to name the same event, object and handler as the AddEventHandler below. Otherwise
    // bindings could pile up each time a category is shown, and one click would be handled several
    // times.
    button->RemoveEventHandler(FButtonBase::EventIDClick, this, click);
    // With bind false the work ends here, which leaves the button with neither hover nor click
    // handlers.
    if (!bind) return;
    BindButtonEvents(button);
    button->AddEventHandler(FButtonBase::EventIDClick, this, click);
}

void ZBWiiUIContextMenuEditorParts::EventJobIPMDone(FObject*, void*) {
    using namespace zbwiiuicontextmenueditorparts;
    DropWrongClasses();
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // A name such as EditorPartMenuIcon8Button has 25 characters and fits with its terminator. The
    // names array below points into this buffer, so both must live until EndLoading returns.
    char iconNames[kIcons][32] = {};
    for (int i = 0; i < kIcons; i++) std::snprintf(iconNames[i], sizeof(iconNames[i]), kIconFormat, i);
    // The panel, the sprite set, the nine icons, the label and the arrows.
    const char* names[2 + kIcons + 3] = {panelName, kSpriteSetName};
    for (int i = 0; i < kIcons; i++) names[2 + i] = iconNames[i];
    names[2 + kIcons] = kLabel;
    names[3 + kIcons] = kLeft;
    names[4 + kIcons] = kRight;
    const int count = int(sizeof(names) / sizeof(names[0]));
    // The index follows the layout of names: 0 is the panel, 1 the sprite set, 2 to 10 the icons,
    // 11 the label, 12 and 13 the arrows. Only 11 must be a label; the other children must be
    // buttons. Adding a name means changing this mapping as well.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pPlayerPanel != nullptr;
        if (i == 1) return m_pSpriteSet != nullptr;
        FUIElement* element = m_pPlayerPanel ? m_pPlayerPanel->FindChild(FName(names[i])) : nullptr;
        FClass* wanted = i == 2 + kIcons ? FLabel::StaticGetClass() : FButton::StaticGetClass();
        return element && element->IsKindOf(wanted);
    };
    // The casts and FindChild results below are used without checks, so nothing past this line may
    // run unless find has accepted each name.
    if (!EndLoading(kPanelStorage, names, count, find)) return;

    // 1. The panel in the root.
    AttachPanel(kPanelWidth, kPanelHeight, kBackgroundCell);
    // 2. The icons.
    for (int i = 0; i < kIcons; i++) {
        FButton* icon = static_cast<FButton*>(m_pPlayerPanel->FindChild(FName(iconNames[i])));
        // ButtonClick and ButtonMouseEnter read this index back from the element, so it must equal
        // the slot in m_apIcons and m_apIconClass.
        ZBWiiUIElementData::StaticAttach(icon, i);
        FtReplaceCounted(m_apIcons[i], icon);
    }
    // 3. The label.
    FLabel* label = static_cast<FLabel*>(m_pPlayerPanel->FindChild(FName(kLabel)));
    label->SetTextFormat(kCentredText);
    label->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    label->SetFont(m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr);
    FtReplaceCounted(m_pCategoryLabel, label);
    // 4. The arrows.
    const struct {
        const char* Name;
        int32_t Index;
        const char* Cell;
        FButton** Slot;
    } arrows[2] = {{kLeft, kLeftArrow, kLeftCell, &m_pLeftButton}, {kRight, kRightArrow, kRightCell, &m_pRightButton}};
    // The arrows carry the indices 10 and 11, beyond the icons' 0 to 8, which lets one click
    // handler serve both kinds. They are bound here once, because SetCategory touches only the
    // icons.
    for (const auto& arrow : arrows) {
        FButton* button = static_cast<FButton*>(m_pPlayerPanel->FindChild(FName(arrow.Name)));
        ZBWiiUIElementData::StaticAttach(button, arrow.Index);
        BindIcon(button, true);
        SetElementBrush(button, m_pSpriteSet, arrow.Cell);
        FtReplaceCounted(*arrow.Slot, button);
    }
    // 5. Built: the current category.
    SetJobDone(1);
    // Must follow SetJobDone, since SetCategory returns at once while IsReady is false.
    // m_CurrentCategory is not reset by a rebuild, so the page shown last comes back.
    SetCategory(m_CurrentCategory);
}

// Walks the level's whole entity list on each call, and SetCategory calls it once for each
// unlocked icon, so a page can cost nine passes.
int ZBWiiUIContextMenuEditorParts::CountLive(FClass* partClass) const {
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level || !partClass) return 0;
    int count = 0;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // An entity whose flags are all zero is not counted as live, just like one marked
        // destroyed.
        if (!entity || entity->GetEntityFlags() == 0 || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (entity->IsKindOf(partClass)) count++;
    }
    return count;
}

void ZBWiiUIContextMenuEditorParts::ShowToolTips(FText* text, int on) {
    ZBWiiToolTips* tips = ToolTips();
    if (!tips) return;
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        const int32_t player = it->Value ? it->Value->GetUserIndex() : -1;
        // The text is set before the tip is enabled, so the old text does not show first. When
        // hiding, the text is left alone. An entry of Users without a user goes on as player -1.
        if (on) tips->SetToolTipText(nullptr, text, player);
        tips->Enable(player, on);
    }
}

void ZBWiiUIContextMenuEditorParts::SetCategory(int k) {
    using namespace zbwiiuicontextmenueditorparts;
    if (!IsReady() || !m_pCatalogue) return;
    const ZBWiiInventoryEditor::Category* category = m_pCatalogue->GetCategory(k);
    if (!category) return;
    // Entries past the ninth are not shown: a category of 12 parts gives n = 9.
    const int n = category->GetCount() < kIcons ? category->GetCount() : kIcons;
    // The tip still names a part of the old category. The loop below shows it again if the hovered
    // slot holds an unlocked part; if icon 4 is hovered and the new category has three parts, it
    // stays hidden.
    if (m_HoveredIcon >= 0) ShowToolTips(nullptr, 0);
    m_CurrentCategory = k;
    FSpriteSet* icons = m_pCatalogue->GetSpriteSet();
    for (int i = 0; i < n; i++) {
        const ZBWiiInventoryEditor::Part& entry = (*category)[i];
        FButton* button = m_apIcons[i];
        // A locked part is shut off three ways: no handlers, a disabled button and a null class.
        if (entry.Locked) {
            BindIcon(button, false);
            SetElementBrush(button, icons, kLockedCell);
            button->Enable(0);
            m_apIconClass[i] = nullptr;
            continue;
        }
        const int live = CountLive(entry.Class);
        // With a Maximum of 3, three live parts make the icon grey at 0.4 and its class null; with
        // two live parts it keeps full colour and its class.
        const bool full = entry.Maximum > 0 && live >= entry.Maximum;
        if (const ZBWiiPartDescription* description = IconDescription(entry)) {
            char cell[128] = {};
            // The cell name is the icon's name followed by its number: a name "Abc" with the value
            // 2 asks for the cell "Abc2".
            std::snprintf(cell, sizeof(cell), "%s%d", static_cast<const char*>(description->PartIcon[0].IconName),
                          description->PartIcon[0].Value);
            SetElementBrush(button, icons, cell);
            Tint(button, full ? kLimitGrey : 1.0f);
        } else {
            // Without an icon the button is blank but still bound and enabled below, so the part
            // can be picked.
            SetElementBrush(button, nullptr, nullptr);
        }
        // A Maximum of -1 means no limit, so the live count does not matter then.
        m_apIconClass[i] = entry.Maximum == -1 || live < entry.Maximum ? entry.Class : nullptr;
        button->TabIndex = i + 1;
        // A part at its limit is bound too: its tool tip still works on hover, and the null class
        // makes ButtonClick ignore the click.
        BindIcon(button, true);
        // Undoes the Enable(0) that a locked part of an earlier category may have left on this
        // slot.
        button->Enable(1);
        if (i == m_HoveredIcon) ShowToolTips(entry.Description ? entry.Description->PartName : nullptr, 1);
    }
    // Clears the slots the category does not fill, or they would still show and spawn the parts of
    // the previous page. With six parts these are slots 6 to 8.
    for (int i = n; i < kIcons; i++) {
        m_apIconClass[i] = nullptr;
        m_apIcons[i]->SetContent(nullptr);
        SetElementBrush(m_apIcons[i], nullptr, nullptr);
        BindIcon(m_apIcons[i], false);
    }
    // Categories count from 0 but are shown from 1: k = 2 of seven gives "3/7".
    wchar_t counter[16] = {};
    std::swprintf(counter, 16, L"%d/%d", k + 1, m_pCatalogue->GetCategoryCount());
    FText* text = static_cast<FText*>(
        FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (text) {
        *static_cast<FString*>(text) = counter;
        m_pCategoryLabel->SetContent(text);
        // Gives up the reference from the construction once the label has been handed the text.
        text->Release();
    }
}

// The light counterpart of SetCategory: brushes, handlers, label and tool tips stay as they are.
// It suits cases where only the number of live parts has changed.
void ZBWiiUIContextMenuEditorParts::UpdateCategory() {
    using namespace zbwiiuicontextmenueditorparts;
    if (!IsReady() || !m_pCatalogue) return;
    const ZBWiiInventoryEditor::Category* category = m_pCatalogue->GetCategory(m_CurrentCategory);
    if (!category) return;
    const int n = category->GetCount() < kIcons ? category->GetCount() : kIcons;
    for (int i = 0; i < n; i++) {
        const ZBWiiInventoryEditor::Part& entry = (*category)[i];
        // SetCategory has already given a locked entry its placeholder and null class, and neither
        // depends on the live count.
        if (entry.Locked) continue;
        // The limit holds for an entry without an icon too: only the tint needs one.
        const bool full = entry.Maximum > 0 && CountLive(entry.Class) >= entry.Maximum;
        // The full colour matters as much as the grey: an icon has to recover when a part is
        // removed and the count drops below the limit.
        if (IconDescription(entry)) Tint(m_apIcons[i], full ? kLimitGrey : 1.0f);
        m_apIconClass[i] = full ? nullptr : entry.Class;
    }
}

void ZBWiiUIContextMenuEditorParts::Page(int step) {
    const int count = m_pCatalogue ? m_pCatalogue->GetCategoryCount() : 0;
    // Also keeps the remainder below from dividing by zero.
    if (count <= 0) return;
    // In C++ the remainder of a negative number is negative, hence the added count. With five
    // categories, -1 from 0 gives (-1 + 5) % 5 = 4, and +1 from 4 gives (0 + 5) % 5 = 0.
    SetCategory(((m_CurrentCategory + step) % count + count) % count);
}

void ZBWiiUIContextMenuEditorParts::InitParameter(int parameter) {
    m_Player = parameter;
    // The level may have gained or lost parts since the icons were last refreshed. Before the
    // build this returns early and only the player is stored.
    UpdateCategory();
}

void ZBWiiUIContextMenuEditorParts::UpdateUI() {
    if (IsReady()) ZBWiiUIContextMenuEditorBase::UpdateUI();
}

void ZBWiiUIContextMenuEditorParts::PlayIntro() {
    m_NextUIContext = MENU_NONE;
    BeginIntro();
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        const HANDLER pad = static_cast<HANDLER>(&ZBWiiUIContextMenuEditorParts::EventHandleDPad);
        // Removing first keeps a single binding if the intro is played again without an outro; two
        // bindings could page twice for one press.
        events->RemoveEventHandler(FName(zbwiiuicontextmenueditorparts::kSteer), this, pad);
        events->AddEventHandler(FName(zbwiiuicontextmenueditorparts::kSteer), this, pad);
    }
}

void ZBWiiUIContextMenuEditorParts::PlayOutro() {
    ShowToolTips(nullptr, 0);
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        // EventHandleDPad does not test State, so this removal is what stops the pad from paging a
        // menu that is closing.
        events->RemoveEventHandler(FName(zbwiiuicontextmenueditorparts::kSteer), this,
                                   static_cast<HANDLER>(&ZBWiiUIContextMenuEditorParts::EventHandleDPad));
    }
    BeginOutro();
}

void ZBWiiUIContextMenuEditorParts::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // Each draw takes at most one step, so intro and outro last only until the next draw. Tick
    // then turns the finished intro into DISPLAY_SHOWN, and only from there are clicks and hovers
    // accepted.
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_INTRO_DONE);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextMenuEditorParts::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    // The flag stays set until the build is done, so a Dirty call made earlier is not lost.
    // Several calls between two ticks cost one rebuild.
    if (IsReady() && (m_DirtyFlags & DIRTY_CONTENT)) {
        SetCategory(m_CurrentCategory);
        m_DirtyFlags &= ~uint32_t(DIRTY_CONTENT);
    }
    if (State == DISPLAY_INTRO_DONE) SetState(DISPLAY_SHOWN);
    HandOver({MENU_MAIN});
}

void ZBWiiUIContextMenuEditorParts::EventBack(FObject* sender, FInputMap::EventArgs* arguments) {
    BackToMainMenu(sender, arguments);
}

void ZBWiiUIContextMenuEditorParts::EventHandleDPad(FObject*, void* arguments) {
    auto* steer = static_cast<FInputMap::EventArgs*>(arguments);
    // Each open picker binds the same event, so the steering of other players arrives here too and
    // has to be passed over.
    if (!steer || !steer->User || steer->User->GetUserIndex() != m_MenuPlayer) return;
    if (steer->IntValue == kPadRight) {
        // Marks the press as used: a handler that gets the same arguments afterwards finds neither
        // direction in them.
        steer->IntValue = -1;
        Page(1);
    } else if (steer->IntValue == kPadLeft) {
        steer->IntValue = -1;
        Page(-1);
    }
}

void ZBWiiUIContextMenuEditorParts::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextmenueditorparts;
    FUser* user = ClickUser(arguments);
    if (!user || State != DISPLAY_SHOWN) return;
    // Goes by the element the clicking user has in focus, not by the sender.
    FUIElement* focus = GetFocusElement(user);
    if (focus && focus->IsKindOf(FButtonBase::StaticGetClass())) {
        const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
        const int32_t index = data ? data->GetUIElementIndex() : -1;
        if (index == kLeftArrow) {
            Page(-1);
        } else if (index == kRightArrow) {
            Page(1);
        } else if (index >= 0 && index < kIcons && m_apIconClass[index]) {
            // Keeps this picker alive to the end of the block, even if the spawn or the outro
            // gives up the last other reference to it.
            FHold hold(this);
            if (m_pGame) m_pGame->SpawnPart(m_apIconClass[index], user);
            // The other players' pickers show the new count.
            FUserManager* users = FtGetUserManager();
            for (int i = 0; users && m_pGame && i < users->GetUserCount(); i++) {
                FUser* each = users->GetUser(i);
                const int32_t player = each ? each->GetUserIndex() : -1;
                // The range check keeps MENU_PARTS + player within the four picker screens: player
                // 2 gives 35.
                if (!each || each->GetUserState() < 2 || player < 0 || player > 3) continue;
                ZBWiiUIContext* screen = m_pGame->GetUIContext(MENU_PARTS + uint32_t(player));
                // The cast gives null for a missing screen or one of another class, and the test
                // below skips both.
                auto* picker = dynamic_cast<ZBWiiUIContextMenuEditorParts*>(screen);
                if (picker && picker->IsInWindow()) picker->UpdateCategory();
            }
            if (ZBWiiToolTips* tips = ToolTips()) {
                for (int p = 0; p < 4; p++) tips->Enable(p, 0);
            }
            // The hover has to be ended by hand: once the outro has changed State,
            // ButtonMouseLeave returns early and would leave the effect and m_HoveredIcon behind.
            StopUIHoverFX(focus);
            m_HoveredIcon = -1;
            PlayOutro();
        }
        // Reached for any focused button, so a click on an empty slot or on a part at its limit
        // does nothing and leaves the picker open.
        return;
    }
    // A click beside the panel closes the picker; one on its background does nothing.
    if (focus && focus->IsKindOf(FCanvasPanel::StaticGetClass())) return;
    CloseIdle(user);
}

void ZBWiiUIContextMenuEditorParts::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    FUIElement* element = user ? GetHoverElement(user) : nullptr;
    // The sender stands in when the event names no user or nothing is found under that user's
    // pointer.
    if (!element && sender && sender->IsKindOf(FUIElement::StaticGetClass())) element = static_cast<FUIElement*>(sender);
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element);
    if (!element || !element->IsKindOf(FButtonBase::StaticGetClass()) || !data) return;
    const int32_t index = data->GetUIElementIndex();
    const int32_t player = user ? user->GetUserIndex() : -1;
    ZBWiiToolTips* tips = ToolTips();
    if (index >= 0 && index < kIcons) {
        const ZBWiiInventoryEditor::Category* category = m_pCatalogue ? m_pCatalogue->GetCategory(m_CurrentCategory) : nullptr;
        // Read from the catalogue and not from m_apIconClass, so a part at its limit still shows
        // its name.
        const ZBWiiPartDescription* description =
            category && index < category->GetCount() ? (*category)[index].Description : nullptr;
        if (tips) {
            tips->SetToolTipText(nullptr, description ? description->PartName : nullptr, player);
            tips->Enable(player, 1);
        }
        // Remembered so that SetCategory can move the tip to the new part when the pad pages under
        // a resting pointer. Hovering an arrow leaves it unchanged.
        m_HoveredIcon = index;
    } else if ((index == kLeftArrow || index == kRightArrow) && tips) {
        FControl* control = static_cast<FControl*>(element);
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
        tips->Enable(player, 1);
    }
    StartUIHoverFX(element);
}

void ZBWiiUIContextMenuEditorParts::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (State != DISPLAY_SHOWN || !sender || !sender->IsKindOf(FButtonBase::StaticGetClass())) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (ZBWiiToolTips* tips = ToolTips()) tips->Enable(user ? user->GetUserIndex() : -1, 0);
    StopUIHoverFX(static_cast<FUIElement*>(sender));
    m_HoveredIcon = -1;
}
