// The pause menu (screen 11): a skeletal model of four signs drawn with the
// UI camera over the menu scroll, each sign a button of the screen's panel
// moved with the bone of the same name. The play modes open it behind the
// scroll with the screen a player leaves the level for; its intro plays
// once the scroll is active. Encyclopedia, awards and options open their
// screens, which come back here; back resumes play in the mode's state;
// exit leaves through the loading curtain once the scroll has closed. An
// editing player whose level changed is first asked whether to save it: yes
// writes the level into its profile slot with a thumbnail of the frozen
// picture, the builder progress and awards, and requests the profile's save.
//
// A hovered sign's bone dips along its own Z axis; the bones are written
// after the clips and before the skin palettes are built.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/matrix4.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FGraphicsDeviceWii;
class FLevel;
class FSkeletalAnimation;
class FSkeleton;
class FText;
class FTexture;
class FUser;
class ZBWiiProfile;

class ZBWiiUIContextMenuIngame : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMenuIngame, ZBWiiUIContext)

public:
    // The menu entries: each sign's name ("<name>Button", "<name>Bone"), its
    // index and the screen it opens (0: the exit target) with its argument.
    struct Entry {
        const char* Name;
        int32_t Index;
        uint32_t Screen;
        int32_t Argument;
    };
    enum INDEX : int32_t {
        INDEX_ENCYCLOPEDIA = 0,
        INDEX_AWARD = 1,
        INDEX_OPTIONS = 2,
        INDEX_EXIT = 3,
    };
    static const Entry kEntries[4];
    // The thumbnail kept in a level slot: 256 x 256 DXT1.
    static constexpr uint32_t kThumbnailSide = 256;
    static constexpr uint32_t kThumbnailBytes = 32768;
    // The various-progress value whose bit n marks slot n as holding a level
    // of ten or more parts, and the parts that take.
    static constexpr unsigned int kBuilderProgressValue = 3;
    static constexpr int kBuilderParts = 10;
    // The awards a saved level of that size tests: all ten slots, and one.
    static constexpr int kAwardAllSlots = 4;
    static constexpr int kAwardOneSlot = 3;

    ZBWiiUIContextMenuIngame() : ZBWiiUIContextMenuIngame(nullptr) {}
    explicit ZBWiiUIContextMenuIngame(FInputDevice* device);
    ~ZBWiiUIContextMenuIngame() override;

    // Everything the menu looks up in "UIIngameMenu", in loading order (the
    // 4:3 panel standing for the layout), and its question in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // ---- screen ----
    // Starts the loading of the model, its two clips, the layout and the
    // save question.
    int Init(ZBWiiGame* game) override;
    // A non-zero argument is the screen to leave the level for; zero (the
    // encyclopedia, awards and options coming back) keeps it. Nothing pending.
    void InitParameter(int parameter) override;
    void Exit() override;
    // The intro clip from its start, every record at rest; state 1.
    void PlayIntro() override;
    // The outro clip from its start; state 2.
    void PlayOutro() override;
    // The clip of the state posed, then the skin palettes from the bones.
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    // Resume (state 5, built), with the back sound.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The records' hover and, while active, the signs' tool tips.
    void MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The click of every sign (state 5).
    void ButtonClick(FObject* sender, void* arguments);
    // The message box's answers to the save question.
    void SaveLevelYes(FObject* sender, void* arguments);
    void SaveLevelNo(FObject* sender, void* arguments);
    // The switch to what the outro led to; each tick of state 4 until made.
    void OutroDone();

    // ---- the thumbnail ----
    // The width of the part of a width x height picture that shows in 4:3
    // proportions on a 16:9 display (the whole width otherwise), a multiple of 4.
    static uint32_t StaticCaptureWidth(uint32_t width, uint32_t height, bool wide);
    // The 256 x 256 DXT1 thumbnail of the centred capture-width part of the
    // render target source (its copy read back through the device), resampled
    // with the B-spline filter. False, logged, with out untouched, when a
    // step fails.
    static bool StaticMakeThumbnail(FGraphicsDeviceWii* device, FTexture* source, bool wide, std::vector<uint8_t>* out);

    // ---- what the tests and the bench read ----
    int32_t GetPendingTarget() const { return m_PendingTarget; }
    int32_t GetExitTarget() const { return m_ExitTarget; }
    float GetAnimTime() const { return m_AnimTime; }
    FText* GetSaveText() const { return m_pSaveText; }

private:
    void StepBones();
    // Asks the save question in the message box (nothing while it is busy).
    void AskSave();
    // Unsubscribes both answers and closes the box when it is active.
    void CloseQuestion();
    // The level export, progress, awards, thumbnail and profile save of a yes.
    void SaveLevel();
    // The slot's new thumbnail from the renderer's frozen picture; false
    // (logged) when there is no captured picture or it cannot be made.
    bool StoreThumbnail(ZBWiiProfile* profile, int slot);
    // The mode's play state on resume, and the renderer's freeze thawed.
    void ResumePlay();
    void ThawRenderer();

    int32_t m_PendingTarget = 0;
    int32_t m_ExitTarget = 0;
    FSkeletalAnimation* m_pIntroAnimation = nullptr;  // counted
    FSkeletalAnimation* m_pOutroAnimation = nullptr;  // counted
    FText* m_pSaveText = nullptr;                     // counted
    float m_AnimTime = 0.0f;
    // The loader's slots until the build takes them.
    FCanvasPanel* m_pLoadedPanel = nullptr;
    FObject* m_pLoadedModel = nullptr;
};
