// The theme base and the two plain rooms on the play world, with the
// storages they load built in code: building through the game's theme
// load, the signpost's turns and digits, the bird's flight and helmet,
// picking, the gimmick record, and the rooms' level values.
#include "game/themes/zbwiitheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/system/textdevice.h"
#include "engine/ui/uicontext.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/themes/zbwiiconstructionroom.h"
#include "game/tutorials/zbwiihelpmodebox.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/userdouble.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiithemetest {

constexpr float kPi = 3.1415927f;
// At this step 18 ticks make 0.3 s and 120 ticks make 2 s, the two spans the frame counts below
// are built on.
constexpr float kStep = 1.0f / 60.0f;

// The offset lands in the fourth column, so tests read a bone's height as m[1][3].
FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// A skeletal model of bones "Root" and "Turn" (bone 1, one unit up) with
// the parts named, each a quad drawn by its bind pose (the first a wide
// board every pointer at the origin meets), and the tags.
FSkeletalModel* BuildSkeletal(TestObjectMaker& maker, const std::string& name, const std::vector<std::string>& parts,
                              const std::vector<std::string>& tags) {
    // The caller gets the reference made here and has to release it, as MakeWorld does right after
    // building.
    FSkeleton* skeleton = maker.Make<FSkeleton>((name + "Skeleton").c_str());
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Turn"), FName("Root"));
    skeleton->GetBone(1)->SetTransform(Translation(0, 1, 0));
    // AddBone creates the bones itself, not through the maker, so they are handed over one by one
    // here.
    for (int i = 0; i < skeleton->GetBoneCount(); i++) maker.Adopt(skeleton->GetBone(i));
    FSkeletalModel* model = maker.Make<FSkeletalModel>(name.c_str());
    model->SetSkeleton(skeleton);
    FShader* shader = maker.Make<FShader>((name + "Shader").c_str());
    for (size_t i = 0; i < parts.size(); i++) {
        // The first quad spans x -3 to 3 and y 0 to 6, so a ray at x 0, y 1 hits it and one at 40,
        // 40 misses. The others are 0.2 wide and lie within the first one's outline.
        const float half = i == 0 ? 3.0f : 0.1f;
        FMesh* mesh = BuildTestQuad(maker, (name + parts[i] + "Quad").c_str(), -half, 0.0f, half, 2.0f * half, 0.0f);
        auto* part = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, model->AddPart(FName(parts[i].c_str()), mesh, shader)));
        // One matrix for each bone, in bone order. Bone 1 rests one unit up, so its inverse moves
        // one unit down; at rest the two cancel and the quad stays where it was built.
        part->InverseBindMatrices.PushBack(FMatrix4::IDENTITY);
        part->InverseBindMatrices.PushBack(Translation(0, -1, 0));
        mesh->Release();
    }
    // Tags hang on bone 1, half a unit above it: at rest that is height 1 + 0.5 = 1.5, the bird's
    // expected seat.
    for (const std::string& tag : tags) model->AddTag(1, FName(tag.c_str()), Translation(0, 0.5f, 0));
    shader->Release();
    skeleton->Release();
    return model;
}

// A flight of two seconds: bone 1 rises by one unit and comes back.
FSkeletalAnimation* BuildFlight(TestObjectMaker& maker) {
    FSkeletalAnimation* flight = maker.Make<FSkeletalAnimation>("BirdAnimation");
    flight->Duration = 2.0f;
    // Both tracks share these three times. The root holds still, so any change of height comes
    // from bone 1, which stands at 1, 2 and 1.
    const float times[3] = {0.0f, 1.0f, 2.0f};
    const FMatrix4 root[3] = {FMatrix4::IDENTITY, FMatrix4::IDENTITY, FMatrix4::IDENTITY};
    const FMatrix4 turn[3] = {Translation(0, 1, 0), Translation(0, 2, 0), Translation(0, 1, 0)};
    flight->SetTrack(0, 3, times, root);
    flight->SetTrack(1, 3, times, turn);
    return flight;
}

// The same names build the bird's parts and look them up in HelmetShown, so a helmet's index means
// the same part in both places.
const char* const kHelmets[3] = {"BirdHelmBlackMesh", "BirdHelmWhiteMesh", "BirdHelmGlassMesh"};

// A play mode whose run time the suite sets.
class ClockedPlayMode : public TestPlayMode {
public:
    void SetLevelTime(float seconds) { m_LevelTime = seconds; }
};

// A theme as the themes 0 to 6 will be: the base with the game's job, the
// construction room's signpost, its completion.
class TestThemeDouble : public ZBWiiTheme {
public:
    // The class system constructs the double without arguments, so it takes the job from the
    // game's static getter. The signpost request goes in before the callback, and both are skipped
    // when there is no job.
    TestThemeDouble() : ZBWiiTheme(ZBWiiGame::StaticGetThemeJob()) {
        if (FObjectLoader::Job* job = ZBWiiGame::StaticGetThemeJob()) {
            job->LoadResource("ConstructionRoom", "ConstructionRoomSignModel", GetSignModelSlot());
            job->AddCallback(this, static_cast<HANDLER>(&TestThemeDouble::EventJobDone));
        }
    }
    // Adds nothing to the base's completion; it gives the callback a handler of this class to
    // point at.
    void EventJobDone(FObject* sender, void* arguments) override { ZBWiiTheme::EventJobDone(sender, arguments); }
};
// Builds the double in memory that the caller already owns. That block must hold
// sizeof(TestThemeDouble) bytes, the size RegisterDouble passes along with this function.
void ConstructDouble(void* memory) { ::new (memory) TestThemeDouble(); }

// Compares channel by channel, so a failure tells which one differs.
void ExpectColor(const FVector4& got, const FVector4& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
    EXPECT_FLOAT_EQ(got.w, want.w);
}

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { MakeWorld(true); }
    // Puts both storages in place before any theme is loaded, then spawns the info entity and
    // swaps in the clocked mode. Without the bird, its storage is still written and loaded, only
    // with nothing in it, so a theme meets a missing object rather than a missing file.
    void MakeWorld(bool bird) {
        world = new PlayWorld();
        {
            StorageBuilder birds("Bird");
            if (bird) {
                TestObjectMaker maker(&birds);
                // The body comes first and so gets the wide quad; the helmets get the small ones.
                std::vector<std::string> parts = {"BirdBodyMesh"};
                for (const char* helmet : kHelmets) parts.push_back(helmet);
                BuildSkeletal(maker, "BirdModel", parts, {})->Release();
                BuildFlight(maker)->Release();
            }
            world->harness->files->Add(L"Parts/bird.ovs", birds.Build());
            StorageBuilder room("ConstructionRoom");
            TestObjectMaker maker(&room);
            maker.Make<FSimpleModel>("ConstructionRoomModel")->Release();
            // The part names carry the digits 1 to 4, while the theme's digit shaders count from
            // 0. The "Bird" tag is where the bird gets its seat.
            BuildSkeletal(maker, "ConstructionRoomSignModel",
                          {"SignBoardMesh", "SignNumber1Mesh", "SignNumber2Mesh", "SignNumber3Mesh", "SignNumber4Mesh"},
                          {"Bird"})
                ->Release();
            world->harness->files->Add(L"Themes/constructionroom.ovs", room.Build());
        }
        ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/bird.ovs", 1, 0), nullptr);
        ASSERT_NE(FStorage::StaticLoadStorage(L"Themes/constructionroom.ovs", 1, 0), nullptr);
        FEntity* made = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                  FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        // The tests read the theme number, the environment and the directional light from this
        // entity after a load.
        info = static_cast<VURorAvuveDezi*>(made);
        // The mode is constructed in place by hand, because the suite needs its own subclass to
        // set the run time. It replaces the world's mode until TearDown puts that one back.
        clocked = static_cast<ClockedPlayMode*>(
            ::new (ZBWiiPlayMode::operator new(0, world->game, FName::NONE, FName::NONE, 0)) ClockedPlayMode());
        clocked->Init(world->game, 0);
        world->game->InstallCurrentMode(clocked);
        // With this set the tests place the cursor in the board's own units: (0, 1) lies on it,
        // (40, 40) far beside it.
        TestPlayMode::DirectPointer() = true;
    }
    void TearDown() override {
        // The world's own mode goes back in first, so the game no longer uses the clocked one when
        // it exits and is released. The world goes last, as the mode was initialised with its
        // game.
        world->game->InstallCurrentMode(world->mode);
        clocked->Exit();
        clocked->Release();
        delete world;
    }
    // Registers the double under a theme class's name.
    FClass* RegisterDouble(const char* className) {
        // Size and construct function belong together. The base class matters too: Theme() finds
        // the double by its kind, not by its name.
        return RegisterScreenDoubleClass(className, int32_t(sizeof(TestThemeDouble)), &ConstructDouble,
                                         ZBWiiTheme::StaticGetClass());
    }
    ZBWiiTheme* Theme() const {
        for (int i = 0; i < world->level->GetEntityCount(); i++) {
            FEntity* entity = world->level->GetEntity(i);
            // A replaced theme can still be listed with its destroyed flag set, and a slot can be
            // null. Skipping both makes this return the new theme after a second load.
            if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
                entity->IsKindOf(ZBWiiTheme::StaticGetClass())) {
                return static_cast<ZBWiiTheme*>(entity);
            }
        }
        return nullptr;
    }
    ZBWiiTheme* Load(int theme) {
        // The lookup follows at once, so the tests rely on the load being complete when LoadTheme
        // returns. The result is null if the level holds no live theme.
        world->game->LoadTheme(theme);
        return Theme();
    }
    void Frame(ZBWiiTheme* theme, float dt = kStep) {
        // Tick comes first so that the drawing shows the time just advanced. The frame number
        // rises with each call and carries on across themes, so no two drawings in a test share
        // one.
        theme->Tick(dt, nullptr, 0);
        theme->PreDraw(++frame);
    }
    // The angle about Y bone 1 carries beyond its rest.
    static float SignAngle(const ZBWiiTheme* theme) {
        const FMatrix4 m = theme->GetSignInstance()->GetSkeleton()->GetBone(1)->GetTransform();
        // Bone 1 rests without rotation, so its angle is already the turn beyond rest. The result
        // lies between -pi and pi and a half turn may come out with either sign, which is why
        // callers take the absolute value.
        return std::atan2(-m.m[0][2], m.m[0][0]);
    }
    // The glyph slot shown by each digit.
    static std::vector<int> Glyphs(const ZBWiiTheme* theme) {
        std::vector<int> glyphs;
        for (int i = 0; i < ZBWiiTheme::DIGIT_COUNT; i++) {
            const FWiiShaderInstance* digit = theme->GetDigitShader(i);
            // A digit is chosen by sliding the texture by whole glyph heights. Dividing by the
            // height gives the slot, and rounding removes float error; -1 marks a digit without a
            // shader.
            glyphs.push_back(digit ? int(std::lround(digit->GetTranslation(0).y / ZBWiiTheme::GLYPH_HEIGHT)) : -1);
        }
        return glyphs;
    }
    static bool HelmetShown(const ZBWiiTheme* theme, int helmet) {
        // The index comes from the model, but the visible flag is read from the instance, which
        // holds the state of this one bird. The theme must have a bird.
        const int index = theme->GetBirdModel()->FindPart(0, FName(kHelmets[helmet]));
        return (theme->GetBirdInstance()->GetPart(0, index)->GetPartFlags() & FModel::PART_VISIBLE) != 0;
    }

    PlayWorld* world = nullptr;
    VURorAvuveDezi* info = nullptr;
    ClockedPlayMode* clocked = nullptr;
    unsigned long long frame = 0;
};

// Checks what a finished load leaves behind: the parts, their wiring, the level values, and the
// removal of the old entities at the next load.
TEST_F(ThemeTest, TheRoomBuildsItsSignpostDigitsAndBirdAndSetsItsLevelValues) {
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetClass(), ZBWiiConstructionRoom::StaticGetClass());
    const uint32_t flags = room->GetEntityFlags();
    EXPECT_EQ(flags & 0x380u, 0x380u);          // ticked in every level state
    EXPECT_EQ(flags & 0x300000u, 0x300000u);    // drawn and ticked by the level
    EXPECT_EQ(flags & 0x401u, 0x401u);          // "Static", ticked under its own lock
    ASSERT_NE(room->GetModel(), nullptr);
    ASSERT_NE(room->GetSignInstance(), nullptr);
    ASSERT_NE(room->GetBirdInstance(), nullptr);
    // The instance poses a skeleton of its own, so turning the post leaves the shared model at
    // rest.
    EXPECT_NE(room->GetSignInstance()->GetSkeleton(), room->GetSignModel()->GetSkeleton());
    EXPECT_EQ(room->GetBirdTag(), room->GetSignModel()->FindTag(FName("Bird")));
    EXPECT_GE(room->GetBirdTag(), 0);
    EXPECT_FLOAT_EQ(room->GetSignBoneRest().m[1][3], 1.0f);
    // Each digit part draws through its own instance.
    for (int i = 0; i < ZBWiiTheme::DIGIT_COUNT; i++) {
        const int part = room->GetSignModel()->FindPart(0, FName(("SignNumber" + std::to_string(i + 1) + "Mesh").c_str()));
        ASSERT_GE(part, 0);
        EXPECT_EQ(room->GetSignInstance()->GetPart(0, part)->GetShaderInstance(), room->GetDigitShader(i)) << i;
    }
    // The signpost and the bird are entities of the level carrying them.
    ASSERT_NE(room->GetSignEntity(), nullptr);
    ASSERT_NE(room->GetBirdEntity(), nullptr);
    EXPECT_EQ(room->GetSignEntity()->GetModelInstance(), room->GetSignInstance());
    EXPECT_EQ(room->GetBirdEntity()->GetModel(), room->GetBirdModel());
    // The room's bird goes bareheaded; the helmets belong to the crystal and space themes.
    for (int helmet = 0; helmet < 3; helmet++) EXPECT_FALSE(HelmetShown(room, helmet)) << helmet;

    EXPECT_EQ(info->GetTheme(), 7u);
    const FEnvironment* environment = info->GetEnvironment();
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetFogStart(), 1000.0f);
    EXPECT_EQ(environment->GetFogEnd(), 4000.0f);
    ExpectColor(environment->GetFogColor(), FVector4(0.5f, 0.8f, 1.0f, 1.0f));
    ExpectColor(environment->GetAmbientLight(), FVector4(0.5f, 0.5f, 0.5f, 1.0f));
    ASSERT_NE(info->GetDirectionalLight(), nullptr);
    ExpectColor(info->GetDirectionalLight()->GetColor(), FVector4(1.0f, 1.0f, 1.0f, 1.0f));

    // A new theme takes the old one's entities out of the level with it.
    ZBWiiEntity* oldSign = room->GetSignEntity();
    // The extra reference keeps the old signpost readable after the level lets go of it, so its
    // destroyed flag can still be checked.
    oldSign->AddRef();
    ZBWiiTheme* next = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, room);
    EXPECT_NE(oldSign->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
    oldSign->Release();
}

// A missing model must not stop the theme from loading: the entity, its flags and the level values
// are there all the same.
TEST_F(ThemeTest, TheHelpRoomAsksForItsBoxAloneAndIsShownEvenWithoutIt) {
    // "UI" of the play world has no "TestBoxModel".
    ZBWiiTheme* box = Load(ZBWiiHelpModeBox::THEME);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetClass(), ZBWiiHelpModeBox::StaticGetClass());
    EXPECT_EQ(box->GetModel(), nullptr);
    EXPECT_EQ(box->GetBirdModel(), nullptr);
    EXPECT_EQ(box->GetSignEntity(), nullptr);
    EXPECT_EQ(box->GetBirdEntity(), nullptr);
    EXPECT_EQ(box->GetEntityFlags() & 0x300380u, 0x300380u);
    EXPECT_EQ(info->GetTheme(), 8u);
    EXPECT_EQ(info->GetEnvironment()->GetFogStart(), 1000.0f);
    EXPECT_EQ(info->GetEnvironment()->GetFogEnd(), 2000.0f);
    ExpectColor(info->GetDirectionalLight()->GetColor(), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    // Ticked and drawn without anything to show, and nothing to pick.
    for (int i = 0; i < 30; i++) Frame(box);
    // 0 means a theme was asked and nothing was hit; the mode's -1, for no theme asked, is covered
    // by the picking test.
    EXPECT_EQ(box->PickThemePart(FRay(FVector3(0, 1, -10), FVector3(0, 0, 1)), 0), 0);
}

// Follows the turn tick by tick. A turn takes 18 ticks, and a change of level state during one is
// taken up only when it has ended.
TEST_F(ThemeTest, TheSignpostTurnsOnStartAndStopAndAlwaysEndsOnTheFaceOfTheLevelState) {
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 1);
    EXPECT_EQ(room->IsSwinging(), 0);
    EXPECT_NEAR(SignAngle(room), 0.0f, 1e-5f);

    // The run starts: half way the quarter turn, then the whole half turn in
    // the first drawing after the 18th tick (0.3 s).
    world->level->EnableEditor(0);
    // The target side flips at the start of the turn, not at its end, and the same start sends the
    // bird off.
    Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 0);
    EXPECT_EQ(room->IsSwinging(), 1);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_FLYING);
    // Nine ticks are 0.15 s, half of the 0.3 s turn, so the post stands at a quarter turn.
    for (int i = 2; i <= 9; i++) Frame(room);
    EXPECT_NEAR(std::fabs(SignAngle(room)), kPi / 2.0f, 1e-3f);
    for (int i = 10; i <= 17; i++) Frame(room);
    EXPECT_EQ(room->IsSwinging(), 1);
    Frame(room);
    EXPECT_EQ(room->IsSwinging(), 0);
    EXPECT_NEAR(std::fabs(SignAngle(room)), kPi, 1e-3f);

    // Stopped and started again within the turn: the second turn waits for
    // the first, so the post ends on the running face.
    world->level->EnableEditor(1);
    Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 1);
    world->level->EnableEditor(0);
    // Six ticks into the turn back, the new start has not been taken up yet, so the side is still
    // the editing one.
    for (int i = 0; i < 5; i++) Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 1);
    // The turn under way and the one waiting need about 36 ticks together; 46 have passed by the
    // end of this loop.
    for (int i = 0; i < 40; i++) Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 0);
    EXPECT_EQ(room->IsSwinging(), 0);
    EXPECT_NEAR(std::fabs(SignAngle(room)), kPi, 1e-3f);
    // The theme clock counts every tick in every state.
    EXPECT_NEAR(room->GetClock(), (1 + 18 + 1 + 45) * kStep, 1e-4f);
}

TEST_F(ThemeTest, DigitsShowMinutesAndSecondsOfTheRunAndKeepThemWhileEditing) {
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    struct Case {
        int seconds;
        std::vector<int> glyphs;  // glyph slot 9 is the 0
    };
    // Slot d - 1 shows digit d, and slot 9 shows 0. So 754 s is 12:34 and gives 0, 1, 2, 3, while
    // 61 s is 01:01 and gives 9, 0, 9, 0. A negative time shows as 00:00.
    const Case cases[] = {{0, {9, 9, 9, 9}},        {61, {9, 0, 9, 0}},   {-5, {9, 9, 9, 9}},
                          {5999, {8, 8, 4, 8}},     {754, {0, 1, 2, 3}},  {600, {0, 9, 9, 9}}};
    for (const Case& c : cases) {
        room->UpdateShader(c.seconds);
        EXPECT_EQ(Glyphs(room), c.glyphs) << c.seconds;
    }
    // Drawing while running reads the play mode's run time, cut to whole
    // seconds and to 99:59.
    world->level->EnableEditor(0);
    clocked->SetLevelTime(61.9f);
    Frame(room);
    EXPECT_EQ(Glyphs(room), (std::vector<int>{9, 0, 9, 0}));
    // 7000 s would be 116:40, more than two minute digits can show, so it stops at 5999 s.
    clocked->SetLevelTime(7000.0f);
    Frame(room);
    EXPECT_EQ(Glyphs(room), (std::vector<int>{8, 8, 4, 8}));
    // Editing keeps the last time shown.
    world->level->EnableEditor(1);
    // The run time goes back to 0 so that a drawing that still read it would show 00:00 and fail
    // the check.
    clocked->SetLevelTime(0.0f);
    Frame(room);
    EXPECT_EQ(Glyphs(room), (std::vector<int>{8, 8, 4, 8}));
}

TEST_F(ThemeTest, PointingAtTheSignpostWhileEditingStartsOneFlightThatLandsAfterTheClip) {
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    ZBWiiUserData* player = world->Player(0);
    ASSERT_NE(player, nullptr);
    // The cursor starts off the board; otherwise the first frame would already launch the bird.
    player->GetMotionCursor()->SetPosition(FVector2(40.0f, 40.0f));
    Frame(room);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_RESTING);
    // On the board: the flight starts, and pointing again does not restart it.
    player->GetMotionCursor()->SetPosition(FVector2(0.0f, 1.0f));
    Frame(room);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_FLYING);
    for (int i = 0; i < 60; i++) Frame(room);
    // The frame that starts the flight counts as its first step, so 1 + 60 frames give 61 steps.
    // That is just past the clip's peak at 1 s, where bone 1 stands near height 2.
    EXPECT_NEAR(room->GetBirdTime(), 61 * kStep, 1e-4f);
    // The clip poses the bird's own skeleton: half way up its rise.
    EXPECT_GT(room->GetBirdInstance()->GetSkeleton()->GetBone(1)->GetTransform().m[1][3], 1.9f);
    // The model's skeleton keeps its rest height, which shows that the clip moved the instance's
    // copy.
    EXPECT_FLOAT_EQ(room->GetBirdModel()->GetSkeleton()->GetBone(1)->GetTransform().m[1][3], 1.0f);
    // It lands when the clip's two seconds are over and holds its pose.
    player->GetMotionCursor()->SetPosition(FVector2(40.0f, 40.0f));
    // 61 + 61 steps are a little over 2 s; the time is held at the clip's length instead of
    // running past it.
    for (int i = 0; i < 61; i++) Frame(room);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_RESTING);
    EXPECT_FLOAT_EQ(room->GetBirdTime(), 2.0f);
    // The bird sits on the signpost's tag.
    EXPECT_FLOAT_EQ(room->GetBirdEntity()->GetModelOffset().m[1][3], 1.5f);
    // While the level runs pointing does nothing beyond the turn's own flight.
    world->level->EnableEditor(0);
    // Starting the level launches a flight of its own. 200 frames are about 3.3 s, enough for it
    // to end before the pointer is tried.
    for (int i = 0; i < 200; i++) Frame(room);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_RESTING);
    player->GetMotionCursor()->SetPosition(FVector2(0.0f, 1.0f));
    Frame(room);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_RESTING);
}

// The pointer rests on the board throughout, so each bird is given both reasons to fly: pointing
// while editing and the start of the level. A helmeted bird takes neither.
TEST_F(ThemeTest, CrystalAndSpaceBirdsWearTheirHelmetsAndStayPut) {
    struct Case {
        const char* className;
        bool helmet;
    };
    const Case cases[] = {{"ZBWiiSpace", true}, {"ZBWiiCrystal", true}, {"ZBWiiLava", false}};
    ZBWiiUserData* player = world->Player(0);
    ASSERT_NE(player, nullptr);
    player->GetMotionCursor()->SetPosition(FVector2(0.0f, 1.0f));
    for (const Case& c : cases) {
        RegisterDouble(c.className);
        // The round before left the level running, so editing is switched back on before the next
        // load.
        world->level->EnableEditor(1);
        int number = -1;
        // The theme number is looked up by class name, so the cases don't depend on the order of
        // the themes.
        for (int i = 0; i < ZBWiiGame::THEME_COUNT; i++) {
            if (std::string(ZBWiiGame::StaticThemeClassName(i)) == c.className) number = i;
        }
        ZBWiiTheme* theme = Load(number);
        ASSERT_NE(theme, nullptr) << c.className;
        // Makes sure the load really went through the class registered under this name.
        ASSERT_EQ(std::string(static_cast<const char*>(theme->GetClass()->GetName())), c.className);
        for (int helmet = 0; helmet < 3; helmet++) EXPECT_EQ(HelmetShown(theme, helmet), c.helmet) << c.className;
        Frame(theme);
        world->level->EnableEditor(0);
        Frame(theme);
        EXPECT_EQ(theme->GetBirdState(), c.helmet ? ZBWiiTheme::BIRD_RESTING : ZBWiiTheme::BIRD_FLYING) << c.className;
    }
}

// Tells the three answers apart: -1 when no theme is asked, 0 for a miss and 1 for a hit.
TEST_F(ThemeTest, PickingAsksTheLevelsFirstThemeUnlessThePartHelpIsShown) {
    ZBWiiModeLogic* logic = clocked;
    const FRay board(FVector3(0, 1, -10), FVector3(0, 0, 1));
    const FRay aside(FVector3(40, 40, -10), FVector3(0, 0, 1));
    EXPECT_EQ(logic->PickThemePart(board, 0), -1);
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(logic->PickThemePart(board, 0), 1);
    EXPECT_EQ(logic->PickThemePart(aside, 0), 0);
    ZBWiiUIContext* screen = world->game->GetUIContext(60);
    bool made = false;
    // The screen in slot 60 is made only if the world has none, and made remembers that, so the
    // end removes just what this test added.
    if (!screen) {
        screen = static_cast<ZBWiiUIContext*>(FObject::StaticConstructObject(
            FClass::StaticFindClass("ZBWiiUIContextPartHelp"), world->game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(screen, nullptr);
        world->game->SetUIContext(60, screen);
        made = true;
    }
    const uint32_t flags = screen->UIContextFlags;
    screen->UIContextFlags |= FUIContext::FLAG_VISIBLE;
    // The same ray that hit before now gives -1, so it is the visible screen that keeps the theme
    // from being asked.
    EXPECT_EQ(logic->PickThemePart(board, 0), -1);
    // Only the visible flag is cleared, to show that a hidden screen in the slot does not block
    // picking.
    screen->UIContextFlags = flags & ~uint32_t(FUIContext::FLAG_VISIBLE);
    EXPECT_EQ(logic->PickThemePart(board, 0), 1);
    screen->UIContextFlags = flags;
    if (made) {
        world->game->SetUIContext(60, nullptr);
        screen->Release();
    }
}

TEST_F(ThemeTest, AFoundGimmickSetsItsThemesBitOnceAndTheRoomsSetNone) {
    // The order matters: a name's index is both the theme number to load and the bit its gimmick
    // sets.
    const char* const names[ZBWiiTheme::GIMMICK_THEME_COUNT] = {
        "ZBWiiCaribbean", "ZBWiiCrystal", "ZBWiiDesert", "ZBWiiLava", "ZBWiiGreenLand", "ZBWiiIce", "ZBWiiSpace"};
    // Without an active profile nothing is recorded (and nothing fails).
    RegisterDouble(names[3]);
    ZBWiiTheme* lava = Load(3);
    ASSERT_NE(lava, nullptr);
    ASSERT_EQ(world->game->GetActiveProfile(), nullptr);
    // This find is lost for good: the exact comparisons below would fail if bit 3 turned up before
    // its turn.
    lava->GimmickFound();

    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    // The room's number is 7, past the themes that have a gimmick bit, so the progress value stays
    // 0.
    room->GimmickFound();
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 0);
    int32_t expected = 0;
    for (int theme = 0; theme < ZBWiiTheme::GIMMICK_THEME_COUNT; theme++) {
        RegisterDouble(names[theme]);
        ZBWiiTheme* found = Load(theme);
        ASSERT_NE(found, nullptr) << names[theme];
        found->GimmickFound();
        // The second find must leave the value as it is; adding or toggling the bit would change
        // it.
        found->GimmickFound();
        // The bits pile up over the loop: 1, 3, 7, then 15 after the lava theme. Comparing the
        // whole value also shows that earlier finds survive.
        expected |= 1 << theme;
        EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), expected) << names[theme];
    }
}

class ThemeWithoutBirdTest : public ThemeTest {
protected:
    // Replaces the base's set-up rather than adding to it, so the world is built once, with the
    // empty bird storage.
    void SetUp() override { MakeWorld(false); }
};

// The start of the level would normally send the bird off. Without one the state stays resting,
// while the signpost makes its half turn in 18 of the 30 frames.
TEST_F(ThemeWithoutBirdTest, AThemeWithoutItsBirdShowsLessAndStillTurns) {
    ZBWiiTheme* room = Load(ZBWiiConstructionRoom::THEME);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetBirdInstance(), nullptr);
    EXPECT_EQ(room->GetBirdEntity(), nullptr);
    ASSERT_NE(room->GetSignInstance(), nullptr);
    world->level->EnableEditor(0);
    for (int i = 0; i < 30; i++) Frame(room);
    EXPECT_EQ(room->IsSignEditSide(), 0);
    EXPECT_EQ(room->GetBirdState(), ZBWiiTheme::BIRD_RESTING);
    EXPECT_NEAR(std::fabs(SignAngle(room)), kPi, 1e-3f);
}

}  // namespace zbwiithemetest
