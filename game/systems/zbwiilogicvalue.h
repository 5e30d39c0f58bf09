// A part's value for the logic system. Its shapes are the part's logic
// connectors: an output is a source shape, an input a receiver shape, and
// a logic wire carries one more source shape of its own. A connector holds
// the signal present at it: the high bit (0x2) of its flags word and the
// mask of the players who contributed (bit n for player n + 1); bit 0x1
// marks a connector the logic system joined when the run started.
#pragma once

#include <cstdint>

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiLogicValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiLogicValue, ZBWiiSystemValue)

public:
    enum SIGNAL : uint32_t {
        SIGNAL_ACTIVE = 0x1,
        SIGNAL_HIGH = 0x2,
    };

    // A connector: kind 4, bound to one of the part's connect slots.
    class Logic : public Shape {
    public:
        Logic() : Shape(KIND_RECT), m_ConnectionSlot(-1), m_PlayerMask(0), m_pProducer(nullptr) {}
        int32_t GetConnectionSlot() const { return m_ConnectionSlot; }
        void SetConnectionSlot(int32_t slot) { m_ConnectionSlot = slot; }
        uint32_t GetPlayerMask() const { return m_PlayerMask; }
        void SetPlayerMask(uint32_t mask) { m_PlayerMask = mask; }
        // The logic producer that put a clone's signal on this output, or
        // null: only compared with a producer, never followed.
        const void* GetProducer() const { return m_pProducer; }
        void SetProducer(const void* producer) { m_pProducer = producer; }

    private:
        int32_t m_ConnectionSlot;
        uint32_t m_PlayerMask;
        const void* m_pProducer;
    };

    // A logic wire's own shape: kind 5.
    class Wire : public Shape {
    public:
        Wire() : Shape(KIND_MIRROR) {}
    };

    ZBWiiLogicValue() {}

    static void StaticInitClass() {}
};

// The object as a logic value, or null (also for null).
template <typename T>
T* cast(FObject* object);
template <>
inline ZBWiiLogicValue* cast<ZBWiiLogicValue>(FObject* object) {
    return object && object->IsKindOf(ZBWiiLogicValue::StaticGetClass()) ? static_cast<ZBWiiLogicValue*>(object)
                                                                         : nullptr;
}
