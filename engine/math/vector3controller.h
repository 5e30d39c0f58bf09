// Key-framed three-component vectors, interpolated linearly.
#pragma once

#include <cstdint>

#include "engine/math/keycontroller.h"
#include "engine/math/vector3.h"
#include "engine/math/vectorcontroller.h"

// A key of the vector3 controller: time and vector, 5 words.
struct FVector3Key : public FKeyController::Key {
    FVector3 Value;
};

class FVector3Controller : public FTVectorController<FVector3Key, 3> {
    FDECLARE_CLASS(FVector3Controller, FKeyController)

public:
    using Vector3Key = FVector3Key;

    FVector3Controller() {}
    // Registers the key struct "Vector3Key" and the key list as "Value".
    static void StaticInitClass();

protected:
    FVector3 StartValue() const override { return FVector3(0.0f, 0.0f, 0.0f); }
};
