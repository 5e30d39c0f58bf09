#include "engine/app/levelarchive.h"

#include "engine/core/class.h"

FLevel::Archive::Archive(const FName& sourceStorage, FLevel* sourceLevel, const FName& targetStorage,
                         FLevel* targetLevel)
    : m_apWritten(FMEM_HEAP_DEFAULT),
      m_SourceStorage(sourceStorage),
      m_pSourceLevel(sourceLevel),
      m_TargetStorage(targetStorage),
      m_pTargetLevel(targetLevel) {
    m_apWritten.SetGrow(8);
}

FLevel::Archive::~Archive() {
    Reset();
    Close();
}

int FLevel::Archive::Open(uint32_t flags, uint32_t grow) {
    if (GetFlags() != 0) return 0;
    SetFlags(flags);
    ClearFailed();
    m_Buffer.Grow = grow ? grow : DEFAULT_GROW;
    m_Buffer.Position = 0;
    return 1;
}

int FLevel::Archive::Close() {
    SetFlags(0);
    m_Buffer.Position = 0;
    return 1;
}

void FLevel::Archive::Reset() {
    m_Buffer.Free();
    // Taken out first: a release may destroy an object whose destructor reaches here.
    while (m_apWritten.GetCount() > 0) {
        int last = m_apWritten.GetCount() - 1;
        FObject* object = m_apWritten[last];
        m_apWritten.Remove(last);
        object->Release();
    }
    m_apWritten.Empty(0);
    m_Copies.Empty();
    m_Sources.Empty();
}

unsigned int FLevel::Archive::Read(void* buffer, unsigned int count) { return m_Buffer.Read(buffer, count); }

unsigned int FLevel::Archive::Write(const void* buffer, unsigned int count) {
    unsigned int written = m_Buffer.Write(buffer, count);
    if (written != count && buffer) Fail(L"the level clone archive cannot grow");
    return written;
}

void FLevel::Archive::WriteEntry(FObject* object) {
    // Growing by a fixed step would copy the table once per step: grow with it.
    if (m_apWritten.GetCount() > m_apWritten.GetGrow()) m_apWritten.SetGrow(m_apWritten.GetCount());
    uint32_t index = static_cast<uint32_t>(m_apWritten.PushBack(object)) + 1;
    *this << index;
}

void FLevel::Archive::WriteObject(const FObject* constObject) {
    FObject* object = const_cast<FObject*>(constObject);
    if (!object) {
        *this << uint32_t(0);
        return;
    }
    if (object->GetStorage() != m_SourceStorage) {
        // Shared: both levels refer to the very same object.
        object->AddRef();
        WriteEntry(object);
        return;
    }
    FTMap<FObject*, FObject*>::Iterator found = m_Copies.Find(object);
    if (found) {
        FObject* copy = found->Value;
        copy->AddRef();
        WriteEntry(copy);
        return;
    }
    FObject* copy = FObject::StaticConstructObject(object->GetClass(), m_pTargetLevel, object->GetName(),
                                                   m_TargetStorage, object->GetFlags());
    if (!copy) {
        Fail(L"an object of the level cannot be copied");
        *this << uint32_t(0);
        return;
    }
    m_Copies.Insert(object, copy);
    m_Sources.Insert(copy, object);
    WriteEntry(copy);
    object->Lock();
    object->Serialize(*this);
    object->Unlock();
}

FObject* FLevel::Archive::ReadObject() {
    uint32_t index = 0;
    *this >> index;
    if (IsFailed()) return nullptr;
    if (index == 0) return nullptr;
    if (index > static_cast<uint32_t>(m_apWritten.GetCount())) {
        Fail(L"an object reference this archive did not write");
        return nullptr;
    }
    FObject* object = m_apWritten[static_cast<int>(index - 1)];
    if (object->GetStorage() == m_TargetStorage) {
        // The first meeting with a copy reads the state its source wrote here.
        FTMap<FObject*, FObject*>::Iterator pending = m_Sources.Find(object);
        if (pending && pending->Value) {
            // Marked read rather than removed: a removal rebuilds the map's
            // buckets, which for every copy of a level would cost its square.
            pending->Value = nullptr;
            object->Lock();
            object->Serialize(*this);
            object->Unlock();
        }
    }
    object->AddRef();
    return object;
}
