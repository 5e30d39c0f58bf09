// The crate from the disc's storage in the part scene: its "Type" and
// "Color" as a table (drawn parts, coloured part and its shader, the damping
// and material the body takes at the next start, the bounce sound of the
// material), and its packed record word in both byte orders with type 3 and
// colour nibbles above 4 read back within range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/shader.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiicrate.h"
#include "support/game/partscene.h"
#include "support/game/soundcalls.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiicratetest {

// Registers the two disc storages in its constructor, so they are in place before a test spawns
// its first crate. The table test builds a new scene for each row, so no type, colour or body
// carries over from the row before; the record test keeps one scene and spawns its reading crates
// beside the one that was written.
struct CrateScene : PartScene {
    CrateScene() {
        UseDiscStorage("Parts/crate.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
};

// A part the model lacks (negative index) counts as not drawn. Expecting true therefore also
// proves that the part exists, while expecting false does not.
bool Drawn(ZBWiiCrate* crate, int part) {
    const int32_t index = crate->GetPartIndex(part);
    FModelInstance::Part* found = index >= 0 ? crate->GetModelInstance()->GetPart(0, index) : nullptr;
    return found && (found->GetPartFlags() & FModel::PART_VISIBLE);
}

// Gives an empty string when the part or its shader is missing, so a comparison with an expected
// name fails cleanly instead of reading through null.
std::string ShaderName(ZBWiiCrate* crate, int part) {
    const int32_t index = crate->GetPartIndex(part);
    FModelInstance::Part* found = index >= 0 ? crate->GetModelInstance()->GetPart(0, index) : nullptr;
    return found && found->GetShader() ? std::string(static_cast<const char*>(found->GetShader()->GetName())) : std::string();
}

// Each row goes through the whole chain: customize, read back, check the model, start the physics,
// then strike the crate once and count the sounds.
TEST(CrateTest, TypeAndColourChooseTheDrawnPartsTheShaderTheBodysDampingAndMaterialAndTheSound) {
    using C = ZBWiiCrate;
    // The first pair is what is set, the second what must be read back. Shader names count from 1
    // and colours from 0, so colour 2 on plastic expects "CratePlastic3Shader". Colours wrap
    // around at five: 7 reads as 2 and -1 as 4.
    const struct {
        int32_t type, color;
        int32_t typeRead, colorRead;
        std::vector<int> drawn;
        int colored;
        const char* shader;
        float damping;
        const char* material;
        float density;
        const char* sample;
    } kCases[] = {
        {1, 2, 1, 2, {C::PART_PLASTIC}, C::PART_PLASTIC, "CratePlastic3Shader", 0.5f, "CratePlasticMaterial", 0.3f,
         "CratePlasticBounceSample"},
        {0, 4, 0, 4, {C::PART_WOOD, C::PART_WOOD_STICKER}, C::PART_WOOD_STICKER, "CrateWood5Shader", 0.3f,
         "CrateWoodMaterial", 0.6f, "CrateWoodBounceSample"},
        {2, 0, 2, 0, {C::PART_METAL, C::PART_METAL_FRAME}, C::PART_METAL, "CrateMetal1Shader", 0.1f,
         "CrateMetalMaterial", 3.0f, "CrateMetalBounceSample"},
        // Outside 0 to 2 the type is wood; the colour is reduced.
        {5, 7, 0, 2, {C::PART_WOOD, C::PART_WOOD_STICKER}, C::PART_WOOD_STICKER, "CrateWood3Shader", 0.3f,
         "CrateWoodMaterial", 0.6f, "CrateWoodBounceSample"},
        {-1, -1, 0, 4, {C::PART_WOOD, C::PART_WOOD_STICKER}, C::PART_WOOD_STICKER, "CrateWood5Shader", 0.3f,
         "CrateWoodMaterial", 0.6f, "CrateWoodBounceSample"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.color));
        CrateScene scene;
        scene.Box();
        ZBWiiCrate* crate = static_cast<ZBWiiCrate*>(scene.Spawn("ZBWiiCrate", 32, 8));
        ASSERT_NE(crate, nullptr);
        crate->SetPosition(FVector3(0.0f, 4.0f, 0.0f));
        // The colour first, then the type: the colour stays with the crate.
        crate->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.color});
        crate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        EXPECT_EQ(crate->GetCustomizeValue(FName("Type")), c.typeRead);
        EXPECT_EQ(crate->GetCustomizeValue(FName("Color")), c.colorRead);
        // Goes through every part, not just the listed ones, so a part left visible from another
        // type fails too.
        for (int part = 0; part < C::PART_COUNT; part++) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), part) != c.drawn.end();
            EXPECT_EQ(Drawn(crate, part), drawn) << part;
        }
        EXPECT_EQ(ShaderName(crate, c.colored), c.shader);
        auto* instance = static_cast<FSimpleModelInstance*>(crate->GetModelInstance());
        ASSERT_NE(instance->GetMaterial(), nullptr);
        EXPECT_STREQ(static_cast<const char*>(instance->GetMaterial()->GetName()), c.material);

        // While it falls the body has the type's damping and mass (a square of
        // 0.8), and a hard blow plays the type's sound.
        TestJournal::Get().Clear();
        // The journal is emptied before the start, so the play counts below belong to this run
        // alone.
        scene.Start();
        EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(crate, -1), c.damping);
        EXPECT_FLOAT_EQ(scene.Physics()->GetAngularDamping(crate, -1), c.damping);
        // Mass is density times area: plastic gives 0.3 x 0.8 x 0.8 = 0.192, metal 3.0 x 0.64 =
        // 1.92.
        EXPECT_NEAR(scene.Physics()->GetMass(crate, -1), c.density * 0.64f, 1e-3f);
        // Ten steps are enough to pick up speed from a height of 4 but too few to land, so no real
        // impact adds a second play to the count.
        for (int i = 0; i < 10; i++) scene.Step();
        ASSERT_LT(scene.Physics()->GetLinearVelocity(crate, -1).y, -1.0f);
        FPhysicsDevice::Contact blow;
        blow.Position = crate->GetPosition();
        blow.OwnBody = -1;  // the body of a simple model
        blow.Normal = FVector3(0.0f, 1.0f, 0.0f);
        blow.RelativeVelocity = FVector3(0.0f, 30.0f, 0.0f);
        // The contact is handed over directly, with no other part, so the sound check does not
        // depend on how the solver would report a landing.
        crate->Contact(nullptr, &blow);
        scene.Stop();
        EXPECT_EQ(Plays(c.sample), 1);
        for (const char* other : {"CrateWoodBounceSample", "CratePlasticBounceSample", "CrateMetalBounceSample"}) {
            // Compared as strings, because comparing the two char pointers would test addresses
            // and not names.
            if (std::string(other) != c.sample) {
                EXPECT_EQ(Plays(other), 0) << other;
            }
        }
    }
}

// Writes a metal crate, checks the raw words, then reads them into a new crate, once for each byte
// order.
TEST(CrateTest, TheRecordWordPacksPlayersTypeAndColourInBothByteOrders) {
    CrateScene scene;
    ZBWiiCrate* crate = static_cast<ZBWiiCrate*>(scene.Spawn("ZBWiiCrate", 32, 8));
    ASSERT_NE(crate, nullptr);
    crate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});
    crate->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    crate->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    crate->RotateToGrid(6);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive base(little);
        base.OpenForSaving();
        // The qualified call writes only the base class's share of the record. Its length is the
        // offset at which the crate's own words begin, so the test need not know the base layout.
        crate->ZBWiiPart::Export(&base);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(crate->Export(&out), 1);
        const size_t at = base.bytes.size();
        ASSERT_GE(out.bytes.size(), at + 6);
        // Puts a 16-bit word together by hand in the order under test, so the check does not lean
        // on the archive's own reading.
        auto word = [&](size_t i) {
            return little ? uint32_t(out.bytes[i]) | uint32_t(out.bytes[i + 1]) << 8
                          : uint32_t(out.bytes[i]) << 8 | uint32_t(out.bytes[i + 1]);
        };
        EXPECT_EQ(word(at), 6u);  // six steps of 15 degrees
        // Players take bits 0 to 3, the type starts at bit 4 and the colour at bit 6: 2 << 4 is
        // 0x20 and 3 << 6 is 0xC0, together 0xE0, with players 5 below.
        EXPECT_EQ(word(at + 2), 0x00E0u | 0x5u);
        ZBWiiCrate* copy = static_cast<ZBWiiCrate*>(scene.Spawn("ZBWiiCrate", 8, 8));
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetType(), 2);
        EXPECT_EQ(copy->GetColorIndex(), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x5u);
        EXPECT_EQ(copy->GetRotationStep(), 6u);
        EXPECT_EQ(ShaderName(copy, ZBWiiCrate::PART_METAL), "CrateMetal4Shader");
        EXPECT_TRUE(Drawn(copy, ZBWiiCrate::PART_METAL_FRAME));
        // Removed before the next byte order, so that pass again has only the written crate in the
        // scene.
        copy->Destroy(1);
    }
    // A word naming type 3, colour 9 and bits above its fields reads as
    // wood in colour 4, the players kept.
    ByteArchive base(true);
    base.OpenForSaving();
    crate->ZBWiiPart::Export(&base);
    ByteArchive damaged(true);
    damaged.bytes = base.bytes;
    // Comes to 0xFE73: 0xFC00 fills the bits above the colour, 9 << 6 is 0x240, 3 << 4 is 0x30,
    // and the players are 3.
    const uint32_t word = 0xFC00u | (9u << 6) | (3u << 4) | 0x3u;
    // Low byte first, to match the little-endian archive: a zero rotation step, the damaged word,
    // then two zero bytes that bring the tail to the six bytes checked above.
    for (uint8_t b : {uint8_t(0), uint8_t(0), uint8_t(word & 0xFF), uint8_t(word >> 8), uint8_t(0), uint8_t(0)}) {
        damaged.bytes.push_back(b);
    }
    damaged.OpenForLoading();
    ZBWiiCrate* odd = static_cast<ZBWiiCrate*>(scene.Spawn("ZBWiiCrate", 16, 8));
    // Starts as plastic, so reading wood afterwards shows that the import changed the type and did
    // not just leave it alone.
    odd->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(odd->Import(&damaged), 1);
    EXPECT_FALSE(damaged.IsFailed());
    EXPECT_EQ(odd->GetType(), 0);
    EXPECT_EQ(odd->GetColorIndex(), 4);
    EXPECT_EQ(odd->GetPartInteractiveFlags(), 0x3u);
    // The drawn parts must follow the corrected type too, not just the stored number.
    EXPECT_TRUE(Drawn(odd, ZBWiiCrate::PART_WOOD));
    EXPECT_FALSE(Drawn(odd, ZBWiiCrate::PART_PLASTIC));
}

}  // namespace zbwiicratetest
