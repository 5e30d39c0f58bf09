// The engine's abstract drawing device. Everything that reaches the screen
// goes through it: frames are bracketed by BeginScene and EndScene and shown
// by Present; renderers and shaders set targets, viewports and render states
// and pass material parameters as program constants in numbered registers of
// four floats; meshes, lines and texts are drawn with the state in force.
// State persists until it is changed again (there are no state blocks).
// A viewport makes its device by class name and owns it; only the concrete
// devices derived from this class are made by class.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/texture.h"
#include "engine/math/color.h"

class FMesh;
class FMovie;
class FPlane;
class FRect;
class FVector3;
class FVector4;
class FViewport;

class FGraphicsDevice : public FObject {
    FDECLARE_CLASS(FGraphicsDevice, FObject)

public:
    // The area of the render target that drawing maps to.
    struct Viewport {
        uint32_t X;
        uint32_t Y;
        uint32_t Width;
        uint32_t Height;
        float MinZ;  // 0.0 for the full depth range
        float MaxZ;  // 1.0 for the full depth range
    };

    // A scissor rectangle; right and bottom are exclusive.
    struct PixelRect {
        int32_t Left;
        int32_t Top;
        int32_t Right;
        int32_t Bottom;
    };

    // A display mode as GetDisplayMode reports it.
    struct DisplayMode {
        uint32_t Value[4];
    };

    // What the device offers; null from GetCaps when it has no record.
    struct Caps {
        // The fragment-program model: major version x 256 + minor; 0 when
        // there is no programmable fragment stage.
        uint32_t FragmentProgramVersion;
    };

    // Switches for Enable and IsEnabled; a device keeps one flag per value 0 to 7.
    enum STATE : uint32_t {
        STATE_SCISSORTEST = 1,
        STATE_DEPTHTEST = 2,
        STATE_DEPTHWRITE = 3,
        STATE_STENCILTEST = 4,
        STATE_ALPHABLEND = 5,
        STATE_LIGHTING = 6,
        STATE_FOG = 7,
        STATE_COUNT = 8,
    };

    // Blend factors: the first argument of SetBlendFunc weights the incoming
    // colour, the second the colour already in the target.
    enum BLEND : uint32_t {
        BLEND_ZERO = 1,
        BLEND_ONE = 2,
        BLEND_SRCCOLOR = 3,
        BLEND_INVSRCCOLOR = 4,
        BLEND_SRCALPHA = 5,
        BLEND_INVSRCALPHA = 6,
        BLEND_DESTALPHA = 7,
        BLEND_INVDESTALPHA = 8,
        BLEND_DESTCOLOR = 9,
        BLEND_INVDESTCOLOR = 10,
    };

    // Comparisons of the incoming value with the stored one.
    enum FUNC : uint32_t {
        FUNC_NEVER = 1,
        FUNC_LESS = 2,
        FUNC_EQUAL = 3,
        FUNC_LESSEQUAL = 4,  // the depth function after Init
        FUNC_GREATER = 5,
        FUNC_NOTEQUAL = 6,
        FUNC_GREATEREQUAL = 7,
        FUNC_ALWAYS = 8,
    };

    // Faces discarded; other values leave culling unchanged.
    enum CULLMODE : uint32_t {
        CULL_NONE = 1,
        CULL_FRONT = 2,
        CULL_BACK = 3,
    };

    // Passed through to the device as plain values; no device here reads them.
    enum FILLMODE : uint32_t {};
    enum STENCILOP : uint32_t {};
    enum ADDRESS : uint32_t {};
    enum FILTER : uint32_t {};

    // Bits of Clear's flags: 0x1 clears the colour; depth is always cleared
    // (callers also pass 0x2 and 0x4).
    enum : uint32_t {
        CLEAR_COLOR = 0x1,
    };

    // Operations a concrete device implements, in slot order. A 32-bit
    // boolean result is 1 for success.
    virtual int Init(FViewport* viewport, uint32_t width, uint32_t height, uint32_t depth, int fullscreen) = 0;
    virtual void Exit() = 0;
    // Restores the default render and depth targets.
    virtual void Reset() = 0;
    // Drops every cached mesh and texture copy.
    virtual void ResetCaches() = 0;
    virtual void EnterSystemMenu() = 0;
    virtual void LeaveSystemMenu() = 0;
    virtual void SetResolution(uint32_t width, uint32_t height, uint32_t depth, int fullscreen) = 0;
    virtual int SetGamma(float gamma) = 0;
    virtual const Caps* GetCaps() = 0;
    virtual void ForceShaderModel(uint32_t vertexModel, uint32_t fragmentModel) = 0;
    // 1 when the device can use the format for the usage and kind.
    virtual int CheckTextureFormat(FTexture::FORMAT format, uint32_t usage, FTexture::TYPE type) = 0;
    virtual int GetDisplayModeCount() = 0;
    virtual DisplayMode GetDisplayMode(int index) = 0;
    virtual int GetCurrentDisplayMode() = 0;
    virtual int BeginScene() = 0;
    virtual int EndScene() = 0;
    virtual void Present() = 0;
    virtual void AcquireThreadOwnership() = 0;
    virtual void ReleaseThreadOwnership() = 0;
    // Tiled drawing, texture quality and the global filter: nothing here.
    virtual void BeginTiling(uint32_t, uint32_t, const PixelRect*, const FVector4&, float, unsigned long) {}
    virtual void EndTiling() {}
    virtual void SetTextureQuality(uint32_t) {}
    virtual void SetTextureFilter(uint32_t globalFilter) { (void)globalFilter; }
    // Clears depth and, with CLEAR_COLOR, the colour (red, green, blue, alpha in 0..1).
    virtual void Clear(uint32_t flags, const FVector4& color) = 0;
    virtual int SetProgram(FGraphicsProgram* program, int flags) = 0;
    virtual int SetProgramConstantB(FGraphicsProgram::TYPE type, uint32_t first, const int* values,
                                    uint32_t count) = 0;
    virtual int SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values,
                                    uint32_t count) = 0;
    virtual int SetProgramConstantI(FGraphicsProgram::TYPE type, uint32_t first, const int* values,
                                    uint32_t count) = 0;
    // Null is the default colour or depth target.
    virtual int SetRenderTarget(FTexture* target, uint32_t index) = 0;
    virtual FTexture* GetRenderTarget() = 0;
    virtual int SetDepthTarget(FTexture* target) = 0;
    virtual FTexture* GetDepthTarget() = 0;
    // Stage 0 to 7; null unbinds.
    virtual int SetTexture(uint32_t stage, FTexture* texture, int prepareOnly) = 0;
    virtual int SetTextureAddress(uint32_t stage, ADDRESS u, ADDRESS v, ADDRESS w) = 0;
    virtual int SetTextureFilter(uint32_t stage, FILTER filter, uint32_t value) = 0;
    virtual int SetViewport(const Viewport& viewport) = 0;
    // Copies the current viewport; 0 for a null pointer.
    virtual int GetViewport(Viewport* viewport) = 0;
    // faceCount 0xFFFFFFFF draws to the mesh's end.
    virtual int DrawMesh(FMesh* mesh, uint32_t firstFace, uint32_t faceCount, int subChannel, int prepareOnly) = 0;
    virtual int DrawMeshSilhouette(FMesh* mesh, int, int, int, int) = 0;
    virtual int DrawShadowVolume(FMesh* mesh, const FVector3& lightPosition, int) = 0;
    // Two points per line; one colour per point, or null for white.
    virtual int DrawLines(const FVector3* points, uint32_t lineCount, const FColor* colors) = 0;
    virtual int DrawPolyline(FVector3* points, uint32_t count, FColor color, int) = 0;
    virtual int DrawText(const wchar_t* text, int length, const FRect& rect, uint32_t format, FColor color) = 0;
    virtual void Enable(STATE state, int on) = 0;
    virtual void EnableClipPlanes(uint32_t planeMask) = 0;
    virtual int SetClipPlane(uint32_t index, const FPlane& plane) = 0;
    virtual void SetScissorRect(const PixelRect& rect) = 0;
    virtual void SetDepthFunc(FUNC func) = 0;
    virtual void SetDepthBias(float scale, float offset) = 0;
    virtual void SetStencilFunc(FUNC func, uint32_t reference, uint32_t mask) = 0;
    virtual void SetStencilMask(uint32_t mask) = 0;
    virtual void SetStencilOp(STENCILOP fail, STENCILOP depthFail, STENCILOP pass) = 0;
    virtual void SetBlendFunc(BLEND source, BLEND destination) = 0;
    virtual void SetFillMode(FILLMODE mode) = 0;
    virtual void SetCullMode(CULLMODE mode) = 0;
    // 0: no colour writes; 15: all four channels.
    virtual void SetWriteMask(uint32_t mask) = 0;
    // The flag last given to Enable for the state.
    virtual int IsEnabled(STATE state) = 0;
    // Copies the scissor rectangle; nothing for a null pointer.
    virtual void GetScissorRect(PixelRect* rect) = 0;
    // The frame buffer the next Present shows.
    virtual void* GetFrameBufferPtr() = 0;
    // Movies and screenshots: none unless a device offers them (0 here).
    virtual int OpenMovie(FMovie*) { return 0; }
    virtual int CloseMovie(FMovie*) { return 0; }
    virtual int PlayMovie(FMovie*, uint32_t) { return 0; }
    virtual int RenderNextMovieFrame(FMovie*, uint32_t) { return 0; }
    virtual int PauseMovie(FMovie*) { return 0; }
    virtual int ResumeMovie(FMovie*) { return 0; }
    virtual int StopMovie(FMovie*, uint32_t) { return 0; }
    virtual int GetMovieState(FMovie*) { return 0; }
    virtual int Screenshot(const wchar_t* fileName) { (void)fileName; return 0; }
};
