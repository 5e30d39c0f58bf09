// Doubles for the laser suites: a part world whose game casts rays through
// the game's own physics device (Box2D), laser parts with bodies from the
// engine's test models or from plates built in code, builders that give a
// part its emitting, mirror, lens and target shapes and its electricity
// input, and the effect "LaserPSys" of the storage "Laser" built with the
// effect builder and served from the harness's disc.
//
// ZBWiiTestLaserPart (class "ZBWiiTestLaserPart", registered by the world)
// is a part with nothing of its own: what it does in the laser system comes
// from the values the test gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vector2.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "support/game/gameharness.h"

class FClass;
class FLevel;
class FModel;
class FStorage;
class ZBWiiPhysicsDeviceBox2D;

class ZBWiiTestLaserPart : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiTestLaserPart, ZBWiiPart)

public:
    ZBWiiTestLaserPart() {}
    static void StaticInitClass() {}
};

class LaserWorld {
public:
    // The harness with the game's physics device, a game and a current
    // level in its editing state. Another device class can be named; its
    // class is registered through the function before the game starts and
    // unregistered through the other once the game has ended.
    explicit LaserWorld(const char* deviceClass = "ZBWiiPhysicsDeviceBox2D", FClass* (*registerDevice)() = nullptr,
                        void (*unregisterDevice)() = nullptr);
    ~LaserWorld();

    // A visible, static laser part at (x, y) turned by the angle (degrees)
    // with the model (none: no body), given its bodies on the device.
    ZBWiiTestLaserPart* Spawn(const char* name, float x, float y, FModel* model, float degrees = 0.0f);
    // The crate of the test models: a box of half size 0.5 (shape 0).
    FModel* Crate();
    // The arm of the test models with its own instance is made per part:
    // three bodies (bones 0 to 2) one unit apart upwards from (x, y).
    ZBWiiTestLaserPart* SpawnArm(const char* name, float x, float y);
    // A plate of half size (hx, hy) as shape 0 and, when apart is not 0, a
    // second one as shape 1 that far along y (kept by the world).
    FModel* Plate(float hx, float hy, float apart = 0.0f);

    // The part's laser value, made on first use.
    static ZBWiiLaserValue* Laser(ZBWiiPart* part);
    // An emitter at (x, y) firing along the angle (degrees), active.
    static ZBWiiLaserValue::Emitter* AddEmitter(ZBWiiPart* part, float x, float y, float degrees);
    // A mirror or lens for the body and shape, switched on (bits 0 and 1)
    // unless flags say otherwise; a target, active.
    static ZBWiiLaserValue::Mirror* AddMirror(ZBWiiPart* part, int32_t bone, int32_t shape,
                                              uint32_t flags = ZBWiiSystemValue::SHAPE_ACTIVE |
                                                               ZBWiiSystemValue::SHAPE_REACHED);
    static ZBWiiLaserValue::Lens* AddLens(ZBWiiPart* part, int32_t bone, int32_t shape,
                                          uint32_t flags = ZBWiiSystemValue::SHAPE_ACTIVE |
                                                           ZBWiiSystemValue::SHAPE_REACHED);
    static ZBWiiLaserValue::Hit* AddTarget(ZBWiiPart* part, uint32_t flags = ZBWiiSystemValue::SHAPE_ACTIVE);
    // An electricity value with an input shape whose record holds the level.
    static ZBWiiElectricityValue::Data* Power(ZBWiiPart* part, float level);

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    // The game's device when it is the game's own.
    ZBWiiPhysicsDeviceBox2D* device = nullptr;

private:
    void (*m_UnregisterDevice)() = nullptr;
    std::vector<FModel*> m_Models;
};

// The effect "LaserPSys" with the clusters asked for, written as the storage
// "Laser" onto the world's disc and loaded: a laser system made afterwards
// finds it. Without particles, "LaserPSys" is a text instead.
struct LaserEffect {
    LaserEffect(LaserWorld& world, bool beams = true, bool glows = true, bool sparkles = true,
                bool particles = true);
    FStorage* storage = nullptr;
};
