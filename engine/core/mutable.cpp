#include "engine/core/mutable.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/mutator.h"
#include "engine/core/property.h"

// Objects are only made of classes derived from it, so the class names the
// plain object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FMutable, FObject, FObject)

FMutable::FMutable() : m_aMutators(FMEM_HEAP_DEFAULT) { m_aMutators.SetGrow(8); }

FMutable::~FMutable() { ReleaseEntries(); }

void FMutable::ReleaseEntries() {
    for (int i = 0; i < m_aMutators.GetCount(); i++) {
        FtSafeRelease(m_aMutators[i].pMutator);
        FtSafeRelease(m_aMutators[i].pProperty);
    }
    m_aMutators.Empty(-1);
}

bool FMutable::OwnsProperty(const FProperty* property) const {
    if (!property) return false;
    // A struct member's outer is a struct descriptor, never a class.
    FObject* owner = property->GetOuter();
    if (!owner || !owner->IsInstanceOf(FClass::StaticGetClass())) return false;
    return IsKindOf(static_cast<FClass*>(owner));
}

bool FMutable::SetMutator(FProperty* property, FMutator* mutator) {
    if (!OwnsProperty(property)) return false;

    int index = -1;
    for (int i = 0; i < m_aMutators.GetCount(); i++) {
        if (m_aMutators[i].pProperty == property) {
            index = i;
            break;
        }
    }

    if (!mutator) {
        if (index >= 0) {
            FtSafeRelease(m_aMutators[index].pMutator);
            FtSafeRelease(m_aMutators[index].pProperty);
            m_aMutators.Remove(index);
        }
        return true;
    }

    if (index < 0) {
        index = m_aMutators.AddZeroed(1);
        property->AddRef();
        m_aMutators[index].pProperty = property;
    }
    // The new reference is taken first, so giving an entry its own mutator
    // again keeps that mutator alive.
    Entry& entry = m_aMutators[index];
    FMutator* previous = entry.pMutator;
    mutator->AddRef();
    entry.pMutator = mutator;
    if (previous) previous->Release();
    return true;
}

void FMutable::Mutate(float time) {
    for (int i = 0; i < m_aMutators.GetCount(); i++) {
        Entry& entry = m_aMutators[i];
        if (!entry.pMutator || !entry.pProperty) continue;
        entry.pMutator->Mutate(this, entry.pProperty, time);
    }
}

FObject* FMutable::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* object = FObject::Clone(name, storage, outer, flags, deep);
    if (!object || !deep) return object;

    FMutable* copy = static_cast<FMutable*>(object);
    for (int i = 0; i < copy->m_aMutators.GetCount(); i++) {
        Entry& entry = copy->m_aMutators[i];
        FMutator* shared = entry.pMutator;
        if (!shared) continue;
        FObject* clone = shared->Clone(FName::NONE, storage, outer, flags, deep);
        if (!clone) continue;
        // The entry takes the clone over: its reference replaces the shared
        // mutator's, and the reference the clone came with is dropped.
        clone->AddRef();
        entry.pMutator = static_cast<FMutator*>(clone);
        shared->Release();
        clone->Release();
    }
    return copy;
}

void FMutable::Serialize(FArchive& archive) {
    FObject::Serialize(archive);

    if (archive.IsLoading()) {
        ReleaseEntries();
        int32_t count = 0;
        if (archive.ReadByteOrder(&count, sizeof(count)) != sizeof(count)) return;
        // Each entry holds at least a property reference (4 bytes), so a count
        // the stream cannot hold is refused before the list is allocated.
        if (!archive.CheckCount(count, sizeof(int32_t), L"mutator entries", sizeof(Entry))) return;

        m_aMutators.Empty(count);
        m_aMutators.AddZeroed(count);
        for (int i = 0; i < count; i++) {
            Entry& entry = m_aMutators[i];
            archive >> entry.pMutator;
            archive >> entry.pProperty;
            // Mutate writes at the property's offset inside this object: a
            // member of another class could lie beyond it.
            if (entry.pProperty && !OwnsProperty(entry.pProperty)) {
                FtSafeRelease(entry.pProperty);
                archive.Fail(L"a mutator entry names a member of another class");
            }
            if (archive.IsFailed()) {
                // The entries after this one were never read.
                m_aMutators.Resize(i + 1, 0);
                return;
            }
        }
    } else if (archive.IsStoring()) {
        int32_t count = m_aMutators.GetCount();
        archive.WriteByteOrder(&count, sizeof(count));
        for (int i = 0; i < count; i++) {
            const Entry& entry = m_aMutators[i];
            archive.WriteObject(entry.pMutator);
            archive << static_cast<const FProperty*>(entry.pProperty);
        }
    }
}
