/*
 * Starts a game with a level and a physics device named in a config string, spawns laser parts in
 * it, and hangs emitter, mirror, lens, target and electricity shapes on their system values. The
 * builders find or make the value by name, and Give then hands the new shape over as a source or a
 * receiver. Models made here are kept in m_Models until the world is torn down, while the parts
 * live in the level. LaserEffect needs a finished world, because it adds its file to that world's
 * harness before loading it.
 */
#include "support/game/laserdouble.h"

#include <cmath>
#include <string>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/text.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "support/memoryfiles.h"
#include "support/modules/effectbuilder.h"
#include "support/modules/physicsworld.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

FIMPLEMENT_CLASS(ZBWiiTestLaserPart, ZBWiiPart)

namespace laserdouble {
constexpr float kPi = 3.14159265358979323846f;

FQuaternion TurnZ(float degrees) {
    // A quaternion holds the sine and cosine of half the angle, hence 360 and not 180. For 90
    // degrees half is about 0.785, which gives (0, 0, 0.707, 0.707).
    const float half = kPi * degrees / 360.0f;
    return FQuaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// A shape given to the value (which keeps the only reference).
template <typename S>
S* Give(ZBWiiSystemValue* value, S* shape, uint32_t flags, bool source) {
    shape->SetShapeFlags(flags);
    if (source) {
        value->AddSourceShape(shape);
    } else {
        value->AddReceiverShape(shape);
    }
    shape->Release();
    // The caller gets a borrowed pointer, good for as long as the value keeps the shape.
    return shape;
}
}  // namespace laserdouble

LaserWorld::LaserWorld(const char* deviceClass, FClass* (*registerDevice)(), void (*unregisterDevice)())
    : m_UnregisterDevice(unregisterDevice) {
    harness = new GameHarness(std::string("[Game]\nPhysicsDevice = ") + deviceClass + "\n");
    if (registerDevice) registerDevice();
    game = harness->MakeGame();
    harness->Init(game);
    ZBWiiTestLaserPart::StaticGetClass();
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
    // Null when the game runs a device of another type. Spawn, SpawnArm and the destructor test
    // for that and then leave out the work with bodies.
    device = dynamic_cast<ZBWiiPhysicsDeviceBox2D*>(game->GetPhysicsDevice());
}

LaserWorld::~LaserWorld() {
    // The device holds the parts it simulates, and an arm's instance holds
    // its set-up joints, which hold the arm: both let go first.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity) continue;
        if (device) device->RemoveEntity(entity);
        if (auto* instance = dynamic_cast<FSkeletalModelInstance*>(entity->GetModelInstance())) {
            instance->ClearJointSlots();
        }
    }
    // The game lets go of the level before it is emptied, so it does not keep a current level
    // whose entities are gone.
    game->SetLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
    }
    // The models go after the level has been emptied, since the parts use them until then.
    for (FModel* model : m_Models) model->Release();
    game->Exit();
    // Classes are unregistered once the game has ended, as the level's parts and the game's device
    // may be objects of them.
    ZBWiiTestLaserPart::StaticUnregisterClass();
    if (m_UnregisterDevice) m_UnregisterDevice();
    delete harness;
}

ZBWiiTestLaserPart* LaserWorld::Spawn(const char* name, float x, float y, FModel* model, float degrees) {
    FEntity* entity = level->SpawnEntity(ZBWiiTestLaserPart::StaticGetClass(), FName(name), nullptr,
                                         FVector3(x, y, 0.0f), laserdouble::TurnZ(degrees), -1);
    ZBWiiTestLaserPart* part = static_cast<ZBWiiTestLaserPart*>(entity);
    if (!part) return nullptr;
    part->SetModel(model);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_STATIC);
    part->UpdateTransform();
    // Without a model nothing is added to the device; SpawnArm relies on this to put off adding
    // its part.
    if (model && device) device->AddEntity(part);
    return part;
}

FModel* LaserWorld::Crate() {
    TestObjectMaker maker;
    // Each call builds a new crate, and the world holds its creation reference until the
    // destructor.
    m_Models.push_back(BuildCrate(maker));
    return m_Models.back();
}

ZBWiiTestLaserPart* LaserWorld::SpawnArm(const char* name, float x, float y) {
    TestObjectMaker maker;
    FSkeletalModel* arm = BuildArm(maker);
    m_Models.push_back(arm);
    // Spawned without a model so that the device does not see the part yet. It is added at the
    // end, once both the arm and its instance are in place.
    ZBWiiTestLaserPart* part = Spawn(name, x, y, nullptr);
    part->SetModel(arm);
    auto* instance = new (nullptr, FName::NONE, FName::NONE, 0) FSkeletalModelInstance();
    instance->Init(arm);
    part->SetModelInstance(instance);
    // The part has the instance by now, so the creation reference is dropped.
    instance->Release();
    if (device) device->AddEntity(part);
    return part;
}

FModel* LaserWorld::Plate(float hx, float hy, float apart) {
    std::vector<TestShape> shapes(1);
    shapes[0].halfSize = FVector2(hx, hy);
    if (apart != 0.0f) {
        // The second box copies the size of the first and differs in position. Plate(2, 0.1, 3)
        // gives two boxes of half size (2, 0.1), the second centred at (0, 3); a negative distance
        // puts it below.
        TestShape second = shapes[0];
        second.position = FVector2(0.0f, apart);
        shapes.push_back(second);
    }
    m_Models.push_back(FtMakeTestPhysicsModel(shapes));
    return m_Models.back();
}

ZBWiiLaserValue* LaserWorld::Laser(ZBWiiPart* part) {
    const FName name("LaserSystem");
    // The cast is unchecked, so a value stored under this name has to be a ZBWiiLaserValue.
    if (ZBWiiSystemValue* found = part->GetSystemValue(name)) return static_cast<ZBWiiLaserValue*>(found);
    ZBWiiLaserValue* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiLaserValue();
    part->AddSystemValue(name, value);
    value->Release();
    return value;
}

ZBWiiLaserValue::Emitter* LaserWorld::AddEmitter(ZBWiiPart* part, float x, float y, float degrees) {
    FMatrix4 turn;
    // Here the full angle is wanted, unlike in TurnZ: 90 degrees becomes about 1.571 radians. The
    // position is written afterwards into the fourth column, so (1, 2) ends up in m[0][3] and
    // m[1][3] and the rotation stays as it was.
    FtMatrixRotationZ(&turn, laserdouble::kPi * degrees / 180.0f);
    turn.m[0][3] = x;
    turn.m[1][3] = y;
    ZBWiiLaserValue::Emitter* emitter = new ZBWiiLaserValue::Emitter();
    emitter->SetTransform(turn);
    return laserdouble::Give(Laser(part), emitter, ZBWiiSystemValue::SHAPE_ACTIVE, true);
}

ZBWiiLaserValue::Mirror* LaserWorld::AddMirror(ZBWiiPart* part, int32_t bone, int32_t shape, uint32_t flags) {
    ZBWiiLaserValue::Mirror* mirror = new ZBWiiLaserValue::Mirror();
    // Bone and shape choose which body the mirror stands for: the second box of a Plate is shape
    // 1, and an arm has bones 0 to 2.
    mirror->SetBoneID(bone);
    mirror->SetShapeID(shape);
    return laserdouble::Give(Laser(part), mirror, flags, false);
}

ZBWiiLaserValue::Lens* LaserWorld::AddLens(ZBWiiPart* part, int32_t bone, int32_t shape, uint32_t flags) {
    ZBWiiLaserValue::Lens* lens = new ZBWiiLaserValue::Lens();
    lens->SetBoneID(bone);
    lens->SetShapeID(shape);
    return laserdouble::Give(Laser(part), lens, flags, false);
}

ZBWiiLaserValue::Hit* LaserWorld::AddTarget(ZBWiiPart* part, uint32_t flags) {
    return laserdouble::Give(Laser(part), new ZBWiiLaserValue::Hit(), flags, false);
}

ZBWiiElectricityValue::Data* LaserWorld::Power(ZBWiiPart* part, float level) {
    const FName name("ElectricitySystem");
    ZBWiiSystemValue* value = part->GetSystemValue(name);
    if (!value) {
        value = new (part, FName::NONE, FName::NONE, 0) ZBWiiElectricityValue();
        part->AddSystemValue(name, value);
        value->Release();
    }
    // A new input is added on each call, even when the value already exists. Calling with 1 and
    // then 0.5 leaves two receiver shapes, each with its own record.
    ZBWiiSystemValue::PointShape* input = new ZBWiiSystemValue::PointShape();
    ZBWiiElectricityValue::Data* data = new ZBWiiElectricityValue::Data();
    data->Level = level;
    input->SetShapeData(data);
    data->Release();
    laserdouble::Give(value, input, ZBWiiSystemValue::SHAPE_ACTIVE, false);
    // The record is held by the input shape, so a test can change Level through this pointer later
    // without owning it.
    return data;
}

LaserEffect::LaserEffect(LaserWorld& world, bool beams, bool glows, bool sparkles, bool particles) {
    std::vector<uint8_t> bytes;
    if (!particles) {
        StorageBuilder file("Laser");
        // In this branch the beams, glows and sparkles flags have no effect.
        file.Add<FText>("LaserPSys");
        bytes = file.Build();
    } else {
        StorageBuilder file("Laser");
        EffectBuilder effect("LaserPSys", "Laser");
        // This local hides the member of the same name inside the block; the member is set by the
        // load at the end.
        FStorage* storage = file.GetStorage();
        storage->AddObject(effect.System());
        const struct {
            bool wanted;
            const char* name;
        } clusters[] = {
            {beams, "LaserBeamCluster"},
            {glows, "LaserGlowCluster"},
            {sparkles, "LaserSparkleCluster"},
        };
        for (const auto& c : clusters) {
            // With all three flags false the system is still written, just without clusters.
            if (c.wanted) storage->AddObject(effect.Cluster(c.name, 64));
        }
        bytes = file.Build();
    }
    // The file has to be in place before the load, which reads it by the same path.
    world.harness->files->Add(L"Parts/laser.ovs", bytes);
    storage = FStorage::StaticLoadStorage(L"Parts/laser.ovs", 0, 0);
}
