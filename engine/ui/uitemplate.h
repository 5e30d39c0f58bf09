// A stored, ordered list of prototype UI elements. A content control given a
// template clones its elements into its own children; the prototypes are
// never attached to a context themselves.
//
// Stored record after the object's: the element count (i32), then each
// element as an object reference, in list order.
#pragma once

#include "engine/core/list.h"
#include "engine/core/object.h"

class FArchive;
class FUIElement;

class FUITemplate : public FObject {
    FDECLARE_CLASS(FUITemplate, FObject)

public:
    FUITemplate();
    // Releases every element.
    ~FUITemplate() override;

    // A damaged record (a count the bytes cannot hold, a reference that is no
    // UI element) fails the archive and leaves the list as it was; null
    // references are skipped.
    void Serialize(FArchive& archive) override;

    // Appends the element (counted); null is ignored.
    void AddChild(FUIElement* element);

    FTList<FUIElement*>& GetElements() { return Elements; }
    int GetCount() const { return Elements.GetCount(); }

    FTList<FUIElement*> Elements;  // counted, in order
};
