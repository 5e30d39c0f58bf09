// The default renderer's debug lines on the Wii graphics device, checked by
// the pixels they draw.
#include <gtest/gtest.h>

#include <set>

#include "engine/graphics/camera.h"
#include "engine/render/defaultrenderer.h"
#include "wiidevicefixture.h"

namespace {

TEST_F(WiiDeviceTest, DefaultRendererDebugLinesDrawOnTheWiiDevice) {
    InitDevice();
    FDefaultRenderer* renderer = new (nullptr, FName("Renderer"), FName::NONE, 0) FDefaultRenderer();
    FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
        FCamera(FVector3(0, 0, -10), FVector3(0, 0, 0), 1.0f, 640.0f / 456.0f, 0.1f, 100.0f, 0);
    ASSERT_NE(renderer->CreateScene(m_pDevice, camera), nullptr);
    // A cyan line along x through the origin, which the camera sees in the
    // middle of the frame, and a yellow one along y placed by its matrix.
    int index = renderer->GetLineList().Add(1);
    FDefaultRenderer::LineArray& across = renderer->GetLineList()[index];
    across.Points.PushBack(FVector3(-2, 0, 0));
    across.Points.PushBack(FVector3(2, 0, 0));
    across.Color = FVector4(0, 1, 1, 1);
    across.Matrix = FMatrix4::IDENTITY;
    index = renderer->GetLineList().Add(1);
    FDefaultRenderer::LineArray& upright = renderer->GetLineList()[index];
    upright.Points.PushBack(FVector3(0, 1, 0));
    upright.Points.PushBack(FVector3(0, 3, 0));
    upright.Color = FVector4(1, 1, 0, 1);
    upright.Matrix = FMatrix4::IDENTITY;
    upright.Matrix.m[0][3] = -3.0f;
    m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
    renderer->Finish();
    EXPECT_EQ(renderer->GetLineList().GetCount(), 0);

    // The pixels of each line in a column (or row) crossing it: the line's
    // colour, and the frame's clear colour away from it.
    auto colours = [](bool column, uint32_t at, uint32_t from, uint32_t to) {
        std::set<uint32_t> found;
        for (uint32_t i = from; i <= to; i++) {
            GXColor c = column ? GXHostReadEFBColor(at, i) : GXHostReadEFBColor(i, at);
            found.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
        return found;
    };
    const std::set<uint32_t> clear = colours(true, 5, 0, 0);
    ASSERT_EQ(clear.size(), 1u);
    const uint32_t back = *clear.begin();
    ASSERT_NE(back, 0x00FFFFu);
    ASSERT_NE(back, 0xFFFF00u);
    // The middle of the frame is (320, 228): the cyan line crosses column 330.
    EXPECT_EQ(colours(true, 330, 200, 256), (std::set<uint32_t>{back, 0x00FFFF}));
    EXPECT_EQ(colours(true, 330, 0, 150), (std::set<uint32_t>{back}));
    // The yellow one lies left of the middle (x -3), above it (y 1 to 3).
    EXPECT_EQ(colours(false, 150, 0, 319), (std::set<uint32_t>{back, 0xFFFF00}));
    EXPECT_EQ(colours(false, 150, 320, 639), (std::set<uint32_t>{back}));
    renderer->Exit();
    renderer->Release();
    camera->Release();
}

}  // namespace
