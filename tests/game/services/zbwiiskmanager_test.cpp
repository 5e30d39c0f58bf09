// The software keyboard manager on the game harness: built by the start-up
// step from a "SoftwareKeyboard" storage of the text-input layer's fixture
// data, fed the remotes' statuses through an input device that answers
// scripted ones, and heard through "CloseEvent". The pointer table (4:3,
// 16:9, the error byte, a pointer that is not finite, a user below state 2),
// Open while shown, typing to the limit, OK and cancel, and the keyboard that
// could not be built cancelling.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/objectloader.h"
#include "game/app/zbwiigame.h"
#include "game/services/zbwiiskmanager.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/screenkit.h"
#include "support/reportcapture.h"
#include "support/storagebuilder.h"
#include "tests/platform/swkbd/swkbdfixture.h"

namespace zbwiiskmanagertest {

// The input device of the harness that answers the statuses the test sets
// for remotes 0 to 3.
class FStatusInputDevice : public FRecordingInputDevice {
    FDECLARE_CLASS(FStatusInputDevice, FRecordingInputDevice)

public:
    FStatusInputDevice() {}
    const void* GetDeviceStatus(int id) override { return id >= 0 && id < 4 ? &statuses[id] : nullptr; }
    static KPADStatus statuses[4];
};
FIMPLEMENT_CLASS(FStatusInputDevice, FRecordingInputDevice)
KPADStatus FStatusInputDevice::statuses[4];

// Notes each "CloseEvent": its text and result.
class FCloseListener : public FObject {
    FDECLARE_CLASS(FCloseListener, FObject)

public:
    FCloseListener() {}
    void OnClose(FObject* sender, void* arguments) {
        const ZBWiiSKManager::CloseEventArgs* args = static_cast<const ZBWiiSKManager::CloseEventArgs*>(arguments);
        std::string text;
        for (const wchar_t* c = args->Text; c && *c; c++) text += char(*c);
        closes.push_back(text + "/" + std::to_string(args->Result));
        senders.push_back(sender);
    }
    std::vector<std::string> closes;
    std::vector<FObject*> senders;
};
FIMPLEMENT_CLASS(FCloseListener, FObject)

// The frame position of key A of the fixture's 608 frame, its middle.
constexpr float kKeyAX = -80.0f, kKeyAY = -5.0f;

// The keyboard's job runs on a loader thread and ends in the loader's tick:
// ticks the loader until it has nothing left (at most a minute).
void WaitForJobs(ZBWiiSKManager* keyboard) {
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((loader->IsBusy() || (keyboard->GetFlags() & FObject::FLAG_JOB_PENDING)) &&
           std::chrono::steady_clock::now() < end) {
        loader->Tick(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loader->Tick(1.0f / 60);
}

class SKManagerTest : public ::testing::Test {
protected:
    void SetUp() override { aspect = SCGetAspectRatio(); }
    void TearDown() override {
        if (listener && keyboard) keyboard->RemoveAllEventHandlersWithReceiver(listener);
        for (FUser* user : users) user->Release();
        if (listener) listener->Release();
        if (game) game->Exit();
        delete harness;
        FStatusInputDevice::StaticUnregisterClass();
        FCloseListener::StaticUnregisterClass();
        SCSetAspectRatio(aspect);
        for (KPADStatus& status : FStatusInputDevice::statuses) status = KPADStatus();
    }

    // The game with its keyboard made by the start-up step, on a
    // "SoftwareKeyboard" of the archive and font given (none: no storage).
    void Start(bool storage = true, const std::vector<uint8_t>& font = swkbdfixture::Font()) {
        harness = new GameHarness();
        if (storage) {
            StorageBuilder keyboardStorage("SoftwareKeyboard");
            const std::vector<uint8_t> archive = swkbdfixture::Archive();
            keyboardStorage.AddBlob("sofkeybd", std::string(archive.begin(), archive.end()));
            keyboardStorage.AddBlob("wbf1", std::string(font.begin(), font.end()));
            harness->files->Add(L"Tools/softwarekeyboard.ovs", keyboardStorage.Build());
        }
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        if (storage) {
            ASSERT_NE(FStorage::StaticLoadStorage(L"Tools/softwarekeyboard.ovs", 1, 0), nullptr);
        }
        FStatusInputDevice::StaticGetClass();
        ASSERT_TRUE(game->GetMainViewport()->SetupInputDevice("FStatusInputDevice"));
        {
            ReportCapture report;
            game->InitFromQueue(0x200);
            startReport = report.Text();
        }
        keyboard = game->GetKeyboard();
        ASSERT_NE(keyboard, nullptr);
        WaitForJobs(keyboard);
        FCloseListener::StaticGetClass();
        listener = new (nullptr, FName("CloseListener"), FName::NONE, 0) FCloseListener();
        ASSERT_TRUE(keyboard->AddEventHandler(ZBWiiSKManager::EventIDCloseEvent, listener,
                                              static_cast<FObject::HANDLER>(&FCloseListener::OnClose)));
    }
    // A player on remote index in the state.
    FUser* AddPlayer(int index, uint32_t state) {
        FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        user->Init(index);
        user->GetDeviceIds().PushBack(index);
        user->GetDeviceIds().PushBack(index + 4);
        user->SetUserState(state);
        FtGetUserManager()->AddUser(user);
        users.push_back(user);
        return user;
    }
    // Remote channel's status: the pointer at frame position (x, y) of the
    // 608 frame (y up), the buttons pressed and held.
    static void Point(int channel, float x, float y, uint32_t trig = 0, uint32_t hold = 0) {
        KPADStatus& status = FStatusInputDevice::statuses[channel];
        status.pos.x = x / 304.0f;
        status.pos.y = -y / 228.0f;
        status.trig = trig;
        status.hold = hold;
        status.release = 0;
        status.wpad_err = 0;
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; i++) keyboard->Tick(1.0f / 60.0f, 0);
    }
    // Opens the keyboard and ticks until it is editing.
    void OpenForEditing() {
        keyboard->Open();
        for (int i = 0; i < textinput::APPEAR_FRAMES && keyboard->GetStateType() != textinput::STATE_EDITING; i++) {
            Tick();
        }
        ASSERT_EQ(keyboard->GetStateType(), textinput::STATE_EDITING);
    }
    std::string Text() const {
        std::string text;
        for (const wchar_t* c = keyboard->GetFrontEnd()->getWCString(); *c; c++) text += char(*c);
        return text;
    }
    textinput::Manager::HostInput Input(int channel) const {
        return keyboard->GetFrontEnd()->hostGetLastInput(channel);
    }

    uint8_t aspect = 0;
    // What the start-up step reported.
    std::string startReport;
    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiSKManager* keyboard = nullptr;
    FCloseListener* listener = nullptr;
    std::vector<FUser*> users;
};

TEST_F(SKManagerTest, TheStartUpStepBuildsTheKeyboardAndItsEventOnce) {
    SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
    Start();
    textinput::extend::memo::Manager* frontEnd = keyboard->GetFrontEnd();
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(startReport, "");
    EXPECT_TRUE(frontEnd->isCreated());
    EXPECT_FALSE(frontEnd->hasLineFeed());
    EXPECT_FALSE(frontEnd->isFourByThree());
    EXPECT_EQ(frontEnd->getState()->getStateType(), textinput::STATE_IDLE);
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
    EXPECT_EQ(keyboard->GetGame(), game);
    EXPECT_NE(nw4r::lyt::Layout::mspAllocator, nullptr);

    // "CloseEvent" bubbles and is registered by the first manager only.
    const int32_t id = ZBWiiSKManager::EventIDCloseEvent;
    ASSERT_GE(id, 0);
    FObject* event = FObject::StaticGetObject(id);
    ASSERT_TRUE(event && event->IsKindOf(FEvent::StaticGetClass()));
    EXPECT_EQ(static_cast<FEvent*>(event)->GetRouting(), FObject::ROUTING_BUBBLE);
    EXPECT_EQ(static_cast<FEvent*>(event)->GetOffset(),
              uint32_t(reinterpret_cast<char*>(&keyboard->CloseEventHandlers) - reinterpret_cast<char*>(keyboard)));
    ZBWiiSKManager* second = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSKManager();
    EXPECT_EQ(ZBWiiSKManager::EventIDCloseEvent, id);
    second->Release();

    // Exit takes it all down; ticks and drawing then do nothing.
    keyboard->Exit();
    EXPECT_EQ(keyboard->GetFrontEnd(), nullptr);
    EXPECT_EQ(keyboard->GetGame(), nullptr);
}

TEST_F(SKManagerTest, EachUserFromState2SendsItsRemotesLastValidPointerScaledToTheFrame) {
    Start();
    AddPlayer(0, FUser::STATE_REMOTE);
    AddPlayer(1, 3);
    AddPlayer(2, FUser::STATE_NO_REMOTE);
    keyboard->Open();
    const float big = 3.4028235e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        uint8_t aspect;
        float x, y;  // remote 0's pointer, -1 to 1
        int32_t error;
        float sentX, sentY;
        uint32_t sentTrig;
    } cases[] = {
        {"4:3 corner", SC_ASPECT_RATIO_4x3, 1.0f, 1.0f, 0, 304.0f, -228.0f, 0x0800},
        {"16:9 corner", SC_ASPECT_RATIO_16x9, -1.0f, -0.5f, 0, -416.0f, 114.0f, 0x0800},
        {"16:9 middle", SC_ASPECT_RATIO_16x9, 0.25f, 0.0f, 0, 104.0f, 0.0f, 0x0800},
        // Not finite: the last valid status again, its buttons too.
        {"pointer not finite", SC_ASPECT_RATIO_16x9, nan, 0.5f, 0, 104.0f, 0.0f, 0x0800},
        {"pointer infinite", SC_ASPECT_RATIO_4x3, 0.5f, -INFINITY, 0, 76.0f, 0.0f, 0x0800},
        {"error byte", SC_ASPECT_RATIO_4x3, 0.5f, 0.5f, -1, big, -big, 0x0400},
    };
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        KPADStatus& status = FStatusInputDevice::statuses[0];
        status.pos.x = c.x;
        status.pos.y = c.y;
        status.wpad_err = c.error;
        status.trig = c.error ? 0x0400 : 0x0800;
        status.hold = 0x0C00;
        status.release = 0x1000;
        FStatusInputDevice::statuses[1] = status;
        FStatusInputDevice::statuses[1].wpad_err = 0;
        FStatusInputDevice::statuses[2] = status;
        const int before2 = Input(2).Calls;
        Tick();
        const textinput::Manager::HostInput sent = Input(0);
        EXPECT_EQ(sent.X, c.sentX) << c.name;
        EXPECT_EQ(sent.Y, c.sentY) << c.name;
        EXPECT_EQ(sent.Trig, c.sentTrig) << c.name;
        EXPECT_EQ(sent.Hold, 0x0C00u) << c.name;
        EXPECT_EQ(sent.Release, 0x1000u) << c.name;
        // Remote 1 (a user in the game's state 3) is read too; remote 2's user has no remote.
        EXPECT_GT(Input(1).Calls, 0) << c.name;
        EXPECT_EQ(Input(2).Calls, before2) << c.name;
    }
    EXPECT_EQ(Input(2).Calls, 0);
    EXPECT_EQ(Input(3).Calls, 0);
    // Only the channels of the users: the pointer devices 4 to 7 are not remotes.
    EXPECT_EQ(Input(0).Calls, 6);
}

TEST_F(SKManagerTest, OpenWhileShownKeepsTheTextAndTheState) {
    Start();
    keyboard->Open();
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_APPEARING);
    keyboard->SetText(L"AB");
    Tick();
    keyboard->Open();  // appearing: the text stays, the frames go on
    EXPECT_EQ(Text(), "AB");
    EXPECT_EQ(keyboard->GetFrontEnd()->getState()->getFrames(), textinput::APPEAR_FRAMES - 1);
    Tick(textinput::APPEAR_FRAMES);
    ASSERT_EQ(keyboard->GetStateType(), textinput::STATE_EDITING);
    keyboard->Open();
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_EDITING);
    EXPECT_EQ(Text(), "AB");
    keyboard->GetFrontEnd()->changeState(1);
    keyboard->Open();  // disappearing
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_DISAPPEARING);
    EXPECT_EQ(Text(), "AB");
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 1);
    Tick(textinput::DISAPPEAR_FRAMES);
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_IDLE);
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 1);
    Tick();  // idle: the keyboard has closed
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
    // Opened again from idle: the empty text.
    keyboard->Open();
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(listener->closes.empty());
}

TEST_F(SKManagerTest, TypesToTheLimitOf14AndNoFurther) {
    Start();
    AddPlayer(0, FUser::STATE_REMOTE);
    keyboard->LimitStringLength(14);
    OpenForEditing();
    for (int i = 0; i < 15; i++) {
        Point(0, kKeyAX, kKeyAY, textinput::BUTTON_A, textinput::BUTTON_A);
        Tick();
        Point(0, kKeyAX, kKeyAY);  // released
        Tick();
        EXPECT_EQ(Text().size(), size_t(std::min(i + 1, 14))) << i;
    }
    EXPECT_EQ(Text(), "AAAAAAAAAAAAAA");
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_EDITING);
    EXPECT_TRUE(listener->closes.empty());
}

TEST_F(SKManagerTest, OkAndCancelEachRaiseCloseEventOnceAndTheKeyboardCloses) {
    Start();
    AddPlayer(0, FUser::STATE_REMOTE);
    OpenForEditing();
    Point(0, kKeyAX, kKeyAY, textinput::BUTTON_A, textinput::BUTTON_A);
    Tick();
    Point(0, 170.0f, -5.0f, textinput::BUTTON_A, textinput::BUTTON_A);  // OK
    Tick();
    EXPECT_EQ(listener->closes, (std::vector<std::string>{"A/2"}));
    EXPECT_EQ(listener->senders, (std::vector<FObject*>{keyboard}));
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_DISAPPEARING);
    Tick(textinput::DISAPPEAR_FRAMES);
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 1);
    Tick();
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
    Tick(3);
    EXPECT_EQ(listener->closes.size(), 1u);

    keyboard->LimitStringLength(5);
    OpenForEditing();
    keyboard->SetText(L"BB");
    Point(0, 100.0f, -5.0f, textinput::BUTTON_A, textinput::BUTTON_A);  // Cancel
    Tick();
    Point(0, 100.0f, -5.0f);
    Tick(textinput::DISAPPEAR_FRAMES + 3);
    EXPECT_EQ(listener->closes, (std::vector<std::string>{"A/2", "BB/1"}));
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
}

TEST_F(SKManagerTest, AnUnbuiltKeyboardOpensAndItsNextTickCancelsTheTextGiven) {
    Start(false);
    EXPECT_EQ(keyboard->GetFrontEnd(), nullptr);
    keyboard->Render();  // closed: nothing
    keyboard->Open();
    keyboard->LimitStringLength(2);
    keyboard->SetText(L"Level");
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 1);
    keyboard->Render();
    Tick();
    EXPECT_EQ(listener->closes, (std::vector<std::string>{"Level/1"}));
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
    Tick(2);
    EXPECT_EQ(listener->closes.size(), 1u);
    // Without a text, the empty one.
    keyboard->Open();
    Tick();
    EXPECT_EQ(listener->closes, (std::vector<std::string>{"Level/1", "/1"}));
    // The flag set alone (as the game's tests set it) stays set without a cancel.
    keyboard->SetKeyboardOpen(1);
    Tick(2);
    EXPECT_EQ(keyboard->IsKeyboardOpen(), 1);
    EXPECT_EQ(listener->closes.size(), 2u);
}

TEST_F(SKManagerTest, ADamagedFontLeavesTheKeyboardUnbuiltWithOneReportLine) {
    std::vector<uint8_t> font = swkbdfixture::Font();
    font.pop_back();
    Start(true, font);
    EXPECT_EQ(keyboard->GetFrontEnd(), nullptr);
    int lines = 0;
    for (char c : startReport) lines += c == '\n';
    EXPECT_EQ(lines, 1) << startReport;
    EXPECT_EQ(startReport.rfind("SWKBD: ", 0), 0u) << startReport;
    keyboard->Open();
    Tick();
    EXPECT_EQ(listener->closes, (std::vector<std::string>{"/1"}));
}

}  // namespace zbwiiskmanagertest

namespace zbwiiskmanagertest {

// The game as the program starts it, with the built disc's keyboard: the
// keyboard opened, one key typed and another pointed at, drawn.
ScreenKit::Picture DrawTypedKeyboard(const std::string& png, std::string& text, std::array<int, 4>& pointedBox,
                                     std::array<int, 4>& textBox) {
    ScreenKit kit({"Tools/softwarekeyboard.ovs"});
    ZBWiiGame* game = kit.game;
    if (!game) return {};
    EXPECT_NE(FStorage::StaticLoadStorage(L"Tools/softwarekeyboard.ovs", 1, 0), nullptr);
    if (!game->GetKeyboard()) game->InitFromQueue(0x200);
    ZBWiiSKManager* keyboard = game->GetKeyboard();
    if (keyboard) WaitForJobs(keyboard);
    if (keyboard && !keyboard->GetFrontEnd()) {
        keyboard->Init(game);
        WaitForJobs(keyboard);
    }
    if (!keyboard || !keyboard->GetFrontEnd()) {
        ADD_FAILURE() << "the keyboard is not built from the disc's \"SoftwareKeyboard\"";
        return {};
    }
    EXPECT_TRUE(kit.SignIn(1));
    keyboard->LimitStringLength(14);
    keyboard->Open();
    kit.Step(textinput::APPEAR_FRAMES + 2);
    EXPECT_EQ(keyboard->GetStateType(), textinput::STATE_EDITING);

    FViewport* viewport = game->GetMainViewport();
    const float width = float(viewport->GetWidth()), height = float(viewport->GetHeight());
    const textinput::Frame& frame = keyboard->GetFrontEnd()->hostGetFrame();
    // The viewport's pixel of a frame position.
    auto pixelX = [&](float x) { return (x + float(frame.Width) * 0.5f) * width / float(frame.Width); };
    auto pixelY = [&](float y) { return (228.0f - y) * height / 456.0f; };
    auto keyOf = [&](const char* name) -> const textinput::Key* {
        for (const textinput::Key& key : frame.Keys) {
            if (key.Name == name) return &key;
        }
        ADD_FAILURE() << "no key " << name;
        return nullptr;
    };
    const textinput::Key* typed = keyOf("W");
    const textinput::Key* pointed = keyOf("k");
    if (!typed || !pointed) return {};
    kit.Point(0, pixelX(float(typed->X) + float(typed->W) * 0.5f), pixelY(float(typed->Y) + float(typed->H) * 0.5f));
    kit.Step();
    kit.Press(0, KPAD_BUTTON_A);
    kit.Point(0, pixelX(float(pointed->X) + float(pointed->W) * 0.5f),
              pixelY(float(pointed->Y) + float(pointed->H) * 0.5f));
    kit.Step(2);
    text.clear();
    for (const wchar_t* c = keyboard->GetFrontEnd()->getWCString(); *c; c++) text += char(*c);
    pointedBox = {int(pixelX(float(pointed->X))), int(pixelY(float(pointed->Y + pointed->H))),
                  int(pixelX(float(pointed->X + pointed->W))), int(pixelY(float(pointed->Y)))};
    textBox = {int(pixelX(float(frame.Text[0]))), int(pixelY(float(frame.Text[1] + frame.Text[3]))),
               int(pixelX(float(frame.Text[0] + frame.Text[2]))), int(pixelY(float(frame.Text[1])))};
    EXPECT_TRUE(kit.DrawPNG(png));
    return kit.Draw();
}

TEST(SKManagerPicture, TheOpenKeyboardShowsThePointedKeyAndTheFirstTypedGlyphTheSameEveryRun) {
    const std::string folder = ::testing::TempDir();
    std::string text;
    std::array<int, 4> pointed{}, line{};
    const ScreenKit::Picture first = DrawTypedKeyboard(folder + "/keyboard1.png", text, pointed, line);
    ASSERT_GT(first.Width, 0u);
    EXPECT_EQ(text, "W");
    // The pointed key: most of its inside in the pointed colour (its glyph and edge aside).
    const int area = (pointed[2] - pointed[0]) * (pointed[3] - pointed[1]);
    EXPECT_GT(first.Count(pointed[0], pointed[1], pointed[2], pointed[3], 0xFFD040), area / 2)
        << pointed[0] << "," << pointed[1] << " " << pointed[2] << "," << pointed[3];
    // The text line: the typed "W" in the glyph colour at its start, nothing further on.
    const int middle = (line[0] + line[2]) / 2;
    EXPECT_GT(first.Count(line[0], line[1], line[0] + 30, line[3], 0x101018, 24), 8);
    EXPECT_EQ(first.Count(middle, line[1], line[2], line[3], 0x101018, 24), 0);
    EXPECT_GT(first.Count(middle, line[1], line[2], line[3], 0xFAFAFA), (line[2] - middle) * (line[3] - line[1]) / 2);

    std::string again;
    const ScreenKit::Picture second = DrawTypedKeyboard(folder + "/keyboard2.png", again, pointed, line);
    EXPECT_EQ(again, "W");
    EXPECT_TRUE(first.Rgb == second.Rgb);
}

}  // namespace zbwiiskmanagertest
