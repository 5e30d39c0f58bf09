/*
 * Turns the operator's settings into particle velocities at two moments. At spawn, StaticAim draws
 * a speed and direction, and the result is reversed, rotated by the emitter and then by the system
 * before it is written back to the particle. At a tick, the age and distance modes let Mutate
 * change the operator's own Velocity and rescale the particle to it, one particle after the other.
 * Both paths read the same members, which Serialize stores in a fixed order.
 */
#include "engine/particles/velocityoperator.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/math/vector2.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"

FIMPLEMENT_CLASS(FVelocityOperator, FParticleOperator)

namespace velocityoperator {

const float kFullTurn = 6.2831855f;

// An exact test without tolerance: a very short vector still counts as having a direction.
bool IsZero(const FVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// v turned by angle about axis (normalised here); a zero axis turns nothing.
FVector3 Turned(const FVector3& v, const FVector3& axis, float angle) {
    FVector3 unit;
    FtVec3Normalize(&unit, &axis);
    // A zero axis is expected to stay zero when normalised, so it is caught here before a rotation
    // is built from it.
    if (IsZero(unit)) return v;
    FMatrix4 turn;
    turn.RotationAxisAngle(unit, angle);
    FVector3 out;
    FtVec3TransformNormal(&out, &v, &turn);
    return out;
}

}  // namespace velocityoperator

FVelocityOperator::FVelocityOperator()
    : Velocity(1.0f),
      VelocityVariation(0.0f),
      Direction(DIRECTION_Y),
      DirectionVariation(0.0f),
      Reverse(0),
      Animation(ANIMATION_ONCE),
      Flags(0) {}

FVelocityOperator::~FVelocityOperator() {}

void FVelocityOperator::StaticInitClass() {
    const FName velocity("Velocity");
    const FName direction("Direction");
    new (ms_pClass, FName("NoEmitterTransform"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FVelocityOperator, Flags), velocity, 0, Flag::NoEmitterTransform);
    new (ms_pClass, FName("Velocity"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FVelocityOperator, Velocity), velocity, 0u);
    new (ms_pClass, FName("VelocityVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FVelocityOperator, VelocityVariation), velocity, 0u);
    // The names stand for the enum's numbers, and Serialize stores those numbers, so renumbering a
    // mode would change what stored operators mean.
    const EnumValue directions[] = {{"Keep", DIRECTION_KEEP},
                                    {"X", DIRECTION_X},
                                    {"Y", DIRECTION_Y},
                                    {"Z", DIRECTION_Z},
                                    {"Random", DIRECTION_RANDOM},
                                    {"RandomXY", DIRECTION_RANDOM_XY},
                                    {"RandomXZ", DIRECTION_RANDOM_XZ},
                                    {"RandomYZ", DIRECTION_RANDOM_YZ}};
    StaticAddEnum(ms_pClass, "Direction", FPROPERTY_OFFSET(FVelocityOperator, Direction), direction, directions);
    new (ms_pClass, FName("DirectionVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FVelocityOperator, DirectionVariation), direction, 0u);
    // Reverse has a whole integer to itself, so its mask covers all the bits, while
    // NoEmitterTransform picks out a single bit of Flags.
    new (ms_pClass, FName("Reverse"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FVelocityOperator, Reverse), direction, 0, 0xFFFFFFFFu);
    const EnumValue animations[] = {{"Once", ANIMATION_ONCE},
                                    {"ByAge", ANIMATION_BY_AGE},
                                    {"ByDistance", ANIMATION_BY_DISTANCE},
                                    {"ByTime", ANIMATION_BY_TIME}};
    StaticAddEnum(ms_pClass, "Animation", FPROPERTY_OFFSET(FVelocityOperator, Animation), velocity, animations);
}

void FVelocityOperator::StaticAim(FVector3& v, float velocity, float velocityVariation, int32_t direction, float tilt) {
    // Drawn before the mode is looked at, so a mode that does not use the speed still consumes the
    // draw.
    const float speed = velocity + FtFRand(velocityVariation);
    switch (direction) {
        case DIRECTION_KEEP: {
            FVector3 unit;
            FtVec3Normalize(&unit, &v);  // a particle at rest stays at rest
            // A velocity of (3, 0, 4) with a speed of 10 becomes (6, 0, 8).
            v = unit * speed;
            break;
        }
        case DIRECTION_X: v = FVector3(speed, 0.0f, 0.0f); break;
        case DIRECTION_Y: v = FVector3(0.0f, speed, 0.0f); break;
        case DIRECTION_Z: v = FVector3(0.0f, 0.0f, speed); break;
        case DIRECTION_RANDOM: v = FVector3::StaticRand(speed); break;
        case DIRECTION_RANDOM_XY: {
            const FVector2 r = FVector2::StaticRand(speed);
            v = FVector3(r.x, r.y, 0.0f);
            break;
        }
        case DIRECTION_RANDOM_XZ: {
            const FVector2 r = FVector2::StaticRand(speed);
            v = FVector3(r.x, 0.0f, r.y);
            break;
        }
        case DIRECTION_RANDOM_YZ: {
            const FVector2 r = FVector2::StaticRand(speed);
            v = FVector3(0.0f, r.x, r.y);
            break;
        }
        default: break;  // an unknown mode keeps the velocity
    }
    // A tilt of zero skips both draws below, so it uses up fewer random numbers than any other
    // tilt.
    if (tilt == 0.0f) return;
    const float turn = FtFRand() * velocityoperator::kFullTurn;
    const float angle = FtFRand(tilt);
    // A vector without direction has nothing to tilt (the draws are made all the same).
    if (velocityoperator::IsZero(v)) return;
    // The cross product below needs a second vector that is not parallel to v. The y axis serves
    // unless v lies along y itself, where the x axis takes over.
    const FVector3 reference = (v.x == 0.0f && v.z == 0.0f) ? FVector3(1.0f, 0.0f, 0.0f) : FVector3(0.0f, 1.0f, 0.0f);
    // Rolling the perpendicular about v by a random part of a full turn chooses the side towards
    // which v will lean.
    const FVector3 perp = velocityoperator::Turned(v ^ reference, v, turn);
    // The axis is at right angles to both v and perp, so v tips by the drawn angle in the plane of
    // those two and keeps its length.
    v = velocityoperator::Turned(v, v ^ perp, angle);
}

void FVelocityOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle) return;
    FVector3 v = particle->Velocity;
    StaticAim(v, Velocity, VelocityVariation, Direction, DirectionVariation);
    if (Reverse) v = -v;
    // A particle without an emitter has no emitter rotation to apply.
    if (const FParticleEmitter* emitter = particle->GetEmitter()) {
        FMatrix4 rotation;
        // The emitter's own rotation comes first and the system's transform second; swapping them
        // would give another direction whenever the two do not commute.
        rotation.RotationQuaternion(emitter->GetRotation());
        FtVec3TransformNormal(&v, &v, &rotation);
    }
    if (!(Flags & Flag::NoEmitterTransform)) {
        if (const FParticleSystem* system = cluster->GetParticleSystem()) {
            // Transformed as a normal, so a translation in the matrix does not add to the
            // velocity.
            FtVec3TransformNormal(&v, &v, &system->GetEmitterTransform());
        }
    }
    particle->Velocity = v;
}

void FVelocityOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    // Once and ByTime leave here, as does an unknown animation number.
    if (!cluster || (Animation != ANIMATION_BY_AGE && Animation != ANIMATION_BY_DISTANCE)) return;
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // Has to run for each particle before Velocity is read below, since it evaluates the
        // operator at this particle's own age or distance.
        Mutate(Animation == ANIMATION_BY_AGE ? particle->Age : particle->Distance);
        FVector3 unit;
        FtVec3Normalize(&unit, &particle->Velocity);  // a resting particle stays at rest
        // Only the length is replaced: (0, 3, 4) with a Velocity of 10 becomes (0, 6, 8).
        particle->Velocity = unit * Velocity;
    }
}

void FVelocityOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Read into locals first, so that a value refused below leaves the operator's fields as
        // they were.
        float values[3] = {};  // Velocity, VelocityVariation, DirectionVariation
        int32_t direction = 0, reverse = 0, animation = 0;
        uint32_t flags = 0;
        // The order must match the storing branch; Direction lies between the floats, which is why
        // values[2] is read after it.
        archive >> values[0] >> values[1] >> direction >> values[2] >> reverse >> animation >> flags;
        if (!CheckFinite(archive, values, 3, L"FVelocityOperator speed or variation")) return;
        Velocity = values[0];
        VelocityVariation = values[1];
        // Direction and Animation are taken without a range check: StaticAim's default case and
        // the test at the top of Tick deal with unknown numbers.
        Direction = direction;
        DirectionVariation = values[2];
        Reverse = reverse;
        Animation = animation;
        Flags = flags;
    } else if (archive.IsStoring()) {
        archive << Velocity << VelocityVariation << Direction << DirectionVariation << Reverse << Animation << Flags;
    }
}
