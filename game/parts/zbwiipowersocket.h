// The wall socket: a fixed source that always supplies power. A cable
// plugged into its one "Cable" output carries the level 100 to the part at
// the cable's far end at every step of a run. It has no switch, no logic
// connectors, no sounds; its only setting is "Loose". It is drawn from its
// model as loaded (no model instance of its own).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class ZBWiiElectricityValue;

class ZBWiiPowerSocket : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiPowerSocket, ZBWiiPart)

public:
    // Asks for the model and the description; made with FLAG_LOAD_AT_ONCE
    // the socket is complete on return. Fixed, never turned.
    ZBWiiPowerSocket();
    // Releases the value, then the source shape.
    ~ZBWiiPowerSocket() override;

    // Every slot let go on both sides; the cable stays in the level.
    void Destroyed() override;
    // Places the source shape at the "Cable" tag in the world.
    void Start() override;
    // Hidden, the socket lets its cable go on both sides.
    void Show(int show) override;
    void RotateTo(float) override {}
    // "Loose" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only the cable slot joins (through the connection check).
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // 1 for the cable slot (freed when connected), 0 for any other.
    int Disconnect(int slot) override;
    // The base record only.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The value, the source shape with the level 100, the "Cable" slot.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t GetCableSlot() const { return m_iCableSlot; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }

    static void StaticInitClass() {}

private:
    int32_t m_iCableSlot;
    FMatrix4 m_matCableTag;
    ZBWiiSystemValue::PointShape* m_pSourceShape;  // counted
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
};
