// A font stored as vector outlines with a kerning table. This platform never
// rasterises the outlines: its glyphs have no texture and no width, so text
// in it lays out to zero width and draws nothing, while kerning, the
// character map and the outline data work.
//
// Stored after the font's part (numbers in the archive's order): Flags,
// Reserved, ReservedFloats (3), Size again, KerningScale, Metrics (16),
// PageSize, glyph count G, pair count K; G glyphs, each Code, GlyphMetrics
// (2), OutlineFlags (4 bytes), PointCount, ContourCount (2 bytes each), the
// points (x, y: 4 bytes each), the tag bytes as one raw block, the contour
// ends (2 bytes each); K pairs, each Amount, Left, Right (2 bytes each).
// Reading checks every count against the bytes left, every contour end
// against the point count and that the pairs ascend strictly (look-ups halve);
// a failure fails the archive with one error naming the font and the field
// and leaves the font empty.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/ui/font.h"

class FFreetypeFont : public FFont {
    FDECLARE_CLASS(FFreetypeFont, FFont)

public:
    static constexpr int BUCKET_COUNT = 256;

    struct Glyph : FFont::Glyph {
        uint32_t Rendered;
        uint16_t ContourCount;
        uint16_t PointCount;
        int32_t* Points;     // PointCount pairs (x, y), owned
        uint8_t* Tags;       // PointCount bytes, owned
        uint16_t* Contours;  // ContourCount last-point indices, owned
        int32_t OutlineFlags;
        int32_t GlyphMetrics[2];
        int32_t Next;  // the next glyph of the same bucket, -1 at the end
    };

    struct KerningPair {
        uint16_t Left;
        uint16_t Right;
        int16_t Amount;  // 1/64 pixel
    };

    // Textures out of date, KerningScale 1, every bucket empty, PageSize 512.
    FFreetypeFont();
    // Frees the outlines and drops the textures.
    ~FFreetypeFont() override;

    // Loading first releases what the font held.
    void Serialize(FArchive& archive) override;

    // Amount / 64 x KerningScale, truncated toward zero; 0 without a pair.
    int GetKerning(unsigned int left, unsigned int right) override;
    // Drops the (empty) textures first when they are out of date; then the
    // glyph of that code loaded last, or null.
    FFont::Glyph* MapChar(unsigned int code) override;
    int GetGlyphCount() override { return Glyphs.GetCount(); }
    FFont::Glyph* GetGlyph(int index) override { return &Glyphs[index]; }
    // Marks the textures out of date.
    void SetSize(float size, int unused) override;
    int GetTextureCount() override { return Textures.GetCount(); }
    float GetTextLength(FText*) override { return 0.0f; }
    float GetTextHeight(FText*, float) override { return 0.0f; }

    // Clears every glyph's texture, releases the textures and takes a new
    // resource identifier.
    void DeleteTextures();

    uint32_t Flags;  // bit 0: the textures are out of date
    uint32_t Reserved;
    float ReservedFloats[3];
    float KerningScale;
    uint32_t Metrics[16];
    FTArray<KerningPair> KerningPairs;  // ascending by (Left, Right)
    FTArray<Glyph> Glyphs;
    int32_t Buckets[BUCKET_COUNT];  // head of each chain by the code's low byte
    int32_t PageSize;
    FTArray<FTexture*> Textures;  // counted

private:
    // Frees the outlines and empties the glyphs, pairs and buckets.
    void Empty();
    bool Load(FArchive& archive);
    void Store(FArchive& archive);
};
