/*
 * Tests how a content control, tried through FLabel, turns its content and its template into
 * visual children. A plain FText gets a generated template with one text block, set up from the
 * control's settings at that moment. Other contents keep the children of the present template and
 * become the source of the wires found in them. Templates are installed by hand in two steps,
 * first the pointer and then the OnTemplateChanged call that builds the children. Objects made by
 * the tests go into kit.owned, which the fixture releases at the end.
 */
#include "engine/ui/contentcontrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/core/wire.h"
#include "engine/system/text.h"
#include "engine/ui/formattedicontext.h"
#include "engine/ui/formattedtext.h"
#include "engine/ui/label.h"
#include "engine/ui/textblock.h"
#include "engine/ui/uitemplate.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace contentcontroltest {

// A text of a class derived from FText.
class FTestDerivedText : public FText {
    FDECLARE_CLASS(FTestDerivedText, FText)

public:
    FTestDerivedText() {}
};
FIMPLEMENT_CLASS(FTestDerivedText, FText)

class ContentControlTest : public ::testing::Test {
protected:
    // The order matters: the context is reset while the elements are still alive, then the
    // references are released, and the test class is unregistered last, when its texts in the list
    // have been given up.
    void TearDown() override {
        kit.context->Reset();
        for (FObject* object : kit.owned) object->Release();
        kit.owned.clear();
        FTestDerivedText::StaticUnregisterClass();
    }
    FLabel* Label(const char* name) {
        FLabel* label = new (nullptr, FName(name), FName::NONE, 0) FLabel(kit.context);
        kit.owned.push_back(label);
        return label;
    }
    // The characters are assigned through the FString base after a default construction, so the
    // helper also serves derived classes that have no constructor taking characters.
    template <typename T = FText>
    T* Text(const wchar_t* characters) {
        T* text = new (nullptr, FName::NONE, FName::NONE, 0) T();
        *static_cast<FString*>(text) = characters;
        kit.owned.push_back(text);
        return text;
    }
    // A wire for the element's "Tag" member with no source yet.
    FWire* Wire(FUIElement* element) {
        // The wire is attached to the element's "Enabled" property. If SetMutator refuses it the
        // result is null, but the wire is in kit.owned already and is released with the rest.
        FWire* wire = new (nullptr, FName::NONE, FName::NONE, 0) FWire();
        kit.owned.push_back(wire);
        return element->SetMutator(element->FindProperty(FName("Enabled")), wire) ? wire : nullptr;
    }

    UIKit kit;
};

TEST_F(ContentControlTest, TextContentBuildsOneHiddenTextBlockInTheControlsSettings) {
    FLabel* label = Label("Caption");
    label->TextColor = FColorVec4(1, 0, 0, 1);
    label->Padding = FRect(4, 5, 6, 7);
    FText* text = Text(L"Hello");
    label->SetContent(text);
    ASSERT_EQ(label->GetChildCount(), 1);
    FUIElement* child = label->GetChild(0);
    ASSERT_TRUE(child->IsKindOf(FTextBlock::StaticGetClass()));
    FTextBlock* block = static_cast<FTextBlock*>(child);
    EXPECT_EQ(block->Text, text);
    EXPECT_EQ(block->TextColor.r, 1.0f);
    EXPECT_EQ(block->TextFormat, uint32_t(FControl::FORMAT_LEFT));
    EXPECT_EQ(block->Visibility, FUIElement::VISIBILITY_HIDDEN);
    EXPECT_TRUE(block->GetUIElementFlags() & FUIElement::FLAG_CLIP_TO_PARENT);
    // The block's own padding stays 0 although the label has 4, 5, 6 and 7. The label insets the
    // block itself, so copying the padding too would apply it twice.
    EXPECT_EQ(block->Padding.l, 0.0f);
    EXPECT_EQ(block->BackgroundBrush, nullptr);
    ASSERT_NE(label->Template, nullptr);
    EXPECT_EQ(label->Template->GetCount(), 1);
    // It fills the padded area.
    label->Width = FLength(FLength::TYPE_UNITS, 100);
    label->Height = FLength(FLength::TYPE_UNITS, 40);
    kit.Layout();
    FRect rect = block->GetRect();
    EXPECT_EQ(rect.l, 4.0f);
    EXPECT_EQ(rect.t, 5.0f);
    // The left and right padding, 4 + 6, leave 630 of the context's 640. The Width of 100 set
    // above plays no part for a root.
    EXPECT_EQ(rect.r - rect.l, 640.0f - 10.0f);  // a root label fills the context
    // Later changes of the control's settings reach it only with a new content.
    label->TextColor = FColorVec4(0, 1, 0, 1);
    EXPECT_EQ(block->TextColor.r, 1.0f);
    // Setting the very same text again still builds a new block, so the child is fetched afresh
    // here and the old pointer is not used any more.
    label->SetContent(text);
    EXPECT_EQ(static_cast<FTextBlock*>(label->GetChild(0))->TextColor.g, 1.0f);
}

TEST_F(ContentControlTest, TextFormatPicksTheKindOfFormattedText) {
    // 0x8 and 0x808 differ only in the bit 0x800, and only the second gives an icon text. The
    // format has to be set before the content, because the block copies it when it is built.
    struct Case {
        uint32_t format;
        bool icons;
    } cases[] = {{0x102, false}, {0x8, false}, {0x808, true}};
    for (const Case& c : cases) {
        FLabel* label = Label("L");
        label->TextFormat = c.format;
        label->SetContent(Text(L"x"));
        FTextBlock* block = static_cast<FTextBlock*>(label->GetChild(0));
        EXPECT_EQ(block->TextFormat, c.format);
        // The dynamic_cast gives null for any other kind of formatted text, so the comparison
        // checks both the presence and the absence of the icon class.
        EXPECT_EQ(dynamic_cast<FFormattedIconText*>(block->FormattedText) != nullptr, c.icons) << c.format;
    }
}

TEST_F(ContentControlTest, OtherContentsRetargetTheWiresOfTheVisualChildren) {
    // A template of a leaf holding a nested label, each with a wire.
    FTestUIPanel* prototype = new (nullptr, FName("Proto"), FName::NONE, 0) FTestUIPanel(nullptr);
    kit.owned.push_back(prototype);
    ASSERT_NE(Wire(prototype), nullptr);
    FLabel* nested = new (nullptr, FName("Nested"), FName::NONE, 0) FLabel(nullptr);
    kit.owned.push_back(nested);
    prototype->AddChild(nested);
    FUITemplate* shape = new (nullptr, FName("Shape"), FName::NONE, 0) FUITemplate();
    kit.owned.push_back(shape);
    shape->AddChild(prototype);

    FLabel* label = Label("Outer");
    // Replacing the counted pointer does not build anything. The call that follows clones the
    // template's elements into the label.
    FtReplaceCounted(label->Template, shape);
    label->OnTemplateChanged(nullptr, shape);
    ASSERT_EQ(label->GetChildCount(), 1);
    FUIElement* clone = label->GetChild(0);
    EXPECT_NE(clone, prototype);
    EXPECT_EQ(clone->Visibility, FUIElement::VISIBILITY_HIDDEN);
    // Taken from the clone and not from the prototype, as the label retargets the wires of its own
    // children.
    FWire* cloneWire = static_cast<FWire*>(clone->GetMutators()[0].pMutator);
    // A shallow copy shares the prototype's children (the nested label),
    // which builds visual children of its own.
    FLabel* shared = static_cast<FLabel*>(clone->GetChild(0));
    shared->SetContent(Text(L"inner"));
    ASSERT_EQ(shared->GetChildCount(), 1);
    // The two wires sit on either side of a border: this one is on a visual child of the nested
    // label, the next on the nested label itself. Only the second is reached when the outer label
    // gets its content.
    FWire* innerWire = Wire(shared->GetChild(0));
    FWire* ownWire = Wire(shared);
    FTestDerivedText* derived = Text<FTestDerivedText>(L"derived");
    label->SetContent(derived);
    // No text template for a class derived from FText; the wires follow.
    EXPECT_EQ(label->GetChild(0), clone);
    EXPECT_EQ(cloneWire->GetSource(), derived);
    EXPECT_EQ(ownWire->GetSource(), derived);
    // The nested content control's visual children keep theirs.
    EXPECT_EQ(innerWire->GetSource(), nullptr);
    // A null content clears the sources and rebuilds the children from the template.
    label->SetContent(nullptr);
    ASSERT_EQ(label->GetChildCount(), 1);
    // Unlike the derived text, which kept the clone in place, a null content replaces it. The old
    // pointer is compared only as an address.
    EXPECT_NE(label->GetChild(0), clone);
    EXPECT_EQ(static_cast<FWire*>(label->GetChild(0)->GetMutators()[0].pMutator)->GetSource(), nullptr);
}

TEST_F(ContentControlTest, RenderDrawsEveryVisualChildAndRecordsStoreNothing) {
    FLabel* label = Label("L");
    FTestUIBrush* brush = new (nullptr, FName("Bg"), FName::NONE, 0) FTestUIBrush();
    kit.owned.push_back(brush);
    label->SetBackgroundBrush(brush);
    FTestUILeaf* prototype = new (nullptr, FName("Leaf"), FName::NONE, 0) FTestUILeaf(nullptr);
    kit.owned.push_back(prototype);
    FUITemplate* shape = new (nullptr, FName::NONE, FName::NONE, 0) FUITemplate();
    kit.owned.push_back(shape);
    shape->AddChild(prototype);
    // The same prototype is added twice and gives two visual children, so one brush line and two
    // render lines are expected below.
    shape->AddChild(prototype);
    FtReplaceCounted(label->Template, shape);
    label->OnTemplateChanged(nullptr, shape);
    kit.Layout();
    // Discards what the layout logged, so that the next Take holds the lines of Render alone.
    kit.Take();
    label->Render(kit.scene);
    std::vector<std::string> calls = kit.Take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Brush Bg 640 480 0 0");
    // Finding the prefix at position 0 checks the kind of the call and leaves the name of the
    // cloned leaf open.
    EXPECT_EQ(calls[1].rfind("Render ", 0), 0u);
    EXPECT_EQ(calls[2].rfind("Render ", 0), 0u);

    for (bool little : {true, false}) {
        label->SetContent(Text(L"kept out"));
        ByteArchive out(little);
        out.OpenForSaving();
        label->Serialize(out);
        ASSERT_GE(out.bytes.size(), 8u);
        // The label has a content and a template at this moment, yet the record ends in two zero
        // words, and the copy loaded from it has neither. The background brush, in contrast, comes
        // back.
        EXPECT_EQ(std::vector<uint8_t>(out.bytes.end() - 8, out.bytes.end()), std::vector<uint8_t>(8, 0));
        FLabel* copy = static_cast<FLabel*>(
            FObject::StaticConstructObject(FLabel::StaticGetClass(), nullptr, FName("Copy"), FName::NONE, 0));
        kit.owned.push_back(copy);
        ByteArchive in(little);
        in.objects = out.objects;
        // The object table is copied as plain pointers, so each entry needs one more reference for
        // the second archive.
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->Content, nullptr);
        EXPECT_EQ(copy->Template, nullptr);
        EXPECT_EQ(copy->GetChildCount(), 0);
        EXPECT_EQ(copy->BackgroundBrush, brush);
    }
}

TEST_F(ContentControlTest, ATemplateElementThatCannotBeCopiedIsSkipped) {
    // An element of a class made without its own constructor cannot be cloned.
    FLabel* label = Label("L");
    FUITemplate* shape = new (nullptr, FName::NONE, FName::NONE, 0) FUITemplate();
    kit.owned.push_back(shape);
    FTestUILeaf* good = new (nullptr, FName("Good"), FName::NONE, 0) FTestUILeaf(nullptr);
    kit.owned.push_back(good);
    FTestUIControl* control = new (nullptr, FName("Abstract"), FName::NONE, 0) FTestUIControl(nullptr);
    kit.owned.push_back(control);
    control->SetClass(FControl::StaticGetClass());  // its class now makes bare objects
    // The element that cannot be cloned comes first, so the single child at the end shows that the
    // building goes on after a failure.
    shape->AddChild(control);
    shape->AddChild(good);
    kit.log.lines.clear();
    FtReplaceCounted(label->Template, shape);
    label->OnTemplateChanged(nullptr, shape);
    // The real class is put back before the fixture releases the control.
    control->SetClass(FTestUIControl::StaticGetClass());
    EXPECT_EQ(label->GetChildCount(), 1);
    EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"Abstract"), 1);
}

}  // namespace contentcontroltest
