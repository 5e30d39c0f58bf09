// The ice theme (theme 5): a polar landscape whose water scrolls, the sign
// riding on a bobbing floe, a fireplace, and thirteen props: five floes
// bobbing without end, an igloo that puffs smoke when pressed, and four
// scenes started in turn whenever the scripted props have rested for three
// seconds (the penguin rolling its snowball, the freezer with its two
// doors, the moving floe, the snowman). Pressing the playing freezer away
// from its snow and tin, or its upper door, is the theme's gimmick and
// swings both doors open. Every prop is skinned on the processor.
#pragma once

#include "game/themes/zbwiitheme.h"
#include "game/themes/zbwiithemeprops.h"

class ZBWiiIce : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiIce, ZBWiiTheme)

public:
    enum PROP : int {
        PROP_FLOE1,
        PROP_FLOE2,
        PROP_FLOE3,
        PROP_FLOEBIG,
        PROP_SIGNFLOE,
        PROP_IGLU,
        PROP_FREEZER,
        PROP_DOORUP,
        PROP_DOORDOWN,
        PROP_FLOEMOVE,
        PROP_SNOWMAN,
        PROP_PINGUIN,
        PROP_SNOWBALL,
        PROP_COUNT
    };
    static constexpr uint32_t THEME = 5;
    // The scenes start once the scripted props have rested this long.
    static constexpr float IDLE_LIMIT = 3.0f;
    // The doors open fully over this time.
    static constexpr float DOOR_TIME = 2.0f;
    static constexpr int SCENE_COUNT = 4;

    // The class record's constructor takes the job the game offers.
    ZBWiiIce();
    explicit ZBWiiIce(FObjectLoader::Job* job);
    ~ZBWiiIce() override;

    ZBWII_DECLARE_PROP_THEME_SLOTS

    // Queues the package's resources on the job.
    void LoadRes(FObjectLoader::Job* job);
    // The scripted clips' end: nothing to do, the drawing notices it.
    void EventDead(FObject* sender, void* arguments);

    // ---- state for the tests ----
    const ModelPackage& GetProp(int index) const { return m_aPackages[index]; }
    FParticleSystem* GetFirePlacePSys() const { return m_pFirePlacePSys; }
    int32_t GetSceneStep() const { return m_iSceneStep; }
    float GetIdleTime() const { return m_fIdleTime; }
    FSkeletalAnimation* GetIgluAnimation() const { return m_pIgluAnimation; }
    FSkeletalAnimation* GetIgluWinnerAnimation() const { return m_pIgluWinnerAnimation; }
    int32_t GetWaterPart() const { return m_iWaterPart; }
    int32_t IsFreezerGimmick() const { return m_bFreezerGimmick; }
    float GetDoorTime() const { return m_fDoorTime; }

    static void StaticInitClass() {}

private:
    ModelPackage m_aPackages[PROP_COUNT];
    FParticleSystem* m_pFirePlacePSys;          // counted
    int32_t m_iSceneStep;
    float m_fIdleTime;
    FSkeletalAnimation* m_pIgluAnimation;        // counted
    FSkeletalAnimation* m_pIgluWinnerAnimation;  // counted
    FMatrix4 m_mSignTag;
    int32_t m_iWaterPart;
    FMatrix4 m_mDoorUpTag;
    FMatrix4 m_mDoorDownTag;
    int32_t m_bFreezerGimmick;
    float m_fDoorTime;

    // Starts the scene of that step.
    void StartScene(int step);
    // The sign's bone 0 by the sign floe's tag and bone 1.
    void PoseSignOnFloe();
    // A door's bone 0: its swing, its tag, the freezer's bone.
    void PoseDoor(int prop);
    // Whether the freezer gimmick is found by this ray.
    bool FreezerHit(const FRay& ray);
};
