// The part-budget gauge of a player-made level (screen 64, one for all
// players): a horizontal slider from 0 to the part budget whose thumb marks
// the level's part cost. The play mode opens it, writes its value and
// closes it; nobody can drag it (the thumb takes no pointer hits) and no
// player closes it. When the editor refuses a part for the budget the gauge
// pulses: it jumps to 1.25 times its size and shrinks back within half a
// second. Pointing at it shows its tool tip, except under the loading
// curtain or the pause menu, where the shared button sounds are stopped.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiibudgetdisplay.h"
#include "game/ui/zbwiiuicontext.h"

class FCanvasPanel;
class FSlider;
class FSpriteSet;

class ZBWiiUIContextBudget : public ZBWiiUIContext, public ZBWiiBudgetDisplay, public ZBWiiEditorBudget {
    FDECLARE_CLASS(ZBWiiUIContextBudget, ZBWiiUIContext)

public:
    static constexpr const char* kStorage = "UIEditor";
    static constexpr const char* kLayout = "EditorBudget";
    static constexpr const char* kSliderName = "EditorBudgetSlider";
    static constexpr uint32_t kScreenCurtain = 68;
    static constexpr uint32_t kScreenPauseMenu = 11;
    // The pulse: full scale at its start, half a second long.
    static constexpr float kPulseScale = 1.25f;
    static constexpr float kPulseSpeed = 2.0f;

    ZBWiiUIContextBudget() : ZBWiiUIContextBudget(nullptr) {}
    explicit ZBWiiUIContextBudget(FInputDevice* device);
    ~ZBWiiUIContextBudget() override;

    // The base's tick; the pulse while active; 2 becomes 4 and 4 becomes 0.
    void Tick(float dt) override;
    void PreDraw() override;
    // Loads the 4:3 or 16:9 panel and "UISpriteSet".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void EventJobDone(FObject* sender, void* arguments);

    // ---- what the modes call ----
    void SetCost(int32_t cost) override { m_Cost = cost; }
    void SetBudget(int32_t budget) override { m_Budget = budget; }
    void SetRefreshPending(int32_t pending) override { m_RefreshPending = pending; }
    FRangeControl* GetSlider() override;
    // The pulse request: flag 1 and time 0 start (or restart) it.
    void SetFlash(int32_t flash, float time) override {
        m_Flash = flash;
        m_FlashTime = time;
    }

    int32_t GetFlash() const { return m_Flash; }
    float GetFlashTime() const { return m_FlashTime; }
    int32_t GetCost() const { return m_Cost; }
    int32_t GetBudget() const { return m_Budget; }
    FSlider* GetBudgetSlider() const { return m_pSlider; }
    // The pulse's scale at a time 0 to 1.
    static float StaticPulseScale(float time) { return kPulseScale - (kPulseScale - 1.0f) * time; }

private:
    // No pulse, and the slider at its normal size.
    void StopPulse();
    void ReleaseLoaded();

    FSpriteSet* m_pSpriteSet;      // counted: "UISpriteSet"
    FSlider* m_pSlider;            // counted
    FCanvasPanel* m_pLoadedPanel;  // counted until shown
    int32_t m_Flash;
    float m_FlashTime;
    int32_t m_Cost;
    int32_t m_Budget;
    int32_t m_RefreshPending;
};
