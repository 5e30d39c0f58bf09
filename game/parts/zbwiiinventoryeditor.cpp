/*
 * Builds the editor's catalogue of part types from fixed tables of class names and loads a sprite
 * set and the descriptions to go with it. Init resolves the names to classes, fills the category
 * lists and starts one background job that writes straight into the entries. EventJobDone drops
 * objects of the wrong kind, raises the event and marks the catalogue complete. After that,
 * GetPart and GetCategory look entries up, and Sync copies the locks of a profile into them.
 */
#include "game/parts/zbwiiinventoryeditor.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/name.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/spriteset.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"

FIMPLEMENT_CLASS(ZBWiiInventoryEditor, FObject)

int32_t ZBWiiInventoryEditor::EventIDInitComplete = -1;

namespace zbwiiinventoryeditor {

// The order of the names is the order of the entries in a category. They are plain strings
// resolved in Init, so a misspelt name still compiles and merely goes missing from the catalogue.
const char* const kCategory1[] = {"ZBWiiBasketball", "ZBWiiBowlingBall", "ZBWiiTennisBall",
                                  "ZBWiiCrate",      "ZBWiiIceCube",     "ZBWiiRubberDuck",
                                  "ZBWiiSuperBall",  "ZBWiiChampagneBottle", "ZBWiiVase"};
const char* const kCategory2[] = {"ZBWiiBoard",    "ZBWiiSheet",       "ZBWiiWall",
                                  "ZBWiiBoxingGlove", "ZBWiiCatapult", "ZBWiiWaterGun",
                                  "ZBWiiSpringBoard", "ZBWiiFlipper",  "ZBWiiSandbag"};
const char* const kCategory3[] = {"ZBWiiSeesaw", "ZBWiiBalloon", "ZBWiiCage",
                                  "ZBWiiTrapdoor", "ZBWiiRope",  "ZBWiiHook",
                                  "ZBWiiCart",   "ZBWiiCrashTestDummy", "ZBWiiWeight"};
const char* const kCategory4[] = {"ZBWiiTurtle", "ZBWiiSalad",      "ZBWiiMonsterTruck",
                                  "ZBWiiUfo",    "ZBWiiMii",        "ZBWiiHelicopter",
                                  "ZBWiiKarateFigure", "ZBWiiRobot", "ZBWiiArm"};
const char* const kCategory5[] = {"ZBWiiHoverBoard", "ZBWiiCannon", "ZBWiiBellow",
                                  "ZBWiiCandle",     "ZBWiiDynamite", "ZBWiiNitro",
                                  "ZBWiiFuze",       "ZBWiiFireworkRocket", "ZBWiiRocketWheel"};
const char* const kCategory6[] = {"ZBWiiMagnifyingGlass", "ZBWiiMirror",            "ZBWiiPinball",
                                  "ZBWiiLightningGenerator", "ZBWiiLightningArrester", "ZBWiiLightningConverter",
                                  "ZBWiiLaserCannon",     "ZBWiiFlashlight",        "ZBWiiLightBulb"};
const char* const kCategory7[] = {"ZBWiiPowerSocket",      "ZBWiiPowerSocketButton", "ZBWiiPowerSocketLever",
                                  "ZBWiiPowerSocketLight", "ZBWiiPowerSocketLogic",  "ZBWiiPowerDistribution",
                                  "ZBWiiHoover",           "ZBWiiToaster",           "ZBWiiVentilator"};
const char* const kCategory8[] = {"ZBWiiGravityMachine", "ZBWiiElectricMotor", "ZBWiiGenerator",
                                  "ZBWiiConveyorBelt",   "ZBWiiBelt",          "ZBWiiBeltWheel",
                                  "ZBWiiGearWheel",      "ZBWiiLiftingRamp",   "ZBWiiPaddleWheel"};
const char* const kCategory9[] = {"ZBWiiPinWheel",         "ZBWiiSteamMachine",    "ZBWiiSteamBoiler",
                                  "ZBWiiSteamPipeStraight", "ZBWiiSteamPipeCurved", "ZBWiiSteamPipeTPiece",
                                  "ZBWiiSteamPipeValve"};
const char* const kCategory10[] = {"ZBWiiBlower", "ZBWiiTubeTilting", "ZBWiiTubeStraight", "ZBWiiTubeCurved",
                                   "ZBWiiFunnel", "ZBWiiForm",        "ZBWiiAxle"};
const char* const kCategory11[] = {"ZBWiiBasketballBasket", "ZBWiiBonusObject", "ZBWiiLogicOrder", "ZBWiiClock",
                                   "ZBWiiCounter"};
const char* const kCategory12[] = {"ZBWiiLogicAndOr",  "ZBWiiLogicIfPlayer", "ZBWiiLogicIncDec",
                                   "ZBWiiLogicLevelEnd", "ZBWiiLogicWire",   "ZBWiiLogicTrigger",
                                   "ZBWiiLogicNot",    "ZBWiiLogicProducer", "ZBWiiLogicSwitch"};
const char* const kCategory13[] = {"ZBWiiCaribbeanPillar", "ZBWiiCaribbeanPlank", "ZBWiiLogicProducerBoard",
                                   "ZBWiiGreenLandPillar", "ZBWiiGreenLandPlank", "ZBWiiIcePillar",
                                   "ZBWiiDesertPillar",    "ZBWiiDesertPlank",    "ZBWiiIcePlank"};
const char* const kCategory14[] = {"ZBWiiCrystalPillar", "ZBWiiCrystalPlank", "ZBWiiHint",
                                   "ZBWiiLavaPillar",    "ZBWiiLavaPlank",    "ZBWiiSpacePillar",
                                   "ZBWiiSpacePlank2",   "ZBWiiSpacePlank3",  "ZBWiiSpacePlank"};

// Takes the length from the array's type at compile time, so a table can grow without a number to
// keep in step. A plain pointer would not compile here.
template <int N>
constexpr int Count(const char* const (&)[N]) {
    return N;
}

// Category index 0 is kCategory1, and so on. The fourteen tables hold 118 names: eleven have nine,
// two have seven and one has five. A row more than CATEGORY_COUNT fails to compile, while a row
// too few would leave a null table with a count of 0 at the end.
const struct {
    const char* const* Classes;
    int Count;
} kCategories[ZBWiiInventoryEditor::CATEGORY_COUNT] = {
    {kCategory1, Count(kCategory1)},   {kCategory2, Count(kCategory2)},   {kCategory3, Count(kCategory3)},
    {kCategory4, Count(kCategory4)},   {kCategory5, Count(kCategory5)},   {kCategory6, Count(kCategory6)},
    {kCategory7, Count(kCategory7)},   {kCategory8, Count(kCategory8)},   {kCategory9, Count(kCategory9)},
    {kCategory10, Count(kCategory10)}, {kCategory11, Count(kCategory11)}, {kCategory12, Count(kCategory12)},
    {kCategory13, Count(kCategory13)}, {kCategory14, Count(kCategory14)},
};

// The one type of which a level may hold a single part.
constexpr char kSingle[] = "ZBWiiGravityMachine";

}  // namespace zbwiiinventoryeditor

ZBWiiInventoryEditor::ZBWiiInventoryEditor()
    : m_InitCompleteHandlers(FMEM_HEAP_DEFAULT), m_InitComplete(0), m_pSpriteSet(nullptr) {
    m_aCategories.SetGrow(8);
    RegisterEventOnce(EventIDInitComplete, StaticGetClass(), "InitComplete", m_InitCompleteHandlers, ROUTING_BUBBLE);
}

ZBWiiInventoryEditor::~ZBWiiInventoryEditor() {
    FtSafeRelease(m_pSpriteSet);
    for (int c = 0; c < m_aCategories.GetCount(); c++) {
        Category& category = m_aCategories[c];
        // The entries hold counted descriptions, which are released one by one before the lists
        // are emptied. Their classes are not counted here and are left alone.
        for (int e = 0; e < category.GetCount(); e++) FtSafeRelease(category[e].Description);
    }
    m_aCategories.Empty(0);
    m_InitCompleteHandlers.Empty(0);
}

void ZBWiiInventoryEditor::Serialize(FArchive& archive) { FObject::Serialize(archive); }

void ZBWiiInventoryEditor::PostLoad() { FObject::PostLoad(); }

// Gives the names as the tables hold them, without a catalogue object and including classes that
// aren't registered. Index 8 gives kCategory9 with a count of 7; index 14 or -1 gives null and a
// count of 0. The count pointer may be null.
const char* const* ZBWiiInventoryEditor::StaticCategoryClasses(int category, int* count) {
    const bool inside = category >= 0 && category < CATEGORY_COUNT;
    if (count) *count = inside ? zbwiiinventoryeditor::kCategories[category].Count : 0;
    return inside ? zbwiiinventoryeditor::kCategories[category].Classes : nullptr;
}

// Works in two passes: the first builds all categories and entries, the second hands the address
// of each description slot to the job. Merging them would let a growing list move slots the job
// already knows.
void ZBWiiInventoryEditor::Init() {
    using namespace zbwiiinventoryeditor;
    // A finished catalogue is left alone, since another pass would append all categories a second
    // time.
    if (m_InitComplete) return;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job nothing has been added yet and the completion flag stays 0, so Init can be
    // called again later. No event is raised in this case.
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiInventoryEditor: no loader job for the catalogue.\n");
        return;
    }
    job->SetOuter(this);
    // The loader fills the slot without looking at it: an earlier set goes first.
    FtSafeRelease(m_pSpriteSet);
    job->LoadResource("PartsSpriteSet", "PartsSpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));

    // Every category is in place before the first slot is handed out: the
    // slots lie inside the entry lists, which must not move afterwards.
    const int first = m_aCategories.GetCount();
    int missing = 0;
    for (const auto& table : kCategories) {
        // The reference below is taken from the new index and used only within this round, because
        // the next Add may move the categories.
        const int index = m_aCategories.Add(1);
        Category& category = m_aCategories[index];
        for (int i = 0; i < table.Count; i++) {
            // A class that isn't registered is counted and left out, so the entries after it move
            // up: an index into a category need not match the index into its name table.
            FClass* partClass = FClass::StaticFindClass(table.Classes[i]);
            if (!partClass) {
                missing++;
                continue;
            }
            Part entry;
            entry.Class = partClass;
            // 1 allows a single such part in a level; -1 stands for no limit.
            entry.Maximum = std::strcmp(table.Classes[i], kSingle) == 0 ? 1 : -1;
            category.PushBack(entry);
        }
    }
    if (missing) {
        FtLogf(FTextDevice::FORMAT_DEV, L"ZBWiiInventoryEditor: %d of the %d part classes are not registered.\n",
               missing, ENTRY_COUNT);
    }
    // One buffer serves all entries in turn; it has room for the longest name and its closing
    // zero.
    char name[FName::MAX_LENGTH + 1];
    for (int c = first; c < m_aCategories.GetCount(); c++) {
        Category& category = m_aCategories[c];
        for (int e = 0; e < category.GetCount(); e++) {
            Part& entry = category[e];
            const char* className = static_cast<const char*>(entry.Class->GetName());
            // A class for which no description name can be formed stays in the catalogue with its
            // description left null.
            if (!ZBWiiPartsInfo::StaticDescriptionName(className, name, sizeof name)) continue;
            job->LoadResource("PartDescriptions", name, reinterpret_cast<FObject**>(entry.GetDescriptionHandle()));
        }
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiInventoryEditor::EventJobDone));
    loader->ProcessJob(job);
    // Gives up this function's reference; the job's further life is the loader's affair.
    job->Release();
}

void ZBWiiInventoryEditor::EventJobDone(FObject*, void* arguments) {
    // A storage may hold another kind of object under a loaded name.
    if (m_pSpriteSet && !reinterpret_cast<FObject*>(m_pSpriteSet)->IsKindOf(FSpriteSet::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiInventoryEditor: \"PartsSpriteSet\" is not a sprite set.\n");
        FtSafeRelease(m_pSpriteSet);
    }
    FClass* descriptionClass = ZBWiiPartDescription::StaticGetClass();
    for (int c = 0; c < m_aCategories.GetCount(); c++) {
        Category& category = m_aCategories[c];
        for (int e = 0; e < category.GetCount(); e++) {
            Part& entry = category[e];
            // The slot's type promises a description, but the loader may have put something else
            // there. It is therefore treated as a plain object until its class has been checked.
            FObject* loaded = reinterpret_cast<FObject*>(entry.Description);
            // An empty slot is accepted without a message, so users of an entry must be ready for
            // a null description.
            if (!loaded || loaded->IsKindOf(descriptionClass)) continue;
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiInventoryEditor: the description of %hs is not a part description.\n",
                   static_cast<const char*>(entry.Class->GetName()));
            // The slot is cleared before the release, so the entry never points at a freed object.
            // The release goes through the plain object pointer, as this is not a description.
            entry.Description = nullptr;
            loaded->Release();
        }
    }
    if (FObject* event = FObject::StaticGetObject(EventIDInitComplete)) {
        if (event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, arguments);
    }
    // Set after the event, so handlers still find the flag at 0. From here on Init returns at
    // once.
    m_InitComplete = 1;
}

void ZBWiiInventoryEditor::Exit() {}

// Searches the categories in order and returns the first entry with exactly this class; a derived
// class doesn't match its base. The result points into the entry list and can be written through,
// so it is good only as long as that list doesn't move. Null for a null or unlisted class.
ZBWiiInventoryEditor::Part* ZBWiiInventoryEditor::GetPart(FClass* partClass) {
    if (!partClass) return nullptr;
    for (int c = 0; c < m_aCategories.GetCount(); c++) {
        Category& category = m_aCategories[c];
        for (int e = 0; e < category.GetCount(); e++) {
            if (category[e].Class == partClass) return &category[e];
        }
    }
    return nullptr;
}

// Sets the lock flag of all entries from the profile's list. It works on the entries present at
// the time, so before Init has filled the catalogue it changes nothing.
void ZBWiiInventoryEditor::Sync(ZBWiiProfile* profile) {
    if (!profile) return;
    // The list is used by reference, not copied, so the profile has to stay locked until the last
    // comparison. An early return added in the loops would have to unlock it first.
    profile->LockProfile();
    const std::vector<ZBWiiProfile::LockedPart>& locked = profile->GetData().LockedParts;
    for (int c = 0; c < m_aCategories.GetCount(); c++) {
        Category& category = m_aCategories[c];
        for (int e = 0; e < category.GetCount(); e++) {
            Part& entry = category[e];
            // Starts from unlocked, so a part that has left the profile's list since the last call
            // becomes available again.
            entry.Locked = 0;
            // A record without a class (one this program lacks) matches no entry.
            for (const ZBWiiProfile::LockedPart& record : locked) {
                if (record.Class && record.Class == entry.Class) {
                    entry.Locked = 1;
                    break;
                }
            }
        }
    }
    profile->UnlockProfile();
}

// Null for an index outside the lists, and so for any index before Init. The category returned may
// be shorter than its name table, since unregistered classes are missing from it.
const ZBWiiInventoryEditor::Category* ZBWiiInventoryEditor::GetCategory(int index) const {
    return index >= 0 && index < m_aCategories.GetCount() ? &m_aCategories[index] : nullptr;
}
