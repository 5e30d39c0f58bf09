// Outline fonts: the stored form in both byte orders, the bucket chains,
// kerning by halving, the resource id taken when the textures are dropped,
// and the refusal of damaged records.
#include "engine/ui/freetypefont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "drawfixture.h"
#include "engine/ui/importfreetypefont.h"

namespace freetypefonttest {

// An outline font record: one glyph "A" of three points and one contour, two
// kerning pairs; glyphs and pairs as given when not empty.
struct OutlineSpec {
    std::vector<uint32_t> codes = {0x41};
    // The pairs have to ascend by left and then by right code, as these two do; the loader refuses
    // any other order.
    std::vector<std::array<int, 3>> pairs = {{-128, 0x41, 0x56}, {100, 0x56, 0x41}};  // amount, left, right
    uint16_t points = 3;
    uint16_t contours = 1;
    // The index of the contour's last point, so it must stay below points: 2 is the highest value
    // for three points.
    uint16_t contourEnd = 2;
    // The fraction is there to show that a glyph's Height takes the truncated size, 24.
    float size = 24.5f;
    float kerningScale = 1.0f;
};
// Writes the record field by field in the order in which Serialize reads it. The tests also patch
// it at fixed offsets, so a field added here moves those offsets.
Bytes OutlineBytes(const OutlineSpec& spec, bool little) {
    StreamBytes s(little);
    s.Object().F32(spec.size);
    s.U32(0x5).U32(0x77).Floats({1, 2, 3}).F32(spec.size).F32(spec.kerningScale);
    // Sixteen different values, so that one read from the wrong place is noticed: entry 15 is 45.
    for (uint32_t m = 0; m < 16; m++) s.U32(m * 3);
    s.I32(256).I32(static_cast<int32_t>(spec.codes.size())).I32(static_cast<int32_t>(spec.pairs.size()));
    for (uint32_t code : spec.codes) {
        s.U32(code).I32(-7).I32(9).I32(0x100);
        s.U16(spec.points).U16(spec.contours);
        // x and y alternate, and point 2 becomes 128 and -128, which the font holds at Points[4]
        // and Points[5].
        for (uint16_t p = 0; p < spec.points; p++) s.I32(64 * p).I32(-64 * p);
        for (uint16_t p = 0; p < spec.points; p++) s.Raw({static_cast<uint8_t>(1 + p)});
        for (uint16_t c = 0; c < spec.contours; c++) s.U16(spec.contourEnd);
    }
    for (const auto& pair : spec.pairs) {
        // A negative amount is written as its 16-bit pattern, -128 as 0xFF80, and comes back as
        // -128.
        s.U16(static_cast<uint16_t>(pair[0])).U16(static_cast<uint16_t>(pair[1])).U16(static_cast<uint16_t>(pair[2]));
    }
    return s.bytes;
}

// ReadFont runs a font through Serialize in the given byte order and returns null when the archive
// has failed. The font goes into m_Owned before loading, so a test can still reach a refused one
// through m_Owned.back().
class FreetypeFontTest : public DrawTest {
protected:
    FFreetypeFont* ReadFont(const Bytes& bytes, bool little, bool* failed = nullptr) {
        FFreetypeFont* font = Make<FFreetypeFont>("Outline");
        m_Owned.push_back(font);
        ByteArchive archive(little);
        archive.bytes = bytes;
        archive.OpenForLoading();
        font->Serialize(archive);
        if (failed) *failed = archive.IsFailed();
        return archive.IsFailed() ? nullptr : font;
    }
};

TEST_F(FreetypeFontTest, NewFontAndTheImporter) {
    FFreetypeFont* font = Make<FFreetypeFont>();
    EXPECT_FLOAT_EQ(font->Size, 32.0f);
    EXPECT_EQ(font->Flags, 1u);
    EXPECT_FLOAT_EQ(font->KerningScale, 1.0f);
    EXPECT_EQ(font->PageSize, 512);
    // -1 marks the end of a chain, so a bucket without glyphs starts with it.
    for (int32_t head : font->Buckets) EXPECT_EQ(head, -1);
    EXPECT_EQ(font->GetKerning(0x41, 0x56), 0);
    EXPECT_EQ(font->MapChar(0x41), nullptr);
    EXPECT_EQ(font->GetTextLength(nullptr), 0.0f);
    font->Release();

    FImportFreetypeFont* importer = Make<FImportFreetypeFont>();
    EXPECT_EQ(importer->GetImportClass(), FFreetypeFont::StaticGetClass());
    EXPECT_EQ(importer->GetExtensionCount(), 3u);
    const wchar_t* expected[] = {L"ttf", L"ttc", L"otf", L"ttf", L"ttf"};
    // Indices 3 and 7 lie past the three extensions and give the first one, "ttf", rather than
    // null.
    const unsigned int indices[] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(importer->GetExtension(indices[i]), expected[i]) << indices[i];
    EXPECT_EQ(importer->ImportObject(L"a.ttf", nullptr, FName("F"), FName::NONE, nullptr, nullptr), nullptr);
    importer->Release();
}

TEST_F(FreetypeFontTest, RoundTripsInBothByteOrders) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const Bytes bytes = OutlineBytes(OutlineSpec(), little);
        FFreetypeFont* font = ReadFont(bytes, little);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Flags, 5u);
        EXPECT_EQ(font->Reserved, 0x77u);
        EXPECT_FLOAT_EQ(font->Size, 24.5f);
        EXPECT_EQ(font->Metrics[15], 45u);
        ASSERT_EQ(font->GetGlyphCount(), 1);
        const FFreetypeFont::Glyph& a = font->Glyphs[0];
        EXPECT_EQ(a.Code, 0x41u);
        EXPECT_EQ(a.PointCount, 3);
        EXPECT_EQ(a.ContourCount, 1);
        EXPECT_EQ(a.Points[4], 128);
        EXPECT_EQ(a.Points[5], -128);
        EXPECT_EQ(a.Tags[2], 3);
        EXPECT_EQ(a.Contours[0], 2);
        EXPECT_EQ(a.OutlineFlags, 0x100);
        EXPECT_EQ(a.Height, 24u);  // the size truncated
        // Loading brings in the outline only. There is no image yet, so the width is 0 and no
        // texture is set.
        EXPECT_EQ(a.Width, 0u);
        EXPECT_EQ(a.Texture, nullptr);
        ASSERT_EQ(font->KerningPairs.GetCount(), 2);
        EXPECT_EQ(font->KerningPairs[0].Amount, -128);

        ByteArchive out(little);
        out.OpenForSaving();
        font->Serialize(out);
        // Comparing the saved bytes with the input also catches a field that is read but not
        // written back, or written in another place.
        EXPECT_EQ(out.bytes, bytes);
    }
}

TEST_F(FreetypeFontTest, BucketChainsFindTheLaterGlyph) {
    OutlineSpec spec;
    // 0x41 and 0x141 share bucket 0x41. A glyph is put at the head of its chain, so after loading
    // the chain runs 3, 1, 0 and then -1.
    spec.codes = {0x41, 0x141, 0x42, 0x41};
    FFreetypeFont* font = ReadFont(OutlineBytes(spec, false), false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Buckets[0x41], 3);
    EXPECT_EQ(font->Glyphs[3].Next, 1);
    EXPECT_EQ(font->Glyphs[1].Next, 0);
    EXPECT_EQ(font->Glyphs[0].Next, -1);
    // With 0x41 stored twice, the later glyph 3 hides glyph 0. 0x241 has no glyph and must not be
    // given one that merely shares a bucket, so the full code is compared.
    const struct {
        unsigned int code;
        int glyph;  // -1: none
    } cases[] = {{0x41, 3}, {0x141, 1}, {0x42, 2}, {0x241, -1}, {0x43, -1}};
    for (const auto& c : cases) {
        FFont::Glyph* found = font->MapChar(c.code);
        EXPECT_EQ(found, c.glyph < 0 ? nullptr : static_cast<FFont::Glyph*>(&font->Glyphs[c.glyph])) << c.code;
    }
}

TEST_F(FreetypeFontTest, KerningByHalvingTruncatedTowardZero) {
    OutlineSpec spec;
    // Sorted by left code first: (0x100, 0x1) is last although its right code is the smallest.
    spec.pairs = {{-128, 0x41, 0x56}, {100, 0x41, 0x57}, {-100, 0x56, 0x41}, {64, 0x100, 0x1}};
    FFreetypeFont* font = ReadFont(OutlineBytes(spec, false), false);
    ASSERT_NE(font, nullptr);
    // The amount is multiplied by the scale, divided by 64 and truncated: 100 / 64 = 1.56 gives 1,
    // -100 gives -1 and not -2, and 100 * 2 / 64 = 3.125 gives 3. A pair that is not listed gives
    // 0.
    const struct {
        unsigned int left, right;
        float scale;
        int expected;
    } cases[] = {
        {0x41, 0x56, 1, -2}, {0x41, 0x57, 1, 1},  {0x56, 0x41, 1, -1}, {0x100, 0x1, 1, 1},
        {0x41, 0x41, 1, 0},  {0x57, 0x41, 1, 0},  {0x41, 0x57, 2, 3},  {0x41, 0x56, 0.5f, -1},
        {0x41, 0x57, 1e30f, 0},  // beyond what an int holds
    };
    for (const auto& c : cases) {
        font->KerningScale = c.scale;
        EXPECT_EQ(font->GetKerning(c.left, c.right), c.expected) << c.left << " " << c.right << " x" << c.scale;
    }
}

TEST_F(FreetypeFontTest, DroppingTexturesTakesANewResourceIdOncePerSetSize) {
    FFreetypeFont* font = ReadFont(OutlineBytes(OutlineSpec(), false), false);
    ASSERT_NE(font, nullptr);
    font->Flags |= 1u;
    const uint64_t before = font->GetResID();
    // The lookup itself does the pending work: it clears bit 0 of Flags and takes a new resource
    // id. A second lookup finds the bit clear and keeps the id.
    font->MapChar(0x41);
    const uint64_t first = font->GetResID();
    EXPECT_NE(first, before);
    EXPECT_EQ(font->Flags & 1u, 0u);
    font->MapChar(0x41);
    EXPECT_EQ(font->GetResID(), first);
    // SetSize changes the size at once but leaves the id alone until the next lookup.
    font->SetSize(20.0f, 0);
    EXPECT_FLOAT_EQ(font->Size, 20.0f);
    EXPECT_EQ(font->GetResID(), first);
    // The font has no glyph 0x42, yet the id changes, so the textures are dropped whether or not
    // the code is found.
    font->MapChar(0x42);
    EXPECT_NE(font->GetResID(), first);
    EXPECT_EQ(font->GetPrevResID(), first);
    EXPECT_EQ(font->GetTextureCount(), 0);
}

TEST_F(FreetypeFontTest, DamagedRecordsAreRefusedAndLeaveTheFontEmpty) {
    struct Case {
        const char* what;
        OutlineSpec spec;
        const wchar_t* error;
    };
    std::vector<Case> cases;
    {
        Case c{"contour end at the point count", {}, L"contour end"};
        c.spec.contourEnd = 3;
        cases.push_back(c);
    }
    {
        Case c{"pairs not ascending", {}, L"not strictly ascending"};
        c.spec.pairs = {{1, 0x56, 0x41}, {2, 0x41, 0x56}};
        cases.push_back(c);
    }
    {
        Case c{"two equal pairs", {}, L"not strictly ascending"};
        c.spec.pairs = {{1, 0x41, 0x56}, {2, 0x41, 0x56}};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        bool failed = false;
        EXPECT_EQ(ReadFont(OutlineBytes(c.spec, false), false, &failed), nullptr) << c.what;
        FFreetypeFont* font = static_cast<FFreetypeFont*>(m_Owned.back());
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"Outline"), 1) << c.what;
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.error), 1) << c.what;
        // Two successive cases expect the same message exactly once, so the log has to be emptied
        // between them; this call does that.
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        // The glyph stands before the pairs in the record and has already been read when the pairs
        // are refused. The font must give it up again, along with its bucket entry.
        EXPECT_EQ(font->GetGlyphCount(), 0) << c.what;
        EXPECT_EQ(font->KerningPairs.GetCount(), 0) << c.what;
        EXPECT_EQ(font->Buckets[0x41], -1) << c.what;
        EXPECT_EQ(font->MapChar(0x41), nullptr) << c.what;
    }
    // Counts the stream cannot hold: glyphs, pairs, points.
    const Bytes valid = OutlineBytes(OutlineSpec(), false);
    // Object 8 + Size 4 + 2 words, 3 floats, size, scale (28) + 64 metrics + page size:
    // the glyph count at 108, the pair count at 112, the point count at 132.
    const struct {
        size_t offset;
        std::vector<uint8_t> value;
        const wchar_t* error;
    } counts[] = {
        {108, {0x7F, 0xFF, 0xFF, 0xFF}, L"glyphs of outline font Outline"},
        {108, {0xFF, 0xFF, 0xFF, 0xFF}, L"glyphs of outline font Outline"},
        {112, {0x00, 0x10, 0x00, 0x00}, L"kerning pairs of outline font Outline"},
        {132, {0xFF, 0xFF}, L"exceed the stream"},
    };
    for (const auto& c : counts) {
        Bytes bytes = valid;
        // Overwrites the bytes in place, so the record keeps its length and only the count is
        // wrong.
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.offset));
        EXPECT_EQ(ReadFont(bytes, false), nullptr) << c.offset;
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.error), 1) << c.offset;
        EXPECT_EQ(TakeErrors(), 1) << c.offset;
        EXPECT_EQ(static_cast<FFreetypeFont*>(m_Owned.back())->GetGlyphCount(), 0);
    }
}

}  // namespace freetypefonttest
