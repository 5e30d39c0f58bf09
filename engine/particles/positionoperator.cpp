/*
 * Places a newly spawned particle on its emitter. Spawned takes a point either straight from
 * Sample or from a set that BuildCache fills through the same Sample on first need, then applies
 * the system's emitter transform. The set belongs to the operator, not to an emitter or cluster,
 * and stays until a load or the destructor frees it. Changing the mode or the count in between
 * leaves an existing set as it is.
 */
#include "engine/particles/positionoperator.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/property.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FPositionOperator, FParticleOperator)

FPositionOperator::FPositionOperator()
    : Flags(0),
      Position(POSITION_PIVOT),
      DefinitePositionCount(10),
      DefinitePositionCache(nullptr),
      Reserved(1.0f),
      m_CachedCount(0),
      m_AcceptedCount(10),
      m_bWarnedNoCache(false) {}

FPositionOperator::~FPositionOperator() {
    if (DefinitePositionCache) FtFree(DefinitePositionCache);
    DefinitePositionCache = nullptr;
}

void FPositionOperator::StaticInitClass() {
    const FName category("Position");
    new (ms_pClass, FName("NoEmitterTransform"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FPositionOperator, Flags), category, 0, Flag::NoEmitterTransform);
    const EnumValue positions[] = {{"Pivot", POSITION_PIVOT},
                                   {"Vertices", POSITION_VERTICES},
                                   {"Edges", POSITION_EDGES},
                                   {"Surface", POSITION_SURFACE},
                                   {"Volume", POSITION_VOLUME}};
    StaticAddEnum(ms_pClass, "Position", FPROPERTY_OFFSET(FPositionOperator, Position), category, positions);
    new (ms_pClass, FName("DefinitePositionCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FPositionOperator, DefinitePositionCount), category, 0u);
}

// Each accepted count is also copied to m_AcceptedCount, which gives PropertyChanged a value to go
// back to.
bool FPositionOperator::SetDefinitePositionCount(int32_t count) {
    if (count < 1 || count > MAX_DEFINITE_POSITIONS) return false;
    DefinitePositionCount = count;
    m_AcceptedCount = count;
    return true;
}

void FPositionOperator::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    if (!property || property->GetName() != FName("DefinitePositionCount")) return;
    // The field already holds the edited value here, so it is checked against the limits in place
    // while m_AcceptedCount still has the previous one. With 10 accepted and 0 entered, the check
    // fails, the warning names 0 and 10, and the field returns to 10.
    if (SetDefinitePositionCount(DefinitePositionCount)) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"FPositionOperator %hs: DefinitePositionCount %d is outside 1..%d; kept %d\n",
           static_cast<const char*>(GetName()), DefinitePositionCount, MAX_DEFINITE_POSITIONS, m_AcceptedCount);
    // Restored only after the warning, which prints the refused value from this field.
    DefinitePositionCount = m_AcceptedCount;
}

FVector3 FPositionOperator::Sample(const FParticleEmitter* emitter) const {
    switch (Position) {
        case POSITION_PIVOT: return emitter->GetPosition();
        case POSITION_VERTICES: return emitter->GetShapeVertexPosition();
        case POSITION_EDGES: return emitter->GetShapeEdgePosition();
        case POSITION_SURFACE: return emitter->GetShapeSurfacePosition();
        case POSITION_VOLUME: return emitter->GetShapeVolumePosition();
        // Position is set and loaded without a range check, so an unknown mode has to end
        // somewhere harmless to the caller.
        default: return FVector3(0.0f, 0.0f, 0.0f);
    }
}

bool FPositionOperator::BuildCache(const FParticleEmitter* emitter) {
    // A stored count below 1 (or past the limit) gives no set: direct sampling.
    const int32_t count = DefinitePositionCount;
    if (count < 1 || count > MAX_DEFINITE_POSITIONS) return false;
    void* block = FtMalloc(static_cast<unsigned long>(count) * sizeof(FVector3), L"FPositionOperator",
                           FMEM_HEAP_DEFAULT, alignof(FVector3));
    if (!block) {
        if (!m_bWarnedNoCache)
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"FPositionOperator %hs: no memory for %d definite positions; sampling each particle\n",
                   static_cast<const char*>(GetName()), count);
        // While the cache is null, later spawns in this mode try the allocation again; the flag
        // limits the warning to one per operator, not the attempts.
        m_bWarnedNoCache = true;
        return false;
    }
    DefinitePositionCache = static_cast<FVector3*>(block);
    // The points are kept as the emitter gives them, before the system transform, so Spawned can
    // apply the transform that holds at each later spawn.
    for (int32_t i = 0; i < count; i++) DefinitePositionCache[i] = Sample(emitter);
    m_CachedCount = count;
    return true;
}

void FPositionOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle || !particle->Emitter) return;
    const FParticleEmitter* emitter = particle->Emitter;
    // BuildCache runs only when the mode is on and no set exists yet. If it fails, the particle is
    // sampled directly, so a spawn still gets a position.
    if ((Flags & Flag::DefinitePositions) && (DefinitePositionCache || BuildCache(emitter))) {
        // The set keeps the size it was built with, whatever the count says now.
        const uint32_t k = static_cast<uint32_t>(FtRand()) % static_cast<uint32_t>(m_CachedCount);
        // The index lies in 0..m_CachedCount - 1: a draw of 23 over 10 points picks point 3. The
        // divisor is not zero, because BuildCache refuses counts below 1 and sets the count
        // together with the cache.
        particle->Position = DefinitePositionCache[k];
    } else {
        particle->Position = Sample(emitter);
    }
    if (!(Flags & Flag::NoEmitterTransform)) {
        if (const FParticleSystem* system = cluster->GetParticleSystem()) {
            FtVec3TransformCoord(&particle->Position, &particle->Position, &system->GetEmitterTransform());
        }
    }
}

void FPositionOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        int32_t position = 0, count = 0;
        float reserved = 0.0f;
        // Read into locals first, so a short archive or an excessive count leaves this class's
        // fields and its set untouched.
        archive >> flags >> position >> count >> reserved;
        if (archive.IsFailed()) return;
        if (count > MAX_DEFINITE_POSITIONS) {
            archive.Fail(L"FPositionOperator: DefinitePositionCount above 65536");
            return;
        }
        Flags = flags;
        Position = position;
        DefinitePositionCount = count;
        // A stored count below 1 stays in the field and leads to direct sampling, but it does not
        // become the value PropertyChanged falls back to.
        if (count >= 1) m_AcceptedCount = count;
        Reserved = reserved;
        // A loaded operator starts without a set: the next spawn samples it anew.
        if (DefinitePositionCache) FtFree(DefinitePositionCache);
        DefinitePositionCache = nullptr;
        m_CachedCount = 0;
    } else if (archive.IsStoring()) {
        archive << Flags << Position << DefinitePositionCount << Reserved;
    }
}
