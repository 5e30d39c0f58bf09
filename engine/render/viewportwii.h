// The console's viewport: one full-screen picture, so most window operations
// are fixed answers. Init chooses the video mode from the television format,
// the cable and the system settings (progressive scan, EuRGB60, aspect
// ratio), fits it to the engine's 640 x 456 frame and keeps it for the
// graphics device; it also sets the safe-area factors screens use.
#pragma once

#include <cstdint>

#include "engine/app/viewport.h"
#include "platform/vi/vi.h"

class FViewportWii : public FViewport {
    FDECLARE_CLASS(FViewportWii, FViewport)

public:
    // The frame every mode is fitted to.
    enum : uint32_t { FRAME_WIDTH = 640, FRAME_HEIGHT = 456, OUTPUT_WIDTH_16x9 = 853 };

    FViewportWii();
    // Calls Exit.
    ~FViewportWii() override;

    // Chooses the render mode, ignoring every argument; returns 1. A
    // television format other than NTSC, PAL, MPAL and EuRGB60 stops the
    // program with the platform's panic.
    int Init(const wchar_t* title, uint32_t style, int x, int y, uint32_t width, uint32_t height,
             void* parent) override;
    void Exit() override {}
    int SetPosition(int, int, uint32_t, uint32_t, int) override { return 0; }
    void Update() override {}
    void Maximize() override {}
    void Minimize() override {}
    void* GetHandle() override { return nullptr; }
    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    // 853 while the console's aspect setting is 16:9 (asked on every call), else 640.
    uint32_t GetOutputWidth() const override;
    uint32_t GetOutputHeight() const override { return m_Height; }
    int IsActive() const override { return 1; }
    int IsFullscreen() const override { return 0; }
    int IsRealtime() const override { return 0; }
    int IsVisible() const override { return 1; }
    int IsMaximized() const override { return 1; }
    int IsMinimized() const override { return 0; }
    int SetCaption(const wchar_t*) override { return 1; }
    // The render mode.
    void* GetDeviceDataPtr() override { return &m_RenderMode; }

    const GXRenderModeObj* GetRenderModeObj() const { return &m_RenderMode; }

private:
    uint32_t m_Reserved;
    uint32_t m_Width;   // 0 before Init
    uint32_t m_Height;  // 0 before Init
    GXRenderModeObj m_RenderMode;
};

void _FtRegisterViewportWii();
void _FtUnregisterViewportWii();
