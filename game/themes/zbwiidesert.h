// The desert (theme 2): a canyon with a mine wagon and three rock towers.
// A press on the wagon sends it down its track, and three times in eleven
// its winner clip instead, the theme's gimmick, ending in a shower of gold
// that stays; a press on any tower topples all three together, once.
#pragma once

#include <cstdint>

#include "game/themes/zbwiitheme.h"

class FParticleSystem;
class FSkeletalAnimation;

class ZBWiiDesert : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiDesert, ZBWiiTheme)

public:
    enum PROP : int { PROP_WAGON = 0, PROP_TOWER1 = 1, PROP_TOWER2 = 2, PROP_TOWER3 = 3, PROP_COUNT = 4 };
    static constexpr uint32_t THEME = 2;
    // Clip times from which the wagon's and the first tower's particles show.
    static constexpr float WAGON_WINDOW_START = 7.63f;
    static constexpr float TOWER_WINDOW_START = 1.17f;

    // The class record's constructor takes the game's theme job.
    ZBWiiDesert();
    explicit ZBWiiDesert(FObjectLoader::Job* job);
    ~ZBWiiDesert() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Start() override;
    void Stop() override;
    void Spawned() override;
    void Destroyed() override;
    // The playing props on the theme clock with their particle windows.
    void PreDraw(const unsigned long long& frame) override;
    // Gives the particle systems back and rewinds every prop.
    void CleanUp() override;
    // The base's answer; the wagon, else the towers, answer a hit.
    int PickThemePart(const FRay& ray, uint32_t playState) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The winner clip's end lets the gold fall.
    void EventDead(FObject* sender, void* arguments);

    // ---- state for the tests ----
    const ModelPackage& GetProp(int prop) const { return m_aPackages[prop]; }
    FSkeletalAnimation* GetMineWagonAnimation() const { return m_pMineWagonAnimation; }
    FSkeletalAnimation* GetWinnerAnimation() const { return m_pWinnerAnimation; }
    FParticleSystem* GetParticleSystem() const { return m_pPSys; }
    FParticleSystem* GetGoldParticleSystem() const { return m_pGoldPSys; }

    static void StaticInitClass() {}

private:
    ModelPackage m_aPackages[PROP_COUNT];
    FSkeletalAnimation* m_pMineWagonAnimation;  // counted
    FSkeletalAnimation* m_pWinnerAnimation;     // counted
    FParticleSystem* m_pPSys;                   // counted
    FParticleSystem* m_pGoldPSys;               // counted
    // The systems are in the level's list: CleanUp gives them back once.
    bool m_bSystemsAdded = false;
};
