// The Caribbean (theme 0): an island whose sea flows on endlessly, clouds
// that drift and two waterfalls that pour, all by moving texture
// coordinates and part transforms on the run's clock, and a treasure chest
// the players open with the pointer. It stands open for two seconds and
// closes; two times in ten it plays its gold clip instead, the theme's
// gimmick, and then sparkles for the rest of the level.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/themes/zbwiitheme.h"

class FParticleSystem;
class FSkeletalAnimation;

class ZBWiiCaribbean : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiCaribbean, ZBWiiTheme)

public:
    static constexpr uint32_t THEME = 0;
    // The chest's states.
    enum CHEST : int32_t {
        CHEST_CLOSED = 0,
        CHEST_OPEN = 1,
        CHEST_GOLD_FOUND = 2,
        CHEST_OPENING = 3,
        CHEST_CLOSING = 4,
        CHEST_GOLD = 5,
    };
    // How long the chest stands open; the sea's speed along x.
    static constexpr float OPEN_TIME = 2.0f;
    static constexpr float WATER_SPEED = 6.0f;

    // The class record's constructor takes the game's theme job.
    ZBWiiCaribbean();
    explicit ZBWiiCaribbean(FObjectLoader::Job* job);
    ~ZBWiiCaribbean() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Start() override;
    void Stop() override;
    // The sea, clouds and waterfalls; the open chest's time.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The chest's entity.
    void Spawned() override;
    void Destroyed() override;
    // The chest's clip on the theme clock and its state's next step.
    void PreDraw(const unsigned long long& frame) override;
    // Gives the particle system back to the level.
    void CleanUp() override;
    // The base's answer; a hit on the closed chest opens it.
    int PickThemePart(const FRay& ray, uint32_t playState) override;
    void EventJobDone(FObject* sender, void* arguments) override;

    // ---- state for the tests ----
    FParticleSystem* GetParticleSystem() const { return m_pPSys; }
    int32_t GetChestState() const { return m_iChestState; }
    int32_t GetWaterPart(int water) const { return water == 0 ? m_iWater1Part : m_iWater2Part; }
    const FMatrix4& GetWaterRest(int water) const { return water == 0 ? m_mWater1Rest : m_mWater2Rest; }
    FSkeletalModelInstance* GetChestInstance() const { return m_pChestInstance; }
    ZBWiiEntity* GetChestEntity() const { return m_pChestEntity; }
    FSkeletalAnimation* GetChestAnimation() const { return m_pChestAnimation; }
    FSkeletalAnimation* GetOpenAnimation() const { return m_pOpenAnimation; }
    FSkeletalAnimation* GetCloseAnimation() const { return m_pCloseAnimation; }
    FSkeletalAnimation* GetGoldAnimation() const { return m_pGoldAnimation; }
    float GetOpenTime() const { return m_fOpenTime; }

    static void StaticInitClass() {}

private:
    // The sea's two parts moved on, its shader's stages, the wrap.
    void FlowWater(float dt);
    // The first stage of the part's shader (a Wii shader) moved to (u, v).
    void SetStageTranslation(int32_t part, int stage, float u, float v);
    // Makes the clip the chest's current one (counted), rewound if asked.
    void PlayChest(FSkeletalAnimation* clip, bool rewind);

    FParticleSystem* m_pPSys;  // counted
    int32_t m_iChestState;
    int32_t m_iWater1Part;
    int32_t m_iWater2Part;
    FMatrix4 m_mWater1Rest;
    FMatrix4 m_mWater2Rest;
    int32_t m_iCloudsPart;
    int32_t m_iClouds2Part;
    int32_t m_iWaterfallPart;
    int32_t m_iWaterfallTranslatePart;
    FSkeletalModel* m_pChestModel;              // counted
    FSkeletalModelInstance* m_pChestInstance;   // counted
    ZBWiiEntity* m_pChestEntity;                // counted
    FSkeletalAnimation* m_pChestAnimation;      // counted
    FSkeletalAnimation* m_pOpenAnimation;       // counted
    FSkeletalAnimation* m_pCloseAnimation;      // counted
    FSkeletalAnimation* m_pGoldAnimation;       // counted
    float m_fOpenTime;
    // The system is in the level's list: CleanUp gives it back once.
    bool m_bSystemAdded = false;
};
