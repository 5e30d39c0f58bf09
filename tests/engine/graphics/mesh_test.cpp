/*
 * Checks a mesh made of positions, a face index list and channels, where a channel pairs an
 * attribute with an index list that other channels may share. The tests build small quads and
 * cubes, change or serialize them, then look at contents, pointer identity and reference counts.
 * Bounds are tracked by stale bits in the mesh flags, so the order of changing, marking and asking
 * matters there. The storage tests pin down the byte layout in several stream orders, and a
 * hand-made stream with one spoilt value at a time shows that a failed read leaves the mesh empty.
 */
#include "engine/graphics/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/codec.h"
#include "engine/core/storage.h"
#include "graphicsfixture.h"
#include "meshbuilders.h"
#include "support/storagebuilder.h"

namespace meshtest {

class MeshTest : public GraphicsTest {};

// The unit quad with a normal channel (0, 0, -1) on its face list.
FMesh* FillUnitQuad(FMesh* mesh) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    // The arguments are two opposite corners, x and y of each, and a common z. The four positions
    // run (0,0), (1,0), (0,1), (1,1), and the faces are 0 2 1 and 1 2 3.
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    FillMesh(mesh, positions, faces);
    // With no list given, the channel uses the mesh's face list, so it needs one normal for each
    // of the four positions.
    AddBuiltChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
    return mesh;
}

std::vector<float> Floats(const FMesh::Attribute* attribute) {
    const float* data = static_cast<const float*>(attribute->GetAttributePtr());
    // Count times element size gives bytes, and 4 bytes make a float: four normals of 12 bytes
    // give 12 floats. This suits the float kinds; bytes of a packed kind would be read as
    // meaningless floats.
    return std::vector<float>(data, data + attribute->GetCount() * attribute->GetElementSize() / 4);
}

std::vector<uint32_t> Entries(const FMesh::Indices* indices) {
    return std::vector<uint32_t>(indices->GetIndexPtr(), indices->GetIndexPtr() + indices->GetIndexCount());
}

TEST_F(MeshTest, NewMeshIsEmptyWithStaleBounds) {
    FMesh* mesh = Make<FMesh>();
    EXPECT_EQ(mesh->GetFaceIndices(), nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetChannelCount(), 0);
    EXPECT_EQ(mesh->GetMeshFlags(), 0x30000u);
    // A count of 0 still creates a list. No list and an empty list are different states, which the
    // null check above and the one below tell apart.
    EXPECT_TRUE(mesh->SetFaceCount(0));
    ASSERT_NE(mesh->GetFaceIndices(), nullptr);
    EXPECT_EQ(mesh->GetFaceIndices()->GetIndexCount(), 0u);
    // Ids for per-instance channels count down for the life of the mesh.
    EXPECT_EQ(mesh->GenerateSubChannelID(), -2);
    EXPECT_EQ(mesh->GenerateSubChannelID(), -3);
    mesh->Exit();
    // Exit empties the mesh but does not restart the counter, so an id given out earlier cannot
    // come back and match a channel made later. The first id was -2 because -1 marks a base
    // channel.
    EXPECT_EQ(mesh->GenerateSubChannelID(), -4);
    mesh->Release();
}

TEST_F(MeshTest, FindChannelPrefersTheExactIdThenTheLastBaseChannel) {
    FMesh* mesh = FillUnitQuad(Make<FMesh>());
    std::vector<float> uv(8, 0.0f);
    int base = AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uv);
    // Nothing carries id -5 yet, so the request falls back to the base channel.
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -5), base);
    int instance = AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uv, nullptr, -5, FMesh::CHANNEL_TRANSIENT);
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -5), instance);
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -1), base);
    // An unknown id falls back to a base channel and not to the one made for -5, although that was
    // added later.
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -6), base);
    // A second base channel: the fallback takes the later, an exact request the earlier.
    int later = AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uv);
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -6), later);
    // Base channels carry the id -1 themselves, so this request is an exact match and stops at the
    // first of them, while the fallback keeps the last.
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 0, -1), base);
    // Another usage index, or a usage not there.
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageTexCoord, 1, -1), -1);
    EXPECT_EQ(mesh->FindChannel(FMesh::UsageColor, 0, -1), -1);
    mesh->Release();
}

TEST_F(MeshTest, FaceCountKeepsEveryIndexListAtThreeEntriesPerFace) {
    FMesh* mesh = FillUnitQuad(Make<FMesh>());
    std::vector<uint32_t> own = {0, 1, 2, 3, 2, 1};
    // Six entries match the two faces of the quad. The list belongs to this channel, so growing
    // the face list would not lengthen it by itself.
    int channel = AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, std::vector<float>(8, 0.0f), &own);
    EXPECT_EQ(mesh->GetChannel(channel)->pIndices->GetIndexCount(), 6u);
    // Five faces need 15 entries, in the face list and in the channel's own list alike. A list
    // left at 6 would be read past its end by code that walks the faces.
    ASSERT_TRUE(mesh->SetFaceCount(5));
    EXPECT_EQ(mesh->GetFaceIndices()->GetIndexCount(), 15u);
    EXPECT_EQ(mesh->GetChannel(channel)->pIndices->GetIndexCount(), 15u);
    // Contents survive; new entries are 0.
    EXPECT_EQ(mesh->GetChannel(channel)->pIndices->GetIndexPtr()[5], 1u);
    EXPECT_EQ(mesh->GetChannel(channel)->pIndices->GetIndexPtr()[14], 0u);
    // A list handed to AddChannel takes the mesh's length.
    FMesh::Indices* shortList = BuildIndices({1, 2, 3});
    FMesh::Attribute* attribute = BuildAttribute(FMesh::UsageColor, FMesh::KIND_FLOAT4, std::vector<float>(16, 1.0f));
    // Normals and texture coordinates hold places 0 and 1, so the new channel gets 2. The list
    // arrives with 3 entries and is lengthened in place to 15.
    EXPECT_EQ(mesh->AddChannel(attribute, shortList, -1, 0), 2);
    EXPECT_EQ(shortList->GetIndexCount(), 15u);
    EXPECT_EQ(mesh->AddChannel(nullptr, shortList, -1, 0), -1);
    // One reference is held here and one by the channel just added. The refused call with a null
    // attribute must not have taken a third.
    EXPECT_EQ(shortList->GetRefCount(), 2);
    shortList->Release();
    attribute->Release();
    mesh->Release();
}

TEST_F(MeshTest, BoundsAreComputedWhenAskedAfterAChange) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    // The corners (-1, 2) and (3, 4) at z 5 give the centre (1, 3, 5) and half sizes (2, 1, 0).
    AppendQuad(positions, faces, -1, 2, 3, 4, 5);
    FMesh* mesh = BuildMesh(positions, faces);
    const FBox& box = mesh->GetBoundingBox();
    EXPECT_EQ(box.centre.x, 1.0f);
    EXPECT_EQ(box.centre.y, 3.0f);
    EXPECT_EQ(box.centre.z, 5.0f);
    EXPECT_EQ(box.extents.x, 2.0f);
    EXPECT_EQ(box.extents.y, 1.0f);
    EXPECT_EQ(box.extents.z, 0.0f);
    // Asking for the box clears its own stale bit and leaves the sphere's, since the sphere has
    // not been asked for yet.
    EXPECT_EQ(mesh->GetMeshFlags(), uint32_t(FMesh::FLAG_SPHERE_STALE));
    const FSphere& sphere = mesh->GetBoundingSphere();
    EXPECT_EQ(sphere.centre.y, 3.0f);
    // The radius is the distance from the centre to a corner: sqrt(2*2 + 1*1 + 0*0) = sqrt(5).
    EXPECT_NEAR(sphere.radius, std::sqrt(5.0f), 1e-6);
    EXPECT_EQ(mesh->GetMeshFlags(), 0u);
    // Moved positions count once the mesh says so.
    mesh->GetVertexPtr(0)->x = -5.0f;
    // Writing through the pointer tells the mesh nothing, so it still answers with the box it
    // computed before. Whoever moves positions this way has to raise the stale bits.
    EXPECT_EQ(mesh->GetBoundingBox().extents.x, 2.0f);
    mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE);
    // The x range is now -5 to 3, so the centre moves to -1 and the half size grows to 4.
    EXPECT_EQ(mesh->GetBoundingSphere().centre.x, -1.0f);
    EXPECT_EQ(mesh->GetBoundingBox().extents.x, 4.0f);
    // Marking a mesh as changing keeps the bounds bits.
    mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE);
    mesh->RaiseMeshFlags(FMesh::FLAG_CHANGING);
    // The bit in the upper half says that the box is stale; the low bits come from marking the
    // mesh as changing. One must not wipe out the other.
    EXPECT_EQ(mesh->GetMeshFlags(), 0x10003u);
    mesh->Release();
}

TEST_F(MeshTest, NormalsOfAFlatQuadAndACube) {
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 2, 1, 0);
    FMesh* quad = BuildMesh(positions, faces);
    // The channel starts on a list of its own, which the face list replaces.
    std::vector<uint32_t> own = {3, 3, 3, 3, 3, 3};
    // The data starts as 7 and the list as all 3s, values the computation would not yield, so
    // leftovers show up in the checks.
    int channel = AddBuiltChannel(quad, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<float>(12, 7.0f), &own);
    FMesh::Indices* previous = quad->GetChannel(channel)->pIndices;
    // This extra reference keeps the old list alive after the channel drops it. A count of 1
    // afterwards proves that the channel really let go.
    previous->AddRef();
    EXPECT_EQ(quad->ComputeNormals(0), 1);
    EXPECT_EQ(quad->GetChannel(channel)->pIndices, quad->GetFaceIndices());
    EXPECT_EQ(previous->GetRefCount(), 1);
    previous->Release();
    // The first face is 0 2 1. The edge to corner 2 crossed with the edge to corner 1 points along
    // -z, hence a normal of (0, 0, -1) at all four corners.
    std::vector<float> normals = Floats(quad->GetChannel(channel)->pAttribute);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(normals[3 * k + 0], 0.0f);
        EXPECT_EQ(normals[3 * k + 1], 0.0f);
        EXPECT_EQ(normals[3 * k + 2], -1.0f);
    }
    quad->Release();

    FMesh* cube = BuildCube();
    channel = AddBuiltChannel(cube, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<float>(24, 0.0f));
    EXPECT_EQ(cube->ComputeNormals(0), 1);
    normals = Floats(cube->GetChannel(channel)->pAttribute);
    const float third = 1.0f / std::sqrt(3.0f);
    // The bits of a corner's number give its side on x, y and z, and its normal points out along
    // the diagonal. Corner 5 is binary 101, so x and z are positive and y is negative, each of
    // size 1/sqrt(3).
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(normals[3 * i + 0], (i & 1) ? third : -third, 1e-6) << i;
        EXPECT_NEAR(normals[3 * i + 1], (i & 2) ? third : -third, 1e-6) << i;
        EXPECT_NEAR(normals[3 * i + 2], (i & 4) ? third : -third, 1e-6) << i;
    }
    cube->Release();
}

TEST_F(MeshTest, NormalsAndTangentsChangeNothingWithoutFitChannels) {
    struct Case {
        const char* what;
        uint32_t usage, kind, floats;
        int normalIndex;
    };
    // Each row has one reason to be refused. Twelve floats of three make four elements, as do
    // sixteen of four, while nine make three, one fewer than the positions.
    const Case cases[] = {
        {"no normal channel", FMesh::UsageColor, FMesh::KIND_FLOAT3, 12, 0},
        {"negative usage index", FMesh::UsageNormal, FMesh::KIND_FLOAT3, 12, -1},
        {"other usage index", FMesh::UsageNormal, FMesh::KIND_FLOAT3, 12, 1},
        {"wrong kind", FMesh::UsageNormal, FMesh::KIND_FLOAT4, 16, 0},
        {"fewer elements than positions", FMesh::UsageNormal, FMesh::KIND_FLOAT3, 9, 0},
    };
    for (const Case& c : cases) {
        FMesh* mesh = BuildCube();
        // Cutting the cube to four positions makes the 12-float attributes large enough, so a
        // refusal in the other rows cannot come from the element count.
        mesh->SetVertexCount(4);
        // A list of 36 entries fits the 12 faces. It is separate from the face list because a
        // successful computation would replace it, and the pointer check below would notice.
        std::vector<uint32_t> own(36, 0);
        int channel = AddBuiltChannel(mesh, c.usage, c.kind, std::vector<float>(c.floats, 7.0f), &own);
        FMesh::Indices* list = mesh->GetChannel(channel)->pIndices;
        EXPECT_EQ(mesh->ComputeNormals(c.normalIndex), 0) << c.what;
        EXPECT_EQ(mesh->GetChannel(channel)->pIndices, list) << c.what;
        std::vector<float> data = Floats(mesh->GetChannel(channel)->pAttribute);
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float f) { return f == 7.0f; })) << c.what;
        mesh->Release();
    }

    // Tangents: a quad along u and v, then the cases that are refused.
    std::vector<FVector3> positions;
    std::vector<uint32_t> faces;
    AppendQuad(positions, faces, 0, 0, 1, 1, 0);
    std::vector<float> uv = {0, 0, 1, 0, 0, 1, 1, 1};
    // Channels are added in a fixed order: normals 0, texture coordinates 1, tangents 2, binormals
    // 3. Without tangents the binormals move up to 2. The float count has no effect when no
    // tangent channel is asked for.
    auto quad = [&](bool tangent, bool binormal, uint32_t tangentFloats) {
        FMesh* mesh = BuildMesh(positions, faces);
        AddBuiltChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<float>(12, 0.0f));
        AddBuiltChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uv);
        if (tangent) AddBuiltChannel(mesh, FMesh::UsageTangent, FMesh::KIND_FLOAT3, std::vector<float>(tangentFloats, 7.0f));
        if (binormal) AddBuiltChannel(mesh, FMesh::UsageBinormal, FMesh::KIND_FLOAT3, std::vector<float>(12, 7.0f));
        return mesh;
    };
    FMesh* mesh = quad(true, true, 12);
    // The texture coordinates equal the x and y of the positions, so u grows along x and v along
    // y. That makes the tangent (1, 0, 0) and the binormal (0, 1, 0).
    EXPECT_EQ(mesh->ComputeTangents(0, 0, 0, 0), 1);
    std::vector<float> tangents = Floats(mesh->GetChannel(2)->pAttribute);
    std::vector<float> binormals = Floats(mesh->GetChannel(3)->pAttribute);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(tangents[3 * k], 1.0f, 1e-6);
        EXPECT_NEAR(tangents[3 * k + 1], 0.0f, 1e-6);
        EXPECT_NEAR(binormals[3 * k + 1], 1.0f, 1e-6);
        EXPECT_NEAR(binormals[3 * k], 0.0f, 1e-6);
    }
    mesh->Release();
    mesh = quad(false, false, 0);
    EXPECT_EQ(mesh->ComputeTangents(0, 0, 0, 0), 0);
    mesh->Release();
    // Nine floats hold three tangents for four positions. The call must refuse before it writes
    // anything, so the binormals, which would have fitted, still hold 7.
    mesh = quad(true, true, 9);
    EXPECT_EQ(mesh->ComputeTangents(0, 0, 0, 0), 0);
    EXPECT_EQ(Floats(mesh->GetChannel(3)->pAttribute), std::vector<float>(12, 7.0f));
    mesh->Release();
    // Binormals without tangents are enough for the call to do its work, unlike the mesh above
    // that has neither.
    mesh = quad(false, true, 0);
    // The second index asks for a set this mesh does not have, so the call is refused; with index
    // 0 the same mesh is accepted.
    EXPECT_EQ(mesh->ComputeTangents(0, 1, 0, 0), 0);
    EXPECT_EQ(mesh->ComputeTangents(0, 0, 0, 0), 1);
    mesh->Release();
}

// A mesh of every kind of channel: normals on the face list, texture
// coordinates on a list of their own, colours sharing that list, blend
// indices sharing the normals' attribute kind-5 bytes, a second channel on
// the normal attribute, and a transient skinned channel.
FMesh* RichMesh() {
    FMesh* mesh = BuildCube();
    std::vector<float> normals(24);
    // The values differ from one another and are exact in float, so a swapped or shifted element
    // cannot pass a byte comparison.
    for (int i = 0; i < 24; i++) normals[i] = 0.5f + static_cast<float>(i);
    int normal = AddBuiltChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, normals);
    std::vector<uint32_t> own(36);
    // Entries run from 0 to 4 because the texture coordinates, colours and blend indices sharing
    // this list have five elements each. An entry of 5 would be refused when the stored mesh is
    // read back.
    for (int i = 0; i < 36; i++) own[i] = static_cast<uint32_t>(i % 5);
    FMesh::Indices* list = BuildIndices(own);
    FMesh::Attribute* uv = BuildAttribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2,
                                          std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.25f});
    FMesh::Attribute* colors = BuildAttribute(FMesh::UsageColor, FMesh::KIND_FLOAT4, std::vector<float>(20, 0.75f));
    FMesh::Attribute* bones = BuildAttribute(FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4,
                                             std::vector<uint8_t>{0, 1, 2, 255, 3, 4, 5, 255, 6, 7, 8, 9, 1, 1, 1, 1, 2, 2, 2, 2});
    mesh->AddChannel(uv, list, -1, 0);
    mesh->AddChannel(colors, list, -1, 0);
    mesh->AddChannel(bones, list, -1, 0);
    // The normal attribute once more, as a second usage set would share it.
    mesh->AddChannel(mesh->GetChannel(normal)->pAttribute, list, -1, 0);
    // A channel the skinning made at run time.
    FMesh::Attribute* skinned = BuildAttribute(FMesh::UsagePosition, FMesh::KIND_FLOAT3, std::vector<float>(108, 1.0f));
    mesh->AddChannel(skinned, mesh->GetFaceIndices(), mesh->GenerateSubChannelID(), FMesh::CHANNEL_TRANSIENT);
    // The channels keep their own references. Dropping the ones held here leaves the mesh as
    // owner, which the reference counts after a round trip rely on.
    for (FRefCount* held : std::initializer_list<FRefCount*>{list, uv, colors, bones, skinned}) held->Release();
    mesh->SetMeshFlags(0x3);
    return mesh;
}

TEST_F(MeshTest, RoundTripsInEveryStreamOrder) {
    FMesh* mesh = RichMesh();
    for (uint32_t order : {kBig, kLittle, kStorageBig}) {
        Bytes before = Written(mesh, order);
        // The target begins as a filled cube, so the read has to replace old contents and not
        // merely fill an empty mesh.
        FMesh* copy = BuildCube();
        ASSERT_TRUE(RoundTrip(mesh, copy, order)) << order;
        // Writing leaves the mesh as it was.
        EXPECT_EQ(Written(mesh, order), before);
        // The low bits 0x3 were set by RichMesh and come from the stream. Both stale bits are
        // raised as well, so the bounds are worked out from the loaded positions.
        EXPECT_EQ(copy->GetMeshFlags(), 0x30003u);
        ASSERT_EQ(copy->GetVertexCount(), 8u);
        ASSERT_EQ(copy->GetFaceCount(), 12u);
        for (uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(copy->GetVertexPtr(int(i))->x, mesh->GetVertexPtr(int(i))->x);
            EXPECT_EQ(copy->GetVertexPtr(int(i))->z, mesh->GetVertexPtr(int(i))->z);
        }
        EXPECT_EQ(Entries(copy->GetFaceIndices()), Entries(mesh->GetFaceIndices()));
        // The transient channel is not stored; the others keep their order.
        ASSERT_EQ(copy->GetChannelCount(), 5);
        // RichMesh has six channels; the transient one is last, so the first five indices mean the
        // same channel in both meshes.
        for (int i = 0; i < 5; i++) {
            const FMesh::Channel* a = mesh->GetChannel(i);
            const FMesh::Channel* b = copy->GetChannel(i);
            EXPECT_EQ(b->Flags, 0u);
            EXPECT_EQ(b->SubChannelID, -1);
            EXPECT_EQ(b->pAttribute->GetUsage(), a->pAttribute->GetUsage());
            EXPECT_EQ(b->pAttribute->GetKind(), a->pAttribute->GetKind());
            EXPECT_EQ(b->pAttribute->GetCount(), a->pAttribute->GetCount());
            const uint8_t* x = static_cast<const uint8_t*>(a->pAttribute->GetAttributePtr());
            const uint8_t* y = static_cast<const uint8_t*>(b->pAttribute->GetAttributePtr());
            EXPECT_EQ(Bytes(y, y + b->pAttribute->GetCount() * b->pAttribute->GetElementSize()),
                      Bytes(x, x + a->pAttribute->GetCount() * a->pAttribute->GetElementSize())) << i;
            EXPECT_EQ(Entries(b->pIndices), Entries(a->pIndices)) << i;
        }
        // Shared attributes and lists stay shared; the face list stays the face list.
        EXPECT_EQ(copy->GetChannel(0)->pIndices, copy->GetFaceIndices());
        EXPECT_EQ(copy->GetChannel(4)->pAttribute, copy->GetChannel(0)->pAttribute);
        EXPECT_EQ(copy->GetChannel(1)->pIndices, copy->GetChannel(2)->pIndices);
        EXPECT_EQ(copy->GetChannel(1)->pIndices, copy->GetChannel(4)->pIndices);
        EXPECT_NE(copy->GetChannel(1)->pIndices, copy->GetFaceIndices());
        // Channels and the face list hold the only references.
        EXPECT_EQ(copy->GetChannel(1)->pIndices->GetRefCount(), 4);
        // The list on channels 1 to 4 has a count of 4. The normal attribute is used by channels 0
        // and 4, hence 2. A higher number would mean that loading kept a reference too many.
        EXPECT_EQ(copy->GetChannel(0)->pAttribute->GetRefCount(), 2);
        EXPECT_EQ(copy->GetChannel(3)->pAttribute->GetRefCount(), 1);
        // Bounds are recomputed after loading.
        EXPECT_EQ(copy->GetBoundingSphere().radius, std::sqrt(3.0f));
        copy->Release();
    }
    mesh->Release();
}

TEST_F(MeshTest, StoredFormKeepsTablesOnceAndSkipsTransientChannels) {
    FMesh* mesh = RichMesh();
    Bytes bytes = Written(mesh, kBig);
    // Head, flags, counts, 8 positions, 12 faces.
    size_t at = 8 + 12 + 8 * 12 + 36 * 4;
    // Reads a big-endian word at a byte offset. The bytes are widened to unsigned before shifting,
    // since a byte such as 0xFF shifted by 24 would not fit a signed int.
    auto word = [&](size_t offset) {
        return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
               bytes[offset + 3];
    };
    // The sum above is 8 + 12 + 96 + 144 = 260, the offset of the channel count.
    EXPECT_EQ(word(at), 5u);
    // Entries: (attribute, list, sub-channel).
    const uint32_t entries[5][3] = {{0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1, 0, 0xFFFFFFFFu}, {2, 0, 0xFFFFFFFFu},
                                    {3, 0, 0xFFFFFFFFu}, {0, 0, 0xFFFFFFFFu}};
    // 0xFFFFFFFF is -1. In the list column it stands for the face list, which is why the first
    // channel has it and the others name list 0; in the last column it marks a base channel.
    for (int i = 0; i < 5; i++) {
        for (int k = 0; k < 3; k++) EXPECT_EQ(word(at + 4 + 12 * i + 4 * k), entries[i][k]) << i << " " << k;
    }
    at += 4 + 5 * 12;
    // Five stored channels use four attributes, as the normals are named twice and stored once.
    // The list table counts 1 because the face list was already stored with the faces.
    EXPECT_EQ(word(at), 4u);
    EXPECT_EQ(word(at + 4), 1u);
    // Attributes, then the one list; nothing follows.
    size_t expected = at + 8 + 4 * 16 + 8 * 12 + 5 * 8 + 5 * 16 + 5 * 4 + 36 * 4;
    // From offset 324 come 8 bytes of counts, four headers of 16, data of 96, 40, 80 and 20 bytes,
    // and a list of 144, which makes 776 in all. Data of the transient channel would push the size
    // above that.
    EXPECT_EQ(bytes.size(), expected);
    mesh->Release();
}

TEST_F(MeshTest, BigEndianStoragePayloadHasBigEndianCountsAndLittleEndianArrays) {
    // The quad's stored form after the object's own part.
    Bytes expected;
    PushU32(expected, 0x30000);
    PushU32(expected, 4);
    PushU32(expected, 2);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const auto& corner : corners) {
        // The false argument asks for little-endian bytes. Positions and indices are arrays and
        // use that order here, while the counts around them stay big-endian.
        for (float value : corner) PushF32(expected, value, false);
    }
    for (uint32_t index : {0u, 2u, 1u, 1u, 2u, 3u}) PushU32(expected, index, false);
    // One channel, its entry (0, -1, -1), one attribute and no separate list, then the four header
    // words of the normals, the third being their count of 4.
    for (uint32_t value : {1u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 0u, 2u, 2u, 4u, 0u}) PushU32(expected, value);
    for (int k = 0; k < 4; k++) {
        // These twelve bytes are one normal (0, 0, -1) in little-endian order: -1.0f is
        // 0xBF800000, so it ends in 80 BF.
        for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xBF}) expected.push_back(byte);
    }
    FMesh* quad = FillUnitQuad(Make<FMesh>());
    Bytes written = Written(quad, kStorageBig);
    EXPECT_EQ(Bytes(written.begin() + 8, written.end()), expected);
    quad->Release();

    // Through a storage file with a big-endian payload and raw objects: the
    // same bytes lie in the file, and the engine loads the mesh back.
    std::vector<uint8_t> file;
    {
        StorageBuilder builder("Meshes");
        // Raw codecs leave the stored object's bytes unchanged, which the search for the expected
        // sequence below depends on.
        builder.BigEndian(true).Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        FMesh* stored = builder.Add<FMesh>("Quad");
        ASSERT_NE(stored, nullptr);
        FillUnitQuad(stored);
        file = builder.Build();
    }
    ASSERT_FALSE(file.empty());
    // The whole sequence must lie in the file in one piece, which ties the file's contents to the
    // layout checked directly above.
    EXPECT_NE(std::search(file.begin(), file.end(), expected.begin(), expected.end()), file.end());
    m_pFiles->Add(L"meshes.ovs", file);
    ASSERT_NE(FStorage::StaticLoadStorage(L"meshes.ovs", 0, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject("Meshes", "Quad", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FMesh::StaticGetClass()));
    FMesh* mesh = static_cast<FMesh*>(loaded);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    // Position 3 is the corner (1, 1, 0). Getting 1.0 back shows that the reader takes the arrays
    // as little-endian although the payload is marked big-endian.
    EXPECT_EQ(mesh->GetVertexPtr(3)->y, 1.0f);
    EXPECT_EQ(Entries(mesh->GetFaceIndices()), (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
    ASSERT_EQ(mesh->GetChannelCount(), 1);
    EXPECT_EQ(Floats(mesh->GetChannel(0)->pAttribute)[2], -1.0f);
    EXPECT_EQ(TakeErrors(), 0);
    mesh->Release();
}

TEST_F(MeshTest, KindFiveBytesAreNeverReorderedAndUnknownKindsHoldNoData) {
    FMesh* mesh = FillUnitQuad(Make<FMesh>());
    AddBuiltChannel(mesh, FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4,
                    std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    FMesh::Attribute* odd = new FMesh::Attribute(FMesh::UsageColor, 9, 0);
    EXPECT_EQ(odd->GetElementSize(), 0u);
    // The count is kept even though elements of size 0 need no memory, so the attribute reports
    // four elements and has a null data pointer.
    odd->SetAttributeCount(4);
    mesh->AddChannel(odd, mesh->GetFaceIndices(), -1, 0);
    odd->Release();
    Bytes big = Written(mesh, kBig);
    Bytes little = Written(mesh, kLittle);
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const Bytes* written : {&big, &little}) {
        // The kind-5 data, then the unknown attribute's header and no data.
        auto at = std::search(written->begin(), written->end(), bytes.begin(), bytes.end());
        ASSERT_NE(at, written->end());
        // After the 16 data bytes exactly one 16-byte header remains. Both added channels use the
        // face list, so no index list follows either.
        EXPECT_EQ(written->end() - (at + 16), 16);
    }
    FMesh* copy = Make<FMesh>();
    ASSERT_TRUE(Read(copy, little, kLittle));
    ASSERT_EQ(copy->GetChannelCount(), 3);
    const uint8_t* data = static_cast<const uint8_t*>(copy->GetChannel(1)->pAttribute->GetAttributePtr());
    EXPECT_EQ(Bytes(data, data + 16), bytes);
    EXPECT_EQ(copy->GetChannel(2)->pAttribute->GetCount(), 4u);
    EXPECT_EQ(copy->GetChannel(2)->pAttribute->GetAttributePtr(), nullptr);
    copy->Release();
    mesh->Release();
}

// A hand-made big-endian quad: normals on the face list and texture
// coordinates on a list of their own, with values a case may spoil.
struct StoredQuad {
    // The defaults describe a mesh that reads without error. A case changes what it wants to spoil
    // and leaves the rest valid, so the refusal can be traced to that change.
    uint32_t vertexCount = 4, faceCount = 2, firstFaceIndex = 0;
    uint32_t channelCount = 2;
    int32_t normalAttribute = 0, uvList = 0;
    uint32_t attributeCount = 2, listCount = 1, normalCount = 4;
    uint32_t firstUvIndex = 0;
    bool channels = true;  // false: no channels, attributes or lists
    // Bytes taken off the end. This has no effect when channels is false, because Build returns
    // before it gets there.
    size_t cut = 0;

    Bytes Build() const {
        Bytes b = ObjectHead();
        for (uint32_t v : {0u, vertexCount, faceCount}) PushU32(b, v);
        for (int i = 0; i < 12; i++) PushF32(b, static_cast<float>(i % 2));
        // The zero in front of the counts above is the mesh flags word. These six entries are the
        // two faces, with the first index open to spoiling.
        for (uint32_t v : {firstFaceIndex, 2u, 1u, 1u, 2u, 3u}) PushU32(b, v);
        if (!channels) {
            for (int i = 0; i < 3; i++) PushU32(b, 0);
            return b;
        }
        PushU32(b, channelCount);
        // Two entries of attribute, list and sub-channel: the normals with -1 for the face list,
        // then the texture coordinates with list 0.
        for (int32_t v : {normalAttribute, -1, -1, 1, uvList, -1}) PushU32(b, uint32_t(v));
        PushU32(b, attributeCount);
        PushU32(b, listCount);
        // A changed normalCount alters the header alone; twelve floats follow regardless, so the
        // header and the data can be made to disagree.
        for (uint32_t v : {2u, 2u, normalCount, 0u}) PushU32(b, v);
        for (int i = 0; i < 12; i++) PushF32(b, i % 3 == 2 ? -1.0f : 0.0f);
        for (uint32_t v : {6u, 3u, 4u, 0u}) PushU32(b, v);
        for (int i = 0; i < 8; i++) PushF32(b, 0.25f * static_cast<float>(i));
        for (uint32_t v : {firstUvIndex, 1u, 2u, 3u, 2u, 1u}) PushU32(b, v);
        // The full stream is 264 bytes: 92 up to the faces, 36 for the channel table and counts,
        // 64 for the normals, 48 for the texture coordinates and 24 for the list.
        b.resize(b.size() - cut);
        return b;
    }
};

TEST_F(MeshTest, CorruptStoredMeshesAreRefused) {
    // The unspoilt quad reads.
    FMesh* good = Make<FMesh>();
    ASSERT_TRUE(Read(good, StoredQuad().Build(), kBig));
    EXPECT_EQ(good->GetChannelCount(), 2);
    good->Release();
    EXPECT_EQ(TakeErrors(), 0);

    struct Case {
        const char* what;
        StoredQuad quad;
        const wchar_t* reason;  // part of the logged error
    };
    std::vector<Case> cases;
    // Each case starts from a fresh quad, so damage done for one case does not carry over to the
    // next.
    auto add = [&](const char* what, const wchar_t* reason, auto spoil) {
        StoredQuad quad;
        spoil(quad);
        cases.push_back({what, quad, reason});
    };
    add("vertex count beyond the stream", L"vertex count", [](StoredQuad& q) { q.vertexCount = 0x01000000; });
    add("vertex count far beyond", L"vertex count", [](StoredQuad& q) { q.vertexCount = 0xFFFFFFFFu; });
    add("face count beyond the stream", L"face count", [](StoredQuad& q) { q.faceCount = 1000; });
    // Three indices per face make 0x120000000, which does not fit 32 bits and would wrap to
    // 0x20000000. The count has to be refused without relying on such a product.
    add("face count far beyond", L"face count", [](StoredQuad& q) { q.faceCount = 0x60000000; });
    add("face index not below the vertex count", L"face index", [](StoredQuad& q) { q.firstFaceIndex = 4; });
    // With channels present, index 4 would also exceed the four normals. Leaving them out shows
    // that the check against the vertex count works on its own.
    add("face index of a mesh without channels", L"face index", [](StoredQuad& q) {
        q.firstFaceIndex = 4;
        q.channels = false;
    });
    add("channel count beyond the stream", L"channel count", [](StoredQuad& q) { q.channelCount = 0x7FFFFFFF; });
    // Two attributes are stored, so 0 and 1 are valid and 2 is the first number past the end.
    add("channel names no attribute", L"names attribute", [](StoredQuad& q) { q.normalAttribute = 2; });
    add("channel names a negative attribute", L"names attribute", [](StoredQuad& q) { q.normalAttribute = -1; });
    add("channel names no list", L"names index list", [](StoredQuad& q) { q.uvList = 1; });
    // In the list column -1 is legal and means the face list, so a check that lets all negative
    // numbers through would miss -2.
    add("channel names a list below -1", L"names index list", [](StoredQuad& q) { q.uvList = -2; });
    add("attribute count above the bound", L"attribute count", [](StoredQuad& q) { q.attributeCount = 0x1001; });
    add("index-list count above the bound", L"index-list count", [](StoredQuad& q) { q.listCount = 0x1001; });
    add("element count beyond the stream", L"element count", [](StoredQuad& q) { q.normalCount = 0x01000000; });
    // The faces use index 3, which needs four normals. The positions still number four, so this is
    // caught against the attribute and not against the vertex count.
    add("face-list index not below its attribute's count", L"below its attribute", [](StoredQuad& q) { q.normalCount = 3; });
    add("own-list index not below its attribute's count", L"below its attribute", [](StoredQuad& q) { q.firstUvIndex = 4; });
    // Of 264 bytes 64 remain. The positions start at 20 and need 48, but 44 are left, so the
    // vertex count is already refused as too large for the stream.
    add("cut inside the positions", L"vertex count", [](StoredQuad& q) { q.cut = 200; });
    // This leaves 26 of the 32 bytes of texture coordinates, so the error names the element count.
    add("cut inside an attribute", L"element count", [](StoredQuad& q) { q.cut = 30; });
    add("cut by one byte", L"index list", [](StoredQuad& q) { q.cut = 1; });
    for (const Case& c : cases) {
        // The target starts full, so the checks below prove that a refused read empties the mesh:
        // neither the old contents nor a half-read mesh may remain.
        FMesh* mesh = RichMesh();
        EXPECT_FALSE(Read(mesh, c.quad.Build(), kBig)) << c.what;
        // Looking for the reason as well as the number of errors makes sure that the case failed
        // at the intended check and reported it once.
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.reason), 1) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        EXPECT_EQ(mesh->GetVertexCount(), 0u) << c.what;
        EXPECT_EQ(mesh->GetFaceCount(), 0u) << c.what;
        EXPECT_EQ(mesh->GetChannelCount(), 0) << c.what;
        EXPECT_EQ(mesh->GetFaceIndices(), nullptr) << c.what;
        mesh->Release();
    }
}

TEST_F(MeshTest, ExitEmptiesAndTheMeshStaysUsable) {
    FMesh* mesh = RichMesh();
    FMesh::Attribute* shared = mesh->GetChannel(0)->pAttribute;
    // Held here so that the attribute outlives Exit and its count can be read. Channels 0 and 4
    // both use it, and a count of 1 shows that both references were dropped.
    shared->AddRef();
    mesh->Exit();
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetChannelCount(), 0);
    EXPECT_EQ(mesh->GetFaceIndices(), nullptr);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
    // Filling the same object again shows that Exit leaves it ready for new positions, faces and
    // channels, with none of the former six channels remaining.
    FillUnitQuad(mesh);
    EXPECT_EQ(mesh->GetChannelCount(), 1);
    mesh->Release();
}

}  // namespace meshtest
