/*
 * Turns pointer, controller and key input into clicks. The press handlers set Pressed and capture
 * the pointer; the release handlers give the capture back and call OnClick, which plays the click
 * sound and then raises the event. The two samples are static, so every button shares them, and
 * each constructor loads whichever is still empty.
 */
#include "engine/ui/buttonbase.h"

#include "engine/app/viewport.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/input/inputdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/user.h"
#include "engine/ui/uicontext.h"

// Registered with the plain object constructor: only subclasses are made by class.
FIMPLEMENT_CLASS_CONSTRUCTOR(FButtonBase, FContentControl, FObject)

int32_t FButtonBase::EventIDClick = -1;
FSample* FButtonBase::m_pClickSample = nullptr;
FSample* FButtonBase::m_pHoverSample = nullptr;

namespace buttonbase {

// The storage holding the shared samples.
const char* const kSampleStorage = "Intro";

// Loads a shared sample into an empty holder; a failed load (or an object
// that is no sample) leaves it empty for the next button to try again.
void LoadSample(FSample*& holder, const char* name) {
    if (holder) return;
    FObject* object = FStorage::StaticLoadObject(kSampleStorage, name, static_cast<uint32_t>(-1), 0);
    // The object is checked before the cast below; one of another class gives back its reference
    // here, so the holder stays empty.
    if (object && !object->IsKindOf(FSample::StaticGetClass())) {
        object->Release();
        object = nullptr;
    }
    holder = static_cast<FSample*>(object);
}

}  // namespace buttonbase

FButtonBase::FButtonBase(FUIContext* context) : FContentControl(context), Pressed(0) {
    ClickHandlers.SetGrow(8);
    // Registered under this class, not the subclass being made, so all buttons share one event id.
    RegisterEventOnce(EventIDClick, StaticGetClass(), "Click", ClickHandlers, ROUTING_BUBBLE);
    buttonbase::LoadSample(m_pClickSample, "UIClickSample");
    buttonbase::LoadSample(m_pHoverSample, "UIHoverSample");
}

FButtonBase::~FButtonBase() { ClickHandlers.Empty(0); }

void FButtonBase::StaticInitClass() {
    new (ms_pClass, FName("Pressed"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FButtonBase, Pressed), FName("Button"), 2, 0xFFFFFFFFu);
}

void FButtonBase::StaticExitClass() {
    FtSafeRelease(m_pClickSample);
    FtSafeRelease(m_pHoverSample);
}

void FButtonBase::Serialize(FArchive& archive) { FContentControl::Serialize(archive); }

void FButtonBase::PlaySample(FSample* sample, FUser* user) {
    if (!sample || !Context || !Context->InputDevice) return;
    FViewport* viewport = Context->InputDevice->GetViewport();
    FSoundDevice* device = viewport ? viewport->GetSoundDevice() : nullptr;
    if (!device) return;
    // A shared sample still playing, started by any button, is not started again.
    if (device->IsPlaying(sample)) return;
    // Without a user the sound is started with index -1.
    const int channel = device->PlaySound(sample, 0, FSoundDevice::CHANNEL_ANY, user ? user->GetUserIndex() : -1);
    // A negative channel means the sound did not start, so there is no volume to set.
    if (channel >= 0) device->SetVolume(channel, ms_fSoundVolume);
}

void FButtonBase::OnClick(FUser* user) {
    // Click handlers may drop the last reference to the button; the hold keeps it alive until the
    // method ends. The other input handlers hold it for the same reason.
    FHold self(this);
    PlaySample(m_pClickSample, user);
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDClick, &args);
}

void FButtonBase::OnKeyDown(KeyEventArgs* args) {
    FHold self(this);
    // The click runs before the base class sees the key, so the button must outlive its handlers
    // for the call below.
    if (args->Key == KEY_ENTER) OnClick(args->User);
    FContentControl::OnKeyDown(args);
}

void FButtonBase::OnMouseButtonDown(MouseButtonEventArgs* args) {
    FHold self(this);
    FContentControl::OnMouseButtonDown(args);
    Pressed = 1;
    CaptureMouse(args->User);
}

void FButtonBase::OnMouseButtonUp(MouseButtonEventArgs* args) {
    FHold self(this);
    FContentControl::OnMouseButtonUp(args);
    ReleaseMouse(args->User);
    if (Pressed) {
        // Cleared before the click, so handlers find the button already up. A release without a
        // press before it gives back the capture but does not click.
        Pressed = 0;
        OnClick(args->User);
    }
}

void FButtonBase::OnMouseEnter(MouseEventArgs* args) {
    FHold self(this);
    if (HasState(STATE_ENABLED)) PlaySample(m_pHoverSample, args->User);
    FControl::OnMouseEnter(args);
}

void FButtonBase::OnControllerButtonDown(ControllerButtonEventArgs* args) {
    FHold self(this);
    FContentControl::OnControllerButtonDown(args);
    CaptureMouse(args->User);
    if (args->Button == 0) Pressed = 1;
}

void FButtonBase::OnControllerButtonUp(ControllerButtonEventArgs* args) {
    FHold self(this);
    FContentControl::OnControllerButtonUp(args);
    ReleaseMouse(args->User);
    // The focus is read after the base class has handled the release, so a focus change made there
    // counts.
    if (args->Button == 0 && HasState(STATE_FOCUSED)) {
        Pressed = 0;
        OnClick(args->User);
    }
}
