// The light bulb: the consumer that turns power into light. A cable from a
// source plugs into its one "Cable" input; it lights when the input level
// summed in a running step lies above 10 and goes dark below 10 (exactly 10
// keeps its state). Lit, its glass shows the lit shader of its colour, its
// glow is drawn, a light circle of radius 2 shines into the "LightSystem" and
// every logic output is high with no players. It can be loose and takes one
// of five colours.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FShader;
class ZBWiiLightValue;

class ZBWiiLightBulb : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLightBulb, ZBWiiPart)

public:
    static constexpr int COLOR_COUNT = 5;
    static constexpr float LIGHT_RADIUS = 2.0f;
    static constexpr float LIGHT_INTENSITY = 100.0f;
    // The three shaders of one colour.
    struct BulbShaders {
        FShader* On = nullptr;    // the lit glass, counted
        FShader* Off = nullptr;   // the dark glass, counted
        FShader* Glow = nullptr;  // the glow, counted
    };

    // Asks for the model, the description and the fifteen shaders; made with
    // FLAG_LOAD_AT_ONCE the bulb is complete on return.
    ZBWiiLightBulb();
    // Releases the shaders and the values, shapes and records it holds.
    ~ZBWiiLightBulb() override;

    // While shown: the input read and cleared, the state switched by the
    // consumer's rule.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The cable and the logic wires destroyed, every slot let go.
    void Destroyed() override;
    // The input cleared, the light circle placed for the whole run.
    void Start() override;
    // Dark again.
    void Stop() override;
    // Hidden: the plugged cable destroyed.
    void Show(int show) override;
    // "Loose" and "Color" (any integer, brought into 0 to 4).
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire or cable joins; a fresh free output once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // The base record, the rotation step (u16), the colour and players (u8),
    // the logic shape tail. A tail cut short changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, the glow's pick flag cleared on the model, the values,
    // shapes and slots; dark.
    void EventJobDone(FObject* sender, void* arguments) override;

    // The shaders of the colour and state on the instance's glass; with
    // glow non-zero the glow's shader too. An entry not loaded changes nothing.
    void UpdateModelInstance(int glow);

    int32_t GetLampState() const { return m_iLampState; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    int32_t GetGlowMesh() const { return m_iGlowMesh; }
    int32_t GetBulbMesh() const { return m_iBulbMesh; }
    int32_t GetInsideMesh() const { return m_iInsideMesh; }
    const FMatrix4& GetLightTag() const { return m_matLightTag; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    ZBWiiLightValue* GetLightValue() const { return m_pLightValue; }
    ZBWiiSystemValue::CircleShape* GetLightCircle() const { return m_pLightCircle; }
    const BulbShaders& GetBulbShaders(int color) const { return m_aBulbShaders[color]; }

    static void StaticInitClass() {}

private:
    // Switches the circle, the outputs and the shaders to the state.
    void SetLamp(bool lit);

    int32_t m_iLampState;
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiElectricityValue::Data* m_pInputData;     // counted
    ZBWiiLightValue* m_pLightValue;                // counted
    ZBWiiSystemValue::CircleShape* m_pLightCircle;  // counted
    FMatrix4 m_matLightTag;
    int32_t m_iColor;
    int32_t m_iLogicOutTag;
    int32_t m_iGlowMesh;
    int32_t m_iBulbMesh;
    int32_t m_iInsideMesh;
    BulbShaders m_aBulbShaders[COLOR_COUNT];
};
