/*
 * Computes a gravity acceleration for one particle, either along a fixed direction or towards a
 * centre, weakened by the squared distance. GetForce first lets the operator mutate itself for the
 * particle, then builds the frame its direction or centre lives in, and finally scales a direction
 * by the remaining strength. The mutated members are shared by all particles the operator handles,
 * so the results depend on that order.
 */
#include "engine/particles/gravityoperator.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"

FIMPLEMENT_CLASS(FGravityOperator, FForceOperator)

namespace gravityoperator {

// The remaining strength at squared distance d2; never below 0 (NaN counts as 0).
float Remaining(float strength, float decay, float d2) {
    // Strength 10 and decay 0.5 leave 8 at distance 2 (d2 = 4), but 0 at distance 5, where 10 -
    // 12.5 would turn the pull into a push.
    const float s = strength - decay * d2;
    return s > 0.0f ? s : 0.0f;
}

}  // namespace gravityoperator

FGravityOperator::FGravityOperator() : Type(TYPE_DIRECTIONAL), Strength(1.0f), Decay(0.0f), Animation(ANIMATION_ONCE) {}

FGravityOperator::~FGravityOperator() {}

void FGravityOperator::StaticInitClass() {
    const FName gravity("Gravity");
    const FName strength("Strength");
    const EnumValue types[] = {{"Directional", TYPE_DIRECTIONAL}, {"Spherical", TYPE_SPHERICAL}};
    StaticAddEnum(ms_pClass, "Type", FPROPERTY_OFFSET(FGravityOperator, Type), gravity, types);
    new (ms_pClass, FName("Strength"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FGravityOperator, Strength), strength, 0u);
    new (ms_pClass, FName("Decay"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FGravityOperator, Decay), gravity, 0u);
    const EnumValue animations[] = {{"Once", ANIMATION_ONCE},
                                    {"ByAge", ANIMATION_BY_AGE},
                                    {"ByDistance", ANIMATION_BY_DISTANCE},
                                    {"ByTime", ANIMATION_BY_TIME},
                                    {"ByStrength", ANIMATION_BY_STRENGTH}};
    StaticAddEnum(ms_pClass, "Animation", FPROPERTY_OFFSET(FGravityOperator, Animation), strength, animations);
}

FVector3 FGravityOperator::GetForce(FParticle* particle) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    if (!particle) return zero;
    // This runs before any member is used below, since mutation may change them. Once and ByTime
    // take the default and use the members as they stand.
    switch (Animation) {
        case ANIMATION_BY_AGE: Mutate(particle->Age); break;
        case ANIMATION_BY_DISTANCE: Mutate(particle->Distance); break;
        case ANIMATION_BY_STRENGTH: Mutate(particle->Velocity.Magnitude()); break;
        default: break;
    }
    const bool emitterFrame = UsesEmitterFrame(particle);
    if (Type == TYPE_DIRECTIONAL) {
        // The emitter's rotation first, then the operator's own.
        FMatrix4 frame;
        FtMatrixRotationQuaternion(&frame, &Rotation);
        if (emitterFrame) {
            FMatrix4 emitter;
            FtMatrixRotationQuaternion(&emitter, &particle->Emitter->GetRotation());
            // The product is written back into one of its own operands, so FtMatrixMultiply has to
            // accept an output that is also an input.
            FtMatrixMultiply(&frame, &emitter, &frame);
        }
        const FVector3 unitDown(0.0f, -1.0f, 0.0f);
        FVector3 down;
        FtVec3TransformNormal(&down, &unitDown, &frame);
        // h is the distance from the plane through Position at right angles to down, so moving
        // sideways within that plane does not change the strength. The absolute value makes both
        // sides of the plane alike.
        const float h = std::fabs((particle->Position - Position) | down);
        return down * gravityoperator::Remaining(Strength, Decay, h * h);
    }
    if (Type == TYPE_SPHERICAL) {
        // The emitter's rotation, then its position, then the system's transform.
        FMatrix4 frame;
        // Without the emitter's frame the matrix would otherwise be unset when the system's
        // transform is multiplied in or Position is transformed.
        frame.Identity();
        if (emitterFrame) {
            FMatrix4 rotation, translation;
            const FParticleEmitter* emitter = particle->Emitter;
            FtMatrixRotationQuaternion(&rotation, &emitter->GetRotation());
            const FVector3& at = emitter->GetPosition();
            FtMatrixTranslation(&translation, at.x, at.y, at.z);
            FtMatrixMultiply(&frame, &rotation, &translation);
        }
        // The outer object's class is tested before the cast. With no cluster or no system the
        // frame stays as built so far.
        const FParticleCluster* cluster = GetOuter() && GetOuter()->IsKindOf(FParticleCluster::StaticGetClass())
                                              ? static_cast<const FParticleCluster*>(GetOuter())
                                              : nullptr;
        if (const FParticleSystem* system = cluster ? cluster->GetParticleSystem() : nullptr) {
            FtMatrixMultiply(&frame, &frame, &system->GetEmitterTransform());
        }
        FVector3 centre;
        FtVec3TransformCoord(&centre, &Position, &frame);
        const FVector3 d = centre - particle->Position;
        // A particle exactly at the centre has no direction to normalise, so it gets no force.
        if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return zero;
        const float r2 = d.MagnitudeSquared();
        FVector3 n;
        FtVec3Normalize(&n, &d);
        // d runs from the particle to the centre, so a positive Strength attracts.
        return n * gravityoperator::Remaining(Strength, Decay, r2);
    }
    return zero;
}

void FGravityOperator::Serialize(FArchive& archive) {
    // A stream that fails after the spatial part leaves that part as it was too.
    const uint32_t flags = OperatorFlags;
    const int32_t space = Space;
    const FVector3 position = Position;
    const FQuaternion rotation = Rotation;
    // On loading this replaces the four spatial members, so their copies have to be taken before
    // it.
    FForceOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t type = 0, animation = 0;
        float values[2] = {};  // Strength, Decay
        archive >> type >> values[0] >> values[1] >> animation;
        // The base part has already succeeded by now, so its members are put back by hand; the
        // gravity members are still unassigned and need no restoring.
        if (!CheckFinite(archive, values, 2, L"FGravityOperator strength or decay")) {
            OperatorFlags = flags;
            Space = space;
            Position = position;
            Rotation = rotation;
            return;
        }
        // Type and Animation are taken unchecked: an unknown type gives zero force and an unknown
        // animation skips the mutation.
        Type = type;
        Strength = values[0];
        Decay = values[1];
        Animation = animation;
    } else if (archive.IsStoring()) {
        archive << Type << Strength << Decay << Animation;
    }
}
