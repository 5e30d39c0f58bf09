// The single-player result page through the screens' kit on the built "UI"
// and "UISummary", with the single-player mode (its play states recorded
// and taken at once), the real coin display and loading curtain, and
// doubles of the professor, the tool tips and the message box: what the
// page writes for each kind of level, the tally counted row by row on the
// run clock, the select button's skip, the improvement's flight to the coin
// display and the score it stores, the roads of the buttons, the continue
// road through the next level's slot info (and a level that cannot be
// read), and the outro held while the message box stands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/textblock.h"
#include "engine/system/configini.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/app/zbwiisummarysp.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuicontextspsummary.h"
#include "platform/kpad/kpad.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextspsummarytest {

using Page = ZBWiiUIContextSPSummary;
// These ids are what the kit makes, shows and follows screens by, and they come back as the To
// field of the recorded changes: in {11, 68, 17} the 68 is the curtain.
constexpr uint32_t kPage = 19;
constexpr uint32_t kMessageBox = 54;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCoins = 66;
constexpr uint32_t kCurtain = 68;
constexpr uint32_t kProfessor = 69;

// The single-player mode whose play states are recorded and taken at once;
// it ticks and draws nothing.
class PageModeDouble : public ZBWiiSinglePlayerMode {
    FDECLARE_CLASS(PageModeDouble, ZBWiiSinglePlayerMode)

public:
    PageModeDouble() {}
    // Records the request and then writes the state at once, keeping the task state, so the page
    // finds the new state the next time it asks. A test that writes a state through WritePlayState
    // bypasses this method, so states holds just what was requested through SetPlayMode.
    void SetPlayMode(uint32_t state) override {
        states.push_back(int(state));
        WritePlayState(state, GetTaskState());
    }
    void Tick(float, uint32_t) override {}
    void Render(FCanvas*) override {}
    void PostRender(FCanvas*) override {}
    // Keeps the change for the test and then forwards it, so the base mode's own handling of a
    // screen change still runs.
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        changes.push_back({from, to, parameter});
        ZBWiiSinglePlayerMode::UIContextChangedEvent(from, to, parameter);
    }
    // Sets the time the page writes, which is separate from the time given to the summary. The
    // first page test uses 75.5 here and 10 there: the page shows 01:15:50 while the time bonus
    // follows the 10 seconds.
    void SetLevelTime(float seconds) { m_LevelTime = seconds; }
    std::vector<int> states;
    std::vector<ScreenKit::Change> changes;
};
FIMPLEMENT_CLASS(PageModeDouble, ZBWiiSinglePlayerMode)

// A tutorial's controller that counts its restarts.
class PageControllerDouble : public ZBWiiModeController {
    FDECLARE_CLASS(PageControllerDouble, ZBWiiModeController)

public:
    PageControllerDouble() {}
    // Records the parameter instead of calling the base class, and returns 1 for success. A
    // restart through the page is expected to leave exactly one 0 in inits.
    int Init(ZBWiiGame*, int parameter) override {
        inits.push_back(parameter);
        return 1;
    }
    std::vector<int> inits;
};
FIMPLEMENT_CLASS(PageControllerDouble, ZBWiiModeController)

// The loading curtain as far as the page uses it: the record it keeps and
// the arguments it is opened with; it loads nothing and stands still.
class CurtainDouble : public ZBWiiUIContextCurtain {
public:
    // Goes straight to the base context's Init and so passes over the curtain's own. Exit has to
    // pass over the curtain's in the same way, since there is nothing of its making to take down.
    int Init(ZBWiiGame* game) override { return ZBWiiUIContext::Init(game); }
    void Exit() override { ZBWiiUIContext::Exit(); }
    void InitParameter(int parameter) override { opened.push_back(parameter); }
    // The intro and the outro jump to their end states, so no test has to step through a curtain
    // movement.
    void PlayIntro() override { SetState(DISPLAY_SHOWN); }
    void PlayOutro() override { SetState(DISPLAY_HIDDEN); }
    void Tick(float) override {}
    void PreDraw() override {}
    void Render(FScene*) override {}
    std::vector<int> opened;
};

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uisummary.ovs"};
// The levels of the built disc that continue may load; the others stay unreadable.
const char* const kLevels[] = {"Levels/sp/c1/02.zbl", "Levels/sp/c3/05.zbl"};

class SPSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only these two files reach the kit's disc folder, and the continue test counts on that:
        // its other two next levels have to fail to load. Overwriting lets a file left in the
        // folder be replaced instead of making the copy throw.
        for (const char* level : kLevels) {
            const std::filesystem::path to = kit.harness.roots.Disc() / level;
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(std::filesystem::path(ORVIX_DISC_DIR) / level, to,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown, which is
        // why TearDown checks mode and info for null.
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        // The campaign's five chapters of ten levels, and one slot chapter of the editor's pack.
        ZBWiiProfile::Data& data = profile->EditData();
        // Pack 0 holds the chapters and pack 2 the player's slots, where chapter 0 is the only one
        // and the slot serves as the level index. A level in slot 3 therefore has its record at
        // (2, 0, 3).
        data.Packs.assign(3, ZBWiiProfile::PackProgress());
        data.Packs[0].Chapters.assign(5, ZBWiiProfile::ChapterProgress());
        for (ZBWiiProfile::ChapterProgress& chapter : data.Packs[0].Chapters) chapter.Levels.assign(10, {});
        data.Packs[2].Chapters.assign(1, ZBWiiProfile::ChapterProgress());
        data.Packs[2].Chapters[0].Levels.assign(10, {});
        data.LockedSingleLevels.clear();
        FConfigINI* levels = kit.game->GetLevelsConfig();
        ASSERT_NE(levels, nullptr);
        // Section 23 belongs to chapter index 2 and level index 3, the level titled 3-04. The
        // tests solve it in 10 and 12.25 seconds, both under the 20 set here, and count on a time
        // bonus of 2.
        levels->SetString(L"23", L"perfecttime", L"20", nullptr);
        levels->SetString(L"23", L"bonustime", L"40", nullptr);

        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        box = kit.MakeDouble<RecordingScreen>(kMessageBox);
        ASSERT_NE(professor, nullptr);
        ASSERT_NE(tips, nullptr);
        ASSERT_NE(box, nullptr);
        // The coin display and the page are the real classes. The dynamic_cast gives null if the
        // kit made something else under the id, and the asserts below catch that.
        coins = dynamic_cast<ZBWiiUIContextScore*>(kit.Make(kCoins));
        curtain = kit.MakeDouble<CurtainDouble>(kCurtain);
        page = dynamic_cast<Page*>(kit.Make(kPage));
        ASSERT_NE(coins, nullptr);
        ASSERT_NE(curtain, nullptr);
        ASSERT_NE(page, nullptr);
        // Building takes many steps: first the game's start-up queue has to drain, then the jobs
        // of the page and of the coin display have to finish. IsBuilt is asked only after both.
        ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300));
        ASSERT_TRUE(kit.StepUntil([&]() { return page->IsJobDone() != 0 && coins->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(page->IsBuilt());
        // The coin display has to stand before the page opens, because the improvement flies to
        // its account position and its number is read back afterwards.
        kit.Show(kCoins);
        kit.Step(2);

        mode = static_cast<PageModeDouble*>(
            FObject::StaticConstructObject(PageModeDouble::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(kit.game, 0), 1);
        // The extra reference keeps the former mode alive while the double stands in its place, so
        // TearDown can install it again. It may be null, and both places check for that.
        before = kit.game->GetCurrentMode();
        if (before) before->AddRef();
        kit.game->InstallCurrentMode(mode);
        // Puts the mode at the level's end without going through SetPlayMode, so the recorded
        // states stay empty until the page asks for one.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_SUMMARY, mode->GetTaskState());
        info = static_cast<VURorAvuveDezi*>(
            FObject::StaticConstructObject(VURorAvuveDezi::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        ASSERT_NE(info, nullptr);
        info->SetLevelSlot(-1);
        mode->SetLevelInfo(info);
        kit.Follow(kPage);
    }
    // The order matters: the double gives up its controller and the former mode is installed again
    // before the double is ended and released, so the game is not left holding a mode that is
    // gone. The double classes are unregistered last, once the objects made from them have been
    // let go.
    void TearDown() override {
        for (ZBWiiSummarySP* summary : made) summary->Release();
        kit.game->SetCurrentLevelSlotInfo(nullptr);
        if (mode) {
            mode->SetModeController(nullptr);
            kit.game->ReleaseBackupModeController();
            kit.game->InstallCurrentMode(before);
            if (before) before->Release();
            mode->Exit();
            mode->Release();
        }
        if (info) info->Release();
        PageModeDouble::StaticUnregisterClass();
        PageControllerDouble::StaticUnregisterClass();
    }

    // The current level: a chapter level (slot -1) or a player's level in
    // the slot, with its stored name.
    void Level(int chapter, int level, const wchar_t* name, int slot = -1) {
        // The function owns one reference to the slot info and one to the text, and drops each
        // after handing the object on. From then on they live by the references of their new
        // holders.
        ZBWiiLevelSlotInfo* current = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        current->chapterIndex = chapter;
        current->category = chapter;
        current->levelIndex = level;
        FObject* text = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
        *static_cast<FString*>(static_cast<FText*>(text)) = name;
        current->SetLevelName(static_cast<FText*>(text));
        text->Release();
        kit.game->SetCurrentLevelSlotInfo(current);
        current->Release();
        // The slot lives in the mode's level info and not in the slot info made above, so both
        // have to be set for the page to tell a chapter level from a player's level.
        info->SetLevelSlot(slot);
    }
    // The record the mode makes at the level's end, handed to the page.
    ZBWiiSummarySP* Summary(int result, int bonus, int saved, float time, int editor) {
        ZBWiiSummarySP* summary = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSummarySP();
        // A result of 1 means solved and 0 failed, and editor is 1 for player's levels and for
        // tests from the editor. The score is 12 for each unit: solved, 1 bonus, 2 saved parts and
        // a time bonus of 2 make 6 units, or 72.
        summary->Init(kit.game, result, bonus, saved, time, editor);
        // The fixture keeps this reference until TearDown, so a summary outlives the page's use of
        // it even when a later case hands over a new one.
        made.push_back(summary);
        page->SetLevelSummary(summary);
        return summary;
    }
    // Shows the page with the set and steps until it is active.
    void Open(int set) {
        // A fatal assert leaves only this helper, as it does in Skip and Click, and GoogleTest
        // allows it only in functions that return void.
        kit.Show(kPage, set);
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));
    }
    // The select button pressed: every row finishes, then the board comes in.
    void Skip() {
        // The press needs no target: during the tally it counts wherever the pointer stands. The
        // long limit covers what still follows the rows, which is the flight of an improvement and
        // the board's intro.
        kit.Press(0, KPAD_BUTTON_A);
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetBoardState() == Page::BOARD_SHOWN; }, 300));
    }
    FButton* Button(int set, const char* name) {
        // Gives null when the set has no canvas, when the canvas has no child of that name, or
        // when the child is no button, so callers that dereference the result check it first.
        FCanvasPanel* canvas = page->GetButtonCanvas(set);
        FUIElement* found = canvas ? canvas->FindChild(FName(name)) : nullptr;
        return found && found->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(found) : nullptr;
    }
    // Points at the button of the set and presses A on it.
    void Click(int set, const char* name) {
        FButton* button = Button(set, name);
        ASSERT_NE(button, nullptr) << name;
        const FRect r = button->GetRect();
        // Aims at the middle of the rectangle as it stands now, so the board should have come to
        // rest first. The steps after it let the page notice the pointer over the button before A
        // goes down.
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(3);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(2);
    }
    // Steps until the page has closed or the step limit.
    bool Closed(int limit = 240) {
        // Returns false if the limit runs out first. Callers pass a small limit where the closing
        // has to follow almost at once.
        return kit.StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, limit);
    }
    // Reads the string out of a label or a text block, which keep it in different members.
    // Anything else, a null element or content that is no text gives an empty string. Characters
    // are narrowed one by one, which suits the plain ASCII the tests expect.
    std::string Text(FUIElement* element) {
        FObject* content = element && element->IsKindOf(FLabel::StaticGetClass()) ? static_cast<FLabel*>(element)->Content
                                                                                 : nullptr;
        if (element && element->IsKindOf(FTextBlock::StaticGetClass())) content = static_cast<FTextBlock*>(element)->Text;
        if (!content || !content->IsKindOf(FText::StaticGetClass())) return "";
        const wchar_t* s = *static_cast<FText*>(content);
        std::string out;
        for (; s && *s; s++) out += char(*s);
        return out;
    }
    std::string Score(int row) {
        const FString text = page->GetScoreText(row);
        std::string out;
        for (const wchar_t* s = text; s && *s; s++) out += char(*s);
        return out;
    }
    bool Visible(FUIElement* element) { return element && element->Visibility == FUIElement::VISIBILITY_VISIBLE; }
    // Reads the record in the profile itself and not what the page shows, so it tells when a score
    // was really stored.
    uint16_t Best(int pack, int chapter, int level) { return profile->GetLevelProgress(pack, chapter, level)->Score; }
    // The label's name is built from the row, so row 0 looks for SPSummary0Label. Neither the
    // panel nor the label is checked, so the row must be one that has both.
    std::vector<float> RowColour(int row) {
        char name[32];
        std::snprintf(name, sizeof name, "SPSummary%dLabel", row);
        FUIElement* label = page->GetRowPanel(row)->FindChild(FName(name));
        const FColorVec4& c = static_cast<FLabel*>(label)->TextColor;
        return {c.r, c.g, c.b, c.a};
    }

    // Declared first, so it is built before the other members and destroyed after them. The raw
    // pointers below refer to objects living in the kit's game or released in TearDown.
    ScreenKit kit{kDisc};
    ZBWiiProfile* profile = nullptr;
    RecordingProfessor* professor = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingScreen* box = nullptr;
    ZBWiiUIContextScore* coins = nullptr;
    CurtainDouble* curtain = nullptr;
    Page* page = nullptr;
    PageModeDouble* mode = nullptr;
    ZBWiiMode* before = nullptr;
    VURorAvuveDezi* info = nullptr;
    std::vector<ZBWiiSummarySP*> made;
};

// Needs no fixture: everything called here is static and works on its arguments alone, so no game
// or disc is set up.
TEST(SPSummaryWritingTest, TitleTimeLevelNameBonesAndTargetsFollowTheirRules) {
    wchar_t text[32];
    // Indices count from 0 and titles from 1. Without a slot, chapter 1 and level 4 give 2-05;
    // with a slot the chapter and level are ignored, so slot 3 gives 04 and slot 9 gives 10.
    const struct {
        int32_t slot, chapter, level;
        const wchar_t* title;
    } titles[] = {{-1, 1, 4, L"2-05"}, {3, 1, 4, L"04"}, {-1, 0, 0, L"1-01"}, {9, -1, -1, L"10"}};
    for (const auto& c : titles) {
        Page::StaticFormatTitle(c.slot, c.chapter, c.level, text, 16);
        EXPECT_STREQ(text, c.title);
    }
    // The fields are minutes, seconds and hundredths, so 75.5 seconds is 01:15:50. A failure, a
    // full hour, which no longer fits two digits of minutes below 60, and a value that is no
    // number all write zeros.
    const struct {
        float seconds;
        bool success;
        const wchar_t* time;
    } times[] = {{75.5f, true, L"01:15:50"}, {75.5f, false, L"00:00:00"}, {3599.25f, true, L"59:59:25"},
                 {3600.0f, true, L"00:00:00"}, {std::nanf(""), true, L"00:00:00"}};
    for (const auto& c : times) {
        Page::StaticFormatTime(c.seconds, c.success, text, 32);
        EXPECT_STREQ(text, c.time) << c.seconds;
    }
    // The tutorials keep their whole name; the others drop the number they
    // begin with (the title shows it); a name without one, short or long,
    // shows whole, and nothing is read past a short name's end.
    const struct {
        const wchar_t* stored;
        int32_t chapter, level;
        const wchar_t* shown;
    } names[] = {
        {L"1-03 First Steps", 0, 2, L"1-03 First Steps"}, {L"1-04 Gear Run", 0, 3, L"Gear Run"},
        {L"3-04 Gear Run", 2, 3, L"Gear Run"},           {L"Gear Run", 2, 3, L"Gear Run"},
        {L"Ramp", 2, 3, L"Ramp"},                         {L"3-04", 2, 3, L"3-04"},
        {L"3-04 ", 2, 3, L""},                            {L"", 2, 3, L""},
        {L"Falling Ball", -1, -1, L"Falling Ball"},
    };
    // The first chapter's level index 2 still counts as a tutorial and keeps its number, while
    // index 3 loses the five characters of "1-04 ". The number goes only together with its blank:
    // "3-04" stays whole, and "3-04 " leaves an empty name.
    for (const auto& c : names) EXPECT_STREQ(Page::StaticChapterLevelName(c.stored, c.chapter, c.level), c.shown);
    const struct {
        const char* record;
        const char* bone;
    } bones[] = {{"SPSummaryB3PlayAgainBone", "RetryBone"}, {"SPSummaryB2PlayAgainBone", "RetryBone"},
                 {"SPSummaryB1BackBone", "RetryBone"},      {"SPSummaryB3ContinueBone", "NextBone"},
                 {"SPSummaryB3MenuBone", "MenuBone"},       {"SPSummaryB2MenuBone", "MenuBone"}};
    // Play again and back share one bone, as they take the same place on the board in different
    // sets. A record without a bone gives NONE, as the line below checks.
    for (const auto& c : bones) EXPECT_EQ(Page::GetBoneName(FName(c.record)), FName(c.bone)) << c.record;
    EXPECT_EQ(Page::GetBoneName(FName("SPSummaryB1MenuBone")), FName::NONE);
    // The array is left uninitialised on purpose of the check: without a summary the function
    // still has to write a zero into each row's target.
    int32_t targets[Page::ROW_COUNT];
    Page::StaticTargets(nullptr, targets);
    for (int32_t target : targets) EXPECT_EQ(target, 0);
}

TEST_F(SPSummaryTest, AChapterLevelCountsRowByRowThenFliesItsImprovementToTheCoins) {
    Level(2, 3, L"3-04 Gear Run");
    // The old record of 36 is 3 units of 12, so the new total of 72 leaves an improvement of 36,
    // again 3 units.
    profile->GetLevelProgress(0, 2, 3)->Score = 36;
    mode->SetLevelTime(75.5f);
    // Solved in 10 s, under the perfect time: 2 saved parts, 1 bonus, time bonus 2; total 72.
    ZBWiiSummarySP* summary = Summary(1, 1, 2, 10.0f, 0);
    ASSERT_EQ(summary->GetTotalScore(), 72);
    Open(Page::SET_CHAPTER);
    EXPECT_EQ(Text(page->GetTitleLabel()), "3-04");
    EXPECT_EQ(Text(page->GetLevelNameBlock()), "Gear Run");
    EXPECT_EQ(Text(page->GetTimeLabel()), "01:15:50");
    // With no mode controller set and award 1 not achieved, the board offers both retry and next.
    // The continue test covers the opposite case.
    EXPECT_TRUE(page->IsBoardPartShown("LabelRetry"));
    EXPECT_TRUE(page->IsBoardPartShown("GearWheelNext"));

    // Each row counts at 20 points a second (3 frames a unit), in gold, then
    // turns white and the next one starts; the second separator comes with the total.
    const int32_t finals[] = {1, 2, 1, 2, 6, 3, 3};
    const char* const shown[] = {"12", "24", "12", "24", "72", "36", "+36"};
    // Counts frames from the moment the previous row finished, so each row's wait before it starts
    // is part of its measured time.
    int64_t start = kit.GetStep();
    for (int row = 0; row <= Page::ROW_IMPROVED; row++) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetRowState(row) == Page::ROW_COUNTING; }, 3));
        EXPECT_TRUE(Visible(page->GetRowPanel(row)));
        EXPECT_EQ(Visible(page->GetSeparator2()), row >= Page::ROW_TOTAL);
        EXPECT_EQ(RowColour(row), (std::vector<float>{1.0f, 0.86f, 0.0f, 1.0f}));
        EXPECT_EQ(page->GetRowTarget(row), finals[row]);
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetRowState(row) == Page::ROW_DONE; }, 400));
        const int64_t frames = kit.GetStep() - start;
        // A unit of 12 points at 3 frames a point takes 36 frames, so the total's 6 units take
        // 216. The lower bound catches a row that jumps ahead; the two frames above it allow for
        // the change from one row to the next.
        EXPECT_GE(frames, 36 * finals[row]);
        EXPECT_LE(frames, 36 * finals[row] + 2);
        EXPECT_EQ(Score(row), shown[row]);
        EXPECT_EQ(RowColour(row), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
        start = kit.GetStep();
    }
    EXPECT_FALSE(Visible(page->GetRowPanel(Page::ROW_FAILED)));

    // The improvement flies from the row's score to the coins, 15% of the way
    // a frame; on arrival the best score is stored and the coins write it.
    ASSERT_TRUE(kit.StepUntil([&]() { return page->IsFlightStarted() != 0; }, 3));
    // The flight has begun but the old record still stands and the board is still away: both wait
    // for the arrival.
    EXPECT_EQ(Best(0, 2, 3), 36);
    EXPECT_EQ(page->GetBoardState(), Page::BOARD_HIDDEN);
    const FVector2 target = coins->GetAccountPosition();
    EXPECT_EQ(page->GetCoinX(), target.x);
    EXPECT_EQ(page->GetCoinY(), target.y);
    const int32_t writes = coins->GetWriteCount();
    // Larger than any distance on the screen, so the first comparison of the flight passes.
    float distance = 1e9f;
    // The start is the frame in which the last row finished, so the limit of 200 frames covers the
    // whole flight. Each frame leaves 85% of the distance, about a fifth of it after ten frames,
    // so it has to shrink at every step. The arrival step is held to the bound below instead.
    while (!page->IsFlightOver() && kit.GetStep() - start < 200) {
        kit.Step();
        const float dx = page->GetFlightX() - target.x, dy = page->GetFlightY() - target.y;
        const float now = std::sqrt(dx * dx + dy * dy);
        if (!page->IsFlightOver()) {
            EXPECT_LT(now, distance);
        }
        distance = now;
    }
    ASSERT_TRUE(page->IsFlightOver());
    // kArrival is compared with the squared distance, so it is a square as well.
    EXPECT_LE(distance * distance, Page::kArrival);
    EXPECT_EQ(Best(0, 2, 3), 72);
    // The stored record also has to raise the profile's changed flag, not just alter the number.
    EXPECT_NE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED, 0u);
    EXPECT_EQ(page->GetBoardState(), Page::BOARD_INTRO);
    kit.Step(2);
    EXPECT_GT(coins->GetWriteCount(), writes);
    // The coins show the profile's score over all levels, not the 72 of this one, so the expected
    // text is taken from the profile.
    EXPECT_EQ(Text(coins->GetNumberLabel()), std::to_string(profile->GetTotalScore()));
    ASSERT_TRUE(kit.StepUntil([&]() { return page->GetBoardState() == Page::BOARD_SHOWN; }, 120));
    EXPECT_TRUE(Visible(page->GetButtonCanvas(Page::SET_CHAPTER)));
    EXPECT_EQ(page->GetMenuButtonCount(), 3);
}

TEST_F(SPSummaryTest, EachKindOfLevelWritesItsTitleNameAndRowsAndStoresOnlyABetterScore) {
    const struct {
        const char* what;
        int set, slot, chapter, level;
        const wchar_t* name;
        int result;
        uint16_t before;
        const char* title;
        const char* levelName;
        const char* time;
        bool timeBonusRow;
        const char* improvement;
        uint16_t after;  // the best score stored once the board stands
    } cases[] = {
        {"a tutorial", 0, -1, 0, 1, L"Rolling Ball", 1, 0, "1-02", "Rolling Ball", "00:12:25", true, "+24", 24},
        {"a chapter level below its record", 0, -1, 2, 3, L"3-04 Gear Run", 1, 96, "3-04", "Gear Run", "00:12:25",
         true, "+0", 96},
        {"a player's level with a name", 2, 3, 0, 0, L"My Machine", 1, 0, "04", "My Machine", "00:12:25", false, "+24",
         24},
        {"a player's level without a name", 2, 0, 0, 0, L"", 1, 0, "01", "Untitled level", "00:12:25", false, "+24", 24},
        {"a failed chapter level", 0, -1, 2, 3, L"3-04 Gear Run", 0, 12, "3-04", "Gear Run", "00:00:00", false, "", 12},
    };
    mode->SetLevelTime(12.25f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Level(c.chapter, c.level, c.name, c.slot);
        // Mirrors the layout made in SetUp: a chapter level's record is in pack 0 under its own
        // indices, a player's level's in pack 2, chapter 0, under its slot.
        const int pack = c.slot == -1 ? 0 : 2;
        const int chapter = c.slot == -1 ? c.chapter : 0;
        const int level = c.slot == -1 ? c.level : c.slot;
        // Written anew for each case, because two cases use the same chapter level. Solved, it
        // makes 1 + 1 + 2 units, or 48, which is below 96: the improvement is 0 and the record
        // stays.
        profile->GetLevelProgress(pack, chapter, level)->Score = c.before;
        // Solved with one part saved in 12.25 s: the tutorial's table gives
        // no time bonus, the chapter level's (perfect time 20) gives 2.
        Summary(c.result, 0, 1, 12.25f, c.slot == -1 ? 0 : 1);
        Open(c.set);
        EXPECT_EQ(Text(page->GetTitleLabel()), c.title);
        EXPECT_EQ(Text(page->GetLevelNameBlock()), c.levelName);
        EXPECT_EQ(Text(page->GetTimeLabel()), c.time);
        if (c.result) {
            // The select button, pressed while the first row counts, lets
            // every row finish one frame after the other.
            kit.Step(2);
            // Makes sure the press below falls in the middle of the count and not before the tally
            // has begun.
            EXPECT_EQ(page->GetRowState(Page::ROW_SUCCESS), Page::ROW_COUNTING);
            kit.Press(0, KPAD_BUTTON_A);
            // Twelve steps suffice only because the skip finishes a row per frame; counting
            // normally, the first row alone would take 36.
            ASSERT_TRUE(kit.StepUntil([&]() { return page->GetTallyStep() == Page::ROW_IMPROVED &&
                                                     page->GetRowState(Page::ROW_IMPROVED) == Page::ROW_DONE; },
                                      12));
            EXPECT_EQ(page->GetSkip(), 1);
            // The row depends on the kind of level and not on the amount: the tutorial shows it
            // with a bonus of zero, a player's level leaves it out.
            EXPECT_EQ(Visible(page->GetRowPanel(Page::ROW_TIME_BONUS)), c.timeBonusRow);
            EXPECT_EQ(Score(Page::ROW_IMPROVED), c.improvement);
            EXPECT_FALSE(Visible(page->GetRowPanel(Page::ROW_FAILED)));
        } else {
            // A failure shows its row only, counts nothing, and the board comes at once.
            kit.Step(2);
            EXPECT_EQ(page->GetTallyStep(), Page::ROW_FAILED);
            EXPECT_TRUE(Visible(page->GetRowPanel(Page::ROW_FAILED)));
            for (int row = 0; row < Page::ROW_FAILED; row++) EXPECT_FALSE(Visible(page->GetRowPanel(row))) << row;
            // Two steps after opening the board is already moving, as there is neither a count nor
            // a flight to wait for.
            EXPECT_NE(page->GetBoardState(), Page::BOARD_HIDDEN);
        }
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetBoardState() == Page::BOARD_SHOWN; }, 300));
        // Read only once the board stands, because the record is stored when the flight arrives,
        // just before the board comes in.
        EXPECT_EQ(Best(pack, chapter, level), c.after);
        EXPECT_TRUE(Visible(page->GetButtonCanvas(c.set)));
        // Closed by its menu button, for the next case.
        Click(c.set, c.set == Page::SET_CHAPTER ? "SPSummaryB3MenuButton" : "SPSummaryB2MenuButton");
        ASSERT_TRUE(Closed());
    }
}

TEST_F(SPSummaryTest, EachButtonTakesItsRoadAndTheOutroWaitsForTheMessageBox) {
    Level(2, 3, L"3-04 Gear Run");
    // One controller serves all the cases. The test holds its own reference, so it survives being
    // taken out of the mode between cases, and drops it at the end.
    PageControllerDouble* controller = static_cast<PageControllerDouble*>(FObject::StaticConstructObject(
        PageControllerDouble::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(controller, nullptr);
    const struct {
        const char* what;
        int set;
        const char* button;
        bool controller;
        int32_t professorState;
        // The fields are the screen left, the screen entered and the parameter, so both menu roads
        // go to the curtain and differ only in the parameter.
        ScreenKit::Change change;  // To 0: none
        std::vector<int32_t> requests;
        std::vector<int> playStates;
    } cases[] = {
        {"play again", 0, "SPSummaryB3PlayAgainButton", false, 3, {0, 0, 0}, {6}, {7}},
        {"play again without the professor", 0, "SPSummaryB3PlayAgainButton", false, 0, {0, 0, 0}, {}, {7}},
        {"back from a test", 1, "SPSummaryB1BackButton", true, 3, {0, 0, 0}, {6}, {7}},
        {"the chapters", 0, "SPSummaryB3MenuButton", false, 3, {11, 68, 17}, {}, {}},
        {"the level shelf", 2, "SPSummaryB2MenuButton", false, 3, {11, 68, 7}, {}, {}},
    };
    FRenderer* made = kit.game->GetRenderer();
    ASSERT_TRUE(made && made->IsKindOf(ZBWiiRenderer::StaticGetClass()));
    ZBWiiRenderer* renderer = static_cast<ZBWiiRenderer*>(made);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        info->SetLevelSlot(c.set == Page::SET_PLAYER_LEVEL ? 2 : -1);
        // Only the test from the editor runs with a controller, and its back button has to restart
        // that controller as well as ask for the play state that play again asks for.
        mode->SetModeController(c.controller ? controller : nullptr);
        controller->inits.clear();
        professor->state = c.professorState;
        professor->requests.clear();
        // Emptied for each case, so the exact comparisons below see only what this case's button
        // caused.
        mode->states.clear();
        mode->changes.clear();
        Summary(1, 0, 0, 30.0f, c.set == Page::SET_CHAPTER ? 0 : 1);
        Open(c.set);
        // Clicks before the tally's last row count for nothing.
        page->ButtonClick(Button(c.set, c.button), nullptr);
        EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
        Skip();
        // The message box standing holds the outro.
        box->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
        // Starts from a darkened picture that is not brightening, so the check after the outro can
        // only pass if the page itself swaps the two flags.
        renderer->ClearFlags(ZBWiiPlayMode::RENDER_BRIGHTENING);
        renderer->RaiseFlags(ZBWiiPlayMode::RENDER_DARK);
        Click(c.set, c.button);
        EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        // The outro must not end while the box stands, however long that is; clearing the flag
        // below is the only thing that lets it go on.
        kit.Step(90);
        EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        box->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
        ASSERT_TRUE(Closed());
        // The level's picture brightens again whatever follows.
        EXPECT_EQ(renderer->GetFlags() & (ZBWiiPlayMode::RENDER_DARK | ZBWiiPlayMode::RENDER_BRIGHTENING),
                  uint32_t(ZBWiiPlayMode::RENDER_BRIGHTENING));
        EXPECT_EQ(professor->requests, c.requests);
        EXPECT_EQ(mode->states, c.playStates);
        EXPECT_EQ(controller->inits, c.controller ? std::vector<int>{0} : std::vector<int>{});
        std::vector<ScreenKit::Change> expected;
        if (c.change.To) expected.push_back(c.change);
        std::vector<ScreenKit::Change> curtains;
        // The mode also hears of other screen changes, such as the page's own, so only those
        // leading to the curtain are compared.
        for (const ScreenKit::Change& change : mode->changes) {
            if (change.To == kCurtain) curtains.push_back(change);
        }
        EXPECT_EQ(curtains, expected);
        if (c.change.To) {
            // The menu roads open the curtain without a level to load; only continue fills this
            // record.
            EXPECT_EQ(curtain->GetLoadLevelInfo(), nullptr);
        }
        kit.Step(2);
    }
    mode->SetModeController(nullptr);
    controller->Release();
}

TEST_F(SPSummaryTest, ContinueLoadsTheNextLevelsInfoAndOpensTheCurtainOrStaysWhenItCannotBeRead) {
    // A tutorial's controller hides play again; award 1 hides continue.
    PageControllerDouble* controller = static_cast<PageControllerDouble*>(FObject::StaticConstructObject(
        PageControllerDouble::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    mode->SetModeController(controller);
    ZBWiiAwards::Award* award = kit.game->GetAwards()->GetAward(1);
    ASSERT_NE(award, nullptr);
    // The flag lives in the game's awards and not in the page, so it has to be cleared again
    // before the cases below, which need the continue button.
    award->Flags |= ZBWiiAwards::Award::FLAG_ACHIEVED;
    Level(0, 0, L"First Steps");
    Summary(1, 0, 0, 30.0f, 0);
    Open(Page::SET_CHAPTER);
    EXPECT_FALSE(page->IsBoardPartShown("ShadowRetry"));
    EXPECT_FALSE(page->IsBoardPartShown("LabelNext"));
    EXPECT_FALSE(Visible(Button(Page::SET_CHAPTER, "SPSummaryB3PlayAgainButton")));
    EXPECT_FALSE(Visible(Button(Page::SET_CHAPTER, "SPSummaryB3ContinueButton")));
    EXPECT_TRUE(Visible(Button(Page::SET_CHAPTER, "SPSummaryB3MenuButton")));
    Skip();
    // The menu button hovered bounces on the board's menu bone and shows its
    // tool tip; left, it settles and rests exactly on its resting matrix.
    FButton* menu = Button(Page::SET_CHAPTER, "SPSummaryB3MenuButton");
    // The position is the index among the page's menu buttons, and a negative value means that the
    // board has no such button.
    const int position = page->FindMenuButton(Page::INDEX_CHAPTERS);
    ASSERT_GE(position, 0);
    FSkeleton* skeleton = page->GetBoardInstance()->GetSkeleton();
    const int bone = skeleton->FindBone(FName("MenuBone"));
    ASSERT_GE(bone, 0);
    const FRect r = menu->GetRect();
    // Only points at the button without pressing, so the page stays open while the button goes
    // through its hover states: 3 while hovered, 0 once it has settled.
    kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    ASSERT_TRUE(kit.StepUntil([&]() { return page->GetMenuButton(position).State == 3; }, 120));
    EXPECT_EQ(tips->headings[0], menu->ToolTipHead);
    EXPECT_EQ(tips->shown[0], 1);
    // One frame that differs from the resting matrix is enough, because a bounce may pass through
    // the resting place and match it for a moment.
    bool lifted = false;
    for (int i = 0; i < 30; i++) {
        kit.Step();
        const FMatrix4& now = skeleton->GetBone(bone)->Transform;
        lifted |= std::memcmp(&now, &page->GetMenuButton(position).BoneMatrix, sizeof now) != 0;
    }
    EXPECT_TRUE(lifted);
    kit.Point(0, 20.0f, 20.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return page->GetMenuButton(position).State == 0; }, 600));
    EXPECT_EQ(tips->shown[0], 0);
    // One more frame lets the settled state reach the bone. The comparison is bit for bit, so a
    // pose that is merely close to the resting matrix fails.
    kit.Step();
    EXPECT_EQ(std::memcmp(&skeleton->GetBone(bone)->Transform, &page->GetMenuButton(position).BoneMatrix,
                          sizeof(FMatrix4)),
              0);
    Click(Page::SET_CHAPTER, "SPSummaryB3MenuButton");
    ASSERT_TRUE(Closed());
    mode->SetModeController(nullptr);
    controller->Release();
    award->Flags &= ~uint32_t(ZBWiiAwards::Award::FLAG_ACHIEVED);

    const struct {
        const char* what;
        int chapter, level;
        // The path counts chapters from 1 and levels from 0: chapter 2, level 5 is c3/05.zbl. The
        // tutorial number is the next level plus one in the first chapter, so level 2 gives 3, and
        // 0 in the later chapters.
        int nextChapter, nextLevel;
        const char* path;
        uint32_t tutorial;
        bool readable;
    } cases[] = {
        {"after the first tutorial, the second", 0, 0, 0, 1, "Levels/sp/c1/01.zbl", 2, false},
        {"after the second tutorial, the third", 0, 1, 0, 2, "Levels/sp/c1/02.zbl", 3, true},
        {"a chapter level's next", 2, 3, 2, 4, "Levels/sp/c3/04.zbl", 0, false},
        {"the next of that", 2, 4, 2, 5, "Levels/sp/c3/05.zbl", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Level(c.chapter, c.level, L"01-01Level");
        // A case that went through continue leaves the mode in PLAY_NONE, so the summary state is
        // written back before the page opens again.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_SUMMARY, mode->GetTaskState());
        mode->states.clear();
        mode->changes.clear();
        // The log is emptied so that the count of exactly one message below belongs to this case.
        kit.harness.log.lines.clear();
        Summary(1, 0, 0, 30.0f, 0);
        Open(Page::SET_CHAPTER);
        Skip();
        EXPECT_TRUE(Visible(Button(Page::SET_CHAPTER, "SPSummaryB3ContinueButton")));
        Click(Page::SET_CHAPTER, "SPSummaryB3ContinueButton");
        kit.Step(4);
        // The page works out the next level before it tries to read it, so these hold for the
        // unreadable ones too.
        EXPECT_EQ(page->GetNextChapter(), c.nextChapter);
        EXPECT_EQ(page->GetNextLevel(), c.nextLevel);
        if (!c.readable) {
            // The page stays with its buttons; the log names the level; nothing starts.
            EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
            EXPECT_EQ(page->GetBoardState(), Page::BOARD_SHOWN);
            // The message may appear only once, while the path may be named by further error lines
            // as well.
            EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"could not be read"), 1);
            std::wstring path(c.path, c.path + std::strlen(c.path));
            EXPECT_GE(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, path.c_str()), 1);
            EXPECT_TRUE(mode->states.empty());
            // Closing through the menu shows that the buttons still work after the failed load,
            // and leaves the page hidden for the next case.
            Click(Page::SET_CHAPTER, "SPSummaryB3MenuButton");
            ASSERT_TRUE(Closed());
            continue;
        }
        // The outro's end stops the mode, then waits for it to build again.
        ASSERT_TRUE(kit.StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
        // The double stays in PLAY_STOP by itself, so the page has to remain in this state for as
        // long as nobody moves the mode on.
        kit.Step(3);
        EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
        EXPECT_EQ(mode->states, std::vector<int>{ZBWiiPlayMode::PLAY_STOP});
        // Plays the part of the mode, which would reach the building state by itself. Written
        // directly, it does not appear among the recorded requests, which then hold only the
        // page's PLAY_STOP and PLAY_NONE.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, mode->GetTaskState());
        ASSERT_TRUE(Closed(3));
        EXPECT_EQ(mode->states, (std::vector<int>{ZBWiiPlayMode::PLAY_STOP, ZBWiiPlayMode::PLAY_NONE}));
        // The curtain does the loading later from this record, so it has to be complete once the
        // page has closed: path, chapter, level and tutorial number.
        const ZBWiiGame::LoadLevelInfo* record = curtain->GetLoadLevelInfo();
        ASSERT_NE(record, nullptr);
        std::wstring path(c.path, c.path + std::strlen(c.path));
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(record->Path)), path);
        EXPECT_EQ(record->Group, c.nextChapter);
        EXPECT_EQ(record->Level, c.nextLevel);
        EXPECT_EQ(record->Tutorial, c.tutorial);
        // The slot info set by Level has to be replaced by the next level's, since it is what the
        // game now takes as its current level.
        ZBWiiLevelSlotInfo* next = kit.game->GetCurrentLevelSlotInfo();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->chapterIndex, c.nextChapter);
        EXPECT_EQ(next->levelIndex, c.nextLevel);
        // Looks for the one change that opens the curtain among all those recorded; its parameter
        // 57 sets this road apart from the menu roads with 17 and 7.
        bool opened = false;
        for (const ScreenKit::Change& change : mode->changes) opened |= change == ScreenKit::Change{11, 68, 57};
        EXPECT_TRUE(opened);
        kit.Step(2);
    }
}

}  // namespace zbwiiuicontextspsummarytest
