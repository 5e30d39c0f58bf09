// A resource that refers to one code object; the renderer's programs derive
// from it.
#pragma once

#include "engine/core/resource.h"

class FArchive;
class FCode;

class FProgram : public FResource {
    FDECLARE_CLASS(FProgram, FResource)

public:
    // No code.
    FProgram();
    // Releases the code.
    ~FProgram() override;

    // Holds code (null clears it); the new reference is taken before the old
    // one is released. True when a code is now set.
    bool Init(FCode* code);

    // The object part, then the code as an object reference.
    void Serialize(FArchive& archive) override;

    FCode* GetCode() const { return m_pCode; }

private:
    FCode* m_pCode;
};
