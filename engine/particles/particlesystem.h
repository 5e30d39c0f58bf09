// One particle effect as a storage object: an ordered list of clusters (the
// particle pools, drawn and ticked in list order) and a list of emitters
// (the shaped sources the clusters spawn from). The game loads effects by
// name, adds them to a level or ticks them from a screen, plays and stops
// them, finds clusters and emitters by object name and clones emitters so
// that each part instance has its own. Lists may hold null entries.
//
// Stored form (32-bit values in the archive's byte order): the object part;
// flags; the cluster count and references; the emitter count and
// references. The emitter transform is not stored.
#pragma once

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"

class FParticleCluster;
class FParticleEmitter;

class FParticleSystem : public FObject {
    FDECLARE_CLASS(FParticleSystem, FObject)

public:
    struct Flag {
        enum : uint32_t {
            Playing = 0x1,
        };
    };

    // The in-memory archive of a deep clone: each object of the effect met
    // while the source is written is copied at once (its data follow its
    // reference), every other object is shared. References are indices into
    // the archive's own table of the objects it holds, and only those read
    // back. Never written to a file.
    class Archive : public FArchive {
    public:
        // Copies the objects of toCopy; new objects get the storage name.
        Archive(const FTArray<FObject*>& toCopy, const FName& storage);
        ~Archive() override;

        // Opens for loading (1) or saving (2) with a grow step (4096 for 0);
        // 0 when already open.
        int Open(uint32_t mode, unsigned long grow);
        // Flags and position 0; the bytes stay.
        int Close() override;
        unsigned int Read(void* buffer, unsigned int count) override;
        unsigned int Write(const void* buffer, unsigned int count) override;
        void Flush() override {}
        int Tell() override { return static_cast<int>(m_Position); }
        // Positions outside the data are brought to its nearest end.
        void Seek(int position) override;
        int Size() override { return static_cast<int>(m_DataSize); }
        int End() override;
        FObject* ReadObject() override;
        void WriteObject(const FObject* object) override;
        // Frees the bytes, releases every held object and forgets the copies.
        void Reset();

        // Copies made and not yet read back.
        int32_t GetPendingCount() const { return m_PendingCount; }

    private:
        bool IsToCopy(const FObject* object) const;
        // Holds the object (taking over one reference) and writes its index.
        void WriteHeld(FObject* object);

        uint8_t* m_pData;
        uint32_t m_Allocated;
        uint32_t m_DataSize;
        uint32_t m_Position;
        uint32_t m_Grow;
        FName m_Storage;
        FTArray<FObject*> m_Held;
        FTMap<FObject*, FObject*> m_Copies;  // source -> copy
        FTMap<FObject*, FObject*> m_Unread;  // copy -> source, until the copy is read back
        int32_t m_PendingCount;
        FTArray<FObject*> m_ToCopy;
    };

    // Stopped, no clusters or emitters, the identity emitter transform.
    FParticleSystem();
    // Releases every emitter, then every cluster.
    ~FParticleSystem() override;

    // While playing: ticks every cluster in list order under its lock.
    void Tick(float dt, int buffer);
    void Play() { Flags |= Flag::Playing; }
    // Stops; with clear, every cluster's buffers are emptied too.
    void Stop(int clear);
    bool IsPlaying() const { return (Flags & Flag::Playing) != 0; }
    // Empties one buffer of every cluster; playing is unchanged.
    void DestroyAllParticles(int buffer);
    // The first cluster (emitter) with that object name, or null.
    FParticleCluster* FindCluster(const FName& name) const;
    FParticleEmitter* FindEmitter(const FName& name) const;
    // A copy of the emitter named source under the new name, feeding buffer
    // and attached to every cluster the source is attached to; null when
    // there is no source or the name is taken.
    FParticleEmitter* CloneEmitter(const FName& source, const FName& name, int buffer);
    // Detaches the emitter from every cluster, clears it from every live
    // particle it made and drops it from the list; 0 when it is not the system's.
    int DestroyEmitter(FParticleEmitter* emitter);

    const FMatrix4& GetEmitterTransform() const { return m_EmitterTransform; }
    void SetEmitterTransform(const FMatrix4& transform) { m_EmitterTransform = transform; }
    static float StaticGetParticlePercentage() { return ms_fParticlePercentage; }

    // Deep: copies the clusters, their operators and the emitters, sharing
    // shaders, meshes and every other object; else the plain object copy.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;

    uint32_t GetSystemFlags() const { return Flags; }
    int32_t GetClusterCount() const { return Clusters.GetCount(); }
    // Cluster i, or null when i is out of range or the entry is empty.
    FParticleCluster* GetCluster(int32_t i) const;
    // Appends a cluster (counted; null is kept as an empty entry) and makes
    // the system its outer object.
    void AddCluster(FParticleCluster* cluster);
    int32_t GetEmitterCount() const { return Emitters.GetCount(); }
    // Emitter i, or null.
    FParticleEmitter* GetEmitter(int32_t i) const;
    // Appends an emitter (counted; null is kept) and makes the system its outer object.
    void AddEmitter(FParticleEmitter* emitter);

protected:
    // Releases every emitter, then every cluster, and empties both lists.
    void ReleaseLists();

    uint32_t Flags;
    FTArray<FParticleCluster*> Clusters;
    FTArray<FParticleEmitter*> Emitters;
    FMatrix4 m_EmitterTransform;

    static float ms_fParticlePercentage;
};
