/*
 * Handles an array member by running the inner property over the elements one by one, so this code
 * knows their width but not their type. Copying and destroying work on the member's FArray, while
 * comparing, text and archive calls leave the value alone. The inner property is held by a counted
 * reference from constructor to destructor; without one, values are left untouched.
 */
#include "engine/core/arrayproperty.h"

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/nameproperty.h"

FIMPLEMENT_CLASS(FArrayProperty, FProperty)

namespace {
// Element blocks suit any value kind.
const unsigned int kAlignment = 8;

void* ElementAt(const FArray* array, int index, uint32_t width) {
    return static_cast<char*>(array->GetRawData()) + static_cast<size_t>(index) * width;
}
}  // namespace

FArrayProperty::FArrayProperty() : m_pInner(nullptr) { SetSize(sizeof(FArray)); }

FArrayProperty::FArrayProperty(uint32_t offset, const FName& category, FProperty* inner, uint32_t flags)
    : FProperty(offset, sizeof(FArray), category, flags), m_pInner(inner) {
    if (!m_pInner) return;
    m_pInner->AddRef();
    m_pInner->SetOuter(this);
}

FArrayProperty::~FArrayProperty() {
    if (!m_pInner) return;
    // Other holders may keep the inner property alive, so it must not go on naming this one as its
    // outer.
    m_pInner->SetOuter(nullptr);
    FtSafeRelease(m_pInner);
}

void FArrayProperty::CopyValue(void* dst, void* src) const {
    if (!m_pInner || dst == src) return;
    FArray* to = static_cast<FArray*>(dst);
    const FArray* from = static_cast<const FArray*>(src);
    uint32_t width = m_pInner->GetSize();
    // The old elements are released while the old count still tells how many there are.
    for (int i = 0; i < to->GetCount(); i++) m_pInner->DestroyValue(ElementAt(to, i, width));

    int count = from->GetCount() > 0 ? from->GetCount() : 0;
    // With a grow step of 8, a count of 8 over capacity 0 makes room for 16.
    to->GrowTo(count, width, kAlignment);
    to->SetCount(count);
    for (int i = 0; i < count; i++) {
        void* element = ElementAt(to, i, width);
        // The slot holds raw or released bytes here, and an inner copy may read its destination
        // first, as a partly masked FBoolProperty does.
        FNameProperty::StaticClearValue(m_pInner, element);
        m_pInner->CopyValue(element, ElementAt(from, i, width));
    }
}

void FArrayProperty::DestroyValue(void* value) const {
    if (!m_pInner) return;
    FArray* array = static_cast<FArray*>(value);
    uint32_t width = m_pInner->GetSize();
    for (int i = 0; i < array->GetCount(); i++) m_pInner->DestroyValue(ElementAt(array, i, width));
    // The array stays usable but empty, so a second call finds no elements to release.
    array->SetCount(0);
    array->Reallocate(0, width, kAlignment);
}

int FArrayProperty::Equals(void*, void*) const { return 0; }

int FArrayProperty::SetValue(void*, const wchar_t*) const { return 0; }

void FArrayProperty::WriteValue(FArchive&, void*) const {}

void FArrayProperty::ReadValue(FArchive&, void*) const {}
