// A pool of particles of one kind inside a particle system: how they are
// drawn (type, alignment, sub-texture grid, shader), the particles themselves
// in two independent buffers, the emitters it spawns from and the ordered
// operators that create, move, animate and remove particles. Tick runs the
// operators and then ages and moves the particles; SpawnParticle adds one
// particle and lets every operator initialise it; DestroyParticle removes one
// by moving the last record into its slot. Renderers read the flags, the live
// counts, the shader and the render mesh, ask UpdateMesh for the faces of a
// buffer and draw that many.
//
// Stored form (32-bit values in the archive's byte order): the object part;
// flags, MaxParticleCount, Type, Alignment, SubTexturesHorizontal,
// SubTexturesVertical; the Shader and RefMesh references; the emitter count
// and references; the operator count and references. Particles, counts, the
// render mesh, spawned totals and face counts are never stored.
//
// Spawning and destroying hold the cluster's own (recursive) lock, so an
// operator may spawn or destroy from inside Spawned.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/particles/particle.h"

class FArchive;
class FMesh;
class FParticleEmitter;
class FParticleOperator;
class FParticleSystem;
class FProperty;
class FShader;

class FParticleCluster : public FObject {
    FDECLARE_CLASS(FParticleCluster, FObject)

public:
    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            SortParticles = 0x2,  // sort the particles back to front when building the mesh
            LitParticles = 0x8,   // the render mesh gets a tangent frame; drawn with every light pass too
            Hidden = 0x10,        // not drawn
        };
    };

    enum TYPE : int32_t {
        TYPE_POINTS = 1,
        TYPE_SPRITES = 2,
        TYPE_BEAM = 3,
        TYPE_MESHES = 4,
        TYPE_2SIDEDSPRITES = 5,
    };

    enum ALIGNMENT : int32_t {
        ALIGNMENT_NONE = 0,
        ALIGNMENT_VIEWER = 1,
        ALIGNMENT_VELOCITY = 2,
    };

    // The two particle buffers: a level ticks and draws the one its cluster index names.
    static constexpr int BUFFER_COUNT = 2;
    // The largest capacity a cluster accepts.
    static constexpr int32_t MAX_CAPACITY = 65536;

    // No flags, sprites facing the viewer, a 1 x 1 grid, no shader, no
    // emitters or operators, then SetMaxParticleCount(maxParticleCount).
    explicit FParticleCluster(int32_t maxParticleCount = 100);
    // Releases the operators, the emitters, the shader, the reference mesh
    // and the render mesh and frees both buffers.
    ~FParticleCluster() override;

    // Runs the enabled operators in list order, then ages and moves every
    // live particle of the buffer.
    virtual void Tick(float dt, int buffer);

    // Adds one particle to the buffer: a copy of the template (its emitter
    // included) or the default record with the given emitter; then every
    // enabled operator's Spawned. The new slot, or -1 when the buffer is full.
    int SpawnParticle(FParticleEmitter* emitter, const FParticle* templateParticle, int buffer);
    // Up to count particles from the attached emitter at emitterIndex, or
    // from a random attached emitter per particle when it is -1; disabled
    // emitters skip their particle. With subTickSampling the particles are
    // spread along their paths as if born evenly through dt.
    void SpawnParticles(int emitterIndex, int count, int subTickSampling, float dt, int buffer);
    // count particles from every enabled emitter that feeds the buffer.
    void SpawnParticles(int count, int subTickSampling, float dt, int buffer);
    // Sets the live count of a buffer to 0 (all its particles vanish).
    void EmptyBuffer(int buffer);
    // Removes the particle in that slot: the last live record moves in.
    void DestroyParticle(int index, int buffer);
    // The record in that slot, or null outside the buffer's live range.
    // Inline: operators call it for every particle of every pass.
    FParticle* GetParticle(int index, int buffer) {
        if (buffer < 0 || buffer >= BUFFER_COUNT || index < 0 || index >= ParticleCount[buffer]) return nullptr;
        return Particles[buffer] + index;
    }

    // Adds the emitter at the end (counted) unless it is attached already.
    void AttachEmitter(FParticleEmitter* emitter);
    // Releases an attached emitter and closes the gap; 0 when not attached.
    int DetachEmitter(FParticleEmitter* emitter);
    // Clears the emitter field of every live particle (both buffers) made by it.
    void ForgetEmitter(const FParticleEmitter* emitter);
    // Appends an operator (counted) and makes the cluster its outer object.
    void AddOperator(FParticleOperator* op);
    // The index of the first operator with that object name, or -1.
    int FindOperator(const FName& name) const;

    // Sets the capacity of both buffers: a buffer whose capacity changes
    // loses its particles; the render mesh is made anew. A count outside
    // 0..MAX_CAPACITY is refused with a logged error.
    void SetMaxParticleCount(int32_t count);
    // The outer object when it is a particle system, else null.
    FParticleSystem* GetParticleSystem() const;

    // Makes the render mesh's layout for the type, lighting and capacity:
    // positions, triangles, texture coordinates and white colours (a tangent
    // frame too when lit); points get one vertex per particle and no faces.
    void InitMesh() const;
    // Fills the mesh from the live particles of a buffer, seen from the
    // camera (camera to world), sorted back to front when sort is non-zero
    // (beams always by strand and age), and stores the number of faces
    // produced for that buffer. A buffer out of range, or a mesh without room
    // for the live particles, builds nothing.
    virtual void UpdateMesh(const FMatrix4& world, const FMatrix4& camera, int sort, int buffer);
    // -1 when b is nearer to the eye than a (a is drawn first), else 1.
    static int StaticCompareParticles(const FParticle* a, const FParticle* b, FVector3* eye);
    // By strand, then by age: -1 when a comes first, else 1.
    static int StaticCompareParticlesByAge(const FParticle* a, const FParticle* b, void* unused);

    void PropertyChanged(FProperty* property) override;
    void Serialize(FArchive& archive) override;

    uint32_t GetClusterFlags() const { return Flags; }
    void SetClusterFlags(uint32_t flags) { Flags = flags; }
    int32_t GetMaxParticleCount() const { return MaxParticleCount; }
    int32_t GetType() const { return Type; }
    int32_t GetAlignment() const { return Alignment; }
    int32_t GetSubTexturesHorizontal() const { return SubTexturesHorizontal; }
    int32_t GetSubTexturesVertical() const { return SubTexturesVertical; }
    // Live particles of a buffer; 0 for a buffer out of range.
    int32_t GetParticleCount(int buffer) const {
        return (buffer >= 0 && buffer < BUFFER_COUNT) ? ParticleCount[buffer] : 0;
    }
    // Successful spawns into a buffer since the last load; 0 for a buffer out of range.
    int32_t GetSpawnedTotal(int buffer) const;
    // Faces the last UpdateMesh of a buffer produced; 0 for a buffer out of range.
    int32_t GetFaceCount(int buffer) const;
    FShader* GetShader() const { return Shader; }
    // Replaces the shader (counted).
    void SetShader(FShader* shader);
    FMesh* GetRefMesh() const { return RefMesh; }
    // Replaces the reference mesh (counted).
    void SetRefMesh(FMesh* mesh);
    // The render mesh.
    FMesh* GetMesh() const { return Mesh; }
    // Replaces the render mesh (counted).
    void SetMesh(FMesh* mesh);
    // The attached emitters; entries may be null.
    const FTArray<FParticleEmitter*>& GetEmitters() const { return Emitters; }
    int32_t GetEmitterCount() const { return Emitters.GetCount(); }
    // Attached emitter i, or null.
    FParticleEmitter* GetEmitter(int32_t i) const;
    // Appends an emitter as the stored list does, even one already in the
    // list (counted; null is kept as an empty entry).
    void AddEmitter(FParticleEmitter* emitter);
    int32_t GetOperatorCount() const { return Operators.GetCount(); }
    // Operator i, or null.
    FParticleOperator* GetOperator(int32_t i) const;

    static void StaticInitClass();

protected:
    // Misuses logged once per cluster.
    enum WARNED : uint32_t {
        WARNED_BUFFER = 0x1,
        WARNED_DESTROY = 0x2,
        WARNED_EMITTER_INDEX = 0x4,
    };
    // True for buffer 0 or 1; otherwise false, logged once.
    bool CheckBuffer(int buffer);
    void WarnOnce(uint32_t what, const wchar_t* text);
    // Frees both buffers' records (live counts and capacities 0).
    void FreeBuffers();
    // Places a particle spawned at t seconds into the tick along its path.
    static void Advance(FParticle* particle, float t);
    // UpdateMesh's filling of sprite quads and of beams.
    void FillSprites(const FMatrix4& world, const FMatrix4& camera, int buffer, const FVector3& eye);
    void FillBeam(int buffer, const FVector3& eye);
    // Reads the stored form into the cluster, or changes nothing.
    void Load(FArchive& archive);

    uint32_t Flags;
    int32_t MaxParticleCount;
    int32_t Type;
    int32_t Alignment;
    int32_t SubTexturesHorizontal;
    int32_t SubTexturesVertical;
    FShader* Shader;
    FMesh* RefMesh;
    FTArray<FParticleEmitter*> Emitters;
    FTArray<FParticleOperator*> Operators;
    int32_t ParticleCount[BUFFER_COUNT];
    int32_t Capacity[BUFFER_COUNT];
    FParticle* Particles[BUFFER_COUNT];
    FMesh* Mesh;
    int32_t SpawnedTotal[BUFFER_COUNT];
    int32_t FaceCount[BUFFER_COUNT];
    uint32_t m_Warned;
};
