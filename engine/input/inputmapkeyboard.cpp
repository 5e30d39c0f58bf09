/*
 * Supplies the keyboard's part of the base pass: AddInputEvent filters what is queued,
 * MatchKeyboard tests a slot against a queued key event, and GetEventArgValues answers for polled
 * slots. The queue, the walk over mappings and users and the firing itself are the base's.
 */
#include "engine/input/inputmapkeyboard.h"

#include <algorithm>

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FInputMapKeyboard, FInputMap)

namespace {
bool MatchKeyboard(FInputMap* map, const FInputMap::InputEvent& input, uint32_t mask, const FInputDevice::Event& event,
           FInputDevice* device, FInputMap::EventArgs* arguments) {
    if (event.Type != FInputDevice::EVENT_KEY_DOWN && event.Type != FInputDevice::EVENT_KEY_UP) return false;
    return input.Type == static_cast<uint32_t>(event.Type) && input.ID == event.Value &&
           map->CheckConditions(device, arguments->User, mask);
}
}  // namespace

void _FtRegisterInputMapKeyboard() {
    FInputMap::StaticGetClass();
    FInputMapKeyboard::StaticGetClass();
}

void _FtUnregisterInputMapKeyboard() { FInputMapKeyboard::StaticUnregisterClass(); }

FInputMapKeyboard::FInputMapKeyboard() {}

// The true makes slots with minimum user state 0 live, whatever state the user is in.
void FInputMapKeyboard::ProcessInputEvents() { ProcessQueue(true, MatchKeyboard); }

bool FInputMapKeyboard::AddInputEvent(FInputDevice::Event* event) {
    if (!event || (event->Type != FInputDevice::EVENT_KEY_DOWN && event->Type != FInputDevice::EVENT_KEY_UP)) {
        return false;
    }
    m_InputEvents.PushBack(event);
    return true;
}

void FInputMapKeyboard::GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) {
    FInputDevice* device = GetInputDevice();
    if (!device) return;
    if (input.Type != FInputDevice::EVENT_KEY_DOWN && input.Type != FInputDevice::EVENT_KEY_UP) return;
    if (device->IsKeyPressed(id, static_cast<FInputDevice::KEY>(input.ID))) {
        // Only raises Value, so a key held on one device is not lost when the next device has it
        // up.
        arguments->Value = std::max(arguments->Value, 1.0f);
    }
}
