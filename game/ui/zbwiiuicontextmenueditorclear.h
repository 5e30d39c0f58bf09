// A player's clear menu in the level editor (screens 49 to 52, 49 +
// player): four buttons in the player's corner, each asking through the
// shared message box whether to remove one kind of parts from the level:
// the logic parts, everything, everything but the background, or the
// background. On OK the game clears the level (the editor does the
// clearing), the level counts as changed and the player's main menu opens
// again; on Cancel only the box closes. Back returns to the main menu
// unless the box stands.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FText;
class ZBWiiUIContextMessage;

class ZBWiiUIContextMenuEditorClear : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorClear, ZBWiiUIContextMenuEditorBase)

public:
    static constexpr int kChoices = 4;
    static constexpr uint32_t kScreenMessage = 54;
    // Choice i: its button's cell and its question's key in "Intro".
    static const char* const kCells[kChoices];
    static const char* const kQuestions[kChoices];

    ZBWiiUIContextMenuEditorClear() : ZBWiiUIContextMenuEditorClear(nullptr) {}
    explicit ZBWiiUIContextMenuEditorClear(FInputDevice* device);
    ~ZBWiiUIContextMenuEditorClear() override;

    // In state 4 the main menu opens when asked for; then state 0.
    void Tick(float dt) override;
    void PreDraw() override;
    void Exit() override;
    // Keeps the acting player (not the screen base's parameter).
    void InitParameter(int parameter) override { m_Player = parameter; }
    // No next menu, no choice, placed, state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Back to the main menu, unless the message box stands.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UpdateUI() override { ZBWiiUIContextMenuEditorBase::UpdateUI(); }
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitEditorClearMenu(player); }

    // Loads "MenuEditorClearPlayer<player + 1>CanvasPanel", the sprite set
    // and the four questions.
    void InitEditorClearMenu(int player);
    void EventJobIEMDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    // The box's answers.
    void ClearLevelYes(FObject* sender, void* arguments);
    void ClearLevelNo(FObject* sender, void* arguments);

    int32_t GetChosenIndex() const { return m_ChosenIndex; }
    FText* GetQuestion(int choice) const { return choice >= 0 && choice < kChoices ? m_apQuestions[choice] : nullptr; }

private:
    ZBWiiUIContextMessage* MessageBox() const;
    // The menu's answers bound to the box's two events, or unbound.
    void BindBox(ZBWiiUIContextMessage* box, bool bind);
    // Both handlers off the box, which closes when active.
    void CloseBox();
    void ReleaseTexts();

    FText* m_apQuestions[kChoices];  // counted
    int32_t m_ChosenIndex;
};
