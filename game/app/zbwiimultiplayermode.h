// The multiplayer mode (mode id 5): the multiplayer levels played by one to
// four players on one screen. A level runs in a fixed order: its task, the
// countdown while the players build, the simulation started by the
// countdown's end (the start/stop button does nothing here), each player
// operating only the parts that carry the bit of the player's seat. A level
// ends with the multiplayer summary and marks a disc level played; the next
// level comes from the level sets that suit the number of players.
#pragma once

#include <cstdint>

#include "game/app/zbwiiplaymode.h"

class ZBWiiMultiPlayerMode : public ZBWiiPlayMode {
    FDECLARE_CLASS(ZBWiiMultiPlayerMode, ZBWiiPlayMode)

public:
    // The profile's progress pack of the multiplayer sets.
    static constexpr int PACK_SETS = 1;
    static constexpr int LEVELS_PER_SET = 10;
    // Screens this mode opens or follows.
    enum : uint32_t {
        SCREEN_SCROLL = 5,
        SCREEN_GAME_TYPE = 13,
        SCREEN_LEVEL_SELECTION = 14,
        SCREEN_COUNTDOWN = 15,
        SCREEN_MP_SUMMARY = 16,
    };

    ZBWiiMultiPlayerMode();

    void Activate() override;
    // Seats of a level from a profile slot are cleared; the player count goes.
    void Deactivate() override;
    // The countdown screen's opening starts the countdown's play state.
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override;
    void UserStateChanged(FObject* sender, void* arguments) override;
    // Once per level: the summary, the disc level marked played; then the end countdown.
    void LevelEnd(FObject* sender, void* arguments) override;
    // Hides the logic parts and the producer templates.
    void EventLoadLevelDone(FObject* sender, void* arguments) override;
    // Parts already in the level cannot be picked up: building only asks
    // the theme; running operates parts by the seat's bit.
    void EventGrabStart(FObject* sender, void* arguments) override;
    void EventSpecialDirectDown(FObject* sender, void* arguments) override;
    void EventSpecialDirectUp(FObject* sender, void* arguments) override;
    // The countdown starts the simulation, never the button.
    void EventStartStop(FObject* sender, void* arguments) override;
    void EventMenu(FObject* sender, void* arguments) override;
    void EventSteer(FObject* sender, void* arguments) override;
    // The countdown's last moments: the players build, and the picture
    // brightens from whatever stage its dimming had reached.
    void EventTaskConfirmed(FObject* sender, void* arguments) override;
    void EventHomeMenu(FObject* sender, void* arguments) override;
    void SetPlayMode(uint32_t state) override;
    void HandlePlayMode(FInputDevice* device, float dt) override;
    void StartTaskContext() override;
    // The next unlocked level of the sets for the player count, moving to
    // the next set after level 9; the level passed in when none is free.
    // A player count outside 1 to 4 takes the sets of one and two players;
    // without an active profile nothing is locked. 1.
    int GetNextLevel(NextLevelDesc* desc) override;
    // The countdown's end: the simulation starts.
    virtual void EventEndOfCountDown(FObject* sender, void* arguments);

    void SetPlayerCount(int count) { m_PlayerCount = count; }
    int GetPlayerCount() const { return m_PlayerCount; }
    int GetMenuScreen() const { return m_MenuScreen; }
    // The sets a game of that many players moves through, and their number.
    static const int32_t* StaticSets(int players, int* count);
    // The most players (1 to 4) a game of the set is for: the largest count
    // whose sets hold it; 0 for no set of the multiplayer game.
    static int StaticMostPlayers(int set);

    static void StaticInitClass() {}

    // The countdown screen's events the mode follows.
    static constexpr const char* kPreEnd = "PreEndOfCountDown";
    static constexpr const char* kEnd = "EndOfCountDown";

private:
    // Subscribes (or unsubscribes) the handler to the countdown screen's
    // event of that name; nothing without the screen or the event.
    void FollowCountdown(const char* event, HANDLER handler, bool follow);

    int32_t m_PlayerCount;
    int32_t m_MenuScreen;
    // The result of the summary last handed to the summary screen.
    int32_t m_SummaryResult = 0;
};
