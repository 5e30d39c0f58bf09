#include "engine/core/event.h"

#include "engine/core/class.h"

// Events are only made by FObject::RegisterEvent, so the class keeps the field's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FEvent, FField, FField)

FEvent::FEvent(uint32_t offset, FObject::ROUTING routing)
    : m_pNextEvent(nullptr), m_Offset(offset), m_Routing(routing), m_pIdentifier(nullptr) {}

FEvent::~FEvent() {
    if (m_pIdentifier) *m_pIdentifier = -1;
}
