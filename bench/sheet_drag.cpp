// The sheet's knot drag: 1000 drags of the middle knot of a sheet about 9.9
// long (29 plate segments), each rebuilding the curve's tangents and
// length, the plate mesh (positions, texture coordinates, faces, normals)
// and the collision shapes, against a plain loop that moves the same knot
// of a curve of its own, measures it the same way (Catmull-Rom tangents,
// 256 samples a segment) and writes the same positions, coordinates, faces
// and shape values into plain arrays from one frame per ring. What the
// sheet adds is its mesh and shapes written on every change, the normals,
// and the frames it takes again for each piece. The sheet is
// built from the disc's own storage (Parts/sheet.ovs of this build); both
// sides are checked to write the same ring points first. Rounds alternate
// between the two so a busy machine slows both alike; the best round of
// each (in the thread's processor time) counts. Goal: at most 2 times the
// plain loop; measured 1.75 to 1.8 on a loaded host since a drag that keeps
// the segment count rewrites the sheet's shapes in place (2.15 to 2.3 while
// they were made anew). Both sides spend about a third of their time
// measuring the curve; the sheet's excess is its normals, its mesh writes
// and the frames it takes again for the pieces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/benchengine.h"
#include "bench/spanfiles.h"
#include "bench/threadtime.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shape.h"
#include "engine/math/quaternion.h"
#include "engine/math/spline.h"
#include "engine/physics/geometry.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiisheet.h"

// The build names the disc's storage; without that, the one below the
// current folder.
#ifndef SHEET_STORAGE
#define SHEET_STORAGE "disc/Parts/sheet.ovs"
#endif

namespace {

constexpr int kDrags = 1000;
constexpr int kRounds = 7;

// One state of the curve as the plain loop writes it.
struct Plate {
    std::vector<FVector3> points, xs, ys;  // per ring
    std::vector<float> us;                 // per ring
    std::vector<FVector3> corners;         // per quad, four
    std::vector<FVector3> boxCorners;      // per box, four
    std::vector<FVector3> knots;
};

// The shape values the sheet writes, as plain records (the geometry's
// shapes are counted objects that cannot sit in a vector).
struct Quad {
    int VertexCount = 0;
    FVector2 Vertices[4];
};
struct Box {
    FVector3 Position;
    FQuaternion Rotation;
    FVector3 HalfSize;
};
struct Pin {
    FVector3 Position;
    FQuaternion Rotation;
    float Height = 0.0f, Radius = 0.0f;
};
struct Probe {
    FVector2 Position;
    float Radius = 0.0f;
};

struct Output {
    std::vector<FVector3> positions;
    std::vector<float> coords;
    std::vector<uint32_t> faces;
    std::vector<Quad> quads;
    std::vector<Box> boxes;
    std::vector<Pin> pins;
    std::vector<Probe> probes;
};

// The outline's edge list: vertex per entry and its share of the way round.
struct Outline {
    std::vector<FVector3> vertices;
    std::vector<float> vs;
};

// The plain side's curve through the sheet's five knots (in the sheet's
// frame), measured as the sheet measures it.
struct PlainCurve {
    FSpline curve{ZBWiiSheet::CURVE_RESOLUTION};
    explicit PlainCurve(FSpline& from) {
        for (int k = 0; k < from.GetKnotCount(); k++) curve.AddKnot(*from.GetKnot(k), -1);
    }
    void Move(int knot, const FVector3& to) {
        curve.SetKnotPosition(knot, to);
        curve.ComputeTangentsCatmullRom();
        curve.ComputeLength();
    }
};

// One frame per ring, then every value the sheet writes for that curve.
void WritePlate(PlainCurve& plain, int rings, const Outline& outline, float low, float high, Output& out,
                std::vector<FVector3>& points, std::vector<FVector3>& xs) {
    FSpline& curve = plain.curve;
    const float length = curve.GetLength();
    const int m = int(outline.vertices.size());
    for (int ring = 0; ring < rings; ring++) {
        const float t = float(ring) / float(rings - 1);
        const FVector3 p = curve.Interpolate(t);
        const FVector3 tangent = curve.Tangent(t);
        const FVector3 x = tangent * (1.0f / tangent.Magnitude());
        const FVector3 y(-x.y, x.x, 0.0f);
        points[size_t(ring)] = p;
        xs[size_t(ring)] = x;
        for (int e = 0; e < m; e++) {
            const FVector3& v = outline.vertices[size_t(e)];
            const int k = ring * m + e;
            out.positions[size_t(k)] = p + x * v.x + y * v.y + FVector3(0.0f, 0.0f, v.z);
            out.coords[size_t(2 * k)] = t * length;
            out.coords[size_t(2 * k + 1)] = outline.vs[size_t(e)];
        }
    }
    uint32_t f = 0;
    for (int i = 0; i + 1 < rings; i++) {
        const uint32_t base = uint32_t(i * m);
        for (uint32_t e = 0; e < uint32_t(m / 2); e++) {
            const uint32_t t[6] = {base + 2 * e, base + 2 * e + 1, base + m + 2 * e,
                                   base + 2 * e + 1, base + m + 2 * e + 1, base + m + 2 * e};
            for (uint32_t index : t) out.faces[f++] = index;
        }
    }
    auto corner = [&](int ring, float across) {
        const FVector3& x = xs[size_t(ring)];
        return points[size_t(ring)] + FVector3(-x.y, x.x, 0.0f) * across;
    };
    for (size_t q = 0; q < out.quads.size(); q++) {
        const int r = int(q);
        const FVector3 c[4] = {corner(r, low), corner(r, high), corner(r + 1, high), corner(r + 1, low)};
        out.quads[q].VertexCount = 4;
        for (int v = 0; v < 4; v++) out.quads[q].Vertices[v] = FVector2(c[v].x, c[v].y);
    }
    for (size_t b = 0; b < out.boxes.size(); b++) {
        const int r0 = int(4 * b), r1 = std::min(int(4 * b + 4), rings - 1);
        const FVector3 c[4] = {corner(r0, low), corner(r0, high), corner(r1, high), corner(r1, low)};
        Box& box = out.boxes[b];
        box.Position = FVector3(0.25f * (c[0].x + c[1].x + c[2].x + c[3].x), 0.25f * (c[0].y + c[1].y + c[2].y + c[3].y), 0);
        const FVector3 a = (c[0] + c[1]) * 0.5f, d = (c[2] + c[3]) * 0.5f - a;
        const float span = std::sqrt(d.x * d.x + d.y * d.y);
        const float angle = 6.2831854f - std::acos(span > 0.0f ? d.y / span : 0.0f);
        FtQuaternionRotationYawPitchRoll(&box.Rotation, 0.0f, 0.0f, angle);
        box.HalfSize = FVector3(0.5f * (high - low), 0.5f * span, 0.5f);
    }
    for (int k = 0; k < curve.GetKnotCount() && size_t(k) < out.pins.size(); k++) {
        const FVector3& knot = curve.GetKnot(k)->position;
        out.pins[size_t(k)].Position = FVector3(knot.x, knot.y, 0.5f);
        FtQuaternionRotationYawPitchRoll(&out.pins[size_t(k)].Rotation, 0.0f, 1.5707964f, 0.0f);
        out.pins[size_t(k)].Height = 1.0f;
        out.pins[size_t(k)].Radius = 0.1f;
        out.probes[size_t(k)].Position = FVector2(knot.x, knot.y - 0.15f);
        out.probes[size_t(k)].Radius = 0.1f;
    }
}

// The state the sheet shows now, taken from its mesh and shapes.
Plate Capture(ZBWiiSheet* sheet, const Outline& outline) {
    Plate plate;
    FMesh* mesh = sheet->GetPlateMesh();
    const int m = int(outline.vertices.size());
    const int rings = int(mesh->GetVertexCount()) / m;
    FSpline& curve = sheet->GetCurve();
    const float length = curve.GetLength();
    for (int ring = 0; ring < rings; ring++) {
        const float t = float(ring) / float(rings - 1);
        const FVector3 tangent = curve.Tangent(t);
        const FVector3 x = tangent * (1.0f / tangent.Magnitude());
        plate.points.push_back(curve.Interpolate(t));
        plate.xs.push_back(x);
        plate.ys.push_back(FVector3(-x.y, x.x, 0.0f));
        plate.us.push_back(t * length);
    }
    FGeometry* geometry = sheet->GetSheetGeometry();
    for (int i = 0; i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        if (shape->Type == FGeometry::TYPE_POLYGON) {
            const auto* quad = static_cast<const FGeometry::PolygonShape*>(shape);
            for (int v = 0; v < 4; v++) plate.corners.push_back(FVector3(quad->Vertices[v].x, quad->Vertices[v].y, 0));
        }
    }
    const int quads = int(plate.corners.size() / 4), boxes = quads / 4;
    for (int b = 0; b < boxes; b++) {
        for (int v = 0; v < 4; v++) plate.boxCorners.push_back(plate.corners[4 * (4 * b + (v < 2 ? 0 : 3)) + v]);
    }
    for (int k = 0; k < ZBWiiSheet::KNOT_COUNT; k++) plate.knots.push_back(curve.GetKnot(k)->position);
    return plate;
}

void Drag(ZBWiiSheet* sheet, float x, float y) {
    sheet->HitSlot(2);
    sheet->MoveTo(FVector2(sheet->GetPosition().x + x, sheet->GetPosition().y + y));
    sheet->HitSlot(-1);
}

}  // namespace

int main() {
    std::ifstream file(SHEET_STORAGE, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "sheet_drag: no storage at %s\n", SHEET_STORAGE);
        return 1;
    }
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);
    SpanSource source(bytes);
    FStorage::StaticSetFileSource(&source);
    _ZBRegisterGameClasses();
    int result = 0;
    if (!FStorage::StaticLoadStorage(L"sheet.ovs", 1, 0)) {
        std::fprintf(stderr, "sheet_drag: the storage could not be read\n");
        result = 1;
    }
    FGame* game = static_cast<FGame*>(
        FObject::StaticConstructObject(FGame::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    game->SetLevel(level);
    auto* sheet = static_cast<ZBWiiSheet*>(FObject::StaticConstructObject(
        ZBWiiSheet::StaticGetClass(), level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    level->SpawnEntity(sheet, nullptr, FVector3(0.0f, 4.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    sheet->Release();
    if (!sheet->GetPlateMesh() || !sheet->GetProfile()) {
        std::fprintf(stderr, "sheet_drag: the sheet has no plate\n");
        result = 1;
    }
    // A wave about 9.9 long; the drags move the middle knot between two
    // heights of the same segment count.
    const float xs[5] = {-4.8f, -2.4f, 0.0f, 2.4f, 4.8f};
    const float ys[5] = {0.0f, 0.45f, 0.0f, 0.45f, 0.0f};
    for (int k = 0; k < 5 && result == 0; k++) {
        sheet->HitSlot(k);
        sheet->MoveTo(FVector2(xs[k], 4.0f + ys[k]));
    }
    sheet->HitSlot(-1);
    const float heights[2] = {-0.02f, 0.02f};
    Outline outline;
    float low = 0.0f, high = 0.0f;
    Plate plates[2];
    FVector3 middle[2];
    Output out;
    std::vector<FVector3> points, frames;
    int rings = 0;
    PlainCurve* plain = nullptr;
    if (result == 0) {
        const FShape* profile = sheet->GetProfile();
        const int n = profile->GetVertexCount();
        float total = 0.0f;
        std::vector<float> lengths(size_t(n), 0.0f);
        for (int i = 1; i < n; i++) {
            if (i <= n - 2) total += (*profile->GetVertex(i) - *profile->GetVertex(i - 1)).Magnitude();
            lengths[size_t(i)] = total;
        }
        for (int e = 0; e < 2 * (n - 1); e++) {
            const int j = ((e + 1) / 2) % (n - 1);
            outline.vertices.push_back(*profile->GetVertex(j));
            outline.vs.push_back(lengths[size_t(j)] / total);
            low = std::fmin(low, profile->GetVertex(j)->y);
            high = std::fmax(high, profile->GetVertex(j)->y);
        }
        for (int s = 0; s < 2; s++) {
            Drag(sheet, 0.0f, heights[s]);
            plates[s] = Capture(sheet, outline);
            middle[s] = sheet->GetCurve().GetKnot(2)->position;
        }
        rings = int(plates[0].points.size());
        std::printf("curve %.3f long, %d segments, %u vertices, %d shapes\n", sheet->GetCurve().GetLength(),
                    sheet->GetPlateSegmentCount(), sheet->GetPlateMesh()->GetVertexCount(),
                    sheet->GetSheetGeometry()->GetShapeCount());
        if (plates[0].points.size() != plates[1].points.size() || sheet->GetPlateSegmentCount() != 29) {
            std::fprintf(stderr, "sheet_drag: the drags change the segment count\n");
            result = 1;
        }
        const size_t vertices = plates[0].points.size() * outline.vertices.size();
        out.positions.resize(vertices);
        out.coords.resize(2 * vertices);
        out.faces.resize(3 * (plates[0].points.size() - 1) * outline.vertices.size());
        out.quads.resize(plates[0].corners.size() / 4);
        out.boxes.resize(plates[0].boxCorners.size() / 4);
        out.pins.resize(5);
        out.probes.resize(5);
        points.resize(size_t(rings));
        frames.resize(size_t(rings));
        // The plain side writes the ring points the sheet shows.
        plain = new PlainCurve(sheet->GetCurve());
        for (int s = 0; s < 2 && result == 0; s++) {
            plain->Move(2, middle[s]);
            WritePlate(*plain, rings, outline, low, high, out, points, frames);
            for (int r = 0; r < rings; r++) {
                if ((points[size_t(r)] - plates[s].points[size_t(r)]).Magnitude() > 1e-4f) {
                    std::fprintf(stderr, "sheet_drag: ring %d differs from the sheet's\n", r);
                    result = 1;
                    break;
                }
            }
        }
    }
    double sheetBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < kRounds && result == 0; round++) {
        const double s = Seconds([&] {
            for (int k = 0; k < kDrags; k++) Drag(sheet, 0.0f, heights[k & 1]);
        });
        if (s < sheetBest) sheetBest = s;
        const double p = Seconds([&] {
            for (int k = 0; k < kDrags; k++) {
                plain->Move(2, middle[k & 1]);
                WritePlate(*plain, rings, outline, low, high, out, points, frames);
            }
        });
        if (p < plainBest) plainBest = p;
    }
    delete plain;
    level->Stop();
    game->SetLevel(nullptr);
    level->Empty();
    level->Release();
    game->Release();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result) return result;
    std::printf("%d knot drags of the sheet:                %.1f ms\n", kDrags, sheetBest * 1e3);
    std::printf("plain loop, same values from the same rings: %.1f ms\n", plainBest * 1e3);
    std::printf("ratio: %.2f (goal: at most 2)\n", sheetBest / plainBest);
    return 0;
}
