// The window as remote 0: the mouse is its pointer, the mouse buttons and a
// few keys its buttons, the wheel its roll. The window's events change this
// record as they come; once per step it gives the remote's sample, as a
// script's sample would be: the held buttons, those pressed and released
// since the previous sample, the pointer, the horizon, acceleration zero.
//
// Keys and mouse buttons (each held while any key of it is held):
//   left mouse A, right mouse B, arrow keys the cross pad, 1 and 2,
//   "+" and "=" plus, "-" minus, Escape and Home the HOME button.
#pragma once

#include <cstdint>

#include "platform/kpad/kpad.h"

// The keys and mouse buttons the window knows; the SDL layer names each
// event by one of them.
enum WindowKey : int32_t {
    WINDOW_KEY_OTHER = 0,  // any key the table leaves out
    WINDOW_KEY_UP,
    WINDOW_KEY_DOWN,
    WINDOW_KEY_LEFT,
    WINDOW_KEY_RIGHT,
    WINDOW_KEY_1,
    WINDOW_KEY_2,
    WINDOW_KEY_PLUS,
    WINDOW_KEY_EQUALS,
    WINDOW_KEY_MINUS,
    WINDOW_KEY_ESCAPE,
    WINDOW_KEY_HOME,
    WINDOW_MOUSE_LEFT,
    WINDOW_MOUSE_RIGHT,
    WINDOW_KEY_COUNT,
};

// The remote's button (its KPAD_BUTTON_ mask) of a key; 0 for none.
uint32_t WindowButtonOfKey(WindowKey key);

// One notch of the wheel turns the remote by this many degrees; the turns of
// one step are bounded, so a flung wheel does not spin the remote around.
constexpr int32_t WINDOW_WHEEL_DEGREES = 15;
constexpr int32_t WINDOW_WHEEL_MAX_NOTCHES_PER_STEP = 3;

class WindowRemote {
public:
    WindowRemote();
    // A key or mouse button goes down or up. A repeat of a held key (the
    // keyboard's auto-repeat) presses nothing again.
    void Press(WindowKey key);
    void Release(WindowKey key);
    // Every key and button up (the window lost the keyboard and mouse, so
    // their releases would not arrive).
    void ReleaseAll();
    // Wheel notches, positive away from the user; clamped to
    // WINDOW_WHEEL_MAX_NOTCHES_PER_STEP either way within one step.
    void Turn(int32_t notches);
    // The pointer, -1 to 1 on each axis (non-finite values are ignored).
    void Point(float x, float y);
    // The step's sample; starts the next step. A button pressed and released
    // within one step is held in this sample and released in the next, so a
    // short click is never lost.
    KPADStatus TakeSample();
    // The held buttons as the next sample would show them.
    uint32_t Held() const;

private:
    bool m_Down[WINDOW_KEY_COUNT];
    uint32_t m_Latched;       // buttons pressed since the last sample
    uint32_t m_PreviousHold;  // the last sample's held buttons
    int32_t m_Notches;        // the wheel's turn, 0 to 359 / WINDOW_WHEEL_DEGREES
    int32_t m_StepNotches;    // the notches taken this step
    float m_Pointer[2];
};
