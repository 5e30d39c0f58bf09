// The scene of the lightning parts' suites: the part scene serving the
// built disc's storages of the three lightning parts, the lightning effects,
// the cable, the logic wire, the bulb, the socket and the descriptions;
// lightning sources made in code (a fixed block holding a lightning value
// whose one source point strikes while switched on, and a fire value);
// laser emitters on blocks; wires and cables joined as the level reader
// joins them; level records written and read in either byte order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/core/name.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilightningvalue.h"
#include "support/game/laserdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/modules/bytearchive.h"

namespace lightningscene {

// A lightning source made in code.
struct Source {
    ZBWiiPart* part = nullptr;
    ZBWiiSystemValue::PointShape* point = nullptr;
    ZBWiiFireValue* fire = nullptr;
    void Strike(bool on) {
        if (on) {
            point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        } else {
            point->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        }
    }
};

struct LightningScene : PartScene {
    LightningScene() {
        for (const char* path : {"Parts/lightningarrester.ovs", "Parts/lightninggenerator.ovs",
                                 "Parts/lightningconverter.ovs", "Systems/lightning.ovs", "Parts/cable.ovs",
                                 "Parts/logicwire.ovs", "Parts/lightbulb.ovs", "Parts/powersocket.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }

    // A small fixed block at (x, y) that strikes from that point while on.
    Source MakeSource(float x, float y, bool striking = true) {
        Source made;
        made.part = Block(FVector2(x, y - 0.5f), FVector2(0.1f, 0.1f));
        ZBWiiLightningValue* value = new (made.part, FName::NONE, FName::NONE, 0) ZBWiiLightningValue();
        value->SetSystemName(FName("LightningSystem"));
        made.point = new ZBWiiSystemValue::PointShape();
        FMatrix4 at;
        FtMatrixTranslation(&at, x, y, 0.0f);
        made.point->SetTransform(at);
        made.point->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE |
                                  (striking ? ZBWiiSystemValue::SHAPE_REACHED : 0u));
        value->AddSourceShape(made.point);
        made.point->Release();
        made.part->AddSystemValue(FName("LightningSystem"), value);
        value->Release();
        made.fire = new (made.part, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
        made.part->AddSystemValue(FName("FireSystem"), made.fire);
        made.fire->Release();
        return made;
    }

    // A powered laser emitter on a small block, firing along the angle.
    ZBWiiLaserValue::Emitter* Laser(float x, float y, float degrees) {
        ZBWiiPart* block = Block(FVector2(x, y), FVector2(0.05f, 0.05f));
        LaserWorld::Power(block, 100.0f);
        return LaserWorld::AddEmitter(block, x, y, degrees);
    }

    // A logic part double (slot 0 its input, slot 1 its output).
    ZBWiiTestLogicPart* Probe(uint32_t x, uint32_t y) {
        auto* part = static_cast<ZBWiiTestLogicPart*>(Spawn("ZBWiiTestLogicPart", x, y));
        if (part) part->Build();
        return part;
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    ZBWiiLogicWire* Wire(ZBWiiPart* from, int output, ZBWiiPart* to, int input, uint32_t x, uint32_t y) {
        auto* wire = static_cast<ZBWiiLogicWire*>(Spawn("ZBWiiLogicWire", x, y));
        Join(from, output, wire, 0);
        Join(wire, 1, to, input);
        return wire;
    }
    ZBWiiCable* Cable(ZBWiiPart* from, int output, ZBWiiPart* to, int input, uint32_t x, uint32_t y) {
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x, y));
        Join(from, output, cable, cable->GetPlugSlot());
        if (to) Join(cable, cable->GetEndSlot(), to, input);
        return cable;
    }
};

inline FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }
// The world point of a part's model tag.
inline FVector3 TagPoint(ZBWiiPart* part, const char* name) {
    FModel* model = part->GetModel();
    const int32_t tag = model ? model->FindTag(FName(name)) : -1;
    EXPECT_GE(tag, 0) << name;
    FMatrix4 world;
    const FMatrix4 local = tag >= 0 ? model->GetTagTransform(tag) : FMatrix4::IDENTITY;
    FtMatrixMultiply(&world, &local, &part->GetTransform());
    return Origin(world);
}


inline std::vector<uint8_t> RecordOf(ZBWiiPart* part, bool little) {
    ByteArchive out(little);
    out.OpenForSaving();
    EXPECT_EQ(part->Export(&out), 1);
    return out.bytes;
}
inline int Read(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool little) {
    ByteArchive in(little);
    in.bytes = bytes;
    in.OpenForLoading();
    return part->Import(&in);
}
inline std::vector<uint8_t> U16(uint16_t v, bool little) {
    return little ? std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)} : std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)};
}
inline std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> pieces) {
    std::vector<uint8_t> all;
    for (auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace lightningscene
