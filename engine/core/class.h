// The run-time class of engine objects: name, instance size, in-place
// constructor, super class, properties and events, and the counter that names
// unnamed instances. Class objects live in the object table under the class name.
#pragma once

#include <cstdint>
#include <new>

#include "engine/core/struct.h"
#include "engine/system/memmanager.h"

class FEvent;

class FClass : public FStruct {
    FDECLARE_CLASS(FClass, FStruct)

public:
    typedef void (*INITHOOK)();

    // Not registered yet: StaticInitClass<Name> links and registers it.
    FClass(const char* name, int32_t size, CONSTRUCTOR constructor, INITHOOK initHook);
    // Destroys the class's events; the struct part destroys its properties.
    ~FClass() override;

    // Enters the object table, then runs the class init hook (properties).
    void Register() override;

    // True when other is a proper ancestor of this class.
    bool IsDerivedFrom(const FClass* other) const;
    // True when objects can be constructed through the class: it has a
    // constructor of its own, not one inherited from a base (an abstract
    // base registers its base's constructor, and an object made through it
    // would be a bare base whose virtual calls reach the wrong code).
    bool IsConstructible() const;

    // The registered class of that name, or null (nothing logged). The text
    // form adds nothing to the name table.
    static FClass* StaticFindClass(const FName& name);
    static FClass* StaticFindClass(const char* name);

    void SetSuperClass(FClass* super) { SetSuper(super); }
    FClass* GetSuperClass() const { return static_cast<FClass*>(GetSuper()); }

    FEvent* GetEvents() const { return m_pEvents; }
    // Links an event at the front of the field list and of the event list.
    void AddEvent(FEvent* event);
    // The event of that name of this class or its nearest base that has one, or null.
    FEvent* FindEvent(const FName& name) const;

    int32_t GetInstanceCounter() const { return m_InstanceCounter; }
    void SetInstanceCounter(int32_t counter) { m_InstanceCounter = counter; }

private:
    INITHOOK m_pClassInit;
    FEvent* m_pEvents;
    int32_t m_InstanceCounter;
};

// The registration functions of a class declared with FDECLARE_CLASS. The
// in-place constructor is ConstructorClass's (the class itself, or a base for
// classes that are never created through their class); the init hook is the
// nearest StaticInitClass().
#define FIMPLEMENT_CLASS_BODY(ThisClass, SuperClass, ConstructorClass)                                    \
    FClass* ThisClass::ms_pClass = nullptr;                                                                \
    FClass* ThisClass::StaticConstructClass##ThisClass() {                                                 \
        void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));               \
        return ::new (memory) FClass(#ThisClass, static_cast<int32_t>(sizeof(ThisClass)),                  \
                                     &ConstructorClass::StaticConstructor, &ThisClass::StaticInitClass);   \
    }                                                                                                      \
    void ThisClass::StaticInitClass##ThisClass() {                                                         \
        FClass* super = SuperClass::StaticGetClass();                                                      \
        ms_pClass->SetSuperClass(super == ms_pClass ? nullptr : super);                                    \
        ms_pClass->SetClass(FClass::StaticGetClass());                                                     \
        ms_pClass->Register();                                                                             \
    }                                                                                                      \
    void ThisClass::StaticUnregisterClass() {                                                              \
        StaticExitClass();                                                                                 \
        if (ms_pClass) {                                                                                   \
            FClass* objectClass = ms_pClass;                                                               \
            objectClass->~FClass();                                                                        \
            FtFree(objectClass);                                                                           \
            ms_pClass = nullptr;                                                                           \
        }                                                                                                  \
    }

// For a class created through its class: its own in-place constructor.
#define FIMPLEMENT_CLASS(ThisClass, SuperClass)                                                            \
    void ThisClass::StaticConstructor(void* memory) { ::new (memory) ThisClass(); }                         \
    FIMPLEMENT_CLASS_BODY(ThisClass, SuperClass, ThisClass)

// For a class that registers a base's in-place constructor.
#define FIMPLEMENT_CLASS_CONSTRUCTOR(ThisClass, SuperClass, ConstructorClass)                             \
    FIMPLEMENT_CLASS_BODY(ThisClass, SuperClass, ConstructorClass)
