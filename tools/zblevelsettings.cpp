/*
 * Turns a record's named settings into the tail bytes the game writes, and turns such bytes back
 * into names, by driving real part objects instead of a table of offsets. Resolve and Name both
 * rest on Apply, which makes a part, imports a starting record, turns and customises the part and
 * exports it again. Name keeps a named form only when Apply gives back the bytes it came from. All
 * parts are made inside the one level object held here, and a part from Make has to be released by
 * its caller.
 */
#include "tools/zblevelsettings.h"

#include <algorithm>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/name.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiipart.h"

namespace zblevelsettings {

// The record's head: the grid cell and the 16-bit flags.
constexpr size_t kHead = 4;

// The cell takes one byte for each coordinate and the flags take two in the file's order: flags
// 0x1234 become 34 12 in a little-endian file and 12 34 in a big-endian one.
std::vector<uint8_t> Head(const ZBLevelFile::Record& record, bool little) {
    const uint8_t low = uint8_t(record.flags & 0xFF), high = uint8_t((record.flags >> 8) & 0xFF);
    return {uint8_t(record.x), uint8_t(record.y), little ? low : high, little ? high : low};
}

// Runs the object loader until it has nothing in flight: a part's model
// loads through it, and some parts make slots only once it is in.
void FinishLoads() {
    // At least one tick is run even when the loader is idle at first. If the extra tick after the
    // idle state makes it busy again, the outer loop goes round once more.
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return;
    do {
        while (loader->IsBusy()) loader->Tick(0.0f);
        loader->Tick(0.0f);
    } while (loader->IsBusy());
}

}  // namespace zblevelsettings

// Name lists the settings that differ in this order, while Apply takes them in the order the
// record holds them and refuses a name that is not in this list.
const std::vector<std::string>& ZBLevelSettings::Names() {
    // The settings the editor's customise menu and a part's copies pass on.
    static const std::vector<std::string> names = {"Color",  "InteractiveID", "Type",   "Flip",  "Activate",
                                                   "Mount",  "Value1",        "Value2", "Value3"};
    return names;
}

ZBLevelSettings::ZBLevelSettings()
    : m_pLevel(static_cast<FLevel*>(
          FObject::StaticConstructObject(FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0))) {}

// The kept references go before the level is emptied, because the parts were constructed inside
// it.
ZBLevelSettings::~ZBLevelSettings() {
    for (auto& kept : m_Kept) kept.second->Release();
    m_Kept.clear();
    if (!m_pLevel) return;
    m_pLevel->Empty();
    m_pLevel->Release();
}

// The caller owns one reference to the returned part. Null covers an id without a class, a failed
// construction and a class that is not a part.
ZBWiiPart* ZBLevelSettings::Make(uint32_t id) {
    ZBWiiLevelBIN codec;
    FClass* partClass = codec.GetClassOfId(id);
    if (!partClass || !m_pLevel) return nullptr;
    FObject* object = FObject::StaticConstructObject(partClass, m_pLevel, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    if (!object->IsKindOf(ZBWiiPart::StaticGetClass())) {
        object->Release();
        return nullptr;
    }
    zblevelsettings::FinishLoads();
    ZBWiiPart* part = static_cast<ZBWiiPart*>(object);
    // Only the first part of an id is inserted, and it gets a second reference that the destructor
    // drops. It is held just for its model and is not handed out again, so the caller may change
    // it.
    if (m_Kept.emplace(id, part).second) part->AddRef();
    return part;
}

std::vector<uint8_t> ZBLevelSettings::Export(ZBWiiPart* part, bool little) {
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING | (little ? uint32_t(FArchive::FLAG_SWAP) : 0u), 0, FName::NONE);
    part->Export(&archive);
    std::vector<uint8_t> bytes(archive.GetData(), archive.GetData() + archive.Size());
    archive.Close();
    return bytes;
}

// The bytes are already in the file's order, so they are written without swapping, and only the
// second opening, for loading, swaps as Export does. Stopping before the end is no failure: the
// position tells Name where the connection words begin.
int ZBLevelSettings::Import(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool little) {
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING | (little ? uint32_t(FArchive::FLAG_SWAP) : 0u), 0, FName::NONE);
    part->Import(&archive);
    const int read = archive.IsFailed() ? -1 : archive.Tell();
    archive.Close();
    zblevelsettings::FinishLoads();
    return read;
}

// On success bytes holds head and tail without connection words, and slots the number of words
// that belong after them; on failure only error is set. The reason starts with the key, as Resolve
// puts the record's place in front of it.
bool ZBLevelSettings::Apply(const ZBLevelFile::Record& record, bool little, std::vector<uint8_t>& bytes,
                            size_t& slots, std::string& error) {
    ZBWiiPart* part = Make(record.id);
    if (!part) {
        error = "class: the class makes no part";
        return false;
    }
    // The cell and flags over the class's own tail.
    std::vector<uint8_t> fresh = Export(part, little);
    // A class that exports no more than the four head bytes has no tail to add, so the head alone
    // is imported.
    std::vector<uint8_t> start = zblevelsettings::Head(record, little);
    if (fresh.size() > zblevelsettings::kHead) start.insert(start.end(), fresh.begin() + zblevelsettings::kHead, fresh.end());
    bool ok = Import(part, start, little) >= 0;
    if (!ok) error = "the class's own record does not read back";
    if (ok && record.hasRotation) {
        // A part can turn without writing the turn, so the exports before and after are compared.
        // Going from step 0 to 3 with equal bytes is refused, and so is a part that ends on step
        // 2. Asking for the current step skips the byte comparison, since nothing has to change.
        const std::vector<uint8_t> unturned = Export(part, little);
        const uint32_t step = part->GetRotationStep();
        part->RotateToGrid(record.rotation);
        if (record.rotation != step && Export(part, little) == unturned) {
            error = "rotation: " + std::string(static_cast<const char*>(part->GetClass()->GetName())) +
                    " keeps no rotation in its record";
            ok = false;
        } else if (part->GetRotationStep() != record.rotation) {
            error = "rotation: " + std::string(static_cast<const char*>(part->GetClass()->GetName())) + " keeps no rotation step " +
                    std::to_string(record.rotation);
            ok = false;
        }
    }
    for (size_t i = 0; ok && i < record.settings.size(); i++) {
        const std::string& name = record.settings[i].first;
        if (std::find(Names().begin(), Names().end(), name) == Names().end()) {
            error = "settings." + name + ": not a setting (Color, InteractiveID, Type, Flip, Activate, Mount, "
                    "Value1, Value2, Value3)";
            ok = false;
            break;
        }
        ZBWiiPart::CustomizeValue value;
        value.Value = record.settings[i].second;
        const FName key(name.c_str());
        part->Customize(key, value);
        // The value is read back because a part may ignore or alter it, and the record would then
        // silently hold something else.
        if (part->GetCustomizeValue(key) != value.Value) {
            error = "settings." + name + ": " + std::string(static_cast<const char*>(part->GetClass()->GetName())) + " does not keep " +
                    std::to_string(value.Value) + " (it has " + std::to_string(part->GetCustomizeValue(key)) + ")";
            ok = false;
        }
    }
    if (ok) {
        bytes = Export(part, little);
        slots = 0;
        for (int j = 0; j < part->GetConnectSlotCount(); j++) {
            if (part->IsSlotWritten(j)) slots++;
        }
    }
    part->Release();
    return ok;
}

// Stops at the first record that fails; the named records before it have already been rewritten,
// and the failing one is untouched.
bool ZBLevelSettings::Resolve(ZBLevelFile& file, std::string& error, const std::string& where) {
    for (size_t k = 0; k < file.records.size(); k++) {
        ZBLevelFile::Record& record = file.records[k];
        if (!record.named) continue;
        std::vector<uint8_t> bytes;
        size_t slots = 0;
        std::string fault;
        if (!Apply(record, file.little, bytes, slots, fault)) {
            error = where + "[" + std::to_string(k) + "]." + fault;
            return false;
        }
        // The rest leaves out the head, which the record holds in its own fields. The minimum
        // keeps the start inside bytes when the export is shorter than four.
        record.rest.assign(bytes.begin() + std::min(bytes.size(), zblevelsettings::kHead), bytes.end());
        if (record.hasConnections) {
            record.rest.insert(record.rest.end(), record.connections.begin(), record.connections.end());
        } else {
            // Every slot the record keeps, unconnected.
            record.rest.insert(record.rest.end(), slots * 2, 0xFF);
        }
    }
    return true;
}

void ZBLevelSettings::Name(ZBLevelFile& file) {
    // A record is tried as its class reads it: one the class does not read
    // whole (a tail cut short, another class's bytes) stays as its bytes,
    // and the trial's complaints are not the level's.
    FTextDevice* log = FtGetTextDevice();
    const uint32_t threshold = log ? log->GetThreshold() : 0;
    if (log) log->SetThreshold(0);
    for (ZBLevelFile::Record& record : file.records) {
        // One part stays untouched as the measure of the class's defaults, and the other reads the
        // record.
        ZBWiiPart* fresh = Make(record.id);
        if (!fresh) continue;
        ZBWiiPart* read = Make(record.id);
        if (!read) {
            fresh->Release();
            continue;
        }
        std::vector<uint8_t> bytes = zblevelsettings::Head(record, file.little);
        bytes.insert(bytes.end(), record.rest.begin(), record.rest.end());
        const int length = Import(read, bytes, file.little);
        ZBLevelFile::Record named = record;
        named.named = true;
        named.settings.clear();
        // The head size is cast to int so that a length of -1 is compared as negative and not as a
        // huge unsigned number.
        if (length >= int(zblevelsettings::kHead)) {
            // The settings that differ from a fresh part's, in the order they apply.
            for (const std::string& name : Names()) {
                const FName key(name.c_str());
                const int32_t value = read->GetCustomizeValue(key);
                if (value != fresh->GetCustomizeValue(key)) named.settings.emplace_back(name, value);
            }
            named.hasRotation = read->GetRotationStep() != fresh->GetRotationStep();
            named.rotation = read->GetRotationStep();
            named.hasConnections = true;
            // Whatever the part did not read is taken as connection words: 14 bytes with a length
            // of 10 leave 4 bytes, two slots' worth.
            named.connections.assign(bytes.begin() + length, bytes.end());
        }
        fresh->Release();
        read->Release();
        if (length < int(zblevelsettings::kHead)) continue;
        // Named only when the settings give back the record's own bytes.
        std::vector<uint8_t> again;
        size_t slots = 0;
        std::string ignored;
        // A failed trial leaves the record as it was. The size is compared first, so the byte
        // comparison below stays inside both buffers.
        if (!Apply(named, file.little, again, slots, ignored)) continue;
        // The head is the record's own either way: the tails must agree.
        if (again.size() != size_t(length) ||
            !std::equal(again.begin() + zblevelsettings::kHead, again.end(), bytes.begin() + zblevelsettings::kHead)) {
            continue;
        }
        record = named;
    }
    if (log) log->SetThreshold(threshold);
}
