// The UI layout viewer run as a person runs it on the disc's test screen:
// the picture shows the background, the buttons' colours and the title
// where the description puts them, scaled to the output's lines; two runs
// draw the same picture; the 16:9 twin is shown at 16:9; a scripted remote
// clicks, checks and drags with the events logged once each and the states
// shown; bad switches and a missing storage or panel are refused.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/graphics/texture.h"
#include "tools/ovspng.h"
#include "tools/ovstoolfixture.h"

namespace uiviewtest {

using namespace ovstooltest;
using Json = nlohmann::json;

struct Pixel {
    int r, g, b;
};

// A picture read back: its size and its pixels.
struct Picture {
    uint32_t Width = 0, Height = 0, Step = 0;
    std::vector<uint8_t> Bytes;
    Pixel At(float x, float y) const {
        uint32_t px = uint32_t(x), py = uint32_t(y);
        const uint8_t* p = &Bytes[(py * Width + px) * Step];
        return Step >= 3 ? Pixel{p[0], p[1], p[2]} : Pixel{p[0], p[0], p[0]};
    }
};

bool Near(const Pixel& p, double r, double g, double b) {
    return std::abs(p.r - r * 255.0) <= 3 && std::abs(p.g - g * 255.0) <= 3 && std::abs(p.b - b * 255.0) <= 3;
}
std::string Text(const Pixel& p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

class UIViewTest : public OvsToolTest {
protected:
    void SetUp() override {
        std::ifstream in(std::string(ORVIX_SOURCE_DIR) + "/content/disc/UI/uitest.json");
        m_Layout = Json::parse(in);
    }

    // Runs the viewer on the build's disc folder; its exit status, with its output and errors in out.
    int View(const std::string& arguments, std::string& out) {
        const std::string command =
            std::string(ORVIX_UIVIEW) + " --disc " + ORVIX_DISC_DIR + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        for (int c; (c = fgetc(pipe)) != EOF;) out += static_cast<char>(c);
        int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Read(const std::string& name, Picture& picture) {
        FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        std::string error;
        bool ok = FOvsPng::Read(PathOf(name), texture, error) && texture->GetPixelData();
        if (ok) {
            picture.Width = texture->GetWidth();
            picture.Height = texture->GetHeight();
            const uint32_t size = texture->GetBlockSize();
            picture.Step = size / (picture.Width * picture.Height);
            picture.Bytes.assign(texture->GetPixelData(), texture->GetPixelData() + size);
        }
        texture->Release();
        return ok && picture.Step > 0;
    }

    // The described rectangle of a child of the panel, [l, t, r, b].
    std::vector<float> Rect(const std::string& name) const {
        for (const Json& child : m_Layout["children"]) {
            if (child["name"] == name) return child["rect"].get<std::vector<float>>();
        }
        ADD_FAILURE() << "no child " << name;
        return {0, 0, 0, 0};
    }
    const Json& Child(const std::string& name) const {
        for (const Json& child : m_Layout["children"]) {
            if (child["name"] == name) return child;
        }
        return m_Layout;
    }

    // The pointer's script position of a layout point, -1 to 1 over the screen.
    static std::string Pos(float x, float y, float width = 640.0f, float shift = 0.0f) {
        char text[64];
        snprintf(text, sizeof(text), "pos %.4f %.4f", (x + shift) / width * 2.0f - 1.0f, y / 480.0f * 2.0f - 1.0f);
        return text;
    }

    Json m_Layout;
};

TEST_F(UIViewTest, ShowsTheTestScreenWhereTheDescriptionPutsItTheSameEveryRun) {
    std::string out;
    ASSERT_EQ(View("--frames 4 --fast --screenshot " + PathOf("ui.png"), out), 0) << out;
    Picture picture;
    ASSERT_TRUE(Read("ui.png", picture));
    ASSERT_EQ(picture.Width, 640u);
    ASSERT_EQ(picture.Height, 456u);
    const float scale = 456.0f / 480.0f;
    // The background, away from every element.
    const Json& back = m_Layout["background"]["color"];
    Pixel background = picture.At(620, 470 * scale);
    EXPECT_TRUE(Near(background, back[0], back[1], back[2])) << Text(background);
    // Each button's colour inside its rectangle (near its corners: the caption is in the middle).
    for (const char* name : {"OkButton", "BuildButton", "QuitButton"}) {
        std::vector<float> r = Rect(name);
        const Json& color = Child(name)["background"]["color"];
        for (auto [x, y] : {std::pair{r[0] + 4, r[1] + 4}, {r[2] - 4, r[3] - 4}}) {
            Pixel p = picture.At(x, y * scale);
            EXPECT_TRUE(Near(p, color[0], color[1], color[2])) << name << " " << Text(p);
        }
        // Just outside, the background.
        Pixel outside = picture.At(r[0] - 3, (r[1] + 4) * scale);
        EXPECT_TRUE(Near(outside, back[0], back[1], back[2])) << name << " " << Text(outside);
    }
    // The title's glyphs cover pixels inside its rectangle in its colour.
    std::vector<float> title = Rect("Title");
    int covered = 0;
    for (float y = title[1]; y < title[3]; y += 1.0f) {
        for (float x = title[0]; x < title[2]; x += 1.0f) {
            Pixel p = picture.At(x, y * scale);
            covered += p.r > 200 && p.g > 150 && p.b < 120;
        }
    }
    EXPECT_GT(covered, 200);
    // The text box's preset text: dark pixels on its light background.
    std::vector<float> box = Rect("NameTextBox");
    int dark = 0;
    for (float y = box[1]; y < box[3]; y += 1.0f) {
        for (float x = box[0]; x < box[2]; x += 1.0f) dark += picture.At(x, y * scale).r < 100;
    }
    EXPECT_GT(dark, 30);
    // The scroller's first lines: light pixels in its top part.
    std::vector<float> scroller = Rect("NewsScroller");
    int light = 0;
    for (float y = scroller[1]; y < scroller[1] + 40; y += 1.0f) {
        for (float x = scroller[0]; x < scroller[2]; x += 1.0f) light += picture.At(x, y * scale).r > 200;
    }
    EXPECT_GT(light, 60);
    // The picture's sun in the image's middle.
    std::vector<float> image = Rect("Picture");
    Pixel sun = picture.At((image[0] + image[2]) / 2, (image[1] + image[3]) / 2 * scale);
    EXPECT_TRUE(Near(sun, 250 / 255.0, 200 / 255.0, 40 / 255.0)) << Text(sun);

    // The same picture again; kept in the build folder for a person to look at.
    ASSERT_EQ(View("--frames 4 --fast --screenshot " + PathOf("again.png"), out), 0) << out;
    EXPECT_TRUE(ReadFile("ui.png") == ReadFile("again.png"));
    std::ofstream(std::string(ORVIX_TEST_OUTPUT_DIR) + "/uiview-uitest.png", std::ios::binary) << ReadFile("ui.png");

    // At 16:9 the twin: the buttons moved right by 106.5 of 853 units.
    ASSERT_EQ(View("--aspect 16:9 --frames 4 --fast --screenshot " + PathOf("wide.png"), out), 0) << out;
    EXPECT_NE(out.find("UITest169CanvasPanel"), std::string::npos) << out;
    Picture wide;
    ASSERT_TRUE(Read("wide.png", wide));
    const float across = float(wide.Width) / 853.0f;
    for (const char* name : {"OkButton", "QuitButton"}) {
        std::vector<float> r = Rect(name);
        const Json& color = Child(name)["background"]["color"];
        Pixel p = wide.At((r[0] + 106.5f + 4) * across, (r[1] + 4) * float(wide.Height) / 480.0f);
        EXPECT_TRUE(Near(p, color[0], color[1], color[2])) << name << " " << Text(p);
    }
    Pixel left = wide.At(40 * across, 470 * float(wide.Height) / 480.0f);
    EXPECT_TRUE(Near(left, back[0], back[1], back[2])) << Text(left);
}

TEST_F(UIViewTest, ScriptedRemoteClicksChecksAndDragsWithEachEventLoggedOnce) {
    std::vector<float> ok = Rect("OkButton"), check = Rect("SoundCheckBox"), normal = Rect("NormalRadioButton"),
                       easy = Rect("EasyRadioButton"), slider = Rect("VolumeSlider");
    std::ostringstream script;
    script << "zbwii-input 1\n0 0 connect remote\n";
    int step = 8;
    // Points at (x, y), presses A and releases it there.
    auto click = [&](float x, float y) {
        script << step++ << " 0 sample " << Pos(x, y) << " hold -\n";
        script << step++ << " 0 sample " << Pos(x, y) << "\n";
        script << step++ << " 0 sample " << Pos(x, y) << " hold a\n";
        script << step++ << " 0 sample " << Pos(x, y) << "\n";
        script << step++ << " 0 sample " << Pos(x, y) << " hold -\n";
        script << step++ << " 0 sample " << Pos(x, y) << "\n";
    };
    click((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
    click((check[0] + check[2]) / 2, (check[1] + check[3]) / 2);
    click((normal[0] + normal[2]) / 2, (normal[1] + normal[3]) / 2);
    WriteFile("click.zbi", script.str());
    std::string out;
    ASSERT_EQ(View("--frames 40 --fast --log-events --input " + PathOf("click.zbi") + " --screenshot " +
                       PathOf("click.png"),
                   out),
              0)
        << out;
    // Exactly one click of the first button, by user 0.
    size_t first = out.find(" Click OkButton user 0\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(" Click OkButton", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" CheckStateChanged SoundCheckBox user 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" CheckStateChanged NormalRadioButton user 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Click BuildButton"), std::string::npos) << out;
    // The checks shown: the box and the second radio button checked, the first no longer.
    Picture picture;
    ASSERT_TRUE(Read("click.png", picture));
    const float scale = 456.0f / 480.0f;
    auto middle = [&](const std::vector<float>& r) {
        return picture.At((r[0] + r[2]) / 2, (r[1] + r[3]) / 2 * scale);
    };
    EXPECT_LT(middle(check).r, 60) << Text(middle(check));
    EXPECT_LT(middle(normal).r, 60) << Text(middle(normal));
    EXPECT_GT(middle(easy).r, 120) << Text(middle(easy));

    // The slider's thumb dragged right: Drag logged, the thumb further right.
    auto thumbCentre = [&](const Picture& p) {
        float sum = 0, count = 0;
        const float y = (slider[1] + slider[3]) / 2 * scale;
        for (float x = slider[0]; x < slider[2]; x += 1.0f) {
            Pixel q = p.At(x, y);
            if (q.r > 230 && q.g > 230 && q.b > 230) {
                sum += x;
                count++;
            }
        }
        return count > 0 ? sum / count : -1.0f;
    };
    const float before = thumbCentre(picture);
    ASSERT_GT(before, slider[0]);
    const float y = (slider[1] + slider[3]) / 2;
    std::ostringstream drag;
    drag << "zbwii-input 1\n0 0 connect remote\n";
    step = 8;
    drag << step++ << " 0 sample " << Pos(before, y) << "\n";
    drag << step++ << " 0 sample " << Pos(before, y) << " hold a\n";
    for (int i = 1; i <= 8; i++) drag << step++ << " 0 sample " << Pos(before + 12.0f * float(i), y) << "\n";
    drag << step++ << " 0 sample " << Pos(before + 96.0f, y) << " hold -\n";
    drag << step++ << " 0 sample " << Pos(before + 96.0f, y) << "\n";
    WriteFile("drag.zbi", drag.str());
    ASSERT_EQ(View("--frames 30 --fast --log-events --input " + PathOf("drag.zbi") + " --screenshot " +
                       PathOf("drag.png"),
                   out),
              0)
        << out;
    EXPECT_NE(out.find(" Drag VolumeSlider user 0\n"), std::string::npos) << out;
    Picture dragged;
    ASSERT_TRUE(Read("drag.png", dragged));
    EXPECT_GT(thumbCentre(dragged), before + 40.0f);
}

TEST_F(UIViewTest, RefusesBadSwitchesAndAMissingStorageOrPanel) {
    std::string out;
    EXPECT_EQ(View("--help", out), 0);
    EXPECT_NE(out.find("usage: uiview"), std::string::npos);
    WriteFile("script.zbi", "zbwii-input 1\n");
    const struct {
        std::string Arguments;
        int Status;
        std::string Message;
        bool Usage;  // a wrong switch prints the usage too
    } cases[] = {
        {"--colour 1", 2, "unknown option \"--colour\"", true},
        {"--frames 0", 2, "bad value \"0\" for \"--frames\"", true},
        {"--aspect 5:4", 2, "bad value \"5:4\"", true},
        {"--storage ../x.ovs", 2, "bad value \"../x.ovs\"", true},
        {"--panel", 2, "\"--panel\" needs a value", true},
        {"--input " + PathOf("missing.zbi"), 2, "missing.zbi: cannot be read (No such file or directory)", false},
        {"--screenshot " + m_Dir.string(), 2, "--screenshot", false},
        {"--input " + PathOf("script.zbi") + " --screenshot " + PathOf("script.zbi"), 2, "are the same file", false},
        {"--frames 1 --fast --storage UI/nothing.ovs", 1, "the storage \"UI/nothing.ovs\" cannot be loaded", false},
        {"--frames 1 --fast --panel NoSuchCanvasPanel", 1, "holds no UI element \"NoSuchCanvasPanel\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(View(c.Arguments, out), c.Status) << out;
        EXPECT_NE(out.find(c.Message), std::string::npos) << out;
        EXPECT_EQ(out.find("usage: uiview") != std::string::npos, c.Usage) << out;
    }
    EXPECT_EQ(ReadFile("script.zbi"), "zbwii-input 1\n");
}

}  // namespace uiviewtest
