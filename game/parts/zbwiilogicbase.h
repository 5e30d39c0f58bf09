// The second base of every part with logic or info connectors. It holds the
// part's logic value and four lists of connector shapes, and adds connectors
// in pairs: a "Logic" or "Info" connect slot on the part together with an
// inactive connector shape bound to it. Whenever every output of a group (or
// every info input) is connected, the part adds a fresh free one at the same
// tag, so a group always ends with a free connector until it is full. The
// connectors added that way are recorded in the part's level record.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/systems/zbwiilogicvalue.h"

class FArchive;
class ZBWiiPart;

class ZBWiiLogicBase {
public:
    // Connectors of one group; a part never grows past 256 slots in all, so
    // every slot index fits the level record's one-byte partner slot.
    static constexpr int MAX_GROUP = 255;
    static constexpr int MAX_SLOTS = 256;
    // Codes of the level record's logic shape tail.
    enum CODE : uint8_t {
        CODE_LOGIC_OUT = 0x01,
        CODE_LOGIC_IN = 0x02,
        CODE_INFO_OUT = 0x11,
        CODE_INFO_IN = 0x12,
    };

    // A tag passed to ImportLogicShapeInfo for a kind the class never grows:
    // its codes are read and skipped (a tag of -1 still makes the connector).
    static constexpr int SKIP_TAG = -2;

    ZBWiiLogicBase();
    // Releases the shapes of the logic out, logic in, info out and info in
    // lists, then the value.
    virtual ~ZBWiiLogicBase();
    ZBWiiLogicBase(const ZBWiiLogicBase&) = delete;
    ZBWiiLogicBase& operator=(const ZBWiiLogicBase&) = delete;

    // Takes the new value's reference, then releases the old one.
    void SetLogicValue(ZBWiiLogicValue* value);
    // A new logic value with the part as outer (object flags as given), held
    // by this mix-in and registered on the part under "LogicSystem"; the
    // value, or null when none could be made (nothing changed then).
    ZBWiiLogicValue* AddLogicValue(ZBWiiPart* part, uint32_t objectFlags);
    ZBWiiLogicValue* GetLogicValue() const { return m_pLogicValue; }

    // Each adds a free slot at the tag and its inactive connector shape to
    // the value and to its list; the slot index, or -1 (logged) without a
    // logic value or once the part holds MAX_SLOTS slots.
    int AddLogicOutShape(ZBWiiPart* part, int tag);
    int AddLogicInShape(ZBWiiPart* part, int tag);
    int AddInfoOutShape(ZBWiiPart* part, int tag);
    int AddInfoInShape(ZBWiiPart* part, int tag);

    // Whether the group needs a fresh connector: false as soon as one of its
    // slots has no partner, else true while it has one to MAX_GROUP - 1.
    static bool NeedNewLogicOut(const ZBWiiPart* part);
    static bool NeedNewInfoOut(const ZBWiiPart* part);
    static bool NeedNewInfoIn(const ZBWiiPart* part);
    // The fresh-connector rule a logic part's Connect applies after the usual
    // body: a fresh logic output, info output and info input where needed.
    void AddFreshConnectors(ZBWiiPart* part, int logicOutTag, int infoOutTag, int infoInTag);

    // The level record's logic shape tail: the number of connectors beyond
    // the first of each group, then one code per such connector in slot
    // order. Both return 1; reading stops at the archive's end, never lets
    // a group pass MAX_GROUP, and skips unknown codes (one line each kind)
    // and the codes of a kind whose tag is SKIP_TAG.
    static int ExportLogicShapeInfo(const ZBWiiPart* part, FArchive* archive);
    int ImportLogicShapeInfo(ZBWiiPart* part, FArchive* archive, int logicOutTag, int infoOutTag, int logicInTag,
                             int infoInTag);

    int GetLogicInCount() const { return m_apLogicIn.GetCount(); }
    int GetLogicOutCount() const { return m_apLogicOut.GetCount(); }
    int GetInfoInCount() const { return m_apInfoIn.GetCount(); }
    int GetInfoOutCount() const { return m_apInfoOut.GetCount(); }
    ZBWiiLogicValue::Logic* GetLogicIn(int i) const { return Entry(m_apLogicIn, i); }
    ZBWiiLogicValue::Logic* GetLogicOut(int i) const { return Entry(m_apLogicOut, i); }
    ZBWiiLogicValue::Logic* GetInfoIn(int i) const { return Entry(m_apInfoIn, i); }
    ZBWiiLogicValue::Logic* GetInfoOut(int i) const { return Entry(m_apInfoOut, i); }

private:
    static ZBWiiLogicValue::Logic* Entry(const FTArray<ZBWiiLogicValue::Logic*>& list, int i) {
        return i >= 0 && i < list.GetCount() ? list[i] : nullptr;
    }
    int AddShape(ZBWiiPart* part, int tag, const char* name, uint32_t kind, bool source,
                 FTArray<ZBWiiLogicValue::Logic*>& list);

    ZBWiiLogicValue* m_pLogicValue;  // counted
    FTArray<ZBWiiLogicValue::Logic*> m_apLogicIn;
    FTArray<ZBWiiLogicValue::Logic*> m_apLogicOut;
    FTArray<ZBWiiLogicValue::Logic*> m_apInfoIn;
    FTArray<ZBWiiLogicValue::Logic*> m_apInfoOut;
};
