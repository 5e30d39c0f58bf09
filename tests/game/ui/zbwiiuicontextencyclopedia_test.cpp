// The encyclopedia through the screens' kit on the built "UI" and
// "PartsSpriteSet": the pages of catalogues of several sizes (the game's
// own and doubles), turned by the arrows and by the cross pad with the
// wrap at both ends, the page kept between visits, the icons' tab order,
// tool tips and growth, back to the scroll and the pause menu, a chosen
// part's demonstration level, part help and remote model, the layout by
// aspect, a page as drawn, and a layout that lacks an element. The screens
// it opens and the tool tips are doubles.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/camera.h"
#include "engine/input/eventmanager.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/parts/zbwiiremote.h"
#include "game/ui/zbwiiuicontextencyclopedia.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/storagebuilder.h"
#include "tools/zblevelfile.h"

namespace zbwiiuicontextencyclopediatest {

constexpr uint32_t kScroll = 5;
constexpr uint32_t kPause = 11;
constexpr uint32_t kEncyclopedia = 53;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kPartHelp = 60;

using Encyclopedia = ZBWiiUIContextEncyclopedia;

// A catalogue of its own: the entries the encyclopedia lists in place of
// the game's catalogue.
struct Entry {
    FClass* Class;
    ZBWiiPartDescription* Description;  // counted
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

class CatalogueEncyclopedia : public Encyclopedia {
protected:
    int32_t GetEntryCount() const override { return int32_t(Entries().size()); }
    FClass* GetEntryClass(int32_t position) const override {
        return position >= 0 && position < GetEntryCount() ? Entries()[size_t(position)].Class : nullptr;
    }
    const ZBWiiPartDescription* GetEntryDescription(int32_t position) const override {
        return position >= 0 && position < GetEntryCount() ? Entries()[size_t(position)].Description : nullptr;
    }
};

FText* NewText(const std::wstring& value) {
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    static_cast<FString&>(*text) = value.c_str();
    return text;
}

// The text a control shows ("" for none).
std::wstring Shown(FContentControl* control) {
    FObject* content = control ? control->Content : nullptr;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return L"";
    const wchar_t* text = static_cast<const FString&>(*static_cast<FText*>(content));
    return text ? text : L"";
}

// The cell index of the button's sprite brush; -2 without one.
int32_t CellOf(FButton* button) {
    FObject* brush = button ? button->BackgroundBrush : nullptr;
    if (!brush || !brush->IsKindOf(FSpriteBrush::StaticGetClass())) return -2;
    return static_cast<FSpriteBrush*>(brush)->CellIndex;
}

int32_t ValueOf(FUIElement* element) {
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element);
    return data ? data->m_Value : -1;
}

// The kit with the screens the encyclopedia opens and the tool tips as
// doubles, and the encyclopedia the game makes with its screens: its own,
// over the game's catalogue, or one over a catalogue of its own (entries
// given). The start-up steps have all run, so nothing initialises the
// screens again.
class World {
public:
    // entries >= 0: entry i of the catalogue is named "Part <i>", with the
    // icon "Arm<i mod 25>" and a class of the game's catalogue.
    explicit World(int entries = -1, const std::vector<std::string>& disc = {}) : kit(disc) {
        if (entries < 0) return;
        const ZBWiiPartsInfo* catalogue = kit.game->GetPartsInfo();
        for (int i = 0; i < entries; i++) {
            auto* description = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiPartDescription();
            description->PartName = NewText(L"Part " + std::to_wstring(i));
            ZBWiiPartDescription::Icon icon;
            icon.IconName = FName("Arm");
            icon.Value = i % 25;
            description->PartIcon.PushBack(icon);
            Entries().push_back({catalogue->GetClass(i % catalogue->GetPartDescriptionCount()), description});
        }
        RegisterScreenDouble<CatalogueEncyclopedia>(ZBWiiGame::StaticScreenClassName(kEncyclopedia));
    }
    ~World() {
        for (Entry& entry : Entries()) FtSafeRelease(entry.Description);
        Entries().clear();
    }
    // Signs the first remote in, runs the start-up steps, makes the doubles
    // and waits for the encyclopedia's loading.
    ::testing::AssertionResult Start() {
        if (!kit.SignIn(1)) return ::testing::AssertionFailure() << "no remote";
        if (!kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 600)) {
            return ::testing::AssertionFailure() << "the start-up steps did not end";
        }
        kit.MakeDouble<RecordingScreen>(kScroll);
        pause = kit.MakeDouble<RecordingScreen>(kPause);
        help = kit.MakeDouble<RecordingScreen>(kPartHelp);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        screen = dynamic_cast<Encyclopedia*>(kit.Make(kEncyclopedia));
        if (!screen) return ::testing::AssertionFailure() << "no encyclopedia";
        if (!kit.StepUntil([&]() { return screen->IsJobDone() != 0; }, 120)) {
            return ::testing::AssertionFailure() << "not loaded";
        }
        kit.Step(2);
        return ::testing::AssertionSuccess();
    }
    // Start, and the encyclopedia built.
    ::testing::AssertionResult StartBuilt() {
        ::testing::AssertionResult started = Start();
        if (!started) return started;
        if (!screen->IsBuilt() || screen->GetRowCount() != Encyclopedia::kRowCount) {
            return ::testing::AssertionFailure() << "not built";
        }
        return ::testing::AssertionSuccess();
    }
    // From the pause menu, as it opens the screen; the screen active.
    ::testing::AssertionResult Open() {
        kit.Show(kEncyclopedia, 0, kPause);
        const bool shown = kit.StepUntil([&]() { return screen->GetState() == Encyclopedia::DISPLAY_SHOWN; }, 60);
        kit.changes.clear();
        return shown ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not shown";
    }
    void PointAt(FUIElement* element) {
        const FRect r = element->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
    }
    void Click(FUIElement* element) {
        PointAt(element);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(3);
    }
    // "Steer" with the direction, as the cross pad raises it.
    void Steer(int32_t direction) {
        FInputMap::EventArgs args = {};
        args.Name = FName("IMCSteer");
        args.User = kit.User(0);
        args.IntValue = direction;
        kit.game->GetEventManager()->InputMapEvent(nullptr, &args);
    }
    FUIElement* Box() { return screen->GetCanvasPanel()->FindChild(FName("EncyclopediaBoxCanvasPanel")); }
    FButton* Arrow(const char* name) { return dynamic_cast<FButton*>(Box()->FindChild(FName(name))); }
    FButton* BackButton() {
        return dynamic_cast<FButton*>(Box()->FindChild(FName("MBCancelCanvasPanel"))->GetChild(0));
    }
    std::wstring Label() { return Shown(screen->GetPageNumberLabel()); }
    int FilledRows() {
        int filled = 0;
        for (int r = 0; r < screen->GetRowCount(); r++) filled += ValueOf(screen->GetRow(r).Icon) != 0;
        return filled;
    }

    ScreenKit kit;
    RecordingScreen* pause = nullptr;
    RecordingScreen* help = nullptr;
    RecordingToolTips* tips = nullptr;
    Encyclopedia* screen = nullptr;

};

// The game's own encyclopedia.
class EncyclopediaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.StartBuilt()); }
    World w;
};

// An encyclopedia over a catalogue of 118 entries of its own.
class Encyclopedia118Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.StartBuilt()); }
    World w{118};
};

// Over a catalogue of 12 entries: three pages.
class Encyclopedia12Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.StartBuilt()); }
    World w{12};
};

TEST(EncyclopediaPagesTest, FiveEntriesToAPageAndAtLeastOnePage) {
    const struct {
        int32_t entries, pages;
    } cases[] = {{0, 1}, {1, 1}, {5, 1}, {6, 2}, {115, 23}, {118, 24}, {120, 24}, {121, 25}};
    for (const auto& c : cases) EXPECT_EQ(Encyclopedia::StaticPageCount(c.entries), c.pages) << c.entries;
}

// A catalogue of 118 entries has 24 pages; backwards from the first page is
// the last, "24/24", with entries 116 to 118 in its first three rows and two
// empty rows; forwards from there is the first again.
TEST_F(Encyclopedia118Test, TwentyFourPagesAndTheLastHoldsThreeParts) {
    EXPECT_EQ(w.screen->GetPageCount(), 24);
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Label(), L"1/24");
    w.Click(w.Arrow("PageDownButton"));
    EXPECT_EQ(w.screen->GetPage(), 23);
    EXPECT_EQ(w.Label(), L"24/24");
    const int32_t expected[5] = {116, 117, 118, 0, 0};
    for (int r = 0; r < 5; r++) {
        EXPECT_EQ(ValueOf(w.screen->GetRow(r).Icon), expected[r]) << r;
        EXPECT_EQ(ValueOf(w.screen->GetRow(r).Name), expected[r]) << r;
    }
    w.Click(w.Arrow("PageUpButton"));
    EXPECT_EQ(w.Label(), L"1/24");
    EXPECT_EQ(ValueOf(w.screen->GetRow(0).Icon), 1);
}

// Catalogues of other sizes: a count that is a multiple of five ends on a
// full page, with no empty page after it. Each row shows its entry's name
// and the cell of its first icon; an empty row neither.
TEST(EncyclopediaCataloguesTest, TheLastPageOfCataloguesOfSeveralSizes) {
    const struct {
        int entries;
        const wchar_t* last;
        int filled;
    } cases[] = {{115, L"23/23", 5}, {118, L"24/24", 3}, {120, L"24/24", 5}, {3, L"1/1", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        World w(c.entries);
        ASSERT_TRUE(w.StartBuilt());
        ASSERT_TRUE(w.Open());
        w.Steer(Encyclopedia::kSteerBackwards);
        EXPECT_EQ(w.Label(), c.last);
        EXPECT_EQ(w.FilledRows(), c.filled);
        const int first = 5 * w.screen->GetPage();
        for (int r = 0; r < 5; r++) {
            const Encyclopedia::Row& row = w.screen->GetRow(r);
            const bool filled = r < c.filled;
            EXPECT_EQ(Shown(row.Name), filled ? L"Part " + std::to_wstring(first + r) : L"") << r;
            const std::string cell = "Arm" + std::to_string((first + r) % 25);
            const int32_t index = w.screen->GetPartsSpriteSet()->FindCell(FName(cell.c_str()));
            EXPECT_EQ(CellOf(row.Icon), filled ? index : -2) << r;
            if (filled) {
                EXPECT_GE(index, 0) << cell;
            }
        }
        w.Steer(Encyclopedia::kSteerForwards);
        EXPECT_EQ(w.screen->GetPage(), 0);
    }
}

// The pages turn with the arrows and with the cross pad alike, wrapping at
// both ends; the cross pad's other directions turn nothing.
TEST_F(Encyclopedia12Test, ArrowsAndTheCrossPadTurnThePagesRoundBothEnds) {
    ASSERT_TRUE(w.Open());
    const struct {
        const char* how;
        int32_t page;
    } steps[] = {{"down", 2}, {"down", 1}, {"up", 2}, {"up", 0}, {"right", 1}, {"right", 2},
                 {"right", 0}, {"left", 2}, {"pad up", 2}, {"pad down", 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        const std::string how = step.how;
        if (how == "down" || how == "up") {
            w.Click(w.Arrow(how == "down" ? "PageDownButton" : "PageUpButton"));
        } else {
            const uint32_t button = how == "right" ? KPAD_BUTTON_RIGHT
                                    : how == "left" ? KPAD_BUTTON_LEFT
                                    : how == "pad up" ? KPAD_BUTTON_UP
                                                      : KPAD_BUTTON_DOWN;
            w.kit.Press(0, button);
            w.kit.Step(3);
        }
        EXPECT_EQ(w.screen->GetPage(), step.page);
        EXPECT_EQ(w.Label(), std::to_wstring(step.page + 1) + L"/3");
    }
    EXPECT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_SHOWN);
}

// The cross pad is bound from the intro on (state 1 turns pages) until the
// outro (from state 2 on nothing turns).
TEST_F(Encyclopedia12Test, TheCrossPadTurnsFromTheIntroUntilTheOutro) {
    w.kit.Show(kEncyclopedia, 0, kPause);
    ASSERT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_INTRO);
    w.Steer(Encyclopedia::kSteerForwards);
    EXPECT_EQ(w.screen->GetPage(), 1);
    w.kit.Step(2);
    ASSERT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_SHOWN);
    w.screen->PlayOutro();
    w.Steer(Encyclopedia::kSteerForwards);
    w.Steer(Encyclopedia::kSteerBackwards);
    EXPECT_EQ(w.screen->GetPage(), 1);
}

// Leaving on page 7 and coming back shows page 7 again.
TEST_F(Encyclopedia118Test, TheNextVisitShowsThePageOfTheLast) {
    ASSERT_TRUE(w.Open());
    for (int i = 0; i < 6; i++) w.Steer(Encyclopedia::kSteerForwards);
    ASSERT_EQ(w.Label(), L"7/24");
    w.kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(w.kit.StepUntil([&]() { return w.screen->GetState() == Encyclopedia::DISPLAY_HIDDEN; }, 10));
    w.kit.Step(3);
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.screen->GetPage(), 6);
    EXPECT_EQ(w.Label(), L"7/24");
    EXPECT_EQ(ValueOf(w.screen->GetRow(0).Icon), 31);
}

// The icons take the tab order of their entries, 5p + 1 to 5p + 5.
TEST_F(Encyclopedia118Test, TheIconsCarryTheTabOrderOfTheirEntries) {
    ASSERT_TRUE(w.Open());
    for (int32_t page : {0, 3, 23}) {
        SCOPED_TRACE(page);
        w.screen->SetPage(page);
        const int filled = page == 23 ? 3 : 5;
        for (int r = 0; r < filled; r++) EXPECT_EQ(w.screen->GetRow(r).Icon->TabIndex, 5 * page + r + 1) << r;
    }
}

// The arrows and the back button show their tool tips and grow; a row shows
// none, its icon grows, its name never does.
TEST_F(EncyclopediaTest, ToolTipsOnlyOnTheArrowsAndBackAndNamesNeverGrow) {
    ASSERT_TRUE(w.Open());
    for (FButton* button : {w.Arrow("PageUpButton"), w.Arrow("PageDownButton"), w.BackButton()}) {
        SCOPED_TRACE(static_cast<const char*>(button->GetName()));
        w.PointAt(button);
        w.kit.Step(10);
        EXPECT_EQ(w.tips->shown[0], 1);
        EXPECT_NE(w.tips->texts[0], nullptr);
        EXPECT_EQ(w.tips->texts[0], button->ToolTipText);
        EXPECT_EQ(w.tips->headings[0], button->ToolTipHead);
        EXPECT_GT(button->RenderTransform.m[0][0], 1.01f);
        w.kit.Point(0, 4.0f, 4.0f);
        w.kit.Step(2);
        EXPECT_EQ(w.tips->shown[0], 0);
    }
    const Encyclopedia::Row& row = w.screen->GetRow(1);
    w.PointAt(row.Name);
    w.kit.Step(10);
    EXPECT_EQ(w.tips->shown[0], 0);
    EXPECT_EQ(std::memcmp(&row.Name->RenderTransform, &FMatrix4::IDENTITY, sizeof(FMatrix4)), 0);
    w.PointAt(row.Icon);
    w.kit.Step(10);
    EXPECT_EQ(w.tips->shown[0], 0);
    EXPECT_GT(row.Icon->RenderTransform.m[0][0], 1.01f);
}

// Back, by the back input or the back button, shows the scroll and then the
// pause menu; while the game has no pause menu back does nothing.
TEST_F(EncyclopediaTest, BackShowsTheScrollThenThePauseMenuAndWithoutOneNothing) {
    const std::vector<ScreenKit::Change> back = {{0, kScroll, 0}, {kEncyclopedia, kPause, 0}};
    for (const char* how : {"input", "button"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(w.Open());
        if (std::string(how) == "input") {
            w.kit.Press(0, KPAD_BUTTON_B);
            w.kit.Step(3);
        } else {
            w.Click(w.BackButton());
        }
        ASSERT_TRUE(w.kit.StepUntil([&]() { return w.screen->GetState() == Encyclopedia::DISPLAY_HIDDEN; }, 10));
        EXPECT_EQ(w.kit.changes, back);
        EXPECT_TRUE(w.pause->IsInWindow());
        w.kit.Step(3);
    }
    // The pause menu closed and gone from the game.
    w.pause->SetState(Encyclopedia::DISPLAY_HIDDEN);
    w.kit.Step(3);
    ASSERT_FALSE(w.pause->IsInWindow());
    w.kit.game->SetUIContext(kPause, nullptr);
    ASSERT_TRUE(w.Open());
    w.kit.Press(0, KPAD_BUTTON_B);
    w.kit.Step(3);
    w.Click(w.BackButton());
    EXPECT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_SHOWN);
    EXPECT_TRUE(w.kit.changes.empty());
}

// Rows without a part choose nothing, and while the game has no part help a
// part chooses nothing either.
TEST_F(Encyclopedia118Test, AnEmptyRowAndAMissingPartHelpChooseNothing) {
    ASSERT_TRUE(w.Open());
    w.Steer(Encyclopedia::kSteerBackwards);
    w.Click(w.screen->GetRow(4).Name);
    w.Click(w.screen->GetRow(3).Icon);
    EXPECT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_SHOWN);
    w.kit.game->SetUIContext(kPartHelp, nullptr);
    w.Click(w.screen->GetRow(0).Icon);
    EXPECT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_SHOWN);
    EXPECT_TRUE(w.kit.changes.empty());
}

// An empty level, as zblevel makes it, put on the disc at the path.
void PutEmptyLevel(GameHarness& harness, std::string path) {
    ZBLevelFile file;
    std::string error;
    ASSERT_TRUE(file.FromJson(R"({"order": "little", "theme": 7, "parts": []})", error)) << error;
    const std::vector<uint8_t> bytes = file.Write();
    // The disc's names are lower case.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::filesystem::path target = harness.roots.Disc() / path;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A part chosen by its name: its demonstration level loads as the help
// level of its class, the part help opens with 53, the remote model is
// reset and hidden, and the chapter and level loaded last stay as they were.
TEST_F(EncyclopediaTest, AChosenPartLoadsItsDemonstrationAndOpensThePartHelp) {
    w.kit.game->InitFromQueue(0x200);
    ZBWiiRemote* remote = w.kit.game->GetRemoteModel();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(w.kit.StepUntil([&]() { return remote->IsLoaded() != 0; }, 120));
    remote->AddAnimation(FName("WiiRemoteSwingAnimation"));
    remote->SetVisible(1);
    ASSERT_EQ(remote->GetPlayListCount(), 1);

    // The chapter selection's last level: chapter 2, level 6.
    PutEmptyLevel(w.kit.harness, "Levels/sp/c3/06.zbl");
    ZBWiiGame::LoadLevelInfo chapter;
    chapter.Path = L"Levels/sp/c3/06.zbl";
    chapter.Group = 2;
    chapter.Level = 6;
    w.kit.game->LoadLevel(&chapter);
    ASSERT_TRUE(w.kit.StepUntil([&]() { return w.kit.game->IsLevelLoaded() != 0; }, 120));

    const ZBWiiPartsInfo* catalogue = w.kit.game->GetPartsInfo();
    FClass* chosen = catalogue->GetClass(5 * 3 + 2);
    const std::string name = static_cast<const char*>(chosen->GetName());
    const std::string file = "Levels/tm/" + name.substr(5) + ".zbl";
    PutEmptyLevel(w.kit.harness, file);

    ASSERT_TRUE(w.Open());
    for (int i = 0; i < 3; i++) w.Steer(Encyclopedia::kSteerForwards);
    w.Click(w.screen->GetRow(2).Name);
    ASSERT_TRUE(w.kit.StepUntil([&]() { return w.screen->GetState() == Encyclopedia::DISPLAY_HIDDEN; }, 10));
    EXPECT_EQ(w.screen->GetChosenPartClass(), chosen);
    EXPECT_EQ(w.kit.changes, (std::vector<ScreenKit::Change>{{kPause, kPartHelp, int32_t(kEncyclopedia)}}));
    EXPECT_TRUE(w.help->IsInWindow());
    EXPECT_EQ(w.help->GetParameter(), int32_t(kEncyclopedia));
    EXPECT_EQ(w.kit.game->GetHelpClass(), chosen);
    EXPECT_EQ(remote->IsVisible(), 0);
    EXPECT_EQ(remote->GetPlayListCount(), 0);
    ASSERT_TRUE(w.kit.StepUntil([&]() { return w.kit.game->IsHelpLevelLoaded() != 0; }, 120));
    EXPECT_NE(w.kit.game->GetHelpLevel(), nullptr);
    EXPECT_EQ(w.kit.game->GetLastLevelGroup(), 2);
    EXPECT_EQ(w.kit.game->GetLastLevelNumber(), 6);
    EXPECT_EQ(w.kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextEncyclopedia"), 0);
    // The level read is the one at the class's path.
    EXPECT_EQ(w.kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"cannot be opened"), 0);
}

TEST(EncyclopediaLayoutTest, AnAspectAboveFourThirdsTakesTheWideLayout) {
    const struct {
        float aspect;
        bool wide;
    } cases[] = {{4.0f / 3.0f, false}, {1.25f, false}, {1.34f, true}, {16.0f / 10.0f, true}, {16.0f / 9.0f, true}};
    for (const auto& c : cases) EXPECT_EQ(Encyclopedia::StaticIsWideLayout(c.aspect), c.wide) << c.aspect;

    World w(-1, {"UI/ui.ovs", "UI/partsspriteset.ovs"});
    w.kit.game->GetUICamera()->SetAspect(1.5f);
    ASSERT_TRUE(w.StartBuilt());
    ASSERT_EQ(w.kit.game->GetUICamera()->GetAspect(), 1.5f);
    EXPECT_STREQ(static_cast<const char*>(w.screen->GetCanvasPanel()->GetName()), "Encyclopedia169CanvasPanel");
}

// A page as drawn, with the built descriptions: the cream box, the page
// label's strip with its white number, icons and dark names in the rows,
// an empty row left cream.
TEST(EncyclopediaPictureTest, APageShowsItsIconsNamesAndNumber) {
    World w(-1, {"UI/ui.ovs", "UI/partsspriteset.ovs", "Parts/partdesc.ovs"});
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 0, 0), nullptr);
    ZBWiiPartsInfo* catalogue = w.kit.game->GetPartsInfo();
    catalogue->InitResources();
    ASSERT_TRUE(w.StartBuilt());
    const int32_t count = catalogue->GetPartDescriptionCount();
    ASSERT_TRUE(w.kit.StepUntil([&]() { return catalogue->GetDescription(count - 1) != nullptr; }, 300));
    ASSERT_TRUE(w.Open());
    // The last page: its filled rows, then the empty ones.
    const int32_t last = w.screen->GetPageCount() - 1;
    const int filled = count - 5 * last;
    w.screen->SetPage(last);
    w.kit.Step(2);
    Encyclopedia* screen = w.screen;
    ScreenKit& kit = w.kit;
    const ScreenKit::Picture picture = kit.Draw();
    ASSERT_GT(picture.Width, 0u);
    // The layout's units to the picture's pixels.
    const float sx = float(picture.Width) / 640.0f, sy = float(picture.Height) / 480.0f;
    auto area = [&](float l, float t, float r, float b, uint32_t rgb, int tolerance = 24) {
        return picture.Count(int(l * sx), int(t * sy), int(r * sx), int(b * sy), rgb, tolerance);
    };
    constexpr uint32_t kCream = 0xEEE4C8;
    // The box (120, 40) to (520, 440); the rows and the label inside it.
    EXPECT_GT(area(130, 50, 510, 430, kCream), int(0.4f * 380 * 380 * sx * sy));
    const FRect label = screen->GetPageNumberLabel()->GetRect();
    EXPECT_GT(picture.Count(int(label.l), int(label.t), int(label.r), int(label.b), 0x78613D), 100);
    EXPECT_GT(picture.Count(int(label.l), int(label.t), int(label.r), int(label.b), 0xFFFFFF, 40), 10);
    for (int r = 0; r < 5; r++) {
        SCOPED_TRACE(r);
        const FRect icon = screen->GetRow(r).Icon->GetRect();
        const FRect name = screen->GetRow(r).Name->GetRect();
        const int iconCream = picture.Count(int(icon.l), int(icon.t), int(icon.r), int(icon.b), kCream, 8);
        const int iconArea = int((icon.r - icon.l) * (icon.b - icon.t));
        const int dark = picture.Count(int(name.l), int(name.t), int(name.r), int(name.b), 0x303030, 60);
        if (r < filled) {
            EXPECT_LT(iconCream, iconArea / 2) << "an icon is drawn";
            EXPECT_GT(dark, 20) << "a name is written";
        } else {
            EXPECT_GT(iconCream, iconArea * 9 / 10);
            EXPECT_EQ(dark, 0);
        }
    }
}

// A "UI" whose layout lacks the page label: one error naming it, and shown
// the screen closes at once.
std::vector<uint8_t> UIWithoutPageLabel() {
    StorageBuilder ui("UI");
    ui.Add<FSpriteSet>("UISpriteSet");
    FCanvasPanel* root = ui.Add<FCanvasPanel>("EncyclopediaCanvasPanel");
    FCanvasPanel* box = ui.Add<FCanvasPanel>("EncyclopediaCanvasPanel.EncyclopediaBoxCanvasPanel");
    root->AddPanelElement(FRect(120, 40, 520, 440), box);
    std::vector<std::string> buttons;
    for (int n = 1; n <= 5; n++) {
        buttons.push_back("EncyclopediaIcon" + std::to_string(n) + "Button");
        buttons.push_back("EncyclopediaName" + std::to_string(n) + "Button");
    }
    buttons.push_back("PageUpButton");
    buttons.push_back("PageDownButton");
    for (size_t i = 0; i < buttons.size(); i++) {
        const std::string path = "EncyclopediaCanvasPanel.EncyclopediaBoxCanvasPanel." + buttons[i];
        FButton* button = ui.Add<FButton>(path.c_str());
        box->AddPanelElement(FRect(0, float(i) * 20, 40, float(i) * 20 + 20), button);
    }
    return ui.Build();
}

TEST(EncyclopediaLayoutTest, ALayoutWithoutThePageLabelLogsOneErrorAndClosesAtOnce) {
    World w(-1, {"UI/partsspriteset.ovs"});
    w.kit.harness.files->Add(L"UI/ui.ovs", UIWithoutPageLabel());
    ASSERT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.screen->IsBuilt());
    EXPECT_EQ(w.kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"lacks \"PageNumberLabel\""), 1);
    EXPECT_EQ(w.kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextEncyclopedia"), 1);
    EXPECT_EQ(w.screen->GetRowCount(), 0);
    w.kit.Show(kEncyclopedia, 0, kPause);
    w.kit.Step(2);
    EXPECT_EQ(w.screen->GetState(), Encyclopedia::DISPLAY_HIDDEN);
}

}  // namespace zbwiiuicontextencyclopediatest
