// The hover board: a board held in the air by two exhaust engines. While the
// simulation runs it floats without gravity on an invisible rail, a slider
// joint from the world along the board's own long axis through its model tag
// "Joint", so it moves along that axis only and never turns. A player who may
// operate it pulls it along the rail with the pointer (5 times the squared
// distance, capped at 9, weighted by how well the pull lies along the rail);
// the remote rumbles and plays the drive sound once a second meanwhile. The
// engines tilt against the travel (10 degrees per unit of speed across the
// gravity, at most 65) and their exhaust follows them. A load of 5000 breaks
// the rail: the engines go out, gravity takes the board and nothing pulls it
// for the rest of the run. In the editor the engines stay upright however the
// board is turned.
//
// No connect slots and no outputs of its own. Level record tail: the
// rotation step (u16, 10 degrees each), then one byte of colour (bits 4 to
// 7) and players (bits 0 to 3).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FInputEffect;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;

class ZBWiiHoverBoard : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiHoverBoard, ZBWiiPart)

public:
    static constexpr float RAIL_BREAK_FORCE = 5000.0f;
    static constexpr float TILT_PER_SPEED = 10.0f;  // degrees per unit of speed
    static constexpr float MOST_TILT = 65.0f;       // degrees
    static constexpr float PULL_FACTOR = 5.0f;
    static constexpr float PULL_CAP = 9.0f;         // on the squared distance
    static constexpr float DRIVE_PERIOD = 1.0f;     // seconds between drive rumbles

    // Ticked while editing, paused and running once the modes raise its
    // flags; the model, description, colour shaders, drive sound, drive
    // rumble and exhaust asked for in one job.
    ZBWiiHoverBoard();
    // Destroys its emitters in the exhaust and releases what it holds.
    ~ZBWiiHoverBoard() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The engines' pose and exhaust, the pull along the rail and the drive
    // feedback (below).
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The exhaust leaves the level, the engines go out, the drive voice stops.
    void Destroyed() override;
    // The board's dampings applied, gravity off, the rail laid.
    void Start() override;
    // The drive timer cleared, the engines on and back at rest.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The rail broke: the engines out, gravity on, no more pull.
    void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) override;
    // The engines follow the board's visibility.
    void Show(int show) override;
    void RotateTo(float angle) override;
    // The board's turn, the engines counter-turned to stay upright.
    void RotateToGrid(uint32_t step) override;
    void SuckedIn() override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The skeletal instance on a skeleton copy of its own, the engine bone and
    // its rest pose, the two exhaust emitters, the board part, the rail's
    // anchor and the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The base's, the pointer followed, the move cursor; no damping change.
    void InteractionStart(const Interactive& interactive) override;
    // The pointer no longer followed and the operation ended; the player's
    // cursor and the highlight stay as they are.
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // The gravity frame: the rotation taking x to the direction across the
    // gravity and y to the direction against it (z kept); the identity under
    // a gravity straight down, and for a gravity of no length.
    static FMatrix4 GravityFrame(const FVector3& gravity);
    // The engines' tilt in degrees for a velocity seen in the gravity frame's
    // x: 10 per unit, held within 65 either way.
    static float Tilt(float speedAcross);

    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetEngineBone() const { return m_EngineBone; }
    int32_t GetBoardPart() const { return m_BoardPart; }
    const FMatrix4& GetEngineBoneRest() const { return m_EngineBoneRest; }
    int32_t IsOffRail() const { return m_OffRail; }
    const FVector2& GetSlideDirection() const { return m_SlideDirection; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    float GetDriveTimer() const { return m_DriveTimer; }
    FParticleEmitter* GetEmitter(int i) const { return i == 0 ? m_pEmitter1 : i == 1 ? m_pEmitter2 : nullptr; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_DriveSample; }
    FInputEffect* GetDriveRumble() const { return m_pDriveRumble; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // Both emitters on or off (those that exist).
    void EnableEmitters(bool on);
    // The engine bone of the skeleton in use, or the rest pose.
    void PoseEngines(const FMatrix4* tilt);

    int32_t m_ColorIndex;
    int32_t m_EngineBone;
    FMatrix4 m_EngineBoneRest;
    FMatrix4 m_JointTransform;
    int32_t m_OffRail;
    FVector2 m_SlideDirection;
    FVector3 m_DragTarget;
    FParticleSystem* m_pParticleSystem;  // counted
    FParticleEmitter* m_pEmitter1;       // counted
    FParticleEmitter* m_pEmitter2;       // counted
    FLevel* m_pParticleLevel;            // counted: the level whose list holds the exhaust
    FSkeleton* m_pSkeleton;              // counted
    int32_t m_BoardPart;
    ZBWiiPart::Sample m_DriveSample;
    FInputEffect* m_pDriveRumble;  // counted
    float m_DriveTimer;
};
