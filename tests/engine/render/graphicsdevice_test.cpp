/*
 * Pins down the graphics device interface that every platform's device builds on. The first test
 * checks the enumerations and record layouts as plain numbers. The other tests run on a fixture
 * that starts the class system before each test and stops it after, because they reach classes by
 * name. One makes a test device and shows what it answers for operations it does not offer, and
 * the last separates the interfaces, which cannot be made by name, from the concrete classes,
 * which can.
 */
#include "engine/render/graphicsdevice.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/app/classbyname.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/math/vector4.h"
#include "engine/render/renderer.h"
#include "support/modules/testdevices.h"

namespace {

TEST(FGraphicsDevice, EnumerationsHaveTheirNumbers) {
    EXPECT_EQ(FGraphicsDevice::STATE_SCISSORTEST, 1u);
    EXPECT_EQ(FGraphicsDevice::STATE_DEPTHTEST, 2u);
    EXPECT_EQ(FGraphicsDevice::STATE_DEPTHWRITE, 3u);
    EXPECT_EQ(FGraphicsDevice::STATE_STENCILTEST, 4u);
    EXPECT_EQ(FGraphicsDevice::STATE_ALPHABLEND, 5u);
    EXPECT_EQ(FGraphicsDevice::STATE_LIGHTING, 6u);
    EXPECT_EQ(FGraphicsDevice::STATE_FOG, 7u);
    const FGraphicsDevice::BLEND blends[] = {
        FGraphicsDevice::BLEND_ZERO,        FGraphicsDevice::BLEND_ONE,         FGraphicsDevice::BLEND_SRCCOLOR,
        FGraphicsDevice::BLEND_INVSRCCOLOR, FGraphicsDevice::BLEND_SRCALPHA,    FGraphicsDevice::BLEND_INVSRCALPHA,
        FGraphicsDevice::BLEND_DESTALPHA,   FGraphicsDevice::BLEND_INVDESTALPHA, FGraphicsDevice::BLEND_DESTCOLOR,
        FGraphicsDevice::BLEND_INVDESTCOLOR,
    };
    // The factors are listed in value order and numbered from 1, so BLEND_SRCALPHA at index 4 must
    // be 5. No listed factor is 0.
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(blends[i], i + 1);
    const FGraphicsDevice::FUNC funcs[] = {
        FGraphicsDevice::FUNC_NEVER,   FGraphicsDevice::FUNC_LESS,     FGraphicsDevice::FUNC_EQUAL,
        FGraphicsDevice::FUNC_LESSEQUAL, FGraphicsDevice::FUNC_GREATER, FGraphicsDevice::FUNC_NOTEQUAL,
        FGraphicsDevice::FUNC_GREATEREQUAL, FGraphicsDevice::FUNC_ALWAYS,
    };
    // Also numbered from 1: FUNC_ALWAYS at index 7 is 8.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(funcs[i], i + 1);
    EXPECT_EQ(FGraphicsDevice::CULL_NONE, 1u);
    EXPECT_EQ(FGraphicsDevice::CULL_FRONT, 2u);
    EXPECT_EQ(FGraphicsDevice::CULL_BACK, 3u);
    EXPECT_EQ(FGraphicsDevice::CLEAR_COLOR, 1u);
    // The records keep their fields in order.
    EXPECT_EQ(sizeof(FGraphicsDevice::Viewport), 24u);
    // 16 bytes lie ahead of MinZ and 8 from it to the end, so widening an earlier field fails
    // here.
    EXPECT_EQ(offsetof(FGraphicsDevice::Viewport, MinZ), 16u);
    EXPECT_EQ(sizeof(FGraphicsDevice::PixelRect), 16u);
    EXPECT_EQ(sizeof(FGraphicsDevice::DisplayMode), 16u);
}

// A device made by class: the interface's own operations answer for it.
class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestClassSystem(); }
    void TearDown() override { StopTestClassSystem(); }
};

TEST_F(GraphicsDeviceTest, MoviesAndScreenshotsAnswerZeroUnlessADeviceOffersThem) {
    FGraphicsDevice* device = static_cast<FGraphicsDevice*>(FtConstructObjectByClassName(
        "FTestGraphicsDevice", FGraphicsDevice::StaticGetClass(), nullptr, 1, L"graphics device"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->OpenMovie(nullptr), 0);
    EXPECT_EQ(device->CloseMovie(nullptr), 0);
    EXPECT_EQ(device->PlayMovie(nullptr, 1), 0);
    EXPECT_EQ(device->RenderNextMovieFrame(nullptr, 1), 0);
    EXPECT_EQ(device->PauseMovie(nullptr), 0);
    EXPECT_EQ(device->ResumeMovie(nullptr), 0);
    EXPECT_EQ(device->StopMovie(nullptr, 1), 0);
    EXPECT_EQ(device->GetMovieState(nullptr), 0);
    EXPECT_EQ(device->Screenshot(L"shot.tga"), 0);
    // Tiling, texture quality and the global filter do nothing.
    device->BeginTiling(2, 2, nullptr, FVector4(0, 0, 0, 1), 1.0f, 0);
    device->EndTiling();
    device->SetTextureQuality(3);
    device->SetTextureFilter(2u);
    // An empty journal shows that nothing above, construction included, was recorded as a call on
    // the test device.
    EXPECT_EQ(TestJournal::Get().calls, std::vector<std::string>{});
    device->Release();
}

TEST_F(GraphicsDeviceTest, TheInterfacesThemselvesAreNeverMadeByClass) {
    const char* abstract[] = {"FGraphicsDevice", "FRenderer", "FInputDevice", "FSoundDevice", "FPhysicsDevice",
                              "FViewport", "FViewportManager", "FApplication"};
    for (const char* name : abstract) {
        FClass* objectClass = FtFindClassByName(name);
        // The class must be found even though it cannot be made. Stopping here also keeps a null
        // class out of the next call.
        ASSERT_NE(objectClass, nullptr) << name;
        EXPECT_FALSE(FtIsClassConstructible(objectClass)) << name;
        EXPECT_EQ(FtConstructObjectByClassName(name, nullptr, nullptr, 0, L"object"), nullptr) << name;
    }
    const char* concrete[] = {"FTestGraphicsDevice", "FGame", "FViewportWii", "FViewportManagerWii", "FCanvas",
                              "FObject"};
    // The counterpart: the same query must say yes for classes that can be made, so a query that
    // always refused would fail here.
    for (const char* name : concrete) EXPECT_TRUE(FtIsClassConstructible(FtFindClassByName(name))) << name;
}

}  // namespace
