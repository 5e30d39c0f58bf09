// The physics device's cost over the solver adapter it drives: a level of 100
// entities (floor and walls, 40 boxes, 30 circles, 18 polygons, a chain of 6
// links on revolute joints, a welded pair and a sensor) stepped through the
// device (Simulate and FetchResults, as a level does) and the same bodies,
// shapes and joints stepped directly in an adapter world. The device should
// cost at most 1.15 times the adapter alone.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/app/simplemodel.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "benchengine.h"
#include "benchmodels.h"

namespace {

// At 1/60 s a step, 300 steps make 5 simulated seconds for each run.
constexpr int kSteps = 300;
constexpr int kRounds = 15;
constexpr float kDt = 1.0f / 60.0f;

// One body of the level: a box (radius 0) or circle, or a regular polygon.
struct Spec {
    // The position is the body's centre. The shape is chosen by testing corners first, then
    // radius, and a box is what remains, so a polygon can use radius for the distance from its
    // centre to its corners.
    float x, y;
    float hw, hh;     // box half extents
    float radius;     // circle radius
    int corners;      // polygon corners (0: none)
    // On the device side this becomes the entity's static flag, in the adapter a density of 0.
    bool fixed;
    bool sensor;
    float density, friction, restitution;
};

// The order of the entries matters: both runs find the jointed bodies by index. 3 walls, 40 boxes,
// 30 circles and 18 polygons fill 0 to 90, so the chain is 91 to 96, the welded pair 97 and 98,
// and the sensor 99. An entry added before the chain shifts all of these.
std::vector<Spec> LevelSpecs() {
    std::vector<Spec> specs;
    specs.push_back({0, -10, 22, 0.5f, 0, 0, true, false, 1, 0.5f, 0});
    specs.push_back({-22, 0, 0.5f, 10, 0, 0, true, false, 1, 0.5f, 0});
    specs.push_back({22, 0, 0.5f, 10, 0, 0, true, false, 1, 0.5f, 0});
    for (int i = 0; i < 40; i++) {
        // Four rows of ten. For i = 27 the column is 7 and the row 2, which gives x = -3.3, y =
        // -4.8, a half height of 0.4 and a density of 1.3.
        specs.push_back({-18.0f + float(i % 10) * 2.1f, -8.0f + float(i / 10) * 1.6f, 0.5f,
                         0.4f + 0.05f * float(i % 3), 0, 0, false, false, 1.0f + 0.1f * float(i % 4), 0.4f, 0.1f});
    }
    for (int i = 0; i < 30; i++) {
        specs.push_back({-17.5f + float(i % 10) * 2.05f, -1.0f + float(i / 10) * 1.7f, 0, 0,
                         0.35f + 0.05f * float(i % 3), 0, false, false, 0.8f, 0.3f, 0.4f});
    }
    for (int i = 0; i < 18; i++) {
        // Corner counts run from 3 to 8 and repeat every six bodies. Eight is also the size of the
        // corner buffer in ModelOf, so a larger count needs a larger buffer there.
        specs.push_back({-16.0f + float(i % 9) * 3.5f, 5.0f + float(i / 9) * 2.0f, 0, 0, 0.6f, 3 + i % 6, false,
                         false, 1, 0.5f, 0});
    }
    // Each link is 1 high and sits 1 below the one before, so neighbours meet edge to edge: the
    // first spans y = 13 to 14, the second 12 to 13.
    for (int i = 0; i < 6; i++) specs.push_back({10, 13.5f - float(i), 0.15f, 0.5f, 0, 0, false, false, 1, 0.5f, 0});
    specs.push_back({-5, 12, 0.5f, 0.5f, 0, 0, false, false, 1, 0.5f, 0});
    specs.push_back({-4, 12, 0.5f, 0.5f, 0, 0, false, false, 1, 0.5f, 0});
    // Some boxes overlap the sensor from the start, such as i = 9 at (0.9, -8).
    specs.push_back({0, -7, 3, 1, 0, 0, true, true, 1, 0.5f, 0});
    return specs;
}

// The polygon's corners, counter-clockwise, as the device hands them over.
void Corners(const Spec& s, FVector2* out) {
    // The first corner lies on the positive x axis. Four corners with radius 0.6 give (0.6, 0),
    // (0, 0.6), (-0.6, 0) and (0, -0.6), up to rounding. The caller's array must have room for
    // s.corners entries.
    for (int i = 0; i < s.corners; i++) {
        float a = 6.2831853f * float(i) / float(s.corners);
        out[i] = FVector2(s.radius * std::cos(a), s.radius * std::sin(a));
    }
}

// This is elapsed time, not processor time, so other load on the machine shows up in it.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ---- through the device -----------------------------------------------------

FSimpleModel* ModelOf(const Spec& s) {
    FGeometry::Shape* shape;
    if (s.corners > 0) {
        auto* polygon = new FGeometry::PolygonShape();
        polygon->VertexCount = s.corners;
        FVector2 ccw[8];
        // The corners come counter-clockwise and are copied back to front: for a triangle,
        // Vertices[0] takes ccw[2] and Vertices[2] takes ccw[0].
        Corners(s, ccw);
        // Geometries keep polygons clockwise.
        for (int i = 0; i < s.corners; i++) polygon->Vertices[i] = ccw[s.corners - 1 - i];
        shape = polygon;
    } else if (s.radius > 0.0f) {
        auto* circle = new FGeometry::CircleShape();
        circle->Radius = s.radius;
        shape = circle;
    } else {
        auto* box = new FGeometry::RectangleShape();
        box->HalfSize = FVector2(s.hw, s.hh);
        shape = box;
    }
    if (s.sensor) shape->Flags = FGeometry::SHAPE_SENSOR;
    FSimpleModel* model = BenchModel({shape});
    FMaterial* material = model->GetMaterial();
    material->Density = s.density;
    material->DynamicFriction = s.friction;
    material->Restitution = s.restitution;
    return model;
}

double RunDevice(const std::vector<Spec>& specs) {
    FLevel* level = new (nullptr, FName("Bench"), FName("BenchLevel"), 0) FLevel();
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    std::vector<FEntity*> entities;
    for (const Spec& s : specs) {
        FEntity* e = level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, FVector3(s.x, s.y, 0),
                                        FQuaternion(0, 0, 0, 1), -1);
        // Flags and model are set before AddEntity, so the device gets an entity that already has
        // its final state.
        if (s.fixed) e->RaiseEntityFlags(FEntity::FLAG_STATIC);
        if (s.sensor) e->RaiseEntityPhysicsFlags(FEntity::PHYSICS_TRIGGER);
        FSimpleModel* model = ModelOf(s);
        e->SetModel(model);
        model->Release();
        device->AddEntity(e);
        entities.push_back(e);
    }
    std::vector<FJoint*> joints;
    // The first link has no partner entity. The adapter run joins its first link to the ground
    // body instead.
    FEntity* previous = nullptr;
    for (int i = 0; i < 6; i++) {
        FEntity* link = entities[91 + i];
        // The anchor is the middle of the link's top edge: y = 14 for the first link, 13 for the
        // second, which is also the first one's bottom edge.
        FVector2 anchor(10.0f, link->GetPosition().y + 0.5f);
        auto* joint = new (nullptr, FName::NONE, FName::NONE, 0) FRevoluteJoint2D();
        joint->Init(link, previous, -1, -1, anchor, anchor, 1);
        device->AddJoint(joint);
        joints.push_back(joint);
        previous = link;
    }
    auto* weld = new (nullptr, FName::NONE, FName::NONE, 0) FFixedJoint2D();
    // The boxes stand at x = -5 and -4 with half widths of 0.5, so -4.5 is the edge they share.
    weld->Init(entities[97], entities[98], -1, -1, FVector2(-4.5f, 12), FVector2(-4.5f, 12), 1);
    device->AddJoint(weld);
    joints.push_back(weld);
    device->Start();
    // The clock starts once everything is built and is read before the teardown, so only the
    // stepping counts.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; i++) {
        device->Simulate(kDt);
        device->CheckSimulation(1);
        device->FetchResults();
    }
    double seconds = Seconds(start);
    device->Stop();
    device->Exit();
    device->Release();
    for (FJoint* joint : joints) joint->Release();
    level->Release();
    return seconds;
}

// ---- directly in the adapter ------------------------------------------------

double RunAdapter(const std::vector<Spec>& specs) {
    // The bounds must hold the whole level. The walls reach x = 22.5 and the floor's underside is
    // at y = -10.5, which leaves 1.5 units on those sides.
    orvix2d::b2AABB box;
    box.lowerBound = FVector2(-24, -12);
    box.upperBound = FVector2(24, 24);
    orvix2d::b2World world(box, FVector2(0, -39.24f), true);
    std::vector<orvix2d::b2Body*> bodies;
    for (const Spec& s : specs) {
        orvix2d::b2BodyDef def;
        def.position = FVector2(s.x, s.y);
        orvix2d::b2Body* body = world.CreateBody(&def);
        orvix2d::b2CircleDef circle;
        orvix2d::b2PolygonDef polygon;
        // Both definitions live until the end of the loop body, so the pointer can switch to the
        // circle and still be valid in CreateShape.
        orvix2d::b2ShapeDef* shape = &polygon;
        if (s.corners > 0) {
            polygon.vertexCount = s.corners;
            Corners(s, polygon.vertices);
        } else if (s.radius > 0.0f) {
            circle.radius = s.radius;
            shape = &circle;
        } else {
            polygon.SetAsBox(s.hw, s.hh);
        }
        // With density 0 the mass worked out below is zero, and a body without mass stays fixed.
        // That call has to follow CreateShape, since it reads the shapes.
        shape->density = s.fixed ? 0.0f : s.density;
        shape->friction = s.friction;
        shape->restitution = s.restitution;
        shape->isSensor = s.sensor;
        // Categories 1 and 3 both share bits with the mask, so these bits keep no pair apart.
        shape->filter.categoryBits = s.fixed ? 3 : 1;
        shape->filter.maskBits = 0x7FFF;
        body->CreateShape(shape);
        body->SetMassFromShapes(0);
        bodies.push_back(body);
    }
    orvix2d::b2Body* previous = world.GetGroundBody();
    for (int i = 0; i < 6; i++) {
        orvix2d::b2Body* link = bodies[91 + i];
        FVector2 anchor(10.0f, link->GetPosition().y + 0.5f);
        orvix2d::b2RevoluteJointDef def;
        def.Initialize(link, previous, anchor, anchor);
        world.CreateJoint(&def);
        previous = link;
    }
    orvix2d::b2FixedJointDef weld;
    weld.Initialize(bodies[97], bodies[98], FVector2(-4.5f, 12), FVector2(-4.5f, 12));
    world.CreateJoint(&weld);
    auto start = std::chrono::steady_clock::now();
    // 40 velocity and 5 position iterations, as in physics_step.cpp. Changing them on this side
    // alone would make the ratio meaningless.
    for (int i = 0; i < kSteps; i++) world.Step(kDt, 40, 5);
    return Seconds(start);
}

}  // namespace

int main() {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    _FtRegisterPhysicsDeviceBox2D();
    {
        std::vector<Spec> specs = LevelSpecs();
        // Start values far above a real run, so the first round replaces them.
        double device = 1e9, adapter = 1e9;
        for (int round = 0; round < kRounds; round++) {
            // Both sides run in every round and each keeps its fastest time, which leaves out
            // rounds slowed by other load.
            adapter = std::fmin(adapter, RunAdapter(specs));
            device = std::fmin(device, RunDevice(specs));
        }
        // The times are for all 300 steps together, not for one. The goal is only printed: the
        // exit code is 0 whatever the ratio.
        std::printf("%d bodies, %d steps: adapter %.3f ms, device %.3f ms, device/adapter %.3f (goal at most 1.15)\n",
                    int(specs.size()), kSteps, adapter * 1e3, device * 1e3, device / adapter);
    }
    _FtUnregisterPhysicsDeviceBox2D();
    FtExit();
    return 0;
}
