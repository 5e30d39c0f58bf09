// The single-player result page (screen 19): it closes every level that
// ends in the single-player mode and every test run in the editor. A page
// model turns in with the level's title, name and time written on it; then
// the tally counts its rows up one after the other (each in gold while it
// counts, at 20 points a second; the select button lets every remaining row
// finish at once). After a chapter level the improvement over the best score
// flies to the coin display and is stored in the profile when it arrives;
// after a player's level or an editor test it is stored at once. Then the
// button board comes in: play again, continue and menu after a chapter
// level, play again and menu after a player's level, back after a test.
// A hovered button bounces on its bone of the board.
//
// The modes hand the page its result record (SetLevelSummary) and switch it
// in with the button set as argument.
#pragma once

#include <cstdint>

#include "engine/ui/formattedtext.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FLabel;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSpriteSet;
class FText;
class FTextBlock;
class FUser;
class ZBWiiLevelSlotInfo;
class ZBWiiSummarySP;

class ZBWiiUIContextSPSummary : public ZBWiiUIContext, public ZBWiiLevelSummaryScreen {
    FDECLARE_CLASS(ZBWiiUIContextSPSummary, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 19;
    // The colours of a result row.
    enum COLOR : uint32_t { COLOR_WHITE = 0, COLOR_GOLD = 1 };
    // The rows: six counted rows, the improvement, and the failure row.
    enum ROW : int32_t {
        ROW_SUCCESS = 0,
        ROW_SAVED_PARTS = 1,
        ROW_BONUS = 2,
        ROW_TIME_BONUS = 3,
        ROW_TOTAL = 4,
        ROW_PREVIOUS = 5,
        ROW_IMPROVED = 6,
        ROW_FAILED = 7,
        ROW_COUNT = 8,
    };
    // A row's state.
    enum ROW_STATE : int32_t { ROW_IDLE = 0, ROW_COUNTING = 1, ROW_DONE = 2 };
    // The button sets (the argument of the showing).
    enum SET : int32_t { SET_CHAPTER = 0, SET_EDITOR_TEST = 1, SET_PLAYER_LEVEL = 2, SET_COUNT = 3 };
    // The buttons' element-data indices.
    enum INDEX : int32_t { INDEX_PLAY_AGAIN = 0, INDEX_CONTINUE = 1, INDEX_CHAPTERS = 2, INDEX_SHELF = 3 };
    // The button board's states.
    enum BOARD : int32_t { BOARD_HIDDEN = 0, BOARD_INTRO = 1, BOARD_OUTRO = 2, BOARD_OUTRO_DONE = 4, BOARD_SHOWN = 5 };
    // Where the outro leads: stay in the level, the level shelf, the
    // chapter selection, the next level's task.
    enum NEXT : uint32_t { NEXT_STAY = 0, NEXT_SHELF = 7, NEXT_CHAPTERS = 17, NEXT_LEVEL = 57 };
    // Points of one unit of a row, points counted a second, the share of
    // the way the flying number covers each frame, and the squared distance
    // at which it has arrived.
    static constexpr int32_t kUnit = 12;
    static constexpr float kCountRate = 20.0f;
    static constexpr float kFlightShare = 0.15f;
    static constexpr float kArrival = 20.0f;
    // The hover bounce: growth of the weight a microsecond of hovering, the
    // share of it that leaving takes, the bounce's speed (radians a second).
    static constexpr float kHoverGrowth = 0.000001f;
    static constexpr float kHoverShrink = 0.05f;
    static constexpr float kBounceSpeed = 8.0f;
    // The button board is drawn this much lower than the page.
    static constexpr float kBoardDrop = 0.5f;

    ZBWiiUIContextSPSummary() : ZBWiiUIContextSPSummary(nullptr) {}
    explicit ZBWiiUIContextSPSummary(FInputDevice* device);
    ~ZBWiiUIContextSPSummary() override;

    // What the page looks up in "UISummary" (the 4:3 layout standing for
    // both), its cells in "UI" and its texts in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // ---- screen ----
    // One loader job: the sprite set, the layout, the two models and their
    // eight clips, the row texts and the default level name.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The button set (one outside 0 to 2 is taken as 0, logged); the button
    // canvases hidden and detached; the board hidden; the skip flag clear;
    // the coin display's position.
    void InitParameter(int parameter) override;
    // The page's intro; the play-again and continue buttons of the chapter
    // set shown or hidden; state 1.
    void PlayIntro() override;
    // The page's and the board's outros; the profile saved; the professor
    // asked to leave after play again or back; state 2.
    void PlayOutro() override;
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    // "GrabStart" from one of the page's players while active: every
    // remaining row finishes at once.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The remote's back button does nothing here.
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    // The records' hover and the buttons' tool tips.
    void MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    virtual void UpdateUI() {}

    // ---- the modes' interface ----
    // Keeps the record (a ZBWiiSummarySP; anything else is dropped).
    void SetLevelSummary(FObject* summary) override;

    // ---- handlers ----
    void EventJobDone(FObject* sender, void* data);
    void ButtonClick(FObject* sender, void* arguments);
    void EventLevelInfoJobDone(FObject* sender, void* data);

    // ---- own steps ----
    void IntroDone();
    void OutroDone();
    // Asks the current mode for the next level and loads its slot info.
    void NextLevel();
    void ColorSingleSummary(unsigned int row, COLOR color);
    // The board's bone of a menu-button record's bone name; NONE for a name it does not know.
    static FName GetBoneName(const FName& recordBone);

    // ---- what the page writes, as functions of what it is given ----
    // The title: "%02i" of slot + 1 for a player's level (slot not -1), else
    // "%i-%02i" of chapter + 1 and level + 1.
    static void StaticFormatTitle(int32_t slot, int32_t chapter, int32_t level, wchar_t* out, size_t room);
    // The time "mm:ss:hh" of t seconds; 00:00:00 after a failure.
    static void StaticFormatTime(float seconds, bool success, wchar_t* out, size_t room);
    // What a chapter level's stored name shows: a tutorial's whole name;
    // any other level's name without the five-character number it may begin
    // with ("3-05 "), else whole.
    static const wchar_t* StaticChapterLevelName(const wchar_t* name, int32_t chapter, int32_t level);
    // The row targets (units) of a result record.
    static void StaticTargets(const ZBWiiSummarySP* summary, int32_t targets[ROW_COUNT]);

    // ---- what the tests and the bench read ----
    int32_t GetButtonSet() const { return m_ButtonSet; }
    int32_t GetTallyStep() const { return m_TallyStep; }
    uint32_t GetNextScreen() const { return m_NextScreen; }
    int32_t GetBoardState() const { return m_BoardState; }
    ZBWiiSummarySP* GetLevelSummary() const { return m_pSummary; }
    int32_t GetRowState(int row) const { return row >= 0 && row < ROW_COUNT ? m_RowStates[row] : -1; }
    int32_t GetRowTarget(int row) const { return row >= 0 && row < ROW_COUNT ? m_RowTargets[row] : -1; }
    FCanvasPanel* GetRowPanel(int row) const { return row >= 0 && row < ROW_COUNT ? m_apRowPanels[row] : nullptr; }
    FLabel* GetTitleLabel() const { return m_pTitleLabel; }
    FTextBlock* GetLevelNameBlock() const { return m_pLevelNameBlock; }
    FLabel* GetTimeLabel() const { return m_pTimeLabel; }
    FLabel* GetSeparator2() const { return m_pSeparator2; }
    FCanvasPanel* GetButtonCanvas(int set) const { return set >= 0 && set < SET_COUNT ? m_apButtonPanels[set] : nullptr; }
    float GetCounter() const { return m_Counter; }
    int32_t GetSkip() const { return m_Skip; }
    float GetCoinX() const { return m_CoinX; }
    float GetCoinY() const { return m_CoinY; }
    float GetFlightX() const { return m_FlightX; }
    float GetFlightY() const { return m_FlightY; }
    int32_t IsFlightStarted() const { return m_FlightStarted; }
    int32_t IsFlightOver() const { return m_FlightOver; }
    const FFormattedText& GetFlyingNumber() const { return m_FlyingNumber; }
    int32_t GetNextChapter() const { return m_NextChapter; }
    int32_t GetNextLevel() const { return m_NextLevel; }
    ZBWiiLevelSlotInfo* GetNextSlotInfo() const { return m_pNextSlotInfo; }
    FSkeletalModelInstance* GetPageInstance() const { return m_pPageInstance; }
    FSkeletalModelInstance* GetBoardInstance() const { return m_pBoardInstance; }
    // The board's model part of the name is drawn.
    bool IsBoardPartShown(const char* part) const;
    // The text a row's score label shows (empty without one).
    FString GetScoreText(int row) const;

private:
    void ReleaseLoaded();
    // Finds, dresses and keeps the elements of the loaded layout; false when one is missing.
    bool BuildTree();
    // A new instance of the model, its skeleton the target of the clips.
    FSkeletalModelInstance* MakeInstance(FSkeletalModel* model, FSkeletalAnimation* const* clips, int count);
    // The tally's steps.
    void ResetTally();
    void StartRow(int row);
    void CountRows(float dt);
    void StepTally();
    void StepFlight();
    void WriteScore(int row, int32_t points);
    void StoreScore();
    void StartBoard();
    void StepBoard(float dt);
    void StepBounce();
    // Shows or hides a button of the chapter set with its three board parts.
    void ShowChapterButton(const char* button, const char* const parts[3], bool shown);
    // Shows (and attaches) or hides (and detaches) an element.
    void Show(FUIElement* element, bool shown);
    // The user of an event record, when it is one of this page's.
    FUser* ScreenUser(const FUIElement::EventArgs* arguments);
    FUser* ScreenUser(const FInputMap::EventArgs* arguments);
    void SetAllUsersIdle();
    void RequestRendererBrighten();

    // Fields in order.
    int32_t m_ButtonSet = 0;
    int32_t m_TallyStep = -1;
    uint32_t m_NextScreen = NEXT_STAY;
    int32_t m_BoardState = BOARD_HIDDEN;
    ZBWiiSummarySP* m_pSummary = nullptr;  // counted
    FSpriteSet* m_pSpriteSet = nullptr;     // counted
    FSkeletalModel* m_pPageModel = nullptr;      // counted
    FSkeletalModel* m_pBoardModel = nullptr;     // counted
    FSkeletalModelInstance* m_pPageInstance = nullptr;   // counted
    FSkeletalModelInstance* m_pBoardInstance = nullptr;  // counted
    FSkeletalAnimation* m_pPageIntro = nullptr;          // counted
    FSkeletalAnimation* m_pPageOutro = nullptr;          // counted
    FSkeletalAnimation* m_apBoardIntro[SET_COUNT] = {};  // counted
    FSkeletalAnimation* m_apBoardOutro[SET_COUNT] = {};  // counted
    FCanvasPanel* m_apButtonPanels[SET_COUNT] = {};      // counted
    FLabel* m_pTitleLabel = nullptr;        // counted
    FTextBlock* m_pLevelNameBlock = nullptr;  // counted
    FLabel* m_pTimeLabel = nullptr;         // counted
    FLabel* m_pSeparator2 = nullptr;        // counted
    FCanvasPanel* m_apRowPanels[ROW_COUNT] = {};  // counted
    FText* m_apRowTexts[ROW_COUNT] = {};          // counted
    int32_t m_RowTargets[ROW_COUNT] = {};
    int32_t m_RowStates[ROW_COUNT] = {};
    float m_PageClock = 0.0f;
    float m_BoardClock = 0.0f;
    int32_t m_NextChapter = 0;
    int32_t m_NextLevel = 0;
    ZBWiiLevelSlotInfo* m_pNextSlotInfo = nullptr;  // counted
    // Set while the next level's slot info is loading.
    int32_t m_NextLevelLoading = 0;
    float m_Counter = 0.0f;
    float m_CoinX = 0.0f;
    float m_CoinY = 0.0f;
    int32_t m_Skip = 0;
    FFormattedText m_FlyingNumber;
    float m_FlightX = 0.0f;
    float m_FlightY = 0.0f;
    int32_t m_FlightStarted = 0;
    int32_t m_FlightOver = 0;
    FText* m_pDefaultNameText = nullptr;  // counted
    // The loader's slot for the layout until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
