/*
 * Drives the RFL face library through its public calls and checks its database reader, colour
 * resource, icons, head model, injected errors and call counts. A test first supplies the
 * database, as text or as a file below the NAND root, together with the colours, and then queries
 * or draws. The library keeps its state between calls, so the fixture's destructor shuts it down
 * and clears what a test left behind. Report lines are counted next to the returned codes, because
 * a bad database line is told there and does not fail the start.
 */
#include "platform/rfl/rfl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/nand/nand.h"
#include "tests/platform/gx/gxscene.h"
#include "tests/support/reportcapture.h"

namespace {

// Twelve favourite colours: colour i is (10 i, 100, 200).
std::string Colors() {
    std::string text = "# favourite colours\n";
    for (int i = 0; i < 12; i++) text += std::to_string(10 * i) + " 100 200\n";
    return text;
}

// Starts the library on the colours and the database text.
RFLErrcode Start(const char* database, const std::string& colors = Colors()) {
    // The work buffer is static and outlives this call, while the colours may be a temporary that
    // ends with the calling statement. The database text is set first, since RFLInitRes is the
    // call that reads it.
    static uint8_t work[RFL_WORK_SIZE];
    RFLHostSetDatabaseText(database);
    return RFLInitRes(work, colors.data(), uint32_t(colors.size()), 0);
}

// Puts the highest byte first, so an id reads like the sixteen hex digits of the database text:
// Id(0x2a) has 0x2a in data[7] and equals 000000000000002a.
RFLCreateID Id(uint64_t value) {
    RFLCreateID id;
    for (int i = 0; i < 8; i++) id.data[i] = uint8_t(value >> (56 - 8 * i));
    return id;
}

// Stops at the first zero or after 11 units, which are the ten characters a name may hold and its
// terminator.
std::u16string Name(const uint16_t* units) {
    std::u16string text;
    for (int i = 0; i < 11 && units[i]; i++) text += char16_t(units[i]);
    return text;
}

class RFLTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early. Setting RFL_ERR_SUCCESS drops an
    // injected code that no call has used up, which would otherwise hit the next test.
    ~RFLTest() override {
        RFLExit();
        RFLHostSetDatabaseText(nullptr);
        RFLHostFailNextCall(RFL_ERR_SUCCESS);
    }
};

TEST_F(RFLTest, ReadsTheDatabaseSkippingOrCuttingBadLinesWithOneReportEach) {
    const char* database =
        "# slot id name creator packed skin\n"
        "\n"
        "0 0000000000000001 \"Anna\" \"Ben\" 0x80042a48 f0c8a0\n"
        "3 0000000000000002 \"Twelve Chars\" \"\" 0x0 102030\n"
        "7 0000000000000003 \"First\" \"x\" 0x0 000000\n"
        "7 0000000000000004 \"Again\" \"x\" 0x0 010101\n"
        "100 0000000000000005 \"Far\" \"x\" 0x0 000000\n"
        "-1 0000000000000005 \"Neg\" \"x\" 0x0 000000\n"
        "9 00000000000000 \"Short\" \"x\" 0x0 000000\n"
        "9 0000000000000000 \"Zero\" \"x\" 0x0 000000\n"
        "9 000000000000000g \"Hex\" \"x\" 0x0 000000\n"
        "9 0000000000000006 Bare \"x\" 0x0 000000\n"
        "9 0000000000000006 \"Open \"x\" 0x0 000000\n"
        "9 0000000000000006 \"A\" \"x\" 12 000000\n"
        "9 0000000000000006 \"A\" \"x\" 0x123456789 000000\n"
        "9 0000000000000006 \"A\" \"x\" 0x00300000 000000\n"
        "9 0000000000000006 \"A\" \"x\" 0x0 0000\n"
        "9 0000000000000006 \"A\" \"x\" 0x0 000000 extra\n"
        "9 0000000000000006 \"\xff\" \"x\" 0x0 000000\n"
        "42 000000000000002a \"Gr\xc3\xbc\xc3\x9f\" \"x\" 0x0 abcdef\n";
    ReportCapture report;
    ASSERT_EQ(Start(database), RFL_ERR_SUCCESS);
    EXPECT_EQ(RFLGetLastInitResult(), RFL_ERR_SUCCESS);
    // Slots 0, 3, 7 and 42.
    EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 4);
    for (uint16_t slot = 0; slot < RFL_DB_SLOTS; slot++) {
        EXPECT_EQ(RFLIsAvailableOfficialData(slot), slot == 0 || slot == 3 || slot == 7 || slot == 42) << slot;
    }
    EXPECT_EQ(RFLIsAvailableOfficialData(100), 0);
    const char* reasons[] = {
        "line 4: the name is cut to 10 characters",
        "line 6: the slot is given again",
        "line 7: the slot is no number",
        "line 8: the slot is no number",
        "line 9: the create id",
        "line 10: the create id",
        "line 11: the create id",
        "line 12: a name is not UTF-8",
        "line 13: not \"SLOT",
        "line 14: the packed word",
        "line 15: the packed word",
        "line 16: the favourite colour is above 11",
        "line 17: the skin colour",
        "line 18: not \"SLOT",
        "line 19: a name is not UTF-8",
    };
    // Finding each reason and then counting as many newlines as reasons proves one report per bad
    // line: a repeated report, or one about a good line, would push the count past 15.
    for (const char* reason : reasons) EXPECT_NE(report.Text().find(reason), std::string::npos) << reason;
    EXPECT_EQ(size_t(std::count(report.Text().begin(), report.Text().end(), '\n')), std::size(reasons))
        << report.Text();

    RFLAdditionalInfo info;
    ASSERT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 0), RFL_ERR_SUCCESS);
    EXPECT_EQ(Name(info.name), u"Anna");
    EXPECT_EQ(Name(info.creatorName), u"Ben");
    EXPECT_EQ(info.packed, 0x80042a48u);
    EXPECT_EQ(info.skinColor.r, 0xf0);
    EXPECT_EQ(info.skinColor.g, 0xc8);
    // The text gives only three colour bytes, so the alpha of 255 comes from the library.
    EXPECT_EQ(info.skinColor.a, 255);
    ASSERT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 3), RFL_ERR_SUCCESS);
    EXPECT_EQ(Name(info.name), u"Twelve Cha");
    EXPECT_EQ(info.name[10], 0);
    ASSERT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 7), RFL_ERR_SUCCESS);
    EXPECT_EQ(Name(info.name), u"Again");
    ASSERT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 42), RFL_ERR_SUCCESS);
    EXPECT_EQ(Name(info.name), u"Gr\u00fc\u00df");
    EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 1), RFL_ERR_BROKEN);
    EXPECT_EQ(RFLGetAdditionalInfo(&info, 3, nullptr, 0), RFL_ERR_BROKEN);

    uint16_t slot = 0;
    const RFLCreateID again = Id(4), replaced = Id(3), far = Id(5);
    EXPECT_TRUE(RFLSearchOfficialData(&again, &slot));
    EXPECT_EQ(slot, 7);
    EXPECT_FALSE(RFLSearchOfficialData(&replaced, &slot));
    EXPECT_FALSE(RFLSearchOfficialData(&far, &slot));
    // The defaults are the library's own, whatever the database holds.
    for (uint16_t i = 0; i < RFL_DEFAULT_FACES; i++) {
        const RFLCreateID id = RFLHostGetDefaultID(i);
        // 99 is no default index, so equality with i proves that the call wrote its output.
        uint16_t index = 99;
        EXPECT_TRUE(RFLSearchDefaultData(&id, &index));
        EXPECT_EQ(index, i);
        EXPECT_FALSE(RFLSearchOfficialData(&id, &slot));
        EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_DEFAULT, nullptr, i), RFL_ERR_SUCCESS);
    }
    EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_DEFAULT, nullptr, 6), RFL_ERR_BROKEN);
    EXPECT_EQ(RFLGetFavoriteColor(11).r, 110);
    EXPECT_EQ(RFLGetFavoriteColor(12).r, 0);
}

TEST_F(RFLTest, WithoutAUsableResourceEveryCallFailsAndCountsAreZero) {
    const char* database = "0 0000000000000001 \"Anna\" \"Ben\" 0x0 f0c8a0\n";
    std::string eleven = Colors();
    // Cuts the text where its last line, 110 100 200, begins, which leaves colours 0 to 10.
    eleven.resize(eleven.rfind("110"));
    std::string wide = Colors() + "";
    wide.replace(wide.find("0 100 200"), 9, "256 100 200");
    const struct {
        const char* what;
        std::string resource;
        const char* reason;
    } cases[] = {
        {"none", "", nullptr},
        {"eleven colours", eleven, "11 colours where 12 are needed"},
        {"thirteen colours", Colors() + "1 2 3\n", "more than 12 colours"},
        {"a value above 255", wide, "line 2 is no colour"},
        {"a word", Colors() + "red\n", "line 14 is no colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture report;
        EXPECT_EQ(Start(database, c.resource), RFL_ERR_NOT_READY);
        EXPECT_EQ(RFLGetLastInitResult(), RFL_ERR_NOT_READY);
        // One report line for a damaged resource; a missing one is the caller's to report.
        const long lines = c.reason ? 1 : 0;
        if (c.reason) {
            EXPECT_NE(report.Text().find(c.reason), std::string::npos) << report.Text();
        }
        EXPECT_EQ(std::count(report.Text().begin(), report.Text().end(), '\n'), lines) << report.Text();
        EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 0);
        EXPECT_EQ(RFLIsAvailableOfficialData(0), 0);
        const RFLCreateID id = Id(1), def = RFLHostGetDefaultID(0);
        uint16_t index = 7;
        EXPECT_FALSE(RFLSearchOfficialData(&id, &index));
        EXPECT_FALSE(RFLSearchDefaultData(&def, &index));
        EXPECT_EQ(index, 7);
        RFLAdditionalInfo info;
        EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_DEFAULT, nullptr, 0), RFL_ERR_NOT_READY);
        // The 0xAB fill, like the 7 in index above, makes a write by a refused call visible.
        std::vector<uint8_t> icon(8 * 8 * 2, 0xAB);
        const RFLIconSetting setting = {8, 8, 1, {240, 0, 0, 0}, 0};
        EXPECT_EQ(RFLMakeIcon(icon.data(), RFL_SOURCE_DEFAULT, nullptr, 0, 0, &setting), RFL_ERR_NOT_READY);
        EXPECT_EQ(icon, std::vector<uint8_t>(8 * 8 * 2, 0xAB));
        RFLCharModel model;
        std::vector<uint8_t> buffer(RFLGetModelBufferSize(128, 1));
        EXPECT_EQ(RFLInitCharModel(&model, RFL_SOURCE_DEFAULT, nullptr, 0, buffer.data(), 128, 1), RFL_ERR_NOT_READY);
        EXPECT_EQ(RFLGetFavoriteColor(0).r, 0);
        // Nothing more is reported by the calls of an unready library.
        EXPECT_EQ(std::count(report.Text().begin(), report.Text().end(), '\n'), lines);
    }
    // RFLExit leaves it unready too.
    ASSERT_EQ(Start(database), RFL_ERR_SUCCESS);
    // The count of 1 shows that a start works again after the failed ones, and that RFLExit has
    // something to clear.
    EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 1);
    RFLExit();
    EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 0);
    EXPECT_EQ(RFLGetLastInitResult(), RFL_ERR_NOT_READY);
}

// Icons are stored as textures of their format are: 4 x 4 blocks in rows.
uint16_t PixelAt(const std::vector<uint8_t>& icon, uint32_t width, uint32_t x, uint32_t y) {
    // Finds the block first, then the pixel in it, at two bytes a pixel with the high byte first.
    // In a 64 wide icon, (5, 6) lies in block 1 * 16 + 1 = 17 at pixel 2 * 4 + 1 = 9, so its bytes
    // start at 2 * (17 * 16 + 9) = 562.
    const size_t at = 2 * ((size_t(y / 4) * (width / 4) + x / 4) * 16 + (y % 4) * 4 + x % 4);
    return uint16_t(icon[at] << 8 | icon[at + 1]);
}

TEST_F(RFLTest, IconsShowTheFaceAtItsDocumentedPoints) {
    // Skin f0c8a0, favourite colour 3 (30, 100, 200).
    ASSERT_EQ(Start("5 0000000000000009 \"Anna\" \"\" 0x000c0000 f0c8a0\n"), RFL_ERR_SUCCESS);
    // A set top bit means opaque with five bits a channel, so each byte loses its low three:
    // f0c8a0 becomes 30, 25, 20 and the pixel 0xFB34. The band's colour comes from the packed
    // word, where 0x000c0000 >> 18 is 3.
    const uint16_t skin = 0x8000 | (0xf0 >> 3) << 10 | (0xc8 >> 3) << 5 | (0xa0 >> 3);
    const uint16_t band = 0x8000 | (30 >> 3) << 10 | (100 >> 3) << 5 | (200 >> 3);
    const uint16_t eye = 0x8000 | (24 >> 3) << 10 | (24 >> 3) << 5 | (32 >> 3);
    // Red 240 at alpha 0: 3 bits of alpha (0), then 4 bits a channel.
    const uint16_t background = 0x0F00;
    std::vector<uint8_t> icon(64 * 64 * 2, 0x55);
    const RFLIconSetting setting = {64, 64, 1, {240, 0, 0, 0}, 0};
    ASSERT_EQ(RFLMakeIcon(icon.data(), RFL_SOURCE_OFFICIAL, nullptr, 5, 0, &setting), RFL_ERR_SUCCESS);
    const struct {
        uint32_t x, y;
        uint16_t pixel;
        const char* what;
    } points[] = {
        {0, 0, background, "corner"},       {63, 63, background, "far corner"},
        {32, 60, background, "below the disc"}, {32, 40, skin, "the disc below the eyes"},
        {32, 14, band, "the band"},         {22, 27, eye, "left eye"},
        {41, 27, eye, "right eye"},         {32, 27, skin, "between the eyes"},
        {32, 9, skin, "the disc above the band"},
    };
    for (const auto& p : points) EXPECT_EQ(PixelAt(icon, 64, p.x, p.y), p.pixel) << p.what;
    // The same picture every time; a clear background when its kind is not 1.
    std::vector<uint8_t> again(icon.size(), 0);
    // This buffer began as 0 and the first one as 0x55, so a byte left unwritten would differ
    // between the two icons.
    ASSERT_EQ(RFLMakeIcon(again.data(), RFL_SOURCE_OFFICIAL, nullptr, 5, 0, &setting), RFL_ERR_SUCCESS);
    EXPECT_EQ(again, icon);
    const RFLIconSetting clear = {64, 64, 0, {240, 0, 0, 0}, 0};
    ASSERT_EQ(RFLMakeIcon(again.data(), RFL_SOURCE_OFFICIAL, nullptr, 5, 0, &clear), RFL_ERR_SUCCESS);
    EXPECT_EQ(PixelAt(again, 64, 0, 0), 0);
    // An icon wider than high: the disc fits the height, blocks W / 4 across.
    std::vector<uint8_t> wide(20 * 12 * 2, 0);
    // An opaque black background is stored as 0x8000, not in the form with alpha bits. Twenty
    // pixels make five blocks a row.
    const RFLIconSetting flat = {20, 12, 1, {0, 0, 0, 255}, 0};
    ASSERT_EQ(RFLMakeIcon(wide.data(), RFL_SOURCE_OFFICIAL, nullptr, 5, 0, &flat), RFL_ERR_SUCCESS);
    EXPECT_EQ(PixelAt(wide, 20, 10, 9), skin);
    EXPECT_EQ(PixelAt(wide, 20, 4, 5), 0x8000);
    // The face's rows are whole across the icon: the band's colour is found
    // across the band's row, as a texture of blocks reads it, not in copies.
    for (uint32_t x = 24; x <= 40; x++) EXPECT_EQ(PixelAt(icon, 64, x, 14), band) << "band at x " << x;
    // Sizes of 0, sizes a block does not divide and faces that are not there
    // draw nothing.
    std::vector<uint8_t> untouched(icon.size(), 0x55);
    // The buffer stays at 0x55 through four refusals, these three sizes and the empty slot 6, so
    // one comparison at the end covers them. 62 and 10 both leave 2 when divided by 4.
    for (const RFLIconSetting& bad : {RFLIconSetting{0, 64, 1, {240, 0, 0, 0}, 0},
                                      RFLIconSetting{62, 64, 1, {240, 0, 0, 0}, 0},
                                      RFLIconSetting{64, 10, 1, {240, 0, 0, 0}, 0}}) {
        EXPECT_EQ(RFLMakeIcon(untouched.data(), RFL_SOURCE_OFFICIAL, nullptr, 5, 0, &bad), RFL_ERR_BROKEN)
            << bad.width << " x " << bad.height;
    }
    EXPECT_EQ(RFLMakeIcon(untouched.data(), RFL_SOURCE_OFFICIAL, nullptr, 6, 0, &setting), RFL_ERR_BROKEN);
    EXPECT_EQ(untouched, std::vector<uint8_t>(icon.size(), 0x55));
}

TEST_F(RFLTest, TheNextCallAnswersAnInjectedCodeOnceAndCallsAreCounted) {
    ASSERT_EQ(Start("0 0000000000000001 \"Anna\" \"\" 0x0 f0c8a0\n"), RFL_ERR_SUCCESS);
    // Start has already called RFLInitRes, so without this reset its count would be 2 at the end.
    RFLHostResetCallCounts();
    RFLAdditionalInfo info;
    RFLHostFailNextCall(RFL_ERR_INJECTED);
    EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 0), RFL_ERR_INJECTED);
    EXPECT_EQ(RFLGetAdditionalInfo(&info, RFL_SOURCE_OFFICIAL, nullptr, 0), RFL_ERR_SUCCESS);
    std::vector<uint8_t> icon(4 * 4 * 2);
    const RFLIconSetting setting = {4, 4, 1, {240, 0, 0, 0}, 0};
    RFLHostFailNextCall(RFL_ERR_BROKEN);
    EXPECT_EQ(RFLMakeIcon(icon.data(), RFL_SOURCE_OFFICIAL, nullptr, 0, 0, &setting), RFL_ERR_BROKEN);
    EXPECT_EQ(RFLMakeIcon(icon.data(), RFL_SOURCE_OFFICIAL, nullptr, 0, 0, &setting), RFL_ERR_SUCCESS);
    RFLCharModel model;
    std::vector<uint8_t> buffer(RFLGetModelBufferSize(128, 1));
    RFLHostFailNextCall(RFL_ERR_INJECTED);
    EXPECT_EQ(RFLInitCharModel(&model, RFL_SOURCE_OFFICIAL, nullptr, 0, buffer.data(), 128, 1), RFL_ERR_INJECTED);
    EXPECT_EQ(RFLInitCharModel(&model, RFL_SOURCE_OFFICIAL, nullptr, 0, buffer.data(), 128, 1), RFL_ERR_SUCCESS);
    // Start sets the database text before it calls RFLInitRes, and that host call must not use up
    // the injected code.
    RFLHostFailNextCall(RFL_ERR_INJECTED);
    EXPECT_EQ(Start(""), RFL_ERR_INJECTED);
    EXPECT_EQ(RFLGetLastInitResult(), RFL_ERR_INJECTED);
    EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 0);
    // A call that answered the injected code counts like one that succeeded, hence 2 for each
    // pair.
    EXPECT_EQ(RFLHostGetCallCount("RFLGetAdditionalInfo"), 2u);
    EXPECT_EQ(RFLHostGetCallCount("RFLMakeIcon"), 2u);
    EXPECT_EQ(RFLHostGetCallCount("RFLInitCharModel"), 2u);
    EXPECT_EQ(RFLHostGetCallCount("RFLInitRes"), 1u);
    EXPECT_EQ(RFLHostGetCallCount("RFLDrawOpa"), 0u);
}

TEST_F(RFLTest, TheDatabaseIsTheFileInTheSaveFolder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rfl_test_XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern names the real folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    NANDSetRootDir(root.c_str());
    // Without injected text the library reads console/mii.txt below the NAND root; while that file
    // is missing, the database is empty and nothing is reported.
    RFLHostSetDatabaseText(nullptr);
    static uint8_t work[RFL_WORK_SIZE];
    const std::string colors = Colors();
    {
        ReportCapture report;
        ASSERT_EQ(RFLInitRes(work, colors.data(), uint32_t(colors.size()), 0), RFL_ERR_SUCCESS);
        EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 0);
        EXPECT_EQ(report.Text(), "");
    }
    std::filesystem::create_directories(root / "console");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before RFLInitRes reads it.
    std::ofstream(root / "console" / "mii.txt") << "42 0123456789abcdef \"Anna\" \"Ben\" 0x0 f0c8a0\n";
    ASSERT_EQ(RFLInitRes(work, colors.data(), uint32_t(colors.size()), 0), RFL_ERR_SUCCESS);
    EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 1);
    EXPECT_EQ(RFLIsAvailableOfficialData(42), 1);
    // A file larger than the library reads is refused whole.
    std::ofstream(root / "console" / "mii.txt") << std::string(RFL_MAX_DATABASE_BYTES + 1, '#');
    {
        // The file is one long # line, so its size is the only ground for refusing it. The start
        // still succeeds, and slot 42 from the start before is empty again.
        ReportCapture report;
        ASSERT_EQ(RFLInitRes(work, colors.data(), uint32_t(colors.size()), 0), RFL_ERR_SUCCESS);
        EXPECT_EQ(RFLGetAvailableOfficialDataNum(), 0);
        EXPECT_NE(report.Text().find("is larger than 65536 bytes"), std::string::npos) << report.Text();
    }
    NANDSetRootDir(nullptr);
    std::filesystem::remove_all(root);
}

TEST_F(RFLTest, TheHeadIsABlockInTheSkinColourWithEyesOnItsFront) {
    ASSERT_EQ(Start("0 0000000000000001 \"Anna\" \"\" 0x0 c08040\n"), RFL_ERR_SUCCESS);
    RFLCharModel model;
    std::vector<uint8_t> buffer(RFLGetModelBufferSize(128, 1));
    ASSERT_EQ(RFLInitCharModel(&model, RFL_SOURCE_OFFICIAL, nullptr, 0, buffer.data(), 128, 1), RFL_ERR_SUCCESS);
    // A vertex takes 28 bytes, and the buffer size asked for has to match the vertex count
    // exactly.
    EXPECT_EQ(model.vertexCount * 28, buffer.size());

    gxscene::Start();
    Mtx44 ortho;
    // Top is 0 and bottom is kSize, so y grows downward. The view matrix flips nothing, so the
    // model's +y points down the picture.
    C_MTXOrtho(ortho, 0, gxscene::kSize, 0, gxscene::kSize, 0, 100);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    // Unit scale at (32, 32), 50 deep: the model's +z side faces the viewer.
    Mtx view = {{1, 0, 0, 32}, {0, 1, 0, 32}, {0, 0, 1, -50}};
    RFLSetMtx(&model, view);
    EXPECT_FLOAT_EQ(model.normalMtx[0][0], 1.0f);
    const RFLDrawSetting unlit = {0, 1, 2, 2, {64, 64, 64, 255}, 1};
    RFLLoadDrawSetting(&unlit);
    RFLHostResetCallCounts();
    RFLDrawOpa(&model);
    RFLDrawXlu(&model);
    EXPECT_EQ(RFLHostGetCallCount("RFLDrawOpa"), 1u);
    const GXColor skin = {0xc0, 0x80, 0x40, 255}, eye = {24, 24, 32, 255}, none = {0, 0, 0, 255};
    // The block is probed on both sides of its outline: x 23 is skin and x 21 is not, y 21 and 43
    // are skin and 19 and 45 are not. Exact colours can be compared because the draw setting adds
    // no shading.
    const struct {
        uint32_t x, y;
        GXColor color;
    } points[] = {
        {32, 40, skin}, {23, 21, skin}, {41, 43, skin}, {29, 33, eye}, {34, 33, eye},
        {32, 33, skin}, {21, 32, none}, {32, 45, none}, {32, 19, none},
    };
    for (const auto& p : points) {
        EXPECT_EQ(GXHostReadEFBColor(p.x, p.y), p.color) << p.x << "," << p.y << " " << gxscene::Str(GXHostReadEFBColor(p.x, p.y));
    }

    // A uniform scale keeps the normals unit long.
    const Mtx scaled = {{0.0f, 0.015f, 0.0f, 1.0f}, {-0.015f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.015f, 3.0f}};
    // The matrix is a quarter turn about z with scale 0.015. Unit normals need 0.015 / 0.015 = 1
    // in row 0, column 1; a plain copy of the matrix would leave 0.015 there, and an inverse
    // transpose alone about 66.7.
    RFLSetMtx(&model, scaled);
    for (int r = 0; r < 3; r++) {
        float length = 0;
        for (int c = 0; c < 3; c++) length += model.normalMtx[r][c] * model.normalMtx[r][c];
        EXPECT_NEAR(length, 1.0f, 1e-4f) << r;
    }
    EXPECT_NEAR(model.normalMtx[0][1], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(model.viewMtx[2][3], 3.0f);
}

}  // namespace
