/*
 * Keeps one counted reference to a code object and serializes it after the base class's data, in
 * the same order for storing and loading, so the stream positions match.
 */
#include "engine/core/program.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/code.h"

FIMPLEMENT_CLASS(FProgram, FResource)

FProgram::FProgram() : m_pCode(nullptr) {}

FProgram::~FProgram() { FtSafeRelease(m_pCode); }

bool FProgram::Init(FCode* code) {
    FtReplaceCounted(m_pCode, code);
    return m_pCode != nullptr;
}

void FProgram::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteObject(m_pCode);
    } else if (archive.IsLoading()) {
        archive >> m_pCode;
    }
}
