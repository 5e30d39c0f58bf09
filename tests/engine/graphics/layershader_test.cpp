#include "engine/graphics/layershader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/arrayproperty.h"
#include "engine/core/memarchive.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/standardshader.h"
#include "passfixture.h"

namespace layershadertest {

class LayerShaderTest : public ShaderPassTest {
protected:
    // A standard shader that blends, so each layer's calls differ.
    static FStandardShader* MakeLayer(const char* name, float red) {
        FStandardShader* layer = Make<FStandardShader>(name);
        layer->SetDiffuseColor(FVector4(red, 0.0f, 0.0f, 1.0f));
        return layer;
    }
};

TEST_F(LayerShaderTest, PassesGoToEachLayerInOrderWithTheSameRecords) {
    FStandardShader* a = MakeLayer("A", 0.25f);
    FStandardShader* b = MakeLayer("B", 0.5f);
    b->SetShaderFlags(FShader::Flag::NoDepthWrite);
    FDirectionalLight* sun = Make<FDirectionalLight>("Sun");
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    FGraphicsDevice::Caps caps = {0x300};
    m_pDevice->m_pCaps = &caps;

    // What each layer does on its own.
    a->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> alone = TakeCalls();
    b->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> second = TakeCalls();
    std::vector<std::string> expected = alone;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), alone.begin(), alone.end());

    FLayerShader* layers = Make<FLayerShader>();
    layers->AddLayer(a);
    layers->AddLayer(nullptr);  // skipped
    layers->AddLayer(b);
    layers->AddLayer(a);
    layers->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    EXPECT_EQ(TakeCalls(), expected);
    // The ambient pass likewise, with the stride passed on unchanged.
    struct Entry {
        FShader::Mesh Mesh;
        float Distance;
    } entries[2] = {{m_Record, 1.0f}, {m_Record, 2.0f}};
    entries[1].Mesh.FirstFace = 12;
    a->DrawAmbientPass(m_pScene, &entries[0].Mesh, 2, sizeof(Entry));
    alone = TakeCalls();
    ASSERT_EQ(std::count(alone.begin(), alone.end(), "DrawMesh Box 12 4294967295 -1 0"), 1);
    b->DrawAmbientPass(m_pScene, &entries[0].Mesh, 2, sizeof(Entry));
    second = TakeCalls();
    expected = alone;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), alone.begin(), alone.end());
    layers->DrawAmbientPass(m_pScene, &entries[0].Mesh, 2, sizeof(Entry));
    EXPECT_EQ(TakeCalls(), expected);
    // The other passes are not forwarded.
    layers->DrawZPass(m_pScene, &m_Record, 1, sizeof m_Record);
    layers->DrawShadowPass(m_pScene, &m_Record, 1, sizeof m_Record);
    layers->PreCache(m_pDevice);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(layers->TestGraphicsDevice(nullptr), 1);

    layers->Release();
    EXPECT_EQ(a->GetRefCount(), 1);
    a->Release();
    b->Release();
    sun->Release();
}

TEST_F(LayerShaderTest, AnEmptyLayerShaderNeverCallsTheDevice) {
    FLayerShader* layers = Make<FLayerShader>();
    EXPECT_EQ(layers->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    FShader::Light light = {};
    layers->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    layers->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    EXPECT_TRUE(TakeCalls().empty());
    layers->Release();
    // One reflected member: the array of layers.
    FProperty* property = FLayerShader::StaticGetClass()->GetProperties();
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetName(), FName("Layers"));
    EXPECT_EQ(property->GetCategory(), FName("LayerShader"));
    EXPECT_TRUE(property->IsKindOf(FArrayProperty::StaticGetClass()));
    EXPECT_EQ(property->GetNextProperty(), nullptr);
    EXPECT_EQ(FLayerShader::StaticGetClass()->GetSuperClass(), FShader::StaticGetClass());
}

TEST_F(LayerShaderTest, StoresTheCountAndEachReference) {
    FStandardShader* a = MakeLayer("A", 1.0f);
    FLayerShader* layers = Make<FLayerShader>();
    layers->AddLayer(a);
    layers->AddLayer(nullptr);
    layers->AddLayer(a);
    // Through one archive, so the references are followed.
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
    layers->Serialize(archive);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName("Graphics"));
    FLayerShader* copy = Make<FLayerShader>();
    copy->AddLayer(a);  // replaced by what is read
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    ASSERT_EQ(copy->GetLayerCount(), 3);
    EXPECT_EQ(copy->GetLayer(0), a);
    EXPECT_EQ(copy->GetLayer(1), nullptr);
    EXPECT_EQ(copy->GetLayer(2), a);
    archive.Reset();
    // The layer shaders hold two references each.
    EXPECT_EQ(a->GetRefCount(), 5);
    copy->Release();
    layers->Release();
    EXPECT_EQ(a->GetRefCount(), 1);
    a->Release();

    // Null layers only: the bytes of the stored form in both orders.
    FLayerShader* nulls = Make<FLayerShader>();
    nulls->AddLayer(nullptr);
    nulls->AddLayer(nullptr);
    Bytes expected = ObjectHead();
    PushU32(expected, 0);
    PushU32(expected, 1);
    PushU32(expected, 2);
    expected.insert(expected.end(), 2 * sizeof(uintptr_t), 0);
    EXPECT_EQ(Written(nulls, kBig), expected);
    for (uint32_t order : {kBig, kLittle}) {
        FLayerShader* back = Make<FLayerShader>();
        ASSERT_TRUE(RoundTrip(nulls, back, order));
        EXPECT_EQ(back->GetLayerCount(), 2);
        back->Release();
    }
    nulls->Release();
}

TEST_F(LayerShaderTest, RefusesCountsTheStreamCannotHold) {
    const struct {
        const char* What;
        int32_t Count;
        size_t References;
        bool Taken;
        int Layers;
    } cases[] = {
        {"negative is none", -5, 0, true, 0},
        {"two present", 2, 2, true, 2},
        {"more than present", 3, 2, false, 1},
        {"huge", 0x7FFFFFFF, 1, false, 1},
    };
    for (const auto& test : cases) {
        Bytes bytes = ObjectHead();
        PushU32(bytes, 0);
        PushU32(bytes, 1);
        PushU32(bytes, uint32_t(test.Count));
        bytes.insert(bytes.end(), test.References * sizeof(uintptr_t), 0);
        FLayerShader* layers = Make<FLayerShader>();
        layers->AddLayer(nullptr);  // kept when the stream is refused
        EXPECT_EQ(Read(layers, bytes, kBig), test.Taken) << test.What;
        EXPECT_EQ(TakeErrors(), test.Taken ? 0 : 1) << test.What;
        EXPECT_EQ(layers->GetLayerCount(), test.Layers) << test.What;
        layers->Release();
    }
}

}  // namespace layershadertest
