/*
 * Pulls a part towards a point with a mouse joint, turns it with a torque, and finds the player
 * who operates it. The caller owns the joint between calls: Grab makes it, Pull moves its target,
 * and Drop ends it. Direction, Rotated and WrapTurn produce unit directions and angles of the kind
 * Turn compares. FromOperator and SetCursor both go through the user's ZBWiiUserData record and do
 * nothing when there is none.
 */
#include "game/parts/zbwiidragturn.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiidragturn {
constexpr float kTwoPi = 6.28318530717958647692f;
inline bool Finite(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace zbwiidragturn

// ---- the pull ------------------------------------------------------------------------

FMouseJoint2D* ZBWiiDragTurn::Grab(ZBWiiPart* part, int32_t body) {
    FPhysicsDevice* device = part ? part->GetPhysicsDevice() : nullptr;
    if (!device) return nullptr;
    auto* joint = static_cast<FMouseJoint2D*>(
        FObject::StaticConstructObject(FMouseJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!joint) return nullptr;
    const FVector3& at = part->GetPosition();
    // The target starts at the part's own position, so the joint has nothing to pull until Pull
    // moves it.
    joint->Init(part, body, FVector2(at.x, at.y), FVector2(0.0f, 0.0f), 0);
    joint->MaxForce = MAX_FORCE;
    // MaxForce is written straight into the field, so its change bit has to be raised by hand, as
    // Pull does for Target.
    joint->Changed |= FMouseJoint2D::CHANGED_MAX_FORCE;
    device->AddJoint(joint);
    return joint;
}

void ZBWiiDragTurn::Drop(ZBWiiPart* part, FMouseJoint2D*& joint) {
    if (!joint) return;
    // A device that no longer holds the joint (reset with its level) answers 0.
    if (FPhysicsDevice* device = part ? part->GetPhysicsDevice() : nullptr) device->RemoveJoint(joint);
    // Released last, because this clears the caller's pointer and RemoveJoint above still needs
    // it.
    FtSafeRelease(joint);
}

void ZBWiiDragTurn::Pull(FMouseJoint2D* joint, const FVector3& target) {
    if (!joint || !std::isfinite(target.x) || !std::isfinite(target.y)) return;
    joint->Target = FVector2(target.x, target.y);
    joint->Changed |= FMouseJoint2D::CHANGED_TARGET;
}

// ---- the turn ------------------------------------------------------------------------

float ZBWiiDragTurn::Turn(ZBWiiPart* part, const FVector2& a, const FVector2& b, float factor, float floor,
                          float damping) {
    using namespace zbwiidragturn;
    FPhysicsDevice* device = part ? part->GetPhysicsDevice() : nullptr;
    if (!device || !Finite(a) || !Finite(b)) return 0.0f;
    // For unit vectors q is 0 when they are parallel or opposite and 1 at a right angle. With a =
    // (1, 0) and b = (0.8, 0.6) it is 0.2, so the torque is factor x 10 x 0.2, positive because c
    // is 0.6.
    float q = 1.0f - std::fabs(a.x * b.x + a.y * b.y);
    if (q < floor) q = 0.0f;
    const float c = a.x * b.y - a.y * b.x;
    const float torque = factor * (c >= 0.0f ? TURN_TORQUE : -TURN_TORQUE) * q;
    device->AddTorque(part, -1, FVector3(0.0f, 0.0f, torque), 0);
    device->SetAngularDamping(part, -1, damping);
    return torque;
}

FVector2 ZBWiiDragTurn::Rotated(const FVector2& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return FVector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

FVector2 ZBWiiDragTurn::Direction(const FVector2& v, const FMatrix4& transform) {
    FVector2 turned;
    FtVec2TransformNormal(&turned, &v, &transform);
    const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y);
    // A zero or overflowing length skips the division, which would otherwise put NaN or zeros into
    // the direction.
    if (length > 0.0f && std::isfinite(length)) turned = FVector2(turned.x / length, turned.y / length);
    return turned;
}

float ZBWiiDragTurn::WrapTurn(float angle) {
    using namespace zbwiidragturn;
    // One turn is enough when the angle leaves the range by less than 2 pi: 7.0 becomes about
    // 0.717 and -1.0 about 5.283, but 13.0 only comes down to about 6.717.
    if (angle > kTwoPi) return angle - kTwoPi;
    if (angle < 0.0f) return angle + kTwoPi;
    return angle;
}

// ---- the operating player ------------------------------------------------------------

const FInputMap::EventArgs* ZBWiiDragTurn::FromOperator(const ZBWiiPart* part, const void* arguments) {
    if (!part || !arguments) return nullptr;
    const auto* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return nullptr;
    return static_cast<ZBWiiUserData*>(data)->GetPartCurrent() == part ? args : nullptr;
}

void ZBWiiDragTurn::SetCursor(int32_t userIndex, uint32_t type) {
    if (userIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // Taken before the count is read, so the index check and the lookup see the same list of
    // users.
    FLocked lock(users);
    FUser* user = userIndex < users->GetUserCount() ? users->GetUser(userIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(type);
    }
}
