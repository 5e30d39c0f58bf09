// The host HOME-button menu: its layout text read and refused, the pointer
// and the buttons (A over a button fades and then finishes with it, HOME
// closes at once, a held button is no press), the black-out's choice, and
// the picture HBMDraw leaves in the frame.
#include "platform/hbm/hbm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/gx/gxhost.h"
#include "platform/mtx/mtx.h"
#include "tests/platform/gx/gxscene.h"
#include "tests/support/reportcapture.h"

namespace hbmtest {

// English: return on the left, reset in the middle, close at the bottom;
// French: one button moved; Spanish lacks "close".
const char* const kLayout =
    "hbm-layout 1\n"
    "# the three buttons of each language\n"
    "language 1\n"
    "button return 40 120 160 100 2060c0\n"
    "button reset 224 120 160 100 c04020\n"
    "button close 204 320 200 80 30a040   # below\n"
    "\n"
    "language 3\n"
    "button return 0 0 100 50 102030\n"
    "button reset 200 0 100 50 405060\n"
    "button close 400 0 100 50 708090\n"
    "language 4\n"
    "button return 0 0 100 50 102030\n"
    "button reset 200 0 100 50 405060\n"
    "end\n";

struct Menu {
    std::string layout = kLayout;
    HBMDataInfo info{};
    std::vector<uint8_t> sound = std::vector<uint8_t>(64, 1), soundBuffer = std::vector<uint8_t>(256);
    KPADStatus status[4]{};
    HBMControllerData controllers{};

    explicit Menu(int32_t language = HBM_LANG_ENGLISH, const std::string& text = kLayout) : layout(text) {
        info.layoutBuf = layout.data();
        info.layoutBufSize = uint32_t(layout.size());
        info.region = language;
        info.frameDelta = 1.0f;
        info.adjustX = 1.0f;
        info.adjustY = 1.0f;
    }
    void Open() {
        HBMCreate(&info);
        HBMCreateSound(sound.data(), soundBuffer.data(), uint32_t(soundBuffer.size()));
        HBMInit();
        HBMSetAdjustFlag(1);
    }
    // The pointer of a channel at a layout position.
    void Point(int channel, float x, float y, uint32_t hold = 0) {
        status[channel].hold = hold;
        controllers.wiiCon[channel].kpad = &status[channel];
        controllers.wiiCon[channel].posX = x / HBM_LAYOUT_WIDTH * 2.0f - 1.0f;
        controllers.wiiCon[channel].posY = y / HBM_LAYOUT_HEIGHT * 2.0f - 1.0f;
    }
    int32_t Calc() { return HBMCalc(&controllers); }
};

class HBMTest : public ::testing::Test {
protected:
    void SetUp() override { HBMHostReset(); }
    void TearDown() override { HBMHostReset(); }
};

TEST_F(HBMTest, TheLayoutOfTheMenuLanguageIsTaken) {
    struct Case {
        int32_t language;
        HBMHostButton reset;
    };
    const Case cases[] = {{HBM_LANG_ENGLISH, {224, 120, 160, 100, 0xc0, 0x40, 0x20}},
                          {HBM_LANG_FRENCH, {200, 0, 100, 50, 0x40, 0x50, 0x60}}};
    for (const Case& c : cases) {
        Menu menu(c.language);
        ReportCapture report;
        menu.Open();
        const HBMHostRecord record = HBMHostGetRecord();
        EXPECT_EQ(record.layoutValid, 1) << c.language;
        const HBMHostButton& reset = record.buttons[1];
        EXPECT_EQ(reset.x, c.reset.x);
        EXPECT_EQ(reset.w, c.reset.w);
        EXPECT_EQ(reset.h, c.reset.h);
        EXPECT_EQ(reset.r, c.reset.r);
        EXPECT_EQ(reset.b, c.reset.b);
        EXPECT_EQ(record.soundBufferSize, 256u);
        EXPECT_EQ(record.adjust, 1);
        EXPECT_EQ(report.Text(), "");
        EXPECT_EQ(menu.Calc(), HBM_CALC_RUNNING);
        HBMDeleteSound();
        HBMDelete();
    }
}

TEST_F(HBMTest, ADamagedOrMissingLayoutIsRefusedWithOneLineAndTheMenuCloses) {
    const std::string head = "hbm-layout 1\nlanguage 1\n";
    const std::string rest = "button reset 224 120 160 100 c04020\nbutton close 204 320 200 80 30a040\nend\n";
    struct Case {
        const char* what;
        std::string text;
        int32_t language;
        const char* why;
    };
    const Case cases[] = {
        {"other header", "hbm-layout 2\n" + rest, 1, "line 1: not an hbm-layout 1 text"},
        {"no return", head + rest, 1, "no button \"return\""},
        {"twice", head + "button reset 0 0 10 10 000000\n" + rest, 1, "line 4: button \"reset\" twice"},
        {"outside", head + "button return 500 0 200 10 000000\n" + rest, 1, "line 3: the rectangle leaves the frame"},
        {"empty", head + "button return 0 0 0 10 000000\n" + rest, 1, "line 3: the rectangle leaves the frame"},
        {"not a number", head + "button return 0 0 nan 10 000000\n" + rest, 1, "line 3: bad rectangle"},
        {"colour", head + "button return 0 0 10 10 00000g\n" + rest, 1, "line 3: bad colour \"00000g\""},
        {"unknown", head + "button help 0 0 10 10 000000\n" + rest, 1, "line 3: unknown button \"help\""},
        {"stray line", head + "title Menu\n" + rest, 1, "line 3: unknown line"},
        {"no end", std::string(kLayout).substr(0, std::string(kLayout).size() - 4), 1, "no end line within"},
        {"no section", kLayout, 2, "no section for language 2"},
        {"section lacks close", kLayout, 4, "no button \"close\""},
    };
    for (const Case& c : cases) {
        Menu menu(c.language, c.text);
        ReportCapture report;
        menu.Open();
        EXPECT_EQ(HBMHostGetRecord().layoutValid, 0) << c.what;
        const std::string text = report.Text();
        EXPECT_NE(text.find(c.why), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
        // The first calculation finishes the menu with no choice.
        menu.Point(0, 300, 170);
        EXPECT_EQ(menu.Calc(), 0) << c.what;
        EXPECT_EQ(HBMGetSelectBtnNum(), HBM_SELECT_NULL) << c.what;
        EXPECT_EQ(menu.Calc(), 0) << c.what;
        HBMDelete();
    }
    // No buffer at all, and a text read only as far as its size: the end
    // line past the size is not seen.
    Menu none;
    none.info.layoutBuf = nullptr;
    {
        ReportCapture report;
        HBMCreate(&none.info);
        EXPECT_NE(report.Text().find("no layout buffer"), std::string::npos) << report.Text();
    }
    HBMDelete();
    Menu cut;
    cut.info.layoutBufSize -= 4;
    {
        ReportCapture report;
        HBMCreate(&cut.info);
        EXPECT_NE(report.Text().find("no end line"), std::string::npos) << report.Text();
    }
    HBMDelete();
    // Zero bytes after the text (the rounded block's padding) end it.
    Menu padded(HBM_LANG_ENGLISH, std::string(kLayout) + std::string(20, '\0') + "junk");
    {
        ReportCapture report;
        HBMCreate(&padded.info);
        EXPECT_EQ(HBMHostGetRecord().layoutValid, 1) << report.Text();
    }
    HBMDelete();
}

TEST_F(HBMTest, AOverAButtonFadesThenFinishesWithItAndHomeClosesAtOnce) {
    struct Case {
        const char* what;
        float x, y;      // where channel 1 points
        uint32_t press;  // pressed in the second frame
        float frameDelta;
        int32_t calcs;   // calculations until the menu has finished
        int32_t choice;
    };
    const Case cases[] = {
        {"return", 100, 170, KPAD_BUTTON_A, 1.0f, 2 + HBM_FADE_FRAMES, HBM_SELECT_BTN1},
        {"reset", 300, 170, KPAD_BUTTON_A, 1.0f, 2 + HBM_FADE_FRAMES, HBM_SELECT_BTN2},
        {"close", 300, 350, KPAD_BUTTON_A, 1.0f, 2 + HBM_FADE_FRAMES, HBM_SELECT_BTN3},
        {"PAL frames", 300, 350, KPAD_BUTTON_A, 1.2f, 2 + 17, HBM_SELECT_BTN3},
        {"HOME", 300, 170, KPAD_BUTTON_HOME, 1.0f, 2, HBM_SELECT_HOMEBTN},
        {"HOME with A", 300, 170, KPAD_BUTTON_HOME | KPAD_BUTTON_A, 1.0f, 2, HBM_SELECT_HOMEBTN},
    };
    for (const Case& c : cases) {
        Menu menu;
        menu.info.frameDelta = c.frameDelta;
        menu.Open();
        // Channel 0 has no status; channel 1 points, its first frame holding
        // nothing.
        menu.Point(1, c.x, c.y);
        EXPECT_EQ(menu.Calc(), HBM_CALC_RUNNING) << c.what;
        menu.Point(1, c.x, c.y, c.press);
        int32_t result = HBM_CALC_RUNNING, calcs = 1;
        while (result < 0 && calcs < 100) {
            result = menu.Calc();
            calcs++;
            EXPECT_EQ(HBMGetSelectBtnNum(), result < 0 ? HBM_SELECT_NULL : c.choice) << c.what;
        }
        EXPECT_EQ(calcs, c.calcs) << c.what;
        EXPECT_EQ(result, c.choice) << c.what;
        // Finished it stays.
        EXPECT_EQ(menu.Calc(), c.choice) << c.what;
        HBMDeleteSound();
        HBMDelete();
    }
}

TEST_F(HBMTest, NoPressWithoutAButtonEdgeOrAPointerOnAButton) {
    Menu menu;
    menu.Open();
    // A and HOME held from the first status on are no presses.
    menu.Point(0, 300, 170, KPAD_BUTTON_A | KPAD_BUTTON_HOME);
    for (int i = 0; i < 3; i++) EXPECT_EQ(menu.Calc(), HBM_CALC_RUNNING);
    EXPECT_EQ(HBMHostGetRecord().pointed, 2);
    // A beside every button; a pointer that is not a number, pressed: nothing.
    menu.Point(0, 10, 10);
    menu.Calc();
    menu.Point(0, 10, 10, KPAD_BUTTON_A);
    EXPECT_EQ(menu.Calc(), HBM_CALC_RUNNING);
    EXPECT_EQ(HBMHostGetRecord().pointed, -1);
    menu.Point(0, 300, 170);
    menu.Calc();
    menu.Point(0, 300, 170, KPAD_BUTTON_A);
    menu.controllers.wiiCon[0].posX = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(menu.Calc(), HBM_CALC_RUNNING);
    EXPECT_EQ(HBMHostGetRecord().fading, -1);
    // A status that goes away and comes back holding A: a press (it last held nothing).
    menu.Point(0, 300, 170);
    menu.Calc();
    menu.controllers.wiiCon[0].kpad = nullptr;
    menu.Calc();
    menu.Point(0, 300, 170, KPAD_BUTTON_A);
    menu.Calc();
    EXPECT_EQ(HBMHostGetRecord().fading, 2);
    // The test hook chooses as A does, once.
    HBMDelete();
    menu.Open();
    HBMHostChooseButton(3);
    HBMHostChooseButton(1);
    EXPECT_EQ(HBMHostGetRecord().fading, 3);
    HBMDelete();
}

TEST_F(HBMTest, TheBlackOutEndsWithChoiceTwoEvenDuringAFade) {
    for (bool fading : {false, true}) {
        Menu menu;
        menu.Open();
        if (fading) HBMHostChooseButton(HBM_SELECT_BTN1);
        menu.Calc();
        HBMStartBlackOut();
        HBMStartBlackOut();  // a second call does not start it again
        int32_t calcs = 0, result = HBM_CALC_RUNNING;
        while (result < 0 && calcs < 100) {
            result = menu.Calc();
            calcs++;
        }
        EXPECT_EQ(calcs, HBM_BLACKOUT_FRAMES) << fading;
        EXPECT_EQ(result, HBM_SELECT_BTN2) << fading;
        EXPECT_EQ(HBMGetSelectBtnNum(), HBM_SELECT_BTN2) << fading;
        HBMDelete();
    }
    // Before HBMInit and after HBMDelete nothing runs.
    HBMStartBlackOut();
    EXPECT_EQ(HBMHostGetRecord().blackOut, 0);
    EXPECT_EQ(HBMCalc(nullptr), 0);
    EXPECT_EQ(HBMGetSelectBtnNum(), HBM_SELECT_NULL);
}

// The frame: a 608 x 456 viewport whose projection maps the layout 1:1.
void StartFrame(GXColor background) {
    gxscene::Start();
    GXSetViewport(0, 0, HBM_LAYOUT_WIDTH, HBM_LAYOUT_HEIGHT, 0, 1);
    GXSetScissor(0, 0, uint32_t(HBM_LAYOUT_WIDTH), uint32_t(HBM_LAYOUT_HEIGHT));
    Mtx44 ortho;
    C_MTXOrtho(ortho, 228.0f, -228.0f, -304.0f, 304.0f, 0.0f, 500.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    for (uint32_t y = 0; y < 456; y++) {
        for (uint32_t x = 0; x < 608; x++) GXHostWriteEFB(x, y, background, 0xFFFFFF);
    }
}

TEST_F(HBMTest, DrawDimsTheFrameAndShowsTheButtonsThePointedOneBrighter) {
    Menu menu;
    menu.Open();
    HBMSetAdjustFlag(0);
    menu.Point(0, 300, 170);
    menu.Calc();
    StartFrame(GXColor{255, 255, 255, 255});
    HBMDraw();
    const GXColor blue = {0x20, 0x60, 0xc0, 255}, green = {0x30, 0xa0, 0x40, 255};
    const GXColor brightRed = {0xdf, 0x9f, 0x8f, 255};
    EXPECT_EQ(GXHostReadEFBColor(120, 170), blue) << gxscene::Str(GXHostReadEFBColor(120, 170));
    EXPECT_EQ(GXHostReadEFBColor(300, 170), brightRed) << gxscene::Str(GXHostReadEFBColor(300, 170));
    EXPECT_EQ(GXHostReadEFBColor(300, 360), green) << gxscene::Str(GXHostReadEFBColor(300, 360));
    // Just outside a button, and a corner of the frame: white dimmed by half.
    for (const auto& p : {std::pair<uint32_t, uint32_t>{38, 170}, {120, 118}, {5, 450}}) {
        const GXColor dim = GXHostReadEFBColor(p.first, p.second);
        EXPECT_NEAR(dim.r, 127, 3) << p.first << "," << p.second;
        EXPECT_EQ(dim.r, dim.g);
    }
    EXPECT_EQ(HBMHostGetRecord().drawFrames, 1u);

    // The adjustment spreads the drawing from the centre: 16:9's 1.3684211
    // moves the return button's right edge from 200 to about 162.
    menu.info.adjustX = 1.3684211f;
    HBMDelete();
    menu.Open();
    StartFrame(GXColor{255, 255, 255, 255});
    HBMDraw();
    EXPECT_EQ(GXHostReadEFBColor(150, 170), blue) << gxscene::Str(GXHostReadEFBColor(150, 170));
    EXPECT_NE(GXHostReadEFBColor(170, 170), blue);

    // Halfway through a black-out everything is darker again.
    for (int i = 0; i < HBM_BLACKOUT_FRAMES / 2; i++) {
        if (i == 0) HBMStartBlackOut();
        menu.Calc();
    }
    StartFrame(GXColor{255, 255, 255, 255});
    HBMDraw();
    EXPECT_NEAR(GXHostReadEFBColor(300, 360).g, 0xa0 / 2, 3) << gxscene::Str(GXHostReadEFBColor(300, 360));
    HBMDelete();
    // Nothing is drawn once the menu is gone.
    StartFrame(GXColor{255, 255, 255, 255});
    HBMDraw();
    EXPECT_EQ(GXHostReadEFBColor(300, 360), (GXColor{255, 255, 255, 255}));
}

}  // namespace hbmtest
