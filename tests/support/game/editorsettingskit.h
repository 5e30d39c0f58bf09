// The level's settings in the editor through the screens' kit: the editor
// menu kit (the real editor mode, players signed in, the main menus built)
// with the players' gravity (37 to 40), theme (41 to 44) and wind (45 to
// 48) menus built as the mode builds them, the task sheet (65), and a
// level info in the edited level that the mode has taken up as a loaded
// level's (so the wind menus' and the task sheet's events reach it), its
// theme loaded.
//
//   EditorSettingsKit settings(2);
//   settings.info->SetGravity(1);
//   settings.menus.Open(37, 0, 1);
#pragma once

#include <cstdint>

#include "support/game/editormenukit.h"

class VURorAvuveDezi;

class EditorSettingsKit {
public:
    explicit EditorSettingsKit(int players);

    bool Ready() const { return m_Ready; }

    EditorMenuKit menus;
    VURorAvuveDezi* info = nullptr;  // not counted: the level holds it

private:
    bool m_Ready = false;
};
