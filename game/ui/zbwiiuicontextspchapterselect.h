// The single-player chapter selection (screen 17): five chapter signs,
// each a skeletal model of its own drawn with the UI camera in front of the
// menu wall and the menu scroll, and a transparent panel laying a button
// over each. Pointing at a sign pulses its bone and shows its tool tip; a
// click opens the chapter (its open clip) while the four others leave, and
// the level choice (screen 18) opens with the chapter 0-4. Back while
// browsing sends every sign out and returns to the main menu; back while a
// chapter is open closes it and brings all five in again. When the level
// choice starts a level it closes the open chapter (PlayClose), and the
// next opening of this screen goes straight to the level choice of the
// chapter the game loaded last.
//
// Each clip poses a skeleton of its own, a copy of its chapter instance's;
// a chapter shows the clip whose skeleton its instance points to. The
// clips run on the game's running time, which whoever starts a clip sets
// back to 0. A missing clip counts as finished; a missing model draws
// nothing, but the screen needs its five models, its layout and the five
// buttons to be built.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuicontext.h"

class FBone;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class FUser;

class ZBWiiUIContextSPChapterSelect : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextSPChapterSelect, ZBWiiUIContext)

public:
    static constexpr int kChapters = 5;
    // The chapter phases.
    enum PHASE : int32_t {
        PHASE_BROWSING = 0,
        PHASE_OPENING = 1,
        PHASE_OPEN = 3,
        PHASE_CLOSING = 4,
        PHASE_CLOSED = 5,
    };
    // The clips of a chapter, in loading order.
    enum CLIP : int32_t { CLIP_OUTRO, CLIP_OPEN, CLIP_CLOSE, CLIP_INTRO, CLIP_INTRO2, CLIP_COUNT };
    // The pulse of a hovered sign: 1 + |kPulseSize x sin(kPulseSpeed x t)|.
    static constexpr float kPulseSize = 0.1f;
    static constexpr float kPulseSpeed = 10.0f;

    ZBWiiUIContextSPChapterSelect() : ZBWiiUIContextSPChapterSelect(nullptr) {}
    explicit ZBWiiUIContextSPChapterSelect(FInputDevice* device);
    ~ZBWiiUIContextSPChapterSelect() override;

    // What the screen needs of "UIChapterLevelSelect" (the 4:3 panel standing
    // for the layout), and the clips, which it can do without.
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetClipNames();
    // The pulse's scale at t seconds.
    static float StaticPulseScale(float seconds);

    // ---- screen ----
    // Loads, per chapter, the model and its five clips, then the layout.
    int Init(ZBWiiGame* game) override;
    // After a level was started from here: straight to the level choice of
    // the chapter the game loaded last (outside 0-4: a first opening).
    void InitParameter(int parameter) override;
    void Exit() override;
    // Every chapter with a current clip posed at its start; state 1.
    void PlayIntro() override;
    // The panel detached, the other chapters' outro clips started; state 2.
    void PlayOutro() override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // Browsing: back to the main menu; a chapter open: it closes.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The hovered sign's tool tip (active only).
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The click of a chapter's button.
    void ButtonClick(FObject* sender, void* arguments);
    // Each record's bone matrix from its bone now; state 5.
    void IntroDone();
    // The level choice leaves for a level: the open chapter closes.
    void PlayClose();

    // ---- what the tests and the bench read ----
    uint32_t GetNextScreen() const { return m_NextUIContext; }
    int32_t GetChapterPhase() const { return m_ChapterPhase; }
    int32_t GetChosenChapter() const { return m_ChosenChapter; }
    FSkeletalModel* GetChapterModel(int chapter) const;
    FSkeletalModelInstance* GetChapterInstance(int chapter) const;
    FSkeletalAnimation* GetClip(int chapter, CLIP clip) const;
    FSkeletalAnimation* GetCurrentAnimation(int chapter) const;
    // The skeleton a chapter's instance is posed by now (null: none).
    FSkeleton* GetChapterSkeleton(int chapter) const;

private:
    // Binds (or unbinds) the click, pointer entry and leave of the five
    // buttons found in the panel.
    void BindChapterButtons(bool bind);
    // The arrays of the clips, by CLIP.
    FTArray<FSkeletalAnimation*>& Clips(int clip);
    const FTArray<FSkeletalAnimation*>& Clips(int clip) const;
    // Points the chapter's instance at the clip's skeleton (nothing without either).
    void BindChapter(int chapter, FSkeletalAnimation* clip);
    // The chapter's instance posed by the skeleton it points to.
    void PoseChapter(int chapter);
    // Starts the clip from its beginning: clock 0, reset, the chapter bound.
    void StartClip(int chapter, FSkeletalAnimation* clip);
    // The five clips of one kind as the current ones.
    void SetCurrentClips(int clip);
    // The bone of the name among the chapters' current skeletons, the first match.
    FBone* FindChapterBone(const FName& name) const;
    // The panel shown or detached, as the screen comes in or goes.
    void AttachPanel();
    void DetachPanel();
    // The user of an input or click record, when it is one of this screen's.
    FUser* ScreenUser(FUser* user);
    static bool IsFinished(const FSkeletalAnimation* clip);
    void OnChapterMouseEnter(FObject* sender, void* arguments);
    void OnChapterMouseLeave(FObject* sender, void* arguments);

    uint32_t m_NextUIContext = 0;
    int32_t m_ChapterPhase = PHASE_BROWSING;
    int32_t m_ChosenChapter = -1;
    FTArray<FSkeletalModel*> m_ChapterModels;             // counted
    FTArray<FSkeletalModelInstance*> m_ChapterInstances;  // counted
    FTArray<FSkeletalAnimation*> m_CurrentAnimations;     // not counted
    FTArray<FSkeletalAnimation*> m_OutroAnimations;       // counted
    FTArray<FSkeletalAnimation*> m_OpenAnimations;        // counted
    FTArray<FSkeletalAnimation*> m_CloseAnimations;       // counted
    FTArray<FSkeletalAnimation*> m_IntroAnimations;       // counted
    FTArray<FSkeletalAnimation*> m_Intro2Animations;      // counted
    // The loader's slots until the build takes them.
    FCanvasPanel* m_pLoadedPanel = nullptr;
    FSkeletalModel* m_LoadedModels[kChapters] = {};
    FSkeletalAnimation* m_LoadedClips[kChapters][CLIP_COUNT] = {};
};
