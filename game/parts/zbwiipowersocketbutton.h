// The socket with a push button on top: the button is a body of its own
// that slides on a short slider whose motor holds it up. While the button
// is found more than 0.05 below its rest the socket supplies power through
// its "Cable" output and its logic outputs are high (with the operating
// player's mask, 0 when a body presses it); back above that mark both go
// off. A player presses it with the B button while operating the socket or
// with a direct click; anything heavy enough to beat the motor presses it
// too. Each switch plays the switch click. It can be made loose, coloured
// and kept to certain players.
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3), then
// the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FSkeleton;

class ZBWiiPowerSocketButton : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPowerSocketButton, ZBWiiPart)

public:
    // The button's travel below which the socket is on.
    static constexpr float SWITCH_DEPTH = -0.05f;
    // The slider: limits, and the motor's speeds (holding up, pressing) and force.
    static constexpr float LOWER_LIMIT = -0.1f;
    static constexpr float UPPER_LIMIT = 0.0f;
    static constexpr float RELEASE_SPEED = 10.0f;
    static constexpr float PRESS_SPEED = -5.0f;
    static constexpr float MOTOR_FORCE = 15.0f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Neither drawn nor ticked until the modes take it into a level; fixed,
    // ticked under its own lock, a posed skeleton kept by the physics device,
    // no explosion pushes; asks for the model, the description, the five
    // colour shaders and the switch click.
    ZBWiiPowerSocketButton();
    // Releases the click, the source record and shape, the value and the skeleton.
    ~ZBWiiPowerSocketButton() override;

    // While shown and running: the switching rule, the click, the outputs.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, every slot let go on both sides (the cable stays),
    // the click stopped.
    void Destroyed() override;
    // The button without gravity and without contacts with the socket, the
    // posed skeleton drawn, the source placed, the level 0.
    void Start() override;
    // The own skeleton drawn again, the outputs low.
    void Stop() override;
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
    // The instance with its own skeleton, the set-up with the button's
    // slider, the source, the "Cable" slot, the logic output, the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Operating: the B button presses while held; the pointer is hidden.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A direct click presses the button until it is let go.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // B of the player whose current part the socket is.
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The colour shader on the model part "PowerSocketButton".
    void UpdateModelInstance();

    // The supplied level: 100 while on, else 0.
    float GetOutputLevel() const;
    int32_t GetColor() const { return m_iColor; }
    int32_t GetButtonBone() const { return m_iButtonBone; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    const FMatrix4& GetButtonBoneRest() const { return m_matButtonBoneRest; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetSwitchSample() const { return m_grSwitchSample; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers ButtonHandlers() const;
    // The model part "PowerSocketButton", or -1.
    int32_t ButtonPart() const;

    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;  // counted
    ZBWiiElectricityValue::Data* m_pSourceData;    // counted
    FMatrix4 m_matCableTag;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grSwitchSample;
    int32_t m_iColor;
    FSkeleton* m_pSkeleton;  // counted
    FMatrix4 m_matButtonBoneRest;
    int32_t m_iButtonBone;
};
