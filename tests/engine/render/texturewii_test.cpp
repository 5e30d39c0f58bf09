// Textures on the Wii graphics device: the format table, tiles as byte
// fixtures, binding through the video-memory cache and its release, render
// and depth targets with their copies out of the frame buffer, and CopyEFB.
#include "engine/render/texturewii.h"

#include <gtest/gtest.h>

#include "wiidevicefixture.h"

namespace texturewiitest {

using Bytes = std::vector<uint8_t>;

// Fixture shared by every test below. Each test starts with an initialised device, and the helpers
// look at the two things the tests judge by: the cached copy of a texture and the text of the
// recorded GX calls.
class TextureWiiTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        InitDevice();
    }
    // Looks the copy up by the texture's present resource id, so after RenewResID it no longer
    // finds the copy made under the old id. Null is how the tests see that a copy was released or
    // never made.
    FTextureWii* CopyOf(FTexture* texture) {
        FGraphicsDeviceWii::CacheItem* item = m_pDevice->FindCacheItem(texture->GetResID());
        return item ? static_cast<FTextureWii*>(item->Resource) : nullptr;
    }
    // Gives the last matching call, or an empty string when there is none, so a test can also
    // check that a call was not made.
    static std::string Line(const std::vector<std::string>& calls, const std::string& start) {
        std::vector<std::string> found = Starting(calls, start);
        return found.empty() ? std::string() : found.back();
    }
    // A call's arguments after the texture object's address.
    static std::string AfterObject(const std::string& call) {
        // Cuts at the first comma only and keeps the closing parenthesis, which is why the
        // expected strings get a ")" added before they are compared. A call with one argument
        // comes back whole.
        size_t comma = call.find(", ");
        return comma == std::string::npos ? call : call.substr(comma + 2);
    }
};

// The mapping has two steps: a source format gives a target format, and the target alone gives the
// hardware format. DXT5, for example, becomes DXT1 and then GX_TF_CMPR. Number 1000, which is not
// in the table, must fall back to FORMAT_UNKNOWN and so to RGB565.
TEST_F(TextureWiiTest, FormatsMapToEightHardwareFormats) {
    using T = FTexture;
    struct Case {
        uint32_t format, target;
        GXTexFmt hardware;
    } cases[] = {
        {T::FORMAT_UNKNOWN, T::FORMAT_UNKNOWN, GX_TF_RGB565},
        {T::FORMAT_A8, T::FORMAT_R5G5B5A3, GX_TF_RGB5A3},
        {T::FORMAT_R5G6B5, T::FORMAT_R5G6B5, GX_TF_RGB565},
        {T::FORMAT_A1R5G5B5, T::FORMAT_R5G5B5A3, GX_TF_RGB5A3},
        {T::FORMAT_A4R4G4B4, T::FORMAT_R5G5B5A3, GX_TF_RGB5A3},
        {T::FORMAT_R8G8B8, T::FORMAT_A8R8G8B8, GX_TF_RGBA8},
        {T::FORMAT_X8R8G8B8, T::FORMAT_A8R8G8B8, GX_TF_RGBA8},
        {T::FORMAT_A32B32G32R32F, T::FORMAT_A8R8G8B8, GX_TF_RGBA8},
        {T::FORMAT_DXT1, T::FORMAT_DXT1, GX_TF_CMPR},
        {T::FORMAT_DXT5, T::FORMAT_DXT1, GX_TF_CMPR},
        {T::FORMAT_D16, T::FORMAT_D16, GX_TF_IA8},
        {T::FORMAT_D24S8, T::FORMAT_D16, GX_TF_IA8},
        {T::FORMAT_X1R5G5B5, T::FORMAT_R5G6B5, GX_TF_RGB565},
        {T::FORMAT_L8, T::FORMAT_L8, GX_TF_I8},
        {T::FORMAT_A8L8, T::FORMAT_A8L8, GX_TF_IA8},
        {T::FORMAT_R5G5B5A3, T::FORMAT_R5G5B5A3, GX_TF_RGB5A3},
        {T::FORMAT_A4L4, T::FORMAT_A4L4, GX_TF_IA4},
        {T::FORMAT_RESERVED29, T::FORMAT_D16, GX_TF_IA8},
        {T::FORMAT_RESERVED30, T::FORMAT_UNKNOWN, GX_TF_RGB565},
        {1000, T::FORMAT_UNKNOWN, GX_TF_RGB565},
    };
    // Pins the numeric value because a later test compares the printed argument "14" in a recorded
    // call.
    EXPECT_EQ(uint32_t(GX_TF_CMPR), 14u);
    for (const Case& c : cases) {
        EXPECT_EQ(FTextureWii::GetTargetFormat(c.format), c.target) << c.format;
        // The lookup takes the target, not the source format, so rows with the same target must
        // also agree on the hardware format.
        EXPECT_EQ(FTextureWii::GetHardwareFormat(c.target), c.hardware) << c.format;
    }
}

// Each case pairs row-ordered pixels with the tile bytes expected from them. The expected bytes
// are worked out here by separate index arithmetic, and each size is chosen to leave part of a
// tile unfilled.
TEST_F(TextureWiiTest, TilesPadOddSizesWithZeros) {
    struct Case {
        const char* name;
        uint32_t format, width, height;
        Bytes pixels;  // rows as the texture holds them
        Bytes tiles;   // what the hardware reads
    };
    // Counting bytes that start above zero make a misplaced texel visible and keep real data
    // distinct from the zero padding.
    auto iota = [](size_t n, uint8_t first) {
        Bytes b(n);
        for (size_t i = 0; i < n; i++) b[i] = uint8_t(first + i);
        return b;
    };
    // R5G6B5 5 x 3: texel (x, y) holds bytes 10 (y x 5 + x) + 1, + 2.
    Bytes rgb(30);
    // The largest index is 14, giving 141 and 142, so the values fit a byte without wrapping.
    for (int i = 0; i < 15; i++) rgb[2 * i] = uint8_t(10 * i + 1), rgb[2 * i + 1] = uint8_t(10 * i + 2);
    // Five texels across need two 4 x 4 tiles and three rows need one; at 32 bytes a tile that
    // makes 64.
    Bytes rgbTiles(64, 0);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            // Tile number, texel within the tile, and texel in the row-ordered source. Texel (4,
            // 2) gives tile 1, t = 8 and i = 14, so its values 141 and 142 land at bytes 48 and
            // 49.
            int tile = x / 4, t = y * 4 + x % 4, i = y * 5 + x;
            rgbTiles[32 * tile + 2 * t] = uint8_t(10 * i + 1);
            rgbTiles[32 * tile + 2 * t + 1] = uint8_t(10 * i + 2);
        }
    }
    // L8 9 x 5: four tiles of 8 x 4.
    Bytes l8 = iota(45, 1), l8Tiles(128, 0);
    for (int y = 0; y < 5; y++) {
        // Two tiles make a row of tiles. The last texel, (8, 4), falls in tile 3 at its first
        // byte, so offset 96 holds 1 + 36 + 8 = 45.
        for (int x = 0; x < 9; x++) l8Tiles[32 * ((y / 4) * 2 + x / 8) + (y % 4) * 8 + x % 8] = uint8_t(1 + y * 9 + x);
    }
    // A8R8G8B8 5 x 1: alpha-red pairs, then green-blue pairs.
    Bytes argb = iota(20, 1), argbTiles(128, 0);
    for (int x = 0; x < 5; x++) {
        // A 32-bit tile takes 64 bytes, in two halves of 32. Texel 4 opens the second tile: its
        // bytes 17 and 18 go to offsets 64 and 65, and 19 and 20 to 96 and 97.
        uint8_t* tile = argbTiles.data() + 64 * (x / 4);
        int t = x % 4;
        tile[2 * t] = uint8_t(1 + 4 * x);
        tile[2 * t + 1] = uint8_t(2 + 4 * x);
        tile[32 + 2 * t] = uint8_t(3 + 4 * x);
        tile[32 + 2 * t + 1] = uint8_t(4 + 4 * x);
    }
    // DXT1 12 x 4: three blocks in a row; tiles of 2 x 2 blocks.
    Bytes dxt = iota(24, 1), dxtTiles(64, 0);
    // A block is 8 bytes, so the first two blocks fill the upper half of tile 0. The lower half
    // has no source blocks and stays zero.
    std::copy(dxt.begin(), dxt.begin() + 16, dxtTiles.begin());
    // The third block starts a new tile at byte 32 instead of following on at byte 16.
    std::copy(dxt.begin() + 16, dxt.end(), dxtTiles.begin() + 32);
    // DXT1 1 x 1: one block in one tile.
    Bytes dxtSmall = iota(8, 7), dxtSmallTiles(32, 0);
    std::copy(dxtSmall.begin(), dxtSmall.end(), dxtSmallTiles.begin());
    Case cases[] = {
        {"RGB565 5 x 3", FTexture::FORMAT_R5G6B5, 5, 3, rgb, rgbTiles},
        {"L8 9 x 5", FTexture::FORMAT_L8, 9, 5, l8, l8Tiles},
        {"A8R8G8B8 5 x 1", FTexture::FORMAT_A8R8G8B8, 5, 1, argb, argbTiles},
        {"DXT1 12 x 4", FTexture::FORMAT_DXT1, 12, 4, dxt, dxtTiles},
        {"DXT1 1 x 1", FTexture::FORMAT_DXT1, 1, 1, dxtSmall, dxtSmallTiles},
    };
    for (const Case& c : cases) {
        Bytes data = c.pixels;
        // The conversion works in place, so the buffer must already have the padded size. Filling
        // the extra room with 0xEE proves that the padding zeros are written by the conversion and
        // were not there before.
        data.resize(c.tiles.size(), 0xEE);
        ASSERT_TRUE(FTextureWii::BuildTileData(c.width, c.height, c.format, data.data())) << c.name;
        EXPECT_EQ(data, c.tiles) << c.name;
    }
    Bytes none(32);
    // A8 has no tile layout of its own; the format table sends it to R5G5B5A3, so asking for tiles
    // in A8 itself must report failure.
    EXPECT_FALSE(FTextureWii::BuildTileData(4, 4, FTexture::FORMAT_A8, none.data()));
}

TEST_F(TextureWiiTest, BindingTheBoundTextureSendsNothingAndCountsTheUse) {
    FTexture* texture = MakeTexture(FTexture::FORMAT_R5G6B5, 8, 8);
    EXPECT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
    EXPECT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
    // Two successful binds produce one load. The use count still rises to 2, and that count is one
    // of the keys by which cache items are sorted.
    EXPECT_EQ(Starting(TakeCalls(), "GXLoadTexObj").size(), 1u);
    EXPECT_EQ(m_pDevice->FindCacheItem(texture->GetResID())->UseCount, 2u);
    EXPECT_EQ(m_pDevice->GetBoundKey(0), texture->GetResID());
    // Stage 8 does not exist; nothing changes.
    EXPECT_EQ(m_pDevice->SetTexture(8, texture, 0), 0);
    // The record was emptied by the TakeCalls above, so this covers the refused stage alone.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    // Prepare-only caches without binding; null unbinds.
    FTexture* other = MakeTexture(FTexture::FORMAT_L8, 8, 8);
    EXPECT_EQ(m_pDevice->SetTexture(1, other, 1), 1);
    EXPECT_NE(CopyOf(other), nullptr);
    EXPECT_EQ(m_pDevice->GetBoundKey(1), FGraphicsDeviceWii::NO_KEY);
    EXPECT_EQ(m_pDevice->SetTexture(0, nullptr, 0), 1);
    EXPECT_EQ(m_pDevice->GetBoundKey(0), FGraphicsDeviceWii::NO_KEY);
    // A changed texture gets a new id and a new copy.
    uint64_t before = texture->GetResID();
    texture->RenewResID();
    EXPECT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
    EXPECT_NE(CopyOf(texture), nullptr);
    // Renewing the id does not drop the old copy: it stays in the cache under the former id beside
    // the new one.
    EXPECT_NE(m_pDevice->FindCacheItem(before), nullptr);
    texture->Release();
    other->Release();
}

// Checks which settings a copy takes from a texture's format, flags and level count, as seen in
// the arguments of the GXInitTexObj family of calls.
TEST_F(TextureWiiTest, CopiesChooseFormatWrapFilterAndLevels) {
    struct Case {
        const char* name;
        uint32_t format, flags, levels;
        GXTexFmt hardware;
        std::string object;  // GXInitTexObj after the address: image omitted
        std::string filter;
        std::string lod;
        bool inPlace;
    } cases[] = {
        {"A8 as RGB5A3", FTexture::FORMAT_A8, 0, 1, GX_TF_RGB5A3, "8, 8, 5, 1, 1, 0", "5, 1", "", false},
        {"DXT5 as block-compressed", FTexture::FORMAT_DXT5, 0, 1, GX_TF_CMPR, "8, 8, 14, 1, 1, 0", "5, 1", "",
         false},
        {"converted chains keep one level", FTexture::FORMAT_R5G6B5, 0, 4, GX_TF_RGB565, "8, 8, 4, 1, 1, 0", "5, 1",
         "", false},
        {"point filter", FTexture::FORMAT_L8, FTexture::FLAG_POINTFILTER, 1, GX_TF_I8, "8, 8, 1, 1, 1, 0", "2, 0",
         "", false},
        {"native, one level", FTexture::FORMAT_R5G6B5, FTexture::FLAG_NATIVELAYOUT, 1, GX_TF_RGB565,
         "8, 8, 4, 0, 1, 0", "5, 1", "", true},
        // Its 2 x 2 and 1 x 1 levels take whole tiles: a padded copy is read.
        {"native, four levels", FTexture::FORMAT_R5G6B5, FTexture::FLAG_NATIVELAYOUT, 4, GX_TF_RGB565,
         "8, 8, 4, 1, 1, 0", "5, 1", "1, 1, 0, 4, 0, 0, 0, 0", false},
    };
    for (const Case& c : cases) {
        FTexture* texture = MakeTexture(c.format, 8, 8, c.flags, c.levels);
        // Prepare-only is enough here, because the texture object is set up when the copy is made,
        // not when it is bound.
        ASSERT_EQ(m_pDevice->SetTexture(2, texture, 1), 1) << c.name;
        std::vector<std::string> calls = TakeCalls();
        FTextureWii* copy = CopyOf(texture);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetFormat(), c.hardware) << c.name;
        // The open parenthesis in the search text keeps GXInitTexObjFilter and GXInitTexObjLOD
        // from matching as well.
        std::string object = AfterObject(Line(calls, "GXInitTexObj("));
        // A second cut drops the image address, which differs from run to run. What remains is
        // width, height, format, the two wrap modes and the mipmap flag.
        EXPECT_EQ(object.substr(object.find(", ") + 2), c.object + ")") << c.name;
        EXPECT_EQ(AfterObject(Line(calls, "GXInitTexObjFilter")), c.filter + ")") << c.name;
        std::string lod = Line(calls, "GXInitTexObjLOD");
        // An empty expectation means that no LOD call may appear at all, not that it has empty
        // arguments.
        EXPECT_EQ(lod.empty() ? std::string() : AfterObject(lod), c.lod.empty() ? "" : c.lod + ")") << c.name;
        // A native block that holds the tiles is read in place, not charged.
        EXPECT_EQ(copy->GetImage() == texture->GetPixels(0, 0), c.inPlace) << c.name;
        if (c.inPlace) {
            EXPECT_EQ(copy->GetByteSize(), 0u) << c.name;
        }
        texture->Release();
    }
}

// A texture that cannot be converted is not a failed bind: SetTexture still returns 1 and a cache
// item exists, but its copy has no image and a width of 0. Callers must therefore not take a
// non-null copy as proof of pixels.
TEST_F(TextureWiiTest, UnusableTexturesGetAnEmptyCopyThatReadsBlack) {
    FTexture* cube = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    ASSERT_TRUE(cube->Init(FTexture::TYPE_CUBE, FTexture::FORMAT_R5G6B5, 4, 4, 0, 1, 0));
    FTexture* blank = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();  // no format, no pixels
    for (FTexture* texture : {cube, blank}) {
        ASSERT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
        FTextureWii* copy = CopyOf(texture);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetImage(), nullptr);
        // The hardware object has to agree with the copy and hold no image address either.
        EXPECT_EQ(copy->GetTexObj().image, nullptr);
    }
    // Such a copy samples opaque black.
    FGraphicsDeviceWii::CacheItem* item = m_pDevice->FindCacheItem(cube->GetResID());
    EXPECT_EQ(static_cast<FTextureWii*>(item->Resource)->GetWidth(), 0u);
    for (FTexture* texture : {cube, blank}) texture->Release();
}

// Idle time is counted in presented frames, and the limit is strict: 11 idle frames allow release,
// 10 do not. The textures are set up to fall on either side of that limit when binding c overruns
// the budget.
TEST_F(TextureWiiTest, ABudgetOverrunReleasesOnlyCopiesIdleMoreThanTenFrames) {
    FTexture* a = MakeTexture(FTexture::FORMAT_R5G6B5, 512, 512);  // 512 KiB
    FTexture* b = MakeTexture(FTexture::FORMAT_R5G6B5, 512, 256);  // 256 KiB
    FTexture* c = MakeTexture(FTexture::FORMAT_R5G6B5, 512, 256);
    FTexture* target = MakeTexture(FTexture::FORMAT_A8R8G8B8, 64, 64, FTexture::FLAG_RENDERTARGET);
    ASSERT_EQ(m_pDevice->SetTexture(0, a, 0), 1);
    ASSERT_EQ(m_pDevice->SetRenderTarget(target, 0), 1);
    // Entering and leaving the target gives it a cached copy in the first frame, so it is as old
    // as a.
    ASSERT_EQ(m_pDevice->SetRenderTarget(nullptr, 0), 1);
    m_pDevice->Present();
    ASSERT_EQ(m_pDevice->SetTexture(1, b, 0), 1);
    for (int i = 0; i < 10; i++) m_pDevice->Present();
    // a was last used 11 frames ago, b 10, the target 11.
    const uint32_t used = m_pDevice->GetCacheUsed();
    const size_t blocks = m_Memory.blocks.size();
    ASSERT_EQ(m_pDevice->SetTexture(2, c, 0), 1);
    // a was still bound to stage 0. Being bound does not protect a copy; only a recent SetTexture
    // call counts as use.
    EXPECT_EQ(CopyOf(a), nullptr);
    EXPECT_NE(CopyOf(b), nullptr);
    EXPECT_NE(CopyOf(c), nullptr);
    // The target is idle for as long as a but survives, because its copy holds a rendered picture
    // that is not released on a budget overrun.
    EXPECT_NE(CopyOf(target), nullptr);
    // Each item is charged 96 bytes plus its pixels. Taking off 524384 for a and adding 262240 for
    // c leaves the total 262144 lower.
    EXPECT_EQ(m_pDevice->GetCacheUsed(), used - (96 + 512 * 512 * 2) + (96 + 512 * 256 * 2));
    // Every stage was unbound by the release, then c bound.
    EXPECT_EQ(m_pDevice->GetBoundKey(0), FGraphicsDeviceWii::NO_KEY);
    EXPECT_EQ(m_pDevice->GetBoundKey(2), c->GetResID());
    // c took the released item from the free list instead of a new one.
    for (size_t i = blocks; i < m_Memory.blocks.size(); i++) {
        EXPECT_FALSE(m_Memory.blocks[i].tag == L"(null)" &&
                     m_Memory.blocks[i].size == sizeof(FGraphicsDeviceWii::CacheItem));
    }
    for (FTexture* t : {a, b, c, target}) t->Release();
}

// The keys apply in strict order: priority, then last use, then use count. A later key matters
// only when the earlier ones are equal.
TEST_F(TextureWiiTest, SortingPutsLowPriorityOldAndLittleUsedFirst) {
    using Item = FGraphicsDeviceWii::CacheItem;
    Item x = {}, y = {};
    // The callback receives pointers to the array elements, which are themselves item pointers,
    // hence the extra level of address below.
    const Item* px = &x;
    const Item* py = &y;
    struct Case {
        int32_t px, py;
        uint64_t lx, ly, ux, uy;
        int expected;
    } cases[] = {
        {-1, 0, 5, 1, 5, 1, -1}, {0, 0, 1, 2, 9, 1, -1}, {0, 0, 2, 2, 1, 3, -1},
        {0, 0, 2, 2, 3, 3, 0},   {0, 0, 3, 2, 1, 1, 1},
    };
    // In the first row priority -1 wins although x was used later (5 against 1). In the second,
    // the older last use wins although x has 9 uses against 1.
    for (const Case& c : cases) {
        x.Priority = c.px, y.Priority = c.py, x.LastUse = c.lx, y.LastUse = c.ly, x.UseCount = c.ux,
        y.UseCount = c.uy;
        EXPECT_EQ(FGraphicsDeviceWii::SortCacheItemsCB(&px, &py, nullptr), c.expected);
        // Swapping the arguments must flip the sign and leave a tie at 0; a sort needs this
        // symmetry to give a consistent order.
        EXPECT_EQ(FGraphicsDeviceWii::SortCacheItemsCB(&py, &px, nullptr), -c.expected);
    }
}

// The picture drawn for a texture target lives in the frame buffer until the target is left; that
// is when it is copied into the cached copy's tiles.
TEST_F(TextureWiiTest, LeavingATextureTargetCopiesTheFrameWithoutClearingIt) {
    FTexture* target = MakeTexture(FTexture::FORMAT_A8R8G8B8, 8, 4, FTexture::FLAG_RENDERTARGET);
    ASSERT_EQ(m_pDevice->SetRenderTarget(target, 0), 1);
    EXPECT_EQ(m_pDevice->GetRenderTarget(), target);
    EXPECT_EQ(m_pDevice->FindCacheItem(target->GetResID())->Priority, -1);
    // Setting the current target again succeeds as a no-op.
    EXPECT_EQ(m_pDevice->SetRenderTarget(target, 0), 1);  // already current
    // Puts one known pixel straight into the frame buffer in place of drawing, so its way into the
    // tiles can be followed.
    GXHostWriteEFB(5, 2, GXColor{10, 20, 30, 255}, 0x100);
    TakeCalls();
    ASSERT_EQ(m_pDevice->SetRenderTarget(nullptr, 0), 1);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXSetTexCopy"),
              std::vector<std::string>({"GXSetTexCopySrc(0, 0, 8, 4)", "GXSetTexCopyDst(8, 4, 6, 0)"}));
    ASSERT_EQ(Starting(calls, "GXCopyTex").size(), 1u);
    // The last argument of GXCopyTex is the clear flag. It must be 0, or the copy would wipe the
    // frame buffer, which is read back below.
    EXPECT_EQ(Starting(calls, "GXCopyTex")[0].substr(Starting(calls, "GXCopyTex")[0].size() - 3), " 0)");
    // The sync has to come last, after the copy has been issued, so that later pixel work is kept
    // apart from it.
    EXPECT_EQ(calls.back(), "GXPixModeSync()");
    EXPECT_EQ(GXHostReadEFBColor(5, 2).g, 20);
    // Texel (5, 2) lies in the second tile, at 4 x 2 + 1.
    const uint8_t* tile = CopyOf(target)->GetImage() + 64;
    // Texel 9 of the tile has its alpha-red pair at bytes 18 and 19, so red is at 19; green and
    // blue follow in the second half at 50 and 51.
    EXPECT_EQ(tile[2 * 9 + 1], 10);
    EXPECT_EQ(tile[32 + 2 * 9], 20);
    EXPECT_EQ(tile[32 + 2 * 9 + 1], 30);
    EXPECT_EQ(m_pDevice->GetRenderTarget(), m_pDevice->GetDefaultColorTarget());
    // Depth targets copy their depth as Z16.
    FTexture* depth = MakeTexture(FTexture::FORMAT_D16, 280, 280, FTexture::FLAG_DEPTHTARGET);
    ASSERT_EQ(m_pDevice->SetDepthTarget(depth), 1);
    TakeCalls();
    // Null restores the default depth target, and as with colour, leaving the texture is what sets
    // off the copy.
    ASSERT_EQ(m_pDevice->SetDepthTarget(nullptr), 1);
    EXPECT_EQ(Line(TakeCalls(), "GXSetTexCopyDst"), "GXSetTexCopyDst(280, 280, 19, 0)");
    target->Release();
    depth->Release();
}

TEST_F(TextureWiiTest, TargetsLargerThanTheFrameBufferAreRefused) {
    // Each target breaks the limit by one in a single direction, 641 against 640 wide and 529
    // against 528 high, so both bounds are tested separately.
    FTexture* wide = MakeTexture(FTexture::FORMAT_R5G6B5, 641, 16, FTexture::FLAG_RENDERTARGET);
    FTexture* tall = MakeTexture(FTexture::FORMAT_D16, 16, 529, FTexture::FLAG_DEPTHTARGET);
    EXPECT_EQ(m_pDevice->SetRenderTarget(wide, 0), 0);
    EXPECT_EQ(m_pDevice->SetDepthTarget(tall), 0);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"larger than the 640 x 528"), 2);
    // A refusal must leave the targets that were current before it in place.
    EXPECT_EQ(m_pDevice->GetRenderTarget(), m_pDevice->GetDefaultColorTarget());
    EXPECT_EQ(m_pDevice->GetDepthTarget(), m_pDevice->GetDefaultDepthTarget());
    // A target whose copy cannot be made is refused too.
    FTexture* fits = MakeTexture(FTexture::FORMAT_R5G6B5, 64, 64, FTexture::FLAG_RENDERTARGET);
    // Makes memory requests for the copy object fail, while the FTexture objects themselves can
    // still be created.
    m_Memory.refuse = {L"FTextureWii"};
    EXPECT_EQ(m_pDevice->SetRenderTarget(fits, 0), 0);
    FTexture* texture = MakeTexture(FTexture::FORMAT_R5G6B5, 4, 4);
    // An ordinary bind reports the same failure. This differs from an unusable texture, whose
    // empty copy does get made.
    EXPECT_EQ(m_pDevice->SetTexture(0, texture, 0), 0);
    EXPECT_EQ(m_pDevice->GetRenderTarget(), m_pDevice->GetDefaultColorTarget());
    m_Memory.refuse = {};
    for (FTexture* t : {wide, tall, fits, texture}) t->Release();
}

// Unlike SetRenderTarget(nullptr), both ways of dropping the cache give up the current target
// without saving its picture. The first pass covers ResetCaches, which returns to the default
// target; the second covers Exit, which leaves no target at all.
TEST_F(TextureWiiTest, ResetCachesAndExitWithATextureTargetCopyNothing) {
    for (bool exit : {false, true}) {
        if (exit) InitDevice();
        FTexture* target = MakeTexture(FTexture::FORMAT_A8R8G8B8, 64, 64, FTexture::FLAG_RENDERTARGET);
        FTexture* texture = MakeTexture(FTexture::FORMAT_L8, 8, 8);
        ASSERT_EQ(m_pDevice->SetRenderTarget(target, 0), 1);
        ASSERT_EQ(m_pDevice->SetTexture(0, texture, 0), 1);
        TakeCalls();
        if (exit) {
            m_pDevice->Exit();
            EXPECT_EQ(m_pDevice->GetRenderTarget(), nullptr);
        } else {
            m_pDevice->ResetCaches();
            EXPECT_EQ(m_pDevice->GetRenderTarget(), m_pDevice->GetDefaultColorTarget());
        }
        // A copy at this point would write into cache memory that is being released.
        EXPECT_EQ(Starting(TakeCalls(), "GXCopyTex"), std::vector<std::string>{});
        EXPECT_EQ(m_pDevice->FindCacheItem(target->GetResID()), nullptr);
        EXPECT_EQ(m_pDevice->GetCacheUsed(), 0u);
        EXPECT_EQ(m_pDevice->GetBoundKey(0), FGraphicsDeviceWii::NO_KEY);
        // The target's last reference is the test's.
        EXPECT_EQ(target->GetRefCount(), 1);
        target->Release();
        texture->Release();
    }
}

// CopyEFB takes its pixels from the target's cached tiles and turns them back into rows. For a 160
// x 120 thumbnail of a 640 x 456 target the centred part begins at (480 / 2, 336 / 2) = (240,
// 168).
TEST_F(TextureWiiTest, CopyEFBReadsTheCentredPartOfATarget) {
    FTexture* target = MakeTexture(FTexture::FORMAT_A8R8G8B8, 640, 456, FTexture::FLAG_RENDERTARGET);
    FTexture* thumbnail = MakeTexture(FTexture::FORMAT_A8R8G8B8, 160, 120);
    // Tile column 60 and row 42 begin at texel (240, 168).
    GXHostWriteEFB(240, 168, GXColor{1, 2, 3, 255}, 0);
    // The opposite corner, (240 + 159, 168 + 119). Checking both corners catches an offset error
    // as well as a wrong size.
    GXHostWriteEFB(399, 287, GXColor{4, 5, 6, 255}, 0);
    ASSERT_EQ(m_pDevice->SetRenderTarget(target, 0), 1);
    // Leaving the target makes the copy that CopyEFB reads; without this step the call would
    // succeed and change nothing.
    ASSERT_EQ(m_pDevice->SetRenderTarget(nullptr, 0), 1);
    EXPECT_EQ(m_pDevice->CopyEFB(target, thumbnail), 1);
    const uint8_t* pixels = thumbnail->GetPixels(0, 0);
    EXPECT_EQ(Bytes(pixels, pixels + 4), Bytes({255, 1, 2, 3}));
    // The last texel of the thumbnail has index 19199, so its four bytes start at 76796.
    const uint8_t* last = pixels + (119 * 160 + 159) * 4;
    EXPECT_EQ(Bytes(last, last + 4), Bytes({255, 4, 5, 6}));

    // Refused: a source that is not RGBA8, a destination without A8R8G8B8
    // pixels or larger than the source; a source without a copy does nothing.
    FTexture* rgb = MakeTexture(FTexture::FORMAT_R5G6B5, 160, 120);
    // Only four rows taller than the source, and equal in width, so the height check alone has to
    // refuse it.
    FTexture* large = MakeTexture(FTexture::FORMAT_A8R8G8B8, 640, 460);
    FTexture* uncached = MakeTexture(FTexture::FORMAT_A8R8G8B8, 640, 456, FTexture::FLAG_RENDERTARGET);
    ASSERT_EQ(m_pDevice->SetRenderTarget(m_pDevice->GetDefaultColorTarget(), 0), 1);
    EXPECT_EQ(m_pDevice->CopyEFB(m_pDevice->GetDefaultColorTarget(), thumbnail), 1);  // never cached
    // Prepare-only gives the default colour target a cached copy. The same call that returned 1
    // just before now gets as far as the format check and is refused.
    m_pDevice->SetTexture(0, m_pDevice->GetDefaultColorTarget(), 1);
    EXPECT_EQ(m_pDevice->CopyEFB(m_pDevice->GetDefaultColorTarget(), thumbnail), 0);
    EXPECT_EQ(m_pDevice->CopyEFB(target, rgb), 0);
    EXPECT_EQ(m_pDevice->CopyEFB(target, large), 0);
    // One message for each of the three refusals; the call on a source without a copy adds none.
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"CopyEFB"), 3);
    Bytes before(pixels, pixels + 160 * 120 * 4);
    EXPECT_EQ(m_pDevice->CopyEFB(uncached, thumbnail), 1);
    // A return of 1 does not prove that pixels were written, so the whole thumbnail is compared
    // with its state before the call.
    EXPECT_EQ(Bytes(pixels, pixels + 160 * 120 * 4), before);
    for (FTexture* t : {target, thumbnail, rgb, large, uncached}) t->Release();
}

}  // namespace texturewiitest
