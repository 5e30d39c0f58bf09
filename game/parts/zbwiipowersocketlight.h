// The socket switched by light: a sensor head on top collects, in every
// step of a run, the light that reaches its small receiver circle; when
// the light summed in that step lies above 10, or a laser beam ended on
// the socket in that step, the socket supplies power through its "Cable"
// output, its logic outputs are high (mask 0) and the head shows its lit
// shader. Each step decides afresh: no delay, no hysteresis. No player
// operates it; it can be made loose.
//
// Level record tail: the logic shape tail only.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;

class ZBWiiPowerSocketLight : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPowerSocketLight, ZBWiiPart)

public:
    // The receiver circle's radius; the light summed in a step switches above this.
    static constexpr float SENSOR_RADIUS = 0.375f;
    static constexpr float SWITCH_LIGHT = 10.0f;
    // Colour slots of the head's shaders.
    static constexpr int32_t HEAD_OFF = 0;
    static constexpr int32_t HEAD_ON = 1;

    // Neither drawn nor ticked until the modes take it into a level; fixed;
    // asks for the model, the description and the head's two shaders.
    ZBWiiPowerSocketLight();
    // Releases the records, shapes and values.
    ~ZBWiiPowerSocketLight() override;

    // While shown and running: the switching rule. Shown or not, in any
    // state: the received light is forgotten.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, every slot let go on both sides (the cable stays).
    void Destroyed() override;
    // The receiver circle and the source placed for the run, level 0.
    void Start() override;
    // Level 0, light and laser hit forgotten, outputs low, the head off.
    void Stop() override;
    // Hidden: the cable lets go of the socket.
    void Show(int show) override;
    void RotateTo(float) override {}
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, the electricity source and "Cable" slot, the light
    // receiver, the logic output, the laser target.
    void EventJobDone(FObject* sender, void* arguments) override;

    float GetOutputLevel() const;
    int32_t GetHeadMesh() const { return m_iHeadMesh; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    const FMatrix4& GetLightTag() const { return m_matLightTag; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }
    ZBWiiSystemValue::CircleShape* GetSensorCircle() const { return m_pSensorCircle; }
    ZBWiiLightValue::ReceiverData* GetReceiverData() const { return m_pReceiverData; }
    ZBWiiLaserValue::Hit* GetLaserHit() const { return m_pLaserHit; }

    static void StaticInitClass() {}

private:
    // The head shows the lit shader while the level is above 0, else the dark one.
    void ShowHead();
    void ForgetLight();

    int32_t m_iHeadMesh;
    ZBWiiElectricityValue* m_pElectricityValue;     // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;   // counted
    ZBWiiElectricityValue::Data* m_pSourceData;     // counted
    FMatrix4 m_matCableTag;
    ZBWiiLightValue* m_pLightValue;                 // counted
    ZBWiiSystemValue::CircleShape* m_pSensorCircle;  // counted
    ZBWiiLightValue::ReceiverData* m_pReceiverData;  // counted
    FMatrix4 m_matLightTag;
    int32_t m_iLogicOutTag;
    ZBWiiLaserValue* m_pLaserValue;  // counted
    ZBWiiLaserValue::Hit* m_pLaserHit;  // counted
};
