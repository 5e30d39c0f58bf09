// The multiplayer level choice through the screens' kit on the built
// storages: the five papers built, the ten slot infos of a game type with
// their names from "Intro", the covering parts and buttons from a scratch
// profile (and from none), the score hint under a level's name and what
// the hint text makes of other conversions, back, a click through the
// waits to the curtain's record, and an argument that names no game type.
// The wall, the scroll, the tool tips and the professor are doubles; the
// curtain is one that only keeps its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmpgametype.h"
#include "game/ui/zbwiiuicontextmplevelselect.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextmplevelselecttest {

using Screen = ZBWiiUIContextMPLevelSelect;
constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kGameType = 13;
constexpr uint32_t kLevels = 14;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;
constexpr uint32_t kProfessor = 69;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uimultiplayer.ovs", "UI/uisounds.ovs"};

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (const wchar_t* c = text; c && *c; c++) out += char(*c);
    return out;
}

std::string Narrow(const FText* text) {
    return text ? Narrow(static_cast<const wchar_t*>(*text)) : "<null>";
}

// The curtain: keeps the record it is handed and closes when shown.
class CurtainDouble : public ZBWiiUIContextCurtain {
public:
    int Init(ZBWiiGame* game) override {
        ZBWiiUIContext::Init(game);
        SetJobDone(1);
        return 1;
    }
    void PlayIntro() override { SetState(DISPLAY_INTRO); }
    void Tick(float) override {
        if (State != DISPLAY_HIDDEN) SetState(DISPLAY_HIDDEN);
    }
    void Render(FScene*) override {}
};

// The tool tips, keeping a copy of the last hint text of player 0 (the
// screen releases its text once it has handed it over).
class HintToolTips : public RecordingToolTips {
public:
    void SetToolTipText(FText* heading, FText* text, int32_t player) override {
        RecordingToolTips::SetToolTipText(heading, text, player);
        if (player == 0) {
            heading0 = Narrow(heading);
            hint0 = Narrow(text);
        }
    }
    std::string heading0;
    std::string hint0;
};

// The level's name as its source holds it (no character beyond ASCII in our names).
std::string SourceName(int folder, int level) {
    const std::string path = std::string(ORVIX_SOURCE_DIR) + "/content/levels/mp/" + std::to_string(folder) + "/0" +
                             std::to_string(level) + ".json";
    std::ifstream in(path);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t key = json.find("\"name\": \"");
    if (key == std::string::npos) return "<no name in " + path + ">";
    const size_t start = key + 9;
    return json.substr(start, json.find('"', start) - start);
}

class MPLevelSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        profile->EditData().LockedMultiLevels.clear();
        kit.game->GetMainViewport()->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        wall = kit.MakeDouble<RecordingScreen>(kWall);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        tips = kit.MakeDouble<HintToolTips>(kToolTip);
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        curtain = kit.MakeDouble<CurtainDouble>(kCurtain);
        ASSERT_NE(curtain, nullptr);
        levels = dynamic_cast<Screen*>(kit.Make(kLevels));
        ASSERT_NE(levels, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return levels->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(levels->IsBuilt());
        kit.Show(kWall, 0, 6);
        kit.Show(kScroll, 0, 6);
        kit.Follow(kLevels);
    }
    // The set's ten level files on the kit's disc, but the one left out.
    void PutLevels(int folder, int leaveOut = -1) {
        for (int l = 0; l < Screen::kLevels; l++) {
            const std::string relative = "mp/" + std::to_string(folder) + "/0" + std::to_string(l) + ".zbl";
            const std::filesystem::path target = kit.harness.roots.Disc() / ("levels/" + relative);
            if (l == leaveOut) {
                std::filesystem::remove(target);
                continue;
            }
            if (std::filesystem::exists(target)) continue;
            std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / ("Levels/" + relative), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(bytes.empty()) << relative;
            std::filesystem::create_directories(target.parent_path());
            std::ofstream out(target, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
    }
    void Lock(int folder, int level) {
        ZBWiiProfile::LockedLevel entry;
        entry.Chapter = uint8_t(folder);
        entry.Level = uint8_t(level);
        entry.Points = 1000000;
        profile->EditData().LockedMultiLevels.push_back(entry);
    }
    // The multiplayer pack's score of a game type's level.
    void Score(int gameType, int level, uint16_t score) {
        auto& packs = profile->EditData().Packs;
        if (packs.size() < 2) packs.resize(2);
        auto& chapters = packs[1].Chapters;
        if (int(chapters.size()) <= gameType) chapters.resize(size_t(gameType + 1));
        chapters[size_t(gameType)].Levels.resize(Screen::kLevels);
        chapters[size_t(gameType)].Levels[size_t(level)].Score = score;
    }
    // Opened from the game type with the box code; steps until active.
    void Open(int code, int leaveOut = -1) {
        PutLevels(Screen::StaticFolderNumber(Screen::StaticGameTypeOfCode(code)), leaveOut);
        kit.Show(kLevels, code, kGameType);
        ASSERT_TRUE(kit.StepUntil([&]() { return Active() && levels->AreLevelInfosLoaded(); }, 240));
    }
    bool Active() const { return levels->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    FControl* Button(int level) {
        char name[32];
        Screen::StaticMenuName(levels->GetGameType(), level, name, sizeof(name));
        return FtCast<FControl>(levels->GetCanvasPanel()->FindChild(FName((std::string(name) + "Button").c_str())));
    }
    // The panel is laid out in the tick after it was attached.
    void PointAt(int level) {
        kit.Step();
        const FRect r = Button(level)->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
    }
    void Away() {
        kit.Point(0, 5.0f, 5.0f);
        kit.Step(2);
    }
    void Click(int level) {
        PointAt(level);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    // Per level: "L" its covering part shown, "-" hidden, "?" no such part.
    std::string Covers() {
        std::string out;
        const int type = levels->GetGameType();
        FSkeletalModel* model = levels->GetPaperModel(levels->GetGroup(), levels->GetBox());
        FSkeletalModelInstance* instance = levels->GetPaperInstance(levels->GetGroup(), levels->GetBox());
        for (int l = 0; l < Screen::kLevels; l++) {
            char name[32];
            Screen::StaticCoverPart(type, l, name, sizeof(name));
            const int index = model->FindPart(0, FName(name));
            FModelInstance::Part* part = index >= 0 ? instance->GetPart(0, index) : nullptr;
            out += !part ? "?" : (part->GetPartFlags() & FModel::PART_VISIBLE) ? "L" : "-";
        }
        return out;
    }
    // Per level: "m" a menu button, "-" none.
    std::string MenuButtons() {
        std::string out;
        for (int l = 0; l < Screen::kLevels; l++) out += levels->FindMenuButton(l) >= 0 ? "m" : "-";
        return out;
    }

    ScreenKit kit{kDisc};
    ZBWiiProfile* profile = nullptr;
    RecordingScreen* wall = nullptr;
    RecordingScreen* scroll = nullptr;
    HintToolTips* tips = nullptr;
    RecordingProfessor* professor = nullptr;
    CurtainDouble* curtain = nullptr;
    Screen* levels = nullptr;
};

TEST(MPLevelSelectNames, EachBoxCodeNamesItsGameTypeAndOnlyTheFiveDo) {
    const struct {
        int code, type;
        int32_t folder;
        const char* menu;  // the first level's
        const char* cover;  // the tenth level's
        const wchar_t* path;  // the tenth level's
        const wchar_t* name;
        const wchar_t* desc;
    } kCases[] = {
        {0, 0, 41, "MPX1L1", "MPX1L10OPaper", L"Levels/mp/41/09.zbl", L"MP41PlayerLevelName10Text",
         L"MP41PlayerLevelDesc10Text"},
        {1, 1, 42, "MPX2L1", "MPX2L10OPaper", L"Levels/mp/42/09.zbl", L"MP42PlayerLevelName10Text",
         L"MP42PlayerLevelDesc10Text"},
        {10, 2, 21, "MP21L1", "MP21L10OPaper", L"Levels/mp/21/09.zbl", L"MP21PlayerLevelName10Text",
         L"MP21PlayerLevelDesc10Text"},
        {11, 3, 22, "MP22L1", "MP22L10OPaper", L"Levels/mp/22/09.zbl", L"MP22PlayerLevelName10Text",
         L"MP22PlayerLevelDesc10Text"},
        {20, 4, 3, "MP31L1", "MP31L10OPaper", L"Levels/mp/3/09.zbl", L"MP3PlayerLevelName10Text",
         L"MP3PlayerLevelDesc10Text"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Screen::StaticGameTypeOfCode(c.code), c.type);
        EXPECT_EQ(Screen::StaticFolderNumber(c.type), c.folder);
        char text[64];
        wchar_t wide[256];
        Screen::StaticMenuName(c.type, 0, text, sizeof(text));
        EXPECT_STREQ(text, c.menu);
        Screen::StaticCoverPart(c.type, 9, text, sizeof(text));
        EXPECT_STREQ(text, c.cover);
        Screen::StaticLevelPath(c.type, 9, wide, 256);
        EXPECT_STREQ(wide, c.path);
        Screen::StaticNameKey(c.type, 9, wide, 256);
        EXPECT_STREQ(wide, c.name);
        Screen::StaticDescKey(c.type, 9, wide, 256);
        EXPECT_STREQ(wide, c.desc);
    }
    for (int code : {-1, -10, 2, 3, 12, 21, 30, 100}) EXPECT_EQ(Screen::StaticGameTypeOfCode(code), -1) << code;
}

TEST(MPLevelSelectNames, TheHintTakesTheScoreOnlyInItsFirstIntegerConversion) {
    const struct {
        const wchar_t* format;
        const char* shown;
    } kCases[] = {
        {L"%d points", "12 points"},
        {L"%i", "12"},
        {L"100%", "100%"},
        {L"%s", "%s"},
        {L"%d and %d", "12 and %d"},
        {L"%s %n %x %d", "%s %n %x 12"},
        {L"%%d", "%12"},
        {L"", ""},
    };
    for (const auto& c : kCases) {
        wchar_t out[Screen::kHintSize];
        Screen::StaticFormatScoreHint(c.format, 12, out, Screen::kHintSize);
        EXPECT_EQ(Narrow(out), c.shown) << Narrow(c.format);
    }
    // A long text is cut to the buffer, the number too.
    std::wstring longText(200, L'x');
    longText += L"%d";
    wchar_t out[Screen::kHintSize];
    Screen::StaticFormatScoreHint(longText.c_str(), 12, out, Screen::kHintSize);
    EXPECT_EQ(std::wstring(out), std::wstring(Screen::kHintSize - 1, L'x'));
    wchar_t small[4];
    Screen::StaticFormatScoreHint(L"a%d", 12345, small, 4);
    EXPECT_EQ(Narrow(small), "a12");
}

TEST_F(MPLevelSelectTest, ArgumentElevenShowsTheSecondBoxOfTheSecondGroupWithItsSetsLevels) {
    for (int type = 0; type < Screen::kGameTypes; type++) {
        SCOPED_TRACE(type);
        const int code = type == 4 ? 20 : (type / 2) * 10 + type % 2;
        const int g = code / 10, b = code % 10;
        ASSERT_NE(levels->GetPaperInstance(g, b), nullptr);
        FSkeleton* skeleton = levels->GetPaperInstance(g, b)->GetSkeleton();
        // The paper is posed by its own skeleton; both clips pose it.
        EXPECT_NE(skeleton, levels->GetPaperModel(g, b)->GetSkeleton());
        ASSERT_NE(levels->GetOpenClip(g, b), nullptr);
        ASSERT_NE(levels->GetCloseClip(g, b), nullptr);
        EXPECT_EQ(levels->GetOpenClip(g, b)->GetSkeleton(), skeleton);
        EXPECT_EQ(levels->GetCloseClip(g, b)->GetSkeleton(), skeleton);
        FCanvasPanel* panel = levels->GetBoxPanel(g, b);
        ASSERT_NE(panel, nullptr);
        for (int l = 0; l < Screen::kLevels; l++) {
            char name[32];
            Screen::StaticMenuName(type, l, name, sizeof(name));
            FUIElement* button = panel->FindChild(FName((std::string(name) + "Button").c_str()));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->GetParent(), panel);
            EXPECT_EQ(ZBWiiUIElementData::StaticOf(button)->GetUIElementIndex(), l);
            EXPECT_GE(skeleton->FindBone(FName((std::string(name) + "Bone").c_str())), 0) << name;
        }
    }

    // The set "22" without its seventh level's file.
    Open(11, 6);
    EXPECT_EQ(levels->GetGroup(), 1);
    EXPECT_EQ(levels->GetBox(), 1);
    EXPECT_EQ(levels->GetGameType(), 3);
    EXPECT_EQ(levels->GetCanvasPanel(), levels->GetBoxPanel(1, 1));
    EXPECT_EQ(std::string(static_cast<const char*>(levels->GetCanvasPanel()->GetName())), "MP22CanvasPanel");
    EXPECT_EQ(levels->GetCanvasPanel()->GetContext(), levels);
    EXPECT_EQ(tips->hints, 3u);
    // The professor walks in.
    EXPECT_EQ(professor->state, 5);
    EXPECT_EQ(kit.States(kLevels), (std::vector<uint32_t>{0, 1, 3, 5}));
    for (int l = 0; l < Screen::kLevels; l++) {
        SCOPED_TRACE(l);
        ZBWiiLevelSlotInfo* info = levels->GetLevelSlotInfo(l);
        if (l == 6) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(Narrow(info->GetLevelName()), SourceName(22, l));
        EXPECT_NE(Narrow(info->GetLevelDesc()), "<MISSING>");
    }
    EXPECT_EQ(Covers(), "----------");
    EXPECT_EQ(MenuButtons(), "mmmmmmmmmm");
    // Pointing names the level; the one without a file shows nothing and
    // takes no click.
    PointAt(2);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(tips->heading0, SourceName(22, 2));
    EXPECT_EQ(tips->texts[0], nullptr);
    Away();
    EXPECT_EQ(tips->shown[0], 0);
    PointAt(6);
    EXPECT_EQ(tips->shown[0], 0);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step(3);
    EXPECT_TRUE(Active());
    EXPECT_EQ(levels->GetChosenLevel(), -1);
}

TEST_F(MPLevelSelectTest, LockedLevelsShowTheirCoverAndTakeNoClickButStillNameThemselves) {
    // Levels 2 and 5 of the set "42" locked, and levels of other sets.
    Lock(42, 2);
    Lock(42, 5);
    Lock(41, 3);
    Lock(22, 2);
    Score(1, 5, 30);
    Open(1);
    EXPECT_EQ(Covers(), "--L--L----");
    EXPECT_EQ(MenuButtons(), "mm-mm-mmmm");
    // A locked level still names itself, with its score hint.
    PointAt(5);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(tips->heading0, SourceName(42, 5));
    EXPECT_EQ(tips->hint0, "Best score: 30");
    // Its button is neither disabled nor clickable, and its spot does not pulse.
    EXPECT_NE(Button(5)->State & FUIElement::STATE_ENABLED, 0u);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step(3);
    EXPECT_TRUE(Active());
    EXPECT_EQ(levels->GetNextScreen(), 0);

    // The lock opens while the screen is shown: the menu mode's refresh takes it.
    profile->EditData().LockedMultiLevels.erase(profile->EditData().LockedMultiLevels.begin());
    levels->UpdateUI();
    EXPECT_EQ(Covers(), "-----L----");
    EXPECT_EQ(MenuButtons(), "mmmmm-mmmm");
    // Without an active profile nothing is locked.
    kit.game->SetActiveProfile(-1);
    levels->UpdateUI();
    EXPECT_EQ(Covers(), "----------");
    EXPECT_EQ(MenuButtons(), "mmmmmmmmmm");
    // Outside closed and active the refresh does nothing.
    kit.game->SetActiveProfile(0);
    levels->SetState(ZBWiiUIContext::DISPLAY_OUTRO);
    levels->UpdateUI();
    EXPECT_EQ(Covers(), "----------");
}

TEST_F(MPLevelSelectTest, TheScoreHintFollowsTheStoredScoreAndTheButtonsText) {
    Score(2, 0, 0);
    Score(2, 1, 12);
    Score(2, 2, 65535);
    Open(10);
    PointAt(0);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(tips->heading0, SourceName(21, 0));
    EXPECT_EQ(tips->hint0, "<null>");
    Away();
    PointAt(1);
    EXPECT_EQ(tips->heading0, SourceName(21, 1));
    EXPECT_EQ(tips->hint0, "Best score: 12");
    Away();
    PointAt(2);
    EXPECT_EQ(tips->hint0, "Best score: 65535");
    Away();
    // A level the pack does not hold has no hint either.
    PointAt(3);
    EXPECT_EQ(tips->heading0, SourceName(21, 3));
    EXPECT_EQ(tips->hint0, "<null>");
    Away();

    // The button's text is content: conversions other than the first
    // integer one show as written.
    FControl* button = Button(1);
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    static_cast<FString&>(*text) = L"%s%s %n: %d of 100%";
    FtSafeRelease(button->ToolTipText);
    button->ToolTipText = text;
    PointAt(1);
    EXPECT_EQ(tips->hint0, "%s%s %n: 12 of 100%");
    Away();

    // Without an active profile there is no hint, only the name.
    kit.game->SetActiveProfile(-1);
    PointAt(1);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(tips->heading0, SourceName(21, 1));
    EXPECT_EQ(tips->hint0, "<null>");
}

TEST_F(MPLevelSelectTest, AHoveredLevelPulsesAndBackClosesWithTheGameTypeStaying) {
    Open(20);
    PointAt(3);
    const int at = levels->FindMenuButton(3);
    ASSERT_GE(at, 0);
    EXPECT_EQ(levels->GetMenuButton(at).State, 3);
    FBone* bone = levels->FindPaperBone(levels->GetMenuButton(at).BoneName);
    ASSERT_NE(bone, nullptr);
    const FMatrix4 rest = levels->GetMenuButton(at).BoneMatrix;
    float low = 2.0f, high = 0.0f;
    for (int step = 0; step < 40; step++) {
        kit.Step();
        const float sx = bone->Transform.m[0][0] / rest.m[0][0];
        EXPECT_FLOAT_EQ(sx, bone->Transform.m[1][1] / rest.m[1][1]);
        EXPECT_FLOAT_EQ(bone->Transform.m[2][2], rest.m[2][2]);
        low = std::min(low, sx);
        high = std::max(high, sx);
    }
    EXPECT_LT(low, 1.02f);
    EXPECT_GT(high, 1.09f);
    Away();
    EXPECT_EQ(levels->GetMenuButton(at).State, 0);
    EXPECT_EQ(bone->Transform.m[0][0], rest.m[0][0]);

    kit.changes.clear();
    TestJournal::Get().calls.clear();
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_EQ(Plays("BackSample"), 1);
    EXPECT_EQ(levels->GetCanvasPanel()->GetContext(), nullptr);
    // Back during the outro is not taken again.
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(Plays("BackSample"), 1);
    ASSERT_TRUE(kit.StepUntil([&]() { return levels->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kLevels, 0, 0}}));
    // The wall and the scroll stay for the game type.
    EXPECT_EQ(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
}

TEST_F(MPLevelSelectTest, AClickWaitsForTheMenusToLeaveThenHandsTheLevelToTheCurtain) {
    kit.game->SetCurrentLevelSlotInfo(nullptr);
    kit.Show(kProfessor, 0, 0);
    Open(0);
    ZBWiiLevelSlotInfo* info = levels->GetLevelSlotInfo(0);
    ASSERT_NE(info, nullptr);
    kit.changes.clear();
    Click(0);
    EXPECT_EQ(levels->GetChosenLevel(), 0);
    EXPECT_EQ(levels->GetNextScreen(), Screen::kStartLevel);
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    // The paper folds; then the wall and the scroll leave and the level
    // waits for the in-game screens.
    ASSERT_TRUE(kit.StepUntil([&]() { return levels->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
    ASSERT_TRUE(kit.StepUntil([&]() { return wall->GetState() == 0 && scroll->GetState() == 0; }, 30));
    kit.Step(20);
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
    EXPECT_EQ(curtain->GetLoadLevelInfo(), nullptr);
    EXPECT_TRUE(kit.changes.empty());

    kit.game->RaiseDoneFlags(ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    kit.Step();
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    const ZBWiiGame::LoadLevelInfo* record = curtain->GetLoadLevelInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(record->Path), L"Levels/mp/41/00.zbl");
    EXPECT_EQ(record->Group, 41);
    EXPECT_EQ(record->Level, 0);
    // The login's number of players (none signed in here).
    auto* login = dynamic_cast<ZBWiiUIContextMPLogin*>(kit.game->GetUIContext(12));
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(record->PlayerCount, login->GetPlayerCount());
    EXPECT_EQ(record->HelpClass, nullptr);
    EXPECT_EQ(record->ModeId, uint32_t(ZBWiiGame::MODE_MULTI_PLAYER));
    EXPECT_EQ(record->LastContextId, kGameType);
    EXPECT_EQ(record->Tutorial, 0u);
    EXPECT_EQ(kit.game->GetCurrentLevelSlotInfo(), info);
    EXPECT_EQ(info->category, 41);
    EXPECT_EQ(info->levelIndex, 0);
    EXPECT_EQ(info->chapterIndex, 0);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kLevels, kCurtain, -1}}));
}

// The game type opens the level choice; a level chosen there closes the
// open box first, and the level starts only once it has closed.
TEST_F(MPLevelSelectTest, TheLevelWaitsForTheGameTypesBoxToClose) {
    auto* types = dynamic_cast<ZBWiiUIContextMPGameType*>(kit.Make(kGameType));
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return types->IsJobDone() != 0; }, 120));
    PutLevels(21);
    kit.game->RaiseDoneFlags(ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    kit.Show(kGameType, 2, 12);
    ASSERT_TRUE(kit.StepUntil([&]() { return types->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
    kit.Step();
    FUIElement* box = types->GetCanvasPanel()->FindChild(FName("MP21Button"));
    ASSERT_NE(box, nullptr);
    const FRect r = box->GetRect();
    kit.changes.clear();
    kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    kit.Step(2);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step();
    ASSERT_FALSE(kit.changes.empty());
    EXPECT_EQ(kit.changes.front(), (ScreenKit::Change{kGameType, kLevels, 10}));
    ASSERT_TRUE(kit.StepUntil([&]() { return Active() && levels->AreLevelInfosLoaded(); }, 240));
    EXPECT_EQ(levels->GetGameType(), 2);
    ASSERT_TRUE(kit.StepUntil([&]() { return types->GetPaperState() == ZBWiiUIContextMPGameType::PAPER_OPEN; }, 120));

    kit.changes.clear();
    Click(4);
    ASSERT_EQ(levels->GetNextScreen(), Screen::kStartLevel);
    ASSERT_TRUE(kit.StepUntil([&]() { return levels->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
    // The box closes; the level waits for it.
    EXPECT_EQ(types->GetPaperState(), ZBWiiUIContextMPGameType::PAPER_CLOSING);
    int waited = 0;
    while (types->GetPaperState() != ZBWiiUIContextMPGameType::PAPER_NONE && waited < 120) {
        EXPECT_EQ(curtain->GetLoadLevelInfo(), nullptr);
        EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
        kit.Step();
        waited++;
    }
    EXPECT_GT(waited, 5);
    ASSERT_TRUE(kit.StepUntil([&]() { return curtain->GetLoadLevelInfo() != nullptr; }, 30));
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    EXPECT_STREQ(static_cast<const wchar_t*>(curtain->GetLoadLevelInfo()->Path), L"Levels/mp/21/04.zbl");
    EXPECT_EQ(curtain->GetLoadLevelInfo()->LastContextId, kGameType);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->Group, 21);
    ZBWiiLevelSlotInfo* info = kit.game->GetCurrentLevelSlotInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->category, 21);
    EXPECT_EQ(info->levelIndex, 4);
    EXPECT_EQ(info->chapterIndex, 2);
    // The game type was reset, without an intro of its boxes.
    EXPECT_EQ(types->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kLevels, kCurtain, -1}}));
}

TEST_F(MPLevelSelectTest, AnArgumentOfNoGameTypeClosesTheScreenAtOnce) {
    for (int code : {-1, 2, 12, 21}) {
        SCOPED_TRACE(code);
        kit.changes.clear();
        const int before = kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMPLevelSelect");
        kit.Show(kLevels, code, kGameType);
        kit.Step(2);
        EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
        EXPECT_EQ(levels->GetGameType(), -1);
        EXPECT_EQ(levels->GetCanvasPanel(), nullptr);
        EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMPLevelSelect"), before + 1);
        ASSERT_FALSE(kit.changes.empty());
        EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kLevels, 0, 0}));
    }
    // A good code afterwards shows its game type.
    Open(1);
    EXPECT_EQ(levels->GetGameType(), 1);
}

// The panels by the UI camera's aspect, chosen once for the five game
// types: exactly 16:9 takes the "169" twins, another aspect the 4:3 ones.
TEST(MPLevelSelectLayoutTest, TheWideTwinsOnlyForAnExactSixteenByNine) {
    for (const float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
        SCOPED_TRACE(aspect);
        const bool wide = aspect == 16.0f / 9.0f;
        ScreenKit kit{kDisc};
        kit.game->GetUICamera()->SetAspect(aspect);
        auto* levels = dynamic_cast<Screen*>(kit.Make(kLevels));
        ASSERT_NE(levels, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return levels->IsJobDone() != 0; }, 120));
        EXPECT_TRUE(levels->IsBuilt());
        for (int code : {0, 1, 10, 11, 20}) {
            FCanvasPanel* panel = levels->GetBoxPanel(code / 10, code % 10);
            ASSERT_NE(panel, nullptr);
            char prefix[16];
            Screen::StaticPrefix(Screen::StaticGameTypeOfCode(code), prefix, sizeof(prefix));
            EXPECT_EQ(std::string(static_cast<const char*>(panel->GetName())),
                      std::string(prefix) + (wide ? "169" : "") + "CanvasPanel");
        }
    }
}

}  // namespace zbwiiuicontextmplevelselecttest
