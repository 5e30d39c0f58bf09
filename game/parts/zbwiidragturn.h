// The drag and turn of a part a player operates while the level runs (the
// flashlight, the magnifying glass and the free mirror): a mouse joint of
// maximum force 400 on one of the part's bodies pulls it towards the world
// point under the player's pointer, and a torque turns it until a direction
// of the part lines up with a target direction set by twisting the remote,
// with a raised angular damping while it is operated. The joint is made when
// the operation starts and taken out of the physics device again when it
// stops, or when the part stops or goes while it is still held.
//
// A class keeps its own joint (counted), target point and target angle and
// calls these from its overrides; none of them keeps state of its own.
#pragma once

#include <cstdint>

#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class FMouseJoint2D;
class ZBWiiPart;

class ZBWiiDragTurn {
public:
    // The joint's maximum force.
    static constexpr float MAX_FORCE = 400.0f;
    // The torque's size before the class's factor and the turn still to go.
    static constexpr float TURN_TORQUE = 10.0f;

    // ---- the pull ----
    // A mouse joint on the part's body (-1 the single body of a simple
    // model) whose target is the part's position, added to the physics
    // device, with one reference for the caller. Null, and nothing made,
    // without a part in a level with a physics device.
    static FMouseJoint2D* Grab(ZBWiiPart* part, int32_t body);
    // The joint taken out of the part's physics device when the device still
    // holds it, then released; the holder is null afterwards. A null holder
    // is left alone.
    static void Drop(ZBWiiPart* part, FMouseJoint2D*& joint);
    // The joint pulls towards (x, y) of the target from the device's next
    // update on. A target that is not finite changes nothing.
    static void Pull(FMouseJoint2D* joint, const FVector3& target);

    // ---- the turn ----
    // With q = 1 - |a . b| (0 when below floor) and c = a.x b.y - a.y b.x:
    // the torque factor x (TURN_TORQUE when c >= 0, else -TURN_TORQUE) x q
    // about z on every body of the part, then the part's angular damping set
    // to damping. The torque given (0 without a physics device, or for
    // directions that are not finite: then nothing is applied).
    static float Turn(ZBWiiPart* part, const FVector2& a, const FVector2& b, float factor, float floor,
                      float damping);
    // The vector turned about z by the angle (radians, counter-clockwise).
    static FVector2 Rotated(const FVector2& v, float angle);
    // The direction v through the rotation of the transform, normalised
    // unless it is zero.
    static FVector2 Direction(const FVector2& v, const FMatrix4& transform);
    // An angle brought into 0 to 2 pi by one turn: 2 pi taken off above
    // 2 pi, added below 0.
    static float WrapTurn(float angle);

    // ---- the operating player ----
    // The event's argument block when the sending user's record has the part
    // as its current part, else null.
    static const FInputMap::EventArgs* FromOperator(const ZBWiiPart* part, const void* arguments);
    // The operating player's motion cursor takes the type (the user
    // manager's lock held); nothing for a player index below 0 or a user
    // without a game record.
    static void SetCursor(int32_t userIndex, uint32_t type);
};
