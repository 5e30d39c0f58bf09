// Fuzz target for the particle operators' readers. The input's first byte
// picks an operator class; the rest is read as that operator's stored form,
// in both byte orders, with references resolved to a fixed table (the
// operator's own cluster, a second cluster of the same system, an emitter,
// the system and a cluster of no system). An operator that loads is then
// run: particles spawned from the emitter into both buffers, with each
// cluster ticked a few times, so the values read reach every pass.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/class.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/coloroperator.h"
#include "engine/particles/destroyoperator.h"
#include "engine/particles/distancetestoperator.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/multiplicationoperator.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/physicsoperator.h"
#include "engine/particles/positionoperator.h"
#include "engine/particles/rotationoperator.h"
#include "engine/particles/scaleoperator.h"
#include "engine/particles/sizeoperator.h"
#include "engine/particles/spawnoperator.h"
#include "engine/particles/spinoperator.h"
#include "engine/particles/subtextureoperator.h"
#include "engine/particles/textureanimationoperator.h"
#include "engine/particles/tintoperator.h"
#include "engine/particles/velocityoperator.h"
#include "fuzz/fuzzengine.h"
#include "platform/os/os.h"

namespace particlesfuzz {

using fuzzengine::Bytes;

FClass* OperatorClass(uint8_t pick) {
    FClass* classes[] = {FPositionOperator::StaticGetClass(),
                         FVelocityOperator::StaticGetClass(),
                         FGravityOperator::StaticGetClass(),
                         FPhysicsOperator::StaticGetClass(),
                         FAgeTestOperator::StaticGetClass(),
                         FDistanceTestOperator::StaticGetClass(),
                         FDestroyOperator::StaticGetClass(),
                         FMultiplicationOperator::StaticGetClass(),
                         FScaleOperator::StaticGetClass(),
                         FSizeOperator::StaticGetClass(),
                         FColorOperator::StaticGetClass(),
                         FTintOperator::StaticGetClass(),
                         FTextureAnimationOperator::StaticGetClass(),
                         FSubTextureOperator::StaticGetClass(),
                         FSpawnOperator::StaticGetClass(),
                         FRotationOperator::StaticGetClass(),
                         FSpinOperator::StaticGetClass()};
    return classes[pick % (sizeof classes / sizeof classes[0])];
}

}  // namespace particlesfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OSSetArenaSizes(size_t(16) << 20, size_t(64) << 20);
    fuzzengine::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace particlesfuzz;
    if (size < 1) return 0;
    for (bool little : {false, true}) {
        FParticleSystem* system = new (nullptr, FName("Fuzz"), FName::NONE, 0) FParticleSystem();
        FParticleCluster* own = new (system, FName("Own"), FName::NONE, 0) FParticleCluster(16);
        FParticleCluster* next = new (system, FName("Next"), FName::NONE, 0) FParticleCluster(16);
        FParticleCluster* loose = new (nullptr, FName("Loose"), FName::NONE, 0) FParticleCluster(4);
        FParticleEmitter* emitter = new (system, FName("Source"), FName::NONE, 0) FParticleEmitter();
        system->AddCluster(own);
        system->AddCluster(next);
        system->AddEmitter(emitter);
        own->AttachEmitter(emitter);
        FParticleOperator* op = static_cast<FParticleOperator*>(
            FObject::StaticConstructObject(OperatorClass(data[0]), own, FName("Op"), FName::NONE, 0));
        own->AddOperator(op);
        Bytes archive(data + 1, size - 1, little, {own, next, emitter, system, loose});
        op->Serialize(archive);
        if (!archive.IsFailed()) {
            system->Play();
            for (int buffer = 0; buffer < 2; buffer++) {
                own->SpawnParticles(4, 1, 1.0f / 60.0f, buffer);
                for (int t = 0; t < 3; t++) system->Tick(1.0f / 60.0f, buffer);
            }
        }
        op->Release();
        own->Release();
        next->Release();
        emitter->Release();
        loose->Release();
        system->Release();
    }
    return 0;
}
