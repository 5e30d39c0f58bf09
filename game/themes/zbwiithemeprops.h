// What the themes with animated props share: building each prop's
// instance, carrying it into the level, showing and hiding it, its
// particle windows, its clips' "DeadEvent" hook, the particle systems a
// theme adds to the level, and the texture scroll of a scenery part. Every
// helper skips what did not load.
#pragma once

#include <cstdint>

#include "game/themes/zbwiitheme.h"

class FAnimation;
class FLevel;
class FModel;
class FParticleSystem;
class FShader;
class FWiiShader;
class FVector2;

namespace zbwiithemeprops {

using Prop = ZBWiiTheme::ModelPackage;
using Window = ZBWiiTheme::PSysPackage;

// The entity flags of a prop that is drawn and ticked; a hidden prop has
// both cleared, a shown one has the drawn flag.
constexpr uint32_t kPropDrawn = 0x100000;
constexpr uint32_t kPropShown = 0x200000 | 0x100000;

// Makes the prop's instance from its model (outer the theme), posed at
// rest. With fresh sub-channels every part not drawn rigidly by its bone
// gets a mesh sub-channel of its own, so that it can be skinned on the
// processor.
void MakeInstance(FObject* outer, Prop& prop, bool freshSubChannels);
// The clip poses the prop's instance from now on.
void Bind(FSkeletalAnimation* clip, const Prop& prop);
// Swaps the prop's clip for another (counted); null keeps none.
void SetClip(Prop& prop, FSkeletalAnimation* clip);
// Destroys the prop entities the level holds.
void DestroyEntities(Prop* props, int count);
// Releases every reference of the props: window systems, entity, clip,
// instance, model.
void Release(Prop* props, int count);
// Shows or hides the prop's entity.
void Show(const Prop& prop, bool shown);
// The skin palette of every part from the instance's skeleton (the one the
// prop's clip poses), with the processor skinning of the parts not drawn
// rigidly by their bone.
void Pose(const Prop& prop);
// The prop's clip time, 0 without a clip.
float ClipTime(const Prop& prop);
// Whether t lies inside the window, both limits included.
bool Inside(const Window& window, float t);
// Enables or disables every emitter of the system (none without one).
void EnableEmitters(FParticleSystem* system, bool enabled);
// Adds the system to the level, playing it when asked.
void AddSystem(FLevel* level, FParticleSystem* system, bool play);
// Stops the system, empties it and takes it off the level.
void RemoveSystem(FLevel* level, FParticleSystem* system);
// Hooks the theme's handler to the clip's "DeadEvent", or unhooks it.
void HookDead(FAnimation* clip, FObject* theme, FObject::HANDLER handler);
void UnhookDead(FAnimation* clip, FObject* theme, FObject::HANDLER handler);
// Index of the part of that name in the model's first part list, -1 when
// it lacks one (or there is no model).
int FindPart(const FModel* model, const char* name);
// The Wii shader of the model's part, null when it has none.
FWiiShader* PartShader(const FModel* model, int part);
// The stage-0 texture translation of that part's Wii shader.
void ScrollPart(const FModel* model, int part, const FVector2& translation);
// The prop instance's part 0 shader, swapped (counted) for another; null
// keeps the part as it is.
void SetPartShader(const Prop& prop, int part, FShader* shader);

}  // namespace zbwiithemeprops

// The slots every theme with props overrides; the four that only chain to
// the base get their bodies from the second macro.
#define ZBWII_DECLARE_PROP_THEME_SLOTS                                        \
    void Serialize(FArchive& archive) override;                              \
    void PostLoad() override;                                                \
    void Start() override;                                                   \
    void Stop() override;                                                    \
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;  \
    void Spawned() override;                                                 \
    void Destroyed() override;                                               \
    void PreDraw(const unsigned long long& frame) override;                  \
    void CleanUp() override;                                                 \
    int PickThemePart(const FRay& ray, uint32_t playState) override;         \
    void EventJobDone(FObject* sender, void* arguments) override;

#define ZBWII_IMPLEMENT_CHAINED_PROP_THEME_SLOTS(ThisClass)                          \
    void ThisClass::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); } \
    void ThisClass::PostLoad() { ZBWiiTheme::PostLoad(); }                           \
    void ThisClass::Start() { ZBWiiTheme::Start(); }                                 \
    void ThisClass::Stop() { ZBWiiTheme::Stop(); }
