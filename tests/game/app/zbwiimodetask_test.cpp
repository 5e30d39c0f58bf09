// The two play modes' steps around the large balloon and the professor:
// the task text and the OK panel the balloon gets when the task is shown
// (with and without a current slot info), and at the end of a disc level
// the professor's cheer for a solved level or consolation for a failed one,
// at once while he is out of the picture and queued while he is in it,
// read from the summary the mode handed on, with or without a summary screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/system/text.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"
#include "support/game/playmodesteps.h"
#include "support/game/playworld.h"
#include "support/game/screendoubles.h"

namespace zbwiimodetasktest {

using Large = ZBWiiUIContextMessageLarge;
constexpr uint32_t kBalloon = 57;
constexpr uint32_t kProfessor = 69;

// The large balloon as the game makes it, not initialised: it keeps what it is given.
class TaskBalloon : public Large {};

FText* NewText(const wchar_t* text) {
    FText* made = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    *static_cast<FString*>(made) = text;
    return made;
}

template <class Mode>
class ModeTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        mode = static_cast<Mode*>(
            FObject::StaticConstructObject(Mode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        game->InstallCurrentMode(mode);
        ASSERT_NE(ProfileWithPack(game, 0), nullptr);
        info = SpawnLevelInfo(world->level);
        ASSERT_NE(info, nullptr);
        mode->SetLevelInfo(info);
        balloon = Screen<TaskBalloon>("ZBWiiUIContextMessageLarge", kBalloon);
        ASSERT_NE(balloon, nullptr);
    }
    void TearDown() override {
        game->SetCurrentLevelSlotInfo(nullptr);
        mode->SetLevelInfo(nullptr);
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        delete world;
        UnregisterScreenDoubles();
    }
    template <class T>
    T* Screen(const char* className, uint32_t id) {
        RegisterScreenDouble<T>(className);
        FUIContext* screen = game->CreateUIContext(id);
        game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
        screen->Release();
        return dynamic_cast<T*>(screen);
    }
    void Slot(const wchar_t* name, const wchar_t* description) {
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        for (auto [text, set] : {std::make_pair(name, &ZBWiiLevelSlotInfo::SetLevelName),
                                 std::make_pair(description, &ZBWiiLevelSlotInfo::SetLevelDesc)}) {
            if (!text) continue;
            FText* made = NewText(text);
            (slot->*set)(made);
            made->Release();
        }
        game->SetCurrentLevelSlotInfo(slot);
        slot->Release();
    }
    std::wstring Task() const {
        return balloon->GetMessage() ? std::wstring(static_cast<const wchar_t*>(*balloon->GetMessage())) : L"<none>";
    }
    // The level ends with the result and its end countdown runs out.
    void EndAndCountDown(int32_t result) {
        ZBWiiPlayMode::LevelEndArgs args{result, 0x1};
        mode->LevelEnd(nullptr, &args);
        mode->HandlePlayMode(nullptr, 5.0f);
        mode->HandlePlayMode(nullptr, 0.1f);
        ASSERT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_SUMMARY));
    }
    void TaskTexts();
    void CheerAndConsolation();

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    Mode* mode = nullptr;
    VURorAvuveDezi* info = nullptr;
    TaskBalloon* balloon = nullptr;
};

template <class Mode>
void ModeTaskTest<Mode>::TaskTexts() {
    const std::wstring longDescription(2000, L'd');
    const struct {
        bool slot;
        const wchar_t* name;
        const wchar_t* description;
        std::wstring task;
    } cases[] = {
        {true, L"Up and Away", L"Lift the ball onto the shelf.", L"Up and Away\n\nLift the ball onto the shelf."},
        {true, L"Nameless", nullptr, L"Nameless\n\n"},
        {true, nullptr, nullptr, L"\n\n"},
        {false, nullptr, nullptr, L"Level Description!"},
        // A long description is cut to the 1023 characters the mode composes.
        {true, L"N", longDescription.c_str(), L"N\n\n" + std::wstring(1020, L'd')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << (c.name ? c.name : L"-"));
        if (c.slot) {
            Slot(c.name, c.description);
        } else {
            game->SetCurrentLevelSlotInfo(nullptr);
        }
        balloon->SetOkPanel(0);
        mode->StartTaskContext();
        EXPECT_EQ(Task(), c.task);
        EXPECT_EQ(balloon->GetOption() & Large::OPTION_OK_PANEL, uint32_t(Large::OPTION_OK_PANEL));
        EXPECT_NE(balloon->GetChangeFlags() & Large::CHANGE_OPTION, 0u);
        EXPECT_NE(balloon->GetChangeFlags() & Large::CHANGE_TEXT, 0u);
        EXPECT_TRUE(balloon->IsInWindow());
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));
    }
}

template <class Mode>
void ModeTaskTest<Mode>::CheerAndConsolation() {
    RecordingProfessor* professor = Screen<RecordingProfessor>("ZBWiiProfessor", kProfessor);
    ASSERT_NE(professor, nullptr);
    const struct {
        int32_t result;
        int32_t before;
        int32_t state;
        std::vector<int32_t> queued;
    } cases[] = {
        {1, 0, 3, {}},   // solved, he is out of the picture: he cheers at once
        {0, 0, 4, {}},   // failed: he consoles at once
        {1, 2, 2, {3}},  // in the picture (idling): the cheer waits in his queue
        {0, 1, 1, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " " << c.before);
        professor->state = c.before;
        professor->requests.clear();
        mode->SetLevelEnded(0);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
        ASSERT_NO_FATAL_FAILURE(EndAndCountDown(c.result));
        EXPECT_EQ(professor->state, c.state);
        EXPECT_EQ(professor->requests, c.queued);
    }
    // A level of a profile slot has no cheer.
    info->SetLevelSlot(2);
    professor->state = 0;
    professor->requests.clear();
    mode->SetLevelEnded(0);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
    ASSERT_NO_FATAL_FAILURE(EndAndCountDown(1));
    EXPECT_EQ(professor->state, 0);
    EXPECT_TRUE(professor->requests.empty());
}

using SinglePlayerTaskTest = ModeTaskTest<ZBWiiSinglePlayerMode>;
using MultiPlayerTaskTest = ModeTaskTest<ZBWiiMultiPlayerMode>;

TEST_F(SinglePlayerTaskTest, TheBalloonGetsTheSlotInfosNameAndDescriptionAndItsOkPanel) { TaskTexts(); }
TEST_F(MultiPlayerTaskTest, TheBalloonGetsTheSlotInfosNameAndDescriptionAndItsOkPanel) {
    TaskTexts();
    EXPECT_EQ(balloon->GetNextScreen(), 15);
}

TEST_F(SinglePlayerTaskTest, TheProfessorCheersASolvedDiscLevelAndConsolesAFailedOne) { CheerAndConsolation(); }
TEST_F(MultiPlayerTaskTest, TheProfessorCheersASolvedDiscLevelAndConsolesAFailedOne) { CheerAndConsolation(); }

}  // namespace zbwiimodetasktest
