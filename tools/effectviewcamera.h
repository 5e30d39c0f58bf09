// The particle viewer's camera: in front of a box, looking along z, far
// enough back that the box fills most of the 640 x 456 picture; and where a
// world point lands in that picture.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "platform/mtx/mtx.h"

namespace effectviewcamera {

constexpr int kWidth = 640;
constexpr int kHeight = 456;

inline void Frame(const FVector3& low, const FVector3& high, FMatrix4& view, FMatrix4& projection) {
    const FVector3 centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    const float aspect = float(kWidth) / float(kHeight);
    const float halfHeight = std::fmax((high.y - low.y) * 0.5f, (high.x - low.x) * 0.5f / aspect);
    // 60 degrees of view: tan 30 degrees.
    const float distance = std::fmax(halfHeight, 0.5f) / 0.57735027f * 1.1f + (high.z - low.z) * 0.5f;
    view.LookAt(FVector3(centre.x, centre.y, centre.z - distance), centre, FVector3(0, 1, 0));
    C_MTXPerspective(projection.m, 60.0f, aspect, 0.1f, distance * 4.0f + 10.0f);
}

// The picture position of a world point (may lie off the picture); false
// behind the camera.
inline bool Project(const FMatrix4& view, const FMatrix4& projection, const FVector3& world, float& x, float& y) {
    FVector4 p(world.x, world.y, -world.z, 1.0f), v, c;
    FtVec4Transform(&v, &p, &view);
    FtVec4Transform(&c, &v, &projection);
    if (!(c.w > 0.0f)) return false;
    x = (c.x / c.w * 0.5f + 0.5f) * float(kWidth);
    y = (0.5f - c.y / c.w * 0.5f) * float(kHeight);
    return true;
}

// The corners of every emitter's unit box, placed: what the camera frames.
inline void EmitterBounds(FParticleSystem* system, FVector3& low, FVector3& high) {
    bool any = false;
    for (int32_t i = 0; i < system->GetEmitterCount(); i++) {
        FParticleEmitter* emitter = system->GetEmitter(i);
        if (!emitter) continue;
        const FMatrix4 placement = emitter->GetPlacement();
        for (int corner = 0; corner < 8; corner++) {
            FVector3 p((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f), out;
            FtVec3TransformCoord(&out, &p, &placement);
            if (!any) {
                low = high = out;
                any = true;
            }
            low = FVector3(std::fmin(low.x, out.x), std::fmin(low.y, out.y), std::fmin(low.z, out.z));
            high = FVector3(std::fmax(high.x, out.x), std::fmax(high.y, out.y), std::fmax(high.z, out.z));
        }
    }
    if (!any) low = high = FVector3(0, 0, 0);
}

}  // namespace effectviewcamera
