// A reflected data member of a class or value struct: the value lies at a byte
// offset inside an instance of the owner (the property's outer). Each kind of
// property copies, compares, parses, writes and reads its values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/field.h"

class FArchive;

// Byte offset of a data member in an instance of its class, for registering the
// member's property. Engine classes have no virtual bases, so offsetof is exact
// for them although they are not standard-layout.
#define FPROPERTY_OFFSET(Class, Member)                                    \
    ([]() -> uint32_t {                                                    \
        _Pragma("GCC diagnostic push");                                    \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");         \
        return static_cast<uint32_t>(offsetof(Class, Member));             \
        _Pragma("GCC diagnostic pop");                                     \
    }())

class FProperty : public FField {
    FDECLARE_CLASS(FProperty, FField)

public:
    // For the kinds' in-place constructors: category NONE, the rest as allocated.
    FProperty();
    // Stores the member's place and links the property into its owner's members.
    FProperty(uint32_t offset, uint32_t size, const FName& category, uint32_t flags);
    ~FProperty() override;

    // Makes the value at dst equal to the one at src.
    virtual void CopyValue(void* dst, void* src) const = 0;
    // Releases what the value holds.
    virtual void DestroyValue(void* value) const;
    // Non-zero when the two values are equal.
    virtual int Equals(void* a, void* b) const = 0;
    // Sets the value from a wide text; non-zero when the text was taken.
    virtual int SetValue(void* value, const wchar_t* text) const = 0;
    virtual void WriteValue(FArchive& archive, void* value) const = 0;
    virtual void ReadValue(FArchive& archive, void* value) const = 0;

    const FName& GetCategory() const { return m_Category; }
    FProperty* GetNextProperty() const { return m_pNextProperty; }
    void SetNextProperty(FProperty* property) { m_pNextProperty = property; }
    uint32_t GetOffset() const { return m_Offset; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetFlags() const { return m_Flags; }

    // The address of the value inside an instance of the owner.
    void* GetValueAddress(void* instance) const { return static_cast<char*>(instance) + m_Offset; }

    // The property named by a reference (property name, owner name), as an
    // archive reads it: the owner is a class or value struct without outer, the
    // property one of its members. Returned with a reference added, or null.
    static FProperty* StaticFindReference(const FName& property, const FName& owner);

protected:
    // The width of the value, set by each kind.
    void SetSize(uint32_t size) { m_Size = size; }

private:
    FName m_Category;
    FProperty* m_pNextProperty;
    uint32_t m_Offset;
    uint32_t m_Size;
    uint32_t m_Flags;
};

// A reference to a property in an archive: the property's name, then its
// owner's name; a null property is the 32-bit value -1 alone.
FArchive& operator<<(FArchive& archive, const FProperty* property);
// Reads a reference into property: the property found with one reference
// added, or null when its owner or the property does not exist.
FArchive& operator>>(FArchive& archive, FProperty*& property);
