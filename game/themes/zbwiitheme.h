// The base of every level's scenery entity. Each theme number makes one
// subclass (LoadTheme); the base gives them all a two-sided signpost that
// turns its running face to the camera while the level runs and shows the
// run time on four digit meshes, a bird perching on the signpost that flies
// off when the signpost turns or is pointed at while editing, and the
// record of a found gimmick in the active profile.
//
// A subclass constructs the base with the loader job the game offers
// (ZBWiiGame::StaticGetThemeJob), adds its own requests (its scenery into
// the entity's model, its signpost into the sign model slot, its props),
// then its EventJobDone as the job's completion, which builds its props and
// environment values and ends with ZBWiiTheme::EventJobDone.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/system/objectloader.h"
#include "game/parts/zbwiientity.h"

class FParticleSystem;
class FRay;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FWiiShaderInstance;

class ZBWiiTheme : public ZBWiiEntity {
    FDECLARE_CLASS(ZBWiiTheme, ZBWiiEntity)

public:
    // One particle window of a prop: the system's emitters run while the
    // prop's clip time lies inside [Start, End].
    struct PSysPackage {
        FParticleSystem* PSys = nullptr;  // counted, may stay null
        float Start = 0.0f;
        float End = 0.0f;
        // The slot a loader job fills.
        FObject** GetPSysPtr() { return reinterpret_cast<FObject**>(&PSys); }
    };
    // One animated prop of a theme: its model (filled by the job), its
    // instance (made when the job is done), the clip assigned to it, the
    // entity that carries it into the level (made when the theme is
    // spawned) and its particle windows. The owning theme releases the
    // references; the package only frees its array.
    struct ModelPackage {
        ModelPackage();
        ~ModelPackage() = default;
        FSkeletalModel* Model;              // counted
        FSkeletalModelInstance* Instance;   // counted
        FSkeletalAnimation* Animation;      // counted
        ZBWiiEntity* Entity;                // counted
        FTArray<PSysPackage> PSysWindows;
        int32_t Playing;
    };

    // Theme numbers of the classes that record a gimmick.
    static constexpr int GIMMICK_THEME_COUNT = 7;
    // The various-progress value holding the found gimmicks, and the award
    // condition that all seven are found.
    static constexpr unsigned int GIMMICK_PROGRESS = 5;
    static constexpr int GIMMICK_AWARD = 8;
    // A turn of the signpost in seconds; the texture height of one glyph.
    static constexpr float SWING_TIME = 0.3f;
    static constexpr float GLYPH_HEIGHT = 23.0f / 256.0f;
    static constexpr int DIGIT_COUNT = 4;
    static constexpr int MAX_SECONDS = 5999;
    // Bird states.
    enum BIRDSTATE : int32_t { BIRD_RESTING = 0, BIRD_FLYING = 1 };

    // A theme's level values: theme number, fog from start to end in its
    // colour, ambient light and the directional light's colour.
    struct Environment {
        uint32_t Theme;
        float FogStart;
        float FogEnd;
        float FogColor[4];
        float Ambient[4];
        float Light[4];
    };

    // The class record's constructor: an empty theme without requests.
    ZBWiiTheme();
    // Adds the two bird requests to the job (none without one).
    explicit ZBWiiTheme(FObjectLoader::Job* job);
    // Releases the references, bird first, the sign model last.
    ~ZBWiiTheme() override;

    // Only the game entity's part is stored.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;

    // ---- the theme's own slots ----
    // Releases the subclass's props; nothing in the base.
    virtual void CleanUp();
    // 1 when the ray hits the signpost, else 0; subclasses add their props.
    virtual int PickThemePart(const FRay& ray, uint32_t playState);
    // Builds the signpost, its digits and the bird from what loaded, then
    // lets the level tick the theme in every state.
    virtual void EventJobDone(FObject* sender, void* arguments);

    // Records this theme's gimmick in the active profile and tests the award.
    void GimmickFound();
    // Shows minutes and seconds of the time on the four digits.
    void UpdateShader(int seconds);

    // ---- state for the game's screens and the tests ----
    FSkeletalModel* GetSignModel() const { return m_pSignModel; }
    FSkeletalModelInstance* GetSignInstance() const { return m_pSignInstance; }
    ZBWiiEntity* GetSignEntity() const { return m_pSignEntity; }
    const FMatrix4& GetSignBoneRest() const { return m_mSignBoneRest; }
    int32_t GetBirdTag() const { return m_iBirdTag; }
    FWiiShaderInstance* GetDigitShader(int digit) const {
        return digit >= 0 && digit < DIGIT_COUNT ? m_apDigitShader[digit] : nullptr;
    }
    FSkeletalModel* GetBirdModel() const { return m_pBirdModel; }
    FSkeletalModelInstance* GetBirdInstance() const { return m_pBirdInstance; }
    ZBWiiEntity* GetBirdEntity() const { return m_pBirdEntity; }
    FSkeletalAnimation* GetBirdAnimation() const { return m_pBirdAnimation; }
    int32_t GetBirdState() const { return m_iBirdState; }
    float GetBirdTime() const { return m_fBirdTime; }
    float GetSwingAngle(int key) const { return key >= 0 && key < 3 ? m_afSwingAngle[key] : 0.0f; }
    float GetSwingTime() const { return m_fSwingTime; }
    float GetClock() const { return m_fClock; }
    int32_t IsSwinging() const { return m_bSwinging; }
    int32_t IsSignEditSide() const { return m_bSignEditSide; }
    // The model slot a subclass's signpost request fills.
    FObject** GetSignModelSlot() { return reinterpret_cast<FObject**>(&m_pSignModel); }

    static void StaticInitClass() {}

    // An instance of the model with a skeleton of its own (a copy of the
    // model's, so posing it leaves the shared model alone) and a palette per
    // part sized to the bones; null without a model.
    static FSkeletalModelInstance* StaticMakeInstance(FObject* outer, FSkeletalModel* model);

protected:
    // A new entity of the level that draws the model with the instance.
    ZBWiiEntity* SpawnCarrier(FSkeletalModel* model, FSkeletalModelInstance* instance);
    // Whether this theme is exactly of the registered class of that name.
    bool IsExactly(const char* className) const;
    // The crystal and space themes: the bird wears its helmet and stays put.
    bool IsHelmetTheme() const;
    // The level's level info, for the subclasses' environment values.
    class VURorAvuveDezi* FindLevelInfo() const;
    // Sets theme number, fog, ambient and the directional light's colour on
    // the level's level info, where it and they exist.
    void ApplyEnvironment(const Environment& values);
    // The plain rooms' building: shown and ticked by the level from now on,
    // then the environment values, then the base's building.
    void BuildRoom(const Environment& values, FObject* sender, void* arguments);
    // An instance of the model with a skeleton of its own and a palette per
    // part sized to the bones, posed at rest (null without a model), for
    // the props.
    static FSkeletalModelInstance* MakeOwnInstance(FObject* outer, FSkeletalModel* model);

    // Fields in the order of the theme's data.
    FSkeletalModel* m_pSignModel;                     // counted
    FSkeletalModelInstance* m_pSignInstance;          // counted
    ZBWiiEntity* m_pSignEntity;                       // counted
    FMatrix4 m_mSignBoneRest;
    int32_t m_iBirdTag;
    FWiiShaderInstance* m_apDigitShader[DIGIT_COUNT];  // counted
    FSkeletalModel* m_pBirdModel;                     // counted
    FSkeletalModelInstance* m_pBirdInstance;          // counted
    ZBWiiEntity* m_pBirdEntity;                       // counted
    FSkeletalAnimation* m_pBirdAnimation;             // counted
    int32_t m_iBirdState;
    float m_fBirdTime;
    float m_afSwingAngle[3];
    float m_fSwingTime;
    float m_fClock;
    int32_t m_bSwinging;
    int32_t m_bSignEditSide;

private:
    // The class's helmet answer, looked up once (-1 until then).
    mutable int32_t m_iHelmet = -1;
    // The signpost's bone holds the pose of the finished turn: nothing to
    // recompute until the next turn starts.
    bool m_bSignSettled = false;

    // Starts the bird's flight from the beginning of its clip.
    void StartFlight();
    // The signpost's bone 1 by the turn, then its palettes.
    void PoseSign();
};

// The slots a theme without props of its own overrides only to chain to
// the base (the plain rooms); the second macro gives their bodies.
#define ZBWII_DECLARE_CHAINED_THEME_SLOTS                                         \
    void Serialize(FArchive& archive) override;                                   \
    void PostLoad() override;                                                     \
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;       \
    void Spawned() override;                                                      \
    void Destroyed() override;                                                    \
    void Start() override;                                                        \
    void Stop() override;                                                         \
    void CleanUp() override;

#define ZBWII_IMPLEMENT_CHAINED_THEME_SLOTS(ThisClass)                                       \
    void ThisClass::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }         \
    void ThisClass::PostLoad() { ZBWiiTheme::PostLoad(); }                                   \
    void ThisClass::Tick(float dt, FInputDevice* input, uint32_t renderStep) {               \
        ZBWiiTheme::Tick(dt, input, renderStep);                                             \
    }                                                                                        \
    void ThisClass::Spawned() { ZBWiiTheme::Spawned(); }                                     \
    void ThisClass::Destroyed() { ZBWiiTheme::Destroyed(); }                                 \
    void ThisClass::Start() { ZBWiiTheme::Start(); }                                         \
    void ThisClass::Stop() { ZBWiiTheme::Stop(); }                                           \
    void ThisClass::CleanUp() { ZBWiiTheme::CleanUp(); }
