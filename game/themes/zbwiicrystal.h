// The crystal cave (theme 1): three singing crystals, a slowly turning
// planet and glow-worms under a purple fog. A crystal pointed at sounds its
// note and glows for two seconds; touching crystals 1, 2, 3 in this order is
// the theme's gimmick, after which all three glow together. Touching the
// planet switches its particles on, once. The signpost's bird keeps its
// helmet on and stays put.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "game/themes/zbwiitheme.h"

class FModel;
class FParticleSystem;
class FSample;
class FSimpleModelInstance;

class ZBWiiCrystal : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiCrystal, ZBWiiTheme)

public:
    // One singing crystal, or the planet (no note, no instance).
    struct CrystalPackage {
        float GlowDuration = 2.0f;
        FModel* Model = nullptr;                  // counted
        FSimpleModelInstance* Instance = nullptr;  // counted
        ZBWiiEntity* Entity = nullptr;            // counted
        FSample* Sample = nullptr;                // counted
        int32_t Channel = -1;
        float Volume = 1.0f;
        uint32_t SoundFlags = 20;
        float GlowTimeLeft = 0.0f;
    };
    enum PACKAGE : int { CRYSTAL1 = 0, CRYSTAL2 = 1, CRYSTAL3 = 2, PLANET = 3, PACKAGE_COUNT = 4 };
    static constexpr uint32_t THEME = 1;
    // Turns of the planet a second of the theme clock.
    static constexpr float PLANET_TURNS = 0.004f;

    // The class record's constructor takes the game's theme job.
    ZBWiiCrystal();
    explicit ZBWiiCrystal(FObjectLoader::Job* job);
    ~ZBWiiCrystal() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Start() override;
    void Stop() override;
    // The planet's turn; the glows run down.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The four packages' entities.
    void Spawned() override;
    void Destroyed() override;
    // The crystals' glow; the common glow once the reward asks for it.
    void PreDraw(const unsigned long long& frame) override;
    void CleanUp() override;
    // The base's answer; a crystal sounds and glows, the planet lights up.
    int PickThemePart(const FRay& ray, uint32_t playState) override;
    void EventJobDone(FObject* sender, void* arguments) override;

    // ---- state for the tests ----
    const CrystalPackage& GetPackage(int index) const { return m_aPackages[index]; }
    const FMatrix4& GetPlanetRest() const { return m_mPlanetRest; }
    const FVector4& GetBaseEmissive() const { return m_vBaseEmissive; }
    int GetTouchCount() const { return m_aTouchHistory.GetCount(); }
    int GetTouch(int index) const { return m_aTouchHistory[index]; }
    FParticleSystem* GetGlowWormParticleSystem() const { return m_pGlowWormPSys; }
    FParticleSystem* GetPlanetParticleSystem() const { return m_pPlanetPSys; }
    int32_t IsAllGlowRequested() const { return m_bAllGlowRequest; }

    static void StaticInitClass() {}

private:
    FMatrix4 m_mPlanetRest;
    CrystalPackage m_aPackages[PACKAGE_COUNT];
    FVector4 m_vBaseEmissive;
    FTArray<int> m_aTouchHistory;
    FParticleSystem* m_pGlowWormPSys;  // counted
    FParticleSystem* m_pPlanetPSys;    // counted
    int32_t m_bAllGlowRequest;
    // The systems are in the level's list: CleanUp gives them back once.
    bool m_bSystemsAdded = false;
};
