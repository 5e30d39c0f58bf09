/*
 * Adjusts two inherited flag bits at construction and leaves serialization to FEntity.
 */
#include "engine/app/info.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FInfo, FEntity)

FInfo::FInfo() {
    Flags |= FLAG_STATIC;
    Flags &= ~uint32_t(FLAG_VISIBLE);
}

FInfo::~FInfo() {}

void FInfo::Serialize(FArchive& archive) { FEntity::Serialize(archive); }
