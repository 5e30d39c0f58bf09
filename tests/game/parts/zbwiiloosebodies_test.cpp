// The six loose bodies together in one level file, read through the game's
// level reader on the real physics device: a cart between a weight and a
// cage, each tied to it by a rope, a crate in the cage and a bowling ball
// beside it wired to the cage's "Info" inputs, a basketball further on. The parts
// come back with their stored settings and connections, run alike twice
// and in a second process, and the level is written back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/export.h"
#include "engine/core/name.h"
#include "game/parts/zbwiibasketball.h"
#include "game/parts/zbwiibowlingball.h"
#include "game/parts/zbwiicage.h"
#include "game/parts/zbwiicart.h"
#include "game/parts/zbwiicrate.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiweight.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "tools/zblevelfile.h"

namespace zbwiiloosebodiestest {

struct LooseScene : PartScene {
    LooseScene() {
        for (const char* path : {"Parts/basketball.ovs", "Parts/bowlingball.ovs", "Parts/weight.ovs",
                                 "Parts/crate.ovs", "Parts/cage.ovs", "Parts/cart.ovs", "Parts/rope.ovs",
                                 "Parts/logicwire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // The rope's pieces shown.
    static int Pieces(ZBWiiRope* rope) {
        int shown = 0;
        for (int k = 0; k < ZBWiiRope::PIECE_COUNT; k++) shown += rope->GetPiece(k).Shown ? 1 : 0;
        return shown;
    }
    // The level written by the game's writer, as the file's bytes.
    std::vector<uint8_t> Written() {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(FExport::StaticExportObject(level, L"save:/loosebodies.zbl", nullptr, nullptr), 1);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness->roots.Save())) {
            if (entry.path().filename() != "loosebodies.zbl") continue;
            {
                std::ifstream in(entry.path(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
            break;
        }
        return bytes;
    }
};

// The level as the file holds it (the levels tool's JSON form). Records 0
// to 5: a weight turned by three steps in colour 1; a cart of type 1 in
// colour 2; a cage for player 2 with two more "Info" inputs (codes 0x12)
// than its first; a bowling ball in colour 4 beside the cage and a crate of
// plastic in colour 3 for player 3 standing in it, each with a second "Info" output (code
// 0x11) after the one its wire takes (connection word: record 8 or 9, slot
// 0); a basketball in colour 2 for player 1. Records 6 and 7: the ropes,
// weight to the cart's first "Rope" slot and the cart's second to the cage.
// Records 8 and 9: the wires, into the cage's "Info" inputs at slots 2 and
// 4. Free outputs write 0xFFFF; the reader marks every part it reads with
// flag 0x4, so a file the game wrote has it on every record.
const char* const kSixBodies = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiWeight", "cell": [12, 8], "flags": 4, "rest": "0300100000ffff"},
  {"class": "ZBWiiCart", "cell": [22, 2], "flags": 4, "rest": "000020010000ffff"},
  {"class": "ZBWiiCage", "cell": [32, 0], "flags": 4, "rest": "0000420002001212ffffffff"},
  {"class": "ZBWiiBowlingBall", "cell": [38, 12], "flags": 4, "rest": "400100110800ffff"},
  {"class": "ZBWiiCrate", "cell": [32, 2], "flags": 4, "rest": "0000d4000100110900ffff"},
  {"class": "ZBWiiBasketball", "cell": [52, 4], "flags": 4, "rest": "210000ffff"},
  {"class": "ZBWiiRope", "cell": [0, 0], "flags": 4, "rest": "00000100"},
  {"class": "ZBWiiRope", "cell": [0, 0], "flags": 4, "rest": "01010200"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0202"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0204"}]})";

template <class T>
T* As(ZBWiiPart* part) {
    return part && part->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(part) : nullptr;
}

TEST(LooseBodiesTest, TheSixWithTwoRopesAndTwoWiresAreReadRunAlikeAndAreWrittenBackByteForByte) {
    LooseScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kSixBodies));
    const std::vector<ZBWiiPart*> parts = scene.Parts();
    ASSERT_EQ(parts.size(), 10u);
    auto* weight = As<ZBWiiWeight>(parts[0]);
    auto* cart = As<ZBWiiCart>(parts[1]);
    auto* cage = As<ZBWiiCage>(parts[2]);
    auto* bowling = As<ZBWiiBowlingBall>(parts[3]);
    auto* crate = As<ZBWiiCrate>(parts[4]);
    auto* basketball = As<ZBWiiBasketball>(parts[5]);
    auto* toCart = As<ZBWiiRope>(parts[6]);
    auto* toCage = As<ZBWiiRope>(parts[7]);
    auto* fromBall = As<ZBWiiLogicWire>(parts[8]);
    auto* fromCrate = As<ZBWiiLogicWire>(parts[9]);
    ASSERT_TRUE(weight && cart && cage && basketball && crate && bowling);
    ASSERT_TRUE(toCart && toCage && fromBall && fromCrate);

    // The stored settings.
    const FName color("Color"), type("Type"), players("InteractiveID");
    EXPECT_EQ(weight->GetCustomizeValue(color), 1);
    EXPECT_EQ(weight->GetRotationStep(), 3u);
    EXPECT_EQ(cart->GetCustomizeValue(type), 1);
    EXPECT_EQ(cart->GetCustomizeValue(color), 2);
    EXPECT_EQ(cage->GetCustomizeValue(color), 4);
    EXPECT_EQ(cage->GetPartInteractiveFlags(), 2u);
    EXPECT_EQ(basketball->GetCustomizeValue(color), 2);
    EXPECT_EQ(basketball->GetPartInteractiveFlags(), 1u);
    EXPECT_EQ(crate->GetType(), 1);
    EXPECT_EQ(crate->GetColorIndex(), 3);
    EXPECT_EQ(crate->GetPartInteractiveFlags(), 4u);
    EXPECT_EQ(bowling->GetCustomizeValue(color), 4);
    // The ropes joined the slots their words name, the wires the outputs
    // and inputs.
    EXPECT_EQ(toCart->GetConnectSlotPart(toCart->GetSlotA()), weight);
    EXPECT_EQ(toCart->GetConnectSlotPart(toCart->GetSlotB()), cart);
    EXPECT_EQ(toCage->GetConnectSlotPart(toCage->GetSlotA()), cart);
    EXPECT_EQ(toCage->GetConnectSlotPart(toCage->GetSlotB()), cage);
    EXPECT_EQ(toCart->GetConnectedEnds(), 2u);
    EXPECT_EQ(toCage->GetConnectedEnds(), 2u);
    EXPECT_EQ(weight->GetConnectSlotPart(0), toCart);
    EXPECT_EQ(cart->GetConnectSlotPart(0), toCart);
    EXPECT_EQ(cart->GetConnectSlotPart(1), toCage);
    EXPECT_EQ(cage->GetConnectSlotPart(0), toCage);
    EXPECT_EQ(fromBall->GetConnectSlotPart(fromBall->GetOutputSlot()), bowling);
    EXPECT_EQ(fromBall->GetConnectSlotPart(fromBall->GetInputSlot()), cage);
    EXPECT_EQ(fromCrate->GetConnectSlotPart(fromCrate->GetOutputSlot()), crate);
    EXPECT_EQ(fromCrate->GetConnectSlotPart(fromCrate->GetInputSlot()), cage);
    EXPECT_EQ(cage->GetConnectSlotPart(2), fromBall);
    EXPECT_EQ(cage->GetConnectSlotPart(4), fromCrate);

    // Written again before any run, the file is the one read.
    ZBLevelFile expected;
    std::string error;
    ASSERT_TRUE(expected.FromJson(kSixBodies, error)) << error;
    const std::vector<uint8_t> bytes = expected.Write();
    EXPECT_TRUE(scene.Written() == bytes);

    // On a floor: the cage watches the bowling ball and the crate, and the
    // crate inside it sets its output; the weight and the cage hang on the cart by their ropes.
    scene.Box();
    bool watching = false, crateInside = false, ballInside = false, high = false;
    scene.before = [&](int step) {
        if (step == 1) watching = cage->GetWatchedCount() == 2;
    };
    scene.after = [&](PartTraceRow& row) {
        for (int i = 0; i < cage->GetInsideCount(); i++) {
            crateInside = crateInside || cage->GetInside(i) == crate;
            ballInside = ballInside || cage->GetInside(i) == bowling;
        }
        high = high || (cage->GetLogicOut(0) && (cage->GetLogicOut(0)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH));
        row.Add(int32_t(cage->GetInsideCount()));
        row.Add(int32_t(LooseScene::Pieces(toCart) * 16 + LooseScene::Pieces(toCage)));
    };
    const PartTrace first = scene.Run(600);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 600u);
    EXPECT_TRUE(watching);
    EXPECT_TRUE(crateInside);
    EXPECT_FALSE(ballInside);
    EXPECT_TRUE(high);
    EXPECT_EQ(first.Difference(scene.Run(600)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
    // The runs changed nothing that is written.
    EXPECT_TRUE(scene.Written() == bytes);
}

}  // namespace zbwiiloosebodiestest
