// The wrist-strap notice, the game's first screen: a full-screen picture in
// the console's language asking the players to use the remote's wrist
// strap. It fades in from white in half a second, stands for 20 seconds or
// until the first player presses one of the game's buttons (taken from its
// first second on), fades back to white and opens the logo sequence. Its
// clock stands still while the system error box is on screen.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"

class FBrush;
class FLabel;

class ZBWiiUIContextStrapUsage : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextStrapUsage, ZBWiiUIContext)

public:
    // Seconds of each fade, of the stand, and before a button is taken.
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kStandSeconds = 20.0f;
    static constexpr float kFirstPressSeconds = 1.0f;
    // The seven input events that end the notice, in the order they are bound.
    static const char* const kInputs[7];
    // What the notice loads from "Intro": the picture of each language
    // (English, French, Spanish) and the white cover's brush.
    static const char* const kNames[4];

    ZBWiiUIContextStrapUsage() : ZBWiiUIContextStrapUsage(nullptr) {}
    explicit ZBWiiUIContextStrapUsage(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}
    ~ZBWiiUIContextStrapUsage() override;

    // The root panel with the picture of the console's language (French 3,
    // Spanish 4, English for any other) and over it the white cover, which
    // spans the whole output. A missing brush leaves its label empty.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Clock 0, state 1.
    void PlayIntro() override;
    // State 2; the clock goes on from where it is.
    void PlayOutro() override;
    // The clock runs unless the error box is on screen; fade in to 5, the
    // stand to the outro, fade out to 4, then the logo sequence (67) and 0.
    void Tick(float dt) override;
    // The cover's alpha for the fade running, then the element tree.
    void Render(FScene* scene) override;
    void ActivateEventHandler() override;
    void DeactivateEventHandler() override;
    // From the first player, while active and from the first second on:
    // clock 0 and the outro.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void UserStateChanged(FObject*, void*) override {}

    float GetClock() const { return m_AnimationClock; }
    FBrush* GetNoticeBrush() const { return m_pNoticeBrush; }
    FLabel* GetCover() const { return m_pCover; }
    // The cover's alpha: 1 - t / 0.5 fading in, t / 0.5 fading out, each clamped.
    static float StaticCoverAlpha(uint32_t state, float t, float current);

private:
    void OnInput(FObject* sender, void* arguments);
    void SetCoverAlpha(float alpha);

    FBrush* m_pWhiteBrush = nullptr;   // counted
    FBrush* m_pNoticeBrush = nullptr;  // counted
    FLabel* m_pCover = nullptr;        // held by the root panel
    float m_CoverAlpha = 1.0f;
};

// What the two screens that build their panel in code share: the colour of
// a colour or image brush set (other brushes have none); the brush of that
// name in "Intro" (one reference), or null with one error naming the
// screen; a label without name added to the canvas panel at the rectangle
// (left, top, right, bottom), with the brush when there is one.
void ZBWiiSetBrushColor(FBrush* brush, float r, float g, float b, float a);
FBrush* ZBWiiLoadIntroBrush(const char* name, const char* screen);
FLabel* ZBWiiAddLabel(FCanvasPanel* panel, float left, float top, float right, float bottom, FBrush* brush);
