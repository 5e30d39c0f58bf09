// The steps every skeletal device part shares (sockets with a moving button
// or lever, generators, motors, lasers, optics): the part's skeletal instance
// of its model with a skeleton copy of its own whose skin palettes hold one
// matrix per bone; a copy of the model's physics set-up in which the part
// makes bodies static and appends its joint descriptions; the skeleton the
// physics device poses from the bodies, taken at Start and given back at
// Stop; the skin palettes refreshed before drawing (model part base x
// inverse bind x bone); one palette entry computed on demand from the same
// product, for ticks that need a bone's pose without waiting for a drawing;
// and the motor of the instance's first running joint.
//
// A class keeps its own skeleton copy (counted) and bone indices and calls
// these from its overrides; none of them keeps state of its own.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/physics/physicssetup.h"

class FRevoluteJoint2D;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class ZBWiiPart;

class ZBWiiSkeletalDevice {
public:
    // Object flags of the instance a part makes of its own model.
    static constexpr uint32_t INSTANCE_OBJECT_FLAGS = 4;
    // Object flags and depth of the part's skeleton copy.
    static constexpr uint32_t SKELETON_OBJECT_FLAGS = 1;
    static constexpr int32_t SKELETON_DEEP = 1;

    // ---- building ----
    // The part's model as a skeletal model, or null.
    static FSkeletalModel* ModelOf(const ZBWiiPart* part);
    // The part's model instance when it is a skeletal one, or null.
    static FSkeletalModelInstance* InstanceOf(const ZBWiiPart* part);
    // A skeletal instance of the part's model (the part its outer), made the
    // entity's instance; null, and nothing made, for a part whose model is
    // not skeletal. The entity holds the instance.
    static FSkeletalModelInstance* MakeInstance(ZBWiiPart* part);
    // The instance's own copy of the model's skeleton: every part of the
    // first level of detail gets a skin palette of one matrix per bone (the
    // identity until the first refresh) and, when it skins a mesh, a
    // sub-channel of that mesh of its own; the instance takes the copy as its
    // current skeleton. The copy with one reference for the caller, or null
    // when the model has no skeleton or the copy cannot be made.
    static FSkeleton* CopySkeleton(FSkeletalModelInstance* instance);
    // A copy of the model's physics set-up in which every body but moving
    // becomes static (all of them for -1), with one reference for the caller;
    // null when the model has none. Append the joints, then GiveSetup.
    static FPhysicsSetup* CopyPhysicsSetup(const FSkeletalModel* model, int32_t moving);
    // The instance takes the set-up (with one joint slot per joint).
    static void GiveSetup(FSkeletalModelInstance* instance, FPhysicsSetup* setup);

    // A slider between body 0 and a moving body, as the socket parts lay it.
    struct Slider {
        int32_t Body = -1;           // the moving body
        FVector2 Anchor{0.0f, 0.0f};  // on body 0, in its bone's frame
        FVector2 Axis{0.0f, 1.0f};
        uint32_t Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
        float Lower = 0.0f;
        float Upper = 0.0f;
        float Speed = 0.0f;
        float Force = 0.0f;
    };
    // Appends the description (body 0 to the moving body, anchor 1 at the
    // moving body's origin, the same axis on both sides) and answers it; the
    // set-up holds it. Null for a null set-up.
    static FPhysicsSetup::SliderJoint2D* AppendSlider(FPhysicsSetup* setup, const Slider& slider);
    // A hinge between a held body and a turning one.
    struct Hinge {
        int32_t Base = 0;             // the held body
        int32_t Body = -1;            // the turning body
        FVector2 Anchor{0.0f, 0.0f};  // on the held body, in its bone's frame
        uint32_t Flags = FPhysicsSetup::JOINT_MOTOR;
        float Lower = 0.0f;
        float Upper = 0.0f;
        float Speed = 0.0f;
        float Torque = 0.0f;
    };
    // Appends the description (anchor 1 at the turning body's origin) and
    // answers its index in the set-up; -1 for a null set-up.
    static int AppendHinge(FPhysicsSetup* setup, const Hinge& hinge);
    // The origin of the skeleton's bone tag of that name (in its bone's
    // frame); (0, 0) when the skeleton or the tag is missing.
    static FVector2 BoneTagOrigin(const FSkeleton* skeleton, const char* name);
    // The index of the bone of that name, or -1.
    static int32_t FindBone(const FSkeleton* skeleton, const char* name);
    // The bone's own transform (relative to its parent); the identity for a
    // bone the skeleton lacks.
    static FMatrix4 BoneLocal(const FSkeleton* skeleton, int32_t bone);
    // Replaces the bone's own transform; nothing for a bone it lacks.
    static void SetBoneLocal(FSkeleton* skeleton, int32_t bone, const FMatrix4& transform);

    // ---- running ----
    // The instance's current skeleton, or null.
    static FSkeleton* CurrentSkeleton(const ZBWiiPart* part);
    // At Start: the instance takes the skeleton the physics device poses from
    // the part's bodies. A device that keeps none for the part leaves the
    // instance with the skeleton it has.
    static void TakeDeviceSkeleton(ZBWiiPart* part);
    // At Stop: the instance takes the part's own skeleton back.
    static void GiveBackSkeleton(ZBWiiPart* part, FSkeleton* own);
    // Before drawing: every skin palette of the first level of detail from
    // the current skeleton, and every skinned mesh posed into the part's
    // sub-channel.
    static void RefreshPalettes(ZBWiiPart* part);
    // Palette entry bone of model part modelPart (first level of detail) from
    // the current skeleton: what RefreshPalettes writes there for the same
    // pose. False, out untouched, when the part, the model part or the bone
    // is missing.
    static bool PaletteEntry(const ZBWiiPart* part, int32_t modelPart, int32_t bone, FMatrix4* out);
    // The bone's transform in the current skeleton; the identity without a
    // skeletal instance or for a bone the skeleton lacks.
    static FMatrix4 BoneTransform(const ZBWiiPart* part, int32_t bone);
    // The same for the bone tag at that index.
    static FMatrix4 BoneTagTransform(const ZBWiiPart* part, int32_t tag);
    // Where the bone's origin lies against its rest: the point (0, 0) taken
    // through the bone's own transform in the current skeleton and the
    // inverse of rest. (0, 0) without a skeletal instance or for a bone the
    // skeleton lacks.
    static FVector2 BoneDisplacement(const ZBWiiPart* part, int32_t bone, const FMatrix4& rest);

    // ---- the motor ----
    // The instance's first running joint when it is a revolute joint (a
    // hinge, a rotor's axle), or null.
    static FRevoluteJoint2D* RunningHinge(const ZBWiiPart* part);
    // The instance's running joint at that slot when it is a revolute
    // joint, or null (also for a slot the instance lacks).
    static FRevoluteJoint2D* RunningHinge(const ZBWiiPart* part, int32_t slot);
    // The instance's first running joint, when it is a slider or a revolute
    // joint, gets the speed (and the maximum force or torque, when given)
    // with its motor-changed bit, which the device applies at its next
    // update. False when there is no such joint.
    static bool SetMotorSpeed(ZBWiiPart* part, float speed);
    static bool SetMotor(ZBWiiPart* part, float speed, float maxForce);

    // ---- frames ----
    // The transform first applied, then then.
    static FMatrix4 Then(const FMatrix4& first, const FMatrix4& then);
    // The transform's translation.
    static FVector3 Origin(const FMatrix4& transform);
    // The transform's rotation (its translation dropped).
    static FQuaternion RotationOf(const FMatrix4& transform);

private:
    static bool WriteMotor(ZBWiiPart* part, float speed, const float* maxForce);
};
