// The players' mask ("InteractiveID") as the parts keep it and as their
// level records store it: whole in the part, and in each record as much of
// it as that class's record has room for, so a level read and written
// again gives the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/name.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partscene.h"
#include "support/game/signaldouble.h"
#include "tools/zblevelfile.h"

namespace zbwiiplayermasktest {

struct MaskScene : SignalScene {
    MaskScene() {
        for (const char* path : {"Parts/logicifplayer.ovs", "Parts/counter.ovs", "Parts/bonusobject.ovs",
                                 "Parts/arm.ovs", "Parts/gravitymachine.ovs", "Parts/beltwheel.ovs",
                                 "Parts/belt.ovs", "Parts/rocketwheel.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

// Each class with the mask a player set and what its record keeps of it.
const struct {
    const char* cls;
    uint32_t x, y;
    uint32_t mask;
    uint32_t stored;
} kParts[] = {
    {"ZBWiiLogicIfPlayer", 4, 20, 0x135, 0x35},     // a byte: the low eight bits
    {"ZBWiiCounter", 12, 20, 0x10123, 0x0123},      // a 16-bit word: the low sixteen
    {"ZBWiiBonusObject", 20, 20, 0x1F, 0x1F},       // a byte
    {"ZBWiiArm", 28, 20, 0x456, 0x456},             // a 16-bit word
    {"ZBWiiGravityMachine", 40, 20, 0x15, 0x5},     // four bits beside the type
    {"ZBWiiBeltWheel", 52, 20, 0x2A, 0xA},          // four bits beside the colour
    {"ZBWiiRocketWheel", 64, 20, 0x25, 0x5},        // four bits in its settings word
};

// The level of those parts as the game's writer writes it (the levels
// tool's JSON form): the if-player's byte 0x35 (type 0); the counter's word
// 0x0123 (then type 1 in colour 4, target 0); the token's colour 4 and
// byte 0x1F; the arm's step 0, word 0x0456, tool 0, not flipped, colour 4,
// arm position 0.0; the machine's step 0 and byte 0x05 (Earth); the belt
// wheel's byte 0x4A (colour 4); the rocket wheel's step 0 and word 0x0045
// (colour 4, not flipped). Free logic outputs write 0xFFFF.
const char* const kLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiLogicIfPlayer", "cell": [4, 20], "flags": 0, "rest": "35000000ffff"},
  {"class": "ZBWiiCounter", "cell": [12, 20], "flags": 0, "rest": "23014100000000ffff"},
  {"class": "ZBWiiBonusObject", "cell": [20, 20], "flags": 4, "rest": "041f0000ffff"},
  {"class": "ZBWiiArm", "cell": [28, 20], "flags": 4, "rest": "0000560400000400000000"},
  {"class": "ZBWiiGravityMachine", "cell": [40, 20], "flags": 6, "rest": "0000050000ffff"},
  {"class": "ZBWiiBeltWheel", "cell": [52, 20], "flags": 6, "rest": "4a"},
  {"class": "ZBWiiRocketWheel", "cell": [64, 20], "flags": 6, "rest": "000045000000ffff"}]})";

std::vector<uint8_t> Bytes(const std::string& json) {
    ZBLevelFile file;
    std::string error;
    EXPECT_TRUE(file.FromJson(json, error)) << error;
    return file.Write();
}

TEST(PlayerMaskTest, APartKeepsTheMaskWholeAndItsRecordStoresItsShare) {
    const std::vector<uint8_t> expected = Bytes(kLevel);
    {
        MaskScene scene;
        for (const auto& p : kParts) {
            SCOPED_TRACE(p.cls);
            ZBWiiPart* part = scene.Spawn(p.cls, p.x, p.y);
            ASSERT_NE(part, nullptr);
            part->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(p.mask)});
            EXPECT_EQ(part->GetPartInteractiveFlags(), p.mask);
            EXPECT_EQ(uint32_t(part->GetCustomizeValue(FName("InteractiveID"))), p.mask);
        }
        EXPECT_TRUE(Bytes(scene.LevelJson()) == expected);
    }
    // Read back, each part holds what its record stored, and writes the same bytes.
    MaskScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kLevel));
    const std::vector<ZBWiiPart*> parts = scene.Parts();
    ASSERT_EQ(parts.size(), std::size(kParts));
    for (size_t i = 0; i < parts.size(); i++) {
        SCOPED_TRACE(kParts[i].cls);
        EXPECT_EQ(parts[i]->GetPartInteractiveFlags(), kParts[i].stored);
    }
    EXPECT_TRUE(Bytes(scene.LevelJson()) == expected);
}

}  // namespace zbwiiplayermasktest
