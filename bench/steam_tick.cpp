// The steam system's step on one network of 100 pipes with two boilers and
// four steam machines (a boiler, a line of 100 pipes of which four are
// T-pieces each carrying a machine, a boiler), against the same arithmetic
// over flat arrays: the same sums of pressures read through pointers, the
// same open-end count, the same exchange and the same writes. The steam
// classes are stand-ins registered under the boiler's, the straight pipe's,
// the T-piece's and the machine's class names, so the system types them as
// it types the real parts. Rounds alternate between the two; the best round
// of each (in the thread's processor time) counts. Goal: at most 2 times
// the flat arrays.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiisteam.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisteamvalue.h"
#include "benchclasses.h"
#include "benchengine.h"
#include "threadtime.h"

// A steam part with its pipe slots and steam value built as a concrete part builds them.
class BenchSteam : public ZBWiiSteamPipeBase {
    FDECLARE_CLASS(BenchSteam, ZBWiiSteamPipeBase)

public:
    BenchSteam() {}
    void Build(int ends, float volume) {
        EventJobDone(nullptr, nullptr);
        for (int k = 0; k < ends; k++) AddPipeSlot(-1, -1);
        GetSteamValue()->SetVolume(volume);
    }
    static void StaticInitClass() {}
};

FIMPLEMENT_CLASS(BenchSteam, ZBWiiSteamPipeBase)

namespace {

const int kPipes = 100;
const int kSteps = 2000;
const int kRounds = 9;

void Join(BenchSteam* one, int a, BenchSteam* other, int b) {
    const int sa = one->GetPipeSlot(a), sb = other->GetPipeSlot(b);
    one->ConnectSlot(sa, other, -1, ZBWiiPart::SLOT_CONNECTED);
    one->SetConnectSlotPartSlot(sa, sb);
    other->ConnectSlot(sb, one, -1, ZBWiiPart::SLOT_CONNECTED);
    other->SetConnectSlotPartSlot(sb, sa);
}

// The same step over flat arrays of value pointers.
struct Plain {
    std::vector<ZBWiiSteamValue*> producers, consumers, pipes;
    std::vector<const ZBWiiSteamValue*> openValves;  // null for an open end of any other part
    float pipeVolume = 0.0f, consumerVolume = 0.0f;

    void From(const ZBWiiSteam* system) {
        const ZBWiiSteam::PipeSystem& s = system->GetPipeSystem(0);
        for (int i = 0; i < s.Producers.GetCount(); i++) producers.push_back(system->GetAssembly(s.Producers[i]).Value);
        for (int i = 0; i < s.Consumers.GetCount(); i++) consumers.push_back(system->GetAssembly(s.Consumers[i]).Value);
        for (int i = 0; i < s.Pipes.GetCount(); i++) pipes.push_back(system->GetAssembly(s.Pipes[i]).Value);
        for (int i = 0; i < s.OpenEnds.GetCount(); i++) {
            const ZBWiiSteam::PipeAssembly& a = system->GetAssembly(s.OpenEnds[i]);
            openValves.push_back(a.Type == ZBWiiSteam::TYPE_VALVE ? a.Value : nullptr);
        }
        pipeVolume = s.PipeVolume;
        consumerVolume = s.ConsumerVolume;
    }

    void Tick() {
        float p = 0.0f, s = 0.0f, c = 0.0f;
        for (const ZBWiiSteamValue* v : producers) p += v->Pressure;
        for (const ZBWiiSteamValue* v : pipes) s += v->Pressure;
        for (const ZBWiiSteamValue* v : consumers) c += v->Pressure;
        int open = 0;
        for (const ZBWiiSteamValue* v : openValves) open += !v || v->Diameter > 0.0f ? 1 : 0;
        if (!std::isfinite(p) || !std::isfinite(s) || !std::isfinite(c)) return;
        const float np = float(producers.size()), nc = float(consumers.size()), ns = float(pipes.size());
        if (pipeVolume > 0.0f) s = s + (p - s) * 0.5f * np / pipeVolume;
        if (open > 0 && pipeVolume > 0.0f) s = s - s * 0.5f * float(open) / pipeVolume;
        if (consumerVolume > 0.0f && pipeVolume > 0.0f) {
            const float j = (s - c) * 0.5f * nc;
            s = s - j / pipeVolume;
            c = c + j / consumerVolume;
        }
        if (c > 0.0f && nc > 0.0f) c = c / nc;
        if (s > 0.0f && ns > 0.0f) s = s / ns;
        if (!std::isfinite(s) || !std::isfinite(c)) return;
        for (ZBWiiSteamValue* v : pipes) v->Pressure = s;
        for (ZBWiiSteamValue* v : consumers) v->Pressure = c;
    }
};

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    BenchSteam::StaticGetClass();
    FClass* boilerClass = BenchStandIn<BenchSteam>("ZBWiiSteamBoiler");
    FClass* straightClass = BenchStandIn<BenchSteam>("ZBWiiSteamPipeStraight");
    FClass* teeClass = BenchStandIn<BenchSteam>("ZBWiiSteamPipeTPiece");
    FClass* machineClass = BenchStandIn<BenchSteam>("ZBWiiSteamMachine");
    ZBWiiClassLookup::Clear();
    double systemBest = 1e9, plainBest = 1e9;
    float checksum = 0.0f;
    {
        FLevel* level = new (nullptr, FName("Bench"), FName::NONE, 0) FLevel();
        std::vector<BenchSteam*> parts;
        auto spawn = [&](FClass* partClass, int ends, float volume) {
            BenchSteam* part = static_cast<BenchSteam*>(level->SpawnEntity(partClass, FName::NONE, nullptr,
                                                                           FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
            part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
            part->Build(ends, volume);
            parts.push_back(part);
            return part;
        };
        BenchSteam* first = spawn(boilerClass, 1, 2.0f);
        first->GetSteamValue()->Pressure = 10.0f;
        BenchSteam* previous = first;
        int previousEnd = 0;
        for (int i = 0; i < kPipes; i++) {
            const bool tee = i % 25 == 12;
            BenchSteam* pipe = spawn(tee ? teeClass : straightClass, tee ? 3 : 2, 1.0f + float(i % 3));
            Join(previous, previousEnd, pipe, 0);
            if (tee) Join(pipe, 2, spawn(machineClass, 1, 3.0f), 0);
            previous = pipe;
            previousEnd = 1;
        }
        BenchSteam* last = spawn(boilerClass, 1, 2.0f);
        last->GetSteamValue()->Pressure = 8.0f;
        Join(previous, previousEnd, last, 0);
        ZBWiiSteam* system = static_cast<ZBWiiSteam*>(
            FObject::StaticConstructObject(ZBWiiSteam::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        system->Start(level);
        const ZBWiiSteam::PipeSystem& network = system->GetPipeSystem(0);
        std::printf("assemblies %d, pipe systems %d: %d boilers, %d pipes, %d machines\n", system->GetAssemblyCount(),
                    system->GetPipeSystemCount(), network.Producers.GetCount(), network.Pipes.GetCount(),
                    network.Consumers.GetCount());
        Plain plain;
        plain.From(system);
        ZBWiiSteamValue* probe = parts[size_t(kPipes / 2)]->GetSteamValue();
        for (int round = 0; round < kRounds; round++) {
            const double s = Seconds([&] {
                for (int i = 0; i < kSteps; i++) system->Tick(1.0f / 60.0f, uint32_t(i));
            });
            checksum += probe->Pressure;
            const double p = Seconds([&] {
                for (int i = 0; i < kSteps; i++) plain.Tick();
            });
            checksum += probe->Pressure;
            if (s < systemBest) systemBest = s;
            if (p < plainBest) plainBest = p;
        }
        system->Stop(level);
        system->Release();
        for (BenchSteam* part : parts) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        level->Empty();
        level->Release();
    }
    ZBWiiClassLookup::Clear();
    for (FClass* made : {boilerClass, straightClass, teeClass, machineClass}) BenchDropStandIn(made);
    BenchSteam::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FtExit();
    std::printf("(checksum %g)\n", double(checksum));
    std::printf("system step: %.3f us\n", systemBest / kSteps * 1e6);
    std::printf("plain step:  %.3f us\n", plainBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 2)\n", systemBest / plainBest);
    return 0;
}
