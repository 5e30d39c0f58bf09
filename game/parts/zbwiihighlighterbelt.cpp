#include "game/parts/zbwiihighlighterbelt.h"

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

namespace zbwiihighlighterbelt {
// Belt markers are drawn larger than the model.
constexpr float kScale = 1.3f;
FMatrix4 Scaling() {
    FMatrix4 m;
    m.Scaling(kScale, kScale, kScale);
    return m;
}
}  // namespace zbwiihighlighterbelt

FIMPLEMENT_CLASS(ZBWiiHighlighterBelt, ZBWiiHighlighter)

ZBWiiHighlighterBelt::ZBWiiHighlighterBelt() {
    Setup("Belt", 5.0f, zbwiihighlighterbelt::Scaling(), "BeltHighlighterModel");
}
