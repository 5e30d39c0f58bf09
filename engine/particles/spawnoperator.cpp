/*
 * Turns a spawn rate into whole particles through a running balance. A tick first checks that the
 * buffer has room and that some enabled emitter feeds it, then adds what the elapsed time owes,
 * rounds the balance up and asks the cluster for that many. Whatever was spawned too early stays
 * behind as a negative balance, so the average rate holds over many ticks. The emitter mode only
 * decides how the request is shared out. Registration exposes the settings to the property system,
 * and serialization stores the settings but restarts the balance and the turn order.
 */
#include "engine/particles/spawnoperator.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FSpawnOperator, FParticleOperator)

namespace spawnoperator {

struct EnumValue {
    const char* Name;
    int32_t Value;
};

// N is deduced from the table, so a new row needs no count to keep in step. The property is placed
// in the owner class by the placement form of new.
template <int N>
void AddEnum(FClass* owner, const char* name, uint32_t offset, const FName& category, const EnumValue (&values)[N]) {
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (const EnumValue& value : values) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(value.Name);
        enumerator.Value = value.Value;
        enumerators.PushBack(enumerator);
    }
    new (owner, FName(name), FName::NONE, 0) FEnumProperty(offset, category, enumerators, 0);
}

}  // namespace spawnoperator

FSpawnOperator::FSpawnOperator()
    : SpawnFlags(0),
      EmitterMode(EMITTER_RANDOM),
      Rate(RATE_PER_SECOND),
      Trigger(0),
      Count(100.0f),
      OrderIndex(0),
      Accumulator(0.0f),
      m_bWarnedOwed(false) {}

FSpawnOperator::~FSpawnOperator() {}

void FSpawnOperator::StaticInitClass() {
    const FName category("Spawn");
    // The property covers a single bit of SpawnFlags, selected by the mask in its last argument;
    // other bits need properties of their own.
    new (ms_pClass, FName("SubTickSampling"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FSpawnOperator, SpawnFlags), category, 0, Flag::SubTickSampling);
    const spawnoperator::EnumValue emitters[] = {
        {"Random", EMITTER_RANDOM}, {"Order", EMITTER_ORDER}, {"All", EMITTER_ALL}, {"All Reset", EMITTER_ALL_RESET}};
    spawnoperator::AddEnum(ms_pClass, "Emitter", FPROPERTY_OFFSET(FSpawnOperator, EmitterMode), category, emitters);
    const spawnoperator::EnumValue rates[] = {{"Once", RATE_ONCE}, {"PerSecond", RATE_PER_SECOND}};
    spawnoperator::AddEnum(ms_pClass, "Rate", FPROPERTY_OFFSET(FSpawnOperator, Rate), category, rates);
    new (ms_pClass, FName("Count"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FSpawnOperator, Count), category, 0.0f, 3.4028235e38f, 0.01f);
}

void FSpawnOperator::Tick(FParticleCluster* cluster, float dt, int buffer) {
    if (!cluster) return;
    // A full buffer returns before the balance is touched, so time spent full adds no debt that
    // would burst out later.
    if (cluster->GetParticleCount(buffer) >= cluster->GetMaxParticleCount()) return;
    bool eligible = false;
    for (int i = 0; i < cluster->GetEmitterCount() && !eligible; i++) {
        FParticleEmitter* emitter = cluster->GetEmitter(i);
        eligible = emitter && emitter->IsEnabled() && emitter->Feeds(buffer);
    }
    if (!eligible) {
        // No backlog builds up while no emitter can spawn.
        Accumulator = 0.0f;
        return;
    }
    const float percentage = FParticleSystem::StaticGetParticlePercentage();
    if (Rate == RATE_ONCE) {
        // The trigger is only read here, so the burst repeats at each tick until the owner sets it
        // back to 0.
        if (Trigger == 0) return;
        // Assigned, not added: the remainder of an earlier tick plays no part in a burst.
        Accumulator = Count * percentage;
    } else if (Rate == RATE_PER_SECOND) {
        // With Count 100, dt 0.016 and a percentage of 1, each tick adds 1.6. The first asks for 2
        // and leaves -0.4, the second reaches 1.2, asks for 2 and leaves -0.8, the third reaches
        // 0.8 and asks for 1.
        Accumulator += Count * dt * percentage;
    } else {
        return;  // an unknown rate spawns nothing
    }
    // An infinite or NaN balance would survive every later addition and subtraction, so it is
    // cleared here; the flag keeps the log to one line per operator.
    if (!std::isfinite(Accumulator)) {
        if (!m_bWarnedOwed)
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"FSpawnOperator %hs: the particles owed are not a number; reset to 0\n",
                   static_cast<const char*>(GetName()));
        m_bWarnedOwed = true;
        Accumulator = 0.0f;
        return;
    }
    if (!(Accumulator > 0.0f)) return;
    // Owed particles beyond the 32-bit range could never be stored anyway.
    const double owed = std::ceil(static_cast<double>(Accumulator));
    // The limit is tested as a double, which holds 2147483647 exactly; converting a larger value
    // to int32_t would be undefined.
    const int32_t n = owed >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(owed);
    const int subTick = (SpawnFlags & Flag::SubTickSampling) ? 1 : 0;
    switch (EmitterMode) {
        case EMITTER_RANDOM: cluster->SpawnParticles(-1, n, subTick, dt, buffer); break;
        case EMITTER_ORDER: {
            const int emitters = cluster->GetEmitterCount();
            // The emitter list may have shrunk since the last tick, so the index is brought back
            // into range before use. With three emitters the turns run 0, 1, 2, 0.
            if (OrderIndex < 0 || OrderIndex >= emitters) OrderIndex = 0;
            cluster->SpawnParticles(OrderIndex, n, subTick, dt, buffer);
            OrderIndex++;
            if (OrderIndex >= cluster->GetEmitterCount()) OrderIndex = 0;
            break;
        }
        case EMITTER_ALL: cluster->SpawnParticles(n, subTick, dt, buffer); break;
        case EMITTER_ALL_RESET:
            // Each emitter is asked for the full n, so 2 owed particles and three emitters make a
            // request for 6.
            for (int j = 0; j < cluster->GetEmitterCount(); j++) cluster->SpawnParticles(j, n, subTick, dt, buffer);
            break;
        default: break;  // an unknown mode spawns nothing
    }
    Accumulator -= static_cast<float>(n);
    // Dropping the negative remainder makes each tick round up on its own: 1.6 owed per tick asks
    // for 2 every time.
    if (EmitterMode == EMITTER_ALL_RESET && Accumulator < 0.0f) Accumulator = 0.0f;
}

void FSpawnOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        int32_t emitter = 0, rate = 0;
        int64_t trigger = 0;
        float count = 0.0f;
        // Read into locals first, so a failed read leaves the operator's own settings as they
        // were. The order must match the store branch below.
        archive >> flags >> emitter >> rate >> trigger >> count;
        if (archive.IsFailed()) return;
        SpawnFlags = flags;
        EmitterMode = emitter;
        Rate = rate;
        Trigger = trigger;
        Count = count;
        OrderIndex = 0;
        Accumulator = 0.0f;
    } else if (archive.IsStoring()) {
        archive << SpawnFlags << EmitterMode << Rate << Trigger << Count;
    }
}
