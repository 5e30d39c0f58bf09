// The profile selection and the icon choice through the screens' kit on the
// built storages, with the real message box and a Mii manager over a
// fixture database: the monitors per kind of slot, the detail view opened
// and left, Play, the flicker of empty monitors, creating and deleting a
// profile against the save folder's files, the messages for Miis that left
// the console and a faulty database, and the icon choice's pages, arrows,
// warning, random icons and the writing of the choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/storage.h"
#include "engine/graphics/texture.h"
#include "engine/math/random.h"
#include "engine/render/wiishader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/util.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextprofileselection.h"
#include "game/ui/zbwiiuicontextselecticonmii.h"
#include "platform/kpad/kpad.h"
#include "platform/rfl/rfl.h"
#include "platform/wpad/wpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextprofileselectiontest {

using Selection = ZBWiiUIContextProfileSelection;
using Icons = ZBWiiUIContextSelectIconMii;
using M = ZBWiiMiiManager;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kProfiles = 4;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMain = 6;
constexpr uint32_t kIcons = 10;
constexpr uint32_t kLogin = 12;
constexpr uint32_t kMessage = 54;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kScore = 66;
constexpr uint32_t kProfessor = 69;
// Where the monitors' buttons stand in the 640 x 480 picture.
constexpr float kMonitorX[5] = {79.0f, 199.5f, 320.0f, 440.5f, 561.0f};
constexpr float kMonitorY = 215.0f;

// Console Mii i (0 to count - 1) in slot i: id a0 00 00 00 00 00 00 (i + 1), name "Mii i".
std::string Database(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        char line[96];
        std::snprintf(line, sizeof(line), "%d a0000000000000%02x \"Mii %d\" \"Maker\" 0x00000000 f0c8a0\n", i, i + 1, i);
        text += line;
    }
    return text;
}

void MiiId(int i, uint8_t out[8]) {
    const uint8_t id[8] = {0xa0, 0, 0, 0, 0, 0, 0, uint8_t(i + 1)};
    std::memcpy(out, id, 8);
}
void IconId(int n, uint8_t out[8]) {
    const uint8_t id[8] = {0, 0, 0, 0, 0, 0, 0, uint8_t(n + 1)};
    std::memcpy(out, id, 8);
}

// The built disc's "UI" storages, and the Mii library's resource unless a
// start of the library that fails is wanted.
std::vector<std::string> Disc(bool resource) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORVIX_DISC_DIR) / "UI")) {
        if (entry.path().extension() == ".ovs") found.push_back("UI/" + entry.path().filename().string());
    }
    if (resource) found.push_back("Tools/rfl.ovs");
    return found;
}

std::string Text(FObject* content) {
    std::string text;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return text;
    for (const wchar_t* c = static_cast<const wchar_t*>(*static_cast<FText*>(content)); c && *c; c++) {
        text += char(*c);
    }
    return text;
}

class ProfileScreensTest : public ::testing::Test {
protected:
    void TearDown() override {
        kit.reset();
        RFLHostSetDatabaseText(nullptr);
        RFLHostFailNextCall(RFL_ERR_SUCCESS);
    }
    // The kit, the doubles, the message box, a started Mii manager over a
    // database of count Miis (or one whose library finds no resource and
    // reports an error), the profiles, and both screens built.
    void Start(int miis, bool badDatabase = false, bool profiles = true) {
        database = Database(miis);
        RFLHostSetDatabaseText(database.c_str());
        kit = std::make_unique<ScreenKit>(Disc(!badDatabase));
        ASSERT_NE(kit->game, nullptr);
        game = kit->game;
        ASSERT_TRUE(kit->SignIn(1));
        tips = kit->MakeDouble<RecordingToolTips>(kToolTip);
        score = kit->MakeDouble<RecordingScoreDisplay>(kScore);
        professor = kit->MakeDouble<RecordingProfessor>(kProfessor);
        ASSERT_NE(tips, nullptr);
        ASSERT_NE(score, nullptr);
        ASSERT_NE(professor, nullptr);
        box = dynamic_cast<ZBWiiUIContextMessage*>(kit->Make(kMessage));
        ASSERT_NE(box, nullptr);
        if (!badDatabase) {
            ASSERT_NE(FStorage::StaticLoadStorage(L"Tools/rfl.ovs", 1, 0), nullptr);
        }
        game->InitFromQueue(0x400);
        manager = game->GetMiiManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return (manager->GetFlags() & FObject::FLAG_JOB_PENDING) == 0; }, 300));
        ASSERT_EQ(manager->GetInitResult() != RFL_ERR_SUCCESS, badDatabase);
        if (profiles) {
            game->InitProfiles();
            ASSERT_EQ(game->GetProfileCount(), 5);
            // The profiles made are written before the screens are shown, as at start-up.
            ASSERT_TRUE(kit->StepUntil([&]() {
                for (int i = 0; i < 5; i++) {
                    if (game->GetProfile(i)->IsSavePending()) return false;
                }
                return true;
            }, 300));
        }
        selection = dynamic_cast<Selection*>(kit->Make(kProfiles));
        icons = dynamic_cast<Icons*>(kit->Make(kIcons));
        ASSERT_NE(selection, nullptr);
        ASSERT_NE(icons, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return selection->IsJobDone() && icons->IsJobDone() && box->IsJobDone(); }));
        ASSERT_TRUE(selection->IsBuilt());
        ASSERT_TRUE(icons->IsBuilt());
        kit->Follow(kProfiles);
    }
    void SetMii(int slot, const uint8_t id[8]) { game->GetProfile(slot)->SetMiiID(id); }
    // Shown by the window and stepped until it takes input (or waits on a message).
    void Open(int argument = -1) {
        kit->Show(kProfiles, argument);
        ASSERT_TRUE(kit->StepUntil([&]() {
            return selection->GetState() == ZBWiiUIContext::DISPLAY_SHOWN ||
                   (selection->GetState() == ZBWiiUIContext::DISPLAY_WAITING && box->IsInWindow());
        }, 300));
        // A saving notice that came up meanwhile is waited out, as a player does.
        ZBWiiUIContext* error = game->GetUIContext(55);
        ASSERT_TRUE(kit->StepUntil([&]() { return !error || !error->IsInWindow(); }, 400));
    }
    void Click(float x, float y) {
        kit->Point(0, x, y);
        kit->Step(3);
        kit->Press(0, KPAD_BUTTON_A);
        kit->Step(3);
    }
    void ClickMonitor(int n) { Click(kMonitorX[n], kMonitorY); }
    // The centre of a button of the screen's panel in the 4:3 picture.
    void ClickElement(FUIElement* element) {
        ASSERT_NE(element, nullptr);
        const FRect rect = element->GetRect();
        Click(0.5f * (rect.l + rect.r), 0.5f * (rect.t + rect.b));
    }
    FButton* DetailButton(const char* name) {
        FUIElement* found = selection->GetDetailPanel()->FindChild(FName(name));
        return found && found->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(found) : nullptr;
    }
    // Steps until the screen is in the state with no message box standing,
    // and its next tick has run.
    bool Settle(uint32_t state = ZBWiiUIContext::DISPLAY_SHOWN) {
        const bool reached =
            kit->StepUntil([&]() { return selection->GetState() == state && !box->IsInWindow(); }, 400);
        kit->Step(2);
        return reached;
    }
    // The message box's answer, as its button raises it.
    void Answer(const char* event) {
        ASSERT_TRUE(box->IsInWindow());
        FEvent* found = box->GetClass()->FindEvent(FName(event));
        ASSERT_NE(found, nullptr);
        FUIElement::EventArgs args;
        box->HandleEvent(found, box, &args);
        kit->Step(3);
    }
    std::string BoxText() const { return Text(box->m_Parts.GetText()); }
    std::filesystem::path SavePath(const char* name) const {
        return kit->harness.roots.Save() / "title/zbwii/data" / name;
    }
    void WriteSave(const char* name, const Bytes& bytes) const {
        std::filesystem::create_directories(SavePath(name).parent_path());
        std::ofstream out(SavePath(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The banner files for a check result: 1 none, 2 a wrong size, 3 no checksum, 0 a valid pair.
    void SetBanner(int result) const {
        std::filesystem::remove(SavePath("banner.bin"));
        std::filesystem::remove(SavePath("banner_crc"));
        if (result == ZBWiiBanner::CHECK_NO_FILE) return;
        Bytes banner(result == ZBWiiBanner::CHECK_WRONG_SIZE ? 100 : ZBWiiBanner::BANNER_SIZE, 7);
        WriteSave("banner.bin", banner);
        if (result != ZBWiiBanner::CHECK_VALID) return;
        const uint32_t crc = FtChecksumCRC32(banner.data(), banner.size());
        WriteSave("banner_crc", Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    }

    std::string database;
    std::unique_ptr<ScreenKit> kit;
    ZBWiiGame* game = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingScoreDisplay* score = nullptr;
    RecordingProfessor* professor = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    M* manager = nullptr;
    Selection* selection = nullptr;
    Icons* icons = nullptr;
};

// ---- the monitors ------------------------------------------------------------------------------

TEST_F(ProfileScreensTest, EachKindOfSlotShowsOnItsMonitor) {
    Start(3);
    uint8_t id[8];
    MiiId(1, id);
    SetMii(0, id);  // a console Mii
    IconId(3, id);
    SetMii(1, id);  // one of the game's icons
    const uint8_t gone[8] = {0xb0, 1, 2, 3, 4, 5, 6, 7};
    SetMii(2, gone);  // a Mii that left the console
    selection->InitParameter(-1);
    struct Case {
        int Slot;
        bool Icon;      // the icon plate shown over a steady screen
        bool Brush;     // a Mii brush made
    } const cases[] = {{0, true, true}, {1, true, false}, {2, true, false}, {3, false, false}, {4, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Slot);
        EXPECT_EQ(selection->IsIconShown(c.Slot), c.Icon);
        EXPECT_EQ(selection->GetScreenPartShader(c.Slot),
                  c.Icon ? static_cast<FShader*>(selection->GetScreenShader())
                         : static_cast<FShader*>(selection->GetNoiseShader(c.Slot)));
        EXPECT_EQ(selection->GetMiiBrush(c.Slot) != nullptr, c.Brush);
    }
    // The brush's texture is the plate's, and the icon's own texture is the second's.
    EXPECT_EQ(selection->GetIconShader(0)->Stages[0].Texture, selection->GetMiiBrush(0)->GetTexture());
    void* own = nullptr;
    ASSERT_EQ(manager->CreateIcon(&own, 64, 64, 3, M::SOURCE_ICONS), 1);
    EXPECT_EQ(selection->GetIconShader(1)->Stages[0].Texture, own);
    // The slot whose Mii left is queued and takes the first icon, in memory only.
    ASSERT_EQ(selection->GetDeletedCount(), 1);
    EXPECT_EQ(selection->GetDeleted(0), 2);
    IconId(0, id);
    EXPECT_EQ(std::memcmp(game->GetProfile(2)->GetMiiID(), id, 8), 0);
    EXPECT_FALSE(game->GetProfile(2)->IsSavePending());
    // Shown again, the replaced slot is an icon now and is not queued twice.
    selection->InitParameter(-1);
    EXPECT_EQ(selection->GetDeletedCount(), 1);
    // A slot outside the five opens no detail view; one inside does.
    for (int slot : {5, 99, -7}) {
        selection->InitParameter(slot);
        EXPECT_EQ(selection->GetSelectedSlot(), -1) << slot;
    }
    EXPECT_EQ(selection->GetDatabaseError(), 0);
}

TEST_F(ProfileScreensTest, WithoutAMiiManagerAUsedSlotKeepsItsOwnPlate) {
    Start(2);
    uint8_t id[8];
    MiiId(0, id);
    SetMii(0, id);
    game->SetMiiManager(nullptr);
    selection->InitParameter(-1);
    EXPECT_TRUE(selection->IsIconShown(0));
    EXPECT_EQ(selection->GetScreenPartShader(0), static_cast<FShader*>(selection->GetScreenShader()));
    EXPECT_EQ(selection->GetMiiBrush(0), nullptr);
    EXPECT_EQ(selection->GetDeletedCount(), 0);
    EXPECT_FALSE(selection->IsIconShown(1));
    // The icon choice offers nothing then: one empty page.
    icons->InitParameter(Icons::MODE_PROFILE);
    EXPECT_EQ(icons->GetPageCount(), 1);
    EXPECT_EQ(Text(icons->GetPageNumberLabel()->Content), "1/1");
    EXPECT_EQ(icons->GetArrowButton(0)->Visibility, int32_t(FUIElement::VISIBILITY_HIDDEN));
    EXPECT_EQ(icons->GetArrowButton(1)->Visibility, int32_t(FUIElement::VISIBILITY_HIDDEN));
    for (int s = 0; s < 8; s++) EXPECT_EQ(icons->GetIconButton(s)->Visibility, int32_t(FUIElement::VISIBILITY_HIDDEN));
    EXPECT_EQ(icons->GetRandomMiiIcon(0, nullptr, id), nullptr);
}

// ---- detail view and play ------------------------------------------------------------------------

TEST_F(ProfileScreensTest, AUsedMonitorOpensItsDetailViewAndBackReturns) {
    Start(2);
    uint8_t id[8];
    MiiId(0, id);
    SetMii(3, id);
    Open();
    EXPECT_EQ(kit->States(kProfiles), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(tips->hints, ZBWiiToolTips::HINT_A);
    EXPECT_EQ(game->GetActiveProfileIndex(), -1);
    struct Case {
        const char* What;
        bool ByButton;  // the Back button, else the back input
    } const cases[] = {{"Back button", true}, {"back input", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ClickMonitor(3);
        EXPECT_EQ(game->GetActiveProfileIndex(), 3);
        EXPECT_EQ(selection->GetSelectedSlot(), 3);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(selection->GetCanvasPanel(), selection->GetDetailPanel());
        EXPECT_EQ(tips->hints, ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
        if (c.ByButton) {
            ClickElement(DetailButton("ProfileSelectionDetailBackButton"));
        } else {
            kit->Press(0, KPAD_BUTTON_B);
            kit->Step(2);
        }
        EXPECT_EQ(game->GetActiveProfileIndex(), -1);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(selection->GetCanvasPanel(), selection->GetMainPanel());
        EXPECT_EQ(selection->GetSelectedSlot(), -1);
        kit->Step(2);
        EXPECT_EQ(tips->hints, ZBWiiToolTips::HINT_A);
    }
    // The back input in the overview does nothing.
    kit->Press(0, KPAD_BUTTON_B);
    kit->Step(3);
    EXPECT_EQ(selection->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(selection->GetCanvasPanel(), selection->GetMainPanel());
}

TEST_F(ProfileScreensTest, PlayMakesEveryPlayerActiveAndOpensTheScrollAndTheMainMenu) {
    Start(2);
    // The real menu scroll; the main menu as a stand-in.
    ZBWiiUIContext* scroll = kit->Make(kScroll);
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(kit->MakeDouble<RecordingScreen>(kMain), nullptr);
    uint8_t id[8];
    IconId(5, id);
    SetMii(1, id);
    Open();
    ClickMonitor(1);
    ASSERT_TRUE(Settle());
    // A second remote comes in as a waiting player.
    kit->feed.Connect(KPADHostGetStep() + 1, 1, WPAD_DEV_CORE);
    ASSERT_TRUE(kit->StepUntil([&]() { return kit->User(1) && kit->User(1)->GetUserState() >= 2; }, 120));
    kit->User(1)->SetUserState(2);
    kit->changes.clear();
    ClickElement(DetailButton("ProfileSelectionDetailPlayButton"));
    ASSERT_TRUE(kit->StepUntil([&]() { return selection->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 200));
    EXPECT_EQ(kit->changes, (std::vector<ScreenKit::Change>{{4, kScroll, 0}, {kScroll, kMain, 0}}));
    EXPECT_TRUE(scroll->IsInWindow());
    EXPECT_EQ(kit->User(0)->GetUserState(), 3u);
    EXPECT_EQ(kit->User(1)->GetUserState(), 3u);
    EXPECT_EQ(professor->state, 5);
    EXPECT_EQ(game->GetActiveProfileIndex(), 1);
    EXPECT_EQ(game->GetRequestedMusicTrack(), 1u);
    EXPECT_EQ(selection->GetNextScreen(), 0);
}

TEST_F(ProfileScreensTest, EmptyMonitorsFlickerWithTheGeneratorsNumbers) {
    Start(1);
    uint8_t id[8];
    IconId(0, id);
    SetMii(2, id);
    Open();
    const float dt = 1.0f / 60.0f;
    // What one tick does to each empty monitor, from the same numbers.
    FtSeedRand(1234);
    struct Expected {
        float X, Y, F;
    } expected[5] = {};
    float clock = selection->GetFlickerClock();
    for (int n = 0; n < 5; n++) {
        if (n == 2) continue;
        const FWiiShader::Stage& stage = selection->GetNoiseShader(n)->GetStage(0);
        const int32_t r1 = FtRand(), r2 = FtRand();
        expected[n].Y = std::fmod(stage.Translation.y + 0.01f * float(r1 % 50 + 5), 1.0f);
        expected[n].X = std::fmod(stage.Translation.x + 0.01f * float(r2 % 50 + 5), 1.0f);
        clock += dt;
        expected[n].F = 0.85f + 0.15f * std::sin(clock + 6.0f - float(n)) * std::cos(4.0f * clock * float(n + 2));
    }
    const FVector4 steady = selection->GetNoiseShader(2)->GetAmbientColor();
    FtSeedRand(1234);
    selection->Tick(dt);
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        FWiiShader* noise = selection->GetNoiseShader(n);
        if (n == 2) {
            EXPECT_EQ(noise->GetAmbientColor().x, steady.x);
            continue;
        }
        EXPECT_FLOAT_EQ(noise->GetStage(0).Translation.x, expected[n].X);
        EXPECT_FLOAT_EQ(noise->GetStage(0).Translation.y, expected[n].Y);
        EXPECT_FLOAT_EQ(noise->GetAmbientColor().x, expected[n].F * selection->GetSavedAmbient(n).x);
        EXPECT_FLOAT_EQ(noise->GetDiffuseColor().z, expected[n].F * selection->GetSavedDiffuse(n).z);
        EXPECT_EQ(noise->GetAmbientColor().w, 1.0f);
    }
    EXPECT_FLOAT_EQ(selection->GetFlickerClock(), clock);
}

// ---- creating and deleting ---------------------------------------------------------------------

TEST_F(ProfileScreensTest, CreatingAProfileChoosesItsIconAndWritesTheSaveDataTheBannerNeeds) {
    struct Case {
        int Banner;
        bool BannerWritten;  // the banner written anew by the creation or the choice
    } const cases[] = {{ZBWiiBanner::CHECK_NO_FILE, true},
                       {ZBWiiBanner::CHECK_WRONG_SIZE, true},
                       {ZBWiiBanner::CHECK_WRONG_CRC, true},
                       {ZBWiiBanner::CHECK_VALID, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Banner);
        Start(0);
        SetBanner(c.Banner);
        ASSERT_EQ(game->GetBanner()->CheckBannerFile(), c.Banner);
        Open();
        // Cancel leaves the slot empty and the overview shown.
        ClickMonitor(4);
        ASSERT_TRUE(box->IsInWindow());
        EXPECT_EQ(box->m_Parts.m_ButtonMask, 3u);
        EXPECT_EQ(selection->GetPendingSlot(), 4);
        Answer("CancelButtonPressed");
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(icons->IsInWindow());
        EXPECT_EQ(game->GetActiveProfileIndex(), -1);
        // OK opens the icon choice for the new profile.
        ClickMonitor(4);
        ASSERT_TRUE(box->IsInWindow());
        EXPECT_EQ(BoxText(), "Make a new player in this slot?");
        Answer("OkButtonPressed");
        EXPECT_EQ(game->GetActiveProfileIndex(), 4);
        ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
        EXPECT_EQ(icons->GetMode(), Icons::MODE_PROFILE);
        // An own icon: asked once, written without the warning.
        ClickElement(icons->GetIconButton(2));
        ASSERT_TRUE(box->IsInWindow());
        EXPECT_EQ(BoxText(), "Take this face?");
        EXPECT_FALSE(icons->UIContextFlags & ZBWiiUIContext::FLAG_VISIBLE);
        Answer("OkButtonPressed");
        uint8_t id[8];
        IconId(2, id);
        EXPECT_EQ(std::memcmp(game->GetProfile(4)->GetMiiID(), id, 8), 0);
        EXPECT_TRUE(game->GetProfile(4)->IsSavePending());
        // The profile screen shows the new profile's detail view.
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(icons->IsInWindow());
        EXPECT_EQ(selection->GetSelectedSlot(), 4);
        EXPECT_TRUE(selection->IsIconShown(4));
        EXPECT_EQ(selection->GetCanvasPanel(), selection->GetDetailPanel());
        // Written: the five profiles and the banner the check asked for.
        ASSERT_TRUE(kit->StepUntil([&]() { return !game->GetProfile(4)->IsSavePending(); }, 600));
        kit->Step(240);
        EXPECT_TRUE(std::filesystem::exists(SavePath("prfl04.zbp")));
        EXPECT_EQ(game->GetBanner()->CheckBannerFile(), ZBWiiBanner::CHECK_VALID);
        // The stand-in banner (all sevens) stays only where it was valid.
        std::ifstream in(SavePath("banner.bin"), std::ios::binary);
        const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written != Bytes(written.size(), 7), c.BannerWritten);
        kit.reset();
    }
}

TEST_F(ProfileScreensTest, ACreateConfirmationWithoutTheProfileClosesWithOneError) {
    // A valid banner, and the profiles never loaded: the confirmation loads none.
    Start(0, false, false);
    SetBanner(ZBWiiBanner::CHECK_VALID);
    ASSERT_EQ(game->GetProfileCount(), 0);
    Open();
    ClickMonitor(0);
    ASSERT_TRUE(box->IsInWindow());
    Answer("OkButtonPressed");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(icons->IsInWindow());
    EXPECT_EQ(game->GetActiveProfileIndex(), -1);
    EXPECT_EQ(selection->GetCanvasPanel(), selection->GetMainPanel());
    EXPECT_EQ(kit->harness.log.Count(FTextDevice::FORMAT_ERROR, L"has no profile 0"), 1);
}

// A profile whose file did not load shows as an empty slot; making a player
// there starts it afresh: the defaults, no longer damaged, saved whole, and
// the game's notice of a damaged profile gone with the last one.
TEST_F(ProfileScreensTest, ADamagedProfileChosenForANewPlayerStartsAfresh) {
    Start(0);
    SetBanner(ZBWiiBanner::CHECK_VALID);
    // The error box stands aside: its answer is the game's, not this screen's.
    ASSERT_NE(kit->MakeDouble<RecordingErrorBox>(55), nullptr);
    for (int slot : {1, 3}) game->GetProfile(slot)->RaiseStateFlags(ZBWiiProfile::STATE_DAMAGED);
    Open();
    struct Case {
        int Slot;
        bool FlagAfter;  // the game's damaged-profile notice still raised
    } const cases[] = {{1, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Slot);
        EXPECT_FALSE(selection->IsIconShown(c.Slot));
        ClickMonitor(c.Slot);
        ASSERT_TRUE(box->IsInWindow());
        // The notice as the profiles' loading raised it (the game's tick takes it when it shows it).
        game->SetSaveMemoryFlags(game->GetSaveMemoryFlags() | ZBWiiGame::NAND_PROFILE_DAMAGED);
        FUIElement::EventArgs args;
        box->HandleEvent(box->GetClass()->FindEvent(FName("OkButtonPressed")), box, &args);
        ZBWiiProfile* profile = game->GetProfile(c.Slot);
        EXPECT_FALSE(profile->IsDamaged());
        EXPECT_EQ((game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED) != 0, c.FlagAfter);
        // The icon choice left without a choice: the fresh profile is written all the same.
        ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
        ClickElement(icons->GetCancelButton());
        ASSERT_TRUE(kit->StepUntil([&]() { return !icons->IsInWindow() && !profile->IsSavePending(); }, 600));
        ZBWiiProfile* read = ZBWiiProfile::StaticGetProfile(c.Slot, nullptr);
        EXPECT_FALSE(read->IsDamaged());
        read->Release();
    }
}

TEST_F(ProfileScreensTest, DeletingAProfileEmptiesItsMonitorAndWritesItsDefaults) {
    Start(1);
    SetBanner(ZBWiiBanner::CHECK_VALID);
    uint8_t id[8];
    IconId(4, id);
    SetMii(2, id);
    Open();
    ClickMonitor(2);
    ASSERT_TRUE(Settle());
    // Cancel keeps the profile and the detail view.
    ClickElement(DetailButton("ProfileSelectionDetailDeleteButton"));
    ASSERT_TRUE(box->IsInWindow());
    EXPECT_EQ(BoxText(), "Delete this player? All of its progress and levels will be lost.");
    Answer("CancelButtonPressed");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(game->GetProfile(2)->HasMii());
    EXPECT_EQ(selection->GetCanvasPanel(), selection->GetDetailPanel());
    EXPECT_EQ(game->GetActiveProfileIndex(), 2);
    // OK resets it, saves it and returns to the overview.
    ClickElement(DetailButton("ProfileSelectionDetailDeleteButton"));
    Answer("OkButtonPressed");
    EXPECT_FALSE(game->GetProfile(2)->HasMii());
    EXPECT_TRUE(game->GetProfile(2)->IsSavePending());
    EXPECT_EQ(game->GetActiveProfileIndex(), -1);
    EXPECT_EQ(selection->GetSelectedSlot(), -1);
    EXPECT_FALSE(selection->IsIconShown(2));
    EXPECT_EQ(selection->GetScreenPartShader(2), static_cast<FShader*>(selection->GetNoiseShader(2)));
    EXPECT_EQ(score->refresh, 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(selection->GetCanvasPanel(), selection->GetMainPanel());
    ASSERT_TRUE(kit->StepUntil([&]() { return !game->GetProfile(2)->IsSavePending(); }, 600));
    // The file read back has no Mii.
    ZBWiiProfile* read = ZBWiiProfile::StaticGetProfile(2, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->HasMii());
    EXPECT_FALSE(read->IsDamaged());
    read->Release();
}

// ---- Mii checks --------------------------------------------------------------------------------

TEST_F(ProfileScreensTest, MiisThatLeftTheConsoleAreConfirmedAndSavedOneByOne) {
    struct Case {
        bool BadDatabase;
        std::vector<std::string> Texts;  // the messages in turn
    } const cases[] = {
        {false, {"The Mii of a player is no longer on this console. The player keeps the game's first icon instead.",
                 "The Mii of a player is no longer on this console. The player keeps the game's first icon instead."}},
        {true, {"The Mii data on this console could not be read. Miis cannot be used this time.",
                "The Mii data on this console could not be read. Miis cannot be used this time."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.BadDatabase);
        Start(2, c.BadDatabase);
        SetBanner(ZBWiiBanner::CHECK_VALID);
        const uint8_t gone1[8] = {0xb0, 0, 0, 0, 0, 0, 0, 1}, gone2[8] = {0xb0, 0, 0, 0, 0, 0, 0, 2};
        SetMii(1, gone1);
        SetMii(3, gone2);
        Open();
        EXPECT_EQ(selection->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_WAITING));
        for (size_t i = 0; i < c.Texts.size(); i++) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(kit->StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 400));
            EXPECT_EQ(BoxText(), c.Texts[i]);
            EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
            const int slot = i == 0 ? 1 : 3;
            Answer("OkButtonPressed");
            EXPECT_TRUE(game->GetProfile(slot)->IsSavePending());
            EXPECT_EQ(selection->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_WAITING));
        }
        // Active once the second save has been written.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(selection->GetDeletedCount(), 0);
        ZBWiiProfile* read = ZBWiiProfile::StaticGetProfile(3, nullptr);
        uint8_t first[8];
        IconId(0, first);
        EXPECT_EQ(std::memcmp(read->GetMiiID(), first, 8), 0);
        read->Release();
        kit.reset();
    }
}

TEST_F(ProfileScreensTest, AFaultyDatabaseIsToldAfterEveryIntro) {
    Start(0, true);
    for (int showing = 0; showing < 2; showing++) {
        SCOPED_TRACE(showing);
        Open();
        ASSERT_TRUE(kit->StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 100));
        EXPECT_EQ(BoxText(), "The Mii data on this console could not be read. Miis cannot be used this time.");
        EXPECT_EQ(selection->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_WAITING));
        Answer("OkButtonPressed");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(selection->GetDatabaseError(), 1);
        // Closed again, to be opened anew.
        selection->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
        kit->Step(3);
    }
}

// ---- the icon choice ---------------------------------------------------------------------------

TEST_F(ProfileScreensTest, PagesOfTheIconChoiceInBothModes) {
    struct Page {
        std::string Label;
        int Shown;      // icon buttons shown
        bool Left, Right;
        int FirstSource;  // the first slot's face
    };
    struct Case {
        int Miis;
        int Mode;
        std::vector<Page> Pages;
    } const cases[] = {
        {13, Icons::MODE_PROFILE, {{"1/3", 8, false, true, M::SOURCE_ICONS}, {"2/3", 8, true, true, M::SOURCE_DATABASE},
                                   {"3/3", 5, true, false, M::SOURCE_DATABASE}}},
        {13, Icons::MODE_MULTIPLAYER, {{"1/2", 8, false, true, M::SOURCE_DATABASE}, {"2/2", 5, true, false, M::SOURCE_DATABASE}}},
        {0, Icons::MODE_MULTIPLAYER, {{"1/1", 6, false, false, M::SOURCE_DEFAULT}}},
        {0, Icons::MODE_PROFILE, {{"1/1", 8, false, false, M::SOURCE_ICONS}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Miis) + " Miis, mode " + std::to_string(c.Mode));
        Start(c.Miis);
        game->SetActiveProfile(0);
        kit->Show(kIcons, c.Mode, kProfiles);
        ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
        kit->Step(2);
        // Mode 1 without Miis tells so first.
        EXPECT_EQ(box->IsInWindow(), c.Mode == Icons::MODE_MULTIPLAYER && c.Miis == 0);
        if (box->IsInWindow()) Answer("OkButtonPressed");
        for (size_t p = 0; p < c.Pages.size(); p++) {
            SCOPED_TRACE(p);
            const Page& page = c.Pages[p];
            if (p > 0) {
                kit->Step(15);
                ClickElement(icons->GetArrowButton(1));
            }
            EXPECT_EQ(icons->GetPage(), int32_t(p));
            EXPECT_EQ(Text(icons->GetPageNumberLabel()->Content), page.Label);
            int shown = 0;
            for (int s = 0; s < 8; s++) shown += icons->GetIconButton(s)->Visibility == FUIElement::VISIBILITY_VISIBLE;
            EXPECT_EQ(shown, page.Shown);
            for (int s = page.Shown; s < 8; s++) EXPECT_EQ(icons->GetSlotInfo(s).CreateID[7], 0) << s;
            EXPECT_EQ(icons->GetArrowButton(0)->Visibility == FUIElement::VISIBILITY_VISIBLE, page.Left);
            EXPECT_EQ(icons->GetArrowButton(1)->Visibility == FUIElement::VISIBILITY_VISIBLE, page.Right);
            const M::AdditionalInfo& first = icons->GetSlotInfo(0);
            EXPECT_EQ(first.FromLibrary, page.FirstSource == M::SOURCE_ICONS ? 0 : 1);
            if (page.FirstSource == M::SOURCE_DATABASE) {
                EXPECT_EQ(first.CreateID[0], 0xa0);
            }
        }
        kit.reset();
    }
}

TEST_F(ProfileScreensTest, AnArrowTurnsOnePageWithinItsRepeatInterval) {
    Start(13);
    game->SetActiveProfile(0);
    kit->Show(kIcons, Icons::MODE_PROFILE, kProfiles);
    ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
    FButton* right = icons->GetArrowButton(1);
    ASSERT_NE(right, nullptr);
    const FRect rect = right->GetRect();
    kit->Point(0, 0.5f * (rect.l + rect.r), 0.5f * (rect.t + rect.b));
    kit->Step(3);
    // Two clicks 0.1 s apart turn one page; one after 0.2 s turns the next.
    kit->Press(0, KPAD_BUTTON_A);
    kit->Step(5);
    kit->Press(0, KPAD_BUTTON_A);
    kit->Step(2);
    EXPECT_EQ(icons->GetPage(), 1);
    kit->Step(12);
    kit->Press(0, KPAD_BUTTON_A);
    kit->Step(2);
    EXPECT_EQ(icons->GetPage(), 2);
    // The back input closes the choice.
    kit->Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit->StepUntil([&]() { return !icons->IsInWindow(); }, 30));
}

TEST_F(ProfileScreensTest, AMiiIsWrittenOnlyAfterTheWarning) {
    Start(3);
    SetBanner(ZBWiiBanner::CHECK_VALID);
    game->SetActiveProfile(1);
    kit->Show(kIcons, Icons::MODE_PROFILE, kProfiles);
    ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
    icons->SetTimer(1, 0.0f);
    ClickElement(icons->GetArrowButton(1));
    ASSERT_EQ(icons->GetPage(), 1);
    // The second console Mii: the question, then the warning, then the write.
    ClickElement(icons->GetIconButton(1));
    Answer("OkButtonPressed");
    ASSERT_TRUE(kit->StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 30));
    EXPECT_EQ(BoxText(), "This Mii will show as your player. If it is ever removed from the console, the player gets an icon "
                         "instead.");
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
    EXPECT_FALSE(game->GetProfile(1)->HasMii());
    Answer("OkButtonPressed");
    uint8_t id[8];
    MiiId(1, id);
    EXPECT_EQ(std::memcmp(game->GetProfile(1)->GetMiiID(), id, 8), 0);
    ASSERT_TRUE(kit->StepUntil([&]() { return !icons->IsInWindow(); }, 30));
    kit->Step(60);
    ZBWiiProfile* read = ZBWiiProfile::StaticGetProfile(1, nullptr);
    EXPECT_EQ(std::memcmp(read->GetMiiID(), id, 8), 0);
    read->Release();
    // No to a question returns to the same page, drawn again.
    kit->Show(kIcons, Icons::MODE_PROFILE, kProfiles);
    ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
    ClickElement(icons->GetIconButton(0));
    Answer("CancelButtonPressed");
    EXPECT_TRUE(icons->UIContextFlags & ZBWiiUIContext::FLAG_VISIBLE);
    EXPECT_EQ(icons->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(icons->GetPage(), 0);
}

TEST_F(ProfileScreensTest, WriteMiiDataSavesWhatTheBannerNeeds) {
    struct Case {
        int Banner;
        bool AllFive;   // every profile's save requested, not only the active one
        bool Banner_;   // the banner written anew
    } const cases[] = {{ZBWiiBanner::CHECK_VALID, false, false},
                       {ZBWiiBanner::CHECK_NO_FILE, true, true},
                       {ZBWiiBanner::CHECK_WRONG_SIZE, false, true},
                       {ZBWiiBanner::CHECK_WRONG_CRC, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Banner);
        Start(1);
        SetBanner(c.Banner);
        for (int i = 0; i < 5; i++) std::filesystem::remove(SavePath(("prfl0" + std::to_string(i) + ".zbp").c_str()));
        game->SetActiveProfile(3);
        kit->Show(kIcons, Icons::MODE_PROFILE, kProfiles);
        ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
        // Own icon 6: asked, and written without the warning.
        ClickElement(icons->GetIconButton(6));
        Answer("OkButtonPressed");
        uint8_t id[8];
        IconId(6, id);
        EXPECT_EQ(std::memcmp(game->GetProfile(3)->GetMiiID(), id, 8), 0);
        ASSERT_TRUE(kit->StepUntil([&]() { return !icons->IsInWindow(); }, 30));
        kit->Step(240);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(std::filesystem::exists(SavePath(("prfl0" + std::to_string(i) + ".zbp").c_str())),
                      i == 3 || c.AllFive) << i;
        }
        std::ifstream in(SavePath("banner.bin"), std::ios::binary);
        const Bytes banner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(!banner.empty() && banner != Bytes(banner.size(), 7), c.Banner_);
        EXPECT_EQ(game->GetBanner()->CheckBannerFile(), ZBWiiBanner::CHECK_VALID);
        kit.reset();
    }
}
TEST_F(ProfileScreensTest, RandomMiiIconsFallBackToTheDefaultMii) {
    Start(2);
    uint8_t console[8], icon[8], gone[8] = {0xa0, 0, 0, 0, 0, 0, 0, 0x55};
    MiiId(1, console);
    IconId(2, icon);
    const RFLCreateID defaultId = RFLHostGetDefaultID(4);
    uint8_t asDefault[8];
    std::memcpy(asDefault, &defaultId, 8);
    struct Case {
        const char* What;
        const uint8_t* Id;
        bool Out;
        bool OutWritten;  // the default Mii 3's id given back
    } const cases[] = {
        {"no id", nullptr, true, true},
        {"a console Mii", console, true, false},
        {"a default Mii", asDefault, true, false},
        {"an own icon", icon, true, true},
        {"a Mii no longer there", gone, true, true},
        {"no place for the id", gone, false, false},
    };
    M::AdditionalInfo third;
    ASSERT_EQ(manager->GetAdditionalInfo(3, M::SOURCE_DEFAULT, &third), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        uint8_t out[8];
        std::memset(out, 0xEE, 8);
        ZBWiiMiiBrush* brush = icons->GetRandomMiiIcon(3, c.Out ? out : nullptr, c.Id);
        ASSERT_NE(brush, nullptr);
        EXPECT_TRUE(brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING);
        EXPECT_EQ(brush->GetTexture()->GetWidth(), 64u);
        if (c.OutWritten) {
            EXPECT_EQ(std::memcmp(out, third.CreateID, 8), 0);
        } else if (c.Out) {
            EXPECT_EQ(out[0], 0xEE);
        }
        brush->Release();
    }
}

TEST_F(ProfileScreensTest, TheLoginBoardReceivesTheChosenMii) {
    Start(0);
    RecordingIconReceiver* login = kit->MakeDouble<RecordingIconReceiver>(kLogin);
    ASSERT_NE(login, nullptr);
    kit->Show(kIcons, Icons::MODE_MULTIPLAYER, kProfiles);
    // No console Mii: the notice, then the six default Miis.
    ASSERT_TRUE(kit->StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
    EXPECT_EQ(BoxText(), "There are no Miis on this console yet. The standard Miis are offered instead.");
    EXPECT_FALSE(icons->UIContextFlags & ZBWiiUIContext::FLAG_VISIBLE);
    Answer("OkButtonPressed");
    EXPECT_TRUE(icons->UIContextFlags & ZBWiiUIContext::FLAG_VISIBLE);
    ClickElement(icons->GetIconButton(5));
    Answer("OkButtonPressed");
    ASSERT_NE(login->brush, nullptr);
    EXPECT_EQ(std::memcmp(login->id, icons->GetSlotInfo(5).CreateID, 8), 0);
    ASSERT_TRUE(kit->StepUntil([&]() { return !icons->IsInWindow(); }, 30));
    EXPECT_EQ(tips->hints, 0u);
}

}  // namespace zbwiiuicontextprofileselectiontest
