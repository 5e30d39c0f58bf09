// The options screen (screen 20): a box with a title, one slider that sets
// the balance between the background music and the sound effects, and an
// OK button. The main menu opens it with 6, the pause menu with 11; it
// returns there when it closes and asks the active profile to save itself.
//
// The slider runs from 0 to 20 in whole steps and holds the balance v =
// value / 20: at 0.5 both play at full volume, towards 0 the effects fade,
// towards 1 the music. Each movement raises the screen's event "Volume"
// with v (a float); the game subscribes to it when it makes the screen and
// applies the volumes at once. Opening places the slider from the game's
// current volumes.
#pragma once

#include <cstdint>

#include "engine/ui/slider.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FSpriteSet;
class FText;

class ZBWiiUIContextOptions : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextOptions, ZBWiiUIContext)

public:
    // The slider's range and the element-data index of the OK button.
    static constexpr float kSliderMaximum = 20.0f;
    static constexpr int32_t kOkIndex = 1;

    ZBWiiUIContextOptions() : ZBWiiUIContextOptions(nullptr) {}
    explicit ZBWiiUIContextOptions(FInputDevice* device);
    ~ZBWiiUIContextOptions() override;

    // What the screen looks up in "UI" (the 4:3 panel standing for the
    // layout) and its title text in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();
    // The balance the slider opens at for the volumes: 1 - m / 2 while the
    // music is turned down, else e / 2.
    static float StaticBalanceOf(float music, float effects);

    // ---- screen ----
    void Tick(float dt) override;
    void Render(FScene* scene) override;
    void Reset() override;
    // The hints in state 1 (then 5 at once); state 2 moves on to 4 at once.
    void PreDraw() override;
    // Loads the layout, "UISpriteSet" and the title.
    int Init(ZBWiiGame* game) override;
    // The screen to return to (6 or 11).
    void InitParameter(int parameter) override;
    void Exit() override;
    // The slider placed from the game's volumes; state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    void PreCacheUIContext() override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // From anyone while active (built): the outro.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The drag button shows the slider's tool tip and never grows.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The slider's "Drag": raises "Volume" with value / 20, in any state.
    void EventDragSlider(FObject* sender, FSlider::DragEventArgs* arguments);
    // The OK button's click (state 5, the clicking user's focus on it).
    void ButtonClick(FObject* sender, void* arguments);

    // ---- what the tests read ----
    uint32_t GetNextScreen() const { return m_NextUIContext; }
    FSlider* GetSlider() const { return m_pSlider; }
    FButton* GetOkButton() const { return m_pOkButton; }
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    FText* GetTitleText() const { return m_pTitleText; }

    static int32_t EventIDVolume;

private:
    void OnDragSlider(FObject* sender, void* arguments);
    void OnDragMouseEnter(FObject* sender, void* arguments);
    void OnDragMouseLeave(FObject* sender, void* arguments);

    HandlerList m_VolumeHandlers;
    uint32_t m_NextUIContext = 0;
    FSpriteSet* m_pSpriteSet = nullptr;  // counted
    FText* m_pTitleText = nullptr;       // counted
    // The loader's slot for the layout until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;  // counted
    FSlider* m_pSlider = nullptr;            // counted
    FButton* m_pOkButton = nullptr;          // counted
};
