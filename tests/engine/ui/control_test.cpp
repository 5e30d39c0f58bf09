/*
 * Tests what FControl adds to a plain element: its defaults, the background, the effect of padding
 * on the arrangement, the font event and the saved record. FControl itself cannot be constructed,
 * so FTestUIControl stands in as the concrete class. Drawing and events come back as strings, from
 * kit.Take() and from the recorder's log. The record is compared word by word and then loaded into
 * other controls, once with the right object table and once with a wrong one.
 */
#include "engine/ui/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/system/text.h"
#include "engine/ui/font.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace controltest {

class ControlTest : public ::testing::Test {
protected:
    // With a context the control is laid out by that context directly. With null it is either
    // added to a panel by the test or used on its own for records.
    FTestUIControl* Control(const char* name, FUIContext* context) {
        FTestUIControl* control = new (nullptr, FName(name), FName::NONE, 0) FTestUIControl(context);
        kit.owned.push_back(control);
        return control;
    }
    FTestUIBrush* Brush(const char* name) {
        FTestUIBrush* brush = new (nullptr, FName(name), FName::NONE, 0) FTestUIBrush();
        kit.owned.push_back(brush);
        return brush;
    }

    UIKit kit;
};

TEST_F(ControlTest, NewControlHasItsDefaultsAndClipsToItsParent) {
    FTestUIControl* control = Control("C", kit.context);
    EXPECT_EQ(control->TabIndex, 0);
    EXPECT_EQ(control->TextFormat, uint32_t(FControl::FORMAT_LEFT));
    EXPECT_EQ(control->TextColor.a, 1.0f);
    EXPECT_EQ(control->TextColor.r, 0.0f);
    EXPECT_TRUE(control->GetUIElementFlags() & FUIElement::FLAG_CLIP_TO_PARENT);
    EXPECT_TRUE(control->GetUIElementFlags() & FUIElement::FLAG_FOCUSABLE);
    // An ID of -1 would mean that the event had not been registered with the class.
    EXPECT_NE(FControl::EventIDSetFont, -1);
    for (const char* name : {"Padding", "BackgroundBrush", "Font", "TextColor", "TextFormat"}) {
        EXPECT_NE(FControl::StaticGetClass()->FindField(FName(name)), nullptr) << name;
    }
    EXPECT_FALSE(FControl::StaticGetClass()->IsConstructible());
}

TEST_F(ControlTest, BackgroundCoversTheWholeArrangedSizeWhateverThePadding) {
    FTestUIPanel* root = kit.Panel("Root");
    root->Columns = 0;
    FTestUIControl* control = Control("C", nullptr);
    control->Width = FLength(FLength::TYPE_UNITS, 100);
    control->Height = FLength(FLength::TYPE_UNITS, 40);
    control->Rect = FRect(30, 20, 130, 60);
    control->Padding = FRect(5, 6, 7, 8);
    root->AddChild(control);
    kit.Layout();
    kit.Take();
    control->Render(kit.scene);
    EXPECT_EQ(kit.Take(), (std::vector<std::string>{"Render C"}));
    control->SetBackgroundBrush(Brush("Bg"));
    control->Render(kit.scene);
    // The rectangle gives 130 - 30 = 100 by 60 - 20 = 40 at 30, 20. Had the padding been taken
    // off, the brush would be drawn 88 by 26 at 35, 26.
    EXPECT_EQ(kit.Take(), (std::vector<std::string>{"Brush Bg 100 40 30 20", "Render C"}));
}

TEST_F(ControlTest, PaddingThroughThePropertySystemReArranges) {
    FTestUIControl* control = Control("C", kit.context);
    // The layout clears the invalid state, so a flag seen afterwards comes from the calls below.
    kit.Layout();
    control->PropertyChanged(FControl::StaticGetClass()->FindProperty(FName("TextFormat")));
    EXPECT_FALSE(control->HasState(FUIElement::STATE_ARRANGE_INVALID));
    control->SetTextFormat(0x102);
    EXPECT_FALSE(control->HasState(FUIElement::STATE_ARRANGE_INVALID));
    // The notification alone is enough to invalidate, without a new value. Padding moves the area
    // left for the contents, whereas the text format does not touch the arrangement.
    control->PropertyChanged(control->FindProperty(FName("Padding")));
    EXPECT_TRUE(control->HasState(FUIElement::STATE_ARRANGE_INVALID));
}

TEST_F(ControlTest, SetFontRaisesSetFontEvenForNoFont) {
    FTestUIPanel* parent = kit.Panel("Parent");
    FTestUIControl* control = Control("C", nullptr);
    parent->AddChild(control);
    // This subscription serves to obtain a handler from the recorder. The handler gets a new tag
    // and is then added by hand for the SetFont event, so the log reads "font:C".
    FTestUIHandler* handler = kit.recorder.Subscribe(control, "Tick", "unused");
    handler->m_Tag = "font";
    ASSERT_EQ(control->AddEventHandler(FControl::EventIDSetFont, handler,
                                       static_cast<FObject::HANDLER>(&FTestUIHandler::Handle)),
              1);
    control->SetFont(nullptr);
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"font:C"}));
    EXPECT_EQ(control->Font, nullptr);
    // Not an event of a plain element.
    EXPECT_EQ(parent->AddEventHandler(FControl::EventIDSetFont, handler,
                                      static_cast<FObject::HANDLER>(&FTestUIHandler::Handle)),
              0);
}

// The control's words after an empty element record (see the element suite).
std::vector<uint32_t> ControlWords() {
    // Floats are stored as their IEEE 754 bits, so 0x3F000000 is 0.5. References are stored as
    // entries of the archive's object table, counted from 1, with 0 for null. The brush and the
    // head are 1 and 2 because the test adds them in that order.
    return {7,                                        // tab index
            0x3F800000, 0x40000000, 0x40400000, 0x40800000,  // padding 1 2 3 4
            1, 0,                                     // background brush: entry 1; no font
            0x3F000000, 0, 0, 0x3F800000,             // colour 0.5 0 0 1
            0x102,                                    // format
            2, 0};                                    // tool-tip head: entry 2; no text
}

TEST_F(ControlTest, RecordRoundTripsAndRefusesReferencesOfTheWrongClass) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FTestUIBrush* brush = Brush("Bg");
        FText* head = new (nullptr, FName("Head"), FName::NONE, 0) FText();
        kit.owned.push_back(head);
        FTestUIControl* source = Control("Source", nullptr);
        source->TabIndex = 7;
        source->Padding = FRect(1, 2, 3, 4);
        source->SetBackgroundBrush(brush);
        source->TextColor = FColorVec4(0.5f, 0, 0, 1);
        source->TextFormat = 0x102;
        source->SetToolTipHead(head);
        ByteArchive out(little);
        out.Add(brush);
        out.Add(head);
        out.OpenForSaving();
        source->Serialize(out);
        ASSERT_FALSE(out.IsFailed());
        std::vector<uint32_t> words = ControlWords();
        size_t tail = words.size() * 4;
        ASSERT_GE(out.bytes.size(), tail);
        for (size_t i = 0; i < words.size(); i++) {
            // The control's 14 words are the last 56 bytes of the record, so the comparison counts
            // back from the end and does not depend on the length of the element's part before
            // them.
            const uint8_t* p = out.bytes.data() + out.bytes.size() - tail + 4 * i;
            // The top byte is widened to uint32_t before the shift by 24, since a plain uint8_t
            // would be promoted to a signed int and could run into the sign bit.
            uint32_t word = little ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                                   : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            EXPECT_EQ(word, words[i]) << i;
        }
        FTestUIControl* copy = Control("Copy", nullptr);
        ByteArchive in(little);
        // The table must be filled in the same order as for saving, or the stored entries 1 and 2
        // would name other objects.
        in.Add(brush);
        in.Add(head);
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->TabIndex, 7);
        EXPECT_EQ(copy->Padding.b, 4.0f);
        EXPECT_EQ(copy->BackgroundBrush, brush);
        EXPECT_EQ(copy->Font, nullptr);
        EXPECT_EQ(copy->TextColor.r, 0.5f);
        EXPECT_EQ(copy->TextFormat, 0x102u);
        EXPECT_EQ(copy->ToolTipHead, head);
        EXPECT_EQ(copy->ToolTipText, nullptr);

        // The brush's place naming a text: refused, nothing changes.
        FTestUIControl* victim = Control("Victim", nullptr);
        ByteArchive bad(little);
        // Entry 1 is now a text where the record expects a brush. Entry 2 is still the right head,
        // so the brush is the only reference that can be refused.
        bad.Add(head);
        bad.Add(head);
        bad.bytes = out.bytes;
        bad.OpenForLoading();
        kit.log.lines.clear();
        victim->Serialize(bad);
        EXPECT_TRUE(bad.IsFailed());
        EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"BackgroundBrush"), 1);
        // The tab index 7 stands before the bad reference in the record, yet the victim keeps 0.
        // Values already read must not reach the control until the whole record has been accepted.
        EXPECT_EQ(victim->TabIndex, 0);
        EXPECT_EQ(victim->ToolTipHead, nullptr);
    }
}

}  // namespace controltest
