// Fuzz target for the level readers. Each input is imported as a level file
// (little-endian) and as a profile slot's level image (big-endian) into a
// level, with part classes whose records have tails and whose connect slots
// are of kinds 1 to 3 bound into the type-id table (a logic part among
// them, whose tail adds connectors); each level read is exported again.
// Then the input is read as a slot info. The engine and the game's classes
// start once per process; the loader runs every job at once.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>

#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "fuzz/fuzzengine.h"
#include "game/app/registration.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelslotinfo.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilogicvalue.h"
#include "platform/os/os.h"

// A part with a rope end, a rope attachment and a pipe end; its tail is a
// u16 value, a byte and a counted run of bytes.
class ZBWiiFuzzPart : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiFuzzPart, ZBWiiPart)

public:
    ZBWiiFuzzPart() {
        AddConnectSlot(SLOT_PLUG, 0, FName("Rope"), -1);
        AddConnectSlot(SLOT_SOCKET, 1, FName("Rope"), 0);
        AddConnectSlot(SLOT_JOINT, 2, FName("PipeSystem"), -1);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        return ConnectUsual(slot, partnerSlot, partner, state);
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    int Import(FArchive* archive) override {
        ZBWiiPart::Import(archive);
        uint16_t count = 0;
        *archive >> m_Value >> m_Byte >> count;
        if (archive->IsFailed() || !archive->CheckCount(count, 1, L"tail bytes")) return 0;
        for (uint16_t i = 0; i < count && !archive->IsFailed(); i++) {
            uint8_t byte = 0;
            *archive >> byte;
        }
        return 0;
    }
    int Export(FArchive* archive) override {
        ZBWiiPart::Export(archive);
        *archive << m_Value << m_Byte << uint16_t(0);
        return 0;
    }
    static void StaticInitClass() {}

private:
    uint16_t m_Value = 0;
    uint8_t m_Byte = 0;
};

// A logic part: a logic input and output of its own, more from its tail,
// and a fresh output whenever all are joined.
class ZBWiiFuzzLogicPart : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiFuzzLogicPart, ZBWiiPart)

public:
    ZBWiiFuzzLogicPart() {
        ZBWiiLogicValue* value = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
        value->SetSystemName(FName("LogicSystem"));
        AddSystemValue(FName("LogicSystem"), value);
        SetLogicValue(value);
        value->Release();
        AddLogicInShape(this, 1);
        AddLogicOutShape(this, 0);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
        AddFreshConnectors(this, 0, 0, 1);
        return 1;
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    bool IsLogicPart() const override { return true; }
    int Import(FArchive* archive) override {
        ZBWiiPart::Import(archive);
        ImportLogicShapeInfo(this, archive, 0, 0, 1, 1);
        return 0;
    }
    int Export(FArchive* archive) override {
        ZBWiiPart::Export(archive);
        ExportLogicShapeInfo(this, archive);
        return 0;
    }
    static void StaticInitClass() {}
};

FIMPLEMENT_CLASS(ZBWiiFuzzPart, ZBWiiPart)
FIMPLEMENT_CLASS(ZBWiiFuzzLogicPart, ZBWiiPart)

namespace levelfuzz {

template <typename T>
T* Construct(FClass* objectClass) {
    return static_cast<T*>(FObject::StaticConstructObject(objectClass, nullptr, FName::NONE, FName::NONE, 0));
}

// The input in a memory archive; opened for loading little-endian when a
// file is read (the importer keeps an open archive's mode).
void Fill(FMemArchive& archive, const uint8_t* data, size_t size, bool file) {
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    if (size) archive.Write(data, static_cast<unsigned int>(size));
    archive.Close();
    if (file) archive.Open(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP, 0, FName::NONE);
}

// Empties the level; the connections, which hold parts both ways, go first.
void Clear(FLevel* level) {
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
    level->Empty();
}

}  // namespace levelfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OSSetReportSink(fuzzengine::DropReport, nullptr);
    fuzzengine::StartEngine();
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->SetSynchronous(1);
    _ZBRegisterGameClasses();
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiFuzzPart::StaticGetClass());
    ZBWiiLevelBIN::StaticBindClass("ZBWiiBalloon", ZBWiiFuzzPart::StaticGetClass());
    ZBWiiLevelBIN::StaticBindClass("ZBWiiAxle", ZBWiiFuzzLogicPart::StaticGetClass());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using levelfuzz::Construct;
    FLevel* level = Construct<FLevel>(FLevel::StaticGetClass());
    for (bool file : {true, false}) {
        FMemArchive archive;
        levelfuzz::Fill(archive, data, size, file);
        ZBWiiImportLevelBIN* importer = Construct<ZBWiiImportLevelBIN>(ZBWiiImportLevelBIN::StaticGetClass());
        ZBWiiImportLevelBINOptions* options =
            Construct<ZBWiiImportLevelBINOptions>(ZBWiiImportLevelBINOptions::StaticGetClass());
        options->SetMemArchive(&archive);
        options->SetSlot(2);
        importer->ImportObject(L"fuzz.zbl", nullptr, FName::NONE, FName::NONE, level, options);
        importer->Release();
        options->Release();

        ZBWiiExportLevelBIN* exporter = Construct<ZBWiiExportLevelBIN>(ZBWiiExportLevelBIN::StaticGetClass());
        ZBWiiExportLevelBINOptions* exportOptions =
            Construct<ZBWiiExportLevelBINOptions>(ZBWiiExportLevelBINOptions::StaticGetClass());
        FMemArchive target;
        exportOptions->targetArchive = &target;
        exportOptions->levelName = L"Fuzz";
        exportOptions->levelDesc = L"";
        exporter->ExportObject(level, L"fuzz.zbl", exportOptions);
        exporter->Release();
        exportOptions->Release();
        levelfuzz::Clear(level);
    }
    level->Release();

    FMemArchive slot;
    levelfuzz::Fill(slot, data, size, false);
    ZBWiiImportLevelSlotInfo* infoImporter =
        Construct<ZBWiiImportLevelSlotInfo>(ZBWiiImportLevelSlotInfo::StaticGetClass());
    ZBWiiImportLevelBINOptions* options =
        Construct<ZBWiiImportLevelBINOptions>(ZBWiiImportLevelBINOptions::StaticGetClass());
    options->SetMemArchive(&slot);
    FObject* info = infoImporter->ImportObject(L"fuzz.zbl", nullptr, FName::NONE, FName::NONE, nullptr, options);
    if (info) info->Release();
    infoImporter->Release();
    options->Release();
    return 0;
}
