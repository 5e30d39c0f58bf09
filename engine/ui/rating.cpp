/*
 * Draws a symbol rating and turns pointer positions into symbol boundaries. Arranging derives the
 * width of one symbol, and both drawing and hit testing rest on it, so a change of SymbolCount or
 * Padding shows after the next arrange. Pointer moves keep the hovered boundary up to date, and a
 * press turns the boundary under the pointer into the value.
 */
#include "engine/ui/rating.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/ui/brush.h"

FIMPLEMENT_CLASS(FRating, FControl)

FRating::FRating(FUIContext* context)
    : FControl(context),
      Mode(MODE_DISPLAY),
      RowBrush(nullptr),
      ValueBrush(nullptr),
      HoverBrush(nullptr),
      RowWidth(0.0f),
      SymbolWidth(0.0f),
      SymbolCount(5),
      HoverValue(-1),
      Value(0.0f) {}

FRating::~FRating() {
    FtSafeRelease(RowBrush);
    FtSafeRelease(ValueBrush);
    FtSafeRelease(HoverBrush);
}

void FRating::SetRowBrush(FBrush* brush) { FtReplaceCounted(RowBrush, brush); }
void FRating::SetValueBrush(FBrush* brush) { FtReplaceCounted(ValueBrush, brush); }
void FRating::SetHoverBrush(FBrush* brush) { FtReplaceCounted(HoverBrush, brush); }

void FRating::ArrangeCore(const FRect& rect) {
    FControl::ArrangeCore(rect);
    RowWidth = ArrangedSize.w - (Padding.l + Padding.r);
    // No symbols: no symbol width, rather than a division by zero.
    SymbolWidth = SymbolCount > 0 ? RowWidth / static_cast<float>(SymbolCount) : 0.0f;
}

void FRating::Render(FScene* scene) {
    FControl::Render(scene);
    if (Mode != MODE_DISPLAY && Mode != MODE_INTERACTIVE) return;
    const float height = ArrangedSize.h - (Padding.b - Padding.t);
    const FMatrix4 transform = GetVisualTransform();
    if (RowBrush) RowBrush->DrawRect(scene, RowWidth, height, transform);
    // Value may be fractional: a row 200 wide with 5 symbols has a SymbolWidth of 40, so a Value
    // of 2.5 fills 100.
    if (ValueBrush && Value >= 0.0f) ValueBrush->DrawRect(scene, Value * SymbolWidth, height, transform);
    if (Mode == MODE_INTERACTIVE && HoverBrush && HoverValue >= 0) {
        HoverBrush->DrawRect(scene, static_cast<float>(HoverValue) * SymbolWidth, height, transform);
    }
}

int32_t FRating::GetBoundary(const FVector2& position) {
    FMatrix4 inverse = GetVisualTransform();
    FtMatrixInverse(&inverse, &inverse);
    FVector2 local;
    FtVec2TransformCoord(&local, &position, &inverse);
    // With symbols 40 wide, x = 70 gives q = 1.75, whose fraction is above one half: boundary 2. x
    // = 60 gives exactly 1.5 and stays at 1. The limit below keeps the cast and the + 1 within
    // int32_t.
    const float q = local.x / SymbolWidth;
    // Beyond the numbers a boundary can be (no symbol width, a pointer far
    // away): the first boundary.
    if (!std::isfinite(q) || std::fabs(q) >= 2147483520.0f) return 0;
    const float t = std::trunc(q);
    const int32_t boundary = static_cast<int32_t>(t);
    return q - t > 0.5f ? boundary + 1 : boundary;
}

void FRating::OnMouseEnter(MouseEventArgs* args) {
    if (Mode != MODE_INTERACTIVE) return;
    // Keeps the control alive through the focus change, as the base call still needs it.
    FHold self(this);
    Focus(args->User);
    FControl::OnMouseEnter(args);
}

void FRating::OnMouseLeave(MouseEventArgs* args) {
    if (Mode != MODE_INTERACTIVE) return;
    // Cleared before the base call, so nothing of the control is touched after it.
    HoverValue = -1;
    FControl::OnMouseLeave(args);
}

void FRating::OnMouseMove(MouseEventArgs* args) {
    if (Mode != MODE_INTERACTIVE) return;
    FHold self(this);
    FControl::OnMouseMove(args);
    const int32_t boundary = GetBoundary(args->Position);
    if (boundary != HoverValue) HoverValue = boundary;
}

void FRating::OnMouseButtonDown(MouseButtonEventArgs* args) {
    if (Mode != MODE_INTERACTIVE || args->Button != 0) return;
    const float boundary = static_cast<float>(GetBoundary(args->Position));
    if (boundary != Value) Value = boundary;
}
