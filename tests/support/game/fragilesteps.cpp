/*
 * Turns a part's outputs into short words, builds a contact for pressing on a body, and runs and
 * checks breakages. FallOntoBoard loads a two-part level into the caller's scene and steps it
 * until the part breaks or the steps run out. ExpectLeftWithLastMotion compares a piece with a
 * BreakWatch, so it belongs right after the breaking step, before further steps move the piece on.
 */
#include "support/game/fragilesteps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/parts/zbwiilogicbase.h"
#include "game/systems/zbwiilogicvalue.h"

std::string OutputWords(const ZBWiiLogicBase* part) {
    std::string out;
    auto add = [&out](const ZBWiiLogicValue::Logic* shape) {
        // A null output leaves no mark, so later words move up: high with mask 1, null, then low
        // reads "H1-".
        if (!shape) return;
        if (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) {
            out += "H" + std::to_string(shape->GetPlayerMask());
        } else {
            out += "-";
        }
    };
    for (int i = 0; i < part->GetLogicOutCount(); i++) add(part->GetLogicOut(i));
    for (int i = 0; i < part->GetInfoOutCount(); i++) add(part->GetInfoOut(i));
    return out;
}

FPhysicsDevice::Contact UpwardPress(const FVector3& at, float force, int32_t ownBody) {
    FPhysicsDevice::Contact contact;
    contact.Position = at;
    contact.OwnBody = ownBody;
    contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
    contact.NormalForce = FVector3(0.0f, force, 0.0f);
    return contact;
}

void ExpectLeftWithLastMotion(PartScene& scene, ZBWiiPart* piece, const BreakWatch& watch) {
    EXPECT_NEAR(piece->GetPosition().x, watch.origin.x, 1e-4f);
    EXPECT_NEAR(piece->GetPosition().y, watch.origin.y, 1e-4f);
    const FVector3 v = scene.Physics()->GetLinearVelocity(piece, -1);
    // Compared exactly, unlike the position: the saved velocity must be handed over unchanged.
    EXPECT_EQ(v.x, watch.lastLinear.x);
    EXPECT_EQ(v.y, watch.lastLinear.y);
    EXPECT_EQ(scene.Physics()->GetAngularVelocity(piece, -1).z, watch.lastAngular.z);
}

BoardFall FallOntoBoard(PartScene& scene, const char* className, int row, const char* rest) {
    BoardFall fall;
    scene.UseDiscStorage("Parts/board.ovs");
    const std::string json =
        R"({"order": "little", "version": 2, "theme": 4, "gravity": 0, "parts": [
          {"class": "ZBWiiBoard", "cell": [8, 2], "flags": 4, "rest": "000040000000ffff"},
          {"class": ")" +
        std::string(className) + R"(", "cell": [8, )" + std::to_string(row) + R"(], "flags": 4, "rest": ")" + rest +
        R"("}]})";
    if (!scene.LoadLevelJson(json)) return fall;
    fall.part = scene.Find(className);
    if (!fall.part) return fall;
    scene.Start();
    // Without this start the default 0 would win over every height above zero.
    fall.lowest = fall.part->GetPosition().y;
    for (int step = 0; step < 150 && fall.broke < 0; step++) {
        scene.Step();
        fall.lowest = std::fmin(fall.lowest, fall.part->GetPosition().y);
        // A break in the first step gives 0, which is why -1 marks none.
        if (fall.part->IsBroken()) fall.broke = step;
    }
    return fall;
}
