// Small steps the part suites share: a customise key set as the editor
// sets it, and whether a model part of the part's instance is drawn.
#pragma once

#include <cstdint>

#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisignalsteps.h"

inline void CustomizeKey(ZBWiiPart* part, const char* key, int32_t value) {
    ZBWiiPart::CustomizeValue v;
    v.Value = value;
    part->Customize(FName(key), v);
}

// The model part (of the first level of detail) has its drawn bit; false
// without an instance or for -1.
inline bool ModelPartDrawn(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found && (found->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
}
