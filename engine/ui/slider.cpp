/*
 * Places a thumb for a value and turns a dragged thumb back into a value. Both directions share
 * one description of the track, so they agree on where the thumb starts and how far it can travel.
 * The thumb reports the start of a drag, which records where it was grabbed, and then its moves,
 * which set the value, shift the thumb and raise the slider's own event.
 */
#include "engine/ui/slider.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/uicontext.h"

FIMPLEMENT_CLASS(FSlider, FRangeControl)

int32_t FSlider::EventIDDrag = -1;

namespace slider {
// A coordinate for the thumb's matrix: nothing that is not finite gets there.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }
}  // namespace slider

FSlider::FSlider(FUIContext* context)
    : FRangeControl(context), DragButton(nullptr), GrabPoint(0.0f, 0.0f), SliderSize(33.3f) {
    DragHandlers.SetGrow(8);
    RegisterEventOnce(EventIDDrag, StaticGetClass(), "Drag", DragHandlers, ROUTING_BUBBLE);
    // The thumb is allocated as an object owned by the slider and then constructed in place; if no
    // memory is had, DragButton stays null, which the methods using it check for.
    void* memory = FObject::StaticAllocateObject(FDragButton::StaticGetClass(), this, FName::NONE, FName::NONE, 0);
    if (memory) {
        DragButton = ::new (memory) FDragButton(Context);
        AddChild(DragButton);
        DragButton->AddEventHandler(FDragButton::EventIDDragStarted, this,
                                    static_cast<HANDLER>(&FSlider::DragStarted));
        DragButton->AddEventHandler(FDragButton::EventIDDrag, this, static_cast<HANDLER>(&FSlider::Drag));
    }
    Padding = FRect(0.0f, 0.0f, 0.0f, 0.0f);
}

// The copy's constructor has already made a thumb and subscribed to it. If the cloned children
// hold a different drag button, the subscriptions and the counted pointer move over to that one;
// with no such child the copy keeps its own thumb.
FObject* FSlider::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* made = FRangeControl::Clone(name, storage, outer, flags, deep);
    if (!made || !made->IsKindOf(FSlider::StaticGetClass())) return made;
    FSlider* copy = static_cast<FSlider*>(made);
    FDragButton* thumb = nullptr;
    for (auto it = copy->Children.Begin(); it.IsValid() && !thumb; ++it) {
        if ((*it)->IsKindOf(FDragButton::StaticGetClass())) thumb = static_cast<FDragButton*>(*it);
    }
    if (thumb && thumb != copy->DragButton) {
        // The old thumb is unsubscribed while the member still holds it, since the replacement
        // below gives up that reference. Left subscribed, it could go on driving the copy.
        if (copy->DragButton) {
            copy->DragButton->RemoveEventHandler(FDragButton::EventIDDragStarted, copy,
                                                 static_cast<HANDLER>(&FSlider::DragStarted));
            copy->DragButton->RemoveEventHandler(FDragButton::EventIDDrag, copy, static_cast<HANDLER>(&FSlider::Drag));
        }
        thumb->AddEventHandler(FDragButton::EventIDDragStarted, copy, static_cast<HANDLER>(&FSlider::DragStarted));
        thumb->AddEventHandler(FDragButton::EventIDDrag, copy, static_cast<HANDLER>(&FSlider::Drag));
        FtReplaceCounted(copy->DragButton, thumb);
    }
    return copy;
}

FSlider::~FSlider() {
    // The thumb is held by the member as well as being a child, so both ties are undone here.
    FtSafeRelease(DragButton);
    RemoveAllChildren();
    DragHandlers.Empty(0);
}

// An extent of 320 with paddings of 10, a range of 0 to 100 and a SliderSize of 25 give a length
// of 300, a thumb of 75 and a free travel of 225. The divisions come before the test: a range of 0
// makes the thumb infinite or NaN, and the test turns that down.
FSlider::Track FSlider::GetTrack(float extent, float padStart, float padEnd) const {
    const float length = extent - (padStart + padEnd);
    const float range = Maximum - Minimum;
    const float thumb = length * SliderSize / range;
    const float free = length - thumb;
    if (std::isfinite(padStart) && std::isfinite(length) && length > 0.0f && std::isfinite(range) && range > 0.0f &&
        std::isfinite(thumb) && std::isfinite(free) && free > 0.0f) {
        return Track{padStart, thumb, free};
    }
    // No usable travel: the thumb covers the track from its start.
    return Track{std::isfinite(padStart) ? padStart : 0.0f, std::isfinite(length) && length > 0.0f ? length : 0.0f,
                 0.0f};
}

float FSlider::ThumbPosition(const Track& track, float value) const {
    // A Free above 0 comes from GetTrack only when the range is above 0, so this return also
    // guards the division below. On the track of GetTrack's example a value of 50 lands at 50 /
    // 100 * 225 + 10 = 122.5.
    if (track.Free <= 0.0f) return track.Start;
    const float position = (value - Minimum) / (Maximum - Minimum) * track.Free + track.Start;
    return std::isfinite(position) ? position : track.Start;
}

void FSlider::ArrangeCore(const FRect& rect) {
    if (!DragButton) return;
    const float w = rect.r - rect.l, h = rect.b - rect.t;
    FRect thumb;
    if (Orientation == ORIENTATION_HORIZONTAL) {
        const Track track = GetTrack(w, Padding.l, Padding.r);
        const float x = ThumbPosition(track, Value);
        thumb = FRect(x, Padding.t, x + track.Thumb, h - Padding.b);
    } else if (Orientation == ORIENTATION_VERTICAL) {
        const Track track = GetTrack(h, Padding.t, Padding.b);
        const float y = ThumbPosition(track, Value);
        thumb = FRect(Padding.l, y, w - Padding.r, y + track.Thumb);
    } else {
        // Any other orientation leaves the thumb where it was.
        return;
    }
    // The place along the track goes into the thumb's own transform too; a drag later moves the
    // thumb through that transform alone, without arranging it again.
    FtMatrixTranslation(&DragButton->LayoutTransform, slider::Finite(thumb.l), slider::Finite(thumb.t), 0.0f);
    DragButton->Arrange(thumb);
}

void FSlider::OnDrag(FUser* user) {
    DragEventArgs args;
    args.User = user;
    args.Value = Value;
    RaiseEvent(EventIDDrag, &args);
}

void FSlider::DragStarted(FObject*, void* arguments) {
    FUIElement::EventArgs* args = static_cast<FUIElement::EventArgs*>(arguments);
    if (!args || !DragButton || !Context) return;
    FVector2 cursor = Context->GetCursorPosition(args->User);
    // The inverse of the thumb's visual transform takes the cursor into the thumb's coordinates: a
    // grab 12 units in from its left edge stores x = 12. If the result is not finite, the thumb
    // counts as grabbed at its origin.
    FMatrix4 inverse = DragButton->GetVisualTransform();
    FtMatrixInverse(&inverse, &inverse);
    FtVec2TransformCoord(&GrabPoint, &cursor, &inverse);
    if (!std::isfinite(GrabPoint.x) || !std::isfinite(GrabPoint.y)) GrabPoint = FVector2(0.0f, 0.0f);
}

void FSlider::Drag(FObject*, void* arguments) {
    FUIElement::EventArgs* args = static_cast<FUIElement::EventArgs*>(arguments);
    if (!args) return;
    FHold self(this);
    FVector2 p = Context ? Context->GetCursorPosition(args->User) : FVector2(0.0f, 0.0f);
    FMatrix4 inverse = GetVisualTransform();
    FtMatrixInverse(&inverse, &inverse);
    FtVec2TransformCoord(&p, &p, &inverse);
    // Taking off the grab point gives the place for the thumb's origin, so the thumb does not jump
    // to the cursor: a pointer at 122 that grabbed it 12 in puts it at 110.
    const FVector2 d(p.x - GrabPoint.x, p.y - GrabPoint.y);
    const bool horizontal = Orientation == ORIENTATION_HORIZONTAL;
    if (horizontal || Orientation == ORIENTATION_VERTICAL) {
        const Track track = horizontal ? GetTrack(ArrangedSize.w, Padding.l, Padding.r)
                                       : GetTrack(ArrangedSize.h, Padding.t, Padding.b);
        if (track.Free > 0.0f) {
            // From here position counts from the start of the free travel: 110 less a start of 10
            // is 100.
            float position = (horizontal ? d.x : d.y) - track.Start;
            if (!(position >= 0.0f)) position = 0.0f;  // NaN included
            if (position > track.Free) position = track.Free;
            const float range = Maximum - Minimum;
            // Of a free travel of 225 over a range of 100, position 100 gives v = 44.4, still
            // counted from Minimum.
            float v = range * position / track.Free;
            if (StepSize != 0.0f) {
                // Rounds to the nearest multiple, halves upward: 44.4 with a step of 10 gives
                // floor(49.4 / 10) = 4, so 40. If the division overflows, v stays unsnapped.
                const float snapped = StepSize * std::floor((v + 0.5f * StepSize) / StepSize);
                if (std::isfinite(snapped)) v = snapped;
            }
            Value = v + Minimum;
        } else {
            Value = Minimum;
        }
        // The thumb moves at once, placed before the clamp below.
        const float along = ThumbPosition(track, Value);
        if (DragButton) {
            if (horizontal) {
                FtMatrixTranslation(&DragButton->LayoutTransform, along, slider::Finite(Padding.t), 0.0f);
            } else {
                FtMatrixTranslation(&DragButton->LayoutTransform, slider::Finite(Padding.l), along, 0.0f);
            }
        }
    }
    // Snapping can leave the range: with 0 to 100 and a step of 40, v = 100 becomes floor(120 /
    // 40) * 40 = 120, which is brought back to 100.
    if (Value < Minimum) Value = Minimum;
    if (Value > Maximum) Value = Maximum;
    // Raised for each drag step, even when the value has not changed or the orientation is neither
    // of the two.
    OnDrag(args->User);
}
