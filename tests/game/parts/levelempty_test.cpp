// Parts joined to each other when their level is emptied: whatever joins
// them (plain slots in a ring, a logic wire, a cable), nothing keeps them
// alive afterwards; a part destroyed during a run lets go of its partners and
// has them back once the run's snapshot is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "support/game/cabledouble.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"

namespace levelemptytest {

enum JOIN { JOIN_RING, JOIN_WIRE, JOIN_CABLE };

// A world with its kits and the joined parts, each part held once more by the test.
class Joined {
public:
    explicit Joined(JOIN join) : world(new PartWorld()) {
        if (join == JOIN_RING) {
            std::vector<ZBWiiTestPart*> ring;
            for (int i = 0; i < 3; i++) {
                ring.push_back(world->Spawn(("R" + std::to_string(i)).c_str(), FVector2(float(i), 0)));
            }
            world->Ring(ring);
            parts.assign(ring.begin(), ring.end());
        } else if (join == JOIN_WIRE) {
            logic = new LogicKit(world);
            ZBWiiTestGate* a = logic->Gate("A", FVector2(0, 0));
            ZBWiiTestGate* b = logic->Gate("B", FVector2(4, 0));
            parts = {a, b, logic->Wire(a, a->LogicOutSlot(0), b, b->LogicInSlot(0))};
        } else {
            cable = new CableKit(world);
            ZBWiiTestPart* socket = cable->Socket("S", FVector2(0, 0));
            ZBWiiTestPart* consumer = cable->Consumer("C", FVector2(4, 0));
            ZBWiiCable* line = cable->NewCable();
            cable->PlugInto(line, socket);
            cable->AttachEnd(line, consumer);
            parts = {socket, consumer, line};
        }
        for (ZBWiiPart* part : parts) part->AddRef();
    }
    ~Joined() {
        for (ZBWiiPart* part : parts) part->Release();
        delete logic;
        delete cable;
        delete world;
    }
    // Whether some slot of a part names a partner.
    bool Holding(const ZBWiiPart* part) const {
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            if (part->GetConnectSlotPart(s)) return true;
        }
        return false;
    }

    PartWorld* world;
    LogicKit* logic = nullptr;
    CableKit* cable = nullptr;
    std::vector<ZBWiiPart*> parts;
};

const struct {
    const char* what;
    JOIN join;
} kJoins[] = {{"a ring of plain slots", JOIN_RING}, {"a logic wire", JOIN_WIRE}, {"a cable", JOIN_CABLE}};

TEST(LevelEmptyTest, JoinedPartsAreHeldByNothingOnceTheirLevelIsEmptied) {
    for (const auto& c : kJoins) {
        SCOPED_TRACE(c.what);
        Joined joined(c.join);
        for (ZBWiiPart* part : joined.parts) ASSERT_TRUE(joined.Holding(part)) << part->GetName();
        joined.world->level->Empty();
        EXPECT_EQ(joined.world->level->GetEntityCount(), 0);
        // The test's own reference is the last one.
        for (ZBWiiPart* part : joined.parts) {
            EXPECT_EQ(part->GetRefCount(), 1) << part->GetName();
            EXPECT_FALSE(joined.Holding(part)) << part->GetName();
        }
    }
}

TEST(LevelEmptyTest, APartDestroyedDuringARunLetsGoOfItsPartnersUntilTheRunEnds) {
    Joined joined(JOIN_RING);
    FLevel* level = joined.world->level;
    ZBWiiPart* gone = joined.parts[1];
    level->EnableEditor(0);
    level->Start();
    EXPECT_EQ(level->DestroyEntity(gone, 1), 1);
    EXPECT_FALSE(joined.Holding(gone));
    // Its partners still name it: no class disconnected their side.
    EXPECT_EQ(joined.parts[0]->GetConnectSlotPart(0), gone);
    level->Stop();
    level->EnableEditor(1);
    ASSERT_EQ(level->GetEntityCount(), 3);
    EXPECT_EQ(gone->GetConnectSlotPart(0), joined.parts[2]);
    EXPECT_EQ(gone->GetConnectSlotPart(1), joined.parts[0]);
    EXPECT_EQ(gone->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_CONNECTED));
}

}  // namespace levelemptytest
