// Ray, frustum and random-point queries of meshes, and the generated meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/graphics/mesh.h"
#include "engine/math/frustum.h"
#include "engine/math/matrix4.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "graphicsfixture.h"
#include "meshbuilders.h"

namespace meshquerytest {

const float kNoHit = 3.4028235e38f;

class MeshQueryTest : public GraphicsTest {};

// Two squares facing rays that go +z, the first at z = near, the second at
// z = far, in that order or the other. Texture coordinates come through a
// list of their own: the square at z = 1 uses elements 4 to 7 (offset by 10).
FMesh* TwoQuads(bool nearFirst) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, nearFirst ? 1.0f : 2.0f);
    AppendQuad(positions, faces, 0, 0, 1, 1, nearFirst ? 2.0f : 1.0f);
    FMesh* mesh = BuildMesh(positions, faces);
    std::vector<float> uv = {0, 0, 1, 0, 0, 1, 1, 1, 10, 10, 11, 10, 10, 11, 11, 11};
    // The square at z = 1 reads elements 4 to 7.
    std::vector<uint32_t> entries = faces;
    for (size_t i = 0; i < entries.size(); i++) {
        bool atOne = (i < 6) == nearFirst;
        entries[i] = (entries[i] % 4) + (atOne ? 4 : 0);
    }
    AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uv, &entries);
    AddBuiltChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<float>(24, 0.0f));
    mesh->ComputeNormals(0);
    return mesh;
}

TEST_F(MeshQueryTest, RayOutsideTheBoundingSphereVisitsNoFace) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    FMesh* mesh = BuildMesh(positions, faces);
    FRay ray(FVector3(10.5f, 0.5f, -5.0f), FVector3(0, 0, 1));
    float distance = 0.0f;
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr), 0);
    EXPECT_EQ(distance, kNoHit);
    // Faces moved onto the ray without telling the mesh: the cached sphere
    // still rejects the ray, so no face was looked at.
    for (int i = 0; i < 4; i++) mesh->GetVertexPtr(i)->x += 10.0f;
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr), 0);
    EXPECT_EQ(distance, kNoHit);
    mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE);
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    // The world matrix places the mesh and scales the sphere.
    FMatrix4 world;
    FtMatrixScaling(&world, 4.0f, 4.0f, 4.0f);
    FRay far(FVector3(42.0f, 2.0f, -5.0f), FVector3(0, 0, 1));
    EXPECT_EQ(mesh->Intersect(world, far, &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    mesh->Release();
}

TEST_F(MeshQueryTest, BackFacesAndEdgeOnFacesAreMissed) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    FMesh* mesh = BuildMesh(positions, faces);
    float distance = 0.0f;
    FRay front(FVector3(0.25f, 0.5f, -2.0f), FVector3(0, 0, 2));
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, front, &distance, nullptr), 1);
    // Distances are in multiples of the direction.
    EXPECT_FLOAT_EQ(distance, 1.0f);
    FRay back(FVector3(0.25f, 0.5f, 2.0f), FVector3(0, 0, -1));
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, back, &distance, nullptr), 0);
    EXPECT_EQ(distance, kNoHit);
    FRay along(FVector3(-1.0f, 0.5f, 0.0f), FVector3(1, 0, 0));
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, along, &distance, nullptr), 0);
    // A hit behind the origin does not count.
    FRay beyond(FVector3(0.25f, 0.5f, 1.0f), FVector3(0, 0, 1));
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, beyond, &distance, nullptr), 0);
    mesh->Release();

    // The far side of a closed mesh faces away and is never hit.
    FMesh* cube = BuildCube();
    FRay through(FVector3(0.2f, 0.3f, -5.0f), FVector3(0, 0, 1));
    EXPECT_EQ(cube->Intersect(FMatrix4::IDENTITY, through, &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 4.0f);
    FRay inside(FVector3(0.2f, 0.3f, 0.0f), FVector3(0, 0, 1));
    EXPECT_EQ(cube->Intersect(FMatrix4::IDENTITY, inside, &distance, nullptr), 0);
    cube->Release();
}

TEST_F(MeshQueryTest, NearestOfTwoQuadsInEitherOrderWithItsTextureCoordinates) {
    for (bool nearFirst : {true, false}) {
        FMesh* mesh = TwoQuads(nearFirst);
        FRay ray(FVector3(0.25f, 0.6f, -1.0f), FVector3(0, 0, 1));
        float distance = 0.0f;
        FVector2 uv(-1.0f, -1.0f);
        ASSERT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, &uv), 1) << nearFirst;
        EXPECT_FLOAT_EQ(distance, 2.0f) << nearFirst;
        EXPECT_FLOAT_EQ(uv.x, 10.25f) << nearFirst;
        EXPECT_FLOAT_EQ(uv.y, 10.6f) << nearFirst;
        // Without an answer wanted the test still says hit.
        EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, nullptr, nullptr), 1);
        mesh->Release();
    }
}

TEST_F(MeshQueryTest, InflatedTestWithZeroEqualsThePlainTest) {
    FMesh* mesh = TwoQuads(true);
    const FRay rays[] = {
        FRay(FVector3(0.25f, 0.6f, -1.0f), FVector3(0, 0, 1)),  FRay(FVector3(0.9f, 0.1f, 0.0f), FVector3(0, 0, 3)),
        FRay(FVector3(1.5f, 0.5f, -1.0f), FVector3(0, 0, 1)),   FRay(FVector3(0.5f, 0.5f, 5.0f), FVector3(0, 0, -1)),
        FRay(FVector3(-3.0f, 0.5f, 1.5f), FVector3(1, 0, 0)),   FRay(FVector3(0.5f, 0.5f, -1.0f), FVector3(0.1f, 0, 1)),
    };
    FMatrix4 world;
    FtMatrixRotationZ(&world, 0.3f);
    for (const FMatrix4* placement : {&FMatrix4::IDENTITY, static_cast<const FMatrix4*>(&world)}) {
        for (const FRay& ray : rays) {
            float plain = 0.0f, inflated = 0.0f;
            int hit = mesh->Intersect(*placement, ray, &plain, nullptr);
            EXPECT_EQ(mesh->IntersectInflated(*placement, ray, 0.0f, &inflated), hit);
            EXPECT_EQ(inflated, plain);
        }
    }
    // Inflating moves the faces along their normals, towards the ray here.
    float distance = 0.0f;
    ASSERT_EQ(mesh->IntersectInflated(FMatrix4::IDENTITY, rays[0], 0.25f, &distance), 1);
    EXPECT_FLOAT_EQ(distance, 1.75f);
    mesh->Release();
}

TEST_F(MeshQueryTest, BonesSkinTheTestedPositions) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    FMesh* mesh = BuildMesh(positions, faces);
    // Every corner follows bone 0 fully; its second slot names bone 9, which
    // the caller does not have, and is skipped.
    std::vector<float> weights;
    std::vector<uint8_t> indices;
    for (int k = 0; k < 4; k++) {
        weights.insert(weights.end(), {1.0f, 1.0f, 0.0f, 0.0f});
        indices.insert(indices.end(), {0, 9, 255, 255});
    }
    AddBuiltChannel(mesh, FMesh::UsageBlendWeights, FMesh::KIND_FLOAT4, weights);
    AddBuiltChannel(mesh, FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4, indices);
    FMatrix4 bone;
    FtMatrixTranslation(&bone, 0.0f, 0.0f, 0.25f);
    FRay ray(FVector3(0.5f, 0.5f, -1.0f), FVector3(0, 0, 1));
    float distance = 0.0f;
    ASSERT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr, &bone, 1), 1);
    EXPECT_FLOAT_EQ(distance, 1.25f);
    ASSERT_EQ(mesh->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 1.0f);
    mesh->Release();

    // The frustum test skins the corners of its faces: a small frustum near
    // one corner of a large square meets no corner and no edge of it until
    // the bone moves that corner inside.
    positions.clear();
    faces.clear();
    AppendQuad(positions, faces, 0, 0, 4, 4, 0);
    mesh = BuildMesh(positions, faces);
    AddBuiltChannel(mesh, FMesh::UsageBlendWeights, FMesh::KIND_FLOAT4, weights);
    AddBuiltChannel(mesh, FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4, indices);
    FMatrix4 shift, scale, clip;
    FtMatrixTranslation(&shift, -0.5f, -0.5f, 0.0f);
    FtMatrixScaling(&scale, 5.0f, 5.0f, 1.0f);
    FtMatrixMultiply(&clip, &shift, &scale);
    FFrustum frustum;
    frustum.FromMatrix(clip);
    FtMatrixTranslation(&bone, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, frustum), 0);
    EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, frustum, &bone, 1), 1);
    mesh->Release();
}

TEST_F(MeshQueryTest, FrustumTestFindsCornersAndCrossingEdges) {
    // The identity matrix's frustum is the cube from -1 to 1.
    FFrustum frustum;
    frustum.FromMatrix(FMatrix4::IDENTITY);
    struct Case {
        const char* what;
        std::vector<FVector3> corners;
        int inside;
    };
    const Case cases[] = {
        {"far away", {FVector3(5, 5, 0), FVector3(6, 5, 0), FVector3(5, 6, 0)}, 0},
        {"a corner inside", {FVector3(0.5f, 0.5f, 0), FVector3(6, 5, 0), FVector3(5, 6, 0)}, 1},
        {"an edge through", {FVector3(-5, 0, 0), FVector3(5, 0.1f, 0), FVector3(5, -0.1f, 0)}, 1},
        // A face around the whole frustum, neither corner nor edge inside, is not found.
        {"around", {FVector3(-100, -100, 0), FVector3(100, -100, 0), FVector3(0, 100, 0)}, 0},
    };
    for (const Case& c : cases) {
        FMesh* mesh = BuildMesh(c.corners, {0, 1, 2});
        EXPECT_EQ(mesh->Intersect(FMatrix4::IDENTITY, frustum), c.inside) << c.what;
        mesh->Release();
    }
    // Placed by a world matrix.
    FMesh* mesh = BuildMesh({FVector3(5, 5, 0), FVector3(6, 5, 0), FVector3(5, 6, 0)}, {0, 1, 2});
    FMatrix4 world;
    FtMatrixTranslation(&world, -5.2f, -5.2f, 0.0f);
    EXPECT_EQ(mesh->Intersect(world, frustum), 1);
    mesh->Release();
}

TEST_F(MeshQueryTest, RandomPointsLieOnAndInsideACube) {
    FMesh* cube = BuildCube();
    const float e = 1e-5f;
    bool interior = false;
    for (int i = 0; i < 300; i++) {
        FVector3 points[3] = {cube->RandomEdgePoint(), cube->RandomSurfacePoint(), cube->RandomVolumePoint()};
        for (int kind = 0; kind < 3; kind++) {
            const FVector3& p = points[kind];
            float largest = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            EXPECT_LE(largest, 1.0f + e) << kind;
            // Edge and surface points lie on a side.
            if (kind < 2) {
                EXPECT_NEAR(largest, 1.0f, e) << kind;
            }
        }
        const FVector3& v = points[2];
        if (std::fabs(v.x) < 0.99f && std::fabs(v.y) < 0.99f && std::fabs(v.z) < 0.99f) interior = true;
    }
    EXPECT_TRUE(interior);
    cube->Release();

    // An open mesh has no wall behind its face: the point stays on the face.
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    FMesh* quad = BuildMesh(positions, faces);
    for (int i = 0; i < 50; i++) {
        FVector3 p = quad->RandomVolumePoint();
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 1.0f);
    }
    quad->Release();

    // A mesh without faces gives the origin.
    FMesh* empty = Make<FMesh>();
    for (FVector3 p : {empty->RandomEdgePoint(), empty->RandomSurfacePoint(), empty->RandomVolumePoint()}) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    empty->SetFaceCount(0);
    EXPECT_EQ(empty->RandomVolumePoint().x, 0.0f);
    empty->Release();
}

TEST_F(MeshQueryTest, QuadGeneratorCornersChannelsAndFaces) {
    FMesh* quad = FtCreateQuadMesh(FRect(0, 0, 1, 1), FRect(0, 0, 1, 1), FMatrix4::IDENTITY, nullptr, FName("Quad"),
                                   FName::NONE, 0);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetName(), FName("Quad"));
    ASSERT_EQ(quad->GetVertexCount(), 4u);
    ASSERT_EQ(quad->GetFaceCount(), 2u);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(quad->GetVertexPtr(k)->x, corners[k][0]);
        EXPECT_EQ(quad->GetVertexPtr(k)->y, corners[k][1]);
        EXPECT_EQ(quad->GetVertexPtr(k)->z, 0.0f);
    }
    const uint32_t* faces = quad->GetFaceIndices()->GetIndexPtr();
    EXPECT_EQ(std::vector<uint32_t>(faces, faces + 6), (std::vector<uint32_t>{1, 2, 0, 3, 2, 1}));
    const uint32_t usages[4] = {FMesh::UsageNormal, FMesh::UsageTangent, FMesh::UsageBinormal, FMesh::UsageTexCoord};
    ASSERT_EQ(quad->GetChannelCount(), 4);
    for (int i = 0; i < 4; i++) {
        const FMesh::Channel* channel = quad->GetChannel(i);
        EXPECT_EQ(channel->pAttribute->GetUsage(), usages[i]);
        EXPECT_EQ(channel->pAttribute->GetCount(), 4u);
        EXPECT_EQ(channel->pIndices, quad->GetFaceIndices());
        EXPECT_EQ(channel->SubChannelID, -1);
        // The mesh's channels hold the only references.
        EXPECT_EQ(channel->pAttribute->GetRefCount(), 1);
    }
    const FVector3* normals = static_cast<const FVector3*>(quad->GetChannel(0)->pAttribute->GetAttributePtr());
    const FVector3* tangents = static_cast<const FVector3*>(quad->GetChannel(1)->pAttribute->GetAttributePtr());
    const FVector2* uv = static_cast<const FVector2*>(quad->GetChannel(3)->pAttribute->GetAttributePtr());
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(normals[k].z, 1.0f);
        EXPECT_NEAR(tangents[k].x, 1.0f, 1e-6);
        EXPECT_EQ(uv[k].x, corners[k][0]);
        EXPECT_EQ(uv[k].y, corners[k][1]);
    }
    EXPECT_EQ(quad->GetMeshFlags() & 0x30000u, 0x30000u);
    quad->Release();

    // A transform places corners and turns normals.
    FMatrix4 turn;
    FtMatrixRotationX(&turn, 3.1415927f);
    FMesh* turned = FtCreateQuadMesh(FRect(2, 3, 4, 5), FRect(0, 0, 1, 1), turn, nullptr, FName::NONE, FName::NONE, 0);
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->GetVertexPtr(3)->y, -5.0f, 1e-5);
    EXPECT_NEAR(static_cast<const FVector3*>(turned->GetChannel(0)->pAttribute->GetAttributePtr())[0].z, -1.0f, 1e-5);
    turned->Release();
}

TEST_F(MeshQueryTest, SphereGeneratorCountsPoleAndRadius) {
    FMesh* sphere = FtCreateSphereMesh(0.5f, 15, 15, nullptr, FName::NONE, FName::NONE, 0);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetVertexCount(), 256u);
    EXPECT_EQ(sphere->GetFaceCount(), 450u);
    // The pole (0, 0, -r), turned a quarter about x.
    EXPECT_NEAR(sphere->GetVertexPtr(0)->x, 0.0f, 1e-5);
    EXPECT_NEAR(sphere->GetVertexPtr(0)->y, 0.5f, 1e-5);
    EXPECT_NEAR(sphere->GetVertexPtr(0)->z, 0.0f, 1e-5);
    const FVector3* normals = static_cast<const FVector3*>(sphere->GetChannel(0)->pAttribute->GetAttributePtr());
    for (uint32_t k = 0; k < 256; k++) {
        const FVector3& p = *sphere->GetVertexPtr(int(k));
        EXPECT_NEAR(p.Magnitude(), 0.5f, 1e-5) << k;
        EXPECT_NEAR(normals[k].x, p.x * 2.0f, 1e-4) << k;
        EXPECT_NEAR(normals[k].z, p.z * 2.0f, 1e-4) << k;
    }
    // Faces: (a, b, a + 1) and (b, b + 1, a + 1) for each step.
    const uint32_t* faces = sphere->GetFaceIndices()->GetIndexPtr();
    EXPECT_EQ(std::vector<uint32_t>(faces, faces + 6), (std::vector<uint32_t>{0, 16, 1, 16, 17, 1}));
    const FVector2* uv = static_cast<const FVector2*>(sphere->GetChannel(3)->pAttribute->GetAttributePtr());
    EXPECT_FLOAT_EQ(uv[16 * 3 + 5].x, 3.0f / 15.0f);
    EXPECT_FLOAT_EQ(uv[16 * 3 + 5].y, 5.0f / 15.0f);
    // A ray from outside hits the front of the sphere.
    float distance = 0.0f;
    EXPECT_EQ(sphere->Intersect(FMatrix4::IDENTITY, FRay(FVector3(0.01f, 0.02f, -3.0f), FVector3(0, 0, 1)), &distance,
                                nullptr), 1);
    EXPECT_NEAR(distance, 2.5f, 0.02f);
    sphere->Release();

    EXPECT_EQ(FtCreateSphereMesh(1.0f, 0, 15, nullptr, FName::NONE, FName::NONE, 0), nullptr);
    EXPECT_EQ(FtCreateSphereMesh(1.0f, 0x10000, 0x10000, nullptr, FName::NONE, FName::NONE, 0), nullptr);
    EXPECT_EQ(TakeErrors(), 2);
}

}  // namespace meshquerytest
