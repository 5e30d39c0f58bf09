// The parts bin of a single-player level: the level's loose parts (the
// cable aside), which the player places one by one from the in-game parts
// menu. A bin part and a placed part differ only by the part's "Visible"
// entity flag, so the list itself never changes while a level is played;
// the buildable count is the number of listed parts still hidden. The bin
// also loads the sprite set the parts menu cuts its icons from, and raises
// "InitComplete" on itself once that load has finished.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FLevel;
class FSpriteSet;
class ZBWiiPart;

class ZBWiiInventory : public FObject {
    FDECLARE_CLASS(ZBWiiInventory, FObject)

public:
    // The first bin made registers the class event "InitComplete".
    ZBWiiInventory();
    // Releases the sprite set and every listed part.
    ~ZBWiiInventory() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;

    // Starts loading "PartsSpriteSet" in the background; "InitComplete"
    // follows once the job has finished. A second call while the first
    // job runs is refused (logged): the loader writes into the bin.
    virtual void Init();
    // Appends the level's loose parts that are not exactly cables, in the
    // level's order, each with a reference. The list is not emptied first.
    virtual void Activate(FLevel* level);
    // Releases every listed part and empties the list; the sprite set stays.
    virtual void Deactivate();
    // The loader job's completion: "InitComplete" with the arguments passed
    // on, then the init-complete flag.
    void EventJobDone(FObject* sender, void* arguments);

    // The listed parts neither shown nor destroyed; a part listed twice counts twice.
    int32_t GetBuildableCount() const;
    int GetPartCount() const { return m_apParts.GetCount(); }
    // Null outside the list.
    ZBWiiPart* GetPart(int index) const;
    // Null until the sprite set has loaded (and without one on the disc).
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    int32_t IsInitComplete() const { return m_InitComplete; }

    static int32_t EventIDInitComplete;

private:
    // The handlers of "InitComplete" (the event's list in every bin).
    HandlerList m_InitCompleteHandlers;
    FTArray<ZBWiiPart*> m_apParts;  // counted
    FSpriteSet* m_pSpriteSet;       // counted
    int32_t m_InitComplete;
    // Host addition: the sprite set's job is in flight.
    int32_t m_Loading;
};
