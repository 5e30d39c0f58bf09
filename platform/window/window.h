// The optional window of a run: the video layer's frame on screen, the mouse
// and keys as remote 0 (platform/window/windowinput.h), the mixer's sound on
// the host's audio device. The only code that uses SDL; nothing starts SDL
// until HostWindowOpen, so runs without a window need no display.
//
// Everything but the audio device runs on the main thread: the picture is
// presented at each VIFlush, the window's events are pumped when the remote
// layer starts a step (HostWindowStepHook). The frame loop keeps its own
// clock; presenting never waits for the display's refresh.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/windowpicture.h"

struct HostWindowConfig {
    const char* Title = "";
    bool Wide = false;       // 16:9: the picture 854 pixels wide, else 640
    int32_t Lines = 480;     // the picture's lines until the video mode gives them
    bool Hidden = false;     // never shown (benchmarks)
    bool Audio = true;       // play the mixer's sound
    // Called once when the window is closed, or cannot go on (a lost
    // display, an error of the window's library): the run should end.
    void (*Closed)(void* context) = nullptr;
    void* ClosedContext = nullptr;
};

// Starts SDL (video, events and audio) and opens the window, its picture
// black. False, *error the reason, when no window can be opened (nothing is
// left started). A sound device that cannot be opened leaves the run silent:
// true then, with the reason in *audioFault (empty when the sound plays).
bool HostWindowOpen(const HostWindowConfig& config, std::string* error, std::string* audioFault);
// Ends sound and window and SDL; logs the sound frames dropped, if any.
void HostWindowClose();
bool HostWindowIsOpen();
// The window's title (UTF-8).
void HostWindowSetTitle(const char* title);

// Draws what the video layer shows now in the window (VIFlush does this
// while the window is open). Nothing for a minimised or zero-sized window,
// nor for a window the user made larger than the display can draw (logged
// once for each such size; the run goes on).
void HostWindowPresent();
// Handles the window's events: input to remote 0 (unless scripted), resizes,
// closing.
void HostWindowPump();
// The remote layer's step hook (KPADHostSetStepHook): pumps the window's
// events, then applies the remote script when one is given (the window's
// input is then ignored), else sets the remote layer's step and gives remote
// 0, connected from the first step, the window's sample of this step.
void HostWindowStepHook(int64_t step, void* script);

// Figures of the open window, for tests and benchmarks: its client area in
// pixels, where the frame buffer lies in it, the sound frames dropped and
// played as silence so far.
void HostWindowClientSize(int32_t* width, int32_t* height);
WindowRect HostWindowFrameRect();
uint64_t HostWindowAudioDropped();
