// What the editor mode asks of its screens: the per-player editor menus
// (main menu, customise, parts, gravity, themes, wind, clear), the budget
// display and the task screen that names the level. The screens implement
// these next to their screen base; the mode reaches a screen by its id and
// uses it only when it implements the interface it needs, so a screen that
// is missing or of another class is passed over.
#pragma once

#include <cstdint>

class FObject;
class FText;
class ZBWiiInventoryEditor;

// Every editor menu of one player.
class ZBWiiEditorMenu {
public:
    virtual ~ZBWiiEditorMenu() {}
    // The menu's place on the screen, 0 to 3; -1 none.
    virtual int32_t GetMenuPosition() const = 0;
    virtual void SetMenuPosition(int32_t position) = 0;
    // The menu sets itself up for a player (on the editor's first activation).
    virtual void InitPlayerMenu(int player) = 0;
    // Marks the menu's content for a refresh.
    virtual void Dirty() = 0;
    // The menu's part in a player leaving.
    virtual void UserStateChanged(FObject* sender, void* arguments) = 0;
    // The main menu refreshes what it shows; the others do nothing.
    virtual void UpdateUI() {}
};

// A player's parts menu: the catalogue it pages through and its category.
class ZBWiiEditorPartsMenu : public ZBWiiEditorMenu {
public:
    virtual void SetInventoryEditor(ZBWiiInventoryEditor* catalogue) = 0;
    virtual void SetCategory(int category) = 0;
    // Refreshes the entries of the category shown (a part came or went).
    virtual void UpdateCategory() = 0;
};

// A player's wind menu: a direction arrow and a force slider, each of
// which a player locks through the editor while holding it.
class ZBWiiEditorWindMenu : public ZBWiiEditorMenu {
public:
    // Whether the menu belongs to the user of that index (its user map).
    virtual bool BelongsTo(int userIndex) const = 0;
    virtual float GetDirectionAngle() const = 0;
    // Writes both of the arrow's angle values.
    virtual void SetDirectionAngle(float angle) = 0;
    virtual void EnableRotationControl(int enable) = 0;
    virtual void EnableForceControl(int enable) = 0;
    // The force slider's value; setting it clamps it to the slider's range.
    virtual float GetRotationValue() const = 0;
    virtual void SetRotationValue(float value) = 0;
};

// The budget display (screen 64): told to flash when a part is refused for the budget.
class ZBWiiEditorBudget {
public:
    virtual ~ZBWiiEditorBudget() {}
    virtual void SetFlash(int32_t flash, float time) = 0;
};

// A level summary screen: the single-player one (screen 19), which the
// editor's result and the single-player mode's go to, and the multiplayer
// one (screen 16). It keeps a counted reference to the summary.
class ZBWiiLevelSummaryScreen {
public:
    virtual ~ZBWiiLevelSummaryScreen() {}
    virtual void SetLevelSummary(FObject* summary) = 0;
};

// The task screen (screen 65): the level's name and description as edited.
class ZBWiiEditorTask {
public:
    virtual ~ZBWiiEditorTask() {}
    virtual FText* GetNameText() const = 0;
    virtual FText* GetDescriptionText() const = 0;
};
