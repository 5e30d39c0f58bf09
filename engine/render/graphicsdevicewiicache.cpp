// The video-memory cache of the console's graphics device, texture binding,
// render and depth targets and the read-back of a target (CopyEFB).
#include <cstring>

#include "engine/render/graphicsdevicewii.h"
#include "engine/render/texturewii.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

namespace {
// Growth step of the list of items a release considers.
constexpr int kReleaseListStep = 1000;

// Prev holds the address of the pointer that leads to this item, either a bucket head or the Next
// of the item before it. One write through it takes the item out, with no special case for the
// first of a chain. The item must be in a chain, since Prev is followed unchecked.
void Unlink(FGraphicsDeviceWii::CacheItem* item) {
    *item->Prev = item->Next;
    if (item->Next) item->Next->Prev = item->Prev;
    item->Next = nullptr;
    item->Prev = nullptr;
}
}  // namespace

// The low bits of the key pick the bucket, so CACHE_BUCKETS has to be a power of two for the mask
// to reach every bucket. A lookup leaves UseCount and LastUse alone; a caller that uses the copy
// updates them itself.
FGraphicsDeviceWii::CacheItem* FGraphicsDeviceWii::FindCacheItem(uint64_t key) const {
    for (CacheItem* item = m_apCacheBuckets[uint32_t(key) & (CACHE_BUCKETS - 1)]; item; item = item->Next) {
        if (item->Key == key) return item;
    }
    return nullptr;
}

// Reuses an item from the free list before allocating one. It does not look for an item with the
// same key, so callers search with FindCacheItem first. On null the resource has not been taken
// over and the caller has to release it.
FGraphicsDeviceWii::CacheItem* FGraphicsDeviceWii::InsertCacheItem(uint64_t key, FResourceWii* resource,
                                                                   uint32_t bucket, int32_t priority) {
    CacheItem* item = m_pFreeCacheItems;
    if (item) {
        m_pFreeCacheItems = item->Next;
    } else {
        item = static_cast<CacheItem*>(FtMalloc(sizeof(CacheItem), nullptr, FMEM_HEAP_DEFAULT, 8));
        if (!item) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii: no memory for a cache item\n");
            return nullptr;
        }
    }
    // A recycled item still carries its old key, counters and free-list link.
    memset(item, 0, sizeof *item);
    item->Key = key;
    item->Resource = resource;
    item->UseCount = 0;
    item->LastUse = m_FrameCounter;
    item->Priority = priority;
    m_CacheUsed += resource ? resource->GetByteSize() : 0;
    CacheItem*& head = m_apCacheBuckets[bucket & (CACHE_BUCKETS - 1)];
    item->Next = head;
    // The old first item must point back at the new item's Next; if its Prev still named the
    // bucket head, unlinking it later would cut the new item off.
    if (head) head->Prev = &item->Next;
    item->Prev = &head;
    head = item;
    return item;
}

// Lower priority first, then the item used longest ago, then the one used least.
int FGraphicsDeviceWii::SortCacheItemsCB(const void* a, const void* b, void*) {
    const CacheItem* x = *static_cast<CacheItem* const*>(a);
    const CacheItem* y = *static_cast<CacheItem* const*>(b);
    // Written as priority, LastUse, UseCount, the items (1, 3, 1), (0, 5, 9), (0, 5, 2) sort to
    // (0, 5, 2), (0, 5, 9), (1, 3, 1).
    if (x->Priority != y->Priority) return x->Priority < y->Priority ? -1 : 1;
    if (x->LastUse != y->LastUse) return x->LastUse < y->LastUse ? -1 : 1;
    if (x->UseCount != y->UseCount) return x->UseCount < y->UseCount ? -1 : 1;
    return 0;
}

// Releases texture and mesh copies alike and returns the bytes freed, which may be 0.
// ProvideTextureCopy and DrawMesh insert their new copy whatever comes back, so the budget is a
// soft limit.
uint32_t FGraphicsDeviceWii::ProvideVideoMemory(uint32_t) {
    FTArray<CacheItem*> items(FMEM_HEAP_DEFAULT);
    items.SetGrow(kReleaseListStep);
    for (CacheItem* head : m_apCacheBuckets) {
        for (CacheItem* item = head; item; item = item->Next) {
            // CopyOutTarget stores drawn pixels in a target's copy alone, so releasing that copy
            // would lose them.
            if (item->Priority != PRIORITY_TARGET) items.PushBack(item);
        }
    }
    items.Sort(&SortCacheItemsCB, nullptr);
    // Every copy idle for more than ten frames goes, however much is wanted:
    // the hardware may still read what recent frames used.
    uint32_t released = 0;
    for (int i = 0; i < items.GetCount(); i++) {
        CacheItem* item = items[i];
        // An item last used exactly CACHE_IDLE_FRAMES ago stays; one frame older and it goes.
        if (!item->Resource || m_FrameCounter - item->LastUse <= CACHE_IDLE_FRAMES) continue;
        const uint32_t size = item->Resource->GetByteSize();
        m_CacheUsed -= size;
        released += size;
        Unlink(item);
        FResourceWii* resource = item->Resource;
        item->Resource = nullptr;
        item->Next = m_pFreeCacheItems;
        m_pFreeCacheItems = item;
        resource->Release();
    }
    items.Empty(0);
    // A stage may have been bound to a copy that is now gone, so the next SetTexture has to send
    // its texture again, even if that copy survived.
    for (uint64_t& key : m_BoundKeys) key = NO_KEY;
    return released;
}

FGraphicsDeviceWii::CacheItem* FGraphicsDeviceWii::ProvideTextureCopy(FTexture* texture, int32_t priority) {
    FTextureWii* copy = FtNewResourceWii<FTextureWii>(L"FTextureWii", texture, this);
    if (!copy || !copy->IsValid()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii: no memory for a copy of a %u x %u texture\n",
               texture->GetWidth(), texture->GetHeight());
        if (copy) copy->Release();
        return nullptr;
    }
    if (m_CacheUsed + copy->GetByteSize() > m_CacheBudget) {
        for (uint64_t& key : m_BoundKeys) key = NO_KEY;
        ProvideVideoMemory(m_CacheUsed + copy->GetByteSize() - m_CacheBudget + 1);
    }
    const uint64_t key = texture->GetResID();
    CacheItem* item = InsertCacheItem(key, copy, uint32_t(key) & (CACHE_BUCKETS - 1), priority);
    if (!item) copy->Release();
    return item;
}

// Returns 0 for a stage out of range or when no copy could be made. A null texture only clears the
// record of what is bound and sends nothing. With prepareOnly a missing copy is made ahead of its
// first use, but the stage keeps its present texture.
int FGraphicsDeviceWii::SetTexture(uint32_t stage, FTexture* texture, int prepareOnly) {
    if (stage >= TEXTURE_STAGES) return 0;
    if (!texture) {
        m_BoundKeys[stage] = NO_KEY;
        return 1;
    }
    const uint64_t key = texture->GetResID();
    CacheItem* item = FindCacheItem(key);
    if (key == m_BoundKeys[stage]) {
        // Still bound on the hardware: nothing to send.
        if (!item) {
            m_BoundKeys[stage] = NO_KEY;
            return 0;
        }
        // The use is recorded even without a send, or a texture bound for many frames would look
        // idle and be released.
        item->UseCount++;
        item->LastUse = m_FrameCounter;
        return 1;
    }
    if (!item) {
        item = ProvideTextureCopy(texture, 0);
        if (!item) return 0;
    }
    if (prepareOnly) return 1;
    item->UseCount++;
    item->LastUse = m_FrameCounter;
    static_cast<FTextureWii*>(item->Resource)->Set(stage);
    m_BoundKeys[stage] = key;
    return 1;
}

// Saves the top-left corner of the frame buffer, without clearing it, in the target's cached copy.
// A target with no copy or no image is passed over silently.
void FGraphicsDeviceWii::CopyOutTarget(FTexture* target) {
    CacheItem* item = FindCacheItem(target->GetResID());
    if (!item || !item->Resource) return;
    FTextureWii* copy = static_cast<FTextureWii*>(item->Resource);
    if (!copy->GetImage()) return;
    const uint16_t w = static_cast<uint16_t>(copy->GetWidth()), h = static_cast<uint16_t>(copy->GetHeight());
    GXSetTexCopySrc(0, 0, w, h);
    GXSetTexCopyDst(w, h, copy->IsDepth() ? copy->GetCopyFormat() : copy->GetFormat(), GX_FALSE);
    GXCopyTex(copy->GetImage(), GX_FALSE);
    // Makes the graphics processor finish the copy before it goes on to later commands, which may
    // draw with this texture.
    GXPixModeSync();
}

// Colour and depth share this switch. Null and the default target both select the default, which
// needs no cached copy. Everything that can fail comes before the copy-out, so a return of 0
// leaves the current target in place.
int FGraphicsDeviceWii::SwitchTarget(FTexture*& current, FTexture* defaultTarget, FTexture* target) {
    if (target == current) return 1;
    const bool own = target && target != defaultTarget;
    CacheItem* item = nullptr;
    if (own) {
        // Drawing goes to the frame buffer's top-left corner: the target must fit it.
        if (target->GetWidth() > EFB_WIDTH || target->GetHeight() > EFB_HEIGHT) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"FGraphicsDeviceWii: a target of %u x %u is larger than the %u x %u frame buffer\n",
                   target->GetWidth(), target->GetHeight(), EFB_WIDTH, EFB_HEIGHT);
            return 0;
        }
        item = FindCacheItem(target->GetResID());
        if (!item) {
            item = ProvideTextureCopy(target, PRIORITY_TARGET);
            if (!item) return 0;
        }
    }
    // Targets are all drawn in the same corner of the frame buffer, so the old one has to be saved
    // before the next drawing overwrites it.
    if (current && current != defaultTarget) CopyOutTarget(current);
    FTexture* next = own ? target : defaultTarget;
    if (item) item->LastUse = m_FrameCounter;
    FtReplaceCounted(current, next);
    return 1;
}

int FGraphicsDeviceWii::SetRenderTarget(FTexture* target, uint32_t) {
    return SwitchTarget(m_pColorTarget, m_pDefaultColorTarget, target);
}

int FGraphicsDeviceWii::SetDepthTarget(FTexture* target) {
    return SwitchTarget(m_pDepthTarget, m_pDefaultDepthTarget, target);
}

// Reads the cached copy, not the frame buffer, so it sees what the last CopyOutTarget stored; a
// target still being drawn to has to be switched away first. A source without a copy returns 1 and
// leaves the destination untouched.
int FGraphicsDeviceWii::CopyEFB(FTexture* source, FTexture* destination) {
    if (!source || !destination) return 0;
    CacheItem* item = FindCacheItem(source->GetResID());
    if (!item || !item->Resource) return 1;
    const FTextureWii* copy = static_cast<const FTextureWii*>(item->Resource);
    const uint32_t sw = copy->GetWidth(), sh = copy->GetHeight();
    const uint32_t dw = destination->GetWidth(), dh = destination->GetHeight();
    uint8_t* pixels = destination->GetPixels(0, 0);
    if (copy->GetFormat() != GX_TF_RGBA8 || !copy->GetImage()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::CopyEFB: the source is not an RGBA8 target\n");
        return 0;
    }
    if (destination->GetFormat() != FTexture::FORMAT_A8R8G8B8 || !pixels) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::CopyEFB: the destination has no A8R8G8B8 pixels\n");
        return 0;
    }
    if (dw > sw || dh > sh) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"FGraphicsDeviceWii::CopyEFB: a destination of %u x %u is larger than the %u x %u source\n", dw, dh,
               sw, sh);
        return 0;
    }
    // The centred destination-sized part, in whole tiles of 4 x 4 texels.
    const uint32_t tilesPerRow = (sw + 3) / 4, tileRows = (sh + 3) / 4;
    // Half the difference in texels, divided by 4 for tiles, is a shift by 3: 640 to 320 skips 40
    // tiles, or 160 texels. Other differences round down, so 12 spare texels leave 4 on the left
    // and 8 on the right.
    const uint32_t offsetX = (sw - dw) >> 3, offsetY = (sh - dh) >> 3;
    const size_t pitch = size_t(dw) * 4;
    const uint8_t* tiles = copy->GetImage();
    for (uint32_t j = 0; j < (dh + 3) / 4; j++) {
        for (uint32_t l = 0; l < (dw + 3) / 4; l++) {
            const uint32_t tx = offsetX + l, ty = offsetY + j;
            if (tx >= tilesPerRow || ty >= tileRows) continue;
            // An RGBA8 tile takes 64 bytes, 16 texels of 4 bytes. With 160 tiles a row, tile 3 of
            // row 2 starts at (2 * 160 + 3) * 64 = 20672.
            const uint8_t* tile = tiles + (size_t(ty) * tilesPerRow + tx) * 64;
            for (uint32_t t = 0; t < 16; t++) {
                const uint32_t x = 4 * l + (t & 3), y = 4 * j + (t >> 2);
                // The last tile may reach past the destination: at a width of 6, the second tile
                // covers columns 4 to 7 and the last two are dropped.
                if (x >= dw || y >= dh) continue;
                uint8_t* out = pixels + y * pitch + size_t(x) * 4;
                // The first 32 bytes of a tile hold alpha and red pairs, the next 32 green and
                // blue. Texel 5 is gathered from bytes 10, 11, 42 and 43.
                out[0] = tile[2 * t];
                out[1] = tile[2 * t + 1];
                out[2] = tile[32 + 2 * t];
                out[3] = tile[32 + 2 * t + 1];
            }
        }
    }
    return 1;
}
