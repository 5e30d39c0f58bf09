#include "engine/core/resource.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FResource, FObject)

// Resources are built on the main thread and on the loader threads, so the
// counter is advanced atomically.
std::atomic<uint64_t> FResource::ms_nNextResID{1};

FResource::FResource() : m_Reserved(0) {
    m_ResID = StaticTakeResID();
    m_PrevResID = m_ResID;
}

void FResource::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    RenewResID();
}

void FResource::RenewResID() {
    m_PrevResID = m_ResID;
    m_ResID = StaticTakeResID();
}
