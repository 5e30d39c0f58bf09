/*
 * Builds and runs the editor menu in which a player customises their current part: its colour,
 * players, options, type and class-specific values. InitCustomizeMenu starts the loading, and
 * EventJobDone checks the layout, then styles the controls and binds their events. InitParameter
 * picks up the player's current part together with its description, and ShowPart fills the
 * controls from the two. A click goes to ButtonClick and a drag to EventDragSlider; both write to
 * the part through Customize, and some changes are undone when the part then overlaps something.
 * After a click the controls are filled from the part again, so the part, not the control, decides
 * what is shown.
 */
#include "game/ui/zbwiiuicontexteditorcustomize.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/style.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/label.h"
#include "engine/ui/repeatbutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontexteditorcustomize {
constexpr const char* kPanelFormat = "MenuEditorCustomizePlayer%dCanvasPanel";
constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";
constexpr const char* kTextStorage = "Intro";

// A slider of a value panel with its two icon labels.
struct SliderRow {
    // Index into m_apPanels. A panel may own more than one row, as the producer's does.
    int Panel;
    const char* Low;
    const char* LowCell;
    const char* High;
    const char* HighCell;
    const char* Slider;
};
// ShowPart fills the rows whose Panel matches the part's. It binds a row to "Value1" unless the
// slider is named "ProducerSpeedSlider", so another panel with a second slider needs a change
// there too.
constexpr SliderRow kSliders[] = {
    {ZBWiiUIContextEditorCustomize::PANEL_AXLE, "AxleSpeedLowLabel", "AxleSpeedIcon0", "AxleSpeedHighLabel",
     "AxleSpeedIcon1", "AxleSpeedSlider"},
    {ZBWiiUIContextEditorCustomize::PANEL_ROBOT, "RobotStrengthLowLabel", "RobotStrengthIcon0",
     "RobotStrengthHighLabel", "RobotStrengthIcon1", "RobotStrengthSlider"},
    {ZBWiiUIContextEditorCustomize::PANEL_TUBE, "TubeAngleLowLabel", "TubeAngleIcon0", "TubeAngleHighLabel",
     "TubeAngleIcon1", "TubeAngleSlider"},
    {ZBWiiUIContextEditorCustomize::PANEL_PRODUCER, "ProducerFrequencyLowLabel", "ProducerIcon0",
     "ProducerFrequencyHighLabel", "ProducerIcon1", "ProducerFrequencySlider"},
    {ZBWiiUIContextEditorCustomize::PANEL_PRODUCER, "ProducerSpeedLowLabel", "ProducerIcon2", "ProducerSpeedHighLabel",
     "ProducerIcon3", "ProducerSpeedSlider"},
};

// A digit control: its sub-panel, label and two repeat buttons.
struct DigitRow {
    const char* Panel;
    const char* Label;
    const char* Up;
    const char* Down;
};
// The position in the table ties a digit to its value: row i shows and changes kValueKeys[i], and
// its buttons carry the indexes 2 * i and 2 * i + 1.
constexpr DigitRow kClockDigits[ZBWiiUIContextEditorCustomize::kDigits] = {
    {"ClockMinsCanvasPanel", "ClockMinsLabel", "ClockMinsUpRepeatButton", "ClockMinsDownRepeatButton"},
    {"ClockSecs10CanvasPanel", "ClockSecs10Label", "ClockSecs10UpRepeatButton", "ClockSecs10DownRepeatButton"},
    {"ClockSecs1CanvasPanel", "ClockSecs1Label", "ClockSecs1UpRepeatButton", "ClockSecs1DownRepeatButton"},
};
constexpr DigitRow kCounterDigits[ZBWiiUIContextEditorCustomize::kDigits] = {
    {"Counter100CanvasPanel", "Counter100Label", "Counter100UpRepeatButton", "Counter100DownRepeatButton"},
    {"Counter10CanvasPanel", "Counter10Label", "Counter10UpRepeatButton", "Counter10DownRepeatButton"},
    {"Counter1CanvasPanel", "Counter1Label", "Counter1UpRepeatButton", "Counter1DownRepeatButton"},
};
constexpr const char* kValueKeys[ZBWiiUIContextEditorCustomize::kDigits] = {"Value1", "Value2", "Value3"};

// The part classes that have a value panel, by exact class name.
struct ValueClass {
    const char* ClassName;
    int Panel;
};
// Matched by exact name, so a class derived from one of these gets no value panel unless it is
// listed itself.
constexpr ValueClass kValueClasses[] = {
    {"ZBWiiAxle", ZBWiiUIContextEditorCustomize::PANEL_AXLE},
    {"ZBWiiRobot", ZBWiiUIContextEditorCustomize::PANEL_ROBOT},
    {"ZBWiiTubeTilting", ZBWiiUIContextEditorCustomize::PANEL_TUBE},
    {"ZBWiiLogicProducer", ZBWiiUIContextEditorCustomize::PANEL_PRODUCER},
    {"ZBWiiClock", ZBWiiUIContextEditorCustomize::PANEL_CLOCK},
    {"ZBWiiCounter", ZBWiiUIContextEditorCustomize::PANEL_COUNTER},
};

// Compares the object's own class name only; base classes do not count. Null, or an object without
// a class, is no match.
bool IsClass(const FObject* object, const char* name) {
    return object && object->GetClass() && std::strcmp(object->GetClass()->GetName().operator const char*(), name) == 0;
}

// An entity with no flags at all is treated like a destroyed one. ApplyLoose leaves both out of
// its count.
bool IsLive(const FEntity* entity) {
    return entity && entity->GetEntityFlags() != 0 && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

// Customise values travel as int32_t, and for sliders those 32 bits are the float's own pattern,
// not a rounded number: 1.0f is stored as 1065353216. An ordinary cast here would turn that into
// about 1.07 billion.
float AsFloat(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The inverse of AsFloat. A value that goes through both comes back bit for bit.
int32_t AsBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}  // namespace zbwiiuicontexteditorcustomize

FIMPLEMENT_CLASS(ZBWiiUIContextEditorCustomize, ZBWiiUIContextMenuEditorBase)

float ZBWiiUIContextEditorCustomize::ms_fLast = 0.0f;

// In the order of the PANEL_ values, which index this table, the local lookup in EventJobDone and
// m_apPanels alike.
const char* const ZBWiiUIContextEditorCustomize::kPanelNames[PANEL_COUNT] = {
    "CustomizeColorCanvasPanel",         "CustomizeIDCanvasPanel",           "CustomizeTypesStackPanel",
    "CustomizeOptionsStackPanel",        "CustomizeAxleSpeedCanvasPanel",    "CustomizeRobotStrengthCanvasPanel",
    "CustomizeTubeAngleCanvasPanel",     "CustomizeLogicProducerCanvasPanel", "CustomizeClockCanvasPanel",
    "CustomizeCounterCanvasPanel"};
// Runs parallel to kOptionKeys: box i edits key i. Entry 0, the lock box, edits "Loose" and is the
// one option that ButtonClick sends through ApplyLoose.
const char* const ZBWiiUIContextEditorCustomize::kOptionBoxes[kOptions] = {
    "OptionLockCheckBox", "OptionBeltCheckBox", "OptionMirrorCheckBox", "OptionActivateCheckBox",
    "OptionMountCheckBox"};
const char* const ZBWiiUIContextEditorCustomize::kOptionKeys[kOptions] = {"Loose", "Beltwheel", "Flip", "Activate",
                                                                         "Mount"};

ZBWiiUIContextEditorCustomize::ZBWiiUIContextEditorCustomize(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device),
      m_apPanels{},
      m_pTypesSpriteSet(nullptr),
      m_pLooseText(nullptr),
      m_pPartDescription(nullptr),
      m_pCustomizedPart(nullptr) {
    // Used later by EventJobDone, which passes both sizes to AttachPanel.
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
}

ZBWiiUIContextEditorCustomize::~ZBWiiUIContextEditorCustomize() { ReleaseObjects(); }

// Runs from Exit, from the destructor and before each new build, so it has to work on members that
// are already null.
void ZBWiiUIContextEditorCustomize::ReleaseObjects() {
    FtSafeRelease(m_pLooseText);
    FtSafeRelease(m_pCustomizedPart);
    FtSafeRelease(m_pPartDescription);
    FtSafeRelease(m_pTypesSpriteSet);
    for (FUIElement*& panel : m_apPanels) FtSafeRelease(panel);
}

void ZBWiiUIContextEditorCustomize::Exit() {
    // Own references go first, while the base's part of the menu is still up.
    ReleaseObjects();
    ZBWiiUIContextMenuEditorBase::Exit();
}

// ---- building ----------------------------------------------------------------------------

void ZBWiiUIContextEditorCustomize::InitCustomizeMenu(int player) {
    using namespace zbwiiuicontexteditorcustomize;
    // The loader writes straight into the member slots. A reference still standing there from an
    // earlier build would be overwritten and never released.
    ReleaseObjects();
    StartBuild(kPanelFormat, player,
               [this](void* job) {
                   // Adds this menu's two extra resources to the job that StartBuild sets up for
                   // the panel. The slots are members because they are filled after this function
                   // has returned.
                   auto* loader = static_cast<FObjectLoader::Job*>(job);
                   loader->LoadResource(kTypesStorage, kTypesStorage,
                                        reinterpret_cast<FObject**>(&m_pTypesSpriteSet));
                   loader->LoadText(FName(kTextStorage), FName(kLooseTextName),
                                    reinterpret_cast<FObject**>(&m_pLooseText));
               },
               static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::EventJobDone));
}

// A null panel gives null, so lookups can be nested without a check between them. With a class
// given, an element of the right name but another class counts as absent, which is what makes the
// static casts on the results valid.
FUIElement* ZBWiiUIContextEditorCustomize::Find(FUIElement* panel, const char* name, FClass* cls) {
    FUIElement* found = panel ? panel->FindChild(FName(name)) : nullptr;
    return found && (!cls || found->IsKindOf(cls)) ? found : nullptr;
}

// Works in two passes. The first only looks things up and records what is there; the second,
// reached when EndLoading accepts the list, changes the elements and uses them without further
// null checks. An element added to the second pass therefore has to be listed in the first.
void ZBWiiUIContextEditorCustomize::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontexteditorcustomize;
    DropWrongClasses();
    // The slot was filled through a cast to FObject**, so nothing has yet proved that the object
    // is a sprite set.
    if (m_pTypesSpriteSet && !m_pTypesSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) {
        FtSafeRelease(m_pTypesSpriteSet);
    }
    if (m_pLooseText && !m_pLooseText->IsKindOf(FText::StaticGetClass())) FtSafeRelease(m_pLooseText);
    // Dropped before the early return below, so a build that stops there leaves no panels of an
    // earlier one behind. ShowPart takes a null colour panel as the sign to do nothing.
    for (FUIElement*& panel : m_apPanels) FtSafeRelease(panel);

    // Every element the menu works with, looked up before anything is changed.
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // names and found run in parallel: found[i] tells whether names[i] is there. The main stack's
    // entry starts as false and is set once the stack has been looked up.
    std::vector<std::string> names = {panelName, kSpriteSetName, "(main stack)"};
    std::vector<bool> found = {m_pPlayerPanel != nullptr, m_pSpriteSet != nullptr, false};
    FUIElement* stack = m_pPlayerPanel && m_pPlayerPanel->GetChildCount() > 0 ? m_pPlayerPanel->GetChild(0) : nullptr;
    found[2] = stack && stack->IsKindOf(FPanel::StaticGetClass());
    // An object of the wrong class is dropped here, so every lookup below it fails too and is
    // listed as absent.
    if (!found[2]) stack = nullptr;
    // The one way to add to the lists after the first three entries; it keeps their indexes in
    // step.
    auto need = [&](const std::string& name, bool present) {
        names.push_back(name);
        found.push_back(present);
    };
    // Kept local until the whole layout has been accepted. The members are set only after that.
    FUIElement* panels[PANEL_COUNT] = {};
    for (int i = 0; i < PANEL_COUNT; i++) {
        // The types and options panels are later cast to FStackPanel to set direction and
        // alignment; for the others a plain panel is enough.
        FClass* cls = i == PANEL_TYPES || i == PANEL_OPTIONS ? FStackPanel::StaticGetClass() : FPanel::StaticGetClass();
        panels[i] = Find(stack, kPanelNames[i], cls);
        need(kPanelNames[i], panels[i] != nullptr);
    }
    char name[64];
    for (int i = 0; i < kColors; i++) {
        std::snprintf(name, sizeof(name), "Color%dRadioButton", i + 1);
        // Checked by position as well as by name, because the code below and ShowPart reach the
        // buttons with GetChild(i). Child 0 must be "Color1RadioButton", child 1
        // "Color2RadioButton" and so on.
        FUIElement* button = panels[PANEL_COLOR] && i < panels[PANEL_COLOR]->GetChildCount()
                                 ? panels[PANEL_COLOR]->GetChild(i)
                                 : nullptr;
        need(name, button && button->GetName() == FName(name) && button->IsKindOf(FButtonBase::StaticGetClass()));
    }
    for (int i = 0; i < kPlayers; i++) {
        std::snprintf(name, sizeof(name), "Player%dCheckbox", i + 1);
        // The same rule as for the colours: position i must hold the box of player i + 1, since
        // the position also decides the player's bit in the mask.
        FUIElement* box = panels[PANEL_ID] && i < panels[PANEL_ID]->GetChildCount() ? panels[PANEL_ID]->GetChild(i)
                                                                                   : nullptr;
        need(name, box && box->GetName() == FName(name) && box->IsKindOf(FCheckBox::StaticGetClass()));
    }
    for (int i = 0; i < kOptions; i++) {
        need(kOptionBoxes[i], Find(panels[PANEL_OPTIONS], kOptionBoxes[i], FCheckBox::StaticGetClass()) != nullptr);
    }
    for (int i = 0; i < kTypes; i++) {
        FUIElement* button = panels[PANEL_TYPES] && i < panels[PANEL_TYPES]->GetChildCount()
                                 ? panels[PANEL_TYPES]->GetChild(i)
                                 : nullptr;
        // Type buttons are known by position alone. The bracketed text is no element name; it only
        // labels the entry in the list.
        std::snprintf(name, sizeof(name), "(type button %d)", i);
        need(name, button && button->IsKindOf(FButtonBase::StaticGetClass()));
    }
    for (const SliderRow& row : kSliders) {
        need(row.Low, Find(panels[row.Panel], row.Low) != nullptr);
        need(row.High, Find(panels[row.Panel], row.High) != nullptr);
        FSlider* slider = static_cast<FSlider*>(Find(panels[row.Panel], row.Slider, FSlider::StaticGetClass()));
        // The drag button is needed as well: the second pass binds its events and brush without
        // asking again.
        need(row.Slider, slider && slider->GetDragButton());
    }
    need("ClockLabel", Find(panels[PANEL_CLOCK], "ClockLabel") != nullptr);
    for (int clock = 0; clock < 2; clock++) {
        FUIElement* owner = panels[clock ? PANEL_COUNTER : PANEL_CLOCK];
        // Clock and counter differ only in their names, so one pass with clock = 0 and one with
        // clock = 1 cover both tables.
        for (const DigitRow& row : clock ? kCounterDigits : kClockDigits) {
            FUIElement* sub = Find(owner, row.Panel);
            need(row.Panel, sub != nullptr);
            need(row.Label, Find(sub, row.Label, FContentControl::StaticGetClass()) != nullptr);
            need(row.Up, Find(sub, row.Up, FRepeatButton::StaticGetClass()) != nullptr);
            need(row.Down, Find(sub, row.Down, FRepeatButton::StaticGetClass()) != nullptr);
        }
    }
    // Holds pointers into the strings of names, so it is built after the last entry has been
    // added; a growing vector would move the strings and leave the pointers dangling.
    std::vector<const char*> table;
    for (const std::string& n : names) table.push_back(n.c_str());
    // On a refusal the function leaves before SetJobDone and before a panel is kept. The type
    // sprites and the refusal text are not in the list, so their absence does not stop the build.
    if (!EndLoading(kPanelStorage, table.data(), int(table.size()), [&](int i) -> bool { return found[size_t(i)]; })) {
        return;
    }

    AttachPanel(m_PanelWidth, m_PanelHeight, kBackgroundCell);
    stack->SetParent(m_pPlayerPanel);
    if (stack->IsKindOf(FStackPanel::StaticGetClass())) {
        static_cast<FStackPanel*>(stack)->SetAlignment(FStackPanel::ALIGN_START);
    }
    // Each panel gets a counted reference of its own, which ReleaseObjects gives back.
    for (int i = 0; i < PANEL_COUNT; i++) FtReplaceCounted(m_apPanels[i], panels[i]);

    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::ButtonClick);
    // The attached index is what ButtonClick reads, and its meaning depends on the group: a plain
    // number for colours and types, a bit for players and options, digit and direction for the
    // repeat buttons. Removing the handler before adding it keeps one click from arriving twice
    // when an element is bound again.
    auto bind = [&](FUIElement* element, int index) {
        ZBWiiUIElementData::StaticAttach(element, index);
        BindButtonEvents(element);
        element->RemoveEventHandler(FButtonBase::EventIDClick, this, click);
        element->AddEventHandler(FButtonBase::EventIDClick, this, click);
    };
    // Colour buttons: a brush each, since each is tinted with its own colour.
    for (int i = 0; i < kColors; i++) {
        FUIElement* button = m_apPanels[PANEL_COLOR]->GetChild(i);
        SetElementBrush(button, m_pSpriteSet, "EditorPlayerColor0");
        bind(button, i);
    }
    // Check boxes: the unchecked brush, and the checked one while CheckState is 1.
    auto style = [&](FUIElement* box, FSpriteBrush* unchecked, FSpriteBrush* checked) {
        // The style holds the unchecked brush as the base value and a trigger that swaps in the
        // checked one. The box then changes its look with CheckState, and no handler here has to
        // touch the brush.
        FProperty* brush = box->FindProperty(FName("BackgroundBrush"));
        FProperty* state = box->FindProperty(FName("CheckState"));
        FStyle* made = new (this, FName::NONE, FName::NONE, 0) FStyle();
        if (!made) return;
        int32_t one = 1;
        // The property's value is itself a pointer to a brush, so what is passed is the address of
        // that pointer.
        made->SetValue(brush, &unchecked);
        made->SetTriggerValue(state, &one, brush, &checked);
        box->SetStyle(made);
        // Gives back the reference from the creation; from here on the style belongs to the box.
        made->Release();
        static_cast<FControl*>(box)->SetBackgroundBrush(unchecked);
    };
    // Cells 0 to 3 are the checked pictures and 4 to 7 the unchecked ones. Player 2, at i = 1,
    // uses EditorPlayerID1 when checked and EditorPlayerID5 when not.
    FSpriteBrush* ids[8] = {};
    for (int i = 0; i < 8; i++) {
        std::snprintf(name, sizeof(name), "EditorPlayerID%d", i);
        ids[i] = NewBrush(m_pSpriteSet, name);
    }
    for (int i = 0; i < kPlayers; i++) {
        FUIElement* box = m_apPanels[PANEL_ID]->GetChild(i);
        style(box, ids[i + 4], ids[i]);
        // The players get 1, 2, 4 and 8, so ButtonClick can add up the indexes of the checked
        // boxes to form the mask.
        bind(box, 1 << i);
    }
    // Only the references made here are given back. This has to wait until every box has its
    // style.
    for (FSpriteBrush*& brush : ids) FtSafeRelease(brush);

    FStackPanel* options = static_cast<FStackPanel*>(m_apPanels[PANEL_OPTIONS]);
    options->SetDirection(FStackPanel::DIRECTION_RIGHTTOLEFT);
    options->SetAlignment(FStackPanel::ALIGN_CENTER);
    FSpriteBrush* optionBrushes[10] = {};
    for (int i = 0; i < 10; i++) {
        std::snprintf(name, sizeof(name), "EditorOptions%d", i);
        optionBrushes[i] = NewBrush(m_pSpriteSet, name);
    }
    for (int i = 0; i < kOptions; i++) {
        FUIElement* box = Find(options, kOptionBoxes[i]);
        // Two cells for each option, the even one checked and the odd one unchecked: the mirror
        // box, i = 2, takes EditorOptions4 and EditorOptions5.
        style(box, optionBrushes[2 * i + 1], optionBrushes[2 * i]);
        // ButtonClick does not use this index for options; it finds the option by comparing the
        // sender with the named boxes.
        bind(box, 1 << i);
    }
    for (FSpriteBrush*& brush : optionBrushes) FtSafeRelease(brush);

    FStackPanel* types = static_cast<FStackPanel*>(m_apPanels[PANEL_TYPES]);
    types->SetDirection(FStackPanel::DIRECTION_LEFTTORIGHT);
    types->SetAlignment(FStackPanel::ALIGN_CENTER);
    // One brush serves all the type buttons for now. ShowPart gives each of them the cell of the
    // part's own class and type.
    FSpriteBrush* typeBrush = NewBrush(m_pSpriteSet, "EditorPlayerColor0");
    for (int i = 0; i < kTypes; i++) {
        FUIElement* button = types->GetChild(i);
        static_cast<FControl*>(button)->SetBackgroundBrush(typeBrush);
        bind(button, i);
    }
    FtSafeRelease(typeBrush);

    const HANDLER drag = static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::OnDragSlider);
    const HANDLER enter = static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::OnDragButtonEnter);
    const HANDLER leave = static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::OnDragButtonLeave);
    for (const SliderRow& row : kSliders) {
        FUIElement* panel = m_apPanels[row.Panel];
        for (const auto& label : {std::make_pair(row.Low, row.LowCell), std::make_pair(row.High, row.HighCell)}) {
            FUIElement* element = Find(panel, label.first);
            // The icons beside the slider are decoration and must not catch the pointer.
            element->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
            SetElementBrush(element, m_pSpriteSet, label.second);
        }
        FSlider* slider = static_cast<FSlider*>(Find(panel, row.Slider));
        // The slider's body is left out of hit testing too. The pointer works on the thumb, which
        // has its own enter and leave handlers below.
        slider->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        SetElementBrush(slider, m_pSpriteSet, "EditorSlider0");
        slider->SetOrientation(FUIElement::ORIENTATION_HORIZONTAL);
        slider->SetSliderSize(1.0f);
        // Removed first for the same reason as in bind: a second build must not double the events.
        slider->RemoveEventHandler(FSlider::EventIDDrag, this, drag);
        slider->AddEventHandler(FSlider::EventIDDrag, this, drag);
        FDragButton* thumb = slider->GetDragButton();
        thumb->RemoveEventHandler(FUIElement::EventIDMouseEnter, this, enter);
        thumb->AddEventHandler(FUIElement::EventIDMouseEnter, this, enter);
        thumb->RemoveEventHandler(FUIElement::EventIDMouseLeave, this, leave);
        thumb->AddEventHandler(FUIElement::EventIDMouseLeave, this, leave);
        // -1 stands for no index, the same value ButtonClick assumes for an element without data.
        // The thumb is not bound to ButtonClick.
        ZBWiiUIElementData::StaticAttach(thumb, -1);
        SetElementBrush(thumb, m_pSpriteSet, "EditorDragButton0");
    }

    // Shared by all digits of the clock and the counter, and released once the last of them has
    // been set.
    FSpriteBrush* up = NewBrush(m_pSpriteSet, "NumControlButton0");
    FSpriteBrush* down = NewBrush(m_pSpriteSet, "NumControlButton1");
    FSpriteBrush* digit = NewBrush(m_pSpriteSet, "NumControlLabel0");
    SetElementBrush(Find(m_apPanels[PANEL_CLOCK], "ClockLabel"), m_pSpriteSet, "Clockseparator0");
    for (int clock = 0; clock < 2; clock++) {
        FUIElement* owner = m_apPanels[clock ? PANEL_COUNTER : PANEL_CLOCK];
        const DigitRow* rows = clock ? kCounterDigits : kClockDigits;
        for (int i = 0; i < kDigits; i++) {
            FUIElement* sub = Find(owner, rows[i].Panel);
            FContentControl* label = static_cast<FContentControl*>(Find(sub, rows[i].Label));
            label->SetBackgroundBrush(digit);
            label->SetTextFormat(0x1 | 0x2);
            label->SetFont(m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr);
            FControl* upButton = static_cast<FControl*>(Find(sub, rows[i].Up));
            FControl* downButton = static_cast<FControl*>(Find(sub, rows[i].Down));
            upButton->SetBackgroundBrush(up);
            downButton->SetBackgroundBrush(down);
            // Even is up and odd is down, with the digit in the upper part: index 3 is the down
            // button of the second digit, since 3 / 2 = 1 and 3 % 2 = 1. ApplyDigit takes it apart
            // in this way.
            bind(upButton, 2 * i);
            bind(downButton, 2 * i + 1);
        }
    }
    FtSafeRelease(up);
    FtSafeRelease(down);
    FtSafeRelease(digit);
    // Comes last, when every control has its brush and handlers.
    SetJobDone(1);
}

// ---- states ------------------------------------------------------------------------------

void ZBWiiUIContextEditorCustomize::PlayIntro() {
    // Clears a successor left from an earlier showing before the intro starts.
    m_NextUIContext = MENU_NONE;
    BeginIntro();
}

void ZBWiiUIContextEditorCustomize::PlayOutro() {
    // Calls ZBWiiUIContext directly, past the editor menus' common base.
    ZBWiiUIContext::PlayOutro();
    // The editor chooses a corner again at the next opening.
    m_MenuPosition = -1;
    // The state is set only if the call above has not already done so, which avoids entering the
    // outro twice.
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextEditorCustomize::PreDraw() {
    // Like PlayOutro, this goes past the direct base and then advances the intro or outro itself.
    ZBWiiUIContext::PreDraw();
    StepIntroOutro();
}

void ZBWiiUIContextEditorCustomize::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    // The customise menu hands over to no other menu.
    m_NextUIContext = MENU_NONE;
    HandOver({});
}

// Shows the tool tip of the control under the pointer and starts the hover effect. A slider's
// thumb is a special case: the tip texts are taken from the slider, and the thumb gets no hover
// effect.
void ZBWiiUIContextEditorCustomize::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    FUIElement* element = static_cast<FUIElement*>(sender);
    const bool thumb = element->IsKindOf(FDragButton::StaticGetClass());
    FObject* owner = element;
    if (thumb) {
        // The thumb's slider: its parent, or the object that made it.
        FUIElement* parent = element->GetParent();
        owner = parent && parent->IsKindOf(FSlider::StaticGetClass()) ? parent : element->GetOuter();
    }
    // Tips are held back while the menu moves in or out; the hover effect at the end does not
    // depend on the state.
    if (owner && owner->IsKindOf(FControl::StaticGetClass()) && State == DISPLAY_SHOWN) {
        // Tips are kept for each player. An event that names no user counts as player 0's.
        const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : 0;
        if (ZBWiiToolTips* tips = ToolTips()) {
            FControl* control = static_cast<FControl*>(owner);
            tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
            tips->Enable(player, 1);
        }
    }
    if (!thumb) StartUIHoverFX(element);
}

// Event handlers are registered with a void pointer for their arguments. This and the similar On
// methods have that signature and pass the call on with the type that belongs to their event.
void ZBWiiUIContextEditorCustomize::OnDragButtonEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextEditorCustomize::OnDragButtonLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextEditorCustomize::OnDragSlider(FObject* sender, void* arguments) {
    EventDragSlider(sender, static_cast<FSlider::DragEventArgs*>(arguments));
}

void ZBWiiUIContextEditorCustomize::OnMessageLooseReached(FObject* sender, void* arguments) {
    MessageLooseReached(sender, static_cast<FUIElement::EventArgs*>(arguments));
}

// ---- showing a part ----------------------------------------------------------------------

void ZBWiiUIContextEditorCustomize::Show(FUIElement* element, bool shown) {
    // In the element's visibility, 0 is shown and 1 is not shown.
    if (element) element->SetVisibility(shown ? 0 : 1);
}

// Brings a box in line with the part's value; the picture follows through the style's trigger.
// Null and elements of other classes are ignored.
void ZBWiiUIContextEditorCustomize::SetCheck(FUIElement* box, bool checked) {
    if (box && box->IsKindOf(FCheckBox::StaticGetClass())) static_cast<FCheckBox*>(box)->CheckState = checked ? 1 : 0;
}

// Follows the chain from player to user, user data and current part, and returns null as soon as a
// link is absent, including a player number out of range. ButtonClick relies on this to notice
// that a player no longer has a part.
ZBWiiPart* ZBWiiUIContextEditorCustomize::CurrentPart(int player) {
    FUserManager* users = FtGetUserManager();
    FUser* user = users && player >= 0 && player < users->GetUserCount() ? users->GetUser(player) : nullptr;
    FObject* record = user ? user->GetUserData() : nullptr;
    ZBWiiUserData* data =
        record && record->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(record) : nullptr;
    return data ? data->GetPartCurrent() : nullptr;
}

void ZBWiiUIContextEditorCustomize::InitParameter(int player) {
    using namespace zbwiiuicontexteditorcustomize;
    // Stored before the checks, so the menu belongs to this player even when there is no part to
    // show.
    m_Player = player;
    ZBWiiPart* part = CurrentPart(player);
    FObject* description = part ? part->GetDescription() : nullptr;
    // Without a current part, or with a description of another class, the part and description
    // from before stay in place. ButtonClick counts on that after a refusal.
    if (!description || !description->IsKindOf(ZBWiiPartDescription::StaticGetClass())) return;
    // Description and part are replaced together, since ShowPart reads the ranges and entry counts
    // from one and the values from the other.
    FtReplaceCounted(m_pPartDescription, static_cast<ZBWiiPartDescription*>(description));
    FtReplaceCounted(m_pCustomizedPart, part);
    ShowPart();
}

void ZBWiiUIContextEditorCustomize::ShowPart() {
    using namespace zbwiiuicontexteditorcustomize;
    ZBWiiPart* part = m_pCustomizedPart;
    // There is nothing to fill before the build has finished, after it was refused or once Exit
    // has released the panels.
    if (!part || !m_pPartDescription || !IsBuilt() || !m_apPanels[PANEL_COLOR]) return;
    const ZBWiiPartDescription* entries = m_pPartDescription;

    // Colours: the first five entries' colours, opaque.
    const int colors = entries->GetEntryCount(FName("Color"));
    // The pattern for every group below: a group without entries in the description is hidden as a
    // whole, and a button beyond the number of entries is hidden singly.
    Show(m_apPanels[PANEL_COLOR], colors > 0);
    for (int i = 0; i < kColors; i++) {
        FUIElement* button = m_apPanels[PANEL_COLOR]->GetChild(i);
        if (i < colors) {
            FBrush* brush = static_cast<FControl*>(button)->BackgroundBrush;
            const ZBWiiPartDescription::UIEntry* entry = entries->GetEntry(FName("Color"), i);
            if (entry && brush && brush->IsKindOf(FSpriteBrush::StaticGetClass())) {
                static_cast<FSpriteBrush*>(brush)->Color = FColorVec4(entry->Color.r, entry->Color.g, entry->Color.b, 1.0f);
            }
        }
        Show(button, i < colors);
    }

    // Players: the bits 0 to 3 of the mask.
    const int ids = entries->GetEntryCount(FName("InteractiveID"));
    Show(m_apPanels[PANEL_ID], ids > 0);
    if (ids > 0) {
        const int32_t mask = part->GetCustomizeValue(FName("InteractiveID"));
        // Reads back the mask that ButtonClick composes: with mask 6, bits 1 and 2 are set, so the
        // boxes of players 2 and 3 are checked.
        for (int i = 0; i < kPlayers; i++) SetCheck(m_apPanels[PANEL_ID]->GetChild(i), (mask >> i) & 1);
    }

    // Options: checked only by the value 1.
    bool anyOption = false;
    for (int i = 0; i < kOptions; i++) {
        const int count = entries->GetEntryCount(FName(kOptionKeys[i]));
        FUIElement* box = Find(m_apPanels[PANEL_OPTIONS], kOptionBoxes[i]);
        Show(box, count > 0);
        // A box that is hidden keeps its old check, since ButtonClick handles just the box that
        // was clicked.
        if (count > 0) SetCheck(box, part->GetCustomizeValue(FName(kOptionKeys[i])) == 1);
        anyOption |= count > 0;
    }
    Show(m_apPanels[PANEL_OPTIONS], anyOption);
    // Hiding boxes changes the space the stack needs, so it has to be measured again for the
    // remaining ones to be centred.
    if (anyOption) m_apPanels[PANEL_OPTIONS]->InvalidateMeasure();

    // Types: the cells named after the class, on all five buttons.
    const int typeCount = entries->GetEntryCount(FName("Type"));
    Show(m_apPanels[PANEL_TYPES], typeCount > 0);
    const char* className = part->GetClass() ? part->GetClass()->GetName().operator const char*() : nullptr;
    if (!className || !*className) className = "<unnamed>";
    // Leaves out the first five characters, the "ZBWii" prefix: for ZBWiiAxle the button at i = 2
    // gets the cell "Axle2". A name of five characters or fewer leaves nothing but the number.
    const char* partName = std::strlen(className) > 5 ? className + 5 : "";
    for (int i = 0; i < kTypes; i++) {
        FUIElement* button = m_apPanels[PANEL_TYPES]->GetChild(i);
        Show(button, i < typeCount);
        char cell[128];
        std::snprintf(cell, sizeof(cell), "%s%d", partName, i);
        SetElementBrush(button, m_pTypesSpriteSet, cell);
    }
    if (typeCount > 0) m_apPanels[PANEL_TYPES]->InvalidateMeasure();

    // The value panel of the exact class, when its entries are there.
    for (int i = PANEL_AXLE; i <= PANEL_COUNTER; i++) Show(m_apPanels[i], false);
    int panel = -1;
    for (const ValueClass& value : kValueClasses) {
        if (IsClass(part, value.ClassName)) panel = value.Panel;
    }
    if (panel < 0) return;
    if (panel == PANEL_CLOCK || panel == PANEL_COUNTER) {
        // The digits are filled before the panel is shown. With an entry absent it stays hidden.
        if (ShowDigits(panel)) {
            Show(m_apPanels[panel], true);
        }
        return;
    }
    // A slider's range exists only in its entry: without it the panel stays hidden.
    if (entries->GetEntryCount(FName("Value1")) < 1) return;
    // The producer's panel has two sliders, and each takes its range from its own entry; with only
    // one of them the panel is not shown.
    if (panel == PANEL_PRODUCER && entries->GetEntryCount(FName("Value2")) < 1) return;
    for (const SliderRow& row : kSliders) {
        if (row.Panel != panel) continue;
        const bool second = std::strcmp(row.Slider, "ProducerSpeedSlider") == 0;
        ShowSlider(m_apPanels[panel], row.Slider, second ? "Value2" : "Value1");
    }
    Show(m_apPanels[panel], true);
}

void ZBWiiUIContextEditorCustomize::ShowSlider(FUIElement* panel, const char* name, const char* key) {
    using namespace zbwiiuicontexteditorcustomize;
    FSlider* slider = static_cast<FSlider*>(Find(panel, name, FSlider::StaticGetClass()));
    const ZBWiiPartDescription::UIEntry* entry = m_pPartDescription->GetEntry(FName(key), 0);
    if (!slider || !entry) return;
    // The range goes in before the value, because the value is clamped below against the slider's
    // own Minimum and Maximum.
    slider->Minimum = entry->SliderMinValue;
    slider->InvalidateArrange();
    slider->Maximum = entry->SliderMaxValue;
    slider->InvalidateArrange();
    slider->StepSize = entry->SliderStepSize;
    slider->LargeStepSize = entry->SliderStepSize;
    // The part keeps the float as raw bits, as EventDragSlider stored it.
    const float v = AsFloat(m_pCustomizedPart->GetCustomizeValue(FName(key)));
    // A value that is no number (a damaged level) shows at the minimum.
    if (!std::isfinite(v) || v < slider->Minimum) {
        slider->Value = slider->Minimum;
    } else if (v > slider->Maximum) {
        slider->Value = slider->Maximum;
    } else {
        slider->Value = v;
    }
    slider->InvalidateArrange();
}

bool ZBWiiUIContextEditorCustomize::ShowDigits(int panelIndex) {
    using namespace zbwiiuicontexteditorcustomize;
    FUIElement* panel = m_apPanels[panelIndex];
    const DigitRow* rows = panelIndex == PANEL_CLOCK ? kClockDigits : kCounterDigits;
    // All values are read before a label is touched, so a false result leaves the old digits
    // unchanged.
    int32_t values[kDigits];
    for (int i = 0; i < kDigits; i++) {
        // Without its three entries a clock or counter has no digits to step.
        if (m_pPartDescription->GetEntryCount(FName(kValueKeys[i])) < 1) return false;
        values[i] = m_pCustomizedPart->GetCustomizeValue(FName(kValueKeys[i]));
    }
    for (int i = 0; i < kDigits; i++) {
        FUIElement* label = Find(Find(panel, rows[i].Panel), rows[i].Label, FContentControl::StaticGetClass());
        if (!label) continue;
        // A new text object is made for each showing, with the label as its outer. The reference
        // from the creation is released once the label has the text as its content.
        FText* text = new (label, FName::NONE, FName::NONE, 0) FText();
        if (!text) continue;
        wchar_t buffer[6];
        std::swprintf(buffer, 6, L"%d", values[i]);
        // The cast selects the string assignment of FText's base.
        static_cast<FString&>(*text) = buffer;
        static_cast<FContentControl*>(label)->SetContent(text);
        text->Release();
    }
    return true;
}

// ---- applying changes --------------------------------------------------------------------

FUser* ZBWiiUIContextEditorCustomize::GuardedUser(void* arguments) const {
    // The gate for both handlers that change a part. It lets nothing through while the menu moves
    // in or out or without a part, and so the Apply methods can use m_pCustomizedPart without a
    // check.
    FUser* user = ClickUser(arguments);
    return user && State == DISPLAY_SHOWN && m_pCustomizedPart ? user : nullptr;
}

bool ZBWiiUIContextEditorCustomize::Overlaps() {
    // Tests the part as it is now, so it tells something about a change only after Customize has
    // been called.
    return m_pCustomizedPart && m_pCustomizedPart->OverlapTest(nullptr, 4, 0, nullptr) != 0;
}

void ZBWiiUIContextEditorCustomize::PlayErrorSample(const FUser* user) {
    if (ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr) mode->PlayPartErrorSample(user);
}

// Tries the change on the part itself, because the overlap can be tested only with the new shape
// in place, and puts the old value back if it does not fit. A type changed from 0 to 2 that
// overlaps ends at 0 again, with the error sample. The caller has to read the old value before
// calling.
void ZBWiiUIContextEditorCustomize::ApplyChecked(const FName& key, int32_t value, int32_t old, const FUser* user) {
    ZBWiiPart::CustomizeValue change;
    change.Value = value;
    m_pCustomizedPart->Customize(key, change);
    if (!Overlaps()) return;
    change.Value = old;
    m_pCustomizedPart->Customize(key, change);
    PlayErrorSample(user);
}

// Steps within 0 to max and wraps at both ends. With max 9 and step 1, 9 going up gives 10 % 10 =
// 0, and 0 going down gives -1, which becomes 9. A negative max returns the value unchanged.
int32_t ZBWiiUIContextEditorCustomize::StaticStepDigit(int32_t value, int32_t direction, int32_t step, int32_t max) {
    if (max < 0) return value;
    // In 64 bits, since max + 1 would overflow an int32_t at the largest max.
    const int64_t range = int64_t(max) + 1;
    const int64_t next = (int64_t(value) + int64_t(direction) * int64_t(step)) % range;
    // The remainder keeps the sign of the dividend and is greater than -range, so adding range
    // once is enough.
    return int32_t(next < 0 ? next + range : next);
}

void ZBWiiUIContextEditorCustomize::ApplyDigit(int index) {
    using namespace zbwiiuicontexteditorcustomize;
    // Also turns away -1, the index of an element without data.
    if (index < 0 || index >= 2 * kDigits) return;
    const FName key(kValueKeys[index / 2]);
    const ZBWiiPartDescription::UIEntry* entry = m_pPartDescription->GetEntry(key, 0);
    // NaN and infinities have no int32_t counterpart, so they must not reach the conversions
    // below.
    if (!entry || !std::isfinite(entry->SliderMaxValue) || !std::isfinite(entry->SliderStepSize)) return;
    // A maximum below 0 leaves no digit to step to.
    if (entry->SliderMaxValue < 0.0f || entry->SliderMaxValue > 2147483647.0f) return;
    const float stepValue = entry->SliderStepSize;
    if (stepValue < -2147483647.0f || stepValue > 2147483647.0f) return;
    const int32_t direction = index % 2 == 0 ? 1 : -1;
    ZBWiiPart::CustomizeValue change;
    change.Value = StaticStepDigit(m_pCustomizedPart->GetCustomizeValue(key), direction, int32_t(stepValue),
                                   int32_t(entry->SliderMaxValue));
    // Applied directly, without the overlap test and the way back that ApplyChecked has.
    m_pCustomizedPart->Customize(key, change);
}

// Sets or clears "Loose" within the level's limit. False means that the limit refused it and
// nothing was changed; a change undone because of an overlap still returns true, as ApplyChecked
// has then already played the error sample.
bool ZBWiiUIContextEditorCustomize::ApplyLoose(int32_t value, FUser* user) {
    using namespace zbwiiuicontexteditorcustomize;
    const FName looseKey("Loose");
    const int32_t current = m_pCustomizedPart->GetCustomizeValue(looseKey);
    int loose = 0;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    // Counts the loose parts of the whole level, the customised one included if it is loose
    // already. Without a level the count stays 0.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!IsLive(entity) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        if (static_cast<ZBWiiPart*>(entity)->GetCustomizeValue(looseKey) == 1) loose++;
    }
    // The part and its fixed rope and belt partners come loose together.
    int extra = 1;
    // A rope or belt counts as one; its own partners are not looked at.
    if (!IsClass(m_pCustomizedPart, "ZBWiiRope") && !IsClass(m_pCustomizedPart, "ZBWiiBelt")) {
        for (int slot = 0; slot < m_pCustomizedPart->GetConnectSlotCount(); slot++) {
            const ZBWiiPart::ConnectSlotData* data = m_pCustomizedPart->GetConnectSlot(slot);
            if (!data || (data->Name != FName("Rope") && data->Name != FName("Belt"))) continue;
            // A partner that is already loose adds nothing to the total.
            if (data->Partner && !data->Partner->IsLoose()) extra++;
        }
    }
    // Only a part that is not yet loose can be refused, so locking works even at the limit. A part
    // with one fixed rope has extra = 2: with kLooseLimit - 2 loose parts it just fits, with one
    // more it is refused.
    if (current != 1 && loose + extra > kLooseLimit) return false;
    ApplyChecked(looseKey, value, current, user);
    return true;
}

// Sets the player's state to 0 and opens the message box with the reason. The box is prepared
// completely before NextUIContext shows it.
void ZBWiiUIContextEditorCustomize::RefuseLoose(FUser* user) {
    FObject* record = user->GetUserData();
    if (record && record->IsKindOf(ZBWiiUserData::StaticGetClass())) {
        // This can take the current part away from the player. ButtonClick checks for that
        // afterwards and shows the kept part again.
        static_cast<ZBWiiUserData*>(record)->SetUserState(0);
    }
    ZBWiiUIContextMessage* box =
        m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (!box) return;
    box->m_Parts.m_ButtonMask = 1;
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    // If the text was not loaded, the box opens with an empty message.
    box->SetMessageText(m_pLooseText ? static_cast<const wchar_t*>(*m_pLooseText) : L"");
    const int32_t event = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const HANDLER ok = static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::OnMessageLooseReached);
    // A negative id means that the box has no such event. The handler is removed before it is
    // added, so repeated refusals do not pile up calls.
    if (event >= 0) {
        box->RemoveEventHandler(event, this, ok);
        box->AddEventHandler(event, this, ok);
    }
    m_pGame->NextUIContext(0, kScreenMessage, 0);
}

void ZBWiiUIContextEditorCustomize::MessageLooseReached(FObject*, FUIElement::EventArgs*) {
    ZBWiiUIContextMessage* box =
        m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (!box) return;
    const int32_t event = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    if (event >= 0) {
        // The message box is fetched from the game by its screen id and is not this menu's own.
        // The handler is taken off again so that later presses of the button do not end up here.
        box->RemoveEventHandler(event, this, static_cast<HANDLER>(&ZBWiiUIContextEditorCustomize::OnMessageLooseReached));
    }
    // A box that is still coming in or already leaving is not told to leave again.
    if (box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

// The parent of the clicked element decides what is changed, and the index attached to the element
// gives the value. Each branch reads the old value, applies the new one and leaves the display to
// the refresh at the end.
void ZBWiiUIContextEditorCustomize::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontexteditorcustomize;
    FUser* user = GuardedUser(arguments);
    if (!user || !sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    // Customize, the message box and InitParameter all run before this function ends. The two
    // holds keep the menu and the part alive until then, even if a reference to them is dropped on
    // the way.
    FHold hold(this);
    FHold holdPart(m_pCustomizedPart);
    FUIElement* element = static_cast<FUIElement*>(sender);
    FUIElement* parent = element->GetParent();
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element);
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    auto checked = [](FUIElement* box) {
        return box && box->IsKindOf(FCheckBox::StaticGetClass()) && static_cast<FCheckBox*>(box)->CheckState == 1;
    };
    // The test for a parent matters: after ReleaseObjects the panels are null, and an element
    // without a parent would otherwise match the first of them.
    if (parent && parent == m_apPanels[PANEL_COLOR]) {
        const FName key("Color");
        ApplyChecked(key, index, m_pCustomizedPart->GetCustomizeValue(key), user);
    } else if (parent && parent == m_apPanels[PANEL_ID]) {
        // The mask is built anew from all boxes instead of flipping one bit, so it matches what
        // the player sees. Players 1 and 3 checked give 1 + 4 = 5.
        int32_t mask = 0;
        for (int i = 0; i < kPlayers && i < parent->GetChildCount(); i++) {
            FUIElement* box = parent->GetChild(i);
            const ZBWiiUIElementData* boxData = ZBWiiUIElementData::StaticOf(box);
            if (checked(box) && boxData) mask += boxData->GetUIElementIndex();
        }
        const FName key("InteractiveID");
        ApplyChecked(key, mask, m_pCustomizedPart->GetCustomizeValue(key), user);
    } else if (parent && parent == m_apPanels[PANEL_OPTIONS]) {
        const int32_t value = checked(element) ? 1 : 0;
        for (int i = 0; i < kOptions; i++) {
            if (element != Find(parent, kOptionBoxes[i])) continue;
            const FName key(kOptionKeys[i]);
            if (i == 0) {
                // On a refusal the box still shows the player's click; the refresh below sets it
                // back to the part's value.
                if (!ApplyLoose(value, user)) RefuseLoose(user);
            } else {
                ApplyChecked(key, value, m_pCustomizedPart->GetCustomizeValue(key), user);
            }
            break;
        }
    } else if (parent && parent == m_apPanels[PANEL_TYPES]) {
        const FName key("Type");
        ApplyChecked(key, index, m_pCustomizedPart->GetCustomizeValue(key), user);
    } else if (parent && data && element->GetClass() == FRepeatButton::StaticGetClass()) {
        for (int clock = 0; clock < 2; clock++) {
            FUIElement* owner = m_apPanels[clock ? PANEL_COUNTER : PANEL_CLOCK];
            for (const DigitRow& row : clock ? kCounterDigits : kClockDigits) {
                // ApplyDigit need not know which of the two was clicked: both use the same indexes
                // and the same value keys.
                if (parent == Find(owner, row.Panel)) ApplyDigit(index);
            }
        }
    }
    // Fills the controls again from the part, which undoes the look of every click that was
    // refused or rolled back.
    InitParameter(user->GetUserIndex());
    // A refusal that left the player idle took the current part away: the
    // part kept is shown again, so no control keeps a value it does not have.
    if (!CurrentPart(user->GetUserIndex())) ShowPart();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    // The modified flag belongs to the editor mode, so in any other mode nothing is marked.
    if (mode && mode->IsKindOf(ZBWiiEditorMode::StaticGetClass())) {
        static_cast<ZBWiiEditorMode*>(mode)->SetLevelModified(1);
    }
}

// Writes the dragged value to the part at every drag event. The slider's parent panel tells which
// kind of part it is, and only the tube's angle is tested for overlap.
void ZBWiiUIContextEditorCustomize::EventDragSlider(FObject* sender, FSlider::DragEventArgs* arguments) {
    using namespace zbwiiuicontexteditorcustomize;
    FUser* user = GuardedUser(arguments);
    if (!user || !arguments || !sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    FUIElement* parent = static_cast<FUIElement*>(sender)->GetParent();
    if (!parent) return;
    const float v = arguments->Value;
    ZBWiiPart::CustomizeValue change;
    // Stored as raw bits, the form in which ShowSlider reads it back.
    change.Value = AsBits(v);
    if (parent == m_apPanels[PANEL_AXLE] || parent == m_apPanels[PANEL_ROBOT]) {
        m_pCustomizedPart->Customize(FName("Value1"), change);
    } else if (parent == m_apPanels[PANEL_TUBE]) {
        const FName key("Value1");
        // Kept as bits and never converted, so the way back restores exactly the value from
        // before.
        const int32_t old = m_pCustomizedPart->GetCustomizeValue(key);
        m_pCustomizedPart->Customize(key, change);
        if (Overlaps()) {
            change.Value = old;
            m_pCustomizedPart->Customize(key, change);
            ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
            // Once per refused position, never over itself.
            if (mode && v != ms_fLast && !mode->IsPartErrorSamplePlaying()) mode->PlayPartErrorSample(user);
        }
        // Set for accepted positions as well, so coming back counts as new: refused at 30 sounds,
        // 30 again is silent, and 20 accepted followed by 30 can sound once more. The field is
        // static and thus shared by all menus of this class.
        ms_fLast = v;
    } else if (parent == m_apPanels[PANEL_PRODUCER]) {
        // Both producer sliders have the same parent, so the sender itself is compared with the
        // named ones. Any other sender changes nothing.
        if (sender == Find(parent, "ProducerFrequencySlider")) {
            m_pCustomizedPart->Customize(FName("Value1"), change);
        } else if (sender == Find(parent, "ProducerSpeedSlider")) {
            m_pCustomizedPart->Customize(FName("Value2"), change);
        }
    }
}
