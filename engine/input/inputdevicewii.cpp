/*
 * Turns the samples of four remotes into input events and drives their motors from the started
 * rumble effects. Init clears the state, starts the remote library and fills the button table that
 * the later reads depend on. Tick then empties the event list, handles the remotes one by one and
 * ages the effects last. The queries mostly answer from what the latest Tick left in the held
 * marks, the samples and the positions, so they change once per step. Each started effect holds a
 * counted reference until it runs out, is stopped, or Exit clears the list.
 */
#include "engine/input/inputdevicewii.h"

#include <cmath>
#include <cstring>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/math/matrix4.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "platform/wpad/wpad.h"

FIMPLEMENT_CLASS(FInputDeviceWii, FInputDevice)

namespace {
// The library's button masks by table entry: the four cross-pad directions,
// then controller buttons 0 to 8.
const uint32_t kButtonMasks[FInputDeviceWii::BUTTON_COUNT] = {
    KPAD_BUTTON_UP, KPAD_BUTTON_RIGHT, KPAD_BUTTON_DOWN, KPAD_BUTTON_LEFT, KPAD_BUTTON_A,
    KPAD_BUTTON_B,  KPAD_BUTTON_1,     KPAD_BUTTON_2,    KPAD_BUTTON_PLUS, KPAD_BUTTON_MINUS,
    KPAD_BUTTON_HOME, KPAD_BUTTON_Z,   KPAD_BUTTON_C,
};

// The direction bit of each of the four cross-pad entries.
const uint32_t kDirectionBits[4] = {1, 2, 4, 8};

// How long Init waits for the remote library, and how long it sleeps between polls.
constexpr int64_t kSetupWaitMicroseconds = 5000000;
constexpr int64_t kSetupPollMicroseconds = 1000;

// Both name tables hold string literals, so a pointer returned by GetDeviceName stays valid for
// the whole run.
const wchar_t* const kControllerNames[4] = {L"Controller 0", L"Controller 1", L"Controller 2", L"Controller 3"};
const wchar_t* const kMouseNames[4] = {L"Mouse 0", L"Mouse 1", L"Mouse 2", L"Mouse 3"};

// The library's memory comes from FtMalloc and must go back through FtFree, so this hook and the
// next one are changed together.
void* StaticWiiWPADAlloc(uint32_t size) { return FtMalloc(size, L"WiiWPADAlloc!\n", 1, 1); }

int32_t StaticWiiWPADFree(void* block) {
    FtFree(block);
    return 1;
}

// Does nothing on purpose: the kind of extension is asked from WPADProbe at the moment an axis is
// read.
void StaticWPADExtensionCallback(int32_t, int32_t) {}

// These two tests guard the table accesses: an id that passes gives a remote index from 0 to 3,
// directly or after POINTER_ID_OFFSET is taken off.
bool IsController(int id) { return id >= 0 && id < FInputDeviceWii::REMOTE_COUNT; }
bool IsPointer(int id) { return id >= 4 && id < 4 + FInputDeviceWii::REMOTE_COUNT; }

// Clearing the whole event first leaves Index and the reserved words at 0, which is what each
// event sent from here carries.
FInputDevice::Event MakeEvent(int32_t device, int32_t type, int32_t value) {
    FInputDevice::Event event;
    std::memset(&event, 0, sizeof(event));
    event.DeviceID = device;
    event.Type = type;
    event.Value = value;
    return event;
}
}  // namespace

// The base class is fetched first because the device's class names it as its parent.
void _FtRegisterInputDeviceWii() {
    FInputDevice::StaticGetClass();
    FInputDeviceWii::StaticGetClass();
}

// Takes down only the device's own class; the base class stays registered.
void _FtUnregisterInputDeviceWii() { FInputDeviceWii::StaticUnregisterClass(); }

// The button table stays zero until Init copies the masks, so no button or direction can match
// before then.
FInputDeviceWii::FInputDeviceWii() : m_SystemMenu(0), m_Rumbles(FMEM_HEAP_DEFAULT) {
    std::memset(m_Held, 0, sizeof(m_Held));
    std::memset(m_Connected, 0, sizeof(m_Connected));
    std::memset(m_Buttons, 0, sizeof(m_Buttons));
    std::memset(m_Samples, 0, sizeof(m_Samples));
    for (int r = 0; r < REMOTE_COUNT; r++) {
        m_Acceleration[r] = FVector3(0.0f, 0.0f, 0.0f);
        m_Position[r] = FVector3(0.0f, 0.0f, 0.0f);
        m_Rotation[r] = FVector3(0.0f, 0.0f, 0.0f);
    }
    // Remote 0 starts at -1, -1, so a first reading at 0, 0 still counts as a move and sends both
    // position events.
    m_Position[0] = FVector3(-1.0f, -1.0f, 0.0f);
}

// Exit gives back the references of effects still started, so it has to run before the list's
// storage is freed.
FInputDeviceWii::~FInputDeviceWii() {
    Exit();
    m_Rumbles.Empty(1);
}

// The library calls this for the remote whose connection changed; a reason other than 0 leaves
// that remote's pointer settings alone.
void FInputDeviceWii::StaticConnectCallback(int32_t remote, int32_t reason) {
    if (reason != 0) return;
    KPADSetPosParam(remote, 0.1f, 1.0f);
    KPADSetHoriParam(remote, 0.1f, 1.0f);
    KPADSetDistParam(remote, 0.1f, 1.0f);
}

int FInputDeviceWii::Init(FViewport* viewport, int a, int b, int c) {
    FInputDevice::Init(viewport, a, b, c);
    std::memset(m_Held, 0, sizeof(m_Held));
    for (int r = 0; r < REMOTE_COUNT; r++) {
        m_Position[r] = FVector3(0.0f, 0.0f, 0.0f);
        m_Rotation[r] = FVector3(0.0f, 0.0f, 0.0f);
    }
    m_Position[0] = FVector3(-1.0f, -1.0f, 0.0f);
    std::memset(m_Samples, 0, sizeof(m_Samples));
    std::memset(m_Connected, 0, sizeof(m_Connected));
    // From here on the mask of entry i is m_Buttons[i], in the same order as the marks in m_Held.
    std::memcpy(m_Buttons, kButtonMasks, sizeof(m_Buttons));

    // The allocator is handed over before KPADInit so that the library has it from the start.
    WPADRegisterAllocator(StaticWiiWPADAlloc, StaticWiiWPADFree);
    KPADInit();
    for (int32_t r = 0; r < REMOTE_COUNT; r++) {
        KPADSetConnectCallback(r, StaticConnectCallback);
        KPADEnableDPD(r);
        KPADEnableAimingMode(r);
    }
    // A library that never gets ready must not hang the start: the wait is
    // bounded and the viewport is then left without an input device.
    OSTime start = OSGetTime();
    while (WPADGetStatus() != WPAD_STATE_SETUP) {
        // With 1000 microseconds of sleep per poll, the limit of 5000000 allows at most about 5000
        // polls.
        if (OSTicksToMicroseconds(OSGetTime() - start) >= kSetupWaitMicroseconds) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FInputDeviceWii: the remote library is not ready.\n");
            return 0;
        }
        OSSleepTicks(OSMicrosecondsToTicks(kSetupPollMicroseconds));
    }
    for (int32_t r = 0; r < REMOTE_COUNT; r++) WPADSetExtensionCallback(r, StaticWPADExtensionCallback);
    m_SystemMenu = 0;
    return 1;
}

// Effects are stopped first, while the motors can still be reached; after the disconnect and
// shutdown a stop command would come too late.
void FInputDeviceWii::Exit() {
    StopAllEffects();
    for (int32_t r = 0; r < REMOTE_COUNT; r++) WPADDisconnect(r);
    KPADShutdown();
    FInputDevice::Exit();
}

// Drops the started effects instead of pausing them, so none resumes when the menu closes. While
// the flag is set, TickRumble sends no motor commands.
void FInputDeviceWii::EnterSystemMenu() {
    StopAllEffects();
    m_SystemMenu = 1;
}

void FInputDeviceWii::LeaveSystemMenu() { m_SystemMenu = 0; }

// The result is the angle in hundredths of a degree, clockwise from up. Mask 5 is up with down and
// mask 10 is right with left; each pair is removed before the lookup. Up, right and down together
// (7) become 2, which gives 9000, while all four (15) become 0, which gives -1.
int32_t FInputDeviceWii::DirectionValue(uint32_t mask) {
    if ((mask & 5) == 5) mask &= ~5u;
    if ((mask & 10) == 10) mask &= ~10u;
    switch (mask) {
        case 1: return 0;
        case 3: return 4500;
        case 2: return 9000;
        case 6: return 13500;
        case 4: return 18000;
        case 12: return 22500;
        case 8: return 27000;
        case 9: return 31500;
        default: return -1;
    }
}

void FInputDeviceWii::Tick(float dt) {
    // The host's remote layer learns here that a step begins, and gathers it.
    KPADHostBeginStep();
    m_Events.Empty(0);
    float w2 = 0.0f, h2 = 0.0f;
    if (m_pViewport) {
        // The halves are whole numbers: a width of 641 gives 320. Without a viewport both stay 0
        // and finite pointer readings land on 0, 0.
        w2 = static_cast<float>(m_pViewport->GetWidth() / 2);
        h2 = static_cast<float>(m_pViewport->GetHeight() / 2);
    }
    for (int32_t r = 0; r < REMOTE_COUNT; r++) TickRemote(r, w2, h2);
    TickRumble(dt);
}

// Handles one remote's step: probe, read, smooth, then compare with the held marks and the last
// position to find what changed. w2 and h2 are half the viewport's width and height.
void FInputDeviceWii::TickRemote(int32_t r, float w2, float h2) {
    uint32_t kind = 0;
    int32_t probe = WPADProbe(r, &kind);
    if (probe == WPAD_ERR_NO_CONTROLLER) {
        m_Connected[r] = 0;
        return;
    }
    // A busy remote keeps its connected state, marks and samples, so a short delay does not look
    // like a disconnect.
    if (probe == WPAD_ERR_BUSY) return;
    m_Connected[r] = 1;

    KPADStatus* samples = m_Samples[r];
    // Kept because the read writes into the same array; when it yields nothing, the last smoothed
    // sample is put back, and the pointer does not appear to move.
    KPADStatus saved = samples[0];
    int32_t n = KPADRead(r, samples, SAMPLE_COUNT);
    if (n <= 0) samples[0] = saved;
    if (n >= 3) {
        // The weights add up to 1, so a still pointer keeps its place. Positions 1.0, 0.5 and 0.0,
        // newest first, give 0.5 + 0.15 + 0 = 0.65. With fewer than three samples the newest is
        // used as it is.
        samples[0].pos.x = 0.5f * samples[0].pos.x + 0.3f * samples[1].pos.x + 0.2f * samples[2].pos.x;
        samples[0].pos.y = 0.5f * samples[0].pos.y + 0.3f * samples[1].pos.y + 0.2f * samples[2].pos.y;
        samples[0].horizon.x = 0.5f * samples[0].horizon.x + 0.3f * samples[1].horizon.x + 0.2f * samples[2].horizon.x;
        samples[0].horizon.y = 0.5f * samples[0].horizon.y + 0.3f * samples[1].horizon.y + 0.2f * samples[2].horizon.y;
    }
    const KPADStatus& newest = samples[0];
    uint8_t* held = m_Held[r];

    // Cross pad: a press is seen only while no direction is marked, a release
    // only while one is.
    bool anyMarked = held[0] || held[1] || held[2] || held[3];
    if (!anyMarked) {
        uint32_t mask = 0;
        for (int d = 0; d < 4; d++) {
            if (newest.hold & m_Buttons[d]) {
                held[d] = 1;
                mask |= kDirectionBits[d];
            }
        }
        // Directions pressed in the same step share one event: up and right make mask 3 and the
        // value 4500.
        if (mask) AppendEvent(MakeEvent(r, EVENT_CONTROLLER_POV, DirectionValue(mask)));
    } else {
        uint32_t mask = 0;
        for (int d = 0; d < 4; d++) {
            if (newest.release & m_Buttons[d]) {
                held[d] = 0;
                mask |= kDirectionBits[d];
            }
        }
        if (mask) AppendEvent(MakeEvent(r, EVENT_CONTROLLER_POV, -1));
    }

    // The mark makes each change count once: a button that stays down sends no second press, and a
    // release bit without a mark sends nothing. Table entry 4 (A) is reported as button 0 and
    // entry 12 (C) as button 8.
    for (int i = FIRST_BUTTON; i < BUTTON_COUNT; i++) {
        if (!held[i] && (newest.hold & m_Buttons[i])) {
            held[i] = 1;
            AppendEvent(MakeEvent(r, EVENT_CONTROLLER_BUTTON_DOWN, i - FIRST_BUTTON));
        } else if (held[i] && (newest.release & m_Buttons[i])) {
            held[i] = 0;
            AppendEvent(MakeEvent(r, EVENT_CONTROLLER_BUTTON_UP, i - FIRST_BUTTON));
        }
    }

    // Maps -1..1 to the viewport's width: at 640 wide, -1 gives 0, 0 gives 320 and 0.5 gives 480.
    // Readings outside that range give positions outside the viewport.
    float x = w2 * newest.pos.x + w2;
    float y = h2 * newest.pos.y + h2;
    float roll = std::atan2(newest.horizon.y, newest.horizon.x);
    int32_t pointer = r + POINTER_ID_OFFSET;
    // Truncation toward zero of a value far outside the screen would
    // overflow: such values are clamped to the 32-bit range first.
    auto truncate = [](float v) -> int32_t {
        // Only NaN differs from itself; it has no integer value, so it becomes 0.
        if (!(v == v)) return 0;
        // 2147483520 is the largest float below 2 to the 31st, so values past it cannot be
        // converted.
        if (v >= 2147483520.0f) return INT32_MAX;
        if (v <= -2147483648.0f) return INT32_MIN;
        return static_cast<int32_t>(v);
    };
    // The comparison uses the untruncated floats, so a move from 480.2 to 480.7 sends an event
    // whose value is 480 again.
    if (x != m_Position[r].x) AppendEvent(MakeEvent(pointer, EVENT_MOUSE_X, truncate(x)));
    if (y != m_Position[r].y) AppendEvent(MakeEvent(pointer, EVENT_MOUSE_Y, truncate(y)));
    if (roll != m_Rotation[r].z) AppendEvent(MakeEvent(pointer, EVENT_MOUSE_ROTATION, truncate(roll)));
    m_Position[r] = FVector3(x, y, 0.0f);
    m_Rotation[r] = FVector3(0.0f, 0.0f, roll);

    FMatrix4 turn;
    FtMatrixRotationZ(&turn, roll);
    FVector3 acc(newest.acc.x, newest.acc.y, newest.acc.z);
    // Stores the acceleration turned by the roll; GetControllerAxis returns it when raw is 0.
    FtVec3TransformCoord(&m_Acceleration[r], &acc, &turn);
}

// Decides per remote whether its motor runs: one active effect is enough. Elapsed is tested before
// dt is added, so an effect of 0.5 seconds at steps of 0.2 is seen at 0, 0.2 and 0.4 and dropped
// at 0.6.
void FInputDeviceWii::TickRumble(float dt) {
    bool on[REMOTE_COUNT] = {false, false, false, false};
    for (FTList<Rumble>::Iterator it = m_Rumbles.Last(); it.IsValid();) {
        // The next position is taken before the entry may be removed, since a removed entry can no
        // longer be stepped from.
        FTList<Rumble>::Iterator previous = it;
        --previous;
        Rumble& rumble = *it;
        FRumbleInputEffect* effect = static_cast<FRumbleInputEffect*>(rumble.Effect);
        if (effect->IsLooping()) {
            // A looping effect restarts at 0 and stays in the list until it is stopped.
            if (rumble.Elapsed >= effect->m_Duration) rumble.Elapsed = 0.0f;
            on[rumble.DeviceID] = true;
        } else if (rumble.Elapsed < effect->m_Duration) {
            on[rumble.DeviceID] = true;
        } else {
            // The pointer is copied out because the rumble reference is dead once its entry is
            // removed.
            FInputEffect* done = rumble.Effect;
            m_Rumbles.Remove(it);
            done->Release();
        }
        it = previous;
    }
    if (WPADIsMotorEnabled() && !m_SystemMenu) {
        for (int32_t r = 0; r < REMOTE_COUNT; r++) {
            WPADControlMotor(r, on[r] ? WPAD_MOTOR_RUMBLE : WPAD_MOTOR_STOP);
        }
    }
    for (FTList<Rumble>::Iterator it = m_Rumbles.Begin(); it.IsValid(); ++it) it->Elapsed += dt;
}

// Each connected remote counts twice, as a controller and as a pointer.
int FInputDeviceWii::GetDeviceCount() const {
    int count = 0;
    for (int r = 0; r < REMOTE_COUNT; r++) {
        if (m_Connected[r]) count += 2;
    }
    return count;
}

// Walks the connected remotes, two indexes each: with remotes 0 and 2 connected, indexes 0 to 3
// give 0, 4, 2 and 6. An index out of range also gives 0, so callers must stay below
// GetDeviceCount.
int FInputDeviceWii::GetDeviceID(int index) const {
    for (int r = 0; r < REMOTE_COUNT; r++) {
        if (!m_Connected[r]) continue;
        if (index == 0) return r;
        if (index == 1) return r + POINTER_ID_OFFSET;
        index -= 2;
    }
    return 0;
}

// Judges by the id alone, whether or not the remote is connected.
int FInputDeviceWii::GetDeviceType(int id) const {
    if (IsController(id)) return TYPE_CONTROLLER;
    if (IsPointer(id)) return TYPE_POINTER;
    if (id == DEVICE_SYSKEYBOARD) return TYPE_KEYBOARD;
    return TYPE_NONE;
}

const wchar_t* FInputDeviceWii::GetDeviceName(int id) const {
    if (IsController(id)) return kControllerNames[id];
    if (IsPointer(id)) return kMouseNames[id - POINTER_ID_OFFSET];
    if (id == DEVICE_SYSKEYBOARD) return L"Syskeyboard";
    return nullptr;
}

// The numbers are the event types: 3 to 11 for the mouse, 12 to 15 for the controller, 1 and 2 for
// keys.
bool FInputDeviceWii::IsValidEventDevice(int id, uint32_t type) const {
    if (IsPointer(id)) return type >= 3 && type <= 11;
    if (IsController(id)) return type >= 12 && type <= 15;
    if (id == DEVICE_SYSKEYBOARD) return type == 1 || type == 2;
    return false;
}

bool FInputDeviceWii::HasInputDeviceID(int id) const {
    if (id < 0 || id > 7) return false;
    // Both ids of a remote share one entry: 1 and 5 each lead to remote 1.
    return m_Connected[id % REMOTE_COUNT] != 0;
}

bool FInputDeviceWii::IsMouseButtonPressed(int id, uint32_t button) {
    if (!IsPointer(id) || button != 0) return false;
    // The pointer's only button is the A button of the same remote.
    return m_Held[id - POINTER_ID_OFFSET][FIRST_BUTTON] != 0;
}

FVector2 FInputDeviceWii::GetMousePosition(int id) {
    if (!IsPointer(id)) return FVector2(0.0f, 0.0f);
    const FVector3& position = m_Position[id - POINTER_ID_OFFSET];
    return FVector2(position.x, position.y);
}

FVector3 FInputDeviceWii::GetMouseRotation(int id) {
    if (!IsPointer(id)) return FVector3(0.0f, 0.0f, 0.0f);
    return m_Rotation[id - POINTER_ID_OFFSET];
}

// Buttons past C have no table entry: they read as not pressed.
bool FInputDeviceWii::IsControllerButtonPressed(int id, uint32_t button) {
    // The last valid button is 13 - 4 - 1 = 8, table entry 12.
    if (!IsController(id) || button > BUTTON_COUNT - FIRST_BUTTON - 1) return false;
    return m_Held[id][button + FIRST_BUTTON] != 0;
}

// The remote's own acceleration needs no extension; the stick and the second acceleration need the
// freestyle one and read 0 without it. Y is negated in both the raw and the turned form.
float FInputDeviceWii::GetControllerAxis(int id, AXIS axis, int raw) {
    if (!IsController(id)) return 0.0f;
    uint32_t kind = 0;
    if (WPADProbe(id, &kind) == WPAD_ERR_NO_CONTROLLER) return 0.0f;
    if (kind != WPAD_DEV_CORE && kind != WPAD_DEV_FREESTYLE) return 0.0f;
    const KPADStatus& newest = m_Samples[id][0];
    switch (axis) {
        case AXIS_ACCEL_X: return raw ? newest.acc.x : m_Acceleration[id].x;
        case AXIS_ACCEL_Y: return raw ? -newest.acc.y : -m_Acceleration[id].y;
        case AXIS_ACCEL_Z: return raw ? newest.acc.z : m_Acceleration[id].z;
        default: break;
    }
    if (kind != WPAD_DEV_FREESTYLE) return 0.0f;
    switch (axis) {
        case AXIS_STICK_X: return newest.fs.stick.x;
        case AXIS_STICK_Y: return newest.fs.stick.y;
        case AXIS_EXT_ACCEL_X: return newest.fs.acc.x;
        case AXIS_EXT_ACCEL_Y: return newest.fs.acc.y;
        case AXIS_EXT_ACCEL_Z: return newest.fs.acc.z;
        default: return 0.0f;
    }
}

int FInputDeviceWii::GetControllerPOV(int id, int pov) {
    if (!IsController(id) || pov != 0) return -1;
    uint32_t mask = 0;
    for (int d = 0; d < 4; d++) {
        if (m_Samples[id][0].hold & m_Buttons[d]) {
            m_Held[id][d] = 1;
            mask |= kDirectionBits[d];
        }
    }
    return DirectionValue(mask);
}

const void* FInputDeviceWii::GetDeviceStatus(int id) {
    if (!IsController(id)) return nullptr;
    // Points into the device's own sample array: the next Tick overwrites what it shows.
    return &m_Samples[id][0];
}

// The four motors are the four remotes: an effect for any other id is refused.
bool FInputDeviceWii::StartEffect(int id, FInputEffect* effect) {
    if (!effect || !effect->IsKindOf(FRumbleInputEffect::StaticGetClass()) || !IsController(id)) return false;
    // The list keeps a plain pointer, so this reference is what keeps the effect alive. Starting
    // the same effect twice makes two entries with a reference each.
    effect->AddRef();
    m_Rumbles.Insert(Rumble{effect, id, 0.0f}, m_Rumbles.End(), 1);
    return true;
}

// Removes one entry, the latest started match. The motor itself changes at the next Tick, when the
// remaining effects are weighed.
bool FInputDeviceWii::StopEffect(int id, FInputEffect* effect) {
    for (FTList<Rumble>::Iterator it = m_Rumbles.Last(); it.IsValid(); --it) {
        if (it->DeviceID == id && it->Effect == effect) {
            m_Rumbles.Remove(it);
            effect->Release();
            return true;
        }
    }
    return false;
}

// A finished effect still counts as started until the Tick that removes it.
bool FInputDeviceWii::IsEffectStarted(int id, FInputEffect* effect) {
    for (FTList<Rumble>::Iterator it = m_Rumbles.Begin(); it.IsValid(); ++it) {
        if (it->DeviceID == id && it->Effect == effect) return true;
    }
    return false;
}

void FInputDeviceWii::StopAllEffects() {
    // References are given back before the list is emptied, as the entries hold the only pointers
    // to them here.
    for (FTList<Rumble>::Iterator it = m_Rumbles.Begin(); it.IsValid(); ++it) it->Effect->Release();
    m_Rumbles.Empty(1);
    // The motors are stopped at once, without waiting for a Tick, which Exit relies on.
    if (WPADIsMotorEnabled()) {
        for (int32_t r = 0; r < REMOTE_COUNT; r++) WPADControlMotor(r, WPAD_MOTOR_STOP);
    }
}
