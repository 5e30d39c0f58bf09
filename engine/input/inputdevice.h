// The base of input devices. A viewport makes its input device by the class
// named in the configuration and owns it; the frame loop ticks it once per
// step while the viewport is visible and not minimised. Each tick empties
// the event list and appends the step's events in the order they were seen;
// the event manager offers them to the input maps. One controller shows
// under several device ids: 0-3 as a controller, 4-7 as a pointer, -2 is the
// system keyboard. Only concrete devices are made by class; the base answers
// every query with a neutral value.
#pragma once

#include <cstdint>

#include "engine/core/list.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class FInputEffect;
class FViewport;

class FInputDevice : public FObject {
    FDECLARE_CLASS(FInputDevice, FObject)

public:
    // Device types.
    enum TYPE : int32_t {
        TYPE_NONE = 0,
        TYPE_POINTER = 1,
        TYPE_KEYBOARD = 2,
        TYPE_CONTROLLER = 3,
    };

    // Event types.
    enum EVENT : int32_t {
        EVENT_KEY_DOWN = 1,
        EVENT_KEY_UP = 2,
        EVENT_MOUSE_BUTTON_DOWN = 3,
        EVENT_MOUSE_BUTTON_UP = 4,
        EVENT_MOUSE_BUTTON_OTHER = 5,
        EVENT_MOUSE_X = 6,
        EVENT_MOUSE_Y = 7,
        EVENT_MOUSE_Z = 8,
        EVENT_MOUSE_ROTATION = 11,
        EVENT_CONTROLLER_BUTTON_DOWN = 12,
        EVENT_CONTROLLER_BUTTON_UP = 13,
        EVENT_CONTROLLER_AXIS = 14,
        EVENT_CONTROLLER_POV = 15,
    };

    enum : int32_t {
        DEVICE_SYSKEYBOARD = -2,
        POINTER_ID_OFFSET = 4,  // pointer id = controller id + 4
    };

    // Keyboard keys by scan code.
    enum KEY : uint32_t { KEY_NONE = 0 };

    // Controller axes.
    enum AXIS : int32_t {
        AXIS_STICK_X = 0,
        AXIS_STICK_Y = 1,
        AXIS_ACCEL_X = 16,
        AXIS_ACCEL_Y = 17,
        AXIS_ACCEL_Z = 18,
        AXIS_EXT_ACCEL_X = 19,
        AXIS_EXT_ACCEL_Y = 20,
        AXIS_EXT_ACCEL_Z = 21,
    };

    // One input event, six 32-bit words.
    struct Event {
        int32_t DeviceID;
        int32_t Type;
        int32_t Reserved[2];
        int32_t Index;  // axis number or cross-pad number
        int32_t Value;  // button number, angle or coordinate, by type
    };

    FInputDevice();
    // Empties the event list and frees its storage.
    ~FInputDevice() override;

    // Keeps the viewport (which passes 1, 1, 1, ignored by the base); 0 means
    // failure.
    virtual int Init(FViewport* viewport, int, int, int);
    // Forgets the viewport; a second call does nothing.
    virtual void Exit();
    // Reads the controllers and appends the step's input events.
    virtual void Tick(float dt) = 0;
    virtual void EnterSystemMenu() {}
    virtual void LeaveSystemMenu() {}
    virtual int GetDeviceCount() const { return 0; }
    virtual int GetDeviceID(int) const { return 0; }
    virtual int GetDeviceType(int) const { return TYPE_NONE; }
    virtual const wchar_t* GetDeviceName(int) const { return nullptr; }
    virtual bool IsValidEventDevice(int, uint32_t) const { return false; }
    virtual bool HasInputDeviceID(int) const { return false; }
    virtual wchar_t KeyToCharacter(KEY) { return 0; }
    virtual bool IsKeyPressed(int, KEY) { return false; }
    virtual bool IsMouseButtonPressed(int, uint32_t) { return false; }
    virtual int GetMouseButtonCount(int) { return 0; }
    virtual FVector2 GetMousePosition(int) { return FVector2(0.0f, 0.0f); }
    virtual void SetMousePosition(int, uint32_t, uint32_t) {}
    virtual FVector3 GetMouseRotation(int) { return FVector3(0.0f, 0.0f, 0.0f); }
    virtual int GetControllerButtonCount(int) { return 0; }
    virtual bool IsControllerButtonPressed(int, uint32_t) { return false; }
    virtual int GetControllerAxisCount(int) { return 0; }
    virtual float GetControllerAxis(int, AXIS, int) { return 0.0f; }
    virtual int GetControllerPOVCount(int) { return 0; }
    virtual int GetControllerPOV(int, int) { return 0; }
    virtual const void* GetDeviceStatus(int) { return nullptr; }
    virtual bool StartEffect(int, FInputEffect*) { return false; }
    virtual bool StopEffect(int, FInputEffect*) { return false; }
    virtual bool IsEffectStarted(int, FInputEffect*) { return false; }
    virtual void StopAllEffects() {}

    FViewport* GetViewport() const { return m_pViewport; }

    // The events of the latest tick, oldest first; the event manager reads
    // them and the game empties the list.
    FTList<Event> m_Events;

protected:
    void AppendEvent(const Event& event) { m_Events.Insert(event, m_Events.End(), 1); }

    FViewport* m_pViewport;
};
