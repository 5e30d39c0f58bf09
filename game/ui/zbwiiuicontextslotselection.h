// The level-slot shelf (screen 7), where the level editor begins: ten
// clipboards on a shelf, one per level slot of the active profile, and a
// mailbox beside them. A clipboard whose slot holds a level carries a sheet
// of paper with the level's thumbnail (or the stand-in "_DummyTexture"); an
// empty slot shows a bare clipboard. Choosing a filled clipboard brings it
// forward into the detail view (Play, Edit, Delete, Send); choosing an empty
// one asks whether to create a level there. The mailbox opens the inbox.
//
// Every clip plays through one animation mixer: clipboard i on channel i,
// the detail view's backdrop on channel 10, the mailbox on channel 11; a
// clip that ends raises "DeadEvent", which moves the screen on (EventDead).
// The slot infos are read from copies of the profile's slot archives through
// the slot-info importer, which reads only a level's header and texts.
#pragma once

#include <cstdint>

#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FAnimationMixer;
class FModel;
class FSkeletalAnimation;
class FSkeletalModelInstance;
class FText;
class FTexture;
class FWiiShaderInstance;
class ZBWiiLevelSlotInfo;
class ZBWiiProfile;
class ZBWiiUIContextMessage;

class ZBWiiUIContextSlotSelection : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextSlotSelection, ZBWiiUIContext)

public:
    static constexpr int kSlotCount = 10;
    static constexpr int kDetailChannel = 10;
    static constexpr int kInboxChannel = 11;
    // The side of a thumbnail and the bytes of its DXT1 image.
    static constexpr uint32_t kThumbnailSide = 256;
    static constexpr uint32_t kThumbnailBytes = 32768;
    // The clips of a clipboard, in loading order.
    enum CLIP { CLIP_INTRO, CLIP_OUTRO, CLIP_DETAIL_IN, CLIP_DETAIL_BACK, CLIP_DETAIL_OUT, CLIP_COUNT };
    // Element data of the buttons: 0-9 the slots, then these.
    enum INDEX : int32_t { INDEX_MAILBOX = 50, INDEX_PLAY = 100, INDEX_EDIT = 101, INDEX_DELETE = 102, INDEX_SEND = 103 };
    // pendingAction: none, play, edit (also a level being created).
    enum ACTION : uint32_t { ACTION_NONE = 0, ACTION_PLAY = 100, ACTION_EDIT = 101 };
    // nextTarget: load the selected level, the main menu, the multiplayer login.
    enum TARGET : uint32_t { TARGET_LEVEL = 0, TARGET_MAIN = 6, TARGET_LOGIN = 12 };

    ZBWiiUIContextSlotSelection() : ZBWiiUIContextSlotSelection(nullptr) {}
    explicit ZBWiiUIContextSlotSelection(FInputDevice* device);
    ~ZBWiiUIContextSlotSelection() override;

    // What the screen needs of "UIEditor" (the 4:3 panels standing for the
    // layouts) and of "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // ---- screen ----
    // The panels of the camera's aspect, the clipboards with their clips,
    // the backdrop, the mailbox and the two questions in one loader job.
    int Init(ZBWiiGame* game) override;
    // Reloads the ten slot infos of the active profile (the argument is not used).
    void InitParameter(int parameter) override;
    void Exit() override;
    void Reset() override;
    void PreCacheUIContext() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // On the shelf: to the main menu with the back sound; in the detail view:
    // the clipboard goes back.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The ten papers from the slot infos and the profile's thumbnails.
    void UpdateUI();
    // Called by Tick in state 4: the papers let go of, then where the screen goes.
    void OutroDone();
    // The loader's and the clips' calls.
    void EventJobDone(FObject* sender, void* arguments);
    void EventLoadLevelInfosDone(FObject* sender, void* arguments);
    void EventDead(FObject* sender, void* arguments);
    // The click of every shelf and detail button.
    void ButtonClick(FObject* sender, void* arguments);
    // The message box's answers.
    void CreateLevelYes(FObject* sender, void* arguments);
    void CreateLevelNo(FObject* sender, void* arguments);
    void DeleteLevelYes(FObject* sender, void* arguments);
    void DeleteLevelNo(FObject* sender, void* arguments);

    // ---- what tests and the bench read ----
    uint32_t GetNextTarget() const { return m_NextTarget; }
    uint32_t IsDetailOpen() const { return m_DetailOpen; }
    int32_t GetSelectedSlot() const { return m_SelectedSlot; }
    uint32_t GetPendingAction() const { return m_PendingAction; }
    uint32_t AreSlotInfosLoaded() const { return m_SlotInfosLoaded; }
    FCanvasPanel* GetMainPanel() const { return m_pMainPanel; }
    FCanvasPanel* GetDetailPanel() const { return m_pDetailPanel; }
    FAnimationMixer* GetMixer() const { return m_pMixer; }
    FSkeletalAnimation* GetClip(int slot, CLIP clip) const;
    FSkeletalAnimation* GetDetailClip(int outro) const { return outro ? m_pDetailOutro : m_pDetailIntro; }
    FSkeletalAnimation* GetInboxClip(int outro) const { return outro ? m_pInboxOutro : m_pInboxIntro; }
    FSkeletalModelInstance* GetClipboardInstance(int slot) const;
    FSkeletalModelInstance* GetInboxInstance() const { return m_pInboxInstance; }
    ZBWiiLevelSlotInfo* GetSlotInfo(int slot) const;
    FWiiShaderInstance* GetPaperShader(int slot) const;
    // Whether clipboard i's paper part is shown; its texture (null: none).
    bool IsPaperShown(int slot) const;
    FTexture* GetPaperTexture(int slot) const;

private:
    ZBWiiProfile* ActiveProfile() const;
    // The paper part's index in clipboard i's model, or -1.
    int PaperPart(int slot) const;
    // Plays the clip on the channel from its start, in place of what played there.
    void StartClip(int channel, FSkeletalAnimation* clip);
    // The thumbnail of the slot as a 256 x 256 A8R8G8B8 texture (one reference),
    // or "_DummyTexture" for none or one of another size (warned).
    FTexture* MakePaperTexture(int slot, const ZBWiiProfile* profile);
    // Makes the panel the root panel, laid out in the next pass.
    void ShowPanel(FCanvasPanel* panel);
    void SetHints(uint32_t mask);
    bool IsScreenStanding(uint32_t id) const;
    // Shows the message box with OK and Cancel, the text (empty when none),
    // and the two answers subscribed.
    void Ask(FText* text, HANDLER ok, HANDLER cancel);
    // Unsubscribes the answers from the message box (null: the game has none).
    ZBWiiUIContextMessage* Unsubscribe(HANDLER ok, HANDLER cancel);
    // Unsubscribes the answers; the box plays its outro when it is active.
    void CloseBox(HANDLER ok, HANDLER cancel);
    // The detail view closes: the selected clipboard and the backdrop go back.
    void DetailBack();
    void ReleaseSlotInfos();
    void ReleaseAll();
    void OnButtonClick(FObject* sender, void* arguments);

    uint32_t m_NextTarget;
    uint32_t m_DetailOpen;
    FCanvasPanel* m_pMainPanel;    // counted
    FCanvasPanel* m_pDetailPanel;  // counted
    FAnimationMixer* m_pMixer;     // counted
    FModel* m_pClipboardModels[kSlotCount];                     // counted
    FSkeletalModelInstance* m_pClipboardInstances[kSlotCount];  // counted
    FWiiShaderInstance* m_pPaperShaders[kSlotCount];            // counted
    FSkeletalAnimation* m_pClips[CLIP_COUNT][kSlotCount];       // counted
    ZBWiiLevelSlotInfo* m_pSlotInfos[kSlotCount];               // counted
    FModel* m_pDetailModel;                     // counted
    FSkeletalModelInstance* m_pDetailInstance;  // counted
    FSkeletalAnimation* m_pDetailIntro;         // counted
    FSkeletalAnimation* m_pDetailOutro;         // counted
    FModel* m_pInboxModel;                      // counted
    FSkeletalModelInstance* m_pInboxInstance;   // counted
    FSkeletalAnimation* m_pInboxIntro;          // counted
    FSkeletalAnimation* m_pInboxOutro;          // counted
    int32_t m_SelectedSlot;
    uint32_t m_PendingAction;
    uint32_t m_SlotInfosLoaded;
    FText* m_pCreateLevelText;  // counted
    FText* m_pDeleteLevelText;  // counted
    // The filled slots' tool tips, the level's name put into the format.
    FText* m_pSlotTipTexts[kSlotCount];  // counted
};
