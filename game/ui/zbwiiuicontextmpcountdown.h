// The multiplayer countdown (screen 15): shown once the players have read a
// multiplayer level's task, it plays one model clip and announces two
// moments to whoever listens. Half a second before the clip's end it raises
// "PreEndOfCountDown" (the players build), at its end "EndOfCountDown"
// (the run starts) and closes itself. The countdown lasts as long as its
// clip; without one it counts nothing (both moments in its first two
// counting ticks).
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;

class ZBWiiUIContextMPCountDown : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMPCountDown, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 15;
    // How long before the end the players may build.
    static constexpr float kPreEnd = 0.5f;
    static int32_t EventIDPreEndOfCountDown;
    static int32_t EventIDEndOfCountDown;

    ZBWiiUIContextMPCountDown() : ZBWiiUIContextMPCountDown(nullptr) {}
    explicit ZBWiiUIContextMPCountDown(FInputDevice* device);
    ~ZBWiiUIContextMPCountDown() override;

    // What the countdown looks up in "UIMultiplayer".
    static const ZBWiiScreenNames& StaticGetNames();

    // One loader job: the model and its clip.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void InitParameter(int) override {}
    // The clip back at 0; state 1 (counting starts at the next drawing).
    void PlayIntro() override;
    void PlayOutro() override;
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    // Neither button shortens the countdown.
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}

    void EventJobDone(FObject* sender, void* data);

    // The clip's duration; 0 without a clip.
    float GetDuration() const;
    float GetClock() const { return m_AnimationClock; }
    int32_t IsPreEndRaised() const { return m_PreEnd; }
    FSkeletalAnimation* GetAnimation() const { return m_pAnimation; }

private:
    void Raise(int32_t event);

    HandlerList m_PreEndHandlers;
    HandlerList m_EndHandlers;
    FSkeletalAnimation* m_pAnimation = nullptr;  // counted
    int32_t m_PreEnd = 0;
    // The loader's slot for the model until the build takes it.
    FObject* m_pLoadedModel = nullptr;
};
