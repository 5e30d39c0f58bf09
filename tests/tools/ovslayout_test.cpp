// UI layouts and templates from descriptions: the test screen of the disc
// built from its sources and read back through the engine, element by
// element against its own description, and the descriptions the tool
// refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/core/storage.h"
#include "engine/core/wire.h"
#include "engine/graphics/texture.h"
#include "engine/system/text.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/label.h"
#include "engine/ui/rangecontrol.h"
#include "engine/ui/textblock.h"
#include "engine/ui/textbox.h"
#include "engine/ui/textscroller.h"
#include "engine/ui/uitemplate.h"
#include "tools/ovseffect.h"
#include "tools/ovslayout.h"
#include "tools/ovstoolfixture.h"

namespace ovslayouttest {
using namespace ovstooltest;
using Json = nlohmann::json;

// Fixture for building layouts and reading them back. GoogleTest makes a new fixture object for
// every test, so the constructor and the destructor below run once around each test body.
class OvsLayoutTest : public OvsToolTest {
protected:
    // Set in the constructor, so the define is in place before a test body calls Build on the
    // disc's manifest.
    OvsLayoutTest() { m_Session.SetDefines({{"FONTS", ORVIX_FONT_DIR}}); }
    // Runs after the test body, also when a failed ASSERT has left the body before its own Release
    // calls, and before the base fixture is torn down.
    ~OvsLayoutTest() override { FStorage::StaticExit(); }

    // The path leads into the source tree and not into the test's own directory, which PathOf and
    // WriteFile serve. The tests build the disc's description as it stands, so a change to it is
    // tested without touching this code.
    static std::string Source(const std::string& name) {
        return std::string(ORVIX_SOURCE_DIR) + "/content/disc/UI/" + name;
    }

    // A null object gives "(null)", so a comparison with an expected path fails with a readable
    // message in place of a crash.
    static std::string ObjectPath(FObject* object) {
        return object ? static_cast<const char*>(object->GetObjectPath()) : std::string("(null)");
    }

    // Compares the loaded element with its description; key names it in messages.
    void CheckElement(FUIElement* element, const Json& j, const std::string& key, const FRect* rect) {
        // The traces of the recursion pile up, so a failure deep in the tree shows the keys from
        // the root down to the element.
        SCOPED_TRACE(key);
        // An ASSERT that fails here ends this call alone. The loop of the parent element goes on
        // with its next child.
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(static_cast<const char*>(element->GetClass()->GetName()), j["class"].get<std::string>().c_str());
        // The size comes from the rectangle and is then overridden by a width or height of the
        // element's own. A rect of [10, 20, 110, 50] gives 100 x 30, and with "height": 40 beside
        // it 100 x 40. With neither source the expected size is 0. The shift of the wide panel is
        // in both left and right and cancels out here.
        float width = rect ? rect->r - rect->l : 0.0f, height = rect ? rect->b - rect->t : 0.0f;
        if (j.contains("width")) width = j["width"].get<float>();
        if (j.contains("height")) height = j["height"].get<float>();
        EXPECT_EQ(element->Width.Type, FLength::TYPE_UNITS);
        EXPECT_EQ(element->Height.Type, FLength::TYPE_UNITS);
        // One description serves two root panels of different widths, so the root's width cannot
        // be compared with it. The calling test checks it against its own table; the height is the
        // same for both and is compared below.
        if (key != "root") {
            EXPECT_FLOAT_EQ(element->Width.Value, width);
        }
        EXPECT_FLOAT_EQ(element->Height.Value, height);
        if (j.contains("background")) {
            // BackgroundBrush is a separate field in controls, text blocks and panels, so the
            // class has to be asked before the cast. Whatever is neither a control nor a text
            // block is taken for a panel; a new kind of element with a background needs its own
            // branch.
            FBrush* brush = element->IsKindOf(FControl::StaticGetClass()) ? static_cast<FControl*>(element)->BackgroundBrush
                            : element->IsKindOf(FTextBlock::StaticGetClass())
                                ? static_cast<FTextBlock*>(element)->BackgroundBrush
                                : static_cast<FPanel*>(element)->BackgroundBrush;
            ASSERT_NE(brush, nullptr);
            ASSERT_TRUE(brush->IsKindOf(FColorBrush::StaticGetClass()));
            const Json& c = j["background"]["color"];
            FColorVec4 color = static_cast<FColorBrush*>(brush)->Color;
            // Red, green and blue are compared; a fourth number in the description is not looked
            // at.
            EXPECT_FLOAT_EQ(color.r, c[0].get<float>());
            EXPECT_FLOAT_EQ(color.g, c[1].get<float>());
            EXPECT_FLOAT_EQ(color.b, c[2].get<float>());
        }
        if (j.contains("brush")) {
            FBrush* brush = static_cast<FImage*>(element)->Brush;
            ASSERT_NE(brush, nullptr);
            ASSERT_TRUE(brush->IsKindOf(FImageBrush::StaticGetClass()));
            auto* image = static_cast<FImageBrush*>(brush);
            EXPECT_EQ(ObjectPath(image->Texture), j["brush"]["texture"].get<std::string>());
            // The texels are left, top, right and bottom, and the brush is compared by its width:
            // texels of [8, 0, 40, 16] ask for 32.
            EXPECT_EQ(image->Right - image->Left, j["brush"]["texels"][2].get<int>() - j["brush"]["texels"][0].get<int>());
        }
        if (j.contains("font")) {
            // Controls and text blocks each have a Font field of their own, so the cast follows
            // the class, as with the background.
            FFont* font = element->IsKindOf(FControl::StaticGetClass()) ? static_cast<FControl*>(element)->Font
                                                                        : static_cast<FTextBlock*>(element)->Font;
            EXPECT_EQ(ObjectPath(font), j["font"].get<std::string>());
        }
        if (j.contains("text")) {
            EXPECT_EQ(ObjectPath(static_cast<FTextBlock*>(element)->Text), j["text"].get<std::string>());
        }
        if (j.contains("tag")) {
            EXPECT_EQ(ObjectPath(element->Tag), j["tag"].get<std::string>());
        }
        if (j.contains("tabIndex")) {
            EXPECT_EQ(static_cast<FControl*>(element)->TabIndex, j["tabIndex"].get<int>());
        }
        if (j.contains("threeState")) {
            // ThreeState is compared as a number, so a true in the description asks for exactly 1
            // and not just for something other than zero.
            EXPECT_EQ(static_cast<FCheckBox*>(element)->ThreeState, j["threeState"].get<bool>() ? 1 : 0);
        }
        if (j.contains("maxLength")) {
            EXPECT_EQ(static_cast<FTextBox*>(element)->MaxLength, j["maxLength"].get<int>());
        }
        if (j.contains("value")) {
            // The key "value" stands for the whole range: a description that has it must also give
            // minimum, maximum and largeStepSize, because operator[] on a const Json requires the
            // key to exist.
            auto* range = static_cast<FRangeControl*>(element);
            EXPECT_FLOAT_EQ(range->Minimum, j["minimum"].get<float>());
            EXPECT_FLOAT_EQ(range->Maximum, j["maximum"].get<float>());
            EXPECT_FLOAT_EQ(range->LargeStepSize, j["largeStepSize"].get<float>());
            EXPECT_FLOAT_EQ(range->Value, j["value"].get<float>());
        }
        if (j.contains("flags") && j["flags"].contains("IgnoreHitTest")) {
            EXPECT_TRUE(element->GetUIElementFlags() & FUIElement::FLAG_IGNORE_HIT_TEST);
        }
        if (j.contains("properties")) {
            // The same values set on a new element of the class through the
            // property system: the loaded element holds each.
            FObject* fresh = FObject::StaticConstructObject(element->GetClass(), nullptr, FName::NONE, FName::NONE, 0);
            ASSERT_NE(fresh, nullptr);
            std::string error;
            // This resolver finds nothing and says so, so the properties compared here have to be
            // plain values. One that needs an object looked up makes SetProperties fail, and the
            // test reports it.
            FOvsEffect::Resolver none = [](const std::string&, const std::string&, std::string& reason) -> FObject* {
                reason = "none";
                return nullptr;
            };
            EXPECT_TRUE(FOvsEffect::SetProperties("uitest.json", j["properties"], "properties", fresh, none, error)) << error;
            for (auto it = j["properties"].begin(); it != j["properties"].end(); ++it) {
                // The property is looked up once and applied to both objects. That works because
                // fresh was made from the element's own class, so the same property describes the
                // same place in each. A new object also makes the comparison independent of how
                // the tool wrote the value into the storage.
                FProperty* p = element->FindProperty(FName(it.key().c_str()));
                ASSERT_NE(p, nullptr) << it.key();
                EXPECT_TRUE(p->Equals(p->GetValueAddress(element), p->GetValueAddress(fresh))) << it.key();
            }
            fresh->Release();
        }
        // A description without the key says nothing about children, so the element's child count
        // is not compared either.
        if (!j.contains("children")) return;
        // The counts have to agree before the loop, which goes by index on both sides. An extra
        // child in the loaded element would otherwise go unnoticed.
        ASSERT_EQ(element->GetChildCount(), static_cast<int>(j["children"].size()));
        for (size_t i = 0; i < j["children"].size(); i++) {
            const Json& c = j["children"][i];
            std::string name = c["name"].get<std::string>();
            // The child is found by its name and must also sit at the same index as in the
            // description, so both the stored names and the stored order are tested.
            FUIElement* child = element->FindChild(FName(name.c_str()));
            ASSERT_NE(child, nullptr) << name;
            EXPECT_EQ(element->GetChild(int(i)), child) << name;
            FRect childRect(0, 0, 0, 0);
            if (c.contains("rect")) {
                // The shift moves left and right and leaves top and bottom alone. With a shift of
                // 106.5 a rect of [100, 20, 200, 50] is expected at [206.5, 20, 306.5, 50].
                childRect = FRect(c["rect"][0].get<float>() + m_Shift, c["rect"][1].get<float>(),
                                  c["rect"][2].get<float>() + m_Shift, c["rect"][3].get<float>());
                // The rectangle belongs to the parent panel and not to the child. The cast relies
                // on the tool's rule that only children of a canvas panel may have a "rect", which
                // the refusal test below covers.
                FRect stored = static_cast<FCanvasPanel*>(element)->GetRect(child);
                EXPECT_FLOAT_EQ(stored.l, childRect.l) << name;
                EXPECT_FLOAT_EQ(stored.t, childRect.t) << name;
                EXPECT_FLOAT_EQ(stored.r, childRect.r) << name;
                EXPECT_FLOAT_EQ(stored.b, childRect.b) << name;
            }
            // The shifted rectangle is handed down as the source of the child's size. A child
            // without one gets null and has to name its own width and height, or 0 is expected.
            CheckElement(child, c, key + "." + name, c.contains("rect") ? &childRect : nullptr);
        }
    }

    // Horizontal offset added to the described rectangles. It must be set before CheckElement is
    // called for a panel, since the whole recursion reads it from here.
    float m_Shift = 0.0f;
};

// Builds the disc's storage, lets the tool check it, loads it and walks both root panels against
// the one JSON description they come from.
TEST_F(OvsLayoutTest, TestScreenLoadsBothPanelsWithEveryDescribedElement) {
    ASSERT_EQ(m_Session.Build(Source("uitest.manifest"), PathOf("uitest.ovs")), 0)
        << std::string(Errors().begin(), Errors().end());
    // Check writes its report to a stream. The temporary file takes it up and vanishes when
    // closed, as just the return value matters here.
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(m_Session.Check(PathOf("uitest.ovs"), out), 0);
    fclose(out);
    // The storage has to be loaded before its objects can be asked for by the storage's name
    // below.
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("uitest.ovs")).c_str(), 1, 0), nullptr);
    // The description is parsed again by the test, straight from the source, so the expected
    // numbers do not pass through the tool.
    std::ifstream in(Source("uitest.json"));
    Json description = Json::parse(in);
    // Name, shift and width of the two panels made from one description. The wide one is 853 units
    // across, 213 more than the plain one's 640, and half of that, 106.5, moves the elements to
    // its middle. Its name has the form that GetWideName gives for the first name.
    const struct {
        const char* Name;
        float Shift;
        float Width;
    } panels[] = {{"UITestCanvasPanel", 0.0f, 640.0f}, {"UITest169CanvasPanel", 106.5f, 853.0f}};
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.Name);
        FObject* loaded = FStorage::StaticLoadObject("UITest", panel.Name, -1, 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsInstanceOf(FCanvasPanel::StaticGetClass()));
        auto* root = static_cast<FCanvasPanel*>(loaded);
        // This is the width check that CheckElement leaves out for the root.
        EXPECT_FLOAT_EQ(root->Width.Value, panel.Width);
        m_Shift = panel.Shift;
        // The key "root" is more than a label for messages: CheckElement skips the width check
        // when it sees exactly this text.
        CheckElement(root, description, "root", nullptr);
        // Every control of the screen, and the captions and pictures beside them.
        EXPECT_GE(root->GetChildCount(), 17);
        root->RemoveAllChildren();
        loaded->Release();
    }
}

// Follows a brush from the label's content to the Brush of the image that the template put into
// the label. The value arrives when the image is mutated, not when the content is set.
TEST_F(OvsLayoutTest, TemplatesImageFollowsABrushGivenAsContent) {
    ASSERT_EQ(m_Session.Build(Source("uitest.manifest"), PathOf("uitest.ovs")), 0);
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("uitest.ovs")).c_str(), 1, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject("UITest", "UITestTemplate", -1, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsInstanceOf(FUITemplate::StaticGetClass()));
    auto* shape = static_cast<FUITemplate*>(loaded);
    ASSERT_EQ(shape->GetCount(), 2);
    FLabel* label = new (nullptr, FName("Holder"), FName::NONE, 0) FLabel(nullptr);
    FColorBrush* brush = new (nullptr, FName("Given"), FName::NONE, 0) FColorBrush();
    // The field is written directly, so the label is told of the change by hand, with null as the
    // old template and shape as the new one. This comes before the content is set.
    FtReplaceCounted(label->Template, shape);
    label->OnTemplateChanged(nullptr, shape);
    label->SetContent(brush);
    ASSERT_EQ(label->GetChildCount(), 2);
    // The copies are made without names, in the template's order.
    FUIElement* picture = label->GetChild(0);
    ASSERT_TRUE(picture->IsInstanceOf(FImage::StaticGetClass()));
    // Before its first Mutate the picture has no brush, which shows that the brush seen afterwards
    // came through the update. A step of zero time is enough for it.
    EXPECT_EQ(static_cast<FImage*>(picture)->Brush, nullptr);
    picture->Mutate(0.0f);
    EXPECT_EQ(static_cast<FImage*>(picture)->Brush, brush);
    // Another content: the picture follows it.
    FColorBrush* other = new (nullptr, FName("Other"), FName::NONE, 0) FColorBrush();
    label->SetContent(other);
    // The child is fetched again and the earlier picture pointer is not used, so the test holds
    // whether SetContent keeps the copies or makes new ones.
    label->GetChild(0)->Mutate(0.0f);
    EXPECT_EQ(static_cast<FImage*>(label->GetChild(0))->Brush, other);
    // The content and the children are dropped first, then the test gives up its own reference to
    // each object. The names shape and loaded stand for one object, which is released once.
    label->SetContent(nullptr);
    label->RemoveAllChildren();
    label->Release();
    brush->Release();
    other->Release();
    loaded->Release();
}

// Each row is a description with one mistake. The build must fail, name the manifest line, the
// file and the key, and leave no output behind.
TEST_F(OvsLayoutTest, RefusesBadDescriptionsWithTheKeyPathAndNothingWritten) {
    WriteFile("t.txt", "words");
    const std::string base = "texture Pic pic.png\ntext Words t.txt\nblob Blob t.txt\n";
    // A 4 x 4 picture for the image brushes.
    {
        FILE* png = fopen((std::string(ORVIX_SOURCE_DIR) + "/content/disc/UI/uitestpicture.png").c_str(), "rb");
        ASSERT_NE(png, nullptr);
        std::string bytes;
        // The int keeps EOF apart from a byte of 0xFF, which a char could not do. The picture is
        // copied byte for byte, hence the binary mode above.
        for (int c; (c = fgetc(png)) != EOF;) bytes += static_cast<char>(c);
        fclose(png);
        WriteFile("pic.png", bytes);
    }
    // The opening of a canvas panel up to its list of children. A row adds its children and must
    // close the text itself with "]}".
    const std::string canvas = R"({"class": "FCanvasPanel", "width": 640, "height": 480, "children": [)";
    // One refused description: the manifest keyword, the JSON text and a part of the expected
    // message. Two rows look alike but fail at different stages: 1e999 does not fit a double, so
    // the text itself is refused, while 1e300 parses and is refused at its key, rect[2].
    struct Case {
        const char* Statement;
        std::string Json;
        std::wstring Message;
    } cases[] = {
        {"layout", R"({"class": "FNoSuchPanel", "width": 1, "height": 1})", L"class: \"FNoSuchPanel\" is no registered class"},
        {"layout", R"({"class": "FPanel", "width": 1, "height": 1})", L"class: \"FPanel\" is an abstract class"},
        {"layout", R"({"class": "FUIElement", "width": 1, "height": 1})", L"class: \"FUIElement\" is an abstract class"},
        {"layout", R"({"class": "FColorBrush", "width": 1, "height": 1})", L"class: \"FColorBrush\" is not a kind of FUIElement"},
        {"layout", R"({"class": "FCanvasPanel", "width": 1, "height": 1, "colour": 1})", L"colour: unknown key"},
        {"layout", R"({"class": "FCanvasPanel", "width": 1, "height": 1, "properties": {"Wobble": 1}})",
         L"properties.Wobble: the class FCanvasPanel has no such property"},
        {"layout", canvas + R"({"class": "FTextBlock", "name": "T", "rect": [0, 0, 1, 1], "properties": {"Center": 1}}]})",
         L"children[0].properties.Center: is not true or false"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1, 1], "tabIndex": "one"}]})",
         L"children[0].tabIndex: is not a whole number"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1e999, 1]}]})", L"not a JSON text"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1e300, 1]}]})",
         L"children[0].rect[2]: is outside"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [5, 0, 1, 1]}]})",
         L"children[0].rect: right is left of left"},
        {"layout", canvas + R"({"class": "FButton", "name": "B"}]})", L"children[0].rect: is missing"},
        {"layout", R"({"class": "FStackPanel", "width": 9, "height": 9, "children": [{"class": "FButton", "name": "B", "rect": [0, 0, 1, 1]}]})",
         L"children[0].rect: only a child of a canvas panel has a rectangle"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1, 1]}, {"class": "FImage", "name": "B", "rect": [0, 0, 1, 1]}]})",
         L"children[1].name: \"B\" names another child"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1, 1], "content": "Words"}]})",
         L"children[0].content: a content control's content is not stored"},
        {"layout", canvas + R"({"class": "FButton", "name": "B", "rect": [0, 0, 1, 1], "properties": {"Template": null}}]})",
         L"children[0].properties.Template: a content control's content and template are not stored"},
        {"layout", canvas + R"({"class": "FImage", "name": "I", "rect": [0, 0, 1, 1], "brush": {"sprite": "Glyph0041"}}]})",
         L"children[0].brush: sprite brushes are not stored"},
        {"layout", canvas + R"({"class": "FImage", "name": "I", "rect": [0, 0, 1, 1], "brush": {"texture": "Pic", "texels": [0, 0, 65, 4]}}]})",
         L"children[0].brush.texels: is not a rectangle of whole texels inside the 64 x 64 texture"},
        {"layout", canvas + R"({"class": "FImage", "name": "I", "rect": [0, 0, 1, 1], "brush": {"color": [0, 0, 2, 1]}}]})",
         L"children[0].brush.color[2]: is outside 0 to 1"},
        {"layout", canvas + R"({"class": "FTextBlock", "name": "T", "rect": [0, 0, 1, 1], "text": "Missing"}]})",
         L"children[0].text: \"Missing\" of the storage \"Refused\" cannot be found"},
        {"layout", canvas + R"({"class": "FTextBlock", "name": "T", "rect": [0, 0, 1, 1], "text": "Blob"}]})",
         L"children[0].text: \"Blob\" of the storage \"Refused\" is not of the class FText"},
        {"layout", canvas + R"({"class": "FTextBlock", "name": "T", "rect": [0, 0, 1, 1], "font": "Words"}]})",
         L"children[0].font: \"Words\" of the storage \"Refused\" is not of the class FFont"},
        {"layout", canvas + R"({"class": "FTextScroller", "name": "S", "rect": [0, 0, 1, 1], "text": "Words"}]})",
         L"children[0].text: a text scroller's text is not stored"},
        {"layout", canvas + R"({"class": "FImage", "name": "I", "rect": [0, 0, 1, 1], "tabIndex": 1}]})",
         L"children[0].tabIndex: only controls have it"},
        {"layout", canvas + R"({"class": "FSlider", "name": "S", "rect": [0, 0, 1, 1], "minimum": 0, "maximum": 10, "value": 11}]})",
         L"children[0].value: is outside the minimum and the maximum"},
        {"layout", canvas + R"({"class": "FImage", "name": "I", "rect": [0, 0, 1, 1], "children": []}]})",
         L"children[0].children: only panels store children"},
        {"layout", R"({"class": "FCanvasPanel", "width": 1, "height": 1, "wide": 1})", L"wide: is not true or false"},
        {"layout", R"({"class": "FCanvasPanel", "name": "X", "width": 1, "height": 1})",
         L"name: the root is named by the manifest's path"},
        {"template", R"({"elements": [{"class": "FImage", "name": "I", "width": 1, "height": 1, "wires": {"Brush": 3}}]})",
         L"elements[0].wires.Brush: is not a text"},
        {"template", R"({"elements": [{"class": "FImage", "name": "I", "width": 1, "height": 1, "wires": {"Shine": ""}}]})",
         L"elements[0].wires.Shine: the class FImage has no such property"},
        {"template", R"({"elements": [{"class": "FImage", "name": "I", "width": 1, "height": 1, "rect": [0, 0, 1, 1]}]})",
         L"elements[0].rect: only a child of a canvas panel has a rectangle"},
        {"template", R"({"elements": [{"class": "FImage", "width": 1, "height": 1}]})", L"elements[0].name: is missing"},
        {"template", R"({"parts": []})", L"parts: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        // Without this a message logged for an earlier row could satisfy the checks of this one.
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        // A file left from before would make the last check of the loop fail for the wrong reason.
        fs::remove(m_Dir / "out.ovs");
        // The statement and the name are the same shape for layouts and templates, so one manifest
        // text serves both kinds of row.
        EXPECT_EQ(Build("storage Refused\n" + base + c.Statement + " ThingCanvasPanel d.json\n"), 1);
        EXPECT_TRUE(Logged(L"line 5: " + Wide(PathOf("d.json")) + L": ")) << std::string(Errors().begin(), Errors().end());
        // The expected text is looked for inside the log, so a row may give just the start of a
        // message.
        EXPECT_TRUE(Logged(c.Message)) << std::string(Errors().begin(), Errors().end());
        EXPECT_FALSE(fs::exists(m_Dir / "out.ovs"));
    }
}

// The name must end in CanvasPanel, otherwise the answer is empty. The last case has 52 + 11 = 63
// characters, and the three of "169" would make it 66, which is also answered with an empty text.
TEST_F(OvsLayoutTest, WideNameInsertsTheAspectBeforeCanvasPanel) {
    EXPECT_EQ(FOvsLayout::GetWideName("MainMenuCanvasPanel"), "MainMenu169CanvasPanel");
    EXPECT_EQ(FOvsLayout::GetWideName("CanvasPanel"), "169CanvasPanel");
    EXPECT_EQ(FOvsLayout::GetWideName("MainMenuPanel"), "");
    EXPECT_EQ(FOvsLayout::GetWideName(std::string(52, 'A') + "CanvasPanel"), "");
}

}  // namespace ovslayouttest
