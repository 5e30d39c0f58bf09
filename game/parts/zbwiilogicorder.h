// The order detector: five logic inputs (plugs 1 to 5) and one logic
// output. During a run it watches the wired inputs and decides once: every
// wired input has been high, none before a lower-numbered wired one (in
// order), or one rose while a lower-numbered wired input had not (out of
// order). Type 0 goes high for in order, type 1 for out of order; the
// decision holds until the run stops. Two lamps show the type, the plugs
// show which inputs carry a wire.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FShader;

class ZBWiiLogicOrder : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicOrder, ZBWiiPart)

public:
    // Asks for the model, the description and the shaders; made with
    // FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicOrder();
    // Releases the lamps' and plugs' shaders before the bases go.
    ~ZBWiiLogicOrder() override;

    // The wires at its slots are destroyed with the part.
    void Destroyed() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
    // Decision of a run.
    enum RESULT : int32_t { RESULT_OPEN = 0, RESULT_HIGH = 1, RESULT_LOW = 2 };
    static constexpr int INPUT_COUNT = 5;

    // "Type" (and the class's other keys); any other key is ignored and reads 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int32_t GetType() const { return m_iType; }
    void Start() override;
    void Stop() override;
    // The lamps show the type: type 0 green on and red off, type 1 the reverse.
    void UpdateTypeShader();
    // Each plug shows whether its input carries a wire.
    void UpdatePlugs();
    int32_t GetResult() const { return m_iResult; }
    uint32_t GetRequiredMask() const { return m_uRequiredMask; }
    uint32_t GetSeenMask() const { return m_uSeenMask; }
    uint32_t GetCollectedMask() const { return m_uCollectedMask; }
    // A wire joins; a fresh free output is added once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the connector tags, the logic value and the
    // standard connectors: the logic output first, then the inputs.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Writes every output from the inputs.
    void TestLogic() override;
    bool IsLogicPart() const override { return true; }

    static void StaticInitClass() {}

private:
    int32_t m_iType;
    int32_t m_iResult;          // RESULT
    uint32_t m_uRequiredMask;   // bit k: the wired input of wired index k
    uint32_t m_uSeenMask;       // bit k: that input has been high this run
    uint32_t m_uCollectedMask;  // the players of the inputs seen high
    FShader* m_pLightRedOnShader;    // counted
    FShader* m_pLightRedOffShader;   // counted
    FShader* m_pLightGreenOnShader;  // counted
    FShader* m_pLightGreenOffShader; // counted
    FShader* m_pPlugOnShader;        // counted
    FShader* m_pPlugOffShader;       // counted
    int32_t m_iLogicOutTag;
    int32_t m_aiLogicInTag[5];
};
