/*
 * Describes one placeable part for the customise menu: arrays of menu entries by kind, icons, a
 * cost, a name text and a test box object. StaticInitClass registers a struct for each kind of
 * record and the properties that expose the fields, and StaticExitClass lets those structs go. The
 * constructor maps key names to the entry arrays, and the lookups by name go through that map,
 * treating every entry kind as a plain UIEntry. Serialize writes the fields in a fixed order
 * without tags and reads them back in that same order into locals, so the description changes only
 * after a complete load.
 */
#include "game/parts/zbwiipartdescription.h"

#include <new>

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/nameproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"

FIMPLEMENT_CLASS(ZBWiiPartDescription, FObject)

FStruct* ZBWiiPartDescription::g_pUIEntryLoose = nullptr;
// Like the handle above, these stay null until StaticInitClass registers the structs, and
// StaticExitClass releases them. They are shared by the whole class, not held by each description.
FStruct* ZBWiiPartDescription::g_pUIEntryColor = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryInteractiveID = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryType = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryActivate = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryBeltwheel = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryFlip = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryMount = nullptr;
FStruct* ZBWiiPartDescription::g_pUIEntryValue = nullptr;
FStruct* ZBWiiPartDescription::g_pPartIcon = nullptr;

namespace zbwiipartdescription {

using Desc = ZBWiiPartDescription;

// Every kind is the plain entry record: an array of any kind can be walked
// as an array of UIEntry.
static_assert(sizeof(Desc::UIEntryLoose) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryColor) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryInteractiveID) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryType) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryActivate) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryBeltwheel) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryFlip) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryMount) == sizeof(Desc::UIEntry) &&
              sizeof(Desc::UIEntryValue) == sizeof(Desc::UIEntry));

// The least an entry and an icon take in any archive: every field 4 bytes
// (a name at least its length or table index).
constexpr uint32_t kEntryBytes = 11 * 4;
// An icon is a value and a name, so the least is 8 bytes: a stored count of 5 needs at least 40
// bytes of stream.
constexpr uint32_t kIconBytes = 2 * 4;

// The eleven fields here are the eleven counted in kEntryBytes, colour channels included. A field
// added or moved has to be changed here, in ReadEntry and in that count together, because nothing
// in the stream marks where a field begins.
void WriteEntry(FArchive& archive, const Desc::UIEntry& entry) {
    archive << entry.UIType << entry.UIBrush << entry.UITooltip << entry.SliderMinValue << entry.SliderMaxValue
            << entry.SliderStepSize << entry.EntryValue << entry.Color.r << entry.Color.g << entry.Color.b
            << entry.Color.a;
}

// Every field is overwritten, so the defaults of an entry survive only where the stream breaks
// off, and such an entry is dropped by the caller with the rest of the load.
void ReadEntry(FArchive& archive, Desc::UIEntry& entry) {
    archive >> entry.UIType >> entry.UIBrush >> entry.UITooltip >> entry.SliderMinValue >> entry.SliderMaxValue >>
        entry.SliderStepSize >> entry.EntryValue >> entry.Color.r >> entry.Color.g >> entry.Color.b >> entry.Color.a;
}

// All kinds go through the one WriteEntry because they add no fields to UIEntry. An empty array
// still writes its count of 0, which keeps the reader in step.
template <typename T>
void WriteEntries(FArchive& archive, const FTArray<T>& entries) {
    archive << int32_t(entries.GetCount());
    for (int i = 0; i < entries.GetCount(); i++) WriteEntry(archive, entries[i]);
}

// Reads a count and that many entries, each starting from its kind's
// defaults, into entries (empty on entry). False with the archive failed
// when the count is negative, larger than the stream can hold, or the
// stream breaks inside an entry.
template <typename T>
bool ReadEntries(FArchive& archive, FTArray<T>& entries, const wchar_t* what) {
    int32_t count = 0;
    archive >> count;
    // The count is checked before any room is made for it, so a damaged count cannot ask for a
    // huge array. With 44 bytes as the least per entry, a count of 3 needs at least 132 bytes;
    // sizeof(T) gives the size in memory.
    if (archive.IsFailed() || !archive.CheckCount(count, kEntryBytes, what, sizeof(T))) return false;
    // The count passed here does not set the length: the loop below still appends each entry with
    // PushBack.
    entries.Empty(count);
    // The loop also ends at the first failure. The entry being read then is still appended half
    // filled, which is why the result must be tested before the array is used.
    for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
        T entry;
        ReadEntry(archive, entry);
        entries.PushBack(entry);
    }
    return !archive.IsFailed();
}

// Names the object in a reason the archive logs.
void Describe(wchar_t* out, int room, const Desc* description, const wchar_t* what) {
    // A description without a name gets a placeholder, so the logged reason still reads as a
    // sentence. The name is narrow text inside a wide format, hence %hs beside %ls.
    FName name = description->GetName();
    const char* text = name == FName::NONE ? "(unnamed)" : static_cast<const char*>(name);
    FtStrPrintFW(out, room, L"%ls of the part description \"%hs\"", what, text);
}

}  // namespace zbwiipartdescription

// A new entry is a button with value 0, a colour of all zeros including alpha, and a slider range
// of 0 to 1 in steps of 0.1. The range is filled in even for buttons, since all kinds share the
// record and stream it.
ZBWiiPartDescription::UIEntry::UIEntry()
    : UIType(UITYPE_BUTTON),
      SliderMinValue(0.0f),
      SliderMaxValue(1.0f),
      SliderStepSize(0.1f),
      EntryValue(0),
      Color(0.0f, 0.0f, 0.0f, 0.0f) {}

// Each of these builds a default record in memory the caller provides and allocates nothing
// itself. StaticInitClass registers it beside the size of the same struct, so the memory has to
// hold at least that many bytes.
void ZBWiiPartDescription::UIEntryLoose::StaticConstrcutor(void* memory) { ::new (memory) UIEntryLoose(); }
void ZBWiiPartDescription::UIEntryColor::StaticConstrcutor(void* memory) { ::new (memory) UIEntryColor(); }
void ZBWiiPartDescription::UIEntryInteractiveID::StaticConstrcutor(void* memory) {
    ::new (memory) UIEntryInteractiveID();
}
void ZBWiiPartDescription::UIEntryType::StaticConstrcutor(void* memory) { ::new (memory) UIEntryType(); }
void ZBWiiPartDescription::UIEntryActivate::StaticConstrcutor(void* memory) { ::new (memory) UIEntryActivate(); }
void ZBWiiPartDescription::UIEntryBeltwheel::StaticConstrcutor(void* memory) { ::new (memory) UIEntryBeltwheel(); }
void ZBWiiPartDescription::UIEntryFlip::StaticConstrcutor(void* memory) { ::new (memory) UIEntryFlip(); }
void ZBWiiPartDescription::UIEntryMount::StaticConstrcutor(void* memory) { ::new (memory) UIEntryMount(); }
void ZBWiiPartDescription::UIEntryValue::StaticConstrcutor(void* memory) { ::new (memory) UIEntryValue(); }
void ZBWiiPartDescription::PartIcon::StaticConstrcutor(void* memory) {
    ::new (memory) Icon();
}

ZBWiiPartDescription::ZBWiiPartDescription() : TestBoxData(nullptr), PartName(nullptr), Cost(0) {
    Loose.SetGrow(1);
    Color.SetGrow(1);
    InteractiveID.SetGrow(1);
    Type.SetGrow(1);
    Activate.SetGrow(1);
    Beltwheel.SetGrow(1);
    Flip.SetGrow(1);
    Mount.SetGrow(1);
    Value1.SetGrow(1);
    Value2.SetGrow(1);
    Value3.SetGrow(1);
    // The map holds the addresses of this object's own arrays, not copies, so a lookup sees their
    // current content. Value1 to Value3 share one entry kind but are separate keys. PartIcon stays
    // out because its elements are not UIEntry records and GetEntry casts whatever it finds to
    // that type.
    EntryMap.Insert(FName("Loose"), &Loose);
    EntryMap.Insert(FName("Color"), &Color);
    EntryMap.Insert(FName("InteractiveID"), &InteractiveID);
    EntryMap.Insert(FName("Type"), &Type);
    EntryMap.Insert(FName("Activate"), &Activate);
    EntryMap.Insert(FName("Beltwheel"), &Beltwheel);
    EntryMap.Insert(FName("Flip"), &Flip);
    EntryMap.Insert(FName("Mount"), &Mount);
    EntryMap.Insert(FName("Value1"), &Value1);
    EntryMap.Insert(FName("Value2"), &Value2);
    EntryMap.Insert(FName("Value3"), &Value3);
}

ZBWiiPartDescription::~ZBWiiPartDescription() {
    // The description holds a reference on each of these two objects, taken over in Serialize when
    // a load succeeds. Both are null in a description that never loaded any.
    FtSafeRelease(PartName);
    FtSafeRelease(TestBoxData);
    Loose.Empty(0);
    Color.Empty(0);
    InteractiveID.Empty(0);
    Type.Empty(0);
    Activate.Empty(0);
    Beltwheel.Empty(0);
    Flip.Empty(0);
    Mount.Empty(0);
    Value1.Empty(0);
    Value2.Empty(0);
    Value3.Empty(0);
    PartIcon.Empty(0);
}

// The structs come first because the properties below are attached to them and the array
// properties name them as element types. Only then are the arrays, the cost and the two objects
// exposed on the class itself.
void ZBWiiPartDescription::StaticInitClass() {
    g_pUIEntryLoose = FtRegisterStruct("UIEntryLoose", sizeof(UIEntryLoose), &UIEntryLoose::StaticConstrcutor);
    g_pUIEntryColor = FtRegisterStruct("UIEntryColor", sizeof(UIEntryColor), &UIEntryColor::StaticConstrcutor);
    g_pUIEntryInteractiveID = FtRegisterStruct("UIEntryInteractiveID", sizeof(UIEntryInteractiveID),
                                               &UIEntryInteractiveID::StaticConstrcutor);
    g_pUIEntryType = FtRegisterStruct("UIEntryType", sizeof(UIEntryType), &UIEntryType::StaticConstrcutor);
    g_pUIEntryActivate =
        FtRegisterStruct("UIEntryActivate", sizeof(UIEntryActivate), &UIEntryActivate::StaticConstrcutor);
    g_pUIEntryBeltwheel =
        FtRegisterStruct("UIEntryBeltwheel", sizeof(UIEntryBeltwheel), &UIEntryBeltwheel::StaticConstrcutor);
    g_pUIEntryFlip = FtRegisterStruct("UIEntryFlip", sizeof(UIEntryFlip), &UIEntryFlip::StaticConstrcutor);
    g_pUIEntryMount = FtRegisterStruct("UIEntryMount", sizeof(UIEntryMount), &UIEntryMount::StaticConstrcutor);
    g_pUIEntryValue = FtRegisterStruct("UIEntryValue", sizeof(UIEntryValue), &UIEntryValue::StaticConstrcutor);
    g_pPartIcon = FtRegisterStruct("PartIcon", sizeof(Icon), &Icon::StaticConstrcutor);
    // With even one struct missing, no property is registered at all, since the code below uses
    // every handle without a further test.
    if (!g_pUIEntryLoose || !g_pUIEntryColor || !g_pUIEntryInteractiveID || !g_pUIEntryType || !g_pUIEntryActivate ||
        !g_pUIEntryBeltwheel || !g_pUIEntryFlip || !g_pUIEntryMount || !g_pUIEntryValue || !g_pPartIcon) {
        return;
    }

    FTArray<FEnumProperty::Enumerator> uiTypes(FMEM_HEAP_DEFAULT);
    FEnumProperty::Enumerator button;
    button.Name = FName("Button");
    button.Value = UITYPE_BUTTON;
    uiTypes.PushBack(button);
    FEnumProperty::Enumerator slider;
    slider.Name = FName("Slider");
    slider.Value = UITYPE_SLIDER;
    uiTypes.PushBack(slider);

    // This struct is looked up by name rather than registered here, so it has to exist before this
    // function runs for the Color property to have its type.
    FStruct* colorStruct = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));

    const FName part("Part");
    // One offset serves every kind, because the kinds add nothing to UIEntry. The same integer is
    // shown as a flag, a number or a set of player bits depending on the property laid over it.
    const uint32_t entryValue = FPROPERTY_OFFSET(UIEntry, EntryValue);
    // The three presentation properties every entry kind ends with.
    auto presentation = [&](FStruct* entry) {
        // The result of new is not kept: the first argument in the parentheses is the owner the
        // property is registered under, here the struct and in other places the class.
        new (entry, FName("UIType"), FName::NONE, 0) FEnumProperty(FPROPERTY_OFFSET(UIEntry, UIType), part, uiTypes, 0);
        new (entry, FName("UIBrush"), FName::NONE, 0) FNameProperty(FPROPERTY_OFFSET(UIEntry, UIBrush), part, 0);
        new (entry, FName("UITooltip"), FName::NONE, 0) FNameProperty(FPROPERTY_OFFSET(UIEntry, UITooltip), part, 0);
    };
    // The class property of an array of the struct, its element an unnamed
    // struct property.
    auto arrayOf = [&](const char* name, uint32_t offset, const char* category, FStruct* element) {
        // The element property has no owner and no name, and its offset is 0 because it is
        // measured from the start of each element, not from the description.
        FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, element, 0);
        new (ms_pClass, FName(name), FName::NONE, 0) FArrayProperty(offset, FName(category), inner, 0);
        // Gives up the local reference only after the array property has been handed the element
        // property.
        inner->Release();
    };

    const FName icon("Icon");
    new (g_pPartIcon, FName("IconName"), FName::NONE, 0)
        FNameProperty(FPROPERTY_OFFSET(Icon, IconName), icon, 0);
    new (g_pPartIcon, FName("Value"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(Icon, Value), icon, 0u);
    arrayOf("PartIcon", FPROPERTY_OFFSET(ZBWiiPartDescription, PartIcon), "PartIcon", g_pPartIcon);

    // The last argument is the bit mask within EntryValue, so only bit 0 counts here: a value of 1
    // reads as true, while 0 and 2 read as false.
    new (g_pUIEntryLoose, FName("Looseable"), FName::NONE, 0) FBoolProperty(entryValue, part, 0, 0x1);
    presentation(g_pUIEntryLoose);
    arrayOf("Loose", FPROPERTY_OFFSET(ZBWiiPartDescription, Loose), "Loosable", g_pUIEntryLoose);

    new (g_pUIEntryColor, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(UIEntry, Color), part, colorStruct, 0);
    new (g_pUIEntryColor, FName("Value"), FName::NONE, 0) FIntProperty(entryValue, part, 0u);
    presentation(g_pUIEntryColor);
    arrayOf("Color", FPROPERTY_OFFSET(ZBWiiPartDescription, Color), "Color", g_pUIEntryColor);

    const char* players[4] = {"InteractiveID Player 1", "InteractiveID Player 2", "InteractiveID Player 3",
                              "InteractiveID Player 4"};
    // Four flags share one EntryValue, one bit each: 0x1, 0x2, 0x4 and 0x8 for players 1 to 4. An
    // entry for players 1 and 3 therefore holds 0x5. The part behaviours keep players in bits 0 to
    // 3 as well.
    for (int p = 0; p < 4; p++) {
        new (g_pUIEntryInteractiveID, FName(players[p]), FName::NONE, 0)
            FBoolProperty(entryValue, part, 0, 1u << p);
    }
    presentation(g_pUIEntryInteractiveID);
    arrayOf("InteractiveID", FPROPERTY_OFFSET(ZBWiiPartDescription, InteractiveID), "InteractiveID",
            g_pUIEntryInteractiveID);

    new (g_pUIEntryType, FName("Type"), FName::NONE, 0) FIntProperty(entryValue, part, 0u);
    presentation(g_pUIEntryType);
    arrayOf("Type", FPROPERTY_OFFSET(ZBWiiPartDescription, Type), "Type", g_pUIEntryType);

    // These four kinds differ only in name, struct and array. Each name is used three times: for
    // the flag in the struct, for the array on the class and for its category.
    const struct {
        const char* Name;
        FStruct** Struct;
        uint32_t Offset;
    } flags[] = {
        {"Activate", &g_pUIEntryActivate, FPROPERTY_OFFSET(ZBWiiPartDescription, Activate)},
        {"Beltwheel", &g_pUIEntryBeltwheel, FPROPERTY_OFFSET(ZBWiiPartDescription, Beltwheel)},
        {"Flip", &g_pUIEntryFlip, FPROPERTY_OFFSET(ZBWiiPartDescription, Flip)},
        {"Mount", &g_pUIEntryMount, FPROPERTY_OFFSET(ZBWiiPartDescription, Mount)},
    };
    for (const auto& f : flags) {
        new (*f.Struct, FName(f.Name), FName::NONE, 0) FBoolProperty(entryValue, part, 0, 0x1);
        presentation(*f.Struct);
        arrayOf(f.Name, f.Offset, f.Name, *f.Struct);
    }

    // One struct serves the three value arrays, so the number is called Value1 inside Value2 and
    // Value3 entries too. This is the only kind that exposes the slider limits; the others store
    // and stream them without a property.
    new (g_pUIEntryValue, FName("Value1"), FName::NONE, 0) FIntProperty(entryValue, part, 0u);
    presentation(g_pUIEntryValue);
    new (g_pUIEntryValue, FName("SliderMinValue"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(UIEntry, SliderMinValue), part, 0);
    new (g_pUIEntryValue, FName("SliderMaxValue"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(UIEntry, SliderMaxValue), part, 0);
    new (g_pUIEntryValue, FName("SliderStepSize"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(UIEntry, SliderStepSize), part, 0);
    arrayOf("Value1", FPROPERTY_OFFSET(ZBWiiPartDescription, Value1), "Value 1", g_pUIEntryValue);
    arrayOf("Value2", FPROPERTY_OFFSET(ZBWiiPartDescription, Value2), "Value 2", g_pUIEntryValue);
    arrayOf("Value3", FPROPERTY_OFFSET(ZBWiiPartDescription, Value3), "Value 3", g_pUIEntryValue);

    new (ms_pClass, FName("Cost"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(ZBWiiPartDescription, Cost), FName("Cost"), 1, 100, 1);
    // PartName is limited to FText, while TestBoxData accepts any FObject. Loading follows the
    // same types, since it reads into an FText pointer and an FObject pointer.
    new (ms_pClass, FName("PartName"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(ZBWiiPartDescription, PartName), FName("PartName"), FText::StaticGetClass(), 0);
    new (ms_pClass, FName("TestBoxData"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(ZBWiiPartDescription, TestBoxData), FName("TestBox"), FObject::StaticGetClass(), 0);
}

void ZBWiiPartDescription::StaticExitClass() {
    // The table holds the addresses of the static handles, so FtSafeRelease works on the handles
    // themselves and not on copies.
    FStruct** structs[] = {&g_pUIEntryLoose,    &g_pUIEntryColor,     &g_pUIEntryInteractiveID, &g_pUIEntryType,
                           &g_pUIEntryActivate, &g_pUIEntryBeltwheel, &g_pUIEntryFlip,          &g_pUIEntryMount,
                           &g_pUIEntryValue,    &g_pPartIcon};
    for (FStruct** s : structs) FtSafeRelease(*s);
}

// An unknown name gives 0, the same as a known kind without entries, so callers cannot tell the
// two apart. The const_cast is there only for the lookup; nothing is changed.
int32_t ZBWiiPartDescription::GetEntryCount(const FName& name) const {
    auto& map = const_cast<FTMap<FName, FArray*>&>(EntryMap);
    auto it = map.Find(name);
    return it.IsValid() ? it->Value->GetCount() : 0;
}

// Null for an unknown name, a negative index or one at or past the count. The pointer leads into
// the array's own storage, so it must not be kept across a load, which replaces the content.
const ZBWiiPartDescription::UIEntry* ZBWiiPartDescription::GetEntry(const FName& name, int index) const {
    auto& map = const_cast<FTMap<FName, FArray*>&>(EntryMap);
    auto it = map.Find(name);
    if (!it.IsValid()) return nullptr;
    const FArray* entries = it->Value;
    if (index < 0 || index >= entries->GetCount()) return nullptr;
    // The stride is sizeof(UIEntry) whatever the kind, which is right only while the size check at
    // the top of the namespace holds.
    return static_cast<const UIEntry*>(entries->GetRawData()) + index;
}

// True as soon as one of the eleven keys of EntryMap has an entry; icons alone do not count. A new
// kind has to be added to this list as well as to the map, or a part with only that kind reports
// no menu.
bool ZBWiiPartDescription::IsCustomizeMenuAviable() const {
    static const char* const names[] = {"Color", "InteractiveID", "Loose",  "Beltwheel", "Flip",  "Activate",
                                        "Mount", "Type",          "Value1", "Value2",    "Value3"};
    for (const char* name : names) {
        if (GetEntryCount(FName(name)) > 0) return true;
    }
    return false;
}

void ZBWiiPartDescription::Serialize(FArchive& archive) {
    using namespace zbwiipartdescription;
    if (!archive.IsLoading()) {
        // This order is the stored format and differs from the order in the constructor: Flip,
        // Activate and Mount come after the icons, with Cost between the last two. The reading
        // half below must match it step by step.
        WriteEntries(archive, Loose);
        WriteEntries(archive, Color);
        WriteEntries(archive, InteractiveID);
        WriteEntries(archive, Type);
        WriteEntries(archive, Beltwheel);
        WriteEntries(archive, Value1);
        WriteEntries(archive, Value2);
        WriteEntries(archive, Value3);
        archive << static_cast<const FObject*>(TestBoxData);
        archive << int32_t(PartIcon.GetCount());
        // The value goes before the name, and the reader takes them in that order.
        for (int i = 0; i < PartIcon.GetCount(); i++) archive << PartIcon[i].Value << PartIcon[i].IconName;
        WriteEntries(archive, Flip);
        WriteEntries(archive, Activate);
        archive << Cost;
        WriteEntries(archive, Mount);
        archive << static_cast<const FObject*>(PartName);
        return;
    }

    // Everything is read aside and taken over only when the whole form has
    // been read, so a broken stream leaves the description as it was.
    wchar_t entries[160], icons[160];
    Describe(entries, 160, this, L"entries");
    Describe(icons, 160, this, L"icons");
    FTArray<UIEntryLoose> loose;
    FTArray<UIEntryColor> color;
    FTArray<UIEntryInteractiveID> interactive;
    FTArray<UIEntryType> type;
    FTArray<UIEntryActivate> activate;
    FTArray<UIEntryBeltwheel> beltwheel;
    FTArray<UIEntryFlip> flip;
    FTArray<UIEntryMount> mount;
    FTArray<UIEntryValue> value1, value2, value3;
    FTArray<Icon> partIcons;
    FObject* testBox = nullptr;
    FText* partName = nullptr;
    int32_t cost = 0;
    // The chain stops at the first array that fails, so nothing further is read from a stream that
    // has lost its place.
    bool ok = ReadEntries(archive, loose, entries) && ReadEntries(archive, color, entries) &&
              ReadEntries(archive, interactive, entries) && ReadEntries(archive, type, entries) &&
              ReadEntries(archive, beltwheel, entries) && ReadEntries(archive, value1, entries) &&
              ReadEntries(archive, value2, entries) && ReadEntries(archive, value3, entries);
    if (ok) {
        archive >> testBox;
        int32_t count = 0;
        archive >> count;
        ok = !archive.IsFailed() && archive.CheckCount(count, kIconBytes, icons, sizeof(Icon));
        if (ok) partIcons.Empty(count);
        // Works like ReadEntries, written out here because an icon has its own two fields and its
        // own least size.
        for (int32_t i = 0; ok && i < count && !archive.IsFailed(); i++) {
            Icon entry;
            archive >> entry.Value >> entry.IconName;
            partIcons.PushBack(entry);
        }
        ok = ok && !archive.IsFailed();
    }
    ok = ok && ReadEntries(archive, flip, entries) && ReadEntries(archive, activate, entries);
    if (ok) archive >> cost;
    ok = ok && !archive.IsFailed() && ReadEntries(archive, mount, entries);
    if (ok) {
        archive >> partName;  // an object of another class fails the archive
        ok = !archive.IsFailed();
    }
    if (!ok) {
        // The general reason is given only when the archive has not failed yet, so a more exact
        // one from an earlier step is not replaced.
        if (!archive.IsFailed()) {
            wchar_t reason[160];
            Describe(reason, 160, this, L"the stored form");
            archive.Fail(reason);
        }
        // The test box is read midway, so a later failure can leave it loaded. Both locals are let
        // go here because no member has taken them over.
        FtSafeRelease(testBox);
        FtSafeRelease(partName);
        return;
    }
    // Assigning into the existing members keeps their addresses, so the pointers in EntryMap stay
    // valid after a load.
    Loose = loose;
    Color = color;
    InteractiveID = interactive;
    Type = type;
    Activate = activate;
    Beltwheel = beltwheel;
    Flip = flip;
    Mount = mount;
    Value1 = value1;
    Value2 = value2;
    Value3 = value3;
    PartIcon = partIcons;
    // The old object is let go, then the reference read from the stream moves into the member
    // without another being added. The locals must not be released after this point.
    FtSafeRelease(TestBoxData);
    TestBoxData = testBox;
    FtSafeRelease(PartName);
    PartName = partName;
    Cost = cost;
}
