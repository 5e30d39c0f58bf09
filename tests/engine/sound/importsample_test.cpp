#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/sound/importsampleogg.h"
#include "engine/sound/importsamplewav.h"
#include "soundfixture.h"

namespace importsample_test {

using namespace soundfiles;
using ImportSampleTest = SoundTest;

Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return Chunk("fmt ", FmtBody(tag, channels, rate, bits));
}

Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes Join(std::vector<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ImportSampleTest, WavFilesGiveTheirSamplesInTheConsolesOrderWithAZeroTail) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t channels, bits, rate;
        Bytes data;  // the whole of Data
    } cases[] = {
        {"16-bit mono", Riff({Fmt(1, 1, 22050, 16), Chunk("data", {0x34, 0x12, 0xCD, 0xAB})}), 1, 16, 22050,
         Join({{0x12, 0x34, 0xAB, 0xCD}, Zeros(32)})},
        {"8-bit stereo", Riff({Fmt(1, 2, 8000, 8), Chunk("data", {0, 128, 255})}), 2, 8, 8000,
         Join({{0, 128, 255}, Zeros(31)})},
        {"odd chunks, LIST and fact with pads",
         Riff({Chunk("LIST", {1, 2, 3}), Fmt(1, 1, 32000, 16), Chunk("fact", {4, 0, 0}), Chunk("data", {1, 0}),
               Chunk("junk", {9})}),
         1, 16, 32000, Join({{0, 1}, Zeros(32)})},
        {"data before fmt is skipped", Riff({Chunk("data", {1, 0}), Fmt(1, 1, 32000, 16)}), 1, 16, 32000, {}},
        {"a second data chunk is skipped",
         Riff({Fmt(1, 1, 32000, 8), Chunk("data", {7}), Chunk("data", {8, 9})}), 1, 8, 32000,
         Join({{7}, Zeros(31)})},
        {"non-PCM gives an empty sample",
         Riff({Chunk("fmt ", Join({FmtBody(3, 1, 32000, 32), {0, 0, 0, 0}})), Chunk("data", Zeros(8))}), 0, 0, 0,
         {}},
        {"no fmt gives an empty sample", Riff({Chunk("LIST", {1, 2})}), 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDisc("s.wav", c.file);
        FSample* s = Import("s.wav");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Format, FSample::FORMAT_PCM);
        EXPECT_EQ(s->Channels, c.channels);
        EXPECT_EQ(s->BitsPerSample, c.bits);
        EXPECT_EQ(s->Frequency, c.rate);
        EXPECT_EQ(DataOf(s), c.data);
        EXPECT_EQ(s->PCMSize, s->DataSize);
        EXPECT_EQ(TakeErrors(), 0);
        s->Release();
    }
    // The Part's example: an even chunk of 22874 bytes gives 22906.
    WriteDisc("click.wav", Riff({Fmt(1, 1, 22050, 16), Chunk("data", Zeros(22874))}));
    FSample* click = Import("click.wav");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->DataSize, 22906u);
    click->Release();
}

TEST_F(ImportSampleTest, DamagedWavFilesAreRefusedWithOneLineAndNothingMade) {
    Bytes good = Riff({Fmt(1, 1, 22050, 16), Chunk("data", {1, 0, 2, 0})});
    Bytes truncated(good.begin(), good.end() - 3);
    // The data chunk's size (bytes 40..43) claims 2 GiB.
    Bytes bigData = good;
    bigData[40] = 0xF0;
    bigData[41] = 0xFF;
    bigData[42] = 0xFF;
    bigData[43] = 0x7F;
    Bytes rifx = good;
    rifx[3] = 'X';
    Bytes fmtBody = FmtBody(1, 1, 22050, 16);
    Bytes shortFmt = Riff({Chunk("fmt ", Bytes(fmtBody.begin(), fmtBody.begin() + 14))});
    Bytes shortExtension = Riff({Chunk("fmt ", FmtBody(3, 1, 22050, 32))});
    const std::pair<const char*, Bytes> cases[] = {
        {"24 bits", Riff({Fmt(1, 1, 22050, 24), Chunk("data", Zeros(6))})},
        {"4 bits", Riff({Fmt(1, 1, 22050, 4), Chunk("data", Zeros(6))})},
        {"three channels", Riff({Fmt(1, 3, 22050, 16), Chunk("data", Zeros(6))})},
        {"rate 0", Riff({Fmt(1, 1, 0, 16), Chunk("data", Zeros(2))})},
        {"rate above 192000", Riff({Fmt(1, 1, 200000, 16), Chunk("data", Zeros(2))})},
        {"truncated data", truncated},
        {"data larger than the file", bigData},
        {"not RIFF", rifx},
        {"fmt under 16 bytes", shortFmt},
        {"non-PCM fmt under 20 bytes", shortExtension},
        {"a header only", {'R', 'I', 'F', 'F'}},
    };
    FSample* existing = Make<FSample>("Kept");
    const uint8_t kept[] = {5, 6};
    ASSERT_TRUE(existing->Init(FSample::FORMAT_PCM, 1, 8, 8000, 2, 2, kept));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        WriteDisc("bad.wav", c.second);
        int live = LiveObjects();
        EXPECT_EQ(Import("bad.wav"), nullptr);
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"bad.wav"), 1);
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(LiveObjects(), live);
        EXPECT_EQ(Import("bad.wav", existing), nullptr);
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(DataOf(existing), Bytes(kept, kept + 2));
        EXPECT_EQ(existing->Frequency, 8000u);
    }
    int live = LiveObjects();
    EXPECT_EQ(Import("missing.wav"), nullptr);
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(LiveObjects(), live);
    existing->Release();
}

TEST_F(ImportSampleTest, ExistingSampleIsFilledAndAnotherClassGivesANewSample) {
    WriteDisc("s.wav", Wav16(1, 22050, {100}));
    FImportSampleWAV* importer = Make<FImportSampleWAV>();
    EXPECT_EQ(importer->GetImportClass(), FSample::StaticGetClass());
    EXPECT_STREQ(importer->GetExtension(3), L"wav");
    EXPECT_EQ(importer->GetExtensionCount(), 1u);
    FSample* existing = Make<FSample>("Existing");
    EXPECT_EQ(importer->ImportObject(L"game:s.wav", nullptr, FName("X"), FName::NONE, existing, nullptr), existing);
    EXPECT_EQ(existing->Frequency, 22050u);
    FBlob* blob = Make<FBlob>("Blob");
    FObject* made = importer->ImportObject(L"game:s.wav", nullptr, FName("New"), FName::NONE, blob, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, blob);
    EXPECT_TRUE(made->IsKindOf(FSample::StaticGetClass()));
    EXPECT_EQ(made->GetName(), FName("New"));
    made->Release();
    blob->Release();
    existing->Release();
    importer->Release();
}

TEST_F(ImportSampleTest, OggFileIsKeptWholeWithItsDecodedLength) {
    const long frames = 10000;
    Bytes ogg = Ogg(2, 44100, frames);
    WriteDisc("music.ogg", ogg);
    FSample* s = Import("music.ogg");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Format, FSample::FORMAT_OGG);
    EXPECT_EQ(s->Channels, 2u);
    EXPECT_EQ(s->Frequency, 44100u);
    EXPECT_EQ(s->BitsPerSample, 16u);
    EXPECT_EQ(DataOf(s), ogg);
    EXPECT_EQ(s->PCMSize, uint32_t(frames * 4));
    s->Release();

    // Not a Vorbis stream: refused, a given sample kept.
    WriteDisc("noise.ogg", Bytes(500, 0x4F));
    FSample* existing = Make<FSample>("Kept");
    int live = LiveObjects();
    EXPECT_EQ(Import("noise.ogg"), nullptr);
    EXPECT_EQ(Import("noise.ogg", existing), nullptr);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"noise.ogg"), 2);
    EXPECT_EQ(LiveObjects(), live);
    EXPECT_EQ(existing->Format, FSample::FORMAT_UNKNOWN);
    Bytes cut(ogg.begin(), ogg.begin() + 40);
    WriteDisc("cut.ogg", cut);
    EXPECT_EQ(Import("cut.ogg"), nullptr);
    existing->Release();
}

}  // namespace importsample_test
