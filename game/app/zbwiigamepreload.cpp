// The game's storage preloading: the storages it will need are loaded ahead
// of time as jobs of the engine's object loader, in four stages (at Init, as
// two start-up steps, and with the first level load), so that later requests
// for their objects find them registered. The loaded storages are only
// registered with the engine, never kept by the game; a storage that cannot
// be opened is the loader's and the storage system's to report.
#include <cstdint>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/str.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartsinfo.h"
#include "platform/sc/sc.h"

namespace zbwiigamepreload {
// Job flag of a job worked through at once on the calling thread.
constexpr uint32_t kJobAtOnce = 0x2;
constexpr uint32_t kCached = FStorage::LOAD_CACHE;  // 0x40000

struct Storage {
    const wchar_t* Path;
    uint32_t Flags;
};

const Storage kMain[] = {
    {L"UI\\ui.ovs", kCached},       {L"Common\\common.ovs", 0},  {L"UI\\awards.ovs", kCached},
    {L"UI\\uimainmenu.ovs", 0},     {L"UI\\uisounds.ovs", kCached},
};

const wchar_t* const kIngameFirst[] = {L"UI\\partstypesspriteset.ovs", L"UI\\partsspriteset.ovs",
                                       L"UI\\uiprofileselection.ovs",  L"UI\\uichapterlevelselect.ovs",
                                       L"UI\\uimultiplayer.ovs",       L"UI\\uieditor.ovs"};
const wchar_t* const kIngameSecond[] = {L"UI\\uiingamemenu.ovs", L"UI\\uisummary.ovs", L"Parts\\partdesc.ovs",
                                        L"Tools\\rfl.ovs"};
const wchar_t* const kIngameThemes[] = {L"Themes\\caribbean.ovs", L"Themes\\constructionroom.ovs",
                                        L"Themes\\crystal.ovs", L"Themes\\desert.ovs", L"Themes\\greenland.ovs"};

const wchar_t* const kLevelThemes[] = {L"Themes\\ice.ovs", L"Themes\\lava.ovs", L"Themes\\space.ovs"};
// The parts whose storages go in jobs of ten, in order.
const wchar_t* const kParts[] = {
    L"arm", L"axle", L"backgroundwall", L"balloon", L"basketball", L"basketballbasket", L"bellow", L"belt",
    L"beltwheel", L"bird", L"blower", L"board", L"bonusobject", L"bowlingball", L"boxingglove", L"cable", L"cage",
    L"candle", L"cannon", L"cart", L"catapult", L"champagnebottle", L"clock", L"conveyorbelt", L"counter",
    L"crashtestdummy", L"crate", L"dynamite", L"electricmotor", L"fireworkrocket", L"flashlight", L"flipper", L"form",
    L"funnel", L"fuze", L"gearwheel", L"generator", L"gravitymachine", L"helicopter", L"hideboard", L"hint", L"hook",
    L"hoover", L"hoverboard", L"icecube", L"karatefigure", L"lasercannon", L"liftingramp", L"lightbulb",
    L"lightningarrester", L"lightningconverter", L"lightninggenerator", L"logicandor", L"logicifplayer",
    L"logicincdec", L"logiclevelend", L"logicnot", L"logicorder", L"logicproducer", L"logicswitch", L"logictrigger",
    L"logicwire", L"magnifyingglass", L"mii", L"mirror", L"monstertruck", L"nitro", L"paddlewheel", L"pillow",
    L"pinball", L"pinwheel", L"powerdistribution", L"powersocket", L"powersocketbutton", L"powersocketlever",
    L"powersocketlight", L"powersocketlogic", L"robot", L"rocketwheel", L"rope", L"rubberduck", L"salad",
    L"sandbag", L"seesaw", L"sheet", L"springboard", L"steamboiler", L"steammachine", L"steampipecurved",
    L"steampipestraight", L"steampipetpiece", L"steampipevalve", L"superball", L"tennisball", L"toaster",
    L"trapdoor", L"tubecurved", L"tubestraight", L"tubetilting", L"turtle"};
constexpr int kPartsPerJob = 10;
// What the level's own job receives: the last parts and the systems.
const wchar_t* const kLevelRest[] = {
    L"Parts\\ufo.ovs",          L"Parts\\vase.ovs",           L"Parts\\ventilator.ovs",    L"Parts\\wall.ovs",
    L"Parts\\watergun.ovs",     L"Parts\\weight.ovs",         L"Systems\\electricity.ovs", L"Systems\\explosion.ovs",
    L"Systems\\fire.ovs",       L"Systems\\laser.ovs",        L"Systems\\lightning.ovs",   L"Systems\\logic.ovs",
    L"Systems\\steam.ovs",      L"Systems\\wind.ovs"};

// A job of the loader for the game (one reference for the caller), or null without a loader.
FObjectLoader::Job* NewJob(ZBWiiGame* game, uint32_t flags) {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(flags) : nullptr;
    if (job) job->SetOuter(game);
    return job;
}

// Hands the job to the loader and lets it go.
void Hand(FObjectLoader::Job* job) {
    if (!job) return;
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->ProcessJob(job);
    job->Release();
}

void AddStorage(FObjectLoader::Job* job, const wchar_t* path, uint32_t flags = 0) {
    if (job) job->LoadStorage(path, nullptr, flags);
}

// A job of one storage, handed to the loader at once.
void LoadAlone(ZBWiiGame* game, const wchar_t* path) {
    FObjectLoader::Job* job = NewJob(game, FObjectLoader::JOB_BACKGROUND);
    AddStorage(job, path);
    Hand(job);
}
}  // namespace zbwiigamepreload

void ZBWiiGame::PreLoadStoragesIntro() {
    using namespace zbwiigamepreload;
    FObjectLoader::Job* job = NewJob(this, kJobAtOnce);
    if (!job) return;
    const uint8_t language = SCGetLanguage();
    const wchar_t* homeMenu = language == SC_LANGUAGE_FRENCH    ? L"Tools\\hbmfra.ovs"
                              : language == SC_LANGUAGE_SPANISH ? L"Tools\\hbmspa.ovs"
                                                                : L"Tools\\hbmeng.ovs";
    AddStorage(job, homeMenu);
    AddStorage(job, L"Tools\\homebuttonmenu.ovs");
    AddStorage(job, L"Parts\\partscommon.ovs");
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobPreLoadStoragesIntroDone));
    Hand(job);
}

void ZBWiiGame::PreLoadStorages() {
    using namespace zbwiigamepreload;
    FObjectLoader::Job* job = NewJob(this, FObjectLoader::JOB_BACKGROUND);
    for (const Storage& storage : kMain) AddStorage(job, storage.Path, storage.Flags);
    Hand(job);
}

void ZBWiiGame::PreLoadStoragesIngame() {
    using namespace zbwiigamepreload;
    FObjectLoader::Job* first = NewJob(this, FObjectLoader::JOB_BACKGROUND);
    for (const wchar_t* path : kIngameFirst) AddStorage(first, path);
    LoadAlone(this, L"UI\\professor.ovs");
    for (const wchar_t* path : kIngameSecond) AddStorage(first, path);
    LoadAlone(this, L"Tools\\softwarekeyboard.ovs");
    for (const wchar_t* path : kIngameThemes) LoadAlone(this, path);
    if (first) first->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobPreLoadStoragesIngameDone));
    Hand(first);
}

void ZBWiiGame::PreLoadStoragesPart(FObjectLoader::Job* job) {
    using namespace zbwiigamepreload;
    for (const wchar_t* path : kLevelThemes) LoadAlone(this, path);
    FObjectLoader::Job* batch = nullptr;
    int inBatch = 0;
    for (const wchar_t* part : kParts) {
        if (!batch) batch = NewJob(this, FObjectLoader::JOB_BACKGROUND);
        const FString path = FString(L"Parts\\") + part + L".ovs";
        AddStorage(batch, static_cast<const wchar_t*>(path));
        if (++inBatch == kPartsPerJob) {
            Hand(batch);
            batch = nullptr;
            inBatch = 0;
        }
    }
    // The list is whole tens; a shorter last batch would still go.
    Hand(batch);
    if (!job) return;
    for (const wchar_t* path : kLevelRest) AddStorage(job, path);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobPreLoadStoragesIngameDone));
}

int ZBWiiGame::PreLoadStoragesPartOnce(FObjectLoader::Job* job) {
    if (m_StartedSteps & STARTED_PART_STORAGES) return 0;
    PreLoadStoragesPart(job);
    if (m_pPartsInfo) m_pPartsInfo->InitResources();
    m_StartedSteps |= STARTED_PART_STORAGES;
    return 1;
}

void ZBWiiGame::EventJobPreLoadStoragesIntroDone(FObject*, void*) {
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiGame::EventJobPreLoadStoragesIntroDone\n");
}

void ZBWiiGame::EventJobPreLoadStoragesIngameDone(FObject*, void*) { m_DoneFlags |= DONE_INGAME_STORAGES; }
