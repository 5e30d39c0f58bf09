// Mode switching: requests carried out at the end of the game tick, the
// modes following the default level's entity events, and the hand-over of
// the modes and their controllers that every kind of level load makes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/event.h"
#include "engine/input/inputdevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/data/zbwiiprofile.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "support/game/gameharness.h"

namespace zbwiigamemodestest {

// One list is shared by all recorders, because RecordingMode can't carry a member of its own. It
// lives for the whole run, so whoever wants only the calls of one step clears it right before that
// step.
std::vector<std::string>& Journal() {
    static std::vector<std::string> calls;
    return calls;
}
// Keyed by the object's address. TearDown empties it, since a later test's object may get an
// address that an earlier mode had.
std::map<const void*, std::string>& Names() {
    static std::map<const void*, std::string> names;
    return names;
}
// An object that was never entered gives "?", so its calls still reach the journal, as "?.Tick"
// for example, instead of failing here.
std::string NameOf(const void* object) {
    auto found = Names().find(object);
    return found == Names().end() ? "?" : found->second;
}
// The journal's entries that start with the text.
std::vector<std::string> Starting(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& call : Journal()) {
        // With start position 0, rfind can match only at index 0, which makes this a prefix test
        // that doesn't scan the rest of the entry.
        if (call.rfind(text, 0) == 0) found.push_back(call);
    }
    return found;
}

// A mode that notes its switches, ticks and the level events it receives.
// It adds no members: it is made through the mode base's class.
class RecordingMode : public ZBWiiMode {
public:
    void Activate() override { Note("Activate"); }
    // The base's own work runs first and the note follows it; Activate, by contrast, only notes
    // and leaves the base out.
    void Deactivate() override {
        ZBWiiMode::Deactivate();
        Note("Deactivate");
    }
    void Tick(float dt, uint32_t step) override {
        ZBWiiMode::Tick(dt, step);
        Note("Tick");
    }
    void EventPreDestroyEntity(FObject*, void*) override { Note("PreDestroy"); }
    void EventEntityDestroyed(FObject*, void*) override { Note("Destroyed"); }
    // The name is looked up at the moment of the call, so a mode has to be in Names() before
    // anything calls it; SetUp enters it ahead of Init for that reason.
    void Note(const std::string& call) { Journal().push_back(NameOf(this) + "." + call); }
};
// SetUp constructs a RecordingMode in a block that ZBWiiMode's operator new hands out. A member
// added here would lie past the end of that block, so the build stops instead.
static_assert(sizeof(RecordingMode) == sizeof(ZBWiiMode));

// A controller registered under a tutorial's class name, noting its calls
// under that name.
class RecordingController : public ZBWiiModeController {
public:
    // Noted before the base runs, so the journal shows the attempt whatever the base returns.
    int Init(ZBWiiGame* game, int parameter) override {
        Note("Init");
        return ZBWiiModeController::Init(game, parameter);
    }
    void Exit() override { Note("Exit"); }
    void EventLoadLevelDone(FObject*, void*) override { Note("LoadLevelDone"); }
    void EventLevelEnd(FObject*, void*) override { Note("LevelEnd"); }
    // One C++ class stands behind three registered names, so the name is read from the object's
    // runtime class. That is how the entries tell "ZBWiiTutorial1ModeController.Init" from
    // "ZBWiiTutorial3ModeController.Init".
    void Note(const std::string& call) {
        Journal().push_back(std::string(static_cast<const char*>(GetClass()->GetName())) + "." + call);
    }
};

// Runs parallel to kModeNames and to the fixture's modes array: index i means the same mode in all
// three. The tests also write these ids as plain numbers: 4 single, 5 multi, 6 editor, 7 menu.
const uint32_t kIds[4] = {ZBWiiGame::MODE_SINGLE_PLAYER, ZBWiiGame::MODE_MULTI_PLAYER, ZBWiiGame::MODE_EDITOR,
                          ZBWiiGame::MODE_MENU};
const char* const kModeNames[4] = {"single", "multi", "editor", "menu"};

class GameModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        // These are the class names that a load with tutorial 1, 2 or 3 looks for, so such a load
        // creates a RecordingController and its calls show up in the journal.
        for (const char* name : {"ZBWiiTutorial1ModeController", "ZBWiiTutorial2ModeController",
                                 "ZBWiiTutorial3ModeController"}) {
            RegisterScreenDoubleClass(name, int32_t(sizeof(RecordingController)),
                                      &ConstructScreenDouble<RecordingController>,
                                      ZBWiiModeController::StaticGetClass());
        }
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        loader = harness->InstallRecordingLoader();
        for (int i = 0; i < 4; i++) {
            // Allocation and construction are separate steps: ZBWiiMode's operator new supplies
            // the block with the game as its owner, then the global placement form builds the
            // recording type in it. A plain new expression would not do the second step with this
            // type's vtable on the mode base's class.
            RecordingMode* mode = ::new (ZBWiiMode::operator new(0, game, FName::NONE, FName::NONE, 0)) RecordingMode();
            Names()[mode] = kModeNames[i];
            mode->Init(game, 0);
            ASSERT_TRUE(game->SetModeObject(kIds[i], mode));
            modes[i] = mode;
            // Drops the creation reference, which leaves the mode to the game's slot. The modes
            // array holds plain pointers, so an entry is good only while the game keeps that mode
            // in its slot.
            mode->Release();
        }
        // Throws away whatever the set-up itself caused, so each test starts with an empty
        // journal.
        Journal().clear();
    }
    void TearDown() override {
        // The level goes first, then the game shuts down, and only then is the harness that made
        // it deleted. Names are cleared last because modes may still note calls during the
        // shutdown.
        game->SetLevel(nullptr);
        game->Exit();
        delete harness;
        Names().clear();
    }
    void Tick(int steps = 1) {
        for (int i = 0; i < steps; i++) game->Tick(1.0f / 60.0f, 0);
    }
    // The cast is unchecked and fits only slots that still hold a mode from SetUp. It reads the
    // game's slot, not the modes array, so it follows a replaced mode object.
    RecordingMode* Mode(uint32_t id) { return static_cast<RecordingMode*>(game->GetModeObject(id)); }
    // A default level with one entity, and the calls its destruction brings.
    std::vector<std::string> DestroyOneEntity() {
        FLevel* level = game->GetDefaultLevel();
        FEntity* entity = level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0),
                                             FQuaternion(0, 0, 0, 1), -1);
        EXPECT_NE(entity, nullptr);
        // Cleared after the spawn, so the returned copy holds only what the destruction itself
        // brought about. A default level must have been installed before this is called.
        Journal().clear();
        level->DestroyEntity(entity, 1);
        return Journal();
    }
    void InstallDefaultLevel() {
        FLevel* level = new (game, FName::NONE, FName::NONE, 0) FLevel();
        game->SetDefaultLevel(level);
        // The game's reference is now the one that keeps the level alive; without this call the
        // level would outlive ReleaseDefaultLevel.
        level->Release();
    }
    // The mode made current through a real switch.
    void SwitchTo(uint32_t id) {
        // SetNewMode only files the request; the tick carries it out. The journal is cleared
        // afterwards, so the switch's own Activate and Deactivate don't show up in what the test
        // checks. A failed assertion leaves just this helper, not the calling test.
        game->SetNewMode(id, 0);
        Tick();
        ASSERT_EQ(game->GetCurrentMode(), game->GetModeObject(id));
        Journal().clear();
    }
    static void RaiseLevelEnd(ZBWiiMode* mode) {
        // The event object is found by its id and given straight to the mode, so its subscribed
        // handlers run without any level being played to its end.
        FObject* event = FObject::StaticGetObject(ZBWiiMode::EventIDLevelEnd);
        ASSERT_NE(event, nullptr);
        mode->HandleEvent(static_cast<FEvent*>(event), mode, nullptr);
    }
    RecordingController* Attach(ZBWiiMode* mode, const char* className) {
        FClass* controllerClass = FClass::StaticFindClass(className);
        RecordingController* controller = static_cast<RecordingController*>(
            FObject::StaticConstructObject(controllerClass, game, FName::NONE, FName::NONE, 0));
        mode->SetModeController(controller);
        // SetModeController alone doesn't make the controller hear events here; the subscription
        // is added by hand. The handler is given as a pointer to the base's virtual method, so the
        // call still lands in RecordingController's override.
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, controller,
                              static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd));
        // From here on the mode keeps the controller alive. A test that needs the returned pointer
        // after the mode lets go must take its own reference first.
        controller->Release();
        return controller;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FRecordingObjectLoader* loader = nullptr;
    RecordingMode* modes[4] = {};
};

TEST_F(GameModesTest, ASwitchIsCarriedOutAtTheEndOfTheNextTick) {
    EXPECT_EQ(game->GetCurrentModeID(), 1u);
    EXPECT_EQ(game->GetRequestedModeID(), 1u);
    game->SetNewMode(ZBWiiGame::MODE_EDITOR, 0);
    // Between the request and the tick there is no current mode: the current id reads as
    // switching, while the requested id already names the target.
    EXPECT_EQ(game->GetCurrentModeID(), ZBWiiGame::MODE_SWITCHING);
    EXPECT_EQ(game->GetRequestedModeID(), 6u);
    EXPECT_EQ(game->GetCurrentMode(), nullptr);
    EXPECT_TRUE(Journal().empty());
    Tick();
    // There is no Deactivate, as no mode was current before, and no Tick, as the switch comes at
    // the end of the tick, after the point where modes run.
    EXPECT_EQ(Journal(), std::vector<std::string>{"editor.Activate"});
    EXPECT_EQ(game->GetCurrentMode(), Mode(6));
    EXPECT_EQ(game->GetPendingMode(), nullptr);
    EXPECT_EQ(game->GetCurrentModeID(), 6u);
    // Now the mode runs every tick, before the next switch.
    Journal().clear();
    Tick();
    EXPECT_EQ(Journal(), std::vector<std::string>{"editor.Tick"});
    // While a switch is pending the old mode stands still.
    Journal().clear();
    game->SetNewMode(ZBWiiGame::MODE_MENU, 0);
    Tick();
    // The missing "editor.Tick" matters here as much as the two entries do.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"editor.Deactivate", "menu.Activate"}));
}

// Each row starts from the single-player mode, files its requests without a tick in between, then
// runs one tick.
TEST_F(GameModesTest, RequestsAndTheirSwitches) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> requests;  // id, last screen
        uint32_t currentIdAfter;
        std::vector<std::string> calls;  // in the tick after the requests
    };
    // Valid requests pass 0 as the last screen and refused ones pass 21 or 30, so a refused
    // request that still wrote its screen would show. In the last row 7 is accepted and 9 refused:
    // 7 stays pending, and the tick gives "single.Deactivate", "menu.Activate". Asking for the
    // current mode is no shortcut: it is deactivated and activated again.
    const Case cases[] = {
        {"two requests in one frame: only the second", {{4, 0}, {5, 0}}, 5, {"single.Deactivate", "multi.Activate"}},
        {"the current mode again", {{4, 0}}, 4, {"single.Deactivate", "single.Activate"}},
        {"an id below the modes", {{3, 21}}, 4, {}},
        {"an id above the modes", {{8, 21}}, 4, {}},
        {"no mode", {{0, 21}}, 4, {}},
        {"a pending request outlives a bad one", {{7, 0}, {9, 30}}, 7, {"single.Deactivate", "menu.Activate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchTo(ZBWiiGame::MODE_SINGLE_PLAYER);
        // A known value in every mode, which the check at the end of the row expects to find
        // unchanged.
        for (RecordingMode* mode : modes) mode->SetLastActiveContext(1);
        for (const auto& request : c.requests) game->SetNewMode(request.first, request.second);
        Tick();
        std::vector<std::string> calls;
        for (const std::string& call : Journal()) {
            // When the request is refused no switch is pending, so the single-player mode ticks as
            // usual. Those entries are left out to let such rows expect an empty list.
            if (call.find(".Tick") == std::string::npos) calls.push_back(call);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(game->GetCurrentModeID(), c.currentIdAfter);
        EXPECT_EQ(game->GetRequestedModeID(), c.currentIdAfter);
        // A bad id tells no mode of a screen to return to.
        for (RecordingMode* mode : modes) EXPECT_EQ(mode->GetLastActiveContext(), 1u) << NameOf(mode);
    }
}

TEST_F(GameModesTest, TheTargetLearnsWhichScreenToReturnTo) {
    game->SetNewMode(ZBWiiGame::MODE_MULTI_PLAYER, 13);
    // The target gets the screen during the request itself; no tick has run yet.
    EXPECT_EQ(Mode(5)->GetLastActiveContext(), 13u);
    game->SetNewMode(ZBWiiGame::MODE_EDITOR, 0);
    // A last screen of 0 isn't stored as 0: the mode reads 1.
    EXPECT_EQ(Mode(6)->GetLastActiveContext(), 1u);
}

TEST_F(GameModesTest, PlayModesFollowTheDefaultLevelsEntitiesAndTheMenuModeNever) {
    InstallDefaultLevel();
    SwitchTo(ZBWiiGame::MODE_MENU);
    EXPECT_TRUE(DestroyOneEntity().empty());

    SwitchTo(ZBWiiGame::MODE_SINGLE_PLAYER);
    EXPECT_EQ(DestroyOneEntity(), (std::vector<std::string>{"single.PreDestroy", "single.Destroyed"}));

    // A new default level: the mode stops following the old one, and a bad
    // request subscribes the current mode to the new one.
    FLevel* old = game->GetDefaultLevel();
    // Replacing the default level drops the game's reference. This one keeps the old level usable
    // for the check further down and is given back there.
    old->AddRef();
    InstallDefaultLevel();
    // At this point the mode hears neither level: it has left the old one, and nothing has
    // subscribed it to the new one yet.
    EXPECT_TRUE(DestroyOneEntity().empty());
    game->SetNewMode(11, 0);
    EXPECT_EQ(DestroyOneEntity(), (std::vector<std::string>{"single.PreDestroy", "single.Destroyed"}));
    // An entity in the replaced level, whose destruction must reach no mode although the
    // single-player mode is current and follows the new level.
    FEntity* entity = old->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    Journal().clear();
    old->DestroyEntity(entity, 1);
    EXPECT_TRUE(Journal().empty());
    old->Release();
    game->ReleaseDefaultLevel();
}

TEST_F(GameModesTest, InputQueuedBeforeASwitchIsDropped) {
    FInputDevice* input = game->GetMainViewport()->GetInputDevice();
    ASSERT_NE(input, nullptr);
    const FInputDevice::Event press{0, 12, {0, 0}, 0, 0};
    // Put straight into the device's queue, so the count shows whether the game itself removed it.
    input->m_Events.Insert(press, input->m_Events.End(), 1);
    Tick();
    EXPECT_EQ(input->m_Events.GetCount(), 1);  // no switch: it stays for the devices' next update
    game->SetNewMode(ZBWiiGame::MODE_MENU, 0);
    Tick();
    EXPECT_EQ(input->m_Events.GetCount(), 0);
}

TEST_F(GameModesTest, TheBackupKeepsTheCurrentModesController) {
    // With no current mode there is no controller to keep, and the backup stays null.
    game->BackupModeController();
    EXPECT_EQ(game->GetBackupModeController(), nullptr);
    SwitchTo(ZBWiiGame::MODE_SINGLE_PLAYER);
    RecordingController* controller = Attach(Mode(4), "ZBWiiTutorial2ModeController");
    game->BackupModeController();
    EXPECT_EQ(game->GetBackupModeController(), controller);
    Mode(4)->SetModeController(nullptr);
    // The backup alone keeps it alive.
    EXPECT_EQ(controller->GetRefCount(), 1);
}

// The hand-over every kind of load makes: the old controller, the mode
// switch, the new controller, and the handlers that follow the game's.
TEST_F(GameModesTest, EveryKindOfLoadHandsTheModesAndControllersOver) {
    // The rows with group -1 load from a profile slot, so an active profile has to exist before
    // the loop.
    game->InitProfiles();
    game->SetActiveProfile(0);
    struct Case {
        const char* name;
        const wchar_t* path;
        int32_t group;
        uint32_t modeId;
        uint32_t tutorial;
        bool oldExits;             // the old controller's Exit
        bool backedUp;             // the old controller waits in the backup
        uint32_t pendingId;        // the requested mode (the editor's 6 when none is asked)
        const char* controllerOf;  // the mode that carries the new controller, or null
        std::vector<std::string> completion;
    };
    // Two rows differ only in where the level comes from: with mode id 0 and a tutorial, a disc
    // level gives the new controller to the current mode, the editor, while a profile slot's level
    // gives it to none. The requested id stays 6 in both, because nothing new was asked for.
    const Case cases[] = {
        {"disc level into the single-player mode with tutorial 1", L"Levels/sp/c1/00.zbl", 0, 4, 1, true, false, 4,
         "single", {"ZBWiiTutorial1ModeController.Init", "ZBWiiTutorial1ModeController.LoadLevelDone"}},
        {"disc level without a mode: the current mode takes it", L"Levels/sp/c1/05.zbl", 0, 0, 3, true, false, 6,
         "editor", {"ZBWiiTutorial3ModeController.Init", "ZBWiiTutorial3ModeController.LoadLevelDone"}},
        {"disc level without a tutorial", L"Levels/mp/21/02.zbl", 21, 5, 0, true, false, 5, nullptr, {}},
        {"a tutorial number above 3 means none", L"Levels/sp/c1/00.zbl", 0, 4, 4, true, false, 4, nullptr, {}},
        {"help level: the controller waits in the backup", L"Levels/tm/Balloon.zbl", 0, 0, 0, false, true, 6,
         nullptr, {}},
        {"profile slot into the editor", L"level.zbl", -1, 6, 2, true, false, 6, "editor",
         {"ZBWiiTutorial2ModeController.Init", "ZBWiiTutorial2ModeController.LoadLevelDone"}},
        {"profile slot without a mode: no mode takes a controller", L"level.zbl", -1, 0, 2, true, false, 6,
         nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchTo(ZBWiiGame::MODE_EDITOR);
        RecordingController* old = Attach(Mode(6), "ZBWiiTutorial3ModeController");
        // Keeps the object in existence after the load has dropped it. Otherwise the new
        // controller could be placed at the same address, and the comparisons with old would be
        // wrong.
        old->AddRef();
        Journal().clear();
        ZBWiiGame::LoadLevelInfo request;
        request.Path = c.path;
        request.Group = c.group;
        request.ModeId = c.modeId;
        request.Tutorial = c.tutorial;
        game->LoadLevel(&request);

        EXPECT_EQ(!Starting("ZBWiiTutorial3ModeController.Exit").empty(), c.oldExits);
        EXPECT_EQ(game->GetBackupModeController() == old, c.backedUp);
        // Read before any tick, so the switch asked for by the load is still only pending.
        EXPECT_EQ(game->GetRequestedModeID(), c.pendingId);
        std::vector<std::string> calls;
        for (const std::string& call : Journal()) {
            // Exit was checked on its own above. What remains must match the row exactly and in
            // order: Init before LoadLevelDone, both made within LoadLevel, as no tick has run
            // since.
            if (call.find("ZBWiiTutorial3ModeController.Exit") == std::string::npos) calls.push_back(call);
        }
        EXPECT_EQ(calls, c.completion);
        // The old controller left the editor and hears its level end no more.
        EXPECT_NE(Mode(6)->GetModeController(), old);
        Journal().clear();
        RaiseLevelEnd(Mode(6));
        // If the old controller were still subscribed, a row whose new controller sits in the
        // editor would give 2 entries and the other rows 1 instead of 0.
        EXPECT_EQ(Journal().size(), c.controllerOf && std::string(c.controllerOf) == "editor" ? 1u : 0u);
        for (RecordingMode* mode : modes) {
            ZBWiiModeController* controller = mode->GetModeController();
            if (c.controllerOf && NameOf(mode) == c.controllerOf) {
                ASSERT_NE(controller, nullptr);
                // It hears its mode's level end.
                Journal().clear();
                RaiseLevelEnd(mode);
                EXPECT_EQ(Journal().size(), 1u);
                EXPECT_NE(Journal()[0].find(".LevelEnd"), std::string::npos);
            } else {
                EXPECT_EQ(controller, nullptr) << NameOf(mode);
            }
        }
        old->Release();
        // Takes back what the help level row leaves in the game, so the next row begins without a
        // help level.
        game->SetHelpLevel(nullptr);
        for (RecordingMode* mode : modes) mode->SetModeController(nullptr);
        // Carries out the switch the load left pending, so that it doesn't run over into the next
        // row.
        Tick();
    }
}

TEST_F(GameModesTest, ADiscLevelTellsTheMultiplayerModeItsPlayerCountAndOtherLoadsDoNot) {
    ZBWiiMultiPlayerMode* multi = static_cast<ZBWiiMultiPlayerMode*>(
        FObject::StaticConstructObject(ZBWiiMultiPlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->Init(game, 0), 1);
    // Takes the place of the recording mode in slot 5, since the player count belongs to the real
    // multiplayer class. After this, modes[1] must not be used in this test.
    ASSERT_TRUE(game->SetModeObject(ZBWiiGame::MODE_MULTI_PLAYER, multi));
    multi->Release();
    struct Case {
        const char* name;
        const wchar_t* path;
        int32_t group;
        uint32_t modeId;
        int32_t playerCount;
        int expected;
    };
    // The rows build on each other, so their order matters. The disc levels set 3 and then 2; the
    // profile slot asks for 4 and the help level for -1, yet both must still find the 2 from the
    // second row.
    const Case cases[] = {
        {"a disc level of the multiplayer sets", L"Levels/mp/3/00.zbl", 3, ZBWiiGame::MODE_MULTI_PLAYER, 3, 3},
        {"another disc level, fewer players", L"Levels/mp/41/02.zbl", 41, ZBWiiGame::MODE_MULTI_PLAYER, 2, 2},
        {"a profile slot's level keeps the count", L"level.zbl", -1, ZBWiiGame::MODE_MULTI_PLAYER, 4, 2},
        {"a help level keeps the count", L"Levels/tm/Balloon.zbl", 0, 0, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBWiiGame::LoadLevelInfo request;
        request.Path = c.path;
        request.Group = c.group;
        request.ModeId = c.modeId;
        request.PlayerCount = c.playerCount;
        game->LoadLevel(&request);
        EXPECT_EQ(multi->GetPlayerCount(), c.expected);
        game->SetHelpLevel(nullptr);
    }
    multi->Exit();
}

TEST_F(GameModesTest, PlayersTakingPartFollowTheTutorial) {
    FUserManager* users = FtGetUserManager();
    ASSERT_NE(users, nullptr);
    // The rows index four users, so fewer would mean reading past the end.
    ASSERT_GE(users->GetUserCount(), 4);
    struct Case {
        const char* name;
        uint32_t modeId;
        uint32_t tutorial;
        std::vector<uint32_t> before, after;
    };
    // With a tutorial, the first user found in state 3 keeps it and later ones drop to 2: {2, 3,
    // 3, 3} becomes {2, 3, 2, 2}. Without one, the single-player and editor modes raise each 2 to
    // 3 and leave 0 and 1 alone: {3, 2, 1, 2} becomes {3, 3, 1, 3}.
    const Case cases[] = {
        {"a tutorial keeps the first player taking part", 4, 1, {2, 3, 3, 3}, {2, 3, 2, 2}},
        {"without a tutorial the single-player mode takes every connected player", 4, 0, {3, 2, 1, 2},
         {3, 3, 1, 3}},
        {"so does the editor", 6, 0, {2, 2, 0, 3}, {3, 3, 0, 3}},
        {"the multiplayer mode leaves the players as they are", 5, 0, {2, 3, 2, 1}, {2, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; i++) users->GetUser(i)->SetUserState(c.before[size_t(i)]);
        ZBWiiGame::LoadLevelInfo request;
        request.Path = L"Levels/sp/c1/00.zbl";
        request.ModeId = c.modeId;
        request.Tutorial = c.tutorial;
        game->LoadLevel(&request);
        for (int i = 0; i < 4; i++) EXPECT_EQ(users->GetUser(i)->GetUserState(), c.after[size_t(i)]) << i;
        for (RecordingMode* mode : modes) mode->SetModeController(nullptr);
    }
    // A profile slot's load changes no player.
    game->InitProfiles();
    game->SetActiveProfile(0);
    // A disc level with this tutorial would keep the first user at 3 and lower the other three to
    // 2, so four unchanged 3s show that the slot's load skips that step.
    for (int i = 0; i < 4; i++) users->GetUser(i)->SetUserState(3);
    ZBWiiGame::LoadLevelInfo slot;
    slot.Path = L"level.zbl";
    slot.Group = -1;
    slot.ModeId = 4;
    slot.Tutorial = 1;
    game->LoadLevel(&slot);
    for (int i = 0; i < 4; i++) EXPECT_EQ(users->GetUser(i)->GetUserState(), 3u) << i;
}

TEST_F(GameModesTest, ATutorialWhoseClassIsNotRegisteredMakesNoController) {
    // Takes away the classes SetUp registered, so the lookup by name for tutorial 2 finds nothing.
    UnregisterScreenDoubles();
    ZBWiiGame::LoadLevelInfo request;
    request.Path = L"Levels/sp/c1/01.zbl";
    request.ModeId = 4;
    request.Tutorial = 2;
    game->LoadLevel(&request);
    EXPECT_EQ(Mode(4)->GetModeController(), nullptr);
    // The load carries on without a controller and leaves exactly one line in the development log.
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_DEV, L"ZBWiiTutorial2ModeController is not registered"), 1);
}

// The start-up queue's menu step makes the menu mode current, and the game
// then ticks it.
TEST(GameModesStartUpTest, TheMenuModeIsCurrentAfterTheStartUpQueue) {
    // Built without the fixture, so the menu mode here is the one the game's own start-up makes,
    // not a recording one, and the journal plays no part.
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    int ticks = 0;
    // The limit of 100 ticks keeps a queue that never empties from hanging the run; the checks
    // below then decide the result.
    while (game->GetStartUpQueueLength() > 0 && ticks < 100) {
        game->Tick(1.0f / 60.0f, 0);
        ticks++;
    }
    // A requested mode becomes current only at the end of a tick, so the state is read after one
    // more full tick past the emptied queue.
    game->Tick(1.0f / 60.0f, 0);
    ASSERT_NE(game->GetMenuMode(), nullptr);
    EXPECT_EQ(game->GetCurrentMode(), game->GetMenuMode());
    EXPECT_EQ(game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_MENU));
    game->Exit();
}

}  // namespace zbwiigamemodestest
