#include "engine/core/wire.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/structproperty.h"

namespace {
// Whether a value of source's member can be copied by target's kind. Beyond
// being of the same kind, the two must describe values of the same layout:
// otherwise the copy would read past the source's value or place an object of
// the wrong class in the target.
bool SameValueType(const FProperty* target, const FProperty* source) {
    if (target->GetClass() != source->GetClass() || target->GetSize() != source->GetSize()) return false;
    if (target->IsKindOf(FStructProperty::StaticGetClass())) {
        const FStructProperty* a = static_cast<const FStructProperty*>(target);
        const FStructProperty* b = static_cast<const FStructProperty*>(source);
        return a->GetStruct() == b->GetStruct() && a->IsPointer() == b->IsPointer();
    }
    if (target->IsKindOf(FArrayProperty::StaticGetClass())) {
        const FProperty* a = static_cast<const FArrayProperty*>(target)->GetInner();
        const FProperty* b = static_cast<const FArrayProperty*>(source)->GetInner();
        if (!a || !b) return a == b;
        return SameValueType(a, b);
    }
    if (target->IsKindOf(FObjectProperty::StaticGetClass())) {
        FClass* a = static_cast<const FObjectProperty*>(target)->GetPropertyClass();
        FClass* b = static_cast<const FObjectProperty*>(source)->GetPropertyClass();
        // Objects of the source member's class must be objects of the target's.
        return !a || (b && (a == b || b->IsDerivedFrom(a)));
    }
    return true;
}
}  // namespace

FIMPLEMENT_CLASS(FWire, FMutator)

FWire::FWire() : m_pSource(nullptr), m_SourcePropertyName() {}

FWire::~FWire() { FtSafeRelease(m_pSource); }

void FWire::SetSource(FObject* source) { FtReplaceCounted(m_pSource, source); }

int32_t FWire::Mutate(FObject* target, FProperty* property, float) {
    if (!m_pSource || !target || !property) return 0;
    void* dst = property->GetValueAddress(target);

    if (m_SourcePropertyName == FName::NONE) {
        // The member receives the source object itself.
        if (!property->IsInstanceOf(FObjectProperty::StaticGetClass())) return 0;
        FClass* memberClass = static_cast<FObjectProperty*>(property)->GetPropertyClass();
        if (memberClass && !m_pSource->IsKindOf(memberClass)) return 0;
        FObject* source = m_pSource;
        property->CopyValue(dst, &source);
        return 1;
    }

    FProperty* sourceProperty = m_pSource->FindProperty(m_SourcePropertyName);
    if (!sourceProperty || !SameValueType(property, sourceProperty)) return 0;
    property->CopyValue(dst, sourceProperty->GetValueAddress(m_pSource));
    return 1;
}

void FWire::Serialize(FArchive& archive) {
    FMutator::Serialize(archive);
    if (archive.IsLoading()) {
        archive >> m_pSource;
        archive.ReadName(m_SourcePropertyName);
    } else if (archive.IsStoring()) {
        archive.WriteObject(m_pSource);
        archive.WriteName(m_SourcePropertyName);
    }
}
