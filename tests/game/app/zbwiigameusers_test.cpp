// The game's users, profiles and save-memory confirmations: the active
// profile's volumes and score display, players added and signing in and off,
// the HOME menu request, the save-memory check, its findings shown one at a
// time with their confirmations, and the part budget by mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiihomemenu.h"
#include "platform/nand/nand.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/modules/testdevices.h"
#include "support/storagebuilder.h"

namespace zbwiigameuserstest {

// A mode class registered under a name of the game's modes.
struct ModeDouble {
    // Points either at a class this double built itself or at one already registered under the
    // name; the owned flag tells which, and so whether the destructor may touch it.
    FClass* Class = nullptr;
    explicit ModeDouble(const char* name) {
        // A name that is already registered is borrowed as it is, so no second class is registered
        // under the same name and the destructor leaves the existing one alone.
        if (FClass* existing = FClass::StaticFindClass(name)) {
            Class = existing;
            owned = false;
            return;
        }
        // The class object is built by hand in FtMalloc memory, which is why the destructor must
        // call ~FClass itself and then FtFree instead of using delete.
        void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
        // Size and constructor are those of ZBWiiMode, so the double behaves as the plain base
        // mode and differs from it only in its registered name. That is enough for code that tells
        // modes apart by class name.
        Class = ::new (memory) FClass(name, int32_t(sizeof(ZBWiiMode)), &Construct, &FObject::StaticInitClass);
        Class->SetSuperClass(ZBWiiMode::StaticGetClass());
        Class->SetClass(FClass::StaticGetClass());
        Class->Register();
    }
    // Frees the class itself, so objects made from it have to be gone by then. The tests take the
    // mode out with InstallCurrentMode(nullptr) before the double leaves its scope.
    ~ModeDouble() {
        if (!owned) return;
        Class->~FClass();
        FtFree(Class);
    }
    // The caller gets the mode with a reference of its own and gives it up with Release once the
    // game has installed the mode.
    ZBWiiMode* Make() const {
        return static_cast<ZBWiiMode*>(FObject::StaticConstructObject(Class, nullptr, FName::NONE, FName::NONE, 0));
    }
    static void Construct(void* memory) { ::new (memory) ZBWiiMode(); }
    bool owned = true;
};

// Brings up a game whose error box, score display, profile selection and strap notice are
// recording doubles, and takes it down again after each test. Tests call Start themselves, because
// they choose which error box double is registered. From then on the doubles write their calls to
// the shared ScreenJournal, which tests search by screen number, such as "#66.PlayIntro".
class GameUsersTest : public ::testing::Test {
protected:
    // buttons: the error box double has its two buttons' events.
    void Start(bool buttons = false) {
        harness = new GameHarness();
        // Both doubles must be RecordingErrorBox types, since the cast below stores either of them
        // in box. Registration comes before the game is made, as box 55 already exists once Init
        // returns.
        if (buttons) {
            RegisterScreenDouble<ButtonErrorBox>("ZBWiiUIContextMessageError");
        } else {
            RegisterScreenDouble<RecordingErrorBox>("ZBWiiUIContextMessageError");
        }
        RegisterScreenDouble<RecordingScoreDisplay>("ZBWiiUIContextScore");
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextProfileSelection");
        // The game starts without its front end: the notice's double is made below.
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextStrapUsage");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        // A null result here would mean that the game built box 55 from some other class than the
        // registered double.
        box = dynamic_cast<RecordingErrorBox*>(game->GetUIContext(55));
        ASSERT_NE(box, nullptr);
        // Unlike box 55, these three are created by hand: 1 is the strap notice, 4 the profile
        // selection and 66 the score display. SetUIContext leaves the game holding the screen, so
        // the creator's reference can go before Init is called on it.
        for (uint32_t id : {1u, 4u, 66u}) {
            ZBWiiUIContext* screen = static_cast<ZBWiiUIContext*>(game->CreateUIContext(id));
            ASSERT_NE(screen, nullptr);
            game->SetUIContext(id, screen);
            screen->Release();
            screen->Init(game);
        }
        // Drops what the setup itself recorded, so that the counts in the tests start from zero.
        ScreenJournal::Get().calls.clear();
    }
    void TearDown() override {
        // The injected fault and the free space are set through global functions and would outlive
        // this game, so they are put back even when a test stopped halfway.
        NANDSetFault(nullptr, 0);
        NANDSetFreeSpace(-1, -1);
        if (game) {
            // The mode goes before Exit, so a test that ends with one installed, as the part
            // budget test does with the menu mode, needs no cleanup of its own.
            game->InstallCurrentMode(nullptr);
            game->Exit();
        }
        delete harness;
        // The request flags are static members of ZBWiiGame and survive the game object; a flag
        // left raised would be seen by the next test's game.
        ZBWiiGame::StaticClearRequests();
    }
    // Maps a file name to its place in the game's data folder under the harness's save root. An
    // empty name gives the folder itself, which tests use to create it before they plant files.
    std::filesystem::path Path(const std::string& name) const {
        return harness->roots.Save() / "title/zbwii/data" / name;
    }
    // Closes the error box as the window does when its outro has played.
    void CloseBox() {
        // The ticks let the window work on the outro; the visible flag and the state are then
        // forced to hidden, so DisplayResults finds the box free whatever the double did.
        box->PlayOutro();
        for (int i = 0; i < 5; i++) game->GetWindow()->Tick(1.0f / 60.0f, 0);
        box->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
        box->SetState(0);
    }

    // The fixture deletes the harness but not the game or the box: the game is only told to exit,
    // and box merely points at the screen the game holds.
    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    RecordingErrorBox* box = nullptr;
};

// Walks through profiles without a Mii, with one, the same one again, and none. The journal is not
// cleared between steps, so the shown column is a running total: it goes 0, 1, 1, 1, because
// choosing profile 2 a second time plays no further intro.
TEST_F(GameUsersTest, TheActiveProfileSetsTheVolumesAndShowsTheScoresOnceForAProfileWithAMii) {
    Start();
    game->InitProfiles();
    ASSERT_EQ(game->GetProfileCount(), 5);
    ZBWiiProfile* plain = game->GetProfile(1);
    ZBWiiProfile* withMii = game->GetProfile(2);
    plain->SetVolumes(0.25f, 0.5f);
    // One nonzero byte is enough for the ID to count as a Mii; the refresh test further down sets
    // the first byte instead of the last.
    const uint8_t mii[8] = {0, 0, 0, 0, 0, 0, 0, 9};
    withMii->SetMiiID(mii);
    withMii->SetVolumes(0.75f, 0.125f);
    const struct {
        int index;
        float music, effects;
        size_t shown;  // score display intros so far
    } kSteps[] = {{1, 0.25f, 0.5f, 0}, {2, 0.75f, 0.125f, 1}, {2, 0.75f, 0.125f, 1}, {-1, 1.0f, 1.0f, 1}};
    for (const auto& step : kSteps) {
        game->SetActiveProfile(step.index);
        game->GetWindow()->Tick(1.0f / 60.0f, 0);
        EXPECT_EQ(game->GetActiveProfileIndex(), step.index >= 0 && step.index < 5 ? step.index : -1);
        EXPECT_FLOAT_EQ(game->GetMusicVolume(), step.music) << step.index;
        EXPECT_FLOAT_EQ(game->GetEffectsVolume(), step.effects) << step.index;
        // The lambda runs only when the check fails and prints the whole journal, to show which
        // calls came instead.
        EXPECT_EQ(ScreenJournal::Get().With("#66.PlayIntro").size(), step.shown) << step.index << "\n" << [] {
            std::string all;
            for (const std::string& call : ScreenJournal::Get().calls) all += call + "\n";
            return all;
        }();
    }
    // No profile: the score display leaves.
    EXPECT_EQ(ScreenJournal::Get().With("#66.PlayOutro").size(), 1u);
    EXPECT_EQ(game->GetActiveProfile(), nullptr);
    // An index beyond the five chooses none.
    game->SetActiveProfile(2);
    // Profile 2 was active just before, so the -1 shows that 7 clears the choice and does not
    // simply leave the previous one in place.
    game->SetActiveProfile(7);
    EXPECT_EQ(game->GetActiveProfileIndex(), -1);
    // The profiles load once.
    game->InitProfiles();
    // The same pointer as before means that the second InitProfiles kept the loaded objects; a
    // reload would also have lost the volumes set on them.
    EXPECT_EQ(game->GetProfile(1), plain);
}

// Calls the game's user handlers directly with hand-filled StateChange records. The states used
// are 1 for no remote, 2 for connected and 3 for taking part; only player one is moved to 3 by the
// game.
TEST_F(GameUsersTest, PlayerOneTakesPartOnAddAndOnReconnectAndSignOffKeepsFocusWhileAControllerSteers) {
    Start();
    FUserManager* users = FtGetUserManager();
    ASSERT_NE(users, nullptr);
    FUser* one = users->FindUser(0);
    FUser* two = users->FindUser(1);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    two->SetUserState(2);
    game->OnUserAdded(one);
    game->OnUserAdded(two);
    EXPECT_EQ(one->GetUserState(), 3u);
    EXPECT_EQ(two->GetUserState(), 2u);
    ASSERT_NE(one->GetUserData(), nullptr);
    EXPECT_TRUE(one->GetUserData()->IsKindOf(ZBWiiUserData::StaticGetClass()));
    EXPECT_EQ(one->GetUserData()->GetFlags() & FObject::FLAG_ANONYMOUS, uint32_t(FObject::FLAG_ANONYMOUS));
    // The user holds the only reference to its data, so SetUserData(nullptr) at the end of the
    // test is what lets it go.
    EXPECT_EQ(one->GetUserData()->GetRefCount(), 1);

    // Player one's remote comes back: flag 0x1 and taking part again.
    FUserManager::StateChange change{};
    change.OldState = 1;
    change.NewState = 2;
    change.User = one;
    // Cleared first, so that bit 0x1 seen afterwards can only have been set by the handler.
    one->SetUserFlags(0);
    game->UserStateChanged(nullptr, &change);
    EXPECT_EQ(one->GetUserFlags() & 0x1, 0x1u);
    EXPECT_EQ(one->GetUserState(), 3u);
    change.User = two;
    game->UserStateChanged(nullptr, &change);
    EXPECT_EQ(two->GetUserState(), 2u);
    EXPECT_EQ(two->GetUserFlags() & 0x1, 0u);

    // Signing off clears the focus, hover, capture and modal element...
    FObject* element = game->GetUIContext(66);
    // Puts one object in all four slots. Any object would do; the score display is simply at hand.
    // It has to be called again before each sign-off, because a sign-off may empty the slots.
    auto hold = [&](FUser* user) {
        user->SetFocusElement(element);
        user->SetHoverElement(element);
        user->SetCapturedElement(element);
        user->SetModalElement(element);
    };
    hold(one);
    change.User = one;
    change.OldState = 3;
    change.NewState = 1;
    game->UserStateChanged(nullptr, &change);
    EXPECT_EQ(one->GetFocusElement(), nullptr);
    EXPECT_EQ(one->GetHoverElement(), nullptr);
    EXPECT_EQ(one->GetCapturedElement(), nullptr);
    EXPECT_EQ(one->GetModalElement(), nullptr);
    // ...unless a tutorial controller steers the level.
    ModeDouble single("ZBWiiSinglePlayerMode");
    ZBWiiMode* mode = single.Make();
    ZBWiiModeController* controller = static_cast<ZBWiiModeController*>(FObject::StaticConstructObject(
        ZBWiiModeController::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // The mode keeps the controller, so the local reference can be released right away; the same
    // pattern follows for the game and the mode.
    mode->SetModeController(controller);
    controller->Release();
    game->InstallCurrentMode(mode);
    mode->Release();
    hold(one);
    // The record still says 3 to 1, as in the first sign-off, so the installed mode with its
    // controller is the only difference between the two outcomes.
    game->UserStateChanged(nullptr, &change);
    EXPECT_EQ(one->GetFocusElement(), element);
    EXPECT_EQ(one->GetModalElement(), element);
    hold(one);
    game->InstallCurrentMode(nullptr);
    // The slots and the user data are emptied by hand, so that neither user still refers to a
    // screen or data object when TearDown ends the game.
    one->SetFocusElement(nullptr);
    one->SetHoverElement(nullptr);
    one->SetCapturedElement(nullptr);
    one->SetModalElement(nullptr);
    one->SetUserData(nullptr);
    two->SetUserData(nullptr);
}

TEST_F(GameUsersTest, TheHomeMenuIsAskedForOnlyWithoutTheStrapNotice) {
    Start();
    ZBWiiHomeMenu* home = game->GetHomeMenu();
    ASSERT_NE(home, nullptr);
    ZBWiiUIContext* notice = game->GetUIContext(1);
    ASSERT_NE(notice, nullptr);
    // The notice blocks the menu in its intro and outro as well as when fully shown. These cases
    // come before the hidden one because that one leaves the menu open.
    for (uint32_t state : {ZBWiiUIContext::DISPLAY_SHOWN, ZBWiiUIContext::DISPLAY_INTRO, ZBWiiUIContext::DISPLAY_OUTRO}) {
        notice->SetState(state);
        game->EventHomeMenu(nullptr, nullptr);
        EXPECT_EQ(home->IsMenuOpen(), 0) << state;
    }
    notice->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    game->EventHomeMenu(nullptr, nullptr);
    EXPECT_EQ(home->IsMenuOpen(), 1);
    // Closes the menu that the hidden case opened, so the game does not exit with it up.
    home->DeleteMenu();
}

// Checks the order of the decisions: an existing banner, good or bad, means the free space is
// never held against the player, and only a missing one leads to the room check.
TEST_F(GameUsersTest, TheSpaceCheckRewritesABadBannerAndChecksRoomOnlyWithoutOne) {
    Start();
    ZBWiiBanner* banner = game->GetBanner();
    ASSERT_NE(banner, nullptr);
    banner->CreateBannerFile();
    // CreateBannerFile only starts the write; 20 ticks of 0.25 s give it five seconds to finish.
    // CheckBannerFile then reports 0 for a valid banner, and 1 when there is none.
    for (int i = 0; i < 20; i++) banner->Tick(0.25f, 0);
    ASSERT_EQ(banner->CheckBannerFile(), 0);
    const std::filesystem::path file = Path("banner.bin");
    // The limits are 125 blocks and 7 inodes: exactly that much passes, while 124 blocks or 6
    // inodes raise their own flag. The first three cases have no free space at all and still raise
    // nothing, because a banner is there. A check that fails leaves NAND_CHECK_SPACE set.
    const struct {
        const char* what;
        int banner;            // 0 valid, 1 none, 2 wrong size, 3 wrong checksum
        int64_t blocks, inodes;
        int32_t checkFault;
        uint32_t flags;        // save-memory flags after the check
        bool rewrite;
    } kCases[] = {
        {"valid banner", 0, 0, 0, 0, 0, false},
        {"wrong size, no room", 2, 0, 0, 0, 0, true},
        {"wrong checksum", 3, 0, 0, 0, 0, true},
        {"no banner, room", 1, 125, 7, 0, 0, false},
        {"no banner, no blocks", 1, 124, 7, 0, ZBWiiGame::NAND_NO_BLOCKS, false},
        {"no banner, no inodes", 1, 125, 6, 0, ZBWiiGame::NAND_NO_INODES, false},
        {"no banner, a failing check", 1, 125, 7, NAND_RESULT_UNKNOWN, ZBWiiGame::NAND_CHECK_SPACE, false},
    };
    // The copy lies outside the data folder, so each case can start from the same valid banner
    // whatever the previous one did to it.
    const std::filesystem::path saved = harness->roots.Save() / "banner.keep";
    std::filesystem::copy_file(file, saved);
    for (const auto& c : kCases) {
        std::filesystem::remove(file);
        if (c.banner != 1) std::filesystem::copy_file(saved, file);
        if (c.banner == 2) std::filesystem::resize_file(file, 100);
        // The checksum is a file of its own, and removing it counts as a wrong one. Nothing here
        // restores it: the rewrite later in this pass does, so the following cases depend on that
        // rewrite having run.
        if (c.banner == 3) std::filesystem::remove(Path("banner_crc"));
        NANDSetFreeSpace(c.blocks, c.inodes);
        if (c.checkFault) NANDSetFault("NANDCheck", c.checkFault);
        game->SetSaveMemoryFlags(0);
        game->CheckNANDSpaceINodes();
        // Lifted before the assertions, because the banner checks below use the save memory too.
        NANDSetFault(nullptr, 0);
        EXPECT_EQ(game->GetSaveMemoryFlags(), c.flags) << c.what;
        EXPECT_EQ(banner->IsWriteRequested(), c.rewrite) << c.what;
        // The logged numbers are the room asked for, not the room found: with 124 blocks free the
        // line still reads 125, 7. It appears once for a missing banner and not at all otherwise.
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_DEFAULT, L"bla: 125, 7, "), 0 + (c.banner == 1 ? 1 : 0))
            << c.what;
        harness->log.lines.clear();
        // A rewrite runs its window (and puts back a valid pair).
        for (int i = 0; c.rewrite && i < 20; i++) banner->Tick(0.25f, 0);
        // A damaged banner is valid again after its rewrite, while a missing one stays missing:
        // the space check only looks for room and does not create the file.
        EXPECT_EQ(banner->CheckBannerFile(), c.banner == 1 ? 1 : 0) << c.what;
        // Each write deleted the temporary banner it made, and nothing else.
        EXPECT_FALSE(std::filesystem::exists(harness->roots.Save() / "tmp" / "banner.bin")) << c.what;
    }
    // The scratch folder is not the game's to delete, nor whatever takes its place.
    const std::filesystem::path scratch = harness->roots.Save() / "tmp";
    std::filesystem::remove_all(scratch);
    // A plain file now stands where the scratch folder was. The temporary stream closes at the end
    // of this statement, so the text is on disk before the check runs.
    std::ofstream(scratch) << "the user's";
    // The last case left no banner, 125 blocks, 7 inodes and no fault, so this call takes the path
    // through the room check.
    game->CheckNANDSpaceINodes();
    std::ifstream in(scratch);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's");
}

// Follows the flags through DisplayResults: each call shows at most one finding and clears only
// that finding's flag, and a flag that arrives while the box is up stays set until the box has
// closed.
TEST_F(GameUsersTest, FindingsAreShownOneAtATimeWithTheirButtonsAndConfirmations) {
    Start();
    game->SetSaveMemoryFlags(ZBWiiGame::NAND_SHOW_RESULTS | ZBWiiGame::NAND_PROFILE_DAMAGED |
                             ZBWiiGame::NAND_NO_BLOCKS);
    // Two findings are pending and the damaged profile wins: message 8 with button value 1. No
    // space follows later as message 6 with button value 4.
    game->DisplayResults();
    EXPECT_EQ(box->message, 8u);
    EXPECT_EQ(box->buttons, 1u);
    EXPECT_TRUE(box->rebuild & ZBWiiErrorBox::REBUILD_BUTTONS);
    EXPECT_EQ(game->GetSaveMemoryFlags(), uint32_t(ZBWiiGame::NAND_SHOW_RESULTS | ZBWiiGame::NAND_NO_BLOCKS));
    // The later finding waits while the box is up.
    game->DisplayResults();
    EXPECT_EQ(box->message, 8u);
    CloseBox();
    game->DisplayResults();
    EXPECT_EQ(box->message, 6u);
    EXPECT_EQ(box->buttons, 4u);
    EXPECT_EQ(game->GetSaveMemoryFlags(), uint32_t(ZBWiiGame::NAND_SHOW_RESULTS));
    // No space again while the message is up: the flag stays.
    game->SetSaveMemoryFlags(ZBWiiGame::NAND_SHOW_RESULTS | ZBWiiGame::NAND_NO_INODES);
    game->DisplayResults();
    EXPECT_EQ(box->message, 6u);
    EXPECT_TRUE(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_NO_INODES);
    CloseBox();
    game->DisplayResults();
    EXPECT_EQ(box->message, 7u);
    CloseBox();
    // The way back to data management.
    box->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    game->ConfirmReturnToDataManager(nullptr, nullptr);
    // No game tick runs in this test, so the raised request is not served and can be read and
    // cleared by hand.
    EXPECT_EQ(ZBWiiGame::ms_bReturnToDataManagerCalled.load(), 1u);
    ZBWiiGame::ms_bReturnToDataManagerCalled = 0;
    CloseBox();
    // A damaged save memory ends play: no button, no input.
    game->SetSaveMemoryFlags(ZBWiiGame::NAND_MEMORY_DAMAGED);
    // NAND_SHOW_RESULTS is not set this time, and the message still appears: damaged save memory
    // does not wait for the results to be asked for.
    game->DisplayResults();
    EXPECT_EQ(box->message, 9u);
    EXPECT_EQ(box->buttons, 0u);
    EXPECT_TRUE(game->GetEventManager()->GetFlags() & FEventManager::FLAG_DELIVERY_OFF);
    EXPECT_EQ(game->GetSaveMemoryFlags(), 0u);
}

TEST_F(GameUsersTest, ConfirmingTheDeleteReplacesOnlyTheDamagedProfiles) {
    Start();
    // Nothing has been saved yet, so the data folder has to be made before a file can be planted
    // in it.
    std::filesystem::create_directories(Path(""));
    {
        std::ofstream damaged(Path("prfl02.zbp"), std::ios::binary);
        // The file has exactly the expected size, so it is its content and not its length that
        // marks the profile as damaged. The enclosing block closes the stream before InitProfiles
        // reads it.
        damaged << std::string(ZBWiiProfile::FILE_SIZE, 'x');
    }
    game->InitProfiles();
    ASSERT_TRUE(game->GetProfile(2)->IsDamaged());
    EXPECT_TRUE(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED);
    ZBWiiProfile* kept = game->GetProfile(1);
    game->ConfirmProfileDelete(nullptr, nullptr);
    // An unchanged pointer shows that the healthy profile was not reloaded or replaced along with
    // the damaged one.
    EXPECT_EQ(game->GetProfile(1), kept);
    ASSERT_NE(game->GetProfile(2), nullptr);
    EXPECT_FALSE(game->GetProfile(2)->IsDamaged());
    EXPECT_EQ(std::filesystem::file_size(Path("prfl02.zbp")), ZBWiiProfile::FILE_SIZE);
    // Profile 1 never had a file, and still has none: only the replaced profile is written out.
    EXPECT_FALSE(std::filesystem::exists(Path("prfl01.zbp")));
    EXPECT_EQ(ScreenJournal::Get().With("#4.InitParameter(-1)").size(), 1u);
    // Without damaged profiles nothing is deleted; the selection still follows.
    ScreenJournal::Get().calls.clear();
    game->ConfirmProfileDelete(nullptr, nullptr);
    EXPECT_EQ(game->GetProfile(1), kept);
    EXPECT_EQ(ScreenJournal::Get().With("#4.InitParameter(-1)").size(), 1u);
}

TEST_F(GameUsersTest, TheScoreDisplayIsAskedToRefreshEachTimeItIsShown) {
    Start();
    auto* score = dynamic_cast<RecordingScoreDisplay*>(game->GetUIContext(66));
    ASSERT_NE(score, nullptr);
    game->InitProfiles();
    const uint8_t mii[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    game->GetProfile(3)->SetMiiID(mii);
    // The refresh request is raised only when the display goes from hidden to shown. Showing it
    // again leaves 0; once the visible flag is taken away, profile 1 without a Mii keeps it
    // hidden, and profile 3 with one shows it and raises the request again.
    const struct {
        const char* what;
        std::function<void()> call;
        int32_t refresh;  // the request afterwards (cleared before each step)
        bool shown;       // in the window afterwards
    } kSteps[] = {
        {"shown", [&] { game->SetScoresVisible(1); }, 1, true},
        {"shown again", [&] { game->SetScoresVisible(1); }, 0, true},
        {"hidden", [&] { score->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE); }, 0, false},
        {"a profile without a Mii", [&] { game->SetActiveProfile(1); }, 0, false},
        {"a profile with a Mii", [&] { game->SetActiveProfile(3); }, 1, true},
        {"the same profile again", [&] { game->SetActiveProfile(3); }, 0, true},
    };
    for (const auto& step : kSteps) {
        score->refresh = 0;
        step.call();
        EXPECT_EQ(score->refresh, step.refresh) << step.what;
        EXPECT_EQ(score->IsInWindow(), step.shown) << step.what;
    }
    // The request is raised before the screen is shown, so its first tick writes the number.
    const std::vector<std::string> calls = ScreenJournal::Get().With("#66.");
    // The journal still holds everything since Start, so its first two entries belong to the first
    // step, which showed the display.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ZBWiiUIContextScore#66.SetRefreshPending(1)");
    EXPECT_EQ(calls[1], "ZBWiiUIContextScore#66.ActivateEventHandler");
}

TEST_F(GameUsersTest, TheErrorBoxButtonsLeadToTheirConfirmationsOnce) {
    Start(true);
    // The same object as box, seen as the type that can press buttons and count subscriptions;
    // this works only because Start was told to register that double.
    auto* buttons = dynamic_cast<ButtonErrorBox*>(box);
    ASSERT_NE(buttons, nullptr);
    std::filesystem::create_directories(Path(""));
    {
        std::ofstream damaged(Path("prfl04.zbp"), std::ios::binary);
        damaged << std::string(ZBWiiProfile::FILE_SIZE, 'x');
    }
    game->InitProfiles();
    ASSERT_TRUE(game->GetProfile(4)->IsDamaged());
    // InitProfiles has already raised the damaged-profile flag; showing message 8 is what
    // subscribes the confirmation to the OK button.
    game->DisplayResults();
    EXPECT_EQ(box->message, 8u);
    EXPECT_EQ(buttons->Subscribed("OkButtonPressed"), 1);
    box->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    ScreenJournal::Get().calls.clear();
    // OK: the damaged profile is replaced, the box closes, the selection follows.
    ASSERT_TRUE(buttons->Press("OkButtonPressed"));
    EXPECT_FALSE(game->GetProfile(4)->IsDamaged());
    EXPECT_EQ(std::filesystem::file_size(Path("prfl04.zbp")), ZBWiiProfile::FILE_SIZE);
    EXPECT_EQ(ScreenJournal::Get().With("#55.PlayOutro").size(), 1u);
    EXPECT_EQ(ScreenJournal::Get().With("#4.InitParameter(-1)").size(), 1u);
    // The confirmation unsubscribes itself when it runs, so a second press cannot delete profiles
    // or open the selection again.
    EXPECT_EQ(buttons->Subscribed("OkButtonPressed"), 0);
    // A second press finds no confirmation waiting.
    ScreenJournal::Get().calls.clear();
    buttons->Press("OkButtonPressed");
    EXPECT_TRUE(ScreenJournal::Get().With("#4.").empty());
    CloseBox();

    // No room: the other button leads back to the console's data management, once.
    game->SetSaveMemoryFlags(ZBWiiGame::NAND_SHOW_RESULTS | ZBWiiGame::NAND_NO_BLOCKS);
    game->DisplayResults();
    EXPECT_EQ(box->message, 6u);
    EXPECT_EQ(buttons->Subscribed("ReturnToDataManagerButtonPressed"), 1);
    box->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    ASSERT_TRUE(buttons->Press("ReturnToDataManagerButtonPressed"));
    EXPECT_EQ(ZBWiiGame::ms_bReturnToDataManagerCalled.load(), 1u);
    EXPECT_EQ(buttons->Subscribed("ReturnToDataManagerButtonPressed"), 0);
    // Lowered by hand, so that a second press which still reached the confirmation would show up
    // as a 1.
    ZBWiiGame::ms_bReturnToDataManagerCalled = 0;
    buttons->Press("ReturnToDataManagerButtonPressed");
    EXPECT_EQ(ZBWiiGame::ms_bReturnToDataManagerCalled.load(), 0u);
}

TEST_F(GameUsersTest, AConnectingRemoteIsGreetedAtTheEffectsVolume) {
    Start();
    {
        // The builder's own storage goes before the loaded one takes its name.
        StorageBuilder builder("UISounds");
        for (const char* sample : {"BackSample", "MessagePopUpSample", "ControllerWelcomeSample"}) {
            builder.Add<FSample>(sample);
        }
        harness->files->Add(L"UI/uisounds.ovs", builder.Build());
    }
    ASSERT_NE(FStorage::StaticLoadStorage(L"UI/uisounds.ovs", 1, 0), nullptr);
    // Comes after the storage is loaded, so the samples can be found; the welcome sound is then
    // interface sample 2.
    game->InitSounds();
    FSample* welcome = game->GetInterfaceSample(2);
    ASSERT_NE(welcome, nullptr);
    auto* sound = dynamic_cast<FTestSoundDevice*>(game->GetMainViewport()->GetSoundDevice());
    ASSERT_NE(sound, nullptr);
    game->InitProfiles();
    // Music and effects differ, so a greeting played at the music volume would give 0.5 and fail.
    game->GetProfile(0)->SetVolumes(0.5f, 0.25f);
    FUser* two = FtGetUserManager()->FindUser(1);
    ASSERT_NE(two, nullptr);
    // A greeting belongs to the step from state 1 to state 2 alone. In the last two rows no
    // channel matches, so their volume of 0.0 is never compared.
    const struct {
        const char* what;
        int profile;
        uint32_t from, to;
        int greetings;  // welcome samples playing afterwards
        float volume;
    } kCases[] = {
        {"no profile: full volume", -1, 1, 2, 1, 1.0f},
        {"the profile's effects volume", 0, 0, 2, 1, 0.25f},
        {"still connected: no greeting", 0, 2, 3, 0, 0.0f},
        {"going: no greeting", 0, 2, 1, 0, 0.0f},
    };
    for (const auto& c : kCases) {
        // Silences what the previous case started, so that only a greeting from this state change
        // is counted.
        for (FTestSoundDevice::Channel& channel : sound->m_Channels) channel.playing = false;
        game->SetActiveProfile(c.profile);
        FUserManager::StateChange change{c.from, c.to, 1, two};
        game->UserStateChanged(nullptr, &change);
        int greetings = 0;
        for (const FTestSoundDevice::Channel& channel : sound->m_Channels) {
            if (!channel.playing || channel.sample != welcome) continue;
            greetings++;
            EXPECT_EQ(channel.flags, 0u) << c.what;
            EXPECT_FLOAT_EQ(channel.volume, c.volume) << c.what;
        }
        EXPECT_EQ(greetings, c.greetings) << c.what;
    }
}

TEST_F(GameUsersTest, ThePartBudgetFollowsTheModeByClassName) {
    Start();
    EXPECT_EQ(game->GetPartBudget(), 1000);
    const struct {
        const char* mode;
        int budget;
    } kCases[] = {{"ZBWiiSinglePlayerMode", 3000}, {"ZBWiiMultiPlayerMode", 3000}, {"ZBWiiEditorMode", 1000}};
    for (const auto& c : kCases) {
        // Made anew for each mode and destroyed at the end of the pass, after
        // InstallCurrentMode(nullptr) has taken the mode out of the game.
        ModeDouble double_(c.mode);
        ZBWiiMode* mode = double_.Make();
        game->InstallCurrentMode(mode);
        mode->Release();
        EXPECT_EQ(game->GetPartBudget(), c.budget) << c.mode;
        game->InstallCurrentMode(nullptr);
    }
    // The menu mode is made from its real class, so it needs no double.
    ZBWiiMode* menu = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    game->InstallCurrentMode(menu);
    menu->Release();
    EXPECT_EQ(game->GetPartBudget(), 1000);
}

// Adds the level's slot to the choice by mode: single and multiplayer get 3000 only for slot -1,
// and slot 0 already counts as a profile's slot and gives 1000. The editor has 1000 either way.
TEST_F(GameUsersTest, APlayedLevelFromAProfileSlotHasTheSmallerBudget) {
    Start();
    // The level info's slot is the one the level importer stored: -1 for
    // a disc level, 0 to 9 for a profile's slot.
    const struct {
        const char* mode;
        int32_t slot;
        int budget;
    } kCases[] = {{"ZBWiiSinglePlayerMode", -1, 3000}, {"ZBWiiSinglePlayerMode", 0, 1000},
                  {"ZBWiiMultiPlayerMode", 9, 1000},   {"ZBWiiMultiPlayerMode", -1, 3000},
                  {"ZBWiiEditorMode", -1, 1000},       {"ZBWiiEditorMode", 3, 1000}};
    for (const auto& c : kCases) {
        ModeDouble double_(c.mode);
        ZBWiiMode* mode = double_.Make();
        VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(FObject::StaticConstructObject(
            VURorAvuveDezi::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        info->SetLevelSlot(c.slot);
        // The mode takes the level info before it is installed, so the slot is already in place
        // when the game first sees the mode.
        mode->SetLevelInfo(info);
        info->Release();
        game->InstallCurrentMode(mode);
        mode->Release();
        EXPECT_EQ(game->GetPartBudget(), c.budget) << c.mode << " slot " << c.slot;
        game->InstallCurrentMode(nullptr);
    }
}

}  // namespace zbwiigameuserstest
