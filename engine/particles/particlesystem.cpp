#include "engine/particles/particlesystem.h"

#include "engine/core/class.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FParticleSystem, FObject)

namespace {
const int kClusterGrow = 8;
}  // namespace

FParticleSystem::FParticleSystem() : Clusters(FMEM_HEAP_DEFAULT) { Clusters.SetGrow(kClusterGrow); }

FParticleSystem::~FParticleSystem() {
    for (int i = 0; i < Clusters.GetCount(); i++) {
        if (Clusters[i]) Clusters[i]->Release();
    }
    Clusters.Empty(0);
}

FParticleCluster* FParticleSystem::GetCluster(int32_t i) const {
    return (i >= 0 && i < Clusters.GetCount()) ? Clusters[i] : nullptr;
}

void FParticleSystem::AddCluster(FParticleCluster* cluster) {
    if (cluster) cluster->AddRef();
    Clusters.PushBack(cluster);
}
