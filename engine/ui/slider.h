// The range control the user drags: a track with a thumb, the thumb a drag
// button the slider makes as its own child. Dragging the thumb moves it
// along the track, turns its place into a value snapped to StepSize and
// clamped to the range, and raises "Drag" with the value. The thumb is
// SliderSize value units long.
//
// A slider without usable travel (Maximum not above Minimum, SliderSize not
// below the range, no room between the paddings) keeps its thumb at the
// track's start, and a drag sets Minimum.
//
// Stored record: the range control's; the orientation, the thumb and its
// size are not stored.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/ui/rangecontrol.h"

class FDragButton;

class FSlider : public FRangeControl {
    FDECLARE_CLASS(FSlider, FRangeControl)

public:
    // "Drag": the slider's Value at the time of the event.
    struct DragEventArgs : EventArgs {
        float Value = 0.0f;
    };

    FSlider() : FSlider(nullptr) {}
    // Registers "Drag" on first use and makes the thumb.
    explicit FSlider(FUIContext* context);
    // Releases the thumb and removes every child.
    ~FSlider() override;

    void Serialize(FArchive& archive) override { FRangeControl::Serialize(archive); }
    // A deep copy's child list holds a copy of the thumb the copy made for
    // itself: that copy becomes the copy's thumb, so the thumb it arranges
    // and listens to is the child the context draws and the pointer hits.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // Places the thumb for Value along the track.
    void ArrangeCore(const FRect& rect) override;
    // Raises "Drag" with Value.
    virtual void OnDrag(FUser* user);

    FDragButton* GetDragButton() const { return DragButton; }
    void SetSliderSize(float size) { SliderSize = size; }

    // The thumb's handlers: the grab point at the start of a drag, then one
    // drag step per move.
    void DragStarted(FObject* sender, void* arguments);
    void Drag(FObject* sender, void* arguments);

    // No properties of its own.
    static void StaticInitClass() {}

    static int32_t EventIDDrag;

    HandlerList DragHandlers;
    FDragButton* DragButton;  // counted; also a child
    FVector2 GrabPoint;       // where the thumb was grabbed, in the thumb's coordinates
    float SliderSize;         // the thumb's length in value units

private:
    // The track along the orientation for an extent of the slider: where it
    // starts, the thumb's length and the distance the thumb can travel (0
    // without usable travel).
    struct Track {
        float Start;
        float Thumb;
        float Free;
    };
    Track GetTrack(float extent, float padStart, float padEnd) const;
    // Where the thumb starts along the track for the value.
    float ThumbPosition(const Track& track, float value) const;
};
