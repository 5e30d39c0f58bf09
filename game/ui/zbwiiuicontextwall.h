// The menu wall, the back layer of the front end: a static model with
// particles drifting in front of it, behind the scroll and the menus. It
// takes no input. Shown, it is active from its first drawn frame and its
// particles play; its outro first closes the menu scroll and waits for it,
// then the wall closes itself.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"

class FParticleCluster;
class FParticleSystem;

class ZBWiiUIContextWall : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextWall, ZBWiiUIContext)

public:
    // What the wall loads from "Intro": its model and its particles.
    static const char* const kNames[2];

    ZBWiiUIContextWall() : ZBWiiUIContextWall(nullptr) {}
    explicit ZBWiiUIContextWall(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}
    ~ZBWiiUIContextWall() override;

    // The model and its instance, the particles with their first emitter on;
    // built at once. Without the model the wall closes when shown (one
    // error); without the particles it draws its model alone.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    // Active at its first drawing, the particles playing from then on.
    void PreDraw() override;
    // Active: the particles advance. Outro: the scroll (5) is asked to close
    // when it is active or not drawn, then 4. Outro done: closed once the
    // scroll is closed, or at once when it stands in no window or does not
    // exist.
    void Tick(float dt) override;
    // The model, then the clusters (DrawClusters), in the UI camera's scene.
    void Render(FScene* scene) override;
    // Each cluster that is shown, has live particles and an unlit Wii
    // shader, its mesh rebuilt facing the scene's camera, drawn by its
    // shader's ambient pass with depth test and depth writing off around
    // it and restored after it; how many were drawn.
    int DrawClusters(FScene* scene);
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void UserStateChanged(FObject*, void*) override {}

    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    // True when Render draws the cluster.
    static bool StaticDrawsCluster(const FParticleCluster* cluster);

private:
    FParticleSystem* m_pParticleSystem = nullptr;  // counted
};
