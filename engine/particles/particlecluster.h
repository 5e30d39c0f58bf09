// One group of particles of a particle system: the live particles of two
// buffers, the shader that draws them and the mesh rebuilt from them for each
// draw. Renderers read the flags, the live counts, the shader and the mesh,
// ask UpdateMesh for the faces of a buffer and draw that many. This base
// holds no particles yet: spawning, operators and the mesh building come with
// the particle module.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"

class FMesh;
class FParticleEmitter;
class FShader;

class FParticleCluster : public FObject {
    FDECLARE_CLASS(FParticleCluster, FObject)

public:
    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            SortParticles = 0x2,  // sort the particles back to front when building the mesh
            LitParticles = 0x8,   // drawn with every light pass too
            Hidden = 0x10,        // not drawn
        };
    };

    // The two particle buffers the level switches between.
    static constexpr int BUFFER_COUNT = 2;

    // No flags, no particles, no shader, no mesh, no emitters.
    FParticleCluster();
    // Releases the shader, the mesh and the emitters.
    ~FParticleCluster() override;

    // Rebuilds the mesh from the live particles of a buffer, facing the viewer
    // the inverse view matrix places (sorted when sort is 1), and stores the
    // number of faces it produced for that buffer. A buffer out of range
    // builds nothing. The base holds no particles, so it produces no faces.
    virtual void UpdateMesh(const FMatrix4& world, const FMatrix4& inverseView, int sort, int buffer);

    uint32_t GetClusterFlags() const { return Flags; }
    void SetClusterFlags(uint32_t flags) { Flags = flags; }
    // Live particles of a buffer; 0 for a buffer out of range.
    int32_t GetParticleCount(int buffer) const;
    // Faces the last UpdateMesh of a buffer produced; 0 for a buffer out of range.
    int32_t GetFaceCount(int buffer) const;
    FShader* GetShader() const { return Shader; }
    // Replaces the shader (counted).
    void SetShader(FShader* shader);
    FMesh* GetMesh() const { return Mesh; }
    // Replaces the mesh (counted).
    void SetMesh(FMesh* mesh);
    // The attached emitters; entries may be null.
    const FTArray<FParticleEmitter*>& GetEmitters() const { return Emitters; }
    // Attaches an emitter (counted; null is kept as an empty entry).
    void AddEmitter(FParticleEmitter* emitter);

protected:
    uint32_t Flags;
    int32_t ParticleCount[BUFFER_COUNT];
    FShader* Shader;
    FMesh* Mesh;
    int32_t FaceCount[BUFFER_COUNT];
    FTArray<FParticleEmitter*> Emitters;
};
