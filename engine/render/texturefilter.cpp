/*
 * Converts an image from one pixel format to another and resizes it on the way. StaticConvert
 * drives the work: it copies raw bytes when format and size already agree, and otherwise decodes
 * the source into a packed intermediate image, resizes that if the sizes differ, and encodes it.
 * The decoders scale each channel to the destination format's range, so the encoders merely cap
 * and pack, and a decoder must be given the same destination format as the encoder after it.
 * Source and destination pixels are handled as big-endian bytes. Resizing uses weighted
 * contribution lists, one list per destination column and one per destination row.
 */
#include "engine/render/texturefilter.h"

#include <cmath>
#include <cstring>

#include "engine/graphics/texture.h"
#include "engine/math/half.h"
#include "engine/math/mathfn.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {

typedef FTextureFilter::Pixel Pixel;
typedef FTextureFilter::Contrib Contrib;
typedef FTextureFilter::ContribList ContribList;

const wchar_t kTagPixels[] = L"FTextureFilter::StaticConvert: pPixels";
const wchar_t kTagDstPixels[] = L"FTextureFilter::Resize: pDstPixels";
const wchar_t kTagTemp[] = L"FTextureFilter::Resize: pTemp";
const wchar_t kTagContribY[] = L"FTextureFilter::Resize: pContribY";
const wchar_t kTagContribYList[] = L"FTextureFilter::Resize: pContribY[i].p";
const wchar_t kTagContribX[] = L"FTextureFilter::FilterCalcXContrib : pContribX->p";

// The range test relies on the DXT enumerators lying together between DXT1 and DXT5. It takes in
// DXT2 and DXT4 too, because StaticConvert uses it for a raw block copy, which needs no codec.
bool IsFilterDxt(uint32_t format) { return format >= FTexture::FORMAT_DXT1 && format <= FTexture::FORMAT_DXT5; }

// The DXT formats this codec reads and writes.
bool IsCodedDxtFormat(uint32_t format) {
    // DXT2 and DXT4 are left out on purpose here. DecodesEveryPixel and EncodesEveryPixel refuse
    // them as well, so StaticConvert does not send them on to the plain pixel routines.
    return format == FTexture::FORMAT_DXT1 || format == FTexture::FORMAT_DXT3 || format == FTexture::FORMAT_DXT5;
}

// Indexes the format table without a check of its own; the callers compare the format with
// FORMAT_COUNT first.
const float* FormatLevels(uint32_t format) { return g_rggrFormatInfo[format].ChannelLevels; }

// Whether decoding writes every pixel of the intermediate image.
bool DecodesEveryPixel(uint32_t format) {
    // This list must agree with the cases of DecompressRGBA and with IsCodedDxtFormat.
    // StaticConvert does not clear the intermediate image, so a format listed here without a
    // decoder would have unset memory encoded as pixels.
    switch (format) {
        case FTexture::FORMAT_A8:
        case FTexture::FORMAT_R5G6B5:
        case FTexture::FORMAT_A1R5G5B5:
        case FTexture::FORMAT_X1R5G5B5:
        case FTexture::FORMAT_A4R4G4B4:
        case FTexture::FORMAT_R8G8B8:
        case FTexture::FORMAT_A8R8G8B8:
        case FTexture::FORMAT_X8R8G8B8:
        case FTexture::FORMAT_A2R10G10B10:
        case FTexture::FORMAT_A16B16G16R16:
        case FTexture::FORMAT_L8:
        case FTexture::FORMAT_A8L8:
        case FTexture::FORMAT_A4L4:
        case FTexture::FORMAT_R5G5B5A3:
        case FTexture::FORMAT_DXT1:
        case FTexture::FORMAT_DXT3:
        case FTexture::FORMAT_DXT5: return true;
        default: return false;
    }
}

// An intermediate image on the first memory area. That heap is small, and its
// allocator stops the program when a block does not fit: a request larger
// than its largest free block is refused here instead.
Pixel* AllocFilterImage(uint64_t pixels, const wchar_t* tag) {
    // An empty image is refused, and the upper bound keeps the multiplication by the pixel size on
    // the next line within 64 bits.
    if (pixels == 0 || pixels > (uint64_t(1) << 40)) return nullptr;
    uint64_t bytes = pixels * sizeof(Pixel);
    if (!FtMemCanAllocate(bytes, FMEM_HEAP_MEM1)) return nullptr;
    return static_cast<Pixel*>(FtMalloc(static_cast<unsigned long>(bytes), tag, FMEM_HEAP_MEM1, 1));
}

// A working buffer on the second memory area (contributions, one column),
// or null when that heap cannot give it.
void* AllocWorking(uint64_t bytes, const wchar_t* tag) {
    if (!FtMemCanAllocate(bytes, FMEM_HEAP_DEFAULT)) return nullptr;
    return FtMalloc(static_cast<unsigned long>(bytes), tag, FMEM_HEAP_DEFAULT, 1);
}

// A channel value truncated toward zero and kept within a byte.
inline uint8_t ChannelToByte(float value) {
    // Written as a negated comparison so that NaN also gives 0. Both range tests come before the
    // cast, since converting a float that does not fit an int is undefined. For example 254.9
    // gives 254, 300 gives 255 and -4 gives 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(value));
}

// Keeps a value inside a bit field narrower than a byte. Without the cap a 40 meant for five bits
// would spill into the neighbouring channel; here it becomes 31.
inline uint8_t MinChannel(uint8_t value, uint8_t max) { return value < max ? value : max; }

// Pixels of the in-memory layout, byte by byte (big-endian).
inline uint32_t ReadBE16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
// Reading single bytes needs no alignment and gives the same value on hosts of either byte order.
// The first byte is widened to unsigned before the shift by 24, which keeps it out of an int's
// sign bit.
inline uint32_t ReadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// Stores the low 16 bits of the value and drops whatever lies above them.
inline void WriteBE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void WriteBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// The bit pattern is taken with memcpy, which avoids reading a float through a pointer of another
// type, and is then stored high byte first like the integers.
inline void WriteBEFloat(uint8_t* p, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    WriteBE32(p, bits);
}
inline void WriteBEHalf(uint8_t* p, float value) {
    // The conversion routine works on arrays, so a single value is passed as an array of one.
    HALF half = 0;
    FtFloatToHalfArray(&half, &value, 1);
    WriteBE16(p, half);
}

// Calls decode(source pixel, intermediate pixel) for every pixel of the
// image, source pixels BYTES apart.
template <uint32_t BYTES, typename DECODE>
void DecodePixelRows(Pixel* image, const uint8_t* src, uint32_t width, uint32_t height, uint64_t pitch, DECODE decode) {
    // Source rows start pitch bytes apart while intermediate rows are packed at exactly width
    // pixels, so padding at the end of a source row is skipped. The 64-bit pitch and index keep
    // the row offsets from wrapping on large images.
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* p = src + y * pitch;
        Pixel* out = image + uint64_t(y) * width;
        for (uint32_t x = 0; x < width; x++, p += BYTES) decode(p, out[x]);
    }
}

// Calls encode(intermediate pixel, destination pixel) for every pixel,
// destination pixels BYTES apart.
template <uint32_t BYTES, typename ENCODE>
void EncodePixelRows(const Pixel* image, uint8_t* dst, uint32_t width, uint32_t height, uint64_t pitch, ENCODE encode) {
    // The mirror of DecodePixelRows: the packed image is read row by row, and bytes between the
    // last pixel of a destination row and its pitch are left untouched.
    for (uint32_t y = 0; y < height; y++) {
        uint8_t* p = dst + y * pitch;
        const Pixel* in = image + uint64_t(y) * width;
        for (uint32_t x = 0; x < width; x++, p += BYTES) encode(in[x], p);
    }
}

// The source pixels of one destination pixel along an axis. The weights are
// those of the filter stretched by the scale when shrinking; a source index
// before the first pixel is reflected to -j, one past the last to
// 2 x size - 1 - j, and what still lies outside (small images under wide
// filters) is held at the nearest edge.
int CalcFilterContrib(ContribList* list, float scale, float support, int32_t srcSize, FTextureFilter::FILTERFUNC filter,
                      int32_t index, const wchar_t* tag) {
    // Set before anything can fail, so that a list whose allocation fails reads as empty with a
    // null pointer. On success the caller owns the array and frees it.
    list->Count = 0;
    list->p = nullptr;
    // The destination index mapped back to source coordinates. At half size (scale 0.5) index 3 is
    // centred on source pixel 6; at double size it is centred on 1.5.
    float center = static_cast<float>(index) / scale;
    float width = support;
    float fscale = 1.0f;
    // When shrinking, one destination pixel must gather several source pixels, so the filter is
    // widened and its weights are lowered by the same factor. The triangle filter at scale 0.5 has
    // width 2 and fscale 2: around centre 6 the pixels 4 to 8 weigh 0, 0.25, 0.5, 0.25 and 0,
    // which adds up to 1.
    if (scale < 1.0f) {
        width = support / scale;
        fscale = 1.0f / scale;
    }
    // An interval of length 2 x width holds at most this many whole numbers when both ends count:
    // width 2 gives 5, matching pixels 4 to 8. The loop below also stops at the capacity, so
    // rounding in left and right cannot write past the array.
    int32_t capacity = static_cast<int32_t>(std::floor(2.0f * width + 1.0f));
    if (capacity < 1) capacity = 1;
    list->p = static_cast<Contrib*>(AllocWorking(uint64_t(capacity) * sizeof(Contrib), tag));
    if (!list->p) return -1;
    int32_t left = static_cast<int32_t>(std::ceil(center - width));
    int32_t right = static_cast<int32_t>(std::floor(center + width));
    for (int32_t j = left; j <= right && list->Count < capacity; j++) {
        float weight = filter((center - static_cast<float>(j)) / fscale) / fscale;
        int32_t n = j;
        // With 8 source pixels, -2 is read from pixel 2, while 8 is read from pixel 7 and 9 from
        // pixel 6. The edge pixel is thus repeated at the far end but not at the near one. The
        // same pixel may appear in the list more than once, and its weights then simply add up.
        if (n < 0) {
            n = -n;
        } else if (n >= srcSize) {
            n = 2 * srcSize - 1 - n;
        }
        // Needed when one reflection is not enough. With a single source pixel, 2 reflects to -1
        // and -3 reflects to 3, and both end at pixel 0.
        if (n < 0) n = 0;
        if (n >= srcSize) n = srcSize - 1;
        list->p[list->Count].Pixel = n;
        list->p[list->Count].Weight = weight;
        list->Count++;
    }
    return 0;
}

// The weighted sum of a list of pixels, each channel truncated and clamped.
template <typename AT>
Pixel WeightedPixelSum(const ContribList& list, AT at) {
    // The sums are kept in floats until the end, so partial results may go below 0 or above 255
    // with filters that have negative weights. The weights are used as they are and not divided by
    // their total. An empty list gives a pixel of zeros.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    for (int32_t i = 0; i < list.Count; i++) {
        const Pixel& p = at(list.p[i].Pixel);
        float w = list.p[i].Weight;
        r += p.r * w;
        g += p.g * w;
        b += p.b * w;
        a += p.a * w;
    }
    return Pixel{ChannelToByte(r), ChannelToByte(g), ChannelToByte(b), ChannelToByte(a)};
}

// RGB565 of a pixel, its low bits dropped.
inline uint32_t Quantize565(const Pixel& p) {
    // The three fields do not overlap, so adding them is the same as combining their bits. Red
    // 255, green 128 and blue 64 give 0xF800 + 0x0400 + 0x0008 = 0xFC08.
    return ((uint32_t(p.r) & 0xF8) << 8) + ((uint32_t(p.g) & 0xFC) << 3) + (uint32_t(p.b) >> 3);
}

// Writes a colour block's index field (pixel k in bits 2k and 2k+1) in the
// layout of the format, and reads it back.
void WriteColorIndices(uint8_t* block, uint32_t format, uint32_t field) {
    // In this DXT1 layout each row has one byte with its leftmost pixel in the top two bits, so
    // the four pairs of the field's byte are reversed. A row with indices 0, 1, 2, 3 is 0xE4 in
    // the field and 0x1B in the block.
    if (format == FTexture::FORMAT_DXT1) {
        for (int row = 0; row < 4; row++) {
            uint32_t bits = field >> (8 * row);
            block[4 + row] = static_cast<uint8_t>(((bits & 0x03) << 6) | ((bits & 0x0C) << 2) | ((bits & 0x30) >> 2) |
                                                  ((bits & 0xC0) >> 6));
        }
    } else {
        // The other formats keep the pairs in field order but store each half as a big-endian
        // word, so the byte of row 1 comes before that of row 0, and row 3 before row 2.
        WriteBE16(block + 4, field & 0xFFFF);
        WriteBE16(block + 6, field >> 16);
    }
}

uint32_t ReadColorIndices(const uint8_t* block, uint32_t format) {
    // Reversing the four pairs twice restores them, so the same masks and shifts as in
    // WriteColorIndices undo the DXT1 order. The two functions must change together.
    if (format == FTexture::FORMAT_DXT1) {
        uint32_t field = 0;
        for (int row = 0; row < 4; row++) {
            uint32_t b = block[4 + row];
            uint32_t bits = ((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) | ((b & 0xC0) >> 6);
            field |= bits << (8 * row);
        }
        return field;
    }
    return ReadBE16(block + 4) | (ReadBE16(block + 6) << 16);
}

// The four colours of a colour block: the two endpoints without bit
// replication, then two thirds of the way (colour0 > colour1) or the middle
// and transparent: (0, 0, 0, 0) in a DXT1 block, as DXT1 files mean it,
// (0, 255, 255, 0) in the colour block of the other formats.
void BlockColorPalette(const uint8_t* block, uint32_t format, Pixel* e) {
    // The endpoints are compared further down as packed 16-bit numbers, not as colours, so their
    // order in the block chooses the palette. Each field is shifted to the top of its byte with
    // low bits zero: 0xFFFF becomes 248, 252, 248.
    uint32_t c0 = ReadBE16(block), c1 = ReadBE16(block + 2);
    e[0] = Pixel{static_cast<uint8_t>((c0 >> 8) & 0xF8), static_cast<uint8_t>((c0 >> 3) & 0xFC),
                 static_cast<uint8_t>((c0 << 3) & 0xF8), 255};
    e[1] = Pixel{static_cast<uint8_t>((c1 >> 8) & 0xF8), static_cast<uint8_t>((c1 >> 3) & 0xFC),
                 static_cast<uint8_t>((c1 << 3) & 0xF8), 255};
    // Equal endpoints fall to the other branch. The thirds are divided as integers and truncated:
    // between 248 and 0 they are 165 and 82.
    if (c0 > c1) {
        e[2] = Pixel{static_cast<uint8_t>((2 * e[0].r + e[1].r) / 3), static_cast<uint8_t>((2 * e[0].g + e[1].g) / 3),
                     static_cast<uint8_t>((2 * e[0].b + e[1].b) / 3), 255};
        e[3] = Pixel{static_cast<uint8_t>((e[0].r + 2 * e[1].r) / 3), static_cast<uint8_t>((e[0].g + 2 * e[1].g) / 3),
                     static_cast<uint8_t>((e[0].b + 2 * e[1].b) / 3), 255};
    } else {
        e[2] = Pixel{static_cast<uint8_t>((e[0].r + e[1].r) / 2), static_cast<uint8_t>((e[0].g + e[1].g) / 2),
                     static_cast<uint8_t>((e[0].b + e[1].b) / 2), 255};
        // The alpha of this entry counts in DXT1 only; for the other formats DecompressDXT
        // replaces the alpha of each pixel with the one from the alpha half of the block.
        e[3] = format == FTexture::FORMAT_DXT1 ? Pixel{0, 0, 0, 0} : Pixel{0, 255, 255, 0};
    }
}

// The first pair (i, j), i < j, in pixel order at the greatest squared
// RGB distance: a later pair replaces the current one only when strictly
// farther. A pixel whose distance to the block's channel extremes cannot
// beat the best pair so far has no farther partner, and its pairs are not
// measured; the result is the same as measuring all 120.
void FarthestPair(const Pixel* pixels, int& first, int& second) {
    // The channels are widened to int, and their extremes are gathered in the same pass for the
    // bound that reach computes.
    int r[16], g[16], b[16];
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int k = 0; k < 16; k++) {
        r[k] = pixels[k].r;
        g[k] = pixels[k].g;
        b[k] = pixels[k].b;
        lo[0] = r[k] < lo[0] ? r[k] : lo[0];
        hi[0] = r[k] > hi[0] ? r[k] : hi[0];
        lo[1] = g[k] < lo[1] ? g[k] : lo[1];
        hi[1] = g[k] > hi[1] ? g[k] : hi[1];
        lo[2] = b[k] < lo[2] ? b[k] : lo[2];
        hi[2] = b[k] > hi[2] ? b[k] : hi[2];
    }
    // The squared distance from a value to the farther of its channel's two extremes. With red
    // running from 10 to 200, a red of 150 reaches 140, squared 19600. Added over the channels, it
    // is an upper bound on the pixel's squared distance to any pixel of the block.
    auto reach = [&lo, &hi](int v, int c) {
        int d = v - lo[c] > hi[c] - v ? v - lo[c] : hi[c] - v;
        return d * d;
    };
    // Starting below zero lets the pair (0, 1) be taken even at distance 0, so a block of one
    // colour gives pixels 0 and 1.
    int best = -1;
    first = 0;
    second = 1;
    for (int i = 0; i < 15; i++) {
        // A bound equal to the best is skipped too, because a tie would not replace the pair
        // already found.
        if (reach(r[i], 0) + reach(g[i], 1) + reach(b[i], 2) <= best) continue;
        for (int j = i + 1; j < 16; j++) {
            int dr = r[i] - r[j], dg = g[i] - g[j], db = b[i] - b[j];
            int d = dr * dr + dg * dg + db * db;
            bool farther = d > best;
            best = farther ? d : best;
            first = farther ? i : first;
            second = farther ? j : second;
        }
    }
}

// A filter with the distance from its centre, in source pixels before any stretching, beyond which
// it is not sampled. A null function selects nearest-pixel sampling in Resize.
struct FilterChoice {
    FTextureFilter::FILTERFUNC Function;
    float Support;
};

// Each support must reach as far as its function is non-zero, or the tails would be cut off and
// the weights would add up to less. Values without a case of their own get the triangle filter.
FilterChoice ChooseFilter(uint32_t filter) {
    switch (filter) {
        case FTextureFilter::FILTER_POINT: return {nullptr, 0.0f};
        case FTextureFilter::FILTER_BOX: return {FTextureFilter::BoxResizeFilter, 0.5f};
        case FTextureFilter::FILTER_BELL: return {FTextureFilter::BellResizeFilter, 1.5f};
        case FTextureFilter::FILTER_BSPLINE: return {FTextureFilter::BSplineResizeFilter, 2.0f};
        case FTextureFilter::FILTER_LANCZOS3: return {FTextureFilter::Lanczos3ResizeFilter, 3.0f};
        case FTextureFilter::FILTER_MITCHELL: return {FTextureFilter::MitchellResizeFilter, 2.0f};
        default: return {FTextureFilter::TriangleResizeFilter, 1.0f};
    }
}

// Whether the encoders write every pixel of a destination format: not
// DXT2 and DXT4, nor the depth formats and the unknown ones.
bool EncodesEveryPixel(uint32_t format) {
    // This list names exclusions, whereas DecodesEveryPixel names the accepted formats. A format
    // newly added to the enumeration therefore counts as encodable here at once and needs a case
    // in CompressRGBA, which writes nothing for formats it does not know.
    switch (format) {
        case FTexture::FORMAT_UNKNOWN:
        case FTexture::FORMAT_DXT2:
        case FTexture::FORMAT_DXT4:
        case FTexture::FORMAT_D16:
        case FTexture::FORMAT_D24:
        case FTexture::FORMAT_D24S8:
        case FTexture::FORMAT_RESERVED29:
        case FTexture::FORMAT_RESERVED30: return false;
        default: return format < FTexture::FORMAT_COUNT;
    }
}

// A format's name for messages, or its number.
void FormatText(uint32_t format, wchar_t* out, unsigned long size) {
    // The size is a count of wide characters: StaticConvert passes 32 for arrays of 32. The name
    // is a narrow string, hence the conversion %hs inside a wide format.
    const char* name = FTexture::StaticGetFormatName(format);
    if (name) {
        FtStrPrintFW(out, size, L"%hs", name);
    } else {
        FtStrPrintFW(out, size, L"%u", format);
    }
}

}  // namespace

// A pitch of 0 means rows with no padding, and a destination width or height of 0 means that of
// the source. The destination is first written after all checks, decoding and resizing have
// succeeded, so a false return leaves it unchanged. The filter matters only when the sizes differ.
bool FTextureFilter::StaticConvert(void* dst, uint32_t dstPitch, uint32_t dstFormat, uint32_t dstWidth,
                                   uint32_t dstHeight, const void* src, uint32_t srcPitch, uint32_t srcFormat,
                                   uint32_t srcWidth, uint32_t srcHeight, uint32_t filter) {
    if (!dst || !src) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: no %s image to convert\n",
               dst ? L"source" : L"destination");
        return false;
    }
    // Must come before the pitch calculation and the decoders, which look up properties of the
    // format by its number.
    if (srcFormat >= FTexture::FORMAT_COUNT || dstFormat >= FTexture::FORMAT_COUNT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: format %u is not a pixel format\n",
               srcFormat >= FTexture::FORMAT_COUNT ? srcFormat : dstFormat);
        return false;
    }
    if (srcWidth == 0 || srcHeight == 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: a source of %u x %u pixels has no pixels\n", srcWidth,
               srcHeight);
        return false;
    }
    // Only the destination may leave its sizes out; a source without pixels has been refused just
    // above.
    if (dstWidth == 0) dstWidth = srcWidth;
    if (dstHeight == 0) dstHeight = srcHeight;
    // For DXT formats the pitch covers one row of blocks, not one row of pixels. It is widened to
    // 64 bits so that row offsets do not wrap.
    uint64_t srcRow = srcPitch ? srcPitch : FTexture::StaticGetPitch(srcFormat, srcWidth);
    uint64_t dstRow = dstPitch ? dstPitch : FTexture::StaticGetPitch(dstFormat, dstWidth);
    const uint8_t* source = static_cast<const uint8_t*>(src);
    uint8_t* destination = static_cast<uint8_t*>(dst);

    // No pixel is interpreted on this path, so it also serves formats the decoders do not read,
    // such as the floating-point and depth formats.
    if (srcFormat == dstFormat && srcWidth == dstWidth && srcHeight == dstHeight) {
        if (srcRow == dstRow) {
            FtMemCopy(destination, source,
                      static_cast<unsigned long>(FTexture::StaticGetSize(srcFormat, srcWidth, srcHeight)));
        } else {
            // A DXT row is a row of 4x4 blocks.
            uint32_t rows = IsFilterDxt(dstFormat) ? (dstHeight + 3) / 4 : dstHeight;
            // The copy takes the bytes that hold pixels and leaves the padding of the destination
            // rows alone.
            uint64_t bytes = FTexture::StaticGetPitch(srcFormat, srcWidth);
            // For a DXT image of height 10 this runs (10 + 3) / 4 = 3 times, the last block row
            // being partly outside the image.
            for (uint32_t row = 0; row < rows; row++) {
                FtMemCopy(destination + row * dstRow, source + row * srcRow, static_cast<unsigned long>(bytes));
            }
        }
        return true;
    }

    // The decoders and encoders leave some formats' pixels as they are: such
    // a conversion would write nothing (or zeros) and is refused.
    if (!DecodesEveryPixel(srcFormat) || !EncodesEveryPixel(dstFormat)) {
        wchar_t from[32], to[32];
        FormatText(srcFormat, from, 32);
        FormatText(dstFormat, to, 32);
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: pixels in format %s cannot be converted to format %s\n",
               from, to);
        return false;
    }

    // Multiplied in 64 bits; two sides of 65536 would give 0 in 32 bits.
    uint64_t count = uint64_t(srcWidth) * srcHeight;
    // From here on this function owns the image, and each way out has to free it.
    Pixel* pixels = AllocFilterImage(count, kTagPixels);
    if (!pixels) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: no memory for an image of %u x %u pixels\n", srcWidth,
               srcHeight);
        return false;
    }
    // The destination format is passed along because the decoder already scales to its channel
    // ranges. A resize in between works on values in that range.
    bool decoded =
        IsCodedDxtFormat(srcFormat)
            ? DecompressDXT(pixels, source, srcWidth, srcHeight, static_cast<uint32_t>(srcRow), srcFormat, dstFormat)
            : DecompressRGBA(pixels, source, srcWidth, srcHeight, static_cast<uint32_t>(srcRow), srcFormat, dstFormat);
    if (!decoded) {
        FtFree(pixels);
        return false;
    }
    if (srcWidth != dstWidth || srcHeight != dstHeight) {
        FilterChoice choice = ChooseFilter(filter);
        Pixel* resized = Resize(pixels, srcWidth, srcHeight, dstWidth, dstHeight, choice.Function, choice.Support);
        // Released before the result is tested, so the failure path has nothing left to free.
        // Until this point both images occupy the first memory area together, so a resize needs
        // room for the two at once.
        FtFree(pixels);
        if (!resized) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FTextureFilter: no memory to resize %u x %u pixels to %u x %u\n",
                   srcWidth, srcHeight, dstWidth, dstHeight);
            return false;
        }
        // The resized image takes the place of the decoded one, so the encoding and the single
        // free at the end serve both cases.
        pixels = resized;
    }
    if (IsCodedDxtFormat(dstFormat)) {
        CompressDXT(pixels, destination, dstWidth, dstHeight, static_cast<uint32_t>(dstRow), dstFormat);
    } else {
        CompressRGBA(pixels, destination, dstWidth, dstHeight, static_cast<uint32_t>(dstRow), dstFormat);
    }
    FtFree(pixels);
    return true;
}

// Expects an image with room for width x height pixels. Formats without a case return true with
// the image untouched, so a caller must check with DecodesEveryPixel first, as StaticConvert does.
bool FTextureFilter::DecompressRGBA(Pixel* image, const uint8_t* src, uint32_t width, uint32_t height,
                                    uint32_t srcPitch, uint32_t srcFormat, uint32_t dstFormat) {
    if (!image || !src || srcFormat >= FTexture::FORMAT_COUNT || dstFormat >= FTexture::FORMAT_COUNT) return false;
    const float* from = FormatLevels(srcFormat);
    const float* to = FormatLevels(dstFormat);
    // Destination over source levels per channel, and for luminance sources
    // each destination channel over the luminance levels.
    float f[4], l[3];
    // A channel the source lacks has no levels; its factor becomes 0 instead of a division by
    // zero. A channel with 0 levels in the destination also gets factor 0, so it decodes to 0.
    for (int c = 0; c < 4; c++) f[c] = from[c] > 0.0f ? to[c] / from[c] : 0.0f;
    // For luminance sources the first entry of the level table is taken as the luminance range.
    // Three factors are needed because a destination such as R5G6B5 gives green a wider field than
    // red and blue.
    for (int c = 0; c < 3; c++) l[c] = from[0] > 0.0f ? to[c] / from[0] : 0.0f;
    switch (srcFormat) {
        // The one value goes to all four channels, scaled by the alpha factor alone.
        case FTexture::FORMAT_A8:
            DecodePixelRows<1>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint8_t a = ChannelToByte(p[0] * f[3]);
                o = Pixel{a, a, a, a};
            });
            break;
        // The value has 16 bits, so the topmost field needs no mask after its shift; the same
        // holds for the top fields of the other 16-bit formats.
        case FTexture::FORMAT_R5G6B5:
            DecodePixelRows<2>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = ReadBE16(p);
                o = Pixel{ChannelToByte((v >> 11) * f[0]), ChannelToByte(((v >> 5) & 63) * f[1]),
                          ChannelToByte((v & 31) * f[2]), 0};
            });
            break;
        case FTexture::FORMAT_A1R5G5B5:
        case FTexture::FORMAT_X1R5G5B5:
            DecodePixelRows<2>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = ReadBE16(p);
                o = Pixel{ChannelToByte(((v >> 10) & 31) * f[0]), ChannelToByte(((v >> 5) & 31) * f[1]),
                          ChannelToByte((v & 31) * f[2]), ChannelToByte((v >> 15) * f[3])};
            });
            break;
        case FTexture::FORMAT_A4R4G4B4:
            DecodePixelRows<2>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = ReadBE16(p);
                o = Pixel{ChannelToByte(((v >> 8) & 15) * f[0]), ChannelToByte(((v >> 4) & 15) * f[1]),
                          ChannelToByte((v & 15) * f[2]), ChannelToByte((v >> 12) * f[3])};
            });
            break;
        // The alpha of 255 is a constant that is not scaled. Encoders with a narrower alpha field
        // cap it to their maximum, so A4R4G4B4 receives 15.
        case FTexture::FORMAT_R8G8B8:
            DecodePixelRows<3>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(p[0] * f[0]), ChannelToByte(p[1] * f[1]), ChannelToByte(p[2] * f[2]), 255};
            });
            break;
        case FTexture::FORMAT_A8R8G8B8:
            DecodePixelRows<4>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(p[1] * f[0]), ChannelToByte(p[2] * f[1]), ChannelToByte(p[3] * f[2]),
                          ChannelToByte(p[0] * f[3])};
            });
            break;
        case FTexture::FORMAT_X8R8G8B8:
            DecodePixelRows<4>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(p[1] * f[0]), ChannelToByte(p[2] * f[1]), ChannelToByte(p[3] * f[2]), 255};
            });
            break;
        case FTexture::FORMAT_A2R10G10B10:
            DecodePixelRows<4>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = ReadBE32(p);
                o = Pixel{ChannelToByte(((v >> 20) & 1023) * f[0]), ChannelToByte(((v >> 10) & 1023) * f[1]),
                          ChannelToByte((v & 1023) * f[2]), ChannelToByte((v >> 30) * f[3])};
            });
            break;
        // The intermediate image holds one byte per channel, so the 16-bit values lose their finer
        // steps here, and a scaled value above 255 is held at 255.
        case FTexture::FORMAT_A16B16G16R16:
            // Four 16-bit values: A, R, G, B.
            DecodePixelRows<8>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(ReadBE16(p + 2) * f[0]), ChannelToByte(ReadBE16(p + 4) * f[1]),
                          ChannelToByte(ReadBE16(p + 6) * f[2]), ChannelToByte(ReadBE16(p) * f[3])};
            });
            break;
        case FTexture::FORMAT_L8:
            DecodePixelRows<1>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(p[0] * l[0]), ChannelToByte(p[0] * l[1]), ChannelToByte(p[0] * l[2]), 255};
            });
            break;
        case FTexture::FORMAT_A8L8:
            DecodePixelRows<2>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                o = Pixel{ChannelToByte(p[1] * l[0]), ChannelToByte(p[1] * l[1]), ChannelToByte(p[1] * l[2]),
                          ChannelToByte(p[0] * f[3])};
            });
            break;
        // Both values share one byte, luminance in the low four bits and alpha in the high four,
        // and each gets its own factor.
        case FTexture::FORMAT_A4L4:
            DecodePixelRows<1>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = p[0] & 15;
                o = Pixel{ChannelToByte(v * l[0]), ChannelToByte(v * l[1]), ChannelToByte(v * l[2]),
                          ChannelToByte((p[0] >> 4) * f[3])};
            });
            break;
        case FTexture::FORMAT_R5G5B5A3:
            DecodePixelRows<2>(image, src, width, height, srcPitch, [&](const uint8_t* p, Pixel& o) {
                uint32_t v = ReadBE16(p);
                // The top bit decides the layout of each pixel separately, so the table's
                // per-format factors cannot be used and the divisors stand here. For a destination
                // of 256 levels a five-bit 31 gives 31 x 8 = 248, while a four-bit 15 gives 15 x
                // 16 = 240.
                if (v & 0x8000) {
                    // Opaque: five bits a colour channel, the alpha written as it stands.
                    o = Pixel{ChannelToByte(((v >> 10) & 31) * (to[0] / 32.0f)),
                              ChannelToByte(((v >> 5) & 31) * (to[1] / 32.0f)),
                              ChannelToByte((v & 31) * (to[2] / 32.0f)), 7};
                } else {
                    o = Pixel{ChannelToByte(((v >> 8) & 15) * (to[0] / 16.0f)),
                              ChannelToByte(((v >> 4) & 15) * (to[1] / 16.0f)),
                              ChannelToByte((v & 15) * (to[2] / 16.0f)),
                              ChannelToByte(((v >> 12) & 7) * (to[3] / 8.0f))};
                }
            });
            break;
        default:
            // Unknown, DXT2 and DXT4, the floating-point and depth formats
            // leave their pixels as they are.
            break;
    }
    return true;
}

// Takes the channel values as already scaled to the destination's range by the decoder and only
// caps them to the field widths; pixels in another range would saturate rather than be converted.
// It also returns true for formats of which it writes nothing.
bool FTextureFilter::CompressRGBA(const Pixel* image, uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstPitch,
                                  uint32_t dstFormat) {
    if (!image || !dst || dstFormat >= FTexture::FORMAT_COUNT) return false;
    switch (dstFormat) {
        case FTexture::FORMAT_A8:
            EncodePixelRows<1>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) { p[0] = i.a; });
            break;
        // Red stands for the luminance, here and in the two formats below. Green and blue are not
        // read or averaged.
        case FTexture::FORMAT_L8:
            EncodePixelRows<1>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) { p[0] = i.r; });
            break;
        case FTexture::FORMAT_A8L8:
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                p[0] = i.a;
                p[1] = i.r;
            });
            break;
        case FTexture::FORMAT_A4L4:
            EncodePixelRows<1>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                p[0] = static_cast<uint8_t>((MinChannel(i.a, 15) << 4) | MinChannel(i.r, 15));
            });
            break;
        case FTexture::FORMAT_R5G6B5:
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE16(p, (uint32_t(MinChannel(i.r, 31)) << 11) | (uint32_t(MinChannel(i.g, 63)) << 5) |
                                 MinChannel(i.b, 31));
            });
            break;
        case FTexture::FORMAT_A1R5G5B5:
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE16(p, (uint32_t(MinChannel(i.a, 1)) << 15) | (uint32_t(MinChannel(i.r, 31)) << 10) |
                                 (uint32_t(MinChannel(i.g, 31)) << 5) | MinChannel(i.b, 31));
            });
            break;
        // The unused top bit is written as 1 whatever the pixel's alpha is.
        case FTexture::FORMAT_X1R5G5B5:
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE16(p, 0x8000u | (uint32_t(MinChannel(i.r, 31)) << 10) | (uint32_t(MinChannel(i.g, 31)) << 5) |
                                 MinChannel(i.b, 31));
            });
            break;
        case FTexture::FORMAT_A4R4G4B4:
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE16(p, (uint32_t(MinChannel(i.a, 15)) << 12) | (uint32_t(MinChannel(i.r, 15)) << 8) |
                                 (uint32_t(MinChannel(i.g, 15)) << 4) | MinChannel(i.b, 15));
            });
            break;
        case FTexture::FORMAT_R5G5B5A3:
            // Always the translucent form.
            EncodePixelRows<2>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                // Alpha capped at 7 reaches bit 14 at most, so the top bit stays clear and
                // DecompressRGBA reads the pixel back with four bits per colour. Alpha 7 with red
                // 15 alone gives 0x7F00.
                WriteBE16(p, (uint32_t(MinChannel(i.a, 7)) << 12) | (uint32_t(MinChannel(i.r, 15)) << 8) |
                                 (uint32_t(MinChannel(i.g, 15)) << 4) | MinChannel(i.b, 15));
            });
            break;
        case FTexture::FORMAT_R8G8B8:
            EncodePixelRows<3>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                p[0] = i.r;
                p[1] = i.g;
                p[2] = i.b;
            });
            break;
        case FTexture::FORMAT_A8R8G8B8:
        case FTexture::FORMAT_X8R8G8B8:
            // X8R8G8B8 packs the alpha too; readers take its top byte as 255.
            EncodePixelRows<4>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                p[0] = i.a;
                p[1] = i.r;
                p[2] = i.g;
                p[3] = i.b;
            });
            break;
        // A colour byte fits its ten-bit field without a cap; only the two-bit alpha needs one.
        case FTexture::FORMAT_A2R10G10B10:
            EncodePixelRows<4>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE32(p,
                          (uint32_t(MinChannel(i.a, 3)) << 30) | (uint32_t(i.r) << 20) | (uint32_t(i.g) << 10) | i.b);
            });
            break;
        case FTexture::FORMAT_A16B16G16R16:
            EncodePixelRows<8>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBE16(p, i.a);
                WriteBE16(p + 2, i.r);
                WriteBE16(p + 4, i.g);
                WriteBE16(p + 6, i.b);
            });
            break;
        case FTexture::FORMAT_R16F:
            EncodePixelRows<2>(image, dst, width, height, dstPitch,
                               [](const Pixel& i, uint8_t* p) { WriteBEHalf(p, i.r); });
            break;
        case FTexture::FORMAT_G16R16F:
            EncodePixelRows<4>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBEHalf(p, i.g);
                WriteBEHalf(p + 2, i.r);
            });
            break;
        // The half floats go alpha, blue, green, red, unlike the integer A16B16G16R16 above, which
        // goes alpha, red, green, blue.
        case FTexture::FORMAT_A16B16G16R16F:
            EncodePixelRows<8>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBEHalf(p, i.a);
                WriteBEHalf(p + 2, i.b);
                WriteBEHalf(p + 4, i.g);
                WriteBEHalf(p + 6, i.r);
            });
            break;
        case FTexture::FORMAT_R32F:
            EncodePixelRows<4>(image, dst, width, height, dstPitch,
                               [](const Pixel& i, uint8_t* p) { WriteBEFloat(p, i.r); });
            break;
        case FTexture::FORMAT_G32R32F:
            EncodePixelRows<8>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBEFloat(p, i.g);
                WriteBEFloat(p + 4, i.r);
            });
            break;
        // The same channel order as the half-float format, with four bytes to a channel.
        case FTexture::FORMAT_A32B32G32R32F:
            EncodePixelRows<16>(image, dst, width, height, dstPitch, [](const Pixel& i, uint8_t* p) {
                WriteBEFloat(p, i.a);
                WriteBEFloat(p + 4, i.b);
                WriteBEFloat(p + 8, i.g);
                WriteBEFloat(p + 12, i.r);
            });
            break;
        default:
            // Unknown, the DXT and depth formats: nothing is written.
            break;
    }
    return true;
}

// Returns a new image that the caller must free, or null when a size is out of range or memory
// runs out. The input is neither changed nor freed, and equal sizes give a copy rather than the
// input itself, so both can be freed in every case.
FTextureFilter::Pixel* FTextureFilter::Resize(const Pixel* image, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t dstWidth, uint32_t dstHeight, FILTERFUNC filter, float support) {
    // Sizes are passed on to the contribution code as signed 32-bit numbers, so larger sides are
    // refused here.
    const uint32_t kMaxSide = 0x7FFFFFFF;
    if (!image || !srcWidth || !srcHeight || !dstWidth || !dstHeight || srcWidth > kMaxSide || srcHeight > kMaxSide ||
        dstWidth > kMaxSide || dstHeight > kMaxSide) {
        return nullptr;
    }
    uint64_t count = uint64_t(dstWidth) * dstHeight;
    Pixel* dst = AllocFilterImage(count, kTagDstPixels);
    if (!dst) return nullptr;
    FtMemZero(dst, static_cast<unsigned long>(count * sizeof(Pixel)));
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        FtMemCopy(dst, image, static_cast<unsigned long>(count * sizeof(Pixel)));
        return dst;
    }
    // Takes the source pixel at the rounded-down proportional position: going from 4 to 8 pixels,
    // destination 5 reads 5 x 4 / 8 = 2. As x is below dstWidth, the result stays below srcWidth.
    // The products are formed in 64 bits.
    if (!filter) {
        for (uint32_t y = 0; y < dstHeight; y++) {
            const Pixel* row = image + (uint64_t(y) * srcHeight / dstHeight) * srcWidth;
            Pixel* out = dst + uint64_t(y) * dstWidth;
            for (uint32_t x = 0; x < dstWidth; x++) out[x] = row[uint64_t(x) * srcWidth / dstWidth];
        }
        return dst;
    }

    // Destination over source, so values below 1 mean shrinking. Each axis has its own scale, and
    // one may shrink while the other grows.
    float xscale = static_cast<float>(dstWidth) / static_cast<float>(srcWidth);
    float yscale = static_cast<float>(dstHeight) / static_cast<float>(srcHeight);
    // The vertical lists depend on the destination row alone, so they are built once and reused
    // for all columns.
    ContribList* contribY =
        static_cast<ContribList*>(AllocWorking(uint64_t(dstHeight) * sizeof(ContribList), kTagContribY));
    bool ok = contribY != nullptr;
    // If building the lists stops halfway, the entries not yet reached hold null pointers, and the
    // cleanup loop below can run over the whole array.
    if (ok) FtMemZero(contribY, static_cast<unsigned long>(dstHeight) * sizeof(ContribList));
    for (uint32_t i = 0; ok && i < dstHeight; i++) {
        ok = CalcFilterContrib(&contribY[i], yscale, support, static_cast<int32_t>(srcHeight), filter,
                               static_cast<int32_t>(i), kTagContribYList) == 0;
    }
    // One column of horizontally resampled pixels, source height long.
    Pixel* temp = ok ? static_cast<Pixel*>(AllocWorking(uint64_t(srcHeight) * sizeof(Pixel), kTagTemp)) : nullptr;
    ok = ok && temp;
    // Works one destination column at a time: the horizontal pass fills temp with one pixel per
    // source row, then the vertical pass resamples temp into the column. This needs storage for
    // one column instead of a whole second image. Values are truncated to bytes after each of the
    // two passes.
    for (uint32_t x = 0; ok && x < dstWidth; x++) {
        ContribList contribX;
        if (FilterCalcXContrib(&contribX, xscale, support, static_cast<int32_t>(srcWidth), filter,
                               static_cast<int32_t>(x)) < 0) {
            // A failed call leaves no array behind in contribX, so there is none to free before
            // leaving the loop.
            ok = false;
            break;
        }
        for (uint32_t k = 0; k < srcHeight; k++) {
            const Pixel* row = image + uint64_t(k) * srcWidth;
            temp[k] = WeightedPixelSum(contribX, [row](int32_t n) -> const Pixel& { return row[n]; });
        }
        // The list belongs to this column; the next turn of the loop allocates its own.
        FtFree(contribX.p);
        int32_t last = static_cast<int32_t>(srcHeight) - 1;
        for (uint32_t i = 0; i < dstHeight; i++) {
            // CalcFilterContrib has already brought the indices into the range of the source, so
            // the comparison with the last row is a second bound and does not change a value.
            dst[uint64_t(i) * dstWidth + x] = WeightedPixelSum(
                contribY[i], [temp, last](int32_t n) -> const Pixel& { return temp[n < last ? n : last]; });
        }
    }
    // Success and failure share this cleanup; just the result image is treated differently below.
    FtFree(temp);
    if (contribY) {
        for (uint32_t i = 0; i < dstHeight; i++) FtFree(contribY[i].p);
        FtFree(contribY);
    }
    if (!ok) {
        FtFree(dst);
        return nullptr;
    }
    return dst;
}

// Fills the list for one destination column; the caller frees its array. The negated test of the
// scale refuses NaN along with zero and negative values, since the scale is divided by. Returns 0
// on success and -1 otherwise.
int FTextureFilter::FilterCalcXContrib(ContribList* contrib, float scale, float support, int32_t srcSize,
                                       FILTERFUNC filter, int32_t index) {
    if (!contrib || !filter || srcSize <= 0 || !(scale > 0.0f)) return -1;
    return CalcFilterContrib(contrib, scale, support, srcSize, filter, index, kTagContribX);
}

// One end of the interval is open and the other closed, so a centre exactly between two pixels
// counts one of them. At centre 1.5 pixel 1 has t = 0.5 and weighs 1, and pixel 2 has t = -0.5 and
// weighs 0.
float FTextureFilter::BoxResizeFilter(float t) { return (t > -0.5f && t <= 0.5f) ? 1.0f : 0.0f; }

// Linear interpolation when enlarging: a centre a quarter of the way between two pixels weighs
// them 0.75 and 0.25.
float FTextureFilter::TriangleResizeFilter(float t) {
    t = FtFAbs(t);
    return t < 1.0f ? 1.0f - t : 0.0f;
}

// Two parabolas that meet at 0.5, where both give 0.5, and fall to 0 at 1.5.
float FTextureFilter::BellResizeFilter(float t) {
    t = FtFAbs(t);
    if (t < 0.5f) return 0.75f - t * t;
    if (t < 1.5f) {
        t -= 1.5f;
        return 0.5f * t * t;
    }
    return 0.0f;
}

// Two cubic pieces that meet at 1, where both give 1/6. At the centre the weight is 2/3, so a
// sample exactly on a pixel still takes 1/6 from each neighbour, and the result is smoothed even
// where no position changes.
float FTextureFilter::BSplineResizeFilter(float t) {
    t = FtFAbs(t);
    if (t < 1.0f) {
        float tt = t * t;
        return 0.5f * tt * t - tt + 2.0f / 3.0f;
    }
    if (t < 2.0f) {
        t = 2.0f - t;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

namespace {
// sin(pi x) / (pi x), with its limit 1 returned at 0, where the division would be 0 / 0.
float LanczosSinc(float x) {
    if (x == 0.0f) return 1.0f;
    x *= FT_PI;
    return FtSin(x) / x;
}
}  // namespace

// A sinc faded out by a wider sinc that reaches 0 at 3. It goes negative between 1 and 2, about
// -0.135 at 1.5, so sharp edges can overshoot and depend on the clamping in WeightedPixelSum.
float FTextureFilter::Lanczos3ResizeFilter(float t) {
    t = FtFAbs(t);
    return t < 3.0f ? LanczosSinc(t) * LanczosSinc(t / 3.0f) : 0.0f;
}

// Two cubic pieces that meet at 1, where both give 1/18. The centre weighs 8/9, which with the two
// neighbours adds up to 1. Between 1 and 2 the curve turns slightly negative, about -0.035 at 1.5.
float FTextureFilter::MitchellResizeFilter(float t) {
    t = FtFAbs(t);
    float tt = t * t;
    if (t < 1.0f) return (7.0f * tt * t - 12.0f * tt + 16.0f / 3.0f) / 6.0f;
    if (t < 2.0f) return (-7.0f / 3.0f * tt * t + 12.0f * tt - 20.0f * t + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

// The pitch is the distance between rows of blocks. Width and height need not be multiples of 4,
// and the image needs room only for width x height pixels.
bool FTextureFilter::DecompressDXT(Pixel* image, const uint8_t* src, uint32_t width, uint32_t height, uint32_t pitch,
                                   uint32_t srcFormat, uint32_t dstFormat) {
    if (!image || !src || !IsCodedDxtFormat(srcFormat) || dstFormat >= FTexture::FORMAT_COUNT) return false;
    // Each channel value scaled to the destination's range, by table.
    uint8_t scale[4][256];
    const float* to = FormatLevels(dstFormat);
    for (int c = 0; c < 4; c++) {
        // Decoded channels run over 256 levels, so a destination with 32 levels gets a factor of
        // 1/8, and 248 becomes 31.
        float factor = to[c] / 256.0f;
        for (int v = 0; v < 256; v++) scale[c][v] = ChannelToByte(static_cast<float>(v) * factor);
    }
    uint32_t blockBytes = srcFormat == FTexture::FORMAT_DXT1 ? 8 : 16;
    // The alphas of the DXT3 and DXT5 blocks (DXT1 takes its palette's).
    uint8_t alphas[16];
    memset(alphas, 255, sizeof alphas);
    // Rounded up, so a width of 10 takes 3 blocks, the last of which is partly used.
    uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksY; by++) {
        const uint8_t* block = src + uint64_t(by) * pitch;
        for (uint32_t bx = 0; bx < blocksX; bx++, block += blockBytes) {
            // In the 16-byte formats the alpha half comes first and the colour half follows at
            // byte 8.
            const uint8_t* color = srcFormat == FTexture::FORMAT_DXT1 ? block : block + 8;
            if (srcFormat != FTexture::FORMAT_DXT1) DecompressDXTAlphaBlock(block, srcFormat, alphas);
            // The palette is scaled once per block; the pixels only pick from it.
            Pixel palette[4];
            BlockColorPalette(color, srcFormat, palette);
            for (Pixel& p : palette) p = Pixel{scale[0][p.r], scale[1][p.g], scale[2][p.b], scale[3][p.a]};
            uint32_t field = ReadColorIndices(color, srcFormat);
            // Both loops also stop at the image's edge, so the unused pixels of a border block are
            // not written beyond the row or the last line.
            for (uint32_t row = 0; row < 4 && by * 4 + row < height; row++) {
                Pixel* out = image + uint64_t(by * 4 + row) * width + bx * 4;
                for (uint32_t column = 0; column < 4 && bx * 4 + column < width; column++) {
                    uint32_t k = row * 4 + column;
                    // Pixel k of the block, counted row by row, has its index in bits 2k and 2k +
                    // 1; pixel 5 uses bits 10 and 11.
                    out[column] = palette[(field >> (2 * k)) & 3];
                    // A DXT1 pixel is opaque but for the transparent entry.
                    if (srcFormat != FTexture::FORMAT_DXT1) out[column].a = scale[3][alphas[k]];
                }
            }
        }
    }
    return true;
}

// The pitch is the distance between rows of blocks, and unsuitable arguments return without
// writing. Border blocks are written in full, so the destination must hold whole blocks even where
// the image ends inside one.
void FTextureFilter::CompressDXT(const Pixel* image, uint8_t* dst, uint32_t width, uint32_t height, uint32_t pitch,
                                 uint32_t dstFormat) {
    if (!image || !dst || !IsCodedDxtFormat(dstFormat)) return;
    uint32_t blockBytes = dstFormat == FTexture::FORMAT_DXT1 ? 8 : 16;
    uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    Pixel pixels[16];
    float alphas[16];
    for (uint32_t by = 0; by < blocksY; by++) {
        uint8_t* block = dst + uint64_t(by) * pitch;
        for (uint32_t bx = 0; bx < blocksX; bx++, block += blockBytes) {
            uint32_t x = bx * 4, y = by * 4;
            uint8_t* color = block;
            if (dstFormat == FTexture::FORMAT_DXT3) {
                GetAlphaBlockDXT(alphas, image, width, height, x, y);
                for (int w = 0; w < 4; w++) {
                    uint32_t word = 0;
                    // Keeps the top four bits of each alpha, the first pixel of a row in the
                    // lowest bits of that row's word. An alpha of 200 is stored as 12, which
                    // DecompressDXTAlphaBlock turns into 204.
                    for (int n = 0; n < 4; n++) word |= uint32_t(static_cast<int>(alphas[4 * w + n]) >> 4) << (4 * n);
                    WriteBE16(block + 2 * w, word);
                }
                color = block + 8;
            } else if (dstFormat == FTexture::FORMAT_DXT5) {
                GetAlphaBlockDXT(alphas, image, width, height, x, y);
                // After the loop alpha0 is the greatest alpha and alpha1 the least. When they
                // differ, this order makes a decoder choose the palette of eight graded entries,
                // which the 8 passed below assumes. When they are equal, all pixels get index 0,
                // which means the same in either palette.
                float alpha0 = alphas[0], alpha1 = alphas[0];
                for (int k = 1; k < 16; k++) {
                    if (alphas[k] > alpha0) alpha0 = alphas[k];
                    if (alphas[k] < alpha1) alpha1 = alphas[k];
                }
                uint8_t indices[6];
                GenAlphaBitMaskDXT(alpha0, alpha1, 8, alphas, indices, nullptr);
                // The bytes of each 16-bit word are exchanged, endpoints and indices alike.
                // DecompressDXTAlphaBlock expects this order, so the two must change together.
                block[0] = static_cast<uint8_t>(static_cast<int>(alpha1));
                block[1] = static_cast<uint8_t>(static_cast<int>(alpha0));
                block[2] = indices[1];
                block[3] = indices[0];
                block[4] = indices[3];
                block[5] = indices[2];
                block[6] = indices[5];
                block[7] = indices[4];
                color = block + 8;
            }

            GetBlockDXT(pixels, image, width, height, x, y);
            // The two pixels farthest apart; a later pair only replaces a
            // nearer one, so the first pair at the greatest distance wins.
            int first = 0, second = 1;
            FarthestPair(pixels, first, second);
            // Copies, so that exchanging the ends below does not disturb the block, whose pixels
            // are still read in order when the indices are chosen.
            Pixel end0 = pixels[first], end1 = pixels[second];
            uint32_t color0 = Quantize565(end0), color1 = Quantize565(end1);
            // The larger packed value must come first, because the order tells the decoder to use
            // four colours. The pixels are exchanged with the packed values; otherwise indices 0
            // and 1, and 2 and 3, would mean each other's colours.
            if (color0 < color1) {
                Pixel swap = end0;
                end0 = end1;
                end1 = swap;
                uint32_t value = color0;
                color0 = color1;
                color1 = value;
            }
            WriteBE16(color, color0);
            WriteBE16(color + 2, color1);
            // No alphas: a DXT1 block made here never marks a pixel transparent.
            uint32_t field = GenBitMaskDXT(end0, end1, color0 == color1 ? 3 : 4, pixels, nullptr, nullptr);
            // The field holds pixel k in bits 2k and 2k + 1; this call puts it into the byte order
            // of the format.
            WriteColorIndices(color, dstFormat, field);
        }
    }
}

// Decodes one colour block to 16 pixels, row by row, without scaling them to a destination format.
// DecompressDXT does not use it, because it scales the four palette entries before picking from
// them.
void FTextureFilter::DecompressDXTColorBlock(const uint8_t* block, uint32_t format, Pixel* pixels) {
    Pixel e[4];
    BlockColorPalette(block, format, e);
    uint32_t field = ReadColorIndices(block, format);
    for (int k = 0; k < 16; k++) pixels[k] = e[(field >> (2 * k)) & 3];
}

// Fills 16 alphas in the range 0 to 255, row by row. For a format without an alpha half the array
// is left as it was.
void FTextureFilter::DecompressDXTAlphaBlock(const uint8_t* block, uint32_t format, uint8_t* alphas) {
    if (format == FTexture::FORMAT_DXT2 || format == FTexture::FORMAT_DXT3) {
        for (int w = 0; w < 4; w++) {
            uint32_t word = ReadBE16(block + 2 * w);
            // Multiplying by 17 repeats the four bits in both halves of the byte, so 0 stays 0, 12
            // becomes 204 and 15 becomes exactly 255.
            for (int n = 0; n < 4; n++) alphas[4 * w + n] = static_cast<uint8_t>(((word >> (4 * n)) & 15) * 17);
        }
        return;
    }
    if (format != FTexture::FORMAT_DXT4 && format != FTexture::FORMAT_DXT5) return;
    // The endpoints lie exchanged within their word, as CompressDXT writes them.
    uint32_t a0 = block[1], a1 = block[0];
    uint32_t palette[8] = {a0, a1};
    // The order of the endpoints chooses the palette: six steps between them, or four steps plus
    // fixed 0 and 255. The added 3 or 2 rounds the division to nearest. From 255 to 0 the first
    // step is (6 x 255 + 3) / 7 = 219.
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; i++) palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i <= 4; i++) palette[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The index bytes i0 to i5 lie in the block as i1 i0 i3 i2 i5 i4.
    const int order[6] = {3, 2, 5, 4, 7, 6};
    uint64_t field = 0;
    // The 48 index bits are joined before use because three-bit indices cross byte borders: pixel
    // 5 has bits 15 to 17, in the second and third bytes.
    for (int i = 0; i < 6; i++) field |= uint64_t(block[order[i]]) << (8 * i);
    for (int k = 0; k < 16; k++) alphas[k] = static_cast<uint8_t>(palette[(field >> (3 * k)) & 7]);
}

// Copies the 4x4 pixels whose top left corner is (x, y), row by row. Positions beyond the right or
// bottom edge are filled in without reading the image, so the other steps can count on 16 pixels.
void FTextureFilter::GetBlockDXT(Pixel* pixels, const Pixel* image, uint32_t width, uint32_t height, uint32_t x,
                                 uint32_t y) {
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            bool inside = x + column < width && y + row < height;
            pixels[row * 4 + column] = inside ? image[uint64_t(y + row) * width + x + column] : Pixel{0, 0, 0, 255};
        }
    }
}

// Gathers the alphas in the same pixel order as GetBlockDXT. They are floats with whole values,
// the form in which GenAlphaBitMaskDXT measures distances.
void FTextureFilter::GetAlphaBlockDXT(float* alphas, const Pixel* image, uint32_t width, uint32_t height, uint32_t x,
                                      uint32_t y) {
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            bool inside = x + column < width && y + row < height;
            alphas[row * 4 + column] =
                inside ? static_cast<float>(image[uint64_t(y + row) * width + x + column].a) : 1.0f;
        }
    }
}

// Returns the 16 two-bit indices, pixel k in bits 2k and 2k + 1. The alphas and the output may be
// null. The output receives the red, green and blue of the chosen entries, and its alpha is left
// alone.
uint32_t FTextureFilter::GenBitMaskDXT(const Pixel& color0, const Pixel& color1, int colorCount, const Pixel* pixels,
                                       const float* alphas, Pixel* output) {
    Pixel palette[4] = {color0, color1};
    // Any count other than 3 gives the palette of four colours. The caller must pass the colours
    // in the order stored in the block, or the indices will not match the palette a decoder
    // builds.
    if (colorCount == 3) {
        Pixel middle{static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.r + color1.r) * 0.5f)),
                     static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.g + color1.g) * 0.5f)),
                     static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.b + color1.b) * 0.5f)), 255};
        palette[2] = middle;
        palette[3] = middle;
    } else {
        // As a float this constant is slightly above one third, so exact multiples of 3 are not
        // truncated one too low: 765 times it gives 255, not 254.
        const float third = 0.33333334f;
        palette[2] =
            Pixel{static_cast<uint8_t>(static_cast<int>(static_cast<float>(2 * color0.r + color1.r) * third)),
                  static_cast<uint8_t>(static_cast<int>(static_cast<float>(2 * color0.g + color1.g) * third)),
                  static_cast<uint8_t>(static_cast<int>(static_cast<float>(2 * color0.b + color1.b) * third)), 255};
        palette[3] =
            Pixel{static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.r + 2 * color1.r) * third)),
                  static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.g + 2 * color1.g) * third)),
                  static_cast<uint8_t>(static_cast<int>(static_cast<float>(color0.b + 2 * color1.b) * third)), 255};
    }
    // Each pixel's nearest entry, the first on a tie. In three-colour mode
    // entries 2 and 3 are the same colour, so entry 3 is never nearer than
    // entry 2 and all four can be compared. The 16 pixels are treated side
    // by side without branches, which the compiler turns into vector code.
    int32_t pr[16], pg[16], pb[16];
    for (int k = 0; k < 16; k++) {
        pr[k] = pixels[k].r;
        pg[k] = pixels[k].g;
        pb[k] = pixels[k].b;
    }
    int32_t best[16], indices[16];
    // Entry 0 is the starting best, and the loop below replaces it only with a strictly nearer
    // entry, which gives ties to the lower index.
    for (int k = 0; k < 16; k++) {
        int32_t dr = pr[k] - palette[0].r, dg = pg[k] - palette[0].g, db = pb[k] - palette[0].b;
        best[k] = dr * dr + dg * dg + db * db;
        indices[k] = 0;
    }
    for (int32_t e = 1; e < 4; e++) {
        int32_t er = palette[e].r, eg = palette[e].g, eb = palette[e].b;
        for (int k = 0; k < 16; k++) {
            int32_t dr = pr[k] - er, dg = pg[k] - eg, db = pb[k] - eb;
            int32_t d = dr * dr + dg * dg + db * db;
            bool nearer = d < best[k];
            best[k] = nearer ? d : best[k];
            indices[k] = nearer ? e : indices[k];
        }
    }
    uint32_t field = 0;
    for (int k = 0; k < 16; k++) {
        // With alphas given, a pixel below 128 takes index 3 whatever its colour, which is the
        // transparent entry of a three-colour DXT1 block. CompressDXT passes null, so there the
        // nearest colour decides.
        int index = (alphas && alphas[k] < 128.0f) ? 3 : indices[k];
        field |= uint32_t(index) << (2 * k);
        if (output) {
            output[k].r = palette[index].r;
            output[k].g = palette[index].g;
            output[k].b = palette[index].b;
        }
    }
    return field;
}

// Picks the nearest of eight alpha entries for each pixel and writes the indices as six bytes,
// lowest bits first. The caller arranges these bytes for the block. The output may be null;
// otherwise it receives the chosen entry values.
void FTextureFilter::GenAlphaBitMaskDXT(float alpha0, float alpha1, int entryCount, const float* alphas,
                                        uint8_t* indices, float* output) {
    float palette[8] = {alpha0, alpha1};
    // A count of 6 gives four steps plus fixed 0 and 255; any other count gives six steps. These
    // are the formulas of DecompressDXTAlphaBlock, with the fraction kept, and the caller must
    // order the endpoints so that the decoder makes the same choice.
    if (entryCount == 6) {
        for (int i = 1; i <= 4; i++) palette[i + 1] = (static_cast<float>(5 - i) * alpha0 + i * alpha1 + 2.0f) / 5.0f;
        palette[6] = 0.0f;
        palette[7] = 255.0f;
    } else {
        for (int i = 1; i <= 6; i++) palette[i + 1] = (static_cast<float>(7 - i) * alpha0 + i * alpha1 + 3.0f) / 7.0f;
    }
    uint64_t field = 0;
    for (int k = 0; k < 16; k++) {
        int index = 0;
        float best = FtFAbs(alphas[k] - palette[0]);
        for (int e = 1; e < 8; e++) {
            float difference = FtFAbs(alphas[k] - palette[e]);
            if (difference < best) {
                best = difference;
                index = e;
            }
        }
        // Pixel 15 starts at bit 45, so the field needs 64 bits.
        field |= uint64_t(index) << (3 * k);
        if (output) output[k] = palette[index];
    }
    // The first byte holds pixels 0 and 1 and the low two bits of pixel 2.
    for (int i = 0; i < 6; i++) indices[i] = static_cast<uint8_t>(field >> (8 * i));
}
