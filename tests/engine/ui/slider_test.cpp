/*
 * Tests a slider that owns a draggable thumb and converts between a value in a range and a place
 * along a track. Arranging goes from value to place: the thumb covers its share of the range, and
 * the value is spread over the travel that remains. Dragging goes the other way: the pointer's
 * place becomes a value that is snapped to the step and held in the range, the thumb is placed
 * again, and a Drag event carries the new value. The thumb is an ordinary child element, so
 * removal and cloning can change which one the slider works with. The last test takes the same
 * path through the window's input queue.
 */
#include "engine/ui/slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "buttonfixture.h"
#include "engine/core/class.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/rangecontrol.h"
#include "support/modules/bytearchive.h"

namespace slidertest {

using Log = std::vector<std::string>;

// The defaults are those of a new slider, so an empty pair of braces in a case table means an
// unchanged range.
struct Range {
    float Minimum = 0.0f, Maximum = 100.0f, StepSize = 10.0f, SliderSize = 33.3f;
};

// A slider at (0, 0) of the kit's root, arranged in a box of w x h.
FSlider* MakeSlider(ButtonKit& kit, FUIElement::ORIENTATION orientation, float w, float h, const Range& range,
                    const FRect& padding = FRect(0, 0, 0, 0)) {
    // The range, thumb size and padding go in before Arrange, since the thumb's place and length
    // are computed from them there.
    FSlider* slider = kit.Add<FSlider>("S", 0, 0);
    slider->SetOrientation(orientation);
    slider->Minimum = range.Minimum;
    slider->Maximum = range.Maximum;
    slider->StepSize = range.StepSize;
    slider->SetSliderSize(range.SliderSize);
    slider->Padding = padding;
    slider->Arrange(FRect(0, 0, w, h));
    return slider;
}

// The matrix keeps its translation in the last column, so x is in row 0 and y in row 1.
float X(const FMatrix4& m) { return m.m[0][3]; }
float Y(const FMatrix4& m) { return m.m[1][3]; }
// Looks at the whole matrix, because a bad number outside the translation would not show in X or
// Y.
bool Finite(const FMatrix4& m) {
    for (const auto& row : m.m) {
        for (float v : row) {
            if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

TEST(Slider, NewSliderMakesItsThumbAsAChildDragButton) {
    ButtonKit kit;
    kit.Screen();
    FSlider* slider = kit.Add<FSlider>("S", 0, 0);
    FDragButton* thumb = slider->GetDragButton();
    ASSERT_NE(thumb, nullptr);
    EXPECT_TRUE(thumb->IsInstanceOf(FDragButton::StaticGetClass()));
    // The thumb is both child and owned object of the slider and shares its context, so it can be
    // drawn and hit like other elements.
    EXPECT_EQ(thumb->GetParent(), slider);
    EXPECT_EQ(thumb->GetOuter(), slider);
    EXPECT_EQ(thumb->GetContext(), kit.context);
    EXPECT_EQ(slider->GetChildCount(), 1);
    EXPECT_EQ(slider->Orientation, FUIElement::ORIENTATION_HORIZONTAL);
    EXPECT_EQ(slider->Minimum, 0.0f);
    EXPECT_EQ(slider->Maximum, 100.0f);
    EXPECT_EQ(slider->StepSize, 10.0f);
    EXPECT_EQ(slider->LargeStepSize, 25.0f);
    EXPECT_EQ(slider->Value, 0.0f);
    EXPECT_EQ(slider->SliderSize, 33.3f);
    EXPECT_EQ(slider->Padding.l + slider->Padding.t + slider->Padding.r + slider->Padding.b, 0.0f);
    EXPECT_TRUE(FRangeControl::StaticGetClass()->IsConstructible());
    EXPECT_EQ(FSlider::StaticGetClass()->GetSuperClass(), FRangeControl::StaticGetClass());
    slider->Arrange(FRect(0, 0, 10, 10));
    slider->SetOrientation(FUIElement::ORIENTATION_VERTICAL);
    EXPECT_TRUE(slider->HasState(FUIElement::STATE_ARRANGE_INVALID));
}

TEST(Slider, LayoutPlacesTheThumbForTheValue) {
    struct Case {
        const char* Name;
        FUIElement::ORIENTATION Orientation;
        float W, H;
        Range R;
        FRect Padding;
        float Value;
        float X, Y, ThumbW, ThumbH;
    };
    const FRect none(0, 0, 0, 0), pad(5, 2, 5, 3);
    // With the defaults on a track of 300, the thumb is 300 * 33.3 / 100 = 99.9 long and 200.1 of
    // travel remains, so value 50 lies at 100.05. Padding shortens the track and shifts its start:
    // 310 - 5 - 5 is 300 again, and the maximum lies at 5 + 200.1. In the volume case the thumb is
    // 200 * 2 / 20 = 20 long, and value 10 is half of the remaining 180. A value of 150 is placed
    // beyond the end, as layout does not clamp.
    const Case cases[] = {
        {"horizontal defaults at 50", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {}, none, 50, 100.05f, 0, 99.9f, 30},
        {"horizontal at the minimum", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {}, none, 0, 0, 0, 99.9f, 30},
        {"horizontal padded at the maximum", FUIElement::ORIENTATION_HORIZONTAL, 310, 30, {}, pad, 100, 5 + 200.1f, 2,
         99.9f, 25},
        {"horizontal past the maximum is not clamped", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {}, none, 150,
         300.15f, 0, 99.9f, 30},
        {"vertical from the top", FUIElement::ORIENTATION_VERTICAL, 30, 300, {}, none, 50, 0, 100.05f, 30, 99.9f},
        {"vertical padded", FUIElement::ORIENTATION_VERTICAL, 40, 305, {}, pad, 0, 5, 2, 30, 99.9f},
        {"volume slider", FUIElement::ORIENTATION_HORIZONTAL, 200, 20, {0, 20, 1, 2}, none, 10, 90, 0, 20, 20},
        // No usable travel: the thumb covers the track from its start.
        {"no range", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {50, 50, 10, 33.3f}, none, 50, 0, 0, 300, 30},
        {"reversed range", FUIElement::ORIENTATION_VERTICAL, 30, 300, {100, 0, 10, 33.3f}, none, 50, 0, 0, 30, 300},
        {"thumb as long as the range", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {0, 100, 10, 100}, pad, 70, 5, 2,
         290, 25},
        {"no room between the paddings", FUIElement::ORIENTATION_HORIZONTAL, 8, 30, {}, pad, 70, 5, 2, 0, 25},
        {"value not a number", FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {}, none, NAN, 0, 0, 99.9f, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ButtonKit kit;
        kit.Screen();
        FSlider* slider = kit.Add<FSlider>("S", 0, 0);
        // Written before Arrange and not changed by it: layout reads the value and moves the
        // thumb.
        slider->Value = c.Value;
        slider->SetOrientation(c.Orientation);
        slider->Minimum = c.R.Minimum;
        slider->Maximum = c.R.Maximum;
        slider->StepSize = c.R.StepSize;
        slider->SetSliderSize(c.R.SliderSize);
        slider->Padding = c.Padding;
        slider->Arrange(FRect(0, 0, c.W, c.H));
        const FDragButton* thumb = slider->GetDragButton();
        // An empty range would divide by zero and a value that is not a number would spread
        // through the sums, so the matrix is checked as a whole before its places are compared.
        EXPECT_TRUE(Finite(thumb->LayoutTransform));
        EXPECT_NEAR(X(thumb->LayoutTransform), c.X, 0.01f);
        EXPECT_NEAR(Y(thumb->LayoutTransform), c.Y, 0.01f);
        EXPECT_NEAR(thumb->ArrangedSize.w, c.ThumbW, 0.01f);
        EXPECT_NEAR(thumb->ArrangedSize.h, c.ThumbH, 0.01f);
    }
}

TEST(Slider, AnyOtherOrientationArrangesNothing) {
    ButtonKit kit;
    kit.Screen();
    FSlider* slider = kit.Add<FSlider>("S", 0, 0);
    slider->Value = 50;
    // With an orientation that layout does not handle, the thumb keeps the zero place and size it
    // had before, although the value is 50.
    slider->SetOrientation(static_cast<FUIElement::ORIENTATION>(3));
    slider->Arrange(FRect(0, 0, 300, 30));
    EXPECT_EQ(X(slider->GetDragButton()->LayoutTransform), 0.0f);
    EXPECT_EQ(slider->GetDragButton()->ArrangedSize.w, 0.0f);
}

// Grabs the thumb with user 0's pointer at (gx, gy), then moves the pointer
// to (x, y): one drag step. The values of the slider's "Drag" events go to
// values, which must outlive the kit.
void DragThumb(ButtonKit& kit, FSlider* slider, float gx, float gy, float x, float y, std::vector<float>& values) {
    // Subscribed before the press, so an event raised too early, by the grab itself, would show up
    // in the count as well.
    kit.Subscribe(slider, "Drag", "S", [&values](FObject*, FUIElement::EventArgs* args) {
        values.push_back(static_cast<FSlider::DragEventArgs*>(args)->Value);
    });
    FDragButton* thumb = slider->GetDragButton();
    FUIElement::MouseButtonEventArgs press;
    press.User = kit.window->users[0];
    // The press event carries no position. The grab point is taken from the kit's pointer, which
    // must therefore be set before the handler runs, and again before the move.
    kit.Point(gx, gy);
    thumb->OnMouseButtonDown(&press);
    kit.Point(x, y);
    FUIElement::MouseEventArgs move;
    move.User = press.User;
    // Holds x alone, yet the vertical cases work: the drag follows the pointer's place and not
    // this number.
    move.MoveValue = FVector3(x, 0, 0);
    thumb->OnMouseMove(&move);
}

TEST(Slider, DragStepSnapsClampsAndMovesTheThumb) {
    struct Case {
        const char* Name;
        FUIElement::ORIENTATION Orientation;
        float W, H;
        Range R;
        FRect Padding;
        float GrabX, GrabY, ToX, ToY;
        float Value;
        float Along;  // the thumb's new place along the track
    };
    const FRect none(0, 0, 0, 0), pad(5, 2, 5, 3);
    const auto H = FUIElement::ORIENTATION_HORIZONTAL;
    const auto V = FUIElement::ORIENTATION_VERTICAL;
    // The thumb keeps the distance at which it was grabbed. Grabbed at 10 and moved to 120, it
    // wants to start at 110; 110 / 200.1 * 100 is 54.97, which snaps to 50 and puts the thumb back
    // at 100.05. A wanted start of 112.056 is 56 and snaps up to 60, at 120.06. With step 0
    // nothing is rounded, so the thumb stays at 110. In the volume case 77 - 5 = 72 of 180 gives 8
    // of 20.
    const Case cases[] = {
        {"left edge to 110: 54.97 snapped to 50", H, 300, 30, {}, none, 10, 5, 120, 5, 50, 100.05f},
        {"56 snaps up to 60", H, 300, 30, {}, none, 0, 5, 112.056f, 5, 60, 120.06f},
        {"beyond the left end", H, 300, 30, {}, none, 10, 5, -200, 5, 0, 0},
        {"beyond the right end", H, 300, 30, {}, none, 10, 5, 900, 5, 100, 200.1f},
        {"step 0 follows the pointer", H, 300, 30, {0, 100, 0, 33.3f}, none, 10, 5, 120, 5, 54.9725f, 110},
        {"padding", H, 310, 30, {}, pad, 15, 5, 125, 5, 50, 105.05f},
        {"volume slider", H, 200, 20, {0, 20, 1, 2}, none, 5, 5, 77, 5, 8, 72},
        {"vertical: the top is the minimum", V, 30, 300, {}, none, 5, 10, 5, 120, 50, 100.05f},
        {"vertical beyond the bottom", V, 30, 300, {}, none, 5, 10, 5, 1000, 100, 200.1f},
        // Snapping near an end that is no multiple of the step: the thumb
        // goes half a step past its track, the value stays at the maximum.
        {"snapped past the end", H, 300, 30, {0, 95, 10, 33.3f}, none, 10, 5, 900, 5, 95,
         100.0f / 95.0f * (300.0f - 300.0f * 33.3f / 95.0f)},
        {"no range: the minimum", H, 300, 30, {50, 50, 10, 33.3f}, none, 10, 5, 120, 5, 50, 0},
        {"thumb longer than the range: the minimum", H, 300, 30, {0, 100, 10, 200}, pad, 10, 5, 120, 5, 0, 5},
        {"no track: the minimum", V, 30, 4, {}, pad, 5, 1, 5, 120, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the kit and so destroyed after it, as the subscription keeps a reference
        // to this list.
        std::vector<float> values;
        ButtonKit kit;
        kit.Screen();
        FSlider* slider = MakeSlider(kit, c.Orientation, c.W, c.H, c.R, c.Padding);
        DragThumb(kit, slider, c.GrabX, c.GrabY, c.ToX, c.ToY, values);
        EXPECT_NEAR(slider->Value, c.Value, 0.001f);
        ASSERT_EQ(values.size(), 1u);
        // The event must carry the value after snapping and clamping, the same one the slider
        // stores.
        EXPECT_EQ(values[0], slider->Value);
        const FMatrix4& placed = slider->GetDragButton()->LayoutTransform;
        EXPECT_TRUE(Finite(placed));
        EXPECT_NEAR(c.Orientation == H ? X(placed) : Y(placed), c.Along, 0.01f);
        // Across the track the thumb does not follow the pointer; it stays at the padding.
        EXPECT_NEAR(c.Orientation == H ? Y(placed) : X(placed), c.Orientation == H ? c.Padding.t : c.Padding.l, 0.001f);
    }
}

TEST(Slider, EveryMoveRaisesDragEvenWithoutChange) {
    std::vector<float> values;
    ButtonKit kit;
    kit.Screen();
    FSlider* slider = MakeSlider(kit, FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {});
    DragThumb(kit, slider, 10, 5, 120, 5, values);
    FUIElement::MouseEventArgs move;
    move.User = kit.window->users[0];
    // The pointer has not moved since the last step, but the event is raised again. Then 119 asks
    // for a start at 109, which is 54.47 and snaps to 50 once more, so a listener must expect
    // repeated values.
    slider->GetDragButton()->OnMouseMove(&move);
    kit.Point(119, 5);
    slider->GetDragButton()->OnMouseMove(&move);
    EXPECT_EQ(kit.Log(), (Log{"S:S", "S:S", "S:S"}));
    EXPECT_EQ(values, (std::vector<float>{50, 50, 50}));
}

TEST(Slider, DragWithoutItsThumbOrContextReachesNoNullPointer) {
    std::vector<float> values;
    ButtonKit kit;
    kit.Screen();
    FSlider* slider = MakeSlider(kit, FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {});
    FDragButton* thumb = slider->GetDragButton();
    // Removing the child may drop the last reference, and the thumb is still used below, so the
    // test holds one of its own until the end.
    thumb->AddRef();
    slider->RemoveChild(thumb);
    DragThumb(kit, slider, 10, 5, 120, 5, values);
    // The removed thumb still reports to the slider, which has to cope with a drag from a thumb
    // missing from its child list. The resulting number is left open; it only has to be finite.
    EXPECT_EQ(values.size(), 1u);
    EXPECT_TRUE(std::isfinite(slider->Value));
    // Arranging with no thumb in the list must simply pass.
    slider->Arrange(FRect(0, 0, 300, 30));
    thumb->Release();
    // A slider of no context drags with the pointer at its origin.
    FSlider* loose = new (nullptr, FName("Loose"), FName::NONE, 0) FSlider(nullptr);
    kit.window->owned.push_back(loose);
    loose->Arrange(FRect(0, 0, 300, 30));
    FUIElement::EventArgs args;
    args.User = kit.window->users[0];
    // The handlers are called directly because there is no window to deliver input. DragStarted
    // comes first, as it notes where the drag begins; with the pointer at the origin both times,
    // nothing moves and the value stays 0.
    loose->DragStarted(loose->GetDragButton(), &args);
    loose->Drag(loose->GetDragButton(), &args);
    EXPECT_EQ(loose->Value, 0.0f);
}

TEST(Slider, DeepCopyArrangesAndDragsTheThumbInItsChildList) {
    ButtonKit kit;
    kit.Screen();
    FSlider* source = MakeSlider(kit, FUIElement::ORIENTATION_HORIZONTAL, 300, 30, {});
    // The 1 at the end asks for a deep copy, which clones the thumb along with the slider.
    FObject* made = source->Clone(FName("Copy"), FName::NONE, nullptr, 0, 1);
    ASSERT_NE(made, nullptr);
    auto* copy = static_cast<FSlider*>(made);
    kit.Place(copy, 0, 0);
    // Exactly one child: with a second thumb beside the cloned one, the slider could arrange one
    // and listen to the other.
    ASSERT_EQ(copy->GetChildCount(), 1);
    FDragButton* thumb = copy->GetDragButton();
    EXPECT_EQ(copy->GetChild(0), thumb);
    EXPECT_NE(thumb, source->GetDragButton());
    EXPECT_EQ(thumb->GetParent(), copy);
    // The thumb the copy arranges and hears is the one in its list.
    copy->Arrange(FRect(0, 0, 300, 30));
    EXPECT_NEAR(thumb->ArrangedSize.w, 99.9f, 0.01f);
    std::vector<float> values;
    // The drag works on the copy's thumb and must end in the copy. The source's value is checked
    // afterwards because a handler still bound to the source would change that one instead.
    DragThumb(kit, copy, 10, 5, 120, 5, values);
    EXPECT_NEAR(copy->Value, 50.0f, 0.001f);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(source->Value, 0.0f);
}

TEST(Slider, RecordHoldsTheFiveRangeValuesOnly) {
    ButtonKit kit;
    kit.Screen();
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FSlider* source = kit.Add<FSlider>("S", 0, 0);
        source->Minimum = -5;
        source->Maximum = 20;
        source->StepSize = 1;
        source->LargeStepSize = 4;
        source->Value = 7;
        // Orientation and thumb size are moved off their defaults so that storing them by mistake
        // would show in the bytes below.
        source->SetOrientation(FUIElement::ORIENTATION_VERTICAL);
        source->SetSliderSize(2);
        std::vector<uint8_t> bytes = SaveRecord(source, little);
        // The range values stand at the end of the record, in the order minimum, maximum, step,
        // large step, value.
        std::vector<uint32_t> words = TailWords(bytes, little, 5);
        const float expected[5] = {-5, 20, 1, 4, 7};
        for (int i = 0; i < 5; i++) {
            uint32_t w;
            // Compares the bit patterns, so that the stored word must match exactly and no float
            // conversion comes between.
            std::memcpy(&w, &expected[i], 4);
            EXPECT_EQ(words[size_t(i)], w) << i;
        }
        FRangeControl* plain = kit.Add<FRangeControl>("R", 0, 0);
        plain->Minimum = -5;
        plain->Maximum = 20;
        plain->StepSize = 1;
        plain->LargeStepSize = 4;
        plain->Value = 7;
        // A plain range control with the same five numbers gives identical bytes, so the slider
        // adds nothing of its own, neither its thumb nor its settings.
        EXPECT_EQ(SaveRecord(plain, little), bytes);

        ByteArchive in(little);
        in.bytes = bytes;
        in.OpenForLoading();
        FSlider* copy = kit.Add<FSlider>("C", 0, 0);
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->Minimum, -5.0f);
        EXPECT_EQ(copy->Maximum, 20.0f);
        EXPECT_EQ(copy->StepSize, 1.0f);
        EXPECT_EQ(copy->LargeStepSize, 4.0f);
        EXPECT_EQ(copy->Value, 7.0f);
        // Orientation and thumb size stay as the constructor of the copy set them. Whoever loads a
        // slider has to set them separately.
        EXPECT_EQ(copy->Orientation, FUIElement::ORIENTATION_HORIZONTAL);
        EXPECT_EQ(copy->SliderSize, 33.3f);

        // A value that is no finite number fails with the field named; nothing changes.
        const wchar_t* fields[5] = {L"Minimum", L"Maximum", L"StepSize", L"LargeStepSize", L"Value"};
        for (int field = 0; field < 5; field++) {
            SCOPED_TRACE(field);
            FSlider* damaged = kit.Add<FSlider>("D", 0, 0);
            // Lets the loop damage one field at a time by index: minimum, step and value become
            // not a number, maximum and large step become infinite. Saving accepts such numbers;
            // the refusal comes on loading.
            float* values[5] = {&damaged->Minimum, &damaged->Maximum, &damaged->StepSize, &damaged->LargeStepSize,
                                &damaged->Value};
            *values[field] = field % 2 ? INFINITY : NAN;
            ByteArchive wrong(little);
            wrong.bytes = SaveRecord(damaged, little);
            wrong.OpenForLoading();
            FSlider* target = kit.Add<FSlider>("T", 0, 0);
            // The log runs on through the passes, so the count is taken before the load and must
            // grow by exactly one.
            const int naming = kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, fields[field]);
            target->Serialize(wrong);
            EXPECT_TRUE(wrong.IsFailed());
            EXPECT_EQ(kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, fields[field]), naming + 1);
            // After the failed load the target still holds its starting values, without the
            // damaged number.
            EXPECT_EQ(target->Minimum, 0.0f);
            EXPECT_EQ(target->Maximum, 100.0f);
            EXPECT_EQ(target->StepSize, 10.0f);
            EXPECT_EQ(target->LargeStepSize, 25.0f);
            EXPECT_EQ(target->Value, 0.0f);
        }
    }
}

}  // namespace slidertest

namespace slidertest {

// Through the window: the slider itself lets hits through to its thumb (a
// slider is hit before its own children otherwise), a press grabs the
// thumb, moves drag it while it holds the pointer, the release ends it.
TEST(Slider, DraggedThroughTheWindow) {
    std::vector<float> values;
    ButtonKit kit;
    kit.Screen();
    FSlider* slider = kit.Add<FSlider>("S", 0, 0);
    // The size is fixed so that the track is 300 long and the sums of the drag cases apply here
    // too.
    slider->Width = FLength(FLength::TYPE_UNITS, 300.0f);
    slider->Height = FLength(FLength::TYPE_UNITS, 30.0f);
    slider->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    kit.Layout();
    slider->Arrange(FRect(0, 0, 300, 30));
    kit.Subscribe(slider, "Drag", "S", [&values](FObject*, FUIElement::EventArgs* args) {
        values.push_back(static_cast<FSlider::DragEventArgs*>(args)->Value);
    });
    // The pointer is placed before the event is queued, because the tick that handles the event
    // reads the pointer's place at that time.
    auto step = [&kit](float x, int32_t type, int32_t value) {
        kit.window->scripted->SetPointer(4, x, 10);
        kit.Push(type, value);
        kit.Tick();
    };
    // Grabs the thumb 10 from its start. Moving to 120 gives 54.97 and so 50. At 400 the pointer
    // is outside the slider, but the thumb holds it and the value stops at 100. At 250 the wanted
    // start is 240, still beyond the travel of 200.1, so the value stays 100.
    step(10, FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    step(120, FInputDevice::EVENT_MOUSE_X, 120);
    step(400, FInputDevice::EVENT_MOUSE_X, 400);
    step(250, FInputDevice::EVENT_MOUSE_X, 250);  // back over the thumb, now at the end
    step(250, FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    // Three moves give three events; press and release add none.
    EXPECT_EQ(values, (std::vector<float>{50, 100, 100}));
    EXPECT_EQ(slider->Value, 100.0f);
    // The release must end the drag, or later pointer moves would go on changing the value.
    EXPECT_EQ(slider->GetDragButton()->Dragging, 0);
}

}  // namespace slidertest
