/*
 * Runs a game on the Box2D device or on a ray device that answers with scripted hits, and attaches
 * light sources and sensors to its test parts. AddLamp and AddTorch make a shape and pass it to
 * Light, which sets its transform, flags and intensity record before the part's light value takes
 * it; AddSensor does the like for a receiver. The scripted hits and logged rays are static, so
 * making or destroying a LightWorld wipes them for any other world still alive. The LightSource
 * and LightSensor handles hold plain pointers and keep nothing alive.
 */
#include "support/game/lightdouble.h"

#include <string>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicone.h"
#include "support/game/gameharness.h"
#include "support/modules/testmodels.h"

FIMPLEMENT_CLASS(FScriptedRayDevice, FTestPhysicsDevice)

namespace lightdouble {
using V = ZBWiiSystemValue;

// The z of the position is dropped: (3, 4, 5) gives a translation by (3, 4, 0).
FMatrix4 At(const FVector3& position) {
    FMatrix4 m;
    FtMatrixTranslation(&m, position.x, position.y, 0.0f);
    return m;
}
}  // namespace lightdouble

std::vector<FPhysicsDevice::Hit>& FScriptedRayDevice::ScriptedHits() {
    static std::vector<Hit> hits;
    return hits;
}

std::vector<FRay>& FScriptedRayDevice::Rays() {
    static std::vector<FRay> rays;
    return rays;
}

int FScriptedRayDevice::Raycast(const FRay& ray, FTArray<Hit>& hits) {
    // The ray is logged before the answer is made, so rays without hits are kept as well.
    Rays().push_back(ray);
    for (const Hit& hit : ScriptedHits()) hits.PushBack(hit);
    // The count covers the whole list and not just this ray's hits: one entry already there plus
    // two scripted ones returns 3.
    return hits.GetCount();
}

LightWorld::LightWorld(bool scripted) {
    // Scripts are reset before the harness exists, so leftovers from an earlier test cannot affect
    // the start of the game; script new hits after making the world.
    ZBWiiTestPart::ResetScripts();
    FScriptedRayDevice::ScriptedHits().clear();
    FScriptedRayDevice::Rays().clear();
    harness = new GameHarness(std::string("[Game]\nPhysicsDevice = ") +
                              (scripted ? "FScriptedRayDevice" : "ZBWiiPhysicsDeviceBox2D") + "\n");
    // Registered before Init, which has to find the device class by its name. This is done for the
    // Box2D choice too, so the destructor can unregister it without asking which device ran.
    FScriptedRayDevice::StaticGetClass();
    game = harness->MakeGame();
    harness->Init(game);
    ZBWiiTestPart::StaticGetClass();
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
    TestObjectMaker maker;
    // One crate model serves all parts spawned by this world.
    m_pCrate = BuildCrate(maker);
}

LightWorld::~LightWorld() {
    // The device holds the entities it simulates.
    if (FPhysicsDevice* device = Device()) device->Reset();
    game->SetLevel(nullptr);
    game->SetHelpLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
    }
    // The parts use the crate until the level is emptied, so the world's reference goes after
    // that.
    if (m_pCrate) m_pCrate->Release();
    game->Exit();
    ZBWiiTestPart::StaticUnregisterClass();
    FScriptedRayDevice::StaticUnregisterClass();
    delete harness;
    ZBWiiTestPart::ResetScripts();
    FScriptedRayDevice::ScriptedHits().clear();
    FScriptedRayDevice::Rays().clear();
}

FPhysicsDevice* LightWorld::Device() const { return game ? game->GetPhysicsDevice() : nullptr; }

ZBWiiTestPart* LightWorld::Spawn(const char* name, const FVector2& position, FEntity* owner, bool body) {
    FEntity* entity = level->SpawnEntity(ZBWiiTestPart::StaticGetClass(), FName(name), owner,
                                         FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
    if (!part) return nullptr;
    part->SetModel(m_pCrate);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    part->UpdateTransform();
    if (body && Device()) Device()->AddEntity(part);
    return part;
}

void LightSource::Switch(bool on) {
    // Just the REACHED bit changes; the ACTIVE bit set by Light stays as it is in both states.
    if (on) {
        shape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    } else {
        shape->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
}

void LightSource::SetIntensity(float intensity) {
    // The cast holds because Light puts a SourceData on the shapes it makes; a default-made
    // LightSource has no shape to change.
    static_cast<ZBWiiLightValue::SourceData*>(shape->GetShapeData())->Intensity = intensity;
}

ZBWiiLightValue::ReceiverData* LightSensor::Record() const {
    return static_cast<ZBWiiLightValue::ReceiverData*>(shape->GetShapeData());
}

float LightSensor::Read() {
    ZBWiiLightValue::ReceiverData* record = Record();
    float sum = 0.0f;
    for (int i = 0; i < record->Intensities.GetCount(); i++) sum += record->Intensities[i];
    // Both lists are emptied together so that their entries keep matching. Arrivals of 0.5 and
    // 0.25 read as 0.75, and a second Read with no new light in between gives 0.
    record->Intensities.Empty(-1);
    record->Directions.Empty(-1);
    return sum;
}

ZBWiiLightValue* LightValueOf(ZBWiiPart* part) {
    const FName name("LightSystem");
    // A lamp and a sensor on the same part share this one value, as both builders look it up by
    // the same name.
    if (ZBWiiSystemValue* value = part->GetSystemValue(name)) return static_cast<ZBWiiLightValue*>(value);
    ZBWiiLightValue* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiLightValue();
    part->AddSystemValue(name, value);
    value->Release();
    return value;
}

namespace lightdouble {
LightSource Light(ZBWiiPart* part, V::Shape* shape, float intensity) {
    LightSource made;
    // The cast is unchecked: the part handed in has to be a ZBWiiTestPart for this pointer to be
    // usable.
    made.part = static_cast<ZBWiiTestPart*>(part);
    made.value = LightValueOf(part);
    made.shape = shape;
    // The part's position is read once, at this call, so the part should be in place before its
    // light is added.
    shape->SetTransform(At(part->GetPosition()));
    shape->SetShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    ZBWiiLightValue::SourceData* data = new ZBWiiLightValue::SourceData();
    data->Intensity = intensity;
    shape->SetShapeData(data);
    // Ownership passes down in two steps, the record to the shape and then the shape to the value.
    // Each creation reference is dropped once the new holder has the object.
    data->Release();
    made.value->AddSourceShape(shape);
    shape->Release();
    return made;
}
}  // namespace lightdouble

LightSource AddLamp(ZBWiiPart* part, float radius, float intensity) {
    ZBWiiSystemValue::CircleShape* shape = new ZBWiiSystemValue::CircleShape();
    shape->SetRadius(radius);
    return lightdouble::Light(part, shape, intensity);
}

LightSource AddTorch(ZBWiiPart* part, const FVector2& direction, float intensity) {
    ZBWiiSystemValue::ConeShape* shape = new ZBWiiSystemValue::ConeShape();
    ZBWii2DCone cone;
    cone.SetDirection(direction);
    cone.SetRadius(4.0f);
    cone.SetNearRadius(0.0f);
    // This is pi/4 radians, 45 degrees to either side of the direction and so 90 degrees in all.
    cone.SetApertureAngle(0.78539816f);
    shape->SetCone(cone);
    return lightdouble::Light(part, shape, intensity);
}

LightSensor AddSensor(ZBWiiPart* part) {
    LightSensor made;
    made.part = static_cast<ZBWiiTestPart*>(part);
    made.value = LightValueOf(part);
    ZBWiiSystemValue::PointShape* shape = new ZBWiiSystemValue::PointShape();
    shape->SetTransform(lightdouble::At(part->GetPosition()));
    // A sensor starts with the ACTIVE bit alone, whereas Light also raises REACHED on its sources
    // to make them shine.
    shape->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    ZBWiiLightValue::ReceiverData* data = new ZBWiiLightValue::ReceiverData();
    shape->SetShapeData(data);
    data->Release();
    made.value->AddReceiverShape(shape);
    shape->Release();
    made.shape = shape;
    return made;
}
