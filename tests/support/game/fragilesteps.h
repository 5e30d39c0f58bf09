// Steps the suites of the parts that break on a hard blow share: their
// outputs as words, a press against a body, and the two ways the suites
// break them on the physics device: a heavy ball dropped on a part standing
// on the floor, and the part itself falling onto a board from a level file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/vector3.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partscene.h"
#include "support/modules/testdevices.h"

class ZBWiiLogicBase;

// The part's logic outputs, then its info outputs: "H" and the player mask
// for a high one, "-" for a low one.
std::string OutputWords(const ZBWiiLogicBase* part);

// A contact at the point on the body (-1: the part's only body) pushing it
// straight up with the force.
FPhysicsDevice::Contact UpwardPress(const FVector3& at, float force, int32_t ownBody);

// What stepping a part until it broke saw: the step it broke in (-1: it did
// not within the steps), the part's saved motion of its last whole step as
// it stood before that step, and its position just after it.
struct BreakWatch {
    int broke = -1;
    FVector3 lastLinear;
    FVector3 lastAngular;
    FVector3 origin;
};

// Steps the running scene up to steps times, the journal cleared before
// each step, until broken() holds after one; each(step) runs after every
// step first. P keeps its motion of the last whole step
// (GetSavedLinearVelocity, GetSavedAngularVelocity).
template <class P>
BreakWatch StepUntilBroken(PartScene& scene, P* part, int steps, const std::function<bool()>& broken,
                           const std::function<void(int)>& each = nullptr) {
    BreakWatch watch;
    for (int step = 0; step < steps && watch.broke < 0; step++) {
        watch.lastLinear = part->GetSavedLinearVelocity();
        watch.lastAngular = part->GetSavedAngularVelocity();
        TestJournal::Get().Clear();
        scene.Step();
        if (each) each(step);
        if (broken()) {
            watch.broke = step;
            watch.origin = part->GetPosition();
        }
    }
    return watch;
}

// The piece (a shard) let go at the broken part's origin with the motion of
// its last whole step, checked as a test's expectations.
void ExpectLeftWithLastMotion(PartScene& scene, ZBWiiPart* piece, const BreakWatch& watch);

// A fall onto a board from a level file: the board at cell (8, 2), the part
// of the class at (8, row) with the record rest, the board's storage added
// to the scene. The run is started and stepped up to 150 times until the
// part is broken; the scene is left running.
struct BoardFall {
    ZBWiiPart* part = nullptr;  // null when the level did not load
    int broke = -1;             // the step it broke in, or -1
    float lowest = 0.0f;        // the lowest its origin came
};
BoardFall FallOntoBoard(PartScene& scene, const char* className, int row, const char* rest);
