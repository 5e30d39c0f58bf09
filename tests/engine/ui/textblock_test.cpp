/*
 * Renders a text block into a recording kit and compares the brush and mesh draws with the
 * expected ones, then saves and loads it through byte archives. The fixture gives each test a
 * block without text or font; the tests set its fields directly, call Render and read the journal
 * through Draws(). Reading empties the journal, so a check covers what was drawn since the last
 * read. Layout is lazy: changes raise FLAG_REBUILD, and the next Render lays the text out and
 * clears it. The blinking cursor takes its time from the fake clock or, in a stepped run, from the
 * steps.
 */
#include "engine/ui/textblock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/system/text.h"
#include "engine/ui/formattedtext.h"
#include "engine/ui/spritefont.h"
#include "support/fakeclock.h"
#include "support/modules/steppedrun.h"
#include "support/modules/bytearchive.h"
#include "support/modules/spritefonts.h"
#include "support/modules/uikit.h"

namespace textblocktest {

class TextBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fractional size 24.7 matters to the cursor test below, which expects a height of 24:
        // the size is cut, not rounded to 25.
        font = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 10, 24.7f);
        ASSERT_NE(font, nullptr);
        kit.owned.push_back(font);
        block = static_cast<FTextBlock*>(
            FObject::StaticConstructObject(FTextBlock::StaticGetClass(), nullptr, FName("Block"), FName::NONE, 0));
        kit.owned.push_back(block);
        block->SetContext(kit.context);
        kit.Layout();
    }
    FText* Text(const wchar_t* characters) {
        FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        *static_cast<FString*>(text) = characters;
        kit.owned.push_back(text);
        return text;
    }
    FTestUIBrush* Brush(const char* name) {
        FTestUIBrush* brush = new (nullptr, FName(name), FName::NONE, 0) FTestUIBrush();
        kit.owned.push_back(brush);
        return brush;
    }
    // The brush draws and mesh draws of the last Render, in order.
    std::vector<std::string> Draws() {
        std::vector<std::string> draws;
        for (const std::string& call : kit.Take()) {
            // "Brush " is six characters long, so the search from 6 finds the blank after the
            // name: "Brush Cur 2 24 19 0" becomes "Brush Cur".
            if (call.rfind("Brush ", 0) == 0) draws.push_back(call.substr(0, call.find(' ', 6)));
            if (call.rfind("DrawMesh", 0) == 0) draws.push_back("DrawMesh");
        }
        return draws;
    }

    // Declared before the kit, so the clock is constructed first and destroyed last.
    FakeClock clock{0, 0};
    UIKit kit;
    FSpriteFont* font = nullptr;
    FTextBlock* block = nullptr;
};

// Goes through no font and no text, a text alone, a font alone, and both. Even the background
// brush stays undrawn until the block has both.
TEST_F(TextBlockTest, NothingIsDrawnWithoutFontOrText) {
    block->BackgroundBrush = Brush("Bg");
    // The plain assignment above counts nothing, so the block's reference is added by hand; the
    // other fields get theirs through FtReplaceCounted.
    block->BackgroundBrush->AddRef();
    kit.Take();
    block->Render(kit.scene);
    FtReplaceCounted(block->Text, Text(L"Hi"));
    block->Render(kit.scene);
    EXPECT_TRUE(Draws().empty());
    FtSafeRelease(block->Text);
    FtReplaceCounted(block->Font, static_cast<FFont*>(font));
    block->Render(kit.scene);
    EXPECT_TRUE(Draws().empty());
    // An empty text is still a text: the background is drawn, but no mesh, as there is no glyph to
    // show.
    FtReplaceCounted(block->Text, Text(L""));
    block->Render(kit.scene);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Brush Bg"}));
    EXPECT_EQ(block->FormattedText->GetText().GetLength(), 0u);
}

TEST_F(TextBlockTest, ChangesArrangementsAndNewFontIdsLayTheTextOutAgain) {
    FtReplaceCounted(block->Font, static_cast<FFont*>(font));
    FtReplaceCounted(block->Text, Text(L"Hello"));
    block->Render(kit.scene);
    EXPECT_FALSE(block->TextBlockFlags & FTextBlock::FLAG_REBUILD);
    EXPECT_EQ(block->FontResourceId, font->GetResID());
    EXPECT_EQ(block->FormattedText->GetText().GetLength(), 5u);
    block->PropertyChanged(block->FindProperty(FName("WordBreak")));
    EXPECT_TRUE(block->TextBlockFlags & FTextBlock::FLAG_REBUILD);
    block->Render(kit.scene);
    block->Arrange(FRect(0, 0, 100, 30));
    EXPECT_TRUE(block->TextBlockFlags & FTextBlock::FLAG_REBUILD);
    block->Render(kit.scene);
    // Nothing tells the block of the new id. Its stored copy is stale until the next Render takes
    // the font's current one.
    font->RenewResID();
    EXPECT_NE(block->FontResourceId, font->GetResID());
    block->Render(kit.scene);
    EXPECT_EQ(block->FontResourceId, font->GetResID());
    // The format keeps the kind of formatted text.
    FFormattedText* kept = block->FormattedText;
    block->PropertyChanged(block->FindProperty(FName("IconText")));
    block->Render(kit.scene);
    EXPECT_EQ(block->FormattedText, kept);
}

TEST_F(TextBlockTest, SelectionTextAndBlinkingCursorInOrder) {
    FtReplaceCounted(block->Font, static_cast<FFont*>(font));
    FtReplaceCounted(block->Text, Text(L"abcdefgh"));
    FtReplaceCounted(block->BackgroundBrush, static_cast<FBrush*>(Brush("Bg")));
    FtReplaceCounted(block->SelectionBrush, static_cast<FBrush*>(Brush("Sel")));
    FtReplaceCounted(block->CursorBrush, static_cast<FBrush*>(Brush("Cur")));
    // A negative length runs back from the start: 5 and -3 select characters 2, 3 and 4, hence
    // three "Brush Sel" draws below, and put the cursor at 5 - 3 = 2.
    block->SelectionStart = 5;
    block->SelectionLength = -3;
    kit.Take();
    // Without the cursor bit: background and text only.
    block->Render(kit.scene);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Brush Bg", "DrawMesh"}));
    block->TextBlockFlags |= FTextBlock::FLAG_CURSOR;
    clock.Advance(200000);  // 0.2 s: the cursor is off
    block->Render(kit.scene);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Brush Bg", "Brush Sel", "Brush Sel", "Brush Sel", "DrawMesh"}));
    clock.Advance(500000);  // 0.7 s: on
    block->Render(kit.scene);
    // Draws() would cut the size and position off, so the raw calls are taken here.
    std::vector<std::string> calls = kit.Take();
    std::string cursor;
    for (const std::string& call : calls) {
        if (call.rfind("Brush Cur", 0) == 0) cursor = call;
    }
    // 2 wide, as high as the font's size cut to a whole number, at character 2.
    FVector2 at = block->FormattedText->GetCharacterPosition(2);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Brush Cur 2 24 %g %g", double(at.x - 1.0f), double(at.y));
    EXPECT_EQ(cursor, expected);
    // A huge selection reads no character past the text.
    block->SelectionStart = 0;
    block->SelectionLength = 2000000000;
    block->Render(kit.scene);
    int selected = 0;
    for (const std::string& call : kit.Take()) selected += call.rfind("Brush Sel", 0) == 0;
    EXPECT_LE(selected, 8);
}


TEST_F(TextBlockTest, InARunByStepsTheCursorBlinksByTheStepsNotTheClock) {
    FtReplaceCounted(block->Font, static_cast<FFont*>(font));
    FtReplaceCounted(block->Text, Text(L"abc"));
    FtReplaceCounted(block->CursorBrush, static_cast<FBrush*>(Brush("Cur")));
    block->TextBlockFlags |= FTextBlock::FLAG_CURSOR;
    // The clock stands at 0.7 s, where the cursor would show at every step.
    clock.Advance(700000);
    // The cases sit on the edges of the blink. At 60 steps a second, step 30 is exactly half a
    // second and still hidden, 31 is the first shown, and 60 starts the next hidden half.
    struct Case {
        int64_t step;
        bool shown;
    } cases[] = {{0, false}, {12, false}, {30, false}, {31, true}, {45, true}, {59, true}, {60, false}, {100, true}};
    std::set<int64_t> shown;
    RunBySteps(101, [&](int64_t step) {
        // Empties the journal so that Draws() below sees this step's calls alone.
        kit.Take();
        block->Render(kit.scene);
        for (const std::string& draw : Draws()) {
            if (draw == "Brush Cur") shown.insert(step);
        }
    });
    for (const Case& c : cases) EXPECT_EQ(shown.count(c.step) == 1, c.shown) << "step " << c.step;
    // Half of each second: steps 31 to 59 and 91 to 100.
    EXPECT_EQ(shown.size(), size_t(29 + 10));
}
TEST_F(TextBlockTest, RecordRoundTripsAndLaysALoadedBlockOut) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FtReplaceCounted(block->Font, static_cast<FFont*>(font));
        FtReplaceCounted(block->Text, Text(L"Stored"));
        block->TextColor = FColorVec4(1, 0.5f, 0, 1);
        block->TextFormat = 0x208;
        block->Padding = FRect(1, 2, 3, 4);
        ByteArchive out(little);
        out.OpenForSaving();
        block->Serialize(out);
        FTextBlock* copy = static_cast<FTextBlock*>(
            FObject::StaticConstructObject(FTextBlock::StaticGetClass(), nullptr, FName("Copy"), FName::NONE, 0));
        kit.owned.push_back(copy);
        ByteArchive in(little);
        in.objects = out.objects;
        // The record names objects by their place in this list, so the reader needs the same list.
        // Both archives now hold the pointers, and each entry needs its own reference.
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        // Compares pointers: the text is stored as a reference to the object, not as a copy of its
        // characters.
        EXPECT_EQ(copy->Text, block->Text);
        EXPECT_EQ(copy->Font, static_cast<FFont*>(font));
        EXPECT_EQ(copy->TextColor.g, 0.5f);
        EXPECT_EQ(copy->TextFormat, 0x208u);
        EXPECT_EQ(copy->Padding.b, 4.0f);
        // Laid out at once (for its size as constructed).
        EXPECT_FALSE(copy->TextBlockFlags & FTextBlock::FLAG_REBUILD);
        EXPECT_EQ(copy->FontResourceId, font->GetResID());
        // A font place naming a text is refused.
        FTextBlock* victim = static_cast<FTextBlock*>(
            FObject::StaticConstructObject(FTextBlock::StaticGetClass(), nullptr, FName("Victim"), FName::NONE, 0));
        kit.owned.push_back(victim);
        ByteArchive bad(little);
        bad.objects = out.objects;
        for (FObject*& object : bad.objects) {
            // The swap comes before AddRef, so the reference goes to the object that ends up in
            // the list. The bytes stay unchanged; the wrong type alone must make the load fail.
            if (object == static_cast<FObject*>(font)) object = block->Text;
            object->AddRef();
        }
        bad.bytes = out.bytes;
        bad.OpenForLoading();
        victim->Serialize(bad);
        EXPECT_TRUE(bad.IsFailed());
        EXPECT_EQ(victim->Font, nullptr);
        // The text's own entry is still a proper text, yet after the failed load this field is
        // empty too.
        EXPECT_EQ(victim->Text, nullptr);
    }
}

}  // namespace textblocktest
