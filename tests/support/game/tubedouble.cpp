/*
 * Provides a tube part on a small code-built model, a physics device that journals the velocities
 * it is asked to set, and the world that runs them. Spawn makes the double on a cached model,
 * while Part loads the real class from the disc's storages; both give a tube that Join, Separate
 * and SetPower work on. The journal is one list shared by the whole process, so the world empties
 * it when it starts and when it ends. Classes are registered before the game needs them and
 * unregistered only after their objects are gone.
 */
#include "support/game/tubedouble.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/endsdouble.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/modules/effectbuilder.h"
#include "support/modules/testmodels.h"

FIMPLEMENT_CLASS(ZBWiiTestTube, ZBWiiTubeBase)
FIMPLEMENT_CLASS(FVelocityJournalDevice, FTestPhysicsDevice)

namespace tubedouble {
constexpr float kPi = 3.14159265358979323846f;

// The test model: two bracket quads, a mount quad, end 1 at (-1, 0) facing
// -x and end 2 at (1, 0) facing +x, or with curved at (0, 1) facing +y.
FModel* BuildTubeModel(bool curved) {
    // The angle turns the end's +x to point out of the tube: a quarter turn makes it face +y, and
    // End1's half turn makes it face -x.
    const EndTag end2 = curved ? EndTag{"End2", 0.0f, 1.0f, kPi / 2.0f} : EndTag{"End2", 1.0f, 0.0f, 0.0f};
    // The order counts: Build reads End1 as tag 0 and End2 as tag 1, and the part names have to
    // follow the double's bracket and mount part constants.
    return BuildEndsModel("TubeShader", curved ? "CurvedTubeModel" : "StraightTubeModel",
                          {"Bracket1", "Bracket2", "Mount"}, {{"End1", -1.0f, 0.0f, kPi}, end2});
}
}  // namespace tubedouble

// ---- the tube double ------------------------------------------------------------------

void ZBWiiTestTube::Build(FParticleSystem* particles) {
    SetParticleSystem(particles);
    // Called by hand with nulls, as no loader job runs for a double.
    EventJobDone(nullptr, nullptr);
    // Slot, wind tag and transform of one end share a number, 0 for the first end and 1 for the
    // second.
    SetTubeSlot1(0);
    SetTubeSlot2(1);
    SetWindTag1ID(0);
    SetWindTag2ID(1);
    m_TubeSlot1Transform = GetTagTransform(0);
    m_TubeSlot2Transform = GetTagTransform(1);
    m_BracketPart1 = BRACKET1_PART;
    m_BracketPart2 = BRACKET2_PART;
    m_MountPart = MOUNT_PART;
    // Comes last because the bracket part numbers have to be set by then.
    UpdateBracketVisibility(0);
}

void ZBWiiTestTube::Mount(int mounted) {
    // The new state is stored before MountChanged, so that whatever the call sets off already sees
    // it.
    m_Mounted = mounted ? 1 : 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_MountPart, m_Mounted != 0);
    MountChanged();
}

// A mounted tube cannot be made loose: with m_Mounted 1, a call with 0 still passes 1 to the base
// and to the brackets. The counter counts calls, including those that change nothing.
void ZBWiiTestTube::SetTubeStatic(int on) {
    m_StaticSets++;
    ZBWiiTubeBase::SetTubeStatic(on || m_Mounted);
    UpdateBracketVisibility(on || m_Mounted);
}

bool ZBWiiTestTube::IsModelPartShown(int part) const {
    return ModelPartHas(GetModelInstance(), part, MODEL_PART_SHOWN);
}

int ZBWiiTestTube::IsBracketVisible(int slot) {
    // Refused first, so that a negative slot cannot match a tube slot that is itself negative.
    if (slot < 0) return 0;
    if (slot == GetTubeSlot1()) return IsModelPartShown(m_BracketPart1) ? 1 : 0;
    if (slot == GetTubeSlot2()) return IsModelPartShown(m_BracketPart2) ? 1 : 0;
    return 0;
}

// ---- the device -----------------------------------------------------------------------

std::vector<FVelocityJournalDevice::Set>& FVelocityJournalDevice::Sets() {
    // Made at the first call and kept until the process ends, so entries outlast any one device.
    static std::vector<Set> sets;
    return sets;
}

int FVelocityJournalDevice::SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) {
    // The velocity is only noted down and success reported; it is not passed on to the base
    // device.
    Sets().push_back(Set{entity, body, velocity});
    return 1;
}

// ---- the world ------------------------------------------------------------------------

const char* TubeWorld::ClassName(Kind kind) {
    static const char* const names[KIND_COUNT] = {"ZBWiiTubeStraight", "ZBWiiTubeCurved", "ZBWiiTubeTilting",
                                                  "ZBWiiFunnel", "ZBWiiBlower"};
    return kind >= 0 && kind < KIND_COUNT ? names[kind] : "";
}

TubeWorld::TubeWorld() {
    FVelocityJournalDevice::Sets().clear();
    harness = new GameHarness("[Game]\nPhysicsDevice = FVelocityJournalDevice\n");
    // The settings name the device by its class name, so the class is registered before the game
    // is made and initialised.
    FVelocityJournalDevice::StaticGetClass();
    game = harness->MakeGame();
    harness->Init(game);
    ZBWiiTestTube::StaticGetClass();
    // Drops what an earlier world may have left in the lookup, before any part of this one is
    // typed.
    ZBWiiClassLookup::Clear();
    m_pEffect = std::make_unique<EffectBuilder>("TubePSys", "Wind");
    FParticleCluster* cluster = m_pEffect->Cluster("TubeCluster");
    m_pEffect->Emitter("TubeBlowEmitter", {cluster});
    m_pEffect->Emitter("TubeSuckEmitter", {cluster});
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
}

TubeWorld::~TubeWorld() {
    // Joined ends hold the parts both ways: they go before the level does.
    FreeLevelConnections(level);
    // The device is reset while the level and its parts still exist, and the game lets go of the
    // level before it is emptied.
    if (FPhysicsDevice* device = Device()) device->Reset();
    game->SetLevel(nullptr);
    game->SetHelpLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
    }
    m_pEffect.reset();
    for (FModel*& model : m_apModels) {
        if (model) model->Release();
        model = nullptr;
    }
    game->Exit();
    // The lookup is cleared before the double's class is unregistered, so it cannot keep an entry
    // for it.
    ZBWiiClassLookup::Clear();
    ZBWiiTestTube::StaticUnregisterClass();
    delete harness;
    // Waits until the harness is deleted, because the game's device is of this class.
    FVelocityJournalDevice::StaticUnregisterClass();
    FVelocityJournalDevice::Sets().clear();
}

FParticleSystem* TubeWorld::Particles() const { return m_pEffect ? m_pEffect->System() : nullptr; }

FPhysicsDevice* TubeWorld::Device() const { return game ? game->GetPhysicsDevice() : nullptr; }

FModel* TubeWorld::Model(Kind kind) {
    // Two models serve all kinds: the curved and tilting tubes share one, the others the straight
    // one. Each is built at first use and released by the destructor.
    const int curved = kind == CURVED || kind == TILTING ? 1 : 0;
    if (!m_apModels[curved]) m_apModels[curved] = tubedouble::BuildTubeModel(curved != 0);
    return m_apModels[curved];
}

ZBWiiTubeBase* TubeWorld::Part(Kind kind, const char* name, const FVector2& position, float angle) {
    FClass* partClass = FClass::StaticFindClass(ClassName(kind));
    if (!partClass) return nullptr;
    if (!m_bDiscServed) {
        // Set before the loop, so the storages are served once per world and a failed load is not
        // tried again.
        m_bDiscServed = true;
        for (const char* path : {"Parts/tubestraight.ovs", "Parts/tubecurved.ovs", "Parts/funnel.ovs", "Parts/blower.ovs", "Parts/tubetilting.ovs",
                                 "Parts/partdesc.ovs"}) {
            std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(bytes.empty()) << "the build made no " << path;
            const std::string narrow(path);
            const std::wstring wide(narrow.begin(), narrow.end());
            harness->files->Add(wide, std::move(bytes));
            EXPECT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << path;
        }
    }
    FObject* object =
        FObject::StaticConstructObject(partClass, level, FName(name), FName::NONE, 0);
    if (!object) return nullptr;
    object->SetStorage(level->GetStorage());
    // Loading goes on over several loader ticks, so the loader is driven here until the job is
    // done. The limit of 1000 turns a job that never ends into a failed expectation instead of a
    // hang.
    for (int i = 0; i < 1000 && (object->GetFlags() & FObject::FLAG_JOB_PENDING); i++) {
        if (FObjectLoader* loader = FtGetObjectLoader()) loader->Tick(0.0f);
    }
    EXPECT_FALSE(object->GetFlags() & FObject::FLAG_JOB_PENDING) << name << " never finished loading";
    ZBWiiTubeBase* tube = static_cast<ZBWiiTubeBase*>(object);
    FQuaternion turn;
    const FVector3 z(0.0f, 0.0f, 1.0f);
    FtQuaternionRotationAxis(&turn, &z, angle);
    level->SpawnEntity(tube, nullptr, FVector3(position.x, position.y, 0.0f), turn, -1);
    // Gives up the construction reference; from here the level keeps the tube alive.
    tube->Release();
    tube->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
    tube->UpdateTransform();
    return tube;
}

ZBWiiTestTube* TubeWorld::Spawn(Kind kind, const char* name, const FVector2& position, float angle, bool particles) {
    auto* tube = static_cast<ZBWiiTestTube*>(
        SpawnWithModel(level, ZBWiiTestTube::StaticGetClass(), name, position, angle, Model(kind)));
    if (!tube) return nullptr;
    // Added ahead of Build, so the plain value already stands under "TubeSystem" when the tube is
    // set up.
    if (foreignValue) AddPlainSystemValue(tube, "TubeSystem");
    tube->Build(particles ? Particles() : nullptr);
    if (kind == BLOWER && blowerPower) {
        ZBWiiElectricityValue* value = new (tube, FName::NONE, FName::NONE, 0) ZBWiiElectricityValue();
        value->SetSystemName(FName("ElectricitySystem"));
        // The socket follows Build, which has already given slots 0 and 1 to the tube ends.
        tube->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), -1);
        ZBWiiSystemValue::PointShape* input = new ZBWiiSystemValue::PointShape();
        ZBWiiElectricityValue::Data* data = new ZBWiiElectricityValue::Data();
        input->SetShapeData(data);
        // The shape now holds the data, so the local reference goes; the shape and the value are
        // handed on in the same way below.
        data->Release();
        input->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        value->AddReceiverShape(input);
        input->Release();
        tube->AddSystemValue(FName("ElectricitySystem"), value);
        value->Release();
    }
    return tube;
}

void TubeWorld::Join(ZBWiiTubeBase* one, int a, ZBWiiTubeBase* other, int b) {
    // Connect records the joint on the part it is called on, so each side needs a call of its own;
    // Separate mirrors this.
    one->Connect(Slot(one, a), Slot(other, b), other, ZBWiiPart::SLOT_CONNECTED);
    other->Connect(Slot(other, b), Slot(one, a), one, ZBWiiPart::SLOT_CONNECTED);
}

void TubeWorld::Separate(ZBWiiTubeBase* one, int a, ZBWiiTubeBase* other, int b) {
    one->Disconnect(Slot(one, a));
    other->Disconnect(Slot(other, b));
}

ZBWiiElectricityValue* TubeWorld::Power(ZBWiiTubeBase* blower) {
    ZBWiiSystemValue* value = blower ? blower->GetSystemValue(FName("ElectricitySystem")) : nullptr;
    // The kind is checked before the cast, so a null blower, a missing value or one of another
    // class all give null.
    return value && value->IsKindOf(ZBWiiElectricityValue::StaticGetClass()) ? static_cast<ZBWiiElectricityValue*>(value)
                                                                              : nullptr;
}

void TubeWorld::SetPower(ZBWiiTubeBase* blower, float level) {
    ZBWiiElectricityValue* value = Power(blower);
    // Without a value or a first receiver the call does nothing. Otherwise only the number is
    // written and no part is told. Here level is the parameter, which hides the world's level.
    if (!value || !value->GetReceiverShape(0)) return;
    static_cast<ZBWiiElectricityValue::Data*>(value->GetReceiverShape(0)->GetShapeData())->Level = level;
}
