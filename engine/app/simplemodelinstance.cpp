/*
 * Fills an entity's instance of a simple model: Init empties it, checks the model's class, mirrors
 * the parts through a callback, then takes the model's geometry and material. Both pointers are
 * null or hold a counted reference, which Reset gives back. The destructor ends in the same Reset.
 */
#include "engine/app/simplemodelinstance.h"

#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"

FIMPLEMENT_CLASS(FSimpleModelInstance, FModelInstance)

namespace {
FModelInstance::Part* CreateSimplePart(const FModel::ModelPart* source) {
    FSimpleModelInstance::SimplePart* part = new FSimpleModelInstance::SimplePart();
    // The cast holds only for this kind; a part of another kind keeps the identity its constructor
    // set.
    if (source->GetKind() == FModel::KIND_SIMPLE) {
        part->Transform = static_cast<const FModel::SimpleModelPart*>(source)->GetTransform();
    }
    return part;
}
}  // namespace

FSimpleModelInstance::FSimpleModelInstance() : m_pGeometry(nullptr), m_pMaterial(nullptr) {}

FSimpleModelInstance::~FSimpleModelInstance() { FSimpleModelInstance::Reset(); }

void FSimpleModelInstance::Init(FModel* model) {
    Reset();
    // This check must precede the static_cast below, which tests nothing itself.
    if (!CheckModel(model, FSimpleModel::StaticGetClass(), L"FSimpleModelInstance")) return;
    FModelInstance::Init(model);
    MirrorParts(model, CreateSimplePart);
    FSimpleModel* simple = static_cast<FSimpleModel*>(model);
    SetGeometry(simple->GetGeometry());
    SetMaterial(simple->GetMaterial());
}

void FSimpleModelInstance::Reset() {
    FModelInstance::Reset();
    FtSafeRelease(m_pGeometry);
    FtSafeRelease(m_pMaterial);
}

void FSimpleModelInstance::SetGeometry(FGeometry* geometry) { FtReplaceCounted(m_pGeometry, geometry); }
void FSimpleModelInstance::SetMaterial(FMaterial* material) { FtReplaceCounted(m_pMaterial, material); }
