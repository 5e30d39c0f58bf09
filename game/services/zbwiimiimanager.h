// What the game asks of the Mii manager: where a Mii of a given id lies in a
// source of faces, and a face model of a Mii to draw. The console's Mii
// database, its faces and the manager's workings belong to the console
// services, which implement these two operations; until they do, the game
// keeps no manager and every figure wears default face 0 of the defaults.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class ZBWiiMiiManager : public FObject {
    FDECLARE_CLASS(ZBWiiMiiManager, FObject)

public:
    // Sources of faces: the console's Mii database (available Miis only),
    // the six built-in default Miis and the game's own icons.
    static constexpr int32_t SOURCE_DATABASE = 1;
    static constexpr int32_t SOURCE_DEFAULT = 7;
    static constexpr int32_t SOURCE_ICONS = 9;

    // The index of the Mii with the 8-byte id in the source, or -1.
    virtual int32_t GetDataIndex(const uint8_t id[8], int32_t source) const = 0;
    // The face model of the Mii at index in the source, as the id the
    // renderer draws it by; negative when none is made.
    virtual int32_t CreateModel(int32_t source, int32_t index) = 0;

};
