// What a screen keeps on a button, slider or icon it made: the index the
// element stands for, a second number, and the state of the element's hover
// effect. Made through its class with no outer object and no name and
// handed to the element as its user data; the element holds the only
// reference.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FUIElement;

class ZBWiiUIElementData : public FObject {
    FDECLARE_CLASS(ZBWiiUIElementData, FObject)

public:
    enum FLAGS : uint32_t {
        FLAG_NO_HOVER_GROWTH = 0x1,  // the element keeps its size under a pointer
    };

    ZBWiiUIElementData();

    void SetUIElementIndex(int index) { m_Index = index; }
    int32_t GetUIElementIndex() const { return m_Index; }

    // A new record (made through the class, flags 0) attached to the element,
    // which holds it from then on; the previous user data loses the element's
    // reference. Null when the record cannot be made or the element is null.
    static ZBWiiUIElementData* StaticAttach(FUIElement* element, int index);
    // The element's user data when it is a record of this class, else null.
    static ZBWiiUIElementData* StaticOf(const FUIElement* element);

    uint32_t m_Flags;
    int32_t m_Index;
    int32_t m_Value;
    float m_HoverTime;   // seconds of effect time
    uint32_t m_Hovering;  // 1 while a pointer is on the element
};
