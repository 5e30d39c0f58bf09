/*
 * Defines the journaling sound device and then drives real buttons through a scripted window to
 * check clicks, capture, sounds, class data and saved records. A test builds a ButtonKit, adds
 * buttons, feeds steps through Play or calls OnClick directly, then compares the event log and the
 * sound journal with expected text. The device keeps its journal, playing set and channel in
 * statics because the viewport creates the device by class name and the tests never hold it. The
 * ButtonKit constructor resets those statics, so a test has to build its kit before it changes
 * them.
 */
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "buttonfixture.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/sound/sample.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/label.h"
#include "support/modules/bytearchive.h"

// The sound device of the button suites.
FIMPLEMENT_CLASS(FTestUISoundDevice, FSoundDevice)

namespace buttonsound {
// Turns a sample into journal text; a null sample becomes "null", so a call made without a sample
// would still show up as a readable line.
std::string Name(FSample* sample) {
    if (!sample) return "null";
    FName name = sample->GetName();
    return static_cast<const char*>(name);
}
}  // namespace buttonsound

// The list is a function-local static built on first use and returned by reference, which lets
// ButtonKit::Sounds() copy and clear the same journal that the device appends to.
std::vector<std::string>& FTestUISoundDevice::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Holds sample names instead of pointers, so a test can mark a sample as playing without having
// loaded or looked it up.
std::set<std::string>& FTestUISoundDevice::Playing() {
    static std::set<std::string> playing;
    return playing;
}

// The starting 3 equals what the ButtonKit constructor sets; a test writes through the reference
// to change the answer of the next PlaySound.
int& FTestUISoundDevice::Channel() {
    static int channel = 3;
    return channel;
}

// The question is journaled before it is answered, so a sound that was skipped still leaves one
// "IsPlaying" line behind.
bool FTestUISoundDevice::IsPlaying(FSample* sample) {
    Calls().push_back("IsPlaying " + buttonsound::Name(sample));
    return Playing().count(buttonsound::Name(sample)) > 0;
}

// The answer is Channel() whatever the arguments are. That number returns in the caller's next
// SetVolume line, which is how "SetVolume 3 1" proves that the button used the channel it was
// given.
int FTestUISoundDevice::PlaySound(FSample* sample, uint32_t flags, int channel, int remote) {
    Calls().push_back("PlaySound " + buttonsound::Name(sample) + " " + std::to_string(flags) + " " +
                      std::to_string(channel) + " " + std::to_string(remote));
    return Channel();
}

int FTestUISoundDevice::SetVolume(int channel, float volume) {
    char text[64];
    // %g drops trailing zeros, so a volume of 1.0f is journaled as "1" and 0.5f as "0.5"; the
    // expected strings depend on this form.
    std::snprintf(text, sizeof text, "SetVolume %d %g", channel, double(volume));
    Calls().push_back(text);
    return 1;
}


namespace buttontest {

using Log = std::vector<std::string>;
using In = FInputDevice;

// One scripted step: the pointer's place, then an event of user 0.
struct Step {
    // Play pairs X with a fixed y of 50. As the buttons are 100 x 100, x 50 falls on A, 250 on B
    // and 150 in the gap between them.
    float X;
    int32_t Type;
    int32_t Value;
    int32_t Device;
};

// Buttons A at (0, 0) and B at (200, 0) of user 0, watched for "Click".
struct TwoButtons {
    // Screen() comes first because Add attaches to the root it creates, and Layout() runs after
    // both buttons are added so that they have arranged places before the first step is hit
    // tested.
    explicit TwoButtons(ButtonKit& kit) {
        kit.Screen();
        a = kit.Add<FButton>("A", 0, 0);
        b = kit.Add<FButton>("B", 200, 0);
        kit.Layout();
        kit.Watch(a, {"Click"}, "A");
        kit.Watch(b, {"Click"}, "B");
    }
    FButton* a;
    FButton* b;
};

// Ticks once per step, so one event is handled with the pointer at that step's place before the
// next step moves it. Queuing several events before a tick would let them all see the last
// position.
void Play(ButtonKit& kit, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        kit.Point(step.X, 50);
        kit.Push(step.Type, step.Value, step.Device);
        kit.Tick();
    }
}

TEST(Button, PressAndReleaseThroughTheWindow) {
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        Log Clicks;
        int32_t PressedA, PressedB;
    };
    // Device numbers for the steps: 4 is the pointer that ButtonKit::Point moves, 0 goes with the
    // controller events and -2 with the key events.
    const int32_t P = 4, C = 0, K = -2;
    const Case cases[] = {
        // A holds the capture: the release is A's before the focus moves to B.
        {"press on A, release over B: A clicks",
         {{50, In::EVENT_MOUSE_BUTTON_DOWN, 0, P}, {250, In::EVENT_MOUSE_BUTTON_UP, 0, P}},
         {"A:Click:A"},
         0,
         0},
        {"press on A, move over B and back, release: A clicks",
         {{50, In::EVENT_MOUSE_BUTTON_DOWN, 0, P}, {250, In::EVENT_MOUSE_X, 250, P}, {50, In::EVENT_MOUSE_BUTTON_UP, 0, P}},
         {"A:Click:A"},
         0,
         0},
        {"release without a press", {{50, In::EVENT_MOUSE_BUTTON_UP, 0, P}}, {}, 0, 0},
        {"every pointer button presses",
         {{50, In::EVENT_MOUSE_BUTTON_DOWN, 2, P}, {50, In::EVENT_MOUSE_BUTTON_UP, 2, P}},
         {"A:Click:A"},
         0,
         0},
        {"a press alone keeps Pressed", {{50, In::EVENT_MOUSE_BUTTON_DOWN, 0, P}}, {}, 1, 0},
        {"controller button 3 never presses nor clicks",
         {{50, In::EVENT_CONTROLLER_BUTTON_DOWN, 3, C}, {50, In::EVENT_CONTROLLER_BUTTON_UP, 3, C}},
         {},
         0,
         0},
        {"controller button 0 on the focused button",
         {{50, In::EVENT_CONTROLLER_BUTTON_DOWN, 0, C}, {50, In::EVENT_CONTROLLER_BUTTON_UP, 0, C}},
         {"A:Click:A"},
         0,
         0},
        {"controller button 0 pressed on B, released on A: A clicks, B stays pressed",
         {{250, In::EVENT_CONTROLLER_BUTTON_DOWN, 0, C}, {50, In::EVENT_CONTROLLER_BUTTON_UP, 0, C}},
         {"A:Click:A"},
         0,
         1},
        {"Enter held clicks once per key press and presses nothing",
         {{50, In::EVENT_MOUSE_BUTTON_UP, 1, P},
          {50, In::EVENT_KEY_DOWN, FButtonBase::KEY_ENTER, K},
          {50, In::EVENT_KEY_DOWN, FButtonBase::KEY_ENTER, K},
          {50, In::EVENT_KEY_DOWN, 15, K},
          {50, In::EVENT_KEY_UP, FButtonBase::KEY_ENTER, K}},
         {"A:Click:A", "A:Click:A"},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh kit per case keeps Pressed, focus, capture and the log of one row from leaking
        // into the next.
        ButtonKit kit;
        TwoButtons buttons(kit);
        Play(kit, c.Steps);
        EXPECT_EQ(kit.Log(), c.Clicks);
        // Pressed is checked apart from the clicks because the two can part: with controller
        // button 0 pressed at x 250 and released at x 50, A raises Click while B keeps Pressed at
        // 1.
        EXPECT_EQ(buttons.a->Pressed, c.PressedA);
        EXPECT_EQ(buttons.b->Pressed, c.PressedB);
    }
}

// Controller button 3 neither presses nor clicks, yet its down event still captures the pointer
// for the button under it, and its up event has to give the capture back.
TEST(Button, ControllerButtonsCaptureThePointerAndReleaseIt) {
    ButtonKit kit;
    TwoButtons buttons(kit);
    Play(kit, {{50, In::EVENT_CONTROLLER_BUTTON_DOWN, 3, 0}});
    EXPECT_EQ(FUIContext::GetCapturedElement(kit.window->users[0]), buttons.a);
    EXPECT_TRUE(buttons.a->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    Play(kit, {{50, In::EVENT_CONTROLLER_BUTTON_UP, 3, 0}});
    EXPECT_FALSE(buttons.a->HasState(FUIElement::STATE_MOUSE_CAPTURED));
}

TEST(Button, SoundsFollowTheSharedSampleRule) {
    ButtonKit kit;
    TwoButtons buttons(kit);
    FUser* user = kit.window->users[0];
    // Two quick clicks: the second is raised, its sound skipped while the first plays.
    buttons.a->OnClick(user);
    // From here IsPlaying answers true for the click sample, so B's click stops after the
    // question: no PlaySound and no SetVolume follow.
    FTestUISoundDevice::Playing() = {"UIClickSample"};
    buttons.b->OnClick(user);
    EXPECT_EQ(kit.Log(), (Log{"A:Click:A", "B:Click:B"}));
    EXPECT_EQ(kit.Sounds(), (Log{"IsPlaying UIClickSample", "PlaySound UIClickSample 0 -2 0", "SetVolume 3 1",
                                 "IsPlaying UIClickSample"}));
    // No free channel: no volume; the click still happens. The volume is the elements'.
    FTestUISoundDevice::Playing().clear();
    FTestUISoundDevice::Channel() = -1;
    // The index of the clicking user arrives as the last PlaySound argument: users[2] gives "0 -2
    // 2", users[0] gives "0 -2 0".
    buttons.a->OnClick(kit.window->users[2]);
    // Channel 0 is a valid answer and must still get its volume; only the -1 above suppresses
    // SetVolume.
    FTestUISoundDevice::Channel() = 0;
    FUIElement::ms_fSoundVolume = 0.5f;
    buttons.a->OnClick(user);
    // The volume is a static shared by the elements, so it is put back to 1 or later tests would
    // journal 0.5.
    FUIElement::ms_fSoundVolume = 1.0f;
    EXPECT_EQ(kit.Sounds(), (Log{"IsPlaying UIClickSample", "PlaySound UIClickSample 0 -2 2", "IsPlaying UIClickSample",
                                 "PlaySound UIClickSample 0 -2 0", "SetVolume 0 0.5"}));
    EXPECT_EQ(kit.Log().size(), 4u);
}

TEST(Button, HoverSoundOnlyOnEnabledButtons) {
    ButtonKit kit;
    TwoButtons buttons(kit);
    buttons.b->Enable(0);
    kit.Watch(buttons.b, {"MouseEnter"}, "B");
    Play(kit, {{250, In::EVENT_MOUSE_X, 250, 4}});
    EXPECT_EQ(kit.Log(), (Log{"B:MouseEnter:B"}));  // disabled: entered, silent
    EXPECT_TRUE(kit.Sounds().empty());
    // Moving from x 250 to x 50 enters A, which is enabled, so the full sequence of question, play
    // and volume appears.
    Play(kit, {{50, In::EVENT_MOUSE_X, 50, 4}});
    EXPECT_EQ(kit.Sounds(), (Log{"IsPlaying UIHoverSample", "PlaySound UIHoverSample 0 -2 0", "SetVolume 3 1"}));
    FTestUISoundDevice::Playing() = {"UIHoverSample"};
    // The stop at x 150 lies on neither button, so the pointer leaves A and enters it a second
    // time; without it there would be no new enter to ask about the sound.
    Play(kit, {{150, In::EVENT_MOUSE_X, 150, 4}, {50, In::EVENT_MOUSE_X, 50, 4}});
    EXPECT_EQ(kit.Sounds(), (Log{"IsPlaying UIHoverSample"}));
}

TEST(Button, MissingSamplesPlayNothingAndStillClick) {
    ButtonKit kit(false, false);
    TwoButtons buttons(kit);
    EXPECT_EQ(FButtonBase::m_pClickSample, nullptr);
    EXPECT_EQ(FButtonBase::m_pHoverSample, nullptr);
    Play(kit, {{50, In::EVENT_MOUSE_BUTTON_DOWN, 0, 4}, {50, In::EVENT_MOUSE_BUTTON_UP, 0, 4}});
    EXPECT_EQ(kit.Log(), (Log{"A:Click:A"}));
    EXPECT_TRUE(kit.Sounds().empty());
    // A button in a context without input device, and one in none, click silently too.
    FUIContext* bare = new (nullptr, FName::NONE, FName::NONE, 0) FUIContext(640, 480, nullptr);
    kit.window->owned.push_back(bare);
    // The cast gives both list entries the type FUIContext*; a plain nullptr beside bare would
    // leave the loop's list type undeducible.
    for (FUIContext* where : {bare, static_cast<FUIContext*>(nullptr)}) {
        FButton* lone = new (nullptr, FName("Lone"), FName::NONE, 0) FButton(where);
        kit.window->owned.push_back(lone);
        kit.Watch(lone, {"Click"}, "Lone");
        lone->OnClick(kit.window->users[0]);
    }
    // The log is not cleared by reading it, so A's earlier click is still the first entry.
    EXPECT_EQ(kit.Log(), (Log{"A:Click:A", "Lone:Click:Lone", "Lone:Click:Lone"}));
}

// Runs the whole life cycle twice, so the second pass shows that loading works again after the
// first shut-down has cleared the shared pointers.
TEST(Button, SamplesAreLoadedOnceAndReleasedByTheFirstButtonClassUnregistered) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        {
            ButtonKit kit;
            // Building the kit loads the storage but no shared sample; the pointers are filled
            // when TwoButtons makes the first buttons.
            EXPECT_EQ(FButtonBase::m_pClickSample, nullptr);
            TwoButtons buttons(kit);
            FSample* click = FButtonBase::m_pClickSample;
            ASSERT_NE(click, nullptr);
            ASSERT_NE(FButtonBase::m_pHoverSample, nullptr);
            EXPECT_EQ(click->GetName(), FName("UIClickSample"));
            EXPECT_EQ(FButtonBase::m_pHoverSample->GetName(), FName("UIHoverSample"));
            // The fixture gives 22050 to the click sample and 32000 to the hover sample, so this
            // also catches the two being swapped.
            EXPECT_EQ(click->Frequency, 22050u);
            // A third button shares them: one reference more for neither.
            const int32_t count = click->GetRefCount();
            FButton* third = kit.Add<FButton>("C", 400, 0);
            EXPECT_EQ(FButtonBase::m_pClickSample, click);
            EXPECT_EQ(click->GetRefCount(), count);
            (void)third;
        }
        // The shut-down's first button class released them.
        EXPECT_EQ(FButtonBase::m_pClickSample, nullptr);
        EXPECT_EQ(FButtonBase::m_pHoverSample, nullptr);
        // The event index goes back to -1 together with the samples, since it belongs to the class
        // registration that has just ended.
        EXPECT_EQ(FButtonBase::EventIDClick, -1);
    }
}

TEST(Button, ClassesAndPressedProperty) {
    ButtonKit kit;
    EXPECT_FALSE(FButtonBase::StaticGetClass()->IsConstructible());
    EXPECT_TRUE(FButton::StaticGetClass()->IsConstructible());
    EXPECT_EQ(FButton::StaticGetClass()->GetSuperClass(), FButtonBase::StaticGetClass());
    EXPECT_EQ(FButtonBase::StaticGetClass()->GetSuperClass(), FContentControl::StaticGetClass());
    kit.Screen();
    FButton* button = kit.Add<FButton>("A", 0, 0);
    FProperty* pressed = button->FindProperty(FName("Pressed"));
    ASSERT_NE(pressed, nullptr);
    // The property is looked up on an FButton object, yet its outer is the class that declares it,
    // FButtonBase.
    EXPECT_EQ(pressed->GetOuter(), FButtonBase::StaticGetClass());
    EXPECT_NE(FButtonBase::StaticGetClass()->FindEvent(FName("Click")), nullptr);
}

// A pressed button and a label with the same TabIndex must save identical bytes, which shows that
// Pressed adds nothing to the record and that a reloaded button starts at 0. Both byte orders are
// tried.
TEST(Button, RecordIsTheContentControlsAndReloadsUnpressed) {
    ButtonKit kit;
    kit.Screen();
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FButton* source = kit.Add<FButton>("A", 0, 0);
        source->Pressed = 1;
        source->TabIndex = 7;
        std::vector<uint8_t> bytes = SaveRecord(source, little);
        FContentControl* plain = kit.Add<FLabel>("L", 0, 0);
        plain->TabIndex = 7;
        EXPECT_EQ(bytes, SaveRecord(plain, little));
        ByteArchive in(little);
        in.bytes = bytes;
        in.OpenForLoading();
        FButton* copy = kit.Add<FButton>("B", 0, 0);
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->TabIndex, 7);
        EXPECT_EQ(copy->Pressed, 0);
    }
}

}  // namespace buttontest
