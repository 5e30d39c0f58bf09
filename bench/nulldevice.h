// A graphics device that answers every call and draws nothing, for the
// benchmarks and fuzz targets that drive the engine's drawing code without a
// picture: what they measure or exercise is the caller's own work. Its
// viewport is 640 x 480.
#pragma once

#include <cstdint>

#include "engine/graphics/texture.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/graphicsdevice.h"

// Answers each call with a fixed value and keeps no data of its own, so calls may come in whatever
// order and nothing that is set can be read back. Calls that set up, check or draw return 1, which
// lets a caller carry on down its normal path; queries for objects or memory return null.
// Arguments are ignored except in the viewport query, which writes its answer through the caller's
// pointer.
class NullGraphicsDevice : public FGraphicsDevice {
public:
    int Init(FViewport*, uint32_t, uint32_t, uint32_t, int) override { return 1; }
    void Exit() override {}
    void Reset() override {}
    void ResetCaches() override {}
    void EnterSystemMenu() override {}
    void LeaveSystemMenu() override {}
    void SetResolution(uint32_t, uint32_t, uint32_t, int) override {}
    int SetGamma(float) override { return 1; }
    // Callers that read capabilities have to cope with null here.
    const Caps* GetCaps() override { return nullptr; }
    void ForceShaderModel(uint32_t, uint32_t) override {}
    int CheckTextureFormat(FTexture::FORMAT, uint32_t, FTexture::TYPE) override { return 1; }
    // With a count of 0, a loop over the display modes runs no rounds. GetDisplayMode still
    // answers for whatever index it is given, with a value-initialised mode.
    int GetDisplayModeCount() override { return 0; }
    DisplayMode GetDisplayMode(int) override { return DisplayMode{}; }
    int GetCurrentDisplayMode() override { return 0; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    void Present() override {}
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}
    void Clear(uint32_t, const FVector4&) override {}
    int SetProgram(FGraphicsProgram*, int) override { return 1; }
    int SetProgramConstantB(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    int SetProgramConstantF(FGraphicsProgram::TYPE, uint32_t, const float*, uint32_t) override { return 1; }
    int SetProgramConstantI(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    int SetRenderTarget(FTexture*, uint32_t) override { return 1; }
    // Stays null even after SetRenderTarget returned 1, so code that saves and restores the target
    // passes null back; the depth target behaves alike.
    FTexture* GetRenderTarget() override { return nullptr; }
    int SetDepthTarget(FTexture*) override { return 1; }
    FTexture* GetDepthTarget() override { return nullptr; }
    int SetTexture(uint32_t, FTexture*, int) override { return 1; }
    int SetTextureAddress(uint32_t, ADDRESS, ADDRESS, ADDRESS) override { return 1; }
    using FGraphicsDevice::SetTextureFilter;
    // An override hides the base's other functions of the same name, so the using line above keeps
    // them callable on this class.
    int SetTextureFilter(uint32_t, FILTER, uint32_t) override { return 1; }
    int SetViewport(const Viewport&) override { return 1; }
    // Reports the same rectangle whatever SetViewport was given. The pointer is written without a
    // check, so it must be valid.
    int GetViewport(Viewport* viewport) override {
        *viewport = Viewport{0, 0, 640, 480, 0.0f, 1.0f};
        return 1;
    }
    // The mesh is never looked at, so its pointer may be null here and in the two calls below.
    int DrawMesh(FMesh*, uint32_t, uint32_t, int, int) override { return 1; }
    int DrawMeshSilhouette(FMesh*, int, int, int, int) override { return 1; }
    int DrawShadowVolume(FMesh*, const FVector3&, int) override { return 1; }
    int DrawLines(const FVector3*, uint32_t, const FColor*) override { return 1; }
    int DrawPolyline(FVector3*, uint32_t, FColor, int) override { return 1; }
    int DrawText(const wchar_t*, int, const FRect&, uint32_t, FColor) override { return 1; }
    void Enable(STATE, int) override {}
    void EnableClipPlanes(uint32_t) override {}
    int SetClipPlane(uint32_t, const FPlane&) override { return 1; }
    void SetScissorRect(const PixelRect&) override {}
    void SetDepthFunc(FUNC) override {}
    void SetDepthBias(float, float) override {}
    void SetStencilFunc(FUNC, uint32_t, uint32_t) override {}
    void SetStencilMask(uint32_t) override {}
    void SetStencilOp(STENCILOP, STENCILOP, STENCILOP) override {}
    void SetBlendFunc(BLEND, BLEND) override {}
    void SetFillMode(FILLMODE) override {}
    void SetCullMode(CULLMODE) override {}
    void SetWriteMask(uint32_t) override {}
    // Reports 0 even for a state that Enable has just turned on.
    int IsEnabled(STATE) override { return 0; }
    // Writes nothing: the caller's rectangle keeps the contents it had before the call.
    void GetScissorRect(PixelRect*) override {}
    void* GetFrameBufferPtr() override { return nullptr; }
};
