#include "engine/core/property.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FProperty, FField, FField)

FProperty::FProperty() : m_pNextProperty(nullptr) {}

FProperty::FProperty(uint32_t offset, uint32_t size, const FName& category, uint32_t flags)
    : m_Category(category), m_pNextProperty(nullptr), m_Offset(offset), m_Size(size), m_Flags(flags) {
    // Only a struct or class keeps members; any other outer leaves the property unattached.
    FObject* owner = GetOuter();
    if (owner && owner->IsKindOf(FStruct::StaticGetClass())) static_cast<FStruct*>(owner)->AddProperty(this);
}

FProperty::~FProperty() {}

void FProperty::DestroyValue(void*) const {}

FProperty* FProperty::StaticFindReference(const FName& property, const FName& owner) {
    if (property == FName::NONE) return nullptr;
    FObject* found = FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, owner, FName::NONE, 0, -1);
    if (!found) return nullptr;
    FObject* member = FObject::StaticFindObject(FProperty::StaticGetClass(), found, property, FName::NONE, 0, -1);
    if (!member) return nullptr;
    member->AddRef();
    return static_cast<FProperty*>(member);
}
