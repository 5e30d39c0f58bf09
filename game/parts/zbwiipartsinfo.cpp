/*
 * Keeps the list of part classes with their descriptions, sorted by displayed name for lookup by
 * index. Init must run first: it adds an entry for each class name that is registered.
 * InitResources then queues one job that loads the descriptions straight into those entries, and
 * EventJobDone drops objects of the wrong class and sorts the list. While the job runs, m_bLoading
 * stops Init from growing the array, as that could move the slots being filled. An index therefore
 * means a different part before and after the sort.
 */
#include "game/parts/zbwiipartsinfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/str.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"
#include "game/parts/zbwiipartdescription.h"

FIMPLEMENT_CLASS(ZBWiiPartsInfo, FObject)

namespace zbwiipartsinfo {

// Class names in the order Init looks them up. The array size is CLASS_COUNT, so a longer list
// does not compile and the constant must grow with it.
const char* const kClasses[ZBWiiPartsInfo::CLASS_COUNT] = {
    "ZBWiiBasketball",        "ZBWiiBowlingBall",        "ZBWiiCrate",              "ZBWiiCage",
    "ZBWiiBalloon",           "ZBWiiRubberDuck",         "ZBWiiTennisBall",         "ZBWiiVase",
    "ZBWiiFuze",              "ZBWiiBasketballBasket",   "ZBWiiBoxingGlove",        "ZBWiiCrashTestDummy",
    "ZBWiiTrapdoor",          "ZBWiiConveyorBelt",       "ZBWiiLiftingRamp",        "ZBWiiCatapult",
    "ZBWiiMirror",            "ZBWiiSpringBoard",        "ZBWiiElectricMotor",      "ZBWiiGenerator",
    "ZBWiiLightBulb",         "ZBWiiLaserCannon",        "ZBWiiPowerSocket",        "ZBWiiPowerSocketLever",
    "ZBWiiPowerSocketButton", "ZBWiiPowerSocketLight",   "ZBWiiPowerSocketLogic",   "ZBWiiLightningArrester",
    "ZBWiiLightningGenerator", "ZBWiiLightningConverter", "ZBWiiPinball",           "ZBWiiPowerDistribution",
    "ZBWiiBellow",            "ZBWiiBlower",             "ZBWiiVentilator",         "ZBWiiTubeCurved",
    "ZBWiiTubeStraight",      "ZBWiiTubeTilting",        "ZBWiiFunnel",             "ZBWiiPinWheel",
    "ZBWiiHoover",            "ZBWiiDynamite",           "ZBWiiIceCube",            "ZBWiiRocketWheel",
    "ZBWiiCannon",            "ZBWiiCandle",             "ZBWiiMagnifyingGlass",    "ZBWiiNitro",
    "ZBWiiFireworkRocket",    "ZBWiiFlashlight",         "ZBWiiLogicAndOr",         "ZBWiiLogicProducer",
    "ZBWiiLogicIfPlayer",     "ZBWiiLogicIncDec",        "ZBWiiLogicLevelEnd",      "ZBWiiClock",
    "ZBWiiLogicNot",          "ZBWiiLogicOrder",         "ZBWiiLogicTrigger",       "ZBWiiAxle",
    "ZBWiiSheet",             "ZBWiiBoard",              "ZBWiiForm",               "ZBWiiWall",
    "ZBWiiCounter",           "ZBWiiPaddleWheel",        "ZBWiiLogicSwitch",        "ZBWiiSteamPipeValve",
    "ZBWiiSteamBoiler",       "ZBWiiSteamMachine",       "ZBWiiSteamPipeCurved",    "ZBWiiSteamPipeStraight",
    "ZBWiiSteamPipeTPiece",   "ZBWiiArm",                "ZBWiiFlipper",            "ZBWiiHelicopter",
    "ZBWiiKarateFigure",      "ZBWiiMii",                "ZBWiiMonsterTruck",       "ZBWiiRobot",
    "ZBWiiTurtle",            "ZBWiiSalad",              "ZBWiiGravityMachine",     "ZBWiiBonusObject",
    "ZBWiiChampagneBottle",   "ZBWiiHoverBoard",         "ZBWiiSuperBall",          "ZBWiiToaster",
    "ZBWiiUfo",               "ZBWiiWaterGun",           "ZBWiiSandbag",            "ZBWiiBelt",
    "ZBWiiBeltWheel",         "ZBWiiWeight",             "ZBWiiHook",               "ZBWiiRope",
    "ZBWiiCart",              "ZBWiiSeesaw",             "ZBWiiGearWheel",          "ZBWiiLogicWire",
    "ZBWiiCaribbeanPillar",   "ZBWiiCaribbeanPlank",     "ZBWiiLavaPillar",         "ZBWiiLavaPlank",
    "ZBWiiCrystalPillar",     "ZBWiiCrystalPlank",       "ZBWiiDesertPillar",       "ZBWiiDesertPlank",
    "ZBWiiGreenLandPillar",   "ZBWiiGreenLandPlank",     "ZBWiiIcePillar",          "ZBWiiIcePlank",
    "ZBWiiSpacePillar",       "ZBWiiSpacePlank",         "ZBWiiSpacePlank2",        "ZBWiiSpacePlank3",
    "ZBWiiLogicProducerBoard", "ZBWiiHint",
};

// Part classes whose description is not named after the class.
const struct {
    const char* Class;
    const char* Description;
} kOwnNames[] = {
    {"ZBWiiCaribbeanPillar", "CaribbeanBackgroundPillarDesc"},
    {"ZBWiiCaribbeanPlank", "CaribbeanBackgroundWallDesc"},
    {"ZBWiiLavaPillar", "LavaBackgroundPillarDesc"},
    {"ZBWiiLavaPlank", "LavaBackgroundWallDesc"},
    {"ZBWiiCrystalPillar", "CrystalBackgroundPillarDesc"},
    {"ZBWiiCrystalPlank", "CrystalBackgroundWallDesc"},
    {"ZBWiiDesertPillar", "DesertBackgroundPillarDesc"},
    {"ZBWiiDesertPlank", "DesertBackgroundWallDesc"},
    {"ZBWiiGreenLandPillar", "GreenlandBackgroundPillarDesc"},
    {"ZBWiiGreenLandPlank", "GreenlandBackgroundWallDesc"},
    {"ZBWiiIcePillar", "IceBackgroundPillarDesc"},
    {"ZBWiiIcePlank", "IceBackgroundWallDesc"},
    {"ZBWiiSpacePillar", "SpaceBackgroundPillarDesc"},
    {"ZBWiiSpacePlank", "SpaceBackgroundWall1Desc"},
    {"ZBWiiSpacePlank2", "SpaceBackgroundWall2Desc"},
    {"ZBWiiSpacePlank3", "SpaceBackgroundWall3Desc"},
    {"ZBWiiLogicProducerBoard", "HideBoardDesc"},
};

constexpr char kPrefix[] = "ZBWii";

// The name of a description as 16-bit code units (the console's wide
// characters), with the umlauts spelt out; empty without a name.
std::u16string SortKey(const ZBWiiPartsInfo::PartInfo& entry, bool& named) {
    // An entry without a description or a name is reported apart from its key, so that it differs
    // from one whose name is an empty text.
    named = entry.Description && entry.Description->PartName;
    if (!named) return std::u16string();
    // The replacements work on a copy; the description's own name stays as it is. By plain code
    // order "Ö" would come after "z", whereas "Öl" as "Oel" sorts among the words with O.
    FString text(static_cast<const FString&>(*entry.Description->PartName));
    text.Replace(L"\u00D6", L"Oe");
    text.Replace(L"\u00F6", L"oe");
    text.Replace(L"\u00C4", L"Ae");
    text.Replace(L"\u00E4", L"ae");
    text.Replace(L"\u00DC", L"Ue");
    text.Replace(L"\u00FC", L"ue");
    std::u16string units;
    for (const wchar_t* c = static_cast<const wchar_t*>(text); c && *c; c++) {
        uint32_t code = static_cast<uint32_t>(*c);
        // Where wchar_t has 32 bits, a code above 0xFFFF is split into a surrogate pair: 0x1F600
        // less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00. Where it has 16 bits the text
        // already holds such pairs, so both cases give the same order.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            code -= 0x10000;
            units.push_back(char16_t(0xD800 + (code >> 10)));
            units.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(char16_t(code & 0xFFFF));
        }
    }
    return units;
}

// Adapts the sort's untyped callback to StaticPartInfo. The const casts do no harm, as that method
// only reads its entries.
int Compare(const void* a, const void* b, void* context) {
    return ZBWiiPartsInfo::StaticPartInfo(
        const_cast<ZBWiiPartsInfo::PartInfo*>(static_cast<const ZBWiiPartsInfo::PartInfo*>(a)),
        const_cast<ZBWiiPartsInfo::PartInfo*>(static_cast<const ZBWiiPartsInfo::PartInfo*>(b)), context);
}

}  // namespace zbwiipartsinfo

// Each copy of an entry holds its own reference to the description; the class pointer is not
// counted.
ZBWiiPartsInfo::PartInfo::PartInfo(const PartInfo& other) : Class(other.Class), Description(other.Description) {
    if (Description) Description->AddRef();
}

// The new description is referenced before the old one is released. In the other order, assigning
// an entry to itself could free the description it is about to keep.
ZBWiiPartsInfo::PartInfo& ZBWiiPartsInfo::PartInfo::operator=(const PartInfo& other) {
    if (other.Description) other.Description->AddRef();
    FtSafeRelease(Description);
    Class = other.Class;
    Description = other.Description;
    return *this;
}

ZBWiiPartsInfo::PartInfo::~PartInfo() { FtSafeRelease(Description); }

ZBWiiPartsInfo::ZBWiiPartsInfo() : m_bRequested(false), m_bLoading(false) {}

ZBWiiPartsInfo::~ZBWiiPartsInfo() { m_aParts.Empty(0); }

const char* ZBWiiPartsInfo::StaticClassName(int index) {
    return index >= 0 && index < CLASS_COUNT ? zbwiipartsinfo::kClasses[index] : nullptr;
}

// Looks in kOwnNames first, then swaps the prefix for the suffix: "ZBWiiCrate" gives "CrateDesc",
// while "ZBWiiIcePlank" gives "IceBackgroundWallDesc". A name without the prefix, or with nothing
// after it, fails. On failure out holds an empty string, provided it has room for one.
bool ZBWiiPartsInfo::StaticDescriptionName(const char* className, char* out, size_t room) {
    using namespace zbwiipartsinfo;
    if (!out || room == 0) return false;
    out[0] = 0;
    if (!className) return false;
    for (const auto& own : kOwnNames) {
        if (std::strcmp(own.Class, className) == 0) {
            if (std::strlen(own.Description) >= room) return false;
            std::memcpy(out, own.Description, std::strlen(own.Description) + 1);
            return true;
        }
    }
    const size_t prefix = sizeof kPrefix - 1;
    if (std::strncmp(className, kPrefix, prefix) != 0 || !className[prefix]) return false;
    const int written = std::snprintf(out, room, "%sDesc", className + prefix);
    // snprintf returns the length without the terminator, so a result equal to room was already
    // cut. "CrateDesc" has 9 characters and needs room for 10; a shortened name is discarded,
    // since it would ask for another resource.
    if (written < 0 || size_t(written) >= room) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Returns 0 only while a load is running. Unregistered classes are skipped and counted for the
// log, so the list can be shorter than CLASS_COUNT and its indices need not match those of
// StaticClassName.
int ZBWiiPartsInfo::Init() {
    // The job fills slots inside the list: it must not move while it runs.
    if (m_bLoading) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPartsInfo: the list cannot grow while its descriptions load.\n");
        return 0;
    }
    int missing = 0;
    for (int i = 0; i < CLASS_COUNT; i++) {
        FClass* partClass = FClass::StaticFindClass(zbwiipartsinfo::kClasses[i]);
        if (!partClass) {
            missing++;
            continue;
        }
        PartInfo entry;
        entry.Class = partClass;
        m_aParts.PushBack(entry);
    }
    if (missing) {
        FtLogf(FTextDevice::FORMAT_DEV, L"ZBWiiPartsInfo: %d of the %d part classes are not registered.\n", missing,
               CLASS_COUNT);
    }
    return 1;
}

// Starts the load at most once and returns 1 in every case, so the result does not tell whether a
// job was started. With an empty list, no loader or no job, m_bRequested stays false and a later
// call can try again.
int ZBWiiPartsInfo::InitResources() {
    if (m_aParts.GetCount() == 0 || m_aParts[0].Description || m_bRequested) return 1;
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return 1;
    FObjectLoader::Job* job = loader->CreateJob(1);
    if (!job) return 1;
    job->SetOuter(this);
    char name[FName::MAX_LENGTH + 1];
    for (int i = 0; i < m_aParts.GetCount(); i++) {
        PartInfo& entry = m_aParts[i];
        if (!StaticDescriptionName(static_cast<const char*>(entry.Class->GetName()), name, sizeof name)) continue;
        // The job receives the address of the entry's own pointer, so the array must stay in place
        // until EventJobDone. A class without a description name was skipped above and keeps its
        // entry.
        job->LoadResource("PartDescriptions", name, reinterpret_cast<FObject**>(&entry.Description));
    }
    job->AddCallback(this, static_cast<FObject::HANDLER>(&ZBWiiPartsInfo::EventJobDone));
    // Both flags are set before the job is processed. Should the job finish inside ProcessJob,
    // setting them afterwards would leave m_bLoading true and block Init from then on.
    m_bRequested = true;
    m_bLoading = true;
    loader->ProcessJob(job);
    FtSafeRelease(job);
    return 1;
}

// Runs when the job is done: checks the class of what was loaded, then sorts.
void ZBWiiPartsInfo::EventJobDone(FObject*, void*) {
    m_bLoading = false;
    // A storage may hold another kind of object under a description's name.
    FClass* descriptionClass = ZBWiiPartDescription::StaticGetClass();
    for (int i = 0; i < m_aParts.GetCount(); i++) {
        PartInfo& entry = m_aParts[i];
        if (entry.Description && !reinterpret_cast<FObject*>(entry.Description)->IsKindOf(descriptionClass)) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPartsInfo: the description of %hs is not a part description.\n",
                   static_cast<const char*>(entry.Class->GetName()));
            FObject* wrong = reinterpret_cast<FObject*>(entry.Description);
            // The slot is cleared before the release, so the entry never points at an object that
            // may be gone. The part stays in the list without a description.
            entry.Description = nullptr;
            wrong->Release();
        }
    }
    if (m_aParts.GetCount() > 0) {
        FtQuickSort(m_aParts.GetData(), static_cast<unsigned long>(m_aParts.GetCount()), sizeof(PartInfo),
                    &zbwiipartsinfo::Compare, nullptr);
    }
}

// Named entries come before unnamed ones, and two unnamed ones compare equal. Names compare by
// code unit, so case matters: "Z" (0x5A) comes before "a" (0x61).
int ZBWiiPartsInfo::StaticPartInfo(PartInfo* a, PartInfo* b, void*) {
    bool namedA = false, namedB = false;
    const std::u16string keyA = zbwiipartsinfo::SortKey(*a, namedA);
    const std::u16string keyB = zbwiipartsinfo::SortKey(*b, namedB);
    if (namedA != namedB) return namedA ? -1 : 1;
    const int c = keyA.compare(keyB);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The index is a place in the current list, which the sort rearranges; outside the list the result
// is null.
FClass* ZBWiiPartsInfo::GetClass(int index) const {
    return index >= 0 && index < m_aParts.GetCount() ? m_aParts[index].Class : nullptr;
}

// Null also for a listed part whose description has not loaded or was rejected. No reference is
// added, so a caller that keeps the pointer beyond the list's life needs its own.
const ZBWiiPartDescription* ZBWiiPartsInfo::GetDescription(int index) const {
    return index >= 0 && index < m_aParts.GetCount() ? m_aParts[index].Description : nullptr;
}

void ZBWiiPartsInfo::Tick(float, unsigned int) {}

bool ZBWiiPartsInfo::Draw(FGraphicsDevice*) { return true; }
