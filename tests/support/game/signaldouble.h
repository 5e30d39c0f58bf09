// Signal doubles for the signal-part suites. On the logic kit's world: the
// gates' storages built in code (each model with the gate's connector tags,
// its "Body", the if-player's lamps "Player1" to "Player4", the order
// detector's "LightRed", "LightGreen" and "Plug01" to "Plug05", and the
// shaders each class loads by name), a signal source (a logic output the
// test sets for each step) and a signal probe (a logic input that keeps what
// reached it at every step), joined by logic wires. On the part scene
// (SignalScene, below): the built disc's gates, a source and a probe the
// level files hold too, joined through the mode logic as a player joins
// them; the scene's trace holds the flags and mask of every logic connector.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/math/vector2.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "support/game/logicdouble.h"
#include "support/game/partscene.h"

class ZBWiiLogicWire;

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

// ---- signal doubles of the part scene -------------------------------------------------
//
// Parts of their own classes, so a level file holds them too: each loads
// the model of the storage "LogicNot" (its tags "LogicOut" and "LogicIn"),
// completes as the signal parts do and writes the signal parts' record.

// A source: one logic output (a fresh one whenever every output carries a
// wire). Whenever the logic system asks it in step n of a run (counted
// from 0 at Start by its own tick, which a running level makes before the
// systems' step), it writes entry n of its program (the program repeating)
// to every output; without a program it stays low. The system asks it
// once per wired output.
class ZBWiiTestSignalSource : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTestSignalSource, ZBWiiPart)

public:
    ZBWiiTestSignalSource();
    void Destroyed() override;
    void Start() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Loose(int) override {}
    void RotateTo(float) override {}
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void TestLogic() override;
    bool IsLogicPart() const override { return true; }

    void SetProgram(const std::vector<SignalSeen>& program) { m_Program = program; }
    // How often the logic system asked it since the last Start.
    int GetAsked() const { return m_Asked; }

    static void StaticInitClass() {}

private:
    std::vector<SignalSeen> m_Program;
    int m_Asked = 0;
    int m_Tick = 0;
    int m_Current = 0;
    int32_t m_iLogicOutTag = -1;
};

// A probe: one logic input. In every tick of a run it keeps what its input
// holds: a running level ticks its parts before the level info steps the
// systems, so tick n sees what step n - 1 sent (nothing in tick 0).
class ZBWiiTestSignalProbe : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTestSignalProbe, ZBWiiPart)

public:
    ZBWiiTestSignalProbe();
    void Destroyed() override;
    void Start() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Loose(int) override {}
    void RotateTo(float) override {}
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override { return true; }

    // What the input holds now, and what it held in each tick since Start.
    SignalSeen Seen() const;
    const std::vector<SignalSeen>& History() const { return m_History; }

    static void StaticInitClass() {}

private:
    std::vector<SignalSeen> m_History;
};

// The part scene with the gates', the logic wire's and the descriptions'
// storages of the built disc, the two doubles registered and bound to the
// type-table names "ZBWiiLogicTrigger" (source) and "ZBWiiLogicLevelEnd"
// (probe), so the level reader makes them from a level file, and a mode
// logic that joins slots as a player does.
class SignalScene : public PartScene {
public:
    SignalScene();
    ~SignalScene();

    ZBWiiTestSignalSource* Source(uint32_t cellX, uint32_t cellY);
    ZBWiiTestSignalProbe* Probe(uint32_t cellX, uint32_t cellY);
    // A logic wire from the first free logic output of from to logic input
    // number input of to (inputs counted in slot order), each end joined
    // through the mode logic's GenerateConnection on the slots it marked
    // for player 0. Null (with a test failure) when either end is refused.
    ZBWiiLogicWire* Wire(ZBWiiPart* from, ZBWiiPart* to, int input = 0);
    // An info wire from the first free "Info" output of from to the first
    // free "Info" input of to, joined the same way (the ends left as they
    // are shown). Null (with a test failure) when either is missing or refused.
    ZBWiiLogicWire* InfoWire(ZBWiiPart* from, ZBWiiPart* to);
    // The level as the level exporter writes it (a level file, little-endian,
    // or a profile slot's big-endian image) in the levels tool's JSON form;
    // empty (with a test failure) when the export fails.
    std::string LevelJson(bool little = true);
    // Holds every part of the level where it stands (static, as the scene's
    // blocks are): a gate's model has a body that would fall otherwise.
    void FixInPlace();
    // The first source and probe of the level, or null.
    ZBWiiTestSignalSource* FindSource() const;
    ZBWiiTestSignalProbe* FindProbe() const;

    ZBWiiModeLogic mode;

private:
    // A wire spawned in the level whose ends join slot out of from and slot
    // in of to through the mode logic, each end shown first when showEnds.
    ZBWiiLogicWire* JoinWire(const FName& kind, ZBWiiPart* from, int out, ZBWiiPart* to, int in, bool showEnds);
};
