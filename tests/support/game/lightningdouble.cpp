/*
 * Sets up small lightning scenes for tests. The constructor prepares the pinball classes and, when
 * asked, packs a particle effect into a storage, puts it on the harness's disc and loads it. The
 * builders then all spawn through one helper, which places a visible part in the world's level;
 * generators and arresters also get a system value with a single point shape. The level must exist
 * before a builder is called, and the destructor empties it before it frees the classes made here.
 */
#include "support/game/lightningdouble.h"

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiilightning.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace lightningdouble {
FMatrix4 At(const FVector2& position) {
    FMatrix4 m;
    FtMatrixTranslation(&m, position.x, position.y, 0.0f);
    return m;
}

template <typename T>
T* GiveValue(ZBWiiPart* part, const char* system) {
    // The creation reference is given up once the part has been handed the value, so the returned
    // pointer is borrowed and good only while the part keeps the value.
    T* value = new (part, FName::NONE, FName::NONE, 0) T();
    value->SetSystemName(FName(system));
    part->AddSystemValue(FName(system), value);
    value->Release();
    return value;
}
}  // namespace lightningdouble

LightningKit::LightningKit(PartWorld* world, bool effect)
    : m_pWorld(world), m_pPinballClass(nullptr), m_pKindClass(nullptr), m_bOwnPinballClass(false), m_pStorage(nullptr) {
    using namespace lightningdouble;
    ZBWiiLightning::StaticGetClass();
    // The game's own pinball class when it has one, else a double of that name.
    m_pPinballClass = FClass::StaticFindClass("ZBWiiPinball");
    // Remembers who made the class, so that the destructor frees a double but leaves the game's
    // own class registered.
    m_bOwnPinballClass = m_pPinballClass == nullptr;
    if (m_bOwnPinballClass) m_pPinballClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiPinball");
    // The derived class takes its size and static constructor from whichever parent was found, so
    // its objects are built just as the parent's are, for the game's class and the double alike.
    m_pKindClass = MakeClassDouble("ZBWiiTestPinballKind", m_pPinballClass, int32_t(m_pPinballClass->GetSize()),
                                   m_pPinballClass->GetStaticConstructor(), &ZBWiiTestPart::StaticInitClass);
    ZBWiiClassLookup::Clear();
    if (!effect) return;
    std::vector<uint8_t> bytes;
    {
        // The block ends the builder's life before the load below creates a storage of the same
        // name; the bytes are declared outside it to outlast it.
        StorageBuilder builder("Lightning");
        FParticleSystem* system = builder.Add<FParticleSystem>("LightningPSys");
        FParticleCluster* cluster = builder.Add<FParticleCluster>("LightningPSys.BoltCluster");
        cluster->SetMaxParticleCount(200);
        system->AddCluster(cluster);
        FParticleEmitter* spark = builder.Add<FParticleEmitter>("LightningPSys.SparkEmitter");
        FParticleEmitter* glow = builder.Add<FParticleEmitter>("LightningPSys.GlowEmitter");
        spark->Enable(1);
        glow->Enable(1);
        system->AddEmitter(spark);
        system->AddEmitter(glow);
        // Both emitters belong to the system, but only the spark is attached to the cluster.
        cluster->AttachEmitter(spark);
        bytes = builder.Build();
    }
    world->harness->files->Add(L"Systems/lightning.ovs", bytes);
    m_pStorage = FStorage::StaticLoadStorage(L"Systems/lightning.ovs", 0, 0);
}

LightningKit::~LightningKit() {
    // The parts of the relay classes go before their classes do.
    if (m_pWorld->level) m_pWorld->level->Empty();
    ZBWiiClassLookup::Clear();
    // The derived class goes before the parent it was made from.
    FreeClassDouble(m_pKindClass);
    if (m_bOwnPinballClass) FreeClassDouble(m_pPinballClass);
}

ZBWiiPart* LightningKit::SpawnOf(FClass* partClass, const char* name, const FVector2& position) {
    FEntity* entity = m_pWorld->level->SpawnEntity(partClass, FName(name), nullptr,
                                                   FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    // A failed spawn is handed back as null, which the two pinball builders pass on.
    if (!part) return nullptr;
    part->SetModel(m_pWorld->Crate());
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    part->UpdateTransform();
    return part;
}

LightningKit::Generator LightningKit::MakeGenerator(const char* name, const FVector2& position, bool striking,
                                                    bool fire) {
    using namespace lightningdouble;
    Generator made;
    made.part = static_cast<ZBWiiTestPart*>(SpawnOf(ZBWiiTestPart::StaticGetClass(), name, position));
    made.value = GiveValue<ZBWiiLightningValue>(made.part, "LightningSystem");
    ZBWiiSystemValue::PointShape* emitter = new ZBWiiSystemValue::PointShape();
    emitter->SetTransform(At(position));
    // A generator that is not striking still has an active emitter; it lacks just the reached
    // flag.
    emitter->SetShapeFlags(striking ? ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED
                                    : ZBWiiSystemValue::SHAPE_ACTIVE);
    made.value->AddSourceShape(emitter);
    emitter->Release();
    made.emitter = emitter;
    if (fire) made.fire = GiveValue<ZBWiiFireValue>(made.part, "FireSystem");
    return made;
}

LightningKit::Receiver LightningKit::MakeArrester(const char* name, const FVector2& position, bool active) {
    using namespace lightningdouble;
    Receiver made;
    made.part = static_cast<ZBWiiTestPart*>(SpawnOf(ZBWiiTestPart::StaticGetClass(), name, position));
    made.value = GiveValue<ZBWiiLightningValue>(made.part, "LightningSystem");
    ZBWiiSystemValue::PointShape* target = new ZBWiiSystemValue::PointShape();
    target->SetTransform(At(position));
    // An inactive target is still added as a receiver, with no flags set.
    target->SetShapeFlags(active ? ZBWiiSystemValue::SHAPE_ACTIVE : 0u);
    made.value->AddReceiverShape(target);
    target->Release();
    made.target = target;
    return made;
}

ZBWiiPart* LightningKit::Pinball(const char* name, const FVector2& position) {
    return SpawnOf(m_pPinballClass, name, position);
}

ZBWiiPart* LightningKit::PinballKind(const char* name, const FVector2& position) {
    return SpawnOf(m_pKindClass, name, position);
}

ZBWiiLightning* LightningKit::NewSystem() {
    // The kit keeps no pointer to the system, so the caller has to look after it.
    return static_cast<ZBWiiLightning*>(
        FObject::StaticConstructObject(ZBWiiLightning::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
}
