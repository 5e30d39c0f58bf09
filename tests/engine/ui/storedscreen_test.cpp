// A screen built in code, stored in a storage and read back in both payload
// orders: a canvas panel holding a stack panel of three labels with text
// contents, an image, a text block with a selection and a nested canvas
// panel with a label of its own, over a sprite font stored beside them. The
// screen read back, its captions set again from the stored texts as screens
// set them (a content control stores no content), draws the same calls on
// the recording device as the screen it was written from.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/graphics/texture.h"
#include "engine/system/text.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/textblock.h"
#include "support/memoryfiles.h"
#include "support/modules/spritefonts.h"
#include "support/modules/uikit.h"
#include "support/storagebuilder.h"

namespace storedscreentest {

// Each label of the screen and the text of its caption.
const char* const kCaptions[4][2] = {
    {"Label0", "Caption0"}, {"Label1", "Caption1"}, {"Label2", "Caption2"}, {"InnerLabel", "InnerCaption"}};

class StoredScreenTest : public ::testing::Test {
protected:
    void TearDown() override { FStorage::StaticExit(); }

    // Builds the screen into the builder's storage "Screen" and returns its root.
    static FCanvasPanel* BuildScreen(StorageBuilder& builder) {
        FStorage* storage = builder.GetStorage();
        FSpriteFont* font = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 10, 24.0f, 1, "ScreenFont", "Screen");
        EXPECT_NE(font, nullptr);
        if (!font) return nullptr;
        // The font first, then its set and page: what it refers to is stored too.
        EXPECT_GE(storage->AddObject(font), 0);
        FObject* set = FObject::StaticFindObject(FSpriteSet::StaticGetClass(), nullptr, FName("ScreenFontSet"),
                                                 FName("Screen"), 1, 0);
        FObject* page = FObject::StaticFindObject(FTexture::StaticGetClass(), nullptr, FName("ScreenFontPage0"),
                                                  FName("Screen"), 1, 0);
        EXPECT_NE(set, nullptr);
        EXPECT_NE(page, nullptr);
        for (FObject* held : {set, page}) {
            if (held) {
                EXPECT_GE(storage->AddObject(held), 0);
            }
        }
        font->Release();

        auto brush = [&](const char* name, float r, float g, float b) {
            FColorBrush* made = builder.Add<FColorBrush>(name);
            made->Color = FColorVec4(r, g, b, 1.0f);
            return made;
        };
        auto text = [&](const char* name, const wchar_t* characters) {
            FText* made = builder.Add<FText>(name);
            *static_cast<FString*>(made) = characters;
            return made;
        };
        auto label = [&](const char* name, FText* content, FColorBrush* background) {
            FLabel* made = builder.Add<FLabel>(name);
            made->SetFont(font);
            made->SetBackgroundBrush(background);
            made->SetContent(content);
            made->Width = FLength(FLength::TYPE_UNITS, 180.0f);
            made->Height = FLength(FLength::TYPE_UNITS, 30.0f);
            return made;
        };

        FCanvasPanel* root = builder.Add<FCanvasPanel>("Root");
        root->SetBackgroundBrush(brush("Back", 0.1f, 0.1f, 0.3f));
        FStackPanel* stack = builder.Add<FStackPanel>("Stack");
        FColorBrush* plate = brush("Plate", 0.6f, 0.2f, 0.2f);
        const wchar_t* captions[3] = {L"Play", L"Build", L"Quit"};
        for (int i = 0; i < 3; i++) {
            std::string name = "Label" + std::to_string(i);
            stack->AddChild(label(name.c_str(), text(("Caption" + std::to_string(i)).c_str(), captions[i]), plate));
        }
        root->AddPanelElement(FRect(20, 20, 220, 140), stack);

        FImage* image = builder.Add<FImage>("Picture");
        image->Brush = brush("Tint", 0.2f, 0.7f, 0.3f);
        image->Brush->AddRef();
        root->AddPanelElement(FRect(300, 20, 420, 100), image);

        FTextBlock* block = builder.Add<FTextBlock>("Block");
        block->Text = text("Body", L"Hello screen");
        block->Text->AddRef();
        block->Font = font;
        font->AddRef();
        block->SelectionStart = 2;
        block->SelectionLength = 5;
        block->SelectionBrush = brush("Selection", 0.9f, 0.9f, 0.2f);
        block->SelectionBrush->AddRef();
        block->BackgroundBrush = brush("Paper", 0.9f, 0.9f, 0.9f);
        block->BackgroundBrush->AddRef();
        root->AddPanelElement(FRect(20, 200, 400, 260), block);

        FCanvasPanel* inner = builder.Add<FCanvasPanel>("Inner");
        inner->SetBackgroundBrush(brush("InnerBack", 0.3f, 0.3f, 0.3f));
        inner->AddPanelElement(FRect(10, 10, 190, 40), label("InnerLabel", text("InnerCaption", L"Inside"), plate));
        root->AddPanelElement(FRect(420, 300, 620, 400), inner);
        return root;
    }

    // The recording device's calls of one render of the root in the kit's context.
    static std::vector<std::string> Draw(UIKit& kit, FUIElement* root) {
        root->SetContext(kit.context);
        kit.Layout();
        kit.Take();
        kit.context->Render(kit.scene);
        std::vector<std::string> calls = kit.Take();
        root->SetContext(nullptr);
        // The meshes a text template lays its glyphs in are made anew, under
        // numbered names.
        for (std::string& call : calls) call = std::regex_replace(call, std::regex("FMesh[0-9]+"), "FMesh");
        return calls;
    }
};

TEST_F(StoredScreenTest, AScreenReadBackInEitherOrderDrawsTheSameCalls) {
    UIKit kit;
    kit.context->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    std::vector<std::string> before;
    std::vector<uint8_t> files[2];
    {
        StorageBuilder builder("Screen");
        FCanvasPanel* root = BuildScreen(builder);
        ASSERT_NE(root, nullptr);
        before = Draw(kit, root);
        for (int big = 0; big < 2; big++) files[big] = builder.BigEndian(big != 0).Build();
    }
    // Every brush drew: the panels', the labels', the image, the block's background and selection.
    int draws = 0;
    for (const std::string& call : before) draws += call.rfind("DrawMesh", 0) == 0;
    EXPECT_GE(draws, 10);
    for (int big = 0; big < 2; big++) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ASSERT_FALSE(files[big].empty());
        MemoryFiles memory;
        memory.Add(L"screen.ovs", files[big]);
        ASSERT_NE(FStorage::StaticLoadStorage(L"screen.ovs", 1, 0), nullptr);
        FObject* loaded = FStorage::StaticLoadObject("Screen", "Root", -1, 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsInstanceOf(FCanvasPanel::StaticGetClass()));
        // A content control stores no content: the screen sets its captions
        // again, from the stored texts.
        for (const char* const* pair : kCaptions) {
            FObject* label = FStorage::StaticLoadObject("Screen", pair[0], -1, 0);
            FObject* caption = FStorage::StaticLoadObject("Screen", pair[1], -1, 0);
            ASSERT_NE(label, nullptr) << pair[0];
            ASSERT_NE(caption, nullptr) << pair[1];
            ASSERT_TRUE(label->IsInstanceOf(FLabel::StaticGetClass()));
            ASSERT_EQ(static_cast<FLabel*>(label)->Content, nullptr) << pair[0];
            static_cast<FLabel*>(label)->SetContent(caption);
            caption->Release();
            label->Release();
        }
        EXPECT_EQ(Draw(kit, static_cast<FUIElement*>(loaded)), before);
        loaded->Release();
        FStorage::StaticExit();
        EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    }
}

}  // namespace storedscreentest
