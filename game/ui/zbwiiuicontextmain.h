// The main menu (screen 6): a board of seven signs, a skeletal model drawn
// with the UI camera, each sign a button of the screen's panel moved with
// the bone of the same name. The profile selection opens it behind the menu
// scroll; its intro plays once the scroll is active. Six signs open other
// screens (the editor's only while the active profile has unlocked it),
// back returns to the profile selection once the professor has left, and
// the crank is grabbed and turned with the pointer: the model's interact
// clip follows the pointer's angle, a crank sound plays on the television
// and the holder's remote, and each full turn counts in the profile.
//
// A hovered sign's bone bounces towards the viewer and the crank's bone
// pulses; the bones are written after the animations and before the skin
// palettes are built.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/ui/zbwiiprofileview.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuicontext.h"

class FSample;
class FShader;
class FSkeletalAnimation;
class FSkeleton;
class FUser;

class ZBWiiUIContextMain : public ZBWiiUIContext, public ZBWiiProfileView {
    FDECLARE_CLASS(ZBWiiUIContextMain, ZBWiiUIContext)

public:
    // The menu entries: each sign's name ("<name>Button", "<name>Bone"), its
    // index, the screen it opens and the argument it passes.
    struct Entry {
        const char* Name;
        int32_t Index;
        uint32_t Screen;  // 0: opens nothing (the crank)
        int32_t Argument;
    };
    static const Entry kEntries[7];
    enum INDEX : int32_t {
        INDEX_SINGLE_PLAYER = 0,
        INDEX_MULTI_PLAYER = 1,
        INDEX_EDITOR = 2,
        INDEX_OPTIONS = 3,
        INDEX_AWARD = 4,
        INDEX_CRANK = 5,
        INDEX_CREDITS = 6,
    };
    // The screen back returns to, and its argument.
    static constexpr uint32_t kBackScreen = 4;
    // The crank: the sound's earliest restart, the progress value that counts
    // full turns, the award condition a turn checks.
    static constexpr float kCrankSoundInterval = 0.125f;
    static constexpr uint32_t kCrankTurnsValue = 8;
    static constexpr int kCrankAwardCondition = 14;
    // The motion cursor types: the grabbing hand and the normal pointer.
    static constexpr uint32_t kCursorGrab = 5;
    static constexpr uint32_t kCursorPointer = 1;

    ZBWiiUIContextMain() : ZBWiiUIContextMain(nullptr) {}
    explicit ZBWiiUIContextMain(FInputDevice* device);
    ~ZBWiiUIContextMain() override;

    // Everything the menu looks up in "UIMainMenu", in loading order (the
    // 4:3 panel standing for the layout).
    static const ZBWiiScreenNames& StaticGetNames();

    // ---- screen ----
    // Starts the loading of the layout, the model, its three clips, the
    // editor's two icon shaders and the crank's sound.
    int Init(ZBWiiGame* game) override;
    // Releases the start-up screens the first time the menu is shown.
    void InitParameter(int parameter) override;
    void Exit() override;
    // The intro clip from its start, every record at rest, the crank free,
    // the editor lock refreshed, every sign's button shown; state 1.
    void PlayIntro() override;
    // The outro clip; on back the professor is asked to leave; the holder's
    // pointer back to normal; state 2.
    void PlayOutro() override;
    // The clip of the state posed, then the skin palettes from the bones.
    void PreDraw() override;
    void Render(FScene* scene) override;
    void Tick(float dt) override;
    // Grabs the crank (state 5, the user's focus on the crank's button).
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // Back to the profile selection (state 5, built).
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // A lost remote also lets go of the crank when it held it.
    void UserStateChanged(FObject* sender, void* arguments) override;
    // The records' hover and the signs' tool tips (none for the crank);
    // nothing while the crank is held.
    void MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // "GrabStop" while the crank is held: the holder lets go.
    virtual void EventRelease(FObject* sender, FInputMap::EventArgs* arguments);

    // ---- profile view ----
    // The editor's lock from the active profile: locked (no active profile,
    // or a general lock of the editor's kind), its record and button
    // disabled and the locked icon shown; else enabled with its own icon.
    void UpdateUI() override;

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The click of every sign.
    void ButtonClick(FObject* sender, void* arguments);

    // ---- what the tests and the bench read ----
    FUser* GetCrankUser() const { return m_pCrankUser; }
    float GetCrankAngle() const { return m_CrankAngle; }
    float GetCrankTurn() const { return m_CrankTurn; }
    float GetCrankPhase() const { return m_CrankPhase; }
    float GetAnimTime() const { return m_AnimTime; }
    int32_t GetCrankBone() const { return m_CrankBone; }
    int32_t GetCrankVoice() const { return m_CrankVoice; }
    int32_t GetEditorIconPart() const { return m_EditorIconPart; }
    int32_t IsEditorLocked() const { return m_EditorLocked; }
    uint32_t GetNextScreen() const { return m_NextUIContext; }
    FShader* GetEditorIconShader() const { return m_pEditorIconShader; }
    FShader* GetEditorLockedIconShader() const { return m_pEditorLockedIconShader; }
    FSkeletalAnimation* GetInteractAnimation() const { return m_pInteractAnimation; }
    // The skeleton that poses the instance now (null before the build).
    FSkeleton* GetSkeleton() const { return GetMenuSkeleton(); }
    // The angle of a pointer at (x, y) around the centre, as the crank
    // measures it: 0 at the top, growing clockwise on the screen, in [0, 2π).
    static float StaticCrankAngle(float x, float y, float centreX, float centreY);

private:
    // The crank's steps of an active tick, and the bones' of states 5 and 2.
    void TurnCrank(float dt);
    void StoreRestMatrices();
    void StepBones();
    void PlayCrankSound();
    // The crank's record (the record of the crank bone), or null.
    MenuButton* CrankRecord();
    // Lets go of the crank: the holder's pointer normal, its record shrinking.
    void ReleaseCrank();
    // The user of an input or click record, when it is one of this screen's.
    FUser* ScreenUser(const FUIElement::EventArgs* arguments);
    FUser* ScreenUser(const FInputMap::EventArgs* arguments);
    // Shows every sign's button that is hidden.
    void ShowButtons();
    void SetButtonsHidden();
    // The user's pointer type, under the user manager's mutex.
    static void SetCursorType(FUser* user, uint32_t type);
    void OnRelease(FObject* sender, void* arguments);

    uint32_t m_NextUIContext = 0;
    FSkeletalAnimation* m_pIntroAnimation = nullptr;     // counted
    FSkeletalAnimation* m_pOutroAnimation = nullptr;     // counted
    FSkeletalAnimation* m_pInteractAnimation = nullptr;  // counted
    FShader* m_pEditorIconShader = nullptr;              // counted
    FShader* m_pEditorLockedIconShader = nullptr;        // counted
    FUser* m_pCrankUser = nullptr;                       // not counted
    float m_CrankCenterX = 0.0f;
    float m_CrankCenterY = 0.0f;
    float m_CrankAngle = 0.0f;
    float m_CrankPhase = 0.0f;
    float m_CrankTurn = 0.0f;
    float m_AnimTime = 0.0f;
    int32_t m_CrankBone = -1;
    FMatrix4 m_CrankRestMatrix;
    FSample* m_pCrankSample = nullptr;  // counted
    int32_t m_CrankVoice = -1;
    float m_CrankVolume = 1.0f;
    uint32_t m_CrankSoundFlags = 20;
    float m_CrankSoundDelay = 0.0f;
    int32_t m_EditorIconPart = -1;
    int32_t m_EditorLocked = 0;
    // The loader's slots until the build takes them.
    FCanvasPanel* m_pLoadedPanel = nullptr;
    FObject* m_pLoadedModel = nullptr;
};
