// Builds particle effects in code for the particle suites: systems,
// clusters, emitters and operators made through their classes with the
// outers loading gives them (clusters and emitters inside the system,
// operators inside their cluster), appended through the builder operations.
// The builder holds the system it made until it is destroyed.
#pragma once

#include <initializer_list>

#include "engine/core/name.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"

class EffectBuilder {
public:
    // A playing system of that name in the storage (none by default).
    explicit EffectBuilder(const char* name = "Effect", const char* storage = nullptr);
    // Releases the builder's reference to the system.
    ~EffectBuilder();
    EffectBuilder(const EffectBuilder&) = delete;
    EffectBuilder& operator=(const EffectBuilder&) = delete;

    FParticleSystem* System() const { return m_pSystem; }
    // A cluster of the given capacity appended to the system.
    FParticleCluster* Cluster(const char* name, int32_t maxParticles = 100);
    // An emitter appended to the system and attached to the clusters given.
    FParticleEmitter* Emitter(const char* name, std::initializer_list<FParticleCluster*> clusters = {});
    // An operator of class T appended to the cluster.
    template <typename T>
    T* Operator(FParticleCluster* cluster, const char* name) {
        return static_cast<T*>(AddOperator(T::StaticGetClass(), cluster, name));
    }

private:
    FParticleOperator* AddOperator(FClass* operatorClass, FParticleCluster* cluster, const char* name);

    FParticleSystem* m_pSystem;
};
