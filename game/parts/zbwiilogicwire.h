// The connector part that joins an output connector of one part to an input
// connector of another. A logic wire ("Logic" to "Logic") carries a signal
// during a run; an info wire (either end on a connector whose model tag
// name begins with "Info") carries none, ties a template part to a
// producer and shows the number of the producer input it arrives at. The
// wire draws itself as a strip from its output end to its input end, lit by
// an on or an off shader during a run (an info shader for info wires, with
// an arrow at the input end and a two-digit number at the middle); while a
// player lays it, its free end follows the player's pointer.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilogicvalue.h"

class FWiiShaderInstance;

class ZBWiiLogicWire : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiLogicWire, ZBWiiPart)

public:
    enum WIRETYPE : int32_t {
        WIRE_LOGIC = 1,
        WIRE_INFO = 2,
    };
    enum DISPLAY : int32_t {
        DISPLAY_ON = 1,
        DISPLAY_OFF = 2,
    };
    // Each digit is one sixteenth of the digit texture, stacked downwards.
    static constexpr float DIGIT_STEP = 0.0625f;

    // Neither drawn nor ticked until the modes raise the flags; asks for its
    // model, description and the on, off and info shaders.
    ZBWiiLogicWire();
    // Releases the wire shape, the logic value and the billboard instances.
    ~ZBWiiLogicWire() override;

    // The part's snapshot, then the attached-ends count and the wire type.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // Follows the wire shape's high bit with the display state, then
    // recomputes the geometry.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Each joined end is detached on both sides first.
    void Destroyed() override;
    void Start() override;
    // Shown off again.
    void Stop() override;
    // The geometry while the level is stopped; the tick computes it during a run.
    void PreDraw(const unsigned long long& frame) override;
    // A wire is never loose, nor moved or turned on its own.
    void Loose(int loose) override;
    void Show(int show) override;
    void MoveTo(const FVector2& position) override;
    void RotateTo(float angle) override;
    // 1 for the output-side or the input-side slot, 0 for any other.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The free end follows the pointer of the player laying the wire.
    void EventCursorChange(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override;
    // No limit: the wanted position, and its distance from what the limited
    // position held before (0 when none is given).
    float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) override;
    // While fewer than two ends are attached.
    bool IsConnecting(FTArray<ZBWiiPart*>* visited) override;

    // Places the entity at the output end and the strip, arrow and
    // billboards between the ends.
    void ComputeWire();
    // Chooses part 0's shader and which of the arrow and billboards show.
    void UpdateModelInstance();

    int32_t GetLogicWireType() const { return m_WireType; }
    int32_t GetDisplayState() const { return m_DisplayState; }
    int32_t GetAttachedEnds() const { return m_AttachedEnds; }
    int32_t GetOutputSlot() const { return m_OutputSlot; }
    int32_t GetInputSlot() const { return m_InputSlot; }
    const FVector3& GetFreeEnd() const { return m_FreeEnd; }
    int32_t GetArrowPart() const { return m_ArrowPart; }
    int32_t GetWirePart() const { return m_WirePart; }
    int32_t GetBillboardPart(int i) const { return i >= 0 && i < 3 ? m_aBillboardParts[i] : -1; }
    FWiiShaderInstance* GetBillboardShader(int i) const { return i >= 0 && i < 3 ? m_apBillboardShaders[i] : nullptr; }
    ZBWiiLogicValue* GetLogicValue() const { return m_pLogicValue; }
    ZBWiiLogicValue::Wire* GetWireShape() const { return m_pWireShape; }

    static void StaticInitClass() {}

private:
    // How many of the two ends have a partner.
    int32_t CountAttached() const;
    // The world matrix of an end: the partner's tag, then its transform; the
    // free end without a partner.
    FMatrix4 EndMatrix(int slot);
    // Shows or hides the arrow and the three billboards.
    void ShowMarkers(bool show);
    // Raises or clears the drawn flag of one model instance part.
    void ShowInstancePart(int32_t part, bool show);
    // Whether the part may stay a producer template once this wire is gone:
    // another wire at one of its outputs still joins it to a producer.
    bool KeepsTemplate(ZBWiiPart* part) const;

    int32_t m_DisplayState;
    int32_t m_WireType;
    int32_t m_ArrowPart;
    int32_t m_WirePart;
    int32_t m_aBillboardParts[3];
    FWiiShaderInstance* m_apBillboardShaders[3];  // counted
    FVector3 m_FreeEnd;
    int32_t m_OutputSlot;
    int32_t m_InputSlot;
    int32_t m_AttachedEnds;
    ZBWiiLogicValue* m_pLogicValue;        // counted
    ZBWiiLogicValue::Wire* m_pWireShape;   // counted
};
