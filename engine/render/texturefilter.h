// Converts images between pixel formats and sizes. Every conversion goes
// through an intermediate image of four bytes per pixel (red or luminance,
// green, blue, alpha) whose channels already hold values in the destination
// format's range: the source is decoded into it, resampled when the sizes
// differ, and encoded into the destination. The class has no state and no
// run-time class; its working buffers come from the memory manager.
//
// Pixels are read and written byte by byte in the texture's in-memory layout
// (FTexture: 16- and 32-bit pixels big-endian). DXT1, DXT3 and DXT5 blocks
// are decoded and encoded here; DXT2 and DXT4 never are. A DXT1 block is held
// as FtEndianSwapData gives it from storage, which is also the hardware's
// order: colour0 and colour1 big-endian at offsets 0 and 2, then one byte per
// pixel row with the leftmost pixel in the top two bits. A DXT3 or DXT5 block
// is the file's block with every 16-bit word byte-swapped: an alpha block of
// four words (DXT3) or alpha1, alpha0 and the index bytes i1 i0 i3 i2 i5 i4
// (DXT5), then a colour block whose index field is two big-endian words,
// bits 0-15 first.
#pragma once

#include <cstdint>

class FTextureFilter {
public:
    // One pixel of the intermediate image.
    struct Pixel {
        uint8_t r;  // red, or luminance
        uint8_t g;
        uint8_t b;
        uint8_t a;
    };

    // How an image is resampled; a value outside the list resamples as the triangle.
    enum FILTER : uint32_t {
        FILTER_DEFAULT = 0,  // triangle
        FILTER_POINT = 1,    // nearest source pixel, no weighting
        FILTER_BOX = 2,
        FILTER_TRIANGLE = 3,
        FILTER_BELL = 4,
        FILTER_BSPLINE = 5,
        FILTER_LANCZOS3 = 6,
        FILTER_MITCHELL = 7,
    };

    // A filter function: the weight of a source pixel t pixels away.
    typedef float (*FILTERFUNC)(float t);

    // The source pixels one destination pixel (of a row or column) is made of.
    struct Contrib {
        int32_t Pixel;  // index of the source pixel along the row or column
        float Weight;
    };
    struct ContribList {
        int32_t Count;
        Contrib* p;
    };

    // Converts a source image into the destination. A pitch of 0 is the
    // format's own (FTexture::StaticGetPitch); a destination side of 0 is the
    // source's. Same format and size copy the bytes; everything else is
    // decoded, resampled with the filter when the sizes differ, and encoded.
    // False, logged, with the destination untouched, for a missing image, a
    // format outside the table, a source side of 0, a conversion the codecs
    // cannot make (from DXT2, DXT4, the floating-point, depth and unknown
    // formats; to DXT2, DXT4, the depth and unknown formats), or memory that
    // cannot be had.
    static bool StaticConvert(void* dst, uint32_t dstPitch, uint32_t dstFormat, uint32_t dstWidth, uint32_t dstHeight,
                              const void* src, uint32_t srcPitch, uint32_t srcFormat, uint32_t srcWidth,
                              uint32_t srcHeight, uint32_t filter);

    // Decodes a source image of any format but DXT into the intermediate image,
    // each channel scaled to the destination format's range and truncated.
    // Formats it cannot decode leave their pixels 0.
    static bool DecompressRGBA(Pixel* image, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcPitch,
                               uint32_t srcFormat, uint32_t dstFormat);
    // Encodes the intermediate image into a destination of any format but DXT,
    // each channel clamped to the destination's range; formats it cannot
    // encode are not written.
    static bool CompressRGBA(const Pixel* image, uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstPitch,
                             uint32_t dstFormat);

    // A new intermediate image of the destination size, resampled from the
    // source with the filter function (none: point sampling), or null when
    // memory cannot be had. The caller frees it (FtFree).
    static Pixel* Resize(const Pixel* image, uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                         uint32_t dstHeight, FILTERFUNC filter, float support);
    // The source columns of destination column index, for a scale of
    // destination over source size; 0, or -1 when its array cannot be had.
    static int FilterCalcXContrib(ContribList* contrib, float scale, float support, int32_t srcSize, FILTERFUNC filter,
                                  int32_t index);

    static float BoxResizeFilter(float t);
    static float TriangleResizeFilter(float t);
    static float BellResizeFilter(float t);
    static float BSplineResizeFilter(float t);
    static float Lanczos3ResizeFilter(float t);
    static float MitchellResizeFilter(float t);

    // The DXT block codec. Blocks run left to right, block rows one pitch
    // apart; the image is padded to whole blocks.
    //
    // Decodes DXT1, DXT3 or DXT5 blocks into the intermediate image, each
    // channel scaled to the destination format's range; block pixels beyond
    // the image are dropped. DXT1 pixels are opaque but for the transparent
    // entry of a three-colour block, which is (0, 0, 0, 0). False for another
    // source format.
    static bool DecompressDXT(Pixel* image, const uint8_t* src, uint32_t width, uint32_t height, uint32_t pitch,
                              uint32_t srcFormat, uint32_t dstFormat);
    // Encodes the intermediate image as DXT1, DXT3 or DXT5 blocks; another
    // destination format is not written.
    static void CompressDXT(const Pixel* image, uint8_t* dst, uint32_t width, uint32_t height, uint32_t pitch,
                            uint32_t dstFormat);
    // The 16 pixels of a colour block (a DXT1 block, or the second half of a
    // DXT3 or DXT5 block, whose layouts differ: format names which). The
    // transparent entry of a three-colour block is (0, 0, 0, 0) in DXT1,
    // (0, 255, 255, 0) otherwise.
    static void DecompressDXTColorBlock(const uint8_t* block, uint32_t format, Pixel* pixels);
    // The 16 alphas of a DXT3 or DXT5 alpha block (DXT2 and DXT4 as those).
    static void DecompressDXTAlphaBlock(const uint8_t* block, uint32_t format, uint8_t* alphas);
    // The block whose top-left pixel is (x, y); pixels beyond the image are
    // opaque black (colours) or 1.0 (alphas).
    static void GetBlockDXT(Pixel* pixels, const Pixel* image, uint32_t width, uint32_t height, uint32_t x, uint32_t y);
    static void GetAlphaBlockDXT(float* alphas, const Pixel* image, uint32_t width, uint32_t height, uint32_t x,
                                 uint32_t y);
    // The colour index field (pixel k in bits 2k and 2k+1) for the endpoints
    // and 3 or 4 colours. With alphas, a pixel below 128 takes index 3. The
    // optional output receives each pixel's chosen colour.
    static uint32_t GenBitMaskDXT(const Pixel& color0, const Pixel& color1, int colorCount, const Pixel* pixels,
                                  const float* alphas, Pixel* output);
    // The 48-bit alpha index field (pixel k in bits 3k to 3k+2), lowest bits
    // first into six bytes, for the endpoints and 8 or 6 palette entries. The
    // optional output receives each pixel's chosen alpha.
    static void GenAlphaBitMaskDXT(float alpha0, float alpha1, int entryCount, const float* alphas, uint8_t* indices,
                                   float* output);
};
