// The professor's large speech balloon (screen 57): the task of a level
// before play starts. A text (the task, composed by the mode), the level's
// conditions as three icons (the wind force, the wind direction as an arrow
// over its base, the gravity with its name as tool-tip head) and an OK
// button. While it stands the professor comes into the playing field and
// explains; OK closes it, it waits until he has left, raises
// "OkButtonPressed" and opens its follow-up screen (the argument it was
// shown with; 0 none). Select and back do not close it, and clicks are
// ignored while the system error box stands. A balloon whose loading found
// less than it needs does not hold play up: shown, it raises its event and
// opens its follow-up at its first tick.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FSpriteSet;
class FText;

class ZBWiiUIContextMessageLarge : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMessageLarge, ZBWiiUIContext)

public:
    enum OPTION : uint32_t {
        OPTION_OK_PANEL = 0x1,  // the OK panel is shown
    };
    enum CHANGE : uint32_t {
        CHANGE_OPTION = 0x1,  // the option word changed
        CHANGE_TEXT = 0x2,    // the message changed
    };
    // The OK button's element data index.
    static constexpr int32_t kOkIndex = 1;
    // The professor's requests: into the field from wherever he is, or
    // appearing in it; explaining; leaving it.
    static constexpr int32_t kProfessorHidden = 0;
    static constexpr int32_t kProfessorWalkingOut = 6;
    static constexpr int32_t kProfessorToField = 7;
    static constexpr int32_t kProfessorAppear = 9;
    static constexpr int32_t kProfessorLeaveField = 10;
    static constexpr int32_t kProfessorExplain = 12;
    static constexpr int32_t kGravityTexts = 3;

    ZBWiiUIContextMessageLarge() : ZBWiiUIContextMessageLarge(nullptr) {}
    explicit ZBWiiUIContextMessageLarge(FInputDevice* device);
    ~ZBWiiUIContextMessageLarge() override;

    // Its layout (the 4:3 panel standing for both), elements and cells in
    // "UI"; the gravity texts in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // Starts the loading of the layout for the UI camera's aspect, the
    // sprite set and the gravity texts.
    int Init(ZBWiiGame* game) override;
    // The follow-up screen.
    void InitParameter(int parameter) override;
    void Exit() override;
    // The professor into the field to explain, the OK button shown, the icons; state 1.
    void PlayIntro() override;
    // The professor leaves the field; state 2.
    void PlayOutro() override;
    // State 1 becomes 5; a turned arrow is placed.
    void PreDraw() override;
    // Pending changes; waits for the professor to leave, then the event and the follow-up.
    void Tick(float dt) override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    // The tool tip of a control; the hover effect except on the condition icons.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The task text (null: none), copied; shown at the next tick of the built balloon.
    void SetMessageText(const wchar_t* text);
    // The OK panel shown or not from the next tick on.
    void SetOkPanel(int32_t shown);
    // The condition icons from the current level's info (none: unchanged).
    void UpdateUI();
    // Applies the pending changes to a built balloon.
    void Build();

    // The loader's call: the balloon, its icons and the OK button set up.
    void EventJobDone(FObject* sender, void* data);
    // "Click" of the OK button: a player whose focus is on it closes the balloon.
    void ButtonClick(FObject* sender, void* arguments);

    // A level's task as the modes give it: the name, an empty line and the
    // description (either may be null) in at most room - 1 characters; the
    // text "Level Description!" without a name and a description.
    static void StaticTaskText(const wchar_t* name, const wchar_t* description, bool known, wchar_t* out,
                               size_t room);

    // The balloon (a large balloon, else nothing) gets the task of the game's
    // current level slot info (StaticTaskText) and its OK panel.
    static void StaticGiveTask(ZBWiiGame* game, ZBWiiUIContext* balloon);

    // The cell name of a wind force or gravity icon ("TaskWindPowerIcon%d",
    // "TaskGravityIcon%d") in room characters.
    static void StaticIconCell(char* cell, size_t room, const char* format, int value);

    FText* GetMessage() const { return m_pMessage; }
    int32_t GetNextScreen() const { return m_NextUIContext; }
    uint32_t GetOption() const { return m_Option; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    FCanvasPanel* GetOkPanel() const { return m_pOkPanel; }
    FUIElement* GetWindPowerLabel() const { return m_pWindPowerLabel; }
    FUIElement* GetWindArrowLabel() const { return m_pWindArrowLabel; }
    FUIElement* GetWindBaseLabel() const { return m_pWindBaseLabel; }
    FUIElement* GetGravityLabel() const { return m_pGravityLabel; }
    FText* GetGravityText(int index) const {
        return index >= 0 && index < kGravityTexts ? m_apGravityTexts[index] : nullptr;
    }
    const FMatrix4& GetArrowRotation() const { return m_ArrowRotation; }

    static int32_t EventIDOkButtonPressed;
    HandlerList m_OkHandlers;

private:
    // Raises "OkButtonPressed" and opens the follow-up screen; state 0.
    void Close();
    bool IsConditionLabel(const FObject* element) const;

    int32_t m_NextUIContext = 0;
    uint32_t m_Option = 0;
    uint32_t m_ChangeFlags = 0;
    FSpriteSet* m_pSpriteSet = nullptr;  // counted
    FText* m_pMessage = nullptr;         // counted
    FCanvasPanel* m_pOkPanel = nullptr;  // counted
    FUIElement* m_pWindPowerLabel = nullptr;  // counted
    FUIElement* m_pWindArrowLabel = nullptr;  // counted
    FUIElement* m_pWindBaseLabel = nullptr;   // counted
    FUIElement* m_pGravityLabel = nullptr;    // counted
    FText* m_apGravityTexts[kGravityTexts] = {nullptr, nullptr, nullptr};  // counted
    FMatrix4 m_ArrowRotation = FMatrix4::IDENTITY;
    int32_t m_ArrowDirty = 0;
    // The loader's slot until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
