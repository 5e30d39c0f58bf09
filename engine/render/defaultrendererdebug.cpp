// The default renderer's debug views: collision shapes as coloured lines and
// model tags as axis crosses with their names, drawn over the finished frame.
#include <cmath>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/math/box.h"
#include "engine/math/color.h"
#include "engine/math/mathfn.h"
#include "engine/math/rect.h"
#include "engine/math/sphere.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/defaultrenderer.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

namespace {
// DrawCollisionGeometry chooses between these two for each shape, by what IsOverlap says at the
// moment the lines are queued, and ToVector unpacks the choice.
const uint32_t kOverlapColor = 0xFF808000u;
const uint32_t kShapeColor = 0xFF00FFFFu;
const int kCircleSegments = 20;
// One full turn divided by kCircleSegments: 6.2831853 / 20 = 0.31415927. Change both together, or
// the circle stays open or runs over itself.
const float kCircleStep = 0.31415927f;
const float kTagAxis = 0.5f;

// LineArray keeps its colour as four floats, so the packed value is unpacked here; DrawDebug turns
// it back into bytes with ColorByte.
FVector4 ToVector(uint32_t packed) {
    FColorVec4 c = FColor(FColor::COLOR(packed)).ToColorVec4();
    return FVector4(c.r, c.g, c.b, c.a);
}

// A 2D point of a shape rotated about z by the shape's angle and moved to its centre.
FVector3 Place2D(const FGeometry::Shape2D& shape, float x, float y) {
    // For a quarter turn s is 1 and c is 0, so the point (1, 0) goes to (0, 1) before Position is
    // added. z stays 0: flat shapes lie in the entity's own xy plane until the world matrix is
    // applied.
    float s = FtSin(shape.Angle), c = FtCos(shape.Angle);
    return FVector3(x * c - y * s + shape.Position.x, x * s + y * c + shape.Position.y, 0.0f);
}

// Points are stored as separate pairs, not as a strip, because DrawLines takes two points per
// line. A closed outline of n sides therefore costs 2n points.
void Segment(FTArray<FVector3>& points, const FVector3& a, const FVector3& b) {
    points.PushBack(a);
    points.PushBack(b);
}

// The outline of a shape; false for the kinds that draw nothing.
bool ShapeLines(const FGeometry::Shape& shape, FDefaultRenderer::LineArray& lines) {
    // The caller must set lines.Matrix before this runs, since the box case multiplies into it;
    // the other cases only append points.
    switch (shape.Type) {
        case FGeometry::TYPE_CIRCLE: {
            const auto& circle = static_cast<const FGeometry::CircleShape&>(shape);
            float cx = circle.Position.x, cy = circle.Position.y, r = circle.Radius;
            // Sine gives x and cosine gives y, so the outline starts at (0, r) from the centre.
            // The last segment ends at k + 1 = 20, a full turn, which closes the circle.
            for (int k = 0; k < kCircleSegments; k++) {
                float a0 = float(k) * kCircleStep, a1 = float(k + 1) * kCircleStep;
                Segment(lines.Points, FVector3(cx + r * FtSin(a0), cy + r * FtCos(a0), 0.0f),
                        FVector3(cx + r * FtSin(a1), cy + r * FtCos(a1), 0.0f));
            }
            return true;
        }
        case FGeometry::TYPE_RECTANGLE: {
            const auto& rect = static_cast<const FGeometry::RectangleShape&>(shape);
            float hx = rect.HalfSize.x, hy = rect.HalfSize.y;
            FVector3 corners[4] = {Place2D(rect, -hx, hy), Place2D(rect, hx, hy), Place2D(rect, hx, -hy),
                                   Place2D(rect, -hx, -hy)};
            // The modulo joins corner 3 back to corner 0, giving 4 segments and 8 points.
            for (int k = 0; k < 4; k++) Segment(lines.Points, corners[k], corners[(k + 1) % 4]);
            return true;
        }
        case FGeometry::TYPE_POLYGON: {
            const auto& polygon = static_cast<const FGeometry::PolygonShape&>(shape);
            // Bounded by the vertex array, whatever count the shape claims.
            int n = polygon.GetSafeVertexCount();
            // With n at 0 the body is never entered, so the modulo by n is not reached. The case
            // still returns true and leaves an entry without points, which DrawDebug skips.
            for (int k = 0; k < n; k++) {
                const FVector2& a = polygon.Vertices[k];
                const FVector2& b = polygon.Vertices[(k + 1) % n];
                Segment(lines.Points, Place2D(polygon, a.x, a.y), Place2D(polygon, b.x, b.y));
            }
            return true;
        }
        case FGeometry::TYPE_SPHERE: {
            const auto& sphere = static_cast<const FGeometry::SphereShape&>(shape);
            FSphere(sphere.Position, sphere.Radius).PushLines(lines.Points, kCircleSegments);
            return true;
        }
        case FGeometry::TYPE_BOX: {
            const auto& box = static_cast<const FGeometry::BoxShape&>(shape);
            FBox(box.Position, box.HalfSize).PushLines(lines.Points);
            FMatrix4 rotation;
            FtMatrixRotationQuaternion(&rotation, &box.Rotation);
            lines.Matrix = rotation * lines.Matrix;
            return true;
        }
        default:
            // False tells DrawCollisionGeometry to take back the entry it added for this shape.
            return false;
    }
}
}  // namespace

// Only queues: each drawable shape becomes one entry in m_aLines, and nothing is drawn until
// DrawDebug walks that list. A null entity or one without a model adds nothing.
void FDefaultRenderer::DrawCollisionGeometry(FScene*, FEntity* entity) {
    FModel* model = entity ? entity->GetModel() : nullptr;
    if (!model) return;
    FTArray<FGeometry*> geometries;
    if (model->IsKindOf(FSkeletalModel::StaticGetClass())) {
        FPhysicsSetup* setup = static_cast<FSkeletalModel*>(model)->GetPhysicsSetup();
        FModelInstance* instance = entity->GetModelInstance();
        // A physics setup held by the instance replaces the model's. The class check has to come
        // before the cast, because the instance may be of another kind.
        if (instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass()) &&
            static_cast<FSkeletalModelInstance*>(instance)->GetPhysicsSetup()) {
            setup = static_cast<FSkeletalModelInstance*>(instance)->GetPhysicsSetup();
        }
        // setup is still null when neither the model nor the instance has one, so the loop
        // condition tests it before asking for the body count.
        for (int i = 0; setup && i < setup->GetBodyCount(); i++) geometries.PushBack(setup->GetGeometry(i));
    } else if (model->IsKindOf(FSimpleModel::StaticGetClass())) {
        geometries.PushBack(static_cast<FSimpleModel*>(model)->GetGeometry());
    }
    const FMatrix4& world = entity->GetTransform();
    for (int g = 0; g < geometries.GetCount(); g++) {
        FGeometry* geometry = geometries[g];
        if (!geometry) continue;
        for (int s = 0; s < geometry->GetShapeCount(); s++) {
            FGeometry::Shape* shape = geometry->GetShape(s);
            if (!shape) continue;
            // The entry is added before the outline is known, so that ShapeLines can fill it in
            // place. lines refers into m_aLines, so nothing may be added to that array while the
            // reference is in use.
            int index = m_aLines.Add(1);
            LineArray& lines = m_aLines[index];
            lines.Points.SetGrow(8);
            lines.Color = ToVector(shape->IsOverlap() ? kOverlapColor : kShapeColor);
            lines.Matrix = world;
            if (!ShapeLines(*shape, lines)) m_aLines.Remove(index);
        }
    }
}

// Queues three line entries, one per axis in red, green and blue, and one text entry for each tag.
// They wait for DrawDebug just as the collision shapes do.
void FDefaultRenderer::DrawTags(FScene*, FEntity* entity) {
    FModel* model = entity ? entity->GetModel() : nullptr;
    if (!model) return;
    const FMatrix4& world = entity->GetTransform();
    const FVector4 colors[3] = {FVector4(1, 0, 0, 1), FVector4(0, 1, 0, 1), FVector4(0, 0, 1, 1)};
    const FVector3 ends[3] = {FVector3(kTagAxis, 0, 0), FVector3(0, kTagAxis, 0), FVector3(0, 0, kTagAxis)};
    for (int i = 0; i < model->GetTagCount(); i++) {
        // Order matters: the tag's transform applies first and the entity's world transform
        // second, the same left-to-right order DrawDebug uses for view and projection.
        FMatrix4 placed = model->GetTagTransform(i) * world;
        FVector3 origin(0, 0, 0), start, end;
        FtVec3TransformCoord(&start, &origin, &placed);
        for (int axis = 0; axis < 3; axis++) {
            FtVec3TransformCoord(&end, &ends[axis], &placed);
            int index = m_aLines.Add(1);
            LineArray& lines = m_aLines[index];
            lines.Points.SetGrow(8);
            lines.Color = colors[axis];
            // start and end have already been through placed and are in world space; putting world
            // here would apply the entity's transform twice.
            lines.Matrix = FMatrix4::IDENTITY;
            Segment(lines.Points, start, end);
        }
        int index = m_aTexts.Add(1);
        Text& label = m_aTexts[index];
        label.String = model->GetTagName(i).GetString();
        label.Color = FVector4(1, 1, 1, 1);
        label.Matrix = placed;
    }
}

namespace {
// The registers the device reads the line transforms from.
constexpr uint32_t kProjectionRegister = 0;
// A matrix fills four registers of four floats, so projection, view and world take 0 to 3, 8 to 11
// and 16 to 19 without touching each other.
constexpr uint32_t kViewRegister = 8;
constexpr uint32_t kWorldRegister = 16;

// Maps 0 to 1 onto a byte: 0.5 gives 128, while 1.0 gives 256 and is held at 255.
uint8_t ColorByte(float value) {
    float scaled = std::floor(256.0f * value);
    // The negated comparison also catches NaN, which fails every ordered comparison; it becomes 0
    // like the negative values instead of reaching the cast.
    if (!(scaled >= 0.0f)) return 0;
    return scaled > 255.0f ? 255 : uint8_t(scaled);
}
}  // namespace

// Must run after DrawCollisionGeometry and DrawTags have filled the lists and while m_Scene still
// holds the matrices of the view being drawn.
void FDefaultRenderer::DrawDebug(FGraphicsDevice* device) {
    const FMatrix4& view = m_Scene.m_ViewMatrix;
    const FMatrix4& projection = m_Scene.m_ProjectionMatrix;
    // The lines go through the registers the fixed-function device reads for
    // every draw (projection, view and world, as the shaders write them), and
    // their colour with each point: that device reads no colour register for
    // lines, and reads register 4 as a projection.
    FTArray<FColor> colors;
    for (int i = 0; i < m_aLines.GetCount(); i++) {
        LineArray& lines = m_aLines[i];
        const int points = lines.Points.GetCount();
        if (points < 2) continue;
        device->SetProgram(m_apLinePrograms[0], 0);
        device->SetProgram(m_apLinePrograms[1], 0);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, kProjectionRegister, &projection.m[0][0], 4);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, kViewRegister, &view.m[0][0], 4);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, kWorldRegister, &lines.Matrix.m[0][0], 4);
        FColor color;
        color.r = ColorByte(lines.Color.x);
        color.g = ColorByte(lines.Color.y);
        color.b = ColorByte(lines.Color.z);
        color.a = ColorByte(lines.Color.w);
        // DrawLines wants a colour for each point, so the array is refilled for every entry even
        // though an entry has just one colour.
        colors.Empty(-1);
        for (int p = 0; p < points; p++) colors.PushBack(color);
        if (colors.GetCount() != points) continue;  // no memory for the colours
        device->DrawLines(&lines.Points[0], uint32_t(points / 2), colors.GetData());
    }
    FGraphicsDevice::Viewport viewport;
    std::memset(&viewport, 0, sizeof viewport);
    // The viewport is needed only to place labels, so the device is not asked when there are none.
    if (m_aTexts.GetCount() > 0) device->GetViewport(&viewport);
    for (int i = 0; i < m_aTexts.GetCount(); i++) {
        Text& label = m_aTexts[i];
        FMatrix4 m = label.Matrix * view * projection;
        FVector3 origin(0, 0, 0), p;
        FtVec3TransformCoord(&p, &origin, &m);
        // Maps -1 to 1 onto the viewport: p.x = 0 with Width 800 and X 0 gives 400. y is negated
        // because rows count downwards, so p.y = 1 lands on the top edge.
        float sx = (0.5f * p.x + 0.5f) * float(viewport.Width) + float(viewport.X);
        float sy = (0.5f * -p.y + 0.5f) * float(viewport.Height) + float(viewport.Y);
        FColor color;
        color.r = ColorByte(label.Color.x);
        color.g = ColorByte(label.Color.y);
        color.b = ColorByte(label.Color.z);
        color.a = ColorByte(label.Color.w);
        device->DrawText(label.String, -1,
                         FRect(sx, sy, sx + float(viewport.Width), sy + float(viewport.Height)), 0, color);
    }
    // Both lists are emptied after drawing, so shapes and tags have to be queued again for the
    // next frame; otherwise old lines would be drawn again and the lists would keep growing.
    m_aLines.Empty(-1);
    m_aTexts.Empty(-1);
}
