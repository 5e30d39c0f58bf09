// An object whose reflected members can be driven over time: it pairs members
// of its own class with mutators, and each Mutate lets every mutator write its
// member's value for the time.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FArchive;
class FMutator;
class FProperty;

class FMutable : public FObject {
    FDECLARE_CLASS(FMutable, FObject)

public:
    // One member driven by one mutator; each holds a counted reference.
    struct Entry {
        FMutator* pMutator;
        FProperty* pProperty;
    };

    // An empty list.
    FMutable();
    // Releases every entry's mutator and property.
    ~FMutable() override;

    // The object's copy. Not deep, copy and source share their mutators; deep,
    // every entry of the copy holds a clone of its mutator (named automatically).
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // The object part, then the entries: count, then per entry the mutator as an
    // object reference and the property as a property reference.
    void Serialize(FArchive& archive) override;
    // Lets every entry's mutator write its member for time, in list order.
    virtual void Mutate(float time);

    // Gives the property (a member of this object's class) the mutator, or with
    // a null mutator removes its entry. False, changing nothing, when the
    // property does not belong to the object's class.
    bool SetMutator(FProperty* property, FMutator* mutator);

    const FTArray<Entry>& GetMutators() const { return m_aMutators; }

private:
    // Releases the references of every entry and empties the list.
    void ReleaseEntries();
    // Whether property is a member of this object's class or of one of its bases.
    bool OwnsProperty(const FProperty* property) const;

    FTArray<Entry> m_aMutators;
};
