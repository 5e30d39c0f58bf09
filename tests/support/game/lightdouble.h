// Light part doubles for the light suites, on the real physics device: a
// part world whose game runs the Box2D device (or a device whose ray hits
// the test scripts), test parts on the crate model
// (a unit box) given bodies in that device, and the light-giving and sensing
// parts built on them:
// - a lamp: a lit circle source shape at the part's centre with its
//   intensity; a torch: a lit cone source shape (radius 4, near radius 0,
//   half-angle 45 degrees) from the part's centre along a direction; either
//   switched on and off with bit 1 of its shape as the parts do;
// - a sensor: a point receiver shape with its record at the part's centre;
//   Read() sums the intensities that arrived and empties both lists, as the
//   light-sensor socket does.
#pragma once

#include <vector>

#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "game/systems/zbwiilightvalue.h"
#include "support/game/partdouble.h"
#include "support/modules/testdevices.h"

class FEntity;
class FLevel;
class FModel;
class FPhysicsDevice;
class GameHarness;
class ZBWiiGame;

// A physics device that answers every ray with the hits a test scripted
// (appended to the list), and keeps the rays it was asked for.
class FScriptedRayDevice : public FTestPhysicsDevice {
    FDECLARE_CLASS(FScriptedRayDevice, FTestPhysicsDevice)

public:
    FScriptedRayDevice() {}
    int Raycast(const FRay& ray, FTArray<Hit>& hits) override;

    static std::vector<Hit>& ScriptedHits();
    static std::vector<FRay>& Rays();
};

class LightWorld {
public:
    // On the Box2D device, or with scripted on the scripted ray device.
    explicit LightWorld(bool scripted = false);
    ~LightWorld();

    // A visible test part on the crate model at the position, spawned by the
    // owner when one is given, with its body in the device unless told not.
    ZBWiiTestPart* Spawn(const char* name, const FVector2& position, FEntity* owner = nullptr, bool body = true);
    FPhysicsDevice* Device() const;

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;

private:
    FModel* m_pCrate = nullptr;
};

struct LightSource {
    // Bit 1 of the shape raised (shining) or cleared.
    void Switch(bool on);
    void SetIntensity(float intensity);

    ZBWiiTestPart* part = nullptr;
    ZBWiiLightValue* value = nullptr;    // held by the part
    ZBWiiSystemValue::Shape* shape = nullptr;  // held by the value
};

struct LightSensor {
    // The sum of the intensities that arrived; both lists are emptied.
    float Read();
    ZBWiiLightValue::ReceiverData* Record() const;

    ZBWiiTestPart* part = nullptr;
    ZBWiiLightValue* value = nullptr;
    ZBWiiSystemValue::Shape* shape = nullptr;
};

// The part's light value (made on first use; the part keeps it).
ZBWiiLightValue* LightValueOf(ZBWiiPart* part);
// A lamp or a torch added to the part, shining.
LightSource AddLamp(ZBWiiPart* part, float radius, float intensity);
LightSource AddTorch(ZBWiiPart* part, const FVector2& direction, float intensity);
// A sensor added to the part.
LightSensor AddSensor(ZBWiiPart* part);
