// How a skeletal model becomes physics: bodies bound to bones of its skeleton,
// each with a collision geometry and a material, and joints of the plane
// between those bodies. The physics device makes one body per set-up body and
// one joint per set-up joint when an entity is added.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/resource.h"
#include "engine/core/refcount.h"
#include "engine/math/vector2.h"

class FArchive;
class FGeometry;
class FMaterial;

class FPhysicsSetup : public FResource {
    FDECLARE_CLASS(FPhysicsSetup, FResource)

public:
    // Bits of a body's flags word.
    enum BODY_FLAG : uint32_t {
        BODY_STATIC = 1,
        BODY_DISABLED = 2,
    };

    // A body: a plain value record; the set-up holds its two references.
    struct Body {
        int32_t BoneIndex;     // -1 for none
        uint32_t Flags;        // BODY_FLAG bits
        FGeometry* Geometry;   // may be null
        FMaterial* Material;   // may be null
    };

    // Bits of a joint's flags word, as the physics device reads them.
    enum JOINT_FLAG : uint32_t {
        JOINT_PASS_1 = 0x01,         // passed on to the joint object
        JOINT_PASS_2 = 0x02,         // passed on to the joint object
        JOINT_FIXED_ANCHORS = 0x04,  // the anchors are used as they are, not placed by the bones
        JOINT_LIMITS = 0x10,
        JOINT_MOTOR = 0x20,
        JOINT_LEFT_OUT = 0x40,       // the device makes no joint of it
    };

    // Type bytes of the joint kinds.
    enum JOINT_TYPE : uint8_t {
        JOINT_FIXED = 1,
        JOINT_REVOLUTE = 2,
        JOINT_SLIDER = 3,
        JOINT_GEAR = 4,
    };

    // A joint between two bodies of the set-up; only its kinds are created.
    class Joint : public FRefCount {
    public:
        void SetBodyIndex(int j, int body) { BodyIndices[j] = body; }
        void SetJointFlags(uint32_t flags) { JointFlags = flags; }
        void RaiseJointFlags(uint32_t bits) { JointFlags |= bits; }
        void SetMaxForce(float force) { MaxForce = force; }

        uint8_t Type;
        uint32_t JointFlags;  // JOINT_FLAG bits
        FName Name;           // kept with the joint; nothing reads it
        float MaxForce;       // handed to the joint object; never stored
        float SecondLimit;    // handed to the joint object beside MaxForce; never stored
        int32_t BodyIndices[2];
        FVector2 Anchors[2];

    protected:
        explicit Joint(uint8_t type);
    };

    class FixedJoint2D : public Joint {
    public:
        FixedJoint2D() : Joint(JOINT_FIXED) {}
        void SetAnchor(int j, const FVector2& point) { Anchors[j] = point; }
    };

    class RevoluteJoint2D : public Joint {
    public:
        RevoluteJoint2D();
        void SetAnchor(int j, const FVector2& point) { Anchors[j] = point; }
        void SetLowerLimit(float limit) { LowerLimit = limit; }
        void SetUpperLimit(float limit) { UpperLimit = limit; }
        void SetMotorVelocity(float velocity) { MotorVelocity = velocity; }
        void SetMaxMotorForce(float force) { MaxMotorForce = force; }

        float LowerLimit;
        float UpperLimit;
        float MotorVelocity;
        float MaxMotorForce;  // never stored
    };

    class SliderJoint2D : public Joint {
    public:
        SliderJoint2D();
        void SetAnchor(int j, const FVector2& point) { Anchors[j] = point; }
        void SetAxis(int j, const FVector2& axis) { Axes[j] = axis; }
        void SetLowerLimit(float limit) { LowerLimit = limit; }
        void SetUpperLimit(float limit) { UpperLimit = limit; }
        void SetMotorVelocity(float velocity) { MotorVelocity = velocity; }
        void SetMaxMotorForce(float force) { MaxMotorForce = force; }

        FVector2 Axes[2];
        float LowerLimit;
        float UpperLimit;
        float MotorVelocity;
        float MaxMotorForce;  // never stored
    };

    // Its ratio comes from storage.
    class GearJoint2D : public Joint {
    public:
        GearJoint2D() : Joint(JOINT_GEAR), Ratio(0.0f) {}
        float Ratio;
    };

    FPhysicsSetup();
    // Releases every body's references and every joint.
    ~FPhysicsSetup() override;

    // Takes a reference on the geometry and on the material (either may be
    // null) and appends the body; returns its index.
    int AddBody(FGeometry* geometry, FMaterial* material, int boneIndex, unsigned int flags);
    // Takes a reference and appends the joint; returns its index, -1 for null.
    int AddJoint(Joint* joint);
    // Holds the joint at index in place of the one there (no range check).
    void SetJoint(int index, Joint* joint);
    // Releases every reference; both lists keep their storage.
    void Reset();

    // The object system's clone. Each joint of the copy keeps its source's
    // maximum force, second limit and maximum motor force, which the stored form
    // leaves out. With deep not 0 every body gets its own clones of its material
    // and its geometry.
    FPhysicsSetup* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                         int32_t deep) override;

    // Bodies (flags, bone, geometry, material), then joints (type byte, flags,
    // name, body indices, anchors and the kind's values). Loading replaces
    // both lists; a count beyond the stream or an unknown joint type fails the
    // archive and leaves the set-up empty.
    void Serialize(FArchive& archive) override;

    // Registers the value struct "Body" and the property "Bodies".
    static void StaticInitClass();

    // Accessors without range checks: callers pass indices below the counts.
    int GetBodyCount() const { return m_aBodies.GetCount(); }
    int GetBoneIndex(int i) const { return m_aBodies[i].BoneIndex; }
    FGeometry* GetGeometry(int i) const { return m_aBodies[i].Geometry; }
    FMaterial* GetMaterial(int i) const { return m_aBodies[i].Material; }
    uint32_t GetBodyFlags(int i) const { return m_aBodies[i].Flags; }
    void SetBodyFlags(int i, uint32_t flags) { m_aBodies[i].Flags = flags; }
    void RaiseBodyFlags(int i, uint32_t bits) { m_aBodies[i].Flags |= bits; }
    void ClearBodyFlags(int i, uint32_t bits) { m_aBodies[i].Flags &= ~bits; }
    int GetJointCount() const { return m_apJoints.GetCount(); }
    Joint* GetJoint(int i) const { return m_apJoints[i]; }

    // A new joint record of the type byte, or null for a type no kind has.
    static Joint* StaticCreateJoint(uint8_t type);

private:
    // One joint after its type byte; false when the archive failed.
    static bool ReadJoint(FArchive& archive, Joint* joint);
    static void WriteJoint(FArchive& archive, Joint* joint);

    FTArray<Body> m_aBodies;
    FTArray<Joint*> m_apJoints;
};
