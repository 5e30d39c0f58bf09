// The default renderer's debug lines on the Wii graphics device, which reads
// a whole matrix from every register the line colour may go to.
#include <gtest/gtest.h>

#include "engine/graphics/camera.h"
#include "engine/render/defaultrenderer.h"
#include "wiidevicefixture.h"

namespace {

TEST_F(WiiDeviceTest, DefaultRendererDebugLinesDrawOnTheWiiDevice) {
    InitDevice();
    FDefaultRenderer* renderer = new (nullptr, FName("Renderer"), FName::NONE, 0) FDefaultRenderer();
    FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
        FCamera(FVector3(0, 0, -10), FVector3(0, 0, 0), 1.0f, 1.3333334f, 0.1f, 100.0f, 0);
    ASSERT_NE(renderer->CreateScene(m_pDevice, camera), nullptr);
    int index = renderer->GetLineList().Add(1);
    FDefaultRenderer::LineArray& lines = renderer->GetLineList()[index];
    lines.Points.PushBack(FVector3(0, 0, 0));
    lines.Points.PushBack(FVector3(1, 0, 0));
    lines.Color = FVector4(0, 1, 1, 1);
    lines.Matrix = FMatrix4::IDENTITY;
    TakeCalls();
    // The colour register reads sixteen floats here: the renderer sends a
    // zero-filled block, so nothing is read past it.
    renderer->Finish();
    EXPECT_EQ(renderer->GetLineList().GetCount(), 0);
    EXPECT_FALSE(TakeCalls().empty());
    renderer->Exit();
    renderer->Release();
    camera->Release();
}

}  // namespace
