// A program for a programmable stage of the graphics device: the source text
// (a code object held by the program base), the stage it runs on, its
// language and the name of its entry function. The class only stores and
// serialises; compiling is the device's business.
//
// Stored after the program base: type, language and the entry point's length
// L (32-bit each, archive order), then the L characters without terminator.
#pragma once

#include <cstdint>

#include "engine/core/program.h"

class FArchive;
class FCode;

class FGraphicsProgram : public FProgram {
    FDECLARE_CLASS(FGraphicsProgram, FProgram)

public:
    // The stage a program runs on; the device addresses constants by it too.
    enum TYPE : uint32_t {
        TYPE_VERTEX = 1,
        TYPE_FRAGMENT = 2,
    };
    // Source languages; only the high-level shading language is used.
    enum LANGUAGE : uint32_t {
        LANGUAGE_HLSL = 6,
    };

    // A stored entry name longer than this is refused.
    static constexpr uint32_t MAX_ENTRY_LENGTH = 1024;

    // Type 0, no entry point.
    FGraphicsProgram();
    // Frees the entry point; the base releases the code.
    ~FGraphicsProgram() override;

    // Keeps the code; without code returns false and changes nothing else.
    // Otherwise stores type and language and, when entry is not null, a copy
    // of the entry name.
    int32_t Init(unsigned int type, LANGUAGE language, FCode* code, const char* entry);

    void Serialize(FArchive& archive) override;

    TYPE GetType() const { return m_Type; }
    LANGUAGE GetLanguage() const { return m_Language; }
    // The entry name, or null.
    const char* GetEntryPoint() const { return m_pEntryPoint; }

    // No reflected properties.
    static void StaticInitClass();

private:
    // Replaces the entry name with a zero-filled buffer of length + 1 bytes.
    char* AllocateEntryPoint(uint32_t length);

    TYPE m_Type;
    LANGUAGE m_Language;
    char* m_pEntryPoint;
};
