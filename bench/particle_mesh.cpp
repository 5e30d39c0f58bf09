// The cluster's render mesh against the plainest code writing the same data:
// - UpdateMesh of 10,000 viewer-aligned sprites (a 2 x 2 sub-texture grid,
//   so the coordinates are written too) against a loop that turns each
//   particle's corners by its rotation and the camera and writes the same
//   corners, colours and coordinates into plain arrays: at most 1.5 times;
// - the sorted form (back to front) against std::sort of the same records by
//   their distance to the eye plus that loop: at most 1.3 times.
// Both sides start each round from the same shuffled records. Each round runs
// both sides back to back; the ratio is the median of the rounds' ratios, in
// the thread's processor time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "benchengine.h"
#include "engine/core/property.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/particles/particlecluster.h"
#include "threadtime.h"

namespace particlemesh {

const int kParticles = 10000;
const int kRounds = 21;

// What the plain loop writes, kept so it is not optimised away.
struct PlainMesh {
    std::vector<FVector3> positions;
    std::vector<FVector2> coordinates;
    std::vector<FVector4> colors;
};

// The corners of a unit quad around its centre, as the cluster orders them.
const FVector3 kCorners[4] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};

// The rotation matrix of a unit quaternion, with a camera's 3 x 3 after it.
void Turn(const FQuaternion& q, const FMatrix4& camera, float out[3][3]) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float r[3][3] = {{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)},
                           {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)},
                           {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            out[i][j] = r[i][0] * camera.m[0][j] + r[i][1] * camera.m[1][j] + r[i][2] * camera.m[2][j];
        }
    }
}

// The plain loop: corners, colours and coordinates of every record.
void PlainFill(const FParticle* particles, int n, const FMatrix4& camera, PlainMesh& mesh) {
    for (int i = 0; i < n; i++) {
        const FParticle& p = particles[i];
        float m[3][3];
        Turn(p.Rotation, camera, m);
        FVector3* position = &mesh.positions[4 * size_t(i)];
        for (int k = 0; k < 4; k++) {
            const FVector3 c = kCorners[k] * p.Scale;
            position[k] = FVector3(p.Position.x + c.x * m[0][0] + c.y * m[1][0] + c.z * m[2][0],
                                   p.Position.y + c.x * m[0][1] + c.y * m[1][1] + c.z * m[2][1],
                                   p.Position.z + c.x * m[0][2] + c.y * m[1][2] + c.z * m[2][2]);
        }
        const uint32_t cell = uint32_t(p.SubTexture), row = cell / 2, column = cell - row * 2;
        const float left = float(column) * 0.5f, top = float(row) * 0.5f;
        FVector2* uv = &mesh.coordinates[4 * size_t(i)];
        uv[0] = FVector2(left, top);
        uv[1] = FVector2(left + 0.5f, top);
        uv[2] = FVector2(left, top + 0.5f);
        uv[3] = FVector2(left + 0.5f, top + 0.5f);
        const FVector4 color(p.Color.r, p.Color.g, p.Color.b, p.Color.a);
        FVector4* colors = &mesh.colors[4 * size_t(i)];
        for (int k = 0; k < 4; k++) colors[k] = color;
    }
}

struct Figures {
    double ClusterBest = 1e30, PlainBest = 1e30, Ratio = 0;
};

// Each side starts from the saved records (copied in before its clock starts).
template <class A, class B, class R>
Figures Measure(A&& cluster, B&& plain, R&& reset) {
    Figures figures;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; round++) {
        reset();
        const double a = Seconds(cluster);
        reset();
        const double b = Seconds(plain);
        figures.ClusterBest = std::min(figures.ClusterBest, a);
        figures.PlainBest = std::min(figures.PlainBest, b);
        ratios.push_back(a / b);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    figures.Ratio = ratios[kRounds / 2];
    return figures;
}

}  // namespace particlemesh

int main() {
    using namespace particlemesh;
    StartBenchEngine();
    FParticleCluster* cluster = new (nullptr, FName("Bench"), FName::NONE, 0) FParticleCluster(kParticles);
    *static_cast<int32_t*>(cluster->FindProperty(FName("SubTexturesHorizontal"))->GetValueAddress(cluster)) = 2;
    *static_cast<int32_t*>(cluster->FindProperty(FName("SubTexturesVertical"))->GetValueAddress(cluster)) = 2;
    cluster->InitMesh();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f), unit(-1.0f, 1.0f);
    for (int i = 0; i < kParticles; i++) {
        FParticle* p = cluster->GetParticle(cluster->SpawnParticle(nullptr, nullptr, 0), 0);
        if (!p) {
            fprintf(stderr, "particle_mesh: the cluster took %d particles, not %d\n", i, kParticles);
            return 1;
        }
        p->Position = FVector3(spread(random), spread(random), spread(random) + 40.0f);
        FQuaternion q(unit(random), unit(random), unit(random), unit(random) + 1.5f);
        FtQuaternionNormalize(&q, &q);
        p->Rotation = q;
        p->Scale = FVector3(1.0f + unit(random) * 0.5f, 1.0f + unit(random) * 0.5f, 1.0f);
        p->Color = FColorVec4(0.5f + unit(random) * 0.5f, 0.5f, 0.25f, 1.0f);
        p->SubTexture = i % 4;
    }
    FParticle* records = cluster->GetParticle(0, 0);
    const std::vector<FParticle> saved(records, records + kParticles);
    auto reset = [&] { std::copy(saved.begin(), saved.end(), records); };
    std::vector<FParticle> copy(saved);

    // A camera turned a little about y, off centre.
    FMatrix4 turn, move, camera;
    FtMatrixRotationY(&turn, 0.3f);
    FtMatrixTranslation(&move, 2.0f, 1.0f, -5.0f);
    FtMatrixMultiply(&camera, &turn, &move);
    const FMatrix4& world = FMatrix4::IDENTITY;
    PlainMesh plain;
    plain.positions.resize(4 * size_t(kParticles));
    plain.coordinates.resize(4 * size_t(kParticles));
    plain.colors.resize(4 * size_t(kParticles));
    FVector3 eye;
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FtVec3TransformCoord(&eye, &origin, &camera);
    eye.z = -eye.z;

    const Figures unsorted = Measure([&] { cluster->UpdateMesh(world, camera, 0, 0); },
                                     [&] { PlainFill(copy.data(), kParticles, camera, plain); },
                                     [&] {
                                         reset();
                                         copy = saved;
                                     });
    const Figures sorted = Measure([&] { cluster->UpdateMesh(world, camera, 1, 0); },
                                   [&] {
                                       std::sort(copy.begin(), copy.end(), [&eye](const FParticle& a, const FParticle& b) {
                                           const FVector3 da = a.Position - eye, db = b.Position - eye;
                                           return (da | da) > (db | db);
                                       });
                                       PlainFill(copy.data(), kParticles, camera, plain);
                                   },
                                   [&] {
                                       reset();
                                       copy = saved;
                                   });
    const bool faces = cluster->GetFaceCount(0) == 2 * kParticles;
    double sum = 0;
    for (int i = 0; i < 4 * kParticles; i += 997) sum += plain.positions[size_t(i)].x + plain.coordinates[size_t(i)].y;
    printf("UpdateMesh, %d viewer-aligned sprites: %8.3f ms; plain loop %8.3f ms; ratio %.2f (goal at most 1.5)\n",
           kParticles, unsorted.ClusterBest * 1e3, unsorted.PlainBest * 1e3, unsorted.Ratio);
    printf("sorted back to front:                 %8.3f ms; std::sort + loop %8.3f ms; ratio %.2f (goal at most 1.3)\n",
           sorted.ClusterBest * 1e3, sorted.PlainBest * 1e3, sorted.Ratio);
    printf("(median of %d rounds, thread processor time; check %.3f)\n", kRounds, sum);
    if (!faces) printf("particle_mesh: UpdateMesh built %d faces, not %d\n", cluster->GetFaceCount(0), 2 * kParticles);
    cluster->Release();
    FtExit();
    const bool ok = faces && unsorted.Ratio <= 1.5 && sorted.Ratio <= 1.3;
    if (!ok) printf("particle_mesh: a goal is not met\n");
    return ok ? 0 : 1;
}
