// A joint of space with six motion modes, set up as a fixed, spherical,
// revolute or cylindrical joint. A registered engine class without a solver
// counterpart in the physics device.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/physics/joint.h"

class FEntity;

class FD6Joint : public FJoint {
    FDECLARE_CLASS(FD6Joint, FJoint)

public:
    enum FLAG : uint32_t {
        FLAG_COLLIDE_CONNECTED = 0x02,
    };
    // Changed bits of the motion modes (modes are numbered 1 to 6).
    enum CHANGED : uint32_t {
        CHANGED_MOTION_1 = 0x20,
        CHANGED_MOTION_2 = 0x40,
        CHANGED_MOTION_4 = 0x100,
    };
    // The mode value the set-ups give a free motion.
    enum { MOTION_FREE = 2 };
    enum { MOTION_MODES = 6 };

    // Changed is 0x1F when new: everything waits to be applied.
    FD6Joint();
    ~FD6Joint() override;

    // Binds the entities (bones stay as they are) with the anchor, axes,
    // normals and force limits; the flags are ORed into the old ones. False,
    // with nothing changed, when both entities are given and lie in different levels.
    virtual bool Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis1,
                      const FVector3& axis2, const FVector3& normal1, const FVector3& normal2, float maxForce,
                      float maxTorque, unsigned int flags);
    // Init with the unit x axes and unit y normals; then collide connected.
    virtual bool InitFixed(FEntity* entity1, FEntity* entity2, const FVector3& anchor, float maxForce,
                           float maxTorque, unsigned int flags);
    // Init with the axis and the normal on both sides; motion modes 1 and 2 free.
    virtual bool InitSpherical(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                               const FVector3& normal, float maxForce, float maxTorque, unsigned int flags);
    // As InitSpherical with motion mode 1 free only.
    virtual bool InitRevolute(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                              const FVector3& normal, float maxForce, float maxTorque, unsigned int flags);
    // As InitSpherical with motion mode 4 free only.
    virtual bool InitCylindrical(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                                 const FVector3& normal, float maxForce, float maxTorque, unsigned int flags);
    virtual void Exit();

    // Motion mode 1 to 6.
    int32_t GetMotionMode(int mode) const { return MotionModes[mode - 1]; }

    uint32_t Flags;
    uint32_t Changed;
    FVector3 Anchor;
    FVector3 Axis1;
    FVector3 Axis2;
    FVector3 Normal1;
    FVector3 Normal2;
    float MaxForce;
    float MaxTorque;
    int32_t MotionModes[MOTION_MODES];  // mode n at index n - 1

private:
    // Sets motion mode 1 to 6, marks it changed and renews the resource identifier.
    void SetMotionMode(int mode, int32_t value, uint32_t changedBit);
};
