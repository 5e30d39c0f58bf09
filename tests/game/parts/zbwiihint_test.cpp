// The hint marker from the disc's storage on the part scene: a new hint,
// "Type" and "Color" as a table (the sign drawn, its shader, the scale and
// the highlighter); resizing by the cross pad of the player holding it in
// the editor, with the held-direction timing and the limits; hidden in a
// run and shown after it, or shown through the run while the game holds a
// help level; the arrow's bob; its record in both byte orders and damaged
// ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/system/user.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiihinttest {

struct HintScene : PartScene {
    HintScene() {
        UseDiscStorage("Parts/hint.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Cell (32, 16) is the level point (0, 4).
    ZBWiiHint* MakeHint(uint32_t x = 32, uint32_t y = 16) { return static_cast<ZBWiiHint*>(Spawn("ZBWiiHint", x, y)); }
};

const char* const kMeshes[5] = {"ArrowMesh_PIVOT", "ChrossMesh", "CheckMesh_PIVOT", "QuestionmarkMesh_PIVOT",
                                "ExclamationMesh_PIVOT"};

// The drawn signs as "1" or "0", in type order.
std::string Drawn(ZBWiiHint* hint) {
    std::string out;
    for (int type = 0; type < 5; type++) {
        FModelInstance::Part* part = hint->GetModelInstance()->GetPart(0, hint->GetHintMesh(type));
        out += part && (part->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN) ? '1' : '0';
    }
    return out;
}

std::string ShaderOf(ZBWiiHint* hint, int type) {
    FModelInstance::Part* part = hint->GetModelInstance()->GetPart(0, hint->GetHintMesh(type));
    return part && part->GetShader() ? static_cast<const char*>(part->GetShader()->GetName()) : "none";
}

void Set(ZBWiiPart* part, const char* key, int32_t value) { part->Customize(FName(key), ZBWiiPart::CustomizeValue{value}); }

TEST(HintTest, TypesAndColoursChooseTheSignItsShaderAndTheHighlighterAndATypeResetsTheScale) {
    HintScene scene;
    ZBWiiHint* hint = scene.MakeHint();
    ASSERT_NE(hint, nullptr);
    for (int type = 0; type < 5; type++) {
        EXPECT_EQ(hint->GetHintMesh(type), hint->GetModel()->FindPart(0, FName(kMeshes[type])));
        EXPECT_GE(hint->GetHintMesh(type), 0);
    }
    // New: the arrow in the default colour at scale 1, ticked in every
    // state, its highlighter kept outside the editing state.
    EXPECT_EQ(Drawn(hint), "10000");
    EXPECT_EQ(ShaderOf(hint, 0), "Hint5Shader");
    EXPECT_EQ(hint->GetHintScale().x, 1.0f);
    EXPECT_EQ(hint->GetHighlight().Scale.x, 1.2f);
    EXPECT_EQ(hint->GetHighlight().Scale.y, 0.8f);
    EXPECT_EQ(hint->GetHighlight().Offset.z, -1.2f);
    EXPECT_TRUE(hint->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    const uint32_t ticks = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
    EXPECT_EQ(hint->GetEntityFlags() & ticks, ticks);
    EXPECT_EQ(hint->GetPositionGridSize().x, 0.1f);
    const struct {
        int32_t type, color;
        int32_t expectType, expectColor;
        const char* drawn;
        const char* shader;
        float hx, hy;
    } cases[] = {
        {3, 2, 3, 2, "00010", "Hint3Shader", 0.8f, 1.1f},
        {1, 0, 1, 0, "01000", "Hint1Shader", 1.0f, 1.0f},
        {2, 3, 2, 3, "00100", "Hint4Shader", 1.2f, 1.2f},
        {4, 4, 4, 4, "00001", "Hint5Shader", 0.8f, 1.1f},
        // Types outside the five give the arrow; colours are brought into the five.
        {7, 6, 0, 1, "10000", "Hint2Shader", 1.2f, 0.8f},
        {-2, -1, 0, 4, "10000", "Hint5Shader", 1.2f, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " colour " << c.color);
        // A hint grown to 1.5 first: the type brings it back to 1.
        hint->UpdateScale(0);
        hint->UpdateScale(0);
        hint->UpdateScale(0);
        hint->UpdateScale(0);
        hint->UpdateScale(0);
        ASSERT_NEAR(hint->GetHintScale().x, 1.5f, 1e-5f);
        Set(hint, "Type", c.type);
        Set(hint, "Color", c.color);
        EXPECT_EQ(hint->GetType(), c.expectType);
        EXPECT_EQ(hint->GetCustomizeValue(FName("Type")), c.expectType);
        EXPECT_EQ(hint->GetCustomizeValue(FName("Color")), c.expectColor);
        EXPECT_EQ(Drawn(hint), c.drawn);
        EXPECT_EQ(ShaderOf(hint, c.expectType), c.shader);
        EXPECT_EQ(hint->GetHintScale().x, 1.0f);
        EXPECT_EQ(hint->GetHintScale().y, 1.0f);
        EXPECT_EQ(hint->GetHighlight().Scale.x, c.hx);
        EXPECT_EQ(hint->GetHighlight().Scale.y, c.hy);
        EXPECT_EQ(hint->GetModelOffset().m[0][0], 1.0f);
    }
    EXPECT_EQ(hint->GetCustomizeValue(FName("Other")), 0);
}

TEST(HintTest, TheHoldingPlayerResizesItInTheEditorWithARepeatEveryEighthOfASecondWithinItsLimits) {
    HintScene scene;
    ZBWiiHint* hint = scene.MakeHint();
    ASSERT_NE(hint, nullptr);
    Set(hint, "Type", 1);
    ZBWiiUserData* holder = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(holder && other);
    FInputMap::EventArgs args{};
    args.IntValue = 9000;
    holder->SetPartCurrent(hint, -1);
    args.User = holder->GetUser();
    // Without the editor mode nothing happens.
    hint->EventSteer(nullptr, &args);
    EXPECT_EQ(hint->GetHintScale().x, 1.0f);
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(FObject::StaticConstructObject(
        ZBWiiEditorMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(editor, nullptr);
    scene.game->InstallCurrentMode(editor);
    // Another player's cross pad is not this hint's.
    args.User = other->GetUser();
    hint->EventSteer(nullptr, &args);
    EXPECT_EQ(hint->GetHintScale().x, 1.0f);
    // Right held: 1.1 at once, 1.2 after 0.625 s, then 0.1 every 0.125 s,
    // up to 2.0 (ticks of 0.125 s, the first in the event's step).
    args.User = holder->GetUser();
    hint->EventSteer(nullptr, &args);
    EXPECT_NEAR(hint->GetHintScale().x, 1.1f, 1e-5f);
    std::vector<int> tenths;
    for (int t = 0; t < 16; t++) {
        hint->Tick(0.125f, nullptr, 0);
        tenths.push_back(int(std::lround(hint->GetHintScale().x * 10.0f)));
    }
    EXPECT_EQ(tenths, (std::vector<int>{11, 11, 11, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20, 20}));
    EXPECT_NEAR(hint->GetHintScale().y, 2.0f, 1e-5f);
    EXPECT_NEAR(hint->GetHighlight().Scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(hint->GetModelOffset().m[0][0], 2.0f, 1e-5f);
    // Down held: down to 0.5 and no further.
    args.IntValue = 18000;
    hint->EventSteer(nullptr, &args);
    for (int t = 0; t < 40; t++) hint->Tick(0.125f, nullptr, 0);
    EXPECT_NEAR(hint->GetHintScale().x, 0.5f, 1e-5f);
    // A diagonal or unknown direction changes nothing and ends the repeat
    // of the one before.
    args.IntValue = 4500;
    hint->EventSteer(nullptr, &args);
    for (int t = 0; t < 12; t++) hint->Tick(0.125f, nullptr, 0);
    EXPECT_NEAR(hint->GetHintScale().x, 0.5f, 1e-5f);
    // Let go by the player: the repeat ends at the next tick.
    args.IntValue = 0;
    hint->EventSteer(nullptr, &args);
    EXPECT_NEAR(hint->GetHintScale().x, 0.6f, 1e-5f);
    holder->SetPartCurrent(nullptr, -1);
    hint->Tick(0.125f, nullptr, 0);
    EXPECT_FALSE(hint->GetSteer().IsHeld());
    for (int t = 0; t < 12; t++) hint->Tick(0.125f, nullptr, 0);
    EXPECT_NEAR(hint->GetHintScale().x, 0.6f, 1e-5f);
    scene.game->InstallCurrentMode(nullptr);
    editor->Release();
    other->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(HintTest, HiddenInARunUnlessTheGameHoldsAHelpLevelAndTheArrowBobsWheneverShown) {
    HintScene scene;
    ZBWiiHint* arrow = scene.MakeHint();
    ZBWiiHint* check = scene.MakeHint(40, 16);
    ASSERT_TRUE(arrow && check);
    Set(check, "Type", 2);
    // The arrow at scale (2, 1): 0.4 to either side, phase 3 radians a second.
    arrow->UpdateScale(0);
    for (int i = 0; i < 9; i++) arrow->UpdateScale(0);
    ASSERT_NEAR(arrow->GetHintScale().x, 2.0f, 1e-5f);
    const float dt = 1.0f / 60.0f;
    // Editing: it bobs.
    float phase = 0.0f;
    for (int i = 0; i < 30; i++) {
        arrow->Tick(dt, nullptr, 0);
        check->Tick(dt, nullptr, 0);
        phase += 3.0f * dt;
    }
    EXPECT_NEAR(arrow->GetBobPhase(), phase, 1e-4f);
    EXPECT_NEAR(arrow->GetModelOffset().m[0][3], 0.2f * 2.0f * std::sin(phase), 1e-4f);
    EXPECT_NEAR(arrow->GetModelOffset().m[0][0], 2.0f, 1e-5f);
    EXPECT_EQ(check->GetModelOffset().m[0][3], 0.0f) << "other signs do not move";
    // Round the circle: the phase stays within one turn.
    for (int i = 0; i < 300; i++) arrow->Tick(dt, nullptr, 0);
    EXPECT_GE(arrow->GetBobPhase(), 0.0f);
    EXPECT_LE(arrow->GetBobPhase(), 6.2831854f);
    // An ordinary level: hidden while it runs, still, and shown after Stop.
    scene.Start();
    EXPECT_FALSE(arrow->IsVisible());
    EXPECT_FALSE(check->IsVisible());
    const float still = arrow->GetBobPhase();
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_EQ(arrow->GetBobPhase(), still);
    scene.Stop();
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_TRUE(check->IsVisible());
    // The game holding a help level: shown through the run, and bobbing.
    *scene.game->GetHelpLevelHandle() = scene.level;
    scene.Start();
    EXPECT_TRUE(arrow->IsVisible());
    const float before = arrow->GetBobPhase();
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_NE(arrow->GetBobPhase(), before);
    const float s = std::sin(arrow->GetBobPhase());
    EXPECT_NEAR(arrow->GetModelOffset().m[0][3], 0.4f * s, 1e-4f);
    scene.Stop();
    *scene.game->GetHelpLevelHandle() = nullptr;
    EXPECT_TRUE(arrow->IsVisible());
}

TEST(HintTest, RecordsKeepRotationLookAndScalesInBothByteOrdersAndDamagedOnesAreReduced) {
    HintScene scene;
    ZBWiiHint* hint = scene.MakeHint();
    ASSERT_NE(hint, nullptr);
    Set(hint, "Type", 3);
    Set(hint, "Color", 2);
    hint->RotateToGrid(4);
    for (int i = 0; i < 5; i++) hint->UpdateScale(9000);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::vector<uint8_t> record = RecordBytes(hint, !little);
        ASSERT_EQ(record.size(), 4u + 2u + 1u + 8u);
        EXPECT_EQ(record[little ? 4 : 5], 4);
        EXPECT_EQ(record[6], 0x23);
        ZBWiiHint* copy = scene.MakeHint(20, 16);
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 4u);
        EXPECT_EQ(copy->GetType(), 3);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(Drawn(copy), "00010");
        EXPECT_EQ(ShaderOf(copy, 3), "Hint3Shader");
        EXPECT_EQ(copy->GetHintScale().x, hint->GetHintScale().x);
        EXPECT_NEAR(copy->GetHintScale().y, 1.5f, 1e-5f);
        EXPECT_NEAR(copy->GetHighlight().Scale.y, 1.1f * 1.5f, 1e-5f);
        EXPECT_TRUE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordBytes(copy, !little), record);
        copy->Destroy(1);
    }
    // Damaged: type nibbles 5 and above read as the arrow, colours are
    // brought into the five, scales that are no numbers or not above 0
    // read as 1, others outside 0.5 to 2.0 are kept.
    auto make = [](uint8_t look, float x, float y) {
        ByteArchive out(true);
        out.OpenForSaving();
        out << uint8_t(4) << uint8_t(40) << uint16_t(0) << uint16_t(0) << look << x << y;
        return out.bytes;
    };
    const struct {
        uint8_t look;
        float x, y;
        int32_t type, color;
        float ex, ey;
    } damaged[] = {
        {0x07, NAN, 3.0f, 0, 0, 1.0f, 3.0f},
        {0x9F, 0.0f, -1.0f, 0, 4, 1.0f, 1.0f},
        {0x54, INFINITY, 0.25f, 4, 0, 1.0f, 0.25f},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(int(d.look));
        ZBWiiHint* copy = scene.MakeHint(20, 16);
        ASSERT_EQ(ReadRecordBytes(copy, make(d.look, d.x, d.y), false), 1);
        EXPECT_EQ(copy->GetType(), d.type);
        EXPECT_EQ(copy->GetColor(), d.color);
        EXPECT_EQ(copy->GetHintScale().x, d.ex);
        EXPECT_EQ(copy->GetHintScale().y, d.ey);
        EXPECT_EQ(copy->GetModelOffset().m[1][1], d.ey);
        copy->Destroy(1);
    }
    // A kept scale of 3.0 comes back within the limits at the next step.
    ZBWiiHint* big = scene.MakeHint(20, 16);
    ASSERT_EQ(ReadRecordBytes(big, make(0x01, 3.0f, 3.0f), false), 1);
    big->UpdateScale(18000);
    EXPECT_EQ(big->GetHintScale().x, 2.0f);
    // Cut short: the archive fails and the hint keeps its look.
    const std::vector<uint8_t> whole = make(0x23, 1.5f, 1.5f);
    for (size_t cut : {size_t(5), size_t(7), whole.size() - 1}) {
        ZBWiiHint* copy = scene.MakeHint(20, 16);
        EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false), 0) << cut;
        EXPECT_EQ(copy->GetType(), 0) << cut;
        EXPECT_EQ(copy->GetHintScale().x, 1.0f) << cut;
        copy->Destroy(1);
    }
}

}  // namespace zbwiihinttest
