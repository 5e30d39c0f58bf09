// A row of equal symbols of which Value are filled, drawn with up to three
// brushes laid over each other from the control's left edge: the whole row,
// the part the value fills and, in the interactive mode while a pointer
// hovers, the part up to the symbol boundary under the pointer. In the
// interactive mode (1) a press of pointer button 0 sets the value to that
// boundary; the display mode (0) only draws; any other mode draws nothing of
// its own and takes no input. The owner sets the mode, brushes, symbol
// count and value directly.
//
// Stored record: the control's; none of the rating's fields is stored.
#pragma once

#include <cstdint>

#include "engine/ui/control.h"

class FBrush;

class FRating : public FControl {
    FDECLARE_CLASS(FRating, FControl)

public:
    enum MODE : int32_t {
        MODE_DISPLAY = 0,
        MODE_INTERACTIVE = 1,
    };

    FRating() : FRating(nullptr) {}
    explicit FRating(FUIContext* context);
    // Releases the three brushes.
    ~FRating() override;

    void Serialize(FArchive& archive) override { FControl::Serialize(archive); }
    void Render(FScene* scene) override;
    FSize MeasureCore(const FSize& available) override { return FUIElement::MeasureCore(available); }
    // The row's and one symbol's width from the arranged width.
    void ArrangeCore(const FRect& rect) override;
    void OnMouseButtonDown(MouseButtonEventArgs* args) override;
    void OnMouseEnter(MouseEventArgs* args) override;
    void OnMouseLeave(MouseEventArgs* args) override;
    void OnMouseMove(MouseEventArgs* args) override;

    // The symbol boundary nearest a context position: over the left half of
    // a symbol (its middle included) the one before it, else the one after;
    // 0 without symbol width.
    int32_t GetBoundary(const FVector2& position);

    void SetRowBrush(FBrush* brush);
    void SetValueBrush(FBrush* brush);
    void SetHoverBrush(FBrush* brush);

    // No properties of its own.
    static void StaticInitClass() {}

    int32_t Mode;
    FBrush* RowBrush;    // counted
    FBrush* ValueBrush;  // counted
    FBrush* HoverBrush;  // counted
    float RowWidth;
    float SymbolWidth;
    int32_t SymbolCount;
    int32_t HoverValue;  // -1 while no pointer hovers
    float Value;         // in symbols
};
