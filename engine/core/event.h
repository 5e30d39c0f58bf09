// A class's named event. Its index in the object table is the event's
// identifier; every object of the class keeps a handler list for it at a fixed
// offset. The routing tells tree-shaped users how the event travels.
#pragma once

#include <cstdint>

#include "engine/core/field.h"

class FEvent : public FField {
    FDECLARE_CLASS(FEvent, FField)

public:
    FEvent(uint32_t offset, FObject::ROUTING routing);
    // Returns a registered-once identifier to -1 (see FObject::RegisterEventOnce).
    ~FEvent() override;

    FEvent* GetNextEvent() const { return m_pNextEvent; }
    void SetNextEvent(FEvent* event) { m_pNextEvent = event; }
    uint32_t GetOffset() const { return m_Offset; }
    FObject::ROUTING GetRouting() const { return m_Routing; }

    // The identifier that names this event, reset when the event goes.
    void SetIdentifierSlot(int32_t* identifier) { m_pIdentifier = identifier; }

    // The handler list of this event inside an object of its class.
    FObject::HandlerList* GetHandlerList(FObject* object) const {
        return reinterpret_cast<FObject::HandlerList*>(reinterpret_cast<char*>(object) + m_Offset);
    }

private:
    FEvent* m_pNextEvent;
    uint32_t m_Offset;
    FObject::ROUTING m_Routing;
    int32_t* m_pIdentifier;
};
