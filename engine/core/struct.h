// Describes a value struct, and as the base of FClass a class: instance size,
// super type, the fields declared on it and a name hash of its properties.
#pragma once

#include <cstdint>

#include "engine/core/field.h"

class FProperty;

class FStruct : public FField {
    FDECLARE_CLASS(FStruct, FField)

public:
    typedef void (*CONSTRUCTOR)(void* memory);

    enum { FIELD_HASH_SIZE = 256 };

    // For descriptors created through their class: size 0, no super, no members.
    FStruct();
    // A named descriptor, not registered.
    FStruct(const char* name, uint32_t size, CONSTRUCTOR constructor);
    // Destroys every property declared on it.
    ~FStruct() override;

    uint32_t GetSize() const { return m_Size; }
    FStruct* GetSuper() const { return m_pSuper; }
    FField* GetFields() const { return m_pFields; }
    FProperty* GetProperties() const { return m_pProperties; }
    CONSTRUCTOR GetStaticConstructor() const { return m_pStaticConstructor; }

    // Links a property declared on this struct at the front of the field list,
    // its name bucket and the property list.
    void AddProperty(FProperty* property);
    // Links a field at the front of the field list only.
    void AddField(FField* field);
    // The field of that name in the name hash (properties declared here only), or null.
    FField* FindField(const FName& name) const;

protected:
    void SetSuper(FStruct* super) { m_pSuper = super; }

private:
    uint32_t m_Size;
    FStruct* m_pSuper;
    FField* m_pFields;
    FProperty* m_pProperties;
    CONSTRUCTOR m_pStaticConstructor;
    FField* m_apFieldHash[FIELD_HASH_SIZE];
};

// Registers a value struct descriptor under name and returns it; members are
// added afterwards as properties with the struct as their outer.
FStruct* FtRegisterStruct(const char* name, uint32_t size, FStruct::CONSTRUCTOR constructor);
