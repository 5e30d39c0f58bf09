// The single-player campaign's mode (mode id 4): the chapter levels played
// by up to four players on one screen who share one parts bin. It seats
// the players and colours their cursors, shows the level's task before
// building starts, hides what a level keeps in its bin, sums a level's end
// up (the summary, the solved level, the theme and two-player counters and
// the awards) and finds the next level of the campaign.
#pragma once

#include <cstdint>

#include "engine/math/vector4.h"
#include "game/app/zbwiiplaymode.h"

class FObject;
class FUser;
class ZBWiiInventory;
class ZBWiiUserData;

class ZBWiiSinglePlayerMode : public ZBWiiPlayMode {
    FDECLARE_CLASS(ZBWiiSinglePlayerMode, ZBWiiPlayMode)

public:
    // The campaign: chapters of levels, the first three levels of chapter 0 the tutorials.
    static constexpr int CHAPTER_COUNT = 5;
    static constexpr int LEVELS_PER_CHAPTER = 10;
    static constexpr int TUTORIAL_LEVELS = 3;
    // The profile's progress pack of the campaign.
    static constexpr int PACK_CAMPAIGN = 0;
    // Screens this mode opens.
    enum : uint32_t {
        SCREEN_SCROLL = 5,
        SCREEN_SP_SUMMARY = 19,
        SCREEN_MESSAGE_BOX = 54,
        SCREEN_SCORE = 66,
    };
    // What the in-game menu is opened with: a level of the disc, a level of a profile slot.
    enum : int { MENU_FOR_DISC_LEVEL = 17, MENU_FOR_SLOT_LEVEL = 7 };
    // Various-progress entries of the profile it counts into.
    enum : unsigned int { VP_THEMES_SOLVED = 6, VP_SOLVED_TOGETHER = 7 };
    // Awards it tests at a level's end.
    enum : int { AWARD_CAMPAIGN = 0, AWARD_SCORE = 1, AWARD_THEMES = 9, AWARD_TOGETHER = 13 };

    ZBWiiSinglePlayerMode();
    // Releases the parts bin.
    ~ZBWiiSinglePlayerMode() override;

    // The play mode's, then the parts bin made and initialised; 1.
    int Init(ZBWiiGame* game, int parameter) override;
    void Exit() override;
    // Seats the players in user order with their colours.
    void Activate() override;
    // Parts held while building go, seats and colours are cleared, the bin is let go.
    void Deactivate() override;
    // A player's parts menu opening puts the player into the parts-menu state.
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override;
    // Once per level: the summary, the solved level in the active profile,
    // the counters and the awards; then the end countdown.
    void LevelEnd(FObject* sender, void* arguments) override;
    // Hides the bin's parts, the logic parts and the producer templates,
    // then fills the bin from the level.
    void EventLoadLevelDone(FObject* sender, void* arguments) override;
    // A player leaving while building lets go of the held part (a loose
    // one goes back out of sight); a player joining takes part, and while
    // a tutorial controls the level only the first player taking part plays.
    void UserStateChanged(FObject* sender, void* arguments) override;

    // The players' input while building (other play states leave it to
    // the play mode, or ignore it where the play mode has no use for it).
    // The special button opens the player's parts menu or puts the carried
    // part back into the bin; a shake puts it back too.
    void EventSpecialDown(FObject* sender, void* arguments) override;
    void EventShake(FObject* sender, void* arguments) override;
    // Picks a loose part of the level (a connector comes loose from its
    // ends), or asks the theme; a second press on a carried part places it.
    void EventGrabStart(FObject* sender, void* arguments) override;
    // Places the carried part where it must rest on something.
    void EventGrabStop(FObject* sender, void* arguments) override;
    // Left and right open the parts menu; up and down go to the play mode.
    void EventSteer(FObject* sender, void* arguments) override;
    // Building: every carried part goes back into the bin and the in-game
    // menu opens. Running: the simulation stops (a tutorial's pauses) first.
    void EventMenu(FObject* sender, void* arguments) override;
    // The player lets go of the held or operated part.
    void EventHomeMenu(FObject* sender, void* arguments) override;
    void SetPlayMode(uint32_t state) override;
    // Play state 6 opens the in-game menu (10); 8 counts down to the summary.
    void HandlePlayMode(FInputDevice* device, float dt) override;
    // Dims the scene and shows the level's task in the large message box.
    void StartTaskContext() override;
    // The first unsolved, unlocked level after the current one that is no
    // tutorial (the tutorials lead to each other), wrapping from the last
    // chapter to the first; the current level when there is none. Without
    // an active profile nothing counts as solved or locked. 1.
    int GetNextLevel(NextLevelDesc* desc) override;

    // The menu position (0 to 3) for a player's parts menu: the first one
    // the other parts menus do not hold, in the order the side of the
    // screen the player points at prefers; -1 when all four are taken.
    int GetMenuPosition(const FUser* user);
    // The same choice from the positions held (each -1 or 0 to 3) and the side.
    static int StaticMenuPosition(const int32_t held[4], bool rightHalf);

    ZBWiiInventory* GetInventory() const { return m_pInventory; }
    // The colour of a seat (transparent black for no seat).
    static FVector4 StaticSeatColor(int32_t seat);

    static void StaticInitClass() {}

private:
    // Picking a loose part under the player's pointer (grab in state 0).
    void PickPart(FUser* user, ZBWiiUserData* data, int device);
    // Placing the carried part from state 12, 15, 16, 22 or 23.
    void PlaceHeld(FUser* user, ZBWiiUserData* data, int device);
    // The carried part back into the bin, with the delete sound.
    void PutAway(FUser* user, ZBWiiUserData* data);
    // The cable whose plug was taken out goes back to where it is fed.
    void ReturnCable(FUser* user, ZBWiiUserData* data);
    // The held part left behind: out of sight when loose, no markers,
    // the player free, no instigator and none of its input.
    void LetGo(FUser* user, ZBWiiUserData* data, bool hide);
    // The screen exists and is shown.
    bool IsScreenVisible(uint32_t id) const;
    // Whether the bin has something a player can build with.
    bool HasBuildable() const;

    ZBWiiInventory* m_pInventory;  // counted
    // The result of the summary last handed to the summary screen.
    int32_t m_SummaryResult = 0;
};
