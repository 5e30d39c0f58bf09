// The brick wall: a fixed obstacle of up to ten bricks, each knocked out
// stage by stage during the run (intact, cracked, badly cracked, shattered,
// gone) by hard contacts, by explosions that reach it and, on walls that
// players may operate, by a hammer the operating player swings. A shattered
// brick leaves the collision geometry, puffs dust and shows its remains;
// once no brick stands the logic output goes high. In the editor the
// holding player steers its size: up and down a single column taller or
// shorter, right and left a wall of two courses wider or narrower, the
// step repeated while the direction is held.
//
// Level record tail: u16 rotation step, u8 colour (bits 4 to 7) and players
// (bits 0 to 3), u8 layout (0 wide, 1 tall), u8 bricks in use, then the
// logic shape tail.
#pragma once

#include <cstdint>

#include "engine/app/modelinstance.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisteerrepeat.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FMesh;
class FParticleEmitter;
class FParticleSystem;
class FShader;

class ZBWiiWall : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiWall, ZBWiiPart)

public:
    // Brick positions: 0 to 9 the wide layout's two courses, 0, 1 and 10 to
    // 17 the tall layout's column.
    static constexpr int BRICK_COUNT = 18;
    static constexpr int MAX_BRICKS = 10;
    static constexpr int FIRST_TALL = 10;
    // Brick states.
    enum BRICKSTATE : int32_t {
        BRICK_UNUSED = -1,
        BRICK_INTACT = 0,
        BRICK_CRACKED = 1,
        BRICK_BADLY_CRACKED = 2,
        BRICK_SHATTERED = 3,
        BRICK_GONE = 4,
    };
    static constexpr float BRICK_WIDTH = 1.0f;
    static constexpr float BRICK_HEIGHT = 0.375f;
    // The odd positions are shifted right so the joints are staggered.
    static constexpr float STAGGER = 0.2f;
    // A contact's squared normal force above this damages the nearest
    // brick, one stage per multiple.
    static constexpr float CONTACT_DAMAGE_SQ = 250000.0f;
    // Explosion strength per stage.
    static constexpr float EXPLOSION_STAGE = 300.0f;
    // The hammer raised, in degrees; it comes down in a third of a second.
    static constexpr float HAMMER_RAISED = 65.0f;
    static constexpr float HAMMER_SPEED = 3.0f * HAMMER_RAISED;
    static constexpr float DUST_TIME = 0.5f;
    // Seconds between repeats of a held steering direction.
    static constexpr float STEER_INTERVAL = 0.25f;
    static constexpr float ROTATION_GRID = 15.0f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    struct SWallBrick {
        int32_t State = BRICK_UNUSED;
        int32_t BrickPart = -1;
        int32_t RemainsPart = -1;
        FMatrix4 ExplosionPoint = FMatrix4::IDENTITY;
        FMatrix4 RestTransform = FMatrix4::IDENTITY;
        float DustTimer = 0.0f;
        ZBWiiExplosionValue::ExplosionReceiverData* ReceiverData = nullptr;  // counted
        ZBWiiSystemValue::PointShape* ReceiverShape = nullptr;              // counted
        FParticleEmitter* DustEmitter = nullptr;                            // counted
        int32_t PendingState = -1;
        int32_t BlowActive = 0;
        int32_t BlowState = -1;
    };

    // Fixed, contacts reported, neither drawn nor ticked until the modes
    // take it into a level; asks for the model, the description, the three
    // shader sets, the sounds, the rumbles and the dust.
    ZBWiiWall();
    // Destroys the dust emitters and releases what the wall holds.
    ~ZBWiiWall() override;

    // Editing: the held steering repeats. Running: damage, dust, the
    // hammer, the geometry, the logic output and the sounds.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    // The receiver points and dust emitters placed at the bricks, only the
    // standing bricks' rectangles for the device.
    void Start() override;
    // Every brick in use intact again where it was, the hammer away, the
    // dust gone, the outputs low.
    void Stop() override;
    // A hard contact damages the nearest standing brick at the next step.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The holding player's pad in the editor: one size step now, repeated
    // while held.
    void EventSteer(FObject* sender, void* arguments) override;
    // The hammer aimed at the brick under the pointer.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Every brick in use is gone.
    bool IsBroken() const override;
    // The operating player's "Swing".
    virtual void Swing(FObject* sender, void* arguments);

    // One size step in the direction (0 up, 9000 right, 18000 down, 27000
    // left; any other changes nothing).
    void UpdateSize(int32_t direction);
    // The brick's state (capped at shattered) with its dust and tilt.
    void SetBrickState(int brick, int32_t state);
    // Shows the brick as its state asks.
    void UpdateTexture(int brick);
    // The collision geometry from the standing bricks; with placement the
    // overlap boxes and probes too. During a run the device follows.
    void UpdateWallGeometrie(int placement);

    // The centre of brick position k in the model's space.
    static FVector2 BrickCentre(int k);

    bool IsTall() const { return m_Tall != 0; }
    int32_t GetColor() const { return m_Color; }
    const SWallBrick& GetBrick(int k) const { return m_aBricks[k]; }
    int32_t GetBrickState(int k) const { return k >= 0 && k < BRICK_COUNT ? m_aBricks[k].State : BRICK_UNUSED; }
    // Brick 0 and every other position of the layout that is in use.
    int GetBricksInUse() const;
    int32_t GetHammerPart() const { return m_HammerPart; }
    int32_t GetTargetPart() const { return m_TargetPart; }
    float GetHammerAngle() const { return m_HammerAngle; }
    int32_t GetLogicTag() const { return m_LogicTag; }
    const ZBWiiSteerRepeat& GetSteer() const { return m_Steer; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FMesh* GetIntactMesh() const { return m_pIntactMesh; }
    FMesh* GetCrackMesh(int stage) const { return stage == 1 ? m_pCrack1Mesh : stage == 2 ? m_pCrack2Mesh : nullptr; }
    FShader* GetBrickShader(int color) const { return Shader(m_apBrickShaders, color); }
    FShader* GetHammerBrickShader(int color) const { return Shader(m_apHammerShaders, color); }
    FShader* GetRemainsShader(int color) const { return Shader(m_apRemainsShaders, color); }
    const ZBWiiPart::Sample& GetDestroySound() const { return m_DestroySound; }
    const ZBWiiPart::Sample& GetHammerSound() const { return m_HammerSound; }

    static void StaticInitClass() {}

private:
    static FShader* Shader(FShader* const* set, int color) { return color >= 0 && color < 5 ? set[color] : nullptr; }
    // The model instance's part, or null.
    FModelInstance::Part* InstancePart(int32_t part) const;
    void SetPartTransform(int32_t part, const FMatrix4& transform);
    void ShowPart(int32_t part, bool shown);
    bool IsPartShown(int32_t part) const;
    // The brick's receiver point where the wall stands now.
    void PlaceReceiver(int brick);
    // The nearest standing brick (state 0 to 2) to a point of model space,
    // the first on equal distances; -1 when none. Without a pending state
    // only, when asked; visible brick parts only, when asked.
    int NearestStanding(const FVector2& point, bool withoutPending, bool visibleOnly) const;
    void HideHammer();
    void PlaySounds(FInputDevice* input);
    bool FromHolder(void* arguments) const;

    int32_t m_Tall;
    int32_t m_BrickDestroyed;
    int32_t m_BrickDamaged;
    SWallBrick m_aBricks[BRICK_COUNT];
    int32_t m_Color;
    int32_t m_HammerPart;
    FMatrix4 m_HammerPivot;
    FMatrix4 m_HammerRest;
    float m_HammerAngle;
    ZBWiiSteerRepeat m_Steer;
    int32_t m_Crack1Part;
    int32_t m_Crack2Part;
    FShader* m_apBrickShaders[5];    // counted
    FShader* m_apHammerShaders[5];   // counted
    FShader* m_apRemainsShaders[5];  // counted
    FMesh* m_pIntactMesh;  // counted
    FMesh* m_pCrack1Mesh;  // counted
    FMesh* m_pCrack2Mesh;  // counted
    int32_t m_LogicTag;
    ZBWiiPart::Sample m_DestroySound;
    ZBWiiPart::Sample m_HammerSound;
    FInputEffect* m_pDestroyRumble;  // counted
    FInputEffect* m_pHammerRumble;   // counted
    int32_t m_TargetPart;
    int32_t m_SwingRequested;
    FParticleSystem* m_pParticleSystem;  // counted
    ZBWiiExplosionValue* m_pExplosionValue;  // counted
    FLevel* m_pParticleLevel;  // counted: the level the dust was added to
};
