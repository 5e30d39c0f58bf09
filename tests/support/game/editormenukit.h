// The editor's corner menus through the screens' kit: the game's real editor
// mode current (its catalogue over class doubles of the parts the game does
// not register), players signed in, and the menus made and built as the
// mode builds them at its first activation (main menus 29 to 32, pickers 33
// to 36, clear menus 49 to 52), the real message box, doubles of the tool
// tips and the pause menu, and profile 0 active.
//
//   EditorMenuKit menus(2);               // two players
//   menus.Open(29, 0, 1);                 // player 0's main menu in corner 1
//   menus.kit.Point(0, x, y); menus.kit.Press(0, KPAD_BUTTON_A); ...
#pragma once

#include <cstdint>

#include "support/game/catalogdouble.h"
#include "support/game/screenkit.h"

class FUIElement;
class RecordingScreen;
class RecordingToolTips;
class ZBWiiEditorMode;
class ZBWiiUserData;

class EditorMenuKit {
public:
    explicit EditorMenuKit(int players);
    ~EditorMenuKit();
    EditorMenuKit(const EditorMenuKit&) = delete;
    EditorMenuKit& operator=(const EditorMenuKit&) = delete;

    // False when a menu did not build or the mode did not start.
    bool Ready() const { return m_Ready; }
    // Opens the screen for the player as the mode does (the screen left
    // 0), after giving it the corner, and steps until it is active.
    bool Open(uint32_t id, int player, int32_t corner);
    // The centre of the element on the picture (the kit's pixels).
    void Centre(FUIElement* element, float* x, float* y) const;
    // The pointer of the player on the element's centre, then A pressed and
    // the given steps taken.
    void Click(int player, FUIElement* element, int steps = 3);
    ZBWiiUserData* Data(int player) const;

    CatalogClassDoubles classes;
    ScreenKit kit;
    ZBWiiEditorMode* editor = nullptr;  // counted
    RecordingToolTips* tips = nullptr;   // the tool-tip screen's double (59)
    RecordingScreen* pause = nullptr;    // the pause menu's double (11)

private:
    bool m_Ready = false;
};
