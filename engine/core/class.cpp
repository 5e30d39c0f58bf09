/*
 * Keeps the run-time record of a class: its super class, constructor and own events. Ancestry,
 * constructibility and inherited events are found by walking the super links up to null, so the
 * super class must be linked before these are asked. Registering enters the class in the object
 * table, which the lookups by name search.
 */
#include "engine/core/class.h"

#include "engine/core/event.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FClass, FStruct, FStruct)

FClass::FClass(const char* name, int32_t size, CONSTRUCTOR constructor, INITHOOK initHook)
    : FStruct(name, static_cast<uint32_t>(size), constructor),
      m_pClassInit(initHook),
      m_pEvents(nullptr),
      m_InstanceCounter(1) {}

FClass::~FClass() {
    FEvent* event = m_pEvents;
    m_pEvents = nullptr;
    while (event) {
        // The link lives inside the event, so it is read before the event is deleted.
        FEvent* next = event->GetNextEvent();
        delete event;
        event = next;
    }
}

void FClass::Register() {
    FObject::Register();
    // The hook runs after the registration because it may attach properties to the class, as
    // FBlob's does.
    if (m_pClassInit) m_pClassInit();
}

bool FClass::IsDerivedFrom(const FClass* other) const {
    if (!other) return false;
    // The walk starts at the super class, so a class does not count as derived from itself.
    for (const FClass* ancestor = GetSuperClass(); ancestor; ancestor = ancestor->GetSuperClass()) {
        if (ancestor == other) return true;
    }
    return false;
}

bool FClass::IsConstructible() const {
    CONSTRUCTOR constructor = GetStaticConstructor();
    if (!constructor) return false;
    // Every ancestor is compared, since the constructor may come from further up than the direct
    // base.
    for (const FClass* base = GetSuperClass(); base; base = base->GetSuperClass()) {
        if (base->GetStaticConstructor() == constructor) return false;
    }
    return true;
}

FClass* FClass::StaticFindClass(const FName& name) {
    if (name == FName::NONE) return nullptr;
    return static_cast<FClass*>(StaticFindObject(FClass::StaticGetClass(), nullptr, name, FName::NONE, 1, -1));
}

FClass* FClass::StaticFindClass(const char* name) { return StaticFindClass(FName::StaticFindName(name)); }

void FClass::AddEvent(FEvent* event) {
    AddField(event);
    // This overwrites the event's only link, so an event belongs to one class and is added once;
    // adding the head again would link it to itself.
    event->SetNextEvent(m_pEvents);
    m_pEvents = event;
}

FEvent* FClass::FindEvent(const FName& name) const {
    if (name == FName::NONE) return nullptr;
    // Own events come first, so one here hides a base's event of the same name.
    for (const FClass* objectClass = this; objectClass; objectClass = objectClass->GetSuperClass()) {
        for (FEvent* event = objectClass->m_pEvents; event; event = event->GetNextEvent()) {
            if (event->GetName() == name) return event;
        }
    }
    return nullptr;
}
