/*
 * Draws one long text inside a control's padded area, moved up by a clamped position. Render lays
 * the text out only while FLAG_RELAYOUT is raised and a font is set, and that same step stores
 * TextHeight, which ScrollTo clamps against. A ScrollTo made before the first layout therefore
 * stays at 0. SetText swaps the text without raising the flag, so the old layout is drawn until
 * the owner raises it.
 */
#include "engine/ui/textscroller.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/system/text.h"
#include "engine/ui/font.h"

FIMPLEMENT_CLASS(FTextScroller, FControl)

namespace textscroller {
// Height of the box the text is laid out in: tall enough never to limit the rows.
constexpr float kLayoutHeight = 1000000.0f;
}  // namespace textscroller

FTextScroller::FTextScroller(FUIContext* context)
    : FControl(context),
      ScrollerFlags(1),
      Mode(MODE_PLAIN),
      Text(nullptr),
      ScrollPosition(0.0f),
      TextHeight(0.0f) {}

FTextScroller::~FTextScroller() { FtSafeRelease(Text); }

void FTextScroller::SetText(FText* text) { FtReplaceCounted(Text, text); }

// With a text 500 high in a control 220 high, padded by 10 above and below, 200 stay visible and
// the end is 300: a position of 450 becomes 300, and -5 becomes 0.
void FTextScroller::ScrollTo(float position) {
    const float visible = ArrangedSize.h - (Padding.t + Padding.b);
    float most = TextHeight - visible;
    if (!(most > 0.0f)) most = 0.0f;
    // NaN goes to the start.
    if (!(position > 0.0f)) position = 0.0f;
    ScrollPosition = position < most ? position : most;
}

void FTextScroller::Render(FScene* scene) {
    FControl::Render(scene);
    FFormattedText* layout = Mode == MODE_PLAIN ? &PlainLayout : Mode == MODE_ICONS ? &IconLayout : nullptr;
    if (Font && (ScrollerFlags & FLAG_RELAYOUT)) {
        if (layout) {
            const wchar_t* characters = Text ? static_cast<const wchar_t*>(*Text) : nullptr;
            const unsigned long length = characters ? Text->GetLength() : 0;
            const FSize box(ArrangedSize.w - (Padding.l + Padding.r), textscroller::kLayoutHeight);
            layout->Build(characters ? characters : L"", length, Font, box, TextFormat);
            TextHeight = static_cast<float>(layout->GetRows().GetCount()) *
                         static_cast<float>(FFont::StaticToPixels(Font->Size));
        }
        // Without a font the flag stays raised, so the layout is made once a font is there. In a
        // mode without a layout it is cleared with nothing laid out, and TextHeight keeps its
        // value.
        ScrollerFlags &= ~FLAG_RELAYOUT;
    }
    if (!layout) return;
    FMatrix4 place;
    FtMatrixTranslation(&place, Padding.l, Padding.t - ScrollPosition, 0.0f);
    const FMatrix4 visual = GetVisualTransform();
    FtMatrixMultiply(&place, &place, &visual);
    layout->Draw(scene, place, FVector4(TextColor.r, TextColor.g, TextColor.b, TextColor.a));
}

FRect FTextScroller::GetClipRect() {
    const FMatrix4 visual = GetVisualTransform();
    FVector2 corners[2] = {FVector2(Padding.l, Padding.t),
                           FVector2(ArrangedSize.w - Padding.r, ArrangedSize.h - Padding.b)};
    FtVec2TransformCoord(&corners[0], &corners[0], &visual);
    FtVec2TransformCoord(&corners[1], &corners[1], &visual);
    FRect r(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (Parent && (UIElementFlags & FLAG_CLIP_TO_PARENT)) {
        const FRect p = Parent->GetClipRect();
        r = FRect(p.l > r.l ? p.l : r.l, p.t > r.t ? p.t : r.t, p.r < r.r ? p.r : r.r, p.b < r.b ? p.b : r.b);
        // Areas that do not overlap collapse to an empty rectangle instead of one with a negative
        // size.
        if (r.l > r.r) r.l = r.r;
        if (r.t > r.b) r.t = r.b;
    }
    return r;
}
