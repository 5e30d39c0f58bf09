// The game's 24 awards for the active profile: a won and a brand-new bit,
// prize points from "zb_wii_awards" and the texts and model each award shows.
// Code that can fulfil an award calls CheckCondition with its index; a newly
// won award goes into the profile's list and waits for the award pop-up
// (screen 63), one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"

class FText;
class ZBWiiGame;
class ZBWiiProfile;

class ZBWiiAwards : public FObject {
    FDECLARE_CLASS(ZBWiiAwards, FObject)

public:
    static constexpr int AWARD_COUNT = 24;
    // The award pop-up screen and the state flags it is raised with.
    static constexpr uint32_t SCREEN_AWARD_POPUP = 63;
    static constexpr uint32_t POPUP_FLAGS = 0x406;
    // An acceleration above this (in any axis) is vigorous shaking.
    static constexpr float SHAKE_LIMIT = 2.0f;

    struct Award {
        enum FLAG : uint32_t {
            FLAG_ACHIEVED = 0x1,
            FLAG_BRAND_NEW = 0x2,
        };
        uint32_t Flags = 0;
        int32_t Points = 0;
        FText* Name = nullptr;   // counted, filled by the loader job
        FText* Task = nullptr;   // counted
        FText* Prize = nullptr;  // counted
        FObject* Model = nullptr;  // counted
        bool IsAchieved() const { return (Flags & FLAG_ACHIEVED) != 0; }
        bool IsBrandNew() const { return (Flags & FLAG_BRAND_NEW) != 0; }
    };

    ZBWiiAwards();
    ~ZBWiiAwards() override;

    // Keeps the game, subscribes to "Acceleration", makes the 24 records
    // with their prize points and requests their texts and models in one
    // loader job ("InitComplete" when it is done).
    virtual int Init(ZBWiiGame* game);
    // Shows the oldest pending award once the pop-up is closed; counts the
    // shaking time into the active profile.
    virtual void Tick(float dt);
    // Drops the "Acceleration" handler and the game.
    virtual void Exit();
    // Input handler: a remote shaken hard sets the shaking flag.
    virtual void Acceleration(FObject* sender, void* arguments);
    // The loader job's completion.
    void EventJobDone(FObject* sender, void* arguments);

    // Tests the award against the active profile; a newly won award is
    // raised and written to the profile. Indices outside 0 to 23 do nothing.
    void CheckCondition(int index);
    // Won and brand new, and queued for the pop-up.
    void RaiseAward(int index);
    // The won bits of the profile's list; every other flag cleared.
    void ReadFromProfile(ZBWiiProfile* profile);
    // Appends every won award the profile's list lacks.
    void WriteToProfile(ZBWiiProfile* profile);

    // Null outside 0 to 23.
    Award* GetAward(int index);
    const Award* GetAward(int index) const;
    bool IsAwardAchieved(int index) const;
    int GetAwardCount() const { return int(m_Awards.size()); }
    const std::vector<int32_t>& GetPending() const { return m_Pending; }
    bool IsShaking() const { return m_Shaking != 0; }
    bool IsReady() const { return m_Ready != 0; }

    static int32_t EventIDInitComplete;

private:
    // True when the condition of the award holds for the profile.
    static bool ConditionHolds(int index, const ZBWiiProfile& profile);
    void ReleaseResources();

    HandlerList m_InitCompleteHandlers;
    ZBWiiGame* m_pGame;  // not counted: the game owns the awards and ends them first
    std::vector<Award> m_Awards;
    int32_t m_Shaking;
    std::vector<int32_t> m_Pending;
    int32_t m_Ready;
    bool m_bSubscribed;
};
