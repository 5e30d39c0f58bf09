// The Wii graphics device's set-up, frames, render states and parameter
// registers, seen through the graphics and video layers' call logs and the
// embedded frame buffer.
#include "engine/render/graphicsdevicewii.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/classbyname.h"
#include "engine/math/color.h"
#include "engine/math/plane.h"
#include "wiidevicefixture.h"

namespace graphicsdevicewiitest {

using Device = FGraphicsDeviceWii;

// Looks at a device straight after construction. It makes its own object by name and never calls
// Init on it, so the values read here come from construction alone.
TEST_F(WiiDeviceTest, IsMadeByClassWithTheConstructionValues) {
    FObject* object = FtConstructObjectByClassName("FGraphicsDeviceWii", FGraphicsDevice::StaticGetClass(), nullptr,
                                                   1, L"graphics device");
    ASSERT_NE(object, nullptr);
    Device* device = static_cast<Device*>(object);
    EXPECT_EQ(device->GetCacheBudget(), Device::CACHE_BUDGET);
    EXPECT_EQ(device->GetCacheUsed(), 0u);
    EXPECT_EQ(device->GetFrameBufferPtr(), nullptr);
    // One key for each of the eight texture stages; NO_KEY means that nothing is bound there.
    for (uint32_t s = 0; s < 8; s++) EXPECT_EQ(device->GetBoundKey(s), Device::NO_KEY);
    EXPECT_EQ(device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0);
    // Nothing to show or clear before Init.
    device->Present();
    device->Clear(7, FVector4(1, 1, 1, 1));
    // The prefix takes in both GXCopyDisp and GXCopyTex, so neither a copy to the display nor one
    // to a texture may have been sent.
    EXPECT_EQ(Starting(TakeCalls(), "GXCopy"), std::vector<std::string>{});
    device->Release();
}

TEST_F(WiiDeviceTest, InitAllocatesItsBuffersWithTheirTagsAndHeaps) {
    InitDevice();
    // 640 pixels (a multiple of 16) x 456 lines x 2 bytes.
    const unsigned long frame = 640 * 456 * 2;
    // A frame comes to 583680 bytes. The tags are compared in full, so the two spaces in the
    // TempBuffer tag count. That buffer is as large as a frame buffer but is asked for with flags
    // 1 instead of 2.
    struct Case {
        const wchar_t* tag;
        unsigned long size;
        unsigned int flags;
    } cases[] = {
        {L"FGraphicsDeviceWii::Init: FIFO Buffer", 0x40000, 2},
        {L"FGraphicsDeviceWii::Init: FrameBuffer0 Buffer", frame, 2},
        {L"FGraphicsDeviceWii::Init: FrameBuffer1 Buffer", frame, 2},
        {L"FGraphicsDeviceWii::Init: TempBuffer  Buffer", frame, 1},
    };
    for (const Case& c : cases) {
        std::vector<RecordingMemManager::Block> blocks = m_Memory.With(c.tag);
        // Exactly one block may carry each tag, so a buffer allocated twice fails as well as a
        // missing one. The message narrows the wide tag character by character, which is enough
        // for ASCII.
        ASSERT_EQ(blocks.size(), 1u) << std::string(c.tag, c.tag + wcslen(c.tag));
        EXPECT_EQ(blocks[0].tag, c.tag);
        EXPECT_EQ(blocks[0].size, c.size);
        EXPECT_EQ(blocks[0].flags, c.flags);
        // The graphics hardware needs its FIFO and its frame buffers on 32-byte boundaries.
        EXPECT_EQ(blocks[0].alignment, 32u);
    }
    // The default targets: the viewport's 640 x 456, colour R5G6B5, depth D24
    // (the mode does not anti-alias).
    FTexture* colour = m_pDevice->GetRenderTarget();
    FTexture* depth = m_pDevice->GetDepthTarget();
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(colour, m_pDevice->GetDefaultColorTarget());
    EXPECT_EQ(colour->GetFormat(), uint32_t(FTexture::FORMAT_R5G6B5));
    EXPECT_EQ(colour->GetTextureFlags(), uint32_t(FTexture::FLAG_RENDERTARGET));
    EXPECT_EQ(depth->GetFormat(), uint32_t(FTexture::FORMAT_D24));
    EXPECT_EQ(depth->GetWidth(), 640u);
    EXPECT_EQ(depth->GetHeight(), 456u);
    // Only this flag is masked out and compared, so other dirty flags may be set as well.
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & Device::DIRTY_TEV_STAGES, uint32_t(Device::DIRTY_TEV_STAGES));
    for (uint32_t s = 0; s < 8; s++) {
        const FMatrix4& m = m_pDevice->GetTextureMatrix(s);
        EXPECT_EQ(memcmp(&m, &FMatrix4::IDENTITY, sizeof m), 0) << s;
    }
}

TEST_F(WiiDeviceTest, InitSendsTheVideoSetUpInOrder) {
    // The numeric arguments are all 0, yet the calls expected below carry 640 x 456, so the size
    // does not come from these arguments.
    ASSERT_EQ(m_pDevice->Init(m_pViewport, 0, 0, 0, 0), 1);
    std::vector<std::string> calls = TakeCalls();
    std::vector<std::string> video;
    for (const std::string& c : calls) {
        // Keeps only the calls whose order matters here; colour updates and texture matrices are
        // counted separately at the end.
        if (c.rfind("VI", 0) == 0 || c.rfind("GXCopyDisp", 0) == 0 || c.rfind("GXSetPixelFmt", 0) == 0 ||
            c.rfind("GXSetDispCopy", 0) == 0 || c.rfind("GXSetZMode", 0) == 0 || c.rfind("GXSetViewport", 0) == 0 ||
            c.rfind("GXSetScissor", 0) == 0) {
            // GXCopyDisp and VISetNextFrameBuffer take a frame buffer's address, which can differ
            // from run to run, so only their names are kept. The other calls are compared with
            // their arguments.
            video.push_back(c.substr(0, c.find('(')) == "GXCopyDisp" || c.rfind("VISetNext", 0) == 0
                                ? c.substr(0, c.find('('))
                                : c);
        }
    }
    // The frame is copied out before the video layer is pointed at it. VIFlush then hands over the
    // new settings, which take effect at the retrace waited for next. The three depth calls differ
    // by one argument each time: test off, test on, then depth writes on. Their middle 3 is
    // less-or-equal, one below FUNC_LESSEQUAL.
    const std::vector<std::string> expected = {
        "GXSetScissor(0, 0, 640, 456)",
        "GXSetViewport(0, 0, 640, 456, 0, 1)",
        "GXSetDispCopyYScale(1)",
        "GXSetDispCopySrc(0, 0, 640, 456)",
        "GXSetDispCopyDst(640, 456)",
        "GXSetDispCopyGamma(0)",
        "GXSetPixelFmt(0, 0)",
        "GXCopyDisp",
        "VIConfigure(640, 456, 0)",
        "VISetNextFrameBuffer",
        "VIFlush()",
        "VIWaitForRetrace()",
        "GXSetZMode(0, 3, 0)",
        "GXSetZMode(1, 3, 0)",
        "GXSetZMode(1, 3, 1)",
    };
    EXPECT_EQ(video, expected);
    // An interlaced mode waits for one retrace only.
    EXPECT_EQ(VIGetRetraceCount(), 1u);
    EXPECT_EQ(Starting(calls, "GXSetColorUpdate"), std::vector<std::string>({"GXSetColorUpdate(1)",
                                                                              "GXSetColorUpdate(1)"}));
    // One texture matrix is loaded for each of the eight stages.
    EXPECT_EQ(Starting(calls, "GXLoadTexMtxImm").size(), 8u);
}

// A viewport of another class and a null one end the same way: Init answers 0, logs one error
// each, and leaves the device without a frame buffer or a render target.
TEST_F(WiiDeviceTest, InitRefusesAViewportThatIsNotAWiiViewport) {
    FTestViewport* viewport = new (nullptr, FName("Other"), FName::NONE, 0) FTestViewport();
    EXPECT_EQ(m_pDevice->Init(viewport, 640, 456, 32, 0), 0);
    EXPECT_EQ(m_pDevice->Init(nullptr, 640, 456, 32, 0), 0);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"not an FViewportWii"), 2);
    EXPECT_EQ(m_pDevice->GetFrameBufferPtr(), nullptr);
    EXPECT_EQ(m_pDevice->GetRenderTarget(), nullptr);
    viewport->Release();
}

// Refuses each of the four buffers in turn on the same device. Whatever Init had obtained before
// the refusal must be given back, and the device must then ignore Present and Clear just as it
// does before Init.
TEST_F(WiiDeviceTest, InitWithoutMemoryFailsAndLeavesTheDeviceAsAfterExit) {
    const wchar_t* refused[] = {L"FIFO Buffer", L"FrameBuffer0", L"FrameBuffer1", L"TempBuffer"};
    for (const wchar_t* tag : refused) {
        m_Memory.refuse = {tag};
        // Taken before Init, so the comparison below shows that a failed Init leaves no block
        // behind.
        long live = m_Memory.m_Live;
        EXPECT_EQ(m_pDevice->Init(m_pViewport, 640, 456, 32, 0), 0);
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"no memory"), 1);
        // Empties the log so that the count of 1 holds for each round on its own.
        m_Log.lines.clear();
        EXPECT_EQ(m_pDevice->GetFrameBufferPtr(), nullptr);
        EXPECT_EQ(m_pDevice->GetRenderTarget(), nullptr);
        EXPECT_EQ(m_pDevice->GetDepthTarget(), nullptr);
        EXPECT_EQ(m_Memory.m_Live, live);
        // Throws away whatever the failed Init sent, so the check below sees only Present and
        // Clear.
        TakeCalls();
        m_pDevice->Present();
        m_pDevice->Clear(7, FVector4(1, 1, 1, 1));
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    }
    // The default targets' memory too (a target has no block: refuse the record).
    m_Memory.refuse = {};
    m_Memory.refuseFrom = 1;
    EXPECT_EQ(m_pDevice->Init(m_pViewport, 640, 456, 32, 0), 0);
    // The largest value lifts this refusal again, so the Init that follows can have its memory.
    m_Memory.refuseFrom = ~0ul;
    // A later Init works.
    EXPECT_EQ(m_pDevice->Init(m_pViewport, 640, 456, 32, 0), 1);
    EXPECT_NE(m_pDevice->GetFrameBufferPtr(), nullptr);
}

TEST_F(WiiDeviceTest, VerticalSyncComesFromTheConfiguration) {
    // The index is also the setting: configs[0] has vertical sync off, configs[1] has it on.
    VerticalSyncConfig configs[2] = {VerticalSyncConfig(0), VerticalSyncConfig(1)};
    for (int sync : {0, 1}) {
        // The fixture is restarted with the configuration before InitDevice, so the setting is
        // already there when the device is set up.
        Stop();
        Start(&configs[sync]);
        InitDevice();
        uint32_t retraces = VIGetRetraceCount();
        m_pDevice->Present();
        // With sync on, Present waits for exactly one retrace; with it off, the count does not
        // move.
        EXPECT_EQ(VIGetRetraceCount(), retraces + uint32_t(sync)) << sync;
    }
    // The configurations live on this function's stack, so the fixture is started once more
    // without them before they go out of scope. TearDown then finds a started fixture as usual.
    Stop();
    Start(nullptr);
}

// Follows the two frame buffers through two frames. Drawing begins in buffer 1; the first Present
// shows it and moves drawing to buffer 0, and the second moves drawing back to buffer 1. The
// screen stays black until the first Present.
TEST_F(WiiDeviceTest, TheFirstPresentUnblanksAndFramesAlternate) {
    InitDevice();
    EXPECT_EQ(VIHostIsBlack(), 1);
    void* first = m_pDevice->GetFrameBufferPtr();
    EXPECT_EQ(first, m_pDevice->GetFrameBuffer(1));
    m_pDevice->Present();
    EXPECT_EQ(Starting(TakeCalls(), "VISetBlack"), std::vector<std::string>{"VISetBlack(0)"});
    EXPECT_EQ(VIHostIsBlack(), 0);
    EXPECT_EQ(VIHostShownFrame(), first);
    EXPECT_EQ(m_pDevice->GetFrameBufferPtr(), m_pDevice->GetFrameBuffer(0));
    m_pDevice->Present();
    // TakeCalls emptied the log after the first frame, so this covers the second Present alone:
    // unblanking is sent once, not for each frame.
    EXPECT_EQ(Starting(TakeCalls(), "VISetBlack"), std::vector<std::string>{});
    EXPECT_EQ(m_pDevice->GetFrameBufferPtr(), first);
    EXPECT_EQ(m_pDevice->GetFrameCounter(), 2u);
}

TEST_F(WiiDeviceTest, ClearTruncatesTheColourAndAlwaysClearsDepth) {
    InitDevice();
    // A component is clamped to 0..1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5
    // and so 127, 0.25 gives 63.75 and so 63. Flag 1 asks for colour only, yet depth is expected
    // to be cleared in that case too.
    struct Case {
        uint32_t flags;
        FVector4 colour;
        GXColor expected;
    } cases[] = {
        {2, FVector4(1, 1, 1, 1), GXColor{10, 20, 30, 255}},       // depth only: colour kept
        {7, FVector4(0.5f, 0.25f, 1, 1), GXColor{127, 63, 255, 255}},  // truncated
        {1, FVector4(2, -1, NAN, 1), GXColor{255, 0, 0, 255}},        // clamped; NaN reads 0
    };
    for (const Case& c : cases) {
        // Written again for each case, because the previous clear changed the pixel. The depth
        // differs from 0xFFFFFF, the farthest 24-bit value, so a clear that left depth alone would
        // show.
        GXHostWriteEFB(5, 7, GXColor{10, 20, 30, 255}, 0x123456);
        m_pDevice->Clear(c.flags, c.colour);
        GXColor got = GXHostReadEFBColor(5, 7);
        EXPECT_EQ(got.r, c.expected.r) << c.flags;
        EXPECT_EQ(got.g, c.expected.g) << c.flags;
        EXPECT_EQ(got.b, c.expected.b) << c.flags;
        EXPECT_EQ(GXHostReadEFBDepth(5, 7), 0xFFFFFFu) << c.flags;
    }
}

TEST_F(WiiDeviceTest, ClearRestoresTheStoredWriteMask) {
    InitDevice();
    m_pDevice->SetWriteMask(0);
    TakeCalls();
    // Colour is cleared even with writes off, and writes are off again after.
    GXHostWriteEFB(1, 1, GXColor{10, 20, 30, 255}, 0);
    m_pDevice->Clear(7, FVector4(1, 0, 0, 1));
    EXPECT_EQ(GXHostReadEFBColor(1, 1).r, 255);
    std::vector<std::string> updates = Starting(TakeCalls(), "GXSetColorUpdate");
    // Calling back() on an empty vector is undefined, so the test stops here if no update was
    // sent.
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back(), "GXSetColorUpdate(0)");
    // With writes on, a depth-only clear turns them back on after.
    m_pDevice->SetWriteMask(15);
    TakeCalls();
    m_pDevice->Clear(2, FVector4(0, 0, 0, 1));
    updates = Starting(TakeCalls(), "GXSetColorUpdate");
    // Colour writes go off first so that the depth clear keeps the picture, and then return to the
    // stored mask.
    EXPECT_EQ(updates, std::vector<std::string>({"GXSetColorUpdate(0)", "GXSetColorUpdate(1)"}));
}

// The cases run in order on one device, and each starts from the state the earlier ones left.
// Moving or removing a case can change what later ones should send.
TEST_F(WiiDeviceTest, RenderStatesSendTheirCallsOrNothing) {
    InitDevice();
    using G = FGraphicsDevice;
    // Factors set while blending is off are stored and sent when it is turned on: SRCALPHA and
    // INVSRCALPHA go out as 4 and 5. The depth test turned off under function 0 sends nothing but
    // is remembered, so the later "always" goes out with 0 as its first argument. The scissor's
    // corners become a position and a size: 110 - 10 = 100 wide, 70 - 20 = 50 high.
    struct Case {
        const char* name;
        void (*apply)(Device*);
        std::vector<std::string> calls;  // those not starting "GXSetViewport"
    } cases[] = {
        {"blend while off sends nothing", [](Device* d) { d->SetBlendFunc(G::BLEND_SRCALPHA, G::BLEND_INVSRCALPHA); },
         {}},
        {"blend on takes the stored factors", [](Device* d) { d->Enable(G::STATE_ALPHABLEND, 1); },
         {"GXSetBlendMode(1, 4, 5, 0)"}},
        {"colour factors share GX factors", [](Device* d) { d->SetBlendFunc(G::BLEND_DESTCOLOR, G::BLEND_INVSRCCOLOR); },
         {"GXSetBlendMode(1, 2, 3, 0)"}},
        {"fog leaves blending", [](Device* d) { d->Enable(G::STATE_FOG, 1); },
         {"GXSetFog(2, 0, 0, 0, 0, (0, 0, 0, 0))"}},
        {"blend off", [](Device* d) { d->Enable(G::STATE_ALPHABLEND, 0); }, {"GXSetBlendMode(0, 2, 3, 0)"}},
        {"depth function 0 is stored only", [](Device* d) { d->SetDepthFunc(G::FUNC(0)); }, {}},
        {"and then depth test sends nothing", [](Device* d) { d->Enable(G::STATE_DEPTHTEST, 0); }, {}},
        {"depth function 9 neither", [](Device* d) { d->SetDepthFunc(G::FUNC(9)); }, {}},
        {"always", [](Device* d) { d->SetDepthFunc(G::FUNC_ALWAYS); }, {"GXSetZMode(0, 7, 1)"}},
        {"never", [](Device* d) { d->SetDepthFunc(G::FUNC_NEVER); }, {"GXSetZMode(0, 0, 1)"}},
        {"write mask 15 is already set", [](Device* d) { d->SetWriteMask(15); }, {}},
        {"write mask 0", [](Device* d) { d->SetWriteMask(0); }, {"GXSetColorUpdate(0)"}},
        {"write mask 3 is on", [](Device* d) { d->SetWriteMask(3); }, {"GXSetColorUpdate(1)"}},
        {"cull none", [](Device* d) { d->SetCullMode(G::CULL_NONE); }, {"GXSetCullMode(0)"}},
        {"cull front", [](Device* d) { d->SetCullMode(G::CULL_FRONT); }, {"GXSetCullMode(1)"}},
        {"cull back", [](Device* d) { d->SetCullMode(G::CULL_BACK); }, {"GXSetCullMode(2)"}},
        {"cull 0 changes nothing", [](Device* d) { d->SetCullMode(G::CULLMODE(0)); }, {}},
        {"depth bias", [](Device* d) { d->SetDepthBias(0.5f, 0.25f); }, {"GXSetZScaleOffset(0.5, 0.25)"}},
        {"scissor", [](Device* d) { d->SetScissorRect({10, 20, 110, 70}); }, {"GXSetScissor(10, 20, 100, 50)"}},
        {"lighting marks the stages", [](Device* d) { d->Enable(G::STATE_LIGHTING, 1); }, {}},
        {"stencil and fill do nothing",
         [](Device* d) {
             d->SetStencilFunc(G::FUNC_LESS, 1, 1);
             d->SetStencilMask(1);
             d->SetFillMode(G::FILLMODE(1));
             d->EnableClipPlanes(1);
         },
         {}},
    };
    for (const Case& c : cases) {
        c.apply(m_pDevice);
        // TakeCalls also empties the log, so each case is compared with its own calls only.
        EXPECT_EQ(TakeCalls(), c.calls) << c.name;
    }
    // The stored states must agree with the last Enable of each: lighting and fog were left on,
    // while blending was turned on and then off.
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_FOG), 1);
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0);
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_LIGHTING), 1);
    // Zeroed first, so the 110 read back can only have come from the device.
    FGraphicsDevice::PixelRect rect = {};
    m_pDevice->GetScissorRect(&rect);
    EXPECT_EQ(rect.Right, 110);
    EXPECT_EQ(m_pDevice->GetViewport(nullptr), 0);
}

TEST_F(WiiDeviceTest, OperationsWithoutUseAnswerTheirConstants) {
    InitDevice();
    const FPlane plane(FVector3(0, 0, 1), 0);
    const FVector3 origin(0, 0, 0);
    FVector3 points[2] = {origin, origin};
    // The operations run while this table is being filled, in the order listed; the loop below
    // only compares the results. A new row therefore makes its call here, before any check.
    struct Case {
        const char* name;
        int result, expected;
    } cases[] = {
        {"SetGamma", m_pDevice->SetGamma(2.2f), 1},
        {"GetDisplayModeCount", m_pDevice->GetDisplayModeCount(), 1},
        {"GetCurrentDisplayMode", m_pDevice->GetCurrentDisplayMode(), 0},
        {"CheckTextureFormat", m_pDevice->CheckTextureFormat(FTexture::FORMAT_DXT5, 0, FTexture::TYPE_CUBE), 1},
        {"SetProgram", m_pDevice->SetProgram(nullptr, 0), 1},
        {"SetProgramConstantB", m_pDevice->SetProgramConstantB(FGraphicsProgram::TYPE_VERTEX, 0, nullptr, 0), 1},
        {"SetProgramConstantI", m_pDevice->SetProgramConstantI(FGraphicsProgram::TYPE_VERTEX, 0, nullptr, 0), 1},
        {"SetTextureAddress",
         m_pDevice->SetTextureAddress(0, FGraphicsDevice::ADDRESS(1), FGraphicsDevice::ADDRESS(1),
                                      FGraphicsDevice::ADDRESS(1)),
         1},
        {"SetTextureFilter", m_pDevice->SetTextureFilter(0, FGraphicsDevice::FILTER(2), 1), 0},
        {"DrawMeshSilhouette", m_pDevice->DrawMeshSilhouette(nullptr, 0, 0, 0, 0), 1},
        {"DrawShadowVolume", m_pDevice->DrawShadowVolume(nullptr, origin, 0), 1},
        {"DrawPolyline", m_pDevice->DrawPolyline(points, 2, FColor(FColor::COLOR(0xFFFFFFFFu)), 0), 1},
        {"SetClipPlane", m_pDevice->SetClipPlane(0, plane), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(m_pDevice->GetCaps(), nullptr);
    // No operation in the table may reach the graphics layer, whatever it answered.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
}

// The table is indexed by the factor's own number. Factors start at 1, so it has 11 entries for 10
// factors, and entry 0 reads as zero. Entries 9 and 10, the destination colour factors, share the
// source colour ones: GX uses one value for both, and its meaning depends on which side of the
// blend it is given to.
TEST_F(WiiDeviceTest, BlendTableMapsEveryFactor) {
    const GXBlendFactor expected[11] = {GX_BL_ZERO,        GX_BL_ZERO,     GX_BL_ONE,         GX_BL_SRCCLR,
                                        GX_BL_INVSRCCLR,   GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_BL_DSTALPHA,
                                        GX_BL_INVDSTALPHA, GX_BL_SRCCLR,   GX_BL_INVSRCCLR};
    for (int i = 0; i < 11; i++) EXPECT_EQ(Device::ms_aBlendFactor[i], expected[i]) << i;
}

TEST_F(WiiDeviceTest, BeginSceneAndLeavingTheSystemMenuMarkWhatIsDerivedAgain) {
    InitDevice();
    FTexture* texture = MakeTexture(FTexture::FORMAT_R5G6B5, 4, 4);
    ASSERT_EQ(m_pDevice->SetTexture(3, texture, 0), 1);
    EXPECT_EQ(m_pDevice->BeginScene(), 1);
    // Bits 0x4 and 0x8 are the ones that a light's direction and position set in the light
    // register test below.
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0xC, 0xCu);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXSetTevColor"), std::vector<std::string>{"GXSetTevColor(1, (128, 128, 128, 128))"});
    m_pDevice->LeaveSystemMenu();
    // Leaving the system menu marks all four low bits, where BeginScene was only checked for two.
    // The texture bound to stage 3 is forgotten as well, so its key must not be taken as still
    // bound.
    EXPECT_EQ(m_pDevice->GetDirtyFlags(), 0xFu);
    EXPECT_EQ(m_pDevice->GetBoundKey(3), Device::NO_KEY);
    // The log was emptied after BeginScene, so the cull mode, 2 for back faces, is the only call
    // that leaving the menu sends.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GXSetCullMode(2)"});
    EXPECT_EQ(m_pDevice->EndScene(), 1);
    texture->Release();
}

// ---- Parameter registers ----

TEST_F(WiiDeviceTest, LightRegistersActOnTheLightOfItsType) {
    InitDevice();
    // Light 0 is directional: a position changes nothing, a direction is stored negated.
    Constant(22, {1, 2, 3});
    EXPECT_EQ(m_pDevice->GetLight(0).Position[0], 0.0f);
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0x8, 0u);
    Constant(23, {1, 2, 3});
    EXPECT_EQ(m_pDevice->GetLight(0).Direction[2], -3.0f);
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0x4, 0x4u);
    // Light 2 made a point light: the direction changes nothing, a position is stored.
    Constant(21, {2.9f});
    // The index is cut off, not rounded: 2.9 chooses light 2.
    EXPECT_EQ(m_pDevice->GetCurrentLight(), 2);
    Constant(20, {1});
    Constant(23, {5, 5, 5});
    EXPECT_EQ(m_pDevice->GetLight(2).Direction[0], 0.0f);
    Constant(22, {4, 5, 6});
    EXPECT_EQ(m_pDevice->GetLight(2).Position[1], 5.0f);
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0x8, 0x8u);
    // An index outside the eight records is ignored.
    for (float index : {8.0f, -1.0f, NAN, 1e20f}) {
        // Converting NaN or 1e20 to an integer is undefined in C++, so the range has to be judged
        // on the float. The light chosen earlier stays current.
        Constant(21, {index});
        EXPECT_EQ(m_pDevice->GetCurrentLight(), 2) << index;
    }
}

TEST_F(WiiDeviceTest, ColourRegistersConvertClampedBytes) {
    InitDevice();
    // The cases share one device, so registers carry over. A white light times a 0.5 diffuse gives
    // 127. Ambient 0.8 alone gives 204, and with 0.5 emissive the sum of 1.3 is clamped to 255.
    // Positive infinity clamps to 255, while NaN and negative infinity give 0. Specular power 16
    // becomes 16 / 2 = 8 and 1 - 8 = -7. The repeated fog colour sends nothing only because the
    // case before it set the same one.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::vector<float>>> registers;
        std::vector<std::string> expected;  // calls without a light object's address
    } cases[] = {
        {"diffuse half of a white light",
         {{24, {1, 1, 1, 1}}, {31, {0.5f, 0.5f, 0.5f, 1}}},
         {"GXInitLightColor (255, 255, 255, 255)", "GXLoadLightObjImm 0x1", "GXInitLightColor (127, 127, 127, 255)",
          "GXSetChanMatColor(4, (127, 127, 127, 255))", "GXLoadLightObjImm 0x1"}},
        {"ambient plus emissive, clamped",
         {{30, {0.8f, 0, 0, 1}}, {33, {0.5f, 0, 0, 0}}},
         {"GXSetChanAmbColor(4, (204, 0, 0, 255))", "GXSetTevColor(2, (204, 0, 0, 255))",
          "GXSetChanAmbColor(4, (255, 0, 0, 255))", "GXSetTevColor(2, (255, 0, 0, 255))"}},
        {"non-finite components read 0",
         {{30, {NAN, INFINITY, -INFINITY, 1}}, {33, {0, 0, 0, 0}}},
         {"GXSetChanAmbColor(4, (0, 255, 0, 255))", "GXSetTevColor(2, (0, 255, 0, 255))",
          "GXSetChanAmbColor(4, (0, 255, 0, 255))", "GXSetTevColor(2, (0, 255, 0, 255))"}},
        {"specular colour on channel 1",
         {{32, {0.25f, 0.5f, 1, 1}}},
         {"GXSetChanAmbColor(5, (0, 0, 0, 0))", "GXSetChanMatColor(5, (63, 127, 255, 255))"}},
        {"specular power", {{34, {16}}}, {"GXInitLightAttn 0, 0, 1, 8, 0, -7", "GXLoadLightObjImm 0x1"}},
        {"fog range", {{85, {1, 100, 10, 50}}}, {"GXSetFog(0, 10, 50, 1, 100, (0, 0, 0, 0))"}},
        {"a new fog colour", {{86, {1, 0, 0, 1}}}, {"GXSetFog(0, 10, 50, 1, 100, (255, 0, 0, 255))"}},
        {"the same fog colour sends nothing", {{86, {1, 0, 0, 1}}}, {}},
        {"register 25 is ignored", {{25, {1, 1, 1, 1}}}, {}},
    };
    for (const Case& c : cases) {
        for (const auto& r : c.registers) {
            std::vector<float> v = r.second;
            // Padded with zeros to 16 floats, so a register listed with a single value still hands
            // over a full buffer to read from.
            v.resize(16, 0.0f);
            EXPECT_EQ(m_pDevice->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, r.first, v.data(), 1), 1);
        }
        // Light objects are named by address: keep what follows it.
        std::vector<std::string> calls;
        // Turns a call such as "GXInitLightAttn(0x..., 0, 0, 1, 8, 0, -7)" into "GXInitLightAttn
        // 0, 0, 1, 8, 0, -7". The address and the closing bracket go, while calls without an
        // address stay as they are.
        for (std::string call : TakeCalls()) {
            size_t open = call.find("(0x");
            if (open != std::string::npos && call.rfind("GXSetFog", 0) != 0) {
                size_t comma = call.find(", ", open);
                call = call.substr(0, open) + " " + call.substr(comma + 2, call.size() - comma - 3);
            }
            calls.push_back(call);
        }
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    // A fragment-program constant changes nothing and answers 1.
    float values[16] = {1, 1, 1, 1};
    // Register 30 is the ambient colour for a vertex program, so the same number here shows that
    // the program type is looked at first.
    EXPECT_EQ(m_pDevice->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 30, values, 1), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
}

TEST_F(WiiDeviceTest, StageRegistersFillOperationsAndTextureMatrices) {
    InitDevice();
    FMatrix4 m;
    // Numbers the elements 1 to 16 row by row, so m[0][1] is 2 and m[3][3] is 16, and a transposed
    // or shifted copy would show.
    for (int i = 0; i < 16; i++) (&m.m[0][0])[i] = float(i + 1);
    // Each stage's matrix starts four registers after the last: 50 + 4 * 1 = 54 for stage 1 and 50
    // + 4 * 7 = 78 for stage 7.
    MatrixConstant(54, m);
    EXPECT_EQ(m_pDevice->GetTextureMatrix(1).m[3][3], 16.0f);
    MatrixConstant(78, m);
    EXPECT_EQ(m_pDevice->GetTextureMatrix(7).m[0][1], 2.0f);
    // Between the listed registers nothing is written.
    MatrixConstant(51, FMatrix4::IDENTITY);
    MatrixConstant(79, FMatrix4::IDENTITY);
    EXPECT_EQ(m_pDevice->GetTextureMatrix(0).m[0][1], 0.0f);
    // An identity written here would have left 0, so the 2 shows that matrix 1 was not touched.
    EXPECT_EQ(m_pDevice->GetTextureMatrix(1).m[0][1], 2.0f);
    // Operations, truncated; negative or non-finite ones read 0.
    Constant(40, {2.7f, 5});
    // Registers 40 to 47 belong to stages 0 to 7, with the colour operation first and the alpha
    // operation second.
    Constant(47, {-3, NAN});
    EXPECT_EQ(m_pDevice->GetColorOperation(0), 2u);
    EXPECT_EQ(m_pDevice->GetAlphaOperation(0), 5u);
    EXPECT_EQ(m_pDevice->GetColorOperation(7), 0u);
    EXPECT_EQ(m_pDevice->GetAlphaOperation(7), 0u);
    EXPECT_EQ(m_pDevice->GetDirtyFlags() & 0x1, 0x1u);
    // Matrices and operations are only stored and marked dirty; writing these registers sends
    // nothing by itself.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
}

}  // namespace graphicsdevicewiitest
