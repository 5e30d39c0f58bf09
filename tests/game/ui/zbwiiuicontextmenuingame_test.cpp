// The pause menu through the screens' kit on the built storages: the intro
// waiting for the scroll, the hints, each sign's screen and the exit target
// kept over their return, resuming by mode with the frozen level thawed,
// leaving through the curtain once the scroll has closed, the save question
// of a changed edited level with both answers (the level in its slot, the
// players' mask, the builder bit and awards, the thumbnail of the frozen
// picture), and the signs' bounce under the run clock. The scroll, tool
// tips, the screens the signs open, the curtain and the modes are doubles;
// the message box is the game's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/event.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/texturefilter.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiuicontextmenuingame.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "platform/gx/gxhost.h"
#include "platform/kpad/kpad.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/levelpartdouble.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmenuingametest {

using Menu = ZBWiiUIContextMenuIngame;

constexpr uint32_t kScroll = 5;
constexpr uint32_t kMenu = 11;
constexpr uint32_t kBox = 54;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uiingamemenu.ovs", "UI/uisounds.ovs"};

ScreenKit* g_pKit = nullptr;

// The three play modes as the menu sees them: the play states they are set
// to, taken at once; the screen changes go to the kit; they tick and draw nothing.
#define PAUSE_MODE_DOUBLE(NAME, BASE)                                                     \
    class NAME : public BASE {                                                             \
        FDECLARE_CLASS(NAME, BASE)                                                         \
                                                                                           \
    public:                                                                                \
        NAME() {}                                                                          \
        void SetPlayMode(uint32_t state) override {                                        \
            states.push_back(state);                                                       \
            WritePlayState(state, GetTaskState());                                         \
        }                                                                                  \
        void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {   \
            g_pKit->NoteChange(from, to, parameter);                                       \
        }                                                                                  \
        void Tick(float, uint32_t) override {}                                             \
        void Render(FCanvas*) override {}                                                  \
        void PostRender(FCanvas*) override {}                                              \
        std::vector<uint32_t> states;                                                      \
    };                                                                                     \
    FIMPLEMENT_CLASS(NAME, BASE)

PAUSE_MODE_DOUBLE(PauseEditorMode, ZBWiiEditorMode)
PAUSE_MODE_DOUBLE(PauseSingleMode, ZBWiiSinglePlayerMode)
PAUSE_MODE_DOUBLE(PauseMultiMode, ZBWiiMultiPlayerMode)

class PauseController : public ZBWiiModeController {
    FDECLARE_CLASS(PauseController, ZBWiiModeController)

public:
    PauseController() {}
};
FIMPLEMENT_CLASS(PauseController, ZBWiiModeController)

class PauseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pKit = &kit;
        aspect = SCGetAspectRatio();
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        curtain = kit.MakeDouble<RecordingScreen>(kCurtain);
        for (uint32_t id : {53u, 62u, 20u}) ASSERT_NE(kit.MakeDouble<RecordingScreen>(id), nullptr);
        box = dynamic_cast<ZBWiiUIContextMessage*>(kit.Make(kBox));
        ASSERT_NE(box, nullptr);
        menu = dynamic_cast<Menu*>(kit.Make(kMenu));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->IsJobDone() != 0 && box->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(menu->IsBuilt());
        kit.Follow(kMenu);
        level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
        level->EnableEditor(1);
        kit.game->SetLevel(level);
    }
    void TearDown() override {
        SCSetAspectRatio(aspect);
        if (mode) {
            mode->SetModeController(nullptr);
            mode->ReleaseLevelInfo();
            kit.game->InstallCurrentMode(before);
            if (before) before->Release();
            mode->Release();
        }
        FtSafeRelease(controller);
        kit.game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        ZBWiiLevelBIN::StaticClearBindings();
        ZBWiiLevelTestPart::StaticUnregisterClass();
        PauseEditorMode::StaticUnregisterClass();
        PauseSingleMode::StaticUnregisterClass();
        PauseMultiMode::StaticUnregisterClass();
        PauseController::StaticUnregisterClass();
    }
    // The mode of the class becomes the current one (the one before comes back at the end).
    template <typename T>
    T* Install() {
        if (mode) {
            mode->ReleaseLevelInfo();
            kit.game->InstallCurrentMode(before);
            if (before) before->Release();
            mode->Release();
        }
        T* made = static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
        before = kit.game->GetCurrentMode();
        if (before) before->AddRef();
        kit.game->InstallCurrentMode(made);
        mode = made;
        return made;
    }
    // The scroll and the menu as a mode opens them; steps until the menu is active.
    void Open(int exitTarget) {
        kit.Show(kScroll, 0, 0);
        kit.Show(kMenu, exitTarget, kScroll);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
        kit.changes.clear();
    }
    FUIElement* Element(const char* name) { return menu->GetCanvasPanel()->FindChild(FName(name)); }
    void PointAt(const char* name) {
        const FRect r = Element(name)->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
    }
    void Click(const char* name) {
        PointAt(name);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    // Steps until the menu has closed, at most two seconds.
    bool Closed() {
        return kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120);
    }
    // The message box answers as its button would.
    void Answer(int32_t event) {
        FObject* found = FObject::StaticGetObject(event);
        ASSERT_TRUE(found && found->IsKindOf(FEvent::StaticGetClass()));
        FUIElement::EventArgs args;
        box->HandleEvent(static_cast<FEvent*>(found), box, &args);
    }
    FMatrix4 Bone(const char* name) {
        FSkeleton* skeleton = menu->GetMenuSkeleton();
        return skeleton->GetBone(skeleton->FindBone(FName(name)))->Transform;
    }
    ZBWiiRenderer* Renderer() { return static_cast<ZBWiiRenderer*>(kit.game->GetRenderer()); }
    // The level being edited: its settings entity in slot, and parts test
    // parts whose "InteractiveID" is players.
    VURorAvuveDezi* EditLevel(int slot, int parts, uint32_t players) {
        ZBWiiLevelTestPart::StaticGetClass();
        ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiLevelTestPart::StaticGetClass());
        level->Empty();
        auto* info = static_cast<VURorAvuveDezi*>(level->SpawnEntity(
            VURorAvuveDezi::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
        info->SetLevelSlot(slot);
        info->SetLevelFlags(0x20 | 0xF);
        for (int i = 0; i < parts; i++) {
            FEntity* entity = level->SpawnEntity(ZBWiiLevelTestPart::StaticGetClass(), FName::NONE, nullptr,
                                                 FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
            auto* part = static_cast<ZBWiiLevelTestPart*>(entity);
            part->SetGridCell(uint32_t(2 + i), 3);
            part->SetPartInteractiveFlags(i == 0 ? players : 0);
        }
        return info;
    }
    // The renderer's screen picture filled with one colour, as the freeze
    // captured it, and the level frozen behind the menu; with bands, the
    // outer 60 columns on each side take the band colour.
    void CapturePicture(GXColor colour, GXColor band = GXColor{0, 0, 0, 0}) {
        FTexture* picture = Renderer()->GetScreenPicture()->GetTexture();
        auto* device = static_cast<FGraphicsDeviceWii*>(kit.game->GetMainViewport()->GetGraphicsDevice());
        // Drawn, as the program draws a frame it captures.
        const bool drawing = GXHostDrawing();
        GXHostSetDrawing(true);
        const uint32_t width = picture->GetWidth();
        for (uint32_t y = 0; y < picture->GetHeight(); y++) {
            for (uint32_t x = 0; x < width; x++) {
                const bool outer = band.a != 0 && (x < 60 || x >= width - 60);
                GXHostWriteEFB(x, y, outer ? band : colour, 0);
            }
        }
        FTexture* target = device->GetRenderTarget();
        ASSERT_EQ(device->SetRenderTarget(picture, 0), 1);
        ASSERT_EQ(device->SetRenderTarget(target, 0), 1);
        GXHostSetDrawing(drawing);
        Renderer()->RaiseFlags(ZBWiiRenderer::FrozenDimmed);
    }
    // The slot's thumbnail decoded: A8R8G8B8 bytes (alpha, red, green, blue).
    std::vector<uint8_t> Decoded(int slot) {
        const std::vector<uint8_t>* thumbnail = profile->GetThumbnail(slot);
        std::vector<uint8_t> rgba(256 * 256 * 4);
        EXPECT_EQ(thumbnail->size(), Menu::kThumbnailBytes);
        if (thumbnail->size() != Menu::kThumbnailBytes) return {};
        EXPECT_TRUE(FTextureFilter::StaticConvert(rgba.data(), 0, FTexture::FORMAT_A8R8G8B8, 256, 256,
                                                  thumbnail->data(), 0, FTexture::FORMAT_DXT1, 256, 256,
                                                  FTextureFilter::FILTER_POINT));
        return rgba;
    }
    // Exit, answered yes.
    void ExitSaving() {
        Open(7);
        Click("ExitButton");
        kit.Step(2);
        Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        ASSERT_TRUE(Closed());
        curtain->PlayOutro();
        kit.Step(3);
    }

    ScreenKit kit{kDisc};
    ZBWiiProfile* profile = nullptr;
    RecordingScreen* scroll = nullptr;
    RecordingScreen* curtain = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    Menu* menu = nullptr;
    FLevel* level = nullptr;
    ZBWiiPlayMode* mode = nullptr;
    ZBWiiMode* before = nullptr;
    PauseController* controller = nullptr;
    uint8_t aspect = 0;
};

TEST_F(PauseMenuTest, TheIntroWaitsForTheScrollAndInputWaitsForTheIntro) {
    ASSERT_EQ(menu->GetMenuButtonCount(), 4);
    for (const Menu::Entry& entry : Menu::kEntries) {
        SCOPED_TRACE(entry.Name);
        const int at = menu->FindMenuButton(entry.Index);
        ASSERT_GE(at, 0);
        EXPECT_GE(menu->GetMenuSkeleton()->FindBone(menu->GetMenuButton(at).BoneName), 0);
    }
    EXPECT_NE(menu->GetSaveText(), nullptr);
    // Without an active scroll the intro does not start its clock.
    kit.Show(kMenu, 17, kScroll);
    kit.Step(60);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_EQ(menu->GetAnimTime(), 0.0f);
    kit.Show(kScroll, 0, 0);
    kit.Step(3);
    // Back and a click during the intro do nothing.
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    Click("OptionsButton");
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_EQ(menu->GetPendingTarget(), 0);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
    EXPECT_EQ(kit.States(kMenu), (std::vector<uint32_t>{0, 1, 5}));
    EXPECT_EQ(tips->hints, 3u);
    EXPECT_EQ(menu->GetExitTarget(), 17);
}

TEST_F(PauseMenuTest, EachSignOpensItsScreenAndExitLeavesThroughTheCurtainOnceTheScrollIsClosed) {
    struct Case {
        const char* Button;
        uint32_t Screen;
        int32_t Argument;
    };
    const std::vector<Case> cases = {{"EncyclopediaButton", 53, 0}, {"AwardButton", 62, 11}, {"OptionsButton", 20, 11}};
    Open(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button);
        Click(c.Button);
        ASSERT_TRUE(Closed());
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, c.Screen, c.Argument}}));
        // The scroll stays for the screen opened over it.
        EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
        // The screen comes back with 0: the exit target is kept.
        kit.game->GetUIContext(c.Screen)->PlayOutro();
        kit.Show(kMenu, 0, c.Screen);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
        EXPECT_EQ(menu->GetExitTarget(), 7);
        kit.changes.clear();
    }
    // Exit outside the editor: the scroll closes, then the curtain opens
    // with the exit target; the level is thawed first.
    Renderer()->RaiseFlags(ZBWiiRenderer::FrozenDimmed);
    Click("ExitButton");
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, kCurtain, 7}}));
    EXPECT_EQ(Renderer()->GetFlags() & ZBWiiRenderer::FrozenBits, uint32_t(ZBWiiRenderer::FrozenRestoring));
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));

    // A scroll that stays keeps the menu waiting in its last state.
    curtain->PlayOutro();
    kit.changes.clear();
    Open(17);
    Click("ExitButton");
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
    scroll->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    kit.Step(60);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
    EXPECT_TRUE(kit.changes.empty());
    scroll->PlayOutro();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, kCurtain, 17}}));
}

TEST_F(PauseMenuTest, BackResumesInTheModesPlayStateAndThawsTheFrozenLevel) {
    struct Case {
        const char* Mode;
        uint32_t Resumed;
    };
    const std::vector<Case> cases = {{"multiplayer", 5}, {"single player", 2}, {"single player paused", 5},
                                     {"editor", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        const std::string name = c.Mode;
        if (name == "multiplayer") Install<PauseMultiMode>();
        if (name.rfind("single", 0) == 0) Install<PauseSingleMode>();
        if (name == "editor") Install<PauseEditorMode>();
        if (name == "single player paused") {
            controller = static_cast<PauseController*>(FObject::StaticConstructObject(
                PauseController::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
            mode->SetModeController(controller);
            level->Pause();
        }
        Renderer()->ClearFlags(ZBWiiRenderer::FrozenBits);
        Renderer()->RaiseFlags(ZBWiiRenderer::FrozenDimmed);
        Open(17);
        kit.Press(0, KPAD_BUTTON_B);
        ASSERT_TRUE(Closed());
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, 0, 0}}));
        EXPECT_EQ(mode->GetPlayState(), c.Resumed);
        EXPECT_EQ(Renderer()->GetFlags() & ZBWiiRenderer::FrozenBits, uint32_t(ZBWiiRenderer::FrozenRestoring));
        EXPECT_NE(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
        mode->SetModeController(nullptr);
    }
    // The editor's exit while its level is unchanged leaves without asking.
    Open(7);
    Click("ExitButton");
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, kCurtain, 7}}));
}

TEST_F(PauseMenuTest, AChangedEditedLevelIsSavedOnYesAndLeftOnNo) {
    Install<PauseEditorMode>()->SetLevelInfo(EditLevel(9, 10, 0x5));
    mode->SetLevelModified(1);
    // Nine slots already hold large levels: the tenth completes the set.
    profile->SetVariousProgressValue(Menu::kBuilderProgressValue, 0x1FF);
    CapturePicture(GXColor{200, 40, 40, 255});

    // No: nothing saved, the menu leaves once the box has gone; its outro
    // holds while the box stands.
    Open(7);
    Click("ExitButton");
    kit.Step(2);
    ASSERT_TRUE(box->IsInWindow());
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(tips->hints, 0u);
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 3u);
    Answer(ZBWiiUIContextMessage::EventIDCancelButtonPressed);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kMenu, kCurtain, 7}));
    EXPECT_EQ(profile->GetLevelArchive(9)->Size(), 0);
    EXPECT_TRUE(profile->GetThumbnail(9)->empty());
    // Both answers unsubscribed.
    EXPECT_EQ(box->m_OkHandlers.GetCount() + box->m_CancelHandlers.GetCount(), 0);

    // Yes: the level in its slot with the parts' players as its mask, the
    // slot's builder bit, both awards, the thumbnail of the frozen picture.
    curtain->PlayOutro();
    kit.Step(3);
    CapturePicture(GXColor{200, 40, 40, 255});
    Open(7);
    Click("ExitButton");
    kit.Step(2);
    Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kMenu, kCurtain, 7}));
    EXPECT_GT(profile->GetLevelArchive(9)->Size(), 0);
    EXPECT_EQ(mode->GetLevelInfo()->GetLevelFlags(), 0x20u | 0x5u);
    EXPECT_EQ(profile->GetVariousProgressValue(Menu::kBuilderProgressValue), 0x3FF);
    for (int award : {Menu::kAwardAllSlots, Menu::kAwardOneSlot}) {
        const ZBWiiAwards::Award* a = kit.game->GetAwards()->GetAward(award);
        EXPECT_TRUE(a->IsAchieved() || a->IsBrandNew()) << award;
    }
    std::vector<uint8_t> rgba = Decoded(9);
    ASSERT_FALSE(rgba.empty());
    for (size_t at : {size_t(0), size_t(128 * 256 + 128), size_t(256 * 256 - 1)}) {
        // DXT1 keeps 5-6-5 bits.
        EXPECT_NEAR(rgba[at * 4 + 1], 200, 8) << at;
        EXPECT_NEAR(rgba[at * 4 + 2], 40, 8) << at;
        EXPECT_NEAR(rgba[at * 4 + 3], 40, 8) << at;
    }

    // Blue bands at the picture's sides: in the thumbnail of the whole 4:3
    // picture, not in the centred part a 16:9 display shows in 4:3.
    for (uint8_t wide : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(wide));
        SCSetAspectRatio(wide);
        CapturePicture(GXColor{200, 40, 40, 255}, GXColor{10, 10, 200, 255});
        ExitSaving();
        rgba = Decoded(9);
        ASSERT_FALSE(rgba.empty());
        for (size_t at : {size_t(100 * 256), size_t(100 * 256 + 255)}) {
            EXPECT_NEAR(rgba[at * 4 + 3], wide ? 40 : 200, 8) << at;
        }
        EXPECT_NEAR(rgba[(100 * 256 + 128) * 4 + 3], 40, 8);
    }
}

TEST_F(PauseMenuTest, ASaveCountsOnlyTenPartsIntoASlotOfAnActiveProfile) {
    struct Case {
        const char* Name;
        int Slot;
        int Parts;
        bool Profile;
        bool Saved;
        int32_t Bits;
    };
    const std::vector<Case> cases = {
        {"ten parts", 2, 10, true, true, 0x4},
        {"nine parts", 3, 9, true, true, 0},
        {"no slot", -1, 12, true, false, 0},
        {"no profile", 4, 12, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        kit.game->SetActiveProfile(0);
        profile->SetVariousProgressValue(Menu::kBuilderProgressValue, 0);
        for (int s = 0; s < ZBWiiProfile::SLOT_COUNT; s++) profile->EmptyLevelArchive(s);
        Install<PauseEditorMode>()->SetLevelInfo(EditLevel(c.Slot, c.Parts, 0x1));
        mode->SetLevelModified(1);
        if (!c.Profile) kit.game->SetActiveProfile(-1);
        CapturePicture(GXColor{10, 10, 200, 255});
        kit.changes.clear();
        Open(7);
        Click("ExitButton");
        kit.Step(2);
        Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        // Saved or not, the level is left.
        ASSERT_TRUE(Closed());
        EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kMenu, kCurtain, 7}));
        int filled = 0;
        for (int s = 0; s < ZBWiiProfile::SLOT_COUNT; s++) filled += profile->GetLevelArchive(s)->Size() > 0 ? 1 : 0;
        EXPECT_EQ(filled, c.Saved ? 1 : 0);
        EXPECT_EQ(profile->GetVariousProgressValue(Menu::kBuilderProgressValue), c.Bits);
        if (c.Slot >= 0) {
            EXPECT_EQ(!profile->GetThumbnail(c.Slot)->empty(), c.Saved);
        }
        curtain->PlayOutro();
        kit.Step(3);
    }
}

TEST(PauseMenuThumbnail, TheCaptureIsTheCentredFourThreePartOnAWideDisplay) {
    struct Case {
        uint32_t Width, Height;
        bool Wide;
        uint32_t Capture;
    };
    const std::vector<Case> cases = {{640, 480, true, 480}, {640, 456, true, 508}, {640, 456, false, 640},
                                     {640, 480, false, 640}};
    for (const Case& c : cases) {
        EXPECT_EQ(Menu::StaticCaptureWidth(c.Width, c.Height, c.Wide), c.Capture) << c.Width << "x" << c.Height;
    }
}

TEST_F(PauseMenuTest, AHoveredSignDipsWithTheRunClockAndFallsBackWhenLeft) {
    Open(17);
    kit.Point(0, 5.0f, 5.0f);
    kit.Step(60);
    const FMatrix4 rest = Bone("AwardBone");
    const float optionsRest = Bone("OptionsBone").m[2][3];
    PointAt("AwardButton");
    EXPECT_EQ(tips->shown[0], 1);
    float deepest = 0.0f;
    for (int i = 0; i < 40; i++) {
        kit.Step();
        deepest = std::fmin(deepest, Bone("AwardBone").m[2][3] - rest.m[2][3]);
        EXPECT_EQ(Bone("OptionsBone").m[2][3], optionsRest);
    }
    // Full amplitude: the dip reaches close to one unit, along Z only.
    EXPECT_LT(deepest, -0.9f);
    EXPECT_GE(deepest, -1.0f - 1e-4f);
    EXPECT_EQ(Bone("AwardBone").m[0][3], rest.m[0][3]);
    EXPECT_EQ(menu->GetMenuButton(menu->FindMenuButton(Menu::INDEX_AWARD)).AnimationValue, 1.0f);
    // Away: the fall takes 0.05 of the time since entering each tick.
    kit.Point(0, 5.0f, 5.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return Bone("AwardBone").m[2][3] == rest.m[2][3]; }, 60));
    EXPECT_EQ(tips->shown[0], 0);
}

}  // namespace zbwiiuicontextmenuingametest
