// The hide board from the disc's storage on the part scene: new boards,
// "Type" and "Color" as a table (the mesh drawn, its shader, the
// highlighter and the picking box), a ball falling through the board on the
// real physics device, its record in both byte orders and damaged ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "engine/physics/geometry.h"
#include "game/parts/zbwiilogicproducerboard.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"

namespace zbwiilogicproducerboardtest {

using Board = ZBWiiLogicProducerBoard;

struct BoardScene : PartScene {
    BoardScene() {
        UseDiscStorage("Parts/hideboard.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Cell (32, 16) is the level point (0, 4).
    Board* MakeBoard(uint32_t x = 32, uint32_t y = 16) { return static_cast<Board*>(Spawn("ZBWiiLogicProducerBoard", x, y)); }
};

const char* const kMeshes[3] = {"HideBoard1Mesh_PIVOT", "HideBoard2Mesh_PIVOT", "HideBoard3Mesh_PIVOT"};

// The drawn size meshes as "1" or "0", in size order.
std::string Drawn(Board* board) {
    std::string out;
    for (int size = 0; size < 3; size++) {
        FModelInstance::Part* part = board->GetModelInstance()->GetPart(0, board->GetSizeMesh(size));
        out += part && (part->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN) ? '1' : '0';
    }
    return out;
}

std::string ShaderOf(Board* board, int size) {
    FModelInstance::Part* part = board->GetModelInstance()->GetPart(0, board->GetSizeMesh(size));
    return part && part->GetShader() ? static_cast<const char*>(part->GetShader()->GetName()) : "none";
}

FGeometry* GeometryOf(Board* board) {
    return static_cast<FSimpleModelInstance*>(board->GetModelInstance())->GetGeometry();
}

void Set(ZBWiiPart* part, const char* key, int32_t value) { part->Customize(FName(key), ZBWiiPart::CustomizeValue{value}); }

TEST(HideBoardTest, SizesAndColoursChooseTheMeshItsShaderTheHighlighterAndThePickingBox) {
    BoardScene scene;
    Board* board = scene.MakeBoard();
    ASSERT_NE(board, nullptr);
    for (int size = 0; size < 3; size++) {
        EXPECT_EQ(board->GetSizeMesh(size), board->GetModel()->FindPart(0, FName(kMeshes[size])));
        EXPECT_GE(board->GetSizeMesh(size), 0);
    }
    // New: the small board in the default colour.
    EXPECT_EQ(Drawn(board), "100");
    EXPECT_EQ(ShaderOf(board, 0), "HideBoard1_5Shader");
    EXPECT_EQ(board->GetCustomizeValue(FName("Color")), 4);
    EXPECT_EQ(board->GetCustomizeValue(FName("Other")), 0);
    EXPECT_EQ(board->GetHighlight().Offset.z, -0.4f);
    EXPECT_EQ(board->GetRotationGridSize(), 2.0f);
    EXPECT_EQ(board->GetPositionGridSize().x, 0.25f);
    const struct {
        int32_t type, color;
        int32_t size, reduced;
        const char* drawn;
        const char* shader;
        float highlight, half;
    } cases[] = {
        {1, 2, 1, 2, "010", "HideBoard2_3Shader", 1.55f, 0.8f},
        {2, 0, 2, 0, "001", "HideBoard3_1Shader", 2.05f, 1.095f},
        {0, 4, 0, 4, "100", "HideBoard1_5Shader", 1.05f, 0.5f},
        // Sizes outside the three give the small board; colours are brought
        // into the five, negative ones too.
        {5, 7, 0, 2, "100", "HideBoard1_3Shader", 1.05f, 0.5f},
        {-1, -1, 0, 4, "100", "HideBoard1_5Shader", 1.05f, 0.5f},
        {2, 13, 2, 3, "001", "HideBoard3_4Shader", 2.05f, 1.095f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " colour " << c.color);
        Set(board, "Type", c.type);
        Set(board, "Color", c.color);
        EXPECT_EQ(board->GetType(), c.size);
        EXPECT_EQ(board->GetColor(), c.reduced);
        EXPECT_EQ(board->GetCustomizeValue(FName("Type")), c.size);
        EXPECT_EQ(Drawn(board), c.drawn);
        EXPECT_EQ(ShaderOf(board, c.size), c.shader);
        EXPECT_EQ(board->GetHighlight().Scale.x, c.highlight);
        EXPECT_EQ(board->GetHighlight().Scale.y, c.highlight);
        EXPECT_EQ(board->GetHighlight().Scale.z, 1.0f);
        // One box, for overlap tests only, 0.8 in front, 0.05 thick.
        FGeometry* geometry = GeometryOf(board);
        ASSERT_EQ(geometry->GetShapeCount(), 1);
        ASSERT_EQ(geometry->GetShape(0)->Type, FGeometry::TYPE_BOX);
        auto* box = static_cast<FGeometry::BoxShape*>(geometry->GetShape(0));
        EXPECT_EQ(box->Flags, FGeometry::SHAPE_OVERLAP);
        EXPECT_EQ(box->Position.z, -0.8f);
        EXPECT_EQ(box->HalfSize.x, c.half);
        EXPECT_EQ(box->HalfSize.y, c.half);
        EXPECT_EQ(box->HalfSize.z, 0.025f);
    }
}

TEST(HideBoardTest, ABallFallsThroughTheLargestBoard) {
    BoardScene scene;
    Board* board = scene.MakeBoard();
    ASSERT_NE(board, nullptr);
    Set(board, "Type", 2);
    scene.Box();
    // Dropped onto the board's middle: it falls through to the floor.
    ZBWiiPart* ball = scene.LooseBall(FVector2(board->GetPosition().x, board->GetPosition().y + 2.0f), 0.2f);
    scene.Start();
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_LT(ball->GetPosition().y, 0.5f);
    EXPECT_TRUE(board->IsVisible());
    EXPECT_EQ(board->GetPosition().y, 4.0f) << "the board stays where it stands";
    scene.Stop();
}

TEST(HideBoardTest, RecordsKeepRotationSizeAndColourInBothByteOrdersAndDamagedOnesAreReduced) {
    BoardScene scene;
    Board* board = scene.MakeBoard();
    ASSERT_NE(board, nullptr);
    board->RotateToGrid(30);
    Set(board, "Type", 2);
    Set(board, "Color", 3);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::vector<uint8_t> record = RecordBytes(board, !little);
        ASSERT_EQ(record.size(), 4u + 2u + 1u);
        EXPECT_EQ(record[little ? 4 : 5], 30);
        EXPECT_EQ(record[little ? 5 : 4], 0);
        EXPECT_EQ(record[6], 0x0E);
        Board* copy = scene.MakeBoard(20, 16);
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 30u);
        EXPECT_EQ(copy->GetType(), 2);
        EXPECT_EQ(copy->GetColor(), 3);
        EXPECT_EQ(Drawn(copy), "001");
        EXPECT_EQ(ShaderOf(copy, 2), "HideBoard3_4Shader");
        EXPECT_FALSE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordBytes(copy, !little), record);
        copy->Destroy(1);
    }
    // Damaged look bytes: size bits 3 read as the small board, colour bits
    // 5 to 15 brought into the five.
    const struct {
        uint8_t look;
        int32_t size, color;
        const char* shader;
    } looks[] = {
        {0x03, 0, 0, "HideBoard1_1Shader"},
        {0x3D, 1, 0, "HideBoard2_1Shader"},  // colour 15
        {0x1A, 2, 1, "HideBoard3_2Shader"},  // colour 6
        {0xC7, 0, 1, "HideBoard1_2Shader"},  // bits 6 and 7 ignored
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(int(l.look));
        const std::vector<uint8_t> bytes = {4, 40, 0, 0, 0, 0, l.look};
        Board* copy = scene.MakeBoard(20, 16);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, false), 1);
        EXPECT_EQ(copy->GetType(), l.size);
        EXPECT_EQ(copy->GetColor(), l.color);
        EXPECT_EQ(ShaderOf(copy, l.size), l.shader);
        copy->Destroy(1);
    }
    // Cut short: the archive fails and the board keeps its look.
    const std::vector<uint8_t> whole = {4, 40, 0, 0, 7, 0, 0x0E};
    for (size_t cut : {size_t(5), size_t(6)}) {
        Board* copy = scene.MakeBoard(20, 16);
        EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false), 0) << cut;
        EXPECT_EQ(copy->GetType(), 0) << cut;
        EXPECT_EQ(copy->GetColor(), 4) << cut;
        EXPECT_EQ(copy->GetRotationStep(), 0u) << cut;
        copy->Destroy(1);
    }
}

}  // namespace zbwiilogicproducerboardtest
