// The console's input device: up to four remotes, each controller id 0-3 and
// pointer id 4-7. Every step it reads the samples the remote library has for
// each remote, smooths the pointer, turns changes of the cross pad, the
// buttons, the pointer position and its roll into events, turns the
// acceleration by the roll, and runs each remote's motor from the started
// rumble effects. It takes no lock: everything runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/input/inputdevice.h"
#include "platform/kpad/kpad.h"

class FInputDeviceWii : public FInputDevice {
    FDECLARE_CLASS(FInputDeviceWii, FInputDevice)

public:
    enum : int32_t {
        REMOTE_COUNT = 4,
        BUTTON_COUNT = 13,   // entries of the button table
        SAMPLE_COUNT = 16,   // samples read per remote and step
        FIRST_BUTTON = 4,    // table index of controller button 0 (A)
    };

    // One started effect.
    struct Rumble {
        FInputEffect* Effect;  // counted
        int32_t DeviceID;
        float Elapsed;
    };

    FInputDeviceWii();
    // Exits again and frees the rumble list.
    ~FInputDeviceWii() override;

    // Sets up the remote library and waits for it; false (logged) when it is
    // not ready within five seconds.
    int Init(FViewport* viewport, int, int, int) override;
    void Exit() override;
    void Tick(float dt) override;
    void EnterSystemMenu() override;
    void LeaveSystemMenu() override;

    int GetDeviceCount() const override;
    int GetDeviceID(int index) const override;
    int GetDeviceType(int id) const override;
    const wchar_t* GetDeviceName(int id) const override;
    bool IsValidEventDevice(int id, uint32_t type) const override;
    bool HasInputDeviceID(int id) const override;
    bool IsMouseButtonPressed(int id, uint32_t button) override;
    int GetMouseButtonCount(int) override { return 1; }
    FVector2 GetMousePosition(int id) override;
    FVector3 GetMouseRotation(int id) override;
    int GetControllerButtonCount(int) override { return 10; }
    bool IsControllerButtonPressed(int id, uint32_t button) override;
    int GetControllerAxisCount(int) override { return 5; }
    float GetControllerAxis(int id, AXIS axis, int raw) override;
    int GetControllerPOVCount(int) override { return 1; }
    int GetControllerPOV(int id, int pov) override;
    const void* GetDeviceStatus(int id) override;
    bool StartEffect(int id, FInputEffect* effect) override;
    bool StopEffect(int id, FInputEffect* effect) override;
    bool IsEffectStarted(int id, FInputEffect* effect) override;
    void StopAllEffects() override;

    // The cross-pad value of a mask of held directions (bit 1 up, 2 right,
    // 4 down, 8 left); opposite directions cancel, nothing held is -1.
    static int32_t DirectionValue(uint32_t mask);

    // Hooks handed to the remote library.
    static void StaticConnectCallback(int32_t remote, int32_t reason);

    bool IsInSystemMenu() const { return m_SystemMenu != 0; }
    int GetRumbleCount() const { return m_Rumbles.GetCount(); }

private:
    void TickRemote(int32_t remote, float w2, float h2);
    void TickRumble(float dt);
    uint32_t HeldDirections(int32_t remote) const;

    uint32_t m_SystemMenu;
    uint8_t m_Held[REMOTE_COUNT][BUTTON_COUNT];
    uint32_t m_Connected[REMOTE_COUNT];
    uint32_t m_Buttons[BUTTON_COUNT];
    KPADStatus m_Samples[REMOTE_COUNT][SAMPLE_COUNT];
    FVector3 m_Acceleration[REMOTE_COUNT];
    FVector3 m_Position[REMOTE_COUNT];
    FVector3 m_Rotation[REMOTE_COUNT];
    FTList<Rumble> m_Rumbles;
};

void _FtRegisterInputDeviceWii();
void _FtUnregisterInputDeviceWii();
