// Putting a part down and taking one away through the mode logic: the
// placing tests on real collision shapes (the strict rest of a static part,
// sheets and fuses on two shapes, the blocking group, attached ropes and
// belts) with their feedback and the place-error record; joining tube ends
// to the ends lying on them; hiding and destroying a part for a player.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/physics/geometry.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partdouble.h"
#include "support/game/steamdouble.h"
#include "support/game/tubedouble.h"
#include "support/game/userdouble.h"
#include "support/modules/steppedrun.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiimodelogicplacetest {

// Box keeps its flags in eight bits, so the two masks are narrowed once here and the shape tables
// below can use them as they are.
constexpr uint8_t kMount = uint8_t(ZBWiiModeLogic::kMountMask);
constexpr uint8_t kBlock = uint8_t(ZBWiiModeLogic::kBlockMask);

// Centre and half extents, not corners: {-1, 0, 0.4, 0.4} covers x from -1.4 to -0.6 and y from
// -0.4 to 0.4.
struct Box {
    float x, y, halfWidth, halfHeight;
    uint8_t flags;
};

// A model whose geometry is the rectangles given, in the part's frame.
FSimpleModel* ShapeModel(const char* name, const std::vector<Box>& boxes) {
    TestObjectMaker maker;
    FSimpleModel* model = maker.Make<FSimpleModel>(name);
    FGeometry* geometry = maker.Make<FGeometry>((std::string(name) + "Geometry").c_str());
    for (const Box& box : boxes) {
        FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
        shape->Position = FVector2(box.x, box.y);
        shape->HalfSize = FVector2(box.halfWidth, box.halfHeight);
        shape->Flags = box.flags;
        geometry->AddShape(shape);
        // The geometry keeps the shape from here on, so the reference that came with the new is
        // given back. The geometry is handed to the model below in the same way.
        shape->Release();
    }
    model->SetGeometry(geometry);
    geometry->Release();
    // The caller owns the reference returned. The fixture gives it back in TearDown, after the
    // level has been emptied.
    return model;
}

// A rope or belt whose overlap answer is scripted: it overlaps the parts it
// touches, except the one the test is told to ignore.
class TouchingConnector : public ZBWiiTestPart {
public:
    // Writes down the question before answering it, so a test can check both how often it was
    // asked and with which arguments. The mask is recorded but plays no part in the answer. With
    // {part, third} scripted and part ignored the answer is 1, because of third; with {part} alone
    // it is 0.
    int OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int*) override {
        Asked().push_back({this, ignore, mask, collectAll});
        // A connector without a script gets an empty list from operator[], so it overlaps nothing.
        for (ZBWiiEntity* touched : Touching()[this]) {
            if (touched != ignore) return 1;
        }
        return 0;
    }
    // One recorded call. The pointers serve for comparing identities and are not followed after
    // the call.
    struct Ask {
        const ZBWiiEntity* self;
        const ZBWiiEntity* ignore;
        int mask;
        int collectAll;
    };
    // Shared by all connectors and alive for the whole run of the program, so a test has to clear
    // it before it counts.
    static std::vector<Ask>& Asked() {
        static std::vector<Ask> asked;
        return asked;
    }
    // The script is kept outside the object and found by its address. A field in the class would
    // make it larger than ZBWiiTestPart, which the assertion below forbids.
    static std::map<const ZBWiiEntity*, std::vector<ZBWiiEntity*>>& Touching() {
        static std::map<const ZBWiiEntity*, std::vector<ZBWiiEntity*>> touching;
        return touching;
    }
};
// Spawn registers its classes with the size of ZBWiiTestPart, whichever constructor they get. A
// larger connector would be constructed past the end of the memory set aside for it.
static_assert(sizeof(TouchingConnector) == sizeof(ZBWiiTestPart));

// Constructors in the form the class registration takes: they build the object in memory that the
// engine has already allocated.
void ConstructPart(void* memory) { ::new (memory) ZBWiiTestPart(); }
void ConstructConnector(void* memory) { ::new (memory) TouchingConnector(); }

// A world with a started mode and four models to build scenes from. Spawn puts parts into the
// level, a test calls the mode, and Plays reads from the journal what feedback came of it.
class PlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        game = world->game;
        {
            // The storage is built in memory with one sample for each name the mode logic lists,
            // and put among the harness's files. It has to be there before the load below asks for
            // that path.
            StorageBuilder sounds("UISounds");
            for (const char* name : ZBWiiModeLogic::kSampleNames) sounds.Add<FSample>(name);
            world->harness->files->Add(L"UI/uisounds.ovs", sounds.Build());
        }
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/uisounds.ovs", 1, 0), nullptr);
        // Allocation and construction are separate steps here: the class's own operator new takes
        // the game as an argument, and the constructor then runs in the memory it returned.
        mode = ::new (ZBWiiMode::operator new(0, game, FName::NONE, FName::NONE, 0)) ZBWiiMode();
        ASSERT_EQ(mode->Init(game, 0), 1);
        // One shape carries both flags, so a piece can block another piece as well as rest on
        // something.
        piece = ShapeModel("Piece", {{0, 0, 0.4f, 0.4f, uint8_t(kMount | kBlock)}});
        // Two feet that rest on something, a middle that blocks.
        plank = ShapeModel("Plank", {{-1, 0, 0.4f, 0.4f, kMount}, {1, 0, 0.4f, 0.4f, kMount}, {0, 0, 0.5f, 0.2f, kBlock}});
        // The peg has the mount flag alone and so can hold a part without blocking it. The wall
        // has the block flag alone and so can block a part without holding it.
        peg = ShapeModel("Peg", {{0, 0, 0.3f, 0.3f, kMount}});
        wall = ShapeModel("Wall", {{0, 0, 0.3f, 0.3f, kBlock}});
        // Both lists are static and would otherwise carry over from an earlier test, where the
        // addresses used as keys belonged to other objects.
        TouchingConnector::Asked().clear();
        TouchingConnector::Touching().clear();
        // Cleared last, so that calls made while the world and the mode started do not count as
        // feedback of a placement.
        TestJournal::Get().Clear();
    }
    // Joints are freed before the level is emptied of the parts they connect, and the mode exits
    // before its reference is dropped. The world was created first and goes last.
    void TearDown() override {
        DetachUserData();
        world->FreeConnections();
        world->level->Empty();
        mode->Exit();
        mode->Release();
        for (FSimpleModel* model : {piece, plank, peg, wall}) model->Release();
        delete world;
        TouchingConnector::Touching().clear();
    }
    // A part of the class (the test part's own without one) at (x, y).
    ZBWiiTestPart* Spawn(const char* name, float x, float y, FModel* model, const char* className = nullptr,
                         const char* superName = nullptr, FStruct::CONSTRUCTOR constructor = &ConstructPart) {
        // The class chain grows from the test part downwards: with both names given, superName
        // derives from ZBWiiTestPart and className from superName. The given constructor goes to
        // className alone. Since all of them share one size and base, the cast after the spawn
        // holds for each.
        FClass* partClass = ZBWiiTestPart::StaticGetClass();
        if (superName) {
            partClass = RegisterScreenDoubleClass(superName, int32_t(sizeof(ZBWiiTestPart)), &ConstructPart, partClass);
        }
        if (className) {
            partClass = RegisterScreenDoubleClass(className, int32_t(sizeof(ZBWiiTestPart)), constructor, partClass);
        }
        FEntity* entity = world->level->SpawnEntity(partClass, FName(name), nullptr, FVector3(x, y, 0.0f),
                                                    FQuaternion(0, 0, 0, 1), -1);
        ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
        // The model may be null; such a part has no shapes that another part's test could meet.
        part->SetModel(model);
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        // The model arrives after the spawn, so the transform is brought up to date once more
        // before a test relies on where the shapes lie.
        part->UpdateTransform();
        return part;
    }
    // Picks the sounds and rumbles out of the journal in the order they were made and drops the
    // rest, so that a test can compare the whole feedback at once.
    std::vector<std::string> Plays() const {
        std::vector<std::string> plays;
        for (const std::string& call : TestJournal::Get().calls) {
            if (call.find("PlaySound(") != std::string::npos || call.find("StartEffect") != std::string::npos) {
                // Cuts off everything up to the first dot. Later dots stay, such as the one in
                // "0.1"; an entry without any dot is kept whole, because npos + 1 is 0.
                plays.push_back(call.substr(call.find('.') + 1));
            }
        }
        return plays;
    }
    // The engine timer's time in whole microseconds, the form in which a record's place-error time
    // is compared.
    static uint64_t Now() { return uint64_t(FtGetTimer()->GetTime()); }

    PartWorld* world = nullptr;
    // Belongs to the world and is not released here, whereas the mode and the four models each
    // hold a reference that TearDown gives back.
    ZBWiiGame* game = nullptr;
    ZBWiiMode* mode = nullptr;
    FSimpleModel* piece = nullptr;
    FSimpleModel* plank = nullptr;
    FSimpleModel* peg = nullptr;
    FSimpleModel* wall = nullptr;
};

// Each case builds a scene around a part at the origin and tries to place it once. Being blocked
// fails a part whether static or loose, strict or not. Missing support matters when the part is
// static and the test strict.
TEST_F(PlaceTest, AStaticPartRestsOnOneShapeASheetOrFuseOnTwoAndNothingMayBlockIt) {
    enum Kind { PLAIN, SHEET, FUZE, SHEET_KIND };
    // A peg at (0, 0.6) covers y from 0.3 to 0.9 and so reaches into a piece that ends at 0.4.
    // Pegs at x = -1.2 and -0.8 both meet the plank's left foot, which covers -1.4 to -0.6. That
    // counts as one supported shape, so the sheet still fails: its own shapes are counted, not the
    // things below them.
    struct Case {
        const char* what;
        Kind kind;
        bool isStatic;
        // Handed to PlacePart as its last argument. At 0 a static part may hang in the air, but a
        // wall still stops it.
        int strict;
        std::vector<FVector2> pegs;
        std::vector<FVector2> walls;
        int placed;
    };
    // The part lies at the origin: a plain piece spans ±0.4, a plank's feet
    // lie at x = ±1 and its blocking middle spans ±0.5 by ±0.2.
    const Case cases[] = {
        {"static piece resting on a peg", PLAIN, true, 1, {{0, 0.6f}}, {}, 1},
        {"static piece in the air", PLAIN, true, 1, {}, {}, 0},
        {"static piece in the air, not strict", PLAIN, true, 0, {}, {}, 1},
        {"loose piece in the air", PLAIN, false, 1, {}, {}, 1},
        {"piece on a wall", PLAIN, false, 0, {}, {{0.5f, 0}}, 0},
        {"static piece on a peg and a wall", PLAIN, true, 1, {{0, 0.6f}}, {{0.5f, 0}}, 0},
        {"sheet on both feet", SHEET, true, 1, {{-1, 0.6f}, {1, 0.6f}}, {}, 1},
        {"sheet on one foot", SHEET, true, 1, {{-1, 0.6f}}, {}, 0},
        {"sheet with one foot on two pegs", SHEET, true, 1, {{-1.2f, 0.6f}, {-0.8f, 0.6f}}, {}, 0},
        {"sheet on one foot, not strict", SHEET, true, 0, {{-1, 0.6f}}, {}, 1},
        {"sheet on both feet and a wall", SHEET, true, 1, {{-1, 0.6f}, {1, 0.6f}}, {{0, 0.3f}}, 0},
        {"fuse on both feet", FUZE, true, 1, {{-1, 0.6f}, {1, 0.6f}}, {}, 1},
        {"fuse on one foot", FUZE, true, 1, {{1, 0.6f}}, {}, 0},
        // Only the exact classes count their shapes: a kind of sheet rests on one.
        {"kind of sheet on one foot", SHEET_KIND, true, 1, {{-1, 0.6f}}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A successful case leaves the mark at 1, so it is reset here; otherwise a failing case
        // after it could not show that it left the level unchanged.
        mode->SetLevelChanged(0);
        ZBWiiTestPart* part = nullptr;
        switch (c.kind) {
            case PLAIN: part = Spawn("Part", 0, 0, piece); break;
            // The plank stands in for sheets and fuses because it has two separate mount shapes.
            // With a piece, which has one shape, resting on two could not be tested.
            case SHEET: part = Spawn("Part", 0, 0, plank, "ZBWiiSheet"); break;
            case FUZE: part = Spawn("Part", 0, 0, plank, "ZBWiiFuze"); break;
            case SHEET_KIND: part = Spawn("Part", 0, 0, plank, "ZBWiiTestSheetKind", "ZBWiiSheet"); break;
        }
        if (c.isStatic) part->RaiseEntityFlags(FEntity::FLAG_STATIC);
        for (const FVector2& at : c.pegs) Spawn("Peg", at.x, at.y, peg);
        for (const FVector2& at : c.walls) Spawn("Wall", at.x, at.y, wall);
        // The spawns above may have written to the journal; from here on it holds what the
        // placement does.
        TestJournal::Get().Clear();
        // The 5 is the number that turns up again in the expected "StartEffect 5". No user is
        // given, yet the rumble is still expected on success.
        EXPECT_EQ(mode->PlacePart(part, nullptr, 5, c.strict), c.placed);
        EXPECT_EQ(mode->GetLevelChanged(), c.placed);
        // Without a user the place sample has no remote to play on.
        EXPECT_EQ(Plays(), c.placed ? std::vector<std::string>{"StartEffect 5 FRumbleInputEffect 0.1"}
                                    : std::vector<std::string>{});
        // Pegs and walls of this case must be gone before the next one, or they would support or
        // block its part.
        world->level->Empty();
    }
}

// The same part is tried three times: blocked, missing, and free. The first two must leave an
// error with its time and no feedback, the third feedback and no new error.
TEST_F(PlaceTest, APlacementGivesTheUserFeedbackOrRecordsTheFailureAndItsTime) {
    ZBWiiUserData* record = AttachUserData(game, 2);
    ASSERT_NE(record, nullptr);
    FUser* user = record->GetUser();
    ZBWiiTestPart* part = Spawn("Part", 0, 0, piece);
    // Covers x from 0.1 to 0.9 and so overlaps the part, which reaches 0.4. The calls below are
    // not strict, so the failure comes from the blocking and not from a lack of support.
    ZBWiiTestPart* other = Spawn("Other", 0.5f, 0, piece);

    // Moves the clock on, so that the recorded time is one the test has chosen and not whatever
    // the start-up left.
    world->harness->clock.Advance(250000);
    const uint64_t failedAt = Now();
    EXPECT_EQ(mode->PlacePart(part, user, 6, 0), 0);
    EXPECT_EQ(record->GetPlaceError(), 1);
    EXPECT_EQ(record->GetPlaceErrorTime(), failedAt);
    EXPECT_TRUE(Plays().empty());
    EXPECT_EQ(mode->GetLevelChanged(), 0);
    // A missing part fails as well, at its own time.
    record->ClearPlaceError();
    world->harness->clock.Advance(100000);
    // Guards the check below: if the clock had not moved, a time left from the first failure would
    // pass for the second.
    EXPECT_NE(Now(), failedAt);
    EXPECT_EQ(mode->PlacePart(nullptr, user, 6, 0), 0);
    EXPECT_EQ(record->GetPlaceError(), 1);
    EXPECT_EQ(record->GetPlaceErrorTime(), Now());

    // Once the way is clear: the rumble, the sample on the user's remote,
    // the level changed; the record keeps what it had.
    other->Destroy(1);
    EXPECT_EQ(mode->PlacePart(part, user, 6, 0), 1);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"StartEffect 6 FRumbleInputEffect 0.1",
                                                 "PlaySound(PlacePartSample,0,-2,2)"}));
    EXPECT_EQ(mode->GetLevelChanged(), 1);
    EXPECT_EQ(record->GetPlaceError(), 1);
}

// While a run is counted in steps, the place-error time must come from the step number. The clock
// is set far from the expected values so that the two sources cannot be confused.
TEST_F(PlaceTest, InARunByStepsAFailureIsTimedByTheSteps) {
    // The game hears the users its start-up announced now, not in the run
    // below, where each would get a fresh record.
    HearUsersNow();
    ZBWiiUserData* record = AttachUserData(game, 2);
    ASSERT_NE(record, nullptr);
    FUser* user = record->GetUser();
    ZBWiiTestPart* part = Spawn("Part", 0, 0, piece);
    Spawn("Other", 0.5f, 0, piece);
    // Seven seconds, well beyond the second and a half the run covers; a time read from the clock
    // would not match either expected value.
    world->harness->clock.Advance(7000000);
    std::vector<uint64_t> failedAt;
    // Steps count from 0, so 91 of them are needed to reach step 90. At 60 steps a second, step 30
    // falls at 30 / 60 s = 500000 microseconds and step 90 at 1500000.
    RunBySteps(91, [&](int64_t step) {
        if (step != 30 && step != 90) return;
        EXPECT_EQ(mode->PlacePart(part, user, 6, 0), 0);
        failedAt.push_back(record->GetPlaceErrorTime());
    });
    // Half a second and a second and a half into the run, whatever the clock says.
    EXPECT_EQ(failedAt, (std::vector<uint64_t>{500000, 1500000}));
}

// The part itself stands free, so the outcome depends on the connector in its second slot: which
// kind of slot it is, whether it is joined to a partner, and what the partner is scripted to
// touch.
TEST_F(PlaceTest, AnAttachedRopeOrBeltMayTouchThePartButNothingElse) {
    enum Touch { NOTHING, THE_PART, A_THIRD };
    // The state is set on the slot directly, and partner tells whether a connector hangs on it.
    // Touch picks the script for that connector.
    struct Case {
        const char* what;
        const char* slotName;
        uint32_t state;
        bool partner;
        Touch touch;
        int placed;
    };
    const Case cases[] = {
        {"rope touching nothing", "Rope", ZBWiiPart::SLOT_CONNECTED, true, NOTHING, 1},
        {"rope touching the part", "Rope", ZBWiiPart::SLOT_CONNECTED, true, THE_PART, 1},
        {"rope touching a third part", "Rope", ZBWiiPart::SLOT_CONNECTED, true, A_THIRD, 0},
        {"belt touching a third part", "Belt", ZBWiiPart::SLOT_CONNECTED, true, A_THIRD, 0},
        {"cable touching a third part", "Cable", ZBWiiPart::SLOT_CONNECTED, true, A_THIRD, 1},
        {"rope slot withdrawn", "Rope", ZBWiiPart::SLOT_WITHDRAWN, true, A_THIRD, 1},
        // Joined without a partner is free: there is nothing to test.
        {"rope slot joined without partner", "Rope", ZBWiiPart::SLOT_CONNECTED, false, A_THIRD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchingConnector::Asked().clear();
        ZBWiiTestPart* part = Spawn("Part", 0, 0, piece);
        // At x = 5 it is far out of the part's reach, so it can influence the result through the
        // script alone.
        ZBWiiTestPart* third = Spawn("Third", 5, 0, piece);
        // No model: the part's own test does not see it.
        ZBWiiTestPart* connector = Spawn("Connector", 1, 0, nullptr, "ZBWiiTestPlaceConnector", nullptr,
                                         &ConstructConnector);
        // The Logic slot goes first on purpose: the slot under test then has index 1, and the
        // search has to get past a slot of another kind. On the connector the matching slot has
        // index 0.
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName(c.slotName), -1);
        connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName(c.slotName), -1);
        if (c.partner) {
            // Both sides are joined by hand, since each part keeps its own view of the joint.
            part->ConnectSlot(1, connector, -1, c.state);
            connector->ConnectSlot(0, part, -1, c.state);
        } else {
            part->ConnectSlot(1, nullptr, -1, c.state);
        }
        // A case that touches nothing relies on the map having no entry for its connector. It
        // stands first, right after the set-up has cleared the map.
        if (c.touch == THE_PART) TouchingConnector::Touching()[connector] = {part};
        if (c.touch == A_THIRD) TouchingConnector::Touching()[connector] = {part, third};
        // Strict is on, but the part is not static, so it needs no support and the connector alone
        // decides.
        EXPECT_EQ(mode->PlacePart(part, nullptr, 0, 1), c.placed);
        // The question is expected for a connected rope or belt slot with a partner and for
        // nothing else. A cable passes while touching a third part because it is not asked at all.
        const bool tested = c.state == ZBWiiPart::SLOT_CONNECTED && c.partner &&
                            (std::string(c.slotName) == "Rope" || std::string(c.slotName) == "Belt");
        // This has to stop the test on a mismatch, since the first entry is read right after it.
        ASSERT_EQ(TouchingConnector::Asked().size(), tested ? 1u : 0u);
        if (tested) {
            const TouchingConnector::Ask& ask = TouchingConnector::Asked()[0];
            // The part being placed is the one to ignore; that is why a rope may touch the part it
            // is tied to, but not a third one.
            EXPECT_EQ(ask.ignore, part);
            EXPECT_EQ(ask.mask, ZBWiiModeLogic::kBlockMask);
            EXPECT_EQ(ask.collectAll, 0);
        }
        // The joints go before the parts, because connector and part still refer to each other at
        // this point.
        world->FreeConnections();
        world->level->Empty();
    }
}

// ---- removing ----------------------------------------------------------------------------

class RemoveTest : public PlaceTest {
protected:
    // The mode reaches the highlighters through the level info, so it is handed over once the base
    // set-up has started the mode.
    void SetUp() override {
        PlaceTest::SetUp();
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        info = static_cast<VURorAvuveDezi*>(entity);
        ASSERT_NE(info, nullptr);
        mode->SetLevelInfo(info);
    }
    void TearDown() override {
        // The info lives in the level that the base class empties next, so the mode has to let go
        // of it first.
        mode->ReleaseLevelInfo();
        PlaceTest::TearDown();
    }
    // Searches by system name and gives null when there is none. Markers copes with that; the
    // test's direct calls need the name to exist.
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
        // A missing highlighter reads as an empty list, just like one without markers.
        for (int i = 0; highlighter && i < highlighter->GetHighlighterCount(); i++) {
            const ZBWiiHighlighter::Highlighter* marker = highlighter->GetMarker(i);
            std::string text = std::string(static_cast<const char*>(marker->Part->GetName())) + ":" +
                               std::to_string(marker->Slot) + ":";
            // Players keep the order in which they were added: 1, 0 and -1 on the first slot of
            // Gone read "Gone:0:1,0,-1".
            for (int p = 0; p < marker->Players.GetCount(); p++) text += (p ? "," : "") + std::to_string(marker->Players[p]);
            markers.push_back(text);
        }
        return markers;
    }
    VURorAvuveDezi* info = nullptr;
};

// Removal concerns a player as much as a part: the player's marks and markers vanish from the part
// that stays too, while those of other players remain. Hiding and destroying are expected to
// differ in what becomes of the part itself.
TEST_F(RemoveTest, RemovingAPartTakesThePlayersMarksAndMarkersAndIdlesThePlayer) {
    enum Who { USER, NO_USER, NO_RECORD };
    struct Case {
        const char* what;
        bool hide;
        Who who;
        // The mark of player p is the bit 0x100000 << p. Both parts start with 0x300000; taking
        // player 1's bit 0x200000 leaves 0x100000. Player -1 has no bit, so 0x300000 stays.
        uint32_t marksLeft;  // on both parts
        std::vector<std::string> rope;
        // The one Logic marker belongs to player 1 alone. Removing that player leaves it empty,
        // and the marker itself goes, hence the empty list in the first two cases.
        std::vector<std::string> logic;
    };
    // Before: both parts carry the marks of players 0 and 1; markers of
    // players 1, 0 and the editor's (-1).
    const Case cases[] = {
        {"destroyed for player 1", false, USER, 0x100000u, {"Gone:0:0,-1", "Stay:0:-1"}, {}},
        {"hidden for player 1", true, USER, 0x100000u, {"Gone:0:0,-1", "Stay:0:-1"}, {}},
        // A record without a user, or none at all, stands for player -1: no mark bit.
        {"hidden for a record without user", true, NO_USER, 0x300000u, {"Gone:0:1,0", "Stay:0:1"}, {"Gone:1:1"}},
        {"destroyed for a record without user", false, NO_USER, 0x300000u, {"Gone:0:1,0", "Stay:0:1"}, {"Gone:1:1"}},
        {"destroyed without a record", false, NO_RECORD, 0x300000u, {"Gone:0:1,0", "Stay:0:1"}, {"Gone:1:1"}},
    };
    ZBWiiUserData* player = AttachUserData(game, 1);
    ASSERT_NE(player, nullptr);
    // Built directly, without attaching a user, so the test owns it and releases it after the last
    // case.
    ZBWiiUserData* loose = static_cast<ZBWiiUserData*>(
        FObject::StaticConstructObject(ZBWiiUserData::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(loose, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* gone = Spawn("Gone", 0, 0, piece);
        ZBWiiTestPart* stay = Spawn("Stay", 3, 0, piece);
        // Rope becomes slot 0 and Logic slot 1, the slot numbers the markers below refer to.
        gone->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        gone->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
        stay->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        for (ZBWiiTestPart* part : {gone, stay}) part->RaisePartFlags(0x300000u);
        // The order 1, 0, -1 is what the expected texts show: without player 1 it reads "0,-1",
        // without -1 it reads "1,0".
        for (int p : {1, 0, -1}) Highlighter("Rope")->AddHighlighter(gone, 0, p);
        for (int p : {1, -1}) Highlighter("Rope")->AddHighlighter(stay, 0, p);
        Highlighter("Logic")->AddHighlighter(gone, 1, 1);
        ZBWiiUserData* record = c.who == USER ? player : c.who == NO_USER ? loose : nullptr;
        // A state other than idle to begin with, or the check for idle below would prove nothing.
        if (record) record->SetUserState(ZBWiiUserData::STATE_LEVEL_ENDED);

        if (c.hide) {
            mode->HidePart(gone, record);
        } else {
            mode->DestroyPart(gone, record);
        }
        EXPECT_EQ(Markers("Rope"), c.rope);
        EXPECT_EQ(Markers("Logic"), c.logic);
        // The mask covers four bits although two are set at the start, so a mark set by mistake
        // next to them would show up as well.
        EXPECT_EQ(gone->GetPartFlags() & 0xF00000u, c.marksLeft);
        EXPECT_EQ(stay->GetPartFlags() & 0xF00000u, c.marksLeft);
        if (record) {
            EXPECT_EQ(record->GetUserState(), ZBWiiUserData::STATE_IDLE);
        }
        // Hiding leaves the entity in the level, destroying flags it as destroyed.
        EXPECT_EQ((gone->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0, !c.hide);
        if (c.hide) {
            EXPECT_EQ(gone->IsVisible(), 0);
        }
        EXPECT_EQ(stay->IsVisible(), 1);
        // The editor's markers are cleared everywhere, then those of players 0 and 1 in the two
        // highlighters used, so the next case adds its markers to empty lists.
        for (int i = 0; i < info->GetHighlighterCount(); i++) info->GetHighlighter(i)->ClearHighlighter(-1);
        for (int p = 0; p < 2; p++) {
            Highlighter("Rope")->ClearHighlighter(p);
            Highlighter("Logic")->ClearHighlighter(p);
        }
        gone->Destroy(1);
        stay->Destroy(1);
    }
    loose->Release();
    // Nothing to remove: nothing happens.
    mode->HidePart(nullptr, nullptr);
    // Null for both the part and the record has to be accepted; the test passes if the calls
    // simply return.
    mode->DestroyPart(nullptr, nullptr);
}

// ---- joining tube ends ---------------------------------------------------------------------

// The tube world with a mode logic on its game and the players' records.
class JoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new TubeWorld();
        // The logic is used on its own here, without a mode around it, and needs just the game of
        // the tube world.
        logic.Init(world->game);
    }
    void TearDown() override {
        DetachUserData();
        // The logic lets go of the game before the world that holds the game is deleted.
        logic.Exit();
        delete world;
    }
    // A neighbour of the new tube. The angle is in radians; hidden takes away its visible flag,
    // and held puts it into the hands of the attached player.
    struct Tube {
        const char* name;
        TubeWorld::Kind kind;
        FVector2 at;
        float angle;
        bool hidden;
        bool held;
    };
    // "A1-B2" for each joined end of each tube, sorted.
    static std::vector<std::string> Joints(const std::vector<ZBWiiTestTube*>& tubes) {
        // A sound joint appears twice, once from each side, as in "P1-T2" and "T2-P1". A joint
        // known to one side alone would therefore make the lists differ.
        std::vector<std::string> joints;
        for (ZBWiiTestTube* tube : tubes) {
            for (int end = 1; end <= 2; end++) {
                const int slot = TubeWorld::Slot(tube, end);
                ZBWiiPart* partner = tube->GetConnectSlotPart(slot);
                // A slot counts when it has a partner and is in the connected state; a partner in
                // any other state is left out.
                if (!partner || tube->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) continue;
                const int theirs = tube->GetConnectSlotPartSlot(slot);
                const ZBWiiTubeBase* other = static_cast<ZBWiiTubeBase*>(partner);
                // Translates the partner's slot into its end number. A slot that is neither tube
                // end gives 0, which no expected text contains.
                const int otherEnd = theirs == other->GetTubeSlot1() ? 1 : theirs == other->GetTubeSlot2() ? 2 : 0;
                joints.push_back(std::string(static_cast<const char*>(tube->GetName())) + std::to_string(end) + "-" +
                                 static_cast<const char*>(partner->GetName()) + std::to_string(otherEnd));
            }
        }
        // Sorted, so that the result does not depend on the order of the tubes or of their ends.
        std::sort(joints.begin(), joints.end());
        return joints;
    }

    TubeWorld* world = nullptr;
    ZBWiiModeLogic logic;
};

constexpr float kHalfTurn = 3.14159265358979f;

// The tube P lies at the origin, the others around it, and ConnectTubes is called for P alone. A
// neighbour gets at most one joint with P, even when both its ends lie on P's ends.
TEST_F(JoinTest, ATubeJoinsTheFirstClosePairOfEachNeighbourItsPlayersDoNotHold) {
    struct Case {
        const char* what;
        std::vector<Tube> others;
        // Ends joined before the new tube "P" (straight, at the origin:
        // end 1 at (-1, 0), end 2 at (1, 0)) is put down: "X1-Y2".
        std::vector<std::pair<std::string, std::string>> before;
        // The limit lies between two cases: a gap of 0.2 is 0.04 squared and joins, a gap of 0.25
        // is 0.0625 squared and does not.
        std::vector<std::string> joints;
    };
    const Case cases[] = {
        // T's end 1 lies at (-1.2, 0): 0.2 away (squared 0.04).
        {"0.2 apart", {{"T", TubeWorld::STRAIGHT, {-2.2f, 0}, 0, false, false}}, {}, {"P1-T2", "T2-P1"}},
        {"0.25 apart", {{"T", TubeWorld::STRAIGHT, {-2.25f, 0}, 0, false, false}}, {}, {}},
        {"a neighbour at each end",
         {{"L", TubeWorld::STRAIGHT, {-2, 0}, 0, false, false}, {"R", TubeWorld::STRAIGHT, {2, 0}, 0, false, false}},
         {},
         {"L2-P1", "P1-L2", "P2-R1", "R1-P2"}},
        // Turned half round on the new tube: its end 1 lies on P's end 2 and
        // its end 2 on P's end 1; the pair (P1, T2) comes first.
        {"a neighbour on both ends", {{"T", TubeWorld::STRAIGHT, {0, 0}, kHalfTurn, false, false}}, {}, {"P1-T2", "T2-P1"}},
        {"ends on ends", {{"T", TubeWorld::STRAIGHT, {-2, 0}, kHalfTurn, false, false}}, {}, {"P1-T1", "T1-P1"}},
        // A curved tube's end 2 at (0, 1) turned to lie at (1, 0).
        {"a curved neighbour",
         {{"C", TubeWorld::CURVED, {1, -1}, 0, false, false}},
         {},
         {"C2-P2", "P2-C2"}},
        {"a hidden neighbour", {{"T", TubeWorld::STRAIGHT, {-2, 0}, 0, true, false}}, {}, {}},
        {"a held neighbour", {{"T", TubeWorld::STRAIGHT, {-2, 0}, 0, false, true}}, {}, {}},
        // An end joined elsewhere keeps its joint.
        {"a neighbour's end already joined",
         {{"T", TubeWorld::STRAIGHT, {-2, 0}, 0, false, false}, {"X", TubeWorld::STRAIGHT, {0, 0}, 0, true, false}},
         {{"T2", "X1"}},
         {"T2-X1", "X1-T2"}},
    };
    // One record serves all cases; what it holds is set and cleared within each case.
    ZBWiiUserData* holder = AttachUserData(world->game, 1);
    ASSERT_NE(holder, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, ZBWiiTestTube*> byName;
        std::vector<ZBWiiTestTube*> tubes;
        ZBWiiTestTube* p = world->Spawn(TubeWorld::STRAIGHT, "P", FVector2(0, 0));
        ASSERT_NE(p, nullptr);
        tubes.push_back(p);
        byName["P"] = p;
        for (const Tube& t : c.others) {
            ZBWiiTestTube* tube = world->Spawn(t.kind, t.name, t.at, t.angle);
            ASSERT_NE(tube, nullptr);
            if (t.hidden) tube->ClearEntityFlags(FEntity::FLAG_VISIBLE);
            if (t.held) holder->SetPartCurrent(tube, -1);
            tubes.push_back(tube);
            byName[t.name] = tube;
        }
        for (const auto& [one, other] : c.before) {
            // "T2" is split into the name T and the end 2 by subtracting '0', so names here must
            // be one letter long and ends one digit.
            TubeWorld::Join(byName[one.substr(0, 1)], one[1] - '0', byName[other.substr(0, 1)], other[1] - '0');
        }
        logic.ConnectTubes(p);
        EXPECT_EQ(Joints(tubes), c.joints);
        // The hold is released before the tube is destroyed, so the record does not keep a
        // destroyed part for the next case.
        holder->SetPartCurrent(nullptr, -1);
        for (ZBWiiTestTube* tube : tubes) {
            // Joints are undone on each tube first, so that no slot still points at a tube already
            // destroyed. It also clears those made before the call.
            for (int s = 0; s < tube->GetConnectSlotCount(); s++) tube->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
            tube->Destroy(1);
        }
    }
}

TEST_F(JoinTest, OnlyATubeJoinsAndTheJoinGoesThroughBothPartsConnect) {
    // Its end 2 lies at (-1, 0), exactly on end 1 of the placed tube.
    ZBWiiTestTube* mounted = world->Spawn(TubeWorld::STRAIGHT, "Mounted", FVector2(-2, 0));
    ZBWiiTestTube* placed = world->Spawn(TubeWorld::STRAIGHT, "Placed", FVector2(0, 0));
    mounted->Mount(1);
    // Makes sure the placed tube is not static beforehand, so the flag found after the join can
    // only have come from the join.
    EXPECT_EQ(placed->GetEntityFlags() & FEntity::FLAG_STATIC, 0u);
    logic.ConnectTubes(placed);
    // The tubes' own Connect ran: the chain is static as a whole now.
    EXPECT_NE(placed->GetEntityFlags() & FEntity::FLAG_STATIC, 0u);
    EXPECT_EQ(placed->GetConnectSlotPart(placed->GetTubeSlot1()), mounted);
    // Joining again changes nothing.
    logic.ConnectTubes(placed);
    EXPECT_EQ(Joints({mounted, placed}), (std::vector<std::string>{"Mounted2-Placed1", "Placed1-Mounted2"}));

    // Something that is no tube, or nothing, joins nothing.
    TubeWorld::Separate(mounted, 2, placed, 1);
    logic.ConnectTubes(nullptr);
    // The two tubes still lie end on end after being separated, so an empty list shows that the
    // call without a tube did not join them again.
    EXPECT_TRUE(Joints({mounted, placed}).empty());
}

// ---- joining steam pipes ------------------------------------------------------------------

class PipeJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new SteamWorld();
        // Set up like the tube tests, with the logic directly on the steam world's game.
        logic.Init(world->game);
    }
    void TearDown() override {
        DetachUserData();
        logic.Exit();
        delete world;
    }
    // "A0-B1" for each joined pipe end (numbered from 0) of each part, sorted.
    static std::vector<std::string> Joints(const std::vector<ZBWiiTestSteamPart*>& parts) {
        std::vector<std::string> joints;
        for (ZBWiiTestSteamPart* part : parts) {
            // Steam parts differ in how many pipe ends they have, so the count comes from the
            // part. The index k numbers the pipe ends and is not the connect slot: a boiler's end
            // 0 sits on its second slot.
            for (int k = 0; k < part->GetPipeSlotCount(); k++) {
                const int slot = part->GetPipeSlot(k);
                ZBWiiPart* partner = part->GetConnectSlotPart(slot);
                if (!partner || part->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) continue;
                // The way back from the partner's connect slot to its pipe end number, so both
                // sides of a joint are written in the same numbering.
                const int theirs =
                    static_cast<ZBWiiSteamPipeBase*>(partner)->FindPipeSlot(part->GetConnectSlotPartSlot(slot));
                joints.push_back(std::string(static_cast<const char*>(part->GetName())) + std::to_string(k) + "-" +
                                 static_cast<const char*>(partner->GetName()) + std::to_string(theirs));
            }
        }
        std::sort(joints.begin(), joints.end());
        return joints;
    }

    SteamWorld* world = nullptr;
    ZBWiiModeLogic logic;
};

// Unlike a tube, a pipe joins each close pair of free ends, so one neighbour lying on both ends of
// P gives two joints and four entries in the list.
TEST_F(PipeJoinTest, EveryClosePairOfPipeEndsJoinsUnlessHeldHiddenOrJoinedElsewhere) {
    // One part laid near P. Besides straight pipes there are boilers, machines and T-pieces, whose
    // ends lie elsewhere.
    struct Piece {
        const char* name;
        SteamWorld::Kind kind;
        FVector2 at;
        float angle;
        bool hidden;
        bool held;
    };
    struct Case {
        const char* what;
        std::vector<Piece> others;
        std::vector<std::pair<std::string, std::string>> before;  // "X0", "Y1": joined first
        // How the T-piece gets there: its end 2 is one unit above its centre. Turned half round at
        // (1, 1), that end points down and lands on (1, 0), which is P's end 1.
        std::vector<std::string> joints;
    };
    // The new part "P" is a straight pipe at the origin: end 0 at (-1, 0),
    // end 1 at (1, 0).
    const Case cases[] = {
        {"0.2 apart", {{"S", SteamWorld::STRAIGHT, {-2.2f, 0}, 0, false, false}}, {}, {"P0-S1", "S1-P0"}},
        {"0.25 apart", {{"S", SteamWorld::STRAIGHT, {-2.25f, 0}, 0, false, false}}, {}, {}},
        // Turned half round on P: both of its ends lie on P's ends.
        {"both ends on one neighbour",
         {{"S", SteamWorld::STRAIGHT, {0, 0}, kHalfTurn, false, false}},
         {},
         {"P0-S1", "P1-S0", "S0-P1", "S1-P0"}},
        // A boiler's pipe end is its second connect slot.
        {"a boiler and a machine",
         {{"B", SteamWorld::BOILER, {-2, 0}, 0, false, false}, {"M", SteamWorld::MACHINE, {2, 0}, 0, false, false}},
         {},
         {"B0-P0", "M0-P1", "P0-B0", "P1-M0"}},
        // The T-piece's end 2 points down onto P's end 1.
        {"a T-piece's third end",
         {{"T", SteamWorld::TPIECE, {1, 1}, kHalfTurn, false, false}},
         {},
         {"P1-T2", "T2-P1"}},
        {"a held neighbour", {{"S", SteamWorld::STRAIGHT, {-2, 0}, 0, false, true}}, {}, {}},
        {"a hidden neighbour", {{"S", SteamWorld::STRAIGHT, {-2, 0}, 0, true, false}}, {}, {}},
        // Two ends on P's end 0: the first joins, the second finds P's end
        // taken; an end joined elsewhere keeps its joint.
        {"two ends on one end",
         {{"S", SteamWorld::STRAIGHT, {-2, 0}, 0, false, false}, {"R", SteamWorld::STRAIGHT, {0, 0}, kHalfTurn, false, false}},
         {{"R0", "P1"}},
         {"P0-S1", "P1-R0", "R0-P1", "S1-P0"}},
    };
    ZBWiiUserData* holder = AttachUserData(world->game, 2);
    ASSERT_NE(holder, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, ZBWiiTestSteamPart*> byName;
        std::vector<ZBWiiTestSteamPart*> parts;
        ZBWiiTestSteamPart* p = world->Spawn(SteamWorld::STRAIGHT, "P", FVector2(0, 0));
        ASSERT_NE(p, nullptr);
        // P goes into the list as well, so its own view of the joints is compared along with that
        // of its neighbours.
        parts.push_back(p);
        byName["P"] = p;
        for (const Piece& piece : c.others) {
            ZBWiiTestSteamPart* part = world->Spawn(piece.kind, piece.name, piece.at, piece.angle);
            ASSERT_NE(part, nullptr);
            if (piece.hidden) part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
            if (piece.held) holder->SetPartCurrent(part, -1);
            parts.push_back(part);
            byName[piece.name] = part;
        }
        for (const auto& [one, other] : c.before) {
            // The joint made beforehand has to succeed, or the case would test a free end instead
            // of a taken one. With R turned half round, its end 0 lies at (1, 0) on P's end 1, and
            // its end 1 competes with S for P's end 0.
            ASSERT_EQ(SteamWorld::Join(byName[one.substr(0, 1)], one[1] - '0', byName[other.substr(0, 1)], other[1] - '0'),
                      1);
        }
        logic.ConnectSteampipes(p);
        EXPECT_EQ(Joints(parts), c.joints);
        holder->SetPartCurrent(nullptr, -1);
        for (ZBWiiTestSteamPart* part : parts) {
            // Goes through all connect slots, not just the pipe ends, so nothing refers to the
            // part once it is destroyed.
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
            part->Destroy(1);
        }
    }
    // Something that is no steam part, or nothing, joins nothing.
    logic.ConnectSteampipes(nullptr);
}

}  // namespace zbwiimodelogicplacetest
