// The content every part class needs: its description in the built
// "PartDescriptions" (by the catalogue's name table), and its part storage
// built from its manifest and folder under content/disc/Parts. A fixture
// part folder builds its storage and joins the generated descriptions
// (content/partdesc.cmake, as the build runs it); the check names each part
// class whose content is missing; and the built disc holds the content of
// every part class the game registers.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "game/app/registration.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "tools/ovstoolfixture.h"

// The build passes its own CMake; a file compiled on its own finds one on the path.
#ifndef ORVIX_CMAKE
#define ORVIX_CMAKE "cmake"
#endif

namespace partcontenttest {

using namespace ovstooltest;

// The part storage of a description: named after it without "Desc", except
// that the background pillars and planks of every theme share "BackgroundWall".
std::string PartStorageName(const std::string& description) {
    if (description.find("Background") != std::string::npos) return "BackgroundWall";
    return description.substr(0, description.size() - 4);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every fault of the part classes' content, one line each: a description
// missing from disc/Parts/partdesc.ovs (or of another class), a part storage
// without its manifest and folder under partsSource, or not built on the disc.
std::vector<std::string> MissingPartContent(const std::vector<std::string>& classes, const fs::path& partsSource,
                                            const fs::path& disc) {
    std::vector<std::string> faults;
    const fs::path descriptions = disc / "Parts" / "partdesc.ovs";
    FStorage* storage = FStorage::StaticLoadStorage(Wide(descriptions.string()).c_str(), 1, 0);
    if (!storage) faults.push_back(descriptions.string() + ": no storage");
    for (const std::string& className : classes) {
        char name[64];
        if (!ZBWiiPartsInfo::StaticDescriptionName(className.c_str(), name, sizeof name)) {
            faults.push_back(className + ": no description name");
            continue;
        }
        bool described = false;
        for (int i = 0; storage && i < storage->GetObjectCount() && !described; i++) {
            const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
            if (std::string(storage->GetPath(static_cast<int>(info.PathIndex))) != name) continue;
            FObject* object = storage->LoadObject(i, info.Language, 0);
            described = object && object->IsKindOf(ZBWiiPartDescription::StaticGetClass());
            if (object) object->Release();
        }
        if (!described) faults.push_back(className + ": no description \"" + name + "\" in Parts/partdesc.ovs");
        const std::string part = PartStorageName(name);
        const std::string file = Lower(part);
        if (!fs::is_regular_file(partsSource / (file + ".manifest")) || !fs::is_directory(partsSource / file)) {
            faults.push_back(className + ": no part folder " + file + "/ with " + file + ".manifest");
        }
        const fs::path built = disc / "Parts" / (file + ".ovs");
        FStorage* partStorage = fs::is_regular_file(built)
                                    ? FStorage::StaticLoadStorage(Wide(built.string()).c_str(), 1, 0)
                                    : nullptr;
        if (!partStorage || std::string(static_cast<const char*>(partStorage->GetName())) != part) {
            faults.push_back(className + ": the storage \"" + part + "\" is not built as Parts/" + file + ".ovs");
        }
    }
    return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class PartContentTest : public OvsToolTest {
protected:
    // Writes the manifest of "PartDescriptions" from the part folders as the build does.
    int Generate(const fs::path& parts, const fs::path& out) {
        std::string command = std::string("\"") + ORVIX_CMAKE + "\" -DPARTS_DIR=\"" + parts.string() +
                              "\" -DPARTDESC_OUT=\"" + out.string() + "\" -P \"" + ORVIX_SOURCE_DIR +
                              "/content/partdesc.cmake\" > \"" + (m_Dir / "cmake.log").string() + "\" 2>&1";
        return std::system(command.c_str());
    }
    // The generator's messages, their lines joined (CMake wraps them).
    std::string GeneratorLog() const {
        std::string flat;
        for (char c : ReadFile("cmake.log")) {
            bool blank = c == ' ' || c == '\n';
            if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
        }
        return flat;
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
};

TEST_F(PartContentTest, AFixturePartFolderBuildsItsStorageAndJoinsTheDescriptions) {
    const fs::path parts = m_Dir / "content" / "Parts";
    const fs::path disc = m_Dir / "disc";
    fs::create_directories(disc / "Parts");
    // A part storage with its colour shader, a storage serving several part
    // types, and a storage that is no part's (no description).
    Write(parts / "crate.manifest", "storage Crate\nshader Crate1Shader crate/red.json\n");
    Write(parts / "crate" / "red.json", R"({"diffuse": [1, 0, 0]})");
    Write(parts / "crate" / "description.json", R"({"Cost": 4, "PartName": {"english": "Crate"}})");
    Write(parts / "backgroundwall.manifest", "storage BackgroundWall # every theme's walls\n");
    Write(parts / "backgroundwall" / "CaribbeanBackgroundPillarDesc.description.json", R"({"Cost": 1})");
    Write(parts / "samples.manifest", "storage Samples\n");
    Write(parts / "samples" / "notes.txt", "no part");
    ASSERT_EQ(Generate(parts, m_Dir / "partdesc.manifest"), 0) << ReadFile("cmake.log");
    for (const char* name : {"crate", "backgroundwall"}) {
        ASSERT_EQ(m_Session.Build((parts / (std::string(name) + ".manifest")).string(),
                                  (disc / "Parts" / (std::string(name) + ".ovs")).string()),
                  0)
            << name << "\n" << std::string(Errors().begin(), Errors().end());
    }
    ASSERT_EQ(m_Session.Build(PathOf("partdesc.manifest"), (disc / "Parts" / "partdesc.ovs").string()), 0)
        << ReadFile("partdesc.manifest") << std::string(Errors().begin(), Errors().end());
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check((disc / "Parts" / "partdesc.ovs").string(), out), 0);
    EXPECT_EQ(m_Session.Check((disc / "Parts" / "crate.ovs").string(), out), 0);
    fclose(out);
    EXPECT_EQ(ReadFile("partdesc.manifest").find("Samples"), std::string::npos) << "a storage without description";

    EXPECT_EQ(Joined(MissingPartContent({"ZBWiiCrate", "ZBWiiCaribbeanPillar"}, parts, disc)), "");
    // A class without a folder, a description or a storage is named for each.
    EXPECT_EQ(Joined(MissingPartContent({"ZBWiiCrate", "ZBWiiVase"}, parts, disc)),
              "ZBWiiVase: no description \"VaseDesc\" in Parts/partdesc.ovs\n"
              "ZBWiiVase: no part folder vase/ with vase.manifest\n"
              "ZBWiiVase: the storage \"Vase\" is not built as Parts/vase.ovs\n");
    // A folder whose manifest is there without its description.
    Write(parts / "vase.manifest", "storage Vase\n");
    Write(parts / "vase" / "notes.txt", "a vase");
    ASSERT_EQ(Generate(parts, m_Dir / "partdesc.manifest"), 0) << ReadFile("cmake.log");
    ASSERT_EQ(m_Session.Build((parts / "vase.manifest").string(), (disc / "Parts" / "vase.ovs").string()), 0);
    EXPECT_EQ(Joined(MissingPartContent({"ZBWiiVase"}, parts, disc)),
              "ZBWiiVase: no description \"VaseDesc\" in Parts/partdesc.ovs\n");
}

TEST_F(PartContentTest, TheGeneratorRefusesAPartManifestWithoutOneStorageName) {
    const fs::path parts = m_Dir / "Parts";
    Write(parts / "crate.manifest", "# no storage line\n");
    Write(parts / "crate" / "description.json", R"({"Cost": 4})");
    EXPECT_NE(Generate(parts, m_Dir / "partdesc.manifest"), 0);
    EXPECT_NE(GeneratorLog().find("crate.manifest: a part's manifest names its storage on one \"storage NAME\" line"),
              std::string::npos)
        << GeneratorLog();
    EXPECT_FALSE(fs::exists(m_Dir / "partdesc.manifest"));
    Write(parts / "crate.manifest", "storage Crate\n");
    Write(parts / "crate" / "bad name.description.json", R"({"Cost": 4})");
    EXPECT_NE(Generate(parts, m_Dir / "partdesc.manifest"), 0);
    EXPECT_NE(GeneratorLog().find("bad name.description.json: a description's name is made of letters"),
              std::string::npos)
        << GeneratorLog();
}

// The disc as built: every part class of the catalogue (and the cable) that
// the game registers has its description and its part storage.
TEST_F(PartContentTest, TheBuiltDiscHoldsTheContentOfEveryRegisteredPartClass) {
    std::vector<std::string> classes;
    int count = 0;
    const ZBGameClass* game = ZBGetGameClasses(&count);
    for (int i = 0; i < count; i++) {
        if (!game[i].GetClass) continue;
        bool part = std::string(game[i].Name) == "ZBWiiCable";
        for (int k = 0; k < ZBWiiPartsInfo::CLASS_COUNT && !part; k++) {
            part = std::string(game[i].Name) == ZBWiiPartsInfo::StaticClassName(k);
        }
        if (part) classes.push_back(game[i].Name);
    }
    EXPECT_EQ(Joined(MissingPartContent(classes, fs::path(ORVIX_SOURCE_DIR) / "content" / "disc" / "Parts",
                                        ORVIX_DISC_DIR)),
              "");
}

}  // namespace partcontenttest
