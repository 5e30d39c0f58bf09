/*
 * Keeps a snapshot of live objects as a byte stream plus a list of the object pointers written to
 * it. Writing an object puts down its address and, at the first reference within the archive's
 * storage, lets the object serialize itself into the same stream. Reading looks each address up in
 * that list before following it, then has the same object read its state back. The usual cycle is
 * Open, write, Close, Open, read, Close, with bytes and references kept until Reset.
 */
#include "engine/core/memarchive.h"

#include <climits>
#include <cstdint>

#include "engine/system/memmanager.h"

namespace {
const uint32_t kDefaultGrow = 4096;
}  // namespace

unsigned int FMemArchive::Buffer::Read(void* buffer, unsigned int count) {
    if (count == 0 || !buffer) return 0;
    // Seek can leave the position past the end; testing that first keeps the unsigned Size -
    // Position below from wrapping.
    if (Position > Size) return 0;
    if (count > Size - Position) count = Size - Position;
    if (count == 0) return 0;
    FtMemCopy(buffer, pData + Position, count);
    Position += count;
    return count;
}

unsigned int FMemArchive::Buffer::Write(const void* buffer, unsigned int count) {
    if (count == 0 || !buffer) return 0;
    // Positions are handed out as int: the stream stays below 2 GiB.
    uint64_t end = static_cast<uint64_t>(Position) + count;
    if (end > INT_MAX) return 0;
    if (end > Capacity) {
        uint64_t grow = Grow ? Grow : kDefaultGrow;
        // Rounds the missing bytes up to whole grow steps. With Capacity 4096, end 9000 and grow
        // 4096, 4904 bytes are missing, which makes two steps and a capacity of 12288.
        uint64_t capacity = Capacity + (end - Capacity + grow - 1) / grow * grow;
        if (capacity > UINT32_MAX) capacity = end;
        uint8_t* data = static_cast<uint8_t*>(FtRealloc(pData, static_cast<unsigned long>(capacity), nullptr,
                                                        FMEM_HEAP_DEFAULT, 1));
        if (!data) return 0;
        // A position moved past the end leaves a gap; it reads as zeros.
        FtMemZero(data + Capacity, static_cast<unsigned long>(capacity - Capacity));
        pData = data;
        Capacity = static_cast<uint32_t>(capacity);
    }
    FtMemCopy(pData + Position, buffer, count);
    Position = static_cast<uint32_t>(end);
    // Overwriting earlier bytes never shortens the stream. Bytes between Size and Capacity were
    // never written, so they still hold the zeros from the growth.
    if (Position > Size) Size = Position;
    return count;
}

void FMemArchive::Buffer::Free() {
    FtFree(pData);
    pData = nullptr;
    Capacity = 0;
    Size = 0;
    Position = 0;
}

FMemArchive::FMemArchive() {}

FMemArchive::~FMemArchive() {
    Reset();
    Close();
}

int FMemArchive::Open(uint32_t flags, uint32_t grow, const FName& storage) {
    if (GetFlags() != 0) return 0;
    SetFlags(flags);
    ClearFailed();
    m_Buffer.Grow = grow ? grow : kDefaultGrow;
    m_Buffer.Position = 0;
    m_Storage = storage;
    // Every object's state may be read once more. An object that left its
    // storage meanwhile gets it back, so that its state is read in full again.
    for (int i = 0; i < m_aObjects.GetCount(); i++) {
        ObjectEntry& entry = m_aObjects[i];
        entry.Pending = 1;
        if (entry.pObject && entry.Storage == m_Storage && entry.pObject->GetStorage() == FName::NONE) {
            entry.pObject->SetStorage(m_Storage);
        }
    }
    return 1;
}

int FMemArchive::Close() {
    SetFlags(0);
    m_Buffer.Position = 0;
    return 1;
}

void FMemArchive::Reset() {
    m_Buffer.Free();
    for (int i = 0; i < m_apReferenced.GetCount(); i++) m_apReferenced[i]->Release();
    // Both lists go together: an entry that outlived its reference would let ReadObject follow the
    // address of a destroyed object.
    m_apReferenced.Empty(-1);
    m_aObjects.Empty(-1);
}

unsigned int FMemArchive::Read(void* buffer, unsigned int count) { return m_Buffer.Read(buffer, count); }

unsigned int FMemArchive::Write(const void* buffer, unsigned int count) {
    unsigned int written = m_Buffer.Write(buffer, count);
    if (written != count && buffer) Fail(L"the memory archive cannot grow");
    return written;
}

int FMemArchive::FindEntry(const FObject* object) const {
    for (int i = 0; i < m_aObjects.GetCount(); i++) {
        if (m_aObjects[i].pObject == object) return i;
    }
    return -1;
}

void FMemArchive::WriteObject(const FObject* object) {
    uintptr_t value = reinterpret_cast<uintptr_t>(object);
    Write(&value, sizeof(value));
    if (FindEntry(object) >= 0) return;

    FObject* written = const_cast<FObject*>(object);
    // Pending starts at 0 because the state is only due for reading after the next Open, which
    // sets it to 1.
    ObjectEntry entry = {written, 0, written ? written->GetStorage() : FName::NONE};
    // The entry must exist before Serialize runs. An object that refers back to itself, directly
    // or through others, then finds it and writes only the address, which ends the recursion.
    m_aObjects.PushBack(entry);
    if (!written) return;
    m_apReferenced.PushBack(written);
    written->AddRef();
    if (entry.Storage == m_Storage) {
        written->Lock();
        written->Serialize(*this);
        written->Unlock();
    }
}

FObject* FMemArchive::ReadObject() {
    uintptr_t value = 0;
    if (Read(&value, sizeof(value)) != sizeof(value)) {
        Fail(L"the stream ends inside an object reference");
        return nullptr;
    }
    if (value == 0) return nullptr;
    // Only addresses this archive wrote (and still holds) are followed.
    int index = FindEntry(reinterpret_cast<const FObject*>(value));
    if (index < 0) {
        Fail(L"an object reference this archive did not write");
        return nullptr;
    }
    ObjectEntry& entry = m_aObjects[index];
    FObject* object = entry.pObject;
    bool first = entry.Pending != 0;
    // Cleared before Serialize for the same reason as in WriteObject: a nested reference to this
    // object has only its address in the stream.
    entry.Pending = 0;
    if (first && object->GetStorage() == m_Storage) {
        object->Lock();
        object->Serialize(*this);
        object->Unlock();
    }
    // The caller gets a counted reference of its own, besides the one the archive holds until
    // Reset.
    object->AddRef();
    return object;
}
