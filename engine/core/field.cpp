/*
 * Starts a field with both links null, in no list or bucket yet.
 */
#include "engine/core/field.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FField, FObject)

FField::FField() : m_pNextField(nullptr), m_pNextInBucket(nullptr) {}

FField::FField(const char* name) : FObject(name), m_pNextField(nullptr), m_pNextInBucket(nullptr) {}
