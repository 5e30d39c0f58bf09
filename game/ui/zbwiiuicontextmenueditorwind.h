// A player's wind menu in the level editor (screens 45 to 48, 45 +
// player): the level's global wind, its direction by an arrow the player
// grabs and turns around its base (72 directions, 5 degrees apart) and its
// force by a slider of five levels (0 none, 1 to 4). The menu does not
// write the level info: it raises "WindRotation" (the direction step k, 0
// to 71, clockwise on the screen) and "WindForce" (the slider's value), to
// which the editor mode subscribes the level info, and then every wind
// menu shows the level's wind again. While one player turns the arrow he
// holds the editor's direction lock: the other players' arrows are dimmed,
// cannot be grabbed and follow his.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/ui/slider.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FButton;
class FLabel;
class FSlider;
class VURorAvuveDezi;
struct ZBWiiScreenNames;

class ZBWiiUIContextMenuEditorWind : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorWindMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorWind, ZBWiiUIContextMenuEditorBase)

public:
    static constexpr const char* kPanelFormat = "MenuEditorWindPlayer%dCanvasPanel";
    static constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";
    // The element data's index: the direction or the force.
    enum SETTING : int32_t { SETTING_DIRECTION = 0, SETTING_FORCE = 1 };
    // The arrow follows its target by this share each tick.
    static constexpr float kEasing = 0.2f;
    // The share of opacity of an arrow another player holds.
    static constexpr float kDimmed = 0.3f;
    static constexpr float kForceMaximum = 4.0f;

    ZBWiiUIContextMenuEditorWind() : ZBWiiUIContextMenuEditorWind(nullptr) {}
    // Registers "WindForce" and "WindRotation" (the first menu).
    explicit ZBWiiUIContextMenuEditorWind(FInputDevice* device);
    ~ZBWiiUIContextMenuEditorWind() override;

    // The matrices when marked; while active the drag follows the pointer
    // and the arrow eases to its target; in state 4 the main menu opens
    // when asked for, then state 0.
    void Tick(float dt) override;
    // The arrow turned by its angle, then the menu drawn.
    void Render(FScene* scene) override;
    void PreDraw() override;
    void Exit() override;
    void InitParameter(int parameter) override { m_Player = parameter; }
    // No next menu, placed and the level's wind shown, state 1.
    void PlayIntro() override;
    // A drag ends and its lock is freed, state 2.
    void PlayOutro() override;
    // A select on the arrow or its button starts turning it.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override { BackToMainMenu(sender, arguments); }
    // The control's tool tip for the player, no hover effect.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // The corner, then the arrow and the slider from the level info.
    void UpdateUI() override;
    // "GrabStop": the grabbing player let go.
    virtual void EventRelease(FObject* sender, FInputMap::EventArgs* arguments);

    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitWindMenu(player); }
    bool BelongsTo(int userIndex) const override;
    float GetDirectionAngle() const override { return m_ArrowAngle; }
    // The arrow's target and drawn angle.
    void SetDirectionAngle(float angle) override;
    // The arrow grabbable and opaque (1), or dimmed and not grabbable (0).
    void EnableRotationControl(int enable) override;
    // The power slider enabled or disabled.
    void EnableForceControl(int enable) override;
    // The power slider's value; set within its range.
    float GetRotationValue() const override;
    void SetRotationValue(float value) override;

    // Loads "MenuEditorWindPlayer<player + 1>CanvasPanel" and the sprite set.
    void InitWindMenu(int player);
    void EventJobDone(FObject* sender, void* arguments);
    // The power slider's "Drag".
    void EventDragSlider(FObject* sender, FSlider::DragEventArgs* arguments);
    // Ends a drag: the handler of "GrabStop" goes and the lock is freed.
    void ReleaseArrow();

    int32_t IsDragging() const { return m_Dragging; }
    int32_t IsRotationEnabled() const { return m_RotationEnabled; }
    float GetTargetAngle() const { return m_TargetAngle; }
    float GetSentAngle() const { return m_SentAngle; }
    float GetStepAngle() const { return m_StepAngle; }
    FButton* GetDirectionButton() const { return m_pDirectionButton; }
    FLabel* GetArrowLabel() const { return m_pArrowLabel; }
    FSlider* GetPowerSlider() const;

    // The arrow's angle for a direction r of d degrees a step: pi (360 - r d) / 180.
    static float StaticDirectionAngle(uint32_t direction, uint32_t degreesPerStep);
    // The direction step of a snapped angle (k, rounded as the menu sends it).
    static int32_t StaticStepOf(float targetAngle, float stepAngle);

    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();

    static int32_t EventIDWindForce;
    static int32_t EventIDWindRotation;
    HandlerList WindForceHandlers;
    HandlerList WindRotationHandlers;

private:
    void OnDragSlider(FObject* sender, void* arguments);
    void OnRelease(FObject* sender, void* arguments);
    // The level info of the game's current mode.
    VURorAvuveDezi* ModeLevelInfo() const;
    // Raises the event with the argument.
    void Raise(int32_t event, void* arguments);
    void ReleaseElements();

    float m_ArrowAngle;
    int32_t m_RotationEnabled;
    int32_t m_Dragging;
    FVector2 m_Pivot;
    float m_TargetAngle;
    float m_SentAngle;
    FUIElement* m_pGrabbedElement;  // not counted: one of the menu's own
    int32_t m_GrabUser;
    FMatrix4 m_InverseLayout;
    FMatrix4 m_ArrowLayout;
    FMatrix4 m_ArrowRotation;
    FButton* m_pDirectionButton;  // counted
    FLabel* m_pArrowLabel;        // counted
    float m_StepAngle;
    int32_t m_MatricesDirty;
};
