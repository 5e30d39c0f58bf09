#include "engine/core/blob.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FBlob, FObject)

namespace {
// The data block is kept in whole units of this many bytes, aligned to it.
const uint32_t kUnit = 32;
// The largest size whose rounding up stays within 32 bits and signed positions.
const uint32_t kMaxSize = 0x7FFFFFFFu & ~(kUnit - 1);
}  // namespace

FBlob::FBlob() : m_Size(0), m_pData(nullptr) {}

FBlob::~FBlob() {
    FtFree(m_pData);
    m_pData = nullptr;
}

void FBlob::StaticInitClass() {
    new (ms_pClass, FName("Size"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FBlob, m_Size), FName("Blob"), 0);
}

bool FBlob::Allocate(uint32_t size) {
    uint32_t bytes = (size + kUnit - 1) & ~(kUnit - 1);
    if (bytes == 0) {
        FtFree(m_pData);
        m_pData = nullptr;
        m_Size = 0;
        return true;
    }
    uint8_t* data = static_cast<uint8_t*>(FtRealloc(m_pData, bytes, nullptr, FMEM_HEAP_MEM1, kUnit));
    if (!data) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FBlob: out of memory for %u bytes\n", bytes);
        // A failed reallocation leaves the old block; the blob lets it go.
        FtFree(m_pData);
        m_pData = nullptr;
        m_Size = 0;
        return false;
    }
    m_pData = data;
    FtMemZero(m_pData, bytes);
    m_Size = size;
    return true;
}

void FBlob::SetData(const void* data, uint32_t size) {
    if (size > kMaxSize) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FBlob: a block of %u bytes is too large\n", size);
        return;
    }
    if (!Allocate(size)) return;
    if (size && data) FtMemCopy(m_pData, data, size);
}

void FBlob::Serialize(FArchive& archive) {
    FObject::Serialize(archive);

    if (archive.IsStoring()) {
        uint32_t size = m_pData ? m_Size : 0;
        archive.WriteByteOrder(&size, sizeof(size));
        if (size) archive.Write(m_pData, size);
        return;
    }
    if (!archive.IsLoading()) return;

    uint32_t size = 0;
    if (archive.ReadByteOrder(&size, sizeof(size)) != sizeof(size)) return;
    // Checked before the rounding, which would otherwise wrap, and before
    // anything is allocated.
    if (size > kMaxSize) {
        archive.Fail(L"blob size beyond 2 GiB");
        return;
    }
    // The block grows as the bytes arrive: the size is the file's claim, and
    // a compressed stream may claim far more than it holds.
    // A stream that fails leaves the blob as it was.
    uint32_t bytes = (size + kUnit - 1) & ~(kUnit - 1);
    uint8_t* data = nullptr;
    if (!archive.ReadStatedBlock(size, bytes, FMEM_HEAP_MEM1, kUnit, L"a blob's data", data)) return;
    FtFree(m_pData);
    m_pData = data;
    m_Size = size;
}
