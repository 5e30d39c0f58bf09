// The loading curtain through the screens' kit on the built content: the
// professor's gate, the load only once the curtain has been drawn, the
// callers' records reaching the level load, the editor's load that waits
// for the professor to leave, the loader's idle test, the menus reopened
// in their order, the controller checks, the log of its display time, and
// the curtain without a professor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/sprite.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextcurtaintest {

constexpr uint32_t kCurtain = 68;
constexpr uint32_t kProfessor = 69;
constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kScore = 66;
constexpr uint32_t kHidden = ZBWiiUIContext::DISPLAY_HIDDEN;
constexpr uint32_t kIntro = ZBWiiUIContext::DISPLAY_INTRO;
constexpr uint32_t kOutro = ZBWiiUIContext::DISPLAY_OUTRO;
constexpr uint32_t kLoading = ZBWiiUIContext::DISPLAY_SHOWN;
using Curtain = ZBWiiUIContextCurtain;
using Info = ZBWiiGame::LoadLevelInfo;

std::vector<std::string>& Journal() {
    static std::vector<std::string> calls;
    return calls;
}

// A play mode that notes what the curtain asks of it ("<id>.SetPlayMode(2)",
// "<id>.StartTaskContext") and does nothing else when it is switched to,
// ticked or drawn. It adds no members.
class PlayModeDouble : public ZBWiiPlayMode {
public:
    void Activate() override {}
    void Deactivate() override { ZBWiiMode::Deactivate(); }
    void Tick(float dt, uint32_t step) override { ZBWiiMode::Tick(dt, step); }
    void Render(FCanvas*) override {}
    void PostRender(FCanvas*) override {}
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        ZBWiiMode::UIContextChangedEvent(from, to, parameter);
    }
    void EventLoadLevelDone(FObject*, void*) override {}
    void EventLoadHelpLevelDone(FObject*, void*) override {}
    void SetPlayMode(uint32_t state) override { Note("SetPlayMode(" + std::to_string(state) + ")"); }
    void StartTaskContext() override {
        SetTaskShown(1);
        Note("StartTaskContext");
    }
    void Start(ZBWiiGame* game) { ZBWiiMode::Init(game, 0); }
    void Note(const std::string& call) {
        const ZBWiiGame* game = GetGame();
        uint32_t id = 0;
        for (uint32_t mode : {4u, 5u, 6u}) {
            if (game && game->GetModeObject(mode) == this) id = mode;
        }
        Journal().push_back(std::to_string(id) + "." + call);
    }
};
static_assert(sizeof(PlayModeDouble) == sizeof(ZBWiiPlayMode));

// A tutorial's controller under its class name; it does nothing.
class ControllerDouble : public ZBWiiModeController {
public:
    void Exit() override {}
    void EventLoadLevelDone(FObject*, void*) override {}
    void EventLevelEnd(FObject*, void*) override {}
};

// A loader that notes the path of every object part it is handed (in
// paths) and works each job through at once. It adds no members.
class PathLoader : public FRecordingObjectLoader {
public:
    int ProcessJob(Job* job) override {
        for (int i = 0; job && i < job->GetPartCount(); i++) {
            const JobPart* part = job->GetPart(i);
            if (part->m_Kind != JobPart::KIND_OBJECT) continue;
            const wchar_t* path = static_cast<const JobPartObject*>(part)->m_Path;
            Paths().push_back(path ? path : L"");
        }
        return FRecordingObjectLoader::ProcessJob(job);
    }
    static std::vector<std::wstring>& Paths() {
        static std::vector<std::wstring> paths;
        return paths;
    }
};
static_assert(sizeof(PathLoader) == sizeof(FRecordingObjectLoader));

class CurtainTest : public ::testing::Test {
protected:
    // professor: make the professor double (state as given) before the
    // start-up steps run.
    void Start(bool professor = true, int players = 1) {
        Journal().clear();
        for (const char* name : {"ZBWiiTutorial1ModeController", "ZBWiiTutorial2ModeController",
                                 "ZBWiiTutorial3ModeController"}) {
            RegisterScreenDoubleClass(name, int32_t(sizeof(ControllerDouble)), &ConstructScreenDouble<ControllerDouble>,
                                      ZBWiiModeController::StaticGetClass());
        }
        if (professor) prof = kit.MakeDouble<RecordingProfessor>(kProfessor);
        ASSERT_TRUE(kit.SignIn(players));
        // The start-up steps run one a step.
        ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 120));
        kit.Step(2);
        // Without the double the game's own professor is taken away.
        if (!professor) kit.game->SetUIContext(kProfessor, nullptr);
        for (uint32_t id : {4u, 5u, 6u}) {
            PlayModeDouble* mode = ::new (ZBWiiPlayMode::operator new(0, kit.game, FName::NONE, FName::NONE, 0))
                PlayModeDouble();
            mode->Start(kit.game);
            ASSERT_TRUE(kit.game->SetModeObject(id, mode));
            mode->Release();
        }
        curtain = dynamic_cast<Curtain*>(kit.Make(kCurtain));
        ASSERT_NE(curtain, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return curtain->IsJobDone() != 0; }, 60));
        kit.Follow(kCurtain);
        kit.changes.clear();
        Journal().clear();
    }
    // A record as a caller fills it.
    static Info Record(const wchar_t* path, int32_t group, int32_t level, uint32_t mode, uint32_t back = 0,
                       uint32_t tutorial = 0, int32_t players = -1) {
        Info info;
        info.Path = path;
        info.Group = group;
        info.Level = level;
        info.PlayerCount = players;
        info.ModeId = mode;
        info.LastContextId = back;
        info.Tutorial = tutorial;
        return info;
    }
    PathLoader* InstallPathLoader() {
        PathLoader::StaticGetClass();
        PathLoader* loader = ::new (FRecordingObjectLoader::operator new(0, nullptr, FName::NONE, FName::NONE, 0))
            PathLoader();
        FObjectLoader* previous = FtSetObjectLoader(loader);
        if (previous) replaced.push_back(previous);
        PathLoader::Paths().clear();
        return loader;
    }
    void TearDown() override {
        if (!replaced.empty()) {
            FObjectLoader* mine = FtSetObjectLoader(replaced.front());
            if (mine) {
                mine->Exit();
                mine->Release();
            }
        }
    }
    // The menu mode current again, as between two journeys (a mode switched
    // to itself lets its controller go).
    void BackToMenuMode() {
        kit.game->SetNewMode(ZBWiiGame::MODE_MENU, 0);
        kit.Step();
        kit.changes.clear();
        Journal().clear();
    }
    bool Closed(int limit = 300) {
        return kit.StepUntil([&]() { return curtain->GetState() == kHidden && !curtain->IsInWindow(); }, limit);
    }

    ScreenKit kit;
    Curtain* curtain = nullptr;
    RecordingProfessor* prof = nullptr;
    std::vector<FObjectLoader*> replaced;
};

TEST_F(CurtainTest, ItLoadsItsPictureAndTurnsTheGears) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_NE(curtain->GetSpriteSet(), nullptr);
    ASSERT_NE(curtain->GetCanvasPanel(), nullptr);
    EXPECT_NE(curtain->GetCanvasPanel()->BackgroundBrush, nullptr);
    ASSERT_NE(curtain->GetGearsSprite(), nullptr);
    EXPECT_NE(curtain->UIContextFlags & 0x40u, 0u);
    // The gears turn while the curtain stands.
    prof->state = 1;
    curtain->SetLoadLevelInfo(nullptr);
    kit.Show(kCurtain, -1, 11);
    const float before = curtain->GetGearsSprite()->Time;
    kit.Step(3);
    EXPECT_GT(curtain->GetGearsSprite()->Time, before);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextCurtain"), 0);
}

// The picture: the backdrop over the output, the gears turning about
// the image label's centre and nowhere else.
TEST_F(CurtainTest, ItCoversThePictureWithTheGearsAtTheImageLabelsCentre) {
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 5;  // the curtain stands in its intro, drawn
    curtain->SetLoadLevelInfo(nullptr);
    kit.Show(kCurtain, -1, 11);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(curtain->GetGearsPlace(&x, &y));
    std::vector<uint8_t> first;
    for (int frame = 0; frame < 2; frame++) {
        kit.Step(frame == 0 ? 2 : 13);  // 0.2 s further on the gears show their next pose
        const ScreenKit::Picture picture = kit.Draw();
        ASSERT_GT(picture.Width, 0u);
        const int w = int(picture.Width), h = int(picture.Height);
        // The label is 96 pixels square: the gears (82 x 48 in their pose) within it.
        const int l = int(x) - 48, t = int(y) - 48, r = int(x) + 48, b = int(y) + 48;
        const uint32_t backdrop = 0x181C3C, gear = 0xDEE2E8;
        const int gears = picture.Count(l, t, r, b, gear, 12);
        EXPECT_GT(gears, 800) << frame;
        EXPECT_EQ(picture.Count(0, 0, w, h, gear, 12), gears) << frame;
        // The backdrop covers the whole picture but the gears' label: its
        // cell keeps a texel's distance from the sheet's other pictures.
        EXPECT_GE(picture.Count(0, 0, w, h, backdrop, 4), w * h - 96 * 96) << frame;
        // Both halves of the gears about the centre.
        EXPECT_GT(picture.Count(l, t, int(x), b, gear, 12), gears / 4) << frame;
        EXPECT_GT(picture.Count(int(x), t, r, b, gear, 12), gears / 4) << frame;
        if (frame == 0) first = picture.Rgb;
    }
    EXPECT_NE(kit.Draw().Rgb, first);  // the gears have turned
}

// The professor's state when the curtain comes up decides whether it goes on.
TEST_F(CurtainTest, TheProfessorsStateOpensOrHoldsTheCurtain) {
    struct Case {
        int32_t state;
        bool goesOn;
        std::vector<std::string> calls;  // the professor's, in order
    };
    const std::vector<Case> cases = {
        {0, false, {"SetProfessorState(5)"}},
        {1, true, {}},
        {2, true, {}},
        {5, false, {}},
        {11, true, {"AppendRequest(8)", "AppendRequest(1)"}},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    InstallPathLoader();
    for (const Case& c : cases) {
        SCOPED_TRACE("professor state " + std::to_string(c.state));
        prof->state = c.state;
        prof->requests.clear();
        ScreenJournal::Get().calls.clear();
        PathLoader::Paths().clear();
        const Info record = Record(L"Levels/sp/c1/04.zbl", 0, 4, 0);
        curtain->SetLoadLevelInfo(&record);
        kit.Show(kCurtain, -1, 18);
        kit.Step(20);
        std::vector<std::string> calls;
        for (const std::string& call : ScreenJournal::Get().calls) {
            if (call.find("#69.") != std::string::npos && call.find("Tick") == std::string::npos) {
                calls.push_back(call.substr(call.find('.') + 1));
            }
        }
        EXPECT_EQ(calls, c.calls);
        if (!c.goesOn) {
            EXPECT_EQ(curtain->GetState(), kIntro);
            EXPECT_TRUE(PathLoader::Paths().empty());
            // Once he stands ready the curtain goes on.
            prof->state = 1;
        }
        ASSERT_TRUE(Closed());
        EXPECT_EQ(PathLoader::Paths(), (std::vector<std::wstring>{L"Levels/sp/c1/04.zbl"}));
    }
}

// The load starts in the tick after the curtain was drawn: never before.
TEST_F(CurtainTest, TheLoadStartsOnlyOnceTheCurtainHasBeenDrawn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 1;
    InstallPathLoader();
    const Info record = Record(L"Levels/sp/c2/01.zbl", 1, 1, 0);
    curtain->SetLoadLevelInfo(&record);
    kit.Show(kCurtain, -1, 18);
    // Ticks without drawing: the curtain waits to cover the picture.
    for (int i = 0; i < 30; i++) kit.game->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(curtain->IsRendered(), 0);
    EXPECT_TRUE(PathLoader::Paths().empty());
    EXPECT_EQ(curtain->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO_DONE));
    kit.Draw();
    EXPECT_EQ(curtain->IsRendered(), 1);
    EXPECT_TRUE(PathLoader::Paths().empty());
    kit.game->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(PathLoader::Paths(), (std::vector<std::wstring>{L"Levels/sp/c2/01.zbl"}));
    EXPECT_EQ(curtain->GetState(), kLoading);
}

// Each caller's record reaches the level load field by field: the path
// the loader is handed, the group and level the game keeps, the mode asked
// for with the screen it returns to, the tutorial's controller.
TEST_F(CurtainTest, EveryCallersRecordReachesTheLevelLoad) {
    struct Case {
        const char* caller;
        Info record;
        uint32_t mode;  // the mode current once the curtain has lifted
    };
    const std::vector<Case> cases = {
        {"single-player level choice", Record(L"Levels/sp/c3/06.zbl", 2, 6, 4), 4},
        {"single-player level choice, a tutorial", Record(L"Levels/sp/c1/02.zbl", 0, 2, 4, 0, 3), 4},
        {"single-player summary, next level", Record(L"Levels/sp/c3/07.zbl", 2, 7, 0), 4},
        {"multiplayer level choice", Record(L"Levels/mp/22/03.zbl", 22, 3, 5, 13, 0, 2), 5},
        {"multiplayer login, pack level", Record(L"Levels/mp/41/00.zbl", 41, 0, 5, 12, 0, 3), 5},
        {"multiplayer summary, play again", Record(L"Levels/mp/41/01.zbl", 41, 1, 0, 0, 0, 3), 5},
        {"level-slot shelf, edit", Record(L"level.zbl", -1, 2, 6, 7), 6},
        {"level-slot shelf, play", Record(L"level.zbl", -1, 4, 4, 7), 4},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 1;
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);
    ASSERT_NE(kit.game->GetActiveProfile(), nullptr);
    InstallPathLoader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // The summaries' records keep the mode playing.
        if (c.record.ModeId != 0) BackToMenuMode();
        PathLoader::Paths().clear();
        curtain->SetLoadLevelInfo(&c.record);
        // The copy is the curtain's own: the caller's record may go.
        const Info* copy = curtain->GetLoadLevelInfo();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, &c.record);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(copy->Path)),
                  std::wstring(static_cast<const wchar_t*>(c.record.Path)));
        EXPECT_EQ(copy->PlayerCount, c.record.PlayerCount);
        kit.Show(kCurtain, -1, 18);
        if (c.record.ModeId == ZBWiiGame::MODE_EDITOR) {
            // The professor leaves before the editor opens.
            ASSERT_TRUE(kit.StepUntil([&]() { return curtain->GetState() == kOutro; }, 60));
            prof->state = 0;
        }
        ASSERT_TRUE(Closed());
        prof->state = 1;
        EXPECT_EQ(PathLoader::Paths(), (std::vector<std::wstring>{static_cast<const wchar_t*>(c.record.Path)}));
        EXPECT_EQ(kit.game->GetLastLevelGroup(), c.record.Group);
        EXPECT_EQ(kit.game->GetLastLevelNumber(), c.record.Level);
        EXPECT_EQ(kit.game->GetCurrentModeID(), c.mode);
        ZBWiiMode* mode = kit.game->GetCurrentMode();
        ASSERT_NE(mode, nullptr);
        if (c.record.LastContextId) {
            EXPECT_EQ(mode->GetLastActiveContext(), c.record.LastContextId);
        }
        ZBWiiModeController* controller = mode->GetModeController();
        if (c.record.Tutorial) {
            ASSERT_NE(controller, nullptr);
            EXPECT_STREQ(static_cast<const char*>(controller->GetClass()->GetName()), "ZBWiiTutorial3ModeController");
        } else {
            EXPECT_EQ(controller, nullptr);
        }
    }
    // The record stays until a caller clears it.
    EXPECT_NE(curtain->GetLoadLevelInfo(), nullptr);
    curtain->SetLoadLevelInfo(nullptr);
    EXPECT_EQ(curtain->GetLoadLevelInfo(), nullptr);
}

// A record set once more is overwritten field by field; its defaults are
// those of a record that names no level.
TEST_F(CurtainTest, TheCopyStartsWithItsDefaultsAndIsOverwrittenFieldByField) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Info first = Record(L"Levels/mp/21/07.zbl", 21, 7, 5, 13, 0, 4);
    first.HelpClass = ZBWiiPlayMode::StaticGetClass();
    curtain->SetLoadLevelInfo(&first);
    Info second;
    second.Path = L"Levels/sp/c1/00.zbl";
    second.Tutorial = 1;
    curtain->SetLoadLevelInfo(&second);
    const Info* copy = curtain->GetLoadLevelInfo();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(copy->Path)), L"Levels/sp/c1/00.zbl");
    EXPECT_EQ(copy->Group, 0);
    EXPECT_EQ(copy->Level, 0);
    EXPECT_EQ(copy->PlayerCount, -1);
    EXPECT_EQ(copy->HelpClass, nullptr);
    EXPECT_EQ(copy->ModeId, 0u);
    EXPECT_EQ(copy->LastContextId, 0u);
    EXPECT_EQ(copy->Tutorial, 1u);
}

// The editor's load: the professor is sent off once the loader is idle,
// and the curtain lifts only when he has gone.
TEST_F(CurtainTest, AnEditorLoadWaitsForTheProfessorToLeave) {
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 2;
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);
    const Info record = Record(L"level.zbl", -1, 0, 6, 7);
    curtain->SetLoadLevelInfo(&record);
    kit.Show(kCurtain, 0, 7);
    ASSERT_TRUE(kit.StepUntil([&]() { return curtain->GetState() == kOutro; }, 60));
    EXPECT_EQ(curtain->IsEditorLoad(), 1);
    EXPECT_EQ(prof->requests, (std::vector<int32_t>{6}));
    kit.Step(30);
    EXPECT_EQ(curtain->GetState(), kOutro);
    EXPECT_TRUE(Journal().empty());
    prof->state = 0;
    ASSERT_TRUE(Closed(10));
    EXPECT_EQ(kit.game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_EDITOR));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"6.SetPlayMode(2)"}));
}

// What the play modes are asked once the curtain lifts.
TEST_F(CurtainTest, PlayStartsByTheModeTheLevelLoadedInto) {
    struct Case {
        const char* what;
        Info record;
        std::vector<std::string> calls;
        int32_t taskShown;
    };
    const std::vector<Case> cases = {
        {"single player", Record(L"Levels/sp/c2/03.zbl", 1, 3, 4), {"4.SetPlayMode(2)", "4.StartTaskContext"}, 1},
        {"a tutorial: the task flag, no task", Record(L"Levels/sp/c1/01.zbl", 0, 1, 4, 0, 2), {"4.SetPlayMode(2)"}, 1},
        {"the next level in the mode playing", Record(L"Levels/sp/c2/04.zbl", 1, 4, 0),
         {"4.SetPlayMode(2)", "4.StartTaskContext"}, 1},
        {"multiplayer", Record(L"Levels/mp/21/02.zbl", 21, 2, 5, 13, 0, 2), {"5.SetPlayMode(2)", "5.StartTaskContext"},
         1},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.record.ModeId != 0) BackToMenuMode();
        curtain->SetLoadLevelInfo(&c.record);
        kit.Show(kCurtain, -1, 18);
        ASSERT_TRUE(Closed());
        EXPECT_EQ(Journal(), c.calls);
        auto* play = static_cast<ZBWiiPlayMode*>(kit.game->GetCurrentMode());
        EXPECT_EQ(play->GetTaskShown(), c.taskShown);
        play->SetTaskShown(0);
        Journal().clear();
    }
}

// A job queued for the loader's threads keeps the curtain down, however
// long it waits; once the loader has nothing left the curtain lifts.
TEST_F(CurtainTest, AQueuedJobIsNeverTakenForAnIdleLoader) {
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 1;
    // A loader without threads of its own: its background jobs stay queued.
    FObjectLoader* queueing = new (nullptr, FName::NONE, FName::NONE, 0) FObjectLoader();
    replaced.push_back(FtSetObjectLoader(queueing));
    FObjectLoader::Job* job = queueing->CreateJob(FObjectLoader::JOB_BACKGROUND);
    ASSERT_NE(job, nullptr);
    FObject* slot = nullptr;
    job->LoadResource("Intro", "LoadingSpriteSet", &slot);
    queueing->ProcessJob(job);
    job->Release();
    curtain->SetLoadLevelInfo(nullptr);
    kit.Show(kCurtain, -1, 11);
    ASSERT_TRUE(kit.StepUntil([&]() { return curtain->GetState() == kLoading; }, 30));
    kit.Step(120);
    EXPECT_EQ(curtain->GetState(), kLoading);
    EXPECT_TRUE(queueing->IsBusy());
    queueing->RemoveAllJobs();
    ASSERT_TRUE(Closed(10));
    EXPECT_EQ(slot, nullptr);
}

// Back to the menus: the menu screens built again, the menu mode with the
// screen to open, then the wall, the scroll and the screen for those that
// stand on the scroll, any other screen alone; the score display last.
TEST_F(CurtainTest, BackToTheMenusTheScreensOpenInTheirOrder) {
    struct Case {
        int32_t screen;
        std::vector<ScreenKit::Change> changes;
    };
    const std::vector<Case> cases = {
        {17, {{0, kWall, 0}, {kWall, kScroll, 0}, {kScroll, 17, -1}, {0, kScore, 0}}},
        {6, {{0, 6, 0}, {0, kScore, 0}}},
        {20, {{0, 20, 0}, {0, kScore, 0}}},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    prof->state = 1;
    kit.Make(kWall);
    kit.MakeDouble<RecordingScreen>(17);
    kit.MakeDouble<RecordingScreen>(20);
    for (const Case& c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        curtain->SetLoadLevelInfo(nullptr);
        kit.Show(kCurtain, c.screen, 11);
        kit.changes.clear();
        ASSERT_TRUE(Closed());
        EXPECT_NE(kit.game->GetStartedSteps() & 0x20000u, 0u);
        EXPECT_EQ(kit.game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_MENU));
        EXPECT_EQ(kit.changes, c.changes);
        // Every screen leaves again for the next showing.
        for (uint32_t id : {kWall, kScroll, uint32_t(c.screen), kScore}) {
            ZBWiiUIContext* screen = kit.game->GetUIContext(id);
            if (screen && screen->IsInWindow()) screen->PlayOutro();
        }
        kit.StepUntil([&]() {
            for (uint32_t id : {kWall, kScroll, uint32_t(c.screen), kScore}) {
                ZBWiiUIContext* screen = kit.game->GetUIContext(id);
                if (screen && screen->IsInWindow()) return false;
            }
            return true;
        });
        kit.game->ExitFromQueue(0x20000);
    }
    // Without a screen to return to nothing is started; outside the menu
    // mode nothing is opened either.
    curtain->SetLoadLevelInfo(nullptr);
    kit.game->SetNewMode(ZBWiiGame::MODE_SINGLE_PLAYER, 0);
    kit.Step();
    const int queued = kit.game->GetStartUpQueueLength();
    kit.Show(kCurtain, -1, 11);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.game->GetStartUpQueueLength(), queued);
    EXPECT_EQ(kit.game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_SINGLE_PLAYER));
    EXPECT_EQ(kit.game->GetUIContext(kScore)->IsInWindow(), false);
}

// Every player's check is off while the curtain stands; afterwards the
// first player's is on, and in a multiplayer level every taking part.
TEST_F(CurtainTest, TheControllerChecksAreOffWhileItStandsAndOnForThePlayersAfter) {
    ASSERT_NO_FATAL_FAILURE(Start(true, 3));
    prof->state = 1;
    FUserManager* users = FtGetUserManager();
    ASSERT_NE(users, nullptr);
    ASSERT_GE(users->GetUserCount(), 3);
    struct Case {
        const char* what;
        Info record;
        std::vector<uint32_t> after;  // each user's check
    };
    const std::vector<Case> cases = {
        {"single player", Record(L"Levels/sp/c2/05.zbl", 1, 5, 4), {1, 0, 0}},
        {"multiplayer: the first and the second, who takes part", Record(L"Levels/mp/21/01.zbl", 21, 1, 5, 13, 0, 2),
         {1, 1, 0}},
    };
    // The second player takes part, the third does not.
    for (int i = 0; i < 3; i++) {
        FObject* data = users->GetUser(i)->GetUserData();
        ASSERT_TRUE(data && data->IsKindOf(ZBWiiUserData::StaticGetClass()));
        static_cast<ZBWiiUserData*>(data)->SetPlayerNumber(i == 2 ? -1 : i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; i++) users->GetUser(i)->SetUserFlags(users->GetUser(i)->GetUserFlags() | 1u);
        curtain->SetLoadLevelInfo(&c.record);
        kit.Show(kCurtain, -1, 18);
        for (int i = 0; i < 3; i++) EXPECT_EQ(users->GetUser(i)->GetUserFlags() & 1u, 0u) << i;
        ASSERT_TRUE(kit.StepUntil([&]() { return curtain->GetState() == kOutro; }, 60));
        for (int i = 0; i < 3; i++) EXPECT_EQ(users->GetUser(i)->GetUserFlags() & 1u, 0u) << i;
        ASSERT_TRUE(Closed());
        for (int i = 0; i < 3; i++) EXPECT_EQ(users->GetUser(i)->GetUserFlags() & 1u, c.after[size_t(i)]) << i;
    }
}

// Without a professor the curtain neither asks for him nor waits: it goes
// on as if he stood ready, and after an editor load as if he had left.
TEST_F(CurtainTest, WithoutAProfessorItGoesOnAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_EQ(kit.game->GetUIContext(kProfessor), nullptr);
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);
    for (uint32_t mode : {4u, 6u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Info record = Record(L"level.zbl", -1, 1, mode, 7);
        curtain->SetLoadLevelInfo(&record);
        kit.Show(kCurtain, 0, 7);
        // Intro, one drawn frame, the load, the outro and its end.
        ASSERT_TRUE(Closed(12));
        EXPECT_EQ(kit.game->GetCurrentModeID(), mode);
    }
}

// The display time logged is the run clock's: two runs log the same lines.
TEST(CurtainLogTest, TheDisplayTimeIsTheSameInTwoRuns) {
    std::vector<std::wstring> runs[2];
    for (std::vector<std::wstring>& lines : runs) {
        ScreenKit kit;
        ASSERT_TRUE(kit.SignIn(1));
        auto* curtain = dynamic_cast<Curtain*>(kit.Make(kCurtain));
        ASSERT_NE(curtain, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return curtain->IsJobDone() != 0; }, 60));
        curtain->SetLoadLevelInfo(nullptr);
        kit.Show(kCurtain, -1, 11);
        // The game's professor walks in and out again on the way.
        ASSERT_TRUE(kit.StepUntil([&]() { return !curtain->IsInWindow(); }, 600));
        // The display line with the lines before and after it.
        const std::vector<LogCapture::Line>& log = kit.harness.log.lines;
        for (size_t i = 1; i + 1 < log.size(); i++) {
            if (log[i].text.find(L"ZBWiiUIContextCurtain:: Displayed for") != 0) continue;
            lines = {log[i - 1].text, log[i].text, log[i + 1].text};
        }
    }
    const std::wstring rule = std::wstring(69, L'-') + L"\n";
    ASSERT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][0], rule);
    EXPECT_EQ(runs[0][2], rule);
    // Intro, the drawn frame, the start, the idle loader, the outro's end:
    // whole steps of the run clock.
    EXPECT_EQ(runs[0][1].rfind(L"ZBWiiUIContextCurtain:: Displayed for 0.", 0), 0u) << runs[0][1];
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace zbwiiuicontextcurtaintest

namespace zbwiiuicontextcurtaintest {

// A level of the disc's campaign through the curtain into the single-player
// mode, and back through it to the chapter selection: the menu screens are
// built again without a second set of the main menu's records, and the
// wall, the scroll and the chapter selection open in that order.
TEST(CurtainJourneyTest, ALevelThroughTheCurtainAndBackToTheChapterSelection) {
    ScreenKit kit;
    {
        std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / "Levels/sp/c1/03.zbl", std::ios::binary);
        const std::vector<char> level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(level.empty());
        const std::filesystem::path target = kit.harness.roots.Disc() / "levels/sp/c1/03.zbl";
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(level.data(), std::streamsize(level.size()));
    }
    // The chapter selection is a double here: it records its showings.
    kit.MakeDouble<RecordingScreen>(17);
    ASSERT_TRUE(kit.SignIn(1));
    ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 120));
    ASSERT_NE(kit.Make(kWall), nullptr);
    auto* curtain = dynamic_cast<Curtain*>(kit.Make(kCurtain));
    ASSERT_NE(curtain, nullptr);
    ZBWiiUIContext* main = kit.game->GetUIContext(6);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return curtain->IsJobDone() && main->IsJobDone(); }, 120));
    const int records = main->GetMenuButtonCount();
    EXPECT_GT(records, 0);
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);

    // Into the level, as the level choice starts it.
    Info record;
    record.Path = L"Levels/sp/c1/03.zbl";
    record.Group = 0;
    record.Level = 3;
    record.ModeId = ZBWiiGame::MODE_SINGLE_PLAYER;
    curtain->SetLoadLevelInfo(&record);
    kit.Show(kCurtain, -1, 18);
    ASSERT_TRUE(kit.StepUntil([&]() { return !curtain->IsInWindow(); }, 600));
    ASSERT_EQ(kit.game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_SINGLE_PLAYER));
    auto* play = static_cast<ZBWiiPlayMode*>(kit.game->GetCurrentMode());
    EXPECT_TRUE(play->IsKindOf(FClass::StaticFindClass("ZBWiiSinglePlayerMode")));
    EXPECT_EQ(kit.game->IsLevelLoaded(), 1);
    ASSERT_NE(kit.game->GetDefaultLevel(), nullptr);
    EXPECT_GT(kit.game->GetDefaultLevel()->GetEntityCount(), 0);
    EXPECT_EQ(kit.game->GetLastLevelGroup(), 0);
    EXPECT_EQ(kit.game->GetLastLevelNumber(), 3);
    // Not a tutorial: the task was shown.
    EXPECT_EQ(play->GetModeController(), nullptr);
    EXPECT_EQ(play->GetTaskShown(), 1);
    kit.Step(10);

    // Back to the chapter selection, as the pause menu leaves.
    curtain->SetLoadLevelInfo(nullptr);
    kit.Show(kCurtain, 17, 11);
    kit.changes.clear();
    ASSERT_TRUE(kit.StepUntil([&]() { return !curtain->IsInWindow(); }, 600));
    EXPECT_EQ(kit.game->GetCurrentModeID(), uint32_t(ZBWiiGame::MODE_MENU));
    std::vector<ScreenKit::Change> opened;
    for (const ScreenKit::Change& change : kit.changes) {
        if (change.To != kScore) opened.push_back(change);
    }
    EXPECT_EQ(opened, (std::vector<ScreenKit::Change>{{0, kWall, 0}, {kWall, kScroll, 0}, {kScroll, 17, -1}}));
    EXPECT_TRUE(kit.game->GetUIContext(kScore)->IsInWindow());
    // The main menu was built again, with one set of records.
    main = kit.game->GetUIContext(6);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return main->IsJobDone() != 0; }, 120));
    EXPECT_EQ(main->GetMenuButtonCount(), records);
    EXPECT_NE(kit.game->GetStartedSteps() & 0x20000u, 0u);
}

}  // namespace zbwiiuicontextcurtaintest

namespace zbwiiuicontextcurtaintest {

// On an "Intro" without the curtain's picture the curtain logs what it
// lacks once and still carries the journey through: the menu screens are
// asked for and it closes.
TEST(CurtainContentTest, WithoutItsPictureItLogsOnceAndStillWorks) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FUIContext* made = game->CreateUIContext(kCurtain);
    auto* curtain = dynamic_cast<Curtain*>(made);
    ASSERT_NE(curtain, nullptr);
    game->SetUIContext(kCurtain, curtain);
    curtain->Release();
    curtain->SetGlobalEventHandler(game);
    curtain->Init(game);
    EXPECT_EQ(curtain->IsJobDone(), 1);
    EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_ERROR, L"lacks \"LoadingSpriteSet\"; the curtain works"), 1);
    EXPECT_EQ(curtain->GetCanvasPanel(), nullptr);
    game->NextUIContext(11, kCurtain, 6);
    FViewport* viewport = game->GetMainViewport();
    ASSERT_NE(viewport, nullptr);
    for (int step = 0; step < 60 && curtain->IsInWindow(); step++) {
        game->Tick(1.0f / 60.0f, step & 1);
        if ((step & 1) && viewport->GetCanvas()) game->Render(viewport->GetCanvas());
    }
    EXPECT_FALSE(curtain->IsInWindow());
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextCurtain"), 1);
    // The menu screens' step was queued behind the start-up's own steps.
    for (int step = 0; step < 200 && game->GetStartUpQueueLength() > 0; step++) game->Tick(1.0f / 60.0f, 0);
    EXPECT_NE(game->GetStartedSteps() & 0x20000u, 0u);
    game->Exit();
}

}  // namespace zbwiiuicontextcurtaintest
