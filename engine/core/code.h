// Program source kept as a resource: raw source bytes and the name of the
// language they are written in ("hlsl" for the renderer's generated shaders).
#pragma once

#include <cstdint>

#include "engine/core/resource.h"
#include "engine/system/str.h"

class FArchive;

class FCode : public FResource {
    FDECLARE_CLASS(FCode, FResource)

public:
    // An empty language name, no source, size 0.
    FCode();
    // Frees the source bytes.
    ~FCode() override;

    // Replaces the source by a copy of size bytes (none when size is 0 or no
    // bytes are given; the size is kept either way) and sets the language name.
    // Returns 1.
    int Init(const wchar_t* language, const void* source, uint32_t size);

    // The object part, then the language name, the size in the archive's byte
    // order and the source bytes as they are.
    void Serialize(FArchive& archive) override;

    const FString& GetLanguage() const { return m_Language; }
    const uint8_t* GetSource() const { return m_pSource; }
    uint32_t GetSize() const { return m_Size; }

private:
    FString m_Language;
    uint8_t* m_pSource;
    uint32_t m_Size;
};
