// Key-framed four-component vectors, interpolated linearly.
#pragma once

#include <cstdint>

#include "engine/math/keycontroller.h"
#include "engine/math/vector4.h"
#include "engine/math/vectorcontroller.h"

// A key of the vector4 controller: time and vector, 6 words.
struct FVector4Key : public FKeyController::Key {
    FVector4 Value;
};

class FVector4Controller : public FTVectorController<FVector4Key, 4> {
    FDECLARE_CLASS(FVector4Controller, FKeyController)

public:
    using Vector4Key = FVector4Key;

    FVector4Controller() {}
    // Registers the key struct "Vector4Key" and the key list as "Value".
    static void StaticInitClass();

protected:
    // w starts at 1, as for a colour or a point.
    FVector4 StartValue() const override { return FVector4(0.0f, 0.0f, 0.0f, 1.0f); }
};
