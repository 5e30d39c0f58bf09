/*
 * Moves particles past a threshold to another cluster, or removes them, and guards where they may
 * go. A destination arriving through the setter, the property system or an archive gets a lenient
 * check, because the operator may not sit in a system yet; the strict check follows when a pass
 * asks for the destination. The operator owns one counted reference to it, which must be released
 * wherever the pointer is replaced or dropped.
 */
#include "engine/particles/testoperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/textdevice.h"

// Only derived operators are made: the class keeps the plain object's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FTestOperator, FParticleOperator, FObject)

FTestOperator::FTestOperator() : DestinationCluster(nullptr) {}

FTestOperator::~FTestOperator() { FtSafeRelease(DestinationCluster); }

void FTestOperator::StaticInitClass() {
    new (ms_pClass, FName("DestinationCluster"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTestOperator, DestinationCluster), FName("Destination"),
                        FParticleCluster::StaticGetClass(), 0);
}

namespace testoperator {

// The cluster the operator sits in, or null.
const FParticleCluster* OwnCluster(const FObject* op) {
    // An operator not yet placed in a cluster yields null, which the lenient check lets through.
    const FObject* outer = op->GetOuter();
    return outer && outer->IsKindOf(FParticleCluster::StaticGetClass()) ? static_cast<const FParticleCluster*>(outer)
                                                                        : nullptr;
}

// Why the destination cannot receive particles from cluster, or null when it
// can. Unless strict, a cluster of no known system passes (an operator or a
// copy not yet placed in its system).
const wchar_t* Refusal(const FParticleCluster* destination, const FParticleCluster* cluster, bool strict) {
    // Tested before the systems are compared, since a cluster would always match its own system
    // and pass.
    if (destination == cluster) return L"is the operator's own cluster";
    const FParticleSystem* system = cluster ? cluster->GetParticleSystem() : nullptr;
    if (!system) return strict ? L"cannot be used: the operator's cluster belongs to no particle system" : nullptr;
    // The system is known to be non-null here, so a destination without a system fails this
    // comparison as well.
    if (destination->GetParticleSystem() != system) return L"belongs to another particle system or to none";
    return nullptr;
}

}  // namespace testoperator

bool FTestOperator::DropDestination(const FParticleCluster* cluster, bool strict) {
    if (!DestinationCluster) return false;
    const wchar_t* reason = testoperator::Refusal(DestinationCluster, cluster, strict);
    if (!reason) return false;
    // Logged before the release, because the message reads the destination's name and the release
    // may free it.
    FtLogf(FTextDevice::FORMAT_WARNING, L"%hs %hs: the destination cluster %hs %ls; it is dropped\n",
           static_cast<const char*>(GetClass()->GetName()), static_cast<const char*>(GetName()),
           static_cast<const char*>(DestinationCluster->GetName()), reason);
    FtSafeRelease(DestinationCluster);
    return true;
}

bool FTestOperator::SetDestinationCluster(FParticleCluster* destination) {
    // The new reference is taken before the old one is released: when the same cluster is set
    // again, releasing first could destroy it.
    if (destination) destination->AddRef();
    FtSafeRelease(DestinationCluster);
    DestinationCluster = destination;
    // Setting null counts as success, since there is nothing to drop.
    return !DropDestination(testoperator::OwnCluster(this), false);
}

void FTestOperator::PropertyChanged(FProperty* property) {
    FParticleOperator::PropertyChanged(property);
    if (property && property->GetName() == FName("DestinationCluster")) {
        DropDestination(testoperator::OwnCluster(this), false);
    }
}

FParticleCluster* FTestOperator::Destination(FParticleCluster* cluster) {
    DropDestination(cluster, true);
    return DestinationCluster;
}

void FTestOperator::TestPass(FParticleCluster* cluster, int buffer, float FParticle::*field, float value,
                             float variation) {
    if (!cluster) return;
    // Resolved once before the loop, so a refused destination is reported once per pass and its
    // particles are then simply removed.
    FParticleCluster* destination = Destination(cluster);
    int32_t i = 0;
    // The live count is read again each round because removals shrink it. After slot 1 of three is
    // removed, i stays at 1, so a particle moved into that slot is not skipped.
    while (i < cluster->GetParticleCount(buffer)) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // With value 5 and variation 2, a draw of 0.25 gives a threshold of 4 and a draw of 0.75
        // gives 6.
        const float threshold = value + variation * (2.0f * FtFRand() - 1.0f);
        // Written as a negated comparison so that a NaN field or threshold keeps the particle.
        if (!(particle->*field > threshold)) {
            i++;
            continue;
        }
        // The copy must come before the removal, since the template pointer refers to the slot
        // about to be freed. The particle leaves this cluster whatever the destination does with
        // it.
        if (destination) destination->SpawnParticle(particle->Emitter, particle, buffer);
        cluster->DestroyParticle(i, buffer);
    }
}

void FTestOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        FObject* object = archive.ReadObject();
        if (archive.IsFailed()) {
            // A failed read may still hand back an object, whose reference has to be given up
            // here.
            if (object) object->Release();
            return;
        }
        if (object && !object->IsKindOf(FParticleCluster::StaticGetClass())) {
            object->Release();
            archive.Fail(L"FTestOperator: the destination reference is not a cluster");
            return;
        }
        // The old destination is let go only after the new object has been read and its type
        // confirmed, so a failed load keeps it.
        FtSafeRelease(DestinationCluster);
        DestinationCluster = static_cast<FParticleCluster*>(object);  // takes over the read reference
        DropDestination(testoperator::OwnCluster(this), false);
    } else if (archive.IsStoring()) {
        archive.WriteObject(DestinationCluster);
    }
}
