// The steps the themes with animated props (ZBWiiTheme::ModelPackage) share:
// a particle window added for a loader request, a playing prop advanced to
// the theme clock with its windows, a particle system given back to the
// level, and a prop's references released.
#pragma once

#include "game/themes/zbwiitheme.h"

class FLevel;
class FObject;
class FParticleSystem;
class FSkeletalAnimation;

// Largest float: a window end that keeps it open, a start that keeps it shut.
constexpr float kZBWiiWindowForever = 3.4028235e38f;

// Appends a window (no system, 0.0 to 0.0) and returns its system slot for
// a loader request. Add every window of a prop before asking for any, so
// that the slots stay where they are.
FObject** ZBWiiAddPropWindow(ZBWiiTheme::ModelPackage& prop);

// Sets or clears the enabled bit of every emitter of the system; nothing
// without a system.
void ZBWiiEnableEmitters(FParticleSystem* system, bool on);

// A playing prop's frame: its animation (when it has one) advanced to the
// clock, its palettes rebuilt from its instance's skeleton (which the
// animation drives), and each window's emitters on while the clip time t
// satisfies start <= t < end, off otherwise. Without a model or an instance
// only the animation moves.
void ZBWiiAdvanceProp(ZBWiiTheme::ModelPackage& prop, float clock);

// Each playing prop's frame; a prop whose clip has died stops playing,
// unless the clip is the endless one (a winner clip that keeps its last
// pose and its particles for good).
void ZBWiiAdvanceProps(ZBWiiTheme::ModelPackage* props, int count, float clock, const FSkeletalAnimation* endless);

// Destroys each prop's entity (the level lets it go).
void ZBWiiDestroyPropEntities(ZBWiiTheme::ModelPackage* props, int count);

// Gives back the systems of every prop's windows (ZBWiiRetireParticleSystem).
void ZBWiiRetirePropWindows(FLevel* level, ZBWiiTheme::ModelPackage* props, int count);

// Gives back the level's use of the system (at the last use the level lets
// it go); when no other use is left it is stopped and its particles
// emptied first. Nothing without a system; without a level only the stop.
void ZBWiiRetireParticleSystem(FLevel* level, FParticleSystem* system);

// Releases the prop's windows' systems, its entity, animation, instance and
// model, in that order.
void ZBWiiReleaseProp(ZBWiiTheme::ModelPackage& prop);

// Whether the ray meets the prop's entity (none: no).
bool ZBWiiPropHit(const ZBWiiTheme::ModelPackage& prop, const class FRay& ray);
