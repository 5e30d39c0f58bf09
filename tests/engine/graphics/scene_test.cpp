/*
 * Checks what an FScene derives from each of its sources: a camera, a ready pair of matrices, or a
 * frustum with a direction for a shadow view. The tests build a scene and then read its matrices,
 * extents, depth range and frustum. Values the scene should take over are compared bit by bit,
 * inverses by multiplying them back to the identity. Two tests call Init on a scene already in
 * use, to see what it releases and what it keeps.
 */
#include "engine/graphics/scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/property.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/environment.h"
#include "engine/math/plane.h"
#include "graphicsfixture.h"

namespace scenetest {

class SceneTest : public GraphicsTest {
protected:
    // The eye lies 10 units from the point looked at, with a vertical angle of 1.0, an aspect
    // ratio of 2 and a depth range of 0.5 to 500; the tests expect these numbers. The caller owns
    // the camera and must release it.
    static FCamera* MakeCamera(int32_t orthogonal = 0) {
        return new (nullptr, FName("SceneCamera"), FName::NONE, 0)
            FCamera(FVector3(0.0f, 0.0f, -10.0f), FVector3(0.0f, 0.0f, 0.0f), 1.0f, 2.0f, 0.5f, 500.0f, orthogonal);
    }
};

// Compares bits, not values, so 0 and -0 count as different. It suits matrices that are copied or
// computed by the same steps, not ones with rounding of their own.
bool SameMatrix(const FMatrix4& a, const FMatrix4& b) { return memcmp(&a, &b, sizeof a) == 0; }

void ExpectIdentityProduct(const FMatrix4& a, const FMatrix4& b, const char* what) {
    FMatrix4 product;
    FtMatrixMultiply(&product, &a, &b);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f) << what;
    }
}

bool Finite(const FMatrix4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(m.m[r][c])) return false;
        }
    }
    return true;
}

// A frustum that is the box [-2, 2] x [-1, 1] x [3, 7], normals inwards.
FFrustum BoxFrustum(float zNear = 3.0f, float zFar = 7.0f) {
    // A point is on the inner side of a plane where the dot product of normal and point, plus the
    // distance, is not negative. Plane 0 gives -x + 2 >= 0, so x <= 2; plane 5 gives z - 3 >= 0
    // with the default zNear, which is why zNear goes in negated. Equal zNear and zFar make a box
    // without depth.
    FFrustum frustum;
    frustum.planes[0] = FPlane(FVector3(-1.0f, 0.0f, 0.0f), 2.0f);
    frustum.planes[1] = FPlane(FVector3(1.0f, 0.0f, 0.0f), 2.0f);
    frustum.planes[2] = FPlane(FVector3(0.0f, -1.0f, 0.0f), 1.0f);
    frustum.planes[3] = FPlane(FVector3(0.0f, 1.0f, 0.0f), 1.0f);
    frustum.planes[4] = FPlane(FVector3(0.0f, 0.0f, -1.0f), zFar);
    frustum.planes[5] = FPlane(FVector3(0.0f, 0.0f, 1.0f), -zNear);
    return frustum;
}

TEST_F(SceneTest, DefaultSceneHoldsNothing) {
    FScene scene;
    EXPECT_EQ(scene.m_SceneFlags, 0u);
    EXPECT_EQ(scene.m_Type, 0u);
    EXPECT_EQ(scene.GetGraphicsDevice(), nullptr);
    EXPECT_EQ(scene.GetEnvironment(), nullptr);
    EXPECT_EQ(scene.m_Reserved[0] | scene.m_Reserved[1] | scene.m_Reserved[2], 0u);
    EXPECT_EQ(scene.m_Trailing[0] | scene.m_Trailing[1], 0u);
}

TEST_F(SceneTest, ACurrentCameraIsCopiedWithoutItsUpdate) {
    FCamera* camera = MakeCamera();
    FMatrix4 projection = camera->GetProjectionMatrix();
    // A reflected write without PropertyChanged changes the field but leaves
    // the camera current: a scene that ran Update would see a new projection.
    FProperty* fov = camera->FindProperty(FName("VerticalFOV"));
    ASSERT_TRUE(fov->SetValue(fov->GetValueAddress(camera), L"0.5"));
    // Guards the premise: flags of 0 mean that the write did not mark the camera stale. Otherwise
    // the scene would have reason to update it, and the comparisons below would show nothing.
    ASSERT_EQ(camera->GetCameraFlags(), 0u);
    FScene scene(nullptr, camera);
    EXPECT_TRUE(SameMatrix(scene.m_ProjectionMatrix, projection));
    EXPECT_TRUE(SameMatrix(camera->GetProjectionMatrix(), projection));
    // The size comes from the camera's fields as they stand.
    EXPECT_FLOAT_EQ(scene.m_Height, 2.0f * 10.0f * tanf(0.25f));
    // With the field at 0.5 the height is 20 * tan(0.25), about 5.11, and the width about 10.21.
    // The angle of 1.0 the camera was built with would give a height of about 10.93.
    EXPECT_FLOAT_EQ(scene.m_Width, scene.m_Height * 2.0f);
    camera->Release();
}

TEST_F(SceneTest, AStaleCameraIsLeftCurrentAndItsValuesDerived) {
    for (int32_t orthogonal : {0, 1}) {
        FCamera* camera = MakeCamera(orthogonal);
        camera->SetEye(FVector3(1.0f, 2.0f, -8.0f));
        // The scene's own address serves as a device pointer that is not null and easy to
        // recognise. It is there to be stored and compared; no device stands behind it, so nothing
        // may call through it.
        FScene scene(reinterpret_cast<FGraphicsDevice*>(&scene), camera);
        EXPECT_EQ(camera->GetCameraFlags() & 0x1050000u, 0u);
        EXPECT_EQ(scene.m_Type, 4u);
        EXPECT_EQ(scene.m_SceneFlags, uint32_t(orthogonal));
        EXPECT_EQ(scene.GetGraphicsDevice(), reinterpret_cast<FGraphicsDevice*>(&scene));
        EXPECT_TRUE(SameMatrix(*scene.GetViewMatrixPtr(), camera->GetViewMatrix()));
        EXPECT_TRUE(SameMatrix(*scene.GetProjectionMatrixPtr(), camera->GetProjectionMatrix()));
        ExpectIdentityProduct(scene.m_ViewMatrix, scene.m_InverseViewMatrix, "view");
        ExpectIdentityProduct(scene.m_ProjectionMatrix, scene.m_InverseProjectionMatrix, "projection");
        ExpectIdentityProduct(scene.m_ViewProjectionMatrix, scene.m_InverseViewProjectionMatrix, "product");
        FMatrix4 product;
        FtMatrixMultiply(&product, &scene.m_ViewMatrix, &scene.m_ProjectionMatrix);
        // A bitwise match needs the scene to multiply in this order, view first, and with the same
        // arithmetic.
        EXPECT_TRUE(SameMatrix(product, scene.m_ViewProjectionMatrix));
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                EXPECT_EQ(scene.m_TransposedViewProjectionMatrix.m[r][c], product.m[c][r]);
            }
        }
        EXPECT_EQ(scene.m_Near, 0.5f);
        EXPECT_EQ(scene.m_Far, 500.0f);
        FFrustum frustum = camera->GetFrustum();
        EXPECT_EQ(memcmp(&scene.m_Frustum, &frustum, sizeof frustum), 0);
        camera->Release();
    }
}

TEST_F(SceneTest, ExplicitMatricesGiveProductsAndFrustumButNoDepthRange) {
    FCamera* camera = MakeCamera();
    FScene scene(nullptr, camera->GetViewMatrix(), camera->GetProjectionMatrix(), 0.0f, 0.0f);
    EXPECT_EQ(scene.m_Type, 4u);
    EXPECT_EQ(scene.m_Width, 0.0f);
    EXPECT_EQ(scene.m_Height, 0.0f);
    EXPECT_EQ(scene.m_Near, 0.0f);
    EXPECT_EQ(scene.m_Far, 0.0f);
    ExpectIdentityProduct(scene.m_ViewProjectionMatrix, scene.m_InverseViewProjectionMatrix, "product");
    EXPECT_TRUE(scene.m_Frustum.IsPointInside(FVector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(scene.m_Frustum.IsPointInside(FVector3(0.0f, 0.0f, 20.0f)));
    camera->Release();
}

TEST_F(SceneTest, InitReleasesTheEnvironmentItHolds) {
    FEnvironment* environment = Make<FEnvironment>();
    FCamera* camera = MakeCamera();
    {
        FScene scene(nullptr, camera);
        scene.SetEnvironment(environment);
        // One reference is the test's own from Make, the other the scene's. Init has to bring the
        // count back to 1.
        EXPECT_EQ(environment->GetRefCount(), 2);
        // A renderer that keeps its scene and initialises it again leaks nothing.
        scene.Init(nullptr, camera);
        EXPECT_EQ(scene.GetEnvironment(), nullptr);
        EXPECT_EQ(environment->GetRefCount(), 1);
        scene.SetEnvironment(environment);
        scene.Init(nullptr, BoxFrustum(), FVector3(0.0f, 0.0f, 1.0f), 1, 1);
        EXPECT_EQ(environment->GetRefCount(), 1);
        // Set once more so that the scene still holds a reference when the block ends and its
        // destructor runs.
        scene.SetEnvironment(environment);
    }
    // The destructor releases it too.
    EXPECT_EQ(environment->GetRefCount(), 1);
    environment->Release();
    camera->Release();
}

// Row r of m applied to the point p (the shadow matrices use three rows).
float Row(const FMatrix4& m, int r, const FVector3& p) {
    return m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3];
}

TEST_F(SceneTest, ShadowViewOfABoxHasTheBoxExtents) {
    FScene scene(nullptr, BoxFrustum(), FVector3(0.0f, 0.0f, 1.0f), 1, 1);
    EXPECT_EQ(scene.m_SceneFlags, 1u);
    EXPECT_EQ(scene.m_Type, 4u);
    // The box is 4 wide in x, 2 high in y, and reaches from 3 to 7 in z, which is the view
    // direction here, so the depth is 7 - 3 = 4.
    EXPECT_NEAR(scene.m_Width, 4.0f, 1e-4f);
    EXPECT_NEAR(scene.m_Height, 2.0f, 1e-4f);
    EXPECT_NEAR(scene.m_Far - scene.m_Near, 4.0f, 1e-4f);
    ExpectIdentityProduct(scene.m_ViewMatrix, scene.m_InverseViewMatrix, "view");
    ExpectIdentityProduct(scene.m_ProjectionMatrix, scene.m_InverseProjectionMatrix, "projection");

    // Looking along y at a box about the origin: up is x, so the view is as
    // high as the box is wide and as deep as the box is high.
    FScene side(nullptr, BoxFrustum(-2.0f, 2.0f), FVector3(0.0f, 1.0f, 0.0f), 1, 1);
    EXPECT_NEAR(side.m_Width, 4.0f, 1e-4f);
    EXPECT_NEAR(side.m_Height, 4.0f, 1e-4f);
    EXPECT_NEAR(side.m_Far - side.m_Near, 2.0f, 1e-4f);
    // The box's centre lies in the middle of the shadow map.
    FVector3 centre(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(Row(side.m_ShadowTextureMatrix, 0, centre), 0.5f, 1e-5f);
    EXPECT_NEAR(Row(side.m_ShadowTextureMatrix, 1, centre), 0.5f, 1e-5f);
    // The depth rows differ by the depth scale.
    FScene scaled(nullptr, BoxFrustum(-2.0f, 2.0f), FVector3(0.0f, 1.0f, 0.0f), 1, 3);
    EXPECT_NEAR(Row(scaled.m_ShadowDepthMatrix, 1, centre), 3.0f * Row(scaled.m_ShadowDepthMatrix, 0, centre), 1e-4f);
}

TEST_F(SceneTest, ShadowViewAlongYTakesXAsUp) {
    // Within the 0.99 cosine limit of (0, 1, 0) the up vector is (1, 0, 0):
    // the view's y axis then lies along world x.
    const FVector3 directions[] = {FVector3(0.0f, -1.0f, 0.0f), FVector3(0.0f, 3.0f, 0.0f),
                                   FVector3(0.1f, -1.0f, 0.05f)};
    // The length of 3 shows that the direction is normalised before the cosine is taken, and the
    // negative y values that its sign does not matter. The tilted (0.1, -1, 0.05) has a length of
    // about 1.006 and so a cosine of about 0.994, just over the limit.
    for (const FVector3& direction : directions) {
        FScene scene(nullptr, BoxFrustum(), direction, 1, 1);
        EXPECT_GT(fabsf(scene.m_ViewMatrix.m[1][0]), 0.98f) << direction.x << " " << direction.y;
        EXPECT_TRUE(Finite(scene.m_ViewMatrix));
    }
    // Further from it, up stays (0, 1, 0).
    FScene scene(nullptr, BoxFrustum(), FVector3(0.0f, -1.0f, 1.0f), 1, 1);
    // The cosine here is 1 / sqrt(2), about 0.71, well under the limit.
    EXPECT_LT(fabsf(scene.m_ViewMatrix.m[1][0]), 0.01f);
}

TEST_F(SceneTest, DegenerateShadowViewsStayFiniteAndWarn) {
    const struct {
        const char* What;
        FFrustum Frustum;
        FVector3 Direction;
    } cases[] = {
        {"zero direction", BoxFrustum(), FVector3(0.0f, 0.0f, 0.0f)},
        {"flat frustum", BoxFrustum(5.0f, 5.0f), FVector3(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& test : cases) {
        // The log is emptied for each case, so the count of 1 covers this scene's constructor
        // alone.
        m_Log.lines.clear();
        FScene scene(nullptr, test.Frustum, test.Direction, 1, 4);
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"FScene"), 1) << test.What;
        const FMatrix4* matrices[] = {&scene.m_ViewMatrix,          &scene.m_ProjectionMatrix,
                                      &scene.m_InverseViewMatrix,   &scene.m_InverseProjectionMatrix,
                                      &scene.m_ViewProjectionMatrix, &scene.m_InverseViewProjectionMatrix,
                                      &scene.m_ShadowTextureMatrix, &scene.m_ShadowDepthMatrix};
        for (const FMatrix4* m : matrices) EXPECT_TRUE(Finite(*m)) << test.What;
        EXPECT_TRUE(std::isfinite(scene.m_Near) && std::isfinite(scene.m_Far)) << test.What;
        // Both end planes of the flat box lie at z = 5, which leaves a depth of 0. Far must still
        // come out beyond near, as an orthographic projection divides by their difference.
        EXPECT_GT(scene.m_Far, scene.m_Near) << test.What;
    }
}

TEST_F(SceneTest, ShadowInitWithoutOrthographicFlagOnlyDerives) {
    FCamera* camera = MakeCamera();
    FScene scene(nullptr, camera);
    FMatrix4 view = scene.m_ViewMatrix;
    FMatrix4 projection = scene.m_ProjectionMatrix;
    // A value the camera did not give, its near distance being 0.5, so the check below can tell a
    // field left alone from one filled in again.
    scene.m_Near = 1.5f;
    scene.Init(nullptr, BoxFrustum(), FVector3(0.0f, 0.0f, 1.0f), 0, 1);
    EXPECT_EQ(scene.m_SceneFlags, 0u);
    EXPECT_TRUE(SameMatrix(scene.m_ViewMatrix, view));
    EXPECT_TRUE(SameMatrix(scene.m_ProjectionMatrix, projection));
    EXPECT_EQ(scene.m_Near, 1.5f);
    ExpectIdentityProduct(scene.m_ViewProjectionMatrix, scene.m_InverseViewProjectionMatrix, "product");
    camera->Release();
}

}  // namespace scenetest
