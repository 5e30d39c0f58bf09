/*
 * Runs the real game by hand for the screen suites. The constructor loads the storages, starts the
 * game and installs a menu mode that reports back; Step then plays the frame loop. Input is
 * scripted ahead for the remote layer's next step, so it has no effect until Step is called.
 * Results come back through the mode (changes), the listeners (events) and the states sampled by
 * RecordStates. A screen has to exist, by Make or by the game itself, before Listen can attach to
 * it.
 */
#include "support/game/screenkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/ui/canvas.h"
#include "engine/input/inputdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimode.h"
#include "platform/gx/gxhost.h"
#include "platform/kpad/kpad.h"
#include "platform/vi/viframe.h"
#include "platform/wpad/wpad.h"
#include "support/game/discfile.h"

namespace screenkit {
// The time handed to every tick. The run clock in Step counts 60 steps a second as well, so the
// two rates must change together.
constexpr float kStep = 1.0f / 60.0f;

// The menu mode that tells the kit of every screen change the game is asked for.
class FScreenKitMode : public ZBWiiMenuMode {
    FDECLARE_CLASS(FScreenKitMode, ZBWiiMenuMode)

public:
    FScreenKitMode() {}
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        // Noted before the base class acts, so that a further change caused by its handling comes
        // later in the list.
        if (kit) kit->NoteChange(from, to, parameter);
        ZBWiiMenuMode::UIContextChangedEvent(from, to, parameter);
    }
    ScreenKit* kit = nullptr;
};
FIMPLEMENT_CLASS(FScreenKitMode, ZBWiiMenuMode)

// Hears one named event of one screen.
class FScreenKitListener : public FObject {
    FDECLARE_CLASS(FScreenKitListener, FObject)

public:
    FScreenKitListener() {}
    // A handler is given the sender but not the event's name, which is why each listener serves
    // one event and carries the name itself.
    void Handle(FObject* sender, void*) {
        if (kit) kit->NoteEvent(sender, event);
    }
    ScreenKit* kit = nullptr;
    std::string event;
};
FIMPLEMENT_CLASS(FScreenKitListener, FObject)

std::vector<std::string> UIStorages() {
    std::vector<std::string> found;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty list instead of an
    // exception. The order of the entries is not specified.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORVIX_DISC_DIR) / "UI", error)) {
        if (entry.path().extension() == ".ovs") found.push_back("UI/" + entry.path().filename().string());
    }
    return found;
}
}  // namespace screenkit

// ---- pictures ------------------------------------------------------------------------------

uint32_t ScreenKit::Picture::At(uint32_t x, uint32_t y) const {
    if (x >= Width || y >= Height) return 0;
    // Three bytes a pixel, rows without padding: in a picture 640 wide, pixel (2, 1) starts at
    // (640 + 2) * 3 = 1926.
    const size_t at = (size_t(y) * Width + x) * 3;
    return uint32_t(Rgb[at]) << 16 | uint32_t(Rgb[at + 1]) << 8 | Rgb[at + 2];
}

// The rectangle is clipped to the picture, so an empty picture counts 0. All three channels must
// be near: at tolerance 8, F8 matches FF (7 apart) and F6 does not (9 apart).
int ScreenKit::Picture::Count(int left, int top, int right, int bottom, uint32_t rgb, int tolerance) const {
    int count = 0;
    for (int y = top < 0 ? 0 : top; y < bottom && y < int(Height); y++) {
        for (int x = left < 0 ? 0 : left; x < right && x < int(Width); x++) {
            const uint32_t c = At(uint32_t(x), uint32_t(y));
            bool near = true;
            for (int shift : {16, 8, 0}) {
                near = near && std::abs(int((c >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= tolerance;
            }
            if (near) count++;
        }
    }
    return count;
}

// ---- kit -------------------------------------------------------------------------------------

ScreenKit::ScreenKit(const std::vector<std::string>& disc) {
    for (const std::string& path : disc.empty() ? screenkit::UIStorages() : disc) {
        std::shared_ptr<const std::vector<uint8_t>> bytes = DiscFile(path);
        EXPECT_TRUE(bytes) << "the built disc lacks " << path;
        // Added before the game is started below. The path is widened character by character,
        // which suits plain ASCII names only. A missing storage fails the test, but the others are
        // still added.
        if (bytes) harness.files->Add(std::wstring(path.begin(), path.end()), std::move(bytes));
    }
    // Nobody sees the frames the steps draw: Draw turns the drawing on.
    GXHostSetDrawing(false);
    // The users are updated by the steps, as in a run by steps.
    FtSetUserUpdatesBySteps(1);
    game = harness.MakeGame();
    if (!game || harness.Init(game) != 1) {
        ADD_FAILURE() << "the game did not start";
        return;
    }
    screenkit::FScreenKitMode* mode = static_cast<screenkit::FScreenKitMode*>(FObject::StaticConstructObject(
        screenkit::FScreenKitMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    // Set before Init and before the mode becomes current, so no change passes unnoted.
    mode->kit = this;
    m_pMode = mode;
    mode->Init(game, 0);
    game->SetModeObject(ZBWiiGame::MODE_MENU, mode);
    game->SetNewMode(ZBWiiGame::MODE_MENU, 0);
    Step();
    // Screen changes from starting up are dropped, so a test begins with an empty list.
    changes.clear();
}

ScreenKit::~ScreenKit() {
    // The game leaves first, while the listeners and the mode it may still call are alive. Their
    // references go next, and the two classes are unregistered only after that. The last two calls
    // undo the global settings made by the constructor.
    if (game) game->Exit();
    for (FObject* listener : m_Listeners) listener->Release();
    m_Listeners.clear();
    if (m_pMode) m_pMode->Release();
    m_pMode = nullptr;
    screenkit::FScreenKitListener::StaticUnregisterClass();
    screenkit::FScreenKitMode::StaticUnregisterClass();
    FtSetUserUpdatesBySteps(0);
    GXHostSetDrawing(true);
}

ZBWiiUIContext* ScreenKit::Make(uint32_t id) {
    if (!game) return nullptr;
    // A screen the game already has is returned as it is, without a second Init.
    if (ZBWiiUIContext* screen = game->GetUIContext(id)) return screen;
    FUIContext* made = game->CreateUIContext(id);
    ZBWiiUIContext* screen = dynamic_cast<ZBWiiUIContext*>(made);
    if (!screen) {
        if (made) made->Release();
        return nullptr;
    }
    game->SetUIContext(id, screen);
    // Gives up the factory's reference; from here the game's own keeps the screen alive, and
    // callers must not release the pointer they get.
    screen->Release();
    screen->SetGlobalEventHandler(game);
    screen->Init(game);
    return screen;
}

void ScreenKit::Show(uint32_t id, int argument, uint32_t from) {
    if (game) game->NextUIContext(from, id, argument);
    // Sampled at once, so a state that the next step replaces is not lost.
    RecordStates();
}

// ---- remotes ---------------------------------------------------------------------------------

bool ScreenKit::SignIn(int count) {
    // No step is taken inside this loop, so all remotes connect at the same one. The wait below
    // allows 60 steps, one second. Updates at 25 a second come every 2.4 steps, so the two awaited
    // after it need about 5 steps, and 6 are taken.
    for (int chan = 0; chan < count; chan++) feed.Connect(NextRemoteStep(), chan, WPAD_DEV_CORE);
    const bool connected = StepUntil(
        [&]() {
            for (int chan = 0; chan < count; chan++) {
                FUser* user = User(chan);
                if (!user || user->GetUserState() < 2) return false;
            }
            return true;
        },
        60);
    // The first player is given its state as its user is made, before the
    // user manager has heard its remote: two more of its updates (25 a
    // second) let it hear it, so that a later loss is heard too.
    if (connected) Step(6);
    // Taking part, as the sign-in screens leave a player: the buttons' input
    // events fire from this state on.
    for (int chan = 0; connected && chan < count; chan++) User(chan)->SetUserState(3);
    if (connected) Step(3);
    return connected;
}

void ScreenKit::Point(int32_t chan, float x, float y) {
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    if (!viewport || chan < 0 || chan >= 4) return;
    // The input device puts the pointer at half the viewport times (pos + 1).
    const float w2 = float(viewport->GetWidth() / 2), h2 = float(viewport->GetHeight() / 2);
    KPADStatus& sample = feed.Sample(NextRemoteStep(), chan);
    // Inverts the device's formula: with a viewport 640 wide, w2 is 320 and x = 480 gives 0.5,
    // which the device turns back into 320 * 1.5 = 480.
    sample.pos.x = (x - w2) / w2;
    sample.pos.y = (y - h2) / h2;
}

void ScreenKit::Hold(int32_t chan, uint32_t mask) { feed.Hold(NextRemoteStep(), chan, mask); }

void ScreenKit::Press(int32_t chan, uint32_t mask) {
    Hold(chan, mask);
    Step();
    // Only scripted here: the release is seen when the caller takes another step.
    Hold(chan, 0);
}

void ScreenKit::Disconnect(int32_t chan) { feed.Connect(NextRemoteStep(), chan, WPAD_ERR_NO_CONTROLLER); }

void ScreenKit::Reconnect(int32_t chan) { feed.Connect(NextRemoteStep(), chan, WPAD_DEV_CORE); }

// Counted by the remote layer itself; m_Step is the kit's own count and must not be used as the
// key for samples.
int64_t ScreenKit::NextRemoteStep() const { return KPADHostGetStep() + 1; }

FUser* ScreenKit::User(int32_t chan) const {
    FUserManager* users = FtGetUserManager();
    return users ? users->FindUser(chan) : nullptr;
}

// ---- steps -----------------------------------------------------------------------------------

void ScreenKit::Step(int count) {
    if (!game) return;
    for (int i = 0; i < count; i++) {
        // Users signed in or out since the last step are announced first.
        if (FUserManager* users = FtGetUserManager()) users->DispatchEvents();
        FViewport* viewport = game->GetMainViewport();
        if (viewport) {
            if (FInputDevice* input = viewport->GetInputDevice()) input->Tick(screenkit::kStep);
            if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->Tick(screenkit::kStep);
        }
        game->PreTick(screenkit::kStep);
        // The flag tells the game whether this step is drawn, and must agree with the Render
        // below. The toggle starts at 0, so the constructor's step is not drawn and the first one
        // after it is.
        game->Tick(screenkit::kStep, m_RenderToggle == 1 ? 1u : 0u);
        game->PostTick(screenkit::kStep);
        RecordStates();
        if (m_RenderToggle == 1 && viewport) {
            FCanvas* canvas = viewport->GetCanvas();
            if (canvas && canvas->GraphicsDevice) game->Render(canvas);
        }
        m_RenderToggle = m_RenderToggle ? 0 : 1;
        FtUserUpdateAfterStep(m_Step);
        m_Step++;
        // The run clock of a run by steps: the steps run over the rate.
        const int64_t now = int64_t(double(m_Step) * 1000000.0 / 60.0);
        // The target comes from the total of steps, not from adding rounded steps, so no error
        // builds up: 16666, 33333 and 50000 microseconds after steps 1, 2 and 3.
        harness.clock.Advance(now - int64_t(FtGetTimer()->GetTime()));
        RecordStates();
    }
}

// ---- records ---------------------------------------------------------------------------------

void ScreenKit::Follow(uint32_t id) {
    for (uint32_t followed : m_Followed) {
        if (followed == id) return;
    }
    m_Followed.push_back(id);
    // A screen may be followed before it is made; its states are then recorded from the first
    // sampling that finds it.
    RecordStates();
}

void ScreenKit::RecordStates() {
    for (uint32_t id : m_Followed) {
        ZBWiiUIContext* screen = game ? game->GetUIContext(id) : nullptr;
        if (!screen) continue;
        std::vector<uint32_t>& states = m_States[id];
        // Compared with the last entry only, so samples 1, 1, 2, 1 are kept as 1, 2, 1. A state
        // that comes and goes between two samplings is not seen.
        if (states.empty() || states.back() != screen->GetState()) states.push_back(screen->GetState());
    }
}

bool ScreenKit::Listen(ZBWiiUIContext* screen, const char* event) {
    const int32_t id = ZBWiiGame::StaticFindEventID(screen, event);
    if (id < 0) return false;
    screenkit::FScreenKitListener* listener = new (nullptr, FName::NONE, FName::NONE, 0) screenkit::FScreenKitListener();
    listener->kit = this;
    listener->event = event;
    // The kit holds this reference until its destructor, so the listener outlives the screen's use
    // of it.
    m_Listeners.push_back(listener);
    return screen->AddEventHandler(id, listener,
                                   static_cast<FObject::HANDLER>(&screenkit::FScreenKitListener::Handle)) != 0;
}

void ScreenKit::NoteChange(uint32_t from, uint32_t to, int parameter) {
    changes.push_back(Change{from, to, parameter});
}

void ScreenKit::NoteEvent(FObject* sender, const std::string& event) {
    const ZBWiiUIContext* screen = dynamic_cast<const ZBWiiUIContext*>(sender);
    // A sender that is not a ZBWiiUIContext is written with id 0, as in "0.OkButtonPressed".
    events.push_back(std::to_string(screen ? screen->GetScreenId() : 0) + "." + event);
}

// ---- pictures --------------------------------------------------------------------------------

ScreenKit::Picture ScreenKit::Draw() {
    Picture picture;
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    FCanvas* canvas = viewport ? viewport->GetCanvas() : nullptr;
    // Without a canvas or graphics device the picture stays 0 by 0, so check its size before
    // trusting a black pixel.
    if (!canvas || !canvas->GraphicsDevice) return picture;
    GXHostSetDrawing(true);
    game->Render(canvas);
    GXHostSetDrawing(false);
    uint32_t width = 0, lines = 0, origin = 0, height = 0;
    if (!VIHostGetFrameLayout(&width, &lines, &origin, &height) || !VIHostShownRgb(&picture.Rgb)) return picture;
    picture.Width = width;
    // The number of lines, not the returned height, is the count of rows in the picture.
    picture.Height = lines;
    return picture;
}

bool ScreenKit::DrawPNG(const std::string& path) {
    // The returned picture is not needed: the file is written from the frame the video layer holds
    // after the drawing.
    Draw();
    return VIHostWritePNG(path.c_str());
}
