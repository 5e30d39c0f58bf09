/*
 * Attaches an index record to a UI element as its user data and finds it again; the class check in
 * StaticOf makes user data of another class count as no record.
 */
#include "game/ui/zbwiiuielementdata.h"

#include "engine/core/class.h"
#include "engine/ui/uielement.h"

FIMPLEMENT_CLASS(ZBWiiUIElementData, FObject)

ZBWiiUIElementData::ZBWiiUIElementData() : m_Flags(0), m_Index(-1), m_Value(0), m_HoverTime(0.0f), m_Hovering(0) {}

ZBWiiUIElementData* ZBWiiUIElementData::StaticAttach(FUIElement* element, int index) {
    if (!element) return nullptr;
    ZBWiiUIElementData* data = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiUIElementData();
    if (!data) return nullptr;
    data->SetUIElementIndex(index);
    element->SetUserData(data);
    // The element's reference is the only one.
    data->Release();
    return data;
}

ZBWiiUIElementData* ZBWiiUIElementData::StaticOf(const FUIElement* element) {
    FObject* data = element ? element->UserData : nullptr;
    // The check must precede the cast, since the user data is held as a plain FObject.
    return data && data->IsKindOf(StaticGetClass()) ? static_cast<ZBWiiUIElementData*>(data) : nullptr;
}
