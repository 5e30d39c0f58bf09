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
#include <cstring>
#include <utility>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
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
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace particlesfuzz {

// Bytes read in place in one byte order; references are 32-bit indices into
// the table, 0 for null.
class Bytes : public FArchive {
public:
    Bytes(const uint8_t* data, size_t size, bool little, std::vector<FObject*> table)
        : m_pData(data), m_Size(size), m_Position(0), m_Table(std::move(table)) {
        SetFlags(FLAG_LOADING | (little ? uint32_t(FLAG_SWAP) : 0u));
    }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (m_Position >= m_Size) return 0;
        size_t n = m_Size - m_Position;
        if (n > count) n = count;
        memcpy(buffer, m_pData + m_Position, n);
        m_Position += n;
        return static_cast<unsigned int>(n);
    }
    int Close() override { return 1; }
    unsigned int Write(const void*, unsigned int) override { return 0; }
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Position); }
    void Seek(int position) override { m_Position = position < 0 ? 0 : static_cast<size_t>(position); }
    int Size() override { return static_cast<int>(m_Size); }
    FObject* ReadObject() override {
        uint32_t index = 0;
        *this >> index;
        if (IsFailed() || index == 0) return nullptr;
        if (index > m_Table.size()) {
            Fail(L"unknown object index");
            return nullptr;
        }
        m_Table[index - 1]->AddRef();
        return m_Table[index - 1];
    }
    void WriteObject(const FObject*) override {}

private:
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Position;
    std::vector<FObject*> m_Table;
};

FTextDeviceNull g_Log;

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
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &particlesfuzz::g_Log, nullptr, nullptr, families, familyCount);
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
