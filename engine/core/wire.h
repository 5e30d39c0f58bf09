// A mutator that copies the value of a member of another object (its source)
// into the member it drives. The source is named only by the reference the
// wire holds and its member only by a plain name.
#pragma once

#include <cstdint>

#include "engine/core/mutator.h"
#include "engine/core/name.h"

class FArchive;

class FWire : public FMutator {
    FDECLARE_CLASS(FWire, FMutator)

public:
    // No source, source member NONE.
    FWire();
    // Releases the source.
    ~FWire() override;

    // The object part, then the source as an object reference and the source
    // member's name.
    void Serialize(FArchive& archive) override;
    // Copies the source member into the target member when both are of the same
    // kind; with the name NONE an object member receives the source itself.
    // The time plays no part. 0 when nothing was written.
    int32_t Mutate(FObject* target, FProperty* property, float time) override;

    FObject* GetSource() const { return m_pSource; }
    // Replaces the source: the new one gains a reference before the old one
    // loses the wire's. Null leaves the wire without source.
    void SetSource(FObject* source);
    const FName& GetSourcePropertyName() const { return m_SourcePropertyName; }
    // The source's member the wire copies; NONE: the source itself.
    void SetSourcePropertyName(const FName& name) { m_SourcePropertyName = name; }

private:
    FObject* m_pSource;
    FName m_SourcePropertyName;
};
