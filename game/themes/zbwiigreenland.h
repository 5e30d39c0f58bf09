// The green land (theme 4): a farm under a scrolling sky with four props.
// The windmill's rotor and the weathercock turn with the level's wind; the
// tractor drives its three rounds in turn with a rest of 10 to 19 seconds
// after each, its smoke following the tractor's "Smoke" tag; a press on the
// barn door plays the pitchfork, and two times in ten its gold clip, the
// theme's gimmick, whose gold particles then stay on.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/themes/zbwiitheme.h"

class FParticleSystem;
class FSkeletalAnimation;

class ZBWiiGreenLand : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiGreenLand, ZBWiiTheme)

public:
    enum PROP : int { PROP_FORK = 0, PROP_ROTOR = 1, PROP_TRACTOR = 2, PROP_WEATHERCOCK = 3, PROP_COUNT = 4 };
    static constexpr uint32_t THEME = 4;
    static constexpr int TRACTOR_DRIVES = 3;
    // Clip time from which the gold clip's particles show.
    static constexpr float GOLD_START = 3.233f;

    // The class record's constructor takes the game's theme job.
    ZBWiiGreenLand();
    explicit ZBWiiGreenLand(FObjectLoader::Job* job);
    ~ZBWiiGreenLand() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Start() override;
    void Stop() override;
    // Wind props, the tractor's smoke and schedule, the sky.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The props' entities; rotor and weathercock play from now on.
    void Spawned() override;
    void Destroyed() override;
    // The playing props on the theme clock with their particle windows.
    void PreDraw(const unsigned long long& frame) override;
    // Gives the particle systems back to the level.
    void CleanUp() override;
    // The base's answer; a hit on the resting barn door plays it.
    int PickThemePart(const FRay& ray, uint32_t playState) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The end of a clip: the tractor's drive starts its rest.
    virtual void EventDead(FObject* sender, void* arguments);

    // ---- state for the tests ----
    const ModelPackage& GetProp(int prop) const { return m_aPackages[prop]; }
    float GetRotorAngle() const { return m_fRotorAngle; }
    const FMatrix4& GetRotorRest() const { return m_mRotorRest; }
    const FMatrix4& GetWeatherCockRest() const { return m_mWeatherCockRest; }
    float GetSwingPhase() const { return m_fSwingPhase; }
    FSkeletalAnimation* GetTractorAnimation(int drive) const {
        return drive >= 0 && drive < TRACTOR_DRIVES ? m_apTractorAnimation[drive] : nullptr;
    }
    int32_t GetTractorIndex() const { return m_iTractorIndex; }
    float GetTractorWait() const { return m_fTractorWait; }
    int32_t GetSmokeTag() const { return m_iSmokeTag; }
    FSkeletalAnimation* GetForkAnimation() const { return m_pForkAnimation; }
    FSkeletalAnimation* GetGoldWinnerAnimation() const { return m_pGoldWinnerAnimation; }
    int32_t GetSkyPart() const { return m_iSkyPart; }
    FParticleSystem* GetParticleSystem() const { return m_pPSys; }

    static void StaticInitClass() {}

private:
    // The rotor's bone 0 by the wind's force and direction.
    void TurnRotor(float force, float angle);
    // The weathercock's bone 0: the wind's heading and its swing.
    void SwingWeatherCock(float dt, float force, float angle);
    // The smoke's emitter at the tractor's tag.
    void PlaceSmoke();
    // The next drive once the rest is over.
    void ScheduleTractor(float dt);

    ModelPackage m_aPackages[PROP_COUNT];
    FMatrix4 m_mRotorRest;
    float m_fRotorAngle;
    FMatrix4 m_mWeatherCockRest;
    float m_fSwingPhase;
    FSkeletalAnimation* m_apTractorAnimation[TRACTOR_DRIVES];  // counted
    int32_t m_iTractorIndex;
    float m_fTractorWait;
    int32_t m_iSmokeTag;
    FSkeletalAnimation* m_pForkAnimation;        // counted
    FSkeletalAnimation* m_pGoldWinnerAnimation;  // counted
    int32_t m_iSkyPart;
    FParticleSystem* m_pPSys;  // counted
    // The systems are in the level's list: CleanUp gives them back once.
    bool m_bSystemsAdded = false;
};
