// The multiplayer login board (screen 12): one to four players sign in
// before a multiplayer game. A 3D board shows four icon places (an icon
// back, a colour plane and the player's Mii icon each); for every player
// signed in, a remote flies onto the board below its place with the lamp of
// its channel lit. Four buttons act for the user whose pointer clicks them:
// log in, log out, quick start (a random unlocked disc level) and play
// (the game type, or the profile slot's level the shelf handed over); an
// icon button over each place lets its own player choose a face (screen 10).
//
// A player stands on a position (0 to 3, in the order of signing in,
// closing up when one leaves) and takes the player number of that
// position's entry in the allowed list, with its colour. The board leaves
// to the game type with the number of players, to the main menu, or into a
// level through the loading curtain.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector4.h"
#include "game/ui/zbwiiiconreceiver.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FShader;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FTexture;
class FUser;
class FWiiShaderInstance;
class ZBWiiLevelSlotInfo;
class ZBWiiMiiBrush;
class ZBWiiProfile;
class ZBWiiUserData;

class ZBWiiUIContextMPLogin : public ZBWiiUIContext, public ZBWiiIconReceiver {
    FDECLARE_CLASS(ZBWiiUIContextMPLogin, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 12;
    static constexpr int kPlaces = 4;
    // A built-in multiplayer level: its folder under "Levels/mp/" and its index there.
    struct UnlockedLevel {
        int32_t Folder = -1;
        int32_t Level = -1;
    };
    // The buttons' element-data indices; the icon buttons follow from 4.
    enum INDEX : int32_t { INDEX_LOGIN = 0, INDEX_LOGOUT = 1, INDEX_QUICK_START = 2, INDEX_PLAY = 3, INDEX_ICON = 4 };
    // A position record's states.
    enum RECORD : int32_t {
        RECORD_FREE = 0,
        RECORD_INTRO = 1,
        RECORD_ARRIVED = 2,
        RECORD_IDLE = 3,
        RECORD_SHIFT = 4,
        RECORD_SHIFTED = 5,
        RECORD_OUTRO = 6,
        RECORD_GONE = 7,
    };
    // Where the board leaves to: the game type, the main menu, a level.
    enum NEXT : int32_t { NEXT_NONE = 0, NEXT_MAIN_MENU = 6, NEXT_GAME_TYPE = 13, NEXT_LEVEL = 57 };
    struct Record {
        int32_t State = RECORD_FREE;
        int32_t Position = -1;
        int32_t Remote = -1;  // the remote instance
        int32_t Icon = -1;    // the icon brush
        float Timer = 0.0f;
    };

    ZBWiiUIContextMPLogin() : ZBWiiUIContextMPLogin(nullptr) {}
    explicit ZBWiiUIContextMPLogin(FInputDevice* device);
    ~ZBWiiUIContextMPLogin() override;

    // What the board looks up in "UIMultiplayer" (the 4:3 layout standing for both).
    static const ZBWiiScreenNames& StaticGetNames();

    // ---- screen ----
    // One loader job: the layout, the board and its clips, the colour
    // shaders, the remote and its clips, the stand-in icon.
    int Init(ZBWiiGame* game) override;
    // -1 (from the main menu or the game type): every player may take part
    // and a quick-start level is chosen and its slot info loaded; a profile
    // slot number (from the shelf): the players of the current slot info's
    // player mask. Then the allowed list.
    void InitParameter(int parameter) override;
    void Exit() override;
    // The board's intro; the places shown; every record free; state 1.
    void PlayIntro() override;
    // The board's outro; state 2 (the callers have sent the remotes out).
    void PlayOutro() override;
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Reset() override { ZBWiiUIContext::Reset(); }
    void PreCacheUIContext() override { ZBWiiUIContext::PreCacheUIContext(); }
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Once built, active, and neither the icon choice nor the message box
    // shows: every remote out, the back sound, the main menu.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // A remote coming back takes part again (user state 3); nothing else.
    void UserStateChanged(FObject* sender, void* arguments) override;
    // The base's hover and tool tip; an icon's hover clip on the board.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- the icon choice's answer ----
    void SetSelectedIconBrush(ZBWiiMiiBrush* brush, const uint8_t id[8]) override;

    // ---- handlers ----
    void EventJobDone(FObject* sender, void* data);
    void EventLevelInfoJobDone(FObject* sender, void* data);
    void ButtonClick(FObject* sender, void* arguments);

    // ---- own steps ----
    // Signs the user in at the position of the player number (-1: the next
    // free position); false when refused.
    bool PlayerLogin(const FUser* user, int player);
    void PlayerLogout(const FUser* user);
    void UpdateBoard();
    void LoadQuickStartLevelSlotInfo();
    // A random unlocked disc level of the folders a game of previous
    // players suits; false (nothing chosen) when there is no candidate.
    bool GetRandomQuickStartLevel(int previous, UnlockedLevel* out);
    // The candidates themselves, in the order the draw counts them: the
    // folders of the previous game's count, each level not locked in the
    // profile (none: nothing locked).
    static int StaticQuickStartCandidates(int previous, const ZBWiiProfile* profile, UnlockedLevel* out, int room);
    // The game-type index of a disc level folder; -1 for another.
    static int32_t StaticGameTypeOf(int32_t folder);
    // The colour of a player number: blue, red, green, yellow; else none.
    static FVector4 StaticPlayerColor(int32_t player);
    void OutroDone();

    // ---- what the tests and the game type read ----
    int32_t GetArgument() const { return m_Argument; }
    uint32_t GetPlayerMask() const { return m_PlayerMask; }
    int32_t GetAllowed(int position) const { return position >= 0 && position < kPlaces ? m_Allowed[position] : -1; }
    int32_t GetAllowedCount() const { return m_AllowedCount; }
    const Record& GetRecord(int index) const { return m_Records[index & 3]; }
    int32_t GetSignedInCount() const;
    int32_t GetNextScreen() const { return m_NextScreen; }
    int32_t GetPlayerCount() const { return m_PlayerCount; }
    const UnlockedLevel& GetQuickStartLevel() const { return m_QuickStart; }
    ZBWiiLevelSlotInfo* GetQuickStartSlotInfo() const { return m_pQuickStartInfo; }
    int32_t IsLevelInfoReady() const { return m_LevelInfoReady; }
    int32_t IsShifting() const { return m_Shifting; }
    int32_t GetIconOwner() const { return m_IconOwner; }
    int32_t GetRememberedPlayer(int user) const { return user >= 0 && user < kPlaces ? m_Remembered[user] : -1; }
    const FTArray<int32_t>& GetRemotePool() const { return m_RemotePool; }
    const FTArray<int32_t>& GetIconPool() const { return m_IconPool; }
    ZBWiiMiiBrush* GetIconBrush(int index) const { return index >= 0 && index < kPlaces ? m_apIconBrushes[index] : nullptr; }
    FSkeletalModelInstance* GetBoardInstance() const;
    FSkeletalModelInstance* GetRemoteInstance(int index) const {
        return index >= 0 && index < kPlaces ? m_apRemotes[index] : nullptr;
    }
    // The board's (or a remote's) model part of the name is drawn; false without it.
    bool IsBoardPartShown(const char* part) const;
    bool IsRemotePartShown(int remote, const char* part) const;
    // The shader the board's part of the name draws with now (its own, or
    // the one put in its place), null without the part.
    FShader* GetBoardPartShader(const char* part) const;
    // The texture icon place k shows now.
    FTexture* GetPlaceTexture(int place) const;
    FShader* GetColorShader(int player) const { return player >= 0 && player < kPlaces ? m_apColorShaders[player] : nullptr; }

private:
    void ReleaseLoaded();
    ZBWiiUserData* DataOf(const FUser* user) const;
    // The record standing on the position, -1 for none.
    int RecordAt(int position) const;
    // The index of the player number in the allowed list, -1 for none.
    int AllowedIndex(int32_t player) const;
    // The user's player number, colour and cursor colour.
    void Colour(ZBWiiUserData* data, int32_t player);
    // The clip reset (flags 1) and the remote instance posed by it.
    void Pose(int remote, FSkeletalAnimation* clip);
    void StepRecords(float dt);
    // The signed-in records' remotes fly out; the board's outro.
    void Leave(int32_t next);
    bool AnyRecordIn(int32_t state) const;
    void ShowHints();
    void SetPartShown(FSkeletalModelInstance* instance, int part, bool shown);
    int BoardPart(const char* name) const;
    int RemotePart(const char* name) const;
    // The owner's own screen: the menu scroll and the wall have closed.
    bool MenusClosed() const;

    // Fields in order.
    int32_t m_Argument = -1;
    uint32_t m_PlayerMask = 0xF;
    int32_t m_Allowed[kPlaces] = {-1, -1, -1, -1};
    int32_t m_AllowedCount = 0;
    Record m_Records[kPlaces];
    FTArray<int32_t> m_RemotePool;
    FTArray<int32_t> m_IconPool;
    int32_t m_Shifting = 0;
    int32_t m_ShiftTarget = -1;
    int32_t m_NextScreen = NEXT_NONE;
    int32_t m_PlayerCount = 0;
    UnlockedLevel m_QuickStart;
    ZBWiiLevelSlotInfo* m_pQuickStartInfo = nullptr;  // counted
    int32_t m_LevelInfoReady = 0;
    // Set while the quick-start level's slot info is loading.
    int32_t m_LevelInfoLoading = 0;
    float m_Clock = 0.0f;
    int32_t m_BoardReady = 0;
    int32_t m_IconOwner = -1;
    int32_t m_Remembered[kPlaces] = {-1, -1, -1, -1};

    // Resources, counted.
    FSkeletalAnimation* m_pBoardIntro = nullptr;
    FSkeletalAnimation* m_pBoardOutro = nullptr;
    FSkeletalAnimation* m_apIconHover[kPlaces] = {};
    FSkeletalModel* m_pRemoteModel = nullptr;
    FSkeletalModelInstance* m_apRemotes[kPlaces] = {};
    FSkeletalAnimation* m_apRemoteIntro[kPlaces] = {};
    FSkeletalAnimation* m_apRemoteOutro[kPlaces] = {};
    // The shift of position p (1 to 3) to p - 1; entry 0 stays empty.
    FSkeletalAnimation* m_apRemoteShift[kPlaces] = {};
    FTexture* m_pDefaultIcon = nullptr;
    FShader* m_apColorShaders[kPlaces] = {};
    ZBWiiMiiBrush* m_apIconBrushes[kPlaces] = {};
    // The icon parts' own shader instances, whose texture follows the place's brush.
    FWiiShaderInstance* m_apIconShaders[kPlaces] = {};
    int32_t m_IconParts[kPlaces] = {-1, -1, -1, -1};
    int32_t m_IconBackParts[kPlaces] = {-1, -1, -1, -1};
    int32_t m_PlaneParts[kPlaces] = {-1, -1, -1, -1};
    // The loader's slots until the build takes them.
    FCanvasPanel* m_pLoadedPanel = nullptr;
    FObject* m_pLoadedBoard = nullptr;
};
