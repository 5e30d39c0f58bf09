/*
 * Sets a tube's air record to no ends at all, with a flow that equals nothing until Clear gives it
 * a number.
 */
#include "game/systems/zbwiitubevalue.h"

#include <limits>

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiTubeValue, ZBWiiSystemValue)

ZBWiiTubeValue::ZBWiiTubeValue()
    : Flow(std::numeric_limits<float>::quiet_NaN()), InflowEnd(-1), OutflowEnd(-1), OpenInflowEnd(-1), OpenOutflowEnd(-1) {}

void ZBWiiTubeValue::Clear(float flow) {
    Flow = flow;
    InflowEnd = OutflowEnd = OpenInflowEnd = OpenOutflowEnd = -1;
}
