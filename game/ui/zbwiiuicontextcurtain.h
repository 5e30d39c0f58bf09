// The loading curtain (screen 68): a full-screen picture with turning gears
// that covers the game on every journey between the menus and a level.
//
// Into a level, the screen that starts it hands the curtain a level-load
// record (SetLoadLevelInfo) and shows it; back to the menus, the record is
// cleared and the curtain is shown with the menu screen to open as its
// argument. Once shown, the curtain brings in the professor (screen 69) and
// waits until he stands ready, waits for one drawn frame so that it covers
// the picture, then starts the load (or has the menu screens built again
// and the menu mode asked for), waits until the object loader is idle,
// lifts itself and starts the play of the level, or opens the menu wall,
// the menu scroll and the menu screen. It takes no input, and every
// player's controller check is off while it stands.
//
// Without a professor in the game the curtain goes on as if he stood
// ready, and after an editor load as if he had left. A curtain whose
// loading found less than its names still does its work, drawing nothing
// it lacks: the journey through it must not stop halfway.
#pragma once

#include <cstdint>

#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontext.h"

class FLabel;
class FSprite;
class FSpriteSet;

class ZBWiiUIContextCurtain : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextCurtain, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 68;
    // What the curtain looks up in "Intro", in order: the sprite set, the
    // layout (by aspect; its two labels are its direct children), the
    // labels, the backdrop's cell and the gears' animation.
    enum NAME { NAME_SPRITES, NAME_PANEL, NAME_WIDE_PANEL, NAME_TEXT, NAME_IMAGE, NAME_BACKDROP, NAME_GEARS, NAME_COUNT };
    static const char* const kNames[NAME_COUNT];
    // The screens that stand on the menu scroll: reopened with the wall and
    // the scroll in front of it.
    static bool StaticStandsOnScroll(uint32_t id);

    ZBWiiUIContextCurtain() : ZBWiiUIContextCurtain(nullptr) {}
    explicit ZBWiiUIContextCurtain(FInputDevice* device);
    // Frees the record and releases the sprite and the sprite set.
    ~ZBWiiUIContextCurtain() override;

    // With a record: the curtain's own copy is made on first use with the
    // defaults (no path, group, level and player count -1, no part class,
    // mode, return screen and tutorial 0) and then overwritten field by
    // field, the path copied. With null the copy is freed. It survives the
    // curtain's closing.
    void SetLoadLevelInfo(const ZBWiiGame::LoadLevelInfo* info);
    // The curtain's copy, null when none.
    const ZBWiiGame::LoadLevelInfo* GetLoadLevelInfo() const { return m_pLevelInfo; }

    // The base's, then one loader job: "LoadingSpriteSet" and the layout
    // by aspect from "Intro", then EventJobDone.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The menu screen to return to when no level is loaded (negative: none).
    void InitParameter(int parameter) override;
    // The loader's callback: the panel attached with the backdrop cell as
    // its background, the gears turning, context flag 0x40 (drawn over the
    // other screens). What is missing is logged once and left undrawn.
    void EventJobDone(FObject* sender, void* data);
    // Every player's controller check off, the start time from the run
    // clock; state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // The gears advance; then the curtain's steps by state (see the source).
    void Tick(float dt) override;
    // The panel, then the gears at the centre of its image label; notes
    // that the curtain has covered the picture.
    void Render(FScene* scene) override;
    // No input of its own.
    void ActivateEventHandler() override {}
    void DeactivateEventHandler() override {}
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void UserStateChanged(FObject*, void*) override {}

    // What the game does once a level has loaded and play starts: the
    // current play mode builds (play state 2); the single-player mode shows
    // the level's task unless a help level or a tutorial's controller is
    // there (a controller gets the task flag raised instead of the task);
    // the multiplayer mode, without a help level, shows its task and
    // switches the controller check on for every player after the first
    // who takes part. Nothing when the current mode is no play mode.
    static void StaticStartLevelPlay(ZBWiiGame* game);

    int32_t GetNextScreen() const { return m_NextScreen; }
    int32_t IsEditorLoad() const { return m_EditorLoad; }
    int32_t IsRendered() const { return m_Rendered; }
    FSprite* GetGearsSprite() const { return m_pGearsSprite; }
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    // Where the gears' centre is drawn in the output, in pixels (the image
    // label's centre); false without the label or the gears.
    bool GetGearsPlace(float* x, float* y) const;
    // The run clock's time of the last PlayIntro, microseconds.
    uint64_t GetStartTime() const { return m_StartTime; }

private:
    // State 1: the professor's gate; true once the curtain may cover.
    bool ProfessorLetsIn();
    // State 3: the load, or the menu screens' rebuild and the menu mode.
    void StartWork();
    // State 4: the next screens or the play, the log; state 0.
    void Finish();
    // Reopens the menu mode's last screen (with the wall and the scroll
    // for those that stand on it), then shows the score display.
    void ReopenMenus();
    // Shows a screen the game has (ignored and logged when absent).
    void Open(uint32_t from, uint32_t id, int argument);
    void ReleaseLoaded();

    // Fields in order.
    FSpriteSet* m_pSpriteSet;                  // counted
    FSprite* m_pGearsSprite;                   // counted
    int32_t m_EditorLoad;
    int32_t m_NextScreen;
    ZBWiiGame::LoadLevelInfo* m_pLevelInfo;    // owned
    int32_t m_Rendered;
    // Not among the fields above: the loader's slot for the layout, the
    // image label the gears turn in, and the run clock at PlayIntro.
    FCanvasPanel* m_pLoadedPanel;              // counted
    FLabel* m_pImageLabel;                     // counted
    uint64_t m_StartTime;
    // The centre of the gears' first pose, in the pose's own units: the
    // point placed at the image label's centre.
    float m_GearsCentre[2];
};
