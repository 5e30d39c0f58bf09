// The menu scroll, the middle layer of the front end: a skeletal scroll that
// unrolls in front of the menu wall when a menu opens and rolls up when the
// players leave the menus; the menus are drawn in front of it. It takes no
// input. Its intro runs only while the wall is active or not shown at all
// (the pause menu in a level), its outro only while the awards screen is
// closed; the wall's outro waits for the scroll to close.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"

class FSkeletalAnimation;

class ZBWiiUIContextScroll : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextScroll, ZBWiiUIContext)

public:
    // What the scroll loads from "UI", in order: the model and its two clips.
    static const char* const kNames[3];

    ZBWiiUIContextScroll() : ZBWiiUIContextScroll(nullptr) {}
    explicit ZBWiiUIContextScroll(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}
    ~ZBWiiUIContextScroll() override;

    // One loader job: the model and the clips from "UI", then EventJobDone.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The loader's callback: the instance with a skeleton of its own that
    // both clips pose, a skin palette per part and a sub-channel per part
    // skinned here. Without the model the scroll closes when shown (one
    // error); a missing clip counts as ended (one error each).
    void EventJobDone(FObject* sender, void* data);
    // The clip from its start, the clock at 0; state 1 (2). Before the job
    // is done only the state and the clock are set: the clips are the
    // loader's until then.
    void PlayIntro() override;
    void PlayOutro() override;
    // Intro: the clock runs while the wall (2) is active, not in the window
    // or absent, once loaded; the clip's end makes the scroll active.
    // Outro: the clock runs while the awards screen (62) is closed or
    // absent; the clip's end is state 4, the tick after it closed (0).
    void Tick(float dt) override;
    // Poses the moving clip and rebuilds the skins; a scroll standing still
    // (active) keeps its skins as they are.
    void PreDraw() override;
    // The model, with the UI camera and light.
    void Render(FScene* scene) override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void UserStateChanged(FObject*, void*) override {}

    float GetAnimationTime() const { return m_AnimationClock; }
    FSkeletalAnimation* GetIntroAnimation() const { return m_pIntroAnimation; }
    FSkeletalAnimation* GetOutroAnimation() const { return m_pOutroAnimation; }
    // How many times PreDraw rebuilt the skins.
    uint32_t GetSkinUpdates() const { return m_SkinUpdates; }

private:
    // The intro's or the outro's clip from its start on the instance
    // (nothing before the job is done or without the clip).
    void StartClip(bool outro);
    static bool StaticClipEnded(const FSkeletalAnimation* clip);
    void ReleaseLoaded();

    FSkeletalAnimation* m_pIntroAnimation = nullptr;  // counted
    FSkeletalAnimation* m_pOutroAnimation = nullptr;  // counted
    FModel* m_pLoadedModel = nullptr;                 // counted: the loader's slot
    uint32_t m_SkinUpdates = 0;
};
