// The level editor: up to four players build a level together on one
// screen, test it with the simulation, name it and keep it in a profile
// slot. The mode keeps the parts catalogue with its per-class limits and
// checks every new part against it and the part budget, seats the players
// with their colours, gives each player the editor's menus, keeps two
// players from steering one wind control at once (the locks), clears the
// level by kind, names the level through the task screen and ends a solved
// or failed test run with the editor's summary.
//
// Sources: zbwiieditormode.cpp (data, life cycle, locks, catalogue, new
// and removed parts, clears, naming, level end, menu positions),
// zbwiieditormodeinput.cpp (the players' input while editing and running,
// the menu button, the menus' positions, players joining and leaving).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector4.h"
#include "game/app/zbwiiplaymode.h"

class FCanvas;
class FClass;
class FUser;
class ZBWiiEditorMenu;
class ZBWiiEditorWindMenu;
class ZBWiiGame;
class ZBWiiInventoryEditor;
class ZBWiiPart;
class ZBWiiUserData;

class ZBWiiEditorMode : public ZBWiiPlayMode {
    FDECLARE_CLASS(ZBWiiEditorMode, ZBWiiPlayMode)

public:
    // The wind controls a player may lock (bits of the lock mask).
    enum LOCK : uint32_t {
        LOCK_DIRECTION = 1,  // the wind menu's direction arrow
        LOCK_FORCE = 2,      // the wind menu's force slider
    };
    // The editor's play states beyond the play mode's.
    enum EDITORSTATE : uint32_t {
        PLAY_CLEAR_ALL = 15,
        PLAY_CLEAR_BUT_BACKGROUND = 16,
        PLAY_CLEAR_LOGIC = 17,
        PLAY_CLEAR_BACKGROUND = 18,
    };
    // Per-player screens: the id of player p's screen is the base + p.
    enum EDITORSCREEN : uint32_t {
        SCREEN_SUMMARY = 19,
        SCREEN_CUSTOMIZE = 25,
        SCREEN_EDITOR_MENU = 29,
        SCREEN_PARTS_MENU = 33,
        SCREEN_GRAVITY_MENU = 37,
        SCREEN_THEMES_MENU = 41,
        SCREEN_WIND_MENU = 45,
        SCREEN_CLEAR_MENU = 49,
        SCREEN_MESSAGE_BOX = 54,
        SCREEN_SCROLL = 5,
        SCREEN_TASK = 65,
    };
    // The part flag of parts that came with a loaded level, and the entity
    // flags they get.
    static constexpr uint32_t PART_FROM_LEVEL = 0x80000;
    static constexpr uint32_t ENTITY_FROM_LEVEL = 0x100000 | 0x200000;
    // The level flags the editor raises on a loaded level.
    static constexpr uint32_t LEVEL_EDITED = 0x400 | 0x800;
    // A level solved with at least this many logic wires fulfils award 5.
    static constexpr int32_t kAwardLogicWires = 4;
    static constexpr int kAwardLogicWiresIndex = 5;
    // The profile's count of visits to the editor (its various progress).
    static constexpr unsigned int kVisitsProgress = 2;
    // Seat colours; users beyond seat 3 get none.
    static FVector4 StaticSeatColor(int seat);

    ZBWiiEditorMode();
    // Frees the lock list.
    ~ZBWiiEditorMode() override;

    // ---- life cycle ----
    // The play mode's, then the catalogue and its "InitComplete"; 1.
    int Init(ZBWiiGame* game, int parameter) override;
    void Exit() override;
    void Activate() override;
    void Deactivate() override;
    // The play mode's tick, then SynchronizeUI.
    void Tick(float dt, uint32_t step) override;
    void Render(FCanvas* canvas) override;
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override;
    void UserStateChanged(FObject* sender, void* arguments) override;
    // The editor's summary and award 5 after a solved run.
    void LevelEnd(FObject* sender, void* arguments) override;
    void EventProfileTotalScoreChanged(FObject* sender, void* arguments) override;
    void EventLoadLevelDone(FObject* sender, void* arguments) override;

    // ---- the players' input (zbwiieditormodeinput.cpp) ----
    void EventSpecialDown(FObject* sender, void* arguments) override;
    void EventSpecialDirectDown(FObject* sender, void* arguments) override;
    void EventSpecialDirectUp(FObject* sender, void* arguments) override;
    void EventGrabStart(FObject* sender, void* arguments) override;
    void EventGrabStop(FObject* sender, void* arguments) override;
    void EventStartStop(FObject* sender, void* arguments) override;
    void EventMenu(FObject* sender, void* arguments) override;
    void EventPause(FObject* sender, void* arguments) override;
    void EventMinus(FObject* sender, void* arguments) override;
    void EventPlus(FObject* sender, void* arguments) override;
    void EventShake(FObject* sender, void* arguments) override;
    void EventSteer(FObject* sender, void* arguments) override;
    // The task screen's OK: the level's name and description (args: two
    // ints, name changed and description changed), then editing again.
    void EventTaskConfirmed(FObject* sender, void* arguments) override;
    void EventHomeMenu(FObject* sender, void* arguments) override;
    // The menu position (0 to 3) for a player's menu that is not among the
    // used ones, by the cursor's quarter of the screen (nearCursor 1) or
    // the opposite one; -1 when all four are used.
    int GetMenuPositionArray(const FUser* user, FTArray<int>& used, int nearCursor) override;
    // Clears raise the budget refresh; the start counts the logic wires.
    void SetPlayMode(uint32_t state) override;
    // The play mode's, then the clears and the end countdown.
    void HandlePlayMode(FInputDevice* device, float dt) override;
    // A new part for a player within the budget and the class's limit.
    void SpawnPart(FClass* partClass, const FUser* user) override;
    using ZBWiiPlayMode::SpawnPart;
    // The mode logic's, then the budget refresh and the open parts menus.
    void DestroyPart(ZBWiiPart* part, ZBWiiUserData* userData) override;
    // The game's "ProfileChanged": the catalogue follows the active profile.
    virtual void EventRefreshInventory(FObject* sender, void* arguments);

    // The catalogue's "InitComplete".
    void InitInventoryComplete(FObject* sender, void* arguments);
    // The lock holders' wind values given to the other players' wind menus.
    void SynchronizeUI();
    // 1 when the user of the index took the lock, 0 when it is held already.
    int Lock(int userIndex, LOCK lock);
    // Releases the lock; every wind menu but the lock holder's is enabled again.
    void Unlock(int userIndex, LOCK lock);

    ZBWiiInventoryEditor* GetInventoryEditor() const { return m_pInventoryEditor; }
    uint32_t GetLockMask() const { return m_LockMask; }
    // The user index holding a lock, -1 when it is free.
    int GetLockHolder(LOCK lock) const;
    int32_t GetLogicWireCount() const { return m_LogicWireCount; }

    static void StaticInitClass() {}

protected:
    struct LockEntry {
        int32_t Lock;
        int32_t User;
    };
    // A screen of the game by id, when it implements the interface.
    template <class T>
    T* ScreenAs(uint32_t id) const;
    // The screen exists and has its shown flag (context flag 0x4).
    bool IsScreenVisible(uint32_t id) const;
    // The wind menu of the user of that index, or null.
    ZBWiiEditorWindMenu* WindMenuOf(int userIndex) const;
    // Every live part of the current level, last first; the visitor may destroy it.
    template <class F>
    void ForEachPart(F visit);
    // Parts of the class (exactly) in the level; logic wires by name.
    int CountParts(FClass* partClass);
    // The level info follows (subscribe) or leaves the wind menus' and the
    // task screen's events.
    void SubscribeLevelInfo(bool subscribe);
    // The clear of a play state 15 to 18.
    void ClearParts(uint32_t state);
    // Every parts menu marked for a refresh, and the catalogue synced.
    void SyncInventory();
    // Opens the task screen for naming the level.
    void OpenTaskScreen();
    // The input's common steps.
    void PickPart(const FUser* user, ZBWiiUserData* data, int device);
    bool OperatePart(const FUser* user, ZBWiiUserData* data);
    void DestroyHeld(ZBWiiUserData* data, const FUser* user, bool sound);
    void DropCable(ZBWiiUserData* data, const FUser* user);
    // The menu button while editing and while running.
    void MenuWhileEditing(const FUser* user, ZBWiiUserData* data);
    void MenuWhileRunning();

    // Fields in order.
    ZBWiiInventoryEditor* m_pInventoryEditor;  // counted
    uint32_t m_LockMask;
    FTArray<LockEntry> m_Locks;
    int32_t m_LogicWireCount;
};
