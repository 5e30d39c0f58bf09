// The play mode's input: the bindings, who may operate which part while a
// level runs, each grab state's step with its errors (ropes, belts, logic
// wires, cables, putting parts down, axles), chained connectors, turning
// and nudging a carried part, the cross pad's task and demonstration
// requests, the pointer samples and the confirmed task.
#include "game/app/zbwiiplaymode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "support/game/cabledouble.h"
#include "support/game/gameharness.h"
#include "support/game/logicdouble.h"
#include "support/game/playworld.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"

namespace zbwiiplaymodeinputtest {

// A test part that answers a hit tag, as a sheet or a fuse cord picked at a tag does.
std::map<const ZBWiiPart*, int>& HitTags() {
    // The tags sit outside the parts, keyed by address, because TaggedPart may not grow beyond
    // ZBWiiTestPart. The map is static and outlives each test, so TearDown has to empty it.
    static std::map<const ZBWiiPart*, int> tags;
    return tags;
}
class TaggedPart : public ZBWiiTestPart {
public:
    // Looks itself up by address. A part without an entry answers -1, so a tagged part behaves as
    // untagged until a test registers it.
    int GetHitSlot() const override {
        auto found = HitTags().find(this);
        return found == HitTags().end() ? -1 : found->second;
    }
    // Builds the object in memory supplied by the caller. SpawnAs hands this function to
    // MakeClassDouble as the class's constructor.
    static void Construct(void* memory) { ::new (memory) TaggedPart(); }
};
// A field added to TaggedPart would break this. Keep per-part test data in HitTags instead.
static_assert(sizeof(TaggedPart) == sizeof(ZBWiiTestPart));

// A brick: one square of the groups a part rests on and no two parts may share.
FSimpleModel* BrickModel() {
    // The caller receives the model's reference and must release it. The square is centred on the
    // part and 0.8 wide, so two bricks at the same point overlap fully, while bricks 1 or more
    // apart along an axis are clear of each other.
    TestObjectMaker maker;
    FSimpleModel* model = maker.Make<FSimpleModel>("Brick");
    FGeometry* geometry = maker.Make<FGeometry>("BrickGeometry");
    FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
    shape->Position = FVector2(0.0f, 0.0f);
    shape->HalfSize = FVector2(0.4f, 0.4f);
    shape->Flags = uint8_t(ZBWiiModeLogic::kMountMask | ZBWiiModeLogic::kBlockMask);
    geometry->AddShape(shape);
    // Drops the local reference once the geometry has taken the shape. The geometry is handed to
    // the model and released in the same way below.
    shape->Release();
    model->SetGeometry(geometry);
    geometry->Release();
    return model;
}

// Fixture for the input tests. A test puts a player and a part directly into a numbered state,
// points the cursor, calls a handler through Send, and then reads the resulting state and the
// calls recorded in the journal.
class PlayInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        mode = world->mode;
        level = world->level;
        // This is a static switch that outlives the test. The form margin test turns it off, so it
        // is set again for each test. While it is on, the tests give pointer positions in the same
        // coordinates as the parts.
        TestPlayMode::DirectPointer() = true;
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        // Cleared last, so that sounds and effects recorded while the world was built do not count
        // towards a test's expectations.
        TestJournal::Get().Clear();
    }
    // The order matters. Connections are undone while the parts still exist, the world goes next
    // with its parts, and the shared model and the class doubles go last, because the spawned
    // parts were using them.
    void TearDown() override {
        world->FreeConnections();
        delete world;
        if (brick) brick->Release();
        for (FClass* made : classes) FreeClassDouble(made);
        // The class lookup may have kept a double by its name.
        ZBWiiClassLookup::Clear();
        // The keys are addresses of parts that are now deleted. A part in a later test could land
        // on the same address and inherit a stale tag.
        HitTags().clear();
    }
    // A part of a class of that name whose objects are test parts (or tagged parts).
    ZBWiiTestPart* SpawnAs(const char* className, const char* name, const FVector2& at, bool tagged = false) {
        // Both branches create a class under the requested name. The tagged one passes the size
        // and constructor by hand but still uses ZBWiiTestPart as its base and for its class
        // setup, which the equal object sizes allow.
        FClass* made = tagged ? MakeClassDouble(className, ZBWiiTestPart::StaticGetClass(), int32_t(sizeof(TaggedPart)),
                                                &TaggedPart::Construct, &ZBWiiTestPart::StaticInitClass)
                              : MakeClassDouble<ZBWiiTestPart>(className);
        // Remembered for TearDown, since the class has to outlive the objects made from it.
        classes.push_back(made);
        FEntity* entity =
            level->SpawnEntity(made, FName(name), nullptr, FVector3(at.x, at.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        // The cast holds because either kind of class double constructs a ZBWiiTestPart or
        // something derived from it.
        ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
        // The part gets a model, visibility and a current transform before it is returned, so the
        // pointer can pick it at its position straight away.
        part->SetModel(world->Crate());
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        part->UpdateTransform();
        return part;
    }
    // The event as the input maps deliver it for the player.
    void Send(void (ZBWiiPlayMode::*handler)(FObject*, void*), ZBWiiUserData* player, int32_t value = 0) {
        // The arguments live on the stack for this one call and are otherwise zeroed. The value
        // carries the direction for EventSteer; the other handlers are sent 0.
        FInputMap::EventArgs args{};
        args.User = player->GetUser();
        args.DeviceID = player->GetUser()->GetUserIndex();
        args.IntValue = value;
        (mode->*handler)(nullptr, &args);
    }
    static void PointAt(ZBWiiUserData* player, float x, float y) {
        player->GetMotionCursor()->SetPosition(FVector2(x, y));
    }
    // The samples played, by name, in order.
    static std::vector<std::string> Played() {
        // Rebuilds the sample names from the journal's text: the name is whatever stands between
        // the opening bracket and the first comma. Calls that are not PlaySound are skipped.
        std::vector<std::string> names;
        for (const std::string& call : TestJournal::Get().calls) {
            const size_t at = call.find("FTestSoundDevice.PlaySound(");
            if (at == std::string::npos) continue;
            const size_t start = at + std::strlen("FTestSoundDevice.PlaySound(");
            // With no comma in the entry, find returns npos and the length becomes larger than the
            // text, so substr simply takes the rest of the line.
            names.push_back(call.substr(start, call.find(',', start) - start));
        }
        return names;
    }
    // True if the error sample is among the sounds, whatever else played. Tests that need it to be
    // the sole sound compare Played() with a one-element list.
    static bool ErrorPlayed() {
        for (const std::string& name : Played()) {
            if (name == "PartErrorSample") return true;
        }
        return false;
    }
    // A confirmed step needs both signs, a rumble effect and the place sample. Their order and
    // number are not checked.
    static bool Confirmed() {
        bool rumble = false;
        for (const std::string& call : TestJournal::Get().calls) {
            if (call.find("StartEffect") != std::string::npos) rumble = true;
        }
        bool place = false;
        for (const std::string& name : Played()) {
            if (name == "PlacePartSample") place = true;
        }
        return rumble && place;
    }
    // A connector held by the player in the state, with two plug slots of the name.
    ZBWiiTestPart* Connector(ZBWiiUserData* player, const char* slotName, int32_t state) {
        // Spawned without a model and away from the points the tests aim at, so it neither
        // overlaps a part nor gets picked in place of one. Its two plugs are slots 0 and 1, one
        // for each end.
        ZBWiiTestPart* connector = world->Spawn("Connector", FVector2(-6, 9), nullptr);
        connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName(slotName), -1);
        connector->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName(slotName), -1);
        player->SetPartCurrent(connector, -1);
        player->SetUserState(state);
        return connector;
    }
    // Answers null when the game has no renderer or one of another class. The tests use the result
    // unchecked, so they depend on the harness installing a ZBWiiRenderer.
    ZBWiiRenderer* Renderer() {
        FRenderer* renderer = game->GetRenderer();
        return renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) ? static_cast<ZBWiiRenderer*>(renderer)
                                                                               : nullptr;
    }

    // Built on first use and shared by all bricks of a test. The fixture keeps the single
    // reference it made and releases it in TearDown, after the parts are gone.
    FModel* Brick() {
        if (!brick) brick = BrickModel();
        return brick;
    }

    // Owned by the fixture. The game, mode and level pointers below are borrowed from it and are
    // invalid once it is deleted.
    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    TestPlayMode* mode = nullptr;
    FLevel* level = nullptr;
    // Class doubles made by SpawnAs, freed after the world.
    std::vector<FClass*> classes;
    FSimpleModel* brick = nullptr;
};

TEST_F(PlayInputTest, TheDefaultBindingsAreMadeOnceAndTheGrabButtonReachesTheMode) {
    FEventManager* events = game->GetEventManager();
    ASSERT_NE(events, nullptr);
    // Counts the handlers under one binding name that belong to the mode. Handlers of other
    // receivers on the same name are left out, so they cannot disturb the expected numbers.
    auto count = [&](const char* name) {
        int n = 0;
        for (int b = 0; b < events->GetBindings().GetCount(); b++) {
            const FEventManager::Binding& binding = events->GetBindings()[b];
            if (binding.Name != FName(name)) continue;
            for (int h = 0; h < binding.Handlers.GetCount(); h++) n += binding.Handlers[h].Receiver == mode ? 1 : 0;
        }
        return n;
    };
    // Starts from zero handlers, so the counts below come from the two calls that follow and from
    // nothing else.
    events->RemoveAllEventHandlerWithReceiver(mode);
    mode->AddDefaultEventHandler();
    // The second call is the point of the test: a binding that is checked before it is added still
    // counts 1, while one added blindly counts 2.
    mode->AddDefaultEventHandler();
    const char* const once[] = {"SpecialDown", "SpecialDirectDown", "SpecialDirectUp", "GrabStart",
                                "GrabStop",    "StartStop",         "Menu",            "Pause",
                                "Minus",       "Plus",              "Steer",           "Shake"};
    for (const char* name : once) EXPECT_EQ(count(name), 1) << name;
    EXPECT_EQ(count("CursorChange"), 2) << "the pointer's binding is only ever added";
    EXPECT_EQ(count("SpecialUp"), 0);

    // The A button's mapping reaches the mode's grab handler.
    ZBWiiUserData* player = world->Player(0);
    // Unlike the other tests, this one sends the mapping by name through the event manager instead
    // of calling the handler, which proves the binding itself. State 14 moving to 16 shows that
    // the grab handler ran.
    player->SetPartCurrent(world->Spawn("Held", FVector2(0, 0)), -1);
    player->SetUserState(14);
    FInputMap::EventArgs args{};
    args.Name = FName("IMCGrabStart");
    args.User = player->GetUser();
    events->InputMapEvent(nullptr, &args);
    EXPECT_EQ(player->GetUserState(), 16);
    // Takes the mode's handlers out again, so the event manager keeps no pointer to the mode into
    // the teardown.
    events->RemoveAllEventHandlerWithReceiver(mode);
}

// Each row is tried with both buttons. Where the part may be operated, the grab button leads to
// state 26 and the special button to 27, the part becomes the player's current one, and the
// matching release returns the player to 0.
TEST_F(PlayInputTest, OnlyAFreePlayerWhoseSeatBitIsInTheMaskOperatesAPartWhileTheLevelRuns) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiUserData* other = world->Player(1);
    ZBWiiTestPart* part = world->Spawn("Lever", FVector2(0, 0));
    PointAt(player, 0, 0);
    struct Case {
        const char* what;
        uint32_t playState;
        int32_t seat;
        // Bit n of the mask admits seat n. Seat 2 needs 0x4, so 0x3, which holds the bits of seats
        // 0 and 1, refuses it. 0xF covers seats 0 to 3, so seat 5 falls outside. Seat 40 is a case
        // of its own because shifting a 32-bit word by 40 is undefined in C++.
        uint32_t mask;
        // State 0 is a free player. State 10 is accepted in the row where the help level runs,
        // while state 8 counts as busy.
        int32_t userState;
        bool othersPart;
        bool operates;
    } cases[] = {
        {"seat 2, its bit", 4, 2, 0x4, 0, false, true},
        {"help level running, part help open", 12, 0, 0x1, 10, false, true},
        {"seat 2, another bit", 4, 2, 0x3, 0, false, false},
        {"no seat", 4, -1, 0xF, 0, false, false},
        {"a seat beyond the mask", 4, 5, 0xF, 0, false, false},
        {"a seat beyond a word", 4, 40, 0xF, 0, false, false},
        {"a busy player", 4, 0, 0xF, 8, false, false},
        {"in use by another player", 4, 0, 0xF, 0, true, false},
        {"building", 2, 0, 0xF, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->WritePlayState(c.playState, 0);
        player->SetPlayerNumber(c.seat);
        part->SetPartInteractiveFlags(c.mask);
        // Here the seat, mask and state would all admit the player, so the refusal can come from
        // nothing but the other player's hold on the part.
        if (c.othersPart) other->SetPartCurrent(part, -1);
        const uint32_t a = 0, b = 1;
        for (uint32_t button : {a, b}) {
            // Set afresh for each button, so the second press does not depend on what the first
            // one left behind.
            player->SetUserState(c.userState);
            Send(button == a ? &ZBWiiPlayMode::EventGrabStart : &ZBWiiPlayMode::EventSpecialDirectDown, player);
            const int32_t operating = button == a ? 26 : 27;
            EXPECT_EQ(player->GetUserState(), c.operates ? operating : c.userState) << "button " << button;
            // A refused press must leave the player without a current part, not merely in the old
            // state.
            EXPECT_EQ(player->GetPartCurrent(), c.operates ? part : nullptr);
            // The release frees the operating player; it leaves any other state alone.
            Send(button == a ? &ZBWiiPlayMode::EventGrabStop : &ZBWiiPlayMode::EventSpecialDirectUp, player);
            EXPECT_EQ(player->GetUserState(), c.operates ? 0 : c.userState);
        }
        // Lets go of the part for the next row; otherwise one row's hold by the other player would
        // make later rows fail for the wrong reason.
        other->SetPartCurrent(nullptr, -1);
        player->SetUserState(0);
    }
    player->SetPlayerNumber(0);
}

// The rows show the pattern of the steps. A press moves 14, 20, 21, 38 and 39 on by two, and a
// release moves 12, 17, 19 and 37 on by one. The remaining rows keep their state.
TEST_F(PlayInputTest, TheGrabButtonStepsTheCarryingStatesWhileBuilding) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Carried", FVector2(0, 0));
    struct Case {
        bool press;
        int32_t from, to;
        // True for the releases that change no state but still ask for a budget refresh: 13, 14
        // and 39. Releases from 16 and 21 do neither.
        bool refresh;
    } cases[] = {
        {true, 14, 16, false},  {true, 20, 22, false},  {true, 21, 23, false}, {true, 38, 40, false},
        {true, 39, 41, false},  {true, 13, 13, false},  {true, 0, 0, false},   {false, 12, 13, false},
        {false, 17, 18, false}, {false, 19, 20, false}, {false, 37, 38, false}, {false, 13, 13, true},
        {false, 14, 14, true},  {false, 39, 39, true},  {false, 16, 16, false}, {false, 21, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press ? "press " : "release ") + std::to_string(c.from));
        // Part and state are set again for each row, since the row before ended by putting the
        // player back to 0.
        player->SetPartCurrent(part, -1);
        player->SetUserState(c.from);
        // Reset first, so a 1 afterwards must come from this one button event.
        mode->SetBudgetRefresh(0);
        TestJournal::Get().Clear();
        Send(c.press ? &ZBWiiPlayMode::EventGrabStart : &ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), c.to);
        EXPECT_EQ(mode->GetBudgetRefresh(), c.refresh ? 1 : 0);
        // These steps are silent. A sound here would mean the handler took a joining or dropping
        // path instead.
        EXPECT_TRUE(Played().empty());
        player->SetUserState(0);
    }
    // Outside building and running nothing moves.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_SUMMARY, 0);
    // The same part and state that stepped to 16 while building, so the play state is the one
    // thing that differs.
    player->SetPartCurrent(part, -1);
    player->SetUserState(14);
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 14);
}

// Runs the whole sequence once for each kind: a miss, the first end, a refused second end, the
// accepted second end, and the follow-up connector. Both kinds share the same logic with their own
// pair of states.
TEST_F(PlayInputTest, RopesAndBeltsJoinTheirEndsAndTheFinishedOneHandsOutTheNext) {
    ZBWiiUserData* player = world->Player(0);
    for (const char* slotName : {"Rope", "Belt"}) {
        SCOPED_TRACE(slotName);
        // The state waiting for the first end. Ropes use 28 and 29, belts 30 and 31, so first + 1
        // is the state waiting for the second end.
        const int32_t first = std::string(slotName) == "Rope" ? 28 : 30;
        const FName name(slotName);
        ZBWiiTestPart* a = world->Spawn("A", FVector2(-3, 2));
        ZBWiiTestPart* b = world->Spawn("B", FVector2(3, 2));
        // Sockets and plugs carry the same name, Rope or Belt, which is also the name passed to
        // MarkConnections.
        a->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, name, -1);
        b->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, name, -1);
        ZBWiiTestPart* connector = Connector(player, slotName, first);
        // This flag decides what follows the second end. With it the player is handed another
        // connector; without it the player ends up free, as the overlap test shows.
        connector->RaisePartFlags(ZBWiiPart::PART_FROM_MENU);
        // The test enters the state directly, so it has to mark the candidates itself. After the
        // first end the handler renews the marks, which is checked on b below.
        mode->MarkConnections(name, 0, ZBWiiPart::SLOT_SOCKET, nullptr);

        // Nothing under the pointer: the error sound, the state stays.
        PointAt(player, 0, 6);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        EXPECT_EQ(player->GetUserState(), first);
        // Compared as a whole list: exactly one sound, and no place sample beside it.
        EXPECT_EQ(Played(), std::vector<std::string>{"PartErrorSample"});

        // The first end.
        PointAt(player, -3, 2);
        // Cleared so that the 1 expected below can only come from joining this end.
        mode->SetBudgetRefresh(0);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        EXPECT_EQ(player->GetUserState(), first + 1);
        // The socket side records the connector in its slot. Slot 0 is the one added above.
        EXPECT_EQ(a->GetConnectSlotPart(0), connector);
        EXPECT_TRUE(Confirmed());
        EXPECT_EQ(mode->GetBudgetRefresh(), 1);
        EXPECT_TRUE(b->GetPartFlags() & ZBWiiPart::PART_MARK_PLAYER0) << "the second end's candidates are marked";

        // The second end on a part another player holds: refused with the error sound.
        ZBWiiUserData* other = world->Player(1);
        // The only obstacle put in the way. The same press at the same point succeeds below once
        // the other player lets go.
        other->SetPartCurrent(b, -1);
        PointAt(player, 3, 2);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        EXPECT_EQ(player->GetUserState(), first + 1);
        EXPECT_TRUE(ErrorPlayed());
        EXPECT_EQ(b->GetConnectSlotPart(0), nullptr);
        other->SetPartCurrent(nullptr, -1);

        // The second end: the connector came from the parts menu, so the next one of its class follows.
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        EXPECT_EQ(b->GetConnectSlotPart(0), connector);
        // The finished connector loses the menu flag, and the marks on the candidates are cleared
        // with it.
        EXPECT_FALSE(connector->GetPartFlags() & ZBWiiPart::PART_FROM_MENU);
        EXPECT_FALSE(b->GetPartFlags() & ZBWiiPart::PART_MARK_PLAYER0);
        EXPECT_TRUE(Confirmed());
        ZBWiiPart* next = player->GetPartCurrent();
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next, connector);
        // The follow-up is a new part of the same class. The player carries it in state 17, the
        // state whose release leads to 18 in the stepping test.
        EXPECT_EQ(next->GetClass(), connector->GetClass());
        EXPECT_EQ(player->GetUserState(), 17);
        // Cleans up for the second kind. The player is freed before the handed-out part is
        // destroyed, and the connections are undone before the parts that hold them.
        player->SetUserState(0);
        level->DestroyEntity(next, 0);
        world->FreeConnections();
        // The casts give the list one element type, since the loop works on plain ZBWiiPart
        // pointers.
        for (ZBWiiPart* gone : {static_cast<ZBWiiPart*>(a), static_cast<ZBWiiPart*>(b),
                                static_cast<ZBWiiPart*>(connector)}) {
            level->DestroyEntity(gone, 0);
        }
    }
}

// Starts at the second end directly, in state 29, with the first end left unjoined. The rope and b
// share a position and the same brick, so their shapes cover each other.
TEST_F(PlayInputTest, AConnectorsSecondEndIsRefusedWhereItWouldOverlap) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* a = world->Spawn("A", FVector2(-3, 2));
    ZBWiiTestPart* b = world->Spawn("B", FVector2(3, 2), Brick());
    a->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    b->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    // A rope with a body, lying on b: it overlaps b, so its second end is refused.
    ZBWiiTestPart* rope = world->Spawn("Rope", FVector2(3, 2), Brick());
    rope->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    rope->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    player->SetPartCurrent(rope, -1);
    player->SetUserState(29);
    mode->MarkConnections(FName("Rope"), 0, ZBWiiPart::SLOT_SOCKET, nullptr);
    PointAt(player, 3, 2);
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 29);
    EXPECT_TRUE(ErrorPlayed());
    EXPECT_EQ(b->GetConnectSlotPart(0), nullptr);
    // Moved clear of it, it joins and the player is free (no chain without the menu's flag).
    rope->MoveTo(FVector2(0, 8));
    TestJournal::Get().Clear();
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(b->GetConnectSlotPart(0), rope);
    EXPECT_EQ(player->GetUserState(), 0);
    // The rope was spawned without PART_FROM_MENU, so no follow-up connector arrives.
    EXPECT_EQ(player->GetPartCurrent(), nullptr);
    (void)a;
}

// Takes the wire from state 32 through 33 to 0. The gates carry their output half a unit to the
// right and their input half a unit to the left: From at x -3 is aimed at -2.5, and To at x 3 is
// aimed at 2.5.
TEST_F(PlayInputTest, ALogicWireJoinsAnOutputThenAnInputOfTheSameSystem) {
    LogicKit kit(world);
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestGate* from = kit.Gate("From", FVector2(-3, 2));
    ZBWiiTestGate* to = kit.Gate("To", FVector2(3, 2));
    ZBWiiLogicWire* wire = kit.NewWire();
    ASSERT_NE(wire, nullptr);
    player->SetPartCurrent(wire, -1);
    player->SetUserState(32);
    // Marks the candidates for the first end by hand, because the player was put into state 32
    // without the steps that normally lead there.
    mode->MarkConnections(FName("Logic"), 0, ZBWiiModeLogic::ANY_KIND, nullptr);

    PointAt(player, -2.5f, 2);  // From's logic output
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 33);
    EXPECT_EQ(from->GetConnectSlotPart(from->LogicOutSlot(0)), wire);
    EXPECT_TRUE(Confirmed());
    EXPECT_TRUE(to->GetPartFlags() & ZBWiiPart::PART_MARK_PLAYER0) << "To's input is a candidate";
    // The marks are renewed after the first end: To becomes a candidate, and the gate just used
    // drops out.
    EXPECT_FALSE(from->GetPartFlags() & ZBWiiPart::PART_MARK_PLAYER0);

    // Nothing there: the error sound; then To's input.
    PointAt(player, 0, 8);
    TestJournal::Get().Clear();
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    // A miss keeps the player in 33 with the first end still joined, so the next press can finish
    // the wire.
    EXPECT_EQ(player->GetUserState(), 33);
    EXPECT_TRUE(ErrorPlayed());
    PointAt(player, 2.5f, 2);  // To's logic input
    TestJournal::Get().Clear();
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 0);
    EXPECT_EQ(to->GetConnectSlotPart(to->LogicInSlot(0)), wire);
    EXPECT_TRUE(Confirmed());

    // A wire joined at both ends does nothing at all, not even the error sound.
    player->SetPartCurrent(wire, -1);
    // Holds the finished wire again in the second-end state. The pointer still rests on To's
    // input, so the silence comes from the wire having no end left to join.
    player->SetUserState(33);
    TestJournal::Get().Clear();
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 33);
    EXPECT_TRUE(Played().empty());
    player->SetUserState(0);
}

// A cable end needs a single press: state 36 goes straight to 0 when a socket takes it and stays
// 36 on a miss.
TEST_F(PlayInputTest, ACableEndGoesIntoASocketButNeverIntoItself) {
    CableKit kit(world);
    ZBWiiUserData* player = world->Player(0);
    ZBWiiCable* cable = kit.NewCable("Cable", true);
    ASSERT_NE(cable, nullptr);
    ZBWiiTestPart* socket = kit.Socket("Socket", FVector2(2, 2));  // its output at (2.5, 2)
    player->SetPartCurrent(cable, -1);
    player->SetUserState(36);
    // The cable itself is passed as the last argument here, where the rope, belt and wire tests
    // pass null.
    mode->MarkConnections(FName("Cable"), 0, ZBWiiPart::SLOT_PLUG, cable);
    PointAt(player, 0, 8);
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 36);
    EXPECT_TRUE(ErrorPlayed());
    PointAt(player, 2.5f, 2);
    mode->SetBudgetRefresh(0);
    TestJournal::Get().Clear();
    Send(&ZBWiiPlayMode::EventGrabStart, player);
    EXPECT_EQ(player->GetUserState(), 0);
    // The joined slot is looked up through the kit, as its index on the socket part is not fixed
    // by this test.
    EXPECT_EQ(socket->GetConnectSlotPart(CableKit::SlotOf(socket)), cable);
    EXPECT_TRUE(Confirmed());
    EXPECT_EQ(mode->GetBudgetRefresh(), 1);
}

// Each row uses the button that acts in its state: joining states work on the press, putting down
// (22, 23) and dropping an axle (40) on the release. Two kinds of loss are tried, a missing
// pointer and a part that is held but flagged destroyed.
TEST_F(PlayInputTest, APartGoneBeforeTheButtonFreesThePlayerWithTheErrorSound) {
    ZBWiiUserData* player = world->Player(0);
    struct Case {
        bool press;
        int32_t state;
    } cases[] = {{true, 28}, {true, 30}, {true, 32}, {true, 33}, {true, 36}, {false, 22}, {false, 23}, {false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The player's part went without the level's notice (no current part left).
        ZBWiiTestPart* part = world->Spawn("Gone", FVector2(0, 2));
        player->SetPartCurrent(part, -1);
        player->SetUserState(c.state);
        // Cleared after the state was set, which leaves the player in a working state with nothing
        // to work on.
        player->SetPartCurrent(nullptr, -1);
        TestJournal::Get().Clear();
        Send(c.press ? &ZBWiiPlayMode::EventGrabStart : &ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), 0);
        // Exactly one error sound, and the player is free instead of stuck in a state that no
        // button could leave.
        EXPECT_EQ(Played(), std::vector<std::string>{"PartErrorSample"});
        // A part flagged destroyed but still held is not used either.
        player->SetPartCurrent(part, -1);
        player->SetUserState(c.state);
        // The pointer is still valid here, so a null check alone would not catch this case; the
        // flag has to be read as well.
        part->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
        TestJournal::Get().Clear();
        Send(c.press ? &ZBWiiPlayMode::EventGrabStart : &ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), 0);
        EXPECT_EQ(player->GetPartCurrent(), nullptr);
        EXPECT_TRUE(ErrorPlayed());
        // Taken back so that the level destroys the part in the ordinary way on the next line.
        part->ClearEntityFlags(FEntity::FLAG_DESTROYED);
        level->DestroyEntity(part, 0);
    }
}

// A refused drop returns to the carrying state it came from, 22 to 20 and 23 to 21, with the part
// still held. A press leads from there to 22 or 23 again, so the player can simply try another
// place.
TEST_F(PlayInputTest, APartPutDownStaysWhereItMayAndStepsBackWhereItMayNot) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* block = world->Spawn("Block", FVector2(0, 2), Brick());
    for (int32_t state : {22, 23}) {
        SCOPED_TRACE(state);
        // Same position and same shape as the block, so both bricks claim the same space.
        ZBWiiTestPart* part = world->Spawn("Placed", FVector2(0, 2), Brick());  // on the block
        player->SetPartCurrent(part, -1);
        player->SetUserState(state);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), state == 22 ? 20 : 21);
        EXPECT_TRUE(ErrorPlayed());
        EXPECT_EQ(player->GetPartCurrent(), part);
        // Four units left and four up from the block, clear of it. The state is then set again,
        // because the refusal had stepped it back.
        part->MoveTo(FVector2(-4, 6));
        player->SetUserState(state);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), 0);
        EXPECT_EQ(player->GetPartCurrent(), nullptr);
        EXPECT_FALSE(ErrorPlayed());
        level->DestroyEntity(part, 0);
    }
    (void)block;
}

// The class has the name ZBWiiForm, but its object is a plain test part with no Form socket. The
// axle lies right over it and is still refused: 40 steps back to 38 and 41 to 39.
TEST_F(PlayInputTest, AnAxleDroppedWhereNoFormTakesItStepsBack) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* axle = world->Spawn("Axle", FVector2(0, 2));
    SpawnAs("ZBWiiForm", "Form", FVector2(0, 2));
    for (int32_t state : {40, 41}) {
        player->SetPartCurrent(axle, -1);
        player->SetUserState(state);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), state == 40 ? 38 : 39);
        EXPECT_TRUE(ErrorPlayed());
        // The failed attempt must not leave a connect slot behind on the axle.
        EXPECT_EQ(axle->GetConnectSlotCount(), 0);
        player->SetUserState(0);
    }
}

// Uses a real form instead of a double, since its size and socket decide the outcome. At 2 x 2
// around (0, 2) it reaches from x -1 to 1, and the margin of 0.1 leaves 0.9 as the limit.
TEST_F(PlayInputTest, AnAxleDroppedOnAFormIsJoinedOnlyWhereTheFormHoldsItByTheMargin) {
    // The form from the disc, 2 x 2, with its "Form" socket.
    std::ifstream file(std::filesystem::path(ORVIX_DISC_DIR) / "Parts/form.ovs", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // The storage is loaded through the harness's own files, so the bytes read from disk are added
    // there under the name the loader asks for.
    world->harness->files->Add(L"Parts/form.ovs", std::vector<uint8_t>(bytes));
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/form.ovs", 1, 0), nullptr);
    FObject* object =
        FObject::StaticConstructObject(ZBWiiForm::StaticGetClass(), level, FName("Form"), FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    // Construction may finish in the background, so the loader is ticked until the pending flag
    // falls. The fixed limit keeps a load that does not complete from hanging the test.
    for (int i = 0; i < 1000 && (object->GetFlags() & FObject::FLAG_JOB_PENDING); i++) {
        if (FObjectLoader* loader = FtGetObjectLoader()) loader->Tick(0.0f);
    }
    auto* form = static_cast<ZBWiiForm*>(object);
    level->SpawnEntity(form, nullptr, FVector3(0.0f, 2.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    // Gives up the reference from construction once the form has been spawned. The test goes on
    // using the pointer, so the level must be holding the form from here on.
    form->Release();
    form->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_VISIBLE);
    for (const char* key : {"Value1", "Value2"}) {
        const float two = 2.0f;
        int32_t bits;
        // CustomizeValue is filled with an integer, so the float's bit pattern is copied
        // unchanged. A plain conversion would pass the integer 2, whose bits mean a tiny number
        // when read as a float.
        std::memcpy(&bits, &two, 4);
        form->Customize(FName(key), ZBWiiPart::CustomizeValue{bits});
    }
    // Brings the transform up to date after the form was resized, before any drop is tested
    // against it.
    form->UpdateTransform();
    ZBWiiUserData* player = world->Player(0);
    // The drop looks under the axle's point on the screen through the camera.
    TestPlayMode::DirectPointer() = false;
    // Over the form but within 0.1 of its edge: refused; 0.85 out: joined.
    for (float x : {0.95f, 0.85f}) {
        SCOPED_TRACE(x);
        ZBWiiTestPart* axle = world->Spawn("Axle", FVector2(x, 2.0f));
        axle->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Form"), -1);
        player->SetPartCurrent(axle, -1);
        player->SetUserState(40);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        // 0.85 lies within the limit of 0.9 and 0.95 beyond it, though both are over the form
        // itself.
        const bool inside = x < 0.9f;
        EXPECT_EQ(ErrorPlayed(), !inside);
        EXPECT_EQ(player->GetUserState(), inside ? 0 : 38);
        // Both sides are checked, as a connection is recorded in the form's slot and in the
        // axle's.
        EXPECT_EQ(form->GetConnectSlotPart(form->GetFormSlot()), inside ? axle : nullptr);
        EXPECT_EQ(axle->GetConnectSlotPart(0), inside ? form : nullptr);
        player->SetUserState(0);
        player->SetPartCurrent(nullptr, -1);
        // Out of the way of the next drop.
        if (inside) DetachBothSides(axle, 0);
        level->DestroyEntity(axle, 0);
    }
}

// Minus adds one step and plus takes one away, in a circle of 360 / 15 = 24 steps, so plus from 0
// gives 23.
TEST_F(PlayInputTest, MinusAndPlusTurnTheCarriedPartOneStepFlippedOnesTheOtherWay) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* plain = world->Spawn("Plain", FVector2(0, 2));
    ZBWiiTestPart* cannon = SpawnAs("ZBWiiCannon", "Cannon", FVector2(2, 2));
    ZBWiiTestPart* gun = SpawnAs("ZBWiiWaterGun", "Gun", FVector2(-2, 2));
    const FName flip("Flip");
    struct Case {
        const char* what;
        ZBWiiTestPart* part;
        // For a flipped cannon or water gun the expected step is mirrored first: 3 becomes 24 - 3
        // = 21, then minus gives 22 and plus gives 20. The plain part ignores the flip and goes
        // from 3 to 4.
        bool flipped;
        uint32_t from;
        bool minus;
        uint32_t to;  // the rotation step the part ends at (grid 15)
    } cases[] = {
        {"minus", plain, false, 3, true, 4},
        {"plus", plain, false, 3, false, 2},
        {"plus from 0 wraps", plain, false, 0, false, 23},
        {"flip on another class changes nothing", plain, true, 3, true, 4},
        {"a cannon unflipped", cannon, false, 3, true, 4},
        {"a flipped cannon, minus", cannon, true, 3, true, 22},
        {"a flipped cannon, plus", cannon, true, 3, false, 20},
        {"a flipped water gun, minus", gun, true, 3, true, 22},
        {"beyond half a turn", plain, false, 12, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.part->SetRotationGridSize(15.0f);
        c.part->RotateToGrid(c.from);
        ZBWiiPart::CustomizeValue value;
        // Written in both directions, so a flip from an earlier row does not linger on a part that
        // is used again.
        value.Value = c.flipped ? 1 : 0;
        c.part->Customize(flip, value);
        player->SetPartCurrent(c.part, -1);
        player->SetUserState(14);
        Send(c.minus ? &ZBWiiPlayMode::EventMinus : &ZBWiiPlayMode::EventPlus, player);
        EXPECT_EQ(c.part->GetRotationStep(), c.to);
        player->SetUserState(0);
    }
    // Only while building and only for a player carrying precisely (14, 21).
    plain->RotateToGrid(3);
    player->SetPartCurrent(plain, -1);
    // State 21 also allows turning, so minus takes the part from 3 to 4. The two refusals below
    // must leave it at 4.
    player->SetUserState(21);
    Send(&ZBWiiPlayMode::EventMinus, player);
    EXPECT_EQ(plain->GetRotationStep(), 4u);
    player->SetUserState(13);
    player->SetPartCurrent(plain, -1);
    Send(&ZBWiiPlayMode::EventMinus, player);
    EXPECT_EQ(plain->GetRotationStep(), 4u);
    // Back in a state that allows turning, so the refusal that follows is due to the level
    // running.
    player->SetUserState(14);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 0);
    Send(&ZBWiiPlayMode::EventPlus, player);
    EXPECT_EQ(plain->GetRotationStep(), 4u);
    player->SetUserState(0);
}

TEST_F(PlayInputTest, TheCrossPadNudgesACarriedPartByItsGridFromItsAnchor) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Nudged", FVector2(0, 4));
    part->SetPositionGridSize(FVector2(0.5f, 0.25f));
    // The rows build on each other. Directions are hundredths of a degree, clockwise from up: 0
    // adds 0.25 to y, 9000 adds 0.5 to x, 18000 and 27000 undo both. 4500 lies between two
    // directions and moves nothing. The round ends at (0, 4), where the next state starts.
    struct Case {
        int32_t direction;
        float x, y;
    } cases[] = {{0, 0.0f, 4.25f}, {9000, 0.5f, 4.25f}, {18000, 0.5f, 4.0f}, {27000, 0.0f, 4.0f}, {4500, 0.0f, 4.0f}};
    for (int32_t state : {14, 21, 39}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(state) + " " + std::to_string(c.direction));
            player->SetPartCurrent(part, -1);
            player->SetUserState(state);
            Send(&ZBWiiPlayMode::EventSteer, player, c.direction);
            EXPECT_FLOAT_EQ(part->GetPosition().x, c.x);
            EXPECT_FLOAT_EQ(part->GetPosition().y, c.y);
        }
        player->SetUserState(0);
    }
    // A sheet picked at a tag is held by that tag: its first nudge starts from the tag.
    ZBWiiTestPart* sheet = SpawnAs("ZBWiiSheet", "Sheet", FVector2(-4, 4), true);
    sheet->SetPositionGridSize(FVector2(0.5f, 0.5f));
    // The tag lies at (-3.5, 4) while the sheet's centre is at (-4, 4). One step up by 0.5 from
    // the tag gives (-3.5, 4.5), so the sheet moves sideways as well. Starting from the centre
    // would have kept x at -4.
    HitTags()[sheet] = 0;  // the crate's tag half a unit to the right
    player->SetPartCurrent(sheet, -1);
    player->SetUserState(14);
    Send(&ZBWiiPlayMode::EventSteer, player, 0);
    EXPECT_FLOAT_EQ(sheet->GetPosition().x, -3.5f);
    EXPECT_FLOAT_EQ(sheet->GetPosition().y, 4.5f);
    player->SetUserState(0);
}

// The path is "Levels/tm/" (10 characters), the class name without "ZBWii", and ".zbl" (4). "Rope"
// makes 18 characters and needs room for 19 with the terminator, so 18 is refused. A name without
// the prefix, or with nothing after it, gives no path.
TEST_F(PlayInputTest, TheDemonstrationPathDropsThePrefixAndIsBounded) {
    // 49 letters make a path of 63 bytes, which fits with its terminator; 50 do not.
    const std::string fits(49, 'A'), over(50, 'A');
    struct Case {
        std::string className;
        // Counted in characters, with the terminator included. It may be smaller than the real
        // buffer, which lets the limit be tested without writing out of bounds.
        size_t room;
        std::string path;  // empty: no path
    } cases[] = {
        {"ZBWiiRope", 64, "Levels/tm/Rope.zbl"},
        {"ZBWiiX", 64, "Levels/tm/X.zbl"},
        {"ZBWii", 64, ""},
        {"Abc", 64, ""},
        {"ZBWii" + fits, 64, "Levels/tm/" + fits + ".zbl"},
        {"ZBWii" + over, 64, ""},
        {"ZBWiiRope", 18, ""},
        {"ZBWiiRope", 19, "Levels/tm/Rope.zbl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + " in " + std::to_string(c.room));
        wchar_t path[64];
        // Fills the buffer with a marker, so a refused call can be shown to have left the first
        // character alone.
        for (wchar_t& w : path) w = L'#';
        const bool made = ZBWiiPlayMode::StaticDemonstrationPath(c.className.c_str(), path, c.room);
        EXPECT_EQ(made, !c.path.empty());
        if (c.path.empty()) {
            EXPECT_EQ(path[0], L'#') << "nothing written";
            continue;
        }
        std::string text;
        // Walks to the terminator, so this also depends on the path being properly ended. The
        // narrowing to char is harmless for these plain ASCII names.
        for (const wchar_t* w = path; *w; w++) text += char(*w);
        EXPECT_EQ(text, c.path);
    }
    // A null class name has to be refused before the buffer is touched, as that is null too.
    EXPECT_FALSE(ZBWiiPlayMode::StaticDemonstrationPath(nullptr, nullptr, 64));
}

// Up asks for the task and down for the demonstration of the part under the pointer. The screen is
// a recording double, so its opening can be observed through IsInWindow.
TEST_F(PlayInputTest, SteerDownAsksForThePartsDemonstrationAndUpShowsTheTask) {
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextPartHelp");
    ZBWiiUIContext* help = static_cast<ZBWiiUIContext*>(game->CreateUIContext(ZBWiiPlayMode::SCREEN_PART_HELP));
    ASSERT_NE(help, nullptr);
    game->SetUIContext(ZBWiiPlayMode::SCREEN_PART_HELP, help);
    // The game keeps the screen after SetUIContext, so the local reference can go. The pointer
    // stays usable while the game holds the screen.
    help->Release();
    CableKit kit(world);
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* consumer = kit.Consumer("Lamp", FVector2(2, 2));
    ZBWiiCable* cable = kit.NewCable("Cable", true);
    // One end joined to the lamp is what makes the cable belong to it; the help class expected
    // below is therefore the lamp's and not the cable's.
    kit.AttachEnd(cable, consumer);
    // Picked by its body here, as the plug's own model offers no pickable part.
    cable->SetModel(world->Crate());
    cable->SetPosition(FVector3(-2, 6, 0));
    cable->UpdateTransform();

    EXPECT_FALSE(help->IsInWindow());
    // Under a tutorial's controller neither up nor down asks for anything.
    ZBWiiModeController* controller =
        ::new (ZBWiiModeController::operator new(0, nullptr, FName::NONE, FName::NONE, 0)) ZBWiiModeController();
    // The mode takes its own hold on the controller, so the test releases its reference at once.
    // Setting null further down removes the controller and brings the cross pad back.
    mode->SetModeController(controller);
    controller->Release();
    // Aims at the lamp, so down has a part it could demonstrate and the silence is due to the
    // controller.
    PointAt(player, 2, 2);
    Send(&ZBWiiPlayMode::EventSteer, player, 0);
    Send(&ZBWiiPlayMode::EventSteer, player, 18000);
    EXPECT_TRUE(PlayModeJournal().empty());
    EXPECT_EQ(game->GetHelpLevel(), nullptr);
    mode->SetModeController(nullptr);

    Send(&ZBWiiPlayMode::EventSteer, player, 0);
    EXPECT_EQ(PlayModeJournal(), std::vector<std::string>{"StartTaskContext"});
    // Sideways asks for nothing: the journal still holds the one entry from up.
    Send(&ZBWiiPlayMode::EventSteer, player, 9000);
    EXPECT_EQ(PlayModeJournal().size(), 1u);

    // Down on the cable: the demonstration of the part the cable belongs to.
    Renderer()->RaiseFlags(ZBWiiPlayMode::RENDER_DARK);
    PointAt(player, -2, 6);
    Send(&ZBWiiPlayMode::EventSteer, player, 18000);
    EXPECT_EQ(game->GetHelpClass(), consumer->GetClass());
    EXPECT_NE(game->GetHelpLevel(), nullptr);
    EXPECT_TRUE(help->IsInWindow()) << "the part help opens";
    const uint32_t flags = Renderer()->GetFlags();
    EXPECT_TRUE(flags & ZBWiiPlayMode::RENDER_CAPTURE);
    EXPECT_FALSE(flags & ZBWiiPlayMode::RENDER_FROZEN);

    // While the part help shows, the cross pad asks for nothing more.
    Send(&ZBWiiPlayMode::EventSteer, player, 0);
    // The count stays at 1, although the same direction asked for the task before the help was
    // open.
    EXPECT_EQ(PlayModeJournal().size(), 1u);
}

TEST_F(PlayInputTest, PointerSamplesComeOnlyFromPlayersTakingPart) {
    ZBWiiUserData* taking = world->Player(0);
    ZBWiiUserData* watching = world->Player(1);
    // A user in state 2 does not count as taking part, so this player's samples are dropped.
    watching->GetUser()->SetUserState(2);
    PointAt(taking, 100, 5000);  // clamped to the viewport's height
    PointAt(watching, 10, 10);
    Send(&ZBWiiPlayMode::EventCursorChanged, taking);
    Send(&ZBWiiPlayMode::EventCursorChanged, watching);
    Send(&ZBWiiPlayMode::EventCursorChanged, taking);
    // Three events are sent and two count. The sums are 100 + 100 = 200 across and twice the
    // viewport's height down, because 5000 is cut to the height before it is added.
    EXPECT_EQ(mode->GetCursorSampleCount(), 2.0f);
    EXPECT_EQ(mode->GetCursorSum().x, 200.0f);
    FViewport* viewport = game->GetMainViewport();
    EXPECT_EQ(mode->GetCursorSum().y, 2.0f * float(viewport->GetHeight()));
}

// Starts with the task on screen and the scene dark. The handler is called with null for both
// arguments, so it must not read either of them.
TEST_F(PlayInputTest, TheConfirmedTaskStartsBuildingAndBrightensTheScene) {
    mode->WritePlayState(ZBWiiPlayMode::PLAY_TASK, ZBWiiPlayMode::TASK_SHOWN);
    Renderer()->RaiseFlags(ZBWiiPlayMode::RENDER_DARK);
    mode->EventTaskConfirmed(nullptr, nullptr);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(mode->GetTaskState(), uint32_t(ZBWiiPlayMode::TASK_BUILDING));
    // RENDER_FROZEN serves as a mask here. Of its bits only the brightening one may be set, so the
    // darkening must have been replaced and not merely added to.
    EXPECT_EQ(Renderer()->GetFlags() & ZBWiiPlayMode::RENDER_FROZEN, uint32_t(ZBWiiPlayMode::RENDER_BRIGHTENING));
    EXPECT_TRUE(Played().empty()) << "written directly, without the steps of a state change";
}

}  // namespace zbwiiplaymodeinputtest
