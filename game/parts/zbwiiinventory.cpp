/*
 * Keeps a counted list of a level's loose parts and loads the sprite set for their icons. Init
 * starts the background load, and EventJobDone checks the result and raises the event. Activate
 * and Deactivate fill and empty the list independently of that load. Placing a part doesn't touch
 * the list, so the count of buildable parts is worked out from entity flags when asked for.
 */
#include "game/parts/zbwiiinventory.h"

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/spriteset.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipart.h"

FIMPLEMENT_CLASS(ZBWiiInventory, FObject)

int32_t ZBWiiInventory::EventIDInitComplete = -1;

ZBWiiInventory::ZBWiiInventory()
    : m_InitCompleteHandlers(FMEM_HEAP_DEFAULT), m_pSpriteSet(nullptr), m_InitComplete(0), m_Loading(0) {
    m_apParts.SetGrow(8);
    RegisterEventOnce(EventIDInitComplete, StaticGetClass(), "InitComplete", m_InitCompleteHandlers, ROUTING_BUBBLE);
}

ZBWiiInventory::~ZBWiiInventory() {
    FtSafeRelease(m_pSpriteSet);
    for (int i = 0; i < m_apParts.GetCount(); i++) FtSafeRelease(m_apParts[i]);
    m_apParts.Empty(0);
    m_InitCompleteHandlers.Empty(0);
}

void ZBWiiInventory::Serialize(FArchive& archive) { FObject::Serialize(archive); }

void ZBWiiInventory::PostLoad() { FObject::PostLoad(); }

void ZBWiiInventory::Init() {
    if (m_Loading) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiInventory: Init while the sprite set is still loading.\n");
        return;
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiInventory: no loader job for the sprite set.\n");
        return;
    }
    // The loader fills the slot without looking at it: an earlier set goes first.
    FtSafeRelease(m_pSpriteSet);
    job->SetOuter(this);
    job->LoadResource("PartsSpriteSet", "PartsSpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiInventory::EventJobDone));
    // Set before the job is handed over: if the callback ran inside ProcessJob, its reset to 0
    // would have to come after this.
    m_Loading = 1;
    loader->ProcessJob(job);
    job->Release();
}

// The event is raised even when the object was of the wrong kind and has been dropped, so a
// handler must be ready for a null sprite set. IsInitComplete still gives its old value while
// handlers run.
void ZBWiiInventory::EventJobDone(FObject*, void* arguments) {
    m_Loading = 0;
    // A storage may hold another kind of object under the set's name.
    if (m_pSpriteSet && !reinterpret_cast<FObject*>(m_pSpriteSet)->IsKindOf(FSpriteSet::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiInventory: \"PartsSpriteSet\" is not a sprite set.\n");
        FtSafeRelease(m_pSpriteSet);
    }
    if (FObject* event = FObject::StaticGetObject(EventIDInitComplete)) {
        if (event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, arguments);
    }
    m_InitComplete = 1;
}

void ZBWiiInventory::Activate(FLevel* level) {
    if (!level) return;
    FClass* cable = ZBWiiCable::StaticGetClass();
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
        ZBWiiPart* part = static_cast<ZBWiiPart*>(*it);
        if (!part || !part->IsLoose() || part->GetClass() == cable) continue;
        // The reference keeps a listed part valid after the level destroys it; GetBuildableCount
        // then sees the destroyed flag instead of a dangling pointer.
        part->AddRef();
        m_apParts.PushBack(part);
    }
}

void ZBWiiInventory::Deactivate() {
    for (int i = 0; i < m_apParts.GetCount(); i++) FtSafeRelease(m_apParts[i]);
    m_apParts.Empty(-1);
}

int32_t ZBWiiInventory::GetBuildableCount() const {
    int32_t count = 0;
    for (int i = 0; i < m_apParts.GetCount(); i++) {
        const ZBWiiPart* part = m_apParts[i];
        // Either flag rules a part out: of five listed parts with two visible and one destroyed,
        // two are counted.
        if (part && !(part->GetEntityFlags() & (FEntity::FLAG_VISIBLE | FEntity::FLAG_DESTROYED))) count++;
    }
    return count;
}

ZBWiiPart* ZBWiiInventory::GetPart(int index) const {
    return index >= 0 && index < m_apParts.GetCount() ? m_apParts[index] : nullptr;
}
