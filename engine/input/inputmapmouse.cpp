/*
 * Turns pointer events and readings into firings. Queued buttons and moves go through MatchMouse
 * in the base pass, where moves are scaled to fractions and then multiplied by the map's public
 * scales. Polled slots go through GetEventArgValues, which reports a button in Value but position
 * and rotation in Vector. Rotation is available by polling only.
 */
#include "engine/input/inputmapmouse.h"

#include <algorithm>
#include <cmath>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/eventmanager.h"

FIMPLEMENT_CLASS(FInputMapMouse, FInputMap)

namespace {
// The third pointer axis arrives in steps of 1/128.
constexpr float kThirdAxisScale = 0.0078125f;

bool MatchMouse(FInputMap* map, const FInputMap::InputEvent& input, uint32_t mask, const FInputDevice::Event& event,
           FInputDevice* device, FInputMap::EventArgs* arguments) {
    // The cast holds because only FInputMapMouse::ProcessInputEvents hands this function to
    // ProcessQueue, with itself as the map.
    FInputMapMouse* mouse = static_cast<FInputMapMouse*>(map);
    switch (event.Type) {
        case FInputDevice::EVENT_MOUSE_BUTTON_DOWN:
        case FInputDevice::EVENT_MOUSE_BUTTON_UP:
        case FInputDevice::EVENT_MOUSE_BUTTON_OTHER:
            return input.Type == static_cast<uint32_t>(event.Type) && input.ID == event.Value &&
                   map->CheckConditions(device, arguments->User, mask);
        case FInputDevice::EVENT_MOUSE_X:
        case FInputDevice::EVENT_MOUSE_Y:
        case FInputDevice::EVENT_MOUSE_Z: {
            if (input.Type != static_cast<uint32_t>(event.Type) || !map->CheckConditions(device, arguments->User, mask)) {
                return false;
            }
            // Starts with the third axis's numbers; x and y moves replace both below.
            float scale = kThirdAxisScale, factor = mouse->m_ScaleZ;
            if (event.Type != FInputDevice::EVENT_MOUSE_Z) {
                FViewport* viewport = map->GetEventManager() ? map->GetEventManager()->GetViewport() : nullptr;
                uint32_t size = 0;
                if (viewport) size = event.Type == FInputDevice::EVENT_MOUSE_X ? viewport->GetWidth() : viewport->GetHeight();
                // A viewport without width or height gives no fraction to match.
                if (size == 0) return false;
                scale = 1.0f / static_cast<float>(size);
                factor = event.Type == FInputDevice::EVENT_MOUSE_X ? mouse->m_ScaleX : mouse->m_ScaleY;
            }
            float v = static_cast<float>(event.Value) * scale;
            // The reference value picks the direction before the map's scale is applied: at width
            // 1280 a move of 320 gives 0.25, which passes for reference 1.0, while -320 gives
            // -0.25, which is 1.25 away and refused. With m_ScaleX at 2 the accepted move fires
            // with 0.5.
            if (!(std::fabs(v - input.Value) <= 1.0f)) return false;
            arguments->Value = std::fabs(v) * factor;
            return true;
        }
        default:
            return false;
    }
}
}  // namespace

void _FtRegisterInputMapMouse() {
    FInputMap::StaticGetClass();
    FInputMapMouse::StaticGetClass();
}

void _FtUnregisterInputMapMouse() { FInputMapMouse::StaticUnregisterClass(); }

// Scales of 1 leave a move as the plain fraction.
FInputMapMouse::FInputMapMouse() : m_ScaleX(1.0f), m_ScaleY(1.0f), m_ScaleZ(1.0f) {}

void FInputMapMouse::ProcessInputEvents() { ProcessQueue(true, MatchMouse); }

bool FInputMapMouse::AddInputEvent(FInputDevice::Event* event) {
    // Takes the button and move types as one unbroken range, so a type numbered between them would
    // be queued as well.
    if (!event || event->Type < FInputDevice::EVENT_MOUSE_BUTTON_DOWN || event->Type > FInputDevice::EVENT_MOUSE_Z) {
        return false;
    }
    m_InputEvents.PushBack(event);
    return true;
}

void FInputMapMouse::GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) {
    FInputDevice* device = GetInputDevice();
    if (!device) return;
    switch (input.Type) {
        case FInputDevice::EVENT_MOUSE_BUTTON_DOWN:
        case FInputDevice::EVENT_MOUSE_BUTTON_UP:
            if (device->IsMouseButtonPressed(id, static_cast<uint32_t>(input.ID))) {
                arguments->Value = std::max(arguments->Value, 1.0f);
            }
            break;
        case FInputDevice::EVENT_MOUSE_X:
        case FInputDevice::EVENT_MOUSE_Y:
        case FInputDevice::EVENT_MOUSE_Z: {
            FVector2 position = device->GetMousePosition(id);
            // A position replaces what an earlier device wrote; nothing is combined as it is for
            // buttons.
            arguments->Vector[0] = position.x;
            arguments->Vector[1] = position.y;
            arguments->Vector[2] = 0.0f;
            break;
        }
        case 9:
        case 10:
        case FInputDevice::EVENT_MOUSE_ROTATION: {
            FVector3 rotation = device->GetMouseRotation(id);
            arguments->Vector[0] = rotation.x;
            arguments->Vector[1] = rotation.y;
            arguments->Vector[2] = rotation.z;
            break;
        }
        default:
            break;
    }
}
