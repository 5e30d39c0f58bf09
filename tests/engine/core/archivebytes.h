// Helpers for archive tests: memory archives filled with hand-made bytes, and
// the bytes an archive holds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/memarchive.h"

using Bytes = std::vector<uint8_t>;

// Opens archive for loading over bytes (the archive must be closed and empty).
inline void LoadBytes(FMemArchive& archive, const Bytes& bytes, const FName& storage = FName::NONE) {
    archive.Open(FArchive::FLAG_SAVING, 0, storage);
    if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, storage);
}

// Everything written to archive so far.
inline Bytes HeldBytes(FMemArchive& archive) {
    const uint8_t* data = archive.GetData();
    return data ? Bytes(data, data + archive.Size()) : Bytes();
}
