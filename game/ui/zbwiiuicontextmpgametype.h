// The multiplayer game type (screen 13): the kinds of multiplayer game as
// boxes, skeletal models drawn with the UI camera over the menu scroll, in
// three groups: group 0 (two boxes) for one to four players, group 1 (two
// boxes) for one or two, group 2 (one box) for one to three. The number of
// players the login hands over chooses the groups shown and the layout, a
// transparent panel laying a button over each shown box. Pointing at a
// button shows its tool tip and pulses the box's bone; a click opens that
// box while the others leave, and the level choice (screen 14) opens at
// once with the box code, 10 x group + box. Back while a box stands open
// closes it and brings every box in again; back with none open sends the
// boxes away and returns to the login. When the level choice starts a
// level it closes the open box (PlayClose) and then resets this screen.
//
// Each box's four clips (intro, outro, open, close) pose skeletons of their
// own, deep copies of the box instance's; a box shows the clip last started
// for it. The clips run on the game's running time, which the screen sets
// back to 0 when it opens or closes a box. A missing clip counts as
// finished; a missing button gets no menu button. The screen needs its five
// models and its four layouts to be built, and a number of players from 1
// to 4: with any other it goes back to the login at once.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/ui/zbwiiplayercountreceiver.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FBone;
class FCanvasPanel;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class FUser;

class ZBWiiUIContextMPGameType : public ZBWiiUIContext, public ZBWiiPlayerCountReceiver {
    FDECLARE_CLASS(ZBWiiUIContextMPGameType, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 13;
    static constexpr int kGroups = 3;
    static constexpr int kMaxBoxes = 2;
    // One layout per number of players, 1 to 4.
    static constexpr int kPanels = 4;
    // The clips of a box, in loading order.
    enum CLIP : int32_t { CLIP_INTRO, CLIP_OUTRO, CLIP_OPEN, CLIP_CLOSE, CLIP_COUNT };
    // The chosen box's states.
    enum PAPER : int32_t {
        PAPER_NONE = 0,
        PAPER_OPENING = 1,
        PAPER_OPEN = 3,
        PAPER_CLOSING = 4,
        PAPER_CLOSED = 5,
    };
    // Where the screen goes: nowhere yet, the login, the level choice (open).
    enum NEXT : int32_t { NEXT_NONE = 0, NEXT_LOGIN = 12, NEXT_LEVELS = 14 };
    // The pulse of a hovered box: 1 + |kPulseSize x sin(kPulseSpeed x t)|.
    static constexpr float kPulseSize = 0.1f;
    static constexpr float kPulseSpeed = 10.0f;

    ZBWiiUIContextMPGameType() : ZBWiiUIContextMPGameType(nullptr) {}
    explicit ZBWiiUIContextMPGameType(FInputDevice* device);
    ~ZBWiiUIContextMPGameType() override;

    // What the screen looks up in "UIMultiplayer": the five models, the
    // layouts of both aspects with their buttons; and the clips, which it
    // can do without.
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetClipNames();
    // The boxes of a group: 2, 2, 1; 0 for any other group.
    static int StaticBoxCount(int group);
    // True for the box codes 0, 1, 10, 11 and 20.
    static bool StaticIsBoxCode(int32_t code);
    // The menu-button name of a box ("MPX1", "MPX2", "MP21", "MP22", "MP3"):
    // with "Button" its button, with "Bone" its bone. Empty for no box.
    static void StaticMenuName(int group, int box, char* out, int size);
    // The groups shown for a number of players: 0, 1, 2 for one or two; 0, 2
    // for three; 0 for any other. The count of groups written.
    static int StaticGroupList(int32_t players, int32_t* out);
    // The pulse's scale at t seconds of the run clock.
    static float StaticPulseScale(float seconds);

    // ---- screen ----
    // One loader job: per group and box the model and its four clips, then
    // the four layouts of the aspect (the two-player one twice: one player
    // uses it too).
    int Init(ZBWiiGame* game) override;
    // The number of players (-1: the remembered one) and its groups; every
    // layout made unreachable until the intro has run.
    void InitParameter(int parameter) override;
    void Exit() override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    // The listed boxes' intros started; state 1. Without a number of
    // players from 1 to 4: straight to the login.
    void PlayIntro() override;
    // The layout detached, the listed boxes but the chosen one leaving; state 2.
    void PlayOutro() override;
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // No box open: back to the login (the back sound); a box open: it closes.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The button's tool tip for the pointing player (active only).
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- the login's note ----
    void SetRememberedPlayerCount(int32_t players) override { m_RememberedPlayerCount = players; }

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The click of a box's button.
    void ButtonClick(FObject* sender, void* arguments);
    // The layout of the number of players attached, its menu buttons and
    // their bones' matrices; state 5.
    void IntroDone();
    // The level choice leaves for a level: the open box closes.
    void PlayClose();

    // ---- what the tests read ----
    int32_t GetNextScreen() const { return m_NextUIContext; }
    int32_t GetChosenBox() const { return m_ChosenBox; }
    int32_t GetPaperState() const { return m_PaperState; }
    int32_t GetPlayerCount() const { return m_PlayerCount; }
    int32_t GetRememberedPlayerCount() const { return m_RememberedPlayerCount; }
    const FTArray<int32_t>& GetGroupList() const { return m_GroupList; }
    FCanvasPanel* GetPanel(int holder) const;
    FSkeletalModel* GetBoxModel(int group, int box) const;
    FSkeletalModelInstance* GetBoxInstance(int group, int box) const;
    FSkeletalAnimation* GetClip(int group, int box, CLIP clip) const;
    // The skeleton a box's instance is posed by now (null: none).
    FSkeleton* GetBoxSkeleton(int group, int box) const;
    // The first bone of the name among the listed boxes' current skeletons.
    FBone* FindBoxBone(const FName& name) const;

private:
    // Clock 0 (when asked), the clip reset and the box's instance posed by its skeleton.
    void StartClip(int group, int box, CLIP clip, bool resetClock);
    // The box's instance posed by the skeleton it points to.
    void PoseBox(int group, int box);
    // Whether every listed box's clip of the kind has finished (the chosen
    // box's outro included).
    bool ListedClipsFinished(CLIP clip) const;
    bool IsListed(int group) const;
    void ReleaseResources();
    void OnBoxMouseEnter(FObject* sender, void* arguments);
    void OnBoxMouseLeave(FObject* sender, void* arguments);
    static bool IsFinished(const FSkeletalAnimation* clip);

    int32_t m_NextUIContext = NEXT_NONE;
    int32_t m_ChosenBox = -1;
    int32_t m_PaperState = PAPER_NONE;
    FCanvasPanel* m_Panels[kPanels] = {};                          // counted
    FSkeletalModel* m_Models[kGroups][kMaxBoxes] = {};             // counted
    FSkeletalModelInstance* m_Instances[kGroups][kMaxBoxes] = {};  // counted
    FSkeletalAnimation* m_Clips[kGroups][kMaxBoxes][CLIP_COUNT] = {};  // counted
    FTArray<int32_t> m_GroupList;
    int32_t m_PlayerCount = 0;
    int32_t m_RememberedPlayerCount = -1;
    // The loader's slots until the build takes them.
    FCanvasPanel* m_LoadedPanels[kPanels] = {};
    FSkeletalModel* m_LoadedModels[kGroups][kMaxBoxes] = {};
    FSkeletalAnimation* m_LoadedClips[kGroups][kMaxBoxes][CLIP_COUNT] = {};
};
