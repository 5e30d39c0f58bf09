/*
 * Helpers for themes that drive their props piece by piece; they keep no state of their own,
 * everything lives in the Prop, its clip and the level. MakeInstance comes first once the model
 * has loaded, then Bind ties a clip to that instance's skeleton, and Pose turns the skeleton into
 * what is drawn. At the end, handlers are unhooked, systems removed and entities destroyed before
 * Release drops the references those steps read.
 */
#include "game/themes/zbwiithemeprops.h"

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/math/vector2.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"

namespace zbwiithemeprops {

// A prop that already has an instance is left alone, so a repeated call is harmless.
void MakeInstance(FObject* outer, Prop& prop, bool freshSubChannels) {
    if (!prop.Model || prop.Instance) return;
    prop.Instance = ZBWiiTheme::StaticMakeInstance(outer, prop.Model);
    if (!prop.Instance) return;
    if (!freshSubChannels) {
        // Posed at rest, so that a pick before the first drawing finds the parts where they stand.
        FtPoseSkeletalParts(prop.Model, prop.Instance);
        return;
    }
    // Model and instance parts are walked by the same index, so the shorter list sets the limit: 5
    // and 4 parts give 4.
    const int parts = prop.Model->GetPartCount(0) < prop.Instance->GetPartCount(0) ? prop.Model->GetPartCount(0)
                                                                                   : prop.Instance->GetPartCount(0);
    for (int i = 0; i < parts; i++) {
        const FModel::ModelPart* modelPart = prop.Model->GetPart(0, i);
        if (!modelPart || modelPart->GetKind() != FModel::KIND_SKELETAL) continue;
        if (modelPart->GetPartFlags() & FModel::PART_RIGID_BONE) continue;
        FMesh* mesh = modelPart->GetMesh();
        if (!mesh) continue;
        static_cast<FSkeletalModelInstance::SkeletalPart*>(prop.Instance->GetPart(0, i))
            ->SetSubChannelID(mesh->GenerateSubChannelID());
    }
    // Posed only now, because posing skins the parts into the sub-channels assigned above.
    FtPoseSkeletalParts(prop.Model, prop.Instance);
}

// Does nothing until MakeInstance has given the prop a skeleton, so bind after it.
void Bind(FSkeletalAnimation* clip, const Prop& prop) {
    if (clip && prop.Instance && prop.Instance->GetSkeleton()) clip->SetSkeleton(prop.Instance->GetSkeleton());
}

// The new clip is referenced before the old one is released. The clip is not bound here; call Bind
// as well if it should pose this prop.
void SetClip(Prop& prop, FSkeletalAnimation* clip) {
    if (prop.Animation == clip) return;
    if (clip) clip->AddRef();
    FtSafeRelease(prop.Animation);
    prop.Animation = clip;
}

void DestroyEntities(Prop* props, int count) {
    for (int i = 0; i < count; i++) {
        if (props[i].Entity) props[i].Entity->Destroy(0);
    }
}

void Release(Prop* props, int count) {
    for (int i = 0; i < count; i++) {
        Prop& prop = props[i];
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) FtSafeRelease(prop.PSysWindows[w].PSys);
        FtSafeRelease(prop.Entity);
        FtSafeRelease(prop.Animation);
        FtSafeRelease(prop.Instance);
        FtSafeRelease(prop.Model);
    }
}

// Not symmetric: flags 0x300000 become 0 when hidden and 0x100000 when shown again, so showing
// does not bring back the 0x200000 bit.
void Show(const Prop& prop, bool shown) {
    if (!prop.Entity) return;
    if (shown) {
        prop.Entity->RaiseEntityFlags(kPropDrawn);
    } else {
        prop.Entity->ClearEntityFlags(kPropShown);
    }
}

void Pose(const Prop& prop) { FtPoseSkeletalParts(prop.Model, prop.Instance); }

float ClipTime(const Prop& prop) { return prop.Animation ? prop.Animation->ClipTime : 0.0f; }

// Unlike the half-open test in ZBWiiAdvanceProp, windows 0 to 1 and 1 to 2 both hold t = 1.
bool Inside(const Window& window, float t) { return window.Start <= t && t <= window.End; }

void EnableEmitters(FParticleSystem* system, bool enabled) {
    if (!system) return;
    for (int i = 0; i < system->GetEmitterCount(); i++) {
        if (FParticleEmitter* emitter = system->GetEmitter(i)) emitter->Enable(enabled ? 1 : 0);
    }
}

void AddSystem(FLevel* level, FParticleSystem* system, bool play) {
    if (!level || !system) return;
    level->AddParticleSystem(system);
    if (play) system->Play();
}

// Stops the system whatever its UseCount, where ZBWiiRetireParticleSystem leaves one running that
// has another user.
void RemoveSystem(FLevel* level, FParticleSystem* system) {
    if (!system) return;
    system->Stop(1);
    if (!level) return;
    system->DestroyAllParticles(level->GetClusterIndex());
    level->RemoveParticleSystem(system);
}

void HookDead(FAnimation* clip, FObject* theme, FObject::HANDLER handler) {
    if (!clip) return;
    // Never twice, when two props share a clip.
    clip->RemoveEventHandler(FAnimation::EventIDDeadEvent, theme, handler);
    clip->AddEventHandler(FAnimation::EventIDDeadEvent, theme, handler);
}

// HookDead leaves a single hook per clip, theme and handler, so one call undoes it even when two
// props share the clip. Call it before SetClip or Release gives the clip up.
void UnhookDead(FAnimation* clip, FObject* theme, FObject::HANDLER handler) {
    if (clip) clip->RemoveEventHandler(FAnimation::EventIDDeadEvent, theme, handler);
}

// When several parts bear the name, the first one wins.
int FindPart(const FModel* model, const char* name) {
    if (!model) return -1;
    const FName wanted(name);
    for (int i = 0; i < model->GetPartCount(0); i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        if (part && part->GetName() == wanted) return i;
    }
    return -1;
}

// The class is checked before the cast, so a part with another kind of shader gives null and
// ScrollPart skips it.
FWiiShader* PartShader(const FModel* model, int part) {
    const FModel::ModelPart* modelPart = model ? model->GetPart(0, part) : nullptr;
    FShader* shader = modelPart ? modelPart->GetShader() : nullptr;
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}

// Sets an absolute offset, so the caller keeps the running value. It is written to the model's own
// shader and shows wherever that shader is used.
void ScrollPart(const FModel* model, int part, const FVector2& translation) {
    if (FWiiShader* shader = PartShader(model, part)) shader->GetStage(0).Translation = translation;
}

// Changes only this instance's part, at the given index of the first part list; the model keeps
// its shader.
void SetPartShader(const Prop& prop, int part, FShader* shader) {
    FModelInstance::Part* instancePart = prop.Instance && shader ? prop.Instance->GetPart(0, part) : nullptr;
    if (instancePart) instancePart->SetShader(shader);
}

}  // namespace zbwiithemeprops
