/*
 * Turns controller events and readings into firings. AddInputEvent lets only controller events
 * into the queue, ProcessInputEvents runs the base pass with MatchController as the test for
 * queued events, and GetEventArgValues supplies the readings that GenerateFunctionCall asks for.
 * Both routes apply the same distance rule to axes.
 */
#include "engine/input/inputmapcontroller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FInputMapController, FInputMap)

namespace {
// Axis readings arrive as raw words scaled to -1..1.
constexpr float kAxisScale = 1.0f / 65535.0f;

bool MatchController(FInputMap* map, const FInputMap::InputEvent& input, uint32_t mask, const FInputDevice::Event& event,
           FInputDevice* device, FInputMap::EventArgs* arguments) {
    switch (event.Type) {
        case FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN:
        case FInputDevice::EVENT_CONTROLLER_BUTTON_UP:
            // event.Value carries the button number. CheckConditions is asked last, so the device
            // is queried only for a matching button.
            return input.Type == static_cast<uint32_t>(event.Type) && input.ID == event.Value &&
                   map->CheckConditions(device, arguments->User, mask);
        case FInputDevice::EVENT_CONTROLLER_AXIS: {
            if (input.Type != FInputDevice::EVENT_CONTROLLER_AXIS || input.ID != event.Index) return false;
            float v = static_cast<float>(event.Value) * kAxisScale;
            // The reference value picks the direction: with 1.0 a reading of 0.25 passes (0.75
            // away) and -0.25 does not (1.25 away), while 0 takes both directions. The negated <=
            // refuses a NaN as well.
            if (!(std::fabs(v - input.Value) <= 1.0f)) return false;
            arguments->Value = std::fabs(v);
            return true;
        }
        case FInputDevice::EVENT_CONTROLLER_POV:
            if (input.Type != FInputDevice::EVENT_CONTROLLER_POV || input.ID != event.Index) return false;
            arguments->IntValue = device ? device->GetControllerPOV(event.DeviceID, event.Index) : -1;
            return true;
        default:
            return false;
    }
}
}  // namespace

void _FtRegisterInputMapController() {
    FInputMap::StaticGetClass();
    FInputMapController::StaticGetClass();
}

void _FtUnregisterInputMapController() { FInputMapController::StaticUnregisterClass(); }

FInputMapController::FInputMapController() {}

void FInputMapController::ProcessInputEvents() { ProcessQueue(false, MatchController); }

bool FInputMapController::AddInputEvent(FInputDevice::Event* event) {
    // The range test relies on the controller types being numbered in a row.
    if (!event || event->Type < FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN ||
        event->Type > FInputDevice::EVENT_CONTROLLER_POV) {
        return false;
    }
    m_InputEvents.PushBack(event);
    return true;
}

void FInputMapController::GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) {
    FInputDevice* device = GetInputDevice();
    if (!device) return;
    switch (input.Type) {
        case FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN:
        case FInputDevice::EVENT_CONTROLLER_BUTTON_UP:
            if (device->IsControllerButtonPressed(id, static_cast<uint32_t>(input.ID))) {
                arguments->Value = std::max(arguments->Value, 1.0f);
            }
            break;
        case FInputDevice::EVENT_CONTROLLER_AXIS: {
            float v = device->GetControllerAxis(id, static_cast<FInputDevice::AXIS>(input.ID), 0);
            // The larger magnitude wins when several devices are polled into the same Value: with
            // reference 0, readings of -0.3 and 0.7 give 0.7 in either order.
            if (std::fabs(v - input.Value) <= 1.0f) arguments->Value = std::max(arguments->Value, std::fabs(v));
            break;
        }
        case FInputDevice::EVENT_CONTROLLER_POV:
            arguments->IntValue = device->GetControllerPOV(id, input.ID);
            break;
        default:
            break;
    }
}
