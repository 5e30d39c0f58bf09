// The sand bag: a bag on a "Rope" slot whose skeleton follows its body in
// the physics world while the simulation runs. Holes open at the nearest of
// its eleven leak points when an arm strikes it, a laser hits it or its
// player pokes it (the special button, or a press on the bag); sand runs out
// of open holes as streams that follow the gravity: a strong stream under
// earth's gravity loses 2 x dt / 50 of the fill per step, a weak one under
// weaker gravity half that, an open hole without gravity none. The bag
// narrows its outline and morphs towards an empty bag as it loses sand, and
// when it is empty its "Logic" outputs go high until the run stops and every
// hole closes. Water reaching a leak point makes it wet for four seconds
// (two in wind): the sand stops, drops fall and the bag is twice as dense.
//
// The bag's set-up copy owns its geometries and materials: narrowing the
// outline and changing the density reach no other bag and not the model.
//
// Level record tail: u16 rotation step, u16 (bits 0 to 3 players, 4 to 7
// colour), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwatervalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FGeometry;
class FLevel;
class FMorphAnimation;
class FParticleEmitter;
class FParticleSystem;
class FShader;
class FSkeleton;
class FUser;

class ZBWiiSandbag : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSandbag, ZBWiiPart)

public:
    static constexpr int LEAK_COUNT = 11;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // A hit opens a hole only this near (squared) to the nearest leak point.
    static constexpr float HIT_REACH_SQ = 2.25f;
    // Squared gravity above this gives strong streams.
    static constexpr float STRONG_GRAVITY_SQ = 16.0f;
    static constexpr float WET_TIME = 4.0f;
    static constexpr float WET_DENSITY = 1.6f;
    static constexpr float DRY_DENSITY = 0.8f;
    // A stream unit empties a full bag in this many seconds.
    static constexpr float LOSS_DIVISOR = 50.0f;
    // Outline polygons below this height in the body are the bag's.
    static constexpr float OUTLINE_HEIGHT = 1.25f;

    struct SSandbagLeak {
        enum STATE : int32_t {
            Closed = 0,
            Open = 1,         // a hole without a stream
            WeakStream = 2,
            StrongStream = 3,
        };
        int32_t state = Closed;
        int32_t tag = -1;
        FMatrix4 tagTransform = FMatrix4::IDENTITY;
        FVector3 position{0.0f, 0.0f, 0.0f};
        FParticleEmitter* earthEmitter = nullptr;  // counted
        FParticleEmitter* moonEmitter = nullptr;   // counted
        int32_t wet = 0;
        ZBWiiSystemValue::PointShape* waterShape = nullptr;     // counted
        ZBWiiWaterValue::WaterReceiverData* waterData = nullptr;  // counted
    };

    // Neither drawn nor ticked until the modes take it into a level; ticked
    // also while locked; contacts reported; asks for the model, the
    // description, ten shaders, the bounce, the empty morph and two particle
    // systems.
    ZBWiiSandbag();
    ~ZBWiiSandbag() override;

    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    // Full, dry and closed again, with the outline and densities as built.
    void Stop() override;
    // The empty morph and the skin palettes before drawing.
    void PreDraw(const unsigned long long& frame) override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A press on the bag pokes a hole under the pointer.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // Taken by a vacuum cleaner: the streams stop showing and no hole opens.
    void SuckedIn() override;
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);
    virtual void CursorChange(FObject* sender, void* arguments);

    // The colour or wet shader on the bag mesh.
    void UpdateModelInstance();
    // Opens the leak nearest the world point (within 1.5), by the gravity now.
    void CheckHitPos(FVector3 hit);

    int32_t IsEmptied() const { return m_iEmptied; }
    int32_t IsWet() const { return m_iWet; }
    float GetWetTimer() const { return m_fWetTimer; }
    float GetFill() const { return m_fFill; }
    float GetEmptiness() const { return m_fEmptiness; }
    int32_t GetColor() const { return m_iColor; }
    int32_t IsSuckedIn() const { return m_iSuckedIn; }
    int32_t GetRopeSlot() const { return m_iRopeSlot; }
    int32_t GetBendMeshPart() const { return m_iBendMeshPart; }
    int32_t GetBagMeshPart() const { return m_iBagMeshPart; }
    int32_t GetOutlineBody() const { return m_iBagBody; }
    int32_t GetOutlineShape() const { return m_iBagShape; }
    const FVector2* GetOutline() const { return m_avBagOutline; }
    const SSandbagLeak& GetLeak(int index) const { return m_aLeaks[index]; }
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    ZBWiiLaserValue::Hit* GetLaserHit() const { return m_pLaserHitShape; }
    ZBWiiSystemValue::PointShape* GetWindShape() const { return m_pWindShape; }
    ZBWiiWindValue::WindReceiverData* GetWindData() const { return m_pWindData; }
    FParticleEmitter* GetDropEarthEmitter() const { return m_pDropEarthEmitter; }
    FParticleEmitter* GetDropMoonEmitter() const { return m_pDropMoonEmitter; }
    FMorphAnimation* GetEmptyMorph() const { return m_pEmptyMorph; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }
    // The outline polygon in the bag's own set-up, or null.
    FGeometry* GetOutlineGeometry() const;

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    // Hands the arm's needle the bag's leak at the point it strikes; the
    // class's end takes it back.
    static void StaticInitClass();
    static void StaticExitClass();

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The leak's streams as its state says (Closed leaves them as they are).
    void SetLeakState(SSandbagLeak& leak, int32_t state);
    void CloseLeaks();
    // Density on every body's material, the shapes rebuilt.
    void SetDensity(float density);
    // The outline at the fill's width, or as built for 1.
    void ShapeOutline(float widthFactor);
    // The world point under the cursor of the user with that index, when
    // the user's record has the bag as its current part and a cursor.
    bool PointerOf(int32_t userIndex, FVector3* at) const;
    bool PointerOfUser(FUser* user, FVector3* at) const;

    int32_t m_iEmptied;
    int32_t m_iWet;
    float m_fWetTimer;
    float m_fFill;
    int32_t m_iColor;
    FShader* m_apWetShaders[ZBWiiPartBehaviours::COLOR_COUNT];  // counted
    int32_t m_iRopeSlot;
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    Sample m_grBounceSample;
    FVector3 m_vDragTarget;
    ZBWiiLaserValue* m_pLaserValue;                  // counted
    ZBWiiLaserValue::Hit* m_pLaserHitShape;          // counted
    ZBWiiWindValue* m_pWindValue;                    // counted
    ZBWiiSystemValue::PointShape* m_pWindShape;      // counted
    ZBWiiWindValue::WindReceiverData* m_pWindData;   // counted
    FMatrix4 m_matWindTag;
    FParticleSystem* m_pSandParticles;      // counted
    FParticleSystem* m_pDropParticles;      // counted
    FParticleEmitter* m_pDropEarthEmitter;  // counted
    FParticleEmitter* m_pDropMoonEmitter;   // counted
    FLevel* m_pParticleLevel;               // counted: the level the two systems were added to
    SSandbagLeak m_aLeaks[LEAK_COUNT];
    ZBWiiWaterValue* m_pWaterValue;  // counted
    int32_t m_iBendMeshPart;
    int32_t m_iBagMeshPart;
    FSkeleton* m_pOwnSkeleton;         // counted
    FMorphAnimation* m_pEmptyMorph;    // counted
    float m_fEmptiness;
    int32_t m_iBagBody;
    int32_t m_iBagShape;
    FVector2 m_avBagOutline[8];
    int32_t m_iSuckedIn;
};
