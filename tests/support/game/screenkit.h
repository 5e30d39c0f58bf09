// The screens' test kit: the game as the program starts it (the built-in
// storage "Intro", the console's devices: the Wii graphics device on the
// host's graphics layer, the Wii input device on scripted remotes) with the
// built disc's "UI" storages, real screens made through the game's factory,
// and steps taken as the frame loop takes them (users announced before a
// step and updated after it, input, the game's ticks, a frame drawn every
// second step), the run clock following the steps. It records the screen
// changes the game is asked for, the states of the screens it follows, the
// named events of the screens it listens to, and draws a frame on request
// (its pixels, a PNG).
//
//   ScreenKit kit;
//   kit.SignIn(1);                          // remote 0 connected, its user heard
//   ZBWiiUIContext* box = kit.Make(54);     // the real screen, initialised
//   kit.Listen(box, "OkButtonPressed");
//   kit.Show(54);
//   kit.Point(0, 320, 228);  kit.Press(0, KPAD_BUTTON_A);  kit.Step(3);
//   EXPECT_EQ(kit.events, (std::vector<std::string>{"54.OkButtonPressed"}));
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontext.h"
#include "support/game/gameharness.h"
#include "support/modules/remotefeed.h"

class ScreenKit {
public:
    // A screen change the game was asked for: NextUIContext(from, to, argument).
    struct Change {
        uint32_t From;
        uint32_t To;
        int32_t Argument;
        bool operator==(const Change& other) const {
            return From == other.From && To == other.To && Argument == other.Argument;
        }
    };

    // A frame as the screen shows it: rows of 8-bit RGB.
    struct Picture {
        uint32_t Width = 0;
        uint32_t Height = 0;
        std::vector<uint8_t> Rgb;
        // The pixel as 0xRRGGBB; 0 outside.
        uint32_t At(uint32_t x, uint32_t y) const;
        // Pixels inside [left, right) x [top, bottom) whose colour is within
        // tolerance (per channel) of rgb.
        int Count(int left, int top, int right, int bottom, uint32_t rgb, int tolerance = 8) const;
    };

    // disc: the built disc's storage files put in place of the empty ones,
    // as paths below the disc folder ("UI/ui.ovs"); by default every "UI" storage.
    explicit ScreenKit(const std::vector<std::string>& disc = {});
    ~ScreenKit();
    ScreenKit(const ScreenKit&) = delete;
    ScreenKit& operator=(const ScreenKit&) = delete;

    // ---- screens ----
    // The game's screen of the id, made through the factory when the game
    // has none yet and initialised (once); null when its class is missing.
    ZBWiiUIContext* Make(uint32_t id);
    // A screen double of T registered under the id's class and made as Make
    // does, in the place of the game's own screen (the error box, which the
    // game makes in its Init) when there is one.
    template <typename T>
    T* MakeDouble(uint32_t id) {
        RegisterScreenDouble<T>(ZBWiiGame::StaticScreenClassName(id));
        ZBWiiUIContext* made = game ? game->GetUIContext(id) : nullptr;
        if (made && !dynamic_cast<T*>(made)) game->SetUIContext(id, nullptr);
        return dynamic_cast<T*>(Make(id));
    }
    // NextUIContext(from, id, argument), as a screen asks for it.
    void Show(uint32_t id, int argument = 0, uint32_t from = 0);

    // ---- remotes ----
    // Remotes 0 to count - 1 connect at the next step; steps are taken
    // until each one's user is signed in (false when one is not within a
    // second), and each then takes part (user state 3), as the sign-in
    // screens leave a player: the buttons' input events need it.
    bool SignIn(int count);
    // The remote's pointer at the pixel (x, y) of the picture from the next step on.
    void Point(int32_t chan, float x, float y);
    // The remote holds exactly the buttons of mask (KPAD_BUTTON_*) from the next step on.
    void Hold(int32_t chan, uint32_t mask);
    // A press: held at the next step, released at the one after.
    void Press(int32_t chan, uint32_t mask);
    // The remote goes (device -1) or comes back (a remote) at the next step.
    void Disconnect(int32_t chan);
    void Reconnect(int32_t chan);
    FUser* User(int32_t chan) const;

    // ---- steps ----
    // Steps as the frame loop takes them, 60 a second.
    void Step(int count = 1);
    // Steps until the condition holds (true) or limit steps have passed (false).
    template <typename Condition>
    bool StepUntil(Condition condition, int limit = 600) {
        for (int i = 0; i < limit; i++) {
            if (condition()) return true;
            Step();
        }
        return condition();
    }
    // Steps taken so far; the next step has this number.
    int64_t GetStep() const { return m_Step; }

    // ---- records ----
    // Follows the screen's state: each change seen now, after the ticks of
    // a step and after its drawing is kept.
    void Follow(uint32_t id);
    const std::vector<uint32_t>& States(uint32_t id) { return m_States[id]; }
    // Records each raising of the screen's named event as "<id>.<event>"
    // in events; false when the screen has no such event.
    bool Listen(ZBWiiUIContext* screen, const char* event);

    // ---- pictures ----
    // A frame drawn now (the game's Render on the main viewport's canvas)
    // as the screen then shows it.
    Picture Draw();
    // The frame drawn now, written as a PNG to the path (false on a fault).
    bool DrawPNG(const std::string& path);

    GameHarness harness{GameHarness::BuiltInIntro()};
    ZBWiiGame* game = nullptr;
    RemoteFeed feed;
    std::vector<Change> changes;
    std::vector<std::string> events;

    // Called by the kit's menu mode.
    void NoteChange(uint32_t from, uint32_t to, int parameter);
    void NoteEvent(FObject* sender, const std::string& event);

private:
    void RecordStates();
    // The remote layer's number of the next step (the scripted samples are
    // keyed by it).
    int64_t NextRemoteStep() const;

    int64_t m_Step = 0;
    uint32_t m_RenderToggle = 0;
    std::vector<uint32_t> m_Followed;
    std::map<uint32_t, std::vector<uint32_t>> m_States;
    std::vector<FObject*> m_Listeners;  // counted
    FObject* m_pMode = nullptr;  // counted
};
