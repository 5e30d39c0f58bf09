/*
 * Carries object state through a memory buffer: values are written in order, then read back in
 * that order once the position is returned to 0. Plain bytes go straight to the buffer. Object
 * references go in as raw addresses, and a list holds a counted reference for each. Buffer and
 * list outlast Close, so the archive can be reopened and read; Reset, which the destructor also
 * runs, empties both.
 */
#include "engine/core/objectarchive.h"

namespace {
const uint32_t kGrow = 4096;
}  // namespace

FObjectArchive::FObjectArchive() {}

FObjectArchive::~FObjectArchive() { Reset(); }

int FObjectArchive::Open(uint32_t flags) {
    // Nonzero flags mark the archive as open, and Close sets them to 0 so that the next Open
    // succeeds.
    if (GetFlags() != 0) return 0;
    SetFlags(flags);
    ClearFailed();
    m_Buffer.Grow = kGrow;
    m_Buffer.Position = 0;
    return 1;
}

int FObjectArchive::Close() {
    SetFlags(0);
    m_Buffer.Position = 0;
    return 1;
}

void FObjectArchive::Reset() {
    m_Buffer.Free();
    // One Release per entry matches the AddRef in WriteObject: an object written twice is listed
    // twice and released twice.
    for (int i = 0; i < m_apReferenced.GetCount(); i++) m_apReferenced[i]->Release();
    m_apReferenced.Empty(-1);
}

unsigned int FObjectArchive::Read(void* buffer, unsigned int count) { return m_Buffer.Read(buffer, count); }

unsigned int FObjectArchive::Write(const void* buffer, unsigned int count) {
    unsigned int written = m_Buffer.Write(buffer, count);
    if (written != count && buffer) Fail(L"the object archive cannot grow");
    return written;
}

void FObjectArchive::WriteObject(const FObject* object) {
    uintptr_t value = reinterpret_cast<uintptr_t>(object);
    Write(&value, sizeof(value));
    if (!object) return;
    FObject* written = const_cast<FObject*>(object);
    m_apReferenced.PushBack(written);
    written->AddRef();
}

FObject* FObjectArchive::ReadObject() {
    uintptr_t value = 0;
    if (Read(&value, sizeof(value)) != sizeof(value)) {
        Fail(L"the stream ends inside an object reference");
        return nullptr;
    }
    if (value == 0) return nullptr;
    // Only addresses this archive wrote (and still holds) are followed.
    for (int i = 0; i < m_apReferenced.GetCount(); i++) {
        FObject* object = m_apReferenced[i];
        if (reinterpret_cast<uintptr_t>(object) != value) continue;
        // The caller's reference is separate from the list's, so the object survives a later
        // Reset.
        object->AddRef();
        return object;
    }
    Fail(L"an object reference this archive did not write");
    return nullptr;
}
