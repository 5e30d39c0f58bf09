// The save banner: its check of the banner and checksum files, the notice
// window that writes them, the file's layout, and failures that keep the old
// banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiibanner.h"
#include "platform/nand/nand.h"
#include "support/game/gameharness.h"

namespace zbwiibannertest {

using Bytes = std::vector<uint8_t>;

class BannerTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, so a test can choose to run without a message screen.
    // The double has to be registered before Init, after which context 55 is looked up; without it
    // the box stays null.
    void Start(bool errorBox = true) {
        harness = new GameHarness();
        if (errorBox) RegisterScreenDouble<RecordingErrorBox>("ZBWiiUIContextMessageError");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        banner = game->GetBanner();
        ASSERT_NE(banner, nullptr);
        box = dynamic_cast<RecordingErrorBox*>(game->GetUIContext(55));
    }
    void TearDown() override {
        // Cleared first, so a test that stopped early cannot leave the fault active for the game's
        // exit or for the next test.
        NANDSetFault(nullptr, 0);
        if (game) game->Exit();
        delete harness;
    }
    std::filesystem::path Path(const char* name) const { return harness->roots.Save() / "title/zbwii/data" / name; }
    // A file that cannot be opened reads as an empty vector, so a missing file and an empty one
    // look alike here.
    Bytes Read(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const char* name, const Bytes& bytes) const {
        std::filesystem::create_directories(Path(name).parent_path());
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The checksum file holds four bytes with the highest first: 0x12345678 becomes 12 34 56 78.
    static Bytes CrcOf(const Bytes& bytes) {
        uint32_t crc = FtChecksumCRC32(const_cast<uint8_t*>(bytes.data()), bytes.size());
        return Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    }
    // Ticks until the window has ended (at most five seconds).
    void RunWindow(float dt = 0.25f) {
        for (int i = 0; i < 40; i++) {
            banner->Tick(dt, 0);
            if (banner->GetPhase() == 0 && !banner->IsWriteRequested()) return;
        }
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiBanner* banner = nullptr;
    RecordingErrorBox* box = nullptr;
};

TEST_F(BannerTest, TheCheckTellsNoBannerAWrongSizeAndAMissingOrWrongChecksum) {
    Start();
    Bytes good(ZBWiiBanner::BANNER_SIZE);
    // The pattern changes from byte to byte, so the contents are not uniform; the cast keeps the
    // low eight bits.
    for (size_t i = 0; i < good.size(); i++) good[i] = uint8_t(i * 7);
    const struct {
        const char* what;
        size_t bannerSize;  // 0: no banner file
        int changed;        // a byte of the banner changed after the checksum, or -1
        int crcLength;      // -1: no checksum file; 4 the right one; else that many bytes
        // 0 is a valid pair, 1 no banner, 2 a wrong size and 3 a missing or wrong checksum. The
        // order matters: a banner one byte long gives 2 although its checksum file is missing too.
        int result;
    } kCases[] = {
        {"no save data", 0, -1, -1, 1},
        {"no banner beside a checksum", 0, -1, 4, 1},
        {"one byte short", ZBWiiBanner::BANNER_SIZE - 1, -1, 4, 2},
        {"one byte long", ZBWiiBanner::BANNER_SIZE + 1, -1, -1, 2},
        {"empty banner", 1, -1, 4, 2},
        {"no checksum file", ZBWiiBanner::BANNER_SIZE, -1, -1, 3},
        {"a checksum file of 3 bytes", ZBWiiBanner::BANNER_SIZE, -1, 3, 3},
        {"a checksum file of 5 bytes", ZBWiiBanner::BANNER_SIZE, -1, 5, 3},
        {"one changed byte", ZBWiiBanner::BANNER_SIZE, 30000, 4, 3},
        {"a valid pair", ZBWiiBanner::BANNER_SIZE, -1, 4, 0},
    };
    for (const auto& c : kCases) {
        std::filesystem::remove(Path("banner.bin"));
        std::filesystem::remove(Path("banner_crc"));
        // The copy stops at the end of the pattern, and the resize adds a zero byte for the case
        // that is one byte too long.
        Bytes bytes(good.begin(), good.begin() + std::min(c.bannerSize, good.size()));
        bytes.resize(c.bannerSize, 0);
        // Computed before the byte is flipped below, so in the changed-byte case the checksum
        // belongs to the unflipped banner.
        Bytes crc = CrcOf(bytes);
        if (c.bannerSize) {
            if (c.changed >= 0) bytes[size_t(c.changed)] ^= 1;
            Write("banner.bin", bytes);
        }
        if (c.crcLength >= 0) {
            // Cuts the right checksum to three bytes or adds a zero as the fifth; with 4 it stays
            // as it is.
            crc.resize(size_t(c.crcLength), 0);
            Write("banner_crc", crc);
        }
        EXPECT_EQ(banner->CheckBannerFile(), c.result) << c.what;
    }
}

TEST_F(BannerTest, TheWindowWritesTheBannerAfterHalfASecondAndClosesAfterThree) {
    Start();
    ASSERT_NE(box, nullptr);
    // This only files the request. The file is written from Tick, so nothing exists yet.
    EXPECT_EQ(banner->CreateBannerFile(), 1);
    EXPECT_FALSE(banner->IsBannerSaving());  // phase 0
    EXPECT_FALSE(std::filesystem::exists(Path("banner.bin")));
    // Timer 3.0, then 2.75, 2.5, 2.25 (saving between 1.75 and 2.75), written below 2.5.
    const struct {
        bool saving;
        bool written;
    } kTicks[] = {{false, false}, {true, false}, {true, false}, {false, true}};
    // The limit is strict: the tick that finds 2.5 still leaves no file, and the one at 2.25
    // writes it. In that same row the banner no longer counts as saving.
    for (const auto& t : kTicks) {
        banner->Tick(0.25f, 0);
        EXPECT_EQ(banner->IsBannerSaving(), t.saving) << banner->GetTimer();
        EXPECT_EQ(std::filesystem::exists(Path("banner.bin")), t.written) << banner->GetTimer();
    }
    EXPECT_EQ(box->message, 5u);
    EXPECT_TRUE(box->IsInWindow());
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_DEFAULT, L"ZBWiiBanner::Tick: write the banner.\n"), 1);
    // The window outlives the write, so the notice can be read until the timer has run out.
    EXPECT_EQ(banner->GetPhase(), 1);
    RunWindow();
    EXPECT_EQ(banner->GetPhase(), 0);
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));

    const Bytes image = Read("banner.bin");
    ASSERT_EQ(image.size(), ZBWiiBanner::BANNER_SIZE);
    EXPECT_EQ(Read("banner_crc"), CrcOf(image));
    EXPECT_EQ(banner->CheckBannerFile(), 0);
    // The head: signature, flags 0x10, icon speeds, the title as the first comment line.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "WIBN");
    EXPECT_EQ(image[7], 0x10);
    EXPECT_EQ(image[8], 0xFF);
    EXPECT_EQ(image[9], 0xFB);
    EXPECT_EQ(image[32], 0);
    // The title is stored as two-byte characters with the high byte first, so 'Z' sits at 33 after
    // a zero at 32. A comment line takes 64 bytes.
    EXPECT_EQ(image[33], 'Z');
    EXPECT_EQ(image[32 + 64], 0);  // an empty second line
    EXPECT_EQ(image[33 + 64], 0);
    // The pictures: the banner (0x11), icon 0 "Icon01" (0x22), icons 1 to 7 "Icon02" (0x33).
    EXPECT_EQ(image[160], 0x11);
    EXPECT_EQ(image[160 + 24575], 0x11);
    EXPECT_EQ(image[24736], 0x22);
    EXPECT_EQ(image[24736 + 4607], 0x22);
    for (int icon = 1; icon < 8; icon++) EXPECT_EQ(image[24736 + 4608 * size_t(icon)], 0x33) << icon;
    EXPECT_EQ(image.back(), 0x33);
}

TEST_F(BannerTest, ASecondRequestStartsANewWindowAndWithoutAMessageScreenTheBannerIsWrittenAtOnce) {
    Start();
    banner->CreateBannerFile();
    banner->Tick(0.25f, 0);
    banner->Tick(0.25f, 0);
    // Comes after two ticks, before the first request has written anything. It puts the phase and
    // the timer back to the start of a full window.
    banner->CreateBannerFile();
    EXPECT_EQ(banner->GetPhase(), 0);
    EXPECT_FLOAT_EQ(banner->GetTimer(), 3.0f);
    RunWindow();
    EXPECT_EQ(banner->CheckBannerFile(), 0);
    // Ends the first game by hand, because Start overwrites the pointers that TearDown would
    // otherwise use.
    game->Exit();
    delete harness;
    game = nullptr;

    Start(false);
    ASSERT_EQ(game->GetUIContext(55), nullptr);
    banner->CreateBannerFile();
    // With no window to wait for, a single short tick is enough for the write.
    banner->Tick(1.0f / 60.0f, 0);
    EXPECT_FALSE(banner->IsWriteRequested());
    EXPECT_EQ(banner->CheckBannerFile(), 0);
}

TEST_F(BannerTest, FailedWritesAndAFailedCopyKeepTheOldBanner) {
    Start();
    banner->CreateBannerFile();
    RunWindow();
    ASSERT_EQ(banner->CheckBannerFile(), 0);
    const Bytes before = Read("banner.bin");
    for (const char* call : {"NANDCreate", "NANDOpen", "NANDWrite", "NANDClose"}) {
        NANDSetFault(call, NAND_RESULT_UNKNOWN);
        banner->CreateBannerFile();
        RunWindow();
        // Lifted before the checks, since CheckBannerFile reads through the same save memory and
        // would meet the fault itself.
        NANDSetFault(nullptr, 0);
        // A failed write is dropped and not tried again; only a new request starts another.
        EXPECT_FALSE(banner->IsWriteRequested()) << call;
        EXPECT_EQ(Read("banner.bin"), before) << call;
        EXPECT_EQ(banner->CheckBannerFile(), 0) << call;
        // What the failed write made goes with it, so the next write is not refused.
        EXPECT_FALSE(std::filesystem::exists(harness->roots.Save() / "tmp/banner.bin")) << call;
    }
    // Each says the banner there stays (an open that fails reads no banner either).
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"; the banner stays as it was"), 3);
    // A copy that cannot replace the banner is logged; there was no banner to keep.
    std::filesystem::remove(Path("banner.bin"));
    // A folder at the banner's path cannot be replaced by a file, so the write succeeds and the
    // last step fails.
    std::filesystem::create_directories(Path("banner.bin"));
    banner->CreateBannerFile();
    RunWindow();
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"could not be replaced; no banner is saved"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"stays"), 3);
}

TEST_F(BannerTest, AFileAtTheTemporarysNameIsReplacedOnlyWhenAnEarlierWriteLeftIt) {
    Start();
    banner->CreateBannerFile();
    RunWindow();
    ASSERT_EQ(banner->CheckBannerFile(), 0);
    const Bytes written = Read("banner.bin");
    // Keeps the size right and breaks only the head, so size alone cannot be what marks a file as
    // the game's own.
    Bytes wrongSignature = written;
    wrongSignature[0] ^= 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
        bool replaced;
    };
    const Case cases[] = {
        {"a user's text", Bytes{'k', 'e', 'e', 'p', '\n'}, false},
        {"an empty file", Bytes{}, false},
        {"a banner's size with another head", wrongSignature, false},
        {"a banner an interrupted write left", written, true},
    };
    // The save layout's scratch folder beside the title's folder.
    const std::filesystem::path temporary = harness->roots.Save() / "tmp/banner.bin";
    int refusals = 0;
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the bytes are on the disc before the banner is
            // written.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        banner->CreateBannerFile();
        RunWindow();
        if (c.replaced) {
            EXPECT_FALSE(std::filesystem::exists(temporary)) << c.what;
        } else {
            // The log is counted over the whole test, so the expected number grows with the
            // refused cases: 1, 2, 3 and still 3 after the last.
            refusals++;
            std::ifstream in(temporary, std::ios::binary);
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.bytes) << c.what;
        }
        EXPECT_EQ(Read("banner.bin"), written) << c.what;
        EXPECT_EQ(banner->CheckBannerFile(), 0) << c.what;
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"is not a banner this game wrote"), refusals) << c.what;
    }
}

}  // namespace zbwiibannertest
