// The toaster's slice of toast: a loose body that only a toaster makes (it is
// never listed, picked or written into a level file). It shows one of four
// browning shaders and carries a wind receiver, off until the toaster
// throws it out, so that wind then blows it about. Its model and shaders are
// the toaster's, handed over before Init.
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FModel;
class FShader;

class ZBWiiToast : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiToast, ZBWiiPart)

public:
    static constexpr int32_t STAGE_COUNT = 4;

    // Neither drawn nor ticked until Init, never picked by the pointer.
    ZBWiiToast();
    // Releases the shaders, the wind value and its shape and record.
    ~ZBWiiToast() override;

    // Back to the first browning stage, the wind receiver off.
    void Stop() override;
    // The model's instance with the first browning shader, the wind value
    // with its receiver (off) under "WindSystem"; drawn and ticked from
    // then on. Once only.
    virtual void Init();

    void SetToastModel(FModel* model);
    // Browning shader i (0 to 3); any other index is ignored.
    void SetToastShader(FShader* shader, int i);
    // The browning stage (brought into 0 to 3) shown, the wind receiver
    // switched on or off.
    void UpdateShaderAndWind(int32_t stage, int32_t active);

    int32_t GetStage() const { return m_Stage; }
    FShader* GetToastShader(int i) const { return i >= 0 && i < STAGE_COUNT ? m_apShaders[i] : nullptr; }
    bool IsWindOn() const;
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiSystemValue::PointShape* GetWindShape() const { return m_pWindShape; }

    static void StaticInitClass() {}

private:
    void ShowStage(int32_t stage);

    FShader* m_apShaders[STAGE_COUNT];  // counted
    ZBWiiWindValue* m_pWindValue;                 // counted
    ZBWiiSystemValue::PointShape* m_pWindShape;   // counted
    ZBWiiWindValue::WindReceiverData* m_pWindData;  // counted
    int32_t m_Stage;
};
