// The tube air system's step on a network of 200 tubes in one chain with two
// powered blowers (a blower, 99 straight tubes, a blower, 99 straight
// tubes), every tube value recomputed each step, against a plain walk over
// the same assemblies in a flat array: the same links, the same blower
// levels read through a pointer, the same sums and writes. The tube classes
// are stand-ins registered under the blower's and the straight tube's class
// names, so the system types them as it types the real parts. Rounds
// alternate between the two; the best round of each (in the thread's
// processor time) counts. Goal: at most 2 times the plain walk.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiitube.h"
#include "game/systems/zbwiitubebase.h"
#include "game/systems/zbwiitubevalue.h"
#include "benchclasses.h"
#include "benchengine.h"
#include "threadtime.h"

// A tube part with its ends and its air side built as a concrete tube builds them.
class BenchTube : public ZBWiiTubeBase {
    FDECLARE_CLASS(BenchTube, ZBWiiTubeBase)

public:
    BenchTube() {}
    // Must run before Join and the system's start, since both sides of the bench read the end
    // slots through GetTubeSlot1 and GetTubeSlot2.
    void Build() {
        EventJobDone(nullptr, nullptr);
        SetTubeSlot1(-1);
        SetTubeSlot2(-1);
    }
    static void StaticInitClass() {}
};

FIMPLEMENT_CLASS(BenchTube, ZBWiiTubeBase)

namespace {

const int kTubes = 200;
const int kSteps = 500;
const int kRounds = 9;

// Joins end 2 of one to end 1 of next and records the link on both parts, because a walk may cross
// it in either direction. Calling it on consecutive tubes leaves end 1 of the first and end 2 of
// the last open.
void Join(ZBWiiTubeBase* one, ZBWiiTubeBase* next) {
    one->ConnectSlot(one->GetTubeSlot2(), next, -1, ZBWiiPart::SLOT_CONNECTED);
    one->SetConnectSlotPartSlot(one->GetTubeSlot2(), next->GetTubeSlot1());
    next->ConnectSlot(next->GetTubeSlot1(), one, -1, ZBWiiPart::SLOT_CONNECTED);
    next->SetConnectSlotPartSlot(next->GetTubeSlot1(), one->GetTubeSlot2());
}

// The same work over a flat array.
struct Plain {
    struct Flat {
        int n1, n2;  // neighbour indices, -1 none
        int slot1, slot2;
        const float* power;  // the blower's level, null for a tube
        ZBWiiTubeValue* value;
        // Signed sums for the two ends, rebuilt in each Tick: a negative side marks an outflow
        // end, a positive one an inflow end.
        float side1, side2;
    };
    std::vector<Flat> a;

    // Call after the system's start, which sets up the assemblies read here. The value and power
    // pointers are borrowed from the parts, so Tick may run only while the tubes live.
    void From(const ZBWiiTube* system) {
        const int count = system->GetAssemblyCount();
        const ZBWiiTube::TubeAssembly* first = count ? &system->GetAssembly(0) : nullptr;
        for (int i = 0; i < count; i++) {
            const ZBWiiTube::TubeAssembly& s = system->GetAssembly(i);
            Flat f;
            // Pointer subtraction gives the neighbour's index, which relies on the assemblies
            // lying in one contiguous array.
            f.n1 = s.Neighbour1 ? int(s.Neighbour1 - first) : -1;
            f.n2 = s.Neighbour2 ? int(s.Neighbour2 - first) : -1;
            f.slot1 = s.Part->GetTubeSlot1();
            f.slot2 = s.Part->GetTubeSlot2();
            f.power = nullptr;
            if (s.Type == ZBWiiTube::TYPE_BLOWER) {
                ZBWiiSystemValue* v = s.Part->GetSystemValue(FName("ElectricitySystem"));
                // The address is kept, not the number, so Tick pays for a read through memory as
                // the system's step does.
                f.power = &static_cast<ZBWiiElectricityValue::Data*>(v->GetReceiverShape(0)->GetShapeData())->Level;
            }
            f.value = s.Part->GetTubeValue();
            f.side1 = f.side2 = 0.0f;
            a.push_back(f);
        }
    }

    // Sums the blowers from start onwards, moving away from the neighbour from; slot is the end by
    // which the current tube is entered. A blower entered by its end 1 counts +1, by its end 2 -1,
    // whatever its level above the threshold.
    float Walk(int start, int from, int slot) const {
        float force = 0.0f;
        int current = start;
        // The bound ends the walk even in a ring that never leads back to start.
        for (int steps = 0; steps <= int(a.size()); steps++) {
            const Flat& c = a[size_t(current)];
            // At an open end from is -1 and matches the missing neighbour, so the walk still
            // leaves by the other end.
            int next = c.n1 == from ? c.n2 : c.n1;
            if (c.power && *c.power > 0.001f) force += slot == c.slot1 ? 1.0f : -1.0f;
            if (next < 0 || next == start) break;
            const Flat& n = a[size_t(next)];
            slot = n.n1 == current ? n.slot1 : n.slot2;
            from = current;
            current = next;
        }
        return force;
    }

    // Each tube walks both ways and counts itself in both, so a chain of 200 costs 201 visits a
    // tube, 40,200 a step. With blowers at 0 and 100, tube 50 gets side2 = 1 from blower 100 and
    // side1 = -1 from blower 0, a Flow of 2.
    void Tick() {
        for (Flat& f : a) f.side1 = f.side2 = 0.0f;
        for (size_t i = 0; i < a.size(); i++) {
            Flat& q = a[i];
            ZBWiiTubeValue* v = q.value;
            v->Clear(0.0f);
            q.side2 += Walk(int(i), q.n1, q.slot1);
            q.side1 += Walk(int(i), q.n2, q.slot2);
            // A side whose walk sums to zero takes the opposite of the other. Tube 150 has no
            // blower beyond end 2 but two behind it: side1 = -2, so side2 becomes 2 and Flow 4.
            if (q.side1 == 0.0f && q.side2 != 0.0f) q.side1 = -q.side2;
            if (q.side2 == 0.0f && q.side1 != 0.0f) q.side2 = -q.side1;
            if (std::fabs(q.side1) + std::fabs(q.side2) > 0.0f) {
                if (q.side1 < 0.0f) v->OutflowEnd = q.slot1, v->OpenOutflowEnd = q.n1 < 0 ? q.slot1 : -1;
                if (q.side1 > 0.0f) v->InflowEnd = q.slot1, v->OpenInflowEnd = q.n1 < 0 ? q.slot1 : -1;
                // End 2 is written after end 1 and wins when both sides have the same sign; the
                // open end found for end 1 is kept unless end 2 is open too.
                if (q.side2 < 0.0f) v->OutflowEnd = q.slot2, v->OpenOutflowEnd = q.n2 < 0 ? q.slot2 : v->OpenOutflowEnd;
                if (q.side2 > 0.0f) v->InflowEnd = q.slot2, v->OpenInflowEnd = q.n2 < 0 ? q.slot2 : v->OpenInflowEnd;
            }
            v->Flow = q.side2 - q.side1;
        }
    }
};

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    BenchTube::StaticGetClass();
    FClass* blowerClass = BenchStandIn<BenchTube>("ZBWiiBlower");
    FClass* straightClass = BenchStandIn<BenchTube>("ZBWiiTubeStraight");
    ZBWiiClassLookup::Clear();
    double systemBest = 1e9, plainBest = 1e9;
    // Printed at the end so that the timed work has a visible result. By the plain walk's rules
    // tube 1 has a Flow of 2, so 9 rounds of two equal readings give 36.
    float checksum = 0.0f;
    {
        FLevel* level = new (nullptr, FName("Bench"), FName::NONE, 0) FLevel();
        std::vector<BenchTube*> tubes;
        for (int i = 0; i < kTubes; i++) {
            const bool blower = i == 0 || i == kTubes / 2;
            BenchTube* tube = static_cast<BenchTube*>(level->SpawnEntity(blower ? blowerClass : straightClass,
                                                                         FName::NONE, nullptr, FVector3(0, 0, 0),
                                                                         FQuaternion(0, 0, 0, 1), -1));
            tube->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
            tube->Build();
            if (blower) {
                // Each object is released once it has been handed to its holder, so this loop
                // keeps no reference of its own.
                ZBWiiElectricityValue* value = new (tube, FName::NONE, FName::NONE, 0) ZBWiiElectricityValue();
                ZBWiiSystemValue::PointShape* input = new ZBWiiSystemValue::PointShape();
                ZBWiiElectricityValue::Data* data = new ZBWiiElectricityValue::Data();
                data->Level = 100.0f;
                input->SetShapeData(data);
                data->Release();
                value->AddReceiverShape(input);
                input->Release();
                tube->AddSystemValue(FName("ElectricitySystem"), value);
                value->Release();
            }
            // Joined before the push, while back() is still the previous tube.
            if (!tubes.empty()) Join(tubes.back(), tube);
            tubes.push_back(tube);
        }
        ZBWiiTube* system = static_cast<ZBWiiTube*>(
            FObject::StaticConstructObject(ZBWiiTube::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        // Started only when the whole chain is joined and both blowers have their electricity
        // value.
        system->Start(level);
        Plain plain;
        plain.From(system);
        std::printf("assemblies %d, blowers %d\n", system->GetAssemblyCount(), system->GetBlowerCount());
        for (int round = 0; round < kRounds; round++) {
            const double s = Seconds([&] {
                for (int i = 0; i < kSteps; i++) system->Tick(1.0f / 60.0f, uint32_t(i));
            });
            // Read before the plain walk runs, which writes to the same tube values.
            checksum += tubes[1]->GetTubeValue()->Flow;
            const double p = Seconds([&] {
                for (int i = 0; i < kSteps; i++) plain.Tick();
            });
            checksum += tubes[1]->GetTubeValue()->Flow;
            if (s < systemBest) systemBest = s;
            if (p < plainBest) plainBest = p;
        }
        system->Stop(level);
        system->Release();
        for (BenchTube* tube : tubes) {
            // Neighbours point at each other, so every slot is freed while all the tubes still
            // exist, before the level is emptied.
            for (int s = 0; s < tube->GetConnectSlotCount(); s++) tube->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        level->Empty();
        level->Release();
    }
    ZBWiiClassLookup::Clear();
    for (FClass* made : {blowerClass, straightClass}) BenchDropStandIn(made);
    BenchTube::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FtExit();
    std::printf("(checksum %g)\n", double(checksum));
    // The best times are seconds for a round of 500 steps: 0.05 s would print as 100 us a step.
    std::printf("system step: %.3f us\n", systemBest / kSteps * 1e6);
    std::printf("plain step:  %.3f us\n", plainBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 2)\n", systemBest / plainBest);
    return 0;
}
