/*
 * Keeps the stage, language and entry name of a shader beside the code held by its base, and
 * streams them all. The name is a heap string owned by the program and replaced through
 * AllocateEntryPoint. Loading commits the new values only once the whole entry has been read, and
 * otherwise puts the previous code back.
 */
#include "engine/graphics/graphicsprogram.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FGraphicsProgram, FProgram)

FGraphicsProgram::FGraphicsProgram()
    : m_Type(static_cast<TYPE>(0)), m_Language(static_cast<LANGUAGE>(0)), m_pEntryPoint(nullptr) {}

FGraphicsProgram::~FGraphicsProgram() {
    if (m_pEntryPoint) FtFree(m_pEntryPoint);
    m_pEntryPoint = nullptr;
}

void FGraphicsProgram::StaticInitClass() {}

// The extra zero byte terminates the name once the caller has copied length characters in. The old
// buffer is freed first, so pointers from GetEntryPoint become invalid and the text to copy must
// not lie in it.
char* FGraphicsProgram::AllocateEntryPoint(uint32_t length) {
    if (m_pEntryPoint) FtFree(m_pEntryPoint);
    m_pEntryPoint = static_cast<char*>(FtMalloc(length + 1, L"FGraphicsProgram", FMEM_HEAP_DEFAULT, 1));
    memset(m_pEntryPoint, 0, length + 1);
    return m_pEntryPoint;
}

int32_t FGraphicsProgram::Init(unsigned int type, LANGUAGE language, FCode* code, const char* entry) {
    if (!FProgram::Init(code)) return 0;
    m_Type = static_cast<TYPE>(type);
    m_Language = language;
    // A null entry keeps the name the program already has.
    if (entry) {
        size_t length = strlen(entry);
        memcpy(AllocateEntryPoint(static_cast<uint32_t>(length)), entry, length);
    }
    return 1;
}

void FGraphicsProgram::Serialize(FArchive& archive) {
    if (archive.IsLoading()) {
        // A refused entry leaves the program as it was, its code included.
        FCode* previous = GetCode();
        // The extra reference keeps the old code alive while the base loads its replacement; it is
        // dropped at the end of this branch.
        if (previous) previous->AddRef();
        FProgram::Serialize(archive);
        uint32_t type = 0, language = 0, length = 0;
        archive >> type >> language >> length;
        if (!archive.IsFailed()) {
            int64_t remaining = archive.GetRemaining();
            // The limit protects the fixed buffer below: 1024 characters still fit with their
            // terminator, 1025 are refused. A negative remaining count skips the comparison with
            // the stream.
            if (length > MAX_ENTRY_LENGTH || (remaining >= 0 && int64_t(length) > remaining)) {
                archive.Fail(L"FGraphicsProgram: the entry point's length is larger than the stream holds");
            }
        }
        char name[MAX_ENTRY_LENGTH + 1] = {};
        if (!archive.IsFailed() && length > 0 && archive.Read(name, length) != length) {
            archive.Fail(L"FGraphicsProgram: the stream ends inside the entry point");
        }
        if (archive.IsFailed()) {
            // The base's Init is called directly, so type, language and entry name stay as they
            // are.
            FProgram::Init(previous);
        } else {
            m_Type = static_cast<TYPE>(type);
            m_Language = static_cast<LANGUAGE>(language);
            // A program without a name is stored with length 0 and comes back with an empty string
            // instead of null.
            memcpy(AllocateEntryPoint(length), name, length);
        }
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        FProgram::Serialize(archive);
        uint32_t length = m_pEntryPoint ? static_cast<uint32_t>(strlen(m_pEntryPoint)) : 0;
        archive << static_cast<uint32_t>(m_Type) << static_cast<uint32_t>(m_Language) << length;
        if (length > 0) archive.Write(m_pEntryPoint, length);
    } else {
        FProgram::Serialize(archive);
    }
}
