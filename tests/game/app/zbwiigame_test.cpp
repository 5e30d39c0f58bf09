// The game object's construction, Init and Exit on the test devices, with
// screen doubles standing in for the screens.
#include "game/app/zbwiigame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/graphics/scene.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicspartquery.h"
#include "engine/render/viewportwii.h"
#include "engine/sound/sounddevice.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/render/zbwiirendererquery.h"
#include "engine/graphics/camera.h"
#include "engine/ui/spritefont.h"
#include "support/storagebuilder.h"
#include "game/app/zbwiiwindow.h"
#include "game/services/zbwiihomemenu.h"
#include "platform/os/ossystem.h"
#include "platform/wpad/wpad.h"
#include "support/game/gameharness.h"
#include "support/modules/testdevices.h"

namespace zbwiigametest {

// The first screens the game makes, by class name.
const char* const kFirstScreens[] = {"ZBWiiUIContextStrapUsage", "ZBWiiUIContextIntro", "ZBWiiUIContextWall",
                                     "ZBWiiUIContextLogoIntro", "ZBWiiUIContextMessageError"};

// Has to run before Init, because Init makes a screen only when a class of that name is
// registered. The error box gets a double type of its own; the other four names share
// RecordingScreen.
void RegisterFirstScreens() {
    for (const char* name : kFirstScreens) {
        // The list holds plain character pointers, and comparing those with == would compare
        // addresses, so the name is turned into a string first.
        if (std::string(name) == "ZBWiiUIContextMessageError") {
            RegisterScreenDouble<RecordingErrorBox>(name);
        } else {
            RegisterScreenDouble<RecordingScreen>(name);
        }
    }
}

// Asks for the ids in ascending order, so the result is sorted by id whatever order the screens
// were made in. Expected lists must therefore ascend too, as {1, 2, 3, 55, 67} does; the order of
// making is checked through the journal instead.
std::vector<uint32_t> ScreensPresent(ZBWiiGame* game) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < uint32_t(ZBWiiGame::SCREEN_COUNT); id++) {
        if (game->GetUIContext(id)) ids.push_back(id);
    }
    return ids;
}

// Two games are made in one harness because the event id is static and shared by them. The second
// construction must find the event already registered and leave both the id and the class's event
// list as they are.
TEST(ZBWiiGameTest, ConstructionGivesTheInitialValuesAndRegistersProfileChangedOnce) {
    GameHarness harness;
    ZBWiiGame* first = harness.MakeGame();
    ASSERT_NE(first, nullptr);
    // Copied before the second game exists, so that the later comparison can notice a second
    // registration changing the static value.
    const int32_t id = ZBWiiGame::EventIDProfileChanged;
    EXPECT_GE(id, 0);
    ZBWiiGame* second = harness.MakeGame();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZBWiiGame::EventIDProfileChanged, id);
    int events = 0;
    // The events form a linked list. Counting by name catches a duplicate entry even if the static
    // id had stayed the same.
    for (FEvent* event = ZBWiiGame::StaticGetClass()->GetEvents(); event; event = event->GetNextEvent()) {
        if (event->GetName() == FName("ProfileChanged")) events++;
    }
    EXPECT_EQ(events, 1);
    EXPECT_EQ(first->GetSleepTime(), 50);
    EXPECT_EQ(first->GetCurrentModeID(), 1u);
    EXPECT_EQ(first->GetMusicChannel(), -1);
    EXPECT_EQ(first->GetMusicVolume(), 0.0f);
    EXPECT_EQ(first->GetDoneFlags(), 0u);
    const FVector4& clear = first->GetClearColor();
    // One sum covers the four components: with each at 1 it is 1 + 1 + 1 + 1 = 4.
    EXPECT_EQ(clear.x + clear.y + clear.z + clear.w, 4.0f);
    EXPECT_EQ(ScreensPresent(first), std::vector<uint32_t>{});
    EXPECT_EQ(first->GetUIContext(70), nullptr);
    // 0xFFFFFFFF is what -1 becomes as an unsigned id. The lookup has to answer null for it
    // instead of using it as an index.
    EXPECT_EQ(first->GetUIContext(0xFFFFFFFF), nullptr);
}

// The doubles, the connected remote and the front end setting are in place before Init, since Init
// itself makes the screens and shows the first one.
TEST(ZBWiiGameTest, InitMakesTheFirstScreensInOrderAndShowsTheNoticeToPlayerOne) {
    GameHarness harness;
    RegisterFirstScreens();
    WPADSetConnected(0, 1);
    ZBWiiGame* game = harness.MakeGame();
    game->SetFrontEnd(1);
    ASSERT_EQ(harness.Init(game), 1);
    EXPECT_FALSE(game->IsInitFailed());
    EXPECT_EQ(ScreensPresent(game), (std::vector<uint32_t>{1, 2, 3, 55, 67}));
    // The journal keeps the order of the calls, which is not the order of the ids: the logo screen
    // is 67 and the error box 55, yet the logo screen is made first. The number after # is 0 while
    // a screen is being constructed; in the later calls on the notice it is 1, the notice's id.
    EXPECT_EQ(ScreenJournal::Get().With(".new"),
              (std::vector<std::string>{"ZBWiiUIContextStrapUsage#0.new", "ZBWiiUIContextIntro#0.new",
                                        "ZBWiiUIContextWall#0.new", "ZBWiiUIContextLogoIntro#0.new",
                                        "ZBWiiUIContextMessageError#0.new"}));
    // A screen reaches the game by three separate links, which are set separately and so are
    // checked separately. The id is streamed into the message to name the screen that fails.
    for (uint32_t id : {1u, 2u, 3u, 55u, 67u}) {
        ZBWiiUIContext* screen = game->GetUIContext(id);
        EXPECT_EQ(screen->GetGame(), game) << id;
        EXPECT_EQ(screen->GlobalEventHandler, game) << id;
        EXPECT_EQ(screen->GetOuter(), game) << id;
    }
    // Only the notice is shown, to player one, with parameter 0.
    EXPECT_EQ(ScreenJournal::Get().With("PlayIntro"), std::vector<std::string>{"ZBWiiUIContextStrapUsage#1.PlayIntro"});
    EXPECT_EQ(ScreenJournal::Get().With("InitParameter"),
              std::vector<std::string>{"ZBWiiUIContextStrapUsage#1.InitParameter(0)"});
    ZBWiiUIContext* notice = game->GetUIContext(1);
    // The mask has one bit for each player, so player one alone is bit 0, the value 1.
    EXPECT_EQ(notice->UserMask, 1u);
    // 0x406 is 0x400 + 0x4 + 0x2. Masking and comparing with the same value requires the three
    // bits together and leaves the other flags open.
    EXPECT_EQ(notice->UIContextFlags & 0x406u, 0x406u);
    // Five screens exist but the window holds one, so making a screen must not add it to the
    // window.
    EXPECT_EQ(game->GetWindow()->GetContexts().GetCount(), 1);
    // A screen that has not been shown keeps the wide mask with bits 0 to 30 set; it is showing
    // the screen that narrows the mask to a player.
    EXPECT_EQ(game->GetUIContext(55)->UserMask, 0x7FFFFFFFu);
    // What the rest of Init sets up.
    EXPECT_EQ(game->GetMusicVolume(), 1.0f);
    EXPECT_EQ(game->GetEffectsVolume(), 1.0f);
    EXPECT_NE(game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS, 0u);
    EXPECT_NE(game->GetLevelsConfig(), nullptr);
    EXPECT_NE(game->GetUnlocksConfig(), nullptr);
    EXPECT_NE(game->GetAwardsConfig(), nullptr);
    EXPECT_NE(game->GetHomeMenu(), nullptr);
    ASSERT_NE(game->GetHelpPhysicsDevice(), nullptr);
    // The help device must be a second object. Were it the main device, the demonstration levels
    // and the played level would share one physics world.
    EXPECT_NE(game->GetHelpPhysicsDevice(), game->GetPhysicsDevice());
    EXPECT_NE(game->GetUIScene(), nullptr);
    EXPECT_EQ(OSHostGetResetCallback(), &ZBWiiGame::ResetCallback);
    EXPECT_EQ(OSHostGetPowerCallback(), &ZBWiiGame::PowerCallback);
    EXPECT_NE(FPhysicsPartQuery::StaticGet(), nullptr);
    EXPECT_NE(ZBWiiRendererQuery::StaticGet(), nullptr);
    // The two queries are reached through static getters and would outlive the game if Exit did
    // not take them down. The game object itself can still be asked for its screens afterwards, so
    // Exit ends what the game holds and not the object.
    game->Exit();
    EXPECT_EQ(FPhysicsPartQuery::StaticGet(), nullptr);
    EXPECT_EQ(ZBWiiRendererQuery::StaticGet(), nullptr);
    EXPECT_EQ(ScreensPresent(game), std::vector<uint32_t>{});
}

TEST(ZBWiiGameTest, TheGameRendererHasItsScreenPictureFromInitAndDimsBehindACapturedFrame) {
    // The text is the game's configuration; its Renderer entry names the class to make. The other
    // tests here leave that entry out.
    GameHarness harness("[Game]\nRenderer = ZBWiiRenderer\n");
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FRenderer* engine = game->GetRenderer();
    // Null is ruled out first and the class second, which together make the static_cast in the
    // next step valid.
    ASSERT_TRUE(engine && engine->IsKindOf(ZBWiiRenderer::StaticGetClass()));
    ZBWiiRenderer* renderer = static_cast<ZBWiiRenderer*>(engine);
    ZBWiiRendererQuery::Picture* picture = renderer->GetScreenPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetColor().x, 1.0f);
    EXPECT_EQ(picture->GetColor().w, 1.0f);
    // A dimming request keeps the next finished frame as the backdrop and
    // then fades; without a picture the request would be dropped.
    FCamera* camera = new (nullptr, FName::NONE, FName::NONE, 0) FCamera();
    // The request is raised before the frame starts. CreateScene and Finish then run one whole
    // frame, and it is at the end of the frame that the request is taken up.
    renderer->RaiseFlags(ZBWiiRenderer::CaptureFrame);
    ASSERT_NE(renderer->CreateScene(game->GetMainViewport()->GetGraphicsDevice(), camera), nullptr);
    renderer->Finish();
    // Masking the request bit and the frozen state together lets one comparison check both: the
    // request has been used up and the state has moved on to dimming.
    EXPECT_EQ(renderer->GetFlags() & (ZBWiiRenderer::CaptureFrame | ZBWiiRenderer::FrozenBits),
              uint32_t(ZBWiiRenderer::FrozenDimming));
    // The test made the camera and gives its reference back once the frame that used it is
    // finished.
    camera->Release();
    game->Exit();
}

TEST(ZBWiiGameTest, OnlyTheScreensWhoseClassesExistAreMade) {
    GameHarness harness;
    // Doubles stand in for the game's own start-up screens, so that the
    // harness's storage need not hold their content.
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextStrapUsage");
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextIntro");
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextWall");
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextLogoIntro");
    ZBWiiGame* game = harness.MakeGame();
    game->SetFrontEnd(1);
    ASSERT_EQ(harness.Init(game), 1);
    // Id 55 is the error box, the one class not registered here. Its place stays null and the
    // other screens keep their own ids, so a missing class does not shift the rest.
    EXPECT_EQ(ScreensPresent(game), (std::vector<uint32_t>{1, 2, 3, 67}));
    // The missing one (the error box, withdrawn on this storage) is named
    // once at the development level, not as a fault.
    EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_DEV, L"is not made"), 1);
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    game->Exit();
}

TEST(ZBWiiGameTest, InitOfAGameWhoseEngineGameFailsReturnsZeroAndShowsNoScreen) {
    GameHarness harness;
    RegisterFirstScreens();
    ZBWiiGame* game = harness.MakeGame();
    game->SetFrontEnd(1);
    // The failure is chosen by object size, so it strikes the viewport made during the engine's
    // start-up without the game having to know about the test.
    harness.FailObjectOfSize(sizeof(FViewportWii));
    EXPECT_EQ(harness.Init(game), 0);
    // Init also returns 0 when a reset interrupts it, so the return value alone does not mean
    // failure. This flag tells the two apart.
    EXPECT_TRUE(game->IsInitFailed());
    EXPECT_EQ(ScreensPresent(game), std::vector<uint32_t>{});
    // An empty journal means that no screen was even constructed: the engine's part of the
    // start-up has to succeed before the screens are made.
    EXPECT_TRUE(ScreenJournal::Get().calls.empty());
    EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_ERROR, L"The game cannot start"), 1);
    // The queries the engine's start-up asked are gone with the failure.
    EXPECT_EQ(FPhysicsPartQuery::StaticGet(), nullptr);
    EXPECT_EQ(ZBWiiRendererQuery::StaticGet(), nullptr);
    // Exit is called after a failed Init as well and has to cope with a game that is only partly
    // set up.
    game->Exit();
}

// A screen whose Init presses the console's reset button, as a player may during start-up.
class ResettingScreen : public RecordingScreen {
public:
    int Init(ZBWiiGame* game) override {
        // The button is pressed first and the usual Init then goes on, so the screen reports no
        // failure of its own and the game has to notice the reset by itself.
        OSHostPressResetButton();
        return RecordingScreen::Init(game);
    }
};

TEST(ZBWiiGameTest, AResetDuringInitRestartsWithoutShowingAScreenAndIsNoFailure) {
    GameHarness harness;
    RegisterScreenDouble<ResettingScreen>("ZBWiiUIContextStrapUsage");
    ZBWiiGame* game = harness.MakeGame();
    game->SetFrontEnd(1);
    // The capture must exist before Init runs, because the restart message is written during that
    // call.
    ReportCapture report;
    EXPECT_EQ(game->Init(), 0);
    EXPECT_FALSE(game->IsInitFailed());
    EXPECT_NE(report.Text().find("Reset Called while ZBWiiGame::Init() -- Restart.\n"), std::string::npos);
    // The host's system layer records the requested restart instead of carrying it out, which is
    // why the test can go on and look at it.
    EXPECT_EQ(OSHostGetSystemCall(), OS_HOST_CALL_RESTART);
    // Screens may have been made before the reset was noticed, but none may have been shown.
    EXPECT_TRUE(ScreenJournal::Get().With("PlayIntro").empty());
    game->Exit();
}

TEST(ZBWiiGameTest, TheFontsAndTheUICameraComeFromIntroAndAWrongClassIsLeftOut) {
    GameHarness harness("", [](StorageBuilder& builder) {
        for (const char* name : {"SmallFont", "LargeFont"}) {
            FSpriteFont* font = builder.Add<FSpriteFont>(name);
            // An ASSERT inside the lambda leaves the lambda and not the test, so a font that could
            // not be added shows up again in the checks below.
            ASSERT_NE(font, nullptr);
            // 5 and 40 differ from what Init sets, so the 0 and the 18 or 28 found afterwards
            // prove that the game overwrote the stored values.
            font->Space = 5.0f;
            font->LineSpacing = 40.0f;
        }
        // Not a font: left out, as a missing one is.
        builder.AddBlob("MediumFont", "not a font");
        builder.Add<FCamera>("UICamera");
    });
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    ASSERT_NE(game->GetFont(0), nullptr);
    // The places are fixed as small, medium and large. The rejected medium font leaves a null at 1
    // and the large font stays at 2, so callers have to check a font before using it.
    EXPECT_EQ(game->GetFont(1), nullptr);
    ASSERT_NE(game->GetFont(2), nullptr);
    EXPECT_EQ(game->GetFont(0)->Space, 0.0f);
    EXPECT_EQ(game->GetFont(0)->LineSpacing, 18.0f);
    EXPECT_EQ(game->GetFont(2)->Space, 0.0f);
    EXPECT_EQ(game->GetFont(2)->LineSpacing, 28.0f);
    // 3 is one past the three fonts and gives null too.
    EXPECT_EQ(game->GetFont(3), nullptr);
    // The UI settings applied to the camera: 4:3, near 1, far 1100.
    ASSERT_NE(game->GetUICamera(), nullptr);
    // 4 / 3 has no exact float value, hence the comparison that tolerates rounding in the last
    // places.
    EXPECT_FLOAT_EQ(game->GetUICamera()->GetAspect(), 1.3333334f);
    EXPECT_FLOAT_EQ(game->GetUICamera()->GetZNear(), 1.0f);
    EXPECT_FLOAT_EQ(game->GetUICamera()->GetZFar(), 1100.0f);
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    game->Exit();
}

TEST(ZBWiiGameTest, OnTheProgramsOwnStorageTheGameHasItsFontsAndTheConsoleDevices) {
    GameHarness harness{GameHarness::BuiltInIntro()};
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    // The small and the medium font share a line spacing of 18; the large one has 28.
    const float kLineSpacing[3] = {18.0f, 18.0f, 28.0f};
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(game->GetFont(i), nullptr) << i;
        EXPECT_EQ(game->GetFont(i)->Space, 0.0f) << i;
        EXPECT_EQ(game->GetFont(i)->LineSpacing, kLineSpacing[i]) << i;
        EXPECT_NE(game->GetFont(i)->SpriteSet, nullptr) << i;
    }
    FSoundDevice* sound = game->GetMainViewport()->GetSoundDevice();
    ASSERT_NE(sound, nullptr);
    // Compared by class and not just for null, since a substitute device would pass a null check.
    EXPECT_EQ(sound->GetClass(), FClass::StaticFindClass("FSoundDeviceWii"));
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    // A reset ends the sound device with the rest, and the game's Exit after it is harmless.
    ASSERT_TRUE(OSHostPressResetButton());
    {
        ReportCapture report;
        // Pressing the button does not restart the game by itself; the next Tick picks the reset
        // up, shuts down and reports it.
        game->Tick(1.0f / 60.0f, 0);
        EXPECT_NE(report.Text().find("Restart.\n"), std::string::npos);
    }
    game->Exit();
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

TEST(ZBWiiGameTest, OnTheProgramsOwnStorageExitLetsTheMainViewportGoWithItsDevices) {
    // Two games, as suites of one test program start them one after the other.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // The harness belongs to the loop body, so the first one is gone completely before the
        // second game starts. Anything left behind by round 0 would show in round 1.
        GameHarness harness{GameHarness::BuiltInIntro()};
        ZBWiiGame* game = harness.MakeGame();
        ASSERT_EQ(harness.Init(game), 1);
        FViewport* viewport = game->GetMainViewport();
        ASSERT_NE(viewport, nullptr);
        ASSERT_NE(viewport->GetSoundDevice(), nullptr);
        // The console's sound device holds the viewport it plays for.
        EXPECT_EQ(viewport->GetSoundDevice()->GetClass(), FClass::StaticFindClass("FSoundDeviceWii"));
        // The viewport holds the sound device and the device holds the viewport, a cycle that Exit
        // has to break. This extra reference keeps the viewport alive so that it can be examined
        // after Exit.
        viewport->AddRef();
        game->Exit();
        EXPECT_EQ(viewport->GetSoundDevice(), nullptr);
        EXPECT_EQ(viewport->GetGraphicsDevice(), nullptr);
        // The test's reference and the viewport manager's, which lets it go
        // once nobody else holds it.
        EXPECT_EQ(viewport->GetRefCount(), 2);
        // Gives back the reference taken before Exit; the viewport must not be touched after this.
        viewport->Release();
    }
}

TEST(ZBWiiGameTest, ThePointerMappingsOfMouseMap1AreMadeOrOverwritten) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FInputMap* mouse = game->GetEventManager()->GetInputMap(FName("MouseMap1"));
    ASSERT_NE(mouse, nullptr);
    // Both mappings are expected to be alike except for the input type, so the table lists the
    // name and the type alone.
    const struct {
        const char* name;
        uint32_t type;
    } kMappings[] = {{"IMMPointerPosition", 6}, {"IMMPointerRotation", 11}};
    for (const auto& expected : kMappings) {
        FInputMap::InputMapping* mapping = mouse->FindMapping(FName(expected.name));
        ASSERT_NE(mapping, nullptr) << expected.name;
        EXPECT_EQ(mapping->Input1.Type, expected.type);
        EXPECT_EQ(mapping->Input1.ID, 0);
        EXPECT_EQ(mapping->Input1.Value, 0.0f);
        EXPECT_EQ(mapping->Mode1, uint32_t(FInputMap::MODE_POLL));
        // Players who take part have user state 3 and remotes that are merely connected have 2, so
        // a minimum of 2 lets both of them point.
        EXPECT_EQ(mapping->MinUserState1, 2u);
        EXPECT_EQ(mapping->Mode2, uint32_t(FInputMap::MODE_NEVER));
    }
    game->Exit();
}

TEST(ZBWiiGameTest, ExitWithNothingStagedReleasesWhatExistsAndTheWindowLetsTheGameGo) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    // Read after Init, when the window already holds its reference. Only a drop is required below,
    // because the exact number depends on who else holds the game.
    const int32_t before = game->GetRefCount();
    game->Exit();
    // The window's reference went with Exit.
    EXPECT_LT(game->GetRefCount(), before);
    EXPECT_EQ(game->GetHelpPhysicsDevice(), nullptr);
    EXPECT_EQ(game->GetUIScene(), nullptr);
    EXPECT_EQ(game->GetPhysicsDevice(), nullptr);
}

TEST(ZBWiiGameTest, TheHelpPhysicsDeviceIsEndedOnlyWithItsLastReference) {
    for (bool held : {false, true}) {
        GameHarness harness;
        ZBWiiGame* game = harness.MakeGame();
        ASSERT_EQ(harness.Init(game), 1);
        FPhysicsDevice* help = game->GetHelpPhysicsDevice();
        ASSERT_NE(help, nullptr);
        if (held) help->AddRef();
        // Cleared right before Exit so that the count below covers this shutdown alone.
        TestJournal::Get().calls.clear();
        game->Exit();
        // The main device always ends with the engine's game; the help device only when the game held it last.
        EXPECT_EQ(TestJournal::Get().With("FTestPhysicsDevice.Exit").size(), held ? 1u : 2u) << held;
        // Released after the count, so that an end caused by this release does not enter it.
        if (held) help->Release();
    }
}

// The first name is a real class of the wrong kind, the second no class at all. Neither may stop
// Init, because the game can run without the help device.
TEST(ZBWiiGameTest, APhysicsDeviceClassThatIsNoPhysicsDeviceGivesNoHelpDevice) {
    for (const char* name : {"FTestRenderer", "NoSuchClass"}) {
        GameHarness harness(std::string("[Game]\nPhysicsDevice = ") + name + "\n");
        ZBWiiGame* game = harness.MakeGame();
        ASSERT_EQ(harness.Init(game), 1);
        EXPECT_EQ(game->GetHelpPhysicsDevice(), nullptr) << name;
        if (std::string(name) == "FTestRenderer") {
            EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_ERROR, L"is no help physics device"), 1);
        } else {
            // A class that cannot be found produces no message about the help device; that message
            // is kept for a class that exists but does not fit.
            EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_ERROR, L"help physics device"), 0);
        }
        game->Exit();
    }
}

TEST(ZBWiiGameTest, ScreensDrawThroughATransformScaledToTheOutputHeight) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FMatrix4 transform = game->GetRenderTransform();
    const float height = float(game->GetMainViewport()->GetOutputHeight());
    EXPECT_FLOAT_EQ(transform.m[0][0], 1.0f);
    // Screens are laid out for 480 lines and only the vertical axis is scaled: an output of 480
    // lines gives 1.0, one of 528 lines gives 1.1.
    EXPECT_FLOAT_EQ(transform.m[1][1], height / 480.0f);
    EXPECT_FLOAT_EQ(transform.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(transform.m[3][3], 1.0f);
    game->Exit();
}

}  // namespace zbwiigametest
