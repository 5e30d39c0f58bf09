// Sprite sets: the stored form in both byte orders, the name maps, animation
// times, drawing cells and poses through the set's own shader, and the
// refusal of damaged records.
#include "engine/ui/spriteset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawfixture.h"
#include "engine/core/import.h"
#include "engine/graphics/mesh.h"
#include "engine/ui/importspriteset.h"
#include "engine/ui/spriteshader.h"

namespace spritesettest {

// Returns the matrix by value, so that expected transforms can be written as products. In those
// the left factor applies first: Scaling * Translation sizes the quad, then moves it.
FMatrix4 Scaling(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixScaling(&m, x, y, z);
    return m;
}
FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

class SpriteSetTest : public DrawTest {
protected:
    // A set of poses "A" and "B" (one cell each) with the animations given as
    // (name, frames of (pose, seconds)).
    struct AnimationSpec {
        const char* name;
        std::vector<std::pair<int32_t, float>> frames;
    };
    // Writes a whole record in the layout of the stored form: header, one cell, two poses, then
    // the given animations. The pose indices in a specification should be 0 or 1, since any other
    // is refused on loading.
    static Bytes AnimatedBytes(const std::vector<AnimationSpec>& animations, bool little = false) {
        StreamBytes s(little);
        s.Object().U32(0).I32(1).U32(1);
        s.I32(1).Name("Box").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
        s.I32(2);
        s.Name("A").I32(1).I32(0).Floats({0, 0, 0, 1, 1}).U32(0);
        // Pose "B" places the same cell 4 units to the right.
        s.Name("B").I32(1).I32(0).Floats({4, 0, 0, 1, 1}).U32(0);
        s.I32(static_cast<int32_t>(animations.size()));
        for (const AnimationSpec& a : animations) {
            s.Name(a.name).I32(static_cast<int32_t>(a.frames.size()));
            for (const auto& f : a.frames) s.I32(f.first).F32(f.second);
        }
        return s.bytes;
    }
};

// What the constructor sets up without a record: both operations at 2, a shader and a cell mesh
// that have the set as their outer, and empty name maps.
TEST_F(SpriteSetTest, NewSetHasItsQuadShaderAndModulate) {
    FSpriteSet* set = Make<FSpriteSet>("Fresh");
    EXPECT_EQ(set->ColorOp, 2);
    EXPECT_EQ(set->AlphaOp, 2);
    ASSERT_NE(set->Shader, nullptr);
    EXPECT_EQ(set->Shader->GetOuter(), set);
    ASSERT_NE(set->CellMesh, nullptr);
    EXPECT_EQ(set->CellMesh->GetOuter(), set);
    FMesh* quad = set->CellMesh;
    ASSERT_EQ(quad->GetVertexCount(), 4u);
    // The unit square with y growing downwards. Texture coordinates equal positions, so one matrix
    // can size the quad in the world and another can pick its texels.
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(quad->GetVertexPtr(k)->x, corners[k][0]);
        EXPECT_EQ(quad->GetVertexPtr(k)->y, corners[k][1]);
    }
    const int channel = quad->FindChannel(FMesh::UsageTexCoord, 0, -1);
    // Without this stop a missing channel would pass a negative index to GetChannel.
    ASSERT_GE(channel, 0);
    const FVector2* uv = static_cast<const FVector2*>(quad->GetChannel(channel)->GetAttributes()->GetAttributePtr());
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(uv[k].x, corners[k][0]);
        EXPECT_EQ(uv[k].y, corners[k][1]);
    }
    const uint32_t* faces = quad->GetFaceIndices()->GetIndexPtr();
    // Two triangles that share the diagonal from corner 1 (1, 1) to corner 3 (0, 0).
    EXPECT_EQ(std::vector<uint32_t>(faces, faces + 6), (std::vector<uint32_t>{0, 3, 1, 1, 3, 2}));
    EXPECT_EQ(set->FindCell(FName("Box")), -1);
    set->Release();
}

TEST_F(SpriteSetTest, StoredFormRoundTripsInBothByteOrders) {
    // Made outside the loop, so both sets share it and the count at the end covers both.
    FTexture* texture = Texture("Page", 64, 64);
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const Bytes bytes = SetBytes(little);
        FSpriteSet* set = ReadSet(bytes, little, {texture});
        ASSERT_NE(set, nullptr);
        // Reserved words are kept as read; dropping them would break the byte comparison below.
        EXPECT_EQ(set->Reserved, 0xA5A5A5A5u);
        ASSERT_EQ(set->Textures.GetCount(), 1);
        EXPECT_EQ(set->Textures[0], texture);
        ASSERT_EQ(set->Cells.GetCount(), 2);
        const FSpriteSet::Cell& dot = set->Cells[1];
        EXPECT_STREQ(dot.Name, "Dot");
        EXPECT_EQ(dot.Rect.l, 32.0f);
        EXPECT_EQ(dot.Rect.b, 16.0f);
        EXPECT_EQ(dot.Offset.y, 3.0f);
        EXPECT_EQ(dot.Bounds.r, 20.0f);
        ASSERT_EQ(set->Poses.GetCount(), 1);
        ASSERT_EQ(set->Poses[0].Cells.GetCount(), 2);
        EXPECT_EQ(set->Poses[0].Cells[1].Cell, 1);
        EXPECT_EQ(set->Poses[0].Cells[1].Scale.x, 2.0f);
        EXPECT_EQ(set->Poses[0].Cells[1].Reserved, 77u);
        ASSERT_EQ(set->Animations.GetCount(), 1);
        // The record holds no total: the name of "Blink" is followed by its frame count and the
        // frames, so the duration is summed from the frames while loading.
        EXPECT_FLOAT_EQ(set->Animations[0].Duration, 1.0f);
        EXPECT_EQ(set->FindCell(FName("Dot")), 1);
        EXPECT_EQ(set->FindAnimation(FName("Blink")), 0);
        EXPECT_STREQ(set->GetAnimationName(0), "Blink");

        ByteArchive out(little);
        // Added as the first object again, so the texture is written under the number it was read
        // from.
        out.Add(texture);
        out.OpenForSaving();
        set->Serialize(out);
        // The same Serialize reads and writes, so equal bytes show that both directions agree on
        // each field and its order.
        EXPECT_EQ(out.bytes, bytes);
    }
    EXPECT_EQ(texture->GetRefCount(), 3);  // the fixture's and one per set
}

TEST_F(SpriteSetTest, LookUpsByName) {
    FTexture* texture = Texture("Page", 64, 64);
    // Two cells named "Box": the later wins.
    StreamBytes s(false);
    s.Object().U32(0).I32(1).U32(1).I32(3);
    s.Name("Box").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
    s.Name("Other").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
    s.Name("Box").I32(0).Floats({8, 8, 16, 16, 0, 0, 0, 0, 8, 8});
    s.I32(0).I32(0);
    FSpriteSet* set = ReadSet(s.bytes, false, {texture});
    ASSERT_NE(set, nullptr);
    const struct {
        const char* name;
        int32_t cell;
    } cells[] = {{"Box", 2}, {"Other", 1}, {"box", -1}, {"", -1}};
    // "Box" gives 2, the index of its second cell, not 0. Names match by case, so "box" is not
    // found.
    for (const auto& c : cells) EXPECT_EQ(set->FindCell(FName(c.name)), c.cell) << c.name;
    // Cells and animations have separate maps: the name of a cell finds no animation.
    EXPECT_EQ(set->FindAnimation(FName("Box")), -1);
    // This set has no animations, so index 0 is already out of range.
    EXPECT_EQ(set->GetAnimationName(0), FName::NONE);
    EXPECT_EQ(set->GetAnimationName(-1), FName::NONE);
}

TEST_F(SpriteSetTest, AnimationPoseAtATime) {
    FTexture* texture = Texture("Page", 64, 64);
    // A NaN compares false with every number, which makes it a case of its own for a search by
    // time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FSpriteSet* set = ReadSet(AnimatedBytes({{"Halves", {{0, 0.5f}, {1, 0.5f}}},
                                             {"Instant", {{0, 0}, {1, 0}}},
                                             {"Empty", {}}}),
                              false, {texture});
    ASSERT_NE(set, nullptr);
    EXPECT_FLOAT_EQ(set->Animations[1].Duration, 0.0f);
    const struct {
        int32_t animation;
        float time;
        // Expected pose. A frame holds up to and including its end: 0.5 still gives pose 0 and
        // 0.75 gives pose 1. Times before 0 give the first pose, times past the end the last, and
        // so does NaN. "Instant" shows its first pose at 0 and its last at 0.1. No frames, or an
        // index out of range, gives -1.
        int32_t pose;
    } cases[] = {
        {0, -1, 0},   {0, 0, 0},   {0, 0.25f, 0}, {0, 0.5f, 0}, {0, 0.75f, 1}, {0, 1.0f, 1},
        {0, 50, 1},   {0, nan, 1}, {1, 0, 0},     {1, 0.1f, 1}, {1, -2, 0},    {2, 0, -1},
        {2, 1, -1},   {3, 0, -1},  {-1, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set->GetAnimationPose(c.animation, c.time), c.pose) << c.animation << " at " << c.time;
    }
}

TEST_F(SpriteSetTest, DrawCellThroughTheShaderRegisterByRegister) {
    FTexture* texture = Texture("Page", 64, 64);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    // Lighting starts switched on, so the draw has something to turn off and to put back.
    m_pDevice->m_States[FGraphicsDevice::STATE_LIGHTING] = 1;
    const FMatrix4 transform = Translation(100, 50, 0);
    set->DrawCell(m_pScene, 1, transform, FVector4(1, 0.5f, 0.25f, 1), nullptr, 0);
    std::vector<std::string> calls = TakeCalls();
    std::vector<std::string> states;
    for (const std::string& c : calls) {
        // The shader's constants are left out here and checked one by one below, which keeps this
        // list to programs, textures, states and the mesh.
        if (c.rfind("ConstantF", 0) != 0) states.push_back(c);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"SetProgram null", "SetProgram null", "SetTexture 0 Page 0",
                                                 "Blend 5 6", "Enable 2 0", "Enable 6 0",
                                                 "DrawMesh " + std::string(set->CellMesh->GetName()) + " 0 4294967295 -1 0",
                                                 "Enable 2 1", "Enable 6 1", "SetTexture 0 null 0"}));
    // The list above holds no cull call, so the mode left behind is read from the device.
    EXPECT_EQ(m_pDevice->m_CullMode, FGraphicsDevice::CULL_BACK);
    // "Dot": 16 x 16 texels at (32, 0), offset (2, 3).
    EXPECT_TRUE(Near(Matrix(16), Scaling(16, 16, 1) * Translation(2, 3, 0) * transform));
    // Texels over texture size: 16 / 64 = 0.25 as the scale and 32 / 64 = 0.5 as the start in x.
    EXPECT_TRUE(Near(Matrix(50), Scaling(0.25f, 0.25f, 1) * Translation(0.5f, 0, 0)));
    // The colour goes out twice, to constant 0 here and to constant 31 in the next check.
    EXPECT_EQ(Starting(calls, "ConstantF 2 0 1:"), std::vector<std::string>{"ConstantF 2 0 1: 1 0.5 0.25 1"});
    EXPECT_EQ(Starting(calls, "ConstantF 1 31 1:"), std::vector<std::string>{"ConstantF 1 31 1: 1 0.5 0.25 1"});

    // Margins: insets in texels, the quad one unit left and up.
    const struct {
        FRect margins;
        // False where the insets use up the 16 texels of a side: 8 + 8 leaves 0, 10 + 7 leaves -1
        // and 20 leaves -4.
        bool drawn;
        FMatrix4 world;
        FMatrix4 texels;
    } cases[] = {
        {FRect(0, 0, 0, 0), true, Scaling(16, 16, 1) * Translation(1, 2, 0),
         Scaling(0.25f, 0.25f, 1) * Translation(0.5f, 0, 0)},
        {FRect(2, 3, 4, 5), true, Scaling(10, 8, 1) * Translation(3, 5, 0),
         Scaling(10.0f / 64, 8.0f / 64, 1) * Translation(34.0f / 64, 3.0f / 64, 0)},
        {FRect(8, 0, 8, 0), false, {}, {}},
        {FRect(0, 10, 0, 7), false, {}, {}},
        {FRect(20, 0, 0, 0), false, {}, {}},
    };
    for (const auto& c : cases) {
        // With (2, 3, 4, 5) the size is 16 - 2 - 4 = 10 by 16 - 3 - 5 = 8. The place is the offset
        // (2, 3) plus the insets (2, 3) less one unit, so (3, 5), and the texels start at (34, 3).
        // Zero margins still move the quad to (1, 2), which a null pointer does not.
        set->DrawCell(m_pScene, 1, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), &c.margins, 0);
        calls = TakeCalls();
        EXPECT_EQ(Starting(calls, "DrawMesh").size(), c.drawn ? 1u : 0u) << c.margins.l << " " << c.margins.t;
        // A skipped draw writes no matrices, so the device would still show those of the draw
        // before.
        if (!c.drawn) continue;
        EXPECT_TRUE(Near(Matrix(16), c.world)) << c.margins.l;
        EXPECT_TRUE(Near(Matrix(50), c.texels)) << c.margins.l;
    }

    // Indices out of range and a cell without texture draw nothing.
    set->DrawCell(m_pScene, 2, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
    set->DrawCell(m_pScene, -1, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
    // The set has a single pose, so index 1 is the first one out of range.
    set->DrawPose(m_pScene, 1, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    // Loading refuses such an index, so it is set by hand to reach the check made while drawing.
    set->Cells[0].Texture = 3;
    set->DrawCell(m_pScene, 0, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
    set->Cells[0].Texture = 0;
    // Put aside and set back afterwards, so the set ends with the texture it was loaded with.
    FTexture* page = set->Textures[0];
    set->Textures[0] = nullptr;
    set->DrawCell(m_pScene, 0, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
    set->Textures[0] = page;
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SpriteSetTest, DrawPosePlacesEachCellInOrder) {
    FTexture* texture = Texture("Page", 64, 64);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    std::vector<FMatrix4> worlds;
    const FMatrix4 transform = Translation(200, 100, 0);
    // Watch the world matrix of each draw.
    set->DrawPose(m_pScene, 0, transform, FVector4(1, 1, 1, 1), 0);
    std::vector<std::string> calls = TakeCalls();
    // Must hold before the matrices are looked at, since the device keeps only the last values:
    // what Matrix(16) gives below belongs to the second cell.
    ASSERT_EQ(Starting(calls, "DrawMesh").size(), 2u);
    // The last drawn is "Dot", scaled by 2 and moved by (10, 20) in the pose.
    EXPECT_TRUE(Near(Matrix(16),
                     Scaling(16, 16, 1) * Translation(2, 3, 0) * Scaling(2, 2, 1) * Translation(10, 20, 0) * transform));
    // Which texture rectangle went first: "Box", the whole 32 x 32 corner.
    std::vector<std::string> textureMatrices = Starting(calls, "ConstantF 1 50 ");
    ASSERT_EQ(textureMatrices.size(), 2u);
    // 0.5 is 32 / 64, the width of "Box"; "Dot" would give 16 / 64 = 0.25. The order matters
    // because later cells are drawn over earlier ones.
    EXPECT_EQ(textureMatrices[0], "ConstantF 1 50 1: 0.5 0 0 0");

    // A pose without cells draws nothing.
    StreamBytes s(false);
    s.Object().U32(0).I32(1).U32(1).I32(1).Name("Box").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
    // The pose is there but holds no cells; the last zero is the animation count.
    s.I32(1).Name("Nothing").I32(0).I32(0);
    FSpriteSet* empty = ReadSet(s.bytes, false, {texture});
    ASSERT_NE(empty, nullptr);
    empty->DrawPose(m_pScene, 0, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SpriteSetTest, DamagedRecordsAreRefusedWithOneErrorAndAnEmptySet) {
    FTexture* texture = Texture("Page", 64, 64);
    // A real object of the wrong class, for the texture reference tried after the table.
    FMesh* mesh = Make<FMesh>("NotATexture");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The valid set's bytes with one field replaced: offsets into SetBytes.
    // Object 8, Reserved 4, texture count at 12, reference at 16, cell count
    // at 20, cell "Box" at 24 (name 7, texture index at 31), cell "Dot" at 75
    // (texture index at 82), pose count at 126, pose "Both" at 130 (name 8,
    // pose-cell count at 138, first cell index at 142, second at 170),
    // animation count at 198, "Blink" at 202 (name 9, frame count at 211,
    // first frame pose at 215, its duration at 219).
    struct Case {
        const char* what;
        // Byte position of the field to replace. It depends on the exact layout and name lengths
        // of SetBytes, so a change there moves these numbers.
        size_t offset;
        // The new field as raw bits, whether it is read as a count, an index or a float.
        uint32_t value;
        // Text the logged error must have, naming the part of the set that was refused.
        const wchar_t* error;
    };
    // Copies the bits of a float unchanged; a cast would convert its value.
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    // The indices are the first ones out of range: texture 1 of one, cell 2 of two, pose 1 of one.
    // Counts are either negative when read as signed, like 0x80000000, or more than the rest of
    // the stream could hold.
    const Case cases[] = {
        {"negative texture count", 12, 0xFFFFFFFFu, L"textures of sprite set Sheet"},
        {"huge cell count", 20, 0x7FFFFFFFu, L"cells of sprite set Sheet"},
        {"cell texture index", 82, 1, L"cell 1"},
        {"negative cell texture index", 31, 0xFFFFFFFFu, L"cell 0"},
        {"pose-cell count", 138, 1000, L"pose cells of pose 0 of sprite set Sheet"},
        {"pose cell index", 170, 2, L"pose 0"},
        {"animation count", 198, 0x80000000u, L"animations of sprite set Sheet"},
        {"frame count", 211, 50, L"frames of animation 0 of sprite set Sheet"},
        {"frame pose", 215, 1, L"animation 0"},
        {"NaN duration", 219, bits(nan), L"animation 0"},
        {"infinite duration", 219, bits(inf), L"animation 0"},
        {"negative duration", 219, bits(-0.25f), L"animation 0"},
    };
    for (const Case& c : cases) {
        Bytes bytes = SetBytes(false);
        // The same as offset + 4 <= size: all four bytes must lie within the record.
        ASSERT_LT(c.offset + 4, bytes.size() + 1) << c.what;
        // Writes the highest byte first, because the record is big-endian: a value of 1 becomes 0,
        // 0, 0, 1.
        for (int i = 0; i < 4; i++) bytes[c.offset + i] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
        bool failed = false;
        EXPECT_EQ(ReadSet(bytes, false, {texture}, &failed), nullptr) << c.what;
        EXPECT_TRUE(failed) << c.what;
        // ReadSet returns null for a refused set but keeps it in m_Owned, where its emptiness can
        // be checked.
        FSpriteSet* set = static_cast<FSpriteSet*>(m_Owned.back());
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.error), 1) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        // Counts are not negative, so a sum of 0 means that the four arrays and both maps are
        // empty, including the parts read before the damaged field.
        EXPECT_EQ(set->Textures.GetCount() + set->Cells.GetCount() + set->Poses.GetCount() +
                      set->Animations.GetCount() + set->CellMap.GetCount() + set->AnimationMap.GetCount(),
                  0)
            << c.what;
    }
    // A texture reference of another class, and a stream cut short.
    EXPECT_EQ(ReadSet(SetBytes(false), false, {mesh}), nullptr);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"texture 0: the reference is not a texture"), 1);
    EXPECT_EQ(TakeErrors(), 1);
    Bytes cut = SetBytes(false);
    // Leaves one byte of the last frame's duration, so the stream ends within a field after nearly
    // everything was read.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(ReadSet(cut, false, {texture}), nullptr);
    EXPECT_EQ(TakeErrors(), 1);
    // The refused sets are still alive in m_Owned, so they must have given up the texture while
    // failing, not when destroyed.
    EXPECT_EQ(texture->GetRefCount(), 1);  // nothing kept by the refused sets

    // Loading a damaged set over a good one leaves it empty too.
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    Bytes bad = SetBytes(false);
    // The highest byte of the first frame's duration. 0xFF sets the sign bit, so the value is
    // negative or NaN, and either is refused.
    bad[219] = 0xFF;
    // Done by hand, because ReadSet would make a new set and this case needs one that is already
    // filled.
    ByteArchive archive(false);
    archive.Add(texture);
    archive.bytes = bad;
    archive.OpenForLoading();
    set->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(set->Cells.GetCount(), 0);
    // The maps must go along with the arrays, or a name would lead to a cell that is gone.
    EXPECT_EQ(set->FindCell(FName("Box")), -1);
    EXPECT_EQ(set->Textures.GetCount(), 0);
    // Made directly and not held in m_Owned, so the test releases it.
    mesh->Release();
}

TEST_F(SpriteSetTest, TheImporterNamesXmlAndImportsNothing) {
    FImportSpriteSet* importer = Make<FImportSpriteSet>();
    EXPECT_EQ(importer->GetImportClass(), FSpriteSet::StaticGetClass());
    EXPECT_EQ(importer->GetExtensionCount(), 1u);
    EXPECT_STREQ(importer->GetExtension(0), L"xml");
    // Index 1 is past the single extension and gives null.
    EXPECT_EQ(importer->GetExtension(1), nullptr);
    EXPECT_EQ(importer->ImportObject(L"sheet.xml", nullptr, FName("S"), FName::NONE, nullptr, nullptr), nullptr);
    importer->Release();
}

}  // namespace spritesettest
