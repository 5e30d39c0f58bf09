// The catalogue record of one part type: the customise entries the editor
// offers per customise name, the icon records of the parts menus, the part's
// cost against a level's part budget, its localised name and its
// demonstration data. Descriptions live in the storage "PartDescriptions",
// one per part type named after the part with "Desc" appended, and hold data
// only: nothing writes to a description once it is loaded.
//
// The class is reflected (value structs and properties for the editor's
// tools), but its stored form is written and read by Serialize, field by
// field, with nothing of the object base.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/math/colorvec4.h"

class FArchive;
class FStruct;
class FText;

class ZBWiiPartDescription : public FObject {
    FDECLARE_CLASS(ZBWiiPartDescription, FObject)

public:
    // Kinds of control of an entry.
    enum UITYPE : int32_t {
        UITYPE_BUTTON = 0,
        UITYPE_SLIDER = 1,
    };

    // One customise entry. Every kind below has this record; the kinds
    // differ only in the properties they register.
    struct UIEntry {
        UIEntry();
        int32_t UIType;
        FName UIBrush;
        FName UITooltip;
        float SliderMinValue;
        float SliderMaxValue;  // for digit buttons, the largest digit
        float SliderStepSize;  // for digit buttons, the step per press
        uint32_t EntryValue;  // flag bits or a signed integer, by kind
        FColorVec4 Color;
    };
    struct UIEntryLoose : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryColor : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    // Bit n-1 of EntryValue stands for player n; all four by default.
    struct UIEntryInteractiveID : UIEntry {
        UIEntryInteractiveID() { EntryValue = 15; }
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryType : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryActivate : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryBeltwheel : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryFlip : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryMount : UIEntry {
        static void StaticConstrcutor(void* memory);
    };
    struct UIEntryValue : UIEntry {
        static void StaticConstrcutor(void* memory);
    };

    // One icon: the name stem of the icon sprites and the icon number the
    // editor's part picker shows.
    struct PartIcon {
        PartIcon() : Value(0) {}
        FName IconName;
        int32_t Value;
        static void StaticConstrcutor(void* memory);
    };
    // The icon record under a name the icon array does not hide.
    using Icon = struct PartIcon;

    // Empty arrays, the eleven customise names in EntryMap, no text, no
    // demonstration data, cost 0.
    ZBWiiPartDescription();
    // Releases the name, then the demonstration data, and empties the arrays.
    ~ZBWiiPartDescription() override;

    // Registers the ten value structs, the "UIType" enumerators and the
    // properties; StaticExitClass releases the structs.
    static void StaticInitClass();
    static void StaticExitClass();

    // The number of entries under a customise name; 0 for another name.
    int32_t GetEntryCount(const FName& name) const;
    // Entry index of the array under name; null for another name and for an
    // index outside the array.
    const UIEntry* GetEntry(const FName& name, int index) const;
    // True when any of the eleven entry arrays holds an entry.
    bool IsCustomizeMenuAviable() const;

    // The stored form, without the object base. Reading is all or nothing:
    // a broken stream fails the archive, logs one error naming the object
    // and leaves the description as it was.
    void Serialize(FArchive& archive) override;

    // The registered value structs (null while the class is not registered).
    static FStruct* g_pUIEntryLoose;
    static FStruct* g_pUIEntryColor;
    static FStruct* g_pUIEntryInteractiveID;
    static FStruct* g_pUIEntryType;
    static FStruct* g_pUIEntryActivate;
    static FStruct* g_pUIEntryBeltwheel;
    static FStruct* g_pUIEntryFlip;
    static FStruct* g_pUIEntryMount;
    static FStruct* g_pUIEntryValue;
    static FStruct* g_pPartIcon;

    FTArray<UIEntryLoose> Loose;
    FTArray<UIEntryColor> Color;
    FTArray<UIEntryInteractiveID> InteractiveID;
    FTArray<UIEntryType> Type;
    FTArray<UIEntryActivate> Activate;
    FTArray<UIEntryBeltwheel> Beltwheel;
    FTArray<UIEntryFlip> Flip;
    FTArray<UIEntryMount> Mount;
    FTArray<UIEntryValue> Value1;
    FTArray<UIEntryValue> Value2;
    FTArray<UIEntryValue> Value3;
    FTArray<Icon> PartIcon;
    // Customise name to its entry array (its elements viewed as UIEntry);
    // filled by the constructor and never changed.
    FTMap<FName, FArray*> EntryMap;
    FObject* TestBoxData;  // counted
    FText* PartName;  // counted
    int32_t Cost;
};
