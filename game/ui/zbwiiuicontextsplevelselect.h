// The single-player level choice (screen 18): the ten levels of a chapter
// on a sheet of paper, a skeletal model per chapter drawn with the UI
// camera over the menu scroll, with a transparent panel laying a button
// over each level's spot. A locked level is covered by the locked overlay
// and cannot be chosen, a solved one carries the completed overlay;
// pointing at a level shows its name in the tool tip and pulses its spot,
// a click folds the paper away and starts the level behind the loading
// curtain once the menu wall and scroll have left, and back folds the
// paper and leaves the chapter selection underneath.
//
// The ten levels' names and descriptions come from their slot infos, read
// from the level files' headers with the texts of "Intro"; a level whose
// file is missing or unreadable has none and cannot be chosen. The clips
// run on the game's running time, which the screen sets back to 0 when it
// starts one; a missing clip counts as finished. The screen needs its five
// panels and five paper models to be built.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/ui/zbwiiprofileview.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FBone;
class FShader;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class FUser;
class ZBWiiLevelSlotInfo;
class ZBWiiProfile;

class ZBWiiUIContextSPLevelSelect : public ZBWiiUIContext, public ZBWiiProfileView {
    FDECLARE_CLASS(ZBWiiUIContextSPLevelSelect, ZBWiiUIContext)

public:
    static constexpr int kChapters = 5;
    static constexpr int kLevels = 10;
    // The next screen a click asks for: the level (behind the curtain).
    static constexpr int32_t kStartLevel = 57;
    // The clips of a chapter's paper, in loading order.
    enum CLIP : int32_t { CLIP_CLOSE, CLIP_OPEN, CLIP_INTRO2, CLIP_COUNT };
    // The pulse of a hovered spot: 1 + |kPulseSize x sin(kPulseSpeed x t)|.
    static constexpr float kPulseSize = 0.1f;
    static constexpr float kPulseSpeed = 10.0f;

    ZBWiiUIContextSPLevelSelect() : ZBWiiUIContextSPLevelSelect(nullptr) {}
    explicit ZBWiiUIContextSPLevelSelect(FInputDevice* device);
    ~ZBWiiUIContextSPLevelSelect() override;

    // What the screen looks up in "UIChapterLevelSelect": the panels of both
    // aspects with their level buttons, the paper models, the overlays; and
    // the clips, which it can do without.
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetClipNames();
    // The pulse's scale at t seconds of the run clock.
    static float StaticPulseScale(float seconds);
    // The names of a level (chapter and level from 0): the menu-button name
    // "C0<c+1>L<l+1>", the file "Levels/sp/c<c+1>/<l>.zbl", the text keys
    // "SPLevelName<c*10+l+1>Text" and "SPLevelDesc...", the overlay part
    // "PaperO<(c+1)*10+l+1>".
    static void StaticMenuName(int chapter, int level, char* out, int size);
    static void StaticLevelPath(int chapter, int level, wchar_t* out, int size);
    static void StaticNameKey(int chapter, int level, wchar_t* out, int size);
    static void StaticDescKey(int chapter, int level, wchar_t* out, int size);
    static void StaticOverlayPart(int chapter, int level, char* out, int size);
    // The tutorial a level starts: 1 to 3 for the first chapter's first three levels, else 0.
    static uint32_t StaticTutorialOf(int chapter, int level);
    // Whether the profile locks or has solved the level (no profile: neither).
    static bool StaticIsLocked(const ZBWiiProfile* profile, int chapter, int level);
    static bool StaticIsSolved(const ZBWiiProfile* profile, int chapter, int level);

    // ---- screen ----
    // Loads, per chapter, the panel of the aspect, the paper and its three
    // clips, then the two overlays.
    int Init(ZBWiiGame* game) override;
    // The chapter to show (-1: the chapter of the level loaded last; one
    // outside 0-4 is taken as 0, logged); its slot infos are read.
    void InitParameter(int parameter) override;
    void Exit() override;
    void Reset() override;
    void PreCacheUIContext() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The hovered level's name in the tool tip (active only).
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- ZBWiiProfileView ----
    // Overlays, buttons and menu buttons from the active profile; only
    // while closed or active.
    void UpdateUI() override;

    // Reads the ten slot infos of the chapter in the background.
    void LoadLevelSlotInfos(int chapter);
    // The loaders' calls: the screen built; the slot infos in.
    void EventJobDone(FObject* sender, void* data);
    void EventLevelInfoJobDone(FObject* sender, void* data);
    // The click of an unlocked level's button.
    void ButtonClick(FObject* sender, void* arguments);
    // State 4: closes, or waits for the menus to leave and starts the level.
    void OutroDone();

    // ---- what the tests and the bench read ----
    int32_t GetNextScreen() const { return m_NextUIContext; }
    int32_t GetChapter() const { return m_Chapter; }
    int32_t GetChosenLevel() const { return m_ChosenLevel; }
    int32_t AreLevelInfosLoaded() const { return m_LevelInfosLoaded; }
    ZBWiiLevelSlotInfo* GetLevelSlotInfo(int level) const;
    FSkeletalModel* GetPaperModel(int chapter) const;
    FSkeletalModelInstance* GetPaperInstance(int chapter) const;
    FCanvasPanel* GetChapterPanel(int chapter) const;
    FSkeletalAnimation* GetClip(int chapter, CLIP clip) const;
    // The clip the chapter's next intro plays.
    FSkeletalAnimation* GetIntroClip(int chapter) const;
    FShader* GetCompletedOverlay() const { return m_pCompletedOverlay; }
    FShader* GetLockedOverlay() const { return m_pLockedOverlay; }
    // The bone of the name in the chapter's paper skeleton, or null.
    FBone* FindPaperBone(int chapter, const FName& name) const;

private:
    FTArray<FSkeletalAnimation*>& Clips(int clip);
    const FTArray<FSkeletalAnimation*>& Clips(int clip) const;
    // The intro queue filled with the clips of one kind.
    void QueueIntros(int clip);
    // Clock 0, the clip reset and posing the chapter's paper.
    void StartClip(FSkeletalAnimation* clip);
    void ReleaseSlotInfos();
    // The resources and the loader's slots, each released once.
    void ReleaseResources();
    // The root panel disabled and detached.
    void DetachPanel();
    // The user of an input or click record, when it is one of this screen's.
    FUser* ScreenUser(FUser* user);
    static bool IsFinished(const FSkeletalAnimation* clip);
    void OnLevelMouseEnter(FObject* sender, void* arguments);
    void OnLevelMouseLeave(FObject* sender, void* arguments);

    int32_t m_NextUIContext = 0;
    int32_t m_Chapter = -1;
    int32_t m_ChosenLevel = -1;
    FTArray<FSkeletalModel*> m_PaperModels;             // counted
    FTArray<FSkeletalModelInstance*> m_PaperInstances;  // counted
    FTArray<FSkeletalAnimation*> m_IntroQueue;          // not counted
    FTArray<FSkeletalAnimation*> m_CloseAnimations;     // counted
    FTArray<FCanvasPanel*> m_Panels;                    // counted
    FTArray<FSkeletalAnimation*> m_OpenAnimations;      // counted
    FTArray<FSkeletalAnimation*> m_Intro2Animations;    // counted
    FShader* m_pCompletedOverlay = nullptr;  // counted
    FShader* m_pLockedOverlay = nullptr;     // counted
    int32_t m_LevelInfosLoaded = 0;
    ZBWiiLevelSlotInfo* m_SlotInfos[kLevels] = {};  // counted
    // Slot-info jobs handed to the loader and not yet done.
    int32_t m_PendingInfoJobs = 0;
    // The loader's slots until the build takes them.
    FCanvasPanel* m_LoadedPanels[kChapters] = {};
    FSkeletalModel* m_LoadedModels[kChapters] = {};
    FSkeletalAnimation* m_LoadedClips[kChapters][CLIP_COUNT] = {};
    FShader* m_pLoadedCompleted = nullptr;
    FShader* m_pLoadedLocked = nullptr;
};
