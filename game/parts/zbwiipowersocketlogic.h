// The socket switched by a logic signal: it supplies power through its
// "Cable" output exactly while its logic input is high, recomputed at every
// step of a run with no delay, smoothing or latch of its own. A wire from
// any signal part thus decides step by step whether the part plugged into
// the socket's cable runs. It has no settings and is drawn from its model
// as loaded.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;

class ZBWiiPowerSocketLogic : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPowerSocketLogic, ZBWiiPart)

public:
    // Asks for the model and the description; made with FLAG_LOAD_AT_ONCE
    // the socket is complete on return. Fixed, never turned.
    ZBWiiPowerSocketLogic();
    // Releases the source record, the source shape and the value.
    ~ZBWiiPowerSocketLogic() override;

    // While shown and running: the output level 100 while the first logic
    // input is high, else 0.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The logic wire destroyed, every slot let go on both sides; the cable
    // stays in the level.
    void Destroyed() override;
    // The level 0, the source shape at the "Cable" tag in the world.
    void Start() override;
    // The input's high bit cleared.
    void Stop() override;
    // Hidden: the logic wire destroyed, the logic and cable slots let go.
    void Show(int show) override;
    void RotateTo(float) override {}
    // No settings: every key is ignored and reads 0.
    void Customize(const FName&, const CustomizeValue&) override {}
    int32_t GetCustomizeValue(const FName&) override { return 0; }
    // Any slot joins through the connection check; no slot is ever added.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // The base record, then the logic shape tail.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The value with the source at level 0, the "Cable" slot, then the logic
    // value with the one input.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t GetCableSlot() const { return m_iCableSlot; }
    int32_t GetLogicInTag() const { return m_iLogicInTag; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }

    static void StaticInitClass() {}

private:
    int32_t m_iCableSlot;
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;  // counted
    ZBWiiElectricityValue::Data* m_pSourceData;    // counted
    FMatrix4 m_matCableTag;
    int32_t m_iLogicInTag;
};
