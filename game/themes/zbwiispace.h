// The space theme (theme 6): a black backdrop with two slowly turning
// planets and a pulsing green lamp, the signpost bobbing, a star particle
// system, and three props: a station turning once in 200 seconds, an alien
// on its lift, and a ship with engine particles. Pressing the station
// launches the ship; pressing the alien's lift plays its clip, or with a
// chance of 2 in 10 its gold winner clip: the theme's gimmick, which
// releases gold particles.
#pragma once

#include "game/themes/zbwiitheme.h"
#include "game/themes/zbwiithemeprops.h"

class FWiiShader;

class ZBWiiSpace : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiSpace, ZBWiiTheme)

public:
    enum PROP : int { PROP_STATION, PROP_ALIEN, PROP_SHIP, PROP_COUNT };
    enum LAMPPHASE : int32_t { LAMP_BRIGHTENING = 1, LAMP_DIMMING = 2 };
    static constexpr uint32_t THEME = 6;

    ZBWiiSpace();
    explicit ZBWiiSpace(FObjectLoader::Job* job);
    ~ZBWiiSpace() override;

    ZBWII_DECLARE_PROP_THEME_SLOTS
    // The alien's or the ship's clip has ended: that prop stops.
    virtual void EventDead(FObject* sender, void* arguments);

    // ---- state for the tests ----
    const ModelPackage& GetProp(int index) const { return m_aPackages[index]; }
    FSkeletalAnimation* GetAlienAnimation() const { return m_pAlienAnimation; }
    FSkeletalAnimation* GetGoldWinnerAnimation() const { return m_pGoldWinnerAnimation; }
    const FMatrix4& GetStationRest() const { return m_mStationRest; }
    int32_t GetPlanetPart(int i) const { return i == 0 ? m_iPlanet1Part : m_iPlanet2Part; }
    const FMatrix4& GetPlanetRest(int i) const { return i == 0 ? m_mPlanet1Rest : m_mPlanet2Rest; }
    float GetPlanet2Time() const { return m_fPlanet2Time; }
    FWiiShader* GetLampShader() const { return m_pLampShader; }
    int32_t GetLampPhase() const { return m_iLampPhase; }
    float GetLampTime() const { return m_fLampTime; }

    static void StaticInitClass() {}

private:
    ModelPackage m_aPackages[PROP_COUNT];
    FSkeletalAnimation* m_pAlienAnimation;       // counted
    FSkeletalAnimation* m_pGoldWinnerAnimation;  // counted
    FMatrix4 m_mStationRest;
    FMatrix4 m_mPlanet1Rest;
    FMatrix4 m_mPlanet2Rest;
    int32_t m_iPlanet1Part;
    int32_t m_iPlanet2Part;
    float m_fPlanet2Time;
    FWiiShader* m_pLampShader;  // counted
    int32_t m_iLampPhase;
    float m_fLampTime;
    FParticleSystem* m_pPSys;  // counted

    // The static model's part transform of that index, where it has one.
    void PlacePlanet(int part, const FMatrix4& transform);
    // The engine's emitter on the ship's tag and bone 0.
    void PlaceEngine();
};
