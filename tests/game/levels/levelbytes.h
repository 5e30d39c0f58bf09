// Level bytes put together field by field for the level file suites, in
// either byte order, and the level world: the part world with the level
// doubles bound to table names ("ZBWiiArm" the part double, "ZBWiiAxle"
// the logic double).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/memarchive.h"
#include "game/levels/zbwiilevelbin.h"
#include "support/game/levelpartdouble.h"
#include "support/game/partdouble.h"

namespace levelbytes {

struct LevelBytes {
    bool little = true;
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        if (little) {
            U8(v & 0xFF), U8((v >> 8) & 0xFF);
        } else {
            U8((v >> 8) & 0xFF), U8(v & 0xFF);
        }
    }
    void U32(uint32_t v) {
        if (little) {
            U16(v & 0xFFFF), U16(v >> 16);
        } else {
            U16(v >> 16), U16(v & 0xFFFF);
        }
    }
    void Raw(const std::string& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
    void Header(uint32_t version, uint32_t settings, uint32_t parts, uint32_t packed = 0, uint32_t textSize = 0) {
        U32(version), U32(0), U32(settings), U32(0), U16(parts), U16(24 + packed), U32(textSize);
    }
    // A record of the part double: cell, flags, value and byte, then the
    // three connection words (slots 0 and 2).
    void TestRecord(uint32_t x, uint32_t y, uint32_t flags, uint32_t value, uint32_t extra, uint32_t word0,
                    uint32_t word2) {
        Raw("<p>");
        U8(x), U8(y), U16(flags), U16(value), U8(extra), U16(word0), U16(word2);
        Raw("</p>");
    }
};

// The level's parts in list order.
inline std::vector<ZBWiiPart*> PartsOf(FLevel* level) {
    std::vector<ZBWiiPart*> parts;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass())) parts.push_back(static_cast<ZBWiiPart*>(entity));
    }
    return parts;
}

// The part world with the doubles bound into the type-id table.
class LevelWorld : public PartWorld {
public:
    LevelWorld() {
        ZBWiiLevelTestPart::StaticGetClass();
        ZBWiiLevelTestLogicPart::StaticGetClass();
        ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiLevelTestPart::StaticGetClass());
        ZBWiiLevelBIN::StaticBindClass("ZBWiiAxle", ZBWiiLevelTestLogicPart::StaticGetClass());
        ZBWiiLevelTestPart::Connects().clear();
        ZBWiiLevelTestPart::ExtraTail() = 0;
    }
    // The doubles' parts go before their classes do.
    // Empties the level; the connections, which hold the parts both ways, go first.
    void Clear() {
        for (ZBWiiPart* part : PartsOf(level)) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        if (level) level->Empty();
    }
    ~LevelWorld() {
        Clear();
        ZBWiiLevelBIN::StaticClearBindings();
        ZBWiiLevelTestPart::ExtraTail() = 0;
        ZBWiiLevelTestPart::Connects().clear();
        ZBWiiLevelTestPart::StaticUnregisterClass();
        ZBWiiLevelTestLogicPart::StaticUnregisterClass();
    }
};

// A memory archive holding the bytes (the form of a profile slot's image).
inline void Fill(FMemArchive& archive, const std::vector<uint8_t>& bytes) {
    archive.Reset();
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    if (!bytes.empty()) archive.Write(bytes.data(), unsigned(bytes.size()));
    archive.Close();
}

inline std::vector<uint8_t> Contents(FMemArchive& archive) {
    return std::vector<uint8_t>(archive.GetData(), archive.GetData() + archive.Size());
}

}  // namespace levelbytes
