// The cluster's render mesh: the layout per type and what UpdateMesh writes
// for sprites, two-sided sprites, beams and points.
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/mesh.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "particlefixture.h"

namespace particlemeshtest {

// The tests share one path: Cluster builds and announces the type, SetInt changes further
// properties, Add spawns particles, UpdateMesh writes the mesh, and Channel and Faces read it back
// through raw pointers.
class ParticleMeshTest : public ParticleTest {
protected:
    // Both writes come before the one PropertyChanged call, and tests read the mesh's layout
    // straight afterwards, with no UpdateMesh between. For a lit cluster the single announcement
    // under "LitParticles" has to cover the new type as well.
    FParticleCluster* Cluster(int32_t type, int32_t max, bool lit = false) {
        FParticleCluster* cluster = effect->Cluster("Mesh", max);
        SetInt(cluster, "Type", type);
        if (lit) cluster->SetClusterFlags(FParticleCluster::Flag::LitParticles);
        cluster->PropertyChanged(cluster->FindProperty(FName(lit ? "LitParticles" : "Type")));
        return cluster;
    }
    // A world turned and moved, and a camera turned and moved another way, so
    // that neither alignment's turn is plain.
    static void TurnedWorldAndCamera(FMatrix4* world, FMatrix4* camera) {
        // The product of turn and move keeps the turn in its 3x3 part. The moves matter because
        // corners and frame axes are directions: a translation that leaked into them would show up
        // in the comparisons.
        FMatrix4 spin, move;
        FtMatrixRotationX(&spin, 0.7f);
        FtMatrixTranslation(&move, -3, 0.5f, 4);
        FtMatrixMultiply(world, &spin, &move);
        FtMatrixRotationY(&spin, 0.3f);
        FtMatrixTranslation(&move, 2, 1, -5);
        FtMatrixMultiply(camera, &spin, &move);
    }
    // Writes the stored value without calling PropertyChanged, which is enough for values that
    // UpdateMesh reads afresh, such as the alignment and the sub-texture grid. The name must be
    // that of a 32-bit integer property, since the address is cast unchecked.
    static void SetInt(FParticleCluster* cluster, const char* name, int32_t value) {
        *static_cast<int32_t*>(cluster->FindProperty(FName(name))->GetValueAddress(cluster)) = value;
    }
    // A live particle at a position with a scale.
    static FParticle* Add(FParticleCluster* cluster, const FVector3& position, int buffer = 0) {
        // The cluster must still have room, as the slot is used unchecked. An update that sorts
        // changes which record a slot finds, so tests look particles up again by slot afterwards.
        int slot = cluster->SpawnParticle(nullptr, nullptr, buffer);
        FParticle* particle = cluster->GetParticle(slot, buffer);
        particle->Position = position;
        return particle;
    }
    template <typename T>
    static T* Channel(FMesh* mesh, uint32_t usage) {
        // A negative channel number means that the layout has no such usage, and gives null. T
        // must match the stored element: the tests read usage 6 as FVector2, usage 5 as FVector4
        // and the frame axes as FVector3.
        int channel = mesh->FindChannel(usage, 0, -1);
        return channel < 0 ? nullptr : static_cast<T*>(mesh->GetChannel(channel)->GetAttributes()->GetAttributePtr());
    }
    static std::vector<uint32_t> Faces(FMesh* mesh, uint32_t first, uint32_t count) {
        // Counts in faces, three indices each: first 4 and count 4 give the indices 12 to 23.
        const uint32_t* index = mesh->GetFaceIndices()->GetIndexPtr();
        return std::vector<uint32_t>(index + 3 * first, index + 3 * (first + count));
    }
};

// Compares each component by itself. A NaN on either side makes its comparison false, so such a
// vector is near nothing, not even itself.
bool Near(const FVector3& a, const FVector3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(ParticleMeshTest, LayoutPerType) {
    // The numbers are for a capacity of 3. A sprite takes 4 vertices and 2 faces, a two-sided one
    // 8 and 4. A beam takes 2 vertices per particle and 2 faces per gap between neighbours, so 3
    // particles give 6 vertices and 2 * (3 - 1) = 4 faces.
    struct Case {
        const char* name;
        int32_t type;
        bool lit;
        uint32_t vertices, faces;
        std::vector<uint32_t> usages;  // channels in order
    } cases[] = {
        {"sprites", FParticleCluster::TYPE_SPRITES, false, 12, 6, {6, 5}},
        {"lit sprites", FParticleCluster::TYPE_SPRITES, true, 12, 6, {6, 5, 2, 4, 3}},
        {"two-sided", FParticleCluster::TYPE_2SIDEDSPRITES, false, 24, 12, {6, 5}},
        {"beam", FParticleCluster::TYPE_BEAM, false, 6, 4, {6, 5}},
        {"points", FParticleCluster::TYPE_POINTS, false, 3, 0, {}},
        {"meshes", FParticleCluster::TYPE_MESHES, true, 0, 0, {}},
    };
    for (const Case& c : cases) {
        FParticleCluster* cluster = Cluster(c.type, 3, c.lit);
        FMesh* mesh = cluster->GetMesh();
        // Only the low 16 bits are compared, because UpdateMesh adds the bit 0x10000 later on.
        EXPECT_EQ(mesh->GetMeshFlags() & 0xFFFF, 3u) << c.name;
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(mesh->GetFaceCount(), c.faces) << c.name;
        // Stops the test on a mismatch, since the loop below asks for as many channels as are
        // expected.
        ASSERT_EQ(mesh->GetChannelCount(), int(c.usages.size())) << c.name;
        for (size_t i = 0; i < c.usages.size(); i++) {
            FMesh::Channel* channel = mesh->GetChannel(int(i));
            EXPECT_EQ(channel->GetAttributes()->GetUsage(), c.usages[i]) << c.name;
            EXPECT_EQ(channel->GetAttributes()->GetCount(), c.vertices) << c.name;
            // All channels share the index buffer of the faces, so one vertex number selects the
            // position and every attribute together.
            EXPECT_EQ(channel->pIndices, mesh->GetFaceIndices()) << c.name;
            EXPECT_EQ(channel->SubChannelID, -1) << c.name;
        }
        // Points and meshes have no colour channel to look up. For the rest, alpha has to be 1
        // from the layout alone, as no update has run yet.
        if (c.usages.empty()) continue;
        const FVector4* color = Channel<FVector4>(mesh, 5);
        for (uint32_t v = 0; v < c.vertices; v++) ASSERT_EQ(color[v].w, 1.0f) << c.name;
    }
    // Sprite coordinates and triangles; the second side's triangles reversed.
    FParticleCluster* twoSided = Cluster(FParticleCluster::TYPE_2SIDEDSPRITES, 2);
    // The second particle is checked, not the first, so that the offsets per particle count too:
    // its vertices start at 8 and its faces at 4.
    const FVector2* uv = Channel<FVector2>(twoSided->GetMesh(), 6);
    const float expected[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(uv[8 + k].x, expected[k][0]) << k;
        EXPECT_EQ(uv[8 + k].y, expected[k][1]) << k;
    }
    // The first side runs 8, 9, 10 and the second 12, 14, 13: swapping the last two corners turns
    // the winding round, so the second side faces the other way.
    EXPECT_EQ(Faces(twoSided->GetMesh(), 4, 4), (std::vector<uint32_t>{8, 9, 10, 9, 11, 10, 12, 14, 13, 13, 14, 15}));
    FParticleCluster* beam = Cluster(FParticleCluster::TYPE_BEAM, 3);
    // Particle i owns the vertices 2i and 2i + 1. The gap after it is filled by (2i, 2i + 1, 2i +
    // 2) and (2i + 1, 2i + 3, 2i + 2), so i = 1 gives 2, 3, 4 and 3, 5, 4.
    EXPECT_EQ(Faces(beam->GetMesh(), 0, 4), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    // Along the ribbon the fresh layout counts particles: vertex 5 belongs to particle 5 / 2 = 2.
    EXPECT_EQ(Channel<FVector2>(beam->GetMesh(), 6)[5].y, 2.0f);
    // A capacity of 0: an empty mesh.
    FParticleCluster* none = Cluster(FParticleCluster::TYPE_SPRITES, 0);
    EXPECT_EQ(none->GetMesh()->GetChannelCount(), 0);
    EXPECT_EQ(none->GetMesh()->GetVertexCount(), 0u);
}

TEST_F(ParticleMeshTest, SpritesFillLiveParticlesOnly) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, 10);
    SetInt(cluster, "Alignment", FParticleCluster::ALIGNMENT_NONE);
    FMesh* mesh = cluster->GetMesh();
    // Marks all 10 * 4 vertices with a value that no particle here produces, so a write past the
    // live particles can be seen.
    for (uint32_t v = 0; v < 40; v++) *mesh->GetVertexPtr(int(v)) = FVector3(-7, -7, -7);
    for (int i = 0; i < 3; i++) {
        FParticle* p = Add(cluster, FVector3(float(i), 0, 0));
        p->Scale = FVector3(2, 4, 1);
        p->Color = FColorVec4(0.5f, 0.25f, 0.125f, 0.75f);
    }
    const uint32_t flags = mesh->GetMeshFlags();
    // The third argument asks for sorting and the fourth picks the particle buffer. Face counts
    // are kept per buffer, so buffer 1 stays at 0 while buffer 0 gets 3 * 2.
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(cluster->GetFaceCount(0), 6);
    EXPECT_EQ(cluster->GetFaceCount(1), 0);
    EXPECT_EQ(mesh->GetMeshFlags(), flags | 0x10000u);
    // Corners scaled by the particle's scale around its position.
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(4), FVector3(0, 2, 0)));
    // Vertex 7 is the last corner of particle 1, at x = 1: 1 + 0.5 * 2 = 2 across and -0.5 * 4 =
    // -2 down.
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(7), FVector3(2, -2, 0)));
    EXPECT_EQ(Channel<FVector4>(mesh, 5)[11].w, 0.75f);
    // Three live particles end at vertex 3 * 4 = 12, and from there on the marks must remain.
    for (uint32_t v = 12; v < 40; v++) ASSERT_TRUE(Near(*mesh->GetVertexPtr(int(v)), FVector3(-7, -7, -7))) << v;
    // A world rotation turns the corners, not the positions.
    FMatrix4 world;
    FtMatrixRotationZ(&world, FT_PI / 2);
    cluster->UpdateMesh(world, FMatrix4::IDENTITY, 0, 0);
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(0), FVector3(-2, -1, 0)));  // top-left (-1, 2) turned a quarter
    // A buffer that does not exist: nothing.
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 2);
    EXPECT_EQ(cluster->GetFaceCount(0), 6);
}

// The alignment is left as the cluster starts out, and the expected corners show that this is the
// one that follows the camera.
TEST_F(ParticleMeshTest, ViewerAlignedQuadsFaceAnOffCentreCamera) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, 4, true);
    Add(cluster, FVector3(0, 0, 0));
    // A camera turned a quarter about y and moved off centre.
    FMatrix4 turn, move, camera;
    FtMatrixRotationY(&turn, FT_PI / 2);
    FtMatrixTranslation(&move, 3, 1, 2);
    FtMatrixMultiply(&camera, &turn, &move);
    cluster->UpdateMesh(FMatrix4::IDENTITY, camera, 0, 0);
    FMesh* mesh = cluster->GetMesh();
    FVector3 expected, corner(-0.5f, 0.5f, 0);
    // The corner is turned as a direction, which drops the camera's move of (3, 1, 2). The quad
    // therefore stays centred on its particle at the origin.
    FtVec3TransformNormal(&expected, &corner, &camera);
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(0), expected));
    FVector3 normal, back(0, 0, -1);
    FtVec3TransformNormal(&normal, &back, &camera);
    EXPECT_TRUE(Near(Channel<FVector3>(mesh, 2)[0], normal));
    EXPECT_TRUE(Near(Channel<FVector3>(mesh, 4)[1], FVector3(0, 0, -1)));  // x turned a quarter about y
}

TEST_F(ParticleMeshTest, VelocityAlignedQuadsLieAlongTheMotion) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_2SIDEDSPRITES, 4, true);
    SetInt(cluster, "Alignment", FParticleCluster::ALIGNMENT_VELOCITY);
    FParticle* p = Add(cluster, FVector3(5, 0, 0));
    p->Velocity = FVector3(0, 3, 0);
    // The x scale is the length along the motion and the y scale the width across it. The quad
    // reaches 2 either way along y and 1 to each side, and the speed of 3 does not stretch it.
    p->Scale = FVector3(4, 2, 1);
    FParticle* still = Add(cluster, FVector3(1, 1, 1));  // at rest: collapsed, finite
    (void)still;
    FMatrix4 camera;
    FtMatrixTranslation(&camera, 0, 0, 10);  // eye at (0, 0, -10)
    cluster->UpdateMesh(FMatrix4::IDENTITY, camera, 0, 0);
    FMesh* mesh = cluster->GetMesh();
    EXPECT_EQ(cluster->GetFaceCount(0), 8);
    // d = (0, 2, 0); s = normalised((5, 0, 0) - eye); side = s x d scaled to half the height.
    FVector3 s(5, 0, 10);
    s.Normalize();
    // s has no y part, so its cross product with the unit y axis already has length 1, which is
    // half the width of 2. It comes to about (-0.894, 0, 0.447), so vertex 0 lies near (4.106, -2,
    // 0.447).
    FVector3 side = (s ^ FVector3(0, 1, 0)) * 1.0f;
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(0), FVector3(5, -2, 0) + side));
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(3), FVector3(5, 2, 0) - side));
    // The second side repeats the corners of the first at the same places; only its winding and
    // its frame differ.
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(7), *mesh->GetVertexPtr(3)));
    // The second side gets the frame negated.
    EXPECT_TRUE(Near(Channel<FVector3>(mesh, 4)[0], FVector3(0, 1, 0)));
    EXPECT_TRUE(Near(Channel<FVector3>(mesh, 4)[5], FVector3(0, -1, 0)));
    // The resting particle owns the vertices 8 to 15. With no velocity there is no direction to
    // normalise, and dividing by that zero length would put NaNs into the mesh.
    for (int v = 8; v < 16; v++) ASSERT_TRUE(Finite(*mesh->GetVertexPtr(v))) << v;
    EXPECT_TRUE(Near(*mesh->GetVertexPtr(8), FVector3(1, 1, 1)));
}

// The corners and frames are, to the bit, what the rotation, placement and
// transform functions give, for turns of every size and broken quaternions,
// over more particles than the mesh turns at once.
TEST_F(ParticleMeshTest, TurnedCornersAreTheMatrixFunctionsResultsToTheBit) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Both identities, a zero quaternion, half and quarter turns, a tiny angle, one of length 3,
    // NaN in the axis and in w, an infinity, and negative zeros.
    const FQuaternion special[] = {{0, 0, 0, 1},        {0, 0, 0, -1},       {0, 0, 0, 0},       {0, 1, 0, 0},
                                   {0.0005f, 0, 0, 1},  {0, 0, 0.7071068f, 0.7071068f},         {0, 0, 0, 3},
                                   {nan, 0.5f, 0, 0.5f}, {0.5f, 0, 0, nan},  {inf, 0, 0, 0.5f},  {-0.0f, -0.0f, 1, -0.0f}};
    const int n = 150;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<FQuaternion> turns;
    for (int i = 0; i < n; i++) {
        FQuaternion q(unit(random), unit(random), unit(random), unit(random));
        if (i % 3 != 0) FtQuaternionNormalize(&q, &q);  // every third one not of unit length
        // Special turns also fall on every i whose remainder by 13 is 11 or 12, and on the last
        // seven: i = 24 takes special[24 % 11] = special[2]. They sit at varying places among
        // ordinary turns.
        turns.push_back(i % 13 < 11 && i < 143 ? q : special[i % 11]);
    }
    // Puts each special turn in at least once, at 0, 13 and so on up to 130, which needs n above
    // 130.
    for (size_t i = 0; i < std::size(special); i++) turns[i * 13] = special[i];
    FMatrix4 world, camera;
    TurnedWorldAndCamera(&world, &camera);
    for (int32_t alignment : {FParticleCluster::ALIGNMENT_NONE, FParticleCluster::ALIGNMENT_VIEWER}) {
        FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, n, true);
        SetInt(cluster, "Alignment", alignment);
        for (int i = 0; i < n; i++) {
            FParticle* p = Add(cluster, FVector3(unit(random), unit(random), unit(random)));
            p->Rotation = turns[size_t(i)];
            // A z scale of -1 turns a corner's z of 0 into -0, and must not flip the normal, whose
            // expected value is worked out without the scale.
            p->Scale = FVector3(1 + unit(random), 1 + unit(random), i % 7 == 0 ? -1.0f : 1.0f);
        }
        cluster->UpdateMesh(world, camera, 0, 0);
        FMesh* mesh = cluster->GetMesh();
        const FVector3* normals = Channel<FVector3>(mesh, FMesh::UsageNormal);
        FMatrix4 viewWorld;
        // Viewer alignment turns by camera times world, in that order; without alignment the world
        // alone turns the quad.
        FtMatrixMultiply(&viewWorld, &camera, &world);
        const FMatrix4& turn = alignment == FParticleCluster::ALIGNMENT_VIEWER ? viewWorld : world;
        const FVector3 corners[4] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};
        int differ = 0;
        for (int i = 0; i < n; i++) {
            const FParticle* p = cluster->GetParticle(i, 0);
            FMatrix4 rotation, placed;
            FtMatrixRotationQuaternion(&rotation, &p->Rotation);
            FtMatrixMultiply(&placed, &rotation, &turn);
            FVector3 expected[5];
            for (int k = 0; k < 4; k++) {
                // The order of the steps is part of what is tested: scale, turn, then position
                // plus corner. Folding or reordering them rounds differently, and with NaNs the
                // order of operands may decide which one survives.
                const FVector3 corner = corners[k] * p->Scale;
                FtVec3TransformNormal(&expected[k], &corner, &placed);
                expected[k] = p->Position + expected[k];
            }
            const FVector3 back(0, 0, -1);
            FtVec3TransformNormal(&expected[4], &back, &placed);
            const FVector3 got[5] = {*mesh->GetVertexPtr(4 * i), *mesh->GetVertexPtr(4 * i + 1),
                                     *mesh->GetVertexPtr(4 * i + 2), *mesh->GetVertexPtr(4 * i + 3), normals[4 * i]};
            // Bytes are compared because == would reject equal NaNs and accept 0 for -0.
            if (std::memcmp(got, expected, sizeof got) != 0) {
                differ++;
                ADD_FAILURE() << "alignment " << alignment << ", particle " << i;
            }
        }
        EXPECT_EQ(differ, 0);
    }
}

// A turn whose w is NaN makes every entry of the rotation, and every corner
// and frame axis of the particle, that very NaN, sign and all: the sine and
// cosine of the angle carry one NaN, so no sum's order of operands chooses
// between it and its negation.
TEST_F(ParticleMeshTest, ANaNTurnLeavesItsOwnNaNInEveryCornerAndAxis) {
    // Two NaNs never compare equal as floats, so they are compared by their bit patterns.
    const auto bitsOf = [](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    FMatrix4 world, camera;
    TurnedWorldAndCamera(&world, &camera);
    // The two values differ in the sign bit alone. A NaN of fixed sign made on the way, instead of
    // the one carried over from w, would fail one of the two passes.
    for (const float w : {std::nanf(""), -std::nanf("")}) {
        const uint32_t nan = bitsOf(w);
        const FQuaternion turn(0.5f, 0, 0, w);
        FMatrix4 rotation;
        FtMatrixRotationQuaternion(&rotation, &turn);
        // Only the 3x3 part is checked, being the part that turns directions.
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) EXPECT_EQ(bitsOf(rotation.m[r][c]), nan) << std::hex << nan << " " << r << c;
        }
        for (int32_t alignment : {FParticleCluster::ALIGNMENT_NONE, FParticleCluster::ALIGNMENT_VIEWER}) {
            FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, 1, true);
            SetInt(cluster, "Alignment", alignment);
            FParticle* p = Add(cluster, FVector3(1, 2, 3));
            p->Rotation = turn;
            p->Scale = FVector3(2, 0.5f, 1);
            cluster->UpdateMesh(world, camera, 0, 0);
            FMesh* mesh = cluster->GetMesh();
            const FVector3* channels[4] = {mesh->GetVertexPtr(0), Channel<FVector3>(mesh, FMesh::UsageNormal),
                                           Channel<FVector3>(mesh, FMesh::UsageTangent),
                                           Channel<FVector3>(mesh, FMesh::UsageBinormal)};
            for (int channel = 0; channel < 4; channel++) {
                // The frame channels exist only in a lit layout, so a missing one stops the test
                // before it is read.
                ASSERT_NE(channels[channel], nullptr);
                for (int v = 0; v < 4; v++) {
                    const FVector3& got = channels[channel][v];
                    for (float coordinate : {got.x, got.y, got.z}) {
                        EXPECT_EQ(bitsOf(coordinate), nan)
                            << std::hex << nan << ", alignment " << alignment << ", channel " << channel << ", vertex " << v;
                    }
                }
            }
        }
    }
}

// The turn's angle is the arc cosine of w, worked out inline except where
// the inline value lies too near a rounding boundary to be trusted: for w
// swept over every binade of [-1, 1], and for values that are left to the
// library, the corners stay the matrix functions' to the bit.
TEST_F(ParticleMeshTest, TurnAnglesOverTheWholeRangeOfWAreTheMatrixFunctionsResultsToTheBit) {
    // Besides values picked singly, the list holds the neighbours of 0.5 and 1, both zeros and the
    // negative subnormal nearest to zero.
    std::vector<float> ws = {0x1.02d204p-1f, 0x1.1b21e6p-1f, 0x1.9076cp-1f,  0x1.f8838ep-1f,
                             -0x1.00c66p-1f, -0x1.6af672p-1f, 0x1.05f22p-3f, 0.5f,
                             -0.5f,          1.0f,            -1.0f,         0.0f,
                             -0.0f,          0x1.fffffep-2f,  0x1.000002p-1f, 1e-30f,
                             -1e-45f,        0x1.fffffep-1f,  -0x1.fffffep-1f};
    // Steps through bit patterns rather than values, so each full binade gets about the same
    // share: 2^23 / 0x8765, some 242 samples. 0x3F800000 is 1.0f; with both signs and the 19
    // values above this makes 61493 particles.
    for (uint32_t bits = 0; bits <= 0x3F800000u; bits += 0x8765) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t pattern = bits | sign;
            float w;
            std::memcpy(&w, &pattern, sizeof w);
            ws.push_back(w);
        }
    }
    const int n = int(ws.size());
    ASSERT_LE(n, FParticleCluster::MAX_CAPACITY);
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, n);
    for (float w : ws) {
        // The axis (0.6, 0, 0.8) has length 1, so scaling it by sqrt(1 - w * w) gives a unit
        // quaternion up to rounding. For w = 0.5, s is about 0.866. The fmax keeps the root's
        // argument from going below 0.
        const float s = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
        Add(cluster, FVector3(0.5f, -1, 2))->Rotation = FQuaternion(0.6f * s, 0, 0.8f * s, w);
    }
    FMatrix4 camera;
    FtMatrixRotationY(&camera, 0.3f);
    cluster->UpdateMesh(FMatrix4::IDENTITY, camera, 0, 0);
    FMesh* mesh = cluster->GetMesh();
    const FVector3 corners[4] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};
    int differ = 0;
    for (int i = 0; i < n; i++) {
        const FParticle* p = cluster->GetParticle(i, 0);
        FMatrix4 rotation, placed;
        FtMatrixRotationQuaternion(&rotation, &p->Rotation);
        // With an identity world the camera alone is the whole turn of a viewer-aligned quad.
        FtMatrixMultiply(&placed, &rotation, &camera);
        for (int k = 0; k < 4; k++) {
            const FVector3 corner = corners[k] * p->Scale;
            FVector3 expected;
            FtVec3TransformNormal(&expected, &corner, &placed);
            expected = p->Position + expected;
            // The count goes up for each corner that differs, but only the first ten are printed,
            // as one error could otherwise report many thousands.
            if (std::memcmp(mesh->GetVertexPtr(4 * i + k), &expected, sizeof expected) != 0 && differ++ < 10) {
                ADD_FAILURE() << "w " << p->Rotation.w << " corner " << k;
            }
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(ParticleMeshTest, SubTextureCells) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, 4);
    FParticle* p = Add(cluster, FVector3(0, 0, 0));
    // Cells are numbered along the rows. In the 4 x 2 grid below, cell 5 is column 5 % 4 = 1 and
    // row 5 / 4 = 1, so u runs from 1/4 to 2/4 and v from 1/2 to 1.
    p->SubTexture = 5;
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    // Fetched once and read after each later update, so UpdateMesh has to rewrite the coordinates
    // in place.
    const FVector2* uv = Channel<FVector2>(cluster->GetMesh(), 6);
    EXPECT_EQ(uv[3].x, 1.0f);  // a 1 x 1 grid keeps the layout's coordinates
    SetInt(cluster, "SubTexturesHorizontal", 4);
    SetInt(cluster, "SubTexturesVertical", 2);
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(uv[0].x, 0.25f);
    EXPECT_EQ(uv[0].y, 0.5f);
    EXPECT_EQ(uv[3].x, 0.5f);
    EXPECT_EQ(uv[3].y, 1.0f);
    // Column 9 % 4 = 1 and row 9 / 4 = 2, so v ends at 3/2.
    p->SubTexture = 9;  // past the last cell: beyond 1, not clamped
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(uv[3].y, 1.5f);
    // A stored grid side below 1 counts as 1.
    SetInt(cluster, "SubTexturesHorizontal", 0);
    // The grid is now 1 x 2: cell 1 is column 0 of row 1, which spans the full width and the lower
    // half.
    p->SubTexture = 1;
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(uv[0].x, 0.0f);
    EXPECT_EQ(uv[0].y, 0.5f);
    EXPECT_EQ(uv[3].x, 1.0f);
}

TEST_F(ParticleMeshTest, SortsBackToFrontOnRequest) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_SPRITES, 4);
    // The identity camera has its eye at the origin, so z is the distance, and the particles are
    // added out of order.
    for (float z : {1.0f, 9.0f, 4.0f}) Add(cluster, FVector3(0, 0, z));
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Position.z, 1.0f);  // not asked: unsorted
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 1, 0);
    std::vector<float> order;
    for (int i = 0; i < 3; i++) order.push_back(cluster->GetParticle(i, 0)->Position.z);
    EXPECT_EQ(order, (std::vector<float>{9.0f, 4.0f, 1.0f}));
    EXPECT_EQ(cluster->GetParticle(0, 0)->Index, 1);  // records keep their Index
    FVector3 eye(0, 0, 0);
    EXPECT_EQ(FParticleCluster::StaticCompareParticles(cluster->GetParticle(0, 0), cluster->GetParticle(1, 0), &eye),
              -1);
    // There is no result of 0 for a tie: a particle compared with itself gives 1, while -1 above
    // puts the farther one first.
    EXPECT_EQ(FParticleCluster::StaticCompareParticles(cluster->GetParticle(0, 0), cluster->GetParticle(0, 0), &eye),
              1);
    // A particle that is not a number keeps the sort defined.
    cluster->GetParticle(1, 0)->Position.x = std::nanf("");
    // A NaN distance compares false with any other, so no order is expected here, only that the
    // sort ends and keeps all three particles.
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 1, 0);
    EXPECT_EQ(cluster->GetParticleCount(0), 3);
}

TEST_F(ParticleMeshTest, BeamsJoinStrandsOrderedByAge) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_BEAM, 8);
    const struct {
        int strand;
        float age, x;
    } records[] = {{2, 0.3f, 4}, {1, 0.2f, 1}, {2, 0.1f, 2}, {1, 0.1f, 0}, {2, 0.2f, 3}};
    // Added out of order on purpose; x is the place each record should reach. Sorting by strand
    // and then by rising age gives 0, 1 for strand 1 and 2, 3, 4 for strand 2.
    for (const auto& r : records) {
        FParticle* p = Add(cluster, FVector3(r.x, 0, 0));
        p->BeamIndex = r.strand;
        p->Age = r.age;
        p->Scale = FVector3(1, 2, 1);
    }
    FMatrix4 camera;
    FtMatrixTranslation(&camera, 0, 0, 10);  // eye at (0, 0, -10)
    // Sorting is not asked for, yet the records must be reordered: faces join neighbouring
    // records, so a strand has to lie in one run.
    cluster->UpdateMesh(FMatrix4::IDENTITY, camera, 0, 0);
    std::vector<float> xs;
    for (int i = 0; i < 5; i++) xs.push_back(cluster->GetParticle(i, 0)->Position.x);
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4}));
    // A strand of k particles gives 2 * (k - 1) faces, here 2 + 4. The indices jump from 3 to 4
    // between the strands, so no face bridges them.
    EXPECT_EQ(cluster->GetFaceCount(0), 6);
    EXPECT_EQ(Faces(cluster->GetMesh(), 0, 6),
              (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 6, 7, 8, 7, 9, 8}));
    FMesh* mesh = cluster->GetMesh();
    // Along x seen from (0, 0, -10): the side lies in y, half the ribbon's width.
    EXPECT_NEAR(mesh->GetVertexPtr(0)->y - mesh->GetVertexPtr(1)->y, 2.0f * (-1.0f), 0.05f);
    const FVector2* uv = Channel<FVector2>(mesh, 6);
    EXPECT_EQ(uv[0].y, 5.0f);  // five spawns, scrolling by one per spawn
    // Vertex 9 belongs to the fifth particle, and the coordinate falls by one per particle from 5,
    // so 5 - 4 = 1.
    EXPECT_EQ(uv[9].y, 1.0f);
    EXPECT_EQ(uv[9].x, 1.0f);
    // One particle: no face; neighbours at one position stay finite.
    FParticleCluster* single = Cluster(FParticleCluster::TYPE_BEAM, 4);
    Add(single, FVector3(0, 0, -10));  // at the eye
    // Its own strand number leaves each strand with a single particle. Both lie at the eye, where
    // the view direction has zero length and could not be normalised.
    Add(single, FVector3(0, 0, -10))->BeamIndex = 1;
    single->UpdateMesh(FMatrix4::IDENTITY, camera, 0, 0);
    EXPECT_EQ(single->GetFaceCount(0), 0);
    for (int v = 0; v < 4; v++) EXPECT_TRUE(Finite(*single->GetMesh()->GetVertexPtr(v))) << v;
}

TEST_F(ParticleMeshTest, PointsWriteOnePositionEach) {
    FParticleCluster* cluster = Cluster(FParticleCluster::TYPE_POINTS, 3);
    Add(cluster, FVector3(1, 2, 3));
    Add(cluster, FVector3(4, 5, 6));
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(cluster->GetFaceCount(0), 0);
    // A point takes one vertex, so the vertex number is the particle's own.
    EXPECT_TRUE(Near(*cluster->GetMesh()->GetVertexPtr(1), FVector3(4, 5, 6)));
    // A render mesh replaced by one too small is left alone.
    FMesh* small = Make<FMesh>("Small");
    cluster->SetMesh(small);
    // Gives up the reference from construction; the cluster goes on using the mesh through its
    // own. The mesh was given no vertices, so two live points do not fit.
    small->Release();
    cluster->UpdateMesh(FMatrix4::IDENTITY, FMatrix4::IDENTITY, 0, 0);
    EXPECT_EQ(cluster->GetFaceCount(0), 0);
}

}  // namespace particlemeshtest
