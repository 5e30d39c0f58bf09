/*
 * Keeps an entity's own counted copy of a model's part lists, so flags, meshes and shaders can be
 * changed for that entity without touching the model. CheckModel screens a model, Init takes a
 * reference to it and MirrorParts builds the levels from it; Reset undoes both. Tag queries are
 * passed on to the model and have neutral answers while there is none.
 */
#include "engine/app/modelinstance.h"

#include "engine/app/shaderinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/system/textdevice.h"

// Abstract: objects are made through the kinds' classes.
FIMPLEMENT_CLASS_CONSTRUCTOR(FModelInstance, FInstance, FObject)

FModelInstance::Part::Part() : Flags(0), Mesh(nullptr), Shader(nullptr), ShaderInstance(nullptr) {}

FModelInstance::Part::~Part() {
    FtSafeRelease(Mesh);
    FtSafeRelease(Shader);
    FtSafeRelease(ShaderInstance);
}

void FModelInstance::Part::SetMesh(FMesh* mesh) { FtReplaceCounted(Mesh, mesh); }
void FModelInstance::Part::SetShader(FShader* shader) { FtReplaceCounted(Shader, shader); }
void FModelInstance::Part::SetShaderInstance(FShaderInstance* instance) { FtReplaceCounted(ShaderInstance, instance); }

FModelInstance::FModelInstance() : m_pModel(nullptr), m_aLevels(FMEM_HEAP_DEFAULT) { m_aLevels.SetGrow(8); }

FModelInstance::~FModelInstance() {
    // The kinds' destructors have reset already; this catches the base's own parts.
    FModelInstance::Reset();
    m_aLevels.Empty(0);
}

void FModelInstance::Init(FModel* model) { FtReplaceCounted(m_pModel, model); }

void FModelInstance::Reset() {
    for (int l = 0; l < m_aLevels.GetCount(); l++) {
        FTArray<Part*>& parts = m_aLevels[l];
        // Drops only the list's reference; a part that someone else still holds lives on.
        for (int i = 0; i < parts.GetCount(); i++) parts[i]->Release();
        parts.Empty(0);
    }
    m_aLevels.Empty(-1);
    FtSafeRelease(m_pModel);
}

int FModelInstance::GetTagCount() const { return m_pModel ? m_pModel->GetTagCount() : 0; }
FName FModelInstance::GetTagName(int index) const { return m_pModel ? m_pModel->GetTagName(index) : FName::NONE; }
// Without a model the answer is 0 and out stays unwritten.
int FModelInstance::GetTag(const FName& name, FMatrix4* out) { return m_pModel ? m_pModel->GetTag(name, out) : 0; }
FMatrix4 FModelInstance::GetTagTransform(int index) {
    return m_pModel ? m_pModel->GetTagTransform(index) : FMatrix4::IDENTITY;
}
int FModelInstance::FindTag(const FName& name) { return m_pModel ? m_pModel->FindTag(name) : -1; }

int FModelInstance::GetPartCount(int level) const {
    if (level < 0 || level >= m_aLevels.GetCount()) return 0;
    return m_aLevels[level].GetCount();
}

FModelInstance::Part* FModelInstance::GetPart(int level, int index) const {
    // GetPartCount answers 0 for a bad level, so this one test covers both arguments: with 2
    // levels, level 5 counts 0 parts and even index 0 fails.
    if (index < 0 || index >= GetPartCount(level)) return nullptr;
    return m_aLevels[level][index];
}

void FModelInstance::MirrorParts(FModel* model, Part* (*create)(const FModel::ModelPart* source)) {
    for (int l = 0; l < model->GetLevelCount(); l++) {
        // Levels are appended after those already there, so the new list is reached through the
        // index Add returns, not l. Without a Reset before it, a second call would add a second
        // set.
        int level = m_aLevels.Add(1);
        m_aLevels[level].SetGrow(8);
        for (int i = 0; i < model->GetPartCount(l); i++) {
            const FModel::ModelPart* source = model->GetPart(l, i);
            Part* part = create(source);
            // Mesh and shader stay shared with the model, under the part's own references; the
            // flags are copied.
            part->SetMesh(source->GetMesh());
            part->SetShader(source->GetShader());
            part->Flags = source->GetPartFlags();
            m_aLevels[level].PushBack(part);
        }
    }
}

bool FModelInstance::CheckModel(FModel* model, FClass* kind, const wchar_t* instanceClass) {
    // Tested first, since IsKindOf is called on the model.
    if (!model) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%ls::Init: no model\n", instanceClass);
        return false;
    }
    if (!model->IsKindOf(kind)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%ls::Init: the model is of another kind\n", instanceClass);
        return false;
    }
    return true;
}
