// What the logic benchmarks' gates compute, and how their levels are wired
// and taken down.
#pragma once

#include <cstdint>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilogicvalue.h"

// Every logic output of the gate takes the OR of its logic inputs, their
// player masks joined.
inline void BenchOrInputs(ZBWiiLogicBase* gate) {
    bool high = false;
    uint32_t mask = 0;
    for (int i = 0; i < gate->GetLogicInCount(); i++) {
        high |= (gate->GetLogicIn(i)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
        mask |= gate->GetLogicIn(i)->GetPlayerMask();
    }
    for (int i = 0; i < gate->GetLogicOutCount(); i++) {
        ZBWiiLogicValue::Logic* out = gate->GetLogicOut(i);
        out->SetShapeFlags(high ? out->GetShapeFlags() | ZBWiiLogicValue::SIGNAL_HIGH
                                : out->GetShapeFlags() & ~uint32_t(ZBWiiLogicValue::SIGNAL_HIGH));
        out->SetPlayerMask(mask);
    }
}

// A logic wire spawned in the level from a's first free logic output to
// b's first logic input, joined on both sides. False, nothing joined, when
// a has no free output or b no input.
inline bool BenchWire(FLevel* level, ZBWiiPart* a, ZBWiiLogicBase* aLogic, ZBWiiPart* b, ZBWiiLogicBase* bLogic) {
    ZBWiiLogicWire* wire = static_cast<ZBWiiLogicWire*>(FObject::StaticConstructObject(
        ZBWiiLogicWire::StaticGetClass(), nullptr, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    level->SpawnEntity(wire, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    wire->Release();
    int out = -1;
    for (int i = 0; i < aLogic->GetLogicOutCount() && out < 0; i++) {
        const int slot = aLogic->GetLogicOut(i)->GetConnectionSlot();
        if (!a->GetConnectSlotPart(slot)) out = slot;
    }
    const int in = bLogic->GetLogicInCount() > 0 ? bLogic->GetLogicIn(0)->GetConnectionSlot() : -1;
    if (out < 0 || in < 0) return false;
    wire->Connect(wire->GetOutputSlot(), out, a, ZBWiiPart::SLOT_CONNECTED);
    a->Connect(out, wire->GetOutputSlot(), wire, ZBWiiPart::SLOT_CONNECTED);
    wire->Connect(wire->GetInputSlot(), in, b, ZBWiiPart::SLOT_CONNECTED);
    b->Connect(in, wire->GetInputSlot(), wire, ZBWiiPart::SLOT_CONNECTED);
    return true;
}

// Every part's slots freed without their partners hearing of it, then the
// level emptied and let go.
inline void BenchDropLevel(FLevel* level) {
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, 1);
    }
    level->Empty();
    level->Release();
}
