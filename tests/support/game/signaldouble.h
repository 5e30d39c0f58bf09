// Signal doubles for the signal-part suites, on the logic kit's world: the
// gates' storages built in code (each model with the gate's connector tags,
// its "Body", the if-player's lamps "Player1" to "Player4", the order
// detector's "LightRed", "LightGreen" and "Plug01" to "Plug05", and the
// shaders each class loads by name), a signal source (a logic output the
// test sets for each step) and a signal probe (a logic input that keeps what
// reached it at every step), joined by logic wires.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/math/vector2.h"
#include "support/game/logicdouble.h"

class ZBWiiLogicWire;
class ZBWiiPart;

// What a probe saw in one step.
struct SignalSeen {
    bool high;
    uint32_t mask;
    bool operator==(const SignalSeen& other) const { return high == other.high && mask == other.mask; }
};
// "high 0x4" or "low 0x0" in failure messages.
void PrintTo(const SignalSeen& seen, std::ostream* out);

class SignalKit {
public:
    // The storages "LogicNot", "LogicAndOr", "LogicSwitch", "LogicIfPlayer"
    // and "LogicOrder" on the world's disc, loaded.
    SignalKit(PartWorld* world, LogicKit* kit);

    // A part of the gate class at the position, complete (the world's loader
    // works the job at once), visible.
    ZBWiiPart* Spawn(const char* className, const char* name, const FVector2& position);
    // A source: a logic output the test sets.
    ZBWiiTestGate* Source(const char* name, const FVector2& position);
    static void Set(ZBWiiTestGate* source, bool high, uint32_t mask) { source->SetOutputs(high, mask); }
    // A probe: one logic input.
    ZBWiiTestGate* Probe(const char* name, const FVector2& position);
    static SignalSeen Seen(const ZBWiiTestGate* probe);
    // A wire from the first free logic output of from to logic input number
    // input of to (inputs counted in the order the part made them).
    ZBWiiLogicWire* Wire(ZBWiiPart* from, ZBWiiPart* to, int input = 0);
    // The connect slot of the first free logic output, or -1.
    static int FreeLogicOut(ZBWiiPart* part);
    // The flags and mask of every logic connector of every part of the
    // level, in list order: the words a scene adds to its trace.
    static std::vector<uint32_t> LogicWords(FLevel* level);

private:
    PartWorld* m_pWorld;
    LogicKit* m_pKit;
};
