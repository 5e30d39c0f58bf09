/*
 * Checks that a camera's view, projection and frustum stay in step with the eye, target, up vector
 * and lens values they are computed from. The flag word carries stale bits: setters, property
 * changes, mutators and loading raise them, and reading a derived value recomputes it and clears
 * its bits. The tests therefore compare the flags before they call a matrix getter, because the
 * read itself changes the answer. The stored form holds just the source values, so a loaded camera
 * has to earn its matrices again.
 */
#include "engine/graphics/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/math/wavefunccontroller.h"
#include "engine/math/vector4.h"
#include "graphicsfixture.h"

namespace cameratest {

// The union of the two masks the setters raise: 0x1330000 | 0x1040000 = 0x1370000. Bit 0x1000000
// is in both, so a change on either side raises it.
constexpr uint32_t kAllStale = 0x1370000;

class CameraTest : public GraphicsTest {
protected:
    // The level's camera: from (0, 0, -10) at the origin, 4:3.
    static FCamera* MakeLevelCamera() {
        // The caller owns the single reference and gives it back with Release. The last argument
        // is the starting flag word; the orthographic test passes 1 there.
        return new (nullptr, FName("Level"), FName::NONE, 0)
            FCamera(FVector3(0.0f, 0.0f, -10.0f), FVector3(0.0f, 0.0f, 0.0f), 1.0f, 4.0f / 3.0f, 0.1f, 1000.0f, 0);
    }
};

FVector3 Transformed(const FMatrix4& m, const FVector3& p) {
    FVector3 out;
    FtVec3TransformCoord(&out, &p, &m);
    return out;
}

// Compares exactly, without a tolerance: the same source values must give the same floats again,
// and one differing element counts as a change. A NaN element would make a matrix differ even from
// itself.
bool SameMatrix(const FMatrix4& a, const FMatrix4& b) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (a.m[r][c] != b.m[r][c]) return false;
        }
    }
    return true;
}

TEST_F(CameraTest, DefaultCameraIsCurrentWithIdentityMatrices) {
    FCamera* camera = Make<FCamera>();
    EXPECT_EQ(camera->GetCameraFlags(), 0u);
    // With no stale bit set, the getters hand out the identity matrices of the constructor and do
    // not compute them from the values below. Adding a stale bit to the default state would change
    // these results.
    EXPECT_TRUE(SameMatrix(camera->GetViewMatrix(), FMatrix4::IDENTITY));
    EXPECT_TRUE(SameMatrix(camera->GetProjectionMatrix(), FMatrix4::IDENTITY));
    EXPECT_EQ(camera->GetTarget().z, 1.0f);
    EXPECT_EQ(camera->GetUp().y, 1.0f);
    EXPECT_EQ(camera->GetVerticalFOV(), 1.0f);
    EXPECT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_EQ(camera->GetZNear(), 0.1f);
    EXPECT_EQ(camera->GetZFar(), 100.0f);
    // Nothing stale: the derived vectors stay as constructed.
    EXPECT_EQ(camera->GetDirection().z, 0.0f);
    camera->Release();
}

TEST_F(CameraTest, FullConstructorLeavesTheCameraCurrent) {
    FCamera* camera = MakeLevelCamera();
    // Read before any getter, so a zero here means the constructor itself did the computing and no
    // later read cleared the bits.
    EXPECT_EQ(camera->GetCameraFlags(), 0u);
    const FVector3& direction = camera->GetDirection();
    EXPECT_FLOAT_EQ(direction.x, 0.0f);
    EXPECT_FLOAT_EQ(direction.y, 0.0f);
    EXPECT_FLOAT_EQ(direction.z, 1.0f);
    // Looking along +z with +y up, right is direction x up = (0,0,1) x (0,1,0) = (-1,0,0). This
    // matches a view that looks down its own -z axis.
    EXPECT_FLOAT_EQ(camera->GetRight().x, -1.0f);
    // The target lies ten units down the view's -z axis.
    FVector3 target = Transformed(camera->GetViewMatrix(), camera->GetTarget());
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -10.0f, 1e-5f);
    // The inverse view undoes the view.
    FMatrix4 product;
    FtMatrixMultiply(&product, &camera->GetViewMatrix(), &camera->GetInverseViewMatrix());
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
    // The frustum holds what lies between near and far in front of the eye.
    FFrustum frustum = camera->GetFrustum();
    EXPECT_TRUE(frustum.IsPointInside(FVector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(frustum.IsPointInside(FVector3(0.0f, 0.0f, 20.0f)));
    EXPECT_FALSE(frustum.IsPointInside(FVector3(500.0f, 0.0f, 0.0f)));
    camera->Release();
}

TEST_F(CameraTest, SettersMarkWhatDependsOnTheirValue) {
    const struct {
        const char* What;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*Set)(FCamera*);
        uint32_t Stale;
    } cases[] = {
        {"eye", [](FCamera* c) { c->SetEye(FVector3(1.0f, 0.0f, -10.0f)); }, 0x1330000},
        {"target", [](FCamera* c) { c->SetTarget(FVector3(0.0f, 1.0f, 0.0f)); }, 0x1330000},
        {"up", [](FCamera* c) { c->SetUp(FVector3(1.0f, 1.0f, 0.0f)); }, 0x1330000},
        {"fov", [](FCamera* c) { c->SetVerticalFOV(0.5f); }, 0x1040000},
        {"aspect", [](FCamera* c) { c->SetAspect(16.0f / 9.0f); }, 0x1040000},
        {"near", [](FCamera* c) { c->SetZNear(1.0f); }, 0x1040000},
        {"far", [](FCamera* c) { c->SetZFar(50.0f); }, 0x1040000},
    };
    for (const auto& test : cases) {
        FCamera* camera = MakeLevelCamera();
        // The getters return references to the camera's own matrices, so the old values must be
        // copied before the setter runs.
        FMatrix4 view = camera->GetViewMatrix();
        FMatrix4 projection = camera->GetProjectionMatrix();
        test.Set(camera);
        // An exact match, so a setter that raises a bit too many fails as well as one that misses
        // a bit.
        EXPECT_EQ(camera->GetCameraFlags(), test.Stale) << test.What;
        // Reads bring the values up to date.
        bool viewChanged = !SameMatrix(camera->GetViewMatrix(), view);
        bool projectionChanged = !SameMatrix(camera->GetProjectionMatrix(), projection);
        // Bit 0x10000 stands for the view and 0x40000 for the projection. Moving the eye gives
        // 0x1330000, which holds the first and not the second, so the view must differ and the
        // projection must be the old one.
        EXPECT_EQ(viewChanged, (test.Stale & 0x10000) != 0) << test.What;
        EXPECT_EQ(projectionChanged, (test.Stale & 0x40000) != 0) << test.What;
        camera->GetFrustum();
        // After the frustum is read, its bit and the projection's must be gone. Other view bits
        // may remain, and the mask leaves them out.
        EXPECT_EQ(camera->GetCameraFlags() & 0x1040000, 0u) << test.What;
        camera->Release();
    }
    FCamera* camera = MakeLevelCamera();
    camera->SetAspect(16.0f / 9.0f);
    EXPECT_EQ(camera->GetAspect(), 1.7777778f);
    camera->Release();
}

TEST_F(CameraTest, AnyReflectedChangeMakesEverythingStale) {
    std::vector<std::string> names;
    for (FProperty* p = FCamera::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // The class lists its last property first, so each name goes in front to restore the order
        // expected below.
        names.insert(names.begin(), std::string(p->GetName()));
        EXPECT_EQ(p->GetCategory(), FName("Camera"));
    }
    // The aspect is missing on purpose in this list: it has a setter and is stored, but it is not
    // reflected.
    const std::vector<std::string> expected = {"Orthogonal", "Eye", "Target", "Up", "VerticalFOV", "ZNear", "ZFar"};
    EXPECT_EQ(names, expected);
    for (const std::string& name : expected) {
        FCamera* camera = MakeLevelCamera();
        // No value has changed here. The notice alone marks everything, whichever property it
        // names.
        camera->PropertyChanged(camera->FindProperty(FName(name.c_str())));
        EXPECT_EQ(camera->GetCameraFlags(), kAllStale) << name;
        camera->Release();
    }
    // "Orthogonal" is bit 0x1 of the flag word.
    FCamera* camera = MakeLevelCamera();
    FProperty* orthogonal = camera->FindProperty(FName("Orthogonal"));
    // SetValue gets an address and not the camera, so the camera has to be told through
    // PropertyChanged afterwards.
    orthogonal->SetValue(orthogonal->GetValueAddress(camera), L"true");
    camera->PropertyChanged(orthogonal);
    EXPECT_EQ(camera->GetCameraFlags(), kAllStale | 0x1);
    EXPECT_TRUE(camera->IsOrthogonal());
    camera->Release();
}

TEST_F(CameraTest, AMutatorDrivenCameraIsRecomputed) {
    FCamera* camera = MakeLevelCamera();
    // Mutating without mutators changes nothing.
    camera->Mutate(1.0f);
    EXPECT_EQ(camera->GetCameraFlags(), 0u);
    FWaveFuncController* wave = Make<FWaveFuncController>("Wave");
    FMatrix4 projection = camera->GetProjectionMatrix();
    ASSERT_TRUE(camera->SetMutator(camera->FindProperty(FName("VerticalFOV")), wave));
    // Starts at the camera's own field of view, so the wave is asked with the input the camera
    // would give it.
    float expected = 1.0f;
    wave->GetValue(0.1f, &expected);
    // If the wave returned the starting value, the checks below would pass without any mutation.
    ASSERT_NE(expected, 1.0f);
    camera->Mutate(0.1f);
    EXPECT_EQ(camera->GetVerticalFOV(), expected);
    EXPECT_EQ(camera->GetCameraFlags(), kAllStale);
    EXPECT_FALSE(SameMatrix(camera->GetProjectionMatrix(), projection));
    camera->Release();
    wave->Release();
}

TEST_F(CameraTest, OrthographicCameraProjectsTheAreaAtTheTargetDistance) {
    // Ten units to the target at 90 degrees: 20 high, 40 wide at aspect 2.
    FCamera* camera = new (nullptr, FName("Ortho"), FName::NONE, 0)
        FCamera(FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 10.0f), 1.5707964f, 2.0f, 1.0f, 100.0f, 1);
    // The height is 2 * 10 * tan(45 degrees) = 20 and the width 20 * 2 = 40. Both test points lie
    // at z = -5, between the planes at 1 and 100.
    const FMatrix4& projection = camera->GetProjectionMatrix();
    // The area starts at the eye: x grows to the right, y downwards.
    FVector3 topLeft = Transformed(projection, FVector3(0.0f, 0.0f, -5.0f));
    // The far corner of the area: x gives 40 / 20 - 1 = 1 and y gives 1 - 20 / 10 = -1.
    FVector3 bottomRight = Transformed(projection, FVector3(40.0f, 20.0f, -5.0f));
    EXPECT_NEAR(topLeft.x, -1.0f, 1e-5f);
    EXPECT_NEAR(topLeft.y, 1.0f, 1e-5f);
    EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5f);
    camera->Release();
}

TEST_F(CameraTest, StoresFourteenValuesAndLoadsStale) {
    FCamera* camera = MakeLevelCamera();
    camera->SetAspect(16.0f / 9.0f);
    // Clears the bits SetAspect raised; otherwise they would be in the stored flag word and the
    // expected bytes would not match.
    camera->GetFrustum();
    ASSERT_EQ(camera->GetCameraFlags(), 0u);
    Bytes expected = ObjectHead();
    PushU32(expected, 0);  // no mutators
    PushU32(expected, 0);  // a current camera stores no stale bits
    // Eye, target, up, field of view, aspect, near and far: thirteen floats, fourteen values with
    // the flag word.
    const float values[] = {0, 0, -10, 0, 0, 0, 0, 1, 0, 1.0f, 16.0f / 9.0f, 0.1f, 1000.0f};
    for (float value : values) PushF32(expected, value);
    EXPECT_EQ(Written(camera, kBig), expected);

    for (uint32_t order : {kBig, kLittle}) {
        FCamera* copy = Make<FCamera>();
        ASSERT_TRUE(RoundTrip(camera, copy, order));
        // Stale although the stored word was 0, since the matrices are not in the stream and must
        // be computed on the first read.
        EXPECT_EQ(copy->GetCameraFlags(), kAllStale) << order;
        EXPECT_EQ(copy->GetAspect(), 16.0f / 9.0f);
        EXPECT_EQ(copy->GetEye().z, -10.0f);
        EXPECT_EQ(copy->GetZFar(), 1000.0f);
        EXPECT_TRUE(SameMatrix(copy->GetViewMatrix(), camera->GetViewMatrix()));
        EXPECT_TRUE(SameMatrix(copy->GetProjectionMatrix(), camera->GetProjectionMatrix()));
        copy->Release();
    }
    // A cut stream fails and keeps the camera as it was.
    FCamera* copy = Make<FCamera>();
    // Cuts the last float, the far plane, in half, so all the earlier values can still be read.
    expected.resize(expected.size() - 2);
    EXPECT_FALSE(Read(copy, expected, kBig));
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(copy->GetCameraFlags(), 0u);
    // The stream held -10 here. The old value shows that nothing is taken over until the whole
    // read has succeeded.
    EXPECT_EQ(copy->GetEye().z, 0.0f);
    copy->Release();
    camera->Release();
}

}  // namespace cameratest
