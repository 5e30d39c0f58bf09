// The single-player level choice through the screens' kit on the built
// storages: the five papers built, a chapter's ten slot infos with their
// names from "Intro" (a missing level file leaving its level unchoosable),
// the overlays and buttons from a scratch profile (and from none), a lock
// opened while the screen is shown, the intro, the pulse and the tool tip,
// back, a click through the waits to the curtain's record, and the
// chapter taken for -1 after a chapter's level and after a multiplayer
// one. The wall, the scroll, the tool tips and the professor are doubles;
// the curtain is one that only keeps its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextspchapterselect.h"
#include "game/ui/zbwiiuicontextsplevelselect.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextsplevelselecttest {

using Screen = ZBWiiUIContextSPLevelSelect;
constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kChapters = 17;
constexpr uint32_t kLevels = 18;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;
constexpr uint32_t kProfessor = 69;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uichapterlevelselect.ovs", "UI/uisounds.ovs"};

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

std::string Narrow(const FText* text) {
    if (!text) return "<null>";
    std::string out;
    for (const wchar_t* c = static_cast<const wchar_t*>(*text); c && *c; c++) out += char(*c);
    return out;
}

// The level's name as its source holds it (no character beyond ASCII in our names).
std::string SourceName(int chapter, int level) {
    const std::string path = std::string(ORVIX_SOURCE_DIR) + "/content/levels/sp/c" + std::to_string(chapter + 1) +
                             "/0" + std::to_string(level) + ".json";
    std::ifstream in(path);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t key = json.find("\"name\": \"");
    if (key == std::string::npos) return "<no name in " + path + ">";
    const size_t start = key + 9;
    return json.substr(start, json.find('"', start) - start);
}

class LevelSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        ClearLocks();
        kit.game->GetMainViewport()->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        wall = kit.MakeDouble<RecordingScreen>(kWall);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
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
    // The chapter's ten level files on the kit's disc, but the one left out.
    void PutLevels(int chapter, int leaveOut = -1) {
        for (int l = 0; l < Screen::kLevels; l++) {
            const std::string relative = "sp/c" + std::to_string(chapter + 1) + "/0" + std::to_string(l) + ".zbl";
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
    void ClearLocks() { profile->EditData().LockedSingleLevels.clear(); }
    void Lock(int chapter, int level, int32_t points = 1000000) {
        ZBWiiProfile::LockedLevel entry;
        entry.Chapter = uint8_t(chapter);
        entry.Level = uint8_t(level);
        entry.Points = points;
        profile->EditData().LockedSingleLevels.push_back(entry);
    }
    // Pack 0 with the chapter's levels, the listed ones solved.
    void Solve(int chapter, std::vector<int> solved) {
        auto& packs = profile->EditData().Packs;
        if (packs.empty()) packs.resize(1);
        auto& chapters = packs[0].Chapters;
        if (int(chapters.size()) <= chapter) chapters.resize(size_t(chapter + 1));
        chapters[size_t(chapter)].Levels.resize(Screen::kLevels);
        for (int l : solved) chapters[size_t(chapter)].Levels[size_t(l)].Flags |= 0x2;
    }
    // Opened from the chapter selection; steps until active.
    void Open(int chapter) {
        PutLevels(chapter);
        kit.Show(kLevels, chapter, kChapters);
        ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    }
    bool Active() const { return levels->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    FUIElement* Button(int level) {
        char name[32];
        Screen::StaticMenuName(levels->GetChapter(), level, name, sizeof(name));
        return levels->GetCanvasPanel()->FindChild(FName((std::string(name) + "Button").c_str()));
    }
    // The panel is laid out in the tick after it was attached.
    void PointAt(int level) {
        kit.Step();
        const FRect r = Button(level)->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
    }
    void Click(int level) {
        PointAt(level);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    FModelInstance::Part* Overlay(int level) {
        char name[32];
        const int c = levels->GetChapter();
        Screen::StaticOverlayPart(c, level, name, sizeof(name));
        const int index = levels->GetPaperModel(c)->FindPart(0, FName(name));
        return index >= 0 ? levels->GetPaperInstance(c)->GetPart(0, index) : nullptr;
    }
    // What a level shows: "-" nothing, "L" the locked overlay, "C" the completed one.
    std::string Shown(int level) {
        FModelInstance::Part* part = Overlay(level);
        if (!part) return "?";
        if (!(part->GetPartFlags() & FModel::PART_VISIBLE)) return "-";
        if (part->GetShader() == levels->GetLockedOverlay()) return "L";
        if (part->GetShader() == levels->GetCompletedOverlay()) return "C";
        return "other";
    }
    std::string AllShown() {
        std::string out;
        for (int l = 0; l < Screen::kLevels; l++) out += Shown(l);
        return out;
    }
    // Each level's button: "e" enabled with a menu button, "d" disabled without.
    std::string Buttons() {
        std::string out;
        for (int l = 0; l < Screen::kLevels; l++) {
            const bool enabled = (Button(l)->State & FUIElement::STATE_ENABLED) != 0;
            const bool menu = levels->FindMenuButton(l) >= 0;
            out += enabled && menu ? "e" : (!enabled && !menu ? "d" : "?");
        }
        return out;
    }
    // The game's last level as a level load of the group records it.
    void LoadLevelOfGroup(int32_t group) {
        PutLevels(0);
        ZBWiiGame::LoadLevelInfo record;
        record.Path = L"Levels/sp/c1/03.zbl";
        record.Group = group;
        record.Level = 3;
        record.ModeId = 0;
        kit.game->LoadLevel(&record);
        kit.Step(30);
        ASSERT_EQ(kit.game->GetLastLevelGroup(), group);
    }

    ScreenKit kit{kDisc};
    ZBWiiProfile* profile = nullptr;
    RecordingScreen* wall = nullptr;
    RecordingScreen* scroll = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingProfessor* professor = nullptr;
    CurtainDouble* curtain = nullptr;
    Screen* levels = nullptr;
};

TEST(LevelSelectNames, EachLevelHasItsMenuButtonFileTextsOverlayAndTutorial) {
    const struct {
        int chapter, level;
        const char* menu;
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* desc;
        const char* overlay;
        uint32_t tutorial;
    } kCases[] = {
        {0, 0, "C01L01", L"Levels/sp/c1/00.zbl", L"SPLevelName01Text", L"SPLevelDesc01Text", "PaperO11", 1},
        {0, 1, "C01L02", L"Levels/sp/c1/01.zbl", L"SPLevelName02Text", L"SPLevelDesc02Text", "PaperO12", 2},
        {0, 2, "C01L03", L"Levels/sp/c1/02.zbl", L"SPLevelName03Text", L"SPLevelDesc03Text", "PaperO13", 3},
        {0, 3, "C01L04", L"Levels/sp/c1/03.zbl", L"SPLevelName04Text", L"SPLevelDesc04Text", "PaperO14", 0},
        {0, 9, "C01L10", L"Levels/sp/c1/09.zbl", L"SPLevelName10Text", L"SPLevelDesc10Text", "PaperO20", 0},
        {1, 0, "C02L01", L"Levels/sp/c2/00.zbl", L"SPLevelName11Text", L"SPLevelDesc11Text", "PaperO21", 0},
        {2, 4, "C03L05", L"Levels/sp/c3/04.zbl", L"SPLevelName25Text", L"SPLevelDesc25Text", "PaperO35", 0},
        {4, 9, "C05L10", L"Levels/sp/c5/09.zbl", L"SPLevelName50Text", L"SPLevelDesc50Text", "PaperO60", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.menu));
        char text[64];
        wchar_t wide[256];
        Screen::StaticMenuName(c.chapter, c.level, text, sizeof(text));
        EXPECT_STREQ(text, c.menu);
        Screen::StaticLevelPath(c.chapter, c.level, wide, 256);
        EXPECT_STREQ(wide, c.path);
        Screen::StaticNameKey(c.chapter, c.level, wide, 256);
        EXPECT_STREQ(wide, c.name);
        Screen::StaticDescKey(c.chapter, c.level, wide, 256);
        EXPECT_STREQ(wide, c.desc);
        Screen::StaticOverlayPart(c.chapter, c.level, text, sizeof(text));
        EXPECT_STREQ(text, c.overlay);
        EXPECT_EQ(Screen::StaticTutorialOf(c.chapter, c.level), c.tutorial);
    }
    // The pulse: 1 at rest, 1.1 at its top, the same a turn of 2 pi later.
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(3.14159265f / 20.0f), 1.1f);
    EXPECT_NEAR(Screen::StaticPulseScale(100.0f), 1.0f + std::fabs(0.1f * std::sin(1000.0f)), 1e-4f);
}

TEST_F(LevelSelectTest, ReadsTheChaptersLevelsWithTheirNamesAndLeavesAMissingOneUnchoosable) {
    for (int c = 0; c < Screen::kChapters; c++) {
        SCOPED_TRACE(c);
        ASSERT_NE(levels->GetPaperInstance(c), nullptr);
        FSkeleton* skeleton = levels->GetPaperInstance(c)->GetSkeleton();
        // The paper is posed by its own skeleton; every clip poses it.
        EXPECT_NE(skeleton, levels->GetPaperModel(c)->GetSkeleton());
        for (int clip = 0; clip < Screen::CLIP_COUNT; clip++) {
            ASSERT_NE(levels->GetClip(c, Screen::CLIP(clip)), nullptr);
            EXPECT_EQ(levels->GetClip(c, Screen::CLIP(clip))->GetSkeleton(), skeleton);
        }
        EXPECT_EQ(levels->GetIntroClip(c), levels->GetClip(c, Screen::CLIP_OPEN));
        FCanvasPanel* panel = levels->GetChapterPanel(c);
        for (int l = 0; l < Screen::kLevels; l++) {
            char name[32];
            Screen::StaticMenuName(c, l, name, sizeof(name));
            FUIElement* button = panel->FindChild(FName((std::string(name) + "Button").c_str()));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(ZBWiiUIElementData::StaticOf(button)->GetUIElementIndex(), l);
            EXPECT_GE(skeleton->FindBone(FName((std::string(name) + "Bone").c_str())), 0) << name;
        }
    }
    // The third chapter without its sixth level's file.
    PutLevels(2, 5);
    kit.Show(kLevels, 2, kChapters);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    EXPECT_EQ(levels->GetChapter(), 2);
    EXPECT_EQ(levels->GetCanvasPanel(), levels->GetChapterPanel(2));
    for (int l = 0; l < Screen::kLevels; l++) {
        SCOPED_TRACE(l);
        ZBWiiLevelSlotInfo* info = levels->GetLevelSlotInfo(l);
        if (l == 5) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(Narrow(info->GetLevelName()), SourceName(2, l));
        EXPECT_NE(Narrow(info->GetLevelDesc()), "<MISSING>");
    }
    // Pointing at a level names it; at the one without a file, nothing.
    PointAt(1);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(Narrow(tips->headings[0]), SourceName(2, 1));
    EXPECT_EQ(tips->texts[0], nullptr);
    PointAt(5);
    EXPECT_EQ(tips->shown[0], 0);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step(3);
    EXPECT_TRUE(Active());
    EXPECT_EQ(levels->GetNextScreen(), 0);
    EXPECT_EQ(levels->GetChosenLevel(), -1);
}

TEST_F(LevelSelectTest, OverlaysAndButtonsFollowTheProfileAndALockOpensWhileShown) {
    // Locked 2 and 3 (3 also solved), solved 0 and 6; a lock of another chapter.
    Lock(1, 2);
    Lock(1, 3);
    Lock(1, 8, 40);
    Lock(2, 4);
    Solve(1, {0, 3, 6});
    Open(1);
    EXPECT_EQ(AllShown(), "C-LC--C-L-");
    EXPECT_EQ(Buttons(), "eedde" "eeede");
    EXPECT_EQ(levels->GetMenuButtonCount(), 7);
    // A locked level takes no click.
    Click(2);
    kit.Step(3);
    EXPECT_TRUE(Active());

    // The total score reaches level 8's threshold: the menu mode's refresh opens it.
    Solve(1, {});
    profile->EditData().Packs[0].Chapters[1].Levels[0].Score = 50;
    ASSERT_GE(profile->GetTotalScore(), 40);
    profile->CheckUnlock();
    levels->UpdateUI();
    EXPECT_EQ(AllShown(), "C-LC--C---");
    EXPECT_EQ(Buttons(), "eedde" "eeeee");
    EXPECT_GE(levels->FindMenuButton(8), 0);

    // A pack 0 shorter than the chapter shows nothing solved; no profile
    // shows nothing at all.
    profile->EditData().Packs[0].Chapters.resize(1);
    levels->UpdateUI();
    EXPECT_EQ(AllShown(), "--LL------");
    kit.game->SetActiveProfile(-1);
    levels->UpdateUI();
    EXPECT_EQ(AllShown(), "----------");
    EXPECT_EQ(Buttons(), "eeeeeeeeee");

    // Outside closed and active the refresh does nothing.
    kit.game->SetActiveProfile(0);
    levels->SetState(ZBWiiUIContext::DISPLAY_OUTRO);
    levels->UpdateUI();
    EXPECT_EQ(AllShown(), "----------");
}

TEST_F(LevelSelectTest, TheIntroWaitsForTheScrollThenAHoveredLevelPulsesAndBackCloses) {
    PutLevels(0);
    scroll->SetState(ZBWiiUIContext::DISPLAY_INTRO);
    kit.Show(kLevels, 0, kChapters);
    // The professor walks in; the paper is posed by its open clip.
    EXPECT_EQ(professor->state, 5);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    EXPECT_EQ(kit.States(kLevels), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(tips->hints, 3u);
    EXPECT_EQ(levels->GetCanvasPanel()->GetContext(), levels);

    PointAt(3);
    const int at = levels->FindMenuButton(3);
    ASSERT_GE(at, 0);
    EXPECT_EQ(levels->GetMenuButton(at).State, 3);
    FBone* bone = levels->FindPaperBone(0, levels->GetMenuButton(at).BoneName);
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
    EXPECT_LE(high, 1.1f + 1e-6f);
    kit.Point(0, 5.0f, 5.0f);
    kit.Step(3);
    EXPECT_EQ(levels->GetMenuButton(at).State, 0);
    EXPECT_EQ(tips->shown[0], 0);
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
    const std::vector<uint32_t>& states = kit.States(kLevels);
    EXPECT_EQ(std::vector<uint32_t>(states.end() - 3, states.end()), (std::vector<uint32_t>{2, 4, 0}));
    // The wall and the scroll stay; the next intro opens the paper again.
    EXPECT_EQ(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(levels->GetIntroClip(0), levels->GetClip(0, Screen::CLIP_OPEN));
}

TEST_F(LevelSelectTest, AClickWaitsForTheMenusToLeaveThenHandsTheLevelToTheCurtain) {
    auto* chapters = dynamic_cast<ZBWiiUIContextSPChapterSelect*>(kit.Make(kChapters));
    ASSERT_NE(chapters, nullptr);
    chapters->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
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
    EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));

    kit.game->RaiseDoneFlags(ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    kit.Step();
    EXPECT_EQ(levels->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    const ZBWiiGame::LoadLevelInfo* record = curtain->GetLoadLevelInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(record->Path), L"Levels/sp/c1/00.zbl");
    EXPECT_EQ(record->Group, 0);
    EXPECT_EQ(record->Level, 0);
    EXPECT_EQ(record->PlayerCount, -1);
    EXPECT_EQ(record->HelpClass, nullptr);
    EXPECT_EQ(record->ModeId, 4u);
    EXPECT_EQ(record->LastContextId, 0u);
    EXPECT_EQ(record->Tutorial, 1u);
    EXPECT_EQ(kit.game->GetCurrentLevelSlotInfo(), info);
    EXPECT_EQ(info->category, 0);
    EXPECT_EQ(info->levelIndex, 0);
    EXPECT_EQ(info->chapterIndex, 0);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kLevels, kCurtain, -1}}));
    // The chapter selection is closed, so the menus' leaving keeps it.
    EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    // The professor lies over the screens (the curtain comes over him).
    FUIContext* last = nullptr;
    for (auto it = kit.game->GetWindow()->GetContexts().Begin(); it.IsValid(); ++it) {
        if (*it != static_cast<FUIContext*>(curtain)) last = *it;
    }
    EXPECT_EQ(last, static_cast<FUIContext*>(professor));
    for (int c = 0; c < Screen::kChapters; c++) {
        EXPECT_EQ(levels->GetIntroClip(c), levels->GetClip(c, Screen::CLIP_INTRO2)) << c;
    }
}

TEST_F(LevelSelectTest, MinusOneTakesTheLastLevelsChapterAndAnyOtherGroupAsTheFirst) {
    LoadLevelOfGroup(2);
    levels->InitParameter(-1);
    EXPECT_EQ(levels->GetChapter(), 2);
    LoadLevelOfGroup(41);
    const int before = kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextSPLevelSelect");
    levels->InitParameter(-1);
    EXPECT_EQ(levels->GetChapter(), 0);
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextSPLevelSelect"), before + 1);
    // Shown, the first chapter's paper comes in.
    kit.Show(kLevels, -1, kChapters);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    EXPECT_EQ(levels->GetCanvasPanel(), levels->GetChapterPanel(0));
    ASSERT_NE(levels->GetLevelSlotInfo(3), nullptr);
    EXPECT_EQ(Narrow(levels->GetLevelSlotInfo(3)->GetLevelName()), SourceName(0, 3));
}

// The panels by the UI camera's aspect, chosen once for the five chapters:
// exactly 16:9 takes the "169" twins, another aspect the 4:3 ones; each
// panel holds its ten level buttons.
TEST(LevelSelectLayoutTest, TheWideTwinsOnlyForAnExactSixteenByNine) {
    for (const float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
        SCOPED_TRACE(aspect);
        const bool wide = aspect == 16.0f / 9.0f;
        ScreenKit kit{kDisc};
        kit.game->GetUICamera()->SetAspect(aspect);
        auto* levels = dynamic_cast<Screen*>(kit.Make(kLevels));
        ASSERT_NE(levels, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return levels->IsJobDone() != 0; }, 120));
        EXPECT_TRUE(levels->IsBuilt());
        for (int c = 0; c < Screen::kChapters; c++) {
            FCanvasPanel* panel = levels->GetChapterPanel(c);
            ASSERT_NE(panel, nullptr);
            const std::string name = "C0" + std::to_string(c + 1) + (wide ? "LevelSelect169" : "LevelSelect") +
                                     "CanvasPanel";
            EXPECT_EQ(std::string(static_cast<const char*>(panel->GetName())), name);
            int buttons = 0;
            for (int i = 0; i < panel->GetChildCount(); i++) {
                buttons += ZBWiiUIElementData::StaticOf(panel->GetChild(i)) != nullptr;
            }
            EXPECT_EQ(buttons, Screen::kLevels) << name;
        }
    }
}

}  // namespace zbwiiuicontextsplevelselecttest
