// One morph target's blend weight, mutable so that mutators can drive it.
//
// Stored form after the mutable part: Weight (f32).
#pragma once

#include "engine/core/mutable.h"

class FArchive;

class FMorph : public FMutable {
    FDECLARE_CLASS(FMorph, FMutable)

public:
    // Weight 0.
    FMorph();
    ~FMorph() override;

    // Registers "Weight" (category "Morph").
    static void StaticInitClass();

    // A stream that ends early leaves the weight as it was.
    void Serialize(FArchive& archive) override;

    float Weight;
};
