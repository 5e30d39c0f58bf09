// The editor's customise menu with the real editor mode and message box
// through the screens' kit: what a part's description and values show
// (colours, players, options, types, one value panel by the exact class,
// digits), and how clicks and drags change the part: the overlap check with
// its error sound, the player mask, the loose-part limit with its message,
// the digits' wrap, another player's clicks and the level-changed flag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/label.h"
#include "engine/ui/repeatbutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontexteditorcustomize.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "platform/kpad/kpad.h"
#include "support/game/editormenukit.h"
#include "support/game/partdouble.h"
#include "support/game/screendoubles.h"

namespace zbwiiuicontexteditorcustomizetest {

using Menu = ZBWiiUIContextEditorCustomize;
using Description = ZBWiiPartDescription;

// A part that keeps its customise values by name, overlaps a neighbour
// while one key holds one value, and counts the values it was given.
class CustomiseTestPart : public ZBWiiPart {
    FDECLARE_CLASS(CustomiseTestPart, ZBWiiPart)

public:
    void Customize(const FName& name, const CustomizeValue& value) override {
        values[static_cast<const char*>(name)] = value.Value;
        given.push_back(std::string(static_cast<const char*>(name)) + "=" + std::to_string(value.Value));
    }
    int32_t GetCustomizeValue(const FName& name) override {
        auto found = values.find(static_cast<const char*>(name));
        return found == values.end() ? 0 : found->second;
    }
    int OverlapTest(ZBWiiEntity*, int, int, int*) override {
        auto found = values.find(overlapKey);
        return !overlapKey.empty() && found != values.end() && found->second == overlapValue ? 1 : 0;
    }
    bool IsLoose() const override {
        auto found = values.find("Loose");
        return found != values.end() && found->second == 1;
    }
    static void StaticInitClass() {}

    std::map<std::string, int32_t> values;
    std::vector<std::string> given;
    std::string overlapKey;
    int32_t overlapValue = 0;
};
FIMPLEMENT_CLASS(CustomiseTestPart, ZBWiiPart)

// Gives any part a description, as its load job would.
struct DescriptionOf : ZBWiiPart {
    static void Set(ZBWiiPart* part, FObject* description) {
        FObject* ZBWiiPart::*member = &DescriptionOf::m_pDescription;
        FtReplaceCounted(part->*member, description);
    }
};

int32_t AsBits(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

class EditorCustomizeMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(menus.Ready());
        for (int p = 0; p < 2; p++) {
            ASSERT_NE(menus.kit.Make(25 + uint32_t(p)), nullptr);
            Of(p)->InitPlayerMenu(p);
        }
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return Of(0)->IsJobDone() && Of(1)->IsJobDone(); }, 60));
        ASSERT_TRUE(Of(0)->IsBuilt());
        menu = Of(0);
        box = dynamic_cast<ZBWiiUIContextMessage*>(menus.kit.game->GetUIContext(54));
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override {
        for (int p = 0; p < 4; p++) {
            if (ZBWiiUserData* data = menus.Data(p)) data->SetPartCurrent(nullptr, -1);
        }
        for (FObject* object : owned) object->Release();
    }
    Menu* Of(int player) { return dynamic_cast<Menu*>(menus.kit.game->GetUIContext(25 + uint32_t(player))); }

    // A description with count entries under each key; sliders and digits
    // take the range of the table.
    Description* Describe(std::map<std::string, int> counts, float min = 0.0f, float max = 9.0f, float step = 1.0f) {
        auto* d = static_cast<Description*>(
            FObject::StaticConstructObject(Description::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        owned.push_back(d);
        for (const auto& [key, count] : counts) {
            for (int i = 0; i < count; i++) {
                Description::UIEntry entry;
                entry.SliderMinValue = min;
                entry.SliderMaxValue = max;
                entry.SliderStepSize = step;
                entry.Color = FColorVec4(0.1f * float(i + 1), 0.5f, 1.0f - 0.1f * float(i), 0.25f);
                AddEntry(d, key, entry);
            }
        }
        return d;
    }
    static void AddEntry(Description* d, const std::string& key, const Description::UIEntry& e) {
        auto push = [&](auto& array) {
            array.AddZeroed(1);
            static_cast<Description::UIEntry&>(array[array.GetCount() - 1]) = e;
        };
        if (key == "Color") push(d->Color);
        if (key == "InteractiveID") push(d->InteractiveID);
        if (key == "Loose") push(d->Loose);
        if (key == "Beltwheel") push(d->Beltwheel);
        if (key == "Flip") push(d->Flip);
        if (key == "Activate") push(d->Activate);
        if (key == "Mount") push(d->Mount);
        if (key == "Type") push(d->Type);
        if (key == "Value1") push(d->Value1);
        if (key == "Value2") push(d->Value2);
        if (key == "Value3") push(d->Value3);
    }
    // A part of the class (null: the test part) in the level, with the description.
    ZBWiiPart* Make(Description* d, FClass* cls = nullptr, float x = 0.0f) {
        FLevel* level = menus.kit.game->GetLevel();
        FEntity* entity = level->SpawnEntity(cls ? cls : CustomiseTestPart::StaticGetClass(), FName::NONE, nullptr,
                                             FVector3(x, 0.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        ZBWiiPart* part = dynamic_cast<ZBWiiPart*>(entity);
        if (part) DescriptionOf::Set(part, d);
        // Standing in the level, as a placed part does.
        if (part) part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return part;
    }
    CustomiseTestPart* TestPart(Description* d, float x = 0.0f) { return static_cast<CustomiseTestPart*>(Make(d, nullptr, x)); }
    // Shows the part in player 0's menu, opened in corner 1.
    bool Open(ZBWiiPart* part, int player = 0) {
        menus.Data(player)->SetPartCurrent(part, -1);
        return menus.Open(25 + uint32_t(player), player, 1);
    }
    void Close(int player = 0) {
        Of(player)->PlayOutro();
        menus.kit.StepUntil([&]() { return !Of(player)->IsInWindow(); }, 10);
        menus.Data(player)->SetUserState(0);
    }
    FUIElement* Panel(int i) { return menu->GetPanel(i); }
    FUIElement* Child(int panel, int i) { return Panel(panel)->GetChild(i); }
    FUIElement* Named(FUIElement* parent, const char* name) { return parent->FindChild(FName(name)); }
    static bool Shown(FUIElement* e) { return e->Visibility == 0; }
    static int32_t Check(FUIElement* e) { return static_cast<FCheckBox*>(e)->CheckState; }
    // A click the menu hears from the player's user.
    void ClickOn(FUIElement* sender, int player = 0) {
        FUIElement::EventArgs click;
        click.User = menus.kit.User(player);
        menu->ButtonClick(sender, &click);
    }
    void Drag(FUIElement* slider, float value, int player = 0) {
        FSlider::DragEventArgs drag;
        drag.User = menus.kit.User(player);
        drag.Value = value;
        menu->EventDragSlider(slider, &drag);
    }
    std::wstring LabelText(FUIElement* sub, const char* name) {
        auto* label = static_cast<FContentControl*>(Named(sub, name));
        FObject* content = label ? label->Content : nullptr;
        if (!content || !content->IsKindOf(FText::StaticGetClass())) return L"(none)";
        return static_cast<const wchar_t*>(*static_cast<FText*>(content));
    }

    // The test part's class goes after the game that held its parts.
    struct ClassGuard {
        ~ClassGuard() { CustomiseTestPart::StaticUnregisterClass(); }
    } guard;
    EditorMenuKit menus{2};
    Menu* menu = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    std::vector<FObject*> owned;
};

// The menu of player 2 is built from its own panel; each player's menu
// loads the sprite sets and the loose-limit text.
TEST_F(EditorCustomizeMenuTest, EachPlayersMenuIsBuiltFromItsOwnPanel) {
    EXPECT_EQ(std::string(static_cast<const char*>(Of(1)->GetPlayerPanel()->GetName())),
              "MenuEditorCustomizePlayer2CanvasPanel");
    EXPECT_EQ(Of(1)->GetMenuPlayer(), 1);
    EXPECT_NE(menu->GetTypesSpriteSet(), nullptr);
    ASSERT_NE(menu->GetLooseText(), nullptr);
    EXPECT_NE(std::wstring(static_cast<const wchar_t*>(*menu->GetLooseText())), L"");
    for (int i = 0; i < Menu::PANEL_COUNT; i++) EXPECT_NE(menu->GetPanel(i), nullptr) << Menu::kPanelNames[i];
}

// What a part's description and values show.
TEST_F(EditorCustomizeMenuTest, TheDescriptionAndTheValuesDecideWhatIsShown) {
    // Three colours, the mask 5, only "Flip", an option of 2 (unchecked).
    CustomiseTestPart* part = TestPart(Describe({{"Color", 3}, {"InteractiveID", 1}, {"Flip", 1}}));
    part->values["InteractiveID"] = 5;
    part->values["Flip"] = 2;
    ASSERT_TRUE(Open(part));
    EXPECT_TRUE(Shown(Panel(Menu::PANEL_COLOR)));
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(Child(Menu::PANEL_COLOR, i)), i < 3);
    }
    auto* brush = static_cast<FSpriteBrush*>(static_cast<FControl*>(Child(Menu::PANEL_COLOR, 1))->BackgroundBrush);
    ASSERT_NE(brush, nullptr);
    EXPECT_NEAR(brush->Color.r, 0.2f, 1e-6f);
    EXPECT_NEAR(brush->Color.b, 0.9f, 1e-6f);
    EXPECT_EQ(brush->Color.a, 1.0f);
    const int32_t mask[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(Check(Child(Menu::PANEL_ID, i)), mask[i]) << i;
    EXPECT_TRUE(Shown(Panel(Menu::PANEL_OPTIONS)));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(Shown(Named(Panel(Menu::PANEL_OPTIONS), Menu::kOptionBoxes[i])), i == 2) << i;
    }
    EXPECT_EQ(Check(Named(Panel(Menu::PANEL_OPTIONS), "OptionMirrorCheckBox")), 0);
    EXPECT_FALSE(Shown(Panel(Menu::PANEL_TYPES)));
    for (int i = Menu::PANEL_AXLE; i <= Menu::PANEL_COUNTER; i++) EXPECT_FALSE(Shown(Panel(i))) << i;
    // Showing never changes the part.
    EXPECT_TRUE(part->given.empty());
    Close();

    // A part without entries hides the colours, players and options; the
    // value 1 checks an option.
    CustomiseTestPart* plain = TestPart(Describe({{"Loose", 1}}));
    plain->values["Loose"] = 1;
    ASSERT_TRUE(Open(plain));
    EXPECT_FALSE(Shown(Panel(Menu::PANEL_COLOR)));
    EXPECT_FALSE(Shown(Panel(Menu::PANEL_ID)));
    EXPECT_EQ(Check(Named(Panel(Menu::PANEL_OPTIONS), "OptionLockCheckBox")), 1);
    Close();

    // No current part: the menu keeps what it showed.
    menus.Data(0)->SetPartCurrent(nullptr, -1);
    menu->InitParameter(0);
    EXPECT_EQ(menu->GetCustomizedPart(), plain);
    EXPECT_TRUE(Shown(Named(Panel(Menu::PANEL_OPTIONS), "OptionLockCheckBox")));
}

// The value panel by the exact class: an axle's types and slider, a value
// above its maximum, one that is no number, a class derived from none, and
// the digits of a clock and a counter; a clock without its digit entries
// shows none.
TEST_F(EditorCustomizeMenuTest, TheExactClassShowsItsValuePanel) {
    FClass* axleClass = FClass::StaticFindClass("ZBWiiAxle");
    ASSERT_NE(axleClass, nullptr);
    ZBWiiPart* axle = Make(Describe({{"Type", 2}, {"Value1", 1}}, 1.0f, 4.0f, 1.0f), axleClass);
    ASSERT_NE(axle, nullptr);
    ZBWiiPart::CustomizeValue speed;
    speed.Value = AsBits(7.0f);
    axle->Customize(FName("Value1"), speed);
    const int32_t stored = axle->GetCustomizeValue(FName("Value1"));
    ASSERT_TRUE(Open(axle));
    EXPECT_TRUE(Shown(Panel(Menu::PANEL_TYPES)));
    FSpriteSet* types = menu->GetTypesSpriteSet();
    ASSERT_NE(types, nullptr);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(Child(Menu::PANEL_TYPES, i)), i < 2);
        auto* brush = static_cast<FSpriteBrush*>(static_cast<FControl*>(Child(Menu::PANEL_TYPES, i))->BackgroundBrush);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->CellIndex, types->FindCell(FName(("Axle" + std::to_string(i)).c_str())));
        EXPECT_GE(brush->CellIndex, 0);
    }
    EXPECT_TRUE(Shown(Panel(Menu::PANEL_AXLE)));
    auto* slider = static_cast<FSlider*>(Named(Panel(Menu::PANEL_AXLE), "AxleSpeedSlider"));
    EXPECT_EQ(slider->Minimum, 1.0f);
    EXPECT_EQ(slider->Maximum, 4.0f);
    EXPECT_EQ(slider->StepSize, 1.0f);
    EXPECT_EQ(slider->Value, 4.0f);
    EXPECT_EQ(axle->GetCustomizeValue(FName("Value1")), stored);
    Close();

    // A class that is not one of the six shows no value panel, whatever it lists.
    CustomiseTestPart* probe = TestPart(Describe({{"Value1", 1}}, -2.0f, 2.0f, 0.5f));
    ASSERT_TRUE(Open(probe));
    for (int i = Menu::PANEL_AXLE; i <= Menu::PANEL_COUNTER; i++) EXPECT_FALSE(Shown(Panel(i))) << i;
    Close();

    FClass* clockClass = FClass::StaticFindClass("ZBWiiClock");
    FClass* counterClass = FClass::StaticFindClass("ZBWiiCounter");
    ASSERT_NE(clockClass, nullptr);
    ASSERT_NE(counterClass, nullptr);
    Description* digits = Describe({{"Value1", 1}, {"Value2", 1}, {"Value3", 1}}, 0.0f, 9.0f, 1.0f);
    const struct {
        FClass* cls;
        int panel;
        const char* subs[3];
        const char* labels[3];
    } clocks[] = {
        {clockClass, Menu::PANEL_CLOCK, {"ClockMinsCanvasPanel", "ClockSecs10CanvasPanel", "ClockSecs1CanvasPanel"},
         {"ClockMinsLabel", "ClockSecs10Label", "ClockSecs1Label"}},
        {counterClass, Menu::PANEL_COUNTER, {"Counter100CanvasPanel", "Counter10CanvasPanel", "Counter1CanvasPanel"},
         {"Counter100Label", "Counter10Label", "Counter1Label"}},
    };
    for (const auto& c : clocks) {
        ZBWiiPart* part = Make(digits, c.cls);
        ASSERT_NE(part, nullptr);
        const int32_t values[3] = {1, 5, 5};
        for (int i = 0; i < 3; i++) {
            ZBWiiPart::CustomizeValue v;
            v.Value = values[i];
            part->Customize(FName(("Value" + std::to_string(i + 1)).c_str()), v);
        }
        ASSERT_TRUE(Open(part));
        EXPECT_TRUE(Shown(Panel(c.panel)));
        for (int i = 0; i < 3; i++) {
            const std::wstring expected = std::to_wstring(part->GetCustomizeValue(FName(("Value" + std::to_string(i + 1)).c_str())));
            EXPECT_EQ(LabelText(Named(Panel(c.panel), c.subs[i]), c.labels[i]), expected) << i;
        }
        Close();
    }
    ZBWiiPart* bare = Make(Describe({{"Value1", 1}}), clockClass);
    ASSERT_TRUE(Open(bare));
    EXPECT_FALSE(Shown(Panel(Menu::PANEL_CLOCK)));
    Close();
}

// A colour click: the value, and an overlap takes it back with one error
// sound; the player mask from the boxes; another player's click and a
// click outside the active state change nothing; guarded clicks mark the
// level changed, drags do not.
TEST_F(EditorCustomizeMenuTest, ClicksChangeThePartWithinTheOverlapRule) {
    CustomiseTestPart* part = TestPart(Describe({{"Color", 5}, {"InteractiveID", 1}, {"Value1", 1}}));
    part->values["Color"] = 0;
    part->values["InteractiveID"] = 15;
    ASSERT_TRUE(Open(part));
    menus.editor->SetLevelModified(0);
    // Through the pointer: colour button 2.
    menus.Click(0, Child(Menu::PANEL_COLOR, 1));
    EXPECT_EQ(part->values["Color"], 1);
    EXPECT_EQ(menus.editor->GetLevelModified(), 1);

    part->overlapKey = "Color";
    part->overlapValue = 2;
    part->given.clear();
    ClickOn(Child(Menu::PANEL_COLOR, 2));
    EXPECT_EQ(part->given, (std::vector<std::string>{"Color=2", "Color=1"}));
    EXPECT_EQ(part->values["Color"], 1);

    // Player 2's box cleared, then all four.
    static_cast<FCheckBox*>(Child(Menu::PANEL_ID, 1))->CheckState = 0;
    ClickOn(Child(Menu::PANEL_ID, 1));
    EXPECT_EQ(part->values["InteractiveID"], 13);
    for (int i = 0; i < 4; i++) static_cast<FCheckBox*>(Child(Menu::PANEL_ID, i))->CheckState = 0;
    ClickOn(Child(Menu::PANEL_ID, 0));
    EXPECT_EQ(part->values["InteractiveID"], 0);

    // Player 1 is not this menu's user.
    part->given.clear();
    ClickOn(Child(Menu::PANEL_COLOR, 4), 1);
    EXPECT_TRUE(part->given.empty());

    // A drag leaves the flag; the menu of a part without a value panel ignores it.
    menus.editor->SetLevelModified(0);
    Drag(Named(Panel(Menu::PANEL_AXLE), "AxleSpeedSlider"), 2.0f);
    EXPECT_EQ(menus.editor->GetLevelModified(), 0);
    Close();
    // Closed: clicks are ignored.
    part->given.clear();
    ClickOn(Child(Menu::PANEL_COLOR, 3));
    EXPECT_TRUE(part->given.empty());
    EXPECT_EQ(menus.editor->GetLevelModified(), 0);
}

// Making parts loose against the limit of eight: 7 + 1 passes, 8 + 1 is
// refused with the message (OK alone) and the menu closed; two fixed rope
// partners count, except for a rope; a loose part is always made fixed.
TEST_F(EditorCustomizeMenuTest, TheLooseLimitRefusesANinthLoosePartWithItsMessage) {
    Description* d = Describe({{"Loose", 1}});
    std::vector<CustomiseTestPart*> loose;
    for (int i = 0; i < 6; i++) {
        loose.push_back(TestPart(d, float(i + 2)));
        loose.back()->values["Loose"] = 1;
    }
    CustomiseTestPart* part = TestPart(d);
    CustomiseTestPart* partners[2] = {TestPart(d, 20.0f), TestPart(d, 22.0f)};
    // With 6 loose parts and two fixed rope partners: 6 + 1 + 2 = 9.
    for (int i = 0; i < 2; i++) {
        const int slot = part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
        const int other = partners[i]->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        part->ConnectSlot(slot, partners[i], -1, 1);
        partners[i]->ConnectSlot(other, part, -1, 1);
    }
    ASSERT_TRUE(Open(part));
    FUIElement* lock = Named(Panel(Menu::PANEL_OPTIONS), "OptionLockCheckBox");
    static_cast<FCheckBox*>(lock)->CheckState = 1;
    menus.editor->SetLevelModified(0);
    ClickOn(lock);
    EXPECT_EQ(part->values["Loose"], 0);
    EXPECT_EQ(Check(lock), 0);
    EXPECT_EQ(menus.editor->GetLevelModified(), 1);
    EXPECT_EQ(menus.Data(0)->GetUserState(), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    EXPECT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
    ASSERT_NE(box->m_Parts.GetText(), nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*box->m_Parts.GetText())),
              std::wstring(static_cast<const wchar_t*>(*menu->GetLooseText())));
    FObject* ok = FObject::StaticGetObject(ZBWiiUIContextMessage::EventIDOkButtonPressed);
    ASSERT_NE(ok, nullptr);
    box->HandleEvent(static_cast<FEvent*>(ok), box, nullptr);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !box->IsInWindow(); }, 10));
    // Answered: a second OK reaches the menu no more.
    box->HandleEvent(static_cast<FEvent*>(ok), box, nullptr);

    // With one partner loose: 6 + 1 + 1 = 8 passes.
    partners[0]->values["Loose"] = 1;
    loose.back()->values["Loose"] = 0;
    // 5 loose + partner 0 = 6 loose; part + partner 1 = 8.
    ASSERT_TRUE(Open(part));
    static_cast<FCheckBox*>(lock)->CheckState = 1;
    ClickOn(lock);
    EXPECT_EQ(part->values["Loose"], 1);
    EXPECT_TRUE(menu->IsInWindow());
    // Making it fixed again is never refused.
    loose.back()->values["Loose"] = 1;
    partners[1]->values["Loose"] = 1;
    static_cast<FCheckBox*>(lock)->CheckState = 0;
    ClickOn(lock);
    EXPECT_EQ(part->values["Loose"], 0);
    Close();
    for (int i = 0; i < 2; i++) {
        for (int s = part->GetConnectSlotCount() - 1; s >= 0; s--) DetachBothSides(part, s);
    }
}

// The digits: 9 up gives 0, 0 down gives 9, with max 5 5 up gives 0, with
// step 2 9 up gives 1; a maximum below 0 does nothing; a stored value far
// outside wraps into the range.
TEST_F(EditorCustomizeMenuTest, DigitsStepAndWrapBothWays) {
    const struct {
        int32_t value, direction, step, max, expected;
    } cases[] = {
        {9, 1, 1, 9, 0}, {0, -1, 1, 9, 9}, {5, 1, 1, 5, 0}, {9, 1, 2, 9, 1}, {3, 1, 1, -1, 3},
        {-25, 1, 1, 9, 6}, {1000, -1, 1, 9, 9}, {0, -1, 12, 9, 8}, {4, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.step) + " " + std::to_string(c.max));
        EXPECT_EQ(Menu::StaticStepDigit(c.value, c.direction, c.step, c.max), c.expected);
    }

    FClass* counterClass = FClass::StaticFindClass("ZBWiiCounter");
    ASSERT_NE(counterClass, nullptr);
    ZBWiiPart* counter = Make(Describe({{"Value1", 1}, {"Value2", 1}, {"Value3", 1}}, 0.0f, 9.0f, 1.0f), counterClass);
    ASSERT_TRUE(Open(counter));
    FUIElement* units = Named(Panel(Menu::PANEL_COUNTER), "Counter1CanvasPanel");
    FUIElement* down = Named(units, "Counter1DownRepeatButton");
    const int32_t before = counter->GetCustomizeValue(FName("Value3"));
    ClickOn(down);
    EXPECT_EQ(counter->GetCustomizeValue(FName("Value3")), (before + 9) % 10);
    EXPECT_EQ(LabelText(units, "Counter1Label"), std::to_wstring((before + 9) % 10));
    // Held down through the pointer, the up button keeps stepping.
    const int32_t start = counter->GetCustomizeValue(FName("Value3"));
    float x = 0.0f, y = 0.0f;
    menus.Centre(Named(units, "Counter1UpRepeatButton"), &x, &y);
    menus.kit.Point(0, x, y);
    menus.kit.Step(2);
    menus.kit.Hold(0, KPAD_BUTTON_A);
    menus.kit.Step(90);
    menus.kit.Hold(0, 0);
    menus.kit.Step(2);
    const int32_t steps = (counter->GetCustomizeValue(FName("Value3")) - start + 10) % 10;
    EXPECT_GE(steps, 2);
    Close();
}

float AsFloat(int32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Each slider changes its own value at once: the axle's, the tube's (the
// last tube angle kept for every menu) and the producer's two; a drag of
// another player changes nothing, and no drag marks the level changed.
TEST_F(EditorCustomizeMenuTest, DragsChangeTheValueOfTheirSlider) {
    const struct {
        const char* cls;
        int panel;
        const char* slider;
        const char* key;
        float value;
        int counts;
    } cases[] = {
        {"ZBWiiAxle", Menu::PANEL_AXLE, "AxleSpeedSlider", "Value1", 3.0f, 1},
        {"ZBWiiTubeTilting", Menu::PANEL_TUBE, "TubeAngleSlider", "Value1", -2.0f, 1},
        {"ZBWiiLogicProducer", Menu::PANEL_PRODUCER, "ProducerFrequencySlider", "Value1", 4.0f, 2},
        {"ZBWiiLogicProducer", Menu::PANEL_PRODUCER, "ProducerSpeedSlider", "Value2", 2.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        FClass* cls = FClass::StaticFindClass(c.cls);
        ASSERT_NE(cls, nullptr);
        std::map<std::string, int> counts = {{"Value1", 1}};
        if (c.counts == 2) counts["Value2"] = 1;
        ZBWiiPart* part = Make(Describe(counts, -5.0f, 5.0f, 1.0f), cls);
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(Open(part));
        ASSERT_TRUE(Shown(Panel(c.panel)));
        FUIElement* slider = Named(Panel(c.panel), c.slider);
        ASSERT_NE(slider, nullptr);
        const int32_t before = part->GetCustomizeValue(FName(c.key));
        menus.editor->SetLevelModified(0);
        Drag(slider, c.value, 1);
        EXPECT_EQ(part->GetCustomizeValue(FName(c.key)), before);
        Drag(slider, c.value);
        EXPECT_NEAR(AsFloat(part->GetCustomizeValue(FName(c.key))), c.value, 1e-4f);
        EXPECT_EQ(menus.editor->GetLevelModified(), 0);
        if (c.panel == Menu::PANEL_TUBE) {
            EXPECT_EQ(Menu::StaticGetLastTubeAngle(), c.value);
        }
        Close();
    }
}

}  // namespace zbwiiuicontexteditorcustomizetest
