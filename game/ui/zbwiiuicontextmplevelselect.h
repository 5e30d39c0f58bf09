// The multiplayer level choice (screen 14): the ten built-in levels of the
// game type chosen on the game-type screen, on a sheet of paper that comes
// down in front of the open box. Each game type has its paper (a skeletal
// model drawn with the UI camera, a bone per level) and a transparent panel
// laying a button over each level's spot. A locked level shows its
// covering paper and cannot be chosen; pointing at a level shows its name
// in the tool tip, with the score the active profile holds for it, and
// pulses its spot; a click folds the paper away and, once the game type's
// box has closed and the menu wall and scroll have left, starts the level
// for the signed-in players behind the loading curtain; back folds the
// paper and leaves the game type underneath.
//
// The screen is opened with a box code, 10 x group + box: 0, 1, 10, 11 or
// 20 for the game types 0 to 4 (level sets 41, 42, 21, 22 and 3). The ten
// levels' names come from their slot infos, read from the level files'
// headers with the texts of "Intro"; a level whose file is missing or
// unreadable has none and cannot be chosen. The clips run on the game's
// running time, which the screen sets back to 0 when it starts one; a
// missing clip counts as finished.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiprofileview.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FBone;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class ZBWiiLevelSlotInfo;
class ZBWiiProfile;

class ZBWiiUIContextMPLevelSelect : public ZBWiiUIContext, public ZBWiiProfileView {
    FDECLARE_CLASS(ZBWiiUIContextMPLevelSelect, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 14;
    static constexpr int kGroups = 3;
    static constexpr int kMaxBoxes = 2;
    static constexpr int kGameTypes = 5;
    static constexpr int kLevels = 10;
    // The next screen a click asks for: the level (behind the curtain).
    static constexpr int32_t kStartLevel = 57;
    // The longest score hint, with its end.
    static constexpr int kHintSize = 128;

    ZBWiiUIContextMPLevelSelect() : ZBWiiUIContextMPLevelSelect(nullptr) {}
    explicit ZBWiiUIContextMPLevelSelect(FInputDevice* device);
    ~ZBWiiUIContextMPLevelSelect() override;

    // What the screen looks up in "UIMultiplayer": the panels of both
    // aspects with their level buttons, the papers and their clips.
    static const ZBWiiScreenNames& StaticGetNames();
    // The boxes of a group (2, 2, 1; 0 outside the groups).
    static int StaticBoxCount(int group);
    // The game type (0 to 4) of a group and box, or of a box code; -1 for none.
    static int StaticGameTypeOf(int group, int box);
    static int StaticGameTypeOfCode(int code);
    // The level set of a game type: 41, 42, 21, 22, 3 (-1 for none).
    static int32_t StaticFolderNumber(int gameType);
    // The names of a game type (from 0) and level (from 0): the prefix
    // "MPX1", "MPX2", "MP21", "MP22", "MP31"; the menu-button name
    // "<prefix>L<l+1>"; the covering part "<prefix>L<l+1>OPaper"; the file
    // "Levels/mp/<set>/<l>.zbl"; the text keys "MP<set>PlayerLevelName<l+1>Text"
    // and "MP<set>PlayerLevelDesc<l+1>Text".
    static void StaticPrefix(int gameType, char* out, int size);
    static void StaticMenuName(int gameType, int level, char* out, int size);
    static void StaticCoverPart(int gameType, int level, char* out, int size);
    static void StaticLevelPath(int gameType, int level, wchar_t* out, int size);
    static void StaticNameKey(int gameType, int level, wchar_t* out, int size);
    static void StaticDescKey(int gameType, int level, wchar_t* out, int size);
    // Whether the profile locks the level (no profile: no).
    static bool StaticIsLocked(const ZBWiiProfile* profile, int gameType, int level);
    // The score the profile holds for the level, -1 when it holds no entry.
    static int32_t StaticStoredScore(ZBWiiProfile* profile, int gameType, int level);
    // The hint text: the format with its first "%d" or "%i" replaced by the
    // score and every other "%" left as written, cut to size - 1 characters.
    static void StaticFormatScoreHint(const wchar_t* format, int32_t score, wchar_t* out, int size);

    // ---- screen ----
    // Loads the five panels of the aspect, then per box the paper and its
    // open and close clips.
    int Init(ZBWiiGame* game) override;
    // The box code of the game type to show; its slot infos are read. Any
    // other code leaves the screen without a game type: shown, it closes.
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
    // The hovered level's name and score hint in the tool tip (active only).
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- ZBWiiProfileView ----
    // Covering parts, click handlers and menu buttons from the active
    // profile; only while closed or active.
    void UpdateUI() override;

    // Reads the ten slot infos of the game type in the background.
    void LoadLevelSlotInfos(int group, int box);
    // The loaders' calls: the screen built; the slot infos in.
    void EventJobDone(FObject* sender, void* data);
    void EventLevelInfoJobDone(FObject* sender, void* data);
    // The click of an unlocked level's button.
    void ButtonClick(FObject* sender, void* arguments);
    // State 4 after a click: waits for the game type, the menus and the
    // in-game screens, then starts the level.
    void OutroDone();

    // ---- what the tests read ----
    int32_t GetNextScreen() const { return m_NextUIContext; }
    int32_t GetChosenLevel() const { return m_ChosenLevel; }
    int32_t GetGroup() const { return m_Group; }
    int32_t GetBox() const { return m_Box; }
    // The game type shown, -1 for none.
    int GetGameType() const { return StaticGameTypeOf(m_Group, m_Box); }
    int32_t AreLevelInfosLoaded() const { return m_LevelInfosLoaded; }
    ZBWiiLevelSlotInfo* GetLevelSlotInfo(int level) const;
    FSkeletalModel* GetPaperModel(int group, int box) const;
    FSkeletalModelInstance* GetPaperInstance(int group, int box) const;
    FCanvasPanel* GetBoxPanel(int group, int box) const;
    FSkeletalAnimation* GetOpenClip(int group, int box) const;
    FSkeletalAnimation* GetCloseClip(int group, int box) const;
    // The bone of the name in the shown box's paper skeleton, or null.
    FBone* FindPaperBone(const FName& name) const;

private:
    static bool IsBox(int group, int box) { return StaticGameTypeOf(group, box) >= 0; }
    // Clock 0, the clip reset and posing the shown paper.
    void StartClip(FSkeletalAnimation* clip);
    void ReleaseSlotInfos();
    void ReleaseResources();
    // The root panel disabled and detached.
    void DetachPanel();
    void SaveBoneMatrices();
    void OnLevelMouseEnter(FObject* sender, void* arguments);
    void OnLevelMouseLeave(FObject* sender, void* arguments);

    int32_t m_NextUIContext = 0;
    int32_t m_ChosenLevel = -1;
    int32_t m_Group = -1;
    int32_t m_Box = -1;
    // By group and box (the third group has one box).
    FSkeletalModel* m_PaperModels[kGroups][kMaxBoxes] = {};             // counted
    FSkeletalModelInstance* m_PaperInstances[kGroups][kMaxBoxes] = {};  // counted
    FSkeletalAnimation* m_OpenAnimations[kGroups][kMaxBoxes] = {};      // counted
    FSkeletalAnimation* m_CloseAnimations[kGroups][kMaxBoxes] = {};     // counted
    FCanvasPanel* m_Panels[kGroups][kMaxBoxes] = {};                    // counted
    int32_t m_LevelInfosLoaded = 0;
    ZBWiiLevelSlotInfo* m_SlotInfos[kLevels] = {};  // counted
    // Slot-info jobs handed to the loader and not yet done.
    int32_t m_PendingInfoJobs = 0;
    // The loader's slots until the build takes them.
    FCanvasPanel* m_LoadedPanels[kGameTypes] = {};
    FSkeletalModel* m_LoadedModels[kGameTypes] = {};
    FSkeletalAnimation* m_LoadedOpen[kGameTypes] = {};
    FSkeletalAnimation* m_LoadedClose[kGameTypes] = {};
};
