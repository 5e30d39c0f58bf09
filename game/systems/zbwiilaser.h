// The laser system ("LaserSystem"). Each step every powered emitter shape
// fires a beam through the physics world: a beam runs to the nearest body it
// hits, is reflected by the mirror shapes and bent by the lens shapes of the
// part hit, marks that part's target shapes, and runs on for at most 20
// further segments. The emitter gets the beam's corner points back, and the
// effect "LaserPSys" of the storage "Laser" draws beams along the segments,
// glows at their points and sparkles where a beam stops.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/math/colorvec4.h"
#include "engine/math/vector3.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/memmanager.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystem.h"

class FParticleCluster;
class FParticleSystem;
class FRay;

class ZBWiiLaser : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiLaser, ZBWiiSystem)

public:
    // The deepest segment of a beam: a beam has at most MAX_DEPTH + 1 segments.
    static constexpr int MAX_DEPTH = 20;
    // Mirrors and lenses with several matching shapes branch a beam; the ray
    // casts of one emitter in one step stop at this many.
    static constexpr int MAX_SEGMENTS = 256;
    // An emitter fires while its part's electricity input is above this.
    static constexpr float POWER_THRESHOLD = 0.001f;
    // The lens's refraction index.
    static constexpr float REFRACTION_INDEX = 1.3f;
    // Segments allocated together: a beam without branches takes at most
    // two blocks.
    static constexpr unsigned int RAY_BLOCK = 12;
    // How far a segment that hits nothing runs.
    static constexpr float FREE_LENGTH = 1000.0f;

    // One segment of a beam. Normal is the surface's at the end, or the
    // reversed direction for a segment that hits nothing; Stopped is 1 when
    // the segment ended on a surface that did not send the beam on.
    struct Ray {
        FVector3 Start;
        FVector3 End;
        FVector3 Normal;
        int32_t Stopped;
    };

    // The segments of one emitter's beam in one step, continuations before
    // the segment they continue.
    struct EmitterRays {
        EmitterRays() : Color(1.0f, 1.0f, 1.0f, 1.0f), Rays(0, FMEM_HEAP_DEFAULT, RAY_BLOCK) {}
        FColorVec4 Color;
        FTList<Ray> Rays;
    };

    // Asks the loader for the effect.
    ZBWiiLaser();
    // Releases the effect and its clusters.
    ~ZBWiiLaser() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Lists the level's parts, then plays the effect in the level.
    void Start(FLevel* level) override;
    // Stops the effect and empties its particles, then the lists.
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template, whose value under the
    // system's name is a laser value: a source when it has source shapes, a
    // receiver when it has receiver shapes (or both).
    void AddEntity(FEntity* entity) override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // The loader's call once the effect is read: finds its three clusters.
    void EventJobDone(FObject* sender, void* arguments);
    // Traces one segment from the ray (unit direction), ignoring the entity's
    // bodies, and what follows from its end; depth counts from 0.
    void CreateLaserPath(const FRay& ray, FEntity* ignore, ZBWiiLaserValue::Emitter* emitter, EmitterRays* rays,
                         int depth);
    // Beams, glows and sparkles for the segments.
    void CreateLaserParticles(EmitterRays* rays);

    // The effect once loaded, else null; and its clusters when it has them.
    FParticleSystem* GetParticleSystem() const;
    FParticleCluster* GetBeamCluster() const { return GetParticleSystem() ? m_pBeamCluster : nullptr; }
    FParticleCluster* GetGlowCluster() const { return GetParticleSystem() ? m_pGlowCluster : nullptr; }
    FParticleCluster* GetSparkleCluster() const { return GetParticleSystem() ? m_pSparkleCluster : nullptr; }

    static void StaticInitClass() {}

private:
    // Whether the part's electricity input is above the threshold.
    bool IsPowered(ZBWiiPart* part) const;
    // Sends the beam on from a hit in the direction (unit length) unless it
    // is not finite or the emitter's segments are used up; whether it went on.
    bool Continue(const FVector3& from, const FVector3& direction, FEntity* ignore, ZBWiiLaserValue::Emitter* emitter,
                  EmitterRays* rays, int depth);
    // Logs once a run that an emitter's beam was cut at MAX_SEGMENTS.
    void WarnCut();

    FParticleSystem* m_pParticleSystem;  // counted; written by the loader
    FParticleCluster* m_pBeamCluster;    // counted
    FParticleCluster* m_pGlowCluster;    // counted
    FParticleCluster* m_pSparkleCluster;  // counted
    // Set once EventJobDone has seen the effect: the loader fills the slot,
    // and nothing else touches it before then.
    std::atomic<int32_t> m_Ready;
    // The level the effect plays in during this run (not counted), or null.
    FLevel* m_pShownIn;
    // Ray casts of the emitter being traced in this step.
    int32_t m_Segments;
    int32_t m_Warned;
    // The hits of the segment being traced; a segment is done with them
    // before it sends the beam on, and the storage is kept between segments.
    FTArray<FPhysicsDevice::Hit> m_Hits;
};
