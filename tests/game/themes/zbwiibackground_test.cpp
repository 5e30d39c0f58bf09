// The background pieces on the play world, their storages built in code:
// every piece's class, resources and highlight box, the five ways a size
// shows, stepping with its clamps and key repetition, the level record in
// both byte orders, and pieces whose resources are missing or malformed.
#include "game/themes/zbwiibackground.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"
#include "engine/render/wiishader.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/themes/zbwiibackgroundpieces.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/recordbytes.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiibackgroundtest {

using BG = ZBWiiBackground;

// One row per background class. The fixture builds its storages from these rows and the first test
// checks the spawned pieces against them, so a new class needs just a row here to get a model and
// a description.
struct PieceCase {
    const char* className;
    const char* model;
    const char* description;
    FVector3 centre;  // the highlight box once loaded at 1 x 1
    FVector3 size;
};
// The desert pillar's row names a model that SetUp leaves out on purpose, so its box values are
// not compared. The three space planks share one description, which is why SetUp removes
// duplicates before adding descriptions.
const PieceCase kPieces[] = {
    {"ZBWiiCaribbeanPillar", "CaribbeanBackgroundPillarModel", "CaribbeanBackgroundPillarDesc", {0, 1, 1.7f}, {0.9f, 1, 1}},
    {"ZBWiiCaribbeanPlank", "CaribbeanBackgroundWall1Model", "CaribbeanBackgroundWallDesc", {0, 0, 1.4f}, {1, 0.8f, 1}},
    {"ZBWiiCrystalPillar", "CrystalBackgroundPillarModel", "CrystalBackgroundPillarDesc", {0, 1, 1.7f}, {1, 2, 1}},
    {"ZBWiiCrystalPlank", "CrystalBackgroundWall1Model", "CrystalBackgroundWallDesc", {0.2f, 0.2f, 1.4f}, {3.2f, 2.2f, 1}},
    {"ZBWiiDesertPillar", "DesertBackgroundPillarModel", "DesertBackgroundPillarDesc", {0, 1, 1.7f}, {1, 3, 1}},
    {"ZBWiiDesertPlank", "DesertBackgroundWall1Model", "DesertBackgroundWallDesc", {0, 0, 1.4f}, {2.7f, 1.7f, 1}},
    {"ZBWiiGreenLandPillar", "GreenlandBackgroundPillarModel", "GreenlandBackgroundPillarDesc", {0, 1, 1.7f}, {0.65f, 2, 1}},
    {"ZBWiiGreenLandPlank", "GreenlandBackgroundWall1Model", "GreenlandBackgroundWallDesc", {0, 0, 1.4f}, {1, 0.75f, 1}},
    {"ZBWiiIcePillar", "IceBackgroundPillarModel", "IceBackgroundPillarDesc", {0, 1, 1.7f}, {0.9f, 1, 1}},
    {"ZBWiiIcePlank", "IceBackgroundWall1Model", "IceBackgroundWallDesc", {0, 0, 1.4f}, {1.6f, 1.6f, 1}},
    {"ZBWiiLavaPillar", "LavaBackgroundPillarModel", "LavaBackgroundPillarDesc", {0, 1, 1.7f}, {0.9f, 1, 1}},
    {"ZBWiiLavaPlank", "LavaBackgroundWall1Model", "LavaBackgroundWallDesc", {0, 0, 1.4f}, {1, 0.75f, 1}},
    {"ZBWiiSpacePillar", "SpaceBackgroundPillarModel", "SpaceBackgroundPillarDesc", {0, 1, 1.7f}, {0.9f, 1, 1}},
    {"ZBWiiSpacePlank", "SpaceBackgroundWall1Model", "SpaceBackgroundWallDesc", {0, 0, 1.4f}, {3, 3, 1}},
    {"ZBWiiSpacePlank2", "SpaceBackgroundWall2Model", "SpaceBackgroundWallDesc", {0, 0, 1.4f}, {3.7f, 2, 1}},
    {"ZBWiiSpacePlank3", "SpaceBackgroundWall3Model", "SpaceBackgroundWallDesc", {0.2f, 0, 1.4f}, {2.3f, 2.8f, 1}},
};

// A simple model of one quad part with a Wii shader whose first stage is
// shifted by (0.25, 0.5), and a geometry whose first shape is a rectangle of
// half size (1, 0.5) at (0.2, 0.1) (a circle when round).
FSimpleModel* BuildWall(TestObjectMaker& maker, const std::string& name, bool round) {
    // The caller owns the returned reference and must release it. The mesh, shader and geometry
    // made here are released once the model has been given them.
    FSimpleModel* model = maker.Make<FSimpleModel>(name.c_str());
    FMesh* quad = BuildTestQuad(maker, (name + "Quad").c_str(), -1, -0.5f, 1, 0.5f, 0);
    FWiiShader* shader = maker.Make<FWiiShader>((name + "Shader").c_str());
    // The start offset is not zero, so a test can tell a shift relative to the stored translation
    // from one that replaces it: 0.25 lowered by 0.475 must give -0.225, not -0.475.
    shader->GetStage(0).Translation = FVector2(0.25f, 0.5f);
    shader->GetStage(0).Scale = FVector2(1, 1);
    model->AddPart(FName("WallMesh"), quad, shader);
    FGeometry* geometry = maker.Make<FGeometry>((name + "Geometry").c_str());
    if (round) {
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = 1.0f;
        geometry->AddShape(circle);
        circle->Release();
    } else {
        // The rectangle sits off centre so that tests can see that scaling changes its half size
        // and leaves its position alone.
        FGeometry::RectangleShape* rect = new FGeometry::RectangleShape();
        rect->HalfSize = FVector2(1.0f, 0.5f);
        rect->Position = FVector2(0.2f, 0.1f);
        geometry->AddShape(rect);
        rect->Release();
    }
    model->SetGeometry(geometry);
    geometry->Release();
    shader->Release();
    quad->Release();
    return model;
}

// For vectors that come out of float arithmetic; each component may be off by 1e-5.
void ExpectNear(const FVector3& got, const FVector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Puts a wall storage and a description storage into the harness's files, loads both, and only
// then lets a test spawn pieces, which look their resources up by name. Tests make a piece, let
// the player hold it, and send it steering events directly, without going through real input.
class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The maker works on this builder, so the builder is declared first and outlives it.
            StorageBuilder walls("BackgroundWall");
            TestObjectMaker maker(&walls);
            for (const PieceCase& piece : kPieces) {
                // The desert plank's first shape is round; the desert pillar is missing.
                if (std::string(piece.className) == "ZBWiiDesertPillar") continue;
                // Drops the reference BuildWall hands over. Only the desert plank gets the round
                // shape, which leads it into the case where no rectangle is found.
                BuildWall(maker, piece.model, std::string(piece.className) == "ZBWiiDesertPlank")->Release();
            }
            world.harness->files->Add(L"Parts/backgroundwall.ovs", walls.Build());
            StorageBuilder descriptions("PartDescriptions");
            std::vector<std::string> made;
            for (const PieceCase& piece : kPieces) {
                // Each description may go into the storage once. SpaceBackgroundWallDesc, for
                // example, appears in three rows but is added only for the first.
                if (std::find(made.begin(), made.end(), piece.description) != made.end()) continue;
                made.push_back(piece.description);
                descriptions.Add<ZBWiiPartDescription>(piece.description);
            }
            world.harness->files->Add(L"Parts/partdesc.ovs", descriptions.Build());
        }
        // The paths must match the ones added above. A fatal failure in SetUp keeps the test body
        // from running, so the tests can take both storages and the player for granted.
        ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/backgroundwall.ovs", 1, 0), nullptr);
        ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 1, 0), nullptr);
        player = world.Player(0);
        ASSERT_NE(player, nullptr);
    }
    // Spawns a piece at the origin without rotation and marks it visible. The checks are EXPECT
    // with a null return, since ASSERT cannot be used in a function that returns a value; callers
    // that go on to use the piece rely on it not being null. The cast is unchecked, so the name
    // has to be that of a background class.
    BG* Make(const char* className) {
        FClass* pieceClass = FClass::StaticFindClass(className);
        EXPECT_NE(pieceClass, nullptr) << className;
        if (!pieceClass) return nullptr;
        FEntity* entity = world.level->SpawnEntity(pieceClass, FName(className), nullptr, FVector3(0, 0, 0),
                                                   FQuaternion(0, 0, 0, 1), -1);
        EXPECT_NE(entity, nullptr) << className;
        if (entity) entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return static_cast<BG*>(entity);
    }
    // The player holds the piece (or lets go with null).
    void Hold(BG* piece) { player->SetPartCurrent(piece, -1); }
    // Hands the piece a steering event as if it came from the player's user. The piece acts on it
    // only while that player holds it, so call Hold first. The code stays in force after the call,
    // and later ticks may repeat the step until STEER_NONE is sent.
    void Steer(BG* piece, int32_t code) {
        FInputMap::EventArgs args{};
        args.Name = FName("Steer");
        args.EventName = FName("Steer");
        args.User = player->GetUser();
        args.IntValue = code;
        piece->EventSteer(nullptr, &args);
    }
    // Width first, then height, in tenths: a new piece at 1.0 x 1.0 reads {10, 10}.
    static std::vector<uint32_t> Steps(const BG* piece) { return {piece->GetScaleX(), piece->GetScaleY()}; }
    // The rectangle of this piece's model instance, not the one stored in the model. The casts are
    // unchecked, so this must not be used on the desert pillar, which has no instance, or on the
    // desert plank, whose first shape is a circle.
    static const FGeometry::RectangleShape* OwnRect(BG* piece) {
        auto* instance = static_cast<FSimpleModelInstance*>(piece->GetModelInstance());
        return static_cast<const FGeometry::RectangleShape*>(instance->GetGeometry()->GetShape(0));
    }
    // The transform of the model's only part. For an unrotated piece m[0][0] is the shown width
    // factor and m[1][1] the height factor.
    static FMatrix4 PartTransform(BG* piece) {
        auto* instance = static_cast<FSimpleModelInstance*>(piece->GetModelInstance());
        return static_cast<FSimpleModelInstance::SimplePart*>(instance->GetPart(0, 0))->GetTransform();
    }

    // Declared before the player pointer, which refers to an object of this world and is not owned
    // by the fixture.
    PlayWorld world;
    ZBWiiUserData* player = nullptr;
};

TEST_F(BackgroundTest, EveryPieceLoadsItsModelAndDescriptionAndStartsAtOneByOne) {
    for (const PieceCase& c : kPieces) {
        SCOPED_TRACE(c.className);
        FClass* pieceClass = FClass::StaticFindClass(c.className);
        ASSERT_NE(pieceClass, nullptr);
        EXPECT_EQ(pieceClass->GetSuperClass(), ZBWiiBackground::StaticGetClass());
        // The class itself is still checked above; its missing model has a test of its own at the
        // end.
        if (std::string(c.className) == "ZBWiiDesertPillar") continue;
        BG* piece = Make(c.className);
        ASSERT_NE(piece, nullptr);
        ASSERT_NE(piece->GetModel(), nullptr);
        EXPECT_STREQ(static_cast<const char*>(piece->GetModel()->GetName()), c.model);
        ASSERT_NE(piece->GetDescription(), nullptr);
        EXPECT_STREQ(static_cast<const char*>(piece->GetDescription()->GetName()), c.description);
        ASSERT_NE(piece->GetModelInstance(), nullptr);
        ASSERT_NE(piece->GetShaderInstance(), nullptr);
        // The piece must hold the very shader instance its part uses, or the texture changes made
        // through it would not show.
        EXPECT_EQ(piece->GetModelInstance()->GetPart(0, 0)->GetShaderInstance(), piece->GetShaderInstance());
        EXPECT_EQ(piece->GetSize().x, 1.0f);
        EXPECT_EQ(piece->GetSize().y, 1.0f);
        EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{10, 10}));
        // Comparing the masked value with the mask asks for all three bits; a plain non-zero test
        // would pass with just one of them.
        EXPECT_EQ(piece->GetEntityFlags() & 0x380u, 0x380u);
        // Neither drawn nor ticked until a mode says so.
        EXPECT_EQ(piece->GetEntityFlags() & 0x300000u, 0u);
        ExpectNear(piece->GetHighlight().Offset, c.centre);
        ExpectNear(piece->GetHighlight().Scale, c.size);
        // A piece has no settings.
        piece->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
        // The value 3 offered just before must leave no trace.
        EXPECT_EQ(piece->GetCustomizeValue(FName("Color")), 0);
    }
    // The space pillar never turns.
    BG* upright = Make("ZBWiiSpacePillar");
    // After the turn the rotation must still be the identity it was spawned with: z is 0 and w is
    // 1.
    upright->RotateTo(1.0f);
    EXPECT_EQ(upright->GetRotation().z, 0.0f);
    EXPECT_EQ(upright->GetRotation().w, 1.0f);
}

TEST_F(BackgroundTest, EachKindShowsItsSizeOnModelTextureBoxAndItsOwnCollisionRectangle) {
    // Two planks of one class share a model. Only the first is stepped, so the second shows
    // whether a change has leaked into shared data.
    BG* lava = Make("ZBWiiLavaPlank");
    BG* other = Make("ZBWiiLavaPlank");
    Hold(lava);
    // Ten steps right: width 2.0, texture u lowered by 0.475, half width doubled.
    for (int i = 0; i < 10; i++) Steer(lava, BG::STEER_RIGHT);
    // Each step adds 0.1, so ten of them take the width from 1.0 to 2.0. The texture offset moves
    // 0.475 per unit of width, here from 0.25 to -0.225.
    EXPECT_FLOAT_EQ(lava->GetSize().x, 2.0f);
    EXPECT_NEAR(lava->GetShaderInstance()->GetTranslation(0).x, 0.25f - 0.475f, 1e-5f);
    EXPECT_NEAR(lava->GetShaderInstance()->GetScale(0).x, 2.0f, 1e-5f);
    EXPECT_EQ(lava->GetShaderInstance()->GetScale(0).y, 1.0f);
    EXPECT_FLOAT_EQ(OwnRect(lava)->HalfSize.x, 2.0f);
    EXPECT_FLOAT_EQ(OwnRect(lava)->HalfSize.y, 0.5f);
    EXPECT_NEAR(OwnRect(lava)->Position.x, 0.2f, 1e-6f);
    EXPECT_NEAR(OwnRect(lava)->Position.y, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(PartTransform(lava).m[0][0], 2.0f);
    // The box is the size at 1 x 1 multiplied by the piece's size: 1 x 2.0 wide, and still 0.75
    // high because the height has not been stepped.
    ExpectNear(lava->GetHighlight().Scale, FVector3(2.0f, 0.75f, 1.0f));
    // The other plank and the model keep their own sizes.
    EXPECT_FLOAT_EQ(OwnRect(other)->HalfSize.x, 1.0f);
    // Looks past the instance at the geometry in the loaded model, which every later lava plank
    // starts from.
    auto* stored = static_cast<const FGeometry::RectangleShape*>(
        static_cast<FSimpleModel*>(lava->GetModel())->GetGeometry()->GetShape(0));
    EXPECT_FLOAT_EQ(stored->HalfSize.x, 1.0f);
    // Back to 1.0: the half width exactly, the texture up to rounding.
    for (int i = 0; i < 10; i++) Steer(lava, BG::STEER_LEFT);
    // Compared exactly, so that any rounding error gathered over the twenty steps fails here. The
    // texture offset gets a tolerance instead.
    EXPECT_EQ(OwnRect(lava)->HalfSize.x, 1.0f);
    EXPECT_NEAR(lava->GetShaderInstance()->GetTranslation(0).x, 0.25f, 1e-5f);
    // Height: the lava plank shows it, texture v sliding by 0.4 per unit.
    Steer(lava, BG::STEER_UP);
    // One step up makes the height 1.1: the half height becomes 0.5 x 1.1 = 0.55 and the texture
    // offset 0.5 - 0.4 x 0.1 = 0.46.
    EXPECT_FLOAT_EQ(OwnRect(lava)->HalfSize.y, 0.55f);
    EXPECT_NEAR(lava->GetShaderInstance()->GetTranslation(0).y, 0.5f - 0.04f, 1e-5f);

    // What one step from 1.0 x 1.0 must show for a class.
    struct Case {
        const char* className;
        int32_t code;
        FVector2 texture;     // stage 0 scale after one step
        float modelX, modelY; // the part transform's scale
        FVector3 box;         // highlight size
        float shiftU;         // texture translation u after the step
    };
    // For the ice plank a step right gives a box of 1.6 x 1.1 = 1.76 and an offset lowered by
    // 0.475 x 0.1 = 0.0475. The two pillars stepped up differ only in texture: the Caribbean one
    // stretches u, the ice one v. The last three rows show nothing at all.
    const Case cases[] = {
        // By width: a step up changes only the recorded height.
        {"ZBWiiCaribbeanPlank", BG::STEER_UP, {1, 1}, 1, 1, {1, 0.8f, 1}, 0.25f},
        {"ZBWiiCaribbeanPlank", BG::STEER_RIGHT, {1.1f, 1}, 1.1f, 1, {1.1f, 0.8f, 1}, 0.25f},
        {"ZBWiiIcePlank", BG::STEER_RIGHT, {1.1f, 1}, 1.1f, 1, {1.76f, 1.6f, 1}, 0.25f - 0.0475f},
        {"ZBWiiCaribbeanPillar", BG::STEER_UP, {1.1f, 1}, 1, 1.1f, {0.9f, 1.1f, 1}, 0.25f},
        {"ZBWiiIcePillar", BG::STEER_UP, {1, 1.1f}, 1, 1.1f, {0.9f, 1.1f, 1}, 0.25f},
        {"ZBWiiSpacePillar", BG::STEER_RIGHT, {1, 1}, 1, 1, {0.9f, 1, 1}, 0.25f},
        {"ZBWiiCrystalPlank", BG::STEER_RIGHT, {1, 1}, 1, 1, {3.2f, 2.2f, 1}, 0.25f},
        {"ZBWiiGreenLandPillar", BG::STEER_UP, {1, 1}, 1, 1, {0.65f, 2, 1}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        BG* piece = Make(c.className);
        Hold(piece);
        // One step in either direction takes one of the two counts from 10 to 11, so the sum
        // checked at the end of the loop is 21 for every row.
        Steer(piece, c.code);
        EXPECT_NEAR(piece->GetShaderInstance()->GetScale(0).x, c.texture.x, 1e-5f);
        EXPECT_NEAR(piece->GetShaderInstance()->GetScale(0).y, c.texture.y, 1e-5f);
        EXPECT_NEAR(piece->GetShaderInstance()->GetTranslation(0).x, c.shiftU, 1e-5f);
        EXPECT_NEAR(PartTransform(piece).m[0][0], c.modelX, 1e-5f);
        EXPECT_NEAR(PartTransform(piece).m[1][1], c.modelY, 1e-5f);
        EXPECT_NEAR(piece->GetHighlight().Scale.x, c.box.x, 1e-5f);
        EXPECT_NEAR(piece->GetHighlight().Scale.y, c.box.y, 1e-5f);
        // The step is recorded whatever shows.
        EXPECT_EQ(piece->GetScaleX() + piece->GetScaleY(), 21u);
    }
}

TEST_F(BackgroundTest, SteppingClampsAndRepeatsWhileTheDirectionIsHeldInTheEditor) {
    // The crystal plank shows none of its size, so this test watches the recorded steps alone.
    BG* piece = Make("ZBWiiCrystalPlank");
    // Another player's piece, or nobody's: ignored.
    Steer(piece, BG::STEER_RIGHT);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{10, 10}));
    Hold(piece);
    // Starting at 10, 39 steps reach 49, one short of the upper width limit. The next two show
    // that 50 is reached and not passed.
    for (int i = 0; i < 39; i++) Steer(piece, BG::STEER_RIGHT);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{49, 10}));
    Steer(piece, BG::STEER_RIGHT);
    Steer(piece, BG::STEER_RIGHT);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{50, 10}));
    // The third step down has no effect, as 8 is the lower limit. Sixty steps up from there would
    // make 68 but stop at 60, so height has a higher ceiling than width.
    for (int i = 0; i < 3; i++) Steer(piece, BG::STEER_DOWN);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{50, 8}));
    for (int i = 0; i < 60; i++) Steer(piece, BG::STEER_UP);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{50, 60}));
    // Two directions at once change nothing.
    Steer(piece, 4500);
    EXPECT_EQ(Steps(piece), (std::vector<uint32_t>{50, 60}));

    // Held left from 2.0: 1.9 at once, 1.8 on the first tick at which the
    // timer has reached 0.625 s, then one step per 0.125 s down to 0.8.
    piece->ScaleTo(FVector2(2.0f, 1.0f));
    // The size set just before counts as 20 steps, and the event itself makes the first step
    // without waiting for a tick.
    Steer(piece, BG::STEER_LEFT);
    EXPECT_EQ(piece->GetScaleX(), 19u);
    // A sixteenth of a second is exact in binary, so ten ticks add up to exactly 0.625 and the
    // tick count below does not depend on rounding.
    const float dt = 0.0625f;
    int ticks = 0;
    // The bound of 100 makes a missing repetition fail the test instead of hanging it.
    while (piece->GetScaleX() == 19u && ticks < 100) {
        piece->Tick(dt, nullptr, 0);
        ticks++;
    }
    // Ten ticks bring the timer to 0.625 s; the eleventh steps.
    EXPECT_EQ(ticks, 11);
    EXPECT_EQ(piece->GetScaleX(), 18u);
    // Two ticks make 0.125 s, one repeat interval, so exactly one step follows.
    for (int i = 0; i < 2; i++) piece->Tick(dt, nullptr, 0);
    EXPECT_EQ(piece->GetScaleX(), 17u);
    // Sixty ticks last 3.75 s, time for 30 steps. Only nine are needed to get from 17 to 8, so the
    // rest show that repetition respects the lower limit too.
    for (int i = 0; i < 60; i++) piece->Tick(dt, nullptr, 0);
    EXPECT_EQ(piece->GetScaleX(), 8u);
    // Released: no more steps.
    piece->ScaleTo(FVector2(2.0f, 1.0f));
    Steer(piece, BG::STEER_RIGHT);
    Steer(piece, BG::STEER_NONE);
    // Thirty ticks are 1.875 s, well beyond the first delay of 0.625 s, so a repetition that had
    // survived the release would show. The count stays at the 21 reached by the immediate step.
    for (int i = 0; i < 30; i++) piece->Tick(dt, nullptr, 0);
    EXPECT_EQ(piece->GetScaleX(), 21u);
    // Let go of: the repetition ends on the next tick.
    Steer(piece, BG::STEER_RIGHT);
    // The direction is still held when the player lets go. Letting go sends the piece no steering
    // event, so it is the tick that has to notice and clear the code.
    Hold(nullptr);
    piece->Tick(dt, nullptr, 0);
    EXPECT_EQ(piece->GetSteerCode(), BG::STEER_NONE);
    // While the level runs a step comes at once but never repeats.
    Hold(piece);
    // The width is 22 by now, from the step made just before the piece was let go. One more
    // immediate step gives 23, and the 30 ticks must add nothing.
    world.level->EnableEditor(0);
    Steer(piece, BG::STEER_RIGHT);
    for (int i = 0; i < 30; i++) piece->Tick(dt, nullptr, 0);
    EXPECT_EQ(piece->GetScaleX(), 23u);
    world.level->EnableEditor(1);
}

TEST_F(BackgroundTest, TheHeldPieceTurnsWithThePointerAlsoWhileItsResourcesLoad) {
    BG* piece = Make("ZBWiiCaribbeanPlank");
    Hold(piece);
    // Raised by hand to put the piece in the state of one whose resources are still loading; the
    // pointer event must work regardless.
    piece->SetFlags(piece->GetFlags() | FObject::FLAG_JOB_PENDING);
    FInputMap::EventArgs args{};
    args.Name = FName("IMMPointerRotation");
    args.EventName = FName("CursorChange");
    args.User = player->GetUser();
    // The third component carries the turn. With 0.5 the piece aims for 1.0 before snapping.
    args.Vector[2] = 0.5f;
    piece->EventCursorChange(nullptr, &args);
    // Twice the pointer's turn, snapped to the plank's rotation grid.
    EXPECT_NE(piece->GetRotationStep(), 0u);
    EXPECT_NE(piece->GetRotation().z, 0.0f);
    // Nobody else's pointer turns it.
    Hold(nullptr);
    // The next event turns the other way and by a different amount, so accepting it would change
    // the step saved here.
    const uint32_t step = piece->GetRotationStep();
    args.Vector[2] = -1.0f;
    piece->EventCursorChange(nullptr, &args);
    EXPECT_EQ(piece->GetRotationStep(), step);
    piece->SetFlags(piece->GetFlags() & ~uint32_t(FObject::FLAG_JOB_PENDING));
}

TEST_F(BackgroundTest, TheRecordCarriesRotationAndStepsInBothOrdersWithinOneToSixHundred) {
    BG* piece = Make("ZBWiiCaribbeanPlank");
    BG* copy = Make("ZBWiiCaribbeanPlank");
    // The steps set on the writing piece, and those the reading piece must end up with.
    struct Case {
        uint32_t width, height, readWidth, readHeight;
    };
    // The first row sits on both reading limits and must pass unchanged. The last two lie outside:
    // 0 is raised to 1, while 601 and 65535 are lowered to 600. These limits are much wider than
    // the 8 to 50 and 8 to 60 that apply to stepping.
    const Case cases[] = {{1, 600, 1, 600}, {3, 70, 3, 70}, {10, 10, 10, 10}, {0, 65535, 1, 600}, {601, 0, 600, 1}};
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (big ? " big" : " little"));
            // Takes the steps as given. Widths 0 and 601 still appear in the written bytes, so the
            // clamping happens on reading, not here.
            piece->ScaleToGrid(c.width, c.height);
            piece->ScaleTo(FVector2(piece->GetSize().x, piece->GetSize().y));
            piece->RotateToGrid(3);
            std::vector<uint8_t> bytes = RecordBytes(piece, big);
            ASSERT_EQ(bytes.size(), 10u);
            // The width fills bytes 6 and 7, and this is the index of its low byte: first in
            // little endian, second in big endian. For 601, which is 0x259, the byte there is
            // 0x59.
            const size_t w = big ? 7 : 6;
            EXPECT_EQ(bytes[w], uint8_t(c.width & 0xFF));
            ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
            EXPECT_EQ(copy->GetRotationStep(), 3u);
            EXPECT_EQ(Steps(copy), (std::vector<uint32_t>{c.readWidth, c.readHeight}));
            // The tolerance is wider than elsewhere because sizes go up to 60.0, where floats are
            // coarser.
            EXPECT_NEAR(copy->GetSize().x, 0.1f * float(c.readWidth), 1e-4f);
        }
    }
    // Read at 0.3 x 7.0: a step left gives 0.8, a step up 6.0.
    copy->ScaleToGrid(3, 70);
    copy->ScaleTo(FVector2(0.3f, 7.0f));
    Hold(copy);
    // A step from outside the stepping range lands on the nearest limit, whatever its direction: 3
    // minus 1 is raised to 8, and 70 plus 1 is lowered to 60.
    Steer(copy, BG::STEER_LEFT);
    Steer(copy, BG::STEER_UP);
    EXPECT_EQ(Steps(copy), (std::vector<uint32_t>{8, 60}));
    // A record cut short changes nothing.
    std::vector<uint8_t> cut = RecordBytes(piece, false);
    // Eight of the ten bytes keep the whole width and lose the height. The writing piece was last
    // set to a width of 601, so a reader that applied fields as they came would leave a width of
    // 60.0 instead of 1.2.
    cut.resize(8);
    copy->ScaleToGrid(12, 12);
    ReadRecordBytes(copy, cut, false);
    EXPECT_EQ(Steps(copy).size(), 2u);
    EXPECT_NEAR(copy->GetSize().x, 1.2f, 1e-5f);
}

TEST_F(BackgroundTest, PiecesWithMissingOrMalformedResourcesBuildWhatTheyCanAndSaySo) {
    // No model: nothing built, one line, and stepping still records.
    BG* pillar = Make("ZBWiiDesertPillar");
    // Without a model there is neither a model instance nor a shader instance, so stepping has to
    // work with both null.
    EXPECT_EQ(pillar->GetModelInstance(), nullptr);
    EXPECT_EQ(pillar->GetShaderInstance(), nullptr);
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_ERROR, L"DesertBackgroundPillarModel did not load"), 1);
    Hold(pillar);
    Steer(pillar, BG::STEER_UP);
    EXPECT_EQ(Steps(pillar), (std::vector<uint32_t>{10, 11}));
    // A round first shape: the plank keeps the model's geometry unscaled.
    BG* plank = Make("ZBWiiDesertPlank");
    // Unlike a missing model, an unsuitable shape does not stop the instance from being built; it
    // costs one line in the log.
    ASSERT_NE(plank->GetModelInstance(), nullptr);
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_ERROR, L"no rectangle"), 1);
    Hold(plank);
    Steer(plank, BG::STEER_RIGHT);
    // Compares pointers: the instance uses the model's own geometry, not a copy. That geometry is
    // shared with the model, so the step right must not scale it.
    EXPECT_EQ(static_cast<FSimpleModelInstance*>(plank->GetModelInstance())->GetGeometry(),
              static_cast<FSimpleModel*>(plank->GetModel())->GetGeometry());
}

}  // namespace zbwiibackgroundtest
