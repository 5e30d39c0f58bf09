/*
 * Keeps a type's declared members in intrusive lists, whose links live in the fields themselves,
 * so a field can be declared on one struct only. AddProperty links a property into three of them:
 * fields, properties and a name bucket. FindField walks one bucket, and the destructor deletes
 * through the property list.
 */
#include "engine/core/struct.h"

#include "engine/core/class.h"
#include "engine/core/property.h"

FIMPLEMENT_CLASS(FStruct, FField)

namespace {
uint32_t BucketOf(const FName& name) {
    // Names share buckets: indices 5 and 261 both give 5, so FindField must still compare names.
    return static_cast<uint32_t>(name.GetIndex()) % FStruct::FIELD_HASH_SIZE;
}
}  // namespace

FStruct::FStruct()
    : m_Size(0), m_pSuper(nullptr), m_pFields(nullptr), m_pProperties(nullptr), m_pStaticConstructor(nullptr) {
    for (FField*& head : m_apFieldHash) head = nullptr;
}

FStruct::FStruct(const char* name, uint32_t size, CONSTRUCTOR constructor)
    : FField(name),
      m_Size(size),
      m_pSuper(nullptr),
      m_pFields(nullptr),
      m_pProperties(nullptr),
      m_pStaticConstructor(constructor) {
    for (FField*& head : m_apFieldHash) head = nullptr;
}

FStruct::~FStruct() {
    FProperty* property = m_pProperties;
    m_pProperties = nullptr;
    while (property) {
        // The link is stored in the property, so it is read before the delete.
        FProperty* next = property->GetNextProperty();
        delete property;
        property = next;
    }
    m_pFields = nullptr;
    for (FField*& head : m_apFieldHash) head = nullptr;
}

void FStruct::AddProperty(FProperty* property) {
    AddField(property);
    uint32_t bucket = BucketOf(property->GetName());
    // The old head is saved as the next link before it is overwritten. Inserting in front also
    // means that of two properties with equal names the later one is found.
    property->SetNextInBucket(m_apFieldHash[bucket]);
    m_apFieldHash[bucket] = property;
    property->SetNextProperty(m_pProperties);
    m_pProperties = property;
}

void FStruct::AddField(FField* field) {
    field->SetNextField(m_pFields);
    m_pFields = field;
}

FField* FStruct::FindField(const FName& name) const {
    if (name == FName::NONE) return nullptr;
    for (FField* field = m_apFieldHash[BucketOf(name)]; field; field = field->GetNextInBucket()) {
        if (field->GetName() == name) return field;
    }
    return nullptr;
}

FStruct* FtRegisterStruct(const char* name, uint32_t size, FStruct::CONSTRUCTOR constructor) {
    FClass* structClass = FStruct::StaticGetClass();
    void* memory = FObject::StaticAllocateObject(structClass, nullptr, FName::NONE, FName::NONE, 0);
    if (!memory) return nullptr;
    FStruct* descriptor = ::new (memory) FStruct(name, size, constructor);
    descriptor->SetClass(structClass);
    descriptor->Register();
    return descriptor;
}
