// A storage file written in memory through the engine's storage writer, for
// tests: a storage of the given name, objects added at their paths, and the
// file's bytes. The builder owns its storage and objects and releases them
// when it ends, so the file can then be loaded into a clean object system.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"

class FBlob;

class StorageBuilder {
public:
    // Languages as storages number them.
    enum : int32_t { NEUTRAL = 0, GERMAN = 7, ENGLISH = 9, SPANISH = 10, FRENCH = 12, ITALIAN = 16 };

    explicit StorageBuilder(const char* name);
    // Releases the objects (newest first), then the storage.
    ~StorageBuilder();

    StorageBuilder(const StorageBuilder&) = delete;
    StorageBuilder& operator=(const StorageBuilder&) = delete;

    // Payload order (little-endian by default) and codecs (raw tables, zlib
    // objects by default).
    StorageBuilder& BigEndian(bool bigEndian);
    StorageBuilder& Codecs(FClass* tableCodec, FClass* objectCodec);

    // An object of the class at path ("Outer.Inner": the outer must have been
    // added before) in the language, entered in the storage; null when the
    // storage refuses it.
    FObject* Add(FClass* objectClass, const char* path, int32_t language = NEUTRAL);
    template <typename T>
    T* Add(const char* path, int32_t language = NEUTRAL) {
        return static_cast<T*>(Add(T::StaticGetClass(), path, language));
    }
    // A blob holding the bytes.
    FBlob* AddBlob(const char* path, const std::string& bytes, int32_t language = NEUTRAL);

    FStorage* GetStorage() const { return m_pStorage; }

    // The whole file; empty when the writer failed.
    std::vector<uint8_t> Build();

private:
    FStorage* m_pStorage;
    std::vector<std::pair<std::string, FObject*>> m_Objects;
};
