#include "engine/core/code.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FCode, FResource)

FCode::FCode() : m_Language(), m_pSource(nullptr), m_Size(0) {}

FCode::~FCode() {
    FtFree(m_pSource);
    m_pSource = nullptr;
}

int FCode::Init(const wchar_t* language, const void* source, uint32_t size) {
    FtFree(m_pSource);
    m_pSource = nullptr;
    m_Size = size;
    if (size != 0 && source) {
        m_pSource = static_cast<uint8_t*>(FtMalloc(size, nullptr, FMEM_HEAP_DEFAULT, 1));
        if (m_pSource) FtMemCopy(m_pSource, source, size);
    }
    m_Language = language ? language : L"";
    return 1;
}

void FCode::Serialize(FArchive& archive) {
    FResource::Serialize(archive);

    if (archive.IsStoring()) {
        archive << m_Language;
        // A code whose bytes were never given writes none, so its size is 0.
        uint32_t size = m_pSource ? m_Size : 0;
        archive.WriteByteOrder(&size, sizeof(size));
        if (size) archive.Write(m_pSource, size);
        return;
    }
    if (!archive.IsLoading()) return;

    archive >> m_Language;
    uint32_t size = 0;
    if (archive.ReadByteOrder(&size, sizeof(size)) != sizeof(size)) return;
    // The bytes follow the size: a size the stream cannot hold is refused
    // before anything is allocated.
    if (size > INT32_MAX) {
        archive.Fail(L"source size beyond 2 GiB");
        return;
    }
    // The block grows as the bytes arrive, so a claim the stream does not
    // hold is never allocated whole; a stream that fails leaves the code as it was.
    uint8_t* source = nullptr;
    if (!archive.ReadStatedBlock(size, size, FMEM_HEAP_DEFAULT, 1, L"the source bytes", source)) return;
    FtFree(m_pSource);
    m_pSource = source;
    m_Size = size;
}
