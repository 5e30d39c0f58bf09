// The editor mode: the wind locks between players, new parts against the
// class limit and the budget, the clears, the level's end with award 5, the
// menu positions, and the players' input while editing: grey-out, steering
// into the menus and the task screen, the menu button, placing and
// stamping, and players joining.
#include "game/app/zbwiieditormode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarysp.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/modules/testdevices.h"

namespace zbwiieditormodetest {

// An editor menu of any kind: what the mode asked of it.
class MenuDouble : public RecordingScreen, public ZBWiiEditorWindMenu {
public:
    // The corner the mode last assigned. The mode reads it back when it looks for corners in use,
    // so a test can also preset it.
    int32_t GetMenuPosition() const override { return position; }
    void SetMenuPosition(int32_t value) override { position = value; }
    void InitPlayerMenu(int player) override { calls.push_back("Init " + std::to_string(player)); }
    void Dirty() override { calls.push_back("Dirty"); }
    void UserStateChanged(FObject*, void*) override { calls.push_back("UserStateChanged"); }
    // With the default owner of -1 the menu belongs to none of the players 0 to 3, so a wind test
    // must set the owner before it locks anything.
    bool BelongsTo(int userIndex) const override { return userIndex == owner; }
    float GetDirectionAngle() const override { return angle; }
    void SetDirectionAngle(float value) override { angle = value; }
    // The two enable values start at 1, so a 0 seen in a test was written by the mode.
    void EnableRotationControl(int enable) override { rotationEnabled = enable; }
    void EnableForceControl(int enable) override { forceEnabled = enable; }
    // The slider's value travels through the interface's rotation value pair, while the arrow uses
    // the direction angle pair. It is kept as force here so that the two cannot be confused in the
    // assertions.
    float GetRotationValue() const override { return force; }
    void SetRotationValue(float value) override { force = value; }
    int32_t position = -1;
    int owner = -1;
    float angle = 0.0f, force = 0.0f;
    int rotationEnabled = 1, forceEnabled = 1;
    std::vector<std::string> calls;
};

// The parts menu as the mode sees it. It keeps the last position, category and catalogue it was
// handed and logs the calls that carry no lasting value.
class PartsMenuDouble : public RecordingScreen, public ZBWiiEditorPartsMenu {
public:
    int32_t GetMenuPosition() const override { return position; }
    void SetMenuPosition(int32_t value) override { position = value; }
    void InitPlayerMenu(int player) override { calls.push_back("Init " + std::to_string(player)); }
    void Dirty() override { calls.push_back("Dirty"); }
    void UserStateChanged(FObject*, void*) override {}
    // The pointer is only borrowed; the double neither retains nor releases the catalogue.
    void SetInventoryEditor(ZBWiiInventoryEditor* editor) override { catalogue = editor; }
    void SetCategory(int value) override { category = value; }
    void UpdateCategory() override { calls.push_back("UpdateCategory"); }
    int32_t position = -1;
    int category = -1;
    ZBWiiInventoryEditor* catalogue = nullptr;
    std::vector<std::string> calls;
};

// The budget display. Only the last flash is kept, so a test that runs several cases must set
// flash back to 0 before each of them.
class BudgetDouble : public RecordingScreen, public ZBWiiEditorBudget {
public:
    void SetFlash(int32_t value, float time) override {
        flash = value;
        flashTime = time;
    }
    int32_t flash = 0;
    float flashTime = -1.0f;
};

// The summary screen: what the summary it was given said.
class SummaryDouble : public RecordingScreen, public ZBWiiLevelSummaryScreen {
public:
    // Copies the numbers out at once instead of keeping the pointer, so the summary need not
    // outlive the call. Both lists grow by one entry per call, which lets a test count the calls;
    // a null or a summary of another type is recorded as -1.
    void SetLevelSummary(FObject* summary) override {
        ZBWiiSummarySP* sp = dynamic_cast<ZBWiiSummarySP*>(summary);
        results.push_back(sp ? sp->GetResult() : -1);
        bonuses.push_back(sp ? sp->GetBonus() : -1);
    }
    std::vector<int32_t> results, bonuses;
};

// The task screen. It hands out whatever texts the test has put in it, and null for one that was
// not set. The texts stay the test's to release.
class TaskDouble : public RecordingScreen, public ZBWiiEditorTask {
public:
    FText* GetNameText() const override { return name; }
    FText* GetDescriptionText() const override { return description; }
    FText* name = nullptr;
    FText* description = nullptr;
};

// Every test starts with an editor mode installed as the current mode of a fresh game world, in
// the building state, with an empty journal. Players are not set up here: a test calls
// world->Player for those it needs.
class EditorModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        level = world->level;
        // Only classes that are not registered yet get a double. Those are remembered in doubles,
        // so that TearDown frees what was made here and nothing else.
        for (const char* name : {"ZBWiiGravityMachine", "ZBWiiWeight", "ZBWiiBackground", "ZBWiiClock"}) {
            if (!FClass::StaticFindClass(name)) doubles.push_back(MakeClassDouble<ZBWiiTestPart>(name));
        }
        editor = static_cast<ZBWiiEditorMode*>(
            FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        editor->Init(game, 0);
        game->InstallCurrentMode(editor);
        // The state is written directly, without going through SetPlayMode, so that the tests
        // begin in building whatever Init left behind.
        editor->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        // Setting up may leave entries of its own in the journal; the counts in the tests must
        // start from none.
        TestJournal::Get().Clear();
    }
    // The order matters: players let go of their parts, the mode is uninstalled, exited and
    // released while the game still exists, then the world goes. The class doubles are freed after
    // it because the level's entities are objects of those classes.
    void TearDown() override {
        for (ZBWiiUserData* data : {Data(0), Data(1), Data(2), Data(3)}) {
            // Data gives null for a seat without a user, so this works whichever players the test
            // brought in.
            if (data) data->SetPartCurrent(nullptr, -1);
        }
        game->InstallCurrentMode(nullptr);
        editor->Exit();
        editor->Release();
        delete world;
        for (FClass* made : doubles) FreeClassDouble(made);
        UnregisterScreenDoubles();
    }
    // Gives the user data at a place in the user list, or null when the manager, the user or the
    // data is missing or the data is of another class. Callers that use the result unchecked must
    // have set the player up first.
    ZBWiiUserData* Data(int index) {
        FUserManager* users = FtGetUserManager();
        FUser* user = users && index < users->GetUserCount() ? users->GetUser(index) : nullptr;
        FObject* data = user ? user->GetUserData() : nullptr;
        return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
    }
    // Screens of a double's class at ids first to first + count - 1.
    template <class T>
    std::vector<T*> Screens(const char* className, uint32_t first, uint32_t count) {
        // The double has to be registered before the first CreateUIContext, since the screens are
        // created by id and take their class from the registration.
        RegisterScreenDouble<T>(className);
        std::vector<T*> made;
        for (uint32_t id = first; id < first + count; id++) {
            FUIContext* screen = game->CreateUIContext(id);
            game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
            // Gives up the reference from creation. The game's slot keeps the screen alive, and
            // the returned pointers are borrowed from it.
            screen->Release();
            // Null if the id creates a screen of another class, so className and the id range have
            // to match.
            made.push_back(dynamic_cast<T*>(screen));
        }
        return made;
    }
    // The catalogue built from the registered classes (its job runs at once).
    ZBWiiInventoryEditor* Catalogue() {
        ZBWiiInventoryEditor* catalogue = editor->GetInventoryEditor();
        // Built once per test. A later call must not build it again, or changes a test made to an
        // entry, such as a new description, could be lost.
        if (catalogue->GetCategoryCount() == 0) catalogue->Init();
        return catalogue;
    }
    // Builds the input event of one player, with the same index used for the user and the device.
    // Fields not set here are zero. The player must exist, because Data(index) is used without a
    // check.
    FInputMap::EventArgs Args(int index, int32_t value = 0) {
        FInputMap::EventArgs args{};
        args.User = Data(index)->GetUser();
        args.DeviceID = index;
        args.IntValue = value;
        return args;
    }
    // Counts journal entries that contain the text anywhere. An entry counts once even if the text
    // occurs in it twice, and a short text also matches longer entries that include it.
    static int Count(const std::string& text) {
        int n = 0;
        for (const std::string& call : TestJournal::Get().calls) n += call.find(text) != std::string::npos;
        return n;
    }
    // Counts live entities of exactly this class; derived classes are left out. Destroyed entities
    // can still be in the level's list with their flag raised, so they have to be skipped.
    int Parts(FClass* partClass) {
        int n = 0;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) && entity->GetClass() == partClass) n++;
        }
        return n;
    }
    // Spawns by class name and uses that name for the entity too unless another is given. The cast
    // at the end holds only for classes that create ZBWiiTestPart objects, so a logic wire must be
    // spawned directly.
    ZBWiiTestPart* SpawnOf(const char* className, const FVector2& at, const char* name = nullptr) {
        FEntity* entity = level->SpawnEntity(FClass::StaticFindClass(className), FName(name ? name : className), nullptr,
                                             FVector3(at.x, at.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return static_cast<ZBWiiTestPart*>(entity);
    }

    // Every live entity of the level goes at once.
    void EmptyLevel() {
        world->FreeConnections();
        // Gathered first and destroyed afterwards, so the walk by index does not depend on what
        // DestroyEntity does to the list.
        std::vector<FEntity*> live;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) live.push_back(entity);
        }
        for (FEntity* entity : live) level->DestroyEntity(entity, 1);
    }

    // The fixture owns the world and deletes it in TearDown; game and level are borrowed from it.
    // The editor is held by a reference of its own, released before the world goes.
    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    ZBWiiEditorMode* editor = nullptr;
    std::vector<FClass*> doubles;
};

TEST_F(EditorModeTest, TheWindLocksKeepTwoPlayersOffOneControlAndFollowTheHolder) {
    std::vector<MenuDouble*> wind = Screens<MenuDouble>("ZBWiiUIContextMenuEditorWind", 45, 4);
    // Ids 45 to 48 stand for players 0 to 3 in order. The mode recognises a holder's menu by
    // BelongsTo, so each menu needs its owner.
    for (int p = 0; p < 4; p++) wind[p]->owner = p;

    EXPECT_EQ(editor->Lock(0, ZBWiiEditorMode::LOCK_DIRECTION), 1);
    EXPECT_EQ(editor->Lock(1, ZBWiiEditorMode::LOCK_DIRECTION), 0) << "the arrow is held already";
    EXPECT_EQ(editor->Lock(1, ZBWiiEditorMode::LOCK_FORCE), 1) << "the slider is another lock";
    // Taking a lock disables that one control in the other three menus and leaves the holder's
    // alone. Player 0 holds the arrow and player 1 the slider, so the two lists differ in which
    // menu keeps its 1.
    EXPECT_EQ((std::vector<int>{wind[0]->rotationEnabled, wind[1]->rotationEnabled, wind[2]->rotationEnabled,
                                wind[3]->rotationEnabled}),
              (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{wind[0]->forceEnabled, wind[1]->forceEnabled, wind[2]->forceEnabled,
                                wind[3]->forceEnabled}),
              (std::vector<int>{0, 1, 0, 0}));

    // Each holder's value reaches every other menu on the tick.
    wind[0]->angle = 30.0f;
    // Only the holder's menu is changed by hand. Player 1 holds the slider, so 0.7 must spread
    // from menu 1, while its angle is overwritten by the 30 of menu 0.
    wind[1]->force = 0.7f;
    editor->SynchronizeUI();
    EXPECT_EQ((std::vector<float>{wind[1]->angle, wind[2]->angle, wind[3]->angle}),
              (std::vector<float>{30.0f, 30.0f, 30.0f}));
    EXPECT_EQ((std::vector<float>{wind[0]->force, wind[2]->force, wind[3]->force}),
              (std::vector<float>{0.7f, 0.7f, 0.7f}));

    // Released, whoever names it, every menu but the holder's is enabled again.
    editor->Unlock(3, ZBWiiEditorMode::LOCK_DIRECTION);
    // Player 0 held the arrow and player 3 released it: Unlock looks at the lock and not at who
    // asks. A free lock reports -1 as its holder.
    EXPECT_EQ(editor->GetLockHolder(ZBWiiEditorMode::LOCK_DIRECTION), -1);
    for (int p = 0; p < 4; p++) EXPECT_EQ(wind[p]->rotationEnabled, 1) << p;
    EXPECT_EQ(editor->GetLockHolder(ZBWiiEditorMode::LOCK_FORCE), 1);
    editor->Unlock(1, ZBWiiEditorMode::LOCK_DIRECTION);  // not held: nothing
    // The mask has a bit for each lock that is held, so with the arrow free only the slider's bit
    // is left.
    EXPECT_EQ(editor->GetLockMask(), uint32_t(ZBWiiEditorMode::LOCK_FORCE));
    wind[2]->angle = 90.0f;
    editor->SynchronizeUI();
    // Menu 1 still shows the 30 copied while the arrow was held; the 90 of menu 2 stays where it
    // was set, because there is no holder to copy from.
    EXPECT_EQ(wind[1]->angle, 30.0f) << "a free arrow is not copied";
    EXPECT_EQ(editor->Lock(2, ZBWiiEditorMode::LOCK_DIRECTION), 1) << "free again";
}

// Runs SpawnPart through its outcomes: made, refused by the class limit, refused by the budget,
// and ignored because the class is no part. The cases share one level, so their order matters.
TEST_F(EditorModeTest, NewPartsKeepToTheClassLimitAndTheBudget) {
    ZBWiiUserData* player = world->Player(0);
    // Leaves the user with exactly one device. The sound and effect counts below rest on this, as
    // the remote's share of them must be one.
    Data(0)->GetUser()->GetDeviceIds().Empty(0);
    Data(0)->GetUser()->GetDeviceIds().PushBack(0);
    BudgetDouble* budget = Screens<BudgetDouble>("ZBWiiUIContextBudget", 64, 1)[0];
    ZBWiiInventoryEditor* catalogue = Catalogue();
    FClass* gravity = FClass::StaticFindClass("ZBWiiGravityMachine");
    FClass* weight = FClass::StaticFindClass("ZBWiiWeight");
    ASSERT_NE(catalogue->GetPart(gravity), nullptr);
    ASSERT_EQ(catalogue->GetPart(gravity)->Maximum, 1);
    ZBWiiInventoryEditor::Part* weightEntry = catalogue->GetPart(weight);
    ASSERT_NE(weightEntry, nullptr);
    ZBWiiPartDescription* description = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiPartDescription();
    description->Cost = 20;
    // The entry owns its description, so the old one is released before it is replaced. The new
    // one passes to the entry and is not released by the test.
    FtSafeRelease(weightEntry->Description);
    weightEntry->Description = description;  // the catalogue's reference now

    struct Case {
        const char* name;
        FClass* partClass;
        int32_t levelCost;  // what the level costs before
        bool made, flashed;
    };
    // The gravity machine made by the first case stays in the level and, with a maximum of 1, is
    // what makes the second case fail. For the weight, 980 plus its cost of 20 gives 1000 and is
    // accepted; 981 plus 20 gives 1001 and is refused with a flash.
    const Case cases[] = {
        {"the last allowed one", gravity, 0, true, false},
        {"one more than the class allows", gravity, 0, false, false},
        {"within the budget", weight, 980, true, false},
        {"over the budget", weight, 981, false, true},
        {"no catalogue entry: no limit", ZBWiiTestPart::StaticGetClass(), 5000, true, false},
        {"no part class", ZBWiiUserData::StaticGetClass(), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One extra entity brings the level to the wanted cost. It is destroyed at the end of the
        // case, so that the costs do not add up from case to case.
        ZBWiiTestPart* costing = c.levelCost ? world->SpawnCosting("Costing", FVector2(9, 9), c.levelCost) : nullptr;
        player->SetPartCurrent(nullptr, -1);
        // State 13 is neither of the outcomes 17 and 0, so it shows whether SpawnPart touched the
        // player at all.
        player->SetUserState(13);
        budget->flash = 0;
        TestJournal::Get().Clear();
        // Parts from earlier cases may still be there, so the check is on the difference and not
        // on a fixed number.
        const int before = Parts(c.partClass);
        editor->SpawnPart(c.partClass, Data(0)->GetUser());
        EXPECT_EQ(Parts(c.partClass), before + (c.made ? 1 : 0));
        // A part that was made puts the player in state 17, and a refusal by limit or budget frees
        // the player with state 0. For a class that is no part nothing happens and 13 remains.
        EXPECT_EQ(player->GetUserState(), c.made ? 17 : (c.partClass == gravity || c.flashed ? 0 : 13));
        EXPECT_EQ(budget->flash, c.flashed ? 1 : 0);
        // On the player's remote and on the television.
        EXPECT_EQ(Count("ForbidActionSample"), c.flashed ? 2 : 0);
        // Both kinds of refusal start an effect, but only the budget also plays the sound and
        // flashes. The class that is no part is ignored without any signal.
        const bool refused = !c.made && c.partClass != ZBWiiUserData::StaticGetClass();
        EXPECT_EQ(Count("StartEffect 0"), refused ? 1 : 0);
        if (costing) level->DestroyEntity(costing, 1);
        player->SetUserState(0);
    }
}

TEST_F(EditorModeTest, ClearsRemoveTheirKindAndSparePartsInUse) {
    struct Case {
        uint32_t kind;
        std::vector<std::string> left;
    };
    // Kind 1 takes everything not in use, kind 2 spares the background, kind 3 takes only the
    // background, and kind 0 takes only the clock. Held is a background too, yet it survives kinds
    // 1 and 3 because it is in use.
    const Case cases[] = {
        {1, {"Held"}},
        {2, {"Background", "Held"}},
        {3, {"Crate", "Clock", "Wire", "Held"}},
        {0, {"Crate", "Background", "Wire", "Held"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SpawnOf("ZBWiiTestPart", FVector2(0, 0), "Crate");
        SpawnOf("ZBWiiBackground", FVector2(1, 0), "Background");
        SpawnOf("ZBWiiClock", FVector2(2, 0), "Clock");
        // Spawned directly because SpawnOf would cast the wire to ZBWiiTestPart.
        FEntity* wire = level->SpawnEntity(ZBWiiLogicWire::StaticGetClass(), FName("Wire"), nullptr,
                                           FVector3(3, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        ASSERT_NE(wire, nullptr);
        ZBWiiTestPart* held = SpawnOf("ZBWiiBackground", FVector2(4, 0), "Held");
        held->RaisePartFlags(ZBWiiPart::PART_IN_USE);
        // Set to 0 first, so the 1 found afterwards must come from ClearLevel.
        editor->SetBudgetRefresh(0);
        game->ClearLevel(c.kind);
        EXPECT_EQ(editor->GetBudgetRefresh(), 1);
        editor->HandlePlayMode(nullptr, 0.0f);
        EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
        // The names are collected in the order of the level's list and compared as a sequence, so
        // the expected names are written in the order of spawning.
        std::vector<std::string> left;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
                entity->IsKindOf(ZBWiiPart::StaticGetClass())) {
                left.push_back(static_cast<const char*>(entity->GetName()));
            }
        }
        EXPECT_EQ(left, c.left);
        // Survivors would otherwise turn up again in the next case's list.
        EmptyLevel();
    }
}

// The award needs both a won run and at least four logic wires. The wires are counted when the run
// starts, and that count is what LevelEnd goes by.
TEST_F(EditorModeTest, ASolvedRunWithFourLogicWiresAtItsStartFulfilsAward5) {
    game->InitFromQueue(0x400);
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_NE(awards, nullptr);
    ZBWiiUserData* player = world->Player(0);
    SummaryDouble* summary = Screens<SummaryDouble>("ZBWiiUIContextSPSummary", 19, 1)[0];
    struct Case {
        int wires;
        int32_t result;
        bool awarded;
    };
    // Three wires with a win and four wires with a loss each miss one condition; only four wires
    // with a win meet both.
    const Case cases[] = {{3, 1, false}, {4, 0, false}, {4, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wires);
        // The awards are cleared in the profile and then read back from it, so that the awards
        // object forgets them as well and no case inherits a result.
        game->GetActiveProfile()->EditData().Awards.clear();
        awards->ReadFromProfile(game->GetActiveProfile());
        std::vector<FEntity*> wires;
        for (int i = 0; i < c.wires; i++) {
            wires.push_back(level->SpawnEntity(ZBWiiLogicWire::StaticGetClass(), FName::NONE, nullptr,
                                               FVector3(float(i), 0, 0), FQuaternion(0, 0, 0, 1), -1));
        }
        editor->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
        // This goes through the real transition, which is where the wires are counted. The running
        // state after it is written directly to skip what lies between.
        editor->SetPlayMode(ZBWiiPlayMode::PLAY_START);
        EXPECT_EQ(editor->GetLogicWireCount(), c.wires);
        editor->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
        // Wires gone during the run do not count.
        for (FEntity* wire : wires) level->DestroyEntity(wire, 1);
        // LevelEnd acts once per run, and the case before has left the level ended.
        editor->SetLevelEnded(0);
        ZBWiiPlayMode::LevelEndArgs args{c.result, 1};
        editor->LevelEnd(nullptr, &args);
        EXPECT_EQ(awards->IsAwardAchieved(5), c.awarded);
        ASSERT_FALSE(summary->results.empty());
        EXPECT_EQ(summary->results.back(), c.result ? 1 : 0) << "the editor's summary has the result";
        EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
        EXPECT_EQ(player->GetUserState(), 11);
        // Ended once: a second end changes nothing.
        player->SetUserState(0);
        // The player's state was just set back to 0, so a second end that was acted on would show
        // both as state 11 and as one more summary.
        const size_t summaries = summary->results.size();
        editor->LevelEnd(nullptr, &args);
        EXPECT_EQ(player->GetUserState(), 0);
        EXPECT_EQ(summary->results.size(), summaries) << "one summary for one end";
    }
}

// Follows the countdown from the end of a run to the summary: the picture is captured shortly
// before time is up, and the level is stopped only once the summary opens.
TEST_F(EditorModeTest, TheEndCountdownDimsThenStopsTheLevelAndOpensTheSummary) {
    editor->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    editor->SetPlayMode(ZBWiiPlayMode::PLAY_ENDED);
    // Started as running, so that the stop found at the end is the work of the countdown.
    level->SetStopped(0);
    const float step = 1.0f;
    FRenderer* renderer = game->GetRenderer();
    ASSERT_TRUE(renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()));
    ZBWiiRenderer* dimmed = static_cast<ZBWiiRenderer*>(renderer);
    // Cleared beforehand, so that a capture flag seen later was raised by the countdown.
    dimmed->ClearFlags(ZBWiiPlayMode::RENDER_CAPTURE | ZBWiiPlayMode::RENDER_FROZEN);
    editor->HandlePlayMode(nullptr, step);  // 3 s left
    editor->HandlePlayMode(nullptr, step);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_EQ(dimmed->GetFlags() & ZBWiiPlayMode::RENDER_CAPTURE, 0u) << "not dimmed a second before the end";
    // From 0.5 the first quarter step dims and the second uses up the rest, yet the state is still
    // ended; the change to the summary comes on the third. Quarters are exact in binary floating
    // point, so rounding cannot move the step on which this happens.
    editor->SetEndCountdown(0.5f);
    editor->HandlePlayMode(nullptr, 0.25f);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_NE(dimmed->GetFlags() & ZBWiiPlayMode::RENDER_CAPTURE, 0u) << "dimmed half a second before the end";
    editor->HandlePlayMode(nullptr, 0.25f);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    editor->HandlePlayMode(nullptr, 0.25f);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_SUMMARY));
    EXPECT_EQ(level->IsStopped(), 1);
}

TEST_F(EditorModeTest, MenuPositionsFollowTheCursorsQuarter) {
    world->Player(0);
    ZBWiiMotionCursor* cursor = Data(0)->GetMotionCursor();
    ASSERT_NE(cursor, nullptr);
    // The cases are laid out for a screen of this size with its middle at (320, 240).
    const float w = 640.0f, h = 480.0f;
    struct Case {
        FVector2 cursor;
        int nearCursor;
        std::vector<int> used;
        int position;
    };
    // Corners run clockwise from the top left: 0, 1 top right, 2 bottom right, 3 bottom left. The
    // exact middle counts as bottom right. For (10, 200) the offset is (-310, -40), so the near
    // corner is 0; as that is used and the sideways offset is larger, the next choice is 3. For
    // (300, 10) the offset is (-20, -230), so it is 1.
    const Case cases[] = {
        {{w / 2, h / 2}, 1, {}, 2},          // the very middle
        {{10, 10}, 1, {}, 0},                // top left, near
        {{10, 10}, 0, {}, 2},                // top left, opposite
        {{600, 20}, 1, {}, 1},               // top right
        {{20, 470}, 1, {}, 3},               // bottom left
        {{10, 200}, 1, {0}, 3},              // |dx| > |dy|, even first: 3 after 0
        {{300, 10}, 1, {0}, 1},              // |dx| < |dy|, even first: swapped, 1 after 0
        {{600, 200}, 1, {1}, 2},             // odd first, |dx| >= |dy|: swapped, 2 after 1
        {{10, 10}, 1, {0, 1, 2, 3}, -1},     // all used
    };
    for (const Case& c : cases) {
        cursor->SetPosition(c.cursor);
        // A new list for each case, since the used corners must not carry over.
        FTArray<int> used;
        for (int u : c.used) used.PushBack(u);
        EXPECT_EQ(editor->GetMenuPositionArray(Data(0)->GetUser(), used, c.nearCursor), c.position)
            << c.cursor.x << "," << c.cursor.y << " near " << c.nearCursor;
    }
}

TEST_F(EditorModeTest, AMenuOpenedTakesACornerNoEditorMenuInTheWindowHolds) {
    // Three players point at the top left; their main menus open in turn.
    for (int p = 0; p < 3; p++) {
        world->Player(p);
        ASSERT_NE(Data(p)->GetMotionCursor(), nullptr);
        Data(p)->GetMotionCursor()->SetPosition(FVector2(10, 10));
    }
    std::vector<MenuDouble*> menus = Screens<MenuDouble>("ZBWiiUIContextMenuEditor", 29, 4);
    std::vector<MenuDouble*> customise = Screens<MenuDouble>("ZBWiiUIContextEditorCustomize", 25, 4);
    // A menu that is not in the window holds no corner.
    menus[3]->position = 1;
    // Opened through the game and not by calling the mode, so the position comes from the mode's
    // own handling of an opening screen. The last argument is the player who opens it.
    for (int p = 0; p < 3; p++) game->NextUIContext(0, 29 + p, p);
    EXPECT_EQ(menus[0]->position, 0);  // the corner at the cursor
    EXPECT_EQ(menus[1]->position, 3);  // then along the cursor's longer way from the middle
    // Corner 1 is given out although menus[3] names it, because that menu was never opened. At
    // (10, 10) the offset is (-310, -230), hence 3 before 1.
    EXPECT_EQ(menus[2]->position, 1);
    // Customising takes a corner away from the cursor: the last one free, then none.
    game->NextUIContext(0, 25, 0);
    // The corner opposite the cursor is 2, which is also the last one free. With 0, 3, 1 and 2
    // taken, the next menu gets -1.
    EXPECT_EQ(customise[0]->position, 2);
    game->NextUIContext(0, 26, 1);
    EXPECT_EQ(customise[1]->position, -1);
}

TEST_F(EditorModeTest, PlusAndMinusCycleTheGreyOutModeOfAFreePlayer) {
    world->Player(0);
    FInputMap::EventArgs args = Args(0);
    std::vector<int32_t> seen;
    // The mode starts at 0 and has four values, so the fourth press wraps round to 0. Minus then
    // wraps the other way, from 0 to 3.
    for (int i = 0; i < 4; i++) {
        editor->EventPlus(nullptr, &args);
        seen.push_back(editor->GetGrayOutModeValue());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 0}));
    editor->EventMinus(nullptr, &args);
    EXPECT_EQ(editor->GetGrayOutModeValue(), 3);
    // The same button has another meaning in this state, so the grey-out mode must stay as it is.
    Data(0)->SetUserState(13);
    editor->EventMinus(nullptr, &args);
    EXPECT_EQ(editor->GetGrayOutModeValue(), 3) << "a player carrying a part turns it instead";
    Data(0)->SetUserState(0);
    editor->SetGrayOutMode(0);
}

TEST_F(EditorModeTest, SteeringOpensThePartsMenuOrTheTaskScreenThatNamesTheLevel) {
    world->Player(1);
    std::vector<PartsMenuDouble*> parts = Screens<PartsMenuDouble>("ZBWiiUIContextMenuEditorParts", 33, 4);
    TaskDouble* task = Screens<TaskDouble>("ZBWiiUIContextTask", 65, 1)[0];
    // Both directions lead to the parts menu, while direction 0 further down opens the task
    // screen.
    for (int32_t direction : {9000, 27000}) {
        // Built anew on each pass because EventSteer overwrites the direction with -1.
        FInputMap::EventArgs args = Args(1, direction);
        // Takes the menu out of the window again. Otherwise the second direction would pass on the
        // menu left open by the first.
        parts[1]->UIContextFlags = 0;
        Data(1)->SetUserState(0);  // the menu opened last time put the player in its state
        editor->EventSteer(nullptr, &args);
        EXPECT_EQ(args.IntValue, -1) << "the direction is used up";
        EXPECT_TRUE(parts[1]->IsInWindow()) << direction;
        // Player 1 is steering, so the menu at index 1 opens and that of player 0 stays closed.
        EXPECT_FALSE(parts[0]->IsInWindow()) << direction;
    }
    editor->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
    Data(1)->SetUserState(0);
    FInputMap::EventArgs up = Args(1, 0);
    editor->EventSteer(nullptr, &up);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));
    EXPECT_EQ(editor->GetTaskState(), uint32_t(ZBWiiPlayMode::TASK_SHOWN));

    ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
    game->SetCurrentLevelSlotInfo(slot);
    task->name = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    // Cleared so that the 1 found after the confirmation shows that the new name marks the level
    // as modified.
    editor->SetLevelModified(0);
    // Two flags, the first set and the second clear: the name is taken over, while the slot's
    // description remains null.
    const int32_t changed[2] = {1, 0};
    task->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    editor->EventTaskConfirmed(task, const_cast<int32_t*>(changed));
    // The slot refers to the very text object of the screen, not to a copy. The test still has its
    // own reference and releases it at the end.
    EXPECT_EQ(slot->GetLevelName(), task->name);
    EXPECT_EQ(slot->GetLevelDesc(), nullptr);
    EXPECT_EQ(editor->GetLevelModified(), 1);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(editor->GetTaskState(), uint32_t(ZBWiiPlayMode::TASK_BUILDING));
    EXPECT_EQ(task->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    // The game lets go of the slot before the test releases its own reference.
    game->SetCurrentLevelSlotInfo(nullptr);
    slot->Release();
    FtSafeRelease(task->name);
}

// One player's menu button must not interrupt another player who is carrying something. The
// presser's own new part is no obstacle: it is discarded.
TEST_F(EditorModeTest, TheMenuButtonIsRefusedWhileAnotherPlayerCarriesAPart) {
    world->Player(0);
    world->Player(1);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    Data(1)->SetPartCurrent(part, -1);
    Data(1)->SetUserState(13);
    FInputMap::EventArgs args = Args(0);
    TestJournal::Get().Clear();
    editor->EventMenu(nullptr, &args);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(Count("ForbidActionSample"), 2) << "on the carrier's remote and the television";
    // The refusal leaves the carrier as before, still in the carrying state.
    EXPECT_EQ(Data(1)->GetUserState(), 13);

    // Once free, the acting player's own fresh part goes and the menu opens.
    Data(1)->SetPartCurrent(nullptr, -1);
    Data(1)->SetUserState(0);
    ZBWiiTestPart* fresh = world->Spawn("Fresh", FVector2(2, 0));
    Data(0)->SetPartCurrent(fresh, -1);
    // State 17 is the one SpawnPart leaves a player in, so this is a part that was just made and
    // not yet placed.
    Data(0)->SetUserState(17);
    editor->EventMenu(nullptr, &args);
    EXPECT_EQ(editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_INGAME_MENU));
    // Freed, then put in the in-game menu's state as the menu opens.
    EXPECT_EQ(Data(0)->GetUserState(), ZBWiiUserData::STATE_INGAME_MENU);
    EXPECT_TRUE(fresh->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

TEST_F(EditorModeTest, PlacingAPartHandsTheCarrierANewOneOfItsClassUntilTheLimit) {
    world->Player(0);
    // The limits come from the catalogue, so it has to be filled before a part is placed.
    Catalogue();
    struct Case {
        const char* className;
        bool another;
    };
    // The gravity machine has a maximum of 1, so the one just placed already uses it up and the
    // player is freed. The weight has room for another.
    const Case cases[] = {{"ZBWiiWeight", true}, {"ZBWiiGravityMachine", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ZBWiiTestPart* part = SpawnOf(c.className, FVector2(0, 0));
        Data(0)->SetPartCurrent(part, -1);
        Data(0)->SetUserState(13);
        FInputMap::EventArgs args = Args(0);
        editor->EventGrabStop(nullptr, &args);
        ZBWiiPart* now = Data(0)->GetPartCurrent();
        EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_IN_USE, 0u) << "placed";
        if (c.another) {
            ASSERT_NE(now, nullptr);
            EXPECT_NE(now, part);
            EXPECT_EQ(now->GetClass(), part->GetClass());
            // The new part starts in the state of a freshly made one and not in the 13 in which
            // the first was carried.
            EXPECT_GE(Data(0)->GetUserState(), 17);
        } else {
            EXPECT_EQ(Data(0)->GetUserState(), 0);
        }
        // The player lets go of the part before EmptyLevel destroys it, and the next case finds a
        // free player and an empty level.
        Data(0)->SetPartCurrent(nullptr, -1);
        Data(0)->SetUserState(0);
        EmptyLevel();
    }
    // A part gone between grab and release: the player is free with the error sound.
    ZBWiiTestPart* gone = SpawnOf("ZBWiiWeight", FVector2(0, 0));
    Data(0)->SetPartCurrent(gone, -1);
    Data(0)->SetUserState(16);
    // Leaves the player in a grabbing state with no part, which is what the release handler has to
    // cope with.
    Data(0)->SetPartCurrent(nullptr, -1);
    TestJournal::Get().Clear();
    FInputMap::EventArgs args = Args(0);
    editor->EventGrabStop(nullptr, &args);
    EXPECT_EQ(Data(0)->GetUserState(), 0);
    EXPECT_EQ(Count("PartErrorSample"), 1);
}

// Covers two ways to a seat: Activate seats the users already there, and UserStateChanged seats
// one who joins later. Players 0 and 2 leave a gap at 1, so a seat given by order of arrival would
// show as 1 instead of 2.
TEST_F(EditorModeTest, AJoiningPlayerTakesTheSeatOfItsControllerWithItsColour) {
    world->Player(0);
    world->Player(2);
    game->SetNewMode(0, 0);
    editor->Activate();
    EXPECT_EQ(Data(0)->GetPlayerNumber(), 0);
    EXPECT_EQ(Data(2)->GetPlayerNumber(), 2) << "seated by place in the user list";
    EXPECT_EQ(Data(0)->GetColor().z, 1.0f) << "seat 0 is blue";
    // Number and colour are wiped, so the values found after the event must have been given by the
    // join and not by Activate.
    Data(2)->SetPlayerNumber(-1);
    Data(2)->SetColor(FVector4(0, 0, 0, 0));
    FUser* user = Data(2)->GetUser();
    user->SetUserState(2);
    FUserManager::StateChange change{1, 2, 2, user};
    editor->UserStateChanged(nullptr, &change);
    // The handler moves the user on from state 2 to 3 itself.
    EXPECT_EQ(user->GetUserState(), 3u);
    EXPECT_EQ(Data(2)->GetPlayerNumber(), 2);
    const FVector4& color = Data(2)->GetColor();
    EXPECT_EQ((std::vector<float>{color.x, color.y, color.z, color.w}), (std::vector<float>{0, 1, 0, 1}));
    ASSERT_NE(Data(2)->GetMotionCursor(), nullptr);
    // Bits 0, 1 and 3 must all be raised; masking first means that the other flags do not matter
    // here.
    EXPECT_EQ(Data(2)->GetMotionCursor()->GetFlags() & 0xBu, 0xBu);
    // Leaving while in a menu frees the player.
    Data(2)->SetUserState(2);
    FUserManager::StateChange leave{3, 1, 2, user};
    editor->UserStateChanged(nullptr, &leave);
    EXPECT_EQ(Data(2)->GetUserState(), 0);
}

}  // namespace zbwiieditormodetest
