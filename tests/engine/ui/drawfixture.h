// Fixture for the 2D drawing suites: the engine with every family, a
// recording graphics device that also keeps the last matrix given to each
// matrix register, a scene with a pixel projection, textures of given sizes,
// and sprite sets read through their own reader from hand-made bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/graphicsfixture.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/ui/spriteset.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

// The recording device, keeping each matrix register's whole last matrix
// (the call list shows only as many registers as the count says).
class MatrixDevice : public FTestGraphicsDevice {
public:
    int SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values,
                            uint32_t count) override {
        if (type == FGraphicsProgram::TYPE_VERTEX && (first == 4 || first == 8 || first == 16 || first == 50)) {
            FMatrix4 m;
            memcpy(&m, values, sizeof m);
            Matrices()[first] = m;
        }
        return FTestGraphicsDevice::SetProgramConstantF(type, first, values, count);
    }
    static std::map<uint32_t, FMatrix4>& Matrices() {
        static std::map<uint32_t, FMatrix4> matrices;
        return matrices;
    }
};

// Hand-made stream bytes in one byte order.
struct StreamBytes {
    explicit StreamBytes(bool little_) : little(little_) {}
    StreamBytes& U32(uint32_t value) {
        PushU32(bytes, value, !little);
        return *this;
    }
    StreamBytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    StreamBytes& U16(uint16_t value) {
        if (little) {
            bytes.push_back(static_cast<uint8_t>(value));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        } else {
            bytes.push_back(static_cast<uint8_t>(value >> 8));
            bytes.push_back(static_cast<uint8_t>(value));
        }
        return *this;
    }
    // Bytes as they are, in no byte order.
    StreamBytes& Raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values.begin(), values.end());
        return *this;
    }
    StreamBytes& F32(float value) {
        PushF32(bytes, value, !little);
        return *this;
    }
    StreamBytes& Floats(std::initializer_list<float> values) {
        for (float v : values) F32(v);
        return *this;
    }
    StreamBytes& Name(const char* text) {
        U32(static_cast<uint32_t>(strlen(text)));
        bytes.insert(bytes.end(), text, text + strlen(text));
        return *this;
    }
    // The object's part: language 0, flags 0.
    StreamBytes& Object() { return U32(0).U32(0); }
    // The mutable object's part: the object's and no mutator entries.
    StreamBytes& Mutable() { return Object().U32(0); }
    bool little;
    Bytes bytes;
};

class DrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        m_pDevice = new (nullptr, FName("Device"), FName::NONE, 0) MatrixDevice();
        m_pDevice->m_States[FGraphicsDevice::STATE_DEPTHTEST] = 1;
        FMatrix4 projection;
        projection.Ortho(640.0f, 480.0f, 0.1f, 100.0f);
        m_pScene = new FScene(m_pDevice, FMatrix4::IDENTITY, projection, 640.0f, 480.0f);
        MatrixDevice::Matrices().clear();
    }
    void TearDown() override {
        delete m_pScene;
        m_pDevice->Release();
        for (FObject* object : m_Owned) object->Release();
        MatrixDevice::Matrices().clear();
        FTestGraphicsDevice::StaticUnregisterClass();
        GraphicsTest::TearDown();
    }

    // The device's calls since the last call, which forgets them.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(m_pDevice->m_Calls);
        return calls;
    }
    // The calls that start with the text.
    static std::vector<std::string> Starting(const std::vector<std::string>& calls, const std::string& start) {
        std::vector<std::string> found;
        for (const std::string& c : calls) {
            if (c.rfind(start, 0) == 0) found.push_back(c);
        }
        return found;
    }
    // The last matrix given to a register.
    static FMatrix4 Matrix(uint32_t reg) { return MatrixDevice::Matrices()[reg]; }

    // An empty A8R8G8B8 texture of the size, released by the fixture.
    FTexture* Texture(const char* name, uint32_t width, uint32_t height) {
        FTexture* texture = new (nullptr, FName(name), FName::NONE, 0) FTexture();
        if (width && height) {
            EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, width, height, 0, 1, 0));
        }
        m_Owned.push_back(texture);
        return texture;
    }

    // The stored sprite set of the suites: one texture (reference 1); cells
    // "Box" (the whole 32 x 32 corner of the texture) and "Dot" (texels
    // (32, 0)-(48, 16) at offset (2, 3), bounds (0, 0)-(20, 20)); a pose "Both"
    // of the two cells; an animation "Blink" of two 0.5 s frames of that pose.
    static Bytes SetBytes(bool little) {
        StreamBytes s(little);
        s.Object().U32(0xA5A5A5A5u);
        s.I32(1).U32(1);
        s.I32(2);
        s.Name("Box").I32(0).Floats({0, 0, 32, 32, 0, 0, 0, 0, 32, 32});
        s.Name("Dot").I32(0).Floats({32, 0, 48, 16, 2, 3, 0, 0, 20, 20});
        s.I32(1);
        s.Name("Both").I32(2);
        s.I32(0).Floats({0, 0, 0, 1, 1}).U32(0);
        s.I32(1).Floats({10, 20, 0, 2, 2}).U32(77);
        s.I32(1);
        s.Name("Blink").I32(2).I32(0).F32(0.5f).I32(0).F32(0.5f);
        return s.bytes;
    }

    // Reads bytes into a new set named "Sheet" with the given textures as the
    // reference table; null when the archive failed.
    FSpriteSet* ReadSet(const Bytes& bytes, bool little, std::vector<FObject*> table, bool* failed = nullptr) {
        FSpriteSet* set = new (nullptr, FName("Sheet"), FName::NONE, 0) FSpriteSet();
        m_Owned.push_back(set);
        ByteArchive archive(little);
        for (FObject* object : table) archive.Add(object);
        archive.bytes = bytes;
        archive.OpenForLoading();
        set->Serialize(archive);
        if (failed) *failed = archive.IsFailed();
        return archive.IsFailed() ? nullptr : set;
    }

    MatrixDevice* m_pDevice = nullptr;
    FScene* m_pScene = nullptr;
    std::vector<FObject*> m_Owned;
};

inline bool Near(const FMatrix4& a, const FMatrix4& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (std::abs(a.m[r][c] - b.m[r][c]) > tolerance) return false;
        }
    }
    return true;
}
