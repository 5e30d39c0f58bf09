// A ball tube's record in the tube air system: the ends through which air
// enters and leaves the part, those of them that open to the outside, and
// the signed strength of the flow. It has no shapes. The system rewrites it
// every step while the level has a blower; the part reads it to blow, suck
// and carry.
#pragma once

#include <cstdint>

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiTubeValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiTubeValue, ZBWiiSystemValue)

public:
    // Every end -1 and the flow not a number, so the part's first emitter
    // update runs whatever the system writes.
    ZBWiiTubeValue();

    // Resets the ends and sets the flow (run stops and fresh steps).
    void Clear(float flow);

    // (side force of end 2) - (side force of end 1): positive moves air from
    // end 2 towards end 1; one working blower gives a magnitude of 2.
    float Flow;
    // Connect slot indices, -1 for none.
    int32_t InflowEnd;
    int32_t OutflowEnd;
    // The inflow or outflow end when no tube is joined to it.
    int32_t OpenInflowEnd;
    int32_t OpenOutflowEnd;

    static void StaticInitClass() {}
};
