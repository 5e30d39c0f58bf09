// The belt wheel: a wheel on a fixed mount, placed on the grid, turning on a
// revolute joint with a motor. Its "Belt" slot takes one end of a belt,
// which couples the wheel with the wheel at the belt's other end. During a
// run a player whom the part's "InteractiveID" allows cranks the wheel by
// circling the remote (the motor follows the remote, see ZBWiiCrank), and
// a crank sound repeats on that player's remote while the wheel is driven.
// Five colours; the crank is drawn while some player may crank the wheel.
//
// The model: a skeletal model whose bone 0 is the mount and bone 1 the
// wheel, body 0 the mount and body 1 the wheel, no joints of its own, the
// tag "Belt" at the wheel's centre, the model parts "BeltWheelMesh" (which
// shows the colour) and "BeltWheelCrankMesh".
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3).
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"

class FArchive;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiBeltWheel : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiBeltWheel, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The wheel's body in the physics set-up: the belt slot's extra value.
    static constexpr int32_t WHEEL_BODY = 1;
    // The crank sounds while the motor turns faster than this, at most
    // once in ZBWiiCrank::SOUND_PERIOD.
    static constexpr float CRANK_SOUND_SPEED = 0.5f;

    // Fixed, never rotated (a rotation grid of 0), damped 0.5 and 5.0 while
    // running, with its belt wheel; asks for the model, the description,
    // the five colour shaders and the crank sound.
    ZBWiiBeltWheel();
    // Releases the crank sound and the skeleton copy.
    ~ZBWiiBeltWheel() override;

    // While shown and operated: the crank sound while the motor turns.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The belt destroyed, the slot let go on both sides.
    void Destroyed() override;
    // The wheel drawn where its body is.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its skeleton copy, the set-up with the motor joint
    // appended, the "Belt" slot, the crank shown or hidden, the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The crank centre at the wheel, the remote's motion subscribed, the
    // crank pointer.
    void InteractionStart(const Interactive& interactive) override;
    // The motor off at once.
    void InteractionStop() override;
    // "Acceleration" of the player cranking the wheel.
    virtual void Acceleration(FObject* sender, void* arguments);

    // The motor joint the physics device made from the set-up, or null.
    FRevoluteJoint2D* GetMotorJoint() const;
    int32_t GetColor() const { return m_iColor; }
    int32_t GetWheelMesh() const { return m_iWheelMesh; }
    int32_t GetCrankMesh() const { return m_iCrankMesh; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    float GetCrankSoundTimer() const { return m_fCrankSoundTimer; }
    const ZBWiiPart::Sample& GetCrankSample() const { return m_grCrankSample; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }

    static void StaticInitClass() {}

private:
    // The crank is drawn while the players' mask is not 0.
    void ShowCrank();

    int32_t m_iColor;
    int32_t m_iWheelMesh;
    int32_t m_iCrankMesh;
    int32_t m_iBeltSlot;
    ZBWiiPart::Sample m_grCrankSample;
    float m_fCrankSoundTimer;
    FSkeleton* m_pSkeleton;  // counted
};
