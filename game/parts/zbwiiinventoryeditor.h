// The level editor's catalogue: every part type a player may add to a level
// of their own, in the 14 categories the editor's part picker pages
// through. Each entry carries its part class, that type's part description,
// the most parts of the type one level may hold and whether the active
// profile keeps the type locked. The catalogue also loads the sprite set the
// picker cuts its icons from, and raises "InitComplete" on itself once the
// set and every description have loaded.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FClass;
class FSpriteSet;
class ZBWiiPartDescription;
class ZBWiiProfile;

class ZBWiiInventoryEditor : public FObject {
    FDECLARE_CLASS(ZBWiiInventoryEditor, FObject)

public:
    // One entry, copied by value; the catalogue holds the description's
    // reference and releases it (never the entry or its category).
    struct Part {
        FClass* Class = nullptr;
        ZBWiiPartDescription* Description = nullptr;  // filled by the description's load
        int32_t Maximum = -1;  // parts of the class one level may hold; -1: no limit
        int32_t Locked = 0;    // 1 while the active profile keeps the type locked
        // The slot the loader stores the description into.
        ZBWiiPartDescription** GetDescriptionHandle() { return &Description; }
    };

    // One category's entries in picker order.
    class Category : public FTArray<Part> {
    public:
        Category() { SetGrow(8); }
    };

    // The number of categories Init builds.
    static constexpr int CATEGORY_COUNT = 14;
    // The entries of every category together once every part class has landed.
    static constexpr int ENTRY_COUNT = 118;

    // The first catalogue made registers the class event "InitComplete".
    ZBWiiInventoryEditor();
    // Releases the sprite set, then every entry's description, category by
    // category and entry by entry.
    ~ZBWiiInventoryEditor() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;

    // Builds the 14 categories (appended to whatever the list holds) and
    // loads the sprite set and every entry's description in one background
    // job. Nothing once init complete is set. Entries whose class is not
    // registered are left out; the others keep the table's order.
    virtual void Init();
    // Does nothing.
    virtual void Exit();
    // The loader job's completion: a loaded object that is no description
    // (or no sprite set) is dropped, then "InitComplete" with the arguments
    // passed on, then the init-complete flag.
    void EventJobDone(FObject* sender, void* arguments);

    // The entry whose class is exactly partClass; null when none is.
    Part* GetPart(FClass* partClass);
    // Locks the entries whose class is in the profile's locked-part list and
    // unlocks the others; the unlock score is not looked at. Nothing without
    // a profile.
    void Sync(ZBWiiProfile* profile);

    int GetCategoryCount() const { return m_aCategories.GetCount(); }
    // Null outside the list.
    const Category* GetCategory(int index) const;
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    int32_t IsInitComplete() const { return m_InitComplete; }

    // The class names of a category's entries (with the "ZBWii" prefix) and
    // how many there are; null and 0 outside 0 to CATEGORY_COUNT - 1.
    static const char* const* StaticCategoryClasses(int category, int* count);

    static int32_t EventIDInitComplete;

private:
    // The handlers of "InitComplete" (the event's list in every catalogue).
    HandlerList m_InitCompleteHandlers;
    int32_t m_InitComplete;
    FTArray<Category> m_aCategories;
    FSpriteSet* m_pSpriteSet;  // counted
};
