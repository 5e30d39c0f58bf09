/*
 * Tests the on-screen keyboard from its data upward: the packed font, the archive links, the key
 * table, then the manager that turns pointer input into text and notices, and last the drawn
 * pixels. Keyboard wires these parts together and Journal records the observer calls, so that
 * their order can be compared. Work goes frame by frame: updateInput stores a pointer, calc acts
 * on it and moves the slide, and draw shows the result. Damaged data has to be refused with an
 * exact number of report lines.
 */
#include "platform/swkbd/swkbd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gx/gxhost.h"
#include "tests/platform/gx/gxscene.h"
#include "tests/platform/swkbd/swkbdfixture.h"
#include "tests/support/reportcapture.h"

namespace {

int Lines(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// A glyph buffer of the size asked for, 32-byte aligned.
struct Buffer {
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up to 32: 33 becomes
    // 64. The further 32 bytes keep the request above zero for a size of 0. Size keeps the value
    // asked for, not the larger one allocated.
    explicit Buffer(uint32_t size) : Size(size), Data(std::aligned_alloc(32, (size + 31) / 32 * 32 + 32)) {}
    // The struct owns Data, so hand it on by reference: a copy would free the same block again.
    ~Buffer() { std::free(Data); }
    uint32_t Size;
    void* Data;
};

// Writes what the keyboard tells, in order.
class Journal : public textinput::EventObserver {
public:
    void onSE(int se) override { calls.push_back("SE " + std::to_string(se)); }
    void onOK() override { calls.push_back("OK"); }
    void onCancel() override { calls.push_back("Cancel"); }
    void onInput(wchar_t c) override { calls.push_back(std::string("Input ") + char(c)); }
    void onCommand(int command) override { calls.push_back("Command " + std::to_string(command)); }
    void onEvent(int state) override { calls.push_back("State " + std::to_string(state)); }
    std::vector<std::string> calls;
};

// A journal that keeps the library's own handling of a full text.
class DefaultOutOfLength : public Journal {};

// The keyboard on the fixture's archive and font.
class Keyboard {
public:
    // The observer is passed as a pointer, so a test declares its Journal before the Keyboard. The
    // glyph buffer is sized from fontBytes within the initialiser list, which works because
    // fontBytes is declared before buffer.
    explicit Keyboard(textinput::EventObserver* observer, const std::vector<uint8_t>& archive = swkbdfixture::Archive())
        : archiveBytes(archive), fontBytes(swkbdfixture::Font()),
          buffer(nw4r::ut::ArchiveFont::GetRequireBufferSize(fontBytes.data(), uint32_t(fontBytes.size()),
                                                             nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL)),
          manager(nullptr, &accessor, observer) {
        // An ASSERT cannot stand in a constructor, so the results are kept for the tests to check.
        linked = link.Set(archiveBytes.data(), uint32_t(archiveBytes.size()), "arc");
        accessor.Attach(&link);
        built = font.Construct(buffer.Data, buffer.Size, fontBytes.data(), uint32_t(fontBytes.size()),
                               nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL);
        // The manager finds its font by this name through the accessor; without the registration
        // create fails.
        fontLink.Set(textinput::FONT_NAME, &font);
        accessor.RegistFont(&fontLink);
    }
    // Created and shown, in the editing state.
    void Edit() {
        // A failing ASSERT leaves only this method, not the test that called it. The loop below
        // runs the whole slide, because keys are not pressed until the editing state is reached.
        ASSERT_TRUE(manager.create());
        manager.changeState(1);
        for (int i = 0; i < textinput::APPEAR_FRAMES; i++) manager.calc();
        ASSERT_EQ(manager.getState()->getStateType(), textinput::STATE_EDITING);
    }
    // A with the pointer of channel 0 at (x, y), one frame.
    void Press(float x, float y) {
        // The button is passed both as newly pressed and as held, because a held button alone
        // types nothing. The key is pressed in calc, not in updateInput.
        manager.updateInput(0, x, y, textinput::BUTTON_A, textinput::BUTTON_A, 0);
        manager.calc();
    }
    std::string Text() const {
        std::string text;
        for (const wchar_t* c = manager.getWCString(); *c; c++) text += char(*c);
        return text;
    }

    // The order of these members matters. Each is built after what it depends on and destroyed
    // before it: the manager goes first, then the links and the font, and the buffer and the byte
    // vectors last.
    std::vector<uint8_t> archiveBytes;
    std::vector<uint8_t> fontBytes;
    Buffer buffer;
    nw4r::lyt::ArcResourceLink link;
    nw4r::lyt::MultiArcResourceAccessor accessor;
    nw4r::ut::ArchiveFont font;
    nw4r::lyt::FontRefLink fontLink;
    textinput::extend::memo::Manager manager;
    bool linked = false;
    bool built = false;
};

TEST(SWKBDFont, PacksSortedAndBuildsTheGlyphTexture) {
    const std::vector<uint8_t> bytes = swkbdfixture::Font();
    // Header, then "?" first: the glyphs are sorted by code.
    const std::vector<uint8_t> head = {'W', 'B', 'F', '1', 0, 0, 0, 1, 0, 0, 0, 3, 0, 8, 0, 6, 0, 0, 0, '?', 0, 5, 0, 0};
    // The header takes 16 bytes, high byte first: magic, version 1, 3 glyphs, line height 8,
    // ascent 6. Then each glyph has an 8-byte record, here "?" with advance 5 and a reserved field
    // of 0.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(head.size())), head);
    // Coverage takes one byte a pixel, so the three glyphs of height 8 bring the file to 16 + 24 +
    // 120 = 160 bytes.
    EXPECT_EQ(bytes.size(), 16u + 3 * 8 + (5 + 6 + 4) * 8);

    const uint32_t size = nw4r::ut::ArchiveFont::GetRequireBufferSize(bytes.data(), uint32_t(bytes.size()),
                                                                      nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL);
    ASSERT_GT(size, 0u);
    Buffer buffer(size);
    nw4r::ut::ArchiveFont font;
    // A buffer one byte short is refused.
    {
        ReportCapture report;
        EXPECT_FALSE(font.Construct(buffer.Data, size - 1, bytes.data(), uint32_t(bytes.size()), ""));
        EXPECT_EQ(Lines(report.Text()), 1) << report.Text();
    }
    ASSERT_TRUE(font.Construct(buffer.Data, size, bytes.data(), uint32_t(bytes.size()), ""));
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    EXPECT_EQ(font.GetLineHeight(), 8);
    EXPECT_EQ(font.GetAscent(), 6);
    EXPECT_EQ(font.FindGlyph('C'), nullptr);
    const nw4r::ut::ArchiveFont::Glyph* a = font.FindGlyph('A');
    const nw4r::ut::ArchiveFont::Glyph* b = font.FindGlyph('B');
    const nw4r::ut::ArchiveFont::Glyph* question = font.FindGlyph('?');
    ASSERT_TRUE(a && b && question);
    EXPECT_EQ(a->Advance, 6);
    EXPECT_EQ(b->Advance, 4);
    // X and Y place a glyph's cell in the texture. The shapes differ so that swapped or shifted
    // cells show: A is covered whole, B only in its two left columns, and column 2 of "?" only in
    // its top row.
    for (uint32_t row = 0; row < 8; row++) {
        for (uint32_t column = 0; column < 6; column++) EXPECT_EQ(font.GetTexel(a->X + column, a->Y + row), 255);
        for (uint32_t column = 0; column < 4; column++) {
            EXPECT_EQ(font.GetTexel(b->X + column, b->Y + row), column < 2 ? 255 : 0) << row << " " << column;
        }
        EXPECT_EQ(font.GetTexel(question->X + 2, question->Y + row), row == 0 ? 255 : 0) << row;
    }
    // The gap between two cells stays clear.
    EXPECT_EQ(font.GetTexel(question->X + 5, question->Y), 0);
    // Destroy hands the buffer back instead of freeing it, so the Buffer object still frees it
    // once. Lookups find nothing from then on.
    EXPECT_EQ(font.Destroy(), buffer.Data);
    EXPECT_EQ(font.FindGlyph('A'), nullptr);
}

TEST(SWKBDFont, DamagedFontsAreRefusedWithOneReportLine) {
    const std::vector<uint8_t> good = swkbdfixture::Font();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> longer = good, shorter = good;
    longer.push_back(0);
    shorter.pop_back();
    std::vector<uint8_t> unsorted = good;
    // A glyph record is 8 bytes long and starts with a four-byte code, so bytes 19 and 27 are the
    // low bytes of the first two codes. The table then runs A, ?, B.
    std::swap(unsorted[19], unsorted[27]);  // "?" and "A" trade codes
    // The single-byte changes fall in the header or the first glyph record. Byte 10 makes the
    // count 0x2003, or 8195; a count of 60 would need 16 + 480 bytes where the file has 160; byte
    // 20 makes the advance 0x0205, or 517.
    const Case cases[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
        {"magic", with(0, 'X')},
        {"version", with(7, 2)},
        {"no glyph", with(11, 0)},
        {"count beyond the most", with(10, 0x20)},
        {"count beyond the table", with(11, 60)},
        {"line height 0", with(13, 0)},
        {"ascent below the line", with(15, 9)},
        {"codes not ascending", unsorted},
        {"advance too wide", with(20, 2)},
        {"reserved field", with(23, 1)},
        {"a byte after the glyphs", longer},
        {"a byte missing", shorter},
    };
    for (const Case& c : cases) {
        ReportCapture report;
        EXPECT_EQ(nw4r::ut::ArchiveFont::GetRequireBufferSize(c.bytes.data(), uint32_t(c.bytes.size()), ""), 0u)
            << c.name;
        // The required size came back as 0, so a fixed one is used, and Construct has to refuse
        // the bytes by itself.
        Buffer buffer(4096);
        nw4r::ut::ArchiveFont font;
        EXPECT_FALSE(font.Construct(buffer.Data, buffer.Size, c.bytes.data(), uint32_t(c.bytes.size()), "")) << c.name;
        EXPECT_FALSE(font.IsManaging()) << c.name;
        // One line comes from GetRequireBufferSize and one from Construct, since both check the
        // bytes.
        EXPECT_EQ(Lines(report.Text()), 2) << c.name << ": " << report.Text();
        EXPECT_EQ(report.Text().rfind("SWKBD: ", 0), 0u) << c.name;
    }
}

TEST(SWKBDFont, PackingRefusesWhatTheReaderWould) {
    auto glyph = [](uint32_t code, uint16_t advance, size_t coverage) {
        // The coverage size is given apart from the advance so that a case can make them disagree.
        // A matching one is advance times line height: 2 * 8 = 16, which the case with 15 misses
        // by one.
        SWKBDHostGlyph g;
        g.Code = code;
        g.Advance = advance;
        g.Coverage.assign(coverage, 0);
        return g;
    };
    struct Case {
        const char* name;
        uint16_t lineHeight, ascent;
        std::vector<SWKBDHostGlyph> glyphs;
    } cases[] = {
        {"no glyph", 8, 6, {}},
        {"repeated code", 8, 6, {glyph('A', 2, 16), glyph('A', 2, 16)}},
        {"coverage of the wrong size", 8, 6, {glyph('A', 2, 15)}},
        {"advance too wide", 1, 1, {glyph('A', 257, 257)}},
        {"line height too tall", 129, 6, {glyph('A', 1, 129)}},
        {"ascent below the line", 8, 9, {glyph('A', 1, 8)}},
        {"past U+10FFFF", 8, 6, {glyph(0x110000, 1, 8)}},
        // 4096 glyphs 100 wide: five to a row of 512, 820 rows of 9 pass 1024.
        {"more than the texture holds", 8, 6, std::vector<SWKBDHostGlyph>()},
    };
    // Index 7 is the last case, so a case added before it shifts the index. The coverage of 800 is
    // 100 * 8, so each glyph is sound in itself and only their number is too much.
    for (uint32_t code = 0; code < 4096; code++) cases[7].glyphs.push_back(glyph(code, 100, 800));
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(SWKBDHostPackFont(c.lineHeight, c.ascent, c.glyphs, out, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(SWKBDLayout, LinksReadBelowTheirRootAndTheAccessorFindsFilesAndFonts) {
    const std::vector<uint8_t> archive = swkbdfixture::Archive();
    nw4r::lyt::ArcResourceLink link;
    // The root has a trailing slash here and none in Keyboard; both forms have to work.
    ASSERT_TRUE(link.Set(archive.data(), uint32_t(archive.size()), "arc/"));
    uint32_t size = 0;
    const void* file = link.GetResource("readme.txt", &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(file), size), "keys");
    // Paths count from the root, so this one would mean arc/arc/readme.txt.
    EXPECT_EQ(link.GetResource("arc/readme.txt", &size), nullptr);

    // A damaged archive is refused (the archive library says why, once).
    {
        ReportCapture report;
        nw4r::lyt::ArcResourceLink broken;
        EXPECT_FALSE(broken.Set(archive.data(), 20, "arc"));
        EXPECT_FALSE(broken.IsSet());
        EXPECT_EQ(broken.GetResource("readme.txt", &size), nullptr);
        EXPECT_EQ(Lines(report.Text()), 1) << report.Text();
    }

    nw4r::lyt::MultiArcResourceAccessor accessor;
    accessor.Attach(&link);
    EXPECT_NE(accessor.GetResource(SWKBD_KEY_TABLE_PATH, &size), nullptr);
    nw4r::ut::ArchiveFont font;
    nw4r::lyt::FontRefLink fontLink;
    fontLink.Set("Font.brfna", &font);
    accessor.RegistFont(&fontLink);
    EXPECT_EQ(accessor.GetFont("Font.brfna"), &font);
    EXPECT_EQ(accessor.GetFont("Other.brfna"), nullptr);
    accessor.UnregistFont(&fontLink);
    EXPECT_EQ(accessor.GetFont("Font.brfna"), nullptr);
    accessor.DetachAll();
    EXPECT_EQ(accessor.GetResource(SWKBD_KEY_TABLE_PATH, &size), nullptr);
}

TEST(SWKBDKeyTable, ReadsBothFrames) {
    const std::string table = swkbdfixture::KeyTable();
    textinput::Frame frame608, frame832;
    std::string reason;
    ASSERT_TRUE(textinput::ParseKeyTable(table.data(), table.size(), frame608, frame832, reason)) << reason;
    EXPECT_EQ(frame608.Width, 608);
    EXPECT_EQ(frame832.Width, 832);
    ASSERT_EQ(frame608.Keys.size(), 5u);
    ASSERT_EQ(frame832.Keys.size(), 5u);
    EXPECT_EQ(frame608.Keys[0].Code, 0x41u);
    EXPECT_EQ(frame608.Keys[1].Code, 0x42u);
    EXPECT_EQ(frame608.Keys[4].KeyKind, textinput::Key::KIND_OK);
    // The 608 frame gives this key a label, Done, while the 832 frame gives none, and the key then
    // shows OK.
    EXPECT_EQ(frame608.Keys[4].Label, "Done");
    EXPECT_EQ(frame832.Keys[4].Label, "OK");
    EXPECT_EQ(frame832.Keys[0].X, -300);
    // Text keeps the order of the table line, text -380 40 760 30, so index 2 is the width.
    EXPECT_EQ(frame832.Text[2], 760);
}

TEST(SWKBDKeyTable, ADamagedTableLeavesTheKeyboardUncreatedWithOneReportLine) {
    const std::string good = swkbdfixture::KeyTable();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Only the first match changes, so a pattern found in both frames damages the 608 one. If
        // the fixture no longer holds the pattern, find gives npos and replace throws, so a case
        // cannot quietly run on an undamaged table.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string frame832 = good.substr(good.find("frame 832"));
    // Coordinates count from the frame's middle. The 608 frame ends at x 304, and the moved OK key
    // reaches 250 + 60 = 310; the taller panel reaches -200 + 500 = 300, above the edge at 228.
    struct Case {
        const char* name;
        std::string table;
    } cases[] = {
        {"unknown statement", replaced("text -280", "line -280")},
        {"key before a frame", "key A -100 -20 40 30 char 41\n" + good},
        {"key past the frame's edge", replaced("key OK 140 -20 60 30 ok Done", "key OK 250 -20 60 30 ok")},
        {"rectangle above the frame", replaced("panel -300 -200 600 300", "panel -300 -200 600 500")},
        {"empty rectangle", replaced("key B -50 -20 40 30", "key B -50 -20 0 30")},
        {"repeated key name", replaced("key B -50", "key A -50")},
        {"second frame missing", good.substr(0, good.find("frame 832"))},
        {"frame given twice", good + frame832},
        {"frame of another width", replaced("frame 832", "frame 854")},
        {"no OK key", replaced("key OK 140 -20 60 30 ok\n", "")},
        {"no text line", replaced("text -380 40 760 30\n", "")},
        {"code not hexadecimal", replaced("char 41\n", "char 4G\n")},
        {"control character", replaced("char 41\n", "char 1F\n")},
        {"name too long", replaced("key Back 0", "key BackspaceKeyLong 0")},
        {"name with a dot", replaced("key Back 0", "key Ba.ck 0")},
        {"unknown kind", replaced("back\n", "shift\n")},
        {"number too long", replaced("key A -100", "key A -1000000")},
        {"byte that is no ASCII", replaced("# two frames", "# zw\xC3\xA4i frames")},
        {"longer than the most", good + std::string(SWKBD_MAX_TABLE_BYTES, '#')},
    };
    for (const Case& c : cases) {
        Journal journal;
        Keyboard keyboard(&journal, swkbdfixture::Archive(c.table));
        // Archive and font have to be in order first, so that the refusal below is down to the key
        // table. The capture starts after this and counts only what create reports.
        ASSERT_TRUE(keyboard.linked && keyboard.built) << c.name;
        ReportCapture report;
        EXPECT_FALSE(keyboard.manager.create()) << c.name;
        EXPECT_EQ(Lines(report.Text()), 1) << c.name << ": " << report.Text();
        EXPECT_EQ(report.Text().rfind("SWKBD: the key table is refused: ", 0), 0u) << c.name << ": " << report.Text();
        // Never shown.
        keyboard.manager.changeState(1);
        // Without a successful create, changeState has no effect and the keyboard stays idle.
        EXPECT_EQ(keyboard.manager.getState()->getStateType(), textinput::STATE_IDLE) << c.name;
    }
    // No key table at all, and no font.
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"arc/other.txt", {'x'}}};
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_TRUE(ARCHostPack(files, archive, error));
        Journal journal;
        Keyboard keyboard(&journal, archive);
        ReportCapture report;
        EXPECT_FALSE(keyboard.manager.create());
        EXPECT_EQ(Lines(report.Text()), 1) << report.Text();
    }
    {
        Journal journal;
        Keyboard keyboard(&journal);
        // Takes away only the name the manager looks up; the font itself stays built.
        keyboard.accessor.UnregistFont(&keyboard.fontLink);
        ReportCapture report;
        EXPECT_FALSE(keyboard.manager.create());
        EXPECT_EQ(Lines(report.Text()), 1) << report.Text();
    }
}

TEST(SWKBDManager, AppearsEditsAndDisappearsInFixedFrameCounts) {
    Journal journal;
    Keyboard keyboard(&journal);
    textinput::Manager& manager = keyboard.manager;
    ASSERT_TRUE(manager.create());
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_IDLE);
    manager.calc();
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_IDLE);
    manager.changeState(1);
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_APPEARING);
    // Keys are not pressed while the keyboard appears, nor does a second change hurry it.
    keyboard.Press(-80.0f, -5.0f);
    manager.changeState(1);
    // Press has already run one calc, so the loop adds APPEAR_FRAMES - 2 more and stops one frame
    // short. The next calc finishes the slide.
    for (int i = 1; i < textinput::APPEAR_FRAMES - 1; i++) manager.calc();
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_APPEARING);
    EXPECT_EQ(keyboard.Text(), "");
    manager.calc();
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_EDITING);
    EXPECT_FLOAT_EQ(manager.hostGetSlide(), 0.0f);
    // The call that opens an idle keyboard closes one that is editing.
    manager.changeState(1);
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_DISAPPEARING);
    for (int i = 1; i < textinput::DISAPPEAR_FRAMES; i++) manager.calc();
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_DISAPPEARING);
    manager.calc();
    EXPECT_EQ(manager.getState()->getStateType(), textinput::STATE_IDLE);
    // One notice for each real change: create, the early key press and the second changeState
    // during the slide add none.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"State 1", "State 2", "State 3", "State 0"}));
}

TEST(SWKBDManager, AOverAKeyTypesUpToTheLimitAndBackOkCancelNotify) {
    Journal journal;
    Keyboard keyboard(&journal);
    keyboard.Edit();
    textinput::Manager& manager = keyboard.manager;
    // Edit has already recorded states 1 and 2.
    journal.calls.clear();
    manager.limitStringLength(2);
    // Held without a new press, off every key, or a pointer that is not finite: nothing.
    manager.updateInput(0, -80.0f, -5.0f, 0, textinput::BUTTON_A, 0);
    manager.calc();
    // Key A covers x -100 to -60 and y -20 to 10, so y 20 misses it, while the point (-80, -5)
    // used elsewhere is its middle.
    keyboard.Press(-80.0f, 20.0f);
    keyboard.Press(std::numeric_limits<float>::quiet_NaN(), -5.0f);
    keyboard.Press(3.4028235e38f, -3.4028235e38f);
    // Position and button would type an A on channel 0, so only the channel number can make this
    // input be ignored.
    manager.updateInput(4, -80.0f, -5.0f, textinput::BUTTON_A, textinput::BUTTON_A, 0);
    manager.calc();
    EXPECT_EQ(keyboard.Text(), "");
    EXPECT_TRUE(journal.calls.empty());

    keyboard.Press(-80.0f, -5.0f);  // A
    EXPECT_EQ(manager.hostGetPointedKey(0), "A");
    keyboard.Press(-30.0f, -5.0f);  // B
    keyboard.Press(-80.0f, -5.0f);  // one more: the limit
    EXPECT_EQ(keyboard.Text(), "AB");
    keyboard.Press(30.0f, -5.0f);  // Back
    EXPECT_EQ(keyboard.Text(), "A");
    EXPECT_TRUE(manager.hostPressKey("Back"));
    EXPECT_TRUE(manager.hostPressKey("Back"));  // nothing left
    EXPECT_FALSE(manager.hostPressKey("Shift"));
    EXPECT_TRUE(manager.hostPressKey("Cancel"));
    keyboard.Press(170.0f, -5.0f);  // OK
    // The third letter gives only SE 2, because the text is full at 2. Back gives Command 0 with
    // SE 1 while a character goes, and Command 0 with SE 2 once the text is empty. Cancel and OK
    // send their command and sound before the final notice. The unknown key Shift leaves no trace.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"SE 0", "Input A", "SE 0", "Input B", "SE 2", "Command 0", "SE 1",
                                                       "Command 0", "SE 1", "Command 0", "SE 2", "Command 2", "SE 4",
                                                       "Cancel", "Command 1", "SE 3", "OK"}));
    // The keyboard's owner closes it: keys are no longer pressed.
    manager.changeState(1);
    EXPECT_FALSE(manager.hostPressKey("A"));
}

TEST(SWKBDManager, TextsAreCutToTheLimitAndTheWideFrameHasItsOwnKeys) {
    Journal journal;
    Keyboard keyboard(&journal);
    textinput::Manager& manager = keyboard.manager;
    // The limit cuts a text when it is set, and cuts the present text again when the limit drops.
    // Values outside 0 to MAX_LENGTH move to the nearer end, so -4 gives 0.
    manager.limitStringLength(3);
    manager.setWCString(L"ABCDE");
    EXPECT_EQ(keyboard.Text(), "ABC");
    manager.limitStringLength(2);
    EXPECT_EQ(keyboard.Text(), "AB");
    manager.limitStringLength(-4);
    EXPECT_EQ(manager.getStringLengthLimit(), 0);
    manager.limitStringLength(1000);
    EXPECT_EQ(manager.getStringLengthLimit(), textinput::MAX_LENGTH);
    manager.setWCString(nullptr);
    EXPECT_EQ(keyboard.Text(), "");

    // False selects the 832 frame, where key A begins at x -300. The choice is made before Edit
    // creates the keyboard.
    manager.setAspectRatio(false);
    keyboard.Edit();
    keyboard.Press(-80.0f, -5.0f);  // key A of the 608 frame: nothing in the 832 one
    EXPECT_EQ(keyboard.Text(), "");
    keyboard.Press(-280.0f, -5.0f);
    EXPECT_EQ(keyboard.Text(), "A");
}

// The keyboard drawn into a 608 x 456 viewport: a frame unit is a pixel, the
// pixel (px, py) lies at (px - 304, 228 - py) in the frame.
class SWKBDDraw : public ::testing::Test {
protected:
    void SetUp() override {
        static uint8_t fifo[256];
        GXInit(fifo, sizeof fifo);
        GXSetViewport(0, 0, 608, 456, 0, 1);
        GXSetScissor(0, 0, 608, 456);
    }
    // Half coordinates name pixel centres: (-95.5, -15.5) gives 208.5 and 243.5, cut to pixel
    // (208, 243). The point has to lie inside the viewport, since a negative value does not
    // convert to uint32_t.
    static GXColor At(float x, float y) { return GXHostReadEFBColor(uint32_t(x + 304.0f), uint32_t(228.0f - y)); }
};

TEST_F(SWKBDDraw, ShowsThePanelKeysThePointedKeyAndTheText) {
    Journal journal;
    Keyboard keyboard(&journal);
    keyboard.Edit();
    // Puts a B in the text line. The pointer set next carries no button, so key A is highlighted
    // but not typed.
    keyboard.manager.hostPressKey("B");
    keyboard.manager.updateInput(0, -80.0f, -5.0f, 0, 0, 0);  // pointing at A
    keyboard.manager.calc();
    keyboard.manager.draw();
    const GXColor pointed = {255, 208, 64, 255}, key = {214, 218, 226, 255}, edge = {90, 96, 110, 255};
    const GXColor glyph = {16, 16, 24, 255}, line = {250, 250, 250, 255}, black = {0, 0, 0, 255};
    // Key A starts at (-100, -20), so 4.5 units in shows its face and half a unit in shows its
    // edge. Key B is not pointed at and keeps the plain colour.
    EXPECT_EQ(At(-95.5f, -15.5f), pointed) << gxscene::Str(At(-95.5f, -15.5f));
    EXPECT_EQ(At(-45.5f, -15.5f), key) << gxscene::Str(At(-45.5f, -15.5f));
    EXPECT_EQ(At(-99.5f, -15.5f), edge) << gxscene::Str(At(-99.5f, -15.5f));
    // The glyph "A" in its key's middle (x -83 to -77, y -9 to -1).
    EXPECT_EQ(At(-79.5f, -4.5f), glyph) << gxscene::Str(At(-79.5f, -4.5f));
    // "B" at the text line's start: its left half covered, its right half clear.
    EXPECT_EQ(At(-274.5f, 55.5f), glyph) << gxscene::Str(At(-274.5f, 55.5f));
    // B covers two of its four columns, so the pixel two further right already shows the line
    // behind it.
    EXPECT_EQ(At(-272.5f, 55.5f), line) << gxscene::Str(At(-272.5f, 55.5f));
    // Outside the panel nothing is drawn; inside it the panel's colour over black.
    EXPECT_EQ(At(-303.5f, 100.5f), black);
    // The panel is blended with the black below it, so its blue cast is checked and not an exact
    // colour.
    const GXColor panel = At(-290.5f, -190.5f);
    EXPECT_TRUE(panel.b > panel.r && panel.b > 60) << gxscene::Str(panel);
}

TEST_F(SWKBDDraw, SlidesInFromBelowAndDrawsNothingWhileIdle) {
    Journal journal;
    Keyboard keyboard(&journal);
    ASSERT_TRUE(keyboard.manager.create());
    const GXColor black = {0, 0, 0, 255}, line = {250, 250, 250, 255};
    // A created keyboard stays hidden until changeState, so this draw must leave the pixel black.
    keyboard.manager.draw();
    EXPECT_EQ(At(-200.5f, 55.5f), black);
    keyboard.manager.changeState(1);
    keyboard.manager.draw();  // the first frame of appearing: a whole frame below
    EXPECT_EQ(At(-200.5f, 55.5f), black);
    // Half of the frames leave half of the 456 high frame to slide, which is 228. The probe at
    // 55.5 - 228 = -172.5 reads pixel row 400.
    for (int i = 0; i < textinput::APPEAR_FRAMES / 2; i++) keyboard.manager.calc();
    keyboard.manager.draw();  // half way: the text line is half a frame (228) lower
    EXPECT_EQ(At(-200.5f, 55.5f - 228.0f), line) << gxscene::Str(At(-200.5f, 55.5f - 228.0f));
}

}  // namespace
