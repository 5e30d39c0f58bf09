/*
 * Drives viewports and their manager through their lives: devices set up, replaced, refused and
 * destroyed, size events sent, and render modes chosen on the console. Test devices and viewports
 * write their calls to a shared journal, and most tests on order compare that journal. The
 * manager's list holds a reference to each viewport, so one released by a test goes only at the
 * manager's next Update or with the manager. Television format, cable and system settings are
 * global state, which TearDown puts back for the next test.
 */
#include "engine/app/viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/viewportmanager.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/render/viewportmanagerwii.h"
#include "engine/render/viewportwii.h"
#include "engine/ui/canvas.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"

namespace viewporttest {

// Keeps every "Size" record it receives.
class FSizeListener : public FObject {
    FDECLARE_CLASS(FSizeListener, FObject)

public:
    FSizeListener() {}
    // The record is turned into text at once, so nothing here points to the sender's arguments
    // after the call. It must be subscribed to size events only, as the cast takes the argument
    // type on trust.
    void EventSize(FObject*, void* arguments) {
        const FViewport::SizeArgs* size = static_cast<const FViewport::SizeArgs*>(arguments);
        sizes.push_back(std::to_string(size->Width) + "x" + std::to_string(size->Height));
    }
    std::vector<std::string> sizes;
};
FIMPLEMENT_CLASS(FSizeListener, FObject)

class ViewportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class system has to run before the manager is made and until it is gone, so TearDown
        // releases the manager first, then unregisters the listener class, then stops the system.
        StartTestClassSystem();
        manager = new (nullptr, FName::NONE, FName::NONE, 0) FViewportManagerWii();
    }
    void TearDown() override {
        manager->Release();
        FSizeListener::StaticUnregisterClass();
        StopTestClassSystem();
        SCResetSettings();
        VISetTvFormat(VI_NTSC);
        VISetDTVStatus(0);
    }
    // A test viewport named name, listed in the manager; the test holds one reference.
    FTestViewport* NewViewport(const char* name) {
        FTestViewport* viewport = new (manager, FName(name), FName::NONE, 0) FTestViewport();
        // The list takes its own reference, so after the test's Release the viewport lives on
        // until the manager lets go of it.
        manager->AppendViewport(viewport);
        return viewport;
    }
    // Returns the journal's own list, not a copy, so clearing the result empties the journal.
    static std::vector<std::string>& Calls() { return TestJournal::Get().calls; }

    FViewportManagerWii* manager = nullptr;
};

TEST_F(ViewportTest, SettingUpADeviceAgainExitsAndReleasesTheFirstOne) {
    FTestViewport* viewport = NewViewport("V");
    ASSERT_EQ(viewport->SetupInputDevice("FTestInputDevice"), 1);
    FInputDevice* first = viewport->GetInputDevice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetOuter(), viewport);
    EXPECT_EQ(first->GetFlags() & FObject::FLAG_TRANSIENT, FObject::FLAG_TRANSIENT);
    ASSERT_EQ(viewport->SetupInputDevice("FTestInputDevice"), 1);
    // The old device is exited and destroyed before the new one is initialised, so the two do not
    // run side by side.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"V:FTestInputDevice.Init(1,1,1)", "V:FTestInputDevice.Exit",
                                                  "V:FTestInputDevice.~", "V:FTestInputDevice.Init(1,1,1)"}));
    ASSERT_EQ(viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 22050, 16), 1);
    EXPECT_EQ(Calls().back(), "V:FTestSoundDevice.Init(16,2,22050,16)");
    viewport->Release();
}

TEST_F(ViewportTest, TheCanvasComesWithTheGraphicsDeviceAndGoesWithIt) {
    FTestViewport* viewport = NewViewport("V");
    ASSERT_EQ(viewport->SetupGraphicsDevice("FTestGraphicsDevice", 640, 480, 32, 0), 1);
    ASSERT_NE(viewport->GetCanvas(), nullptr);
    EXPECT_EQ(viewport->GetCanvas()->GraphicsDevice, viewport->GetGraphicsDevice());
    EXPECT_EQ(viewport->GetCanvas()->GetOuter(), viewport);
    EXPECT_EQ(Calls().back(), "V:FTestGraphicsDevice.Init(640,480,32,0)");

    // A device whose Init fails leaves neither a device nor a canvas, the old ones gone.
    TestJournal::Get().failingInit.insert("FTestGraphicsDevice");
    // The old device goes before the new one is tried, so a failed set-up does not bring it back.
    EXPECT_EQ(viewport->SetupGraphicsDevice("FTestGraphicsDevice", 800, 600, 32, 1), 0);
    EXPECT_EQ(viewport->GetGraphicsDevice(), nullptr);
    EXPECT_EQ(viewport->GetCanvas(), nullptr);
    // One destructor call is that of the first device, the other that of the device whose Init
    // failed.
    EXPECT_EQ(TestJournal::Get().Count("FTestGraphicsDevice.~"), 2);
    EXPECT_EQ(TestJournal::Get().Count("FTestGraphicsDevice.Exit"), 1);  // the one that never started is not exited
    viewport->Release();
}

TEST_F(ViewportTest, ClassesThatAreNoDevicesOfTheKindAreRefusedAndNothingIsMade) {
    FTestViewport* viewport = NewViewport("V");
    // Besides unknown names, the list has classes that exist but do not fit: a device of another
    // kind, and FInputDevice, the base class itself, which is refused just as FGraphicsDevice is
    // below.
    const char* names[] = {"", "FNoSuchDevice", "FObject", "FInputDevice", "FTestSoundDevice", "FApplication",
                           "FTestInputDeviceWithANameLongerThanAnyNameCanBeSoItCannotNameAClass"};
    for (const char* name : names) {
        EXPECT_EQ(viewport->SetupInputDevice(name), 0) << name;
        EXPECT_EQ(viewport->GetInputDevice(), nullptr) << name;
    }
    EXPECT_EQ(viewport->SetupGraphicsDevice("FGraphicsDevice", 640, 480, 32, 0), 0);
    EXPECT_EQ(viewport->SetupSoundDevice("FTestInputDevice", 16, 2, 22050, 16), 0);
    // An empty journal shows that the class is checked before a device is constructed.
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    viewport->Release();
}

TEST_F(ViewportTest, DestructionReleasesCanvasThenGraphicsInputAndSoundDevices) {
    FTestViewport* viewport = NewViewport("V");
    viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 22050, 16);
    viewport->SetupInputDevice("FTestInputDevice");
    viewport->SetupGraphicsDevice("FTestGraphicsDevice", 640, 480, 32, 0);
    // Drops the set-up calls, so that the journal holds the destruction alone.
    Calls().clear();
    viewport->Release();
    // The list still holds the viewport after Release; this Update is what destroys it. Its own
    // entry comes first, then each device is exited before it is destroyed.
    manager->Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"V:FTestViewport.~", "V:FTestGraphicsDevice.Exit",
                                                  "V:FTestGraphicsDevice.~", "V:FTestInputDevice.Exit",
                                                  "V:FTestInputDevice.~", "V:FTestSoundDevice.Exit",
                                                  "V:FTestSoundDevice.~"}));
}

TEST_F(ViewportTest, OnSizeDeliversWidthAndHeightToEverySubscriber) {
    FTestViewport* viewport = NewViewport("V");
    FSizeListener* a = new (nullptr, FName::NONE, FName::NONE, 0) FSizeListener();
    FSizeListener* b = new (nullptr, FName::NONE, FName::NONE, 0) FSizeListener();
    // The cast turns a member function of the listener into one of FObject, which C++ allows only
    // if it is then called on an object that really is an FSizeListener, as a and b are.
    const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&FSizeListener::EventSize);
    ASSERT_EQ(viewport->AddEventHandler(FViewport::EventIDSize, a, handler), 1);
    ASSERT_EQ(viewport->AddEventHandler(FViewport::EventIDSize, b, handler), 1);
    viewport->OnSize(800, 600);
    EXPECT_EQ(a->sizes, std::vector<std::string>{"800x600"});
    EXPECT_EQ(b->sizes, std::vector<std::string>{"800x600"});
    a->Release();
    b->Release();
    viewport->Release();
}

TEST_F(ViewportTest, BaseAnswersOfAViewport) {
    FTestViewport* viewport = NewViewport("V");
    viewport->Init(L"", 0, 0, 0, 800, 600, nullptr);
    EXPECT_EQ(viewport->GetOutputWidth(), 800u);
    EXPECT_EQ(viewport->GetOutputHeight(), 600u);
    EXPECT_EQ(viewport->GetSafeAreaFactorX(), 1.0f);
    EXPECT_EQ(viewport->GetSafeAreaFactorY(), 1.0f);
    EXPECT_EQ(viewport->GetDeviceDataPtr(), nullptr);
    viewport->Release();
}

TEST_F(ViewportTest, ManagerDropsViewportsOnlyItsListHoldsNewestFirst) {
    FViewport* made = manager->CreateViewport();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(FViewportWii::StaticGetClass()));
    EXPECT_EQ(made->GetOuter(), manager);
    EXPECT_EQ(made->GetRefCount(), 2);  // the caller's and the list's
    FTestViewport* older = NewViewport("Older");
    FTestViewport* newer = NewViewport("Newer");
    EXPECT_EQ(manager->GetViewports().GetCount(), 3);
    EXPECT_EQ(*manager->GetViewports().Begin(), made);  // listed in creation order

    // Update drops a viewport only when the list's reference is the last one.
    manager->Update();
    EXPECT_EQ(manager->GetViewports().GetCount(), 3);  // everyone is still held
    older->Release();
    newer->Release();
    manager->Update();
    // The older one was released first but goes last, so the order comes from walking the list
    // backwards, not from the order of release.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Newer:FTestViewport.~", "Older:FTestViewport.~"}));
    EXPECT_EQ(manager->GetViewports().GetCount(), 1);
    made->Release();
    manager->Update();
    EXPECT_EQ(manager->GetViewports().GetCount(), 0);
}

TEST_F(ViewportTest, DestroyingTheManagerReleasesTheViewportsItLists) {
    FTestViewport* viewport = NewViewport("Kept");
    viewport->Release();
    manager->Release();
    // TearDown releases the manager, so the test has to leave a live one behind. The journal is
    // checked without an Update: releasing the old manager was enough to destroy the viewport.
    manager = new (nullptr, FName::NONE, FName::NONE, 0) FViewportManagerWii();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Kept:FTestViewport.~"});
}

// The first five fields are the settings to apply, the rest what Init must make of them. The
// television mode, the frame buffer mode and the progressive filter are compared with the standard
// mode pointed to, the sizes and origins with the numbers given here.
struct ModeCase {
    VITVFormat format;
    uint32_t cable;
    uint8_t progressive;
    uint8_t euRgb60;
    uint8_t aspect;
    const char* log;
    const GXRenderModeObj* mode;
    uint16_t xfbHeight, xOrigin, yOrigin, viWidth;
};

TEST_F(ViewportTest, RenderModeFollowsFormatCableSettingsAndAspect) {
    const uint8_t w = SC_ASPECT_RATIO_16x9, n = SC_ASPECT_RATIO_4x3;
    const char* kPalWarning =
        "!!! WARNING: Invalid PAL Video Mode Setting\n\tProgressive Scan is enabled, but EURGB60 is not.\n"
        "\tFalling back to PAL mode\n";
    // Progressive scan needs both the cable and the setting, and on PAL the EURGB60 setting as
    // well. That setting also outranks the format: VI_EURGB60 without it ends in PAL. In each row
    // the picture is centred across 720, so a width of 670 starts at (720 - 670) / 2 = 25 and one
    // of 686 at 17. Downwards, 456 lines of 480 start at 12 and 542 of 574 at 16.
    const ModeCase cases[] = {
        {VI_NTSC, 0, 0, 0, n, "NTSC (Int 4:3)\n", &GXNtsc480IntDf, 456, 25, 12, 670},
        {VI_NTSC, 1, 1, 0, w, "NTSC (Prog 16:9)\n", &GXNtsc480Prog, 456, 17, 12, 686},
        {VI_NTSC, 0, 1, 0, n, "NTSC (Int 4:3)\n", &GXNtsc480IntDf, 456, 25, 12, 670},  // no component cable
        {VI_NTSC, 1, 0, 0, n, "NTSC (Int 4:3)\n", &GXNtsc480IntDf, 456, 25, 12, 670},  // progressive off
        {VI_MPAL, 0, 0, 0, n, "MPAL (Int)\n4:3)\n", &GXMpal480IntDf, 456, 25, 12, 670},
        {VI_MPAL, 1, 1, 0, w, "MPAL (Prog)\n16:9)\n", &GXMpal480Prog, 456, 17, 12, 686},
        {VI_PAL, 0, 0, 0, n, "PAL (Int  4:3)\n", &GXPal528IntDf, 542, 27, 16, 666},
        {VI_PAL, 0, 0, 0, w, "PAL (Int  16:9)\n", &GXPal528IntDf, 542, 19, 16, 682},
        {VI_PAL, 1, 1, 0, n, "PAL (Int  4:3)\n", &GXPal528IntDf, 542, 27, 16, 666},  // warned below
        {VI_PAL, 0, 0, 1, n, "EURGB60 (Int 4:3)\n", &GXEurgb60Hz480IntDf, 456, 25, 12, 670},
        {VI_PAL, 1, 1, 1, w, "EURGB60 (Prog 16:9)\n", &GXEurgb60Hz480Prog, 456, 17, 12, 686},
        {VI_EURGB60, 0, 0, 1, w, "EURGB60 (Int 16:9)\n", &GXEurgb60Hz480IntDf, 456, 17, 12, 686},
        {VI_EURGB60, 0, 0, 0, n, "PAL (Int  4:3)\n", &GXPal528IntDf, 542, 27, 16, 666},
    };
    // Interlaced modes take these seven weights, which add up to 64, in place of those in the
    // standard mode; progressive modes keep the standard ones.
    const uint8_t kInterlaced[7] = {7, 7, 12, 12, 12, 7, 7};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.log);
        // The settings have to be in place before Init, which picks the render mode from them.
        VISetTvFormat(c.format);
        VISetDTVStatus(c.cable);
        SCSetProgressiveMode(c.progressive);
        SCSetEuRgb60Mode(c.euRgb60);
        SCSetAspectRatio(c.aspect);
        FViewport* viewport = manager->CreateViewport();
        ReportCapture report;
        // The position and the size of 1024 by 768 have no effect here: the viewport ends up 640
        // by 456, the size of the render mode.
        ASSERT_EQ(viewport->Init(L"Zorbix Wii", 102, -2, -2, 1024, 768, nullptr), 1);
        // The cable plays no part in the warning: progressive scan without EURGB60 is enough on a
        // format that is neither NTSC nor MPAL.
        bool warned = c.format != VI_NTSC && c.format != VI_MPAL && !c.euRgb60 && c.progressive;
        // The whole report is compared, so spacing and line breaks in the expected texts count
        // too.
        EXPECT_EQ(report.Text(), std::string("+++ SetupRenderMode - ") + (warned ? kPalWarning : "") + c.log);

        const GXRenderModeObj* mode = static_cast<FViewportWii*>(viewport)->GetRenderModeObj();
        EXPECT_EQ(viewport->GetDeviceDataPtr(), mode);
        EXPECT_EQ(mode->TvMode, c.mode->TvMode);
        EXPECT_EQ(mode->XfbMode, c.mode->XfbMode);
        EXPECT_EQ(mode->FbWidth, 640);
        EXPECT_EQ(mode->EfbHeight, 456);
        EXPECT_EQ(mode->XfbHeight, c.xfbHeight);
        EXPECT_EQ(mode->ViXOrigin, c.xOrigin);
        EXPECT_EQ(mode->ViYOrigin, c.yOrigin);
        EXPECT_EQ(mode->ViWidth, c.viWidth);
        EXPECT_EQ(mode->ViHeight, c.xfbHeight);
        // The low two bits of the television mode hold the scan type, the bits above them the
        // format.
        bool progressive = (c.mode->TvMode & 3) == VI_PROGRESSIVE;
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(mode->VerticalFilter[i], progressive ? c.mode->VerticalFilter[i] : kInterlaced[i]) << i;
        }
        EXPECT_EQ(viewport->GetWidth(), 640u);
        EXPECT_EQ(viewport->GetHeight(), 456u);
        EXPECT_EQ(viewport->GetOutputHeight(), 456u);
        EXPECT_EQ(viewport->GetSafeAreaFactorX(), c.aspect == w ? 0.87f : 0.844f);
        EXPECT_EQ(viewport->GetSafeAreaFactorY(), c.aspect == w ? 0.87f : 0.84f);
        viewport->Release();
        // Lets the list drop the released viewport, so the cases do not pile up viewports in the
        // manager.
        manager->Update();
    }
}

TEST_F(ViewportTest, ConsoleViewportIsAlwaysVisibleAndAsksTheAspectForItsOutputWidth) {
    FViewport* viewport = manager->CreateViewport();
    EXPECT_EQ(viewport->GetWidth(), 0u);  // before Init
    {
        ReportCapture report;
        viewport->Init(nullptr, 0, 0, 0, 0, 0, nullptr);
    }
    EXPECT_EQ(viewport->IsVisible(), 1);
    EXPECT_EQ(viewport->IsActive(), 1);
    EXPECT_EQ(viewport->IsMinimized(), 0);
    EXPECT_EQ(viewport->IsFullscreen(), 0);
    EXPECT_EQ(viewport->GetHandle(), nullptr);
    EXPECT_EQ(viewport->SetPosition(0, 0, 10, 10, 0), 0);
    EXPECT_EQ(viewport->SetCaption(L"x"), 1);
    SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
    // 640 * 4 / 3 is 853.3, cut to 853. The aspect is read at each call, as changing it after Init
    // changes the answer, while GetWidth stays at the rendered 640.
    EXPECT_EQ(viewport->GetOutputWidth(), 853u);
    EXPECT_EQ(viewport->GetWidth(), 640u);
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(viewport->GetOutputWidth(), 640u);
    viewport->Release();
}

TEST_F(ViewportTest, AnUnknownTelevisionFormatStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VISetTvFormat(VI_DEBUG);
    FViewport* viewport = manager->CreateViewport();
    // Init runs in a child process that dies there, so the viewport here remains uninitialised and
    // is released as usual. The pattern wants viewportwii, 289 and the message in that order, so
    // it has to change along with the reported text.
    EXPECT_DEATH(viewport->Init(nullptr, 0, 0, 0, 0, 0, nullptr), "viewportwii.*289.*invalid TV format!");
    viewport->Release();
}

}  // namespace viewporttest
