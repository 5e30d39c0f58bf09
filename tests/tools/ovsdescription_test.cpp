// Part descriptions and colour shaders described in JSON: what the game loads
// back from the storage (the entries, icons, cost, the name in the language
// in force and the demonstration data; a Wii shader unless a standard one is
// asked for), what the listing shows, and the refusals, which name the file,
// the key path and the manifest line and write nothing.
#include <string>

#include "engine/core/storage.h"
#include "engine/graphics/standardshader.h"
#include "engine/render/wiishader.h"
#include "engine/system/text.h"
#include "game/parts/zbwiipartdescription.h"
#include "tools/ovsrefusal.h"
#include "tools/ovstoolfixture.h"

namespace ovsdescriptiontest {

using namespace ovstooltest;
using Desc = ZBWiiPartDescription;

const char* const kDescription = R"({
  "Cost": 7,
  "PartName": {"english": "Crate", "german": "Kiste aus Holz \u00d6l"},
  "PartIcon": [{"IconName": "CrateIcon", "Value": 3}, {"IconName": "CrateIconBig"}],
  "Color": [{"UIType": "Button", "UIBrush": "RedBrush", "UITooltip": "RedTip", "Color": [1, 0, 0]},
            {"Color": [0, 0, 1, 0.5], "EntryValue": 1}],
  "InteractiveID": [{}],
  "Loose": [{"EntryValue": 1}],
  "Value1": [{"UIType": "Slider", "SliderMinValue": -2, "SliderMaxValue": 10, "SliderStepSize": 0.5,
              "EntryValue": -3}],
  "Value3": [{"EntryValue": 4294967295}],
  "TestBoxData": {"storage": "Crate", "path": "Crate1Shader"}
})";

// Pairs a build step with a load step. The storage that BuildCrate writes has to be registered
// with StaticLoadStorage before LoadDescription can find anything in it, which is why the listing
// test, working on the file alone, never calls the second helper.
class OvsDescriptionTest : public OvsRefusalTest {
protected:
    // The manifest of the storage "Crate": a shader, then the description.
    int BuildCrate() {
        // No "kind" is given here, while the next file asks for "standard". The load test tells
        // the default shader class from the requested one by this difference.
        WriteFile("red.json", R"({"diffuse": [1, 0, 0], "unlit": true, "stages": [{"colorOp": "Passthrough"}]})");
        WriteFile("plain.json", R"({"kind": "standard", "diffuse": [0, 1, 0, 1]})");
        WriteFile("crate.json", kDescription);
        // The shader lines come before the description because its "TestBoxData" names
        // Crate1Shader, and a reference into the storage being built is resolved against earlier
        // lines of the manifest. With the description first, the build would be refused. The
        // result is the tool's own, 0 for success.
        return Build("storage Crate\nshader Crate1Shader red.json\nshader Crate2Shader plain.json\n"
                     "description CrateDesc crate.json\n",
                     "crate.ovs");
    }
    // Returns a reference that the caller must Release, or null both when the object cannot be
    // loaded and when it has another class. Callers assert on the result before using it.
    Desc* LoadDescription() {
        FObject* object = FStorage::StaticLoadObject("Crate", "CrateDesc", 0xFFFFFFFFu, 0);
        // The class is checked before the downcast. On a mismatch the reference just obtained is
        // given back here, since the caller sees only null and could not release it.
        if (object && !object->IsInstanceOf(Desc::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<Desc*>(object);
    }
};

// Loads the same description three times, under languages 9, 7 and 12, and releases it before each
// change of language. The build runs once, so the different names come from reading one file and
// not from three.
TEST_F(OvsDescriptionTest, TheGameLoadsTheDescribedDescriptionAndShaders) {
    ASSERT_EQ(BuildCrate(), 0) << std::string(Errors().begin(), Errors().end());
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("crate.ovs")).c_str(), 1, 0), nullptr);

    // Has to be set before the load: PartName is chosen while the description is read, so a later
    // change would not alter this object.
    FObject::StaticSetLanguage(9);  // english
    Desc* d = LoadDescription();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Cost, 7);
    ASSERT_EQ(d->PartIcon.GetCount(), 2);
    EXPECT_STREQ(static_cast<const char*>(d->PartIcon[0].IconName), "CrateIcon");
    EXPECT_EQ(d->PartIcon[0].Value, 3);
    EXPECT_STREQ(static_cast<const char*>(d->PartIcon[1].IconName), "CrateIconBig");
    // The second icon gives no "Value", which reads back as 0 and is not refused.
    EXPECT_EQ(d->PartIcon[1].Value, 0);

    // Entry counts per customise name; what a key leaves out keeps its kind's default.
    const struct {
        const char* Name;
        int Count;
    } counts[] = {{"Loose", 1},    {"Color", 2}, {"InteractiveID", 1}, {"Type", 0},   {"Activate", 0}, {"Beltwheel", 0},
                  {"Flip", 0},     {"Mount", 0}, {"Value1", 1},        {"Value2", 0}, {"Value3", 1}};
    // Names absent from the JSON, such as "Type" and "Mount", must report 0, which shows that an
    // entry lands under its own key and no other. The check does not stop at a failure, so one run
    // reports all wrong names.
    for (const auto& c : counts) EXPECT_EQ(d->GetEntryCount(FName(c.Name)), c.Count) << c.Name;
    const Desc::UIEntry* red = d->GetEntry(FName("Color"), 0);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->UIType, Desc::UITYPE_BUTTON);
    EXPECT_STREQ(static_cast<const char*>(red->UIBrush), "RedBrush");
    EXPECT_STREQ(static_cast<const char*>(red->UITooltip), "RedTip");
    EXPECT_EQ(red->Color.r, 1.0f);
    EXPECT_EQ(red->Color.a, 1.0f) << "a colour without alpha is opaque";
    // The first colour gives no "EntryValue" and reads 0. The default depends on the key, as the
    // empty "InteractiveID" entry below reads 15 instead.
    EXPECT_EQ(red->EntryValue, 0u);
    const Desc::UIEntry* blue = d->GetEntry(FName("Color"), 1);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->Color.b, 1.0f);
    // Exact comparison is fine for 0.5, which a float holds without rounding; a value such as 0.1
    // would need care with its type here.
    EXPECT_EQ(blue->Color.a, 0.5f);
    EXPECT_EQ(blue->EntryValue, 1u);
    EXPECT_EQ(blue->UIBrush, FName::NONE);
    EXPECT_EQ(d->GetEntry(FName("InteractiveID"), 0)->EntryValue, 15u) << "all four players by default";
    const Desc::UIEntry* slider = d->GetEntry(FName("Value1"), 0);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->UIType, Desc::UITYPE_SLIDER);
    EXPECT_EQ(slider->SliderMinValue, -2.0f);
    EXPECT_EQ(slider->SliderMaxValue, 10.0f);
    EXPECT_EQ(slider->SliderStepSize, 0.5f);
    // The member is unsigned, so -3 is held as 4294967293, that is 4294967296 - 3. The cast back
    // to a signed type recovers the number the JSON gave.
    EXPECT_EQ(static_cast<int32_t>(slider->EntryValue), -3);
    // 4294967295 is the largest value 32 bits hold. It would be damaged by a passage through a
    // float or a signed clamp; one more is refused in the test of bad statements.
    EXPECT_EQ(d->GetEntry(FName("Value3"), 0)->EntryValue, 0xFFFFFFFFu);
    // The reference in the JSON has become a pointer to the stored shader, so its name is compared
    // and not the text of the reference.
    ASSERT_NE(d->TestBoxData, nullptr);
    EXPECT_STREQ(static_cast<const char*>(d->TestBoxData->GetName()), "Crate1Shader");
    ASSERT_NE(d->PartName, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const FString&>(*d->PartName)), L"Crate");
    d->Release();

    // The name follows the language in force when the description is read.
    FObject::StaticSetLanguage(7);  // german
    d = LoadDescription();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->PartName, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const FString&>(*d->PartName)), L"Kiste aus Holz \u00d6l");
    d->Release();
    // A language the description does not give, with no neutral text: no name.
    FObject::StaticSetLanguage(12);  // french
    d = LoadDescription();
    ASSERT_NE(d, nullptr);
    // A missing language leaves the name null and does not make the load fail, so code that shows
    // the name has to allow for null.
    EXPECT_EQ(d->PartName, nullptr);
    d->Release();

    FObject* shader = FStorage::StaticLoadObject("Crate", "Crate1Shader", 0xFFFFFFFFu, 0);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsInstanceOf(FWiiShader::StaticGetClass())) << "a Wii shader unless asked otherwise";
    shader->Release();
    shader = FStorage::StaticLoadObject("Crate", "Crate2Shader", 0xFFFFFFFFu, 0);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsInstanceOf(FStandardShader::StaticGetClass()));
    shader->Release();
}

TEST_F(OvsDescriptionTest, TheListingShowsEntryCountsIconsCostAndNames) {
    ASSERT_EQ(BuildCrate(), 0) << std::string(Errors().begin(), Errors().end());
    // Starts at -1 so that the 0 expected below must have been written by List and cannot be left
    // over from here.
    int result = -1;
    std::string listing = List("crate.ovs", &result);
    EXPECT_EQ(result, 0) << std::string(Errors().begin(), Errors().end());
    EXPECT_NE(listing.find("ZBWiiPartDescription CrateDesc  entries Loose 1, Color 2, InteractiveID 1, Value1 1, "
                           "Value3 1; icons CrateIcon 3, CrateIconBig 0; cost 7; demonstration Crate1Shader; "
                           "name german \"Kiste aus Holz \xc3\x96l\", english \"Crate\""),
              std::string::npos)
        << listing;
    // Each search starts at the place the previous one found, so the order is tested as well as
    // the presence. When one finds nothing it yields npos, and a search starting from npos finds
    // nothing either, so the later expectations fail with it.
    size_t english = listing.find("english ");
    size_t german = listing.find("german ", english);
    EXPECT_NE(english, std::string::npos) << listing;
    EXPECT_NE(german, std::string::npos) << listing;
    EXPECT_NE(listing.find("FText            CrateDescName", german), std::string::npos)
        << "one text per language: " << listing;
    // Check wants a stream for its report. The temporary file takes it and is deleted when it is
    // closed, so the test's own output stays readable.
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("crate.ovs"), out), 0);
    fclose(out);
}

TEST_F(OvsDescriptionTest, RefusesBadStatementsWithFileKeyPathAndLine) {
    // The numeric cases sit on the edges: "Cost" runs from 1 to 100, so 0 and 101 are refused, and
    // 4294967296 is one past the 32-bit range. 1e300 is refused as not whole although it has no
    // fraction. "english" and "9" are two spellings of one language and therefore clash. The
    // surrogate pair forms one character above U+FFFF. A path missing from "S", the storage being
    // built, gets a longer message than one missing from another storage.
    const struct {
        const char* Statement;
        std::string Json;
        std::wstring Error;
    } cases[] = {
        {"description", "{", L"d.json: not a JSON text"},
        {"description", "[]", L"d.json: (top): is not an object"},
        {"description", R"({"Cost": 1, "Price": 3})", L"d.json: Price: unknown key"},
        {"description", R"({"PartIcon": []})", L"d.json: Cost: is missing"},
        {"description", R"({"Cost": 0})", L"d.json: Cost: is below 1"},
        {"description", R"({"Cost": 101})", L"d.json: Cost: is above 100"},
        {"description", R"({"Cost": 2.5})", L"d.json: Cost: is not a whole number"},
        {"description", R"({"Cost": 1e300})", L"d.json: Cost: is not a whole number"},
        {"description", R"({"Cost": -4})", L"d.json: Cost: is below 1"},
        {"description", R"({"Cost": "5"})", L"d.json: Cost: is not a whole number"},
        {"description", R"({"Cost": 1, "Color": {}})", L"d.json: Color: is not an array"},
        {"description", R"({"Cost": 1, "Color": [{"Colour": [1, 0, 0]}]})", L"d.json: Color[0].Colour: unknown key"},
        {"description", R"({"Cost": 1, "Type": [{"UIType": "Dial"}]})",
         L"d.json: Type[0].UIType: \"Dial\" is no control kind (Button or Slider)"},
        {"description", R"({"Cost": 1, "Type": [{"UIType": 1}]})", L"d.json: Type[0].UIType: is not a text"},
        {"description", R"({"Cost": 1, "Value2": [{"SliderMaxValue": 1e300}]})",
         L"d.json: Value2[0].SliderMaxValue: is not a finite number of at most 1e6"},
        {"description", R"({"Cost": 1, "Value2": [{"SliderStepSize": null}]})",
         L"d.json: Value2[0].SliderStepSize: is not a number"},
        {"description", R"({"Cost": 1, "Mount": [{"EntryValue": 4294967296}]})",
         L"d.json: Mount[0].EntryValue: is above 4294967295"},
        {"description", R"({"Cost": 1, "Flip": [{"EntryValue": true}]})",
         L"d.json: Flip[0].EntryValue: is not a whole number"},
        {"description", R"({"Cost": 1, "Color": [{"Color": [1, 0]}]})",
         L"d.json: Color[0].Color: is not a colour [r, g, b] or [r, g, b, a]"},
        {"description", R"({"Cost": 1, "Loose": [{"UIBrush": ""}]})",
         L"d.json: Loose[0].UIBrush: is no name of 1 to 63 characters"},
        {"description", R"({"Cost": 1, "PartIcon": [{"Value": 1}]})",
         L"d.json: PartIcon[0]: an icon has an \"IconName\""},
        {"description", R"({"Cost": 1, "PartIcon": [{"IconName": "A", "Size": 1}]})",
         L"d.json: PartIcon[0].Size: unknown key"},
        {"description", R"({"Cost": 1, "PartName": "Crate"})",
         L"d.json: PartName: is not an object of a text per language"},
        {"description", R"({"Cost": 1, "PartName": {"klingon": "Crate"}})", L"d.json: PartName.klingon: is no language"},
        {"description", R"({"Cost": 1, "PartName": {"english": "Crate", "9": "Box"}})",
         L"d.json: PartName.english: names the language of \"9\" again"},
        {"description", R"({"Cost": 1, "PartName": {"english": ""}})", L"d.json: PartName.english: is empty"},
        {"description", R"({"Cost": 1, "PartName": {"english": "Crate \ud83d\ude00"}})",
         L"d.json: PartName.english: holds a character beyond U+FFFF"},
        {"description", R"({"Cost": 1, "TestBoxData": {"storage": "S"}})",
         L"d.json: TestBoxData: a reference gives \"storage\" and \"path\""},
        {"description", R"({"Cost": 1, "TestBoxData": {"storage": "S", "path": "Nowhere"}})",
         L"d.json: TestBoxData: \"Nowhere\" of the storage \"S\" cannot be found: no earlier line of the manifest "
         L"stores it"},
        {"description", R"({"Cost": 1, "TestBoxData": {"storage": "Elsewhere", "path": "Help"}})",
         L"d.json: TestBoxData: \"Help\" of the storage \"Elsewhere\" cannot be found"},
        {"shader", "[]", L"d.json: (top): is not an object"},
        {"shader", R"({"storage": "S", "path": "Other"})", L"d.json: (top): is a reference; a shader line stores"},
        {"shader", R"({"kind": "toon"})", L"d.json: kind: \"toon\" is no shader kind (standard or wii)"},
        {"shader", R"({"stages": [{"colorOp": "Blend"}]})", L"d.json: stages[0].colorOp: \"Blend\" is no operation"},
        {"shader", R"({"diffuse": [1, 0, 0], "glow": 1})", L"d.json: glow: unknown key"},
        {"shader", R"({"power": -1e300})", L"d.json: power: is not a finite number of at most 1e6"},
    };
    // The keyword is spliced into the second manifest line, giving for instance "description R
    // d.json" after "storage S".
    for (const auto& c : cases) {
        ExpectRefused(std::string("storage S\n") + c.Statement + " R d.json\n", 2, c.Json, c.Error, 3);
    }
    // Cleared first, because Logged searches what the log holds and a message from an earlier case
    // could otherwise satisfy it.
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage S\ndescription R\n"), 1);
    EXPECT_TRUE(Logged(L"line 2: \"description\" takes a path and a description file"));
    m_Session.GetLog().Clear();
    // The line above had a word too few; this one has a word too many, as a language is accepted
    // after a text but not after a shader. Both get the same message form.
    EXPECT_EQ(Build("storage S\nshader R a.json english\n"), 1);
    EXPECT_TRUE(Logged(L"line 2: \"shader\" takes a path and a description file"));
}

// The name's texts are stored beside the description: a manifest line
// already storing that path is refused, not doubled.
TEST_F(OvsDescriptionTest, RefusesANameTextWhosePathIsTaken) {
    // Giving "PartName" makes the tool store a text at the description's path with "Name" added,
    // here CrateDescName. That is the path the manifest's text line takes first.
    WriteFile("d.json", R"({"Cost": 3, "PartName": {"english": "Crate"}})");
    WriteFile("t.txt", "Taken");
    // Puts known content at the output's place, so the final comparison can show that the refused
    // build neither truncated nor replaced it.
    WriteFile("out.ovs", "earlier output");
    EXPECT_EQ(Build("storage S\ntext CrateDescName t.txt english\ndescription CrateDesc d.json\n"), 1);
    EXPECT_TRUE(Logged(L"line 3: \"CrateDescName\", made for this line, is already stored"))
        << std::string(Errors().begin(), Errors().end());
    EXPECT_EQ(ReadFile("out.ovs"), "earlier output");
}

}  // namespace ovsdescriptiontest
