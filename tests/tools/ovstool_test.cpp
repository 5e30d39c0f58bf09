// The storage tool: storages it builds from manifests in both payload orders
// and with either codec list, extract and load through the engine; wrong
// manifests and damaged storages are refused with a logged error.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/memarchive.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/graphics/layershader.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturefilebytes.h"
#include "engine/sound/sample.h"
#include "engine/system/configini.h"
#include "engine/system/text.h"
#include "support/storagebuilder.h"
#include "tools/ovsembed.h"
#include "tools/ovsfile.h"
#include "tools/ovsmanifest.h"
#include "tools/ovssession.h"
#include "platform/hostio/hostio.h"

#include "tools/ovstoolfixture.h"

namespace {

using namespace ovstooltest;

// ---- round trips --------------------------------------------------------

struct Form {
    // The three words go into the manifest as they stand and are also what the header fields and
    // the listing are compared with. Order is "big" or "little", the byte order of the payload.
    const char* Order;
    // Codec of the storage's tables, "raw" or "zlib"; independent of the one for the objects.
    const char* Tables;
    // Codec of the objects' data, "raw" or "zlib".
    const char* Objects;
};

class OvsToolRoundTrip : public OvsToolTest, public ::testing::WithParamInterface<Form> {};

// One manifest of eight objects is built once for each form and then read back in four ways: the
// bytes of the header, the listing, extraction, and the engine's own loader. Only the frame
// depends on the form; the contents that come out must be the same for all of them.
TEST_P(OvsToolRoundTrip, BuildsWhatListExtractAndTheEngineRead) {
    const Form form = GetParam();
    std::string blob;
    // The factor 37 is odd, so the hundred values are all different. The zero byte falls at i =
    // 83, where 83 * 37 + 1 = 3072 = 12 * 256; code that took the blob for a C string would stop
    // there.
    for (int i = 0; i < 100; i++) blob += static_cast<char>(i * 37 + 1);  // zero bytes too
    WriteFile("data.bin", blob);
    WriteFile("empty.bin", "");
    WriteFile("conf.ini", "[Game]\r\nTitle = \"Two Words\"\r\n");
    // The three greetings arrive in different encodings: UTF-16 in either byte order and plain
    // bytes. The extractions below expect the same little-endian form from all of them, so the
    // import has to even them out.
    WriteFile("en.txt", Utf16("Hello", true));
    WriteFile("de.txt", Utf16("Hallo", false));
    WriteFile("fr.txt", "Bonjour");
    // The space in the name makes the manifest quote this path, which tests quoted words along
    // with the language.
    WriteFile("only de.txt", "Nur deutsch");
    // Menu is stored as a blob before the three greetings because an object path with a dot needs
    // its outer object in the storage already. French is given as the number 12, the other
    // languages by name. The statements add up to the eight objects the checks count: four blobs
    // and INI texts, three greetings and GermanText.
    std::string manifest = std::string("storage Intro  # the name\n") + "order " + form.Order + "\ntables " +
                           form.Tables + "\nobjects " + form.Objects +
                           "\n\n"
                           "blob Data data.bin\n"
                           "blob Empty empty.bin\n"
                           "ini  zb_wii conf.ini\n"
                           "blob Menu data.bin\n"
                           "text Menu.GreetingText en.txt english\n"
                           "text Menu.GreetingText de.txt german\n"
                           "text Menu.GreetingText fr.txt 12\n"
                           "text GermanText \"only de.txt\" german\n";
    ASSERT_EQ(Build(manifest), 0) << std::string(Errors().begin(), Errors().end());
    EXPECT_TRUE(Errors().empty());

    // The file's frame: magic, version, the payload order in the flags, the
    // codecs, the name after the header and the object table at the end.
    std::string file = ReadFile("out.ovs");
    ASSERT_GT(file.size(), 64u);
    // The header's own fields are little-endian in every form, also when the payload is
    // big-endian, so this one reader serves both orders. Each char goes through uint8_t first; a
    // negative one would otherwise fill the upper bits with ones.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[at])) | static_cast<uint8_t>(file[at + 1]) << 8 |
               static_cast<uint8_t>(file[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24;
    };
    bool big = std::string(form.Order) == "big";
    EXPECT_EQ(file.substr(0, 4), "ORVS");
    EXPECT_EQ(le32(4), 0x00030000u);
    // The flag 0x00010000 marks a big-endian payload; it is the only flag these manifests set, so
    // the whole field can be compared.
    EXPECT_EQ(le32(12), big ? 0x00010000u : 0u);
    EXPECT_EQ(le32(16), 8u);
    EXPECT_EQ(le32(20), std::string(form.Objects) == "zlib" ? 1u : 0u);
    EXPECT_EQ(le32(36), std::string(form.Tables) == "zlib" ? 1u : 0u);
    // The name is stored with its length in front: one byte 5 and five letters, directly after the
    // 64 bytes of header.
    EXPECT_EQ(file.substr(64, 6), "\x05Intro");
    // The object table starts at the offset held in bytes 24 to 27. Eight entries of 40 bytes, 320
    // in all, reach exactly to the end of the file, so nothing may follow the table.
    EXPECT_EQ(le32(24) + 8 * 40, file.size());

    // Starts as -1, which is neither success nor failure, so a result that List did not set would
    // show.
    int result = -1;
    std::string listing = List("out.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find(std::string("storage Intro: 8 objects, ") + form.Order + " payload, " + form.Tables +
                           " tables, " + form.Objects + " objects\n"),
              std::string::npos)
        << listing;
    for (const char* line : {"0  neutral", "FBlob            Data\n", "FBlob            Empty\n",
                             "FBlob            zb_wii\n", "FText            Menu.GreetingText\n",
                             "english", "german", "french", "FText            GermanText\n"}) {
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    }
    // A blob's decoded stream: its self-reference (8 bytes), language and
    // flags (8), its size (4) and its bytes.
    EXPECT_NE(listing.find("        120  FBlob            Data\n"), std::string::npos) << listing;
    // The same sum with no bytes of its own: 8 + 8 + 4 + 0 = 20, against 8 + 8 + 4 + 100 = 120 for
    // Data.
    EXPECT_NE(listing.find("         20  FBlob            Empty\n"), std::string::npos) << listing;

    // Extracted objects are what went in; texts come out as UTF-16LE.
    ASSERT_EQ(Extract("Data", ""), 0);
    EXPECT_EQ(ReadFile("extracted"), blob);
    ASSERT_EQ(Extract("Empty", ""), 0);
    EXPECT_EQ(ReadFile("extracted"), "");
    ASSERT_EQ(Extract("zb_wii", "neutral"), 0);
    EXPECT_EQ(ReadFile("extracted"), "[Game]\r\nTitle = \"Two Words\"\r\n");
    ASSERT_EQ(Extract("Menu.GreetingText", "german"), 0);
    EXPECT_EQ(ReadFile("extracted"), Utf16("Hallo", true));
    // The number 9 and the name english select the same variant.
    ASSERT_EQ(Extract("Menu.GreetingText", "9"), 0);
    EXPECT_EQ(ReadFile("extracted"), Utf16("Hello", true));
    ASSERT_EQ(Extract("Menu.GreetingText", "french"), 0);
    EXPECT_EQ(ReadFile("extracted"), Utf16("Bonjour", true));
    // No language is needed here because only one variant is stored; a path with several would be
    // refused.
    ASSERT_EQ(Extract("GermanText", ""), 0);
    EXPECT_EQ(ReadFile("extracted"), Utf16("Nur deutsch", true));
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());

    // The engine loads it: objects by path, class and language.
    FString path = FOvsFileSystem::ToWidePath(PathOf("out.ovs"));
    FStorage* storage = FStorage::StaticLoadStorage(path, 0, 0);
    ASSERT_NE(storage, nullptr);
    // The flag read by the engine must agree with the word in the manifest, as the raw header did
    // above.
    EXPECT_EQ((storage->GetStorageFlags() & FStorage::FLAG_BIG_ENDIAN) != 0, big);
    // The language -1 in the lookups below stands for the one set here, so it has to be set before
    // them. 9 is english.
    FObject::StaticSetLanguage(9);
    EXPECT_GE(storage->FindObject("Data", FBlob::StaticGetClass(), -1), 0);
    // A path that exists under another class counts as not found; -1 is the answer for that, any
    // index from 0 on is a hit.
    EXPECT_EQ(storage->FindObject("Data", FText::StaticGetClass(), -1), -1);
    // GermanText has no english variant, and the lookup does not fall back to the german one.
    // Asked for with 7, the same path is found.
    EXPECT_EQ(storage->FindObject("GermanText", nullptr, -1), -1);
    EXPECT_GE(storage->FindObject("GermanText", nullptr, 7), 0);

    FObject* object = FStorage::StaticLoadObject("Intro", "Data", -1, 0);
    ASSERT_NE(object, nullptr);
    // The class is asserted before the cast, since static_cast itself checks nothing; the other
    // tests that load objects do the same.
    ASSERT_TRUE(object->IsKindOf(FBlob::StaticGetClass()));
    FBlob* data = static_cast<FBlob*>(object);
    ASSERT_EQ(data->GetSize(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetData()), 100), blob);
    // The block is rounded up to 128 bytes, zero beyond the data.
    for (int i = 100; i < 128; i++) EXPECT_EQ(data->GetData()[i], 0) << i;
    object->Release();

    // No storage called "Locale" is built in this test, yet the greeting has to be found, and in
    // english, the language set above.
    FText* english = FText::StaticLoadSafe("Locale", "Menu.GreetingText", -1);
    EXPECT_STREQ(static_cast<const wchar_t*>(*english), L"Hello");
    // The outer was loaded with the text and stays alive on its own reference.
    FObject* menu = english->GetOuter();
    ASSERT_NE(menu, nullptr);
    english->Release();
    FText* german = FText::StaticLoadSafe("Intro", "Menu.GreetingText", 7);
    EXPECT_STREQ(static_cast<const wchar_t*>(*german), L"Hallo");
    // The german text gets the very same outer object as the english one, not a second copy. The
    // comparison holds only because menu is still referenced after the english text was released.
    EXPECT_EQ(german->GetOuter(), menu);
    german->Release();
    // Without an english variant, StaticLoadSafe hands back a text reading <MISSING> instead of
    // null. The caller can use it like any other and has to release it in the same way.
    FText* missing = FText::StaticLoadSafe("Intro", "GermanText", -1);
    EXPECT_STREQ(static_cast<const wchar_t*>(*missing), L"<MISSING>");
    missing->Release();
    // Menu goes last, after the comparison above has used it.
    menu->Release();

    // The configuration is opened by the object path of the "ini" statement, not by the file name
    // conf.ini, and reads from the storage loaded above.
    FConfigINI config(L"zb_wii");
    ASSERT_EQ(config.Init(), 1);
    EXPECT_STREQ(config.GetString(L"Game", L"Title", nullptr), L"Two Words");
    config.Exit();
}

// Six of the eight possible combinations run. Both orders meet raw and zlib tables with compressed
// objects, and uncompressed objects are met once in each order.
INSTANTIATE_TEST_SUITE_P(Forms, OvsToolRoundTrip,
                         ::testing::Values(Form{"big", "raw", "zlib"}, Form{"big", "zlib", "zlib"},
                                           Form{"little", "raw", "zlib"}, Form{"little", "zlib", "zlib"},
                                           Form{"big", "zlib", "raw"}, Form{"little", "raw", "raw"}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // The words joined by underscores, such as big_raw_zlib, name the
                             // test; gtest accepts only letters, digits and underscores there.
                             return std::string(info.param.Order) + "_" + info.param.Tables + "_" +
                                    info.param.Objects;
                         });

// The project's own built-in storage: big-endian, raw tables, zlib objects,
// and a start-up configuration the configuration reads.
TEST_F(OvsToolTest, BuildsTheIntroStorageFromContent) {
    std::string manifest = std::string(ORVIX_CONTENT_DIR) + "/intro.manifest";
    // The defines have to be set before Build, which reads the manifest.
    m_Session.SetDefines({{"FONTS", ORVIX_FONT_DIR}});
    ASSERT_EQ(m_Session.Build(manifest, PathOf("intro.ovs")), 0) << std::string(Errors().begin(), Errors().end());
    std::string file = ReadFile("intro.ovs");
    ASSERT_GT(file.size(), 64u);
    // Bytes 12 to 15 read as little-endian give 0x00010000, the same big-endian flag that the
    // round trips check as a number.
    EXPECT_EQ(file.substr(12, 4), Bytes({0, 0, 1, 0}));   // big-endian payload
    EXPECT_EQ(file.substr(20, 4), Bytes({1, 0, 0, 0}));   // zlib objects
    EXPECT_EQ(file.substr(36, 4), Bytes({0, 0, 0, 0}));   // raw tables
    EXPECT_EQ(file.substr(64, 6), "\x05Intro");

    ASSERT_NE(FStorage::StaticLoadStorage(FOvsFileSystem::ToWidePath(PathOf("intro.ovs")), 0, 0), nullptr);
    FConfigINI config(L"zb_wii");
    ASSERT_EQ(config.Init(), 1);
    // The expected value is 0, so the variable starts at -1; a GetInt that left it alone would be
    // noticed.
    int wait = -1;
    EXPECT_EQ(config.GetInt(L"FTextDeviceWii", L"ExitWait", &wait, nullptr), 1);
    EXPECT_EQ(wait, 0);
    // Only the presence of a title is required, so its wording in the content may change without
    // touching this test.
    EXPECT_NE(config.GetString(L"Game", L"Title", nullptr), nullptr);
    config.Exit();
    // The interface's sounds, generated by the build.
    const struct {
        const char* path;
        // Samples per second. The two sounds differ here, so the rate has to come from each sound
        // itself.
        uint32_t rate;
    } sounds[] = {{"UIClickSample", 22050}, {"UIHoverSample", 32000}};
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound.path);
        // 0xFFFFFFFF is -1 as an unsigned number, the same language argument the other loads pass.
        FObject* object = FStorage::StaticLoadObject("Intro", sound.path, 0xFFFFFFFFu, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsKindOf(FSample::StaticGetClass()));
        FSample* sample = static_cast<FSample*>(object);
        EXPECT_EQ(sample->Format, FSample::FORMAT_PCM);
        EXPECT_EQ(sample->Channels, 1u);
        EXPECT_EQ(sample->BitsPerSample, 16u);
        EXPECT_EQ(sample->Frequency, sound.rate);
        // One channel of 16 bits takes rate * 2 bytes a second, so rate / 50 bytes last a
        // hundredth of a second. At 22050 that is 441 bytes.
        EXPECT_GT(sample->PCMSize, sound.rate / 50);  // more than 10 ms
        sample->Release();
    }
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());
}

// ---- manifests ----------------------------------------------------------

TEST_F(OvsToolTest, RefusesWrongManifestsWithTheLineAndKeepsAnEarlierOutput) {
    // The same three bytes under three extensions; the table uses them to tell apart refusals that
    // depend on the kind of file from those that come earlier. Files the table names but nobody
    // writes, such as a.png, are never reached: the bad level count is refused first.
    WriteFile("a.bin", "abc");
    WriteFile("a.txt", "abc");
    WriteFile("a.dat", "abc");
    // The byte 1 follows six good ones, which is why the message names offset 6.
    WriteFile("binary.ini", Bytes({'[', 'G', ']', '\n', 'k', '=', 1, 2, '\n'}));
    WriteFile("zero.ini", Bytes({'[', 'G', ']', '\n', 0, 'k', '=', 'v', '\n'}));
    WriteFile("out.ovs", "earlier output");
    // One letter more than the 63 a name may have. It serves for the storage name and for a name
    // within an object path.
    const std::string longName(64, 'n');
    struct Case {
        std::string Manifest;
        // A piece of the message, not all of it; Logged has to find it in the log.
        std::wstring Error;
    };
    // Each manifest holds one mistake, and the line number in the message has to be the line of
    // that mistake. Two cases depend on earlier lines: 9 and english are one language, so the
    // second A is a duplicate, while A stored in 9 and 7 gives A.B no single outer object. The
    // last case adds the zero as a char, because a zero inside a literal would end the string.
    const Case cases[] = {
        {"blob A a.bin\n", L"names no storage"},
        {"storage S\nstorage T\n", L"line 2: \"storage\" is given twice"},
        {"storage " + longName + "\n", L"line 1: a storage name has 1 to 63"},
        {"storage S\nsection A a.bin\n", L"line 2: unknown statement \"section\""},
        {"storage S\norder middle\n", L"line 2: the order is"},
        {"storage S\ntables lzma\n", L"line 2: a codec is"},
        {"storage S\nobjects\n", L"line 2: \"objects\" takes one word"},
        {"storage S\nblob A\n", L"line 2: \"blob\" takes a path"},
        {"storage S\nblob A a.bin english extra\n", L"line 2: \"blob\" takes a path"},
        {"storage S\nblob \"A a.bin\n", L"line 2: a quoted word is not closed"},
        {"storage S\nblob A..B a.bin\n", L"line 2: the object path \"A..B\" has an empty name"},
        {"storage S\nblob " + longName + " a.bin\n", L"line 2: a name in the object path"},
        {"storage S\nblob A.B a.bin\n", L"line 2: the outer object \"A\" is not stored before it"},
        {"storage S\nblob A a.bin klingon\n", L"line 2: \"klingon\" is no language"},
        {"storage S\nblob A a.bin 102\n", L"line 2: \"102\" is no language"},
        {"storage S\ntexture T a.png mips 100\n", L"line 2: the level count \"100\" is no number from 0 to 99"},
        {"storage S\ntexture T a.png mips -1\n", L"line 2: the level count \"-1\" is no number from 0 to 99"},
        {"storage S\nblob A a.bin 9\nblob A a.bin english\n", L"line 3: \"A\" is already stored in this language"},
        {"storage S\nblob A a.bin 9\nblob A a.bin 7\nblob A.B a.bin\n",
         L"line 4: the outer object \"A\" has several language variants"},
        {"storage S\nblob A missing.bin\n", L"line 2: " + Wide(PathOf("missing.bin")) + L": cannot be opened"},
        {"storage S\nini C binary.ini\n", L"is not a text (byte 0x01 at offset 6)"},
        {"storage S\nini C zero.ini\n", L"is not an INI text"},
        {"storage S\ntext T a.dat\n", L"cannot be imported as a text"},
        {"storage S\ntext T missing.txt\n", L"line 2: " + Wide(PathOf("missing.txt")) + L": cannot be opened"},
        {std::string("storage S\n") + '\0' + "blob A a.bin\n", L"line 2: the manifest is not a text"},
    };
    for (const Case& c : cases) {
        m_Session.GetLog().Clear();
        // A refused manifest gives 1, the result for work that failed; wrong arguments on the
        // command line give 2 instead.
        EXPECT_EQ(Build(c.Manifest), 1) << c.Manifest;
        EXPECT_TRUE(Logged(c.Error)) << c.Manifest << "\n" << std::string(Errors().begin(), Errors().end());
        // The output is replaced only by a complete storage, so a failed build has to leave the
        // previous one byte for byte.
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Manifest;
    }
    // Nothing is left behind by the failed builds.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_Dir)) files += entry.is_regular_file();
    // The five inputs, out.ovs and the test.manifest that Build writes make seven; a temporary
    // left behind would make eight.
    EXPECT_EQ(files, 7);
}

// The output is never written over what it is made from: the manifest, a
// file a line names, or the storage an object is taken from, however the
// path spells it. Each refusal names the
// manifest (and the line), and leaves every file as it was.
TEST_F(OvsToolTest, RefusesToWriteTheOutputOverItsManifestOrItsInputs) {
    // The folder must exist, since a path such as sub/../a.bin resolves only through a real
    // folder.
    fs::create_directory(m_Dir / "sub");
    WriteFile("a.bin", "abc");
    WriteFile("b.ini", "[G]\nk=v\n");
    const std::string manifest = "storage S\nblob A a.bin\nini B b.ini\n";
    const std::string manifestName = PathOf("test.manifest");
    struct Case {
        // Written relative to the test's folder. Two of the spellings take a detour, so comparing
        // paths as text would not recognise them.
        std::string Out;
        std::wstring Error;
    };
    const Case cases[] = {
        {"test.manifest", Wide(manifestName + ": the output " + PathOf("test.manifest") + " is the manifest itself")},
        {"sub/../test.manifest", L"is the manifest itself"},
        {"a.bin", Wide(manifestName + ": line 2: the output " + PathOf("a.bin") + " is the file this line names")},
        {"./sub/../b.ini", Wide(manifestName + ": line 3: the output")},
    };
    // After each refusal all three inputs are compared, not only the one the output pointed at.
    for (const Case& c : cases) {
        m_Session.GetLog().Clear();
        EXPECT_EQ(Build(manifest, c.Out), 1) << c.Out;
        EXPECT_TRUE(Logged(c.Error)) << c.Out << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("test.manifest"), manifest) << c.Out;
        EXPECT_EQ(ReadFile("a.bin"), "abc") << c.Out;
        EXPECT_EQ(ReadFile("b.ini"), "[G]\nk=v\n") << c.Out;
    }
    // A link to an input is the input.
    fs::create_symlink(m_Dir / "a.bin", m_Dir / "link.bin");
    // The link has a name of its own that no line mentions. Only comparing the files behind the
    // paths can tell that this output is an input.
    EXPECT_EQ(Build(manifest, "link.bin"), 1);
    EXPECT_EQ(ReadFile("a.bin"), "abc");
    m_Session.GetLog().Clear();
    // An output in another folder that is no input builds normally. It is also the storage which
    // the next checks try to overwrite.
    EXPECT_EQ(Build(manifest, "sub/out.ovs"), 0) << std::string(Errors().begin(), Errors().end());

    // Nor do extract, export and embed write over the file they read.
    const std::string storage = ReadFile("sub/out.ovs");
    EXPECT_EQ(m_Session.Extract(PathOf("sub/out.ovs"), "A", "", PathOf("sub/../sub/out.ovs")), 1);
    EXPECT_TRUE(Logged(L"is the storage it is taken from; nothing is written"));
    EXPECT_EQ(m_Session.Export(PathOf("sub/out.ovs"), "A", PathOf("sub/out.ovs")), 1);
    // embed is run as a command line and needs streams for its messages; one temporary file takes
    // both.
    FILE* errors = tmpfile();
    ASSERT_NE(errors, nullptr);
    // The result is 1 and not 2: the arguments are well formed, but the work is refused.
    EXPECT_EQ(FOvsSession::RunCommand({"embed", PathOf("sub/out.ovs"), PathOf("sub/./out.ovs"), "g_X"}, errors, errors), 1);
    fclose(errors);
    // Compared once after all three attempts, so none of them may have changed a byte.
    EXPECT_EQ(ReadFile("sub/out.ovs"), storage);
}

// Every message about a line names the manifest as well, also when the file
// a line names is missing; a UTF-8 byte-order mark before the first
// statement is no part of it.
TEST_F(OvsToolTest, NamesTheManifestInEveryLineMessageAndSkipsAByteOrderMark) {
    WriteFile("a.bin", "abc");
    const std::string name = PathOf("test.manifest");
    EXPECT_EQ(Build("storage S\nblob A missing.bin\n"), 1);
    EXPECT_TRUE(Logged(Wide(name + ": line 2: " + PathOf("missing.bin") + ": cannot be opened")))
        << std::string(Errors().begin(), Errors().end());
    m_Session.GetLog().Clear();
    // A file that cannot be opened is reported as such even though its extension has an importer.
    // The check further down makes sure that no second message about importing follows.
    EXPECT_EQ(Build("storage S\ntexture T missing.tga\n"), 1);
    EXPECT_TRUE(Logged(Wide(name + ": line 2: " + PathOf("missing.tga") + ": cannot be opened")))
        << std::string(Errors().begin(), Errors().end());
    EXPECT_FALSE(Logged(L"cannot be imported"));
    // What the engine's importer says about a damaged file names the line too.
    WriteFile("short.tga", "xx");
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage S\nblob A a.bin\ntexture T short.tga\n"), 1);
    // The importer's own message, prefix included, is carried into the line message. Two bytes are
    // far less than the 18 of a TGA header. The line is 3 because a good blob stands before it.
    EXPECT_TRUE(Logged(Wide(name + ": line 3: FImportTextureTGA: ")))
        << std::string(Errors().begin(), Errors().end());
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage S\nblob A a.bin klingon\n"), 1);
    EXPECT_TRUE(Logged(Wide(name + ": line 2: \"klingon\" is no language (neutral, german, english, spanish, "
                                   "french, italian, or a number below 102)")));

    m_Session.GetLog().Clear();
    ASSERT_EQ(Build("\xEF\xBB\xBFstorage S\nblob A a.bin\n"), 0) << std::string(Errors().begin(), Errors().end());
    // The listing shows the name as plain S, so the mark was dropped and did not become part of
    // the first word.
    int result = -1;
    EXPECT_NE(List("out.ovs", &result).find("storage S: 1 objects"), std::string::npos);
    EXPECT_EQ(result, 0);
    // A mark anywhere else is text of the line.
    EXPECT_EQ(Build("storage S\n\xEF\xBB\xBF" "blob A a.bin\n"), 1);
    EXPECT_TRUE(Logged(L"line 2: unknown statement"));
}

// A storage that cannot be opened is said to be so once, by every command.
TEST_F(OvsToolTest, SaysOnceThatAMissingStorageCannotBeOpened) {
    fs::create_directory(m_Dir / "folder.ovs");
    struct Case {
        // Name of a file in the test's folder; the first one is not created at all.
        const char* File;
        // Everything after the path, line end included, because the whole log is compared with it.
        const wchar_t* Reason;
    };
    // A named pipe is refused before it is read: opening it to read would
    // wait for a writer that never comes.
    ASSERT_EQ(mkfifo(PathOf("pipe.ovs").c_str(), 0600), 0);
    const Case cases[] = {{"missing.ovs", L": cannot be opened (No such file or directory)\n"},
                          {"folder.ovs", L": is a folder, not a file\n"},
                          {"pipe.ovs", L": is a named pipe, not a file\n"}};
    // List, Check, Extract and Export each run on a cleared log. Comparing all of Errors() with a
    // single line is what proves "once": a second message, even the same one again, would make the
    // texts differ.
    for (const Case& c : cases) {
        std::wstring expected = Wide(PathOf(c.File)) + c.Reason;
        int result = -1;
        m_Session.GetLog().Clear();
        // Nothing is printed for a storage that could not be opened, not even a heading.
        EXPECT_EQ(List(c.File, &result), "");
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Errors(), expected) << c.File;
        m_Session.GetLog().Clear();
        FILE* out = tmpfile();
        EXPECT_EQ(m_Session.Check(PathOf(c.File), out), 1);
        fclose(out);
        EXPECT_EQ(Errors(), expected) << c.File;
        m_Session.GetLog().Clear();
        EXPECT_EQ(Extract("A", "", c.File), 1);
        EXPECT_EQ(Errors(), expected) << c.File;
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Export(PathOf(c.File), "A", PathOf("out.tga")), 1);
        EXPECT_EQ(Errors(), expected) << c.File;
    }
}

TEST_F(OvsToolTest, ReadsLanguagesByNameAndNumber) {
    struct Case {
        const char* Text;
        bool Valid;
        uint32_t Language;
    };
    // 101 is the highest number accepted and 102 the first refused. Names are matched with their
    // case, so English fails. The number must be written plainly: 0009 is refused although 9 is a
    // language, and so is a digit followed by a letter.
    const Case cases[] = {{"neutral", true, 0}, {"german", true, 7},  {"english", true, 9}, {"spanish", true, 10},
                          {"french", true, 12}, {"italian", true, 16}, {"0", true, 0},        {"101", true, 101},
                          {"102", false, 0},    {"English", false, 0}, {"-1", false, 0},      {"", false, 0},
                          {"0009", false, 0},   {"9x", false, 0}};
    for (const Case& c : cases) {
        // A value no case expects, so a parse that reports success without storing the language
        // would fail the comparison.
        uint32_t language = 12345;
        EXPECT_EQ(FOvsManifest::ParseLanguage(c.Text, language), c.Valid) << c.Text;
        // After a refusal the value is not checked, so callers should not rely on it.
        if (c.Valid) {
            EXPECT_EQ(language, c.Language) << c.Text;
        }
    }
}

// ---- extracting ---------------------------------------------------------

TEST_F(OvsToolTest, ExtractChoosesTheLanguageOrSaysWhichThereAre) {
    WriteFile("en.txt", "yes");
    WriteFile("de.txt", "ja");
    ASSERT_EQ(Build("storage S\ntext T en.txt english\ntext T de.txt german\n"), 0);
    // An empty language is enough only when a single variant is stored. With two, the message
    // lists them and nothing is chosen on the caller's behalf.
    EXPECT_EQ(Extract("T", ""), 1);
    EXPECT_TRUE(Logged(L"\"T\" is stored in english german; name one"));
    EXPECT_EQ(Extract("T", "french"), 1);
    EXPECT_TRUE(Logged(L"not in french"));
    EXPECT_EQ(Extract("Nothing", ""), 1);
    EXPECT_TRUE(Logged(L"no object \"Nothing\""));
    EXPECT_EQ(Extract("T", "deutsch"), 1);
    EXPECT_TRUE(Logged(L"\"deutsch\" is no language"));
    // Checked after four refusals and before the first success, so none of them may have created
    // the output, not even an empty one.
    EXPECT_FALSE(fs::exists(m_Dir / "extracted"));
    ASSERT_EQ(Extract("T", "german"), 0);
    EXPECT_EQ(ReadFile("extracted"), Utf16("ja", true));
}

// ---- damaged storages ---------------------------------------------------

TEST_F(OvsToolTest, RefusesDamagedStoragesWithALoggedError) {
    // Mostly one letter, so it compresses well, with every seventh byte varied by its position.
    // After the damage below, an object that still decodes is compared with this text.
    std::string blob(3000, 'x');
    for (size_t i = 0; i < blob.size(); i += 7) blob[i] = static_cast<char>(i);
    WriteFile("data.bin", blob);
    // Two objects with the same contents: Data takes the damage, and More shows that the rest of
    // the storage still works. No codec is named, and the damaged-stream checks further down rely
    // on the objects being compressed without one.
    ASSERT_EQ(Build("storage S\norder little\nblob Data data.bin\nblob More data.bin\n"), 0);
    const std::string good = ReadFile("out.ovs");
    // Little-endian like the header, so the pair put32 and le32 works on the fields directly. le32
    // reads from the good file, whichever copy is being changed.
    auto put32 = [](std::string& file, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) file[at + i] = static_cast<char>(value >> (8 * i));
    };
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(good[at + i]);
        return v;
    };
    // From here on the table's entries are addressed by hand. Within an entry of 40 bytes the
    // tests use the path index at 0, the class index at 4, the data offset at 20 and the stored
    // size at 28.
    const uint32_t objectTable = le32(24);
    struct Case {
        const char* What;
        std::string File;
    };
    std::vector<Case> cases;
    // Every case starts from a fresh copy of the good file and changes one thing, so a refusal can
    // be put down to that change alone.
    auto damaged = [&](const char* what, auto change) {
        std::string file = good;
        change(file);
        cases.push_back({what, file});
    };
    damaged("empty file", [](std::string& f) { f.clear(); });
    damaged("header only", [](std::string& f) { f.resize(64); });
    damaged("bad magic", [](std::string& f) { f[3] = 'T'; });
    damaged("version 0x00030001", [&](std::string& f) { put32(f, 4, 0x00030001); });
    // Just one byte past the end, the smallest offset that is out of range.
    damaged("object table beyond the end", [&](std::string& f) { put32(f, 24, static_cast<uint32_t>(f.size() + 1)); });
    damaged("path table offset 0", [&](std::string& f) { put32(f, 40, 0); });
    // So many entries of 40 bytes need more than 32 bits to count; a size worked out in 32 bits
    // would wrap around and might seem to fit.
    damaged("huge object count", [&](std::string& f) { put32(f, 16, 0x7FFFFFFF); });
    damaged("huge path count", [&](std::string& f) { put32(f, 32, 0x10000000); });
    // Byte 64 is the length in front of the name, and 64 is one above the longest name allowed.
    damaged("storage name too long", [](std::string& f) { f[64] = 64; });
    // The first entry of the table is changed. With two objects stored, neither 99 as a path index
    // nor 99 as a class index refers to anything.
    damaged("bad path index", [&](std::string& f) { put32(f, objectTable + 0, 99); });
    damaged("bad class index", [&](std::string& f) { put32(f, objectTable + 4, 99); });
    damaged("data beyond the end", [&](std::string& f) { put32(f, objectTable + 28, 0x00FFFFFF); });
    // The object table is the last thing in the file, so this cut removes it and the final three
    // bytes of what stands before it.
    damaged("file cut inside the tables", [&](std::string& f) { f.resize(objectTable - 3); });
    // Listing and extracting must each refuse the file by themselves. The wording is left open;
    // what counts is the result 1 and at least one logged error.
    for (const Case& c : cases) {
        WriteFile("bad.ovs", c.File);
        m_Session.GetLog().Clear();
        int result = -1;
        List("bad.ovs", &result);
        EXPECT_EQ(result, 1) << c.What;
        EXPECT_GT(m_Session.GetLog().GetErrorCount(), 0) << c.What;
        m_Session.GetLog().Clear();
        EXPECT_EQ(Extract("Data", "", "bad.ovs"), 1) << c.What;
        EXPECT_GT(m_Session.GetLog().GetErrorCount(), 0) << c.What;
    }

    // Broken compressed data: the storage's tables read, the object does not.
    std::string broken = good;
    const uint32_t dataOffset = le32(objectTable + 20);
    // A zlib stream begins with two header bytes; the first two bytes are left as they are, so the
    // damage starts behind them and shows up only while decoding. The tables are untouched, which
    // lets the listing get as far as the objects.
    for (uint32_t i = dataOffset + 2; i < dataOffset + 40; i++) broken[i] = static_cast<char>(0xA5);
    WriteFile("broken.ovs", broken);
    m_Session.GetLog().Clear();
    int result = -1;
    std::string listing = List("broken.ovs", &result);
    // One damaged object makes the whole listing fail, but only after the others have been
    // printed.
    EXPECT_EQ(result, 1);
    EXPECT_NE(listing.find("More"), std::string::npos) << "the other objects are still listed";
    EXPECT_TRUE(Logged(L"the object Data cannot be decoded: its compressed data are damaged"));
    EXPECT_EQ(Extract("Data", "", "broken.ovs"), 1);
    // More is extracted from the same broken file, so damage to one object does not block the
    // others.
    EXPECT_EQ(Extract("More", "", "broken.ovs"), 0);
    EXPECT_EQ(ReadFile("extracted"), blob);

    // A zlib stream cut short.
    std::string cut = good;
    // The entry now claims ten stored bytes.
    put32(cut, objectTable + 28, 10);
    // The data offset of the second entry, 40 bytes further on. It bounds the bytes that belong to
    // Data.
    const uint32_t nextOffset = le32(objectTable + 40 + 20);
    // The rest of the old stream is cleared as well. A decoder that read past the ten bytes would
    // otherwise find the complete data and succeed.
    for (uint32_t i = dataOffset + 10; i < nextOffset; i++) cut[i] = 0;
    WriteFile("cut.ovs", cut);
    m_Session.GetLog().Clear();
    List("cut.ovs", &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Logged(L"cannot be decoded")) << std::string(Errors().begin(), Errors().end());
    EXPECT_EQ(Extract("Data", "", "cut.ovs"), 1);

    m_Session.GetLog().Clear();
    EXPECT_EQ(Extract("Data", "", "missing.ovs"), 1);
    EXPECT_TRUE(Logged(L"missing.ovs: cannot be opened"));
}

// ---- textures -----------------------------------------------------------

// Files as strings, from the texture file builders' bytes.
std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Counts up from start and wraps after 255, so a moved or swapped byte shows. Calling it again
// with the same arguments gives the same bytes, which is how the exported pixels are checked
// without keeping the originals.
std::string Sequence(size_t count, int start) {
    std::string bytes;
    for (size_t i = 0; i < count; i++) bytes += static_cast<char>(start + i);
    return bytes;
}

std::vector<uint8_t> Raw(const std::string& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Each picture goes from a DDS file into a storage and back into a DDS file, once for each payload
// order. The pixel bytes have to be identical at the end, so whatever order the storage keeps them
// in must be undone by the export.
TEST_F(OvsToolTest, DdsTexturesBuiltIntoAStorageExportToTheSamePixels) {
    using texturefilebytes::Dds;
    struct Case {
        const char* Name;
        Dds Header;
        size_t Bytes;  // pixel bytes of the whole file
    };
    // For uncompressed pixels. In the flags, 0x40 says that the colour masks are valid and 0x01
    // that the alpha mask is. The size stays at the builder's default, 4 x 4, so 32 bits a pixel
    // give 64 bytes and 24 bits give 48.
    auto masks = [](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        Dds d;
        d.PixelFlags = flags, d.Bits = bits, d.R = r, d.G = g, d.B = b, d.A = a;
        return d;
    };
    // For block-compressed pixels: the flag 4 says that the four-letter code names the format, so
    // bits and masks are zero. The picture is square, with side pixels each way.
    auto fourcc = [](const char* code, uint32_t side, uint32_t mips) {
        Dds d;
        d.PixelFlags = 4, d.FourCC = texturefilebytes::FourCC(code), d.Bits = 0, d.R = d.G = d.B = d.A = 0;
        d.Width = d.Height = side, d.MipMapCount = mips;
        return d;
    };
    Dds cube = masks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // 0xFE00 marks a cube map with all six faces present. Each face has levels of 4, 2 and 1
    // pixels a side, which is 64 + 16 + 4 bytes, and six faces make 504.
    cube.Caps2 = 0xFE00, cube.MipMapCount = 3;
    Dds chain = masks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // The sides halve separately and stop at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1. That is 16 + 4 + 2 + 1
    // = 23 pixels of four bytes.
    chain.Width = 8, chain.Height = 2, chain.MipMapCount = 4;
    // A compressed level is made of whole 4 x 4 blocks, so levels smaller than a block still take
    // one. DXT1 at 16 x 16 therefore needs 16 + 4 + 1 + 1 + 1 blocks of 8 bytes; DXT3 and DXT5
    // blocks take 16. A level count of 0 in the header means one level.
    const Case cases[] = {
        {"ARGB", masks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 64},
        {"XRGB", masks(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), 64},
        {"RGB", masks(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), 48},
        {"R5G6B5", masks(0x40, 16, 0xF800, 0x7E0, 0x1F, 0), 32},
        {"A1R5G5B5", masks(0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 32},
        {"A4R4G4B4", masks(0x41, 16, 0xF00, 0xF0, 0xF, 0xF000), 32},
        {"X1R5G5B5", masks(0x40, 16, 0x7C00, 0x3E0, 0x1F, 0), 32},
        {"DXT1", fourcc("DXT1", 16, 5), (16 + 4 + 1 + 1 + 1) * 8},
        {"DXT3", fourcc("DXT3", 8, 0), 4 * 16},
        {"DXT5", fourcc("DXT5", 4, 3), 3 * 16},
        {"Cube", cube, 6 * (64 + 16 + 4)},
        {"Chain", chain, 4 * (16 + 4 + 2 + 1)},
    };
    std::string manifest;
    for (const Case& c : cases) {
        // The first letter of the name is the starting value; the comparison after the export
        // repeats exactly this call.
        std::string pixels = Sequence(c.Bytes, c.Name[0]);
        WriteFile(std::string(c.Name) + ".dds", AsString(texturefilebytes::DdsFile(c.Header, Raw(pixels))));
        manifest += std::string("texture ") + c.Name + " " + c.Name + ".dds\n";
    }
    for (const char* order : {"big", "little"}) {
        // Each storage has a name of its own: a session finds loaded storages by name.
        ASSERT_EQ(Build("storage Textures" + std::string(order) + "\norder " + order + "\n" + manifest,
                        std::string(order) + ".ovs"),
                  0)
            << std::string(Errors().begin(), Errors().end());
        for (const Case& c : cases) {
            ASSERT_EQ(m_Session.Export(PathOf(std::string(order) + ".ovs"), c.Name, PathOf("back.dds")), 0) << c.Name;
            std::string file = ReadFile("back.dds");
            // The header is 128 bytes, four of them the magic, so the size also tells whether
            // every level and face was written.
            ASSERT_EQ(file.size(), 128 + c.Bytes) << c.Name;
            EXPECT_EQ(file.substr(128), Sequence(c.Bytes, c.Name[0])) << c.Name << " in " << order;
            // Bytes 12 to 19 hold height and width. They are compared with those of a header built
            // afresh without pixels, since other header fields may differ from the file that went
            // in.
            EXPECT_EQ(file.substr(12, 8), AsString(texturefilebytes::DdsFile(c.Header, {})).substr(12, 8)) << c.Name;
        }
    }
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());
}

TEST_F(OvsToolTest, TgaTexturesOfEveryTypeAndOriginExportAsTopLeft32BitImages) {
    using texturefilebytes::Tga;
    // A 3 x 2 image of pixels 1 to 6 in file order; 24-bit pixel n is stored
    // blue n, green n + 100, red n + 200.
    auto pixel = [](int n) { return std::string{char(n), char(n + 100), char(n + 200)}; };
    // The same 18 bytes serve twice: as the pixels of the true-colour files and as the colour
    // table of the mapped ones. Both kinds therefore have to export the same picture.
    std::string raw, map;
    for (int n = 1; n <= 6; n++) raw += pixel(n);
    map = raw;
    const struct {
        // 2, 1 and 3 are true-colour, mapped and grey images; 10, 9 and 11 are the same three with
        // run-length packets.
        uint8_t Type;
        // In a packet the low seven bits are the count less one, and the top bit marks a run. Type
        // 10 thus holds three plain pixels, a run of one and two plain pixels. In type 9 a run of
        // one is followed by 0x04, five plain indexes, so that packet goes on across the end of a
        // row. Type 11 is one packet of all six.
        std::string Data;
    } kinds[] = {
        {2, raw},
        {10, "\x02" + pixel(1) + pixel(2) + pixel(3) + "\x80" + pixel(4) + std::string(1, '\x01') + pixel(5) + pixel(6)},
        {1, "\x0a\x0b\x0c\x0d\x0e\x0f"},
        {9, "\x80\x0a\x04\x0b\x0c\x0d\x0e\x0f"},
        {3, "\x01\x02\x03\x04\x05\x06"},
        {11, std::string("\x05\x01\x02\x03\x04\x05\x06", 7)},
    };
    // Pixel numbers of the exported rows from the top, by origin bits.
    const struct {
        // Bit 0x20 says that the first row of the file is the top one, bit 0x10 that the first
        // pixel of a row is the right one.
        uint8_t Descriptor;
        // With neither bit set the file starts at the bottom left, so its second row, pixels 4 to
        // 6, is exported first. With 0x10 alone both directions turn round, giving 6 down to 1.
        int Order[6];
    } origins[] = {{0x00, {4, 5, 6, 1, 2, 3}}, {0x10, {6, 5, 4, 3, 2, 1}}, {0x20, {1, 2, 3, 4, 5, 6}},
                   {0x30, {3, 2, 1, 6, 5, 4}}};
    // All 24 combinations of kind and origin go into one storage, which is built once and then
    // exported picture by picture.
    std::string manifest = "storage Images\n";
    for (const auto& kind : kinds) {
        for (const auto& origin : origins) {
            Tga t;
            t.Type = kind.Type, t.Width = 3, t.Height = 2, t.Descriptor = origin.Descriptor;
            t.Depth = kind.Type == 2 || kind.Type == 10 ? 24 : 8;
            // The indexes in the data run from 10 to 15 and the table starts at 10, so index 10
            // has to pick entry 0. A reader that ignored the start would look beyond the six
            // entries.
            if (kind.Type == 1 || kind.Type == 9) t.MapType = 1, t.First = 10, t.MapLength = 6, t.EntryBits = 24;
            if (t.MapType) t.Map = Raw(map);
            t.Data = Raw(kind.Data);
            std::string name = "T" + std::to_string(kind.Type) + "_" + std::to_string(origin.Descriptor);
            WriteFile(name + ".tga", AsString(texturefilebytes::TgaFile(t)));
            manifest += "texture " + name + " " + name + ".tga\n";
        }
    }
    ASSERT_EQ(Build(manifest), 0) << std::string(Errors().begin(), Errors().end());
    for (const auto& kind : kinds) {
        for (const auto& origin : origins) {
            std::string name = "T" + std::to_string(kind.Type) + "_" + std::to_string(origin.Descriptor);
            ASSERT_EQ(m_Session.Export(PathOf("out.ovs"), name, PathOf("back.tga")), 0) << name;
            std::string file = ReadFile("back.tga");
            ASSERT_EQ(file.size(), 18u + 4u * 6u) << name;
            // Whatever went in, the export is an uncompressed true-colour file (type 2), 3 wide
            // and 2 high, with 32 bits a pixel and the origin at the top left (0x20).
            EXPECT_EQ(file.substr(0, 18), Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x20})) << name;
            std::string expected;
            for (int n : origin.Order) {
                // Grey files hold 1 to 6 and become alpha, which the export
                // spreads over all four channels.
                bool grey = kind.Type == 3 || kind.Type == 11;
                // Coloured pixels gain an opaque alpha: pixel 4 becomes 4, 104, 204, 255. Grey
                // pixel 4 becomes four bytes of 4.
                expected += grey ? std::string(4, char(n)) : pixel(n) + '\xff';
            }
            EXPECT_EQ(file.substr(18), expected) << name;
        }
    }
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());
}

TEST_F(OvsToolTest, TextureOptionsConvertPixelsBuildLevelsAndSetTheLanguage) {
    texturefilebytes::Tga t;
    t.Width = 8, t.Height = 8;
    // Only blue varies; green, red and alpha are the same in every pixel. Resampling to smaller
    // levels therefore cannot change them, which lets the checks below expect the same value at
    // any level.
    for (int i = 0; i < 64; i++) {
        std::vector<uint8_t> p = {uint8_t(i * 4), 0x40, 0xFF, 0xFF};  // blue, green, red, alpha
        t.Data.insert(t.Data.end(), p.begin(), p.end());
    }
    WriteFile("a.tga", AsString(texturefilebytes::TgaFile(t)));
    texturefilebytes::Dds one;
    one.Width = one.Height = 4;
    WriteFile("one.dds", AsString(texturefilebytes::DdsFile(one, Raw(std::string(64, '\x7f')))));
    // The options may come in either order, and the format name in small letters is accepted.
    // Packed names no level count and gets the full chain for 8 x 8, sides 8, 4, 2 and 1. Full
    // asks for it with 0 and has three levels from 4 x 4, although the file holds only one.
    ASSERT_EQ(Build("storage Options\n"
                    "texture Small a.tga format DXT1 mips 1 lang german\n"
                    "texture Packed a.tga lang english format r5g6b5\n"
                    "texture Full one.dds mips 0\n"
                    "texture Two one.dds mips 2 format A8\n"),
              0)
        << std::string(Errors().begin(), Errors().end());
    ASSERT_NE(FStorage::StaticLoadStorage(FOvsFileSystem::ToWidePath(PathOf("out.ovs")), 0, 0), nullptr);
    const struct {
        const char* Path;
        uint32_t Format, Levels;
        // Used to load the object and then compared with what the object reports; 0 is neutral.
        int32_t Language;
    } cases[] = {
        {"Small", FTexture::FORMAT_DXT1, 1, 7},
        {"Packed", FTexture::FORMAT_R5G6B5, 4, 9},
        {"Full", FTexture::FORMAT_A8R8G8B8, 3, 0},
        {"Two", FTexture::FORMAT_A8, 2, 0},
    };
    for (const auto& c : cases) {
        FObject* object = FStorage::StaticLoadObject("Options", c.Path, c.Language, 0);
        ASSERT_NE(object, nullptr) << c.Path;
        ASSERT_TRUE(object->IsKindOf(FTexture::StaticGetClass())) << c.Path;
        FTexture* texture = static_cast<FTexture*>(object);
        EXPECT_EQ(texture->GetFormat(), c.Format) << c.Path;
        EXPECT_EQ(texture->GetMipLevelCount(), c.Levels) << c.Path;
        EXPECT_EQ(texture->GetLanguage(), c.Language) << c.Path;
        // Red 255 and green 0x40 as five and six bits; the levels below are
        // resampled from level 0.
        if (c.Format == FTexture::FORMAT_R5G6B5) {
            // Red 255 becomes 31 and green 0x40 becomes 16, so the pixel's bits begin 11111 010
            // and the first byte is 0xFA. Blue sits wholly in the second byte and does not matter
            // here.
            EXPECT_EQ(texture->GetPixels(0, 0)[0], 0xFA);
            EXPECT_EQ(texture->GetPixels(0, 3)[0], 0xFA);
        }
        if (c.Format == FTexture::FORMAT_A8) {
            // Every byte of one.dds is 0x7F, so the halved level has the same alpha.
            EXPECT_EQ(texture->GetPixels(0, 1)[0], 0x7F);
        }
        object->Release();
    }
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());
}

// Two groups of refusals: options that are wrong while the picture is good, and pictures that are
// damaged or cannot be converted while the statement is good. In both, the earlier output has to
// survive.
TEST_F(OvsToolTest, RefusesWrongTextureStatementsAndDamagedImages) {
    texturefilebytes::Tga good;
    WriteFile("good.tga", AsString(texturefilebytes::TgaFile(good)));
    texturefilebytes::Tga cut;
    // Two pixels of four bytes need eight, and five are given.
    cut.Width = 2, cut.Data = {1, 2, 3, 4, 5};
    WriteFile("cut.tga", AsString(texturefilebytes::TgaFile(cut)));
    texturefilebytes::Dds dds;
    WriteFile("short.dds", AsString(texturefilebytes::DdsFile(dds, Raw(std::string(63, 'x')))));
    WriteFile("magic.dds", "DDZ " + std::string(200, '\0'));
    WriteFile("image.png", "\x89PNG");
    WriteFile("image.jpg", "JFIF");
    // Pixels the texture filter cannot convert into another format.
    texturefilebytes::Dds dxt2;
    // DXT2 is valid as a file format and imports, but neither can it be converted nor is it
    // accepted as a target. The table has a case for each side.
    dxt2.PixelFlags = 4, dxt2.FourCC = texturefilebytes::FourCC("DXT2"), dxt2.Bits = 0;
    dxt2.R = dxt2.G = dxt2.B = dxt2.A = 0;
    WriteFile("dxt2.dds", AsString(texturefilebytes::DdsFile(dxt2, Raw(std::string(16, 'x')))));
    texturefilebytes::Dds r32f = dxt2;
    r32f.FourCC = 114;
    WriteFile("r32f.dds", AsString(texturefilebytes::DdsFile(r32f, Raw(std::string(64, 'x')))));
    WriteFile("out.ovs", "earlier output");
    struct Case {
        std::string Statement;
        std::wstring Error;
    };
    const Case cases[] = {
        {"texture T good.tga size 4", L"line 2: unknown texture option \"size\""},
        {"texture T good.tga format DXT1 format DXT5", L"line 2: the texture option \"format\" is given twice"},
        {"texture T good.tga mips", L"line 2: the texture option \"mips\" needs a value"},
        {"texture T good.tga mips 100", L"line 2: the level count \"100\" is no number"},
        {"texture T good.tga mips -1", L"line 2: the level count \"-1\" is no number"},
        {"texture T good.tga format RGBA", L"line 2: \"RGBA\" is no pixel format"},
        {"texture T good.tga format DXT2", L"line 2: \"DXT2\" is no pixel format"},
        {"texture T good.tga format D24S8", L"line 2: \"D24S8\" is no pixel format"},
        {"texture T good.tga format Unknown", L"line 2: \"Unknown\" is no pixel format"},
        {"texture T good.tga lang klingon", L"line 2: \"klingon\" is no language"},
        {"texture T", L"line 2: \"texture\" takes a path"},
        {"texture T good.tga format A8 mips 1 lang german extra", L"line 2: \"texture\" takes a path"},
        {"texture T cut.tga", L"8 bytes of pixels, the file holds 5"},
        {"texture T short.dds", L"63 bytes of pixels follow the header, not 64"},
        {"texture T magic.dds", L"does not begin with \"DDS \""},
        {"texture T missing.dds", L"missing.dds: cannot be opened"},
        {"texture T image.png", L"image.png: not a PNG picture libpng reads"},
        {"texture T image.jpg", L"cannot be imported as a texture"},
        {"texture T dxt2.dds format A8R8G8B8", L"format DXT2 cannot be converted to format A8R8G8B8"},
        {"texture T r32f.dds format DXT1", L"format R32F cannot be converted to format DXT1"},
    };
    for (const Case& c : cases) {
        m_Session.GetLog().Clear();
        EXPECT_EQ(Build("storage S\n" + c.Statement + "\n"), 1) << c.Statement;
        EXPECT_TRUE(Logged(c.Error)) << c.Statement << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.Statement;
    }
}

TEST_F(OvsToolTest, CheckFailsAStorageWhoseLayerShadersLeadBackToThemselves) {
    {
        // The cycle is made of live shader objects and written out as a file. The builder goes out
        // of scope before Check reads that file.
        StorageBuilder builder("Layers");
        FLayerShader* self = builder.Add<FLayerShader>("Self");
        FLayerShader* plain = builder.Add<FLayerShader>("Plain");
        ASSERT_TRUE(self && plain);
        // The shortest possible cycle: one shader that is its own layer.
        self->AddLayer(self);
        // The file has to be built while the cycle still stands. What follows changes only the
        // object in memory, not the bytes already made.
        const std::vector<uint8_t> file = builder.Build();
        WriteFile("layers.ovs", std::string(file.begin(), file.end()));
        // The builder's shader lets go of itself: an empty list read over it.
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING, 0, FName("Layers"));
        // Plain has no layers, so what it saves is an empty list. Loaded into Self, that list
        // replaces the one holding Self and ends the reference to itself.
        plain->Serialize(archive);
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING, 0, FName("Layers"));
        self->Serialize(archive);
        // Confirms that the cycle is gone before the builder is destroyed.
        ASSERT_EQ(self->GetLayerCount(), 0);
    }
    m_Session.GetLog().Clear();
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("layers.ovs"), out), 1);
    std::string text;
    rewind(out);
    // The character is kept in an int because EOF has to stay different from the byte 0xFF.
    for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
    fclose(out);
    // Plain still passes, so the failure is counted for the one shader and does not stop the check
    // of the other.
    EXPECT_NE(text.find("2 objects, 1 failed"), std::string::npos) << text;
    EXPECT_TRUE(Logged(L"\"Self\" of the storage \"Layers\": its layers lead back to it"))
        << std::string(Errors().begin(), Errors().end());
    // Two messages belong to the failure: the engine's, which explains the cycle, and the tool's
    // own line, which names the object.
    EXPECT_TRUE(Logged(L"the object Self (")) << std::string(Errors().begin(), Errors().end());
}

TEST_F(OvsToolTest, ExportChoosesTheExporterByTheOutputsExtension) {
    texturefilebytes::Tga t;
    t.Width = 2, t.Height = 2, t.Data = Raw(std::string(16, '\x22'));
    WriteFile("t.tga", AsString(texturefilebytes::TgaFile(t)));
    WriteFile("data.bin", "abc");
    ASSERT_EQ(Build("storage S\ntexture T t.tga\nblob B data.bin\n"), 0);
    std::string file = PathOf("out.ovs");
    // The extension is matched without regard to case.
    ASSERT_EQ(m_Session.Export(file, "T", PathOf("t.DDS")), 0);
    EXPECT_EQ(ReadFile("t.DDS").substr(0, 4), "DDS ");
    ASSERT_EQ(m_Session.Export(file, "T", PathOf("t.tga")), 0);
    // A header of 18 bytes and 2 * 2 pixels of four bytes.
    EXPECT_EQ(ReadFile("t.tga").size(), 18u + 16u);
    const struct {
        // Path of an object in the storage; the third one does not exist there.
        const char* Path;
        std::string Out;
        std::wstring Error;
    } cases[] = {
        {"T", PathOf("t.png"),
         L"no exporter writes an object of class FTexture to a file of this extension; the extensions written "
         L"for it: "},
        {"B", PathOf("b.dds"), L"no exporter writes an object of class FBlob to a file of this extension; none "
                               L"writes that class at all"},
        {"Nothing", PathOf("n.dds"), L"no object \"Nothing\""},
        {"T", PathOf("no/such/folder/t.dds"), L"cannot be written"},
    };
    for (const auto& c : cases) {
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Export(file, c.Path, c.Out), 1) << c.Out;
        EXPECT_TRUE(Logged(c.Error)) << c.Out << "\n" << std::string(Errors().begin(), Errors().end());
        // A refusal must not leave an empty file at the output's path.
        EXPECT_FALSE(fs::exists(c.Out)) << c.Out;
    }
    // The extensions that do work for the class are named.
    m_Session.GetLog().Clear();
    EXPECT_EQ(m_Session.Export(file, "T", PathOf("t.bmp")), 1);
    // Both extensions have to be listed, in quotes, so that a user who picked the wrong one can
    // see what would work.
    EXPECT_TRUE(Logged(L"\"dds\"") && Logged(L"\"tga\"")) << std::string(Errors().begin(), Errors().end());
}

// ---- hostile files --------------------------------------------------------

// Entries of the test's folder that only a temporary output could be.
int Temporaries(const fs::path& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // A leading dot or ".tmp" in the name marks a temporary. The iterator leaves out the
        // entries "." and "..", so only real files with such names are counted.
        if (name[0] == '.' || name.find(".tmp") != std::string::npos) count++;
    }
    return count;
}

// Hostile inputs and outputs: each is refused with its reason, at once (a
// named pipe is never opened to be read), and leaves the earlier output, the
// files around it and no temporary behind.
TEST_F(OvsToolTest, RefusesHostileFilesWithTheReasonAndLeavesNoTemporary) {
    WriteFile("data.bin", "abc");
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    // A second pipe with a picture's extension, so the texture statement is put to the same test
    // as the blob.
    ASSERT_EQ(mkfifo(PathOf("pipe.png").c_str(), 0600), 0);
    fs::create_directory(m_Dir / "folder");
    // A PNG of 44 bytes: its header, then a chunk that claims 2^31 bytes.
    std::string claim = Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 4,
                               0, 0, 0, 4, 8, 6, 0, 0, 0, 0x0B, 0x1D, 0x2C, 0x3F, 0x80, 0, 0, 0, 't', 'E', 'X', 't',
                               'a', 'b', 'c'});
    // Eight bytes of signature, 25 of the header chunk, eight for the length and type of the next
    // chunk, and then the three letters that are really there.
    ASSERT_EQ(claim.size(), 44u);
    WriteFile("claim.png", claim);
    // An outer chain one deeper than the engine loads: paths of 64 names.
    std::string deep = "storage Deep\n", path;
    for (int names = 1; names <= 64; names++) {
        path += names > 1 ? ".N" : "N";
        deep += "blob " + path + " data.bin\n";
    }
    const std::string blob = "storage S\nblob B data.bin\n";
    struct Case {
        const char* What;
        // Returns the tool's result. It is stored here and run only in the loop, after the log has
        // been cleared and the earlier output written.
        std::function<int()> Run;
        std::wstring Error;
    };
    const Case cases[] = {
        {"a manifest that is a named pipe", [&] { return m_Session.Build(PathOf("pipe"), PathOf("out.ovs")); },
         Wide(PathOf("pipe")) + L": is a named pipe, not a file"},
        {"a blob that is a named pipe", [&] { return Build("storage S\nblob B pipe\n"); },
         L"line 2: " + Wide(PathOf("pipe")) + L": is a named pipe, not a file"},
        {"a picture that is a named pipe", [&] { return Build("storage S\ntexture T pipe.png\n"); },
         L"line 2: " + Wide(PathOf("pipe.png")) + L": is a named pipe, not a file"},
        {"a storage to extract that is a named pipe", [&] { return Extract("B", "", "pipe"); },
         Wide(PathOf("pipe")) + L": is a named pipe, not a file"},
        {"a PNG chunk claiming 2^31 bytes", [&] { return Build("storage S\ntexture T claim.png\n"); },
         L"claim.png: the picture is damaged or truncated (the chunk \"tEXt\" claims 2147483648 bytes; the file "
         L"holds 3 after it)"},
        {"a path of 64 names", [&] { return Build(deep); },
         L"line 65: the object path \"N.N.N.N.N.N.N.N.N.N.N.N.N.N.N.N.N.N.N.N....\" has 64 names; the engine loads "
         L"paths of at most 63"},
        {"an output that is a folder", [&] { return Build(blob, "folder"); },
         Wide(PathOf("folder")) + L": cannot be written (is a folder)"},
        {"an output that is a named pipe", [&] { return Build(blob, "pipe"); },
         Wide(PathOf("pipe")) + L": cannot be written (is a named pipe)"},
    };
    for (const Case& c : cases) {
        m_Session.GetLog().Clear();
        // Written anew for each case, so one that damaged it could not affect the next.
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(c.Run(), 1) << c.What;
        EXPECT_TRUE(Logged(c.Error)) << c.What << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output") << c.What;
        // Looked at from two sides: no file with a temporary's name in the folder, and none still
        // counted as live by the host layer, which would be missed if it lay elsewhere.
        EXPECT_EQ(Temporaries(m_Dir), 0) << c.What;
        EXPECT_EQ(HostLiveTemporaryCount(), 0) << c.What;
    }
    // Both were used as outputs and must still be what they were, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(m_Dir / "pipe"));
    EXPECT_TRUE(fs::is_directory(m_Dir / "folder"));

    // One name fewer builds, and the engine loads every object of it.
    m_Session.GetLog().Clear();
    // Cutting at the last "blob " drops the statement with 64 names and keeps the other 63.
    ASSERT_EQ(Build(deep.substr(0, deep.rfind("blob "))), 0) << std::string(Errors().begin(), Errors().end());
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("out.ovs"), out), 0) << std::string(Errors().begin(), Errors().end());
    fclose(out);
}

// The output is written to a temporary of its own (a link planted at a name
// the tool once used is never followed) and an interrupted write removes it:
// a copy of the tool ended by SIGTERM while the bytes are in the temporary.
TEST_F(OvsToolTest, WritesThroughAUniqueTemporaryThatAnInterruptRemoves) {
    WriteFile("data.bin", "abc");
    WriteFile("victim", "victim");
    // Three links to the victim wait beside the output. If the tool wrote to one of these names,
    // the bytes would end up in the victim, which is compared afterwards.
    for (const char* planted : {"out.ovs.tmp", "out.ovs.XXXXXX", ".out.ovs.tmp"}) {
        fs::create_symlink(PathOf("victim"), m_Dir / planted);
    }
    std::vector<std::string> seen;
    // The hook runs during the write, the only time at which the temporary can be seen from
    // outside.
    FOvsFile::SetWriteHook([&] {
        for (const auto& entry : fs::directory_iterator(m_Dir)) {
            std::string name = entry.path().filename().string();
            // The name has to begin with ".out.ovs.", which one planted link does too;
            // symlink_status looks at the link itself and so lets it be left out.
            if (name.rfind(".out.ovs.", 0) == 0 && !fs::is_symlink(entry.symlink_status())) seen.push_back(name);
        }
    });
    EXPECT_EQ(Build("storage S\nblob B data.bin\n"), 0) << std::string(Errors().begin(), Errors().end());
    ASSERT_EQ(seen.size(), 1u) << "one temporary, a file of its own beside the output";
    EXPECT_EQ(ReadFile("victim"), "victim");
    EXPECT_NE(ReadFile("out.ovs"), "");
    // The status of the entry itself is asked for, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Dir / "out.ovs")));

    // Interrupted: a copy of the process at that moment is ended by SIGTERM.
    WriteFile("out.ovs", "earlier output");
    // If the hook did not run, or returned before the fork, child stays -1 and the assertion after
    // the build fails.
    int child = -1, status = 0;
    FOvsFile::SetWriteHook([&] {
        ASSERT_EQ(HostLiveTemporaryCount(), 1);
        // The copy inherits the temporary that is live at this moment, and its signal handling
        // with it. The folder is shared by both processes, so what the copy removes is gone for
        // the parent as well.
        child = fork();
        if (child == 0) {
            raise(SIGTERM);
            _exit(0);  // not reached: the signal ends the copy
        }
        // The parent goes on only once the copy has ended, so the removal is complete before the
        // build tries to finish.
        waitpid(child, &status, 0);
    });
    m_Session.GetLog().Clear();
    // The parent's own build fails because its temporary has been taken away, and the earlier
    // output stays.
    EXPECT_EQ(Build("storage S\nblob B data.bin\n"), 1);
    // The hook is static and outlives this test, while its lambda refers to local variables; it
    // has to be taken out before they go.
    FOvsFile::SetWriteHook(nullptr);
    ASSERT_GT(child, 0);
    // The copy must end by the signal itself. A normal exit, even with 0, would mean that the
    // handling swallowed SIGTERM.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The links out.ovs.tmp and .out.ovs.tmp are counted; out.ovs.XXXXXX matches neither mark.
    EXPECT_EQ(Temporaries(m_Dir), 2) << "only the planted links named like temporaries";
    EXPECT_EQ(ReadFile("out.ovs"), "earlier output");
    EXPECT_EQ(ReadFile("victim"), "victim");
}

// List and check read the storage from the disc once, however many objects
// it holds (the reader opens the file again for each one).
TEST_F(OvsToolTest, ListAndCheckReadTheStorageOnce) {
    WriteFile("data.bin", "abc");
    // Objects inside one another: loading C involves B and A too, which would add reads if each
    // object opened the file.
    ASSERT_EQ(Build("storage S\nblob A data.bin\nblob A.B data.bin\nblob A.B.C data.bin\nblob D data.bin\n"), 0);
    FOvsFileSystem* files = &m_Session.GetFileSystem();
    // The counter runs on through the whole session and the build has read files as well, so only
    // the difference across one command counts.
    int before = files->GetDiscReadCount(), result = -1;
    std::string listing = List("out.ovs", &result);
    EXPECT_EQ(result, 0) << listing;
    EXPECT_EQ(files->GetDiscReadCount() - before, 1);
    before = files->GetDiscReadCount();
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("out.ovs"), out), 0);
    fclose(out);
    EXPECT_EQ(files->GetDiscReadCount() - before, 1);
}

// ---- the command line ---------------------------------------------------

// What a command line prints and returns, with stdout and stderr apart.
struct CommandRun {
    // 0 for success, 1 when the work failed, 2 when the arguments were wrong.
    int Result;
    std::string Out;
    std::string Errors;
};

// Takes the file over: it is read from the start and then closed, so the caller must not use it
// again.
std::string ReadAll(FILE* file) {
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
    fclose(file);
    return text;
}

CommandRun RunCommand(const std::vector<std::string>& args) {
    FILE* out = tmpfile();
    FILE* errors = tmpfile();
    // gtest's ASSERT macros return without a value and so cannot be used in a function that
    // returns one.
    if (!out || !errors) abort();
    int result = FOvsSession::RunCommand(args, out, errors);
    return {result, ReadAll(out), ReadAll(errors)};
}

// Help and version go to stdout with 0; wrong arguments print the reason and
// the usage to stderr with 2, before anything is read or written.
TEST(OvsToolCommand, PrintsHelpOnStdoutAndRefusesWrongArgumentsWithTheUsage) {
    for (const char* help : {"--help", "-h"}) {
        CommandRun run = RunCommand({help});
        EXPECT_EQ(run.Result, 0) << help;
        EXPECT_EQ(run.Errors, "") << help;
        for (const char* line : {"ovstool build [--define NAME=VALUE]... MANIFEST OUT [MANIFEST OUT]...", "ovstool list FILE", "ovstool check FILE...", "ovstool extract FILE PATH OUT [LANGUAGE]",
                                 "ovstool export FILE PATH OUT", "ovstool embed IN OUT.cpp SYMBOL", "ovstool --help",
                                 "ovstool --version", "LANGUAGE: neutral, german, english"}) {
            EXPECT_NE(run.Out.find(line), std::string::npos) << help << ": " << line;
        }
    }
    CommandRun version = RunCommand({"--version"});
    EXPECT_EQ(version.Result, 0);
    // The whole line is compared, so this text has to change together with the version.
    EXPECT_EQ(version.Out, "ovstool: orvix Version 1.4.0283\n");

    struct Case {
        std::vector<std::string> Args;
        const char* Error;
    };
    // An option such as --help counts only when it stands alone; with a word after it, it is an
    // unknown command. The names for build must form pairs, so three or five are refused. The
    // wrong languages are reported although missing.ovs does not exist, which shows that arguments
    // are checked before the file is opened.
    const Case cases[] = {
        {{}, "ovstool: no command given\n"},
        {{""}, "ovstool: unknown command \"\"\n"},
        {{"--bogus"}, "ovstool: unknown command \"--bogus\"\n"},
        {{"--help", "list"}, "ovstool: unknown command \"--help\"\n"},
        {{"lsit", "x.ovs"}, "ovstool: unknown command \"lsit\"\n"},
        {{"list"}, "ovstool: wrong number of arguments for \"list\"\n"},
        {{"build", "m", "o", "x"}, "ovstool: wrong number of arguments for \"build\"\n"},
        {{"build", "m", "o", "m2", "o2", "x"}, "ovstool: wrong number of arguments for \"build\"\n"},
        {{"build", "--define", "1X=a", "m", "o"}, "ovstool: \"--define\" takes NAME=VALUE, NAME a C identifier\n"},
        {{"build", "--define", "FONTS", "m", "o"}, "ovstool: \"--define\" takes NAME=VALUE"},
        {{"build", "--define"}, "ovstool: \"--define\" takes NAME=VALUE"},
        {{"build", "--define", "A=1", "--define", "A=2", "m", "o"}, "ovstool: \"A\" is defined twice\n"},
        {{"build", "--define", "A=1", "m"}, "ovstool: wrong number of arguments for \"build\"\n"},
        {{"extract", "missing.ovs", "A", "out", "klingon"},
         "ovstool: \"klingon\" is no language (neutral, german, english, spanish, french, italian, or a number "
         "below 102)\n"},
        {{"extract", "missing.ovs", "A", "out", "English"}, "ovstool: \"English\" is no language ("},
    };
    for (const Case& c : cases) {
        CommandRun run = RunCommand(c.Args);
        // The first case has no arguments at all, so there is no first word to show.
        std::string shown = c.Args.empty() ? "(none)" : c.Args[0];
        EXPECT_EQ(run.Result, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        // The reason has to be the very first thing on stderr, with the usage after it.
        EXPECT_EQ(run.Errors.find(c.Error), 0u) << shown << "\n" << run.Errors;
        EXPECT_NE(run.Errors.find("\nusage: ovstool COMMAND"), std::string::npos) << shown;
    }
}

// build with several pairs writes each storage as a run of its own would, in
// the order given, and stops at the first that fails; an output named twice
// (however spelled) or named as another pair's manifest builds nothing.
TEST(OvsToolCommand, BuildsSeveralManifestsInTurnEachAsOnItsOwn) {
    std::string pattern = (fs::temp_directory_path() / "ovstool_pairs_XXXXXX").native();
    // mkdtemp replaces the six X in place, so the string must be writable; afterwards it holds the
    // name of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    auto path = [&](const char* name) { return (dir / name).string(); };
    auto write = [&](const char* name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
    // Gives an empty string for a file that cannot be opened, so two absent files would compare
    // equal.
    auto read = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    fs::create_directory(dir / "sub");
    write("a.bin", "abc");
    write("b.ini", "[G]\nk=v\n");
    write("one.manifest", "storage One\nblob A a.bin\n");
    write("two.manifest", "storage Two\nini B b.ini\n");
    write("three.manifest", "storage Three\n");
    write("bad.manifest", "storage Bad\nblob A missing.bin\n");

    for (const char* name : {"one", "two", "three"}) {
        std::string manifest = path(name) + ".manifest";
        // Each manifest is first built by a command of its own; these files are what the joint run
        // is measured against.
        CommandRun alone = RunCommand({"build", manifest, path(name) + ".alone.ovs"});
        ASSERT_EQ(alone.Result, 0) << name << "\n" << alone.Errors;
    }
    CommandRun all = RunCommand({"build", path("one.manifest"), path("one.ovs"), path("two.manifest"),
                                 path("sub/two.ovs"), path("three.manifest"), path("three.ovs")});
    EXPECT_EQ(all.Result, 0) << all.Errors;
    EXPECT_EQ(all.Out, "");
    // Without this, the comparison below could succeed with two empty strings.
    EXPECT_FALSE(read("one.alone.ovs").empty());
    EXPECT_EQ(read("one.ovs"), read("one.alone.ovs"));
    EXPECT_EQ(read("sub/two.ovs"), read("two.alone.ovs"));
    EXPECT_EQ(read("three.ovs"), read("three.alone.ovs"));
    // Different manifests give different bytes, so the equalities above also prove that no pair
    // received another's storage.
    EXPECT_NE(read("one.ovs"), read("three.ovs"));

    // The pairs before a failed one are written, the ones after it are not.
    fs::remove(dir / "one.ovs");
    // The outputs of the run before are removed; otherwise they would look as if this run had
    // written them.
    fs::remove(dir / "three.ovs");
    // The failing pair stands in the middle, with a good one on each side.
    CommandRun failed = RunCommand({"build", path("one.manifest"), path("one.ovs"), path("bad.manifest"),
                                    path("bad.ovs"), path("three.manifest"), path("three.ovs")});
    EXPECT_EQ(failed.Result, 1);
    EXPECT_NE(failed.Errors.find("missing.bin"), std::string::npos) << failed.Errors;
    EXPECT_EQ(read("one.ovs"), read("one.alone.ovs"));
    EXPECT_FALSE(fs::exists(dir / "bad.ovs"));
    EXPECT_FALSE(fs::exists(dir / "three.ovs"));

    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
    // An output repeated in another spelling, one repeated with a pair in between, and outputs
    // that are the manifest of a later or an earlier pair. The message shows each path as it was
    // given, not resolved.
    const Case refused[] = {
        {{"build", path("one.manifest"), path("new.ovs"), path("two.manifest"), path("sub/../new.ovs")},
         "ovstool: the output " + path("new.ovs") + " is named twice; nothing is written\n"},
        {{"build", path("one.manifest"), path("new.ovs"), path("two.manifest"), path("one.ovs"), path("three.manifest"),
          path("./new.ovs")},
         "ovstool: the output " + path("new.ovs") + " is named twice"},
        {{"build", path("one.manifest"), path("sub/../two.manifest"), path("two.manifest"), path("new.ovs")},
         "ovstool: the output " + path("sub/../two.manifest") + " is the manifest " + path("two.manifest") +
             "; nothing is written\n"},
        {{"build", path("one.manifest"), path("new.ovs"), path("two.manifest"), path("one.manifest")},
         "ovstool: the output " + path("one.manifest") + " is the manifest "},
    };
    const std::string before = read("one.ovs");
    for (const Case& c : refused) {
        CommandRun run = RunCommand(c.Args);
        // The arguments are well formed, so this is a failure (1) and not a usage error (2).
        EXPECT_EQ(run.Result, 1) << c.Error;
        EXPECT_EQ(run.Errors.find(c.Error), 0u) << run.Errors;
        // The first pair is good in every case, but it must not be built either: the outputs are
        // compared before the first build starts.
        EXPECT_FALSE(fs::exists(dir / "new.ovs")) << c.Error;
        // The second case names one.ovs as the output of another manifest, so a build that got
        // that far would change it.
        EXPECT_EQ(read("one.ovs"), before) << c.Error;
        EXPECT_EQ(read("one.manifest"), "storage One\nblob A a.bin\n");
        EXPECT_EQ(read("two.manifest"), "storage Two\nini B b.ini\n");
    }
    // The error code keeps a failed removal from throwing; it is not looked at.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// check with several storages checks each in turn, every one of them
// whatever the earlier ones gave, prints a line for each it could read and
// fails when one failed.
TEST(OvsToolCommand, ChecksSeveralStoragesInTurnAndFailsWhenOneFails) {
    std::string pattern = (fs::temp_directory_path() / "ovstool_checks_XXXXXX").native();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    auto path = [&](const char* name) { return (dir / name).string(); };
    auto write = [&](const char* name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
    write("a.bin", "abc");
    write("one.manifest", "storage One\nblob A a.bin\nblob B a.bin\n");
    write("two.manifest", "storage Two\nblob C a.bin\n");
    write("bad.ovs", "not a storage at all");
    ASSERT_EQ(RunCommand({"build", path("one.manifest"), path("one.ovs"), path("two.manifest"), path("two.ovs")}).Result,
              0);

    CommandRun good = RunCommand({"check", path("one.ovs"), path("two.ovs")});
    EXPECT_EQ(good.Result, 0) << good.Errors;
    // The lines come in the order of the arguments, one for each storage, with the path as it was
    // given.
    EXPECT_EQ(good.Out, path("one.ovs") + ": storage One: 2 objects, 0 failed\n" + path("two.ovs") +
                            ": storage Two: 1 objects, 0 failed\n");
    EXPECT_EQ(good.Errors, "");

    // One file that is no storage and one that does not exist, each placed between the two good
    // ones.
    for (const char* bad : {"bad.ovs", "missing.ovs"}) {
        CommandRun run = RunCommand({"check", path("one.ovs"), path(bad), path("two.ovs")});
        EXPECT_EQ(run.Result, 1) << bad;
        // Both good storages are reported as before, and the bad one adds no line here, only to
        // stderr.
        EXPECT_EQ(run.Out, good.Out) << bad;
        EXPECT_NE(run.Errors.find(path(bad)), std::string::npos) << run.Errors;
        // Alone it fails the same way.
        CommandRun alone = RunCommand({"check", path(bad)});
        EXPECT_EQ(alone.Result, 1) << bad;
        // The same text with and without the neighbours: the good storages write nothing to
        // stderr.
        EXPECT_EQ(alone.Errors, run.Errors) << bad;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// ---- embedding ----------------------------------------------------------

TEST(OvsEmbed, WritesTheBytesAndTheirLengthAsAnAlignedArray) {
    std::vector<uint8_t> bytes;
    // Seventeen bytes are one more than a line takes, so the last, 16 * 15 = 240 or 0xf0, has to
    // start a second line.
    for (int i = 0; i < 17; i++) bytes.push_back(static_cast<uint8_t>(i * 15));
    std::string source = FOvsEmbed::MakeSource(bytes, "g_Image", "intro.ovs");
    EXPECT_EQ(source.find("// Generated by ovstool embed from intro.ovs"), 0u);
    // The extern matters: a const at namespace scope is otherwise local to its source file in C++,
    // and nothing else could link to the array.
    EXPECT_NE(source.find("alignas(32) extern const unsigned char g_Image[] = {\n"
                          "    0x00, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, "
                          "0xd2, 0xe1,\n    0xf0,\n};\n"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("extern const std::size_t g_ImageSize = 17;\n"), std::string::npos);

    std::string empty = FOvsEmbed::MakeSource({}, "g_Empty", "e");
    // C++ has no arrays of length zero, so an empty input still gets one byte; only the size of 0
    // tells that it is empty.
    EXPECT_NE(empty.find("g_Empty[] = {\n    0x00,\n};\n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("g_EmptySize = 0;"), std::string::npos);

    // A symbol has to be a plain C identifier. A qualified name is refused too, because the name
    // is extended with "Size" and declared as it stands.
    for (const char* good : {"g_IntroImage", "_x", "A9"}) EXPECT_TRUE(FOvsEmbed::IsSymbol(good)) << good;
    for (const char* bad : {"", "9lives", "a-b", "a b", "ns::x"}) EXPECT_FALSE(FOvsEmbed::IsSymbol(bad)) << bad;
}

}  // namespace
