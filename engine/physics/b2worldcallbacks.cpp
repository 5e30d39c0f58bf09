#include "engine/physics/b2worldcallbacks.h"

#include "engine/physics/b2shape.h"

namespace orvix2d {

bool b2ContactFilter::ShouldCollide(b2Shape* shape1, b2Shape* shape2) {
    const b2FilterData& f1 = shape1->GetFilterData();
    const b2FilterData& f2 = shape2->GetFilterData();
    // Shapes of one non-zero group always collide (positive) or never do.
    if (f1.groupIndex == f2.groupIndex && f1.groupIndex != 0) return f1.groupIndex > 0;
    return (f1.maskBits & f2.categoryBits) != 0 && (f1.categoryBits & f2.maskBits) != 0;
}

}  // namespace orvix2d
