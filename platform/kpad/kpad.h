// Host stand-in for the console's remote sample library. On the console the
// library gathers a remote's samples by itself between reads; here the host
// hands them over per step: the input device's tick first calls
// KPADHostBeginStep, which runs the host's step hook (a test's remote feed,
// the program's input script), and the hook queues that step's samples with
// KPADHostQueueSample. KPADRead then gives them newest first, once.
// Smoothing parameters are recorded with the step they were set in.
#pragma once

#include <cstdint>
#include <vector>

struct KPADVec2D {
    float x;
    float y;
};

struct KPADVec3D {
    float x;
    float y;
    float z;
};

// What the stick extension adds to a sample.
struct KPADFreestyleStatus {
    KPADVec2D stick;
    KPADVec3D acc;
};

// One sample of a remote.
struct KPADStatus {
    uint32_t hold;     // buttons held
    uint32_t trig;     // buttons pressed since the previous sample
    uint32_t release;  // buttons released since the previous sample
    KPADVec3D acc;     // acceleration of the remote in g
    KPADVec2D pos;     // pointer position, -1 to 1 on each axis
    KPADVec2D horizon; // the remote's horizon as a unit vector; (1, 0) when level
    float dist;        // distance to the sensor bar
    uint32_t dev_type; // device kind (the remote library's kinds)
    int32_t wpad_err;  // the remote library's result for the sample
    KPADFreestyleStatus fs;
};

// Button masks of the hold, trig and release words.
enum : uint32_t {
    KPAD_BUTTON_LEFT = 0x0001,
    KPAD_BUTTON_RIGHT = 0x0002,
    KPAD_BUTTON_DOWN = 0x0004,
    KPAD_BUTTON_UP = 0x0008,
    KPAD_BUTTON_PLUS = 0x0010,
    KPAD_BUTTON_2 = 0x0100,
    KPAD_BUTTON_1 = 0x0200,
    KPAD_BUTTON_B = 0x0400,
    KPAD_BUTTON_A = 0x0800,
    KPAD_BUTTON_MINUS = 0x1000,
    KPAD_BUTTON_Z = 0x2000,
    KPAD_BUTTON_C = 0x4000,
    KPAD_BUTTON_HOME = 0x8000,
};

enum : int32_t { KPAD_MAX_SAMPLES = 16 };

typedef void (*KPADConnectCallback)(int32_t chan, int32_t reason);

void KPADInit();
void KPADShutdown();
// Copies at most length samples of the step into buffer, newest first, and
// returns their number; 0 for a channel outside the four, a null buffer or
// when the step's samples were already read.
int32_t KPADRead(int32_t chan, KPADStatus* buffer, uint32_t length);
void KPADSetConnectCallback(int32_t chan, KPADConnectCallback callback);
void KPADEnableDPD(int32_t chan);
void KPADEnableAimingMode(int32_t chan);
void KPADSetPosParam(int32_t chan, float playRadius, float sensitivity);
void KPADSetHoriParam(int32_t chan, float playRadius, float sensitivity);
void KPADSetDistParam(int32_t chan, float playRadius, float sensitivity);
// How the pointer position follows the remote: 0 loose (the library's play
// radius smooths it), 1 tight (it follows every movement). A channel outside
// the four is ignored.
void KPADSetPosPlayMode(int32_t chan, uint32_t mode);

// Host side. The step hook runs at the start of each step with the step's
// number (0 first) and queues the step's samples; samples queued earlier
// and not read are dropped when a step begins.
typedef void (*KPADHostStepHook)(int64_t step, void* user);
void KPADHostSetStepHook(KPADHostStepHook hook, void* user);
// Begins the next step and returns its number.
int64_t KPADHostBeginStep();
int64_t KPADHostGetStep();
// Queues one sample of the current step; the last queued is the newest.
// A 17th sample of a channel in one step is refused (returns 0).
int KPADHostQueueSample(int32_t chan, const KPADStatus& sample);
// Tells the channel's connect callback that a remote connected (or left).
void KPADHostNotifyConnect(int32_t chan, int32_t reason);

// Recorded calls and states.
enum KPADParamKind : int32_t { KPAD_PARAM_POS = 0, KPAD_PARAM_HORI = 1, KPAD_PARAM_DIST = 2 };
struct KPADParamCall {
    int64_t Step;
    int32_t Chan;
    KPADParamKind Kind;
    float PlayRadius;
    float Sensitivity;
};
std::vector<KPADParamCall> KPADHostGetParamCalls();
int KPADHostIsInitialized();
int KPADHostIsDPDEnabled(int32_t chan);
int KPADHostIsAimingEnabled(int32_t chan);
KPADConnectCallback KPADHostGetConnectCallback(int32_t chan);
// The channel's last pointer play mode; -1 before any was set (and for a
// channel outside the four).
int64_t KPADHostGetPosPlayMode(int32_t chan);
// Everything back to the start: no hook, step -1, nothing queued or recorded.
void KPADHostReset();
