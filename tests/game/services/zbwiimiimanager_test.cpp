// The Mii manager over a fixture database of five faces (slots 0, 3, 7, 42
// and 99), the library's six defaults and the game's eight own icons: counts,
// running numbers, ids found across sources, the faces' infos, icons and
// head models with the device state given back, the start-up step that makes
// the manager and the exit that ends it; and the Mii icon brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/system/text.h"
#include "game/app/zbwiigame.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "platform/arc/arc.h"
#include "platform/gx/gxhost.h"
#include "platform/rfl/rfl.h"
#include "support/game/gameharness.h"
#include "support/modules/testdevices.h"
#include "support/storagebuilder.h"

namespace zbwiimiimanagertest {

using M = ZBWiiMiiManager;

// Favourite colour i is (10 i, 100 + i, 200).
std::string Colors() {
    // Twelve lines are written, one for each i from 0 to 11. The last, i = 11, reads "110 111
    // 200", the favourite colour that the faces in slots 3 and 42 are later checked against.
    std::string text;
    for (int i = 0; i < 12; i++) text += std::to_string(10 * i) + " " + std::to_string(100 + i) + " 200\n";
    return text;
}

// Slot 3 holds the id of own icon 0 (seven zeros and 1).
const char* const kDatabase =
    "0 a000000000000001 \"Anna\" \"Ben\" 0x80000000 f0c8a0\n"
    "3 0000000000000001 \"Icon Twin\" \"Cy\" 0x002e4c50 102030\n"
    "7 a000000000000007 \"Dora\" \"\" 0x00000000 405060\n"
    "42 a00000000000002a \"Eve\" \"\" 0x002fffff 708090\n"
    "99 a000000000000063 \"Finn\" \"\" 0x00020000 a0b0c0\n";

// Packs the text as the single file rfl/colors.txt. The packed bytes travel in a std::string built
// from iterators, so zero bytes inside the archive are kept. The check is an EXPECT because a
// gtest ASSERT returns without a value and cannot stand in a function that returns one.
std::string Archive(const std::string& colors) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ARCHostPack({{"rfl/colors.txt", std::vector<uint8_t>(colors.begin(), colors.end())}}, bytes, error));
    return std::string(bytes.begin(), bytes.end());
}

// Stops at the first zero unit or after NAME_UNITS units, so a name that fills its whole array is
// read without running past it. Units from 0x80 up turn into '?', which makes an unexpected
// character show as a mismatch instead of being cut down to some other letter.
std::string Narrow(const uint16_t* units) {
    std::string text;
    for (int i = 0; i < M::NAME_UNITS && units[i]; i++) text += units[i] < 0x80 ? char(units[i]) : '?';
    return text;
}

// Adds one text object for a key and a language. The same key can be added once per language, as
// SetUp does for the guest text. A failed ASSERT leaves only this helper, and the caller carries
// on.
void SetText(StorageBuilder& builder, const char* key, int32_t language, const wchar_t* text) {
    FText* object = builder.Add<FText>(key, language);
    ASSERT_NE(object, nullptr) << key;
    static_cast<FString&>(*object) = text;
}

class MiiManagerTest : public ::testing::Test {
protected:
    // Builds a whole game around the manager's inputs. The database text, guest and resource are
    // all consumed here, so a test that changes one of them must call TearDown and SetUp again for
    // it to count. The manager itself is not made yet; Start does that.
    void SetUp() override {
        language = FObject::StaticGetLanguage();
        RFLHostSetDatabaseText(kDatabase);
        RFLHostResetCallCounts();
        harness = new GameHarness("", [this](StorageBuilder& intro) {
            for (int n = 0; n < 8; n++) {
                const std::string key = "PlayerIconName" + std::to_string(n) + "Text";
                // Icon 1 gets a name of 21 characters so that the cut to 10 can be seen; the
                // others, such as "Icon 0", fit as they are.
                const std::wstring name = n == 1 ? L"A very long icon name" : L"Icon " + std::to_wstring(n);
                SetText(intro, key.c_str(), StorageBuilder::NEUTRAL, name.c_str());
            }
            SetText(intro, "MiiGuestText", StorageBuilder::NEUTRAL, guest.c_str());
            // A second text under the same key, for German only. With any other language set, the
            // tests expect the neutral text above.
            SetText(intro, "MiiGuestText", StorageBuilder::GERMAN, L"Gast %s");
        });
        // The storages the manager reads, in the place of the empty ones;
        // the builders' own storages go before the loaded ones take their names.
        {
            StorageBuilder rfl("RFL");
            rfl.AddBlob("RFLRes01", resource);
            harness->files->Add(L"Tools/rfl.ovs", rfl.Build());
        }
        {
            StorageBuilder ui("UI");
            // Eight small textures, one per own icon. Their names matter more than their pixels:
            // the own icon test tells the textures apart by name.
            for (int n = 0; n < 8; n++) {
                const std::string path = "ProfileIconCustom0" + std::to_string(n) + "Texture";
                FTexture* texture = ui.Add<FTexture>(path.c_str());
                ASSERT_NE(texture, nullptr);
                ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 4, 4, 0, 1, 0));
            }
            harness->files->Add(L"UI/ui.ovs", ui.Build());
        }
        // The game is made only after both storages have been added to the harness's files, and
        // both are loaded below before any test calls Start.
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        ASSERT_NE(FStorage::StaticLoadStorage(L"Tools/rfl.ovs", 1, 0), nullptr);
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
        // Switches the GX host's drawing off for the test; TearDown switches it on again. The GX
        // calls still reach the call log, which the head and icon tests read.
        GXHostSetDrawing(false);
    }
    // Undoes SetUp in an order that matters: the game exits while the harness still exists, and
    // the host settings go back last. Some tests call this by hand, and some have already called
    // Exit themselves, so Exit must bear being called twice.
    void TearDown() override {
        game->Exit();
        delete harness;
        GXHostSetDrawing(true);
        RFLHostSetDatabaseText(nullptr);
        // Sets the next result back to success, so that a failure injected by a test but not used
        // up cannot reach the next test.
        RFLHostFailNextCall(RFL_ERR_SUCCESS);
        FObject::StaticSetLanguage(language);
    }
    // The game's manager, made by its start-up step.
    M* Start() {
        // Runs the single start-up step that makes the manager. Until then GetMiiManager gives
        // null, which the first test checks before calling Start.
        game->InitFromQueue(0x400);
        return game->GetMiiManager();
    }
    FTestGraphicsDevice* Device() {
        // The cast is unchecked: it holds only while the harness gives the main viewport a test
        // device. The tests need that type for its recorded calls and its readable cull mode.
        return static_cast<FTestGraphicsDevice*>(game->GetMainViewport()->GetGraphicsDevice());
    }

    // The language found at SetUp, put back by TearDown.
    int32_t language = 0;
    // The neutral guest text. A changed value takes effect at the next SetUp.
    std::wstring guest = L"Guest %s";
    // The bytes stored as RFLRes01, by default a good archive with the twelve colours. Tests
    // replace it to give the library a bad one.
    std::string resource = Archive(Colors());
    // Owned by the fixture and deleted in TearDown. A test that deletes it early must run SetUp
    // again before it ends.
    GameHarness* harness = nullptr;
    // Comes from the harness and is not deleted here. It is replaced at every SetUp, so a pointer
    // to the manager or device of an earlier game must not be kept across one.
    ZBWiiGame* game = nullptr;
};

// The manager object is still read after the game's Exit, so Exit has to empty it without freeing
// it: no models, an init result other than success, and no database faces. The single RFLExit is
// counted from the reset in SetUp.
TEST_F(MiiManagerTest, StartUpMakesTheManagerAndExitEndsIt) {
    EXPECT_EQ(game->GetMiiManager(), nullptr);
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetInitResult(), RFL_ERR_SUCCESS);
    EXPECT_EQ(RFLGetLastInitResult(), RFL_ERR_SUCCESS);
    EXPECT_EQ(manager->GetSourceDataCount(M::SOURCE_DATABASE), 5);
    // One model is made first, so that the count of 0 after Exit shows that models were dropped
    // and not that there were none.
    ASSERT_EQ(manager->CreateModel(M::SOURCE_DEFAULT, 0), 0);
    game->Exit();
    EXPECT_EQ(RFLHostGetCallCount("RFLExit"), 1u);
    EXPECT_EQ(manager->GetModelCount(), 0);
    EXPECT_NE(manager->GetInitResult(), RFL_ERR_SUCCESS);
    EXPECT_EQ(manager->GetSourceDataCount(M::SOURCE_DATABASE), 0);
}

TEST_F(MiiManagerTest, CountsSourcesAndWalksTheAvailableSlots) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    const struct {
        // Only sources 1, 7 and 9 hold anything: the database, the defaults and the own icons. Any
        // other number tried, even a negative one, has to give 0.
        int32_t source, count;
    } counts[] = {{1, 5}, {7, 6}, {9, 8}, {0, 0}, {2, 0}, {8, 0}, {10, 0}, {-1, 0}};
    for (const auto& c : counts) EXPECT_EQ(manager->GetSourceDataCount(c.source), c.count) << c.source;
    const struct {
        // A running number counts the filled slots from 0, so number 3 is the fourth face and
        // lands in slot 42. Number 5 is one past the last of five faces and gives -1. Sources 7
        // and 9 have no gaps to walk and give -1 even for number 0.
        int32_t number, source, slot;
    } slots[] = {{0, 1, 0}, {1, 1, 3}, {2, 1, 7}, {3, 1, 42}, {4, 1, 99}, {5, 1, -1},
                 {-1, 1, -1}, {0, 7, -1}, {0, 9, -1}};
    for (const auto& c : slots) {
        EXPECT_EQ(manager->ConvertToDataIndex(c.number, c.source), c.slot) << c.number << " of " << c.source;
    }
    // Turns the manager's source number into the library's: 1 becomes 0 and 7 becomes 6. The own
    // icons are unknown to the library and give -1.
    EXPECT_EQ(M::GetRFLDataSource(1), 0);
    EXPECT_EQ(M::GetRFLDataSource(7), 6);
    EXPECT_EQ(M::GetRFLDataSource(9), -1);
}

// FindDataIndex searches across the sources and reports both index and source, while GetDataIndex
// looks in the one source it is given. The id shared by own icon 0 and slot 3 is what makes the
// order of the search visible.
TEST_F(MiiManagerTest, FindsIdsOwnIconsFirstThenTheDatabaseThenTheDefaults) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    const struct {
        const char* what;
        RFLCreateID id;
        int32_t found, index, source;
    } cases[] = {
        {"own icon 0, also in slot 3", {{0, 0, 0, 0, 0, 0, 0, 1}}, 1, 0, 9},
        {"own icon 7", {{0, 0, 0, 0, 0, 0, 0, 8}}, 1, 7, 9},
        {"slot 42", {{0xa0, 0, 0, 0, 0, 0, 0, 0x2a}}, 1, 42, 1},
        {"default 4", RFLHostGetDefaultID(4), 1, 4, 7},
        {"nobody", {{0xa0, 0, 0, 0, 0, 0, 0, 0x2b}}, 0, -1, 0},
        {"all zero", {}, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* id = c.id.data;
        // Both start at 5, a value no case expects, so an output the call left untouched would
        // fail the check. When nothing is found, the index must become -1 and the source 0.
        int32_t index = 5, source = 5;
        EXPECT_EQ(manager->FindDataIndex(id, &index, &source), c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(source, c.source);
    }
    const uint8_t twin[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    // The same id has a different answer in each source: slot 3 in the database, index 0 among the
    // own icons, nothing among the defaults. Source 3 holds no data and also gives -1.
    EXPECT_EQ(manager->GetDataIndex(twin, M::SOURCE_DATABASE), 3);
    EXPECT_EQ(manager->GetDataIndex(twin, M::SOURCE_ICONS), 0);
    EXPECT_EQ(manager->GetDataIndex(twin, M::SOURCE_DEFAULT), -1);
    EXPECT_EQ(manager->GetDataIndex(twin, 3), -1);
}

// Checks the fields unpacked from each face's 32-bit word in kDatabase, and the colours, which
// keep their byte range of 0 to 255 as floats.
TEST_F(MiiManagerTest, InfosCarryThePackedWordsFieldsAndTheColoursAsBytes) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    // The rows agree with this layout: attribute in bit 31, colour in bits 18 to 21, favourite in
    // bit 17, height in bits 10 to 16, build in bits 3 to 9. For 0x002e4c50, shifting right by 18
    // gives 11; shifting by 10 gives 2963, whose low seven bits are 19; shifting by 3 and keeping
    // seven bits gives 10. The skin is the hex colour byte by byte: f0c8a0 is 240, 200, 160.
    const struct {
        int32_t slot;
        const char* name;
        int32_t attribute, favorite, height, build, color;
        float skin[3];
    } cases[] = {
        {0, "Anna", 1, 0, 0, 0, 0, {240, 200, 160}},
        // 0x002e4c50: colour 11, favourite, height 19, build 10.
        {3, "Icon Twin", 0, 1, 19, 10, 11, {16, 32, 48}},
        {7, "Dora", 0, 0, 0, 0, 0, {64, 80, 96}},
        // 0x002fffff: colour 11, every bit of height and build; the low
        // three bits mean nothing.
        {42, "Eve", 0, 1, 127, 127, 11, {112, 128, 144}},
        {99, "Finn", 0, 1, 0, 0, 0, {160, 176, 192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        M::AdditionalInfo info;
        ASSERT_EQ(manager->GetAdditionalInfo(c.slot, M::SOURCE_DATABASE, &info), 1);
        EXPECT_EQ(Narrow(info.Name), c.name);
        EXPECT_EQ(info.Attribute, c.attribute);
        EXPECT_EQ(info.FavoriteFlag, c.favorite);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.Build, c.build);
        // The expected colour follows the formula in Colors: colour 11 is 110, 111, 200, with 255
        // as its fourth value.
        const float expected[4] = {c.color < 0 ? 0.0f : 10.0f * c.color, c.color < 0 ? 0.0f : 100.0f + c.color,
                                   c.color < 0 ? 0.0f : 200.0f, 255.0f};
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(info.FavoriteColor[k], expected[k]) << k;
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(info.SkinColor[k], c.skin[k]) << k;
        EXPECT_FLOAT_EQ(info.SkinColor[3], 255.0f);
        EXPECT_EQ(info.FromLibrary, 1);
        // Slots 0 and 3 both have an id ending in 1. The others end in their own slot number, such
        // as 0x2a for slot 42.
        EXPECT_EQ(info.CreateID[7], uint8_t(c.slot <= 3 ? 1 : c.slot));
    }
    M::AdditionalInfo info;
    ASSERT_EQ(manager->GetAdditionalInfo(0, M::SOURCE_DATABASE, &info), 1);
    EXPECT_EQ(Narrow(info.CreatorName), "Ben");
    // A slot without a face leaves the info as it was.
    info.Height = 77;
    EXPECT_EQ(manager->GetAdditionalInfo(1, M::SOURCE_DATABASE, &info), 0);
    EXPECT_EQ(info.Height, 77);
}

// Own icons do not come from the library, so their infos are marked FromLibrary 0 and their
// colours are plain defaults between 0 and 1, not the bytes that console faces carry.
TEST_F(MiiManagerTest, OwnIconsKeepTheirDefaultsAndShortNames) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    const int32_t attributes[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    for (int32_t n = 0; n < 8; n++) {
        SCOPED_TRACE(n);
        M::AdditionalInfo info;
        ASSERT_EQ(manager->GetAdditionalInfo(n, M::SOURCE_ICONS, &info), 1);
        EXPECT_EQ(Narrow(info.Name), n == 1 ? "A very lon" : "Icon " + std::to_string(n));
        EXPECT_EQ(info.Attribute, attributes[n]);
        // The id is seven zeros and n + 1, so icon 0 ends in 1 and icon 7 in 8, the same ids that
        // the search test looks up.
        const uint8_t id[8] = {0, 0, 0, 0, 0, 0, 0, uint8_t(n + 1)};
        EXPECT_EQ(std::memcmp(info.CreateID, id, 8), 0);
        EXPECT_EQ(info.FromLibrary, 0);
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(info.FavoriteColor[k], 1.0f);
        EXPECT_FLOAT_EQ(info.SkinColor[0], 0.0f);
        EXPECT_FLOAT_EQ(info.SkinColor[3], 1.0f);
        // For an own icon the buffer is an output: it starts as null and CreateIcon points it at a
        // texture object. For a console face it is an input, memory of the caller's that is filled
        // with pixels.
        void* buffer = nullptr;
        ASSERT_EQ(manager->CreateIcon(&buffer, 64, 64, n, M::SOURCE_ICONS), 1);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(static_cast<FObject*>(buffer)->GetName(), FName(("ProfileIconCustom0" + std::to_string(n) + "Texture").c_str()));
    }
    // Outside the eight: nothing is read past the list.
    M::AdditionalInfo info;
    void* buffer = nullptr;
    // One below the range, one past its end and one far outside. The buffer starts as null and has
    // to stay so, since a caller could otherwise take a leftover pointer for an icon.
    for (int32_t n : {-1, 8, 1000}) {
        EXPECT_EQ(manager->GetAdditionalInfo(n, M::SOURCE_ICONS, &info), 0) << n;
        EXPECT_EQ(manager->CreateIcon(&buffer, 64, 64, n, M::SOURCE_ICONS), 0) << n;
        EXPECT_EQ(buffer, nullptr);
    }
}

// The guest text is filled by hand: its first "%s" takes the letter, any
// other "%" stays, and the name is cut to 10 characters.
TEST_F(MiiManagerTest, DefaultMiisAreGuestsNamedInTheTextsLanguage) {
    // The third row comes to exactly 10 characters, "%d A %s %n", so nothing is cut. In the fourth
    // the cut falls before the "%s", so the first and last guests have the same name. The fifth
    // has no place for the letter, which is dropped.
    const struct {
        int32_t language;
        const wchar_t* guest;
        const char* first;
        const char* last;
    } cases[] = {
        {0, L"Guest %s", "Guest A", "Guest F"},
        {StorageBuilder::GERMAN, L"Guest %s", "Gast A", "Gast F"},
        {0, L"%d %s %s %n", "%d A %s %n", "%d F %s %n"},
        {0, L"Visitor number %s", "Visitor nu", "Visitor nu"},
        {0, L"Guest", "Guest", "Guest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " in language " + std::to_string(c.language));
        guest = c.guest;
        // The guest text is stored during SetUp, so each case needs a new game. The old one is
        // taken down first, or its harness would be lost.
        TearDown();
        SetUp();
        // Set after SetUp, which records the current language as the one to put back; set earlier,
        // the case's own language would be recorded instead.
        FObject::StaticSetLanguage(c.language);
        M* manager = Start();
        ASSERT_NE(manager, nullptr);
        // Default i takes the letter i places after A, so the six run from A to F. The names are
        // compared at both ends only.
        for (int32_t i = 0; i < 6; i++) {
            M::AdditionalInfo info;
            ASSERT_EQ(manager->GetAdditionalInfo(i, M::SOURCE_DEFAULT, &info), 1);
            EXPECT_EQ(info.FromLibrary, 1);
            if (i == 0) {
                EXPECT_EQ(Narrow(info.Name), c.first);
            }
            if (i == 5) {
                EXPECT_EQ(Narrow(info.Name), c.last);
            }
        }
        FObject::StaticSetLanguage(language);
    }
}

// What the GX layer was asked, in order.
std::vector<std::string>& GXLog() {
    // One log for all tests, since NoteGX is a plain function and has no fixture to write to. Each
    // test that uses it clears it first.
    static std::vector<std::string> log;
    return log;
}
void NoteGX(const char* line, void*) { GXLog().push_back(line); }

// Finds the first line at or after from that matches in full, or npos if there is none. Passing an
// earlier result as from checks that one call came after another.
size_t IndexOf(const std::vector<std::string>& log, const std::string& line, size_t from = 0) {
    for (size_t i = from; i < log.size(); i++) {
        if (log[i] == line) return i;
    }
    return std::string::npos;
}

// The state the device expects after the library drew: its culling back,
// no texture on stages 0 to 7.
void ExpectDeviceRestored(FTestGraphicsDevice* device) {
    EXPECT_EQ(device->m_CullMode, FGraphicsDevice::CULL_BACK);
    // Guards the subtraction below: with fewer than eight calls, the unsigned size minus 8 would
    // wrap to a huge index.
    ASSERT_GE(device->m_Calls.size(), 8u);
    for (uint32_t stage = 0; stage < 8; stage++) {
        // The eight clearing calls must be the very last ones on the device and in stage order, so
        // no other recorded call may follow them.
        EXPECT_EQ(device->m_Calls[device->m_Calls.size() - 8 + stage], "SetTexture " + std::to_string(stage) + " null 0");
    }
}

// Follows a head from creation to drawing. CreateModel adds to the manager's list and returns the
// new index, 0 and then 1, and DrawModel takes that index.
TEST_F(MiiManagerTest, HeadsAreMadeAndDrawnAndTheDeviceStateGivenBack) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    FTestGraphicsDevice* device = Device();
    ASSERT_NE(device, nullptr);
    GXLog().clear();
    GXHostSetCallLog(NoteGX, nullptr);
    // Culling is set to something other than the expected value first, so that finding CULL_BACK
    // afterwards proves it was set and not merely left alone.
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    device->m_Calls.clear();
    ASSERT_EQ(manager->CreateModel(M::SOURCE_DATABASE, 42), 0);
    ExpectDeviceRestored(device);
    EXPECT_NE(IndexOf(GXLog(), "GXSetAlphaCompare(7, 0, 1, 0, 0)"), std::string::npos);
    ASSERT_EQ(manager->CreateModel(M::SOURCE_DEFAULT, 5), 1);
    EXPECT_EQ(manager->GetModelCount(), 2);

    GXLog().clear();
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    device->m_Calls.clear();
    // Counts start again here, so the numbers below belong to a single DrawModel: one matrix, one
    // opaque and one translucent pass, and the draw setting loaded twice.
    RFLHostResetCallCounts();
    FMatrix4 matrix = FMatrix4::IDENTITY;
    EXPECT_EQ(manager->DrawModel(1, matrix), 0);
    EXPECT_EQ(RFLHostGetCallCount("RFLSetMtx"), 1u);
    EXPECT_EQ(RFLHostGetCallCount("RFLLoadDrawSetting"), 2u);
    EXPECT_EQ(RFLHostGetCallCount("RFLDrawOpa"), 1u);
    EXPECT_EQ(RFLHostGetCallCount("RFLDrawXlu"), 1u);
    ExpectDeviceRestored(device);
    const size_t drawn = IndexOf(GXLog(), "GXEnd()");
    ASSERT_NE(drawn, std::string::npos);
    EXPECT_NE(IndexOf(GXLog(), "GXSetChanCtrl(4, 1, 0, 1, 0x1, 2, 2)"), std::string::npos);
    EXPECT_NE(IndexOf(GXLog(), "GXSetChanAmbColor(4, (64, 64, 64, 255))"), std::string::npos);
    // Searched from the first GXEnd on, so this alpha compare must come after geometry was drawn.
    // Its fourth argument is 7, where the call seen while the model was made has 0.
    EXPECT_NE(IndexOf(GXLog(), "GXSetAlphaCompare(7, 0, 1, 7, 0)", drawn), std::string::npos);

    // Indices outside the list draw nothing; own icons have no head; a
    // library failure makes none.
    RFLHostResetCallCounts();
    // DrawModel returns 0 for good and bad indices alike, so only the call counts below show that
    // nothing was drawn.
    for (int32_t model : {-1, 2, 1000}) EXPECT_EQ(manager->DrawModel(model, matrix), 0);
    EXPECT_EQ(RFLHostGetCallCount("RFLDrawOpa"), 0u);
    EXPECT_EQ(RFLHostGetCallCount("RFLSetMtx"), 0u);
    EXPECT_EQ(manager->CreateModel(M::SOURCE_ICONS, 0), -1);
    EXPECT_EQ(manager->CreateModel(M::SOURCE_ICONS, 5), -1);
    EXPECT_EQ(manager->CreateModel(M::SOURCE_DATABASE, 1), -1);
    // The next library call fails although default 0 exists. The list must still hold two models
    // afterwards, so a failed creation leaves no entry behind.
    RFLHostFailNextCall(RFL_ERR_INJECTED);
    EXPECT_EQ(manager->CreateModel(M::SOURCE_DEFAULT, 0), -1);
    EXPECT_EQ(manager->GetModelCount(), 2);
    GXHostSetCallLog(nullptr, nullptr);
}

// The manager's icon is compared with one made by calling the library directly for the same face,
// so the test needs no stored picture.
TEST_F(MiiManagerTest, IconsOfConsoleFacesAreDrawnByTheLibrary) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    FTestGraphicsDevice* device = Device();
    GXLog().clear();
    GXHostSetCallLog(NoteGX, nullptr);
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    device->m_Calls.clear();
    // Two bytes for each pixel, 512 in all. Both buffers start as zeros, so bytes the library does
    // not write compare equal.
    std::vector<uint8_t> pixels(16 * 16 * 2, 0), expected(16 * 16 * 2, 0);
    void* buffer = pixels.data();
    ASSERT_EQ(manager->CreateIcon(&buffer, 16, 16, 7, M::SOURCE_DATABASE), 1);
    EXPECT_EQ(buffer, pixels.data());
    // Has to match the setting the manager passes for a 16 x 16 icon; any difference in size,
    // format or background could change the pixels.
    const RFLIconSetting setting = {16, 16, 1, {240, 0, 0, 0}, 0};
    ASSERT_EQ(RFLMakeIcon(expected.data(), RFL_SOURCE_OFFICIAL, nullptr, 7, 0, &setting), RFL_ERR_SUCCESS);
    EXPECT_EQ(pixels, expected);
    ExpectDeviceRestored(device);
    EXPECT_NE(IndexOf(GXLog(), "GXSetZMode(1, 3, 1)"), std::string::npos);
    EXPECT_NE(IndexOf(GXLog(), "GXSetZScaleOffset(1, 0)"), std::string::npos);
    // A failure is the result 0, and the state is given back all the same.
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    // Slot 8 holds no face, so the library has nothing to draw.
    EXPECT_EQ(manager->CreateIcon(&buffer, 16, 16, 8, M::SOURCE_DATABASE), 0);
    EXPECT_EQ(device->m_CullMode, FGraphicsDevice::CULL_BACK);
    GXHostSetCallLog(nullptr, nullptr);
}

// With a resource that is no archive the manager is still made, but the library is not ready. All
// that rests on the library then reports nothing, while the eight own icons keep working.
TEST_F(MiiManagerTest, ADamagedResourceLeavesTheConsoleFacesUnusableAndTheIconsWorking) {
    resource = "not an archive";
    TearDown();
    SetUp();
    // Begins after SetUp, so the single line counted at the end covers Start and the calls after
    // it, not the building of the game.
    ReportCapture report;
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetInitResult(), RFL_ERR_NOT_READY);
    EXPECT_EQ(manager->GetSourceDataCount(M::SOURCE_DATABASE), 0);
    EXPECT_EQ(manager->GetSourceDataCount(M::SOURCE_ICONS), 8);
    M::AdditionalInfo info;
    EXPECT_EQ(manager->GetAdditionalInfo(0, M::SOURCE_DEFAULT, &info), 0);
    EXPECT_EQ(manager->CreateModel(M::SOURCE_DEFAULT, 0), -1);
    ASSERT_EQ(manager->GetAdditionalInfo(2, M::SOURCE_ICONS, &info), 1);
    EXPECT_EQ(Narrow(info.Name), "Icon 2");
    // Said once, by the archive library.
    EXPECT_NE(report.Text().find("ARC: archive refused"), std::string::npos) << report.Text();
    // One line break means one message in all: the later calls that fail must not report the same
    // trouble again.
    EXPECT_EQ(std::count(report.Text().begin(), report.Text().end(), '\n'), 1) << report.Text();
}

// Unlike the damaged resource, this archive opens, but the name the library needs is not in it.
// The message therefore goes to the game's log as an error, and the init result is again
// RFL_ERR_NOT_READY.
TEST_F(MiiManagerTest, AnArchiveWithoutTheLibrarysFileIsLoggedOnce) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ARCHostPack({{"other/colors.txt", std::vector<uint8_t>(5, 'x')}}, bytes, error));
    resource.assign(bytes.begin(), bytes.end());
    TearDown();
    SetUp();
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetInitResult(), RFL_ERR_NOT_READY);
    EXPECT_EQ(manager->GetSourceDataCount(M::SOURCE_DATABASE), 0);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"holds no file of the Mii library"), 1);
}

// ---- The Mii icon brush ----

class MiiBrushTest : public MiiManagerTest {
protected:
    // The brush's drawing on the device, from a fresh call list.
    std::vector<std::string> Draw(ZBWiiMiiBrush* brush, float width, float height) {
        FTestGraphicsDevice* device = Device();
        // Cleared before the scene is made, so the result holds whatever the scene and the brush
        // send to the device. It is returned as a copy, which the next Draw cannot clear.
        device->m_Calls.clear();
        FScene scene(device, FMatrix4::IDENTITY, FMatrix4::IDENTITY, 640.0f, 480.0f);
        brush->DrawRect(&scene, width, height, FMatrix4::IDENTITY);
        return device->m_Calls;
    }
};

// The quad is a static of the class, made with the first brush and reused by the second. Releasing
// both brushes leaves it in place; it goes only when the game and harness end.
TEST_F(MiiBrushTest, AllBrushesShareOneQuadThatGoesWithTheClass) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ZBWiiMiiBrush::ms_pMiiMesh, nullptr);
    auto* first = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 0, M::SOURCE_DEFAULT, 64, 64);
    FMesh* quad = ZBWiiMiiBrush::ms_pMiiMesh;
    ASSERT_NE(quad, nullptr);
    auto* second = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 3, M::SOURCE_DATABASE, 64, 64);
    EXPECT_EQ(ZBWiiMiiBrush::ms_pMiiMesh, quad);
    first->Release();
    second->Release();
    // The quad outlives its brushes: a brush made later draws it.
    EXPECT_EQ(ZBWiiMiiBrush::ms_pMiiMesh, quad);
    // Ends the game inside the test to see the quad go. After this the manager and the old game
    // must not be used, and SetUp at the end makes a new pair, because TearDown will exit a game
    // and delete a harness again.
    game->Exit();
    delete harness;
    harness = nullptr;
    EXPECT_EQ(ZBWiiMiiBrush::ms_pMiiMesh, nullptr);
    SetUp();
}

// A new brush has its texture but not yet the picture: FLAG_PENDING marks that it is still to be
// rendered. The first real draw or an explicit InitTexture renders it and clears the flag.
TEST_F(MiiBrushTest, TheIconIsRenderedOnceAndDrawnWithTheConstantsInOrder) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    auto* brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 3, M::SOURCE_DATABASE, 64, 64);
    EXPECT_EQ(brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING, ZBWiiMiiBrush::FLAG_PENDING);
    ASSERT_NE(brush->GetTexture(), nullptr);
    EXPECT_EQ(brush->GetTexture()->GetFormat(), uint32_t(FTexture::FORMAT_R5G5B5A3));
    RFLHostResetCallCounts();
    // Zero sides draw and render nothing.
    EXPECT_TRUE(Draw(brush, 0.0f, 20.0f).empty());
    EXPECT_TRUE(Draw(brush, 20.0f, 0.0f).empty());
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 0u);

    const std::vector<std::string> calls = Draw(brush, 20.0f, 10.0f);
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 1u);
    EXPECT_EQ(brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING, 0u);
    // Expected constants in their order, each compared as a prefix. Entries that end at the colon
    // fix only the register and count and leave the values open. The width 20 and height 10 passed
    // to Draw appear on the diagonal of the matrix at register 16.
    const char* const order[] = {
        "ConstantF 1 40 1: 2 2 0 0", "ConstantF 1 41 1: 0 0 0 0", "ConstantF 1 42 1: 0 0 0 0",
        "ConstantF 1 43 1: 0 0 0 0", "ConstantF 1 4 4:",          "ConstantF 1 8 4:",
        "ConstantF 1 16 4: 20 0 0 0 0 10 0 0 0 0 1 0 0 0 0 1",   "ConstantF 1 31 1: 1 1 1 1",
        "ConstantF 1 30 1: 1 1 1 1", "ConstantF 1 50 4: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
    };
    ASSERT_GE(calls.size(), std::size(order) + 5);
    // The icon may be rendered first, which gives the device's textures back.
    size_t at = 0;
    while (at < calls.size() && calls[at].rfind("ConstantF", 0) != 0) at++;
    for (const char* prefix : order) {
        ASSERT_LT(at, calls.size());
        EXPECT_EQ(calls[at].rfind(prefix, 0), 0u) << calls[at] << " for " << prefix;
        at++;
    }
    // Exactly five calls follow the constants: set the icon's texture, switch state 6 off, draw
    // the quad, switch state 6 on, clear the texture. An extra call anywhere after the constants
    // fails here.
    ASSERT_EQ(calls.size(), at + 5);
    EXPECT_EQ(calls[at].rfind("SetTexture 0 ", 0), 0u);
    EXPECT_NE(calls[at], "SetTexture 0 null 0");
    EXPECT_EQ(calls[at + 1], "Enable 6 0");
    EXPECT_EQ(calls[at + 2].rfind("DrawMesh ", 0), 0u);
    EXPECT_EQ(calls[at + 3], "Enable 6 1");
    EXPECT_EQ(calls[at + 4], "SetTexture 0 null 0");

    // Rendered once: neither a second draw nor the texture's own call again
    // after it was made explicitly.
    Draw(brush, 20.0f, 10.0f);
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 1u);
    brush->Release();
    brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 0, M::SOURCE_DEFAULT, 64, 64);
    // The explicit call does the rendering, so the Draw after it must not repeat it. The count
    // goes from 1 to 2 for this brush, not to 3.
    brush->InitTexture();
    Draw(brush, 20.0f, 10.0f);
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 2u);
    brush->Release();
}

// Compares the texture's raw memory with the library's output, so any reordering or padding
// between the two would show.
TEST_F(MiiBrushTest, TheTextureTakesExactlyItsOwnBytes) {
    M* manager = Start();
    ASSERT_NE(manager, nullptr);
    // 12 x 12: 288 bytes of texture, the library's 4 x 4 blocks as they are.
    auto* brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 42, M::SOURCE_DATABASE, 12, 12);
    ASSERT_NE(brush->GetTexture(), nullptr);
    ASSERT_EQ(brush->GetTexture()->GetBlockSize(), 288u);
    brush->InitTexture();
    std::vector<uint8_t> expected(288, 0);
    const RFLIconSetting setting = {12, 12, 1, {240, 0, 0, 0}, 0};
    ASSERT_EQ(RFLMakeIcon(expected.data(), RFL_SOURCE_OFFICIAL, nullptr, 42, 0, &setting), RFL_ERR_SUCCESS);
    const uint8_t* pixels = brush->GetTexture()->GetPixels(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 288), expected);
    brush->Release();
    // A failed render leaves a clear icon, not what the buffer held before:
    // an injected failure, and a size the library's blocks do not divide.
    brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 42, M::SOURCE_DATABASE, 12, 12);
    // Set after the brush is made and right before InitTexture, since the failure hits whichever
    // library call comes next.
    RFLHostFailNextCall(RFL_ERR_INJECTED);
    brush->InitTexture();
    pixels = brush->GetTexture()->GetPixels(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 288), std::vector<uint8_t>(288, 0));
    brush->Release();
    brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 42, M::SOURCE_DATABASE, 10, 10);
    ASSERT_EQ(brush->GetTexture()->GetBlockSize(), 200u);
    // No failure is injected this time; 10 is not a multiple of 4, and the size alone has to make
    // the render fail. The texture takes 10 x 10 x 2 = 200 bytes, and all must be zero.
    brush->InitTexture();
    pixels = brush->GetTexture()->GetPixels(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 200), std::vector<uint8_t>(200, 0));
    brush->Release();
    // Own icons are never rendered; a brush made through its class draws nothing.
    RFLHostResetCallCounts();
    brush = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiMiiBrush(manager, 0, M::SOURCE_ICONS, 8, 8);
    brush->InitTexture();
    // The flag stays set for an own icon, so a set flag does not by itself mean that a render will
    // follow.
    EXPECT_EQ(brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING, ZBWiiMiiBrush::FLAG_PENDING);
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 0u);
    brush->Release();
    // Made without a manager, face or size, as the class system does it. Such a brush has no
    // texture, and drawing it even with real sides must send nothing to the device.
    auto* bare = static_cast<ZBWiiMiiBrush*>(
        FObject::StaticConstructObject(ZBWiiMiiBrush::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetTexture(), nullptr);
    EXPECT_TRUE(Draw(bare, 20.0f, 10.0f).empty());
    bare->Release();
}

}  // namespace zbwiimiimanagertest
