/*
 * Hands newly spawned particles to a physics device and holds the settings that go with them.
 * Spawned aims a starting velocity and passes the particle, together with this operator, to the
 * device; with no device set it does nothing. StaticInitClass exposes the settings as class
 * properties, and Serialize stores the same settings as a fixed sequence of values. A new setting
 * therefore needs a default in the constructor, a property and a place in both branches of
 * Serialize.
 */
#include "engine/particles/physicsoperator.h"

#include <cfloat>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/velocityoperator.h"
#include "engine/physics/physicsdevice.h"

FIMPLEMENT_CLASS(FPhysicsOperator, FParticleOperator)

FPhysicsOperator::FPhysicsOperator()
    : m_pPhysicsDevice(nullptr),
      Velocity(1.0f),
      VelocityVariation(0.0f),
      Direction(FVelocityOperator::DIRECTION_Y),
      DirectionVariation(0.0f),
      Reverse(0),
      Value(1.0f),
      Variation(0.0f),
      Density(1.0f),
      Stiffness(0.1f),
      Viscosity(0.1f),
      Damping(0.1f),
      StaticCollisionRestitution(0.1f),
      StaticCollisionAdhesion(0.1f),
      StaticCollisionAttraction(0.0f),
      DynamicCollisionRestitution(0.1f),
      DynamicCollisionAdhesion(0.1f),
      DynamicCollisionAttraction(0.0f),
      CollisionResponseCoefficient(0.1f),
      Flags(Flag::Hardware) {}

FPhysicsOperator::~FPhysicsOperator() {}

// Each property finds its member by byte offset, so the member's type has to suit the property
// class used for it.
void FPhysicsOperator::StaticInitClass() {
    const FName velocity("Velocity");
    const FName direction("Direction");
    const FName destroy("Destroy");
    const FName physics("Physics");
    new (ms_pClass, FName("Velocity"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FPhysicsOperator, Velocity), velocity, 0u);
    new (ms_pClass, FName("VelocityVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FPhysicsOperator, VelocityVariation), velocity, 0u);
    // The values are FVelocityOperator's own constants because Spawned passes Direction straight
    // to its StaticAim.
    const EnumValue directions[] = {{"Keep", FVelocityOperator::DIRECTION_KEEP},
                                    {"X", FVelocityOperator::DIRECTION_X},
                                    {"Y", FVelocityOperator::DIRECTION_Y},
                                    {"Z", FVelocityOperator::DIRECTION_Z},
                                    {"Random", FVelocityOperator::DIRECTION_RANDOM},
                                    {"RandomXY", FVelocityOperator::DIRECTION_RANDOM_XY},
                                    {"RandomXZ", FVelocityOperator::DIRECTION_RANDOM_XZ},
                                    {"RandomYZ", FVelocityOperator::DIRECTION_RANDOM_YZ}};
    StaticAddEnum(ms_pClass, "Direction", FPROPERTY_OFFSET(FPhysicsOperator, Direction), direction, directions);
    new (ms_pClass, FName("DirectionVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FPhysicsOperator, DirectionVariation), direction, 0u);
    // The mask covers all 32 bits because Reverse is a whole variable, not a bit within Flags.
    new (ms_pClass, FName("Reverse"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FPhysicsOperator, Reverse), direction, 0, 0xFFFFFFFFu);
    // Bounded properties: (name, member, category, maximum), minimum 0, step 0.01.
    const struct {
        const char* Name;
        uint32_t Offset;
        const FName* Category;
        // The maximum is given to the property only. Serialize does not clamp to it; its own check
        // is for finite values.
        float Maximum;
    } bounded[] = {
        {"Value", FPROPERTY_OFFSET(FPhysicsOperator, Value), &destroy, FLT_MAX},
        {"Variation", FPROPERTY_OFFSET(FPhysicsOperator, Variation), &destroy, FLT_MAX},
        {"Density", FPROPERTY_OFFSET(FPhysicsOperator, Density), &physics, FLT_MAX},
        {"Stiffness", FPROPERTY_OFFSET(FPhysicsOperator, Stiffness), &physics, FLT_MAX},
        {"Viscosity", FPROPERTY_OFFSET(FPhysicsOperator, Viscosity), &physics, FLT_MAX},
        {"Damping", FPROPERTY_OFFSET(FPhysicsOperator, Damping), &physics, 1.0f},
        {"StaticCollisionRestitution", FPROPERTY_OFFSET(FPhysicsOperator, StaticCollisionRestitution), &physics, 1.0f},
        {"StaticCollisionAdhesion", FPROPERTY_OFFSET(FPhysicsOperator, StaticCollisionAdhesion), &physics, FLT_MAX},
        {"StaticCollisionAttraction", FPROPERTY_OFFSET(FPhysicsOperator, StaticCollisionAttraction), &physics, 1.0f},
        {"DynamicCollisionRestitution", FPROPERTY_OFFSET(FPhysicsOperator, DynamicCollisionRestitution), &physics,
         1.0f},
        {"DynamicCollisionAdhesion", FPROPERTY_OFFSET(FPhysicsOperator, DynamicCollisionAdhesion), &physics, FLT_MAX},
        {"DynamicCollisionAttraction", FPROPERTY_OFFSET(FPhysicsOperator, DynamicCollisionAttraction), &physics, 1.0f},
        {"CollisionResponseCoefficient", FPROPERTY_OFFSET(FPhysicsOperator, CollisionResponseCoefficient), &physics,
         1.0f},
    };
    // Category points at the FName locals above, so the table is usable only inside this function.
    for (const auto& property : bounded) {
        new (ms_pClass, FName(property.Name), FName::NONE, 0)
            FFloatProperty(property.Offset, *property.Category, 0.0f, property.Maximum, 0.01f);
    }
    // DisableGravity and Hardware share the Flags member, and the mask gives each property its own
    // bit.
    new (ms_pClass, FName("DisableGravity"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FPhysicsOperator, Flags), physics, 0, Flag::DisableGravity);
    new (ms_pClass, FName("Hardware"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FPhysicsOperator, Flags), physics, 0, Flag::Hardware);
}

void FPhysicsOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    if (!m_pPhysicsDevice) return;
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle) return;
    FVector3 v = particle->Velocity;
    // Works on a local copy; the particle keeps its old velocity until the result has been
    // reversed and transformed.
    FVelocityOperator::StaticAim(v, Velocity, VelocityVariation, Direction, DirectionVariation);
    if (Reverse) v = -v;
    const float age = particle->Age;
    // Age is borrowed to carry the Destroy setting, Value plus a random amount from Variation, to
    // the device during AddParticle. The real age saved above is put back straight after the call;
    // otherwise the particle would go on with this number as its age.
    particle->Age = Value + FtFRand(Variation);
    // A cluster without a system keeps the velocity as aimed, with no emitter transform applied.
    if (const FParticleSystem* system = cluster->GetParticleSystem()) {
        FtVec3TransformNormal(&v, &v, &system->GetEmitterTransform());
    }
    // Must come before AddParticle, so that the device finds the final velocity on the particle.
    particle->Velocity = v;
    m_pPhysicsDevice->AddParticle(this, particle);
    particle->Age = age;
}

// No work per frame: once Spawned has handed a particle over, this operator does not touch it
// again.
void FPhysicsOperator::Tick(FParticleCluster*, float, int) {}

void FPhysicsOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    // The order of this table is the stored order of the floats, so entries must not be moved.
    // Direction and Reverse are integers and are handled by name: Direction comes between entries
    // 1 and 2, Reverse between 2 and 3.
    float* floats[] = {&Velocity,
                       &VelocityVariation,
                       &DirectionVariation,
                       &Value,
                       &Variation,
                       &Density,
                       &Stiffness,
                       &Viscosity,
                       &Damping,
                       &StaticCollisionRestitution,
                       &StaticCollisionAdhesion,
                       &StaticCollisionAttraction,
                       &DynamicCollisionRestitution,
                       &DynamicCollisionAdhesion,
                       &DynamicCollisionAttraction,
                       &CollisionResponseCoefficient};
    const int kFloats = sizeof floats / sizeof floats[0];
    if (archive.IsLoading()) {
        float read[kFloats] = {};
        int32_t direction = 0, reverse = 0;
        uint32_t flags = 0;
        // These five values break the run of floats; entries 3 to 15 then follow in table order
        // and Flags comes last. That makes 16 floats and 3 integers, 19 values in all.
        archive >> read[0] >> read[1] >> direction >> read[2] >> reverse;
        for (int i = 3; i < kFloats; i++) archive >> read[i];
        archive >> flags;
        // Everything was read into locals, so when the check refuses the floats, this class's
        // members keep their earlier values. The base class part has already been read by then.
        if (!CheckFinite(archive, read, kFloats, L"FPhysicsOperator setting")) return;
        for (int i = 0; i < kFloats; i++) *floats[i] = read[i];
        Direction = direction;
        Reverse = reverse;
        Flags = flags;
    } else if (archive.IsStoring()) {
        archive << Velocity << VelocityVariation << Direction << DirectionVariation << Reverse;
        // Starts at 3 because the line above has written entries 0 to 2; both loops must change
        // together if a float is added before Value.
        for (int i = 3; i < kFloats; i++) archive << *floats[i];
        archive << Flags;
    }
}
