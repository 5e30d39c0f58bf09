// The built parts' icons against the built descriptions: every description
// has an icon, and "PartsSpriteSet" has every cell a description's first
// icon can ask for (the parts menus' "<IconName><k>" over its colours and
// types, the boxing glove's colours, the form's 0, the part picker's
// "<IconName><Value>") and "Default0". A part added without its tiles fails
// here.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/ui/spriteset.h"
#include "game/parts/zbwiipartdescription.h"
#include "support/game/screenkit.h"

namespace partsiconcellstest {

// The icon numbers a part of the description may ask for.
std::set<int32_t> IconNumbers(const ZBWiiPartDescription& description, const std::string& name) {
    std::vector<int32_t> colours, types;
    for (int i = 0; i < description.GetEntryCount(FName("Color")); i++) {
        colours.push_back(int32_t(description.GetEntry(FName("Color"), i)->EntryValue));
    }
    for (int i = 0; i < description.GetEntryCount(FName("Type")); i++) {
        types.push_back(int32_t(description.GetEntry(FName("Type"), i)->EntryValue));
    }
    if (types.empty()) types.push_back(0);
    if (name == "Form") return {0};
    if (name == "BoxingGlove") return colours.empty() ? std::set<int32_t>{0} : std::set<int32_t>(colours.begin(), colours.end());
    // A part without colours may answer its type as its colour.
    std::vector<int32_t> answers = colours.empty() ? types : colours;
    if (colours.empty()) answers.push_back(0);
    std::set<int32_t> numbers;
    for (int32_t t : types) {
        for (int32_t c : answers) numbers.insert(int32_t(colours.size()) * t + c);
    }
    return numbers;
}

// Each description of the built "PartDescriptions" with its path, loaded.
void ForEachDescription(const std::function<void(const std::string&, const ZBWiiPartDescription*)>& visit) {
    FStorage* descriptions = FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 0, 0);
    ASSERT_NE(descriptions, nullptr);
    for (int i = 0; i < descriptions->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = descriptions->GetObjectInfo(i);
        if (std::string(descriptions->GetNameText(int(info.ClassIndex))) != "ZBWiiPartDescription") continue;
        const std::string path = descriptions->GetPath(int(info.PathIndex));
        SCOPED_TRACE(path);
        FObject* object = FStorage::StaticLoadObject("PartDescriptions", path.c_str(), 0xFFFFFFFFu, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsKindOf(ZBWiiPartDescription::StaticGetClass()));
        visit(path, static_cast<ZBWiiPartDescription*>(object));
        object->Release();
    }
}

TEST(PartsIconCellsContentTest, EveryBuiltDescriptionHasAnIconAndEveryCellItCanAskFor) {
    ScreenKit kit({"UI/partsspriteset.ovs", "Parts/partdesc.ovs"});
    FObject* loaded = FStorage::StaticLoadObject("PartsSpriteSet", "PartsSpriteSet", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FSpriteSet::StaticGetClass()));
    FSpriteSet* set = static_cast<FSpriteSet*>(loaded);
    EXPECT_GE(set->FindCell(FName("Default0")), 0);

    int checked = 0;
    ForEachDescription([&](const std::string&, const ZBWiiPartDescription* description) {
        EXPECT_GE(description->PartIcon.GetCount(), 1);
        if (description->PartIcon.GetCount() > 0) {
            const ZBWiiPartDescription::Icon& icon = description->PartIcon[0];
            const std::string name = static_cast<const char*>(icon.IconName);
            std::set<int32_t> numbers = IconNumbers(*description, name);
            numbers.insert(icon.Value);
            for (int32_t k : numbers) {
                const std::string cell = name + std::to_string(k);
                EXPECT_GE(set->FindCell(FName(cell.c_str())), 0) << "PartsSpriteSet lacks " << cell;
            }
        }
        checked++;
    });
    // Every part folder's description was built and looked at.
    EXPECT_GE(checked, 100);
    set->Release();
}

// "PartsTypesSpriteSet" has the customise menu's five type cells
// "<part><0..4>" of every built description that lists "Type" entries, the
// part named as its description ("<part>Desc").
TEST(PartsIconCellsContentTest, EveryPartWithTypesHasItsFiveTypeCells) {
    ScreenKit kit({"UI/partstypesspriteset.ovs", "Parts/partdesc.ovs"});
    FObject* loaded = FStorage::StaticLoadObject("PartsTypesSpriteSet", "PartsTypesSpriteSet", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FSpriteSet::StaticGetClass()));
    FSpriteSet* set = static_cast<FSpriteSet*>(loaded);
    std::set<std::string> typed;
    ForEachDescription([&](const std::string& path, const ZBWiiPartDescription* description) {
        const size_t suffix = path.rfind("Desc");
        if (description->GetEntryCount(FName("Type")) > 0 && suffix != std::string::npos && suffix + 4 == path.size()) {
            const std::string part = path.substr(0, suffix);
            typed.insert(part);
            for (int t = 0; t < 5; t++) {
                const std::string cell = part + std::to_string(t);
                EXPECT_GE(set->FindCell(FName(cell.c_str())), 0) << "PartsTypesSpriteSet lacks " << cell;
            }
        }
    });
    // The axle, the clock and the counter are among them.
    EXPECT_TRUE(typed.count("Axle"));
    EXPECT_TRUE(typed.count("Clock"));
    EXPECT_GE(typed.size(), size_t(20));
    set->Release();
}

}  // namespace partsiconcellstest
