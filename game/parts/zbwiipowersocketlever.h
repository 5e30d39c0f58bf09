// The socket with a toggle lever: up is off, down is on (power through the
// "Cable" output, logic outputs high). Behind the drawn lever a body that is
// not drawn slides up and down on a slider whose motor holds it at the end
// matching the lever's direction; the lever is tilted by an angle worked out
// from that body's travel. Whatever pushes the body past the middle of its
// travel (a player pulling it with the pointer, a falling ball) flips the
// lever: the motor snaps the body to the other end, power and signal
// switch and the click plays. "Activate" chooses the direction a run starts
// with and returns to.
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3), u8
// "Activate" (kept as read: any value but 0 is down), then the logic shape
// tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FSkeleton;

class ZBWiiPowerSocketLever : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPowerSocketLever, ZBWiiPart)

public:
    // The sliding body rests this far above or below its rest position.
    static constexpr float REST_OFFSET = 0.4f;
    // Its travel (both ends), the motor's speed and force.
    static constexpr float TRAVEL = 0.8f;
    static constexpr float MOTOR_SPEED = 10.0f;
    static constexpr float MOTOR_FORCE = 20.0f;
    // The lever's angle is atan(travel / LEVER_LENGTH).
    static constexpr float LEVER_LENGTH = 0.57f;
    // The pointer pulls beyond this squared distance, with this force.
    static constexpr float PULL_DISTANCE_SQ = 0.25f;
    static constexpr float PULL_FORCE = 100.0f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Neither drawn nor ticked until the modes take it into a level; fixed,
    // ticked under its own lock, a posed skeleton kept by the physics device;
    // asks for the model, the description, the five colour shaders and the
    // switch click.
    ZBWiiPowerSocketLever();
    // Releases the click, the source record and shape, the value and the skeleton.
    ~ZBWiiPowerSocketLever() override;

    // While shown and running: the flip, the click, the outputs, the pull
    // towards the operating player's pointer.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, the click stopped, every slot let go on both sides.
    void Destroyed() override;
    // The sliding body without gravity, the posed skeleton drawn, the source
    // placed, the level from the direction.
    void Start() override;
    // Back to "Activate", the own skeleton drawn, the outputs low, level 0.
    void Stop() override;
    // The lever tilted by the sliding body's travel, the palettes refreshed.
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: the cable lets go of the socket.
    void Show(int show) override;
    void RotateTo(float) override {}
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its own skeleton (the sliding body up), the set-up
    // with the slider, the source, the "Cable" slot, the logic output.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Operating: the motor idles and the pointer pulls the sliding body.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The pointer of the player whose current part the lever is.
    virtual void CursorChange(FObject* sender, void* arguments);

    // The direction (0 up, else down): while editing the sliding body and
    // the slider's description are arranged for it and the lever redrawn;
    // while running the motor drives the body to its end.
    void SetLeverDirection(int direction, int unused = 0);
    void UpdateModelInstance();
    // The level from the direction: 100 down, 0 up.
    void UpdateElectricity();
    // The lever's angle for the sliding body's travel in the skeleton drawn
    // now: atan(d / 0.57), negative below the rest.
    float MeasureLeverAngle() const;

    int32_t GetDirection() const { return m_iDirection; }
    int32_t GetActivate() const { return m_iActivate; }
    float GetLeverAngle() const { return m_fLeverAngle; }
    float GetOutputLevel() const;
    const FVector3& GetGrabTarget() const { return m_vGrabTarget; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetLeverBone() const { return m_iLeverBone; }
    int32_t GetCollisionBone() const { return m_iCollisionBone; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    const FMatrix4& GetLeverBoneRest() const { return m_matLeverBoneRest; }
    const FMatrix4& GetCollisionBoneRest() const { return m_matCollisionBoneRest; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetSwitchSample() const { return m_grSwitchSample; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers PointerHandlers() const;
    // The model part "PowerSocketLeverLever", or -1.
    int32_t LeverPart() const;

    int32_t m_iDirection;
    int32_t m_iActivate;
    float m_fLeverAngle;
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;  // counted
    ZBWiiElectricityValue::Data* m_pSourceData;    // counted
    FMatrix4 m_matCableTag;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grSwitchSample;
    FVector3 m_vGrabTarget;
    int32_t m_iColor;
    FSkeleton* m_pSkeleton;  // counted
    FMatrix4 m_matLeverBoneRest;
    int32_t m_iLeverBone;
    FMatrix4 m_matCollisionBoneRest;
    int32_t m_iCollisionBone;
};
