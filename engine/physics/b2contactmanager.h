// Sits between the solver's contact callbacks and the world's listeners:
// keeps contactless pairs apart, gives contacts the game's friction and
// surface speed, and turns the solver's manifolds into per-point Add,
// Persist and Remove reports with a modification record. A point's forces
// are the impulses the solver applied to it in its last solved step, the
// time-of-impact solves of that step included. Only the world
// uses it; the part the solver calls lives in the source.
#pragma once

#include <cstdint>

class b2World;

namespace orvix2d {

class b2Shape;
class b2World;

class b2ContactManager {
public:
    // Null when out of memory (logged).
    static b2ContactManager* Create(b2World* world);
    static void Destroy(b2ContactManager* manager);

    // Becomes the solver world's contact filter and contact listener.
    void Attach(::b2World* solverWorld);
    // A world step begins: the solves that follow belong to it.
    void BeginStep();
    // Reports the points of the touching sensor contacts; once per step,
    // after the solver ran (sensor contacts have no points in the solver).
    void ReportSensors();
    // The shape's sensor flag changed: each of its touching contacts whose
    // kind no longer matches ends (its points are reported removed) and
    // starts again as the new kind, so its next points are added anew.
    void ContactKindChanged(b2Shape* shape);
    // Forgets every contact (the solver world was replaced).
    void Clear();
    int32_t GetTouchingCount() const;

protected:
    b2ContactManager() = default;
    ~b2ContactManager() = default;
};

}  // namespace orvix2d
