// The title screen: the game's 3D title board plays its intro; then the
// game's remaining start-up steps are queued, turning gears stand near the
// top-left corner while the background loader works, and once it is idle a
// prompt asks the first player to hold A and B together, which plays the
// outro and opens the profile selection with the tool tip.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"

class FLabel;
class FSkeletalAnimation;
class FSprite;
class FSpriteSet;
class FText;

class ZBWiiUIContextLogoIntro : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextLogoIntro, ZBWiiUIContext)

public:
    // What the title loads from "Intro", in order (the panel's name is the
    // 4:3 one; the 16:9 setting takes its "169" twin), and the label it
    // finds in the panel.
    static const char* const kNames[6];
    static const char* const kPromptLabel;
    // The gears' distance from the safe area's top-left corner, in pixels.
    static constexpr float kGearsInset = 25.0f;

    ZBWiiUIContextLogoIntro() : ZBWiiUIContextLogoIntro(nullptr) {}
    explicit ZBWiiUIContextLogoIntro(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}
    ~ZBWiiUIContextLogoIntro() override;

    // Loads at once and builds.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void InitParameter(int) override {}
    // The build: the panel in the game's UI transform; the prompt (centred
    // white "LargeFont" text, hidden); the board's instance with both clips
    // played once; the gears looping. Without the prompt's label it logs one
    // error and builds without a prompt; a missing model or clip counts as
    // ended.
    void EventJobDone(FObject* sender, void* data);
    // Clear colour black, held flags cleared, the board's intro, player
    // one's controller check off; state 1.
    void PlayIntro() override;
    // The prompt hidden, the board's outro; state 2.
    void PlayOutro() override;
    // Queues the start-up steps and makes the title active.
    void PlayIntroDone();
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    // "GrabStart" and "GrabStop" to select, "SpecialDown" and "SpecialUp" to back.
    void ActivateEventHandler() override;
    void DeactivateEventHandler() override;
    // A held: from the first player while active and once loading has finished.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // B held: from the first player while active.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void UserStateChanged(FObject*, void*) override {}

    FLabel* GetPromptLabel() const { return m_pPromptLabel; }
    int32_t IsLoadingFinished() const { return m_LoadingFinished; }
    int32_t IsAHeld() const { return m_AHeld; }
    int32_t IsBHeld() const { return m_BHeld; }
    FSprite* GetGears() const { return m_pSprite; }

private:
    void OnSelect(FObject* sender, void* arguments);
    void OnBack(FObject* sender, void* arguments);
    // Plays the clip on the board from its start (null: nothing).
    void StartClip(FSkeletalAnimation* clip);
    static bool StaticClipEnded(const FSkeletalAnimation* clip);
    void ShowPrompt(bool shown);
    void SetControllerCheck(bool on);
    // True when the loader has nothing under way or waiting.
    static bool StaticLoaderIdle();

    uint32_t m_NextScreen = 0;
    FSkeletalAnimation* m_pIntroAnimation = nullptr;  // counted
    FSkeletalAnimation* m_pOutroAnimation = nullptr;  // counted
    FSpriteSet* m_pSpriteSet = nullptr;               // counted
    FSprite* m_pSprite = nullptr;                     // counted
    FLabel* m_pPromptLabel = nullptr;                 // counted
    FText* m_pPromptText = nullptr;                   // counted
    FCanvasPanel* m_pLoadedPanel = nullptr;           // counted, until the build shows it
    int32_t m_AHeld = 0;
    int32_t m_BHeld = 0;
    int32_t m_LoadingFinished = 0;
};
