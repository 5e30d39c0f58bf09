/*
 * Keeps an outline font as data: glyph outlines found through hash chains by character code,
 * kerning pairs found by binary search, and the stream format of both. Serialize drives Load and
 * Store, which walk the same fields in the same order; Load refuses counts and orders that the
 * lookups could not work with. Bit 0 of Flags links SetSize to MapChar: a new size only marks the
 * textures stale, and the next lookup drops them. Buckets hold indices into Glyphs, so the two are
 * emptied together.
 */
#include "engine/ui/freetypefont.h"

#include <cmath>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/texture.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FFreetypeFont, FFont)

namespace freetypefont {

// The fewest bytes a glyph record and a kerning record take.
constexpr uint32_t kGlyphBytes = 4 + 2 * 4 + 4 + 2 + 2;
// Amount, left and right code, two bytes each. Like the glyph figure it must follow the fields
// Load reads, since CheckCount measures the stream's counts by it.
constexpr uint32_t kPairBytes = 6;

// Only marks the archive as failed, with the font and record named; the caller still has to return
// false itself.
void Refuse(FArchive& archive, const FFreetypeFont* font, const wchar_t* field, int32_t record) {
    wchar_t text[200];
    FtStrPrintFW(text, 200, L"FFreetypeFont %hs: %ls of glyph or pair %d", static_cast<const char*>(font->GetName()),
                 field, record);
    archive.Fail(text);
}

// Orders pairs by left code, then by right: 65 and 86 give 0x00410056. Both codes must fit 16 bits
// for a key to stand for one pair.
uint32_t Key(uint32_t left, uint32_t right) { return (left << 16) | right; }

}  // namespace freetypefont

// Flags starts with bit 0 set, so the first MapChar goes through DeleteTextures. The bucket heads
// start at -1 because 0 is a valid glyph index.
FFreetypeFont::FFreetypeFont()
    : Flags(1), Reserved(0), ReservedFloats{0.0f, 0.0f, 0.0f}, KerningScale(1.0f), Metrics{}, PageSize(512) {
    KerningPairs.SetGrow(8);
    Glyphs.SetGrow(8);
    Textures.SetGrow(8);
    for (int32_t& head : Buckets) head = -1;
}

FFreetypeFont::~FFreetypeFont() {
    Empty();
    DeleteTextures();
}

// Each glyph owns its three outline blocks, so they are freed before the records go. The textures
// stay; DeleteTextures handles those.
void FFreetypeFont::Empty() {
    for (int i = 0; i < Glyphs.GetCount(); i++) {
        FtFree(Glyphs[i].Points);
        FtFree(Glyphs[i].Tags);
        FtFree(Glyphs[i].Contours);
    }
    Glyphs.Empty(0);
    KerningPairs.Empty(0);
    for (int32_t& head : Buckets) head = -1;
}

// Glyphs only borrow their textures: the pointers are cleared before the release, so no glyph is
// left pointing at a released one. Clearing bit 0 keeps MapChar from repeating this at every
// lookup.
void FFreetypeFont::DeleteTextures() {
    for (int i = 0; i < Glyphs.GetCount(); i++) {
        Glyphs[i].Texture = nullptr;
        Glyphs[i].Rendered = 0;
    }
    for (int i = 0; i < Textures.GetCount(); i++) FtSafeRelease(Textures[i]);
    Textures.Empty(0);
    Flags &= ~1u;
    RenewResID();
}

void FFreetypeFont::SetSize(float size, int) {
    Size = size;
    Flags |= 1u;
}

// The search relies on the strictly ascending keys that Load enforces. Amounts count in 1/64 and
// truncate toward zero: -96 at scale 1 is -1.5 and gives -1. The negated comparison below also
// turns a NaN into 0. A pair not in the table gives 0.
int FFreetypeFont::GetKerning(unsigned int left, unsigned int right) {
    const uint32_t key = freetypefont::Key(left, right);
    int lo = 0, hi = KerningPairs.GetCount() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const KerningPair& pair = KerningPairs[mid];
        const uint32_t at = freetypefont::Key(pair.Left, pair.Right);
        if (at == key) {
            const float amount = static_cast<float>(pair.Amount) * (1.0f / 64.0f) * KerningScale;
            // A stored scale may be anything: only amounts an int holds convert.
            if (!(std::fabs(amount) < 2147483520.0f)) return 0;
            return static_cast<int>(amount);
        }
        if (at < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 0;
}

// The pointer returned points into Glyphs and holds only until the array is emptied or reloaded.
// Codes with the same low byte, such as 0x41 and 0x141, share a chain, hence the comparison of the
// full code.
FFont::Glyph* FFreetypeFont::MapChar(unsigned int code) {
    if (Flags & 1u) DeleteTextures();
    for (int32_t i = Buckets[code & 0xFF]; i >= 0; i = Glyphs[i].Next) {
        if (Glyphs[i].Code == code) return &Glyphs[i];
    }
    return nullptr;
}

void FFreetypeFont::Serialize(FArchive& archive) {
    FFont::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        Empty();
        // A load that fails midway leaves neither glyphs nor pairs, though header fields already
        // read keep their new values.
        if (!Load(archive)) Empty();
    } else if (archive.IsStoring()) {
        Store(archive);
    }
}

bool FFreetypeFont::Load(FArchive& archive) {
    using namespace freetypefont;
    archive >> Flags >> Reserved;
    for (float& f : ReservedFloats) archive >> f;
    archive >> Size >> KerningScale;
    for (uint32_t& m : Metrics) archive >> m;
    archive >> PageSize;
    int32_t glyphs = 0, pairs = 0;
    archive >> glyphs >> pairs;
    if (archive.IsFailed()) return false;
    wchar_t what[160];
    FtStrPrintFW(what, 160, L"glyphs of outline font %hs", static_cast<const char*>(GetName()));
    if (!archive.CheckCount(glyphs, kGlyphBytes, what, sizeof(Glyph))) return false;
    FtStrPrintFW(what, 160, L"kerning pairs of outline font %hs", static_cast<const char*>(GetName()));
    // The pairs follow the glyphs: together they must fit what is left.
    if (!archive.CheckCount(pairs, kPairBytes, what, sizeof(KerningPair))) return false;

    Glyphs.Empty(glyphs);
    // Zeroed records matter for failure: Empty may run after any glyph, and the outline pointers
    // not yet allocated must be null rather than garbage.
    Glyphs.AddZeroed(glyphs);
    for (int32_t i = 0; i < glyphs; i++) {
        Glyph& g = Glyphs[i];
        archive >> g.Code >> g.GlyphMetrics[0] >> g.GlyphMetrics[1] >> g.OutlineFlags;
        archive >> g.PointCount >> g.ContourCount;
        if (archive.IsFailed()) return false;
        const int64_t remaining = archive.GetRemaining();
        // Nine bytes a point (two 4-byte coordinates and a tag) and two a contour: 10 points and 2
        // contours need 94. Tested before allocating; a negative remainder skips the test.
        const int64_t needed = int64_t(g.PointCount) * 9 + int64_t(g.ContourCount) * 2;
        if (remaining >= 0 && needed > remaining) {
            Refuse(archive, this, L"the point and contour counts exceed the stream", i);
            return false;
        }
        if (g.PointCount) {
            g.Points = static_cast<int32_t*>(FtMalloc(8ul * g.PointCount, L"FFreetypeFont::Points", FMEM_HEAP_DEFAULT, 4));
            g.Tags = static_cast<uint8_t*>(FtMalloc(g.PointCount, L"FFreetypeFont::Tags", FMEM_HEAP_DEFAULT, 1));
            if (!g.Points || !g.Tags) {
                Refuse(archive, this, L"no memory for the outline", i);
                return false;
            }
            for (uint32_t p = 0; p < 2u * g.PointCount; p++) archive >> g.Points[p];
            if (archive.Read(g.Tags, g.PointCount) != g.PointCount) {
                archive.Fail(L"the stream ends inside the tags of an outline");
                return false;
            }
        }
        if (g.ContourCount) {
            g.Contours = static_cast<uint16_t*>(
                FtMalloc(2ul * g.ContourCount, L"FFreetypeFont::Contours", FMEM_HEAP_DEFAULT, 2));
            if (!g.Contours) {
                Refuse(archive, this, L"no memory for the outline", i);
                return false;
            }
            for (uint32_t c = 0; c < g.ContourCount; c++) archive >> g.Contours[c];
        }
        if (archive.IsFailed()) return false;
        // Each contour entry is an index into the points, so a glyph with contours but no points
        // is refused too.
        for (uint32_t c = 0; c < g.ContourCount; c++) {
            if (g.Contours[c] >= g.PointCount) {
                Refuse(archive, this, L"a contour end past the points", i);
                return false;
            }
        }
    }
    // The glyphs have consumed their part of the stream since the first check, so the count is
    // tested again before it sizes the array.
    if (!archive.CheckCount(pairs, kPairBytes, what, sizeof(KerningPair))) return false;
    KerningPairs.Empty(pairs);
    KerningPairs.AddZeroed(pairs);
    for (int32_t i = 0; i < pairs; i++) {
        KerningPair& pair = KerningPairs[i];
        archive >> pair.Amount >> pair.Left >> pair.Right;
        if (archive.IsFailed()) return false;
        // Equal keys are refused as well, so a pair has one amount at most.
        if (i > 0 && Key(pair.Left, pair.Right) <= Key(KerningPairs[i - 1].Left, KerningPairs[i - 1].Right)) {
            Refuse(archive, this, L"kerning keys not strictly ascending", i);
            return false;
        }
    }
    // Chains by the code's low byte: of two glyphs with one code the later
    // heads the chain and is found first.
    const uint32_t height = StaticToPixels(Size);
    // Next is not in the stream and is rebuilt here, from heads that Empty set to -1. If glyphs 3
    // and 7 share a bucket, 7 becomes the head, its Next is 3, and the Next of 3 is -1.
    for (int32_t i = 0; i < glyphs; i++) {
        Glyph& g = Glyphs[i];
        g.Next = Buckets[g.Code & 0xFF];
        Buckets[g.Code & 0xFF] = i;
        g.Height = height;
        g.Advance = 0;
        g.Offset = FVector2(0.0f, 0.0f);
    }
    return true;
}

// Must match Load field for field. Chain links, height, advance, offset and textures are left out,
// and the pairs go out in array order, which has to be ascending for Load to accept them.
void FFreetypeFont::Store(FArchive& archive) {
    archive << Flags << Reserved;
    for (float f : ReservedFloats) archive << f;
    archive << Size << KerningScale;
    for (uint32_t m : Metrics) archive << m;
    archive << PageSize;
    archive << static_cast<int32_t>(Glyphs.GetCount()) << static_cast<int32_t>(KerningPairs.GetCount());
    for (int i = 0; i < Glyphs.GetCount(); i++) {
        const Glyph& g = Glyphs[i];
        archive << g.Code << g.GlyphMetrics[0] << g.GlyphMetrics[1] << g.OutlineFlags;
        archive << g.PointCount << g.ContourCount;
        for (uint32_t p = 0; p < 2u * g.PointCount; p++) archive << g.Points[p];
        if (g.PointCount) archive.Write(g.Tags, g.PointCount);
        for (uint32_t c = 0; c < g.ContourCount; c++) archive << g.Contours[c];
    }
    for (int i = 0; i < KerningPairs.GetCount(); i++) {
        archive << KerningPairs[i].Amount << KerningPairs[i].Left << KerningPairs[i].Right;
    }
}
