/*
 * Runs a particle effect built from clusters and emitters, and copies whole effects in memory.
 * Both lists own one reference for each non-null entry, which ReleaseLists gives back. A deep
 * Clone writes the source through Serialize into the nested Archive, then reads the same bytes
 * into a new system; the archive constructs the copies while writing and fills them while reading.
 * This depends on Serialize reading its values in exactly the order it writes them, and on the
 * archive being Reset only once the new system holds references of its own.
 */
#include "engine/particles/particlesystem.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FParticleSystem, FObject)

float FParticleSystem::ms_fParticlePercentage = 1.0f;

namespace particlesystem {

const int kListGrow = 8;
// Growth step of the clone archive when Open is given 0. It must stay above zero, or the growth
// loop in Write would never end.
const uint32_t kArchiveGrow = 4096;
// A stored object reference takes at least this many bytes, for checking counts.
const uint32_t kMinReferenceSize = 4;

// Gives back the list's reference on each non-null entry. Emptying a list does not do that by
// itself, so code that moves its entries elsewhere calls Empty without this.
template <typename T>
void ReleaseAll(FTArray<T*>& list) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i]) list[i]->Release();
    }
    list.Empty(0);
}

// Reads a count and that many references of class T into list (counted);
// false with the archive failed, list released, otherwise.
template <typename T>
bool ReadList(FArchive& archive, FTArray<T*>& list, const wchar_t* what, const wchar_t* wrongClass) {
    int32_t count = 0;
    archive >> count;
    // Checked before the loop so that a damaged count cannot drive it: at 4 bytes a reference, a
    // count of 1000 stands for at least 4000 bytes.
    if (archive.IsFailed() || !archive.CheckCount(count, kMinReferenceSize, what)) return false;
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        // Null is a legal entry and passes. ReadObject hands over a counted reference, so an
        // object of the wrong class is released here, as it never reaches the list.
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            object->Release();
            archive.Fail(wrongClass);
            return false;
        }
        // Pushed before the failure test, so a reference that came with a failing read is already
        // in the list. On false the entries read so far stay there, and Serialize releases them.
        list.PushBack(static_cast<T*>(object));
        if (archive.IsFailed()) return false;
    }
    return true;
}

}  // namespace particlesystem

FParticleSystem::FParticleSystem()
    : Flags(0), Clusters(FMEM_HEAP_DEFAULT), Emitters(FMEM_HEAP_DEFAULT), m_EmitterTransform(FMatrix4::IDENTITY) {
    Clusters.SetGrow(particlesystem::kListGrow);
    Emitters.SetGrow(particlesystem::kListGrow);
}

FParticleSystem::~FParticleSystem() { ReleaseLists(); }

void FParticleSystem::ReleaseLists() {
    particlesystem::ReleaseAll(Emitters);
    particlesystem::ReleaseAll(Clusters);
}

// A stopped system does not touch its clusters, so their particles stay as they are until Play, or
// until Stop with clear drops them.
void FParticleSystem::Tick(float dt, int buffer) {
    if (!IsPlaying()) return;
    for (int i = 0; i < Clusters.GetCount(); i++) {
        FParticleCluster* cluster = Clusters[i];
        if (!cluster) continue;
        cluster->Lock();
        cluster->Tick(dt, buffer);
        cluster->Unlock();
    }
}

void FParticleSystem::Stop(int clear) {
    // Clears the Playing bit alone; other bits that came from a stored system survive.
    Flags &= ~uint32_t(Flag::Playing);
    if (!clear) return;
    DestroyAllParticles(0);
    DestroyAllParticles(1);
}

// A buffer index outside 0 to BUFFER_COUNT - 1 is ignored.
void FParticleSystem::DestroyAllParticles(int buffer) {
    if (buffer < 0 || buffer >= FParticleCluster::BUFFER_COUNT) return;
    for (int i = 0; i < Clusters.GetCount(); i++) {
        if (Clusters[i]) Clusters[i]->EmptyBuffer(buffer);
    }
}

FParticleCluster* FParticleSystem::FindCluster(const FName& name) const {
    for (int i = 0; i < Clusters.GetCount(); i++) {
        if (Clusters[i] && Clusters[i]->GetName() == name) return Clusters[i];
    }
    return nullptr;
}

// Several emitters may be unnamed, and a search for the empty name stops at the first of them.
// Reach an unnamed clone through the pointer CloneEmitter returned or through GetEmitter.
FParticleEmitter* FParticleSystem::FindEmitter(const FName& name) const {
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] && Emitters[i]->GetName() == name) return Emitters[i];
    }
    return nullptr;
}

FParticleEmitter* FParticleSystem::CloneEmitter(const FName& source, const FName& name, int buffer) {
    FParticleEmitter* original = FindEmitter(source);
    if (!original) return nullptr;
    // A name is taken once; unnamed clones (every part's own copy) never clash.
    if (name != FName() && FindEmitter(name)) return nullptr;
    FObject* copy = original->Clone(name, GetStorage(), this, 0, 0);
    if (!copy) return nullptr;
    FParticleEmitter* clone = static_cast<FParticleEmitter*>(copy);
    Emitters.PushBack(clone);  // the list keeps the creation reference
    clone->SetBuffer(buffer);
    for (int i = 0; i < Clusters.GetCount(); i++) {
        FParticleCluster* cluster = Clusters[i];
        if (!cluster) continue;
        const FTArray<FParticleEmitter*>& attached = cluster->GetEmitters();
        for (int e = 0; e < attached.GetCount(); e++) {
            if (attached[e] == original) {
                cluster->AttachEmitter(clone);
                // One attachment per cluster is enough, and AttachEmitter may just have changed
                // the very list that attached refers to, so the walk must not go on.
                break;
            }
        }
    }
    return clone;
}

int FParticleSystem::DestroyEmitter(FParticleEmitter* emitter) {
    if (!emitter) return 0;
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] != emitter) continue;
        // Visits every cluster, attached or not, because particles may still point at the emitter
        // after an earlier detach. This has to finish before the Release below, which may destroy
        // the emitter.
        for (int c = 0; c < Clusters.GetCount(); c++) {
            FParticleCluster* cluster = Clusters[c];
            if (!cluster) continue;
            cluster->DetachEmitter(emitter);
            // A particle's emitter is not a counted reference: no operator
            // may reach the emitter once it is gone.
            cluster->ForgetEmitter(emitter);
        }
        // One entry and its one reference go together. Afterwards the caller's pointer is usable
        // only if something else still holds a reference.
        Emitters.Remove(i);
        emitter->Release();
        return 1;
    }
    return 0;
}

FParticleCluster* FParticleSystem::GetCluster(int32_t i) const {
    return (i >= 0 && i < Clusters.GetCount()) ? Clusters[i] : nullptr;
}

// Takes a reference of its own, so the caller still owns the one it came with. CloneEmitter
// differs: there the list takes over the creation reference.
void FParticleSystem::AddCluster(FParticleCluster* cluster) {
    if (cluster) {
        cluster->AddRef();
        cluster->SetOuter(this);
    }
    Clusters.PushBack(cluster);
}

FParticleEmitter* FParticleSystem::GetEmitter(int32_t i) const {
    return (i >= 0 && i < Emitters.GetCount()) ? Emitters[i] : nullptr;
}

void FParticleSystem::AddEmitter(FParticleEmitter* emitter) {
    if (emitter) {
        emitter->AddRef();
        emitter->SetOuter(this);
    }
    Emitters.PushBack(emitter);
}

void FParticleSystem::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Read and check whole before anything changes: a damaged stream
        // leaves the system as it was.
        uint32_t flags = 0;
        archive >> flags;
        FTArray<FParticleCluster*> clusters(FMEM_HEAP_DEFAULT);
        FTArray<FParticleEmitter*> emitters(FMEM_HEAP_DEFAULT);
        clusters.SetGrow(particlesystem::kListGrow);
        emitters.SetGrow(particlesystem::kListGrow);
        // The chain stops at the first failure, so the emitters are not read from a stream whose
        // clusters went wrong.
        bool good = !archive.IsFailed() &&
                    particlesystem::ReadList(archive, clusters, L"FParticleSystem clusters",
                                             L"FParticleSystem: a cluster reference is not a cluster") &&
                    particlesystem::ReadList(archive, emitters, L"FParticleSystem emitters",
                                             L"FParticleSystem: an emitter reference is not an emitter");
        if (!good) {
            particlesystem::ReleaseAll(clusters);
            particlesystem::ReleaseAll(emitters);
            return;
        }
        // The read succeeded, so the old entries can go. The new pointers move together with the
        // references ReadList collected: the pushes add none, and the final Empty calls drop the
        // local pointers without releasing them. Using ReleaseAll there would leave the system
        // with dangling entries.
        ReleaseLists();
        Flags = flags;
        for (int i = 0; i < clusters.GetCount(); i++) Clusters.PushBack(clusters[i]);
        for (int i = 0; i < emitters.GetCount(); i++) Emitters.PushBack(emitters[i]);
        clusters.Empty(0);
        emitters.Empty(0);
    } else if (archive.IsStoring()) {
        archive << Flags;
        // Null entries are counted and written too, so positions in the list survive a round trip.
        // The casts select the object-reference form of the operator.
        archive << static_cast<int32_t>(Clusters.GetCount());
        for (int i = 0; i < Clusters.GetCount(); i++) archive << static_cast<const FObject*>(Clusters[i]);
        archive << static_cast<int32_t>(Emitters.GetCount());
        for (int i = 0; i < Emitters.GetCount(); i++) archive << static_cast<const FObject*>(Emitters[i]);
    }
}

// The deep path depends on its order: collect the effect's objects, construct an empty system,
// write the source, read into the new system, drop the archive's references, then set flags and
// outer objects. Serialize carries Flags, so the copy of a playing system plays too; the emitter
// transform is not carried over.
FObject* FParticleSystem::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    if (!deep) return FObject::Clone(name, storage, outer, flags, deep);
    FTArray<FObject*> toCopy(FMEM_HEAP_DEFAULT);
    toCopy.SetGrow(particlesystem::kListGrow);
    for (int i = 0; i < Clusters.GetCount(); i++) {
        FParticleCluster* cluster = Clusters[i];
        if (!cluster) continue;
        // The archive uses this list only to test membership, so its order does not matter and an
        // object listed twice is still copied once.
        toCopy.PushBack(cluster);
        for (int o = 0; o < cluster->GetOperatorCount(); o++) {
            if (cluster->GetOperator(o)) toCopy.PushBack(cluster->GetOperator(o));
        }
    }
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i]) toCopy.PushBack(Emitters[i]);
    }
    Archive archive(toCopy, storage);
    if (storage == FName::NONE) flags |= FObject::FLAG_TRANSIENT;
    FObject* object = StaticConstructObject(GetClass(), outer, name, storage, flags);
    if (!object) return nullptr;
    FParticleSystem* copy = static_cast<FParticleSystem*>(object);
    archive.Open(FArchive::FLAG_SAVING, particlesystem::kArchiveGrow);
    Serialize(archive);
    // Close clears the mode and rewinds but keeps the bytes, which the loading pass then reads.
    // Open refuses while a mode is set, so each pass must be closed first.
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, particlesystem::kArchiveGrow);
    copy->Lock();
    copy->Serialize(archive);
    copy->Unlock();
    archive.Close();
    // Drops the archive's own references. The copies live on because ReadObject added a reference
    // for each one it returned.
    archive.Reset();
    // The state read brings the source's flag word; the copy keeps its own.
    copy->SetFlags(flags);
    // WriteObject constructed the copies with a null outer, so the chain is built here: system
    // over cluster, cluster over operator.
    for (int i = 0; i < copy->Clusters.GetCount(); i++) {
        FParticleCluster* cluster = copy->Clusters[i];
        if (!cluster) continue;
        cluster->SetOuter(copy);
        for (int o = 0; o < cluster->GetOperatorCount(); o++) {
            if (FParticleOperator* op = cluster->GetOperator(o)) op->SetOuter(cluster);
        }
    }
    for (int i = 0; i < copy->Emitters.GetCount(); i++) {
        if (copy->Emitters[i]) copy->Emitters[i]->SetOuter(copy);
    }
    return copy;
}

// The clone archive.

FParticleSystem::Archive::Archive(const FTArray<FObject*>& toCopy, const FName& storage)
    : m_pData(nullptr),
      m_Allocated(0),
      m_DataSize(0),
      m_Position(0),
      m_Grow(particlesystem::kArchiveGrow),
      m_Storage(storage),
      m_Held(FMEM_HEAP_DEFAULT),
      m_PendingCount(0),
      m_ToCopy(toCopy) {
    m_Held.SetGrow(particlesystem::kListGrow);
}

FParticleSystem::Archive::~Archive() { Reset(); }

int FParticleSystem::Archive::Open(uint32_t mode, unsigned long grow) {
    if (GetFlags() != 0) return 0;
    SetFlags(mode);
    ClearFailed();
    m_Grow = grow ? static_cast<uint32_t>(grow) : particlesystem::kArchiveGrow;
    m_Position = 0;
    return 1;
}

int FParticleSystem::Archive::Close() {
    SetFlags(0);
    m_Position = 0;
    return 1;
}

// May return less than asked: with 10 bytes of data and the position at 8, a request for 4 copies
// 2 and returns 2.
unsigned int FParticleSystem::Archive::Read(void* buffer, unsigned int count) {
    if (count == 0 || !buffer || m_Position >= m_DataSize) return 0;
    const uint32_t n = count < m_DataSize - m_Position ? count : m_DataSize - m_Position;
    std::memcpy(buffer, m_pData + m_Position, n);
    m_Position += n;
    return n;
}

unsigned int FParticleSystem::Archive::Write(const void* buffer, unsigned int count) {
    if (count == 0 || !buffer) return 0;
    // Summed in 64 bits so that it cannot wrap. Capacity grows in whole steps: with 4096 allocated
    // and a step of 4096, 10 bytes at position 4090 end at 4100 and raise it to 8192.
    const uint64_t end = uint64_t(m_Position) + count;
    if (end > m_Allocated) {
        uint64_t allocated = m_Allocated;
        while (allocated < end) allocated += m_Grow;
        // Tell and Size return int, so sizes must stay in its positive range. The limit applies to
        // the rounded capacity, not only to the bytes used.
        if (allocated > 0x7FFFFFFFu) {
            Fail(L"FParticleSystem: the clone archive grew past 2 GB");
            return 0;
        }
        void* block =
            FtMalloc(static_cast<unsigned long>(allocated), L"FParticleSystem::Archive", FMEM_HEAP_DEFAULT, 8);
        if (!block) {
            Fail(L"FParticleSystem: no memory for the clone archive");
            return 0;
        }
        if (m_pData) {
            std::memcpy(block, m_pData, m_DataSize);
            FtFree(m_pData);
        }
        m_pData = static_cast<uint8_t*>(block);
        m_Allocated = static_cast<uint32_t>(allocated);
    }
    std::memcpy(m_pData + m_Position, buffer, count);
    m_Position += count;
    // Overwriting earlier bytes after a Seek leaves the size alone; it only moves up.
    if (m_Position > m_DataSize) m_DataSize = m_Position;
    return count;
}

// Keeps the position within the data, so a later Write cannot leave a gap of unset bytes.
void FParticleSystem::Archive::Seek(int position) {
    if (position < 0) position = 0;
    m_Position = static_cast<uint32_t>(position) > m_DataSize ? m_DataSize : static_cast<uint32_t>(position);
}

int FParticleSystem::Archive::End() { return Tell() >= 0 && Tell() >= Size(); }

bool FParticleSystem::Archive::IsToCopy(const FObject* object) const {
    for (int i = 0; i < m_ToCopy.GetCount(); i++) {
        if (m_ToCopy[i] == object) return true;
    }
    return false;
}

// The index is the table's size after the push, so references start at 1 and 0 is left to mean
// null.
void FParticleSystem::Archive::WriteHeld(FObject* object) {
    m_Held.PushBack(object);
    *this << static_cast<uint32_t>(m_Held.GetCount());
}

// The first meeting with an object to copy writes a reference followed by its data; later ones
// write a reference alone. If an object takes index 3 and is met again at index 7, both entries
// hold the same copy, each with its own reference, and data follow only index 3.
void FParticleSystem::Archive::WriteObject(const FObject* constObject) {
    FObject* object = const_cast<FObject*>(constObject);
    if (!object) {
        *this << uint32_t(0);
        return;
    }
    if (!IsToCopy(object)) {
        // Shaders, meshes and everything outside the effect are shared.
        object->AddRef();
        WriteHeld(object);
        return;
    }
    FTMap<FObject*, FObject*>::Iterator made = m_Copies.Find(object);
    if (made) {
        FObject* copy = made->Value;
        copy->AddRef();
        WriteHeld(copy);
        return;
    }
    FObject* copy =
        FObject::StaticConstructObject(object->GetClass(), nullptr, object->GetName(), m_Storage, object->GetFlags());
    if (!copy) {
        Fail(L"FParticleSystem: an object of the effect could not be copied");
        *this << uint32_t(0);
        return;
    }
    // Registered before the object's own Serialize runs, so a reference back to it from inside its
    // data finds this copy instead of constructing another without end.
    m_Copies.Insert(object, copy);
    m_Unread.Insert(copy, object);
    m_PendingCount++;
    // The copy's data follow its reference.
    WriteHeld(copy);
    object->Lock();
    object->Serialize(*this);
    object->Unlock();
}

FObject* FParticleSystem::Archive::ReadObject() {
    uint32_t index = 0;
    *this >> index;
    if (IsFailed() || index == 0) return nullptr;
    if (index > static_cast<uint32_t>(m_Held.GetCount())) {
        Fail(L"FParticleSystem: a reference outside the clone archive's table");
        return nullptr;
    }
    FObject* object = m_Held[static_cast<int>(index - 1)];
    // Remove succeeds only on the first read of a copy, which is where WriteObject placed its
    // data. Taking the entry out before Serialize means a reference back from within those data
    // returns the partly read object rather than loading it again.
    if (m_Unread.Remove(object)) {
        m_PendingCount--;
        object->Lock();
        object->Serialize(*this);
        object->Unlock();
    }
    // The table keeps its reference and the caller gets another.
    object->AddRef();
    return object;
}

// Leaves the archive empty, so the destructor's call after the one in Clone finds nothing more to
// free.
void FParticleSystem::Archive::Reset() {
    if (m_pData) FtFree(m_pData);
    m_pData = nullptr;
    m_Allocated = m_DataSize = m_Position = 0;
    particlesystem::ReleaseAll(m_Held);
    m_Copies.Empty();
    m_Unread.Empty();
    m_PendingCount = 0;
}
