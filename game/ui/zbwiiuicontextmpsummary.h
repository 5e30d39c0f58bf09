// The multiplayer result page (screen 16): it ends every multiplayer level.
// A page model turns in with the level's name, the play time and one row per
// place (first to fourth): the place, the player's Mii and name and the
// score, the winner's name in gold. The result is stored in the profile;
// then the button board comes in: play again, continue and menu after a disc
// level, play again and menu after a player's level. A hovered button
// bounces on its bone of the board. Play again restarts the level's task,
// continue loads the next level of the sets the players suit through the
// loading curtain, menu leaves through the curtain.
//
// The multiplayer mode hands the page its result record (SetLevelSummary)
// and switches it in with the button layout as argument.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FLabel;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSpriteSet;
class ZBWiiLevelSlotInfo;
class ZBWiiMiiManager;
class ZBWiiSummaryMP;

class ZBWiiUIContextMPSummary : public ZBWiiUIContext, public ZBWiiLevelSummaryScreen {
    FDECLARE_CLASS(ZBWiiUIContextMPSummary, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 16;
    static constexpr int kRows = 4;
    // The button layouts (the argument of the showing).
    enum LAYOUT : int32_t { LAYOUT_DISC = 0, LAYOUT_BACK = 1, LAYOUT_PLAYER_LEVEL = 2, LAYOUT_COUNT = 3 };
    // The buttons' element-data indices.
    enum INDEX : int32_t { INDEX_PLAY_AGAIN = 0, INDEX_CONTINUE = 1, INDEX_MENU = 2, INDEX_SHELF = 3 };
    // Where the outro leads: the level again, the next level, the menus.
    enum FOLLOW : int32_t { FOLLOW_NEXT = 0, FOLLOW_SHELF = 7, FOLLOW_MENU = 13, FOLLOW_AGAIN = 57 };
    // The button board's steps.
    enum BOARD : int32_t { BOARD_HIDDEN = 0, BOARD_INTRO = 1, BOARD_OUTRO = 2, BOARD_OUTRO_DONE = 4, BOARD_SHOWN = 5 };
    // What a row shows, as a function of the record.
    struct RowText {
        wchar_t Place[8];
        wchar_t Score[16];
        bool Gold;
    };

    ZBWiiUIContextMPSummary() : ZBWiiUIContextMPSummary(nullptr) {}
    explicit ZBWiiUIContextMPSummary(FInputDevice* device);
    ~ZBWiiUIContextMPSummary() override;

    // What the page looks up in "UISummary" (the 4:3 layout standing for both).
    static const ZBWiiScreenNames& StaticGetNames();

    // ---- screen ----
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The layout (one outside 0 to 2 is taken as 0, logged); the button
    // canvases hidden and detached; the steps cleared.
    void InitParameter(int parameter) override;
    void PlayIntro() override;
    void PlayOutro() override;
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    virtual void UpdateUI() {}

    // ---- the mode's interface ----
    // Keeps the record (a ZBWiiSummaryMP; anything else is dropped).
    void SetLevelSummary(FObject* summary) override;

    // ---- handlers ----
    void EventJobDone(FObject* sender, void* data);
    void ButtonClick(FObject* sender, void* arguments);
    void EventLevelInfoJobDone(FObject* sender, void* data);

    // ---- own steps ----
    void FillUI();
    // Asks the current mode for the next level and loads its slot info;
    // false when there is none (or a load is under way).
    bool NextLevel();
    void InitLevelLoad();
    void OutroDone();
    static FName GetBoneName(const FName& recordBone);
    // The four rows' places, scores and colours: a place written once per
    // shared place, "%04d" of the score (0 after a failure), nothing for an
    // empty seat.
    static void StaticRowTexts(const ZBWiiSummaryMP* summary, RowText rows[kRows]);
    // The Mii of the id: its index and source (the console's Miis, then the
    // default ones); false when neither holds it.
    static bool StaticFindMii(const ZBWiiMiiManager* manager, const uint8_t id[8], int32_t* index, int32_t* source);

    // ---- what the tests read ----
    int32_t GetLayout() const { return m_Layout; }
    int32_t GetSyncStep() const { return m_SyncStep; }
    int32_t GetFollowUp() const { return m_FollowUp; }
    int32_t GetBoardStep() const { return m_BoardStep; }
    int32_t IsNextLevelReady() const { return m_NextLevelReady; }
    int32_t GetNextFolder() const { return m_NextFolder; }
    int32_t GetNextLevel() const { return m_NextLevel; }
    ZBWiiSummaryMP* GetLevelSummary() const { return m_pSummary; }
    FCanvasPanel* GetRowPanel(int row) const { return row >= 0 && row < kRows ? m_apRows[row] : nullptr; }
    FCanvasPanel* GetButtonCanvas(int layout) const {
        return layout >= 0 && layout < LAYOUT_COUNT ? m_apButtonPanels[layout] : nullptr;
    }
    FLabel* GetTitleLabel() const { return m_pTitleLabel; }
    FLabel* GetTimeLabel() const { return m_pTimeLabel; }
    // The row's label of the kind ("Place", "Icon", "Name", "Scores").
    FLabel* GetRowLabel(int row, const char* kind) const;

private:
    void ReleaseLoaded();
    FSkeletalModelInstance* MakeInstance(FSkeletalModel* model, FSkeletalAnimation* const* clips, int count);
    void Show(FUIElement* element, bool shown);
    void StepBounce();
    void SetAllUsersIdle();
    void RequestRendererBrighten();

    // Fields in order.
    int32_t m_Layout = 0;
    int32_t m_SyncStep = 0;
    int32_t m_FollowUp = FOLLOW_NEXT;
    int32_t m_BoardStep = BOARD_HIDDEN;
    ZBWiiSummaryMP* m_pSummary = nullptr;  // counted
    FSpriteSet* m_pSpriteSet = nullptr;    // counted
    int32_t m_NextLevelReady = 0;
    int32_t m_NextFolder = 0;
    int32_t m_NextLevel = 0;
    ZBWiiLevelSlotInfo* m_pNextSlotInfo = nullptr;  // counted
    // Set while the next level's slot info is loading.
    int32_t m_NextLevelLoading = 0;
    FSkeletalModel* m_pPageModel = nullptr;             // counted
    FSkeletalModel* m_pBoardModel = nullptr;            // counted
    FSkeletalModelInstance* m_pPageInstance = nullptr;  // counted
    FSkeletalModelInstance* m_pBoardInstance = nullptr;  // counted
    FSkeletalAnimation* m_pPageIntro = nullptr;          // counted
    FSkeletalAnimation* m_pPageOutro = nullptr;          // counted
    FSkeletalAnimation* m_apBoardIntro[LAYOUT_COUNT] = {};  // counted
    FSkeletalAnimation* m_apBoardOutro[LAYOUT_COUNT] = {};  // counted
    FCanvasPanel* m_apRows[kRows] = {};                   // counted
    FCanvasPanel* m_apButtonPanels[LAYOUT_COUNT] = {};    // counted
    FLabel* m_pTitleLabel = nullptr;  // counted
    FLabel* m_pTimeLabel = nullptr;   // counted
    float m_PageClock = 0.0f;
    float m_BoardClock = 0.0f;
    // The loader's slot for the layout until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
