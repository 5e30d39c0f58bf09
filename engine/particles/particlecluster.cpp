#include "engine/particles/particlecluster.h"

#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/particles/particleemitter.h"

FIMPLEMENT_CLASS(FParticleCluster, FObject)

namespace {
const int kEmitterGrow = 8;

bool ValidBuffer(int buffer) { return buffer >= 0 && buffer < FParticleCluster::BUFFER_COUNT; }
}  // namespace

FParticleCluster::FParticleCluster()
    : Flags(0), ParticleCount{0, 0}, Shader(nullptr), Mesh(nullptr), FaceCount{0, 0}, Emitters(FMEM_HEAP_DEFAULT) {
    Emitters.SetGrow(kEmitterGrow);
}

FParticleCluster::~FParticleCluster() {
    FtSafeRelease(Shader);
    FtSafeRelease(Mesh);
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i]) Emitters[i]->Release();
    }
    Emitters.Empty(0);
}

void FParticleCluster::UpdateMesh(const FMatrix4& world, const FMatrix4& inverseView, int sort, int buffer) {
    (void)world, (void)inverseView, (void)sort;
    if (!ValidBuffer(buffer)) return;
    FaceCount[buffer] = 0;
}

int32_t FParticleCluster::GetParticleCount(int buffer) const { return ValidBuffer(buffer) ? ParticleCount[buffer] : 0; }

int32_t FParticleCluster::GetFaceCount(int buffer) const { return ValidBuffer(buffer) ? FaceCount[buffer] : 0; }

void FParticleCluster::SetShader(FShader* shader) {
    if (shader) shader->AddRef();
    FtSafeRelease(Shader);
    Shader = shader;
}

void FParticleCluster::SetMesh(FMesh* mesh) {
    if (mesh) mesh->AddRef();
    FtSafeRelease(Mesh);
    Mesh = mesh;
}

void FParticleCluster::AddEmitter(FParticleEmitter* emitter) {
    if (emitter) emitter->AddRef();
    Emitters.PushBack(emitter);
}
