// The simulation state button (screen 61): one button, shared by all
// players, that starts and stops the simulation of a level in a play mode.
// Its picture shows the simulation state the play mode last set; at a
// level's end the screen flies a large success or failure badge from the
// lower right onto the button. The button is hidden while the large speech
// balloon (screen 57) stands and without that screen.
//
// The play modes set the picture and start the badge as soon as they are
// active, which may be before the layout has loaded: both are kept and
// applied when it arrives.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "game/ui/zbwiisimstatebutton.h"
#include "game/ui/zbwiiuicontext.h"

class FButton;
class FSpriteSet;
class FUIElement;

class ZBWiiUIContextSimState : public ZBWiiUIContext, public ZBWiiSimStateButton {
    FDECLARE_CLASS(ZBWiiUIContextSimState, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 61;
    // The names the screen looks up in "UI", in order: the sprite set, the
    // layout (both twins), the button, the pictures by state and the badges.
    enum NAME {
        NAME_SPRITES,
        NAME_PANEL,
        NAME_WIDE_PANEL,
        NAME_BUTTON,
        NAME_RUNNING,
        NAME_PAUSED,
        NAME_STOPPED,
        NAME_SUCCESS,
        NAME_FAILURE,
        NAME_COUNT
    };
    static const char* const kNames[NAME_COUNT];
    // The badge: where it starts (screen units), its start scale, its offset
    // from the button's top left and the part of the way it covers a tick.
    static constexpr float kBadgeStartX = 800.0f;
    static constexpr float kBadgeStartY = 450.0f;
    static constexpr float kBadgeStartScale = 100.0f;
    static constexpr float kBadgeOffset = 15.0f;
    static constexpr float kBadgeStep = 0.25f;

    ZBWiiUIContextSimState() : ZBWiiUIContextSimState(nullptr) {}
    explicit ZBWiiUIContextSimState(FInputDevice* device);
    ~ZBWiiUIContextSimState() override;

    // The picture's cell for a simulation state; "" for any other value.
    static const char* StaticStateCell(uint32_t state);

    // ---- the play modes' interface ----
    // The picture; the badge goes. Kept until the button exists.
    void SetSimState(uint32_t state) override;
    // The badge, success for nonzero. Started when the button exists.
    void StartGoalOverlay(int32_t result) override;

    // ---- screen ----
    // The base's, then one loader job: "UISpriteSet" and the layout by aspect from "UI".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The badge goes; the argument is not used.
    void InitParameter(int parameter) override;
    // The stopped picture; state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // 1 becomes 5, 2 becomes 4.
    void PreDraw() override;
    // The base's; while active and built the button follows the large
    // balloon and the badge moves; 2 becomes 4, 4 becomes 0.
    void Tick(float dt) override;
    // The base's, then the badge in its own flat scene.
    void Render(FScene* scene) override;
    // The base's; the badge goes.
    void Reset() override;
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    // Silent (the buttons' shared samples stopped) under the curtain or
    // the pause menu; else the button's tool tip.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The loader's callback: the root panel, the button bound, the picture kept.
    void EventJobDone(FObject* sender, void* data);
    // The button's "Click": asks the play mode to start or stop.
    void ButtonClick(FObject* sender, void* arguments);

    FButton* GetButton() const { return m_pButton; }
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    // The picture last set (2 until a mode sets one).
    uint32_t GetSimState() const { return m_SimState; }
    int32_t IsOverlayOn() const { return m_OverlayOn; }
    int32_t GetOverlayCell() const { return m_OverlayCell; }
    // The badge's place and scale as drawn now, and its target.
    float GetOverlayX() const { return m_CurrentX; }
    float GetOverlayY() const { return m_CurrentY; }
    float GetOverlayScale() const { return m_CurrentScale; }
    float GetOverlayTargetX() const { return m_TargetX; }
    float GetOverlayTargetY() const { return m_TargetY; }
    float GetOverlayTargetScale() const { return m_TargetScale; }

private:
    // True while the curtain or the pause menu stands (state other than 0).
    bool IsCovered() const;
    // Stops the framework buttons' shared hover and click samples.
    void StopButtonSamples() const;
    // The picture of m_SimState on the button.
    void ApplySimState();
    // The badge of m_OverlaySuccess from the button's place.
    void ApplyGoalOverlay();
    // The button hidden or shown after the large balloon.
    void FollowBalloon();
    void ReleaseLoaded();
    // The button's pointer entry and leave as its events call them.
    void OnButtonEnter(FObject* sender, void* arguments);
    void OnButtonLeave(FObject* sender, void* arguments);

    // Fields in order.
    int32_t m_OverlayOn;
    int32_t m_OverlayCell;
    FSpriteSet* m_pSpriteSet;  // counted
    FButton* m_pButton;        // counted
    float m_TargetX;
    float m_TargetY;
    float m_CurrentX;
    float m_CurrentY;
    float m_TargetScale;
    float m_CurrentScale;
    // Not among the fields above: the loader's slot for the layout, the
    // picture last set and a badge asked for before the button arrived.
    FCanvasPanel* m_pLoadedPanel;  // counted
    uint32_t m_SimState;
    int32_t m_OverlayPending;
    int32_t m_OverlaySuccess;
};
