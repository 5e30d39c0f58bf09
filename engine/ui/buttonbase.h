// The clickable content control: a pointer press and release, a press and
// release of controller button 0 or the Enter key make one routed "Click",
// a Pressed state is kept while the button is held down, and two short
// sounds shared by every button of the program are played: a click sound on
// each click and a hover sound when a pointer enters an enabled button.
//
// The sounds are loaded from the storage "Intro" by the first button made
// (a failed load is tried again by the next) and released by the first
// button class unregistered. They go to the sound device of the viewport of
// the context's input device; without one, or without the sample, nothing
// plays and the click still happens.
//
// Stored record: the content control's; Pressed is not stored.
#pragma once

#include <cstdint>

#include "engine/ui/contentcontrol.h"

class FSample;

class FButtonBase : public FContentControl {
    FDECLARE_CLASS(FButtonBase, FContentControl)

public:
    // Key scan code that clicks a button.
    static constexpr int32_t KEY_ENTER = 28;

    FButtonBase() : FButtonBase(nullptr) {}
    // Registers "Click" and loads the shared samples on first use.
    explicit FButtonBase(FUIContext* context);
    ~FButtonBase() override;

    void Serialize(FArchive& archive) override;
    void Render(FScene* scene) override { FContentControl::Render(scene); }
    // Enter clicks at once, on the key press.
    void OnKeyDown(KeyEventArgs* args) override;
    // Any pointer button presses the button and captures the user's pointer.
    void OnMouseButtonDown(MouseButtonEventArgs* args) override;
    // Releases the capture; a pressed button clicks, wherever the pointer is.
    void OnMouseButtonUp(MouseButtonEventArgs* args) override;
    // The hover sound, only on an enabled button.
    void OnMouseEnter(MouseEventArgs* args) override;
    void OnMouseLeave(MouseEventArgs* args) override { FControl::OnMouseLeave(args); }
    void OnMouseMove(MouseEventArgs* args) override { FUIElement::OnMouseMove(args); }
    // Every controller button captures the pointer; button 0 also presses.
    void OnControllerButtonDown(ControllerButtonEventArgs* args) override;
    // Releases the capture; button 0 clicks a focused button.
    void OnControllerButtonUp(ControllerButtonEventArgs* args) override;
    // The click sound, then "Click" for the user.
    virtual void OnClick(FUser* user);

    // "Pressed" in the category "Button".
    static void StaticInitClass();
    // Releases the shared samples.
    static void StaticExitClass();

    static int32_t EventIDClick;
    static FSample* m_pClickSample;  // counted
    static FSample* m_pHoverSample;  // counted

    HandlerList ClickHandlers;
    int32_t Pressed;

protected:
    // Plays a shared sample for the user unless it is still playing; the
    // volume is the elements' sound volume.
    void PlaySample(FSample* sample, FUser* user);
};
