// The sheet from the disc's storage in the part scene: a new sheet's plate,
// mesh and shapes; knot drags as a table (segments, mesh sizes, shapes), a
// drag past the longest curve undone, whole-sheet moves and the highlight at
// the middle knot; the placement overlap test refusing a loop and passing a
// gentle bend; a ball rolling down a bent sheet; records in both byte orders,
// their flag word without the curve's out-of-date bit (with and without the
// model), and damaged ones; and a level of sheets read through the level reader, run
// twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/shape.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiisheet.h"
#include "engine/system/textdevice.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"

namespace zbwiisheettest {

struct SheetScene : PartScene {
    SheetScene() {
        UseDiscStorage("Parts/sheet.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Cell (32, 16) is the level point (0, 4).
    ZBWiiSheet* Sheet(uint32_t x = 32, uint32_t y = 16) { return static_cast<ZBWiiSheet*>(Spawn("ZBWiiSheet", x, y)); }
};

// Drags knot k to a point of the sheet's own frame, as the editor does: the
// pointer at that point of the level.
void Drag(ZBWiiSheet* sheet, int k, float x, float y) {
    sheet->HitSlot(k);
    const FVector3 local(x, y, 0.0f);
    FVector3 world;
    FtVec3TransformCoord(&world, &local, &sheet->GetTransform());
    sheet->MoveTo(FVector2(world.x, world.y));
    sheet->HitSlot(-1);
}

void Lay(ZBWiiSheet* sheet, const std::vector<FVector2>& knots) {
    for (int k = 0; k < int(knots.size()); k++) Drag(sheet, k, knots[k].x, knots[k].y);
}

FVector3 Knot(ZBWiiSheet* sheet, int k) { return sheet->GetCurve().GetKnot(k)->position; }

// Shapes of a type and flags.
int Count(ZBWiiSheet* sheet, uint8_t type, uint8_t flags) {
    FGeometry* geometry = sheet->GetSheetGeometry();
    int found = 0;
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        found += shape->Type == type && shape->Flags == flags;
    }
    return found;
}

struct Counts {
    int segments, vertices, faces, quads, boxes, pins, probes;
    bool operator==(const Counts& o) const {
        return segments == o.segments && vertices == o.vertices && faces == o.faces && quads == o.quads &&
               boxes == o.boxes && pins == o.pins && probes == o.probes;
    }
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "segments " << c.segments << ", mesh " << c.vertices << "/" << c.faces << ", quads " << c.quads
               << ", boxes " << c.boxes << ", pins " << c.pins << ", probes " << c.probes;
}

Counts CountsOf(ZBWiiSheet* sheet) {
    FMesh* mesh = sheet->GetPlateMesh();
    return {sheet->GetPlateSegmentCount(),
            mesh ? int(mesh->GetVertexCount()) : -1,
            mesh ? int(mesh->GetFaceCount()) : -1,
            Count(sheet, FGeometry::TYPE_POLYGON, 0),
            Count(sheet, FGeometry::TYPE_BOX, FGeometry::SHAPE_OVERLAP),
            Count(sheet, FGeometry::TYPE_CAPSULE, FGeometry::SHAPE_OVERLAP),
            Count(sheet, FGeometry::TYPE_CIRCLE, FGeometry::SHAPE_NOT_PHYSICS)};
}

// Every mesh position, texture coordinate and shape value is a number.
bool AllFinite(ZBWiiSheet* sheet) {
    FMesh* mesh = sheet->GetPlateMesh();
    for (uint32_t i = 0; mesh && i < mesh->GetVertexCount(); i++) {
        const FVector3& v = *mesh->GetVertexPtr(int(i));
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    }
    const int uv = mesh ? mesh->FindChannel(FMesh::UsageTexCoord, 0, -1) : -1;
    if (uv >= 0) {
        FMesh::Attribute* a = mesh->GetChannel(uv)->pAttribute;
        const float* values = static_cast<const float*>(a->GetAttributePtr());
        for (uint32_t i = 0; i < 2 * mesh->GetVertexCount() && i < 2 * a->GetCount(); i++) {
            if (!std::isfinite(values[i])) return false;
        }
    }
    FGeometry* geometry = sheet->GetSheetGeometry();
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        if (shape->Type == FGeometry::TYPE_POLYGON) {
            const auto* p = static_cast<const FGeometry::PolygonShape*>(shape);
            for (int v = 0; v < p->VertexCount; v++) {
                if (!std::isfinite(p->Vertices[v].x) || !std::isfinite(p->Vertices[v].y)) return false;
            }
        } else if (shape->Type == FGeometry::TYPE_BOX) {
            const auto* b = static_cast<const FGeometry::BoxShape*>(shape);
            if (!std::isfinite(b->Position.x + b->Position.y + b->HalfSize.y + b->Rotation.z + b->Rotation.w)) return false;
        }
    }
    return true;
}

// A sheet record tail written field by field in the archive's byte order.
struct Tail {
    bool little;
    std::vector<uint8_t> bytes;
    void Byte(uint8_t b) { bytes.push_back(b); }
    void Word(uint32_t w, int size = 4) {
        for (int i = 0; i < size; i++) {
            const int shift = little ? 8 * i : 8 * (size - 1 - i);
            bytes.push_back(uint8_t(w >> shift));
        }
    }
    void Float(float f) {
        uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        Word(w);
    }
    // A knot of kind 3 and second word 0 with these values.
    void Knot(const FVector3& p, const FVector3& in, const FVector3& out) {
        Word(3);
        Word(0);
        for (const FVector3* v : {&p, &in, &out}) {
            Float(v->x);
            Float(v->y);
            Float(v->z);
        }
    }
};

// The knots' tangents as the sheet computes them (Catmull-Rom).
std::vector<FVector3> Tangents(const std::vector<FVector3>& p) {
    std::vector<FVector3> t(p.size());
    for (size_t k = 0; k < p.size(); k++) {
        const FVector3& a = p[k == 0 ? 0 : k - 1];
        const FVector3& b = p[k + 1 == p.size() ? k : k + 1];
        t[k] = (b - a) * 0.5f;
    }
    return t;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

const char* PlateShader(ZBWiiSheet* sheet) {
    FModelInstance::Part* plate = sheet->GetModelInstance()->GetPart(0, sheet->GetPlatePart());
    return plate && plate->GetShader() ? static_cast<const char*>(plate->GetShader()->GetName()) : "none";
}

TEST(SheetTest, ANewSheetIsAStraightPlateWithItsMeshShapesTagsAndMounts) {
    SheetScene scene;
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->GetProfile(), nullptr);
    EXPECT_EQ(sheet->GetProfile()->GetVertexCount(), 5);
    EXPECT_NE(sheet->GetDescription(), nullptr);
    ASSERT_GE(sheet->GetPlatePart(), 0);
    for (int k = 0; k < 5; k++) EXPECT_GE(sheet->GetMountPart(k), 0) << k;
    EXPECT_GE(sheet->GetCapPart(0), 0);
    EXPECT_GE(sheet->GetCapPart(1), 0);
    for (int k = 0; k < 5; k++) EXPECT_EQ(Knot(sheet, k).x, -2.5f + 1.25f * float(k)) << k;
    EXPECT_NEAR(sheet->GetCurve().GetLength(), 5.0f, 1e-3f);
    // Fifteen segments; the outline's four edges each with their own two
    // vertices per ring: 8 x 16 vertices, 8 x 15 faces.
    EXPECT_EQ(CountsOf(sheet), (Counts{15, 128, 120, 15, 3, 5, 5}));
    EXPECT_TRUE(AllFinite(sheet));

    FMesh* mesh = sheet->GetPlateMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE((mesh->GetMeshFlags() & FMesh::FLAG_CHANGING) == FMesh::FLAG_CHANGING);
    ASSERT_GE(mesh->FindChannel(FMesh::UsageNormal, 0, -1), 0);
    const int uvChannel = mesh->FindChannel(FMesh::UsageTexCoord, 0, -1);
    ASSERT_GE(uvChannel, 0);
    const float* uv = static_cast<const float*>(mesh->GetChannel(uvChannel)->pAttribute->GetAttributePtr());
    // Ring 0 at the first knot, the last ring at the last; the outline's
    // first edge runs across the plate (y -0.1 to 0.1) at the near face.
    EXPECT_NEAR(mesh->GetVertexPtr(0)->x, -2.5f, 1e-4f);
    EXPECT_NEAR(mesh->GetVertexPtr(0)->y, -0.1f, 1e-4f);
    EXPECT_NEAR(mesh->GetVertexPtr(1)->y, 0.1f, 1e-4f);
    EXPECT_NEAR(mesh->GetVertexPtr(0)->z, -0.5f, 1e-4f);
    EXPECT_NEAR(mesh->GetVertexPtr(127)->x, 2.5f, 1e-4f);
    // u along the curve in units of length, v once round the outline.
    EXPECT_NEAR(uv[2 * 127], 5.0f, 1e-3f);
    EXPECT_NEAR(uv[2 * 8], 5.0f / 15.0f, 1e-3f);
    EXPECT_FLOAT_EQ(uv[1], 0.0f);
    // The outline is 1.4 round without its closing edge.
    EXPECT_NEAR(uv[2 * 1 + 1], 0.2f / 1.4f, 1e-5f);
    EXPECT_NEAR(uv[2 * 3 + 1], 1.2f / 1.4f, 1e-5f);
    EXPECT_NEAR(uv[2 * 5 + 1], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(uv[2 * 7 + 1], 0.0f);
    // The faces of ring 0's first edge.
    const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    EXPECT_EQ((std::vector<uint32_t>(faces, faces + 6)), (std::vector<uint32_t>{0, 1, 8, 1, 9, 8}));

    // Quads from knot to knot, each bottom and top at its start, then top
    // and bottom at its end, each starting where the one before ends (the
    // curve's parameter runs slower near the ends, so they are not alike).
    FGeometry* geometry = sheet->GetSheetGeometry();
    ASSERT_NE(geometry, nullptr);
    auto quadAt = [&](int i) { return static_cast<FGeometry::PolygonShape*>(geometry->GetShape(i)); };
    for (int i = 0; i < 15; i++) {
        SCOPED_TRACE(i);
        FGeometry::PolygonShape* quad = quadAt(i);
        ASSERT_EQ(quad->Type, FGeometry::TYPE_POLYGON);
        ASSERT_EQ(quad->VertexCount, 4);
        const FVector2* v = quad->Vertices;
        EXPECT_NEAR(v[0].x, i == 0 ? -2.5f : quadAt(i - 1)->Vertices[3].x, 1e-5f);
        EXPECT_EQ(v[0].x, v[1].x);
        EXPECT_EQ(v[2].x, v[3].x);
        EXPECT_GT(v[2].x, v[1].x);
        EXPECT_NEAR(v[0].y, -0.1f, 1e-5f);
        EXPECT_NEAR(v[1].y, 0.1f, 1e-5f);
        EXPECT_NEAR(v[2].y, 0.1f, 1e-5f);
        EXPECT_NEAR(v[3].y, -0.1f, 1e-5f);
    }
    EXPECT_NEAR(quadAt(14)->Vertices[2].x, 2.5f, 1e-5f);
    // Three boxes, each over five quads, lying along the plate (their y
    // axis along it: a roll of three quarters of a turn, sin and cos of 135
    // degrees).
    for (int b = 0; b < 3; b++) {
        SCOPED_TRACE(b);
        auto* box = static_cast<FGeometry::BoxShape*>(geometry->GetShape(15 + b));
        ASSERT_EQ(box->Type, FGeometry::TYPE_BOX);
        const float from = quadAt(5 * b)->Vertices[0].x, to = quadAt(5 * b + 4)->Vertices[3].x;
        EXPECT_NEAR(box->Position.x, 0.5f * (from + to), 1e-4f);
        EXPECT_NEAR(box->Position.y, 0.0f, 1e-5f);
        EXPECT_NEAR(box->HalfSize.x, 0.1f, 1e-5f);
        EXPECT_NEAR(box->HalfSize.y, 0.5f * (to - from), 1e-4f);
        EXPECT_EQ(box->HalfSize.z, 0.5f);
        EXPECT_NEAR(std::fabs(box->Rotation.z), 0.7071f, 1e-3f);
        EXPECT_NEAR(std::fabs(box->Rotation.w), 0.7071f, 1e-3f);
        EXPECT_LT(box->Rotation.z * box->Rotation.w, 0.0f);
    }
    auto* pin = static_cast<FGeometry::CapsuleShape*>(geometry->GetShape(18 + 4));
    EXPECT_EQ(pin->Position.x, 2.5f);
    EXPECT_EQ(pin->Position.z, 0.5f);
    EXPECT_EQ(pin->Height, 1.0f);
    auto* probe = static_cast<FGeometry::CircleShape*>(geometry->GetShape(23 + 2));
    EXPECT_EQ(probe->Position.x, 0.0f);
    EXPECT_NEAR(probe->Position.y, -0.15f, 1e-6f);
    EXPECT_NEAR(probe->Radius, 0.1f, 1e-6f);

    // The tags are the knots; the mounts are handles nothing connects to.
    EXPECT_EQ(sheet->GetTagCount(), 5);
    EXPECT_EQ(sheet->GetTagName(3), FName("Sheet4"));
    EXPECT_EQ(sheet->FindTag(FName("Sheet5")), 4);
    EXPECT_EQ(sheet->FindTag(FName("Sheet6")), -1);
    FMatrix4 tag;
    EXPECT_EQ(sheet->GetTag(FName("Sheet1"), &tag), 1);
    EXPECT_EQ(tag.m[0][3], -2.5f);
    EXPECT_EQ(sheet->GetTag(FName("Sheet"), &tag), 0);
    EXPECT_EQ(sheet->GetTag(FName("Sheet2"), nullptr), 1);
    ASSERT_EQ(sheet->GetConnectSlotCount(), 5);
    EXPECT_EQ(sheet->GetConnectSlotType(4), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(sheet->GetConnectSlotTagID(4), 4);
    EXPECT_EQ(sheet->GetConnectSlotSystem(4), FName("Sheet"));
    ZBWiiSheet* other = scene.Sheet(32, 30);
    EXPECT_EQ(sheet->Connect(0, 0, other, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(sheet->Disconnect(0), 0);
    EXPECT_TRUE(sheet->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(sheet->GetHighlight().Scale.x, 0.6f);

    // Colours of any size name one of the five shaders of the plate.
    EXPECT_EQ(sheet->GetColor(), 4);
    for (const auto& c : {std::pair<int32_t, int32_t>{1, 1}, {7, 2}, {-1, 4}}) {
        sheet->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.first});
        EXPECT_EQ(sheet->GetCustomizeValue(FName("Color")), c.second) << c.first;
        EXPECT_STREQ(PlateShader(sheet), static_cast<const char*>(sheet->GetColorShader(c.second)->GetName()));
    }
}

TEST(SheetTest, KnotDragsRebuildThePlateAndShapesAndADragPastTheLongestCurveIsUndone) {
    SheetScene scene;
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    const struct {
        const char* what;
        int knot;
        float x, y;
        Counts counts;
    } cases[] = {
        // The straight 5.0 long plate bent up in the middle: 5.79 long.
        {"middle up 1", 2, 0.0f, 1.0f, {17, 144, 136, 17, 4, 5, 5}},
        {"middle back", 2, 0.0f, 0.0f, {15, 128, 120, 15, 3, 5, 5}},
        // Far out to the right: 6.25 long.
        {"end out", 4, 3.75f, 0.0f, {18, 152, 144, 18, 4, 5, 5}},
        // 16.25 long: undone, nothing changes.
        {"end past ten", 4, 13.75f, 0.0f, {18, 152, 144, 18, 4, 5, 5}},
        // Gathered to the middle, inner knots first. Knots bunched beside
        // wide gaps swing past their neighbours (the tangents span the
        // gaps): 6.49 and 6.86 long, then 4.65, then 1.05 with quads but
        // no boxes.
        {"gather 1", 1, -0.1f, 0.0f, {19, 160, 152, 19, 4, 5, 5}},
        {"gather 3", 3, 0.1f, 0.0f, {20, 168, 160, 20, 5, 5, 5}},
        {"gather 0", 0, -0.5f, 0.0f, {13, 112, 104, 13, 3, 5, 5}},
        {"gather 4", 4, 0.55f, 0.0f, {3, 32, 24, 3, 0, 5, 5}},
        // The first two knots on one point, then 0.23 long: no segment, an
        // empty plate, only pins and probes.
        {"gather 0 in", 0, -0.1f, 0.0f, {1, 16, 8, 1, 0, 5, 5}},
        {"gather 4 in", 4, 0.1f, 0.0f, {0, 0, 0, 0, 0, 5, 5}},
        // And out again from nothing: 2.26 long.
        {"out again", 4, 2.0f, 0.0f, {6, 56, 48, 6, 1, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FVector3 before = Knot(sheet, c.knot);
        Drag(sheet, c.knot, c.x, c.y);
        const bool undone = std::strcmp(c.what, "end past ten") == 0;
        EXPECT_EQ(Knot(sheet, c.knot).x, undone ? before.x : c.x);
        EXPECT_EQ(Knot(sheet, c.knot).y, undone ? before.y : c.y);
        EXPECT_LE(sheet->GetCurve().GetLength(), 10.0f);
        EXPECT_EQ(CountsOf(sheet), c.counts);
        EXPECT_TRUE(AllFinite(sheet));
        // The mount pins and parts follow their knots; the caps the ends.
        auto* pin = static_cast<FGeometry::CapsuleShape*>(
            sheet->GetSheetGeometry()->GetShape(c.counts.quads + c.counts.boxes + c.knot));
        EXPECT_EQ(pin->Position.x, Knot(sheet, c.knot).x);
        auto* mount = static_cast<FSimpleModelInstance::SimplePart*>(
            sheet->GetModelInstance()->GetPart(0, sheet->GetMountPart(c.knot)));
        EXPECT_EQ(mount->GetTransform().m[0][3], Knot(sheet, c.knot).x);
        auto* cap = static_cast<FSimpleModelInstance::SimplePart*>(
            sheet->GetModelInstance()->GetPart(0, sheet->GetCapPart(0)));
        EXPECT_EQ(cap->GetTransform().m[0][3], Knot(sheet, 4).x);
        // The highlight marks the middle knot after every move.
        EXPECT_EQ(sheet->GetHighlight().Offset.x, Knot(sheet, 2).x);
        EXPECT_EQ(sheet->GetHighlight().Offset.y, Knot(sheet, 2).y);
    }
}

// Every value of every shape, in order, as numbers.
std::vector<float> ShapeValues(ZBWiiSheet* sheet) {
    std::vector<float> v;
    FGeometry* geometry = sheet->GetSheetGeometry();
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        v.push_back(shape->Type);
        v.push_back(shape->Flags);
        if (shape->Is2D()) {
            const auto* s2 = static_cast<const FGeometry::Shape2D*>(shape);
            v.insert(v.end(), {s2->Position.x, s2->Position.y, s2->Angle});
        } else {
            const auto* s3 = static_cast<const FGeometry::Shape3D*>(shape);
            v.insert(v.end(), {s3->Position.x, s3->Position.y, s3->Position.z, s3->Rotation.x, s3->Rotation.y,
                               s3->Rotation.z, s3->Rotation.w});
        }
        if (shape->Type == FGeometry::TYPE_POLYGON) {
            const auto* p = static_cast<const FGeometry::PolygonShape*>(shape);
            v.push_back(float(p->VertexCount));
            for (int k = 0; k < p->VertexCount; k++) v.insert(v.end(), {p->Vertices[k].x, p->Vertices[k].y});
        } else if (shape->Type == FGeometry::TYPE_BOX) {
            const auto* b = static_cast<const FGeometry::BoxShape*>(shape);
            v.insert(v.end(), {b->HalfSize.x, b->HalfSize.y, b->HalfSize.z});
        } else if (shape->Type == FGeometry::TYPE_CAPSULE) {
            const auto* c = static_cast<const FGeometry::CapsuleShape*>(shape);
            v.insert(v.end(), {c->Height, c->Radius});
        } else if (shape->Type == FGeometry::TYPE_CIRCLE) {
            v.push_back(static_cast<const FGeometry::CircleShape*>(shape)->Radius);
        }
    }
    return v;
}

TEST(SheetTest, DragsRewriteTheShapesInPlaceToTheValuesOfAFreshBuildAndLeaveAHeldShapeAlone) {
    SheetScene scene;
    ZBWiiSheet* dragged = scene.Sheet();
    ZBWiiSheet* fresh = scene.Sheet(32, 40);
    ASSERT_TRUE(dragged && fresh);
    // A bend, then drags of the middle knot that keep the segment count
    // (the shapes are the same objects after them) and one that changes it.
    Lay(dragged, {{-2.5f, 0.0f}, {-1.2f, 0.5f}, {0.0f, 0.0f}, {1.2f, 0.5f}, {2.5f, 0.0f}});
    const int segments = dragged->GetPlateSegmentCount();
    FGeometry* geometry = dragged->GetSheetGeometry();
    FGeometry::Shape* first = geometry->GetShape(0);
    FGeometry::Shape* last = geometry->GetShape(geometry->GetShapeCount() - 1);
    const struct {
        float y;
        bool same;
    } drags[] = {{0.02f, true}, {-0.02f, true}, {1.5f, false}, {1.52f, true}};
    // A rewritten shape keeps the name it was given here; a new one has none.
    const FName mark("Rewritten");
    for (const auto& d : drags) {
        SCOPED_TRACE(d.y);
        const int before = dragged->GetPlateSegmentCount();
        first->Name = mark;
        Drag(dragged, 2, 0.0f, d.y);
        EXPECT_EQ(dragged->GetPlateSegmentCount() == before, d.same);
        if (d.same) {
            EXPECT_EQ(geometry->GetShape(0), first);
            EXPECT_EQ(geometry->GetShape(0)->Name, mark);
        }
        first = geometry->GetShape(0);
        last = geometry->GetShape(geometry->GetShapeCount() - 1);
        // The same curve built from its record: every value alike.
        ASSERT_EQ(ReadRecordBytes(fresh, RecordBytes(dragged, false), false), 1);
        EXPECT_EQ(ShapeValues(dragged), ShapeValues(fresh));
    }
    EXPECT_NE(segments, dragged->GetPlateSegmentCount());
    // A shape someone else holds is not written: the sheet builds anew,
    // letting go of every shape, and the held one keeps what it had.
    FGeometry::Shape* held = geometry->GetShape(0);
    held->AddRef();
    last->AddRef();
    auto* heldQuad = static_cast<FGeometry::PolygonShape*>(held);
    const std::vector<float> had = {heldQuad->Vertices[2].x, heldQuad->Vertices[2].y, heldQuad->Vertices[3].x,
                                    heldQuad->Vertices[3].y};
    Drag(dragged, 2, 0.0f, 1.5f);
    EXPECT_NE(geometry->GetShape(0), held);
    EXPECT_EQ(std::vector<float>({heldQuad->Vertices[2].x, heldQuad->Vertices[2].y, heldQuad->Vertices[3].x,
                                  heldQuad->Vertices[3].y}),
              had);
    EXPECT_NE(geometry->GetShape(geometry->GetShapeCount() - 1), last);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(last->GetRefCount(), 1);
    last->Release();
    held->Release();
    ASSERT_EQ(ReadRecordBytes(fresh, RecordBytes(dragged, true), true), 1);
    EXPECT_EQ(ShapeValues(dragged), ShapeValues(fresh));
}

TEST(SheetTest, AHeldKnotMovesOffTheGridInTheSheetsFrameAndOnlyAFreeSheetMovesOrTurns) {
    SheetScene scene;
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    // Turned a quarter (45 steps of 2 degrees): a drag up the level is a
    // drag along the sheet's x.
    sheet->RotateTo(-1.5707964f);
    ASSERT_EQ(sheet->GetRotationStep(), 45u);
    sheet->HitSlot(4);
    EXPECT_EQ(sheet->GetHitSlot(), 4);
    sheet->MoveTo(FVector2(0.013f, 4.0f + 3.1f));
    EXPECT_NEAR(Knot(sheet, 4).x, 3.1f, 1e-4f);
    EXPECT_NEAR(Knot(sheet, 4).y, -0.013f, 1e-4f);
    EXPECT_EQ(sheet->GetPosition().x, 0.0f);
    // Turning is ignored while the knot is held; positions that are no
    // numbers change nothing.
    sheet->RotateTo(0.0f);
    EXPECT_EQ(sheet->GetRotationStep(), 45u);
    sheet->MoveTo(FVector2(NAN, 4.0f));
    sheet->MoveTo(FVector2(1.0f, INFINITY));
    EXPECT_NEAR(Knot(sheet, 4).x, 3.1f, 1e-4f);
    // Let go, the sheet moves as a whole on the grid and turns.
    sheet->HitSlot(-1);
    sheet->MoveTo(FVector2(1.13f, 5.06f));
    EXPECT_EQ(sheet->GetPosition().x, 1.25f);
    EXPECT_EQ(sheet->GetPosition().y, 5.0f);
    EXPECT_NEAR(Knot(sheet, 4).x, 3.1f, 1e-4f);
    EXPECT_EQ(sheet->GetHighlight().Offset.x, Knot(sheet, 2).x);
    sheet->RotateTo(0.0f);
    EXPECT_EQ(sheet->GetRotationStep(), 0u);
    // Slots outside the five mounts hold no knot.
    sheet->HitSlot(5);
    EXPECT_EQ(sheet->GetHitSlot(), -1);
    // Hidden, a move leaves the highlight where it was.
    sheet->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    sheet->GetHighlight().Offset = FVector3(9.0f, 9.0f, 0.0f);
    Drag(sheet, 2, 0.0f, 0.5f);
    EXPECT_EQ(sheet->GetHighlight().Offset.x, 9.0f);
}

TEST(SheetTest, ThePlacementTestRefusesALoopWhoseDistantPiecesCrossAndPassesABend) {
    SheetScene scene;
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    const struct {
        const char* what;
        std::vector<FVector2> knots;
        int mask;
        int overlaps;
    } cases[] = {
        {"straight", {{-2.5f, 0}, {-1.25f, 0}, {0, 0}, {1.25f, 0}, {2.5f, 0}}, 4, 0},
        {"gentle bend", {{-2.5f, 0}, {-1.25f, 0.5f}, {0, 0.8f}, {1.25f, 0.5f}, {2.5f, 0}}, 4, 0},
        // Round and back through the first piece.
        {"loop", {{-1.5f, 0}, {1.0f, 0}, {1.0f, 1.5f}, {0, 1.5f}, {0, -0.8f}}, 4, 1},
        {"loop, another mask", {{-1.5f, 0}, {1.0f, 0}, {1.0f, 1.5f}, {0, 1.5f}, {0, -0.8f}}, 1, 0},
        // A hairpin whose adjacent pieces meet at the turn only.
        {"hairpin", {{-2.0f, 0}, {0, 0}, {1.2f, 0.6f}, {0, 1.2f}, {-2.0f, 1.2f}}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each knot laid in an order that keeps every curve on the way short.
        Lay(sheet, {{-0.2f, 0}, {-0.1f, 0}, {0, 0}, {0.1f, 0}, {0.2f, 0}});
        Lay(sheet, c.knots);
        for (int k = 0; k < 5; k++) ASSERT_NEAR(Knot(sheet, k).x, c.knots[k].x, 1e-5f) << k;
        int count = 0;
        EXPECT_EQ(sheet->OverlapTest(nullptr, c.mask, 0, &count), c.overlaps);
        EXPECT_EQ(count, c.overlaps);
        EXPECT_EQ(sheet->OverlapTest(nullptr, c.mask, 0, nullptr), c.overlaps);
    }
}

TEST(SheetTest, ABallRollsDownABentSheetThatStandsFixedInTheRun) {
    SheetScene scene;
    scene.Box();
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    const std::vector<FVector2> knots = {{-2.5f, 2.0f}, {-1.25f, 1.1f}, {0, 0.5f}, {1.25f, 0.15f}, {2.5f, 0.0f}};
    Lay(sheet, knots);
    ZBWiiPart* ball = scene.LooseBall(FVector2(-2.2f, 4.0f + 2.6f), 0.3f, 1.0f, 0.0f);
    ASSERT_NE(ball, nullptr);
    // The plate's centre line between the knots, as a polyline.
    auto lineY = [&](float x) {
        for (size_t k = 0; k + 1 < knots.size(); k++) {
            if (x <= knots[k + 1].x) {
                const float f = (x - knots[k].x) / (knots[k + 1].x - knots[k].x);
                return 4.0f + knots[k].y + f * (knots[k + 1].y - knots[k].y);
            }
        }
        return 4.0f + knots.back().y;
    };
    float lowest = 100.0f, furthest = -100.0f;
    scene.after = [&](PartTraceRow&) {
        const FVector3 p = ball->GetPosition();
        if (p.x > -2.5f && p.x < 2.5f) lowest = std::min(lowest, p.y - lineY(p.x));
        furthest = std::max(furthest, p.x);
    };
    scene.Run(100);
    // Carried along the plate, never through it, and off its low end.
    EXPECT_GT(lowest, 0.25f);
    EXPECT_GT(furthest, 2.5f);
    EXPECT_EQ(sheet->GetPosition().y, 4.0f);
    EXPECT_EQ(Knot(sheet, 0).y, 2.0f);
}

TEST(SheetTest, RecordsKeepColourCurveAndRotationInBothByteOrders) {
    const std::vector<FVector3> knots = {{-2.5f, 0.5f, 0}, {-1.0f, 0.25f, 0}, {0, 0, 0}, {1.25f, 0, 0}, {2.75f, 0.5f, 0}};
    const std::vector<FVector3> tangents = Tangents(knots);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        SheetScene scene;
        ZBWiiSheet* sheet = scene.Sheet(10, 11);
        std::vector<FVector2> flat;
        for (const FVector3& k : knots) flat.push_back(FVector2(k.x, k.y));
        Lay(sheet, flat);
        sheet->RotateToGrid(7);
        sheet->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        Tail tail{little, {10, 11}};
        tail.Word(4, 2);  // the part flags: highlighted always
        tail.Byte(1);
        tail.Word(0);  // the curve's flags: open
        tail.Word(5);
        for (size_t k = 0; k < knots.size(); k++) tail.Knot(knots[k], tangents[k], tangents[k]);
        tail.Word(7, 2);
        const std::vector<uint8_t> record = RecordBytes(sheet, !little);
        EXPECT_EQ(record.size(), 2u + 2u + 1u + 8u + 5u * 44u + 2u);
        EXPECT_EQ(record, tail.bytes);

        ZBWiiSheet* copy = scene.Sheet(2, 2);
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(Knot(copy, k).x, knots[k].x) << k;
            EXPECT_EQ(Knot(copy, k).y, knots[k].y) << k;
        }
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_STREQ(PlateShader(copy), static_cast<const char*>(copy->GetColorShader(1)->GetName()));
        EXPECT_EQ(copy->GetRotationStep(), 7u);
        EXPECT_EQ(copy->GetGridX(), 10u);
        // The plate and shapes rebuilt from the stored curve.
        EXPECT_EQ(CountsOf(copy), CountsOf(sheet));
        EXPECT_NEAR(copy->GetCurve().GetLength(), sheet->GetCurve().GetLength(), 1e-5f);
        EXPECT_EQ(RecordBytes(copy, !little), record);
    }
}

TEST(SheetTest, TheRecordLeavesOutTheCurvesOutOfDateBitAndRecordsThatCarryItStillRead) {
    // Whether the curve's lengths are out of date is no part of the sheet: a
    // record reads back to the same bytes with or without the model (the
    // level tool reads parts without the disc's models, so nothing measures
    // the curve there), and a record written with the bit reads as well.
    const std::vector<FVector3> knots = {{-2, 0.5f, 0}, {-1, 0.25f, 0}, {0, 0, 0}, {1, 0.25f, 0}, {2, 0.5f, 0}};
    const std::vector<FVector3> tangents = Tangents(knots);
    auto record = [&](uint32_t flags) {
        Tail tail{true, {3, 4}};
        tail.Word(4, 2);
        tail.Byte(2);
        tail.Word(flags);
        tail.Word(5);
        for (size_t k = 0; k < knots.size(); k++) tail.Knot(knots[k], tangents[k], tangents[k]);
        tail.Word(5, 2);
        return tail.bytes;
    };
    const std::vector<uint8_t> clean = record(0);
    for (bool model : {true, false}) {
        for (uint32_t flags : {0u, 0x80000000u}) {
            SCOPED_TRACE(std::string(model ? "with its model" : "without its model") + (flags ? ", the bit" : ""));
            std::unique_ptr<PartScene> scene =
                model ? std::unique_ptr<PartScene>(new SheetScene) : std::unique_ptr<PartScene>(new PartScene);
            auto* sheet = static_cast<ZBWiiSheet*>(scene->Spawn("ZBWiiSheet", 32, 16));
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->GetModelInstance() != nullptr, model);
            ASSERT_EQ(ReadRecordBytes(sheet, record(flags), false), 1);
            EXPECT_EQ(Knot(sheet, 1).y, 0.25f);
            EXPECT_EQ(RecordBytes(sheet, false), clean);
        }
    }
}

TEST(SheetTest, DamagedRecordsLayTheSheetStraightOrFailAndLeaveItAsItStood) {
    const std::vector<FVector3> bent = {{-2, 1, 0}, {-1, 0.5f, 0}, {0, 0, 0}, {1, 0.5f, 0}, {2, 1, 0}};
    auto record = [](const std::vector<FVector3>& knots, uint32_t count, uint8_t color, bool cut) {
        Tail tail{true, {1, 1}};
        tail.Word(4, 2);
        tail.Byte(color);
        tail.Word(0);
        tail.Word(count);
        for (const FVector3& k : knots) tail.Knot(k, FVector3(1, 0, 0), FVector3(1, 0, 0));
        tail.Word(3, 2);
        if (cut) tail.bytes.pop_back();
        return tail.bytes;
    };
    std::vector<FVector3> six = bent;
    six.push_back(FVector3(3, 1, 0));
    std::vector<FVector3> withNan = bent;
    withNan[3].y = NAN;
    std::vector<FVector3> infinite = bent;
    infinite[1].x = -INFINITY;
    // Five finite knots whose curve is about 14 long.
    const std::vector<FVector3> tooLong = {{-4, 0, 0}, {-2, 3, 0}, {0, 0, 0}, {2, 3, 0}, {4, 0, 0}};
    std::vector<uint8_t> hugeCount = record(bent, 0x7FFFFFFF, 0, false);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int answer;
        // The curve after the read: "bent", "straight" or "as it stood".
        const char* curve;
        int32_t color;
    } cases[] = {
        {"five knots, colour 9", record(bent, 5, 9, false), 1, "bent", 4},
        {"four knots", record({bent[0], bent[1], bent[2], bent[3]}, 4, 2, false), 1, "straight", 2},
        {"six knots read past", record(six, 6, 3, false), 1, "straight", 3},
        {"no knots", record({}, 0, 1, false), 1, "straight", 1},
        {"a NaN", record(withNan, 5, 0, false), 1, "straight", 0},
        {"an infinity", record(infinite, 5, 0, false), 1, "straight", 0},
        {"longer than 10", record(tooLong, 5, 2, false), 1, "straight", 2},
        {"a count beyond the record", hugeCount, 0, "as it stood", 2},
        {"tail one byte short", record(bent, 5, 1, true), 0, "as it stood", 2},
    };
    SheetScene scene;
    ZBWiiSheet* sheet = scene.Sheet();
    ASSERT_NE(sheet, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(sheet, {{-2.5f, 0.3f}, {-1.25f, 0.2f}, {0, 0.1f}, {1.25f, 0.2f}, {2.5f, 0.3f}});
        const int warnings = scene.harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L"Sheet");
        EXPECT_EQ(ReadRecordBytes(sheet, c.bytes, false), c.answer);
        ASSERT_EQ(sheet->GetCurve().GetKnotCount(), 5);
        const std::string curve = c.curve;
        for (int k = 0; k < 5; k++) {
            const float y = Knot(sheet, k).y;
            const float stood = k == 2 ? 0.1f : (k == 0 || k == 4 ? 0.3f : 0.2f);
            const float wanted = curve == "bent" ? bent[k].y : curve == "straight" ? 0.0f : stood;
            EXPECT_NEAR(y, wanted, 1e-5f) << k;
        }
        EXPECT_EQ(scene.harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L"Sheet") - warnings, curve == "straight" ? 1 : 0);
        EXPECT_EQ(sheet->GetColor(), c.color);
        EXPECT_LE(sheet->GetPlateSegmentCount(), 30);
        EXPECT_TRUE(AllFinite(sheet));
        sheet->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    }
}

TEST(SheetTest, ALevelOfSheetsReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    // A slide down to the right and a flat shelf below its end.
    auto rest = [](const std::vector<FVector3>& knots, uint8_t color) {
        Tail tail{true, {}};
        tail.Byte(color);
        tail.Word(0);
        tail.Word(5);
        const std::vector<FVector3> tangents = Tangents(knots);
        for (size_t k = 0; k < knots.size(); k++) tail.Knot(knots[k], tangents[k], tangents[k]);
        tail.Word(0, 2);
        // Each of the five mounts is a slot of kind 1: the level writes a
        // connection word for it, none here.
        for (int k = 0; k < 5; k++) tail.Word(0xFFFF, 2);
        return Hex(tail.bytes);
    };
    const std::string slide = rest({{-2.5f, 2, 0}, {-1.25f, 1.1f, 0}, {0, 0.5f, 0}, {1.25f, 0.15f, 0}, {2.5f, 0, 0}}, 1);
    const std::string shelf = rest({{-2.5f, 0, 0}, {-1.25f, 0, 0}, {0, 0, 0}, {1.25f, 0, 0}, {2.5f, 0, 0}}, 3);
    const std::string json = "{\"order\": \"little\", \"parts\": ["
                             "{\"class\": \"ZBWiiSheet\", \"cell\": [28, 20], \"flags\": 4, \"rest\": \"" +
                             slide +
                             "\"},"
                             "{\"class\": \"ZBWiiSheet\", \"cell\": [44, 8], \"flags\": 4, \"rest\": \"" +
                             shelf + "\"}]}";
    SheetScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* first = static_cast<ZBWiiSheet*>(scene.Parts()[0]);
    EXPECT_EQ(Knot(first, 0).y, 2.0f);
    EXPECT_EQ(first->GetColor(), 1);
    EXPECT_EQ(CountsOf(static_cast<ZBWiiSheet*>(scene.Parts()[1])), (Counts{15, 128, 120, 15, 3, 5, 5}));
    scene.Box();
    ZBWiiPart* ball = scene.LooseBall(FVector2(-3.2f, 5.0f + 2.6f), 0.3f, 1.0f, 0.1f);
    scene.after = [&](PartTraceRow& row) {
        row.Add(ball->GetPosition().x);
        row.Add(ball->GetPosition().y);
    };
    const PartTrace run = scene.Run(150);
    if (PartScene::HandedToParent(run)) return;
    EXPECT_EQ(run.Difference(scene.Run(150)), "same");
    EXPECT_EQ(run.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiisheettest
