/*
 * Checks the Wii file system against host folders that play the disc and the save memory. The
 * fixture builds those folders in a temporary place, points the DVD and NAND layers at them,
 * starts the engine on a memory manager that tracks buffers by tag, and undoes it after each test.
 * Tests open paths through m_FileSystem and then compare three things: the bytes returned, the
 * files left on the host, and side effects such as disc read counts, live buffers and logged
 * messages. Disc root, save root, faults and the built-in image are process-wide settings, so one
 * test's values must not reach the next.
 */
#include "engine/system/filesystemwii.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/archive.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/reportcapture.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a test can name a nested path directly. The stream is a
// temporary: the file is flushed and closed when the statement ends, and the code under test can
// open it right after.
void WriteHostFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns "<missing>" for a file that does not open, so a test can tell an absent file from an
// empty one, which gives "".
std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Widens char by char without decoding, which gives the right text only for ASCII paths.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Must equal, character for character, the tag the file system passes when it allocates a file's
// buffer. Live compares by content, so a changed tag there makes the counts here drop to 0.
const wchar_t* const kBufferTag = L"FFileSystemWii::WiiFile::Grow: m_pBuffer";
// The length is given because the text holds zero bytes, at which a plain C string would end: 4
// bytes of number and 11 of " font bytes" make 15. The space also ends the last hex escape; an "f"
// straight after it would be read as a further hex digit.
const std::string kFont("\x01\x00\x00\x00 font bytes", 15);

// A host memory manager that remembers the tag and the heap flags of every live block.
class TagMemManager : public HostMemManager {
public:
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override {
        void* block = HostMemManager::Alloc(size, tag, flags, alignment);
        std::lock_guard<std::mutex> guard(m_Mutex);
        // A null tag is stored as an empty string, since a std::wstring cannot be built from a
        // null pointer.
        m_Blocks[block] = {tag ? tag : L"", flags};
        return block;
    }
    void* Realloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags,
                  unsigned int alignment) override {
        // The null and zero-size cases go to Alloc and Free before the lock is taken. Both lock
        // m_Mutex themselves, and std::mutex is not recursive, so calling them while holding it
        // would deadlock.
        if (!block) return size ? Alloc(size, tag, flags, alignment) : nullptr;
        if (!size) {
            Free(block);
            return nullptr;
        }
        void* moved = HostMemManager::Realloc(block, size, tag, flags, alignment);
        std::lock_guard<std::mutex> guard(m_Mutex);
        // The entry keeps the tag and flags from the first allocation, not the ones passed to this
        // call. It is copied out before the erase because the block may not have moved, in which
        // case both keys are the same.
        Block kept = m_Blocks[block];
        m_Blocks.erase(block);
        m_Blocks[moved] = kept;
        return moved;
    }
    void Free(void* block) override {
        if (!block) return;
        {
            // The entry goes before the memory does. In the other order another thread could be
            // given the same address, record it, and then lose its record to this erase. The inner
            // scope drops the lock before the base class is called.
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Blocks.erase(block);
        }
        HostMemManager::Free(block);
    }
    // Live blocks with the tag, and with the heap flags when they are given.
    int Live(const wchar_t* tag, unsigned int flags = ~0u) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        int n = 0;
        for (const auto& block : m_Blocks) {
            // The tag is compared as text, not as a pointer. The value ~0u means "any flags", so
            // it cannot be used to look for blocks that carry exactly those flags.
            if (block.second.tag == tag && (flags == ~0u || block.second.flags == flags)) n++;
        }
        return n;
    }

private:
    struct Block {
        std::wstring tag;
        unsigned int flags = 0;
    };
    std::mutex m_Mutex;
    std::map<void*, Block> m_Blocks;
};

// A disc folder and a save folder in a temporary place, a folder beside them
// that neither may reach, and the engine running on a counting memory manager.
class FileSystemTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "filesystemwii_test_XXXXXX").native();
        // mkdtemp replaces the X's inside pattern itself, so base may only be taken from it after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        disc = base / "disc";
        save = base / "save";
        // Where a "save:" path lands on the host. It lies three folders below save, so it takes
        // four ".." steps to get from here to base; the tests on escaping paths count on that
        // depth.
        home = save / "title" / "zbwii" / "data";
        outside = base / "outside";
        WriteHostFile(disc / "UI" / "Font.ovs", kFont);
        WriteHostFile(disc / "Levels" / "empty.lvl", "");
        WriteHostFile(outside / "secret.txt", "secret");
        fs::create_directories(save);
        DVDSetRootDir(disc.c_str());
        NANDSetRootDir(save.c_str());

        m_Device.lines.clear();
        // The engine comes up first so that m_Memory is the installed memory manager when
        // m_FileSystem starts. No file system is passed in: the engine uses its built-in one, and
        // the tests work on the separate m_FileSystem.
        FtInit(nullptr, &m_Memory, &m_Device, nullptr, nullptr);
        m_FileSystem.Init();
        ASSERT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_OK);
        // Drops the start-up messages, so that Count in a test sees only what the test itself
        // caused.
        m_Device.lines.clear();
    }
    void TearDown() override {
        // Some tests have already called Exit on the file system, so a second Exit has to be
        // harmless. It comes before FtExit because the file system still needs the engine's memory
        // manager to free its cache.
        m_FileSystem.Exit();
        FtExit();
        // The image, the faults and the roots belong to the process, not to the fixture; left set,
        // they would change the outcome of later tests. The roots are detached before the folders
        // are removed.
        FFileSystemWii::SetBuiltInImage(nullptr, 0);
        NANDSetFault(nullptr, 0);
        DVDSetReadFailure(0);
        DVDSetRootDir(nullptr);
        NANDSetRootDir(nullptr);
        fs::remove_all(base);
    }

    // The whole content of path opened with mode, or "<null>" when it does not open.
    std::string Load(const wchar_t* path, unsigned int mode = FFileSystem::MODE_READ) {
        FArchive* archive = m_FileSystem.CreateFileArchive(path, mode, nullptr);
        if (!archive) return "<null>";
        std::string bytes(size_t(archive->Size()), '\0');
        unsigned int got = archive->Read(bytes.data(), unsigned(bytes.size()));
        EXPECT_EQ(archive->Close(), 1);
        FtDelete(archive);
        // A read error comes back as a negative code in an unsigned, which also differs from the
        // size and so gives "<short read>". An empty file passes with 0 == 0 and returns "".
        return got == bytes.size() ? bytes : "<short read>";
    }

    // Writes bytes to a save path; the write's and the close's results.
    bool Store(const wchar_t* path, const std::string& bytes) {
        FArchive* archive = m_FileSystem.CreateFileArchive(path, FFileSystem::MODE_WRITE, nullptr);
        if (!archive) return false;
        unsigned int put = archive->Write(bytes.data(), unsigned(bytes.size()));
        // Close runs even when the write failed, and its result counts too: a save is only good
        // when both the full byte count and a 1 from Close came back.
        int closed = archive->Close();
        FtDelete(archive);
        return put == bytes.size() && closed == 1;
    }

    // Members are destroyed in reverse order, so m_FileSystem goes first, while the log device and
    // the memory manager declared above it still exist.
    TagMemManager m_Memory;
    LogCapture m_Device;
    FFileSystemWii m_FileSystem;
    fs::path base, disc, save, home, outside;
};

TEST_F(FileSystemTest, DiscFileIsReadWholeAndServedLittleEndian) {
    uint32_t reads = DVDGetReadCount();
    FArchive* archive = m_FileSystem.CreateFileArchive(L"game:UI\\Font.OVS", FFileSystem::MODE_READ, nullptr);
    ASSERT_NE(archive, nullptr);
    // The open itself makes the one disc read. The same count is checked again at the end, which
    // shows that the reads and seeks in between were served from memory.
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    EXPECT_EQ(archive->GetFlags(), FArchive::FLAG_LOADING | FArchive::FLAG_SWAP | FFileSystem::MODE_MEMORY);
    EXPECT_EQ(archive->Size(), 15);

    uint32_t value = 0;
    *archive >> value;
    EXPECT_EQ(value, 1u);  // the bytes 01 00 00 00
    EXPECT_EQ(archive->Tell(), 4);
    char text[32] = {};
    // The buffer asks for 32 bytes, but 15 - 4 = 11 are left after the number. The zero-filled
    // array makes the partial result a proper C string for the next check.
    EXPECT_EQ(archive->Read(text, sizeof text), 11u);  // only what is left
    EXPECT_STREQ(text, " font bytes");
    EXPECT_EQ(archive->Read(text, 4), 0u);
    EXPECT_TRUE(archive->End());

    // Seeking past the end or before the start reports nothing; the reads after it return 0. A bad
    // position does not stick: position 5, just after the 4 number bytes and the space, reads
    // "font" again.
    archive->Seek(100);
    EXPECT_EQ(archive->Read(text, 4), 0u);
    archive->Seek(-8);
    EXPECT_EQ(archive->Read(text, 4), 0u);
    archive->Seek(5);
    EXPECT_EQ(archive->Read(text, 4), 4u);
    EXPECT_EQ(std::string(text, 4), "font");
    // The disc cannot be written: -1, never a count that could pass for a short write.
    EXPECT_EQ(archive->Write("x", 1), static_cast<unsigned int>(-1));
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    EXPECT_EQ(archive->Close(), 1);
    FtDelete(archive);
}

TEST_F(FileSystemTest, PathFormsOfTheDisc) {
    struct Case {
        const wchar_t* path;
        unsigned int mode;
        bool opens;
    };
    // Folder and file names match in any case and with either slash, unlike the prefix. Mode 3
    // asks for reading and writing together and is refused just as mode 2 is.
    const Case cases[] = {
        {L"UI/Font.ovs", 1, true},
        {L"ui\\font.ovs", 1, true},
        {L"game:UI/FONT.OVS", 1, true},
        {L"game:/ui/font.ovs", 1, true},
        {L"game:ui/font.ovs", 17, true},
        {L"GAME:ui/font.ovs", 1, false},  // prefixes are case-sensitive: this names "game:ui" on the disc
        {L"game:ui/font.ovs", 2, false},  // the disc cannot be written
        {L"ui/font.ovs", 3, false},
        {L"game:ui/missing.ovs", 1, false},
        {L"game:ui", 1, false},  // a directory
        {L"game:ui/font.ovs\x012F", 1, false},  // no 8-bit form: the low byte would make it "font.ovs/"
        {L"Levels/empty.lvl", 1, true},
    };
    for (const Case& c : cases) {
        FArchive* archive = m_FileSystem.CreateFileArchive(c.path, c.mode, nullptr);
        EXPECT_EQ(archive != nullptr, c.opens) << c.path << " mode " << c.mode;
        if (archive) {
            archive->Close();
            FtDelete(archive);
        }
    }
    // Exactly one message: the path with the wide character is reported this way, while missing
    // files, directories and wrong modes fail without this text.
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_ERROR, L"without 8-bit form"), 1);
    EXPECT_EQ(m_FileSystem.GetFileSize(L"ui/font.ovs"), 15u);
    EXPECT_EQ(m_FileSystem.GetFileSize(L"Levels/empty.lvl"), 0u);
    // A missing file has size 0, the same answer as the empty file above, so the size alone cannot
    // tell whether a file exists.
    EXPECT_EQ(m_FileSystem.GetFileSize(L"ui/none.ovs"), 0u);
}

TEST_F(FileSystemTest, OverlongPathIsRefusedNotCut) {
    // "ui/font.ovs" has 11 characters, so 1012 slashes before it make exactly 1023, the longest
    // path accepted. The extra slashes count towards the length but do not change which file is
    // named.
    std::wstring fits = std::wstring(1023 - 11, L'/') + L"ui/font.ovs";
    EXPECT_EQ(Load(fits.c_str()), kFont);
    // Cut at 1023 characters this path would name the font.
    std::wstring longer = L"game:ui/font.ovs" + std::wstring(1100, L'/');
    EXPECT_EQ(Load(longer.c_str()), "<null>");
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_ERROR, L"longer than 1023"), 1);
}

TEST_F(FileSystemTest, CacheModeReadsTheDiscOnceUntilTheCopyIsDropped) {
    // The heap flags tell the two kinds of buffer apart: a copy made for the cache comes from the
    // default heap, one made for a single plain open from MEM1.
    const unsigned int cachedHeap = FMEM_FROM_TOP | FMEM_HEAP_DEFAULT;
    const unsigned int plainHeap = FMEM_FROM_TOP | FMEM_HEAP_MEM1;
    uint32_t reads = DVDGetReadCount();

    // Mode 17 is 0x11: the read mode 1 plus the cache bit 0x10, which also shows up in the
    // archive's flags below.
    FArchive* archive = m_FileSystem.CreateFileArchive(L"game:UI\\Font.ovs", 17, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetFlags(), 1u | 4u | 0x10u | 0x10000u);
    EXPECT_EQ(m_Memory.Live(kBufferTag, cachedHeap), 1);
    archive->Close();
    FtDelete(archive);
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);  // the cached copy stays after the close

    // Any later open of the same path takes the copy, whatever its mode.
    EXPECT_EQ(Load(L"ui/font.ovs", 17), kFont);
    EXPECT_EQ(Load(L"game:ui/font.ovs", 1), kFont);
    // The size also comes from the cached copy, so the read count stays put. The mode-1 open just
    // before did not free the copy at its close, because the cache still holds it.
    EXPECT_EQ(m_FileSystem.GetFileSize(L"UI/FONT.OVS"), 15u);
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);

    // Returns 1 when a cached copy was dropped and 0 when the cache held none. The path is
    // normalised as in an open, so a different case and slash still find the entry.
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"UI\\font.ovs"), 1);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"UI\\font.ovs"), 0);

    archive = m_FileSystem.CreateFileArchive(L"ui/font.ovs", 1, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(DVDGetReadCount(), reads + 2);
    EXPECT_EQ(m_Memory.Live(kBufferTag, plainHeap), 1);
    archive->Close();
    FtDelete(archive);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);  // a mode-1 copy is freed at the close

    EXPECT_EQ(Load(L"ui/font.ovs", 17), kFont);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);
    m_FileSystem.Exit();  // drops the cache
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);
}

TEST_F(FileSystemTest, DroppedCopyLivesUntilItsLastArchiveCloses) {
    FArchive* first = m_FileSystem.CreateFileArchive(L"UI/Font.ovs", 17, nullptr);
    ASSERT_NE(first, nullptr);
    FArchive* second = m_FileSystem.CreateFileArchive(L"ui/font.ovs", 1, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);

    // Dropped from the cache while both archives read it.
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"UI\\font.ovs"), 1);
    // The entry leaves the cache at once even though the memory is still in use; the cache and
    // each open archive hold the buffer separately.
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"UI\\font.ovs"), 0);
    char text[16] = {};
    EXPECT_EQ(first->Read(text, 15), 15u);
    EXPECT_EQ(std::string(text, 15), kFont);
    first->Close();
    FtDelete(first);
    // The first close must not free the buffer, since the second archive still reads from it. Only
    // the last close brings the count to 0.
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);
    second->Seek(0);
    EXPECT_EQ(second->Read(text, 15), 15u);
    EXPECT_EQ(std::string(text, 15), kFont);
    second->Close();
    FtDelete(second);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);

    // The next open reads the disc again, and an Exit while an archive reads
    // the new copy leaves it to that archive too.
    uint32_t reads = DVDGetReadCount();
    FArchive* third = m_FileSystem.CreateFileArchive(L"ui/font.ovs", 17, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    m_FileSystem.Exit();
    EXPECT_EQ(third->Read(text, 15), 15u);
    EXPECT_EQ(std::string(text, 15), kFont);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);
    third->Close();
    FtDelete(third);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);
}

TEST_F(FileSystemTest, ConcurrentCachedOpensShareOneCopy) {
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The loop variable t is captured by value because it changes while the threads run. Each
        // thread writes only its own element of good, so no lock is needed, and the totals are
        // read after the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                FArchive* archive = m_FileSystem.CreateFileArchive(L"ui/font.ovs", 17, nullptr);
                // A failed open is simply not counted, so it shows up as a total below 25 for that
                // thread.
                if (!archive) continue;
                std::string bytes(15, '\0');
                if (archive->Read(bytes.data(), 15) == 15 && bytes == kFont) good[t]++;
                archive->Close();
                FtDelete(archive);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int n : good) EXPECT_EQ(n, 25);
    // Several threads may miss the cache at the same moment and each read the disc; the number of
    // reads is not checked. What has to hold is that one copy remains and the surplus ones are
    // freed.
    EXPECT_EQ(m_Memory.Live(kBufferTag), 1);  // one copy cached, none lost
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"ui/font.ovs"), 1);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);
}

TEST_F(FileSystemTest, FailedDiscReadFailsTheOpenInBothWaitModes) {
    for (uint32_t wait : {0u, 1u}) {
        m_FileSystem.SetDiscWait(wait);
        EXPECT_EQ(Load(L"ui/font.ovs", 17).size(), 15u) << "wait " << wait;
        // The good copy must leave the cache before the fault is set. Otherwise the next open
        // would be served from memory and never meet the failing disc.
        EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"ui/font.ovs"), 1);

        DVDSetReadFailure(1);
        EXPECT_EQ(Load(L"ui/font.ovs", 17), "<null>") << "wait " << wait;
        DVDSetReadFailure(0);
        EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"ui/font.ovs"), 0);  // nothing was cached
        EXPECT_EQ(m_Memory.Live(kBufferTag), 0);
    }
    // One message for each of the two wait modes. The live count of 0 in the loop shows that the
    // buffer taken for the failed read was given back.
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_ERROR, L"from the disc failed"), 2);
}

TEST_F(FileSystemTest, IntroStorageIsServedFromTheBuiltInImage) {
    EXPECT_EQ(Load(L"UI\\intro.ovs"), "<null>");  // no image registered yet
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_ERROR, L"no storage image"), 1);

    static const char kImage[] = "built-in storage image";
    // sizeof counts the terminating zero of the literal, which is not part of the image.
    FFileSystemWii::SetBuiltInImage(kImage, sizeof kImage - 1);
    // A decoy: if the lookup went to the disc before the image, these bytes would come back and
    // the comparison below would fail.
    WriteHostFile(disc / "UI" / "intro.ovs", "disc copy that must not be read");
    uint32_t opens = DVDGetOpenCount();
    for (const wchar_t* path : {L"UI\\intro.ovs", L"game:ui/INTRO.OVS", L"Intro.ovs", L"game:UI/Intro.Ovs"}) {
        EXPECT_EQ(Load(path), kImage) << path;
        EXPECT_EQ(Load(path, 17), kImage) << path;
    }
    EXPECT_EQ(m_FileSystem.GetFileSize(L"UI\\intro.ovs"), sizeof kImage - 1);
    // Neither the loads nor the size query opened a disc file, although one with this name now
    // exists.
    EXPECT_EQ(DVDGetOpenCount(), opens);
    EXPECT_EQ(m_Memory.Live(kBufferTag), 0);  // never copied, never cached
    EXPECT_EQ(m_FileSystem.RemoveMappedBuffer(L"UI\\intro.ovs"), 0);
    EXPECT_STREQ(kImage, "built-in storage image");
    // The save memory has no built-in files.
    EXPECT_EQ(Load(L"save:intro.ovs"), "<null>");

    // An image whose length a file cannot hold is not served.
    ReportCapture report;
    // 1 << 32 is 4294967296, one more than a 32-bit length can hold. kImage is far shorter than
    // that, so the call has to refuse on the length alone without touching the bytes. Afterwards
    // the name does not open at all: neither the earlier image nor the decoy on the disc takes its
    // place.
    FFileSystemWii::SetBuiltInImage(kImage, size_t(1) << 32);
    EXPECT_NE(report.Text().find("refused"), std::string::npos);
    EXPECT_EQ(Load(L"ui/intro.ovs"), "<null>");
}

TEST_F(FileSystemTest, SaveFilesAreCreatedRewrittenShorterReadAndDeleted) {
    ASSERT_TRUE(Store(L"save:Profile.DAT", "a much longer first version"));
    EXPECT_EQ(ReadHostFile(home / "profile.dat"), "a much longer first version");
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_DEFAULT, L"FFileSystemWii::WiiFileNAND::Write:NANDWrite!!!\n"), 1);

    // The new content has to replace the old one whole. Written over the first 5 bytes only, the
    // file would read "shorth longer first version".
    ASSERT_TRUE(Store(L"save:\\profile.dat", "short"));
    EXPECT_EQ(ReadHostFile(home / "profile.dat"), "short");
    EXPECT_EQ(Load(L"save:PROFILE.dat"), "short");

    FArchive* archive = m_FileSystem.CreateFileArchive(L"save:profile.dat", FFileSystem::MODE_READ, nullptr);
    ASSERT_NE(archive, nullptr);
    // No MODE_MEMORY here, unlike a disc archive: save files are read through the NAND calls and
    // not from a buffered copy.
    EXPECT_EQ(archive->GetFlags(), FArchive::FLAG_LOADING | FArchive::FLAG_SWAP);
    archive->Seek(2);
    EXPECT_EQ(archive->Tell(), 2);
    char text[8] = {};
    // From position 2 of "short" only 3 bytes are left, though 8 are asked for.
    EXPECT_EQ(archive->Read(text, sizeof text), 3u);
    EXPECT_STREQ(text, "ort");
    // Opened for reading only: the library's negative code, not 0 bytes.
    EXPECT_EQ(archive->Write("x", 1), static_cast<unsigned int>(NAND_RESULT_ACCESS));
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_ACCESS);
    EXPECT_EQ(archive->Close(), 1);
    FtDelete(archive);

    archive = m_FileSystem.CreateFileArchive(L"save:values.bin", FFileSystem::MODE_WRITE, nullptr);
    ASSERT_NE(archive, nullptr);
    // A save archive opened for writing carries the loading flag as well.
    EXPECT_EQ(archive->GetFlags(), FArchive::FLAG_LOADING | FArchive::FLAG_SAVING | FArchive::FLAG_SWAP);
    *archive << uint32_t(0x01020304);
    EXPECT_EQ(archive->Size(), 4);
    EXPECT_EQ(archive->Close(), 1);
    FtDelete(archive);
    // 0x01020304 is stored lowest byte first, as 04 03 02 01. The value has no zero byte, so
    // comparing with a C string covers the whole file.
    EXPECT_EQ(ReadHostFile(home / "values.bin"), "\x04\x03\x02\x01");

    EXPECT_EQ(m_FileSystem.Delete(L"save:PROFILE.DAT"), 1);
    EXPECT_FALSE(fs::exists(home / "profile.dat"));
    EXPECT_EQ(m_FileSystem.Delete(L"save:profile.dat"), 0);
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(Load(L"save:profile.dat"), "<null>");
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_NOEXISTS);
}

TEST_F(FileSystemTest, FailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(Store(L"save:slot.bin", "the good save"));
    FArchive* archive = m_FileSystem.CreateFileArchive(L"save:slot.bin", FFileSystem::MODE_WRITE, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Write("new ", 4), 4u);
    NANDSetFault("NANDRead", NAND_RESULT_ECC_CRIT);
    char byte = 0;
    EXPECT_EQ(archive->Read(&byte, 1), static_cast<unsigned int>(NAND_RESULT_ECC_CRIT));
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_ECC_CRIT);
    NANDSetFault("NANDWrite", NAND_RESULT_CORRUPT);
    EXPECT_EQ(archive->Write("data", 4), static_cast<unsigned int>(NAND_RESULT_CORRUPT));
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_CORRUPT);
    // The fault is cleared before Close, so the 0 from Close comes from the earlier failed write
    // that the archive remembers, not from a new error.
    NANDSetFault(nullptr, 0);
    EXPECT_EQ(archive->Close(), 0);
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_CORRUPT);
    FtDelete(archive);
    // Not even the 4 bytes that were written successfully reach the file: after a failed write the
    // whole new version is given up.
    EXPECT_EQ(ReadHostFile(home / "slot.bin"), "the good save");

    // An archive discarded without Close is closed then: what it wrote is the file.
    archive = m_FileSystem.CreateFileArchive(L"save:slot.bin", FFileSystem::MODE_WRITE, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Write("next", 4), 4u);
    FtDelete(archive);
    EXPECT_EQ(ReadHostFile(home / "slot.bin"), "next");
}

TEST_F(FileSystemTest, SaveErrorStatesFailTheOpenAndStayInLastResult) {
    ASSERT_TRUE(Store(L"save:slot.bin", "kept"));
    struct Case {
        const char* function;
        int32_t result;
        unsigned int mode;
    };
    // Each row makes one NAND call fail and gives the mode that reaches it; the NANDCreate row
    // needs mode 2, since creating belongs to writing. The open has to return null and keep
    // exactly that code as the last result.
    const Case cases[] = {
        {"NANDGetHomeDir", NAND_RESULT_UNKNOWN, 1},
        {"NANDOpen", NAND_RESULT_CORRUPT, 1},
        {"NANDOpen", NAND_RESULT_ECC_CRIT, 2},
        {"NANDOpen", NAND_RESULT_AUTHENTICATION, 1},
        {"NANDCreate", NAND_RESULT_MAXBLOCKS, 2},
    };
    for (const Case& c : cases) {
        NANDSetFault(c.function, c.result);
        EXPECT_EQ(m_FileSystem.CreateFileArchive(L"save:slot.bin", c.mode, nullptr), nullptr) << c.function;
        EXPECT_EQ(m_FileSystem.GetLastResult(), c.result) << c.function;
        NANDSetFault(nullptr, 0);
    }
    EXPECT_EQ(ReadHostFile(home / "slot.bin"), "kept");
    m_FileSystem.SetLastResult(-64);
    EXPECT_EQ(m_FileSystem.GetLastResult(), -64);
}

TEST_F(FileSystemTest, TmpPathsMapToTheSaveMemorysScratchFolder) {
    ASSERT_TRUE(Store(L"save:/tmp/Banner.bin", "banner"));
    EXPECT_EQ(ReadHostFile(save / "tmp" / "banner.bin"), "banner");
    EXPECT_FALSE(fs::exists(home / "tmp"));
    // The scratch folder is recognised in any case and with either slash, and the part after it is
    // lowered like other save paths.
    ASSERT_TRUE(Store(L"save:\\TMP\\crc.bin", "crc"));
    EXPECT_EQ(ReadHostFile(save / "tmp" / "crc.bin"), "crc");
    // Only the folder "/tmp" itself; other names stay in the title's home.
    ASSERT_TRUE(Store(L"save:/tmpfile", "home"));
    EXPECT_EQ(ReadHostFile(home / "tmpfile"), "home");
    EXPECT_EQ(Load(L"save:/tmp/banner.bin"), "banner");
    EXPECT_EQ(m_FileSystem.Delete(L"save:/TMP/banner.bin"), 1);
    EXPECT_FALSE(fs::exists(save / "tmp" / "banner.bin"));
}

TEST_F(FileSystemTest, PathsThatLeaveTheirRootAreRefused) {
    // The link text is resolved from the folder that holds the link, so "../outside" in disc means
    // base/outside. The links test what plain ".." checks cannot see: the path looks as if it
    // stays inside its root.
    fs::create_directory_symlink("../outside", disc / "leak");
    fs::create_symlink("../outside/secret.txt", disc / "secret.txt");
    fs::create_directories(home);
    fs::create_symlink(outside / "secret.txt", home / "link.txt");
    std::wstring absolute = Wide((outside / "secret.txt").native());

    struct Case {
        std::wstring path;
        unsigned int mode;
        bool reported;  // the disc or save layer says why
    };
    // The number of ".." steps is exact. From home, four steps pass zbwii, title and save and
    // reach base, where outside lies; "/tmp/../../outside" goes from save/tmp to save and then to
    // base. With fewer steps the path would only miss, and the refusal would not be tested.
    const Case cases[] = {
        {L"game:../outside/secret.txt", 1, true},
        {L"ui/../../outside/secret.txt", 1, true},
        {L"game:ui\\..\\..\\outside\\secret.txt", 1, true},
        {L"game:leak/secret.txt", 1, true},
        {L"secret.txt", 1, true},
        {L"game:" + absolute, 1, false},  // names a disc path that does not exist
        {L"save:../../../../outside/secret.txt", 1, true},
        {L"save:../../../../outside/secret.txt", 2, true},
        {L"save:/tmp/../../outside/secret.txt", 2, true},
        {L"save:link.txt", 1, true},
        {L"save:link.txt", 2, true},
        {L"save:" + absolute, 2, false},  // a save-memory path whose folders do not exist
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a "refused" written for one path cannot satisfy the check of
        // the next.
        ReportCapture report;
        FArchive* archive = m_FileSystem.CreateFileArchive(c.path.c_str(), c.mode, nullptr);
        EXPECT_EQ(archive, nullptr) << std::string(c.path.begin(), c.path.end());
        if (c.reported) {
            EXPECT_NE(report.Text().find("refused"), std::string::npos)
                << std::string(c.path.begin(), c.path.end()) << ": " << report.Text();
        }
        if (archive) {
            archive->Close();
            FtDelete(archive);
        }
    }
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
    // Counts what is in the outside folder: a write that slipped through could also have left a
    // new file beside the untouched secret.
    int entries = 0;
    for (auto it = fs::directory_iterator(outside); it != fs::directory_iterator(); ++it) entries++;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(m_FileSystem.Delete(L"save:../../../../outside/secret.txt"), 0);
    EXPECT_EQ(m_FileSystem.Delete(L"save:link.txt"), 1);  // the link itself, never its target
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
}

TEST_F(FileSystemTest, DirectoriesAndDeletesNormaliseLikeOpens) {
    // Changes on the disc fail with and without the prefix, as a bare path also means the disc.
    for (const wchar_t* path : {L"game:slots", L"slots"}) {
        EXPECT_EQ(m_FileSystem.CreateDirectory(path), 0) << path;
        EXPECT_EQ(m_FileSystem.Delete(path), 0) << path;
        EXPECT_EQ(m_FileSystem.RemoveDirectory(path), 0) << path;
    }
    EXPECT_EQ(m_FileSystem.Delete(L"game:ui/font.ovs"), 0);
    EXPECT_TRUE(fs::exists(disc / "UI" / "Font.ovs"));

    EXPECT_EQ(m_FileSystem.CreateDirectory(L"save:Slots"), 1);
    EXPECT_TRUE(fs::is_directory(home / "slots"));
    EXPECT_EQ(m_FileSystem.CreateDirectory(L"save:/slots"), 1);  // it exists: still done
    EXPECT_EQ(m_FileSystem.CreateDirectory(L"save:\\SLOTS\\Sub"), 1);
    EXPECT_TRUE(fs::is_directory(home / "slots" / "sub"));
    ASSERT_TRUE(Store(L"save:Slots\\Sub\\A.bin", "a"));
    EXPECT_EQ(ReadHostFile(home / "slots" / "sub" / "a.bin"), "a");

    // The folder still holds a.bin, so it has to be emptied first. The removals that follow go
    // from the inside out for the same reason.
    EXPECT_EQ(m_FileSystem.RemoveDirectory(L"save:slots\\sub"), 0);  // not empty
    EXPECT_EQ(m_FileSystem.GetLastResult(), NAND_RESULT_NOTEMPTY);
    EXPECT_EQ(m_FileSystem.Delete(L"save:SLOTS/SUB/a.BIN"), 1);
    EXPECT_EQ(m_FileSystem.RemoveDirectory(L"save:Slots\\Sub"), 1);
    EXPECT_EQ(m_FileSystem.RemoveDirectory(L"save:slots"), 1);
    EXPECT_FALSE(fs::exists(home / "slots"));
    EXPECT_EQ(m_FileSystem.CreateDirectory(L"save:/tmp/Work"), 1);
    EXPECT_TRUE(fs::is_directory(save / "tmp" / "work"));
}

TEST_F(FileSystemTest, CopyFromTheDiscOrSaveMemoryToTheSaveMemory) {
    const std::string& font = kFont;
    ASSERT_TRUE(Store(L"save:copy.bin", "an older and much longer content"));
    // The destination comes first, the source second. The longer old content must vanish
    // completely, as with a rewritten save.
    EXPECT_EQ(m_FileSystem.Copy(L"save:copy.bin", L"UI\\Font.ovs", 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ReadHostFile(home / "copy.bin"), font);
    EXPECT_EQ(m_FileSystem.Copy(L"save:/tmp/again.bin", L"save:copy.bin", 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ReadHostFile(save / "tmp" / "again.bin"), font);
    // An empty source is a successful copy that creates an empty file, not a failure for having
    // read 0 bytes.
    EXPECT_EQ(m_FileSystem.Copy(L"save:empty.bin", L"levels/empty.lvl", 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ReadHostFile(home / "empty.bin"), "");

    EXPECT_EQ(m_FileSystem.Copy(L"game:copy.bin", L"ui/font.ovs", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(m_FileSystem.Copy(L"save:none.bin", L"ui/missing.ovs", 0, nullptr, nullptr, nullptr), 0);
    // A missing source must fail before the destination is created, or an empty file would be left
    // behind.
    EXPECT_FALSE(fs::exists(home / "none.bin"));

    NANDSetFault("NANDWrite", NAND_RESULT_CORRUPT);
    EXPECT_EQ(m_FileSystem.Copy(L"save:copy.bin", L"save:/tmp/again.bin", 0, nullptr, nullptr, nullptr), 0);
    NANDSetFault(nullptr, 0);
    EXPECT_EQ(ReadHostFile(home / "copy.bin"), font);
}

// Adds a disc folder whose names differ in one respect at a time: a longer suffix, an upper-case
// extension, a directory with a file's extension, and a file one level deeper.
class FindFilesTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        WriteHostFile(disc / "Banner" / "a.ovs", std::string(40, 'a'));
        WriteHostFile(disc / "Banner" / "a.ovs.bak", "old");
        WriteHostFile(disc / "Banner" / "b.ovs", "bee");
        WriteHostFile(disc / "Banner" / "Upper.OVS", "upper");
        WriteHostFile(disc / "Banner" / "notes.txt", "notes");
        WriteHostFile(disc / "Banner" / "z.ovs", "zz");
        WriteHostFile(disc / "Banner" / "Sub" / "c.ovs", "c");
        fs::create_directories(disc / "Banner" / "Dir.ovs");
        // Listed by the disc, but too long for it to open.
        std::ofstream(disc / "Banner" / "huge.ovs").close();
        // 3 << 30 is 3221225472 bytes, above the signed 32-bit maximum of 2147483647. The file is
        // only stretched, never filled, so on common file systems it takes little real space.
        fs::resize_file(disc / "Banner" / "huge.ovs", uint64_t(3) << 30);
    }

    // Flattens a listing into one string, "name:size " for a file and "name/ " for a directory, so
    // that one comparison checks names, sizes, kinds and order together.
    std::string List(const wchar_t* pattern) {
        FTArray<FFileSystem::FindData> found = m_FileSystem.FindFiles(pattern);
        std::string text;
        for (int i = 0; i < found.GetCount(); ++i) {
            const wchar_t* name = found[i].Name;
            text += std::string(name, name + wcslen(name));
            text += found[i].Flags == FFileSystem::FIND_DIRECTORY ? "/" : ":" + std::to_string(found[i].Size);
            text += found[i].Flags == FFileSystem::FIND_DIRECTORY || found[i].Flags == FFileSystem::FIND_FILE
                        ? " "
                        : "<bad flags> ";
            EXPECT_EQ(found[i].Time, 0u);
        }
        return text;
    }
};

TEST_F(FindFilesTest, MasksAreRealWildcards) {
    struct Case {
        const wchar_t* pattern;
        const char* listed;
    };
    // The part before the last slash is the directory, in any case; the rest is the mask, which is
    // case-sensitive, so "*.OVS" finds only Upper.OVS. The mask is applied in sub-folders too, and
    // names are given relative to the pattern's directory. A directory's own entries come before
    // those of its sub-folders, which puts Sub/c.ovs after z.ovs. A star may match nothing, as in
    // "a.ovs*", while "?" takes exactly one character.
    const Case cases[] = {
        {L"Banner/*.ovs", "a.ovs:40 b.ovs:3 Dir.ovs/ z.ovs:2 Sub/c.ovs:1 "},
        {L"banner\\*.ovs", "a.ovs:40 b.ovs:3 Dir.ovs/ z.ovs:2 Sub/c.ovs:1 "},
        // Paths are split as every path of the file system is: the prefix goes.
        {L"game:Banner/*.ovs", "a.ovs:40 b.ovs:3 Dir.ovs/ z.ovs:2 Sub/c.ovs:1 "},
        {L"game:BANNER\\*.ovs", "a.ovs:40 b.ovs:3 Dir.ovs/ z.ovs:2 Sub/c.ovs:1 "},
        {L"game:*.OVS", "Banner/Upper.OVS:5 "},
        {L"save:Banner/*.ovs", ""},
        {L"/Banner/?.ovs", "a.ovs:40 b.ovs:3 z.ovs:2 Sub/c.ovs:1 "},
        {L"Banner/a.ovs*", "a.ovs:40 a.ovs.bak:3 "},
        {L"Banner/*.OVS", "Upper.OVS:5 "},
        {L"Banner/*s*t*", "notes.txt:5 "},
        {L"Banner/Sub", "Sub/ "},
        {L"Banner/Sub/*", "c.ovs:1 "},
        {L"*.ovs", "Banner/a.ovs:40 Banner/b.ovs:3 Banner/Dir.ovs/ Banner/z.ovs:2 Banner/Sub/c.ovs:1 UI/Font.ovs:15 "},
        {L"UI/*", "Font.ovs:15 "},
        {L"Missing/*.ovs", ""},
        {L"Banner/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.listed) << c.pattern;
    EXPECT_EQ(List(nullptr), "");
}

TEST_F(FindFilesTest, AnEntryThatCannotBeOpenedIsSkipped) {
    // The listing goes on past it.
    EXPECT_EQ(List(L"Banner/*"),
              "a.ovs:40 a.ovs.bak:3 b.ovs:3 Dir.ovs/ notes.txt:5 Sub/ Upper.OVS:5 z.ovs:2 Sub/c.ovs:1 ");
    EXPECT_EQ(m_Device.Count(FTextDevice::FORMAT_WARNING, L"\"huge.ovs\" cannot be opened"), 1);
}

TEST_F(FindFilesTest, ListedNamesOpenFromThePatternsDirectory) {
    FTArray<FFileSystem::FindData> found = m_FileSystem.FindFiles(L"Banner/*.ovs");
    int files = 0;
    for (int i = 0; i < found.GetCount(); ++i) {
        // Directories such as Dir.ovs match the mask as well but have no size to look up.
        if (found[i].Flags != FFileSystem::FIND_FILE) continue;
        std::wstring path = L"Banner/" + std::wstring(static_cast<const wchar_t*>(found[i].Name));
        EXPECT_EQ(m_FileSystem.GetFileSize(path.c_str()), found[i].Size) << std::string(path.begin(), path.end());
        files++;
    }
    // The four are a.ovs, b.ovs, z.ovs and Sub/c.ovs. Without this count an empty listing would
    // pass, as the loop would check nothing.
    EXPECT_EQ(files, 4);
}

}  // namespace
