// The game's physics device on an engine started with the physics test
// classes, a level to spawn entities into and a captured log.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2world.h"
#include "engine/physics/physicspartquery.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/modules/physicsworld.h"

// Each test gets a freshly started engine, level and device. Shapes from Box, Circle or Polygon go
// into Make or Add, Step advances the device, and BodyOf, BodyCount, Errors and Journal show the
// outcome. TearDown takes things down in reverse, since the device and the level need a running
// engine.
class PhysicsDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0;
        const FClassFamily* families = FtGetPhysicsTestClassFamilies(&count);
        FtInit(nullptr, &memory, &log, nullptr, nullptr, families, count);
        // The journal is reached through a static accessor and outlives a test, so calls recorded
        // by an earlier one must be dropped.
        TestJournal::Get().Clear();
        level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
        device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
        device->Init();
        // Lines logged during start-up are forgotten, so Errors counts what the test itself
        // causes.
        log.lines.clear();
    }
    void TearDown() override {
        // The part query is installed statically, so it is taken out here and cannot reach into
        // the next test.
        FPhysicsPartQuery::StaticInstall(nullptr);
        device->Exit();
        device->Release();
        level->Release();
        FtExit();
    }

    // Sixty steps make one simulated second, so Step(30) advances half a second.
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr uint32_t kFixed = FEntity::DEFAULT_FLAGS | FEntity::FLAG_STATIC;

    // The arguments are half sizes: Box(1, 0.5f) is 2 wide and 1 high.
    static TestShape Box(float hw, float hh, uint8_t flags = 0) {
        TestShape s;
        s.halfSize = FVector2(hw, hh);
        s.flags = flags;
        return s;
    }
    static TestShape Circle(float r, uint8_t flags = 0) {
        TestShape s;
        s.type = FGeometry::TYPE_CIRCLE;
        s.radius = r;
        s.flags = flags;
        return s;
    }
    static TestShape Polygon(std::vector<FVector2> vertices) {
        TestShape s;
        s.type = FGeometry::TYPE_POLYGON;
        s.vertices = std::move(vertices);
        return s;
    }

    // An entity of the level with these shapes, not yet added to the device.
    FTestPhysicsEntity* Make(const char* name, float x, float y, std::vector<TestShape> shapes,
                             uint32_t flags = FEntity::DEFAULT_FLAGS, uint32_t physicsFlags = 0,
                             TestMaterial material = {}) {
        return FtSpawnTestPhysicsEntity(level, name, x, y, FtMakeTestPhysicsModel(shapes, material), flags,
                                        physicsFlags);
    }
    // The same, added; the test fails when the device refuses it.
    FTestPhysicsEntity* Add(const char* name, float x, float y, std::vector<TestShape> shapes,
                            uint32_t flags = FEntity::DEFAULT_FLAGS, uint32_t physicsFlags = 0,
                            TestMaterial material = {}) {
        FTestPhysicsEntity* e = Make(name, x, y, std::move(shapes), flags, physicsFlags, material);
        // The check does not end the test, so the entity is returned even when the device refuses
        // it.
        EXPECT_EQ(device->AddEntity(e), 1) << name;
        return e;
    }
    orvix2d::b2Body* BodyOf(FEntity* entity) {
        // The result is null for an entity the device has no record of, so callers can test for
        // absence.
        ZBWiiPhysicsDeviceBox2D::EntityRecord* record = device->FindEntity(entity);
        return record ? record->pBody : nullptr;
    }
    void Step(int steps) {
        for (int i = 0; i < steps; i++) device->Simulate(kStep);
    }
    // Bodies of the world besides its ground body.
    int BodyCount() { return device->GetWorld()->GetBodyCount() - 1; }
    int Errors(const wchar_t* part = L"") const { return log.CountUpTo(FTextDevice::FORMAT_ERROR, part); }
    static std::vector<std::string>& Journal() { return TestJournal::Get().calls; }

    // FtInit receives the addresses of these two. As members they live until after TearDown has
    // called FtExit.
    HostMemManager memory;
    LogCapture log;
    FLevel* level = nullptr;
    ZBWiiPhysicsDeviceBox2D* device = nullptr;
};
