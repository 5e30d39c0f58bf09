// The game's parts catalogue: every placeable part class (the cable aside)
// with its part description, in a fixed order until the descriptions have
// loaded, then sorted by the parts' localised names with the German umlauts
// spelt out. The description name of a part class comes from one table that
// every catalogue shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FClass;
class FGraphicsDevice;
class ZBWiiPartDescription;

class ZBWiiPartsInfo : public FObject {
    FDECLARE_CLASS(ZBWiiPartsInfo, FObject)

public:
    // One entry: the part class and its description (counted, none at first).
    struct PartInfo {
        PartInfo() : Class(nullptr), Description(nullptr) {}
        PartInfo(const PartInfo& other);
        PartInfo& operator=(const PartInfo& other);
        ~PartInfo();
        FClass* Class;
        ZBWiiPartDescription* Description;
    };

    // The number of part classes in the catalogue's list.
    static constexpr int CLASS_COUNT = 118;

    ZBWiiPartsInfo();
    // Releases every description.
    ~ZBWiiPartsInfo() override;

    // Appends an entry for every class of the list that is registered, in
    // the list's order, without descriptions; a development line says how
    // many are not registered yet. 0 (logged) while descriptions are loading.
    int Init();
    // Requests every entry's description from "PartDescriptions" in one
    // loader job, once: nothing when the first entry has its description or
    // the job has been asked for already.
    int InitResources();
    // The job's completion: drops a loaded object that is no description
    // and sorts the list by name.
    void EventJobDone(FObject* sender, void* arguments);

    // The order of two entries: their names with the umlauts spelt out,
    // compared as 16-bit code units; entries without a description or name
    // after all named ones.
    static int StaticPartInfo(PartInfo* a, PartInfo* b, void* context);

    // The class of entry index; null outside the list.
    FClass* GetClass(int index) const;
    const ZBWiiPartDescription* GetDescription(int index) const;
    int32_t GetPartDescriptionCount() const { return m_aParts.GetCount(); }

    virtual void Tick(float step, unsigned int flags);
    virtual bool Draw(FGraphicsDevice* device);

    // The catalogue's list: class name index (with the "ZBWii" prefix), or
    // null outside 0 to CLASS_COUNT - 1.
    static const char* StaticClassName(int index);
    // The description name of a part class ("ZBWiiBasketball" gives
    // "BasketballDesc", the background pillars and planks and the producer's
    // board their own) into out; false when the class name has no prefix or
    // the name does not fit.
    static bool StaticDescriptionName(const char* className, char* out, size_t room);

private:
    FTArray<PartInfo> m_aParts;
    bool m_bRequested;  // the description job was handed to the loader
    bool m_bLoading;  // and has not completed yet
};
