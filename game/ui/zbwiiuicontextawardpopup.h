// The award pop-up (screen 63): when a player earns an award, a small panel
// slides down from the top edge of the picture with the award's name and
// prize and the award's model turning beside them, stays four seconds and
// slides back up. The awards object adds it to the window for each award it
// queued (the award's index as argument), one after another; it takes no
// input, plays no sound and is drawn over the other screens.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/render/graphicsdevice.h"
#include "game/ui/zbwiiuicontext.h"

class FCamera;
class FCanvasPanel;
class FLabel;
class FModel;
class FSpriteSet;

class ZBWiiUIContextAwardPopUp : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextAwardPopUp, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 63;
    // What the pop-up looks up: in "Awards" the panel, its base panel and
    // its two labels (the prize label's name is spelt as the layouts have
    // it) and the camera; in "UI" the sprite set and the base's cell.
    enum NAME { NAME_PANEL, NAME_BASE, NAME_NAME_LABEL, NAME_PRIZE_LABEL, NAME_CAMERA, NAME_SPRITES, NAME_CELL, NAME_COUNT };
    static const char* const kNames[NAME_COUNT];
    // The phases in seconds, the slide in screen units, the panel's distance from the top.
    static constexpr float kIntroTime = 0.5f;
    static constexpr float kShowTime = 4.0f;
    static constexpr float kOutroTime = 0.5f;
    static constexpr float kSlide = 100.0f;
    static constexpr float kTop = 20.0f;

    ZBWiiUIContextAwardPopUp() : ZBWiiUIContextAwardPopUp(nullptr) {}
    explicit ZBWiiUIContextAwardPopUp(FInputDevice* device);
    ~ZBWiiUIContextAwardPopUp() override;

    // The model's viewport for an output width and a frame-buffer width
    // (pixels): left of the centre, 133 x 100 scaled in x by fb / output.
    static FGraphicsDevice::Viewport StaticModelViewport(uint32_t outputWidth, uint32_t frameBufferWidth);

    // The base's, a root panel of its own, then one loader job: the panel
    // and the camera from "Awards", the sprite set from "UI".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The award to show: its model and texts from the awards object. An
    // index outside 0 to 23 keeps the award shown before (logged).
    void InitParameter(int parameter) override;
    // Timer 0, the model unturned; state 1.
    void PlayIntro() override;
    // Timer 0; state 2. The screens beneath keep their hints and buttons.
    void PlayOutro() override;
    // The slide's place.
    void PreDraw() override;
    // The phases; the model turns.
    void Tick(float dt) override;
    // The panel, then the model in its own viewport.
    void Render(FScene* scene) override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }

    // The loader's callback: the panel placed and dressed, the camera set.
    void EventJobDone(FObject* sender, void* data);

    int32_t GetAwardIndex() const { return m_AwardIndex; }
    float GetPhaseTimer() const { return m_Timer; }
    FModel* GetAwardModel() const { return m_pAwardModel; }
    FLabel* GetNameLabel() const { return m_pNameLabel; }
    FLabel* GetPrizeLabel() const { return m_pPrizeLabel; }
    FCanvasPanel* GetPopupPanel() const { return m_pPopupPanel; }
    FCamera* GetCamera() const { return m_pCamera; }
    const FMatrix4& GetModelRotation() const { return m_ModelRotation; }
    // The model viewport of the last drawing.
    const FGraphicsDevice::Viewport& GetModelViewport() const { return m_ModelViewport; }
    // The root panel's vertical offset now (0 at rest, -100 hidden).
    float GetSlideOffset() const;

private:
    void SetSlide(float offset);
    void ReleaseLoaded();

    // Fields in order.
    float m_ShowTime;
    float m_IntroTime;
    float m_OutroTime;
    float m_Timer;
    FSpriteSet* m_pSpriteSet;      // counted
    FCanvasPanel* m_pPopupPanel;   // counted
    FLabel* m_pNameLabel;          // counted
    FLabel* m_pPrizeLabel;         // counted
    FModel* m_pAwardModel;         // counted
    FMatrix4 m_ModelRotation;
    int32_t m_AwardIndex;
    FCamera* m_pCamera;            // counted
    FGraphicsDevice::Viewport m_ModelViewport;
};
