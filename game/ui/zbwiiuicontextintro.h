// The logo sequence, the second start-up screen: on white, the engine's and
// then the game's name picture, each fading in from white, standing and
// fading back; a press of select from any signed-in player shortens a
// stand. When the second has faded it opens the menu wall (2) and the title
// (3) and closes.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"

class FBrush;
class FLabel;

class ZBWiiUIContextIntro : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextIntro, ZBWiiUIContext)

public:
    // Seconds of a stand on white or on a picture, and of a fade.
    static constexpr float kStandSeconds = 2.0f;
    static constexpr float kFadeSeconds = 0.5f;
    // The last phase: white, the outro asked for at every tick.
    static constexpr uint32_t kLastPhase = 8;
    // What the sequence loads from "Intro", in order: the game's picture,
    // the engine's picture, the white cover's brush.
    static const char* const kNames[3];

    ZBWiiUIContextIntro() : ZBWiiUIContextIntro(nullptr) {}
    explicit ZBWiiUIContextIntro(FInputDevice* device) : ZBWiiUIContext(device, 1024, 1024) {}
    ~ZBWiiUIContextIntro() override;

    // The root panel: the logo label and over it the white cover, both on
    // the 640 x 480 area centred in the output; the first phase. A missing
    // brush leaves its label empty; the phases run all the same.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    // Intro: active with the clocks at 0. Active: the phases 0 to 8
    // (white, fade in, picture, fade out, for each picture; white). Outro:
    // 4. Outro done: the wall, then the title, and 0.
    void Tick(float dt) override;
    // From one of its users while active: the stand running ends at the next tick.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void InitParameter(int) override {}
    void UserStateChanged(FObject*, void*) override {}

    uint32_t GetPhase() const { return m_Phase; }
    int32_t GetSkip() const { return m_Skip; }
    FLabel* GetLogoLabel() const { return m_pLogoLabel; }
    FBrush* GetWhiteBrush() const { return m_pWhiteBrush; }
    FBrush* GetMakerBrush() const { return m_pMakerBrush; }
    FBrush* GetPartnerBrush() const { return m_pPartnerBrush; }

private:
    void SetPhase(uint32_t phase);
    void SetCoverAlpha(float alpha);

    uint32_t m_Phase = 0;
    int32_t m_Skip = 0;
    FLabel* m_pLogoLabel = nullptr;     // counted
    FBrush* m_pWhiteBrush = nullptr;    // counted
    FBrush* m_pMakerBrush = nullptr;    // counted
    FBrush* m_pPartnerBrush = nullptr;  // counted
    float m_PhaseClock = 0.0f;
};
