// Cost per call of the math operations that physics and rendering lean on:
// matrix products, quaternion slerp and the placed-shape overlap tests.
#include <benchmark/benchmark.h>

#include "engine/math/box.h"
#include "engine/math/capsule.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/sphere.h"
#include "engine/math/vector3.h"

namespace {

// A shape turns about its own centre before it is moved to (x, y); the other product order would
// swing the offset round the origin too. The result is copied out before the local matrix goes.
FMatrix4 Placed(float x, float y, float angle) {
    FMatrix4 rotation, translation, out;
    FtMatrixRotationZ(&rotation, angle);
    FtMatrixTranslation(&translation, x, y, 0.0f);
    return *FtMatrixMultiply(&out, &rotation, &translation);
}

void MatrixMultiply(benchmark::State& state) {
    FMatrix4 a = Placed(1.0f, 2.0f, 0.3f), b = Placed(-3.0f, 0.5f, 1.1f), out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FtMatrixMultiply(&out, &a, &b));
        // Keeping the returned pointer alive does not by itself keep the writes behind it; the
        // clobber makes the matrix in out count as read.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MatrixMultiply);

void QuaternionSlerp(benchmark::State& state) {
    // From no turn to a quarter turn about y, as 0.7071 is both the sine and cosine of 45 degrees.
    FQuaternion a(0.0f, 0.0f, 0.0f, 1.0f), b(0.0f, 0.70710677f, 0.0f, 0.70710677f), out;
    float t = 0.0f;
    for (auto _ : state) {
        // The test comes before the addition, so t can pass 1 by up to about one step before it
        // returns to 0.
        t = t < 1.0f ? t + 0.001f : 0.0f;
        benchmark::DoNotOptimize(FtQuaternionSlerp(&out, &a, &b, t));
    }
}
BENCHMARK(QuaternionSlerp);

void SphereSphereOverlap(benchmark::State& state) {
    FSphere a(FVector3(0, 0, 0), 1.0f), b(FVector3(0, 0, 0), 0.5f);
    // The centres lie sqrt(1.2² + 0.3²) = 1.24 apart, less than the radii's sum of 1.5, so this
    // times an overlapping pair.
    FMatrix4 ma = Placed(0, 0, 0), mb = Placed(1.2f, 0.3f, 0.5f);
    for (auto _ : state) benchmark::DoNotOptimize(FtSphereSphereOverlap(a, ma, b, mb, 0.001f));
}
BENCHMARK(SphereSphereOverlap);

void CapsuleCapsuleOverlap(benchmark::State& state) {
    FCapsule a(FVector3(0, 0, 0), 0.5f, 2.0f), b(FVector3(0, 0, 0), 0.4f, 1.5f);
    FMatrix4 ma = Placed(0, 0, 0.2f), mb = Placed(0.9f, 0.4f, 1.3f);
    for (auto _ : state) benchmark::DoNotOptimize(FtCapsuleCapsuleOverlap(a, ma, b, mb, 0.001f));
}
BENCHMARK(CapsuleCapsuleOverlap);

void BoxBoxOverlap(benchmark::State& state) {
    FBox a{FVector3(0, 0, 0), FVector3(1, 1, 1)}, b{FVector3(0, 0, 0), FVector3(0.5f, 2, 0.5f)};
    // The boxes differ by 0.5 radians about z, so their x and y axes are not aligned while their z
    // axes stay parallel.
    FMatrix4 ma = Placed(0, 0, 0.4f), mb = Placed(1.4f, 0.2f, 0.9f);
    for (auto _ : state) benchmark::DoNotOptimize(FtBoxBoxOverlap(a, ma, b, mb, 0.001f));
}
BENCHMARK(BoxBoxOverlap);

}  // namespace

BENCHMARK_MAIN();
