// The game's map of remote movements: shake, pump, punch, crank, tilt, pull,
// stab, screw, saw and swing. It queues no device events: every step it
// polls each player's remote and runs one recogniser per gesture kind (slot
// 1's Type of a mapping) and remote. A recogniser's state belongs to the
// remote and the kind, and is kept while its mapping has no handlers.
#pragma once

#include <cstdint>

#include "engine/input/inputmap.h"
#include "engine/math/vector2.h"

class ZBWiiInputMapWiiMotion : public FInputMap {
    FDECLARE_CLASS(ZBWiiInputMapWiiMotion, FInputMap)

public:
    enum KIND : uint32_t {
        KIND_SHAKE = 0,
        KIND_PUMP = 1,
        KIND_PUNCH = 2,
        KIND_CRANK_CURSOR = 3,
        KIND_ACCELERATION = 4,
        KIND_TILT = 5,
        KIND_PULL_Y = 6,
        KIND_PULL_Z = 7,  // recognised by nothing: never fires
        KIND_STAB = 8,
        KIND_SCREW = 9,
        KIND_SAW = 10,
        KIND_SWING = 11,
        KIND_SMOOTH_SHAKE = 12,
    };
    enum : int32_t { REMOTE_COUNT = 4 };

    ZBWiiInputMapWiiMotion();
    void Serialize(FArchive& archive) override { FInputMap::Serialize(archive); }
    void ProcessInputEvents() override;
    bool AddInputEvent(FInputDevice::Event*) override { return false; }
    void GetEventArgValues(const InputEvent&, int32_t, EventArgs*) override {}

    struct Window {
        float Min, Max;
        int64_t Start;
    };
    struct Thrust {
        float Last[3], Change[3], Velocity[3];
        int32_t Frames;
    };
    struct StabState {
        float Last, Change, Accumulator;
        int64_t Moved;
    };
    struct ScrewState {
        float LastX, LastZ, ChangeX, ChangeZ, PreviousX, FirstDirection, Peak;
        int32_t Reversals;
        int64_t Moved;
    };
    struct SawState {
        float Last, Change, Accumulator, Lowest;
        int32_t LowestFrame;
        float Highest;
        int32_t HighestFrame, Frames, Armed;
        int64_t Moved;
    };
    struct SwingState {
        float Last[3], Change[3], Velocity[3];
        float Direction;
        int32_t Frames, Strokes;
        int64_t Moved;
    };

    // The crank angle of a pointer position, in [0, 2 pi).
    static float CrankAngle(float x, float y);
    // The point a remote's crank is measured around, in the pointer's screen
    // units (the origin until a part sets one): a cranked part sets it to
    // where its wheel is on the screen when a player starts turning it. A
    // remote outside 0 to 3 or a point that is not finite changes nothing.
    void SetCrankCenter(int32_t remote, const FVector2& center);
    // The origin for a remote outside 0 to 3.
    FVector2 GetCrankCenter(int32_t remote) const;

private:
    void Recognise(uint32_t kind, int32_t remote, FInputDevice* device, EventArgs* arguments);
    bool Shake(Window& window, float length, float threshold, FInputDevice* device, int32_t remote);
    void Fire(EventArgs* arguments);

    Window m_Shake[REMOTE_COUNT];
    Window m_SmoothShake[REMOTE_COUNT];
    Window m_Pump[REMOTE_COUNT];
    Thrust m_Punch[REMOTE_COUNT];
    Thrust m_PullY[REMOTE_COUNT];
    StabState m_Stab[REMOTE_COUNT];
    ScrewState m_Screw[REMOTE_COUNT];
    SawState m_Saw[REMOTE_COUNT];
    SwingState m_Swing[REMOTE_COUNT];
    FVector2 m_CrankCenter[REMOTE_COUNT];
};

void _FtRegisterInputMapWiiMotion();
void _FtUnregisterInputMapWiiMotion();
