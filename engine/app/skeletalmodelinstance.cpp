/*
 * Ties an entity to a skeletal model by mirroring its parts and taking counted references to its
 * skeleton and physics set-up. Two skeletons meet here: the model's supplies the tags, the
 * instance's supplies the bones that place them and drive the palettes. FtMakeSkeletalInstance
 * runs Init, then FtSizeSkinPalettes, then FtPoseSkeletalParts, which fills each palette and hands
 * it to a Wii shader for skinning. That order matters, because posing writes into palettes it does
 * not allocate.
 */
#include "engine/app/skeletalmodelinstance.h"

#include "engine/app/skeletalmodel.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/wiishader.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FSkeletalModelInstance, FModelInstance)

namespace {
// Every source part yields a SkeletalPart, whatever its kind, so the casts in the functions at the
// end hold for parts made by Init. A part of another kind keeps bone -1.
FModelInstance::Part* CreateSkeletalPart(const FModel::ModelPart* source) {
    FSkeletalModelInstance::SkeletalPart* part = new FSkeletalModelInstance::SkeletalPart();
    if (source->GetKind() == FModel::KIND_SKELETAL) {
        part->BoneIndex = static_cast<const FModel::SkeletalModelPart*>(source)->GetBoneIndex();
    }
    return part;
}

// Resizes a palette block to n elements of size bytes; false, logged and
// unchanged, when the memory cannot be had.
template <typename T>
bool ResizePalette(T*& block, uint32_t& count, uint32_t n, const wchar_t* what) {
    if (n == count) return true;
    if (n == 0) {
        FtFree(block);
        block = nullptr;
        count = 0;
        return true;
    }
    uint64_t bytes = uint64_t(n) * sizeof(T);
    // Asking first means a refusal leaves block and count as they were, still matching each other.
    // After growth the added entries hold nothing useful until the caller fills them.
    if (!FtMemCanAllocate(bytes, FMEM_HEAP_DEFAULT)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeletalModelInstance: no memory for a %ls of %u entries\n", what, n);
        return false;
    }
    block = static_cast<T*>(FtRealloc(block, bytes, what, FMEM_HEAP_DEFAULT, alignof(T)));
    count = n;
    return true;
}
}  // namespace

FSkeletalModelInstance::SkeletalPart::SkeletalPart()
    : BoneIndex(-1),
      SkinPalette(nullptr),
      SkinPaletteCount(0),
      MorphPalette(nullptr),
      MorphPaletteCount(0),
      SubChannelID(-2) {}

FSkeletalModelInstance::SkeletalPart::~SkeletalPart() {
    FtFree(SkinPalette);
    FtFree(MorphPalette);
}

bool FSkeletalModelInstance::SkeletalPart::SetSkinPaletteCount(uint32_t n) {
    return ResizePalette(SkinPalette, SkinPaletteCount, n, L"skin palette");
}

bool FSkeletalModelInstance::SkeletalPart::SetMorphPaletteCount(uint32_t n) {
    return ResizePalette(MorphPalette, MorphPaletteCount, n, L"morph palette");
}

FSkeletalModelInstance::FSkeletalModelInstance()
    : m_pPhysicsSetup(nullptr), m_pSkeleton(nullptr), m_apJointSlots(FMEM_HEAP_DEFAULT) {
    m_apJointSlots.SetGrow(8);
}

FSkeletalModelInstance::~FSkeletalModelInstance() {
    // The qualified name calls this class's Reset directly, without virtual dispatch.
    FSkeletalModelInstance::Reset();
    m_apJointSlots.Empty(0);
}

void FSkeletalModelInstance::Init(FModel* model) {
    Reset();
    if (!CheckModel(model, FSkeletalModel::StaticGetClass(), L"FSkeletalModelInstance")) return;
    FModelInstance::Init(model);
    MirrorParts(model, CreateSkeletalPart);
    FSkeletalModel* skeletal = static_cast<FSkeletalModel*>(model);
    // The pointer is shared, not cloned: until SetSkeleton gives the instance another skeleton, a
    // pose written through it also changes the model's.
    SetSkeleton(skeletal->GetSkeleton());
    SetPhysicsSetup(skeletal->GetPhysicsSetup());
}

void FSkeletalModelInstance::Reset() {
    FModelInstance::Reset();
    ReleaseJointSlots();
    FtSafeRelease(m_pPhysicsSetup);
    FtSafeRelease(m_pSkeleton);
}

void FSkeletalModelInstance::ReleaseJointSlots() {
    // The joints must be released before the list is emptied, because it holds plain pointers and
    // dropping them would lose the counted references.
    ClearJointSlots();
    m_apJointSlots.Empty(-1);
}

void FSkeletalModelInstance::ClearJointSlots() {
    for (int i = 0; i < m_apJointSlots.GetCount(); i++) FtSafeRelease(m_apJointSlots[i]);
}

FJoint* FSkeletalModelInstance::GetJointSlot(int index) const {
    return index >= 0 && index < m_apJointSlots.GetCount() ? m_apJointSlots[index] : nullptr;
}

void FSkeletalModelInstance::SetJointSlot(int index, FJoint* joint) {
    if (index < 0 || index >= m_apJointSlots.GetCount()) return;
    FtReplaceCounted(m_apJointSlots[index], joint);
}

void FSkeletalModelInstance::SetSkeleton(FSkeleton* skeleton) { FtReplaceCounted(m_pSkeleton, skeleton); }

void FSkeletalModelInstance::SetPhysicsSetup(FPhysicsSetup* setup) {
    // The old slots go even when the same set-up is given again, so joints held for it must be set
    // anew.
    FtReplaceCounted(m_pPhysicsSetup, setup);
    ReleaseJointSlots();
    if (setup) {
        int first = m_apJointSlots.Add(setup->GetJointCount());
        // New slots are nulled because SetJointSlot releases what a slot held before and must not
        // find a stray pointer. A set-up with 4 joints gives empty slots 0 to 3.
        for (int i = first; i < m_apJointSlots.GetCount(); i++) m_apJointSlots[i] = nullptr;
    }
}

FSkeleton* FSkeletalModelInstance::GetModelSkeleton() const {
    // The class is tested before the cast, and a missing model or one of another class simply has
    // no tags.
    if (!m_pModel || !m_pModel->IsKindOf(FSkeletalModel::StaticGetClass())) return nullptr;
    return static_cast<FSkeletalModel*>(m_pModel)->GetSkeleton();
}

int FSkeletalModelInstance::GetTagCount() const {
    FSkeleton* skeleton = GetModelSkeleton();
    return skeleton ? skeleton->GetBoneTagCount() : 0;
}

FName FSkeletalModelInstance::GetTagName(int index) const {
    FSkeleton* skeleton = GetModelSkeleton();
    if (!skeleton || index < 0 || index >= skeleton->GetBoneTagCount()) return FName::NONE;
    return skeleton->GetBoneTagName(index);
}

int FSkeletalModelInstance::FindTag(const FName& name) {
    FSkeleton* skeleton = GetModelSkeleton();
    return skeleton ? skeleton->FindBoneTag(name) : -1;
}

// The tag comes from the model's skeleton and its bone from the instance's. If the instance has no
// skeleton the result is the identity, though GetTag still returns 1 for a name the model knows.
FMatrix4 FSkeletalModelInstance::GetTagTransform(int index) {
    return FSkeletalModel::StaticPlaceTag(GetModelSkeleton(), index, m_pSkeleton);
}

int FSkeletalModelInstance::GetTag(const FName& name, FMatrix4* out) {
    int index = FindTag(name);
    if (index < 0) return 0;
    if (out) *out = GetTagTransform(index);
    return 1;
}

int FtSizeSkinPalettes(FSkeletalModelInstance* instance, uint32_t bones) {
    if (!instance) return 0;
    int sized = 0;
    for (int i = 0; i < instance->GetPartCount(0); i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!part) continue;
        // A palette of the right size is counted but not touched, so its last pose survives.
        if (part->GetSkinPaletteCount() == bones) {
            sized++;
            continue;
        }
        if (!part->SetSkinPaletteCount(bones)) continue;
        // A change of size resets the whole palette, not only the added entries: going from 20 to
        // 30 bones sets all 30 to the identity. A part whose resize failed keeps its old palette
        // and is not counted.
        for (uint32_t b = 0; b < bones; b++) part->GetSkinPalettePtr()[b] = FMatrix4::IDENTITY;
        sized++;
    }
    return sized;
}

FSkeletalModelInstance* FtMakeSkeletalInstance(FObject* outer, FModel* model) {
    FSkeletalModelInstance* instance =
        new (outer, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (!instance) return nullptr;
    instance->Init(model);
    // If Init refused the model there is no skeleton, so sizing is skipped and posing returns 0;
    // the caller still gets an instance, an empty one.
    if (FSkeleton* skeleton = instance->GetSkeleton()) FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
    FtPoseSkeletalParts(model, instance);
    return instance;
}

int FtPoseSkeletalParts(FModel* model, FSkeletalModelInstance* instance) {
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    if (!model || !skeleton) return 0;
    auto wiiShader = [](FShader* shader) {
        return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
    };
    int parts = model->GetPartCount(0);
    // An instance whose parts do not match the model's in number is posed only as far as both
    // reach: 5 model parts and 3 instance parts give 3.
    if (parts > instance->GetPartCount(0)) parts = instance->GetPartCount(0);
    int skinned = 0;
    for (int i = 0; i < parts; i++) {
        const FModel::ModelPart* modelPart = model->GetPart(0, i);
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!modelPart || !part || modelPart->GetKind() != FModel::KIND_SKELETAL) continue;
        // The palette's capacity goes along with its pointer, so the size set earlier bounds what
        // may be written.
        const int written = static_cast<const FModel::SkeletalModelPart*>(modelPart)
                                ->UpdateMatrixPalette(part->GetSkinPalettePtr(), int(part->GetSkinPaletteCount()),
                                                      skeleton);
        // This test comes after the palette update on purpose: a rigid part still gets its
        // matrices and skips only the skinning, so it is not in the returned count.
        if (written <= 0 || (modelPart->GetPartFlags() & FModel::PART_RIGID_BONE)) continue;
        FMesh* mesh = part->GetMesh() ? part->GetMesh() : modelPart->GetMesh();
        FWiiShader* shader = wiiShader(part->GetShader());
        // The model part's shader steps in when the part has none and also when the part's own is
        // not a Wii shader. If neither is one, the part keeps its new palette but is not skinned.
        if (!shader) shader = wiiShader(modelPart->GetShader());
        if (!mesh || !shader) continue;
        shader->UpdateSkinningEx(mesh, part->GetSkinPalettePtr(), part->GetMorphPalettePtr(),
                                 int32_t(part->GetSkinPaletteCount()), int32_t(part->GetMorphPaletteCount()),
                                 part->GetSubChannelID());
        skinned++;
    }
    return skinned;
}
