// A member of a class or value struct (a property or an event). Its owner is
// its outer object; the owner links its fields into a list and a name hash.
#pragma once

#include "engine/core/object.h"

class FField : public FObject {
    FDECLARE_CLASS(FField, FObject)

public:
    // For fields created through their class: registered, links empty.
    FField();
    // For class objects and struct descriptors: named, not registered, links empty.
    explicit FField(const char* name);

    FField* GetNextField() const { return m_pNextField; }
    void SetNextField(FField* field) { m_pNextField = field; }
    FField* GetNextInBucket() const { return m_pNextInBucket; }
    void SetNextInBucket(FField* field) { m_pNextInBucket = field; }

private:
    FField* m_pNextField;
    FField* m_pNextInBucket;
};
