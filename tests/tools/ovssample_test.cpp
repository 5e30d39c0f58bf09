// Samples in storages: the manifest's "sample" statement imports through the
// engine's importer for the file's extension, and "list" describes them.
#include <gtest/gtest.h>

#include <string>

#include "ovstoolfixture.h"

namespace ovssample_test {

using ovstooltest::OvsToolTest;

// A mono 16-bit WAV file of the given little-endian sample bytes.
std::string Wav(uint32_t rate, const std::string& data) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

TEST_F(OvsToolTest, SampleStatementImportsWavFilesThatTheEngineReadsBack) {
    WriteFile("click.wav", Wav(22050, std::string("\x34\x12\xCD\xAB", 4)));
    ASSERT_EQ(Build("storage Sounds\nsample UIClickSample click.wav\nsample Hover click.wav\n"), 0)
        << std::string(Errors().begin(), Errors().end());
    // The listing loads each object through the engine for its summary.
    int result = -1;
    std::string listing = List("out.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find("Hover"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 channels, 22050 Hz, 16 bits, PCM, 36 bytes of data, 36 of PCM"), std::string::npos)
        << listing;
    EXPECT_TRUE(Errors().empty()) << std::string(Errors().begin(), Errors().end());
    // A file the importers refuse fails the build and names the file.
    WriteFile("bad.wav", "RIFX");
    EXPECT_NE(Build("storage Refused\nsample Bad bad.wav\n", "bad.ovs"), 0);
    EXPECT_TRUE(Logged(L"bad.wav"));
}

}  // namespace ovssample_test
