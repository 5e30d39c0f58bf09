// The profile selection (screen 4): the game's five profiles as five 3D
// monitors on a desk with a remote beside them. A monitor whose profile is
// in use shows the profile's Mii face or own icon on a steady screen; an
// empty one flickers with noise. Pointing at a monitor plays its hover clip
// and shows the Mii's name as tool tip; clicking a used one zooms into its
// detail view (Play, Icon, Delete, Back); clicking an empty one asks whether
// to create a profile there. Play leaves for the menu scroll and the main
// menu with that profile active.
//
// The questions and messages (create, delete, a profile whose Mii left the
// console, a faulty Mii database) go through the shared message box, whose
// answers come back to the handlers below while they are subscribed.
//
// Profile slot n is shown on monitor n; its resources carry n + 1 in their
// names. Only player 1 points, clicks and goes back here.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector4.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FAnimation;
class FAnimationMixer;
class FModel;
class FShader;
class FSkeletalAnimation;
class FSkeletalModelInstance;
class FText;
class FTexture;
class FWiiShader;
class FWiiShaderInstance;
class ZBWiiMiiBrush;
class ZBWiiMiiManager;
class ZBWiiProfile;

class ZBWiiUIContextProfileSelection : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextProfileSelection, ZBWiiUIContext)

public:
    static constexpr int kMonitorCount = 5;
    static constexpr int kRemoteGroup = 5;
    // The clips of a monitor, in the order they are loaded.
    enum CLIP { CLIP_DETAIL_IN, CLIP_DETAIL_OUT, CLIP_DETAIL_BACK, CLIP_HOVER, CLIP_INTRO, CLIP_OUTRO, CLIP_COUNT };
    // Element data of the detail buttons (the monitors have 0 to 4).
    enum INDEX : int32_t { INDEX_PLAY = 10, INDEX_ICON = 11, INDEX_DELETE = 12, INDEX_BACK = 13 };
    // The seconds the hover clip fades in (times its rate) and out.
    static constexpr float kHoverFade = 0.1f;
    static constexpr float kHoverDetailFade = 0.2f;

    ZBWiiUIContextProfileSelection() : ZBWiiUIContextProfileSelection(nullptr) {}
    explicit ZBWiiUIContextProfileSelection(FInputDevice* device);
    ~ZBWiiUIContextProfileSelection() override;

    // The panels of the camera's aspect and one loader job for the panels,
    // the monitors, the remote, the shaders and the four texts.
    int Init(ZBWiiGame* game) override;
    // The monitors from the profiles and the Mii sources; a slot of 0 to 4
    // also opens its detail view (while the overview is shown).
    void InitParameter(int slot) override;
    void Exit() override;
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void PlayIntro() override;
    // The menu music, the remote and the selected monitor leave; state 2.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // In a detail view, with neither the message box nor the icon choice
    // standing: back to the overview.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void UserStateChanged(FObject* sender, void* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    virtual void ButtonClick(FObject* sender, void* arguments);

    // The build once the job is in.
    void EventJobDone(FObject* sender, void* arguments);
    // A clip has ended (its "DeadEvent").
    void EventDead(FObject* sender, void* arguments);

    // The message box's answers and the completion of a profile's save.
    void ConfirmProfileCreation(FObject* sender, void* arguments);
    void DiscardProfileCreation(FObject* sender, void* arguments);
    void DeleteProfileYes(FObject* sender, void* arguments);
    void DeleteProfileNo(FObject* sender, void* arguments);
    void ConfirmDeletedMiiData(FObject* sender, void* arguments);
    void EventProfileSaved(FObject* sender, void* arguments);
    void ConfirmDatabaseCorruption(FObject* sender, void* arguments);

    // ---- what tests and the bench read ----
    int32_t GetSelectedSlot() const { return m_SelectedSlot; }
    int32_t GetPendingSlot() const { return m_PendingSlot; }
    int32_t GetNextScreen() const { return m_NextScreen; }
    int32_t GetDatabaseError() const { return m_DatabaseError; }
    int GetDeletedCount() const { return m_DeletedMiis.GetCount(); }
    int32_t GetDeleted(int i) const { return m_DeletedMiis[i]; }
    FCanvasPanel* GetMainPanel() const { return m_pMainPanel; }
    FCanvasPanel* GetDetailPanel() const { return m_pDetailPanel; }
    FAnimationMixer* GetMixer() const { return m_pMixer; }
    FSkeletalAnimation* GetClip(int monitor, int clip) const;
    FSkeletalAnimation* GetRemoteClip(int outro) const { return outro ? m_pRemoteOutro : m_pRemoteIntro; }
    FSkeletalModelInstance* GetInstance(int monitor) const;
    FSkeletalModelInstance* GetRemoteInstance() const { return m_pRemoteInstance; }
    FWiiShaderInstance* GetIconShader(int monitor) const;
    ZBWiiMiiBrush* GetMiiBrush(int monitor) const;
    FWiiShader* GetNoiseShader(int monitor) const;
    FWiiShader* GetScreenShader() const { return m_pScreenShader; }
    const FVector4& GetSavedAmbient(int monitor) const { return m_SavedAmbient[monitor]; }
    const FVector4& GetSavedDiffuse(int monitor) const { return m_SavedDiffuse[monitor]; }
    float GetFlickerClock() const { return m_FlickerClock; }
    // True when the profile of the slot exists and has a Mii id.
    bool IsSlotInUse(int slot) const;
    // The shader the monitor's screen part draws with; whether its icon part is shown.
    FShader* GetScreenPartShader(int monitor) const;
    bool IsIconShown(int monitor) const;

    // What the screen looks up in "UIProfileSelection" and in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

private:
    ZBWiiMiiManager* Manager() const;
    ZBWiiProfile* Profile(int slot) const;
    // Monitor n's part index of the name ("IconM%d", "MonitorScreenM%d"), or -1.
    int PartIndex(int monitor, const char* format) const;
    // The monitor's screen: steady with the icon texture shown, or noise.
    void ShowMonitorIcon(int monitor, FTexture* texture);
    void ShowMonitorNoise(int monitor);
    // Starts the clip on its group from its beginning.
    void StartClip(int group, FAnimation* clip, bool loop = false);
    void FadeClip(int group, FAnimation* clip, float seconds);
    void FadeAllHovers();
    // Makes the panel the root panel, laid out in the next pass.
    void ShowPanel(FCanvasPanel* panel);
    void DetailOpen(int slot);
    void DetailBack();
    void HideToolTips();
    void SetHintMask(uint32_t mask);
    // Shows the message box with the buttons and the text (empty when none)
    // and subscribes the answers (null: none).
    void Ask(uint32_t buttons, FText* text, HANDLER ok, HANDLER cancel);
    // Unsubscribes the answers and closes the box when it is active.
    void CloseBox(HANDLER ok, HANDLER cancel);
    // The messages after the intro; false when there is none.
    bool ShowMiiMessage();
    bool IsScreenStanding(uint32_t id) const;
    void OnButtonClick(FObject* sender, void* arguments);
    void ReleaseAll();

    int32_t m_NextScreen;
    FCanvasPanel* m_pMainPanel;    // counted
    FCanvasPanel* m_pDetailPanel;  // counted
    FText* m_pDeleteQuestionText;  // counted
    FText* m_pDeletedMiiText;      // counted
    FText* m_pCreationText;        // counted
    FText* m_pDatabaseText;        // counted
    FTArray<int32_t> m_DeletedMiis;
    FAnimationMixer* m_pMixer;  // counted
    FModel* m_pModels[kMonitorCount];                       // counted
    FSkeletalModelInstance* m_pInstances[kMonitorCount];    // counted
    FWiiShaderInstance* m_pIconShaders[kMonitorCount];      // counted
    ZBWiiMiiBrush* m_pMiiBrushes[kMonitorCount];            // counted
    float m_FlickerClock;
    FModel* m_pRemoteModel;                  // counted
    FSkeletalModelInstance* m_pRemoteInstance;  // counted
    FWiiShader* m_pNoiseShaders[kMonitorCount];  // counted
    FVector4 m_SavedAmbient[kMonitorCount];
    FVector4 m_SavedDiffuse[kMonitorCount];
    FWiiShader* m_pScreenShader;  // counted
    FSkeletalAnimation* m_pClips[CLIP_COUNT][kMonitorCount];  // counted
    FSkeletalAnimation* m_pRemoteIntro;  // counted
    FSkeletalAnimation* m_pRemoteOutro;  // counted
    int32_t m_SelectedSlot;
    int32_t m_PendingSlot;
    int32_t m_DatabaseError;
    // The Mii names shown as tool-tip headings, kept while they may show.
    FText* m_pNameTexts[kMonitorCount];  // counted
};
