/*
 * Constructs particle objects through their classes, hands each to its owner and drops the
 * construction reference. The system comes first, since the later objects take it or one of its
 * clusters as outer and share its storage name. The raw pointers returned carry no reference of
 * their own, so they depend on the owner keeping the object.
 */
#include "support/modules/effectbuilder.h"

#include "engine/core/class.h"

EffectBuilder::EffectBuilder(const char* name, const char* storage) {
    m_pSystem = static_cast<FParticleSystem*>(FObject::StaticConstructObject(
        FParticleSystem::StaticGetClass(), nullptr, FName(name), storage ? FName(storage) : FName::NONE, 0));
    m_pSystem->Play();
}

EffectBuilder::~EffectBuilder() {
    if (m_pSystem) m_pSystem->Release();
}

FParticleCluster* EffectBuilder::Cluster(const char* name, int32_t maxParticles) {
    FParticleCluster* cluster = static_cast<FParticleCluster*>(FObject::StaticConstructObject(
        FParticleCluster::StaticGetClass(), m_pSystem, FName(name), m_pSystem->GetStorage(), 0));
    // The capacity is settled before the cluster joins the system, and left alone when
    // construction already gave the wanted value.
    if (maxParticles != cluster->GetMaxParticleCount()) cluster->SetMaxParticleCount(maxParticles);
    m_pSystem->AddCluster(cluster);
    cluster->Release();
    return cluster;
}

FParticleEmitter* EffectBuilder::Emitter(const char* name, std::initializer_list<FParticleCluster*> clusters) {
    FParticleEmitter* emitter = static_cast<FParticleEmitter*>(FObject::StaticConstructObject(
        FParticleEmitter::StaticGetClass(), m_pSystem, FName(name), m_pSystem->GetStorage(), 0));
    m_pSystem->AddEmitter(emitter);
    emitter->Release();
    // The construction reference is already gone here, so the emitter lives on through the system
    // it was added to.
    for (FParticleCluster* cluster : clusters) cluster->AttachEmitter(emitter);
    return emitter;
}

FParticleOperator* EffectBuilder::AddOperator(FClass* operatorClass, FParticleCluster* cluster, const char* name) {
    FParticleOperator* op = static_cast<FParticleOperator*>(
        FObject::StaticConstructObject(operatorClass, cluster, FName(name), m_pSystem->GetStorage(), 0));
    cluster->AddOperator(op);
    op->Release();
    return op;
}
