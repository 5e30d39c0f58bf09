// The scene of the signal sinks' suites: the signal scene (a source double
// that plays a program, wires laid as a player lays them) with the built
// disc's storages of the level end, the score part, the clock and the
// counter, and the level reader's own classes for them. The game's current
// mode is a plain mode that notes every "LevelEnd" raised on it (the
// number of the step it came in, counted from 0 at Start, the sender and
// the record's two words). FLevelEndListener's class is implemented in the
// level end's suite.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/levels/zbwiilevelbin.h"
#include "support/game/signaldouble.h"

struct LevelEndSeen {
    int step;
    FObject* sender;
    int32_t result;
    uint32_t mask;
};

class FLevelEndListener : public FObject {
    FDECLARE_CLASS(FLevelEndListener, FObject)

public:
    FLevelEndListener() {}
    void OnLevelEnd(FObject* sender, void* arguments) {
        const auto* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        seen.push_back({scene ? scene->StepNumber() : -1, sender, args ? args->Result : -1,
                        args ? uint32_t(args->PlayerMask) : 0u});
    }
    const PartScene* scene = nullptr;
    std::vector<LevelEndSeen> seen;
    static void StaticInitClass() {}
};

class SinkScene : public SignalScene {
public:
    SinkScene() {
        for (const char* path : {"Parts/logiclevelend.ovs", "Parts/logicincdec.ovs", "Parts/clock.ovs",
                                 "Parts/counter.ovs"}) {
            UseDiscStorage(path);
        }
        // The level reader makes the real level end, not the probe.
        ZBWiiLevelBIN::StaticBindClass("ZBWiiLogicLevelEnd", nullptr);
        listener = static_cast<FLevelEndListener*>(FObject::StaticConstructObject(
            FLevelEndListener::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        listener->scene = this;
        endMode = static_cast<ZBWiiMode*>(
            FObject::StaticConstructObject(ZBWiiMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        endMode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, listener,
                                 static_cast<FObject::HANDLER>(&FLevelEndListener::OnLevelEnd));
        game->InstallCurrentMode(endMode);
    }
    ~SinkScene() {
        if (IsRunning()) Stop();
        game->InstallCurrentMode(nullptr);
        endMode->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, listener,
                                    static_cast<FObject::HANDLER>(&FLevelEndListener::OnLevelEnd));
        endMode->Release();
        listener->Release();
        FLevelEndListener::StaticUnregisterClass();
    }
    const std::vector<LevelEndSeen>& Ends() const { return listener->seen; }

    FLevelEndListener* listener = nullptr;
    ZBWiiMode* endMode = nullptr;
};

// A program of a source: low for the steps before from, then the pattern
// (high, mask) for count steps, then low to the end.
inline std::vector<SignalSeen> Pulse(int length, int from, int count, uint32_t mask) {
    std::vector<SignalSeen> program(size_t(length), SignalSeen{false, 0});
    for (int i = from; i < from + count && i < length; i++) program[size_t(i)] = SignalSeen{true, mask};
    return program;
}
