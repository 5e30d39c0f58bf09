/*
 * Ties a property to its owner and lets archives refer to it by name. Construction adds the
 * property to the struct or class that is its outer. The stream operators write a property name
 * and an owner name, and reading looks the pair up again through StaticFindReference.
 */
#include "engine/core/property.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FProperty, FField, FField)

FProperty::FProperty() : m_pNextProperty(nullptr) {}

// The outer is read during construction, so it must be set before this constructor runs.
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
    // The owner found above limits the search, so members of the same name in different structs
    // stay distinct.
    FObject* member = FObject::StaticFindObject(FProperty::StaticGetClass(), found, property, FName::NONE, 0, -1);
    if (!member) return nullptr;
    member->AddRef();
    return static_cast<FProperty*>(member);
}

FArchive& operator<<(FArchive& archive, const FProperty* property) {
    if (!property) {
        int32_t none = -1;
        archive.WriteByteOrder(&none, sizeof(none));
        return archive;
    }
    FObject* owner = property->GetOuter();
    archive.WriteName(property->GetName());
    archive.WriteName(owner ? owner->GetName() : FName::NONE);
    return archive;
}

FArchive& operator>>(FArchive& archive, FProperty*& property) {
    FName name;
    archive.ReadName(name);
    // A null reference has no owner name after it, so reading must stop here or it would consume
    // the next value's bytes.
    if (name == FName::NONE) {
        property = nullptr;
        return archive;
    }
    FName owner;
    archive.ReadName(owner);
    // The old pointer is overwritten without a Release, so a caller must first give up a reference
    // it holds there.
    property = FProperty::StaticFindReference(name, owner);
    return archive;
}
