/*
 * Checks FtShapeOverlap, which answers 1 or 0 for two shapes, their owners' matrices, a tolerance
 * and a flag mask, and the polygon routine _FtPolyCollide. Small factories build each shape with
 * its reference in a Held, and tables of PairCase hand the pairs to ExpectPair, which asks in both
 * orders. Plane shapes and volumes have separate tables, since the tolerance matters for volumes
 * but not in the plane. Further tests cover the flag rules, unusual vertex counts and a sphere's
 * rotation.
 */
#include "engine/physics/shapeoverlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"

namespace shapeoverlaptest {

typedef FGeometry::Shape Shape;

const float kPi = 3.14159265f;
const int kAll = 0xFF;

// Owns one reference to a shape built for a case.
class Held {
public:
    // Takes over the reference that new gives the caller and adds none, so a shape handed in must
    // not be released elsewhere.
    explicit Held(Shape* shape) : m_pShape(shape) {}
    ~Held() {
        if (m_pShape) m_pShape->Release();
    }
    // A copy would release the same reference twice, so a move, which leaves its source null, is
    // the way to pass a shape on.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept : m_pShape(other.m_pShape) { other.m_pShape = nullptr; }
    Shape* Get() const { return m_pShape; }
    Shape* operator->() const { return m_pShape; }

private:
    Shape* m_pShape;
};

// Position is in the owner's frame; the matrix given to FtShapeOverlap then places the shape in
// the world.
Held Circle(float x, float y, float radius, uint8_t flags = FGeometry::SHAPE_OVERLAP) {
    FGeometry::CircleShape* circle = new FGeometry::CircleShape();
    circle->Position = FVector2(x, y);
    circle->Radius = radius;
    circle->Flags = flags;
    return Held(circle);
}

// w and h are half sizes: Rectangle(0, 0, 1, 1) spans -1 to 1 on both axes. The angle is in
// radians and turns the rectangle about its own centre.
Held Rectangle(float x, float y, float w, float h, float angle = 0.0f, uint8_t flags = FGeometry::SHAPE_OVERLAP) {
    FGeometry::RectangleShape* rectangle = new FGeometry::RectangleShape();
    rectangle->Position = FVector2(x, y);
    rectangle->HalfSize = FVector2(w, h);
    rectangle->Angle = angle;
    rectangle->Flags = flags;
    return Held(rectangle);
}

// A square polygon of half size h, clockwise in a y-up frame.
Held Square(float x, float y, float h, float angle = 0.0f) {
    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    polygon->Position = FVector2(x, y);
    polygon->Angle = angle;
    polygon->VertexCount = 4;
    polygon->Vertices[0] = FVector2(-h, h);
    polygon->Vertices[1] = FVector2(h, h);
    polygon->Vertices[2] = FVector2(h, -h);
    polygon->Vertices[3] = FVector2(-h, -h);
    polygon->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(polygon);
}

// A triangle pointing up, clockwise: apex (0, h), base corners (h, -h) and (-h, -h).
Held Triangle(float x, float y, float h) {
    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    polygon->Position = FVector2(x, y);
    polygon->VertexCount = 3;
    polygon->Vertices[0] = FVector2(0.0f, h);
    polygon->Vertices[1] = FVector2(h, -h);
    polygon->Vertices[2] = FVector2(-h, -h);
    polygon->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(polygon);
}

Held Sphere(float x, float y, float z, float radius) {
    FGeometry::SphereShape* sphere = new FGeometry::SphereShape();
    sphere->Position = FVector3(x, y, z);
    sphere->Radius = radius;
    sphere->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(sphere);
}

// Builds the quaternion in x, y, z, w order from half the angle: a quarter turn gives z and w both
// about 0.7071.
FQuaternion AboutZ(float angle) { return FQuaternion(0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)); }

Held Box(float x, float y, float z, float half, float turnZ = 0.0f) {
    FGeometry::BoxShape* box = new FGeometry::BoxShape();
    box->Position = FVector3(x, y, z);
    box->HalfSize = FVector3(half, half, half);
    box->Rotation = AboutZ(turnZ);
    box->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(box);
}

// Height is the straight part along the local y axis, without the round ends: height 2 and radius
// 0.5 reach 1.5 up and down from the centre. A turnZ of kPi / 2 lays the capsule along x.
Held Capsule(float x, float y, float z, float height, float radius, float turnZ = 0.0f) {
    FGeometry::CapsuleShape* capsule = new FGeometry::CapsuleShape();
    capsule->Position = FVector3(x, y, z);
    capsule->Height = height;
    capsule->Radius = radius;
    capsule->Rotation = AboutZ(turnZ);
    capsule->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(capsule);
}

Held Mesh() {
    FGeometry::MeshShape* mesh = new FGeometry::MeshShape();
    mesh->Flags = FGeometry::SHAPE_OVERLAP;
    return Held(mesh);
}

FMatrix4 Moved(float x, float y, float z = 0.0f) {
    FMatrix4 m;
    m.Translation(x, y, z);
    return m;
}

// Each pair is tested in both orders: the result must not depend on it.
struct PairCase {
    const char* Name;
    // A goes with MA and B with MB; the swapped call has to exchange both, or the shapes would
    // land in the wrong places.
    Held A;
    Held B;
    FMatrix4 MA;
    FMatrix4 MB;
    int Expected;
};

// Compares the exact return value, not just its truth. The default mask has all eight flag bits,
// which leaves the result of these pairs to their geometry.
void ExpectPair(const PairCase& c, float tolerance = 0.01f, int mask = kAll) {
    EXPECT_EQ(FtShapeOverlap(c.A.Get(), c.MA, c.B.Get(), c.MB, tolerance, mask), c.Expected) << c.Name;
    EXPECT_EQ(FtShapeOverlap(c.B.Get(), c.MB, c.A.Get(), c.MA, tolerance, mask), c.Expected) << c.Name << " swapped";
}

// The touching rule differs by kind: circles at exactly the sum of their radii, or against an
// edge, give 0, while rectangles and polygons that share only a border give 1.
TEST(ShapeOverlap, PlaneShapePairs) {
    const FMatrix4& I = FMatrix4::IDENTITY;
    // At a corner the true distance counts: a circle at (1.3, 1.3) is 0.42 from the corner (1, 1),
    // inside its radius of 0.5, but at (1.4, 1.4) it is 0.57 away. Turned by 45 degrees, a
    // rectangle of half size 1 reaches 1.41 along x, past the circle's left end at 1.8 - 0.5 =
    // 1.3.
    PairCase cases[] = {
        {"circles at the sum of their radii", Circle(0, 0, 1), Circle(2, 0, 1), I, I, 0},
        {"circles just inside their reach", Circle(0, 0, 1), Circle(1.9f, 0, 1), I, I, 1},
        {"circles placed by their owners", Circle(0, 0, 1), Circle(0, 0, 1), Moved(-0.95f, 0), Moved(0.95f, 0), 1},
        {"circles kept apart by their owners", Circle(0, 0, 1), Circle(0, 0, 1), Moved(-1.5f, 0), Moved(1.5f, 0), 0},
        {"rectangles touching", Rectangle(0, 0, 1, 1), Rectangle(2, 0, 1, 1), I, I, 1},
        {"rectangles apart", Rectangle(0, 0, 1, 1), Rectangle(2.01f, 0, 1, 1), I, I, 0},
        {"polygons touching", Square(0, 0, 1), Square(2, 0, 1), I, I, 1},
        {"polygons apart", Square(0, 0, 1), Square(2.01f, 0, 1), I, I, 0},
        {"circle touching a rectangle's edge from outside", Circle(1.5f, 0, 0.5f), Rectangle(0, 0, 1, 1), I, I, 0},
        {"circle with its centre on the rectangle's border", Circle(1, 0, 0.5f), Rectangle(0, 0, 1, 1), I, I, 1},
        {"circle reaching a rectangle's corner", Circle(1.3f, 1.3f, 0.5f), Rectangle(0, 0, 1, 1), I, I, 1},
        {"circle short of a rectangle's corner", Circle(1.4f, 1.4f, 0.5f), Rectangle(0, 0, 1, 1), I, I, 0},
        // Beyond the side of the rectangle unturned, within reach of its corner turned.
        {"circle near a turned rectangle's corner", Circle(1.8f, 0, 0.5f), Rectangle(0, 0, 1, 1, kPi / 4), I, I, 1},
        {"circle near an unturned rectangle's side", Circle(1.8f, 0, 0.5f), Rectangle(0, 0, 1, 1), I, I, 0},
        {"small circle deep inside a polygon", Circle(0, 0, 0.1f), Square(0, 0, 10), I, I, 1},
        {"circle touching a polygon's edge from outside", Circle(1.5f, 0, 0.5f), Square(0, 0, 1), I, I, 0},
        {"circle crossing a polygon's edge", Circle(1.4f, 0, 0.5f), Square(0, 0, 1), I, I, 1},
        {"circle beyond a polygon's corner", Circle(1.4f, 1.4f, 0.5f), Square(0, 0, 1), I, I, 0},
        {"circle near a turned polygon's corner", Circle(1.8f, 0, 0.5f), Square(0, 0, 1, kPi / 4), I, I, 1},
        {"circle near an unturned polygon's side", Circle(1.8f, 0, 0.5f), Square(0, 0, 1), I, I, 0},
        {"rectangle crossing a polygon", Rectangle(0, 0, 1, 1), Triangle(1.5f, 0, 1), I, I, 1},
        {"rectangle apart from a polygon", Rectangle(0, 0, 1, 1), Triangle(3.1f, 0, 1), I, I, 0},
        {"rectangle touching a polygon", Rectangle(0, 0, 1, 1), Square(0, 2, 1), I, I, 1},
    };
    for (const PairCase& c : cases) ExpectPair(c);
}

TEST(ShapeOverlap, TurnedRectanglesAreTestedOnBothFramesAxes) {
    const FMatrix4& I = FMatrix4::IDENTITY;
    // At (2.2, 2.2) the turned rectangle's shadow on x starts at 2.2 - 1.41 = 0.79, inside the
    // first one's 1. Along the diagonal the centres lie 3.11 apart and the reaches add up to 1.41
    // + 1 = 2.41, so the two are separate; at (1.6, 1.6) the distance is 2.26 and they cross.
    PairCase cases[] = {
        // Only the turned rectangle's own axes separate these: on the first
        // rectangle's axes their shadows overlap.
        {"turned rectangle on the diagonal, apart", Rectangle(0, 0, 1, 1), Rectangle(2.2f, 2.2f, 1, 1, kPi / 4), I, I,
         0},
        {"turned rectangle on the diagonal, crossing", Rectangle(0, 0, 1, 1), Rectangle(1.6f, 1.6f, 1, 1, kPi / 4), I,
         I, 1},
        // Its corner points at the first rectangle's side.
        {"turned rectangle's corner inside a side", Rectangle(0, 0, 1, 1), Rectangle(2.3f, 0, 1, 1, kPi / 4), I, I, 1},
        {"turned rectangle's corner short of a side", Rectangle(0, 0, 1, 1), Rectangle(2.5f, 0, 1, 1, kPi / 4), I, I,
         0},
    };
    for (const PairCase& c : cases) ExpectPair(c);
}

TEST(ShapeOverlap, ToleranceChangesNoPlaneResult) {
    const FMatrix4& I = FMatrix4::IDENTITY;
    PairCase cases[] = {
        {"circles at the sum of their radii", Circle(0, 0, 1), Circle(2, 0, 1), I, I, 0},
        {"circles crossing", Circle(0, 0, 1), Circle(1.5f, 0, 1), I, I, 1},
        {"rectangles touching", Rectangle(0, 0, 1, 1), Rectangle(2, 0, 1, 1), I, I, 1},
        {"polygons apart", Square(0, 0, 1), Square(2.5f, 0, 1), I, I, 0},
    };
    // 100 is far larger than the shapes and than the gap of 0.5 between the two polygons, so a
    // tolerance that leaked into the plane tests would flip a row.
    for (float tolerance : {0.0f, 0.5f, 100.0f}) {
        for (const PairCase& c : cases) ExpectPair(c, tolerance);
    }
}

TEST(ShapeOverlap, PolygonWithoutVerticesOverlapsNothing) {
    Held empty(new FGeometry::PolygonShape());
    empty->Flags = FGeometry::SHAPE_OVERLAP;
    // The circle and the square both cover the origin by 5 units, so an empty polygon read as a
    // single point there would count as inside.
    Held circle = Circle(0, 0, 5);
    Held square = Square(0, 0, 5);
    const FMatrix4& I = FMatrix4::IDENTITY;
    EXPECT_EQ(FtShapeOverlap(circle.Get(), I, empty.Get(), I, 0.01f, kAll), 0);
    EXPECT_EQ(FtShapeOverlap(square.Get(), I, empty.Get(), I, 0.01f, kAll), 0);
}

TEST(ShapeOverlap, PolygonVertexCountBeyondItsSlotsIsCutToEight) {
    // An octagon whose count was set too high by its builder: the test reads
    // only the eight slots (the sanitizer would see a read beyond them).
    FGeometry::PolygonShape* octagon = new FGeometry::PolygonShape();
    Held held(octagon);
    octagon->Flags = FGeometry::SHAPE_OVERLAP;
    for (int i = 0; i < 8; i++) {
        float angle = -i * kPi / 4;  // clockwise
        octagon->Vertices[i] = FVector2(std::cos(angle), std::sin(angle));
    }
    octagon->VertexCount = 1000;
    // The octagon's first corner is at (1, 0). The near square begins at 1.9 - 1 = 0.9 and cuts
    // into it, the far one begins at 1.1 and stays clear.
    Held near = Square(1.9f, 0, 1);
    Held far = Square(2.1f, 0, 1);
    const FMatrix4& I = FMatrix4::IDENTITY;
    EXPECT_EQ(FtShapeOverlap(octagon, I, near.Get(), I, 0.01f, kAll), 1);
    EXPECT_EQ(FtShapeOverlap(octagon, I, far.Get(), I, 0.01f, kAll), 0);
}

// The flags rules on a pair whose shapes overlap by their geometry.
TEST(ShapeOverlap, FlagRules) {
    struct FlagCase {
        const char* Name;
        uint8_t FlagsA;
        uint8_t FlagsB;
        int Mask;
        int Expected;
    };
    // Each shape needs a bit of its own in the mask, but the two need not share one: 0x02 and 0x04
    // both pass 0x06. Bits 0x01 and 0x08 refuse the pair even when another bit, such as the 0x04
    // in 0x05 and 0x0C, is in the mask.
    const FlagCase cases[] = {
        {"both in the mask", 0x04, 0x04, 0x04, 1},
        {"one outside the mask", 0x04, 0x02, 0x04, 0},
        {"both outside the mask", 0x02, 0x02, 0x04, 0},
        {"different bits, both in the mask", 0x02, 0x04, 0x06, 1},
        {"no flags at all", 0x00, 0x00, 0xFF, 0},
        {"a sensor, whatever the mask", 0x05, 0x04, 0xFF, 0},
        {"a sensor as the second shape", 0x04, 0x01, 0x01, 0},
        {"an ignored shape", 0x0C, 0x04, 0xFF, 0},
        {"an ignored shape as the second", 0x04, 0x0C, 0x04, 0},
        {"the overlapping mark as a group", 0x80, 0x84, 0x80, 1},
        {"the overlapping mark outside the mask", 0x80, 0x04, 0x04, 0},
        {"not a physics shape, in the mask", 0x10, 0x10, 0x10, 1},
    };
    const FMatrix4& I = FMatrix4::IDENTITY;
    for (const FlagCase& c : cases) {
        Held circles[] = {Circle(0, 0, 1, c.FlagsA), Circle(0.5f, 0, 1, c.FlagsB)};
        // Box has no flags parameter, so the flags are overwritten afterwards. Running each row on
        // circles and boxes shows that the rules hold in the plane and in space.
        Held boxes[] = {Box(0, 0, 0, 1), Box(0.5f, 0, 0, 1)};
        boxes[0]->Flags = c.FlagsA;
        boxes[1]->Flags = c.FlagsB;
        EXPECT_EQ(FtShapeOverlap(circles[0].Get(), I, circles[1].Get(), I, 0.01f, c.Mask), c.Expected) << c.Name;
        EXPECT_EQ(FtShapeOverlap(boxes[0].Get(), I, boxes[1].Get(), I, 0.01f, c.Mask), c.Expected) << c.Name << " 3D";
    }
}

TEST(ShapeOverlap, RaisedOverlappingMarkJoinsTheGroup) {
    Held a = Circle(0, 0, 1, 0x00);
    Held b = Circle(0.5f, 0, 1, 0x80);
    const FMatrix4& I = FMatrix4::IDENTITY;
    EXPECT_EQ(FtShapeOverlap(a.Get(), I, b.Get(), I, 0.01f, 0x80), 0);
    // Only the low 8 bits are raised.
    a->RaiseShapeFlags(0x180);
    EXPECT_EQ(a->Flags, 0x80);
    // The raised mark puts the shape in a group for the mask but does not make IsOverlap true;
    // that takes SHAPE_OVERLAP, raised below.
    EXPECT_FALSE(a->IsOverlap());
    EXPECT_EQ(FtShapeOverlap(a.Get(), I, b.Get(), I, 0.01f, 0x80), 1);
    a->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
    EXPECT_TRUE(a->IsOverlap());
}

TEST(ShapeOverlap, SpaceShapePairs) {
    const FMatrix4& I = FMatrix4::IDENTITY;
    // The owner's matrix adds to the shape's position: the sphere at 1 moved by 2 lies 3 from the
    // other, beyond their reach of 2. The turned box comes to 3 - 1.41 = 1.59, inside the sphere's
    // 1.8, where the unturned one stops at 2. A mesh, or a plane shape paired with a volume, gives
    // 0 even at one place.
    PairCase cases[] = {
        {"spheres crossing", Sphere(0, 0, 0, 1), Sphere(1.5f, 0, 0, 1), I, I, 1},
        {"spheres apart", Sphere(0, 0, 0, 1), Sphere(2.5f, 0, 0, 1), I, I, 0},
        {"sphere placed by its owner", Sphere(1, 0, 0, 1), Sphere(0, 0, 0, 1), Moved(2, 0), I, 0},
        {"box and sphere crossing", Box(3, 0, 0, 1), Sphere(0, 0, 0, 2.5f), I, I, 1},
        {"box and sphere apart", Box(3, 0, 0, 1), Sphere(0, 0, 0, 1.8f), I, I, 0},
        {"turned box's edge reaching a sphere", Box(3, 0, 0, 1, kPi / 4), Sphere(0, 0, 0, 1.8f), I, I, 1},
        {"box placed by its owner", Box(0, 0, 0, 1), Sphere(0, 0, 0, 1.8f), Moved(3, 0), I, 0},
        {"capsule along y beside a sphere", Capsule(3, 0, 0, 2, 0.5f), Sphere(0, 0, 0, 2), I, I, 0},
        {"capsule turned along x reaching a sphere", Capsule(3, 0, 0, 2, 0.5f, kPi / 2), Sphere(0, 0, 0, 2), I, I, 1},
        {"boxes crossing", Box(0, 0, 0, 1), Box(1.5f, 0, 0, 1), I, I, 1},
        {"boxes apart", Box(0, 0, 0, 1), Box(2.5f, 0, 0, 1), I, I, 0},
        {"box and capsule crossing", Box(0, 0, 0, 1), Capsule(0, 2.2f, 0, 2, 0.5f), I, I, 1},
        {"box and turned capsule apart", Box(0, 0, 0, 1), Capsule(0, 2.2f, 0, 2, 0.5f, kPi / 2), I, I, 0},
        {"capsules crossing", Capsule(0, 0, 0, 2, 0.5f), Capsule(0.8f, 0, 0, 2, 0.5f), I, I, 1},
        {"capsules apart", Capsule(0, 0, 0, 2, 0.5f), Capsule(1.2f, 0, 0, 2, 0.5f), I, I, 0},
        {"mesh inside a box", Mesh(), Box(0, 0, 0, 5), I, I, 0},
        {"circle and sphere at one place", Circle(0, 0, 1), Sphere(0, 0, 0, 1), I, I, 0},
        {"rectangle and box at one place", Rectangle(0, 0, 1, 1), Box(0, 0, 0, 1), I, I, 0},
    };
    for (const PairCase& c : cases) ExpectPair(c);
}

TEST(ShapeOverlap, SphereIgnoresItsRotation) {
    FGeometry::SphereShape* sphere = new FGeometry::SphereShape();
    Held held(sphere);
    sphere->Position = FVector3(2, 0, 0);
    sphere->Radius = 1;
    sphere->Flags = FGeometry::SHAPE_OVERLAP;
    // The centres are 1.5 apart against a reach of 2. From (-2, 0, 0) the distance would be 5.5
    // and the second call would give 0.
    Held other = Sphere(3.5f, 0, 0, 1);
    const FMatrix4& I = FMatrix4::IDENTITY;
    EXPECT_EQ(FtShapeOverlap(sphere, I, other.Get(), I, 0.01f, kAll), 1);
    // Turned half way round z: placed by its rotation, it would sit at (-2, 0, 0).
    sphere->Rotation = AboutZ(kPi);
    EXPECT_EQ(FtShapeOverlap(sphere, I, other.Get(), I, 0.01f, kAll), 1);
}

TEST(ShapeOverlap, ToleranceShrinksTheReachOfVolumes) {
    Held a = Sphere(0, 0, 0, 1);
    // The spheres cross by only 0.01. Tolerance 0 still finds that, while 0.5 takes more from the
    // reach than the crossing is deep.
    Held b = Sphere(1.99f, 0, 0, 1);
    const FMatrix4& I = FMatrix4::IDENTITY;
    EXPECT_EQ(FtShapeOverlap(a.Get(), I, b.Get(), I, 0.0f, kAll), 1);
    EXPECT_EQ(FtShapeOverlap(a.Get(), I, b.Get(), I, 0.5f, kAll), 0);
}

TEST(ShapeOverlap, PolyCollideTouchingCountsAndSeparatingAxisRefuses) {
    // The points are given directly, without shapes or matrices. The first two triangles meet only
    // in (1, 0) and count as colliding; a gap of 0.01 along x is enough to refuse.
    _Polygon a = {3, {FVector2(0, 0), FVector2(1, 0), FVector2(0, -1)}};
    _Polygon touching = {3, {FVector2(1, 0), FVector2(2, 0), FVector2(1, -1)}};
    _Polygon apart = {3, {FVector2(1.01f, 0), FVector2(2, 0), FVector2(1.01f, -1)}};
    EXPECT_EQ(_FtPolyCollide(a, touching), 1);
    EXPECT_EQ(_FtPolyCollide(a, apart), 0);
    EXPECT_EQ(_FtPolyCollide(apart, a), 0);
}

}  // namespace shapeoverlaptest
