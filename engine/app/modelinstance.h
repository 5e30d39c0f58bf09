// An entity's own mirror of its model: per detail level and part a flags
// word, a mesh, a shader and an optional shader instance the owner may change
// for that entity alone. The kinds (simple and skeletal) fill it from their
// model in Init and add their own state.
#pragma once

#include <cstdint>

#include "engine/app/instance.h"
#include "engine/app/model.h"
#include "engine/core/array.h"
#include "engine/core/refcount.h"

class FMesh;
class FShader;
class FShaderInstance;

class FModelInstance : public FInstance {
    FDECLARE_CLASS(FModelInstance, FInstance)

public:
    // An entity's copy of one model part.
    class Part : public FRefCount {
    public:
        Part();
        // Releases mesh, shader and shader instance.
        ~Part() override;
        uint32_t GetPartFlags() const { return Flags; }
        void RaisePartFlags(uint32_t bits) { Flags |= bits; }
        void ClearPartFlags(uint32_t bits) { Flags &= ~bits; }
        FMesh* GetMesh() const { return Mesh; }
        FShader* GetShader() const { return Shader; }
        FShaderInstance* GetShaderInstance() const { return ShaderInstance; }
        // Replace the counted references (the new one is taken first).
        void SetMesh(FMesh* mesh);
        void SetShader(FShader* shader);
        void SetShaderInstance(FShaderInstance* instance);

        uint32_t Flags;
        FMesh* Mesh;
        FShader* Shader;
        FShaderInstance* ShaderInstance;
    };

    FModelInstance();
    // Reset through the kind, then the level lists are freed.
    ~FModelInstance() override;

    // Takes the model (the kinds reset first and then mirror its parts).
    virtual void Init(FModel* model);
    // The model's tags; without a model none.
    virtual int GetTagCount() const;
    virtual FName GetTagName(int index) const;
    virtual int GetTag(const FName& name, FMatrix4* out);
    virtual FMatrix4 GetTagTransform(int index);
    virtual int FindTag(const FName& name);
    // Releases every part and the model; no levels remain.
    virtual void Reset();

    FModel* GetModel() const { return m_pModel; }
    int GetLevelCount() const { return m_aLevels.GetCount(); }
    // 0 for a level outside the instance.
    int GetPartCount(int level) const;
    // Null for a level or index outside the instance.
    Part* GetPart(int level, int index) const;

protected:
    // Appends one part list per level of the model and one part per model
    // part, made by create and given the model part's mesh, shader and flags.
    void MirrorParts(FModel* model, Part* (*create)(const FModel::ModelPart* source));
    // Logs and answers false unless model is of the kind's model class.
    static bool CheckModel(FModel* model, FClass* kind, const wchar_t* instanceClass);

    FModel* m_pModel;
    FTArray<FTArray<Part*>> m_aLevels;
};
