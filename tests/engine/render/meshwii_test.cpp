// Mesh drawing on the Wii graphics device: cached copies with their display
// lists, the dynamic buffers for changing meshes, face ranges, colour
// conversion and lines, checked in the call log and the frame buffer.
#include "engine/render/meshwii.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/graphics/meshbuilders.h"
#include "engine/math/color.h"
#include "wiidevicefixture.h"

namespace meshwiitest {

// Draws small meshes at known pixels and checks both sides of each draw: the GX calls in the log
// and the colours in the frame buffer. Most tests compare the two ways a mesh can go, a cached
// copy with a display list or the dynamic buffers, and choose between them by raising mesh flags.
class MeshWiiTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        InitDevice();
        PixelCamera();
        // With culling off a triangle shows whichever way it is wound, so a black pixel means that
        // nothing was drawn there.
        m_pDevice->SetCullMode(FGraphicsDevice::CULL_NONE);
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        // Empties the log, so the first TakeCalls of a test returns that test's calls and not the
        // set-up's.
        TakeCalls();
    }

    // Three triangles side by side (face f covers pixel (12 + 40 f, 12)),
    // coloured red, green and blue through a float colour channel.
    static FMesh* ThreeTriangles(const std::vector<float>& colors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}) {
        std::vector<FVector3> positions;
        std::vector<uint32_t> faces;
        for (uint32_t f = 0; f < 3; f++) {
            // Face 1 starts at x = 50 and its legs are 20 long, so pixel (52, 12) lies well inside
            // it and clear of its neighbours.
            float x = 10.0f + 40.0f * f;
            positions.insert(positions.end(), {FVector3(x, 10, 1), FVector3(x + 20, 10, 1), FVector3(x, 30, 1)});
            faces.insert(faces.end(), {3 * f, 3 * f + 1, 3 * f + 2});
        }
        FMesh* mesh = BuildMesh(positions, faces);
        // The colour channel has its own indices, apart from the positions: three colours serve
        // nine corners, and a face is flat because its corners share one entry.
        std::vector<uint32_t> perFace = {0, 0, 0, 1, 1, 1, 2, 2, 2};
        AddBuiltChannel(mesh, FMesh::UsageColor, FMesh::KIND_FLOAT4, colors, &perFace);
        return mesh;
    }

    // Two pixels in from the right-angled corner of the face that ThreeTriangles places there.
    static GXColor Pixel(uint32_t face) { return GXHostReadEFBColor(12 + 40 * face, 12); }
    // Alpha is left out, since the clear writes an alpha of 1 along with the black.
    static bool Black(const GXColor& c) { return c.r == 0 && c.g == 0 && c.b == 0; }
};

// Two draws of an unflagged mesh record one display list and call it twice.
TEST_F(MeshWiiTest, AStaticMeshIsCopiedOnceAndCountsEveryUse) {
    FMesh* mesh = ThreeTriangles();
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXBeginDisplayList").size(), 1u);
    EXPECT_EQ(Starting(calls, "GXCallDisplayList").size(), 2u);
    FGraphicsDeviceWii::CacheItem* item = m_pDevice->FindCacheItem(mesh->GetResID());
    ASSERT_NE(item, nullptr);
    // The draw that makes the copy counts as a use as well.
    EXPECT_EQ(item->UseCount, 2u);
    EXPECT_EQ(item->Priority, 0);
    // The mesh is the one thing cached so far, so the total is its charge exactly.
    EXPECT_EQ(m_pDevice->GetCacheUsed(), item->Resource->GetByteSize());
    // The stage programme went once: nothing changed between the draws.
    EXPECT_EQ(Starting(calls, "GXSetNumTevStages").size(), 1u);
    EXPECT_FALSE(Black(Pixel(0)));
    mesh->Release();
}

TEST_F(MeshWiiTest, PrepareOnlyCachesTheCopyAndDrawsNothing) {
    FMesh* mesh = ThreeTriangles();
    // The last argument asks for preparation only. The result is 1 as for a real draw, although no
    // matrix, channel or list call is sent.
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 1), 1);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXCallDisplayList"), std::vector<std::string>{});
    EXPECT_EQ(Starting(calls, "GXLoadPosMtxImm"), std::vector<std::string>{});
    EXPECT_EQ(Starting(calls, "GXSetNumChans"), std::vector<std::string>{});
    ASSERT_NE(m_pDevice->FindCacheItem(mesh->GetResID()), nullptr);
    EXPECT_TRUE(Black(Pixel(0)));
    mesh->Release();
}

// Either of the flag bits 0x1 and 0x2 sends the mesh through the dynamic buffers, where the range
// counts; without them the whole display list runs.
TEST_F(MeshWiiTest, ACopyDrawsEveryFaceAChangingMeshOnlyItsRange) {
    struct Case {
        uint32_t flags;
        // In faces. With first 1 and count 0xFFFFFFFF the 32-bit sum would wrap to 0, so the clamp
        // has to yield the two faces that remain and not an empty range.
        uint32_t first, count;
        bool drawn[3];
    } cases[] = {
        {0, 2, 1, {true, true, true}},      // a copy ignores the range
        {0x3, 2, 1, {false, false, true}},  // drawn directly: face 2 only
        {0x1, 1, 0xFFFFFFFFu, {false, true, true}},
        {0x2, 1, 100, {false, true, true}},  // the range is clamped to the mesh
        {0x3, 5, 10, {false, false, false}},
    };
    for (const Case& c : cases) {
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        // A new mesh for each case, because flags are raised on top of those already set.
        FMesh* mesh = ThreeTriangles();
        mesh->RaiseMeshFlags(c.flags);
        // An empty range is no failure: first 5 of three faces draws nothing and still returns 1.
        EXPECT_EQ(m_pDevice->DrawMesh(mesh, c.first, c.count, -1, 0), 1);
        for (uint32_t f = 0; f < 3; f++) EXPECT_EQ(!Black(Pixel(f)), c.drawn[f]) << c.flags << " face " << f;
        mesh->Release();
    }
}

TEST_F(MeshWiiTest, FloatColoursBecomeTruncatedClampedBytesOnBothPaths) {
    // (1.2, 0.5, -1, 1) and a NaN component.
    const std::vector<float> colors = {1.2f, 0.5f, -1.0f, 1.0f, NAN, 0.25f, 1.0f, 1.0f, 0, 0, 0, 1};
    // Flags 0 convert the colours for the copy and flags 3 for the dynamic buffer; both must give
    // the same bytes.
    for (uint32_t flags : {0u, 3u}) {
        FMesh* mesh = ThreeTriangles(colors);
        mesh->RaiseMeshFlags(flags);
        EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
        // 1.2 is cut to 255, 0.5 * 255 = 127.5 becomes 127 where rounding would give 128, and -1
        // becomes 0.
        GXColor c = Pixel(0);
        EXPECT_EQ(c.r, 255) << flags;
        EXPECT_EQ(c.g, 127) << flags;
        EXPECT_EQ(c.b, 0) << flags;
        // The NaN has to end as 0, as a plain conversion of NaN to an integer is undefined in C++.
        // 0.25 * 255 = 63.75 becomes 63.
        c = Pixel(1);
        EXPECT_EQ(c.r, 0) << flags;
        EXPECT_EQ(c.g, 63) << flags;
        EXPECT_EQ(c.b, 255) << flags;
        mesh->Release();
    }
}

TEST_F(MeshWiiTest, ANormalFrameNeedsNormalsTangentsAndBinormals) {
    struct Case {
        const char* name;
        bool tangents;
        const char* format;  // the normal slot's format
        // Three faces have nine corners. With a full frame each corner sends separate indices for
        // normal, tangent and binormal, so 9 * 3 = 27.
        size_t normalIndices;  // per draw of three faces
    } cases[] = {
        {"normals alone", false, "GXSetVtxAttrFmt(1, 10, 0, 4, 0)", 9},
        {"normal frame", true, "GXSetVtxAttrFmt(1, 25, 2, 4, 0)", 27},
    };
    for (const Case& c : cases) {
        FMesh* mesh = ThreeTriangles();
        std::vector<float> directions(27, 0.0f);
        // Nine directions of three floats; setting each third float makes them all (0, 0, -1).
        for (int i = 0; i < 9; i++) directions[3 * i + 2] = -1.0f;
        AddBuiltChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, directions);
        if (c.tangents) {
            AddBuiltChannel(mesh, FMesh::UsageTangent, FMesh::KIND_FLOAT3, directions);
            AddBuiltChannel(mesh, FMesh::UsageBinormal, FMesh::KIND_FLOAT3, directions);
        }
        // Flags 0 must come first: that draw records the copy, and once 0x3 is raised the same
        // mesh is drawn directly.
        for (uint32_t flags : {0u, 3u}) {
            mesh->RaiseMeshFlags(flags);
            ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
            std::vector<std::string> calls = TakeCalls();
            // The normal slot's format, and not the other one.
            EXPECT_GE(Starting(calls, c.format).size(), 1u) << c.name << flags;
            const char* other = c.tangents ? cases[0].format : cases[1].format;
            EXPECT_EQ(Starting(calls, other).size(), 0u) << c.name << flags;
            EXPECT_EQ(Starting(calls, "GXNormal1x16").size(), c.normalIndices) << c.name << flags;
        }
        // The copy from the first pass is still in the cache after the direct draw, so it can be
        // asked what it was built with.
        FGraphicsDeviceWii::CacheItem* item = m_pDevice->FindCacheItem(mesh->GetResID());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(static_cast<FMeshWii*>(item->Resource)->HasNormalFrame(), c.tangents) << c.name;
        mesh->Release();
    }
}

// The expected sizes are worked out by hand from the vertex and face counts, so a change to the
// record, the list layout or the rounding must be carried over here.
TEST_F(MeshWiiTest, ACopyIsChargedItsRecordListAndNormalFrames) {
    // 3 faces, 9 vertices: a list of a 3-byte header and 9 corners of 2
    // index bytes (positions) and 2 (colours), padded to 64 bytes.
    FMesh* plain = ThreeTriangles();
    // Preparing is enough to make the copy and its list; nothing needs to be drawn.
    m_pDevice->DrawMesh(plain, 0, 0xFFFFFFFFu, -1, 1);
    FMeshWii* copy = static_cast<FMeshWii*>(m_pDevice->FindCacheItem(plain->GetResID())->Resource);
    EXPECT_EQ(copy->GetDisplayListSize(), 64u);
    // The first 96 is the part both copies share. For the list, (64 + 17 + 16) / 32 * 32 = 97 / 32
    // * 32 = 96, adding half a step before the whole-number division.
    EXPECT_EQ(copy->GetByteSize(), 96u + 96u);  // (64 + 17) to the nearest 32
    // Normal frames add (vertices x 36 + 32) to the nearest 32.
    FMesh* framed = ThreeTriangles();
    std::vector<float> directions(27, 0.5f);
    AddBuiltChannel(framed, FMesh::UsageNormal, FMesh::KIND_FLOAT3, directions);
    AddBuiltChannel(framed, FMesh::UsageTangent, FMesh::KIND_FLOAT3, directions);
    AddBuiltChannel(framed, FMesh::UsageBinormal, FMesh::KIND_FLOAT3, directions);
    m_pDevice->DrawMesh(framed, 0, 0xFFFFFFFFu, -1, 1);
    copy = static_cast<FMeshWii*>(m_pDevice->FindCacheItem(framed->GetResID())->Resource);
    const uint32_t list = copy->GetDisplayListSize();
    // 36 bytes are three vectors of three floats. Nine vertices give 9 * 36 + 32 + 16 = 372, and
    // 372 / 32 * 32 = 352 bytes for the frames.
    EXPECT_EQ(copy->GetByteSize(), 96u + (list + 17 + 16) / 32 * 32 + (9 * 36 + 32 + 16) / 32 * 32);
    // 192 is the charge of the first mesh, 96 + 96, whose copy stays cached beside this one.
    EXPECT_EQ(m_pDevice->GetCacheUsed(), 192u + copy->GetByteSize());
    plain->Release();
    framed->Release();
}

TEST_F(MeshWiiTest, MeshesWithoutPositionsOrFacesAreRefused) {
    FMesh* empty = BuildMesh({}, {});
    EXPECT_EQ(m_pDevice->DrawMesh(empty, 0, 0xFFFFFFFFu, -1, 0), 0);
    // Has vertices but no faces, the opposite lack to a mesh with nothing in it; each has to be
    // refused with 0.
    FMesh* noFaces = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    noFaces->SetVertexCount(3);
    EXPECT_EQ(m_pDevice->DrawMesh(noFaces, 0, 0xFFFFFFFFu, -1, 0), 0);
    EXPECT_EQ(m_pDevice->DrawMesh(nullptr, 0, 0xFFFFFFFFu, -1, 0), 0);
    // The prefix also matches GXBeginDisplayList, so this shows that no list was recorded either.
    EXPECT_EQ(Starting(TakeCalls(), "GXBegin"), std::vector<std::string>{});
    empty->Release();
    noFaces->Release();
}

TEST_F(MeshWiiTest, AStaticMeshWithIndicesBeyondItsArraysIsDrawnDirectly) {
    // Face 0's last corner points past an array; faces 1 and 2 are sound.
    struct Case {
        const char* What;
        // Names the channel that gets the stray index. With 0 the stray goes to the positions and
        // no channel is added.
        uint32_t Usage;  // 0: the position index itself
        uint32_t Kind;
    };
    const Case cases[] = {
        {"position", 0, 0},
        {"texture coordinate", FMesh::UsageTexCoord, FMesh::KIND_FLOAT2},
        {"normal", FMesh::UsageNormal, FMesh::KIND_FLOAT3},
        {"byte colour", FMesh::UsageColor, FMesh::KIND_UBYTE4},
    };
    for (const Case& c : cases) {
        // Made by hand so that it carries a name, which the warning checked below quotes.
        FMesh* mesh = new (nullptr, FName("Stray"), FName::NONE, 0) FMesh();
        std::vector<FVector3> positions;
        std::vector<uint32_t> faces;
        for (uint32_t f = 0; f < 3; f++) {
            float x = 10.0f + 40.0f * f;
            positions.insert(positions.end(), {FVector3(x, 10, 1), FVector3(x + 20, 10, 1), FVector3(x, 30, 1)});
            faces.insert(faces.end(), {3 * f, 3 * f + 1, 3 * f + 2});
        }
        std::vector<uint32_t> entries = faces;
        // Corner 2 belongs to face 0. The arrays have nine entries, so 5000 is far outside them.
        entries[2] = 5000;
        // The positions get the stray index in the first case only; in the others they stay sound
        // and the channel takes it.
        FillMesh(mesh, positions, c.Usage ? faces : entries);
        // Byte colours are given as one packed word per entry, so they go in as integers while the
        // other kinds go in as floats.
        if (c.Kind == FMesh::KIND_UBYTE4) {
            ASSERT_GE(AddBuiltChannel(mesh, c.Usage, c.Kind, std::vector<uint32_t>(9, 0xFFFFFFFFu), &entries), 0);
        } else if (c.Usage) {
            const uint32_t floats = c.Kind == FMesh::KIND_FLOAT2 ? 2 : 3;
            ASSERT_GE(AddBuiltChannel(mesh, c.Usage, c.Kind, std::vector<float>(9 * floats, 0.5f), &entries), 0)
                << c.What;
        }
        // The warning is counted per case, so lines from the case before must be gone.
        m_Log.lines.clear();
        // The second draw shows that the mesh keeps being drawn directly and that the warning is
        // not repeated.
        for (int draw = 0; draw < 2; draw++) {
            m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
            EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1) << c.What;
            std::vector<std::string> calls = TakeCalls();
            EXPECT_EQ(Starting(calls, "GXBeginDisplayList").size(), 0u) << c.What;
            EXPECT_EQ(Starting(calls, "GXCallDisplayList").size(), 0u) << c.What;
            // All nine corners go out as triangles, the stray one included, so the faces after it
            // keep their places. What face 0 looks like is left unchecked.
            EXPECT_EQ(Starting(calls, "GXBegin(0x90, 1, 9)").size(), 1u) << c.What;
            EXPECT_FALSE(Black(Pixel(1))) << c.What;
            EXPECT_FALSE(Black(Pixel(2))) << c.What;
        }
        // Checked once, when the copy was made, and said once.
        EXPECT_NE(m_pDevice->FindCacheItem(mesh->GetResID()), nullptr) << c.What;
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"\"Stray\" has indices beyond its arrays"), 1) << c.What;
        mesh->Release();
        // Empties the cache, so the next case starts without this one's entry.
        m_pDevice->ResetCaches();
    }
}

TEST_F(MeshWiiTest, DynamicDrawsFillBufferZeroFromItsStartAndPresentRewinds) {
    FMesh* mesh = ThreeTriangles();
    mesh->RaiseMeshFlags(0x3);
    // The second frame must give the same figures as the first, which it can only do if Present
    // has rewound the buffer.
    for (int frame = 0; frame < 2; frame++) {
        ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 1, -1, 0), 1);
        ASSERT_EQ(m_pDevice->GetDynamicBufferCount(), 1);
        // Held by reference across the next draw and Present, so the later checks see the fills
        // change in place.
        const FGraphicsDeviceWii::DynamicBuffer& b = m_pDevice->GetDynamicBuffer(0);
        // 3 corners: 36, 24, 108 and 12 bytes, each rounded up to 32.
        EXPECT_EQ(b.PositionFill, 64u);
        EXPECT_EQ(b.TexCoordFill, 32u);
        EXPECT_EQ(b.NormalFill, 128u);
        EXPECT_EQ(b.ColorFill, 32u);
        ASSERT_EQ(m_pDevice->DrawMesh(mesh, 1, 2, -1, 0), 1);
        // Two more faces are six corners of 12 bytes, 72 rounded up to 96, placed after the first
        // draw's 64.
        EXPECT_EQ(b.PositionFill, 64u + 96u);
        m_pDevice->Present();
        EXPECT_EQ(b.PositionFill, 0u);
        EXPECT_EQ(m_pDevice->GetDynamicBufferInUse(), 0);
    }
    // Buffers are made without a tag from the default heap.
    std::vector<RecordingMemManager::Block> blocks = m_Memory.With(L"(null)");
    size_t buffers = 0;
    // Each match adds one. A block of 25000 * 36 bytes is a buffer's normal array, large enough
    // for whole normal frames, so the sum is the number of buffers made over both frames.
    for (const RecordingMemManager::Block& b : blocks) buffers += b.size == 25000u * 36 && b.flags == 1;
    EXPECT_EQ(buffers, 1u);
    mesh->Release();
}

TEST_F(MeshWiiTest, LargeDrawsAreSplitAndLargeMeshesDrawnDirectly) {
    // 9000 faces of one changing mesh: 27000 corners, over a buffer's 25000.
    std::vector<FVector3> positions = {FVector3(10, 10, 1), FVector3(30, 10, 1), FVector3(10, 30, 1)};
    std::vector<uint32_t> faces;
    for (int f = 0; f < 9000; f++) faces.insert(faces.end(), {0, 1, 2});
    FMesh* changing = BuildMesh(positions, faces);
    // One flag bit is enough to keep the mesh out of the cache.
    changing->RaiseMeshFlags(0x1);
    EXPECT_EQ(m_pDevice->DrawMesh(changing, 0, 0xFFFFFFFFu, -1, 0), 1);
    // A part has to hold whole triangles: 24999 is the largest multiple of three within 25000, and
    // 27000 - 24999 leaves 2001.
    EXPECT_EQ(Starting(TakeCalls(), "GXBegin("),
              std::vector<std::string>({"GXBegin(0x90, 1, 24999)", "GXBegin(0x90, 1, 2001)"}));
    // The first part all but fills a buffer, so the second one needs another.
    EXPECT_EQ(m_pDevice->GetDynamicBufferCount(), 2);
    EXPECT_FALSE(Black(Pixel(0)));
    // A static mesh of 21846 faces does not fit 16-bit counts: drawn directly, not cached.
    faces.resize(21846 * 3, 0);
    // 21846 * 3 = 65538 corners, just over 65535. The indices stay within 0 to 2, so it is the
    // number of corners that rules out a copy and not the size of an index.
    for (size_t i = 0; i < faces.size(); i++) faces[i] = uint32_t(i % 3);
    FMesh* large = BuildMesh(positions, faces);
    EXPECT_EQ(m_pDevice->DrawMesh(large, 0, 0xFFFFFFFFu, -1, 0), 1);
    EXPECT_EQ(m_pDevice->FindCacheItem(large->GetResID()), nullptr);
    // 65538 corners go out as 24999, 24999 and 15540.
    EXPECT_EQ(Starting(TakeCalls(), "GXBegin(").size(), 3u);
    changing->Release();
    large->Release();
}

// Refuses memory first for the copy and then for a dynamic buffer. Each time the draw returns 0
// with one error logged, and neither a cache entry, a charge nor a half-made buffer remains.
TEST_F(MeshWiiTest, CopiesAndBuffersThatCannotBeMadeFailTheDraw) {
    FMesh* mesh = ThreeTriangles();
    m_Memory.refuse = {L"FMeshWii"};
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 0);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"mesh copy"), 1);
    EXPECT_EQ(m_pDevice->FindCacheItem(mesh->GetResID()), nullptr);
    EXPECT_EQ(m_pDevice->GetCacheUsed(), 0u);
    m_Memory.refuse = {};
    // Refuses by size this time, because the dynamic buffers are allocated without a tag. The
    // limit is the size of 25000 positions of 12 bytes, 300000.
    m_Memory.refuseFrom = 25000u * 12;
    // Sends the same mesh through the dynamic buffers, which it would not use without flags.
    mesh->RaiseMeshFlags(0x3);
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 0);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"dynamic vertex buffer"), 1);
    EXPECT_EQ(m_pDevice->GetDynamicBufferCount(), 0);
    m_Memory.refuseFrom = ~0ul;
    // The failures are not remembered: once memory is there, the same mesh draws.
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    mesh->Release();
}

TEST_F(MeshWiiTest, LinesAreWhiteWithoutColoursAndNothingWithoutLines) {
    // Lines through the pixel centres of rows 50 and 80.
    const FVector3 points[4] = {FVector3(100, 50.5f, 1), FVector3(200, 50.5f, 1), FVector3(100, 80.5f, 1),
                                FVector3(200, 80.5f, 1)};
    // The count is in lines, two points each. None is a success that sends nothing, whereas lines
    // without points fail.
    EXPECT_EQ(m_pDevice->DrawLines(points, 0, nullptr), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(m_pDevice->DrawLines(nullptr, 2, nullptr), 0);
    EXPECT_EQ(m_pDevice->DrawLines(points, 1, nullptr), 1);
    GXColor c = GXHostReadEFBColor(150, 50);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    // An FColor keeps blue first in memory; the line is red.
    FColor colors[4] = {FColor(FColor::COLOR(0xFFFF0000u)), FColor(FColor::COLOR(0xFFFF0000u)),
                        FColor(FColor::COLOR(0xFF0000FFu)), FColor(FColor::COLOR(0xFF0000FFu))};
    TakeCalls();
    // One colour per point, so two lines take four.
    EXPECT_EQ(m_pDevice->DrawLines(points, 2, colors), 1);
    EXPECT_EQ(Starting(TakeCalls(), "GXColor4u8"),
              std::vector<std::string>({"GXColor4u8(255, 0, 0, 255)", "GXColor4u8(255, 0, 0, 255)",
                                        "GXColor4u8(0, 0, 255, 255)", "GXColor4u8(0, 0, 255, 255)"}));
    // The red line lies over the white one drawn before, so green falls from 255 to 0 here.
    EXPECT_EQ(GXHostReadEFBColor(150, 50).g, 0);
    EXPECT_EQ(GXHostReadEFBColor(150, 80).b, 255);
    // The next mesh draw sends its stage programme again.
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0x3, 0x3u);
}

// Renders one cube from a cached copy and its twin from the dynamic buffers under the same light,
// texture and matrices, and wants equal frames. The checks after that make sure the frames are not
// equal merely because they are empty.
TEST_F(MeshWiiTest, ALitTexturedCubeLooksTheSameCachedAndDrawnDirectly) {
    // A cube with a normal, a texture coordinate and a colour per corner.
    FMesh* cubes[2] = {BuildCube(), BuildCube()};
    for (FMesh* cube : cubes) {
        std::vector<float> normals, uvs, colors;
        std::vector<uint32_t> corners;
        const uint32_t* faces = cube->GetFaceIndices()->GetIndexPtr();
        // Corners of the two triangles that make up a square side. Even faces take the first three
        // entries and odd ones the last three: face 3, corner 2 reads entry 5, (0, 1).
        const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (uint32_t f = 0; f < 12; f++) {
            const FVector3& a = *cube->GetVertexPtr(int(faces[3 * f]));
            const FVector3& b = *cube->GetVertexPtr(int(faces[3 * f + 1]));
            const FVector3& c = *cube->GetVertexPtr(int(faces[3 * f + 2]));
            // The cross product of the edges b - a and c - a, divided by its length below, gives
            // one flat normal for the face.
            FVector3 n((b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                       (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                       (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
            float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            for (int k = 0; k < 3; k++) {
                normals.insert(normals.end(), {n.x / length, n.y / length, n.z / length});
                uvs.insert(uvs.end(), {uv[(f % 2) * 3 + k][0], uv[(f % 2) * 3 + k][1]});
                colors.insert(colors.end(), {1.0f, 0.9f, 0.8f, 1.0f});
                // Numbers the corners 0 to 35, so each has its own channel entries although the
                // positions are shared between faces.
                corners.push_back(3 * f + k);
            }
        }
        AddBuiltChannel(cube, FMesh::UsageNormal, FMesh::KIND_FLOAT3, normals, &corners);
        AddBuiltChannel(cube, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, uvs, &corners);
        AddBuiltChannel(cube, FMesh::UsageColor, FMesh::KIND_FLOAT4, colors, &corners);
    }
    cubes[1]->RaiseMeshFlags(0x3);
    // A checker texture of 8 x 8 texels.
    FTexture* texture = MakeTexture(FTexture::FORMAT_R5G6B5, 8, 8);
    for (uint32_t i = 0; i < 64; i++) {
        uint8_t* p = texture->GetPixels(0, 0) + 2 * i;
        // Squares of two by two texels: texel 10 is column 2 of row 1, (2 / 2 + 1 / 2) % 2 = 1, so
        // it is light.
        bool light = ((i % 8) / 2 + (i / 8) / 2) % 2;
        p[0] = light ? 0xFF : 0x18;
        p[1] = light ? 0xFF : 0x63;
    }
    FMatrix4 projection, rotateY, rotateX, turned, place, world;
    C_MTXPerspective(projection.m, 60.0f, 640.0f / 456.0f, 0.1f, 100.0f);
    FtMatrixRotationY(&rotateY, 0.6f);
    FtMatrixRotationX(&rotateX, 0.5f);
    FtMatrixMultiply(&turned, &rotateY, &rotateX);
    FtMatrixTranslation(&place, 0.0f, 0.0f, 5.0f);
    FtMatrixMultiply(&world, &turned, &place);
    m_pDevice->SetCullMode(FGraphicsDevice::CULL_BACK);
    m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    std::vector<std::vector<uint8_t>> frames;
    for (FMesh* cube : cubes) {
        // Each pass clears and sets all of its constants anew, so the second cube is drawn from
        // the same state as the first.
        m_pDevice->Clear(7, FVector4(0, 0, 0.5f, 1));
        MatrixConstant(0, projection);
        MatrixConstant(8, FMatrix4::IDENTITY);
        MatrixConstant(12, FMatrix4::IDENTITY);
        MatrixConstant(16, world);
        Constant(23, {0.3f, -0.5f, 1.0f});
        Constant(24, {1, 1, 1, 1});
        Constant(30, {0.3f, 0.3f, 0.3f, 1});
        Constant(31, {0.9f, 0.9f, 0.9f, 1});
        Constant(32, {0.5f, 0.5f, 0.5f, 1});
        Constant(34, {16});
        Constant(40, {2, 2});
        ASSERT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
        ASSERT_EQ(m_pDevice->DrawMesh(cube, 0, 0xFFFFFFFFu, -1, 0), 1);
        std::vector<uint8_t> frame;
        for (uint32_t y = 0; y < 456; y++) {
            for (uint32_t x = 0; x < 640; x++) {
                GXColor c = GXHostReadEFBColor(x, y);
                frame.insert(frame.end(), {c.r, c.g, c.b});
            }
        }
        frames.push_back(frame);
    }
    // Compared as a bool, so a mismatch does not print two frames of 640 * 456 * 3 = 875520 bytes.
    EXPECT_TRUE(frames[0] == frames[1]);
    // The cube is there, lit in more than one shade and textured.
    std::set<uint32_t> shades;
    for (size_t i = 0; i < frames[0].size(); i += 3) {
        // The background is red 0 and blue 127, from 0.5 * 255 cut off. A pixel that differs in
        // either belongs to the cube; changing the clear colour above means changing this test
        // too.
        if (frames[0][i + 2] != 127 || frames[0][i] != 0) {
            shades.insert(uint32_t(frames[0][i]) << 16 | uint32_t(frames[0][i + 1]) << 8 | frames[0][i + 2]);
        }
    }
    // At most three sides of a cube can be seen at once, and with light and dark squares that
    // makes six flat shades. More than six needs shading that varies across a side.
    EXPECT_GT(shades.size(), 6u);
    cubes[0]->Release();
    cubes[1]->Release();
    texture->Release();
}

}  // namespace meshwiitest

namespace meshwiitest {

// A copy reads the mesh's own arrays when it draws: a mesh whose arrays are
// made anew is a new resource to the cache, never drawn from the old copy.
TEST_F(MeshWiiTest, AMeshResizedAfterADrawIsCopiedAgain) {
    FMesh* mesh = ThreeTriangles();
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    // The cache finds copies by this number, so it has to change when the arrays do.
    const uint64_t first = mesh->GetResID();
    const uint32_t vertices = mesh->GetVertexCount();
    // Grows the mesh far enough that its arrays are made anew, then the count goes back, so the
    // second draw has the same vertex count as the first.
    ASSERT_TRUE(mesh->SetVertexCount(vertices + 4096));
    EXPECT_NE(mesh->GetResID(), first);
    EXPECT_TRUE(mesh->SetVertexCount(vertices));
    TakeCalls();
    EXPECT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    // One new list shows that the draw made a copy for the new number and did not call the list of
    // the old one.
    EXPECT_EQ(Starting(TakeCalls(), "GXBeginDisplayList").size(), 1u);
    EXPECT_NE(m_pDevice->FindCacheItem(mesh->GetResID()), nullptr);
    mesh->Release();
}

}  // namespace meshwiitest
