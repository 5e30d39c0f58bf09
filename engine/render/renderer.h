// The engine's abstract scene renderer. A game owns one, made by the class
// named in the configuration; level drawing hands it a scene, every visible
// entity, light and particle system of a level, and then asks it to draw
// the frame. Batching, sorting, lighting and shadows are the concrete
// renderer's business; only concrete renderers are made by class.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FCamera;
class FEntity;
class FFrustum;
class FGame;
class FGraphicsDevice;
class FParticleSystem;
class FScene;

class FRenderer : public FObject {
    FDECLARE_CLASS(FRenderer, FObject)

public:
    virtual void Init(FGame* game) = 0;
    virtual void Exit() = 0;
    // Drops the memory of the per-frame lists.
    virtual void Reset() = 0;
    // The scene to draw into this frame (it belongs to the renderer), or null.
    virtual FScene* CreateScene(FGraphicsDevice* device, FCamera* camera) = 0;
    virtual FScene* CreateScene(FScene* scene, const FFrustum& frustum) = 0;
    virtual void FinishScene(FScene* scene) = 0;
    virtual int IsRenderable() = 0;
    // Draws everything collected since the last Finish and empties the lists.
    virtual void Finish() = 0;
    virtual void DrawEntity(FScene* scene, FEntity* entity) = 0;
    // The entity carries the light; nothing here.
    virtual void DrawLight(FScene* scene, FEntity* entity) { (void)scene, (void)entity; }
    // bufferIndex: the particle buffer the level uses; nothing here.
    virtual void DrawParticles(FScene* scene, FParticleSystem* system, int32_t bufferIndex) {
        (void)scene, (void)system, (void)bufferIndex;
    }
};
