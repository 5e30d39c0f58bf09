// The particle cluster's own cost against the plainest code doing the same
// work on the same records:
// - a full 10,000-particle cluster's Tick (no operators) against a loop that
//   ages and moves the records: at most 1.5 times as long;
// - spawning 10,000 particles and destroying them again, once by direct
//   calls (first slot each time, so every destroy moves the last record)
//   and once by a destroy operator's pass, against a plain append and
//   swap-remove of the same records: at most 4 times as long;
// - 10,000 particles of one emitter under directional gravity in the
//   emitter's space (the cluster's Tick with its gravity operator) against a
//   loop doing the same arithmetic on the same records: at most 1.5 times
//   as long;
// - two clusters of about 10,000 particles each, the first spawning and
//   handing its particles to the second by age, both tinted by age and
//   flipping through a sub-texture sheet, the second destroying them by
//   age, against a loop doing the same per-particle work on plain arrays: at
//   most 1.5 times as long.
// Each round runs both sides back to back; the ratio is the median of the
// rounds' ratios. Times are the thread's processor time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "benchengine.h"
#include "engine/core/class.h"
#include "engine/particles/particlecluster.h"
#include "engine/math/matrix4.h"
#include "engine/core/property.h"
#include "engine/math/random.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/destroyoperator.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/spawnoperator.h"
#include "engine/particles/textureanimationoperator.h"
#include "engine/particles/tintoperator.h"
#include "threadtime.h"

namespace {

const int kParticles = 10000;
const int kRounds = 15;
const int kTicks = 50;

struct Figures {
    double ClusterBest = 1e30, PlainBest = 1e30;
    double Ratio = 0;
};

template <class A, class B>
Figures Measure(A&& cluster, B&& plain) {
    Figures figures;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; round++) {
        double a = Seconds(cluster), b = Seconds(plain);
        figures.ClusterBest = std::min(figures.ClusterBest, a);
        figures.PlainBest = std::min(figures.PlainBest, b);
        ratios.push_back(a / b);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    figures.Ratio = ratios[kRounds / 2];
    return figures;
}

void Fill(FParticle* particle, int i) {
    particle->Index = i;
    particle->Position = FVector3(0.0f, 0.0f, 0.0f);
    particle->Rotation = FQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    particle->Scale = FVector3(1.0f, 1.0f, 1.0f);
    particle->Color = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    particle->BeamIndex = 0;
    particle->SubTexture = 0;
    particle->Age = 0.0f;
    particle->Velocity = FVector3(0.0f, 0.0f, 0.0f);
    particle->Distance = 0.0f;
    particle->Emitter = nullptr;
}

// Plain records of one cluster: the live ones at the front.
struct PlainCluster {
    std::vector<FParticle> Records;
    int Count = 0;
};

const float kHandOverAge = 10.0f / 60.0f;
const float kEndAge = 20.0f / 60.0f;
const int kSpawnPerTick = 1000;
const float kLifeDt = 1.0f / 60.0f;

// The tint of two keys: white at 0, clear red at kEndAge.
void Tint(FParticle& p) {
    const FColorVec4 a(1.0f, 1.0f, 1.0f, 1.0f), b(1.0f, 0.0f, 0.0f, 0.0f);
    const float keys[2] = {0.0f, kEndAge};
    int lower = -1, upper = -1;
    for (int k = 0; k < 2; k++) {
        if (keys[k] <= p.Age) {
            lower = k;
        } else if (keys[k] > p.Age) {
            upper = k;
            break;
        }
    }
    if (lower >= 0 && upper >= 0) {
        const float t = (p.Age - keys[lower]) / (keys[upper] - keys[lower]);
        p.Color =
            FColorVec4(a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a));
    } else if (lower >= 0 || upper >= 0) {
        p.Color = (lower >= 0 ? lower : upper) == 0 ? a : b;
    }
}

void Flip(FParticle& p) {
    const float f = p.Age * 24.0f;
    int32_t n = static_cast<int32_t>(f);
    if (f < 0.0f) n--;
    p.SubTexture = static_cast<int32_t>(static_cast<uint32_t>(n) % 16u);
}

void Move(FParticle& p, float dt) {
    p.Age += dt;
    FVector3 step = p.Velocity * dt;
    p.Position += step;
    p.Distance += std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
}

// Removes the records whose age passes threshold (one draw per test), handing each to to when given.
void Pass(PlainCluster& from, PlainCluster* to, float threshold) {
    int i = 0;
    while (i < from.Count) {
        const float drawn = threshold + 0.0f * (2.0f * FtFRand() - 1.0f);
        if (!(from.Records[i].Age > drawn)) {
            i++;
            continue;
        }
        if (to && to->Count < int(to->Records.size())) {
            to->Records[to->Count] = from.Records[i];
            to->Records[to->Count].Index = to->Count;
            to->Count++;
        }
        from.Count--;
        if (i != from.Count) {
            std::swap(from.Records[i], from.Records[from.Count]);
            from.Records[i].Index = i;
        }
    }
}

void PlainTick(PlainCluster& young, PlainCluster& old, FParticleEmitter* emitter) {
    for (int i = 0; i < kSpawnPerTick && young.Count < int(young.Records.size()); i++) {
        Fill(&young.Records[young.Count], young.Count);
        young.Records[young.Count].Emitter = emitter;
        young.Count++;
    }
    Pass(young, &old, kHandOverAge);
    for (int i = 0; i < young.Count; i++) Tint(young.Records[i]);
    for (int i = 0; i < young.Count; i++) Flip(young.Records[i]);
    for (int i = 0; i < young.Count; i++) Move(young.Records[i], kLifeDt);
    for (int i = 0; i < old.Count; i++) Tint(old.Records[i]);
    for (int i = 0; i < old.Count; i++) Flip(old.Records[i]);
    Pass(old, nullptr, kEndAge);
    for (int i = 0; i < old.Count; i++) Move(old.Records[i], kLifeDt);
}

// Two clusters in one system: the first spawns 1,000 particles a tick and
// hands them over at 10 ticks of age; both tint by age and flip a 4 x 4
// sheet; the second destroys at 20 ticks. About 10,000 live in each.
Figures MeasureLife() {
    FParticleSystem* system = new (nullptr, FName("Life"), FName::NONE, 0) FParticleSystem();
    FParticleCluster* young = new (system, FName("Young"), FName::NONE, 0) FParticleCluster(12000);
    FParticleCluster* old = new (system, FName("Old"), FName::NONE, 0) FParticleCluster(12000);
    system->AddCluster(young);
    system->AddCluster(old);
    young->Release();
    old->Release();
    FParticleEmitter* emitter = new (system, FName("Source"), FName::NONE, 0) FParticleEmitter();
    system->AddEmitter(emitter);
    emitter->Release();
    young->AttachEmitter(emitter);
    for (FParticleCluster* cluster : {young, old}) {
        FProperty* across = cluster->FindProperty(FName("SubTexturesHorizontal"));
        FProperty* down = cluster->FindProperty(FName("SubTexturesVertical"));
        *static_cast<int32_t*>(across->GetValueAddress(cluster)) = 4;
        *static_cast<int32_t*>(down->GetValueAddress(cluster)) = 4;
    }
    FSpawnOperator* spawn = new (young, FName("Spawn"), FName::NONE, 0) FSpawnOperator();
    spawn->SetCount(float(kSpawnPerTick) / kLifeDt);
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL);
    FAgeTestOperator* test = new (young, FName("Test"), FName::NONE, 0) FAgeTestOperator();
    test->SetAge(kHandOverAge);
    FDestroyOperator* destroy = new (old, FName("Destroy"), FName::NONE, 0) FDestroyOperator();
    destroy->SetValue(kEndAge);
    FParticleOperator* youngOps[4] = {spawn, test, nullptr, nullptr};
    FParticleOperator* oldOps[3] = {nullptr, nullptr, destroy};
    for (int c = 0; c < 2; c++) {
        FParticleCluster* cluster = c == 0 ? young : old;
        FTintOperator* tint = new (cluster, FName("Tint"), FName::NONE, 0) FTintOperator();
        tint->GetColors().PushBack({FColorVec4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f});
        tint->GetColors().PushBack({FColorVec4(1.0f, 0.0f, 0.0f, 0.0f), kEndAge});
        FTextureAnimationOperator* flip = new (cluster, FName("Flip"), FName::NONE, 0) FTextureAnimationOperator();
        if (c == 0) {
            youngOps[2] = tint;
            youngOps[3] = flip;
        } else {
            oldOps[0] = tint;
            oldOps[1] = flip;
        }
    }
    for (FParticleOperator* op : youngOps) {
        young->AddOperator(op);
        op->Release();
    }
    for (FParticleOperator* op : oldOps) {
        old->AddOperator(op);
        op->Release();
    }
    test->SetDestinationCluster(old);
    system->Play();

    PlainCluster plainYoung, plainOld;
    plainYoung.Records.resize(12000);
    plainOld.Records.resize(12000);
    // Both sides reach their steady state before the rounds.
    for (int t = 0; t < 40; t++) {
        system->Tick(kLifeDt, 0);
        PlainTick(plainYoung, plainOld, emitter);
    }
    Figures figures = Measure(
        [&] {
            for (int t = 0; t < kTicks; t++) system->Tick(kLifeDt, 0);
        },
        [&] {
            for (int t = 0; t < kTicks; t++) PlainTick(plainYoung, plainOld, emitter);
        });
    printf("two clusters hold %d and %d particles (plain %d and %d)\n", young->GetParticleCount(0),
           old->GetParticleCount(0), plainYoung.Count, plainOld.Count);
    system->Release();
    return figures;
}

}  // namespace

int main() {
    StartBenchEngine();
    FParticleCluster* cluster = new (nullptr, FName("Bench"), FName::NONE, 0) FParticleCluster(kParticles);
    for (int i = 0; i < kParticles; i++) {
        cluster->SpawnParticle(nullptr, nullptr, 0);
        cluster->GetParticle(i, 0)->Velocity = FVector3(0.01f * float(i % 7), 1.0f, -0.5f);
    }
    std::vector<FParticle> records(kParticles);
    for (int i = 0; i < kParticles; i++) records[i] = *cluster->GetParticle(i, 0);

    const float dt = 1.0f / 60.0f;
    Figures tick = Measure(
        [&] {
            for (int t = 0; t < kTicks; t++) cluster->Tick(dt, 0);
        },
        [&] {
            for (int t = 0; t < kTicks; t++) {
                for (FParticle& p : records) {
                    p.Age += dt;
                    FVector3 step = p.Velocity * dt;
                    p.Position += step;
                    p.Distance += std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
                }
            }
        });

    cluster->SetMaxParticleCount(kParticles + 1);  // empties the buffer
    std::vector<FParticle> plain(kParticles);
    int plainCount = 0;
    Figures churn = Measure(
        [&] {
            for (int i = 0; i < kParticles; i++) cluster->SpawnParticle(nullptr, nullptr, 0);
            while (cluster->GetParticleCount(0) > 0) cluster->DestroyParticle(0, 0);
        },
        [&] {
            for (int i = 0; i < kParticles; i++) Fill(&plain[plainCount++], i);
            while (plainCount > 0) {
                plainCount--;
                if (plainCount != 0) {
                    std::swap(plain[0], plain[plainCount]);
                    plain[0].Index = 0;
                }
            }
        });
    // Directional gravity in the emitter's space: the emitter's rotation,
    // then the operator's, turn down; the pull fades with the height.
    FParticleCluster* falling = new (nullptr, FName("Falling"), FName::NONE, 0) FParticleCluster(kParticles);
    FParticleEmitter* emitter = new (nullptr, FName("Source"), FName::NONE, 0) FParticleEmitter();
    const FQuaternion emitterTurn(0.0f, 0.0f, 0.38268343f, 0.92387953f);  // 45 degrees about z
    emitter->SetRotation(emitterTurn);
    FGravityOperator* gravity = new (falling, FName("Gravity"), FName::NONE, 0) FGravityOperator();
    const FQuaternion gravityTurn(0.25881905f, 0.0f, 0.0f, 0.96592583f);  // 30 degrees about x
    gravity->SetRotation(gravityTurn);
    gravity->SetPosition(FVector3(0.0f, 5.0f, 0.0f));
    gravity->SetStrength(9.81f);
    gravity->SetDecay(0.001f);
    falling->AddOperator(gravity);
    gravity->Release();
    for (int i = 0; i < kParticles; i++) {
        falling->SpawnParticle(emitter, nullptr, 0);
        falling->GetParticle(i, 0)->Position = FVector3(0.01f * float(i % 13), 0.02f * float(i % 17), 0.0f);
    }
    std::vector<FParticle> fallingRecords(kParticles);
    for (int i = 0; i < kParticles; i++) fallingRecords[i] = *falling->GetParticle(i, 0);
    const FVector3 gravityAt = gravity->GetPosition();
    const float strength = gravity->GetStrength(), decay = gravity->GetDecay();
    Figures fall = Measure(
        [&] {
            for (int t = 0; t < kTicks; t++) falling->Tick(dt, 0);
        },
        [&] {
            for (int t = 0; t < kTicks; t++) {
                for (FParticle& p : fallingRecords) {
                    FMatrix4 frame, turn;
                    FtMatrixRotationQuaternion(&frame, &gravityTurn);
                    FtMatrixRotationQuaternion(&turn, &p.Emitter->GetRotation());
                    FtMatrixMultiply(&frame, &turn, &frame);
                    const FVector3 unitDown(0.0f, -1.0f, 0.0f);
                    FVector3 down;
                    FtVec3TransformNormal(&down, &unitDown, &frame);
                    const float h = std::fabs((p.Position - gravityAt) | down);
                    const float s = strength - decay * h * h;
                    p.Velocity += down * (s > 0.0f ? s : 0.0f) * dt;
                    p.Age += dt;
                    FVector3 step = p.Velocity * dt;
                    p.Position += step;
                    p.Distance += std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
                }
            }
        });
    falling->Release();
    emitter->Release();

    // The same churn with the destroy operator ending every particle in one pass.
    FDestroyOperator* ender = new (cluster, FName("Ender"), FName::NONE, 0) FDestroyOperator();
    ender->SetValue(-1.0f);
    cluster->AddOperator(ender);
    ender->Release();
    Figures churnByOperator = Measure(
        [&] {
            for (int i = 0; i < kParticles; i++) cluster->SpawnParticle(nullptr, nullptr, 0);
            ender->Tick(cluster, dt, 0);
        },
        [&] {
            for (int i = 0; i < kParticles; i++) Fill(&plain[plainCount++], i);
            int i = 0;
            while (i < plainCount) {
                const float threshold = -1.0f + 0.0f * (2.0f * FtFRand() - 1.0f);
                if (!(plain[i].Age > threshold)) {
                    i++;
                    continue;
                }
                plainCount--;
                if (i != plainCount) {
                    std::swap(plain[i], plain[plainCount]);
                    plain[i].Index = i;
                }
            }
        });

    Figures life = MeasureLife();

    printf("tick of %d particles x %d: cluster %.3f ms, plain loop %.3f ms (best of %d); median ratio %.2f\n",
           kParticles, kTicks, tick.ClusterBest * 1e3, tick.PlainBest * 1e3, kRounds, tick.Ratio);
    printf("spawn + destroy of %d particles: cluster %.3f ms, append + swap-remove %.3f ms; median ratio %.2f\n",
           kParticles, churn.ClusterBest * 1e3, churn.PlainBest * 1e3, churn.Ratio);
    printf("spawn + destroy operator pass of %d particles: cluster %.3f ms, plain %.3f ms; median ratio %.2f\n",
           kParticles, churnByOperator.ClusterBest * 1e3, churnByOperator.PlainBest * 1e3, churnByOperator.Ratio);
    printf(
        "directional gravity in emitter space, %d particles x %d: cluster %.3f ms, plain loop %.3f ms; median "
        "ratio %.2f\n",
        kParticles, kTicks, fall.ClusterBest * 1e3, fall.PlainBest * 1e3, fall.Ratio);
    cluster->Release();
    FtExit();
    printf(
        "two clusters: spawn, age test, tint, texture animation, destroy (%d ticks): clusters %.3f ms, plain "
        "%.3f ms; median ratio %.2f\n",
        kTicks, life.ClusterBest * 1e3, life.PlainBest * 1e3, life.Ratio);
    bool ok = tick.Ratio <= 1.5 && churn.Ratio <= 4.0 && churnByOperator.Ratio <= 4.0 && fall.Ratio <= 1.5 &&
              life.Ratio <= 1.5;
    if (!ok)
        printf(
            "particles: the clusters cost more than 1.5x (tick, gravity, two clusters) or 4x (spawn + destroy) the "
            "plain loops\n");
    return ok ? 0 : 1;
}
