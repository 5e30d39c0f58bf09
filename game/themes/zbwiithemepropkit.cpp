/*
 * Carries a theme's animated props through their life. Windows are appended before loading, so
 * that the loader can fill their system slots. Each frame the clip is advanced first, then the
 * pose and the emitters follow from it. On the way out the windows' systems are retired before
 * ZBWiiReleaseProp, because retiring still reads the system pointers that the release gives up.
 */
#include "game/themes/zbwiithemepropkit.h"

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/refcount.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"

FObject** ZBWiiAddPropWindow(ZBWiiTheme::ModelPackage& prop) {
    const int index = prop.PSysWindows.Add(1);
    return prop.PSysWindows[index].GetPSysPtr();
}

void ZBWiiEnableEmitters(FParticleSystem* system, bool on) {
    if (!system) return;
    for (int32_t i = 0; i < system->GetEmitterCount(); i++) {
        if (FParticleEmitter* emitter = system->GetEmitter(i)) emitter->Enable(on ? 1 : 0);
    }
}

// The order matters: Update sets the clip time and the skeleton that the pose and the windows
// read. With windows 0 to 1.5 and 1.5 to 3, t = 1.5 runs only the second.
void ZBWiiAdvanceProp(ZBWiiTheme::ModelPackage& prop, float clock) {
    if (prop.Animation) prop.Animation->Update(clock);
    if (prop.Model && prop.Instance) FtPoseSkeletalParts(prop.Model, prop.Instance);
    if (!prop.Animation) return;
    const float t = prop.Animation->ClipTime;
    for (int i = 0; i < prop.PSysWindows.GetCount(); i++) {
        const ZBWiiTheme::PSysPackage& window = prop.PSysWindows[i];
        ZBWiiEnableEmitters(window.PSys, window.Start <= t && t < window.End);
    }
}

void ZBWiiAdvanceProps(ZBWiiTheme::ModelPackage* props, int count, float clock, const FSkeletalAnimation* endless) {
    for (int i = 0; i < count; i++) {
        ZBWiiTheme::ModelPackage& prop = props[i];
        if (!prop.Playing) continue;
        ZBWiiAdvanceProp(prop, clock);
        // Tested after the advance, so the dying frame is still posed and its windows still set. A
        // null endless exempts no clip, and a prop without a clip plays until its owner clears
        // Playing.
        if (prop.Animation && prop.Animation->ClipState == FAnimation::CLIPSTATE_DEAD && prop.Animation != endless) {
            prop.Playing = 0;
        }
    }
}

void ZBWiiDestroyPropEntities(ZBWiiTheme::ModelPackage* props, int count) {
    for (int i = 0; i < count; i++) {
        if (props[i].Entity) props[i].Entity->Destroy(0);
    }
}

void ZBWiiRetirePropWindows(FLevel* level, ZBWiiTheme::ModelPackage* props, int count) {
    for (int i = 0; i < count; i++) {
        for (int w = 0; w < props[i].PSysWindows.GetCount(); w++) ZBWiiRetireParticleSystem(level, props[i].PSysWindows[w].PSys);
    }
}

void ZBWiiRetireParticleSystem(FLevel* level, FParticleSystem* system) {
    if (!system) return;
    if (level) {
        // The storage's system may serve another theme too (the one taking
        // this one's place is built first): only its last user stops it.
        const FTArray<FLevel::ParticleEntry>& systems = level->GetParticleSystems();
        // With UseCount 2 one use is given back and the system keeps running for the other theme;
        // with 1 the loop falls through to the full stop.
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem == system && systems[i].UseCount > 1) {
                level->RemoveParticleSystem(system);
                return;
            }
        }
    }
    system->Stop(1);
    if (!level) return;
    system->DestroyAllParticles(level->GetClusterIndex());
    level->RemoveParticleSystem(system);
}

// Users go before what they use: the entity draws the instance, the clip poses its skeleton, and
// the instance is built on the model.
void ZBWiiReleaseProp(ZBWiiTheme::ModelPackage& prop) {
    for (int i = 0; i < prop.PSysWindows.GetCount(); i++) FtSafeRelease(prop.PSysWindows[i].PSys);
    FtSafeRelease(prop.Entity);
    FtSafeRelease(prop.Animation);
    FtSafeRelease(prop.Instance);
    FtSafeRelease(prop.Model);
}

bool ZBWiiPropHit(const ZBWiiTheme::ModelPackage& prop, const FRay& ray) {
    return prop.Entity && prop.Entity->Intersect(ray, 0.0f, nullptr, nullptr);
}
