// The mode logic: which part or free slot lies under a pointer (pass
// order, candidates, the nearest bounding sphere, the first of equals, the
// slot reach), the picking ray of both camera kinds, the refusals of a grab
// with their sounds, the feedback samples on the sound device with their
// channels, speakers and volumes, the place rumble, the grey-out modes, the
// part types; marking the free slots a connector may take (reach, in-use
// parts, the markers of each player), making a connection on both parts,
// the marks of other players after a placement, and the editor's sheet and
// fuse markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/camera.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/cabledouble.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/storagebuilder.h"

namespace zbwiimodelogictest {

// Fed in as a pointer coordinate by the tests that need a position that is not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The ray the test mode answers while it does not use the level's camera.
struct Scripted {
    // When set, the test mode hands the call on to the mode logic's own ray; the two fields below
    // are then not read. The default ray starts at z = -10 and runs along +z, so it meets the
    // plane z = 0 at the origin.
    bool useCamera = false;
    bool valid = true;
    FRay ray{FVector3(0, 0, -10), FVector3(0, 0, 1)};
};
// One script shared by all test modes. It lives outside ScriptedMode because that class may not
// grow a member (see the size check below), and SetUp and TearDown both reset it so that nothing
// leaks from one test into the next.
Scripted& Script() {
    static Scripted script;
    return script;
}

// A mode whose picking ray is scripted (or the mode logic's own).
class ScriptedMode : public ZBWiiMode {
public:
    // The scripted branch ignores the cursor and returns the ray even when it reports it as not
    // valid, so a caller has to look at the flag. The flag pointer may be null.
    FRay GetCursorRay(const FVector2& cursor, bool* valid) const override {
        if (Script().useCamera) return ZBWiiMode::GetCursorRay(cursor, valid);
        if (valid) *valid = Script().valid;
        return Script().ray;
    }
};
// SetUp builds a ScriptedMode in storage obtained from ZBWiiMode's operator new with a size
// argument of 0, and the editor double registers with this size too. An added data member would
// write past a ZBWiiMode's storage, so the build stops here instead.
static_assert(sizeof(ScriptedMode) == sizeof(ZBWiiMode));

void ConstructScriptedMode(void* memory) { ::new (memory) ScriptedMode(); }
// Constructor callback for the registered part classes: it builds a ZBWiiTestPart in the memory it
// is given. The global placement form allocates nothing itself.
void ConstructPart(void* memory) { ::new (memory) ZBWiiTestPart(); }

// A pointer position: the scripted ray does not look at it.
const FVector2 kPointer(320, 228);

class ModeLogicTest : public ::testing::Test {
protected:
    // The order matters: the world brings the game and its file table, the sound storage has to be
    // added and loaded before the mode's Init looks for its samples, and the mode becomes the
    // game's current one when it is ready.
    void SetUp() override {
        Script() = Scripted();
        world = new PartWorld();
        game = world->game;
        {
            StorageBuilder sounds("UISounds");
            for (const char* name : ZBWiiModeLogic::kSampleNames) sounds.Add<FSample>(name);
            world->harness->files->Add(L"UI/uisounds.ovs", sounds.Build());
        }
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/uisounds.ovs", 1, 0), nullptr);
        mode = static_cast<ScriptedMode*>(
            ::new (ZBWiiMode::operator new(0, game, FName::NONE, FName::NONE, 0)) ScriptedMode());
        ASSERT_EQ(mode->Init(game, 0), 1);
        game->InstallCurrentMode(mode);
        // World, storage and mode set-up may have written to the journal. Clearing it last means a
        // test reads just the calls it causes itself.
        TestJournal::Get().Clear();
    }
    // Undoes SetUp backwards. The game lets go of the mode before the mode exits and is released,
    // and the world goes after both because it owns the game the mode works with.
    void TearDown() override {
        DetachUserData();
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        delete world;
        Script() = Scripted();
    }
    // A part of a class of that name (a double deriving super, or the test
    // part's class) at (x, y) with the crate model, visible and pickable.
    ZBWiiTestPart* Spawn(const char* name, float x, float y, const char* className = nullptr,
                         const char* superName = nullptr) {
        // Without a class name the world's own spawner makes a plain test part; the steps below
        // repeat the set-up by hand for a part of a named class.
        if (!className) return world->Spawn(name, FVector2(x, y));
        FClass* super = ZBWiiTestPart::StaticGetClass();
        // With a super name the chain has two levels, for example ZBWiiTestGateKind under
        // ZBWiiLogicAndOr under the test part's class. That lets a test tell a match on the exact
        // class from a match on a class and its descendants.
        if (superName) super = RegisterScreenDoubleClass(superName, int32_t(sizeof(ZBWiiTestPart)), &ConstructPart, super);
        FClass* partClass = RegisterScreenDoubleClass(className, int32_t(sizeof(ZBWiiTestPart)), &ConstructPart, super);
        FEntity* entity = world->level->SpawnEntity(partClass, FName(name), nullptr, FVector3(x, y, 0.0f),
                                                    FQuaternion(0, 0, 0, 1), -1);
        ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
        // A spawned entity is not yet something the pointer can hit: it needs a model for the ray
        // to meet, the visible flag to be a candidate, and a transform brought up to date with its
        // position.
        part->SetModel(world->Crate());
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        part->UpdateTransform();
        return part;
    }
    // Points the scripted ray straight at (x, y). Since the ray runs parallel to z and the parts
    // stand at z = 0, the distance from the ray to a point there is the plain distance in x and y,
    // which is how the numbers in the tables below can be checked by hand.
    void AimAt(float x, float y) { Script().ray = FRay(FVector3(x, y, -10), FVector3(0, 0, 1)); }
    // A missing part becomes "none", so a table can hold the expected result as text and a failure
    // prints names instead of addresses.
    static std::string NameOf(const ZBWiiPart* part) {
        return part ? static_cast<const char*>(part->GetName()) : "none";
    }
    // The sound device's plays and volumes, in order, without the owner.
    static std::vector<std::string> Sounds() {
        // Reads the journal without changing it. Other calls on the sound device, such as
        // finishing a channel, are left out, so the expected lists hold nothing but plays and
        // volumes.
        std::vector<std::string> sounds;
        for (const std::string& call : TestJournal::Get().calls) {
            const size_t at = call.find("FTestSoundDevice.");
            if (at == std::string::npos) continue;
            // 17 is the length of "FTestSoundDevice.", so what remains starts at the method's
            // name.
            const std::string what = call.substr(at + 17);
            if (what.rfind("PlaySound", 0) == 0 || what.rfind("SetVolume", 0) == 0) sounds.push_back(what);
        }
        return sounds;
    }
    // Formats the number with %g, the form the expected texts need: a volume of 1.0 on channel 0
    // gives "SetVolume(0,1)", without trailing zeros.
    static std::string Volume(int channel, float volume) {
        char text[64];
        snprintf(text, sizeof(text), "%g", double(volume));
        return "SetVolume(" + std::to_string(channel) + "," + text + ")";
    }
    // Checks the device's class before the cast and names the class found if it differs. EXPECT is
    // used because the ASSERT forms need a function returning void, so a mismatch is reported but
    // the function still returns.
    FTestSoundDevice* SoundDevice() {
        FSoundDevice* device = game->GetMainViewport()->GetSoundDevice();
        EXPECT_TRUE(device && device->IsKindOf(FTestSoundDevice::StaticGetClass()))
            << (device ? static_cast<const char*>(device->GetClass()->GetName()) : "none");
        return static_cast<FTestSoundDevice*>(device);
    }
    // Every channel free again.
    void Quiet() {
        // A played sample holds its channel until it is finished and the next one takes the next
        // free channel. A table that expects channel 0 in each row must therefore free them all
        // between rows.
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) SoundDevice()->FinishSound(i);
    }

    // Owned by the fixture: TearDown deletes it. The game below belongs to this world and is just
    // borrowed, while the mode is the fixture's own and is given up with Release.
    PartWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ScriptedMode* mode = nullptr;
};

// Runs a mode through Init, a second Init and Exit. The fixture has already called Init once, so
// the first part looks at what that call left behind.
TEST_F(ModeLogicTest, InitMakesTheRumbleAndLoadsTheSevenSamplesExitLetsGoOfEverything) {
    FRumbleInputEffect* rumble = mode->GetPlaceRumble();
    ASSERT_NE(rumble, nullptr);
    EXPECT_FLOAT_EQ(rumble->m_Duration, 0.1f);
    EXPECT_FALSE(rumble->IsLooping());
    for (int i = 0; i < ZBWiiModeLogic::SAMPLE_COUNT; i++) {
        FSample* sample = mode->GetSample(i);
        ASSERT_NE(sample, nullptr) << i;
        EXPECT_STREQ(static_cast<const char*>(reinterpret_cast<FObject*>(sample)->GetName()),
                     ZBWiiModeLogic::kSampleNames[i]);
    }
    // An index outside 0 to SAMPLE_COUNT - 1 is answered with null, so a caller need not check the
    // range itself.
    EXPECT_EQ(mode->GetSample(-1), nullptr);
    EXPECT_EQ(mode->GetSample(ZBWiiModeLogic::SAMPLE_COUNT), nullptr);
    EXPECT_EQ(mode->GetBudgetChecked(), 0);
    EXPECT_EQ(mode->GetBudgetRefresh(), 0);
    EXPECT_EQ(mode->GetLevelChanged(), 0);
    EXPECT_EQ(mode->GetNextLevel(nullptr), 0);

    // One background job, the samples in their order, and no more.
    FRecordingObjectLoader* loader = world->harness->InstallRecordingLoader();
    // Init is called again just to watch its loading: with the recording loader in place the jobs
    // it starts can be counted and their parts listed.
    mode->Init(game, 0);
    ASSERT_EQ(loader->jobs.size(), 1u);
    EXPECT_EQ(loader->jobs[0].flags, 0x1u);
    std::vector<std::string> expected;
    for (const char* name : ZBWiiModeLogic::kSampleNames) expected.push_back(std::string("resource UISounds/") + name);
    // The entries follow kSampleNames, for example "resource UISounds/PlacePartSample". The order
    // is part of the check because GetSample finds a sample by its place in that table.
    EXPECT_EQ(loader->jobs[0].parts, expected);

    // After Exit the rumble, the game and the samples are all gone, and the play calls below must
    // cope with that: they return without touching the sound device, and the question about the
    // error sample is answered with 0.
    static_cast<ZBWiiModeLogic*>(mode)->Exit();
    EXPECT_EQ(mode->GetPlaceRumble(), nullptr);
    EXPECT_EQ(mode->GetGame(), nullptr);
    for (int i = 0; i < ZBWiiModeLogic::SAMPLE_COUNT; i++) EXPECT_EQ(mode->GetSample(i), nullptr) << i;
    // Nothing plays without samples and without a game.
    mode->PlayPlaceSample(nullptr);
    mode->PlayStartSimSample(nullptr);
    EXPECT_EQ(mode->IsPartErrorSamplePlaying(), 0);
    EXPECT_TRUE(Sounds().empty());
    // TearDown calls Exit once more, so the mode is brought back to an initialised state first.
    mode->Init(game, 0);
}

// Shows that the mode logic goes by the type of a loaded object and not by its name: the blob
// carries the place sample's name but is no sample.
TEST_F(ModeLogicTest, AnObjectThatIsNoSampleUnderASampleNameNeverPlays) {
    {
        // A second storage is used so that the real sample of the same name in UISounds stays as
        // it is; the two are told apart by the storage name given to StaticLoadObject.
        StorageBuilder other("OtherSounds");
        other.AddBlob("PlacePartSample", "not a sample");
        world->harness->files->Add(L"UI/othersounds.ovs", other.Build());
    }
    ASSERT_NE(FStorage::StaticLoadStorage(L"UI/othersounds.ovs", 1, 0), nullptr);
    FObject* blob = FStorage::StaticLoadObject("OtherSounds", "PlacePartSample", 0xFFFFFFFFu, 0);
    ASSERT_NE(blob, nullptr);
    // A logic of its own (no mode object: the game is the job's outer),
    // whose place sample is replaced by the blob, as the loader would store it.
    struct Peek : ZBWiiModeLogic {
        // Swaps the stored object and keeps the references in balance: the sample held so far is
        // released, and the new pointer is stored without adding a reference. The test does not
        // release the blob afterwards, since the logic now holds it.
        void Put(FObject* object) {
            if (m_apSamples[SAMPLE_PLACE_PART]) reinterpret_cast<FObject*>(m_apSamples[SAMPLE_PLACE_PART])->Release();
            m_apSamples[SAMPLE_PLACE_PART] = reinterpret_cast<FSample*>(object);
        }
    };
    Peek logic;
    logic.Init(game);
    // The real sample is there before the swap, so the null after it comes from the type check and
    // not from a sample that failed to load.
    EXPECT_NE(logic.GetSample(ZBWiiModeLogic::SAMPLE_PLACE_PART), nullptr);
    logic.Put(blob);
    EXPECT_EQ(logic.GetSample(ZBWiiModeLogic::SAMPLE_PLACE_PART), nullptr);
    logic.PlayPlaceSample(nullptr);
    EXPECT_TRUE(Sounds().empty());
    logic.Exit();
}

// Left stands at x = 0 and Right at x = 0.5. At 0.375 both are hit, 0.375 and 0.125 away from the
// centres, so Right wins; at 0.25 both are 0.25 away and Left, spawned first, is kept. The rows
// after that aim at 0.375 again and take Right out of the running one way at a time.
TEST_F(ModeLogicTest, ThePartUnderThePointerIsTheHitPartWhoseSphereCentreIsNearestTheRay) {
    ZBWiiTestPart* left = Spawn("Left", 0.0f, 0.0f);
    ZBWiiTestPart* right = Spawn("Right", 0.5f, 0.0f);
    struct Case {
        const char* what;
        float x;
        // Part flags raised on or cleared from Right for one row. The end of the loop does the
        // opposite, which restores Right because it starts out pickable and not greyed out.
        uint32_t rightRaise, rightClear;
        bool rightHidden, excludeRight;
        const char* expected;
    } cases[] = {
        {"nearer centre", 0.375f, 0, 0, false, false, "Right"},
        {"the first of equals", 0.25f, 0, 0, false, false, "Left"},
        {"only one hit", -0.25f, 0, 0, false, false, "Left"},
        {"nothing hit", 3.0f, 0, 0, false, false, "none"},
        {"greyed out", 0.375f, ZBWiiPart::PART_GREYED_OUT, 0, false, false, "Left"},
        {"not pickable", 0.375f, 0, ZBWiiPart::PART_PICKABLE, false, false, "Left"},
        {"hidden", 0.375f, 0, 0, true, false, "Left"},
        {"excluded", 0.375f, 0, 0, false, true, "Left"},
        {"excluded and nothing else", 0.9f, 0, 0, false, true, "none"},
    };
    for (const Case& c : cases) {
        right->RaisePartFlags(c.rightRaise);
        right->ClearPartFlags(c.rightClear);
        if (c.rightHidden) right->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        AimAt(c.x, 0.0f);
        // A value no model part has. It must survive a search that finds nothing, which shows that
        // the output is written just when a part is returned; a hit writes 0 here.
        int modelPart = -7;
        ZBWiiPart* found = mode->GetPartUnderCursor(kPointer, c.excludeRight ? right : nullptr, &modelPart);
        EXPECT_EQ(NameOf(found), c.expected) << c.what;
        EXPECT_EQ(modelPart, found ? 0 : -7) << c.what;
        // Puts Right back into its starting state, so a row does not depend on the one before it.
        right->ClearPartFlags(c.rightRaise);
        right->RaisePartFlags(c.rightClear);
        right->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    }
    EXPECT_EQ(left->GetPartFlags() & ZBWiiPart::PART_GREYED_OUT, 0u);
    // No ray, or a pointer that is not finite, picks nothing.
    AimAt(0.0f, 0.0f);
    Script().valid = false;
    EXPECT_EQ(mode->GetPartUnderCursor(kPointer), nullptr);
    Script().valid = true;
    // The scripted ray is valid here whatever the pointer, so this refusal comes from a check of
    // the pointer itself. The line below picks Left again with a good pointer, which shows that
    // the ray was on target all along.
    EXPECT_EQ(mode->GetPartUnderCursor(FVector2(kNaN, 3)), nullptr);
    EXPECT_EQ(mode->GetPartUnderCursor(kPointer), left);
}

// A hit in an earlier pass ends the search, even if a later pass would find a nearer part. At
// 0.375 the second part is nearer, 0.125 against 0.375, yet the board or axle at 0 is returned; at
// 0.125 the distances swap and the board at 0.5 still wins.
TEST_F(ModeLogicTest, ProducerBoardsAxlesOtherPartsAndBackgroundsAreSearchedInThatOrder) {
    struct Case {
        const char* what;
        // A null class stands for the plain test part, which falls into the third pass.
        const char* firstClass;   // at x = 0
        const char* secondClass;  // at x = 0.5
        float x;
        const char* expected;
    } cases[] = {
        {"a board before a nearer part", "ZBWiiLogicProducerBoard", nullptr, 0.375f, "First"},
        {"an axle before a nearer part", "ZBWiiAxle", nullptr, 0.375f, "First"},
        {"a board before an axle", "ZBWiiAxle", "ZBWiiLogicProducerBoard", 0.125f, "Second"},
        {"a part before a nearer background", nullptr, "ZBWiiBackground", 0.375f, "First"},
        {"a background when nothing else is hit", nullptr, "ZBWiiBackground", 0.75f, "Second"},
        {"a kind of background in the last pass", nullptr, "ZBWiiTestBackdrop", 0.375f, "First"},
        {"a kind of board in the first pass", nullptr, "ZBWiiTestBoardKind", 0.125f, "Second"},
    };
    // These four lie far off the ray and are never picked; they are here for their classes. The
    // loop names no super class, so the two derived kinds have to be registered under their
    // background and board classes before it starts.
    Spawn("Unused", 50, 50, "ZBWiiBackground");
    Spawn("Unused", 50, 50, "ZBWiiLogicProducerBoard");
    Spawn("Unused", 50, 50, "ZBWiiTestBackdrop", "ZBWiiBackground");
    Spawn("Unused", 50, 50, "ZBWiiTestBoardKind", "ZBWiiLogicProducerBoard");
    for (const Case& c : cases) {
        ZBWiiTestPart* first = Spawn("First", 0.0f, 0.0f, c.firstClass);
        ZBWiiTestPart* second = Spawn("Second", 0.5f, 0.0f, c.secondClass);
        AimAt(c.x, 0.0f);
        EXPECT_EQ(NameOf(mode->GetPartUnderCursor(kPointer)), c.expected) << c.what;
        // Parts of earlier rows stay in the level. Hiding them keeps them from being candidates,
        // so the names First and Second can be used again in the next row.
        first->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        second->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    }
}

// Measures the reach of a slot from the place of its tag, with the crate moved to x = 2: tag 0 is
// at 2.5, tag 1 at 1.5. A slot without a tag, or with a tag the model lacks, counts as being at
// the part's origin, 2.0.
TEST_F(ModeLogicTest, AFreeSlotIsUnderThePointerBelowHalfAUnitFromTheRay) {
    // The crate's tags: 0 at (0.5, 0, 0), 1 at (-0.5, 0, 0).
    ZBWiiTestPart* part = Spawn("Part", 2.0f, 0.0f);
    ZBWiiTestPart* other = Spawn("Other", 10.0f, 0.0f);
    const FName rope("Rope");
    EXPECT_EQ(part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, rope, -1), 0);
    EXPECT_EQ(part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 1, rope, -1), 1);
    EXPECT_EQ(part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1), 2);
    EXPECT_EQ(part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 7, rope, -1), 3);  // a tag the model lacks
    other->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);
    // The limit itself is outside: 3.0 is exactly 0.5 from tag 0 and finds nothing, while 2.9999
    // does. At 1.6 tag 1 is 0.1 away and beats the origin at 0.4. At 2.1 slots 2 and 3 are both
    // 0.1 away and the lower index is kept.
    struct Case {
        const char* what;
        float x;
        int expected;
    } cases[] = {
        {"exactly half a unit is too far", 3.0f, -1},
        {"just inside", 2.9999f, 0},
        {"the other tag", 1.6f, 1},
        {"no tag: the origin, first of the two", 2.1f, 2},
        {"far", 5.0f, -1},
    };
    for (const Case& c : cases) {
        AimAt(c.x, 0.0f);
        EXPECT_EQ(mode->GetSlotByTag(part, kPointer), c.expected) << c.what;
    }
    // A slot with a partner is passed over: the next nearest wins.
    part->Connect(2, 0, other, ZBWiiPart::SLOT_CONNECTED);
    AimAt(2.1f, 0.0f);
    EXPECT_EQ(mode->GetSlotByTag(part, kPointer), 3);
    // Neither visibility nor flags matter; no part or no ray gives -1.
    part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    part->RaisePartFlags(ZBWiiPart::PART_GREYED_OUT);
    // This differs from the searches over all parts, which pass over hidden and greyed-out ones:
    // here the caller has already chosen the part, so just its slots are looked at.
    EXPECT_EQ(mode->GetSlotByTag(part, kPointer), 3);
    EXPECT_EQ(mode->GetSlotByTag(nullptr, kPointer), -1);
    Script().valid = false;
    EXPECT_EQ(mode->GetSlotByTag(part, kPointer), -1);
    // The link was made on this part alone, so undoing it here is enough to leave no partner
    // behind for the teardown.
    part->Disconnect(2);
}

// Searches the slots of all parts at once, so the winner is the nearest matching slot and its part
// follows from it. The same limit of half a unit holds, and both the part and the slot index are
// results.
TEST_F(ModeLogicTest, ThePartByTagHasTheNearestFreeSlotOfTheNameAndKind) {
    ZBWiiTestPart* a = Spawn("A", 0.0f, 0.0f);
    ZBWiiTestPart* b = Spawn("B", 0.75f, 0.0f);
    const FName rope("Rope"), belt("Belt");
    a->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);  // at (0, 0)
    a->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, belt, -1);     // at (0.5, 0)
    b->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);  // at (0.75, 0)
    b->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 1, belt, -1);   // at (0.25, 0)
    // At 0.45 the slots lie 0.45, 0.05, 0.3 and 0.2 away in the order they were added. Any slot
    // gives A's 1; the name Rope leaves 0.45 and 0.3, so B's 0; sockets alone leave 0.45, 0.3 and
    // 0.2, so B's 1. At 0.9 the one Belt socket is 0.65 away, which is out of reach.
    struct Case {
        const char* what;
        float x;
        FName name;
        uint32_t kind;
        bool excludeB;
        const char* part;
        int slot;
    } cases[] = {
        {"any name, any kind", 0.45f, FName::NONE, ZBWiiModeLogic::ANY_KIND, false, "A", 1},
        {"a name", 0.45f, rope, ZBWiiModeLogic::ANY_KIND, false, "B", 0},
        {"a kind", 0.45f, FName::NONE, ZBWiiPart::SLOT_SOCKET, false, "B", 1},
        {"name and kind", 0.2f, belt, ZBWiiPart::SLOT_SOCKET, false, "B", 1},
        {"name and kind, nothing near", 0.9f, belt, ZBWiiPart::SLOT_SOCKET, false, "none", -5},
        {"excluded", 0.3f, FName::NONE, ZBWiiModeLogic::ANY_KIND, true, "A", 1},
        {"a kind none has", 0.0f, FName::NONE, 3u, false, "none", -5},
    };
    for (const Case& c : cases) {
        AimAt(c.x, 0.0f);
        // As with the model part above, the slot output must stay untouched when no part is
        // returned, hence -5 in the rows that find none.
        int slot = -5;
        ZBWiiPart* found = mode->GetPartByTag(kPointer, c.name, c.kind, &slot, c.excludeB ? b : nullptr);
        EXPECT_EQ(NameOf(found), c.part) << c.what;
        EXPECT_EQ(slot, c.slot) << c.what;
    }
    // The pickable bit is not needed; greyed-out and hidden parts are passed over.
    AimAt(0.45f, 0.0f);
    // B's Rope slot is 0.3 from the ray and A's is 0.45, both within reach. So B is the answer as
    // long as it is a candidate, and A takes over when B is greyed out or hidden.
    b->ClearPartFlags(ZBWiiPart::PART_PICKABLE);
    EXPECT_EQ(mode->GetPartByTag(kPointer, rope, ZBWiiModeLogic::ANY_KIND), b);
    b->RaisePartFlags(ZBWiiPart::PART_GREYED_OUT);
    EXPECT_EQ(mode->GetPartByTag(kPointer, rope, ZBWiiModeLogic::ANY_KIND), a);
    b->ClearPartFlags(ZBWiiPart::PART_GREYED_OUT);
    b->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    EXPECT_EQ(mode->GetPartByTag(kPointer, rope, ZBWiiModeLogic::ANY_KIND), a);
    // A slot with a partner is not free.
    b->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // With A's Rope slot taken, the other one is B's at 0.75 from the ray, beyond the limit, so
    // nothing is left to find. Just A's side of the link is set, and the last line of the test
    // frees it again.
    a->ConnectSlot(0, b, -1, ZBWiiPart::SLOT_CONNECTED);
    AimAt(0.0f, 0.0f);
    int slot = -5;
    EXPECT_EQ(mode->GetPartByTag(kPointer, rope, ZBWiiModeLogic::ANY_KIND, &slot), nullptr);
    EXPECT_EQ(slot, -5);
    a->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
}

// Checks the ray by a round trip: a pointer position is turned into a ray, points on the ray are
// projected back to the screen, and they must land on the same position. This holds whatever form
// the camera's matrices take.
TEST_F(ModeLogicTest, TheModeLogicsRayGoesThroughThePointerForBothCameraKinds) {
    Script().useCamera = true;
    FViewport* viewport = game->GetMainViewport();
    const float w = float(viewport->GetOutputWidth());
    const float h = float(viewport->GetOutputHeight());
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(h, 0.0f);
    // The corners catch a flipped or swapped axis, which the centre alone would not show; the last
    // point lies off both diagonals' symmetry with different fractions in x and y.
    const FVector2 points[] = {{0, 0}, {w, 0}, {0, h}, {w, h}, {w / 2, h / 2}, {w / 4, 3 * h / 4}};
    for (int orthographic = 0; orthographic < 2; orthographic++) {
        FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
            FCamera(FVector3(1, 5, -20), FVector3(1, 5, 0), 0.8f, w / h, 0.1f, 100.0f, orthographic);
        world->level->SetCamera(camera);
        // Gives up the creating reference once the level has the camera. The camera is used after
        // this line, so the level's own hold is what keeps it alive.
        camera->Release();
        for (const FVector2& p : points) {
            SCOPED_TRACE(std::to_string(orthographic) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
            bool valid = false;
            const FRay ray = mode->GetCursorRay(p, &valid);
            ASSERT_TRUE(valid);
            // Every point of the ray lies under the pointer.
            for (float t : {5.0f, 15.0f}) {
                // Two depths are tested because one point alone could be right by chance with a
                // wrong direction. The projection is the game's own, and a twentieth of a pixel is
                // allowed for rounding.
                const FVector3 along = ray.origin + ray.direction * t;
                const FVector2 back = game->GetCursorFromWorldPos(along);
                EXPECT_NEAR(back.x, p.x, 0.05f);
                EXPECT_NEAR(back.y, p.y, 0.05f);
            }
            // The two kinds differ in what varies with the pointer. With an orthographic camera
            // the direction stays along z and the origin moves; with a perspective one the origin
            // stays at the eye, (1, 5), 20 away in z, and the direction turns.
            if (orthographic) {
                EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5f);
            } else {
                // From the centre of the view, wherever the pointer is.
                EXPECT_NEAR(ray.origin.x, 1.0f, 1e-4f);
                EXPECT_NEAR(ray.origin.y, 5.0f, 1e-4f);
                EXPECT_NEAR(std::fabs(ray.origin.z), 20.0f, 1e-4f);
            }
        }
        // The centre looks along the camera.
        bool valid = false;
        const FRay centre = mode->GetCursorRay(FVector2(w / 2, h / 2), &valid);
        EXPECT_NEAR(centre.direction.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.direction.y, 0.0f, 1e-5f);
    }

    // No ray: a camera that cannot be inverted, a pointer that is not
    // finite, no level; each the ray along +z from the origin, not valid.
    struct Case {
        // Each row takes away one thing the ray needs and leaves the others in order.
        const char* what;
        FVector2 pointer;
        bool singular, noLevel;
    } cases[] = {
        {"singular camera", {10, 10}, true, false},
        {"pointer not finite", {kNaN, 10}, false, false},
        {"no level", {10, 10}, false, true},
    };
    for (const Case& c : cases) {
        // For the singular row the eye and the target are the same point, which leaves no viewing
        // direction to build a matrix from.
        FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
            FCamera(FVector3(0, 0, -10), c.singular ? FVector3(0, 0, -10) : FVector3(0, 0, 0), 0.8f, 1.0f, 0.1f,
                    100.0f, 0);
        world->level->SetCamera(camera);
        camera->Release();
        if (c.noLevel) game->SetLevel(nullptr);
        // Starts out true, so the test sees that the call writes false and does not just leave the
        // flag alone.
        bool valid = true;
        const FRay ray = mode->GetCursorRay(c.pointer, &valid);
        EXPECT_FALSE(valid) << c.what;
        EXPECT_EQ(ray.origin.x, 0.0f) << c.what;
        EXPECT_EQ(ray.origin.z, 0.0f) << c.what;
        EXPECT_EQ(ray.direction.z, 1.0f) << c.what;
        // The game agrees, and picking picks nothing.
        game->GetCursorRay(c.pointer, nullptr, &valid);
        EXPECT_FALSE(valid) << c.what;
        EXPECT_EQ(mode->GetPartUnderCursor(c.pointer), nullptr) << c.what;
        // Runs in each row, also where the level was not taken away, so the next row can set its
        // camera on a level the game knows.
        game->SetLevel(world->level);
    }
}

// User 0 does the grabbing and a second record stands for the other player. A refusal has two
// forms, with the forbid sound or quietly, so each step checks the returned part and the sound
// list together.
TEST_F(ModeLogicTest, GrabsAreRefusedByOtherPlayersHoldsWithTheForbidSoundWhenThePartIsBusy) {
    ZBWiiUserData* own = AttachUserData(game, 0);
    ASSERT_NE(own, nullptr);
    FUser* user = own->GetUser();
    ZBWiiTestPart* part = Spawn("Part", 0, 0);
    // Loose from the start, so that the rows asking for loose parts are refused just where a row
    // clears this flag.
    part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
    AimAt(0, 0);
    const float volume = game->GetEffectsVolume();

    // Alone, a part joined to a connector being laid may be taken.
    part->script().connecting = true;
    EXPECT_EQ(mode->GrabPart(kPointer, user, 0, 4, 1), part);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySound(GrabPartSample,0,-2,0)", Volume(0, 1.0f)}));
    // The counter shows that with no other player around the part is not even asked whether a
    // connector is being laid to it.
    EXPECT_EQ(part->script().connectingAsked, 0);

    // With a second player there, it is refused with the forbid sound,
    // on the remote and then on the television.
    ZBWiiUserData* second = AttachUserData(game, 1);
    ASSERT_NE(second, nullptr);
    TestJournal::Get().Clear();
    EXPECT_EQ(mode->GrabPart(kPointer, user, 0, 4, 1), nullptr);
    // The grab sound still holds channel 0, so the two forbid sounds take 1 and 2. The last
    // argument of PlaySound is the speaker: 0 is the user's own, -1 the television. The grab sound
    // was played at full volume, these follow the effects volume.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySound(ForbidActionSample,0,-2,0)", Volume(1, volume),
                                                  "PlaySound(ForbidActionSample,0,-2,-1)", Volume(2, volume)}));
    // Without a sound by tag.
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    TestJournal::Get().Clear();
    // The 2 is the socket kind, matching the slot just added. The refusal has the same cause as
    // the one before, but this call plays nothing.
    EXPECT_EQ(mode->GrabPartByTag(kPointer, user, FName("Rope"), 2u), nullptr);
    EXPECT_TRUE(Sounds().empty());
    part->script().connecting = false;

    // Each row sets up one obstacle and gives the result and sounds it must lead to. Another
    // player's current part and a part that is not loose are refused in silence; a part in use is
    // refused with the forbid sound on both speakers.
    struct Case {
        const char* what;
        bool othersCurrent, inUse, notLoose;
        int onlyLoose, playSound;
        bool taken;
        std::vector<std::string> sounds;
    } cases[] = {
        {"free", false, false, false, 0, 1, true, {"PlaySound(GrabPartSample,0,-2,0)", Volume(3, 1.0f)}},
        {"free, no sound asked", false, false, false, 0, 0, true, {}},
        {"another player's current part, quietly", true, false, false, 0, 1, false, {}},
        {"in use", false, true, false, 0, 1, false,
         {"PlaySound(ForbidActionSample,0,-2,0)", Volume(3, volume), "PlaySound(ForbidActionSample,0,-2,-1)",
          Volume(4, volume)}},
        {"not loose where only loose parts go, quietly", false, false, true, 1, 1, false, {}},
        {"not loose elsewhere", false, false, true, 0, 1, true, {"PlaySound(GrabPartSample,0,-2,0)", Volume(3, 1.0f)}},
    };
    for (const Case& c : cases) {
        if (c.othersCurrent) second->SetPartCurrent(part, -1);
        if (c.inUse) part->RaisePartFlags(ZBWiiPart::PART_IN_USE);
        if (c.notLoose) part->ClearPartFlags(ZBWiiPart::PART_LOOSE);
        TestJournal::Get().Clear();
        // The channels of earlier sounds still play: the next free ones are taken.
        EXPECT_EQ(mode->GrabPart(kPointer, user, c.onlyLoose, 4, c.playSound), c.taken ? part : nullptr) << c.what;
        EXPECT_EQ(Sounds(), c.sounds) << c.what;
        // Channels 0 to 2 are left playing from the steps above the table, which is why the rows
        // expect 3 and 4. Freeing the channels from 3 on makes each row start there again.
        for (int i = 3; i < 8; i++) SoundDevice()->FinishSound(i);
        second->SetPartCurrent(nullptr, -1);
        part->ClearPartFlags(ZBWiiPart::PART_IN_USE);
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
    }
    // By tag, another player's hold refuses too.
    second->SetPartCurrent(part, -1);
    EXPECT_EQ(mode->GrabPartByTag(kPointer, user, FName("Rope"), 2u), nullptr);
    second->SetPartCurrent(nullptr, -1);
    int slot = -1;
    // The slot index comes back along with the part, so the caller knows which of its slots was
    // under the pointer.
    EXPECT_EQ(mode->GrabPartByTag(kPointer, user, FName("Rope"), 2u, &slot), part);
    EXPECT_EQ(slot, 0);
    // Nothing under the pointer: nothing, no sound.
    AimAt(9, 9);
    TestJournal::Get().Clear();
    EXPECT_EQ(mode->GrabPart(kPointer, user, 0, 4, 1), nullptr);
    EXPECT_TRUE(Sounds().empty());
}

// Uses user 2, so that the user's speaker shows up as 2 in the journal and cannot be mistaken for
// the leading 0 or the television's -1.
TEST_F(ModeLogicTest, FeedbackSoundsTakeTheirSpeakersChannelsAndVolumes) {
    ZBWiiUserData* record = AttachUserData(game, 2);
    ASSERT_NE(record, nullptr);
    const FUser* user = record->GetUser();
    const float volume = game->GetEffectsVolume();
    // Place and delete play once at full volume, on the user's speaker or, as the place row
    // without a user shows, on the television. Forbid plays on both at the effects volume. Start
    // and stop play twice on the television at half of it, with or without a user. The part error
    // has no television form, so without a user it stays silent.
    struct Case {
        const char* what;
        void (ZBWiiModeLogic::*play)(const FUser*);
        bool withUser;
        std::vector<std::string> sounds;
    } cases[] = {
        {"place", &ZBWiiModeLogic::PlayPlaceSample, true, {"PlaySound(PlacePartSample,0,-2,2)", Volume(0, 1.0f)}},
        {"place without a user", &ZBWiiModeLogic::PlayPlaceSample, false,
         {"PlaySound(PlacePartSample,0,-2,-1)", Volume(0, 1.0f)}},
        {"delete", &ZBWiiModeLogic::PlayDeleteSample, true, {"PlaySound(DeletePartSample,0,-2,2)", Volume(0, 1.0f)}},
        {"forbid", &ZBWiiModeLogic::PlayForbidActionSample, true,
         {"PlaySound(ForbidActionSample,0,-2,2)", Volume(0, volume), "PlaySound(ForbidActionSample,0,-2,-1)",
          Volume(1, volume)}},
        {"start", &ZBWiiModeLogic::PlayStartSimSample, true,
         {"PlaySound(SimulationStartSample,0,-2,-1)", Volume(0, 0.5f * volume),
          "PlaySound(SimulationStartSample,0,-2,-1)", Volume(1, 0.5f * volume)}},
        {"stop", &ZBWiiModeLogic::PlayStopSimSample, false,
         {"PlaySound(SimulationStopSample,0,-2,-1)", Volume(0, 0.5f * volume),
          "PlaySound(SimulationStopSample,0,-2,-1)", Volume(1, 0.5f * volume)}},
        {"part error", &ZBWiiModeLogic::PlayPartErrorSample, true,
         {"PlaySound(PartErrorSample,0,-2,2)", Volume(0, volume)}},
        {"part error without a user", &ZBWiiModeLogic::PlayPartErrorSample, false, {}},
    };
    for (const Case& c : cases) {
        TestJournal::Get().Clear();
        ZBWiiModeLogic* logic = mode;
        (logic->*c.play)(c.withUser ? user : nullptr);
        EXPECT_EQ(Sounds(), c.sounds) << c.what;
        // Needed because the rows count channels from 0.
        Quiet();
    }
    EXPECT_EQ(mode->IsPartErrorSamplePlaying(), 0);
    mode->PlayPartErrorSample(user);
    // The answer follows the channel the sample was given: it turns to 1 with the play, on channel
    // 0 as all were free, and back to 0 when that channel is finished.
    EXPECT_EQ(mode->IsPartErrorSamplePlaying(), 1);
    SoundDevice()->FinishSound(0);
    EXPECT_EQ(mode->IsPartErrorSamplePlaying(), 0);
    // A device that plays nothing (every channel taken) sets no volume.
    for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) SoundDevice()->m_Channels[size_t(i)].playing = true;
    // All channels are marked as playing at this point, so the device has none to give. The play
    // is still asked for and recorded, but without a channel there is nothing to set a volume on.
    TestJournal::Get().Clear();
    mode->PlayPlaceSample(user);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySound(PlacePartSample,0,-2,2)"}));
    Quiet();
}

// The event index handed in must reach the input device unchanged, and the effect started is the
// rumble whose length the Init test reads as 0.1.
TEST_F(ModeLogicTest, ThePlaceRumbleRunsATenthOfASecondOnTheEventsDevice) {
    mode->PlayPlaceRumble(5);
    EXPECT_EQ(TestJournal::Get().With("StartEffect"),
              (std::vector<std::string>{"FRecordingInputDevice.StartEffect 5 FRumbleInputEffect 0.1"}));
    // The mode logic's plain answers: no theme part is picked, which is -1, and the call for the
    // help button needs no more than to return.
    EXPECT_EQ(mode->PickThemePart(FRay(FVector3(0, 0, 0), FVector3(0, 0, 1)), 1), -1);
    mode->EnablePartHelpCancelButton(1);
}

// One part for each of the nine logic classes, plus derived kinds, since the modes differ in
// whether a descendant counts. Positions do not matter here: the grey-out goes by class alone, so
// all parts share one spot.
TEST_F(ModeLogicTest, GreyOutModesTakePartsOutByClass) {
    const char* const kLogic[] = {"ZBWiiLogicAndOr", "ZBWiiLogicIfPlayer", "ZBWiiLogicIncDec", "ZBWiiLogicLevelEnd",
                                  "ZBWiiLogicNot",   "ZBWiiLogicOrder",    "ZBWiiLogicProducer", "ZBWiiLogicTrigger",
                                  "ZBWiiClock"};
    std::vector<ZBWiiTestPart*> logic;
    for (const char* name : kLogic) logic.push_back(Spawn(name, 0, 0, name));
    ZBWiiTestPart* logicKind = Spawn("LogicKind", 0, 0, "ZBWiiTestGateKind", "ZBWiiLogicAndOr");
    ZBWiiTestPart* mii = Spawn("Mii", 0, 0, "ZBWiiMii");
    ZBWiiTestPart* miiKind = Spawn("MiiKind", 0, 0, "ZBWiiTestMiiKind", "ZBWiiMii");
    ZBWiiTestPart* background = Spawn("Background", 0, 0, "ZBWiiBackground");
    ZBWiiTestPart* pillar = Spawn("Pillar", 0, 0, "ZBWiiCaribbeanPillar", "ZBWiiBackground");
    ZBWiiTestPart* rope = Spawn("Rope", 0, 0, "ZBWiiRope");
    ZBWiiTestPart* plain = Spawn("Plain", 0, 0);
    auto grey = [](ZBWiiPart* part) { return (part->GetPartFlags() & ZBWiiPart::PART_GREYED_OUT) ? 1 : 0; };
    // Mode 1 greys the nine logic classes by exact class, so the derived gate stays. Mode 2 spares
    // those nine, the exact Mii class and the backgrounds, and so greys the derived gate and the
    // derived Mii. Mode 3 spares Miis with their descendants and the backgrounds, and greys the
    // rest, logic included.
    struct Case {
        uint32_t mode;
        int logic, logicKind, mii, miiKind, background, pillar, rope, plain;
    } cases[] = {
        {1, 1, 0, 0, 0, 0, 0, 0, 0},
        {2, 0, 1, 0, 1, 0, 0, 1, 1},
        {3, 1, 1, 0, 0, 0, 0, 1, 1},
        {4, 1, 1, 0, 0, 0, 0, 1, 1},  // no such mode: as it was
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {9, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // The rows build on each other and must keep their order: mode 4 changes nothing, so its
    // expected values are those mode 3 has just left.
    for (const Case& c : cases) {
        mode->SetGrayOutMode(c.mode);
        for (ZBWiiTestPart* part : logic) EXPECT_EQ(grey(part), c.logic) << c.mode << " " << NameOf(part);
        EXPECT_EQ(grey(logicKind), c.logicKind) << c.mode;
        EXPECT_EQ(grey(mii), c.mii) << c.mode;
        EXPECT_EQ(grey(miiKind), c.miiKind) << c.mode;
        EXPECT_EQ(grey(background), c.background) << c.mode;
        EXPECT_EQ(grey(pillar), c.pillar) << c.mode;
        EXPECT_EQ(grey(rope), c.rope) << c.mode;
        EXPECT_EQ(grey(plain), c.plain) << c.mode;
    }
}

// The type is looked up by exact class first of all cases shown here; a part of another class that
// has a "Cable" socket counts as type 5.
TEST_F(ModeLogicTest, PartTypesByExactClassAndThePowerInput) {
    const FName cable("Cable");
    ZBWiiTestPart* socket = Spawn("Socket", 0, 0);
    socket->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, cable, -1);
    ZBWiiTestPart* plugOnly = Spawn("PlugOnly", 0, 0);
    plugOnly->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, cable, -1);
    // The socket is added after a plug of the same name, so finding it means looking past the
    // first slot with that name and checking the kind. PlugOnly has just the plug and gets 0.
    socket->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, cable, -1);
    // Derives from the plain test part in spite of its name, so it gets 0: a name that looks like
    // a rope is not enough.
    ZBWiiTestPart* ropeKind = Spawn("RopeKind", 0, 0, "ZBWiiTestRopeKind", nullptr);
    ZBWiiTestPart* rope = Spawn("Rope", 0, 0, "ZBWiiRope");
    ZBWiiTestPart* derivedRope = Spawn("DerivedRope", 0, 0, "ZBWiiTestDerivedRope", "ZBWiiRope");
    derivedRope->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, cable, -1);
    ZBWiiTestPart* plank = Spawn("Plank", 0, 0, "ZBWiiCaribbeanPlank", "ZBWiiBackground");
    ZBWiiTestPart* poweredBackground = Spawn("Wall", 0, 0, "ZBWiiTestWall", "ZBWiiBackground");
    poweredBackground->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, cable, -1);
    // The derived rope is not of the exact rope class, so it is not 1, and its cable socket makes
    // it 5. The wall has the same socket but derives from the background class and gets 0, while
    // the plank, of the same parent, has a type of its own. A null part gives 0.
    struct Case {
        ZBWiiPart* part;
        int type;
    } cases[] = {
        {socket, 5},
        {plugOnly, 0},
        {ropeKind, 0},
        {rope, 1},
        {derivedRope, 5},
        {Spawn("Belt", 0, 0, "ZBWiiBelt"), 3},
        {Spawn("Axle", 0, 0, "ZBWiiAxle"), 4},
        {Spawn("Sheet", 0, 0, "ZBWiiSheet"), 7},
        {Spawn("Fuze", 0, 0, "ZBWiiFuze"), 8},
        {plank, 10},
        {poweredBackground, 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mode->GetPartType(c.part), c.type) << NameOf(c.part);
}

// Also covers the small static helpers that the marking tests below rely on.
TEST_F(ModeLogicTest, UsersSortByIndex) {
    FUserManager* users = FtGetUserManager();
    ASSERT_GE(users->GetUserCount(), 3);
    FUser* list[3] = {users->FindUser(2), users->FindUser(0), users->FindUser(1)};
    // The list holds pointers, so the comparison function is handed the addresses of two list
    // entries. The start order 2, 0, 1 has no user in the right place.
    FtQuickSort(list, 3, sizeof(FUser*), &ZBWiiModeLogic::StaticSortUser, nullptr);
    EXPECT_EQ(list[0]->GetUserIndex(), 0);
    EXPECT_EQ(list[1]->GetUserIndex(), 1);
    EXPECT_EQ(list[2]->GetUserIndex(), 2);
    // Players 0 to 3 have the bits 0x100000 shifted left by the index, so player 3 gets 0x800000.
    // Any other index tested here gives 0, which lets a caller combine the result without checking
    // the range.
    EXPECT_EQ(ZBWiiModeLogic::StaticMarkBit(0), 0x100000u);
    EXPECT_EQ(ZBWiiModeLogic::StaticMarkBit(3), 0x800000u);
    EXPECT_EQ(ZBWiiModeLogic::StaticMarkBit(-1), 0u);
    EXPECT_EQ(ZBWiiModeLogic::StaticMarkBit(4), 0u);
    // A plug (1) fits a socket (2) and the other way round, kind 3 fits its own kind, and an
    // unknown kind gives 0.
    EXPECT_EQ(ZBWiiModeLogic::StaticComplementKind(1), 2u);
    EXPECT_EQ(ZBWiiModeLogic::StaticComplementKind(2), 1u);
    EXPECT_EQ(ZBWiiModeLogic::StaticComplementKind(3), 3u);
    EXPECT_EQ(ZBWiiModeLogic::StaticComplementKind(7), 0u);
}

// ---- marking and making connections ---------------------------------------------------

class MarkTest : public ModeLogicTest {
protected:
    // The base comes first because the info entity is spawned into the world it creates. The
    // entity carries one highlighter for each connection name, and the mode has to be told of it
    // before it can place markers.
    void SetUp() override {
        ModeLogicTest::SetUp();
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        info = static_cast<VURorAvuveDezi*>(entity);
        ASSERT_NE(info, nullptr);
        ASSERT_GE(info->GetHighlighterCount(), 7);
        mode->SetLevelInfo(info);
    }
    void TearDown() override {
        // The mode lets go of the info entity while the world that holds it still exists; the
        // base's TearDown deletes that world.
        mode->ReleaseLevelInfo();
        ModeLogicTest::TearDown();
    }
    // Finds a highlighter by the connection name it serves, such as "Rope". A name without one
    // gives null, which Markers turns into an empty list.
    ZBWiiHighlighter* Highlighter(const char* name) {
        for (int i = 0; i < info->GetHighlighterCount(); i++) {
            if (info->GetHighlighter(i)->GetSystemName() == FName(name)) return info->GetHighlighter(i);
        }
        return nullptr;
    }
    // "Part:slot:players" for each marker of the highlighter, in list order.
    std::vector<std::string> Markers(const char* name) {
        std::vector<std::string> markers;
        ZBWiiHighlighter* highlighter = Highlighter(name);
        for (int i = 0; highlighter && i < highlighter->GetHighlighterCount(); i++) {
            const ZBWiiHighlighter::Highlighter* marker = highlighter->GetMarker(i);
            std::string text = NameOf(marker->Part) + ":" + std::to_string(marker->Slot) + ":";
            // A marker belongs to one slot and lists the players it is shown for. Slot 2 of Near
            // marked for players 1 and 3 reads "Near:2:1,3"; -1 among the players is the editor.
            for (int p = 0; p < marker->Players.GetCount(); p++) text += (p ? "," : "") + std::to_string(marker->Players[p]);
            markers.push_back(text);
        }
        return markers;
    }
    // The mask covers the four bits StaticMarkBit gives for players 0 to 3 and hides the part's
    // other flags from the comparisons.
    static uint32_t Marks(const ZBWiiPart* part) { return part->GetPartFlags() & 0x00F00000u; }

    VURorAvuveDezi* info = nullptr;
};

// Marking leaves two traces, a bit for the player on the part and a marker for each slot with the
// highlighter of the name. The test follows both, since they do not live equally long.
TEST_F(MarkTest, MarkingCountsTheFreeSlotsInReachOfPartsNoPlayerUses) {
    const FName rope("Rope");
    ZBWiiTestPart* near = Spawn("Near", 3, 0);
    ZBWiiTestPart* far = Spawn("Far", 5, 0);
    ZBWiiTestPart* busy = Spawn("Busy", 1, 0);
    ZBWiiTestPart* taken = Spawn("Taken", 2, 0);
    ZBWiiTestPart* hidden = Spawn("Hidden", 2, 1);
    ZBWiiTestPart* other = Spawn("Other", 9, 9);
    // Five parts with the same two sockets, so that each is left out for one reason: Far by
    // distance, Busy by its in-use flag, Hidden by its missing visibility although it is just 2.2
    // away. Taken loses the one slot that has a partner.
    for (ZBWiiTestPart* part : {near, far, busy, taken, hidden}) {
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);
    }
    near->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);
    near->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Belt"), -1);
    other->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);
    busy->RaisePartFlags(ZBWiiPart::PART_IN_USE);
    taken->Connect(0, 0, other, ZBWiiPart::SLOT_CONNECTED);
    other->Connect(0, 0, taken, ZBWiiPart::SLOT_CONNECTED);
    hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    far->RaisePartFlags(ZBWiiPart::PART_GREYED_OUT);  // greyed-out parts are marked all the same

    // Within the rope's reach of 4 from the origin: two slots of Near, one of Taken.
    const FVector3 origin(0, 0, 0);
    // Near at 3 and Taken at 2 lie within 4, Far at 5 does not. Near's plug and its Belt socket do
    // not count because kind and name must both match.
    EXPECT_EQ(mode->MarkConnections(rope, 1, ZBWiiPart::SLOT_SOCKET, nullptr, &origin), 3);
    EXPECT_EQ(Markers("Rope"), (std::vector<std::string>{"Near:0:1", "Near:1:1", "Taken:1:1"}));
    EXPECT_EQ(Marks(near), 0x200000u);
    EXPECT_EQ(Marks(taken), 0x200000u);
    EXPECT_EQ(Marks(far) | Marks(busy) | Marks(hidden) | Marks(other), 0u);

    // Without a position every free slot counts; any kind; a part excluded.
    EXPECT_EQ(mode->MarkConnections(rope, 1, ZBWiiModeLogic::ANY_KIND, taken), 5);
    // Taken's marker from the first call is gone although this call did not touch Taken: a new
    // marking replaces the player's markers of that name. The mark bits, in contrast, add up, as
    // the next checks show.
    EXPECT_EQ(Markers("Rope"),
              (std::vector<std::string>{"Near:0:1", "Near:1:1", "Near:2:1", "Far:0:1", "Far:1:1"}));
    // Marks set earlier stay.
    EXPECT_EQ(Marks(taken), 0x200000u);
    EXPECT_EQ(Marks(far), 0x200000u);

    // A second player's marks join the markers; a player outside 0 to 3
    // gets markers but no mark bit.
    EXPECT_EQ(mode->MarkConnections(rope, 3, ZBWiiPart::SLOT_PLUG, nullptr), 1);
    // 0x200000 of player 1 and 0x800000 of player 3 together. The bits of different players do not
    // disturb each other.
    EXPECT_EQ(Marks(near), 0xA00000u);
    EXPECT_EQ(mode->MarkConnections(rope, 7, ZBWiiPart::SLOT_PLUG, nullptr), 1);
    EXPECT_EQ(mode->MarkConnections(rope, -1, ZBWiiPart::SLOT_PLUG, nullptr), 1);
    EXPECT_EQ(Marks(near), 0xA00000u);
    EXPECT_EQ(Markers("Rope")[2], "Near:2:1,3,7,-1");

    // A name without a highlighter marks without markers.
    EXPECT_EQ(mode->MarkConnections(FName("Belt"), 0, ZBWiiModeLogic::ANY_KIND, nullptr), 1);
    // The Belt marking adds 0x100000 for player 0, so the part now carries the bits of three
    // players. The count is 1 although there is no highlighter to show it.
    EXPECT_EQ(Marks(near), 0xB00000u);

    // Unmarking one name: the player's bits on every part, that name's markers.
    mode->UnMarkAll(rope, 1);
    // Just player 1's 0x200000 goes, from 0xB00000 to 0x900000. The bit is one per player and not
    // per name, so unmarking one name clears it for the part as a whole.
    EXPECT_EQ(Marks(near), 0x900000u);
    EXPECT_EQ(Marks(taken) | Marks(far), 0u);
    EXPECT_EQ(Markers("Rope")[0], "Near:2:3,7,-1");
    // Markers that were there for player 1 alone vanish with that player; the one shared with
    // others stays for them.
    EXPECT_EQ(Markers("Rope").size(), 1u);
    taken->Disconnect(0);
    other->Disconnect(0);
}

// The name NONE stands for all names, and the player -1 for the editor, which has markers but no
// bit on the parts.
TEST_F(MarkTest, UnmarkingEveryNameForTheEditorLeavesTheMarkBits) {
    const FName rope("Rope"), sheet("Sheet");
    ZBWiiTestPart* part = Spawn("Part", 0, 0);
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, sheet, -1);
    EXPECT_EQ(mode->MarkConnections(rope, 0, ZBWiiModeLogic::ANY_KIND, nullptr), 1);
    // This slot already has player 0's marker from the call above, so the editor joins it. That is
    // the case to watch: taking the editor away must leave the marker to player 0.
    Highlighter("Rope")->AddHighlighter(part, 0, -1);
    Highlighter("Sheet")->AddHighlighter(part, 1, -1);
    Highlighter("Sheet")->AddHighlighter(part, 1, 2);
    mode->UnMarkAll(FName::NONE, -1);
    EXPECT_EQ(Marks(part), 0x100000u);
    EXPECT_EQ(Markers("Rope"), (std::vector<std::string>{"Part:0:0"}));
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Part:1:2"}));
    // For a real player the same call clears the bit as well, and the marker that was left for
    // that player goes with it.
    mode->UnMarkAll(FName::NONE, 0);
    EXPECT_EQ(Marks(part), 0u);
    EXPECT_TRUE(Markers("Rope").empty());
}

// The mark is the permission: a connection is made just on a target that carries the player's bit.
// The connector's end is found by kind, so the caller names the target's slot but not the
// connector's.
TEST_F(MarkTest, AConnectionJoinsAMarkedSlotToTheConnectorsFirstFreeComplementarySlot) {
    const FName rope("Rope");
    ZBWiiTestPart* target = Spawn("Target", 0, 0);
    ZBWiiTestPart* connector = Spawn("Connector", 2, 0);
    target->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);  // 0
    target->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);    // 1
    connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);    // 0
    connector->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);  // 1
    connector->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);  // 2

    // Each row must return 0 and leave the slot without a partner and the mark in place, so a
    // refused attempt can be tried again. Player -1 has no mark bit, so no mark can ever permit
    // it.
    struct Refusal {
        const char* what;
        ZBWiiPart* target;
        int slot;
        ZBWiiPart* connector;
        int player;
    } refusals[] = {
        {"no target", nullptr, 1, connector, 0},
        {"no connector", target, 1, nullptr, 0},
        {"no slot", target, -1, connector, 0},
        {"a slot the target lacks", target, 5, connector, 0},
        {"not marked for the player", target, 1, connector, 1},
        {"a player without a mark", target, 1, connector, -1},
    };
    EXPECT_EQ(mode->MarkConnections(rope, 0, ZBWiiModeLogic::ANY_KIND, connector), 2);
    // These two extra markers, one for another player and one on the connector's end, are there to
    // show that a connection clears both ends of the join for everybody.
    Highlighter("Rope")->AddHighlighter(target, 1, 2);
    Highlighter("Rope")->AddHighlighter(connector, 1, 0);
    for (const Refusal& r : refusals) {
        EXPECT_EQ(mode->GenerateConnection(r.target, r.slot, r.connector, 2, r.player), 0) << r.what;
        EXPECT_EQ(target->GetConnectSlotPart(1), nullptr) << r.what;
        EXPECT_EQ(Marks(target), 0x100000u) << r.what;
    }
    // Kind 1 on the target takes the connector's first free kind-2 slot, 1.
    EXPECT_EQ(mode->GenerateConnection(target, 1, connector, 2, 0), 1);
    EXPECT_EQ(target->GetConnectSlotPart(1), connector);
    // Each side stores the partner and the partner's slot index. Both are 1 here, the target's
    // plug and the connector's first socket; its slot 0 is a plug and is skipped.
    EXPECT_EQ(target->GetConnectSlotPartSlot(1), 1);
    EXPECT_EQ(target->GetConnectSlotState(1), 2u);
    EXPECT_EQ(connector->GetConnectSlotPart(1), target);
    EXPECT_EQ(connector->GetConnectSlotPartSlot(1), 1);
    // The player's bit goes from the whole target, although slot 0 is still free and keeps its
    // marker. That is why the test raises the bit by hand before it goes on.
    EXPECT_EQ(Marks(target), 0u);
    // Both slots' markers went for every player; the other slot's stay.
    EXPECT_EQ(Markers("Rope"), (std::vector<std::string>{"Target:0:0"}));

    // The slot is taken now; a target slot without a complementary free slot.
    target->RaisePartFlags(0x100000u);
    EXPECT_EQ(mode->GenerateConnection(target, 1, connector, 2, 0), 0);
    ZBWiiTestPart* joint = Spawn("Joint", 4, 0);
    // The connector still has a plug and a socket free, but neither complements a joint. With the
    // mark raised by hand, the missing counterpart is the reason for the refusal, and the mark
    // survives it.
    joint->AddConnectSlot(ZBWiiPart::SLOT_JOINT, -1, rope, -1);
    joint->RaisePartFlags(0x100000u);
    EXPECT_EQ(mode->GenerateConnection(joint, 0, connector, 2, 0), 0);
    EXPECT_EQ(Marks(joint), 0x100000u);
    // The socket 0 joins the connector's plug 0.
    EXPECT_EQ(mode->GenerateConnection(target, 0, connector, 2, 0), 1);
    // The first free plug is the connector's slot 0, so both of the target's slots now lead to the
    // same connector. The four calls below undo both joins on both sides.
    EXPECT_EQ(connector->GetConnectSlotPartSlot(0), 0);
    target->Disconnect(0);
    target->Disconnect(1);
    connector->Disconnect(0);
    connector->Disconnect(1);
}

// When a part is placed while another player holds a connector, that player's marks must be
// brought up to date. The test runs it for rope and belt, with and without a first end already
// attached.
TEST_F(MarkTest, APlacedPartJoinsTheMarksOfThePlayersLayingConnectors) {
    ZBWiiUserData* placer = AttachUserData(game, 0);
    ZBWiiUserData* layer = AttachUserData(game, 1);
    ASSERT_NE(placer, nullptr);
    ASSERT_NE(layer, nullptr);
    FUser* placing = placer->GetUser();
    FUser* laying = layer->GetUser();
    // 3 is the state of a signed-in user here; the loop below switches to 2 to show that such a
    // user is skipped.
    laying->SetUserState(3);
    placing->SetUserState(3);
    const FName rope("Rope"), belt("Belt");

    // A part without slots; the placed part, whose tag 0 at (3.5, 0) is 3
    // from the tag 0 of the part a connector's first end is joined to.
    ZBWiiTestPart* anchor = Spawn("Anchor", 0, 0);
    ZBWiiTestPart* placed = Spawn("Placed", 3, 0);
    // Its tag 0 is at (0.5, 6), so it is 6 from the tag of an attached end at the origin, while
    // Placed is 3 away. Just one of them is within a connector's reach.
    ZBWiiTestPart* distant = Spawn("Distant", 0, 6);
    // Rope first, then belt, so on both parts slot 0 is the rope socket and slot 1 the belt
    // socket. The expected markers rest on that order.
    for (const FName& name : {rope, belt}) {
        placed->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, name, -1);
        distant->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, name, -1);
    }
    struct Case {
        const char* what;
        const char* connectorClass;
        FName name;
        bool attached;  // the connector's slot 0 joined to the anchor's tag 0
        std::vector<std::string> markers;
    } cases[] = {
        {"a rope without an attached end marks every rope socket", "ZBWiiRope", rope, false,
         {"Placed:0:1", "Distant:0:1"}},
        {"a rope's attached end limits the marks to its reach", "ZBWiiRope", rope, true, {"Placed:0:1"}},
        {"a belt likewise", "ZBWiiBelt", belt, true, {"Placed:1:1"}},
        {"a belt without an attached end", "ZBWiiBelt", belt, false, {"Placed:1:1", "Distant:1:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* connector = Spawn("Connector", 1, 1, c.connectorClass);
        connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, c.name, -1);
        // Two ends: slot 0 can be attached to a part, and slot 1 is then the one still to be laid.
        // Without an attached end there is no point to measure from, so distance plays no role.
        connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, c.name, -1);
        ZBWiiTestPart* end = c.attached ? Spawn("End", 0, 0) : nullptr;
        const int endSlot = end ? end->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, c.name, -1) : -1;
        if (c.attached) {
            // The link is set by hand on both sides. The tag and the slot index of the far end
            // tell where the connector starts, and the end's socket, being taken, gets no marker
            // of its own.
            connector->ConnectSlot(0, end, 0, ZBWiiPart::SLOT_CONNECTED);
            connector->SetConnectSlotPartSlot(0, endSlot);
            end->ConnectSlot(endSlot, connector, -1, ZBWiiPart::SLOT_CONNECTED);
        }
        // The current part of a player's record is what says that the player is laying this
        // connector, so the checks below move the connector from one record to the other.
        layer->SetPartCurrent(connector, -1);
        mode->MarkAllPartConnections(placed, placing);
        EXPECT_EQ(Markers(static_cast<const char*>(c.name)), c.markers);
        // The placing player's own connector is left alone; so is a user
        // who is not signed in.
        mode->UnMarkAll(FName::NONE, 1);
        // With the connector in the placing player's hands and the other record empty there is
        // nobody to update, so the markers cleared just before must not come back.
        placer->SetPartCurrent(connector, -1);
        layer->SetPartCurrent(nullptr, -1);
        mode->MarkAllPartConnections(placed, placing);
        EXPECT_TRUE(Markers(static_cast<const char*>(c.name)).empty());
        placer->SetPartCurrent(nullptr, -1);
        layer->SetPartCurrent(connector, -1);
        laying->SetUserState(2);
        mode->MarkAllPartConnections(placed, placing);
        EXPECT_TRUE(Markers(static_cast<const char*>(c.name)).empty());
        laying->SetUserState(3);
        layer->SetPartCurrent(nullptr, -1);
        if (c.attached) {
            // Both sides are freed before the parts are hidden, so no part of this row stays
            // linked or turns up as a candidate in the next one.
            end->ConnectSlot(endSlot, nullptr, -1, ZBWiiPart::SLOT_FREE);
            connector->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        connector->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        if (end) end->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        mode->UnMarkAll(FName::NONE, 1);
    }
    // A placed part without a slot of the connector's name changes nothing.
    ZBWiiTestPart* rope2 = Spawn("Rope2", 1, 1, "ZBWiiRope");
    // The connector is fit for marking, but the anchor has no slots at all. The call then ends
    // without a marker, even though Placed and Distant have free rope sockets it could have
    // marked.
    rope2->AddConnectSlot(1, -1, rope, -1);
    layer->SetPartCurrent(rope2, -1);
    mode->MarkAllPartConnections(anchor, placing);
    EXPECT_TRUE(Markers("Rope").empty());
    layer->SetPartCurrent(nullptr, -1);
}

// Sets player and editor markers under four names and removes them in steps, to show which call
// takes which.
TEST_F(MarkTest, APartsMarksAndMarkersGoExceptTheEditorsSheetAndFuseMarkers) {
    ZBWiiTestPart* part = Spawn("Part", 0, 0);
    ZBWiiTestPart* other = Spawn("Other", 1, 0);
    for (const char* name : {"Rope", "Logic", "Sheet", "Fuze"}) {
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName(name), -1);
        other->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName(name), -1);
    }
    // All four player bits at once: removing a part's highlighting is not tied to one player.
    part->RaisePartFlags(0xF00000u);
    const char* const kNames[] = {"Rope", "Logic", "Sheet", "Fuze"};
    // The slots were added in the order of these names, so the index i is also the slot of that
    // name on both parts.
    for (int i = 0; i < 4; i++) {
        Highlighter(kNames[i])->AddHighlighter(part, i, 0);
        Highlighter(kNames[i])->AddHighlighter(part, i, -1);
        Highlighter(kNames[i])->AddHighlighter(other, i, 0);
    }
    mode->RemoveHighlighter(part);
    EXPECT_EQ(Marks(part), 0u);
    EXPECT_EQ(Markers("Rope"), (std::vector<std::string>{"Other:0:0"}));
    EXPECT_EQ(Markers("Logic"), (std::vector<std::string>{"Other:1:0"}));
    // Under Sheet and Fuze the part keeps player 0's marker as well as the editor's, so the
    // exception goes by the connection name and not by who the marker is for. Other's markers are
    // untouched throughout.
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Part:2:0,-1", "Other:2:0"}));
    EXPECT_EQ(Markers("Fuze").size(), 2u);

    // A user's markers on each slot of a part, or the editor's for none.
    mode->ClearPartHighlighter(part, nullptr);
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Part:2:0", "Other:2:0"}));
    ZBWiiUserData* record = AttachUserData(game, 0);
    ASSERT_NE(record, nullptr);
    // Takes player 0's markers off the part under the sheet and fuse names too, which the call
    // above had left. With the editor's already gone, the part now has none.
    mode->ClearPartHighlighter(part, record->GetUser());
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Other:2:0"}));
    EXPECT_EQ(Markers("Fuze"), (std::vector<std::string>{"Other:3:0"}));
    mode->RemoveHighlighter(nullptr);
    mode->ClearPartHighlighter(nullptr, nullptr);
}

// The editor double is a scripted mode registered under the editor's class name; what makes it an
// editor is the class it is registered with.
void ConstructEditor(void* memory) { ::new (memory) ScriptedMode(); }

// The plain mode and the editor share one info entity, so the same highlighters are seen first
// without and then with an editor at work.
TEST_F(MarkTest, OnlyTheEditorShowsMarkersOnEverySheetAndFuseAndGreyOutRefreshesThem) {
    // Doubles of the sheet's kind with the slots given here alone.
    ZBWiiTestPart* sheet = Spawn("Sheet", 0, 0, "ZBWiiTestSheet", "ZBWiiSheet");
    ZBWiiTestPart* sheetKind = Spawn("SheetKind", 1, 0, "ZBWiiTestSheetKind", "ZBWiiSheet");
    ZBWiiTestPart* hidden = Spawn("Hidden", 2, 0, "ZBWiiTestSheet", "ZBWiiSheet");
    // Held as a ZBWiiPart and not as a test part, because the object is of the game's own fuse
    // class and has no script.
    ZBWiiPart* fuze = Spawn("Fuze", 3, 0, "ZBWiiFuze");
    ZBWiiTestPart* plain = Spawn("Plain", 4, 0);
    // Sheet slots at 0 and 2 with a Rope slot between them, so the markers must follow the slot's
    // name and not simply cover the whole part.
    for (ZBWiiTestPart* part : {sheet, sheetKind, hidden, plain}) {
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Sheet"), -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Sheet"), -1);
    }
    // The fuse class is the game's own: it brings its five "Fuze" slots.
    ASSERT_EQ(fuze->GetConnectSlotCount(), 5);
    hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    // Plain is no sheet. Its editor marker is a leftover that a refresh must remove, while player
    // 1's marker must survive it.
    Highlighter("Sheet")->AddHighlighter(plain, 0, -1);
    Highlighter("Sheet")->AddHighlighter(plain, 2, 1);

    // Outside the editor nothing changes.
    mode->HighlightSheets();
    mode->HighlightFuzes();
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Plain:0:-1", "Plain:2:1"}));
    EXPECT_TRUE(Markers("Fuze").empty());

    FClass* editorClass = RegisterScreenDoubleClass("ZBWiiEditorMode", int32_t(sizeof(ScriptedMode)), &ConstructEditor,
                                                    ZBWiiMode::StaticGetClass());
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(editorClass, game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(editor, nullptr);
    editor->Init(game, 0);
    // The highlighters are reached through the level info, so it has to be set before the calls
    // that show the markers.
    editor->SetLevelInfo(info);
    editor->HighlightSheets();
    editor->HighlightFuzes();
    // A refresh first drops the editor's old markers, so Plain keeps just player 1's, and then
    // adds one for each Sheet slot of visible sheets and their kinds. Hidden shows none.
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Plain:2:1", "Sheet:0:-1", "Sheet:2:-1", "SheetKind:0:-1",
                                                          "SheetKind:2:-1"}));
    EXPECT_EQ(Markers("Fuze"),
              (std::vector<std::string>{"Fuze:0:-1", "Fuze:1:-1", "Fuze:2:-1", "Fuze:3:-1", "Fuze:4:-1"}));
    // Greyed out parts show none; every grey-out mode refreshes them.
    editor->SetGrayOutMode(3);
    // Mode 3 greys whatever is neither a Mii nor a background, so both sheets and the fuse lose
    // their markers. The call refreshes them without a further request, and mode 0 brings them
    // back.
    EXPECT_EQ(Markers("Sheet"), (std::vector<std::string>{"Plain:2:1"}));
    EXPECT_TRUE(Markers("Fuze").empty());
    editor->SetGrayOutMode(0);
    // Plain's one marker and two for each of the two visible sheets.
    EXPECT_EQ(Markers("Sheet").size(), 5u);
    EXPECT_EQ(Markers("Fuze").size(), 5u);
    editor->Exit();
    editor->Release();
}

// The same update as for ropes and belts, for the two connectors whose ends are not alike: which
// end is attached decides the kind of slot that is marked.
TEST_F(MarkTest, APlacedPartJoinsTheMarksOfPlayersLayingALogicWireOrACable) {
    ZBWiiUserData* placer = AttachUserData(game, 0);
    ZBWiiUserData* layer = AttachUserData(game, 1);
    ASSERT_NE(placer, nullptr);
    ASSERT_NE(layer, nullptr);
    layer->GetUser()->SetUserState(3);
    FUser* placing = placer->GetUser();

    // A wire whose first end is on a gate's output marks the inputs of the
    // others; on an input, the outputs; without an end, both.
    LogicKit logic(world);
    ZBWiiTestGate* from = logic.Gate("From", FVector2(0, 0));
    ZBWiiTestGate* placed = logic.Gate("Placed", FVector2(3, 0));
    ZBWiiLogicWire* wire = logic.NewWire();
    layer->SetPartCurrent(wire, -1);
    mode->MarkAllPartConnections(placed, placing);
    const std::string in = "Placed:" + std::to_string(placed->LogicInSlot(0)) + ":1";
    const std::string out = "Placed:" + std::to_string(placed->LogicOutSlot(0)) + ":1";
    const std::string fromIn = "From:" + std::to_string(from->LogicInSlot(0)) + ":1";
    const std::string fromOut = "From:" + std::to_string(from->LogicOutSlot(0)) + ":1";
    std::vector<std::string> markers = Markers("Logic");
    // Sorted on both sides, because the test is about which slots are marked and not about the
    // order in which a gate lists its inputs and outputs.
    std::sort(markers.begin(), markers.end());
    std::vector<std::string> every{fromIn, fromOut, in, out};
    std::sort(every.begin(), every.end());
    EXPECT_EQ(markers, every);
    logic.AttachOutput(wire, from, from->LogicOutSlot(0));
    // The second call replaces the four markers. With the output attached to From, the free end
    // needs an input, and From's own input is left out, so Placed's is the one that remains.
    mode->MarkAllPartConnections(placed, placing);
    EXPECT_EQ(Markers("Logic"), (std::vector<std::string>{in}));
    layer->SetPartCurrent(nullptr, -1);
    // The wire is detached and player 1's marks are cleared, so the cable part starts without
    // traces of the first.
    logic.Detach(wire, wire->GetOutputSlot());
    mode->UnMarkAll(FName::NONE, 1);

    // A cable whose end is in a consumer marks the free outputs within 5.4
    // of the consumer's input.
    CableKit kit(world);
    // The consumer and the two sockets stand in a row at y = 5, Near 3 and Far 9 from the
    // consumer, on either side of the 5.4 limit.
    ZBWiiTestPart* consumer = kit.Consumer("Consumer", FVector2(0, 5));
    ZBWiiTestPart* near = kit.Socket("Near", FVector2(3, 5));
    ZBWiiTestPart* far = kit.Socket("Far", FVector2(9, 5));
    ZBWiiCable* cable = kit.NewCable();
    // The consumer takes the cable's end, so the start is the part still to be laid, and what it
    // can go into is a socket.
    kit.AttachEnd(cable, consumer);
    layer->SetPartCurrent(cable, -1);
    mode->MarkAllPartConnections(near, placing);
    EXPECT_EQ(Markers("Cable"), (std::vector<std::string>{"Near:" + std::to_string(CableKit::SlotOf(near)) + ":1"}));
    EXPECT_EQ(Marks(far), 0u);
    layer->SetPartCurrent(nullptr, -1);
    kit.Detach(cable, cable->GetEndSlot());
}

}  // namespace zbwiimodelogictest
