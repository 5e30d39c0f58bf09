/*
 * Turns the fixed head of a level, its part ids and its packed name and description from bytes to
 * fields and back. Construction fills classIds from the name table, asking the shared test
 * bindings before the class registry; the id lookups then use that map or the table itself.
 * ReadHeader stops just before the unpacked text size, which WriteHeader does write. For the
 * texts, BuildTextBlock makes a block that ZipByteData can pack, and ExtractDataTo goes the other
 * way: ZipByteData unpacks, SplitTextBlock cuts the block in two and MakeText wraps each string.
 */
#include "game/levels/zbwiilevelbin.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/codeczip.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"

namespace zbwiilevelbin {
// The part classes of ids 2 to 122, in id order. Ids 4 and 5 repeat 2 and 3:
// readers take all four, writers find 2 and 3 first.
const char* const kIdNames[ZBWiiLevelBIN::LAST_ID - ZBWiiLevelBIN::FIRST_ID + 1] = {
    "ZBWiiArm",                 // 2
    "ZBWiiAxle",                // 3
    "ZBWiiArm",                 // 4
    "ZBWiiAxle",                // 5
    "ZBWiiBalloon",             // 6
    "ZBWiiBasketball",          // 7
    "ZBWiiBasketballBasket",    // 8
    "ZBWiiBellow",              // 9
    "ZBWiiBelt",                // 10
    "ZBWiiBeltWheel",           // 11
    "ZBWiiBlower",              // 12
    "ZBWiiBoard",               // 13
    "ZBWiiBonusObject",         // 14
    "ZBWiiBowlingBall",         // 15
    "ZBWiiBoxingGlove",         // 16
    "ZBWiiCable",               // 17
    "ZBWiiCage",                // 18
    "ZBWiiCandle",              // 19
    "ZBWiiCannon",              // 20
    "ZBWiiCart",                // 21
    "ZBWiiCatapult",            // 22
    "ZBWiiChampagneBottle",     // 23
    "ZBWiiClock",               // 24
    "ZBWiiConveyorBelt",        // 25
    "ZBWiiCounter",             // 26
    "ZBWiiCrashTestDummy",      // 27
    "ZBWiiCrate",               // 28
    "ZBWiiDynamite",            // 29
    "ZBWiiElectricMotor",       // 30
    "ZBWiiFireworkRocket",      // 31
    "ZBWiiFlashlight",          // 32
    "ZBWiiFlipper",             // 33
    "ZBWiiForm",                // 34
    "ZBWiiFunnel",              // 35
    "ZBWiiFuze",                // 36
    "ZBWiiGearWheel",           // 37
    "ZBWiiGenerator",           // 38
    "ZBWiiGravityMachine",      // 39
    "ZBWiiHelicopter",          // 40
    "ZBWiiHook",                // 41
    "ZBWiiHoverBoard",          // 42
    "ZBWiiIceCube",             // 43
    "ZBWiiKarateFigure",        // 44
    "ZBWiiLaserCannon",         // 45
    "ZBWiiLiftingRamp",         // 46
    "ZBWiiLightBulb",           // 47
    "ZBWiiLightningArrester",   // 48
    "ZBWiiLightningConverter",  // 49
    "ZBWiiLightningGenerator",  // 50
    "ZBWiiLogicAndOr",          // 51
    "ZBWiiLogicIfPlayer",       // 52
    "ZBWiiLogicIncDec",         // 53
    "ZBWiiLogicLevelEnd",       // 54
    "ZBWiiLogicNot",            // 55
    "ZBWiiLogicOrder",          // 56
    "ZBWiiLogicProducer",       // 57
    "ZBWiiLogicTrigger",        // 58
    "ZBWiiLogicWire",           // 59
    "ZBWiiMagnifyingGlass",     // 60
    "ZBWiiMii",                 // 61
    "ZBWiiMirror",              // 62
    "ZBWiiMonsterTruck",        // 63
    "ZBWiiNitro",               // 64
    "ZBWiiPinball",             // 65
    "ZBWiiPowerDistribution",   // 66
    "ZBWiiPowerSocket",         // 67
    "ZBWiiPowerSocketButton",   // 68
    "ZBWiiPowerSocketLever",    // 69
    "ZBWiiPowerSocketLight",    // 70
    "ZBWiiPowerSocketLogic",    // 71
    "ZBWiiRobot",               // 72
    "ZBWiiRocketWheel",         // 73
    "ZBWiiRope",                // 74
    "ZBWiiRubberDuck",          // 75
    "ZBWiiSalad",               // 76
    "ZBWiiSeesaw",              // 77
    "ZBWiiSheet",               // 78
    "ZBWiiSpringBoard",         // 79
    "ZBWiiSteamBoiler",         // 80
    "ZBWiiSteamMachine",        // 81
    "ZBWiiSteamPipeCurved",     // 82
    "ZBWiiSteamPipeStraight",   // 83
    "ZBWiiSteamPipeTPiece",     // 84
    "ZBWiiSteamPipeValve",      // 85
    "ZBWiiSuperBall",           // 86
    "ZBWiiTennisBall",          // 87
    "ZBWiiToaster",             // 88
    "ZBWiiTrapdoor",            // 89
    "ZBWiiTubeCurved",          // 90
    "ZBWiiTubeStraight",        // 91
    "ZBWiiTubeTilting",         // 92
    "ZBWiiTurtle",              // 93
    "ZBWiiUfo",                 // 94
    "ZBWiiVase",                // 95
    "ZBWiiVentilator",          // 96
    "ZBWiiWall",                // 97
    "ZBWiiWaterGun",            // 98
    "ZBWiiWeight",              // 99
    "ZBWiiPaddleWheel",         // 100
    "ZBWiiPinWheel",            // 101
    "ZBWiiLogicSwitch",         // 102
    "ZBWiiSandbag",             // 103
    "ZBWiiHoover",              // 104
    "ZBWiiCaribbeanPillar",     // 105
    "ZBWiiCaribbeanPlank",      // 106
    "ZBWiiCrystalPillar",       // 107
    "ZBWiiCrystalPlank",        // 108
    "ZBWiiDesertPillar",        // 109
    "ZBWiiDesertPlank",         // 110
    "ZBWiiGreenLandPillar",     // 111
    "ZBWiiGreenLandPlank",      // 112
    "ZBWiiIcePillar",           // 113
    "ZBWiiIcePlank",            // 114
    "ZBWiiLavaPillar",          // 115
    "ZBWiiLavaPlank",           // 116
    "ZBWiiSpacePillar",         // 117
    "ZBWiiSpacePlank",          // 118
    "ZBWiiSpacePlank2",         // 119
    "ZBWiiSpacePlank3",         // 120
    "ZBWiiLogicProducerBoard",  // 121
    "ZBWiiHint",                // 122
};

// Test bindings of table names to classes.
struct Binding {
    // The name is a copy, so the caller's string need not outlive the binding; the class is a
    // plain pointer that gains no reference here.
    std::string name;
    FClass* partClass;
};
// One list shared by all codecs. It is built on the first call, so a binding can be made while
// other static objects are still being set up.
std::vector<Binding>& Bindings() {
    static std::vector<Binding> bindings;
    return bindings;
}

FClass* FindBound(const char* name) {
    for (const Binding& binding : Bindings()) {
        if (binding.name == name) return binding.partClass;
    }
    return nullptr;
}

// Bytes moved through a zip codec's buffer per call.
constexpr uint32_t kZipBuffer = 256;
// Bytes the marker scan reads at once.
constexpr uint32_t kScanChunk = 4096;

// A byte block of the memory manager.
uint8_t* Allocate(uint32_t size) {
    // A size of 0 asks for one byte, so callers can take null as a failed allocation and not as an
    // empty block.
    return static_cast<uint8_t*>(FtMalloc(size ? size : 1, L"ZBWiiLevelBIN", FMEM_HEAP_DEFAULT, 4));
}

// Appends count bytes to a block of *size bytes and *capacity room.
bool Append(uint8_t*& block, uint32_t& size, uint32_t& capacity, const uint8_t* bytes, uint32_t count) {
    // Nothing to add counts as success and leaves a null block null.
    if (count == 0) return true;
    if (size + count > capacity) {
        // Room starts at 256 bytes and doubles until the new bytes fit: 200 bytes held plus 100
        // more exceed 256, so the block moves to one of 512.
        uint32_t room = capacity ? capacity : kZipBuffer;
        while (room < size + count) room *= 2;
        uint8_t* grown = Allocate(room);
        // The old block, its size and its capacity are untouched on failure, so what was gathered
        // before still belongs to the caller.
        if (!grown) return false;
        if (block) {
            std::memcpy(grown, block, size);
            FtFree(block);
        }
        block = grown;
        capacity = room;
    }
    std::memcpy(block + size, bytes, count);
    size += count;
    return true;
}

// The UTF-16 units of a wide text; characters beyond 16 bits become
// surrogate pairs, and values that are no character the replacement character.
void AppendUnits(const wchar_t* text, std::u16string& units) {
    // A null text adds no units, which is how a missing name or description becomes an empty one.
    for (const wchar_t* c = text; c && *c; c++) {
        uint32_t code = static_cast<uint32_t>(*c);
        // The cast to unsigned makes a negative wchar_t a huge value, so this one test catches
        // both ends of the range.
        if (code > 0x10FFFF) code = 0xFFFD;
        if (code >= 0x10000) {
            // The 20 bits left after the subtraction are split in two halves of 10. For example
            // 0x1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower bits 0x200
            // give 0xDE00.
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
}

// The big-endian unit at a byte offset.
uint32_t UnitAt(const uint8_t* block, uint32_t offset) { return (uint32_t(block[offset]) << 8) | block[offset + 1]; }

// The wide text of the units from offset up to a zero unit or the end of
// the block; surrogate pairs join into one character, a lone one stays.
// Returns the number of units read (without the zero).
uint32_t ReadUnits(const uint8_t* block, uint32_t size, uint32_t offset, std::wstring& text) {
    uint32_t units = 0;
    // Two bytes must remain for a unit, so a single odd byte at the end of the block is ignored.
    while (offset + 1 < size) {
        uint32_t unit = UnitAt(block, offset);
        if (unit == 0) break;
        offset += 2;
        units++;
        // A high surrogate looks ahead one unit, but takes it just when it is a low surrogate;
        // otherwise that unit is left for the next round and read as a character of its own.
        if (unit >= 0xD800 && unit < 0xDC00 && offset + 1 < size) {
            uint32_t low = UnitAt(block, offset);
            if (low >= 0xDC00 && low < 0xE000) {
                offset += 2;
                // A pair counts as two units although it gives one character, because
                // SplitTextBlock works out the description's byte offset from this count.
                units++;
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                continue;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return units;
}

// A new unnamed text object holding the string.
FText* MakeText(const std::wstring& string) {
    // The new object's reference goes to the caller, who has to release it or pass it on.
    FObject* object = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    FText* text = static_cast<FText*>(object);
    *static_cast<FString*>(text) = string.c_str();
    return text;
}
}  // namespace zbwiilevelbin

// The table is resolved once, here. A class registered or bound later does not reach a codec that
// already exists.
ZBWiiLevelBIN::ZBWiiLevelBIN() {
    for (int id = FIRST_ID; id <= LAST_ID; id++) {
        const char* name = zbwiilevelbin::kIdNames[id - FIRST_ID];
        // A binding goes by table name, so binding "ZBWiiArm" changes both id 2 and id 4.
        FClass* partClass = zbwiilevelbin::FindBound(name);
        if (!partClass) partClass = FClass::StaticFindClass(name);
        // An id whose class was not found is inserted with null. GetClassOfId then returns null
        // for it, and GetIdOfClass has to skip such entries.
        classIds.Insert(static_cast<uint8_t>(id), partClass);
    }
}

ZBWiiLevelBIN::~ZBWiiLevelBIN() {}

// ---- header --------------------------------------------------------------------------

uint32_t ZBWiiLevelBIN::PackSettings(const LevelHeader& h) {
    // Masking comes before shifting, so a field that is too large cannot spill into its neighbour.
    // Theme 3, gravity 1, wind rotation 2, wind force 4, level setting 0 and flags 1 give 0x3 +
    // 0x10 + 0x80 + 0x10000 + 0x4000000 = 0x04010093. The flags need no mask, since the shift by
    // 26 drops what lies above their six bits.
    return (h.theme & 0xF) | ((h.gravity & 0x3) << 4) | ((h.windRotation & 0xFF) << 6) | ((h.windForce & 0xFF) << 14) |
           ((h.levelSetting & 0xF) << 22) | (h.levelFlags << 26);
}

// The shifts and masks must stay the mirror of PackSettings. From 0x04010093 the low four bits
// give theme 3, and the shift by 14 followed by the mask gives wind force 4.
void ZBWiiLevelBIN::UnpackSettings(uint32_t settings, LevelHeader& h) {
    h.theme = settings & 0xF;
    h.gravity = (settings >> 4) & 0x3;
    h.windRotation = (settings >> 6) & 0xFF;
    h.windForce = (settings >> 14) & 0xFF;
    h.levelSetting = (settings >> 22) & 0xF;
    h.levelFlags = settings >> 26;
}

bool ZBWiiLevelBIN::ReadHeader(FArchive* archive) {
    if (!archive) return false;
    // An empty or short source is an empty level, not a damaged stream: the
    // fields are read only while whole ones remain.
    auto room = [archive](uint32_t bytes) {
        // A negative remainder is taken as a length the archive cannot tell. The read then goes
        // ahead, and the IsFailed test at the end decides.
        int64_t left = archive->GetRemaining();
        return left < 0 || left >= static_cast<int64_t>(bytes);
    };
    uint32_t settings = 0;
    // Each field is tested by itself, so a source of 10 bytes still sets version and reserved1 and
    // stops at the settings word, for which 2 bytes are left.
    if (!room(4)) return false;
    *archive >> header.version;
    if (!room(4)) return false;
    *archive >> header.reserved1;
    if (!room(4)) return false;
    *archive >> settings;
    UnpackSettings(settings, header);
    if (!room(4)) return false;
    *archive >> header.reserved2;
    if (!room(2)) return false;
    *archive >> header.partCount;
    if (!room(2)) return false;
    *archive >> header.dataOffset;
    return !archive->IsFailed();
}

// The fields add up to 4 + 4 + 4 + 4 + 2 + 2 + 4 = 24 bytes, which is HEADER_SIZE. partCount and
// dataOffset are written as they stand, so the caller must have set them to match the texts and
// parts that follow.
void ZBWiiLevelBIN::WriteHeader(FArchive* archive, uint32_t textSize) const {
    if (!archive) return;
    *archive << header.version << header.reserved1 << PackSettings(header) << header.reserved2 << header.partCount
             << header.dataOffset << textSize;
}

// ---- type ids ------------------------------------------------------------------------

FClass* ZBWiiLevelBIN::GetClassOfId(uint32_t id) {
    // The map's key is one byte: without this test id 258 would wrap to 2 and find the wrong
    // class.
    if (id > 0xFF) return nullptr;
    FTMap<uint8_t, FClass*>::Iterator it = classIds.Find(static_cast<uint8_t>(id));
    return it ? it->Value : nullptr;
}

int ZBWiiLevelBIN::GetIdOfClass(const FClass* partClass) {
    if (!partClass) return -1;
    // Classes are matched by name and not by pointer. For a bound class it is the class's own name
    // that counts, not the table name it was bound to.
    const char* wanted = static_cast<const char*>(partClass->GetName());
    for (FTMap<uint8_t, FClass*>::Iterator it = classIds.Begin(); it; ++it) {
        if (it->Value && std::strcmp(static_cast<const char*>(it->Value->GetName()), wanted) == 0) return it->Key;
    }
    return -1;
}

const char* ZBWiiLevelBIN::GetIdName(uint32_t id) {
    if (id < uint32_t(FIRST_ID) || id > uint32_t(LAST_ID)) return nullptr;
    return zbwiilevelbin::kIdNames[id - FIRST_ID];
}

int ZBWiiLevelBIN::GetIdOfName(const char* name) {
    if (!name) return -1;
    // The search runs upwards, so a name listed twice gives its lower id: "ZBWiiArm" is 2 and not
    // 4.
    for (int id = FIRST_ID; id <= LAST_ID; id++) {
        if (std::strcmp(zbwiilevelbin::kIdNames[id - FIRST_ID], name) == 0) return id;
    }
    return -1;
}

void ZBWiiLevelBIN::StaticBindClass(const char* tableName, FClass* partClass) {
    if (!tableName) return;
    std::vector<zbwiilevelbin::Binding>& bindings = zbwiilevelbin::Bindings();
    // The old binding goes before the new one is added. A name is therefore in the list at most
    // once, and the search can stop at the first match.
    for (size_t i = 0; i < bindings.size(); i++) {
        if (bindings[i].name == tableName) {
            bindings.erase(bindings.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (partClass) bindings.push_back(zbwiilevelbin::Binding{tableName, partClass});
}

void ZBWiiLevelBIN::StaticClearBindings() { zbwiilevelbin::Bindings().clear(); }

// ---- records -------------------------------------------------------------------------

void ZBWiiLevelBIN::GetPartDebugPositions(FArchive* archive, FTArray<PartDebugPos>& positions) {
    if (!archive) return;
    // The scan moves the archive, so its position is kept here for the seek at the end.
    const int from = archive->Tell();
    uint8_t chunk[zbwiilevelbin::kScanChunk];
    // The last three and four bytes read, oldest first.
    uint32_t window3 = 0, window4 = 0, held = 0;
    int32_t start = -1, end = -1;
    int position = from;
    for (;;) {
        unsigned int got = archive->Read(chunk, sizeof chunk);
        // A count larger than the buffer cannot be a real one and ends the scan as an empty read
        // does.
        if (got == 0 || got > sizeof chunk) break;
        for (unsigned int i = 0; i < got; i++) {
            // The windows outlive the chunk, so a marker that begins in one chunk and ends in the
            // next is still found. The closing marker cannot pass for an opening one, since its
            // last three bytes are "/p>".
            window3 = ((window3 << 8) | chunk[i]) & 0xFFFFFF;
            window4 = (window4 << 8) | chunk[i];
            position++;
            if (held < 4) held++;
            // position already lies behind the byte just taken. When "<p>" stands at 100, its last
            // byte brings position to 103, and 103 - 3 gives the 100 that is stored.
            if (held >= 3 && window3 == 0x3C703E) start = position - 3;            // "<p>"
            if (held >= 4 && window4 == 0x3C2F703Eu) end = position - 4;           // "</p>"
            if (start >= 0 && end >= 0) {
                // The list doubles as it fills, so a long scan copies each
                // entry a bounded number of times.
                if (positions.GetCount() >= positions.GetCapacity()) {
                    positions.SetGrow(positions.GetCount() > 8 ? positions.GetCount() : 8);
                }
                PartDebugPos entry;
                entry.start = start;
                entry.end = end;
                positions.PushBack(entry);
                // Both ends are cleared, so the next entry needs a fresh pair of markers.
                start = end = -1;
            }
        }
    }
    archive->Seek(from);
}

// ---- name and description ------------------------------------------------------------

bool ZBWiiLevelBIN::ZipByteData(ZipData* zip) {
    // The filled fields choose the direction: data with a size is packed; no data, but packed
    // bytes and both sizes, is unpacked; anything else is left alone. Since the result is true
    // even after a failure, callers have to look at the buffers themselves.
    if (!zip) return true;
    FObject* object = nullptr;
    if (zip->data && zip->dataSize) {
        object = FObject::StaticConstructObject(FCodecZip::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
        FCodecZip* codec = static_cast<FCodecZip*>(object);
        if (!codec || !codec->Begin(FCodec::TYPE_ENCODE, zbwiilevelbin::kZipBuffer)) {
            FtSafeRelease(object);
            return true;
        }
        uint32_t capacity = 0;
        // Output that does not fit in memory ends the stream where it is.
        bool room = true;
        // Moves what the codec put out to the packed bytes; false when it put out nothing.
        auto drain = [&]() {
            int32_t filled = codec->GetPosition();
            if (filled > 0 && room) {
                room = zbwiilevelbin::Append(zip->packedData, zip->packedSize, capacity, codec->GetBuffer(),
                                             static_cast<uint32_t>(filled));
            }
            // -1 marks the codec's buffer as empty, so the next call fills it from the start and
            // the same bytes are not appended twice.
            codec->SetPosition(-1);
            return filled > 0;
        };
        uint32_t left = zip->dataSize;
        while (left > 0 && room) {
            unsigned long taken = codec->ProcessBuffer(zip->data + (zip->dataSize - left), left);
            // A full buffer can stop the codec before it takes more input:
            // only a call that neither takes nor puts out anything ends it.
            const bool output = drain();
            // A codec that claims more input than it was given, or reports itself broken, also
            // ends the loop; subtracting such a count would make left wrap round.
            if (taken > left || (taken == 0 && !output) || codec->IsBroken()) break;
            left -= static_cast<uint32_t>(taken);
        }
        // Null input asks the codec for what it still holds back. It may need several calls, each
        // drained, until one produces nothing; without them the end of the stream would be lost.
        while (room) {
            unsigned long produced = codec->ProcessBuffer(nullptr, 0);
            drain();
            if (produced == 0) break;
        }
        codec->End();
        FtSafeRelease(object);
        return true;
    }
    if (!zip->data && zip->packedData && zip->packedSize && zip->dataSize) {
        // The size is tested before the allocation, since it can come straight from a level and
        // the buffer is made as large as it says. MAX_TEXT_SIZE itself still passes.
        if (zip->dataSize > MAX_TEXT_SIZE) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiLevelBIN: an unpacked size of %u bytes is above %u\n",
                   zip->dataSize, MAX_TEXT_SIZE);
            return true;
        }
        object = FObject::StaticConstructObject(FCodecZip::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
        FCodecZip* codec = static_cast<FCodecZip*>(object);
        zip->data = zbwiilevelbin::Allocate(zip->dataSize);
        if (!zip->data) {
            FtSafeRelease(object);
            return true;
        }
        // A stream that ends early or breaks leaves zeros behind the bytes it did produce, and
        // zeros read as the end of a text.
        FtMemZero(zip->data, zip->dataSize);
        if (!codec || !codec->Begin(FCodec::TYPE_DECODE, zbwiilevelbin::kZipBuffer)) {
            FtSafeRelease(object);
            return true;
        }
        uint32_t produced = 0, fed = 0;
        while (produced < zip->dataSize) {
            bool filled = false;
            // The buffer is refilled just when it has been marked empty. 600 packed bytes go in as
            // 256, 256 and 88, and after that count is 0.
            if (codec->GetPosition() == -1) {
                uint32_t count = zip->packedSize - fed;
                if (count > zbwiilevelbin::kZipBuffer) count = zbwiilevelbin::kZipBuffer;
                if (count) std::memcpy(codec->GetBuffer(), zip->packedData + fed, count);
                fed += count;
                codec->SetFilled(count);
                filled = count > 0;
            }
            unsigned long n = codec->ProcessBuffer(zip->data + produced, zip->dataSize - produced);
            bool consumed =
                codec->GetPosition() >= 0 && static_cast<uint32_t>(codec->GetPosition()) >= codec->GetBufferSize();
            // Marking a used-up buffer as empty is what makes the next round feed the following
            // bytes.
            if (consumed) codec->SetPosition(-1);
            // filled keeps the retry finite: once the packed bytes have run out nothing new is
            // fed, so a call without output ends the loop. A count above the room left is taken as
            // a failure and is not added.
            if (n == 0 || n > zip->dataSize - produced) {
                // A buffer taken whole without output (the stream's header
                // can span one) is followed by the next one.
                if (n == 0 && consumed && filled && !codec->IsBroken()) continue;
                break;
            }
            produced += static_cast<uint32_t>(n);
        }
        codec->End();
        FtSafeRelease(object);
    }
    return true;
}

// Both zeros are written even for null texts, so a block has at least 4 bytes. Name "A" with no
// description gives three units, the bytes 00 41 00 00 00 00.
void ZBWiiLevelBIN::BuildTextBlock(const wchar_t* name, const wchar_t* desc, uint8_t** block, uint32_t* size) {
    std::u16string units;
    zbwiilevelbin::AppendUnits(name, units);
    units.push_back(0);
    zbwiilevelbin::AppendUnits(desc, units);
    units.push_back(0);
    uint32_t bytes = static_cast<uint32_t>(units.size() * 2);
    uint8_t* out = zbwiilevelbin::Allocate(bytes);
    if (out) {
        for (size_t i = 0; i < units.size(); i++) {
            // The high byte goes first whatever the archive's byte order is, because the block is
            // packed as plain bytes.
            out[2 * i] = static_cast<uint8_t>(units[i] >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(units[i] & 0xFF);
        }
    }
    if (block) {
        *block = out;
    } else {
        // With no place to store the block it is freed here, and size still receives the length
        // that was built.
        FtFree(out);
    }
    if (size) *size = out ? bytes : 0;
}

bool ZBWiiLevelBIN::SplitTextBlock(const uint8_t* block, uint32_t size, FString* name, FString* desc) {
    if (!block) return false;
    std::wstring first, second;
    const uint32_t units = zbwiilevelbin::ReadUnits(block, size, 0, first);
    // The name's units and its zero are skipped: "Hi" has 2 units, so the description begins at
    // byte 6. The sum is made in 64 bits so that it cannot wrap for a block near the 32-bit limit.
    const uint64_t skip = (uint64_t(units) + 1) * 2;
    // A name with no closing zero runs to the end of the block and fails here too, before either
    // string is written.
    if (skip >= size) return false;
    zbwiilevelbin::ReadUnits(block, size, static_cast<uint32_t>(skip), second);
    if (name) *name = first.c_str();
    if (desc) *desc = second.c_str();
    return true;
}

bool ZBWiiLevelBIN::ExtractDataTo(FText** name, FText** desc, uint8_t* packed, int packedSize, int unpackedSize) {
    if (packedSize < 0 || unpackedSize <= 0 || static_cast<uint32_t>(unpackedSize) > MAX_TEXT_SIZE) {
        // An unpacked size of 0 is a level without texts, not damage, so it returns false without
        // a log entry.
        if (unpackedSize != 0) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiLevelBIN: a name and description block of %d bytes (%d packed)\n",
                   unpackedSize, packedSize);
        }
        // packed belongs to this method from the call on, also on the failing paths; the caller
        // must not use or free it afterwards.
        FtFree(packed);
        return false;
    }
    ZipData zip;
    zip.packedData = packed;
    zip.packedSize = static_cast<uint32_t>(packedSize);
    zip.dataSize = static_cast<uint32_t>(unpackedSize);
    if (packed && packedSize > 0) ZipByteData(&zip);
    // A block without packed bytes (or one that did not unpack) reads as zeros.
    if (!zip.data) {
        zip.data = zbwiilevelbin::Allocate(zip.dataSize);
        if (zip.data) FtMemZero(zip.data, zip.dataSize);
    }
    FString first, second;
    // A zeroed block of 4 bytes or more splits into two empty texts and succeeds, while one of 2
    // bytes has no room for a description and fails.
    bool split = zip.data && SplitTextBlock(zip.data, zip.dataSize, &first, &second);
    FtFree(zip.data);
    FtFree(packed);
    if (!split) return false;
    FText* nameText = zbwiilevelbin::MakeText(std::wstring(static_cast<const wchar_t*>(first)));
    FText* descText = zbwiilevelbin::MakeText(std::wstring(static_cast<const wchar_t*>(second)));
    // Both texts are made before either place is touched, so a failure on one side cannot leave a
    // new name beside an old description.
    if (!nameText || !descText) {
        FtSafeRelease(nameText);
        FtSafeRelease(descText);
        return false;
    }
    if (name) {
        // The place takes over the new text's reference, so the one held there before is released
        // first. A place may start as null, but it must not be uninitialised.
        if (*name) (*name)->Release();
        *name = nameText;
    } else {
        nameText->Release();
    }
    if (desc) {
        if (*desc) (*desc)->Release();
        *desc = descText;
    } else {
        descText->Release();
    }
    return true;
}
