#include "support/game/cabledouble.h"

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "game/parts/zbwiiclasslookup.h"
#include "support/memoryfiles.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace cabledouble {
void WriteCableStorage(MemoryFiles* files) {
    // A storage that is already loaded is used again, so a second kit neither adds the file nor
    // loads it twice.
    if (FStorage::StaticFindStorage(FName("Cable"))) return;
    std::vector<uint8_t> bytes;
    {
        // The bytes are declared outside this block, so they outlive the builder and the maker,
        // which are both gone before the storage is loaded.
        StorageBuilder builder("Cable");
        TestObjectMaker maker(&builder);
        FMesh* plug = BuildTestQuad(maker, "PlugQuad", -0.2f, -0.2f, 0.2f, 0.2f, 0.0f);
        FWiiShader* plugShader = maker.Make<FWiiShader>("PlugShader");
        FSimpleModel* model = maker.Make<FSimpleModel>("PowerPlugModel");
        model->AddPart(FName("Plug"), plug, plugShader);
        FMatrix4 tag;
        FtMatrixTranslation(&tag, 0.0f, 0.0f, CableKit::PLUG_DEPTH);
        model->AddTag(FName("Cable"), tag);
        FWiiShader* hose = maker.Make<FWiiShader>("CableShader");
        for (FObject* object : {static_cast<FObject*>(plug), static_cast<FObject*>(plugShader),
                                static_cast<FObject*>(model), static_cast<FObject*>(hose)}) {
            object->Release();
        }
        bytes = builder.Build();
    }
    files->Add(L"Parts/cable.ovs", bytes);
    FStorage::StaticLoadStorage(L"Parts/cable.ovs", 0, 0);
}
}  // namespace cabledouble

CableKit::CableKit(PartWorld* world) : m_pWorld(world), m_pMotorClass(nullptr) {
    ZBWiiCable::StaticGetClass();
    cabledouble::WriteCableStorage(world->harness->files);
    m_pMotorClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiElectricMotor");
    ZBWiiClassLookup::Clear();
}

CableKit::~CableKit() {
    // The order matters: connections go first, then the parts, and the motor class last, because
    // parts made by Consumer are instances of it.
    m_pWorld->FreeConnections();
    if (m_pWorld->level) m_pWorld->level->Empty();
    ZBWiiClassLookup::Clear();
    FreeClassDouble(m_pMotorClass);
}

ZBWiiCable* CableKit::NewCable(const char* name, bool placed) {
    ZBWiiCable* cable = static_cast<ZBWiiCable*>(FObject::StaticConstructObject(
        ZBWiiCable::StaticGetClass(), nullptr, FName(name), FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    m_pWorld->level->SpawnEntity(cable, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    // Drops the reference from construction; from here on the returned pointer relies on the level
    // keeping the cable.
    cable->Release();
    cable->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    if (placed) cable->RaiseEntityFlags(0x100000 | 0x200000);
    return cable;
}

ZBWiiTestPart* CableKit::Socket(const char* name, const FVector2& position) {
    ZBWiiTestPart* part = m_pWorld->Spawn(name, position);
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Cable"), -1);
    return part;
}

ZBWiiTestPart* CableKit::Consumer(const char* name, const FVector2& position, bool motor) {
    ZBWiiTestPart* part = nullptr;
    if (motor) {
        FEntity* entity = m_pWorld->level->SpawnEntity(m_pMotorClass, FName(name), nullptr,
                                                       FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        // The cast holds because the motor class was made as a double of ZBWiiTestPart.
        part = static_cast<ZBWiiTestPart*>(entity);
        part->SetModel(m_pWorld->Crate());
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        part->UpdateTransform();
    } else {
        part = m_pWorld->Spawn(name, position);
    }
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), -1);
    return part;
}

void CableKit::AttachEnd(ZBWiiCable* cable, ZBWiiPart* consumer) {
    // A connection is recorded on both sides: each call names its own slot first, then the other's
    // slot and part. With one call left out, only one of the two would know of the joint.
    cable->Connect(cable->GetEndSlot(), SlotOf(consumer), consumer, ZBWiiPart::SLOT_CONNECTED);
    consumer->Connect(SlotOf(consumer), cable->GetEndSlot(), cable, ZBWiiPart::SLOT_CONNECTED);
}

void CableKit::PlugInto(ZBWiiCable* cable, ZBWiiPart* socket) {
    cable->Connect(cable->GetPlugSlot(), SlotOf(socket), socket, ZBWiiPart::SLOT_CONNECTED);
    socket->Connect(SlotOf(socket), cable->GetPlugSlot(), cable, ZBWiiPart::SLOT_CONNECTED);
}

void CableKit::Detach(ZBWiiCable* cable, int cableSlot) { DetachBothSides(cable, cableSlot); }
