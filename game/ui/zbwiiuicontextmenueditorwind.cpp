/*
 * Builds one player's wind menu from a loaded panel and turns pointer movement into two events, a
 * direction step and a force value, without writing the level itself. EventJobDone wires the
 * elements. EventSelect then starts a drag, Tick measures the pointer's angle around the button's
 * middle, snaps it and raises the event, and ReleaseArrow ends the drag and frees the editor's
 * lock. After an event the wind menus of the four players are refreshed through UpdateUI, which
 * reads the level info back, so the level stays the common source. Target, sent and drawn angle
 * are kept apart in radians: the first two detect a new step, the third eases behind them.
 */
#include "game/ui/zbwiiuicontextmenueditorwind.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorwind {

using Wind = ZBWiiUIContextMenuEditorWind;
using N = ZBWiiScreenName;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

// The elements the menu finds by name, in the order it sets them up.
enum NAME { NAME_LOW, NAME_HIGH, NAME_SLIDER, NAME_BASE, NAME_ARROW, NAME_BUTTON, NAME_COUNT };
// Indexed by NAME, as kCells is, so a new element needs its row at the same place in the enum and
// in both arrays.
const ZBWiiScreenName kElements[NAME_COUNT] = {
    {N::KIND_ELEMENT, "WindPowerLowLabel", "FControl", nullptr},
    {N::KIND_ELEMENT, "WindPowerHighLabel", "FControl", nullptr},
    {N::KIND_ELEMENT, "WindPowerSlider", "FSlider", nullptr},
    {N::KIND_ELEMENT, "WindDirectionBaseCanvasPanel", "FPanel", nullptr},
    {N::KIND_ELEMENT, "WindDirectionArrowLabel", "FLabel", nullptr},
    {N::KIND_ELEMENT, "WindDirectionButton", "FButton", nullptr},
};
// The elements' cells (none for the button); the slider's thumb last.
const char* const kCells[NAME_COUNT] = {"MenuEditorWindPowerIcon0",   "MenuEditorWindPowerIcon1",
                                        "MenuEditorWindPowerSlider0", "MenuEditorWindDirectionBase0",
                                        "MenuEditorWindDirectionArrow0", nullptr};
constexpr const char* kThumbCell = "MenuEditorWindPowerDragButton0";

// Lists each player's panel followed by its six elements, which carry the panel's name as their
// parent: 4 x (1 + 6) = 28 rows.
std::vector<ZBWiiScreenName> PanelRows() {
    static const char* const kPanels[4] = {"MenuEditorWindPlayer1CanvasPanel", "MenuEditorWindPlayer2CanvasPanel",
                                           "MenuEditorWindPlayer3CanvasPanel", "MenuEditorWindPlayer4CanvasPanel"};
    std::vector<ZBWiiScreenName> rows;
    for (const char* panel : kPanels) {
        rows.push_back({N::KIND_OBJECT, panel, "FCanvasPanel", nullptr});
        for (const ZBWiiScreenName& element : kElements) {
            rows.push_back({N::KIND_ELEMENT, element.Name, element.ClassName, panel});
        }
    }
    return rows;
}
// The sprite set comes first because the cells name it as their parent. The background and the
// thumb have no entry in kCells and are added by hand; with the five cells there this makes 8
// rows.
std::vector<ZBWiiScreenName> CellRows() {
    std::vector<ZBWiiScreenName> rows = {{N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
                                         {N::KIND_CELL, Wind::kBackgroundCell, nullptr, "UISpriteSet"},
                                         {N::KIND_CELL, kThumbCell, nullptr, "UISpriteSet"}};
    for (const char* cell : kCells) {
        if (cell) rows.push_back({N::KIND_CELL, cell, nullptr, "UISpriteSet"});
    }
    return rows;
}
// The tables below keep raw pointers into these two vectors. The vectors must therefore be defined
// before the tables, since objects of one file are initialised in the order they stand, and must
// not grow afterwards.
const std::vector<ZBWiiScreenName> kPanelRows = PanelRows();
const std::vector<ZBWiiScreenName> kCellRows = CellRows();
const ZBWiiScreenNames kPanelTable = {"ZBWiiUIContextMenuEditorWind", "UIEditor", kPanelRows.data(),
                                      int32_t(kPanelRows.size())};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextMenuEditorWind", "UI", kCellRows.data(),
                                     int32_t(kCellRows.size())};

// Gives null for a missing panel, a missing child and a child of another class alike, so a
// non-null result can be cast to the class named in kElements.
FUIElement* Find(FCanvasPanel* panel, NAME name) {
    FUIElement* found = panel ? panel->FindChild(FName(kElements[name].Name)) : nullptr;
    FClass* wanted = FClass::StaticFindClass(kElements[name].ClassName);
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

}  // namespace zbwiiuicontextmenueditorwind

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorWind, ZBWiiUIContextMenuEditorBase)

int32_t ZBWiiUIContextMenuEditorWind::EventIDWindForce = -1;
// Both numbers are static and so shared by the menus of all players, while the handler lists
// belong to each menu. A subscriber has to be added to each menu it wants to hear.
int32_t ZBWiiUIContextMenuEditorWind::EventIDWindRotation = -1;

const ZBWiiScreenNames& ZBWiiUIContextMenuEditorWind::StaticGetNames() {
    return zbwiiuicontextmenueditorwind::kPanelTable;
}
const ZBWiiScreenNames& ZBWiiUIContextMenuEditorWind::StaticGetCellNames() {
    return zbwiiuicontextmenueditorwind::kCellTable;
}

ZBWiiUIContextMenuEditorWind::ZBWiiUIContextMenuEditorWind(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device),
      m_ArrowAngle(0.0f),
      m_RotationEnabled(0),
      m_Dragging(0),
      m_Pivot(0.0f, 0.0f),
      m_TargetAngle(0.0f),
      m_SentAngle(0.0f),
      m_pGrabbedElement(nullptr),
      m_GrabUser(0),
      m_InverseLayout(FMatrix4::IDENTITY),
      m_ArrowLayout(FMatrix4::IDENTITY),
      m_ArrowRotation(FMatrix4::IDENTITY),
      m_pDirectionButton(nullptr),
      m_pArrowLabel(nullptr),
      m_StepAngle(8.0f),
      m_MatricesDirty(0) {
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
    RegisterEventOnce(EventIDWindForce, StaticGetClass(), "WindForce", WindForceHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDWindRotation, StaticGetClass(), "WindRotation", WindRotationHandlers, ROUTING_BUBBLE);
}

ZBWiiUIContextMenuEditorWind::~ZBWiiUIContextMenuEditorWind() { ReleaseElements(); }

// Gives back the two counted elements. The grabbed element is one of them and is not counted, so
// it is merely cleared and cannot point at a freed button.
void ZBWiiUIContextMenuEditorWind::ReleaseElements() {
    FtSafeRelease(m_pArrowLabel);
    FtSafeRelease(m_pDirectionButton);
    m_pGrabbedElement = nullptr;
}

void ZBWiiUIContextMenuEditorWind::Exit() {
    // Must come before ReleaseElements: ReleaseArrow reads the grabbed element to know which lock
    // to free, and ReleaseElements clears it. In the other order the player's lock would stay
    // held.
    ReleaseArrow();
    ReleaseElements();
    ZBWiiUIContextMenuEditorBase::Exit();
}

float ZBWiiUIContextMenuEditorWind::StaticDirectionAngle(uint32_t direction, uint32_t degreesPerStep) {
    using namespace zbwiiuicontextmenueditorwind;
    // The product is taken in float, so the subtraction cannot wrap as it would in unsigned
    // numbers. Step 18 of 5 degrees gives 360 - 90 = 270 degrees, or 3 pi / 2; step 0 gives a full
    // 2 pi and not 0.
    return kPi * (360.0f - float(direction) * float(degreesPerStep)) / 180.0f;
}

int32_t ZBWiiUIContextMenuEditorWind::StaticStepOf(float targetAngle, float stepAngle) {
    using namespace zbwiiuicontextmenueditorwind;
    const float degrees = 180.0f * (targetAngle / kPi);
    const float rounded = std::fmod(degrees, 1.0f) > 0.5f ? std::ceil(degrees) : std::floor(degrees);
    const float step = 180.0f * stepAngle / kPi;
    return step > 0.0f ? int32_t(rounded / step) : 0;
}

// ---- build ---------------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorWind::InitWindMenu(int player) {
    // A rebuild during a drag first frees the lock and then lets go of the old panel's elements,
    // in the order Exit needs too.
    ReleaseArrow();
    ReleaseElements();
    StartBuild(kPanelFormat, player, nullptr, static_cast<HANDLER>(&ZBWiiUIContextMenuEditorWind::EventJobDone));
}

void ZBWiiUIContextMenuEditorWind::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmenueditorwind;
    DropWrongClasses();
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // The names and the lambda below share one numbering: 0 the panel, 1 the sprite set, from 2 on
    // the elements, hence the i - 2.
    const char* names[2 + NAME_COUNT] = {panelName, kSpriteSetName};
    for (int i = 0; i < NAME_COUNT; i++) names[2 + i] = kElements[i].Name;
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pPlayerPanel != nullptr;
        if (i == 1) return m_pSpriteSet != nullptr;
        return Find(m_pPlayerPanel, NAME(i - 2)) != nullptr;
    };
    // From here on the elements are used without null checks, so the code relies on this test
    // having found each of them with its right class.
    if (!EndLoading(kPanelStorage, names, int(std::size(names)), find)) return;

    AttachPanel(kPanelWidth, kPanelHeight, kBackgroundCell);
    for (NAME label : {NAME_LOW, NAME_HIGH}) {
        FControl* control = static_cast<FControl*>(Find(m_pPlayerPanel, label));
        SetElementBrush(control, m_pSpriteSet, kCells[label]);
        control->SetTextFormat(kCentredText);
        control->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        control->SetFont(m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr);
        BindButtonEvents(control);
    }
    FSlider* slider = static_cast<FSlider*>(Find(m_pPlayerPanel, NAME_SLIDER));
    // The slider itself takes no hits. Its thumb is bound to the button events instead, and
    // ButtonMouseEnter goes from the thumb back to the slider for the tool tip.
    slider->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    SetElementBrush(slider, m_pSpriteSet, kCells[NAME_SLIDER]);
    slider->Minimum = 0.0f;
    slider->Maximum = kForceMaximum;
    slider->StepSize = 1.0f;
    slider->LargeStepSize = 1.0f;
    slider->SetOrientation(FUIElement::ORIENTATION_HORIZONTAL);
    slider->SetSliderSize(1.0f);
    slider->InvalidateArrange();
    const HANDLER drag = static_cast<HANDLER>(&ZBWiiUIContextMenuEditorWind::OnDragSlider);
    // Removed before it is added, so that building the menu again does not leave the handler in
    // the list twice and raise the force event twice for one drag.
    slider->RemoveEventHandler(FSlider::EventIDDrag, this, drag);
    slider->AddEventHandler(FSlider::EventIDDrag, this, drag);
    if (FDragButton* thumb = slider->GetDragButton()) {
        SetElementBrush(thumb, m_pSpriteSet, kThumbCell);
        ZBWiiUIElementData::StaticAttach(thumb, SETTING_FORCE);
        BindButtonEvents(thumb);
    }
    SetElementBrush(Find(m_pPlayerPanel, NAME_BASE), m_pSpriteSet, kCells[NAME_BASE]);
    FtReplaceCounted(m_pArrowLabel, static_cast<FLabel*>(Find(m_pPlayerPanel, NAME_ARROW)));
    SetElementBrush(m_pArrowLabel, m_pSpriteSet, kCells[NAME_ARROW]);
    // The arrow and the direction button both carry SETTING_DIRECTION. ReleaseArrow chooses the
    // lock to free by this index, so without it on the button a drag would not end.
    ZBWiiUIElementData::StaticAttach(m_pArrowLabel, SETTING_DIRECTION);
    BindButtonEvents(m_pArrowLabel);
    m_RotationEnabled = 1;
    // Has to follow the arrow's brush, whose colour it sets. It also means that a build makes the
    // arrow grabbable again, whatever was set before.
    EnableRotationControl(1);
    FtReplaceCounted(m_pDirectionButton, static_cast<FButton*>(Find(m_pPlayerPanel, NAME_BUTTON)));
    ZBWiiUIElementData::StaticAttach(m_pDirectionButton, SETTING_DIRECTION);
    BindButtonEvents(m_pDirectionButton);
    // The menu shows no hover effect: its elements keep their size.
    for (FUIElement* element : {static_cast<FUIElement*>(slider->GetDragButton()),
                                static_cast<FUIElement*>(m_pArrowLabel), static_cast<FUIElement*>(m_pDirectionButton)}) {
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element)) {
            data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
    }
    // The arrow has been replaced, so the next Tick must take its layout matrix anew before Render
    // turns it.
    m_MatricesDirty = 1;
    SetJobDone(1);
}

// ---- what the editor mode calls ------------------------------------------------------------

bool ZBWiiUIContextMenuEditorWind::BelongsTo(int userIndex) const {
    // The cast takes away const for the lookup alone; nothing in the map is changed here.
    auto found = const_cast<FTMap<int, FUser*>&>(Users).Find(userIndex);
    return found.IsValid();
}

// Sets target and drawn angle together, so the arrow jumps there and has nothing left to ease. The
// sent angle stays as it is and no event is raised.
void ZBWiiUIContextMenuEditorWind::SetDirectionAngle(float angle) {
    m_TargetAngle = angle;
    m_ArrowAngle = angle;
}

void ZBWiiUIContextMenuEditorWind::EnableRotationControl(int enable) {
    // Stored before the panel is looked for, so EventSelect refuses a grab even when there is no
    // arrow to dim. A drag already under way is not ended by this.
    m_RotationEnabled = enable ? 1 : 0;
    FUIElement* arrow = m_pPlayerPanel ? m_pPlayerPanel->FindChild(FName("WindDirectionArrowLabel")) : nullptr;
    if (!arrow || !arrow->IsKindOf(FControl::StaticGetClass())) return;
    FBrush* brush = static_cast<FControl*>(arrow)->BackgroundBrush;
    if (brush && brush->IsKindOf(FSpriteBrush::StaticGetClass())) {
        static_cast<FSpriteBrush*>(brush)->Color = FColorVec4(1.0f, 1.0f, 1.0f, enable ? 1.0f : kDimmed);
    }
}

FSlider* ZBWiiUIContextMenuEditorWind::GetPowerSlider() const {
    return static_cast<FSlider*>(zbwiiuicontextmenueditorwind::Find(m_pPlayerPanel, zbwiiuicontextmenueditorwind::NAME_SLIDER));
}

void ZBWiiUIContextMenuEditorWind::EnableForceControl(int enable) {
    if (FSlider* slider = GetPowerSlider()) slider->Enable(enable ? 1 : 0);
}

// In spite of the name this is the wind's force. It is also 0 when the panel has no slider, so 0
// alone does not tell that the level has no wind.
float ZBWiiUIContextMenuEditorWind::GetRotationValue() const {
    FSlider* slider = GetPowerSlider();
    return slider ? slider->Value : 0.0f;
}

void ZBWiiUIContextMenuEditorWind::SetRotationValue(float value) {
    FSlider* slider = GetPowerSlider();
    if (!slider) return;
    // Written as a negated comparison so that a NaN, which fails every comparison, ends at the
    // minimum too. With the range 0 to 4, -1 becomes 0 and 7 becomes 4.
    if (!(value >= slider->Minimum)) value = slider->Minimum;
    if (value > slider->Maximum) value = slider->Maximum;
    slider->Value = value;
    // The value is written straight into the slider, so the layout has to be asked for again to
    // move the thumb.
    slider->InvalidateArrange();
}

// ---- showing the level's wind --------------------------------------------------------------

VURorAvuveDezi* ZBWiiUIContextMenuEditorWind::ModeLevelInfo() const {
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    return mode ? mode->GetLevelInfo() : nullptr;
}

void ZBWiiUIContextMenuEditorWind::UpdateUI() {
    ZBWiiUIContextMenuEditorBase::UpdateUI();
    VURorAvuveDezi* info = ModeLevelInfo();
    // Without a level info the menu keeps the angles, the step and the force it showed last.
    if (!info) return;
    const uint32_t degrees = info->GetWindDegreesPerStep();
    // Tick snaps by this step in radians: 5 degrees become about 0.0873.
    m_StepAngle = zbwiiuicontextmenueditorwind::kPi * float(degrees) / 180.0f;
    const float angle = StaticDirectionAngle(info->GetWindRotationStep(), degrees);
    // All three angles get the level's value: the arrow stands there at once, and the next drag
    // compares with what the level holds and not with an old step.
    m_TargetAngle = angle;
    m_SentAngle = angle;
    m_ArrowAngle = angle;
    // A level beyond the slider's range shows at its end.
    const uint32_t force = info->GetWindForceLevel();
    SetRotationValue(force >= 1 ? float(force) : 0.0f);
    m_MatricesDirty = 1;
}

// ---- screen --------------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorWind::PlayIntro() {
    // Cleared before the intro, so that a menu asked for during an earlier showing is not carried
    // into this one.
    m_NextUIContext = MENU_NONE;
    BeginIntro();
}

void ZBWiiUIContextMenuEditorWind::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    // A menu that closes in the middle of a drag gets no further use of "GrabStop", since
    // EventRelease ignores it outside the shown state. The lock must be freed here.
    ReleaseArrow();
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMenuEditorWind::PreDraw() {
    ZBWiiUIContext::PreDraw();
    StepIntroOutro();
}

void ZBWiiUIContextMenuEditorWind::Tick(float dt) {
    using namespace zbwiiuicontextmenueditorwind;
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    // The layout and its inverse are taken only when marked. Code that moves or replaces the arrow
    // has to set the mark, or Render goes on with the old matrices.
    if (m_MatricesDirty && m_pArrowLabel) {
        m_ArrowLayout = m_pArrowLabel->LayoutTransform;
        FtMatrixInverse(&m_InverseLayout, &m_ArrowLayout);
        FtMatrixRotationZ(&m_ArrowRotation, m_ArrowAngle);
        m_MatricesDirty = 0;
    }
    if (State == DISPLAY_SHOWN) {
        if (m_Dragging) {
            FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
            FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
            const FVector2 at = input ? input->GetMousePosition(4 + m_MenuPlayer) : m_Pivot;
            // A pointer position that is not finite is skipped, and the target stays where it was.
            // Otherwise a NaN would enter the angles and stay in them through the easing.
            if (std::isfinite(at.x) && std::isfinite(at.y)) {
                // atan2 gives -pi to pi; the next line moves the negative half up, so the angle
                // runs from 0 to 2 pi. A pointer straight below the pivot gives pi / 2, one
                // straight above it 3 pi / 2.
                float a = std::atan2(at.y - m_Pivot.y, at.x - m_Pivot.x);
                if (a < 0.0f) a += kTwoPi;
                // Across 0 degrees the arrow goes on in the same revolution.
                const float s = m_SentAngle;
                // With 10 degrees sent and the pointer at 350, the gap is 340: the arrow goes from
                // 10 to 370 and has 20 degrees to ease back instead of 340 forward, unless
                // UpdateUI below resets it.
                if (a > s && (a - s > kPi || (s < kPi / 4.0f && a > 3.0f * kPi / 2.0f))) m_ArrowAngle += kTwoPi;
                // The opposite crossing: with 350 sent and the pointer at 10, the arrow goes from
                // 350 to -10 and eases 20 degrees forward.
                if (a <= s && (s - a > kPi || (a < kPi / 4.0f && s > 3.0f * kPi / 2.0f))) m_ArrowAngle -= kTwoPi;
                // Snaps down to a multiple of the step: with 5 degrees, 93 and 94.9 both give 90.
                m_TargetAngle = a - std::fmod(a, m_StepAngle);
                if (m_TargetAngle != m_SentAngle) {
                    int32_t step = StaticStepOf(m_TargetAngle, m_StepAngle);
                    // The argument points to a local variable, so a handler has to copy the step
                    // during the call and must not keep the pointer.
                    Raise(EventIDWindRotation, &step);
                    for (uint32_t q = 0; m_pGame && q < 4; q++) {
                        // The loop includes this menu too, so its own angles are also replaced by
                        // the level's.
                        auto* menu = FtCast<ZBWiiUIContextMenuEditorWind>(m_pGame->GetUIContext(MENU_WIND + q));
                        if (menu) menu->UpdateUI();
                    }
                }
                // Stands after the loop on purpose: UpdateUI may have changed the target, and then
                // the level's angle counts as sent, not the one snapped from the pointer.
                m_SentAngle = m_TargetAngle;
            }
        }
        // Runs with or without a drag and takes a fifth of the gap each tick, whatever dt is: a
        // gap of 100 degrees shrinks to 80, then 64.
        m_ArrowAngle += kEasing * (m_TargetAngle - m_ArrowAngle);
    }
    HandOver({MENU_MAIN});
}

void ZBWiiUIContextMenuEditorWind::Render(FScene* scene) {
    using namespace zbwiiuicontextmenueditorwind;
    if (m_pArrowLabel) {
        FtMatrixRotationZ(&m_ArrowRotation, m_ArrowAngle);
        // The shared arrow cell points up and stands in the middle of its
        // box: it is turned a quarter on, so that the angle 0 points right,
        // and about the middle of the box, where the direction button
        // measures the pointer's angle (the frame's own origin is the box's
        // corner).
        FMatrix4 turn;
        FtMatrixRotationZ(&turn, m_ArrowAngle + kPi / 2.0f);
        const float cx = 0.5f * m_pArrowLabel->Width.Value;
        const float cy = 0.5f * m_pArrowLabel->Height.Value;
        // The offset is the middle minus the turned middle, which keeps the middle in place. For a
        // 64 by 64 box and rotation rows (0, -1) and (1, 0) it is 64 and 0, and (32, 32) stays
        // (32, 32).
        turn.m[0][3] = cx - (turn.m[0][0] * cx + turn.m[0][1] * cy);
        turn.m[1][3] = cy - (turn.m[1][0] * cx + turn.m[1][1] * cy);
        FMatrix4 turned;
        // The turn stands between the inverse layout and the layout, and matrix products do not
        // commute, so the order of the two multiplications must stay. The result has to be set
        // before the base class draws.
        FtMatrixMultiply(&turned, &m_InverseLayout, &turn);
        FtMatrixMultiply(&m_pArrowLabel->RenderTransform, &turned, &m_ArrowLayout);
    }
    ZBWiiUIContextMenuEditorBase::Render(scene);
}

// ---- the arrow -----------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorWind::EventSelect(FObject* sender, FInputMap::EventArgs* arguments) {
    ZBWiiUIContext::EventSelect(sender, arguments);
    if (State != DISPLAY_SHOWN) return;
    FUser* user = OwnUser(arguments ? arguments->User : nullptr);
    FUIElement* hover = user ? GetHoverElement(user) : nullptr;
    // The pointer may be over the arrow or the button, but the button is what gets grabbed below,
    // so the pivot and the lock are the same in both cases.
    if (!hover || !m_pDirectionButton || (hover != m_pDirectionButton && hover != m_pArrowLabel)) return;
    if (!m_RotationEnabled) return;
    ZBWiiEditorMode* editor = m_pGame ? m_pGame->GetCurrentEditorMode() : nullptr;
    if (editor) editor->Lock(user->GetUserIndex(), ZBWiiEditorMode::LOCK_DIRECTION);
    m_Dragging = 1;
    const FRect rect = m_pDirectionButton->GetRect();
    // The middle is taken once, at the grab, and serves for the whole drag: edges at 100 and 164
    // give 132. A panel that moves meanwhile does not move the pivot.
    m_Pivot = FVector2((rect.l + rect.r) * 0.5f, (rect.t + rect.b) * 0.5f);
    m_pGrabbedElement = m_pDirectionButton;
    m_GrabUser = user->GetUserIndex();
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        const HANDLER release = static_cast<HANDLER>(&ZBWiiUIContextMenuEditorWind::OnRelease);
        // Removed first, so that a second select before the release does not add the handler
        // twice.
        events->RemoveEventHandler(FName("GrabStop"), this, release);
        events->AddEventHandler(FName("GrabStop"), this, release);
    }
    if (editor) editor->SetLevelModified(1);
}

void ZBWiiUIContextMenuEditorWind::OnRelease(FObject* sender, void* arguments) {
    EventRelease(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

void ZBWiiUIContextMenuEditorWind::EventRelease(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = OwnUser(arguments ? arguments->User : nullptr);
    // "GrabStop" comes from the game's event manager and can concern another player, so the user
    // must be the one who grabbed.
    if (State != DISPLAY_SHOWN || !user || !m_pGrabbedElement || user->GetUserIndex() != m_GrabUser) return;
    ReleaseArrow();
}

// Can be called with nothing grabbed, as PlayOutro, Exit and InitWindMenu do: then no lock is
// touched. The lock is freed for the stored user, so m_GrabUser may be reset only after the
// switch.
void ZBWiiUIContextMenuEditorWind::ReleaseArrow() {
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextMenuEditorWind::OnRelease));
    }
    if (m_pGrabbedElement) {
        const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(m_pGrabbedElement);
        ZBWiiEditorMode* editor = m_pGame ? m_pGame->GetCurrentEditorMode() : nullptr;
        switch (data ? data->GetUIElementIndex() : -1) {
            case SETTING_DIRECTION:
                if (editor) editor->Unlock(m_GrabUser, ZBWiiEditorMode::LOCK_DIRECTION);
                m_Dragging = 0;
                break;
            case SETTING_FORCE:
                if (editor) editor->Unlock(m_GrabUser, ZBWiiEditorMode::LOCK_FORCE);
                break;
            default:
                break;
        }
    }
    m_pGrabbedElement = nullptr;
    m_GrabUser = -1;
}

// ---- the power slider ----------------------------------------------------------------------

void ZBWiiUIContextMenuEditorWind::OnDragSlider(FObject* sender, void* arguments) {
    EventDragSlider(sender, static_cast<FSlider::DragEventArgs*>(arguments));
}

void ZBWiiUIContextMenuEditorWind::EventDragSlider(FObject*, FSlider::DragEventArgs* arguments) {
    if (!arguments) return;
    float value = arguments->Value;
    Raise(EventIDWindForce, &value);
    for (uint32_t q = 0; m_pGame && q < 4; q++) {
        auto* menu = FtCast<ZBWiiUIContextMenuEditorWind>(m_pGame->GetUIContext(MENU_WIND + q));
        // The menu of the player who drags is left out, so his slider is not set back under his
        // hand. Without a user in the arguments all wind menus found are refreshed.
        if (menu && !(arguments->User && menu->BelongsTo(arguments->User->GetUserIndex()))) menu->UpdateUI();
    }
    if (ZBWiiEditorMode* editor = m_pGame ? m_pGame->GetCurrentEditorMode() : nullptr) editor->SetLevelModified(1);
}

void ZBWiiUIContextMenuEditorWind::Raise(int32_t event, void* arguments) {
    // An event number that leads to no object, or to one that is not an event, raises nothing.
    FObject* found = FObject::StaticGetObject(event);
    if (!found || !found->IsKindOf(FEvent::StaticGetClass())) return;
    // Keeps the menu alive while the handlers run, in case one of them lets go of the last other
    // reference to it.
    FHold hold(this);
    HandleEvent(static_cast<FEvent*>(found), this, arguments);
}

void ZBWiiUIContextMenuEditorWind::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    FControl* control = nullptr;
    // The thumb is tested first, as the tool tip texts are taken from the slider that owns it. A
    // thumb whose parent is not a slider shows no tip.
    if (sender && sender->IsKindOf(FDragButton::StaticGetClass())) {
        FUIElement* owner = static_cast<FUIElement*>(sender)->GetParent();
        if (owner && owner->IsKindOf(FSlider::StaticGetClass())) control = static_cast<FControl*>(owner);
    } else if (sender && sender->IsKindOf(FControl::StaticGetClass())) {
        control = static_cast<FControl*>(sender);
    }
    if (!control || State != DISPLAY_SHOWN) return;
    const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
    if (ZBWiiToolTips* tips = ToolTips()) {
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
        tips->Enable(player, 1);
    }
}
