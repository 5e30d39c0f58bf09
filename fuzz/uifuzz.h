// What the 2D drawing fuzz targets share: the engine with every class family
// (restarted after an input that left objects alive), a graphics device that
// answers every call and draws nothing, a scene on it, an archive reading the
// input in either byte order with a fixed table of referenced objects, and a
// test font: a sprite set on two textures with a cell per printable ASCII
// character and a sprite font over it, made through the readers. The engine
// start and the archive are fuzzengine.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "bench/nulldevice.h"
#include "fuzz/fuzzengine.h"
#include "platform/os/os.h"

namespace uifuzz {

// Answers every call and draws nothing.
using NullDevice = NullGraphicsDevice;

using Bytes = fuzzengine::Bytes;
using fuzzengine::CountLiveObjects;
using fuzzengine::DropReport;

inline int32_t g_LiveAtStart = 0;
inline NullDevice* g_pDevice = nullptr;
inline FScene* g_pScene = nullptr;
// A 16 x 16 texture and one without texels.
inline FTexture* g_apTextures[2] = {};
// The test font over two pages, and its set.
inline FSpriteFont* g_pFont = nullptr;
inline FSpriteSet* g_pSet = nullptr;

// The test font: glyphs 0x21 to 0x7E, 8 + (code mod 5) wide, 12 high, the
// even ones on the first page, spacing 1; space 4; line spacing 14.
inline void BuildFont() {
    FTexture* pages[2];
    for (FTexture*& page : pages) {
        page = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        page->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8L8, 256, 256, 0, 1, 0);
    }
    Bytes set({pages[0], pages[1]});
    set << uint32_t(0) << uint32_t(0) << uint32_t(0) << int32_t(2) << uint32_t(1) << uint32_t(2);
    set << int32_t(0x7E - 0x20);
    float x[2] = {0, 0};
    for (uint32_t c = 0x21; c <= 0x7E; c++) {
        char name[16];
        snprintf(name, sizeof name, "Glyph%04X", c);
        set.Name(name);
        const int page = c % 2;
        const float w = 8.0f + static_cast<float>(c % 5);
        set << int32_t(page) << x[page] << 0.0f << x[page] + w << 12.0f << 0.0f << 0.0f << 0.0f << 0.0f << w << 12.0f;
        x[page] += w + 1.0f;
    }
    set << int32_t(0) << int32_t(0);
    set.Rewind();
    g_pSet = new (nullptr, FName("FuzzFontSet"), FName::NONE, 0) FSpriteSet();
    g_pSet->Serialize(set);
    Bytes font({g_pSet});
    font << uint32_t(0) << uint32_t(0) << uint32_t(1) << int32_t(0x7E - 0x20);
    for (uint32_t c = 0x21; c <= 0x7E; c++) {
        char name[16];
        snprintf(name, sizeof name, "Glyph%04X", c);
        font << c;
        font.Name(name);
        font << 1.0f;
    }
    font << 4.0f << 14.0f;
    font.Rewind();
    g_pFont = new (nullptr, FName("FuzzFont"), FName::NONE, 0) FSpriteFont();
    g_pFont->Serialize(font);
    for (FTexture* page : pages) page->Release();
}

inline void Start() {
    fuzzengine::StartEngine();
    g_pDevice = new (nullptr, FName("Null"), FName::NONE, 0) NullDevice();
    FMatrix4 projection;
    projection.Ortho(640.0f, 480.0f, 0.1f, 100.0f);
    g_pScene = new FScene(g_pDevice, FMatrix4::IDENTITY, projection, 640.0f, 480.0f);
    g_apTextures[0] = new (nullptr, FName("FuzzTexture"), FName::NONE, 0) FTexture();
    g_apTextures[0]->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 16, 16, 0, 1, 0);
    g_apTextures[1] = new (nullptr, FName("FuzzEmpty"), FName::NONE, 0) FTexture();
    BuildFont();
    g_LiveAtStart = CountLiveObjects();
}

inline void Stop() {
    FtSafeRelease(g_pFont);
    FtSafeRelease(g_pSet);
    for (FTexture*& texture : g_apTextures) FtSafeRelease(texture);
    delete g_pScene;
    g_pScene = nullptr;
    FtSafeRelease(g_pDevice);
    FtExit();
}

inline void Initialize() {
    OSSetReportSink(DropReport, nullptr);
    Start();
}

// After each input: an input that left objects alive restarts the engine.
inline void Settle() {
    if (CountLiveObjects() != g_LiveAtStart) {
        Stop();
        Start();
    }
}

}  // namespace uifuzz
