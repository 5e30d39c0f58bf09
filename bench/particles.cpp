// The particle cluster's own cost against the plainest code doing the same
// work on the same records:
// - a full 10,000-particle cluster's Tick (no operators) against a loop that
//   ages and moves the records: at most 1.5 times as long;
// - spawning 10,000 particles and destroying them again (first slot each
//   time, so every destroy moves the last record) against a plain append and
//   swap-remove of the same records: at most 4 times as long;
// - 10,000 particles of one emitter under directional gravity in the
//   emitter's space (the cluster's Tick with its gravity operator) against a
//   loop doing the same arithmetic on the same records: at most 1.5 times
//   as long.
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
#include "engine/particles/gravityoperator.h"
#include "engine/particles/particleemitter.h"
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

    printf("tick of %d particles x %d: cluster %.3f ms, plain loop %.3f ms (best of %d); median ratio %.2f\n",
           kParticles, kTicks, tick.ClusterBest * 1e3, tick.PlainBest * 1e3, kRounds, tick.Ratio);
    printf("spawn + destroy of %d particles: cluster %.3f ms, append + swap-remove %.3f ms; median ratio %.2f\n",
           kParticles, churn.ClusterBest * 1e3, churn.PlainBest * 1e3, churn.Ratio);
    printf("directional gravity in emitter space, %d particles x %d: cluster %.3f ms, plain loop %.3f ms; median "
           "ratio %.2f\n",
           kParticles, kTicks, fall.ClusterBest * 1e3, fall.PlainBest * 1e3, fall.Ratio);
    cluster->Release();
    FtExit();
    bool ok = tick.Ratio <= 1.5 && churn.Ratio <= 4.0 && fall.Ratio <= 1.5;
    if (!ok)
        printf("particles: the cluster costs more than 1.5x (tick, gravity) or 4x (spawn + destroy) the plain loops\n");
    return ok ? 0 : 1;
}
