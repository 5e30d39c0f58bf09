// A raw block of bytes kept as an object in a storage: configuration texts,
// image data of the save banner. The block read from an archive is rounded up
// to whole 32-byte units, aligned to 32 bytes and zero beyond the size.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FArchive;

class FBlob : public FObject {
    FDECLARE_CLASS(FBlob, FObject)

public:
    // Empty: size 0, no data.
    FBlob();
    // Frees the data block.
    ~FBlob() override;

    // Registers the integer property "Size" (category "Blob").
    static void StaticInitClass();

    // The object part, then the size and the bytes. Reading replaces the data
    // block; a size the stream cannot hold is refused before anything is allocated.
    void Serialize(FArchive& archive) override;

    // Replaces the data by a copy of size bytes (for tools that build storages).
    void SetData(const void* data, uint32_t size);

    uint32_t GetSize() const { return m_Size; }
    const uint8_t* GetData() const { return m_pData; }

private:
    // Makes the block hold size bytes, all zero, rounded up to 32; false when
    // the memory is missing (the blob is then empty).
    bool Allocate(uint32_t size);

    uint32_t m_Size;
    uint8_t* m_pData;
};
