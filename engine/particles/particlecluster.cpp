#include "engine/particles/particlecluster.h"

#include <cmath>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FParticleCluster, FObject)

namespace particlecluster {

const int kListGrow = 8;
// A stored object reference takes at least this many bytes, for checking counts.
const uint32_t kMinReferenceSize = 4;

struct EnumValue {
    const char* Name;
    int32_t Value;
};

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

// Releases every entry of a counted list and empties it.
template <typename T>
void ReleaseAll(FTArray<T*>& list) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i]) list[i]->Release();
    }
    list.Empty(0);
}

void SetDefaults(FParticle* particle, int32_t slot, FParticleEmitter* emitter) {
    particle->Index = slot;
    particle->Position = FVector3(0.0f, 0.0f, 0.0f);
    particle->Rotation = FQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    particle->Scale = FVector3(1.0f, 1.0f, 1.0f);
    particle->Color = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    particle->BeamIndex = 0;
    particle->SubTexture = 0;
    particle->Age = 0.0f;
    particle->Velocity = FVector3(0.0f, 0.0f, 0.0f);
    particle->Distance = 0.0f;
    particle->Emitter = emitter;
}

}  // namespace particlecluster

FParticleCluster::FParticleCluster(int32_t maxParticleCount)
    : Flags(0),
      MaxParticleCount(0),
      Type(TYPE_SPRITES),
      Alignment(ALIGNMENT_VIEWER),
      SubTexturesHorizontal(1),
      SubTexturesVertical(1),
      Shader(nullptr),
      RefMesh(nullptr),
      Emitters(FMEM_HEAP_DEFAULT),
      Operators(FMEM_HEAP_DEFAULT),
      ParticleCount{0, 0},
      Capacity{0, 0},
      Particles{nullptr, nullptr},
      Mesh(nullptr),
      SpawnedTotal{0, 0},
      FaceCount{0, 0},
      m_Warned(0) {
    Emitters.SetGrow(particlecluster::kListGrow);
    Operators.SetGrow(particlecluster::kListGrow);
    SetMaxParticleCount(maxParticleCount);
}

FParticleCluster::~FParticleCluster() {
    particlecluster::ReleaseAll(Operators);
    particlecluster::ReleaseAll(Emitters);
    FtSafeRelease(Shader);
    FtSafeRelease(RefMesh);
    FtSafeRelease(Mesh);
    FreeBuffers();
}

void FParticleCluster::StaticInitClass() {
    const FName flags("Flags");
    const struct {
        const char* Name;
        uint32_t Bit;
    } bits[] = {{"SortParticles", Flag::SortParticles}, {"LitParticles", Flag::LitParticles}, {"Hidden", Flag::Hidden}};
    for (const auto& bit : bits) {
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FParticleCluster, Flags), flags, 0, bit.Bit);
    }
    const FName particles("Particles");
    new (ms_pClass, FName("MaxParticleCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, MaxParticleCount), particles, 0u);
    const particlecluster::EnumValue types[] = {{"Points", TYPE_POINTS},
                                                {"Sprites", TYPE_SPRITES},
                                                {"Beam", TYPE_BEAM},
                                                {"Meshes", TYPE_MESHES},
                                                {"2SidedSprites", TYPE_2SIDEDSPRITES}};
    particlecluster::AddEnum(ms_pClass, "Type", FPROPERTY_OFFSET(FParticleCluster, Type), particles, types);
    const particlecluster::EnumValue alignments[] = {
        {"None", ALIGNMENT_NONE}, {"Viewer", ALIGNMENT_VIEWER}, {"Velocity", ALIGNMENT_VELOCITY}};
    particlecluster::AddEnum(ms_pClass, "Alignment", FPROPERTY_OFFSET(FParticleCluster, Alignment), particles,
                             alignments);
    const FName visuals("Visuals");
    new (ms_pClass, FName("SubTexturesHorizontal"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, SubTexturesHorizontal), visuals, 0u);
    new (ms_pClass, FName("SubTexturesVertical"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, SubTexturesVertical), visuals, 0u);
    new (ms_pClass, FName("Shader"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FParticleCluster, Shader), visuals, FShader::StaticGetClass(), 0);
    new (ms_pClass, FName("RefMesh"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FParticleCluster, RefMesh), visuals, FMesh::StaticGetClass(), 0);
}

bool FParticleCluster::CheckBuffer(int buffer) {
    if (buffer >= 0 && buffer < BUFFER_COUNT) return true;
    WarnOnce(WARNED_BUFFER, L"a particle buffer other than 0 or 1 was named; the call does nothing");
    return false;
}

void FParticleCluster::WarnOnce(uint32_t what, const wchar_t* text) {
    if (m_Warned & what) return;
    m_Warned |= what;
    FtLogf(FTextDevice::FORMAT_WARNING, L"FParticleCluster %hs: %ls\n", static_cast<const char*>(GetName()), text);
}

void FParticleCluster::FreeBuffers() {
    for (int b = 0; b < BUFFER_COUNT; b++) {
        if (Particles[b]) FtFree(Particles[b]);
        Particles[b] = nullptr;
        ParticleCount[b] = 0;
        Capacity[b] = 0;
    }
}

void FParticleCluster::Tick(float dt, int buffer) {
    if (!CheckBuffer(buffer)) return;
    for (int i = 0; i < Operators.GetCount(); i++) {
        FParticleOperator* op = Operators[i];
        if (op && op->IsEnabled()) op->Tick(this, dt, buffer);
    }
    FParticle* particles = Particles[buffer];
    const int32_t live = ParticleCount[buffer];
    for (int32_t i = 0; i < live; i++) {
        FParticle& particle = particles[i];
        particle.Age += dt;
        const FVector3 step = particle.Velocity * dt;
        particle.Position += step;
        particle.Distance += sqrtf(step.x * step.x + step.y * step.y + step.z * step.z);
    }
}

int FParticleCluster::SpawnParticle(FParticleEmitter* emitter, const FParticle* templateParticle, int buffer) {
    if (!CheckBuffer(buffer)) return -1;
    const int32_t slot = ParticleCount[buffer];
    if (slot >= MaxParticleCount || slot >= Capacity[buffer]) return -1;
    Lock();
    FParticle* particle = Particles[buffer] + slot;
    if (templateParticle) {
        *particle = *templateParticle;
        particle->Index = slot;
    } else {
        particlecluster::SetDefaults(particle, slot, emitter);
    }
    ParticleCount[buffer] = slot + 1;
    SpawnedTotal[buffer] = static_cast<int32_t>(static_cast<uint32_t>(SpawnedTotal[buffer]) + 1u);
    for (int i = 0; i < Operators.GetCount(); i++) {
        FParticleOperator* op = Operators[i];
        if (op && op->IsEnabled()) op->Spawned(this, slot, buffer);
    }
    Unlock();
    return slot;
}

void FParticleCluster::Advance(FParticle* particle, float t) {
    particle->Age = t;
    const FVector3 step = particle->Velocity * t;
    particle->Position += step;
    particle->Distance += sqrtf(step.x * step.x + step.y * step.y + step.z * step.z);
}

void FParticleCluster::SpawnParticles(int emitterIndex, int count, int subTickSampling, float dt, int buffer) {
    if (Emitters.GetCount() == 0) return;
    if (!CheckBuffer(buffer)) return;
    if (emitterIndex >= Emitters.GetCount()) {
        WarnOnce(WARNED_EMITTER_INDEX, L"an emitter index past the attached emitters was named; nothing spawns");
        return;
    }
    Lock();
    const int n = count < MaxParticleCount - ParticleCount[buffer] ? count : MaxParticleCount - ParticleCount[buffer];
    for (int i = 0; i < n; i++) {
        // An operator may have changed the list inside Spawned: read it anew.
        const int emitters = Emitters.GetCount();
        if (emitters == 0 || emitterIndex >= emitters) break;
        FParticleEmitter* emitter =
            Emitters[emitterIndex >= 0 ? emitterIndex : static_cast<int>(static_cast<uint32_t>(FtRand()) % emitters)];
        if (!emitter || !emitter->IsEnabled()) continue;
        emitter->AddRef();
        const int slot = SpawnParticle(emitter, nullptr, buffer);
        emitter->Release();
        if (slot < 0) break;
        if (subTickSampling) {
            if (FParticle* particle = GetParticle(slot, buffer)) Advance(particle, float(i) * dt / float(n));
        }
    }
    Unlock();
}

void FParticleCluster::SpawnParticles(int count, int subTickSampling, float dt, int buffer) {
    if (!CheckBuffer(buffer)) return;
    Lock();
    for (int e = 0; e < Emitters.GetCount(); e++) {
        FParticleEmitter* emitter = Emitters[e];
        if (!emitter || !emitter->IsEnabled() || !emitter->Feeds(buffer)) continue;
        emitter->AddRef();
        for (int i = 0; i < count; i++) {
            const int slot = SpawnParticle(emitter, nullptr, buffer);
            if (slot < 0) break;
            if (subTickSampling) {
                if (FParticle* particle = GetParticle(slot, buffer)) Advance(particle, float(i) * dt / float(count));
            }
        }
        emitter->Release();
    }
    Unlock();
}

void FParticleCluster::EmptyBuffer(int buffer) {
    if (CheckBuffer(buffer)) ParticleCount[buffer] = 0;
}

void FParticleCluster::DestroyParticle(int index, int buffer) {
    if (!CheckBuffer(buffer)) return;
    Lock();
    const int32_t last = ParticleCount[buffer] - 1;
    if (index < 0 || index > last) {
        Unlock();
        WarnOnce(WARNED_DESTROY, L"a particle outside the live range was destroyed; nothing changes");
        return;
    }
    ParticleCount[buffer] = last;
    if (index != last) {
        FParticle* particles = Particles[buffer];
        std::swap(particles[index], particles[last]);
        particles[index].Index = index;
    }
    Unlock();
}

FParticle* FParticleCluster::GetParticle(int index, int buffer) {
    if (buffer < 0 || buffer >= BUFFER_COUNT || index < 0 || index >= ParticleCount[buffer]) return nullptr;
    return Particles[buffer] + index;
}

void FParticleCluster::AttachEmitter(FParticleEmitter* emitter) {
    if (!emitter) return;
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] == emitter) return;
    }
    emitter->AddRef();
    Emitters.PushBack(emitter);
}

int FParticleCluster::DetachEmitter(FParticleEmitter* emitter) {
    if (!emitter) return 0;
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] != emitter) continue;
        Emitters.Remove(i);
        emitter->Release();
        return 1;
    }
    return 0;
}

void FParticleCluster::ForgetEmitter(const FParticleEmitter* emitter) {
    if (!emitter) return;
    Lock();
    for (int b = 0; b < BUFFER_COUNT; b++) {
        for (int32_t i = 0; i < ParticleCount[b]; i++) {
            if (Particles[b][i].Emitter == emitter) Particles[b][i].Emitter = nullptr;
        }
    }
    Unlock();
}

void FParticleCluster::AddEmitter(FParticleEmitter* emitter) {
    if (emitter) emitter->AddRef();
    Emitters.PushBack(emitter);
}

FParticleEmitter* FParticleCluster::GetEmitter(int32_t i) const {
    return (i >= 0 && i < Emitters.GetCount()) ? Emitters[i] : nullptr;
}

void FParticleCluster::AddOperator(FParticleOperator* op) {
    if (op) {
        op->AddRef();
        op->SetOuter(this);
    }
    Operators.PushBack(op);
}

FParticleOperator* FParticleCluster::GetOperator(int32_t i) const {
    return (i >= 0 && i < Operators.GetCount()) ? Operators[i] : nullptr;
}

int FParticleCluster::FindOperator(const FName& name) const {
    for (int i = 0; i < Operators.GetCount(); i++) {
        if (Operators[i] && Operators[i]->GetName() == name) return i;
    }
    return -1;
}

void FParticleCluster::SetMaxParticleCount(int32_t count) {
    if (count < 0 || count > MAX_CAPACITY) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FParticleCluster %hs: MaxParticleCount %d is outside 0..%d; kept %d\n",
               static_cast<const char*>(GetName()), count, MAX_CAPACITY, Capacity[0]);
        MaxParticleCount = Capacity[0];
        return;
    }
    MaxParticleCount = count;
    for (int b = 0; b < BUFFER_COUNT; b++) {
        if (Capacity[b] == count && (count == 0 || Particles[b])) continue;
        ParticleCount[b] = 0;
        if (Particles[b]) FtFree(Particles[b]);
        Particles[b] = nullptr;
        Capacity[b] = 0;
        if (count == 0) continue;
        void* block = FtMalloc(static_cast<unsigned long>(count) * sizeof(FParticle), L"FParticleCluster",
                               FMEM_HEAP_DEFAULT, alignof(FParticle));
        if (!block) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FParticleCluster %hs: no memory for %d particles\n",
                   static_cast<const char*>(GetName()), count);
            MaxParticleCount = 0;
            continue;
        }
        Particles[b] = static_cast<FParticle*>(block);
        for (int32_t i = 0; i < count; i++) new (static_cast<void*>(Particles[b] + i)) FParticle();
        Capacity[b] = count;
    }
    FtSafeRelease(Mesh);
    Mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    InitMesh();
}

FParticleSystem* FParticleCluster::GetParticleSystem() const {
    FObject* outer = GetOuter();
    return (outer && outer->IsKindOf(FParticleSystem::StaticGetClass())) ? static_cast<FParticleSystem*>(outer)
                                                                         : nullptr;
}

void FParticleCluster::InitMesh() const {
    // The layout per type comes with the drawing of clusters; until then the
    // render mesh stays empty and is drawn directly.
    if (!Mesh) return;
    Mesh->Exit();
    Mesh->SetMeshFlags(FMesh::FLAG_CHANGING);
}

void FParticleCluster::UpdateMesh(const FMatrix4& world, const FMatrix4& inverseView, int sort, int buffer) {
    (void)world, (void)inverseView, (void)sort;
    if (!CheckBuffer(buffer)) return;
    FaceCount[buffer] = 0;
}

int32_t FParticleCluster::GetParticleCount(int buffer) const {
    return (buffer >= 0 && buffer < BUFFER_COUNT) ? ParticleCount[buffer] : 0;
}

int32_t FParticleCluster::GetSpawnedTotal(int buffer) const {
    return (buffer >= 0 && buffer < BUFFER_COUNT) ? SpawnedTotal[buffer] : 0;
}

int32_t FParticleCluster::GetFaceCount(int buffer) const {
    return (buffer >= 0 && buffer < BUFFER_COUNT) ? FaceCount[buffer] : 0;
}

void FParticleCluster::SetShader(FShader* shader) { FtReplaceCounted(Shader, shader); }

void FParticleCluster::SetRefMesh(FMesh* mesh) { FtReplaceCounted(RefMesh, mesh); }

void FParticleCluster::SetMesh(FMesh* mesh) { FtReplaceCounted(Mesh, mesh); }

void FParticleCluster::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    if (!property) return;
    const FName name = property->GetName();
    if (name == FName("MaxParticleCount")) {
        SetMaxParticleCount(MaxParticleCount);
    } else if (name == FName("Type") || name == FName("LitParticles")) {
        InitMesh();
    }
}

void FParticleCluster::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        Load(archive);
    } else if (archive.IsStoring()) {
        archive << Flags << MaxParticleCount << Type << Alignment << SubTexturesHorizontal << SubTexturesVertical;
        archive << static_cast<const FObject*>(Shader) << static_cast<const FObject*>(RefMesh);
        archive << static_cast<int32_t>(Emitters.GetCount());
        for (int i = 0; i < Emitters.GetCount(); i++) archive << static_cast<const FObject*>(Emitters[i]);
        archive << static_cast<int32_t>(Operators.GetCount());
        for (int i = 0; i < Operators.GetCount(); i++) archive << static_cast<const FObject*>(Operators[i]);
    }
}

void FParticleCluster::Load(FArchive& archive) {
    // Everything is read and checked before the cluster changes, so a
    // damaged stream leaves the cluster as it was.
    uint32_t flags = 0;
    int32_t values[5] = {};  // MaxParticleCount, Type, Alignment, SubTexturesHorizontal, SubTexturesVertical
    archive >> flags;
    for (int32_t& value : values) archive >> value;
    if (!archive.IsFailed() && (values[0] < 0 || values[0] > MAX_CAPACITY)) {
        archive.Fail(L"FParticleCluster: MaxParticleCount outside 0..65536");
    }
    FObject* shader = nullptr;
    FObject* refMesh = nullptr;
    FTArray<FParticleEmitter*> emitters(FMEM_HEAP_DEFAULT);
    FTArray<FParticleOperator*> operators(FMEM_HEAP_DEFAULT);
    emitters.SetGrow(particlecluster::kListGrow);
    operators.SetGrow(particlecluster::kListGrow);
    auto fail = [&](const wchar_t* reason) {
        if (!archive.IsFailed()) archive.Fail(reason);
        if (shader) shader->Release();
        if (refMesh) refMesh->Release();
        particlecluster::ReleaseAll(emitters);
        particlecluster::ReleaseAll(operators);
    };
    if (archive.IsFailed()) return fail(nullptr);
    shader = archive.ReadObject();
    if (shader && !shader->IsKindOf(FShader::StaticGetClass())) {
        return fail(L"FParticleCluster: the shader reference is not a shader");
    }
    if (!archive.IsFailed()) refMesh = archive.ReadObject();
    if (refMesh && !refMesh->IsKindOf(FMesh::StaticGetClass())) {
        return fail(L"FParticleCluster: the reference mesh is not a mesh");
    }
    int32_t count = 0;
    archive >> count;
    if (archive.IsFailed() ||
        !archive.CheckCount(count, particlecluster::kMinReferenceSize, L"FParticleCluster emitters")) {
        return fail(nullptr);
    }
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FParticleEmitter::StaticGetClass())) {
            object->Release();
            return fail(L"FParticleCluster: an emitter reference is not an emitter");
        }
        emitters.PushBack(static_cast<FParticleEmitter*>(object));
        if (archive.IsFailed()) return fail(nullptr);
    }
    archive >> count;
    if (archive.IsFailed() ||
        !archive.CheckCount(count, particlecluster::kMinReferenceSize, L"FParticleCluster operators")) {
        return fail(nullptr);
    }
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FParticleOperator::StaticGetClass())) {
            object->Release();
            return fail(L"FParticleCluster: an operator reference is not an operator");
        }
        operators.PushBack(static_cast<FParticleOperator*>(object));
        if (archive.IsFailed()) return fail(nullptr);
    }

    particlecluster::ReleaseAll(Operators);
    particlecluster::ReleaseAll(Emitters);
    FtSafeRelease(Shader);
    FtSafeRelease(Mesh);
    FreeBuffers();
    MaxParticleCount = 0;
    Flags = flags;
    SetMaxParticleCount(values[0]);
    Type = values[1];
    Alignment = values[2];
    SubTexturesHorizontal = values[3];
    SubTexturesVertical = values[4];
    Shader = static_cast<FShader*>(shader);
    FMesh* previousRefMesh = RefMesh;
    RefMesh = static_cast<FMesh*>(refMesh);
    if (previousRefMesh) previousRefMesh->Release();
    for (int i = 0; i < emitters.GetCount(); i++) Emitters.PushBack(emitters[i]);
    for (int i = 0; i < operators.GetCount(); i++) Operators.PushBack(operators[i]);
    emitters.Empty(0);
    operators.Empty(0);
    InitMesh();
    SpawnedTotal[0] = SpawnedTotal[1] = 0;
}
