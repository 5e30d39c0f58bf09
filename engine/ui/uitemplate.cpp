/*
 * Keeps an ordered list of UI elements, holding one reference per entry, and saves or loads it as
 * a count followed by the object references. Adding, loading and destruction all keep to that
 * one-reference rule, so every path that drops entries releases them first.
 */
#include "engine/ui/uitemplate.h"

#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/ui/uielement.h"

FIMPLEMENT_CLASS(FUITemplate, FObject)

namespace uitemplate {
// An element listed twice is released twice, matching the two references it was added with.
void ReleaseAll(FTList<FUIElement*>& elements) {
    for (auto it = elements.Begin(); it.IsValid(); ++it) (*it)->Release();
    elements.Empty(0);
}
}  // namespace uitemplate

FUITemplate::FUITemplate() : Elements(FMEM_HEAP_DEFAULT) {}

FUITemplate::~FUITemplate() {
    uitemplate::ReleaseAll(Elements);
    Elements.Empty(1);
}

// Appends at the end and takes its own reference, so the caller keeps the one it had; null is
// ignored.
void FUITemplate::AddChild(FUIElement* element) {
    if (!element) return;
    element->AddRef();
    Elements.Insert(element, Elements.End(), 1);
}

void FUITemplate::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        // Each element takes at least a 4-byte reference.
        if (archive.IsFailed() || !archive.CheckCount(count, 4, L"template elements")) return;
        // Elements gather here first, so a failed load leaves the current list untouched.
        std::vector<FUIElement*> read;
        for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
            FObject* object = archive.ReadObject();
            // A null reference is skipped: a count of 3 with one null yields two elements.
            if (!object) continue;
            if (!object->IsKindOf(FUIElement::StaticGetClass())) {
                wchar_t reason[256];
                FtStrPrintFW(reason, 256, L"element %d of the template %s is not a UI element", int(i),
                             static_cast<wchar_t*>(GetName().GetString()));
                archive.Fail(reason);
                // This object never entered the gathered elements, so the cleanup below would miss
                // its reference.
                object->Release();
                break;
            }
            read.push_back(static_cast<FUIElement*>(object));
        }
        if (archive.IsFailed()) {
            for (FUIElement* element : read) element->Release();
            return;
        }
        uitemplate::ReleaseAll(Elements);
        // The list keeps the reference the archive handed over.
        for (FUIElement* element : read) Elements.Insert(element, Elements.End(), 1);
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Elements.GetCount());
        for (auto it = Elements.Begin(); it.IsValid(); ++it) archive << static_cast<const FObject*>(*it);
    }
}
