// A playing effect: its particle clusters, drawn by the renderers one cluster
// at a time. The cluster list may hold null entries. Emitters, playing and
// the loading of systems come with the particle module.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FParticleCluster;

class FParticleSystem : public FObject {
    FDECLARE_CLASS(FParticleSystem, FObject)

public:
    FParticleSystem();
    // Releases every cluster.
    ~FParticleSystem() override;

    int32_t GetClusterCount() const { return Clusters.GetCount(); }
    // Cluster i, or null when i is out of range or the entry is empty.
    FParticleCluster* GetCluster(int32_t i) const;
    // Appends a cluster (counted; null is kept as an empty entry).
    void AddCluster(FParticleCluster* cluster);

protected:
    FTArray<FParticleCluster*> Clusters;
};
