/*
 * Tests the way of a log line from Log or Logf through the level filter to Serialize, and what the
 * concrete devices do with it there. A recording device shows the filter alone. The Wii device is
 * checked through captured report output: prefixes, length limit, the extra error stream and the
 * timed wait in Exit. The null device must stay silent at any level.
 */
#include "engine/system/textdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/core.h"
#include "engine/system/textdevicewii.h"
#include "engine/system/timerwii.h"
#include "support/fakeclock.h"
#include "support/reportcapture.h"

namespace {

// Records what reaches Serialize.
class RecordingDevice : public FTextDevice {
public:
    // Copies the text into a std::wstring, so the line can be checked after the caller's buffer is
    // gone.
    void Serialize(FORMAT level, const wchar_t* text) override { written.push_back({level, text}); }
    struct Line {
        FORMAT level;
        std::wstring text;
    };
    std::vector<Line> written;
};

TEST(FTextDevice, FiltersByThresholdAndNeverShowsLevel9) {
    RecordingDevice device;
    // A line passes when its level is not above the threshold. With 7, default lines (level 7) get
    // through and the first dev line is dropped.
    EXPECT_EQ(device.GetThreshold(), 7u);
    device.Log(FTextDevice::FORMAT_DEV, L"dev\n");
    device.Log(FTextDevice::FORMAT_DEFAULT, L"seven\n");
    device.Log(L"plain\n");
    device.Logf(FTextDevice::FORMAT_ERROR, L"%s %d\n", L"error", 2);
    // The highest threshold lets dev lines through but still not FORMAT_NEVER.
    device.SetThreshold(9);
    device.Log(FTextDevice::FORMAT_NEVER, L"never\n");
    device.Logf(FTextDevice::FORMAT_DEV, L"%s\n", L"dev now");
    // Log and Logf without a level use FORMAT_DEFAULT, which is 7, so a threshold of 6 hides them.
    device.SetThreshold(6);
    device.Log(L"hidden\n");
    device.Logf(L"hidden %d\n", 1);
    ASSERT_EQ(device.written.size(), 4u);
    EXPECT_EQ(device.written[0].text, L"seven\n");
    EXPECT_EQ(device.written[1].level, FTextDevice::FORMAT_DEFAULT);
    EXPECT_EQ(device.written[2].text, L"error 2\n");
    EXPECT_EQ(device.written[3].text, L"dev now\n");
}

TEST(FTextDeviceWii, WritesLevelPrefixes) {
    struct Case {
        FTextDevice::FORMAT level;
        const char* expected;
    } cases[] = {
        {FTextDevice::FORMAT_CRITICAL, "[Critical] x\n"}, {FTextDevice::FORMAT_ERROR, "[Error] x\n"},
        {FTextDevice::FORMAT_WARNING, "[Warning] x\n"},   {FTextDevice::FORMAT_PLAIN, "x\n"},
        {FTextDevice::FORMAT_INIT, "[Init] x\n"},         {FTextDevice::FORMAT_EXIT, "[Exit] x\n"},
        {FTextDevice::FORMAT_DEFAULT, "x\n"},             {FTextDevice::FORMAT_DEV, "[Dev] x\n"},
    };
    ReportCapture capture;
    FTextDeviceWii device;
    // The constructor itself writes this line, which is why other tests clear the capture after
    // creating the device.
    EXPECT_EQ(capture.Text(), "Can not set destination of OSReport.\n");
    // The default threshold of 7 would drop the dev row of the table.
    device.SetThreshold(8);
    for (const Case& c : cases) {
        capture.Clear();
        device.Log(c.level, L"x\n");
        EXPECT_EQ(capture.Text(), c.expected) << c.level;
    }
}

TEST(FTextDeviceWii, CutsLongTextsAt1023CharactersAndWritesPercentVerbatim) {
    ReportCapture capture;
    FTextDeviceWii device;
    capture.Clear();
    device.Log(std::wstring(2000, L'y').c_str());
    EXPECT_EQ(capture.Text(), std::string(1023, 'y'));
    capture.Clear();
    // The "%d" arrives as part of an argument and must come out unchanged; formatting the finished
    // line a second time would look for an argument that does not exist.
    device.Logf(FTextDevice::FORMAT_ERROR, L"%s", L"100%d done\n");
    EXPECT_EQ(capture.Text(), "[Error] 100%d done\n");
}

// The program's stderr gets the critical and error lines as well; the log
// itself still holds every line.
TEST(FTextDeviceWii, WritesCriticalAndErrorLinesToTheErrorStreamToo) {
    FILE* errors = tmpfile();
    ASSERT_NE(errors, nullptr);
    ReportCapture capture;
    FTextDeviceWii device;
    device.SetErrorStream(errors);
    capture.Clear();
    for (FTextDevice::FORMAT level : {FTextDevice::FORMAT_CRITICAL, FTextDevice::FORMAT_ERROR, FTextDevice::FORMAT_WARNING,
                                      FTextDevice::FORMAT_PLAIN, FTextDevice::FORMAT_INIT, FTextDevice::FORMAT_DEFAULT}) {
        device.Logf(level, L"line %d\n", int(level));
    }
    // Null ends the copying to the stream but not the log, as the next line shows. It also
    // detaches the device before the file is closed.
    device.SetErrorStream(nullptr);
    device.Log(FTextDevice::FORMAT_ERROR, L"log only\n");
    std::string written;
    // Switching from writing to reading on one FILE needs a repositioning call, and the check has
    // to start at the beginning anyway.
    rewind(errors);
    for (int c; (c = fgetc(errors)) != EOF;) written += static_cast<char>(c);
    fclose(errors);
    EXPECT_EQ(written, "[Critical] line 1\n[Error] line 2\n");
    EXPECT_EQ(capture.Text(), "[Critical] line 1\n[Error] line 2\n[Warning] line 3\nline 4\n[Init] line 5\nline 7\n"
                              "[Error] log only\n");
}

TEST(FTextDeviceWii, ExitWaitsMoreThanItsWaitOnTheEngineTimer) {
    FakeClock clock(0, 250000);  // every reading moves a quarter second on
    // Started after the fake clock is in place, so the timer counts from the fake time.
    FtGetTimer()->Init();
    ReportCapture capture;
    FTextDeviceWii device;
    // The clock has been read before, so only the difference to this count belongs to Exit.
    int64_t reads = clock.Reads();
    device.Exit();
    // Ten seconds at 0.25 s per reading: more than 40 readings.
    EXPECT_GT(clock.Reads() - reads, 40);
    // Without a wait, a few readings are still allowed, but no looping.
    device.SetExitWait(0);
    reads = clock.Reads();
    device.Exit();
    EXPECT_LE(clock.Reads() - reads, 3);
}

TEST(FTextDeviceNull, AcceptsEverythingAndWritesNothing) {
    ReportCapture capture;
    FTextDeviceNull device;
    // The filter is opened as far as it goes, so the silence comes from the device and not from
    // the threshold.
    device.SetThreshold(9);
    device.Log(FTextDevice::FORMAT_CRITICAL, L"x\n");
    device.Logf(L"%s\n", L"y");
    device.Exit();
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace
