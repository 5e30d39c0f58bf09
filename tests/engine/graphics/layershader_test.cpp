/*
 * Checks a shader that draws by handing its ambient and light passes to a list of other shaders,
 * in order. Expected calls are recorded by drawing the layers alone, and TakeCalls empties the
 * record between steps. Layers are counted references, so a list that leads back to its owner
 * would keep itself alive and draw forever. Stored lists of that kind are refused on loading,
 * while those made in code are allowed and cut short during the pass. Such lists must be emptied
 * before the last Release.
 */
#include "engine/graphics/layershader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/standardshader.h"
#include "passfixture.h"
#include "support/storagebuilder.h"

namespace layershadertest {

class LayerShaderTest : public ShaderPassTest {
protected:
    // A standard shader that blends, so each layer's calls differ.
    static FStandardShader* MakeLayer(const char* name, float red) {
        FStandardShader* layer = Make<FStandardShader>(name);
        layer->SetDiffuseColor(FVector4(red, 0.0f, 0.0f, 1.0f));
        return layer;
    }
    // The live layer shader of the storage "Cycles" with that name, or null.
    static FObject* Find(const char* name) {
        return FObject::StaticFindObject(FLayerShader::StaticGetClass(), nullptr, FName(name), FName("Cycles"), 1, -1);
    }
    // Empties a layer shader's list the way a stored empty list does, which
    // breaks a cycle made in code.
    static void ClearLayers(FLayerShader* shader) {
        // Reading replaces the list and drops its references, which Release cannot do for shaders
        // that hold each other. The fatal assertion leaves this helper only, not the test that
        // called it.
        FLayerShader* empty = Make<FLayerShader>();
        ASSERT_TRUE(RoundTrip(empty, shader, kBig));
        empty->Release();
    }
};

TEST_F(LayerShaderTest, PassesGoToEachLayerInOrderWithTheSameRecords) {
    FStandardShader* a = MakeLayer("A", 0.25f);
    FStandardShader* b = MakeLayer("B", 0.5f);
    // A second difference besides the color, so that swapped layers would show in the recorded
    // calls.
    b->SetShaderFlags(FShader::Flag::NoDepthWrite);
    FDirectionalLight* sun = Make<FDirectionalLight>("Sun");
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    FGraphicsDevice::Caps caps = {0x300};
    // The device keeps a pointer to this local, so it has to outlive every draw below.
    m_pDevice->m_pCaps = &caps;

    // What each layer does on its own.
    a->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> alone = TakeCalls();
    b->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> second = TakeCalls();
    std::vector<std::string> expected = alone;
    expected.insert(expected.end(), second.begin(), second.end());
    // The first shader appears again because it is added twice; a layer is drawn once for each
    // place it has in the list.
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
        // The mesh sits inside a larger record. Stepping by the size of the mesh instead of the
        // passed stride would land on Distance and read the second mesh from the wrong place.
        FShader::Mesh Mesh;
        float Distance;
    } entries[2] = {{m_Record, 1.0f}, {m_Record, 2.0f}};
    entries[1].Mesh.FirstFace = 12;
    a->DrawAmbientPass(m_pScene, &entries[0].Mesh, 2, sizeof(Entry));
    alone = TakeCalls();
    // Only the second entry starts at face 12, so one such call proves that the stride led to it.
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
    // The answer is 1 even for a null device: the layers are not asked.
    EXPECT_EQ(layers->TestGraphicsDevice(nullptr), 1);

    layers->Release();
    // Both places in the list gave their reference back.
    EXPECT_EQ(a->GetRefCount(), 1);
    a->Release();
    b->Release();
    sun->Release();
}

TEST_F(LayerShaderTest, AnEmptyLayerShaderNeverCallsTheDevice) {
    FLayerShader* layers = Make<FLayerShader>();
    EXPECT_EQ(layers->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    // The light has no object. That does no harm here, as there is no layer to look at it.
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
    // A null layer keeps its place in the list, so the count below is 3 and not 2.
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
    // Null references are pointer-sized zeros, 16 bytes for two on a 64-bit platform.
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
        // How many references really follow the count; all are null, so their bytes are zeros.
        size_t References;
        bool Taken;
        // The list starts with one layer. A stream that is taken replaces it, so -5 leaves 0; a
        // refused one leaves 1. For the huge count, 0x7FFFFFFF times the size of a reference does
        // not fit in 32 bits, so the check must not multiply in that width.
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

TEST_F(LayerShaderTest, RefusesStoredLayerListsThatLeadBackToTheShaderBeingRead) {
    {
        // The inner block ends the builder before anything is loaded, so the objects below come
        // from the stored file.
        StorageBuilder builder("Cycles");
        FStandardShader* plain = builder.Add<FStandardShader>("Plain");
        FLayerShader* self = builder.Add<FLayerShader>("Self");
        FLayerShader* ping = builder.Add<FLayerShader>("Ping");
        FLayerShader* pong = builder.Add<FLayerShader>("Pong");
        FLayerShader* outer = builder.Add<FLayerShader>("Outer");
        FLayerShader* fine = builder.Add<FLayerShader>("Fine");
        ASSERT_TRUE(plain && self && ping && pong && outer && fine);
        self->AddLayer(plain);
        self->AddLayer(self);
        ping->AddLayer(pong);
        pong->AddLayer(ping);
        outer->AddLayer(ping);  // leads into the cycle, not back to itself
        fine->AddLayer(plain);
        fine->AddLayer(plain);
        m_pFiles->Add(L"cycles.ovs", builder.Build());
        // The file is already built, so the cycles can be broken. Otherwise these three would stay
        // alive through their own lists. Outer needs no clearing, since nothing leads back to it.
        for (FLayerShader* shader : {self, ping, pong}) ClearLayers(shader);
    }
    ASSERT_NE(FStorage::StaticLoadStorage(L"cycles.ovs", 0, 0), nullptr);
    // Forgets what loading the storage may have logged, so the counts below start at zero.
    TakeErrors();

    FObject* object = FStorage::StaticLoadObject("Cycles", "Self", 0xFFFFFFFFu, 0);
    ASSERT_NE(object, nullptr);
    FLayerShader* self = static_cast<FLayerShader*>(object);
    // The whole list is refused, including the plain layer that came before the bad entry.
    EXPECT_EQ(self->GetLayerCount(), 0);
    // Must come before TakeErrors, which clears the lines it searches.
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"\"Self\" of the storage \"Cycles\": its layers lead back"), 1);
    EXPECT_EQ(TakeErrors(), 1);
    // A count of 1 shows that no reference to itself is left, so the Release below really frees
    // it.
    EXPECT_EQ(self->GetRefCount(), 1);
    self->Release();
    EXPECT_EQ(Find("Self"), nullptr);

    // Of a pair, the one read second takes the first, still without layers
    // while it is read; the first is then refused, and the second, held by
    // nobody, goes. Whichever is read first, no cycle stays.
    for (const char* first : {"Ping", "Pong"}) {
        // The second letter tells the names apart: "Ping" has an i there and "Pong" an o.
        const char* second = first[1] == 'i' ? "Pong" : "Ping";
        FLayerShader* a = static_cast<FLayerShader*>(FStorage::StaticLoadObject("Cycles", first, 0xFFFFFFFFu, 0));
        ASSERT_NE(a, nullptr) << first;
        EXPECT_EQ(a->GetLayerCount(), 0) << first;
        // Widens the four letters one by one, then looks for the name in quotes: the error must
        // name the shader that was asked for first.
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, (L"\"" + std::wstring(first, first + 4) + L"\"").c_str()), 1);
        EXPECT_EQ(TakeErrors(), 1) << first;
        EXPECT_EQ(a->GetRefCount(), 1) << first;
        EXPECT_EQ(Find(second), nullptr) << first;
        a->Release();
        EXPECT_EQ(Find(first), nullptr) << first;
    }

    // Lists that share a layer, or lead into someone else's cycle, are taken.
    FLayerShader* fine = static_cast<FLayerShader*>(FStorage::StaticLoadObject("Cycles", "Fine", 0xFFFFFFFFu, 0));
    ASSERT_NE(fine, nullptr);
    // The same layer twice is sharing and not a cycle, so both entries stay.
    EXPECT_EQ(fine->GetLayerCount(), 2);
    EXPECT_EQ(TakeErrors(), 0);
    fine->Release();
    FLayerShader* outer = static_cast<FLayerShader*>(FStorage::StaticLoadObject("Cycles", "Outer", 0xFFFFFFFFu, 0));
    ASSERT_NE(outer, nullptr);
    // Only Ping's own list is refused. Ping itself remains a layer of Outer.
    EXPECT_EQ(outer->GetLayerCount(), 1);
    EXPECT_EQ(TakeErrors(), 1);  // Ping, whose list leads back to it through Pong
    EXPECT_EQ(outer->GetLayer(0)->GetName(), FName("Ping"));
    outer->Release();
}

TEST_F(LayerShaderTest, PassesDrawEachLayerShaderOnceWhenItsLayersReachBackToIt) {
    FStandardShader* plain = MakeLayer("Plain", 0.5f);
    FDirectionalLight* sun = Make<FDirectionalLight>("Sun");
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    FGraphicsDevice::Caps caps = {0x300};
    m_pDevice->m_pCaps = &caps;
    plain->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    // What one visit to the plain shader records. The cyclic shaders below must give exactly this,
    // neither more nor less.
    const std::vector<std::string> once = TakeCalls();
    ASSERT_FALSE(once.empty());

    // A list made in code may reach back to itself: itself, or through another.
    FLayerShader* self = Make<FLayerShader>("Self");
    self->AddLayer(plain);
    self->AddLayer(self);
    FLayerShader* ping = Make<FLayerShader>("Ping");
    FLayerShader* pong = Make<FLayerShader>("Pong");
    ping->AddLayer(plain);
    ping->AddLayer(pong);
    pong->AddLayer(ping);
    for (FLayerShader* shader : {self, ping}) {
        // The second round shows that the mark for a shader being drawn is taken off again after a
        // pass; if it stayed, nothing would be recorded.
        for (int pass = 0; pass < 2; pass++) {
            shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
            // Self draws Plain and skips itself. Ping draws Plain and goes on to Pong, which meets
            // Ping again and adds nothing.
            EXPECT_EQ(TakeCalls(), once) << static_cast<const char*>(shader->GetName());
            shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
            TakeCalls();
        }
    }
    // One error for each shader met again, however often it is drawn.
    EXPECT_EQ(TakeErrors(), 2);

    // A chain deeper than the bound stops there.
    std::vector<FLayerShader*> chain;
    for (int i = 0; i < 40; i++) {
        FLayerShader* link = Make<FLayerShader>();
        // The cast gives both branches a common type. The first link holds the plain shader and
        // each later one holds the link before it, so chain[i] passes through i + 1 layer shaders.
        link->AddLayer(chain.empty() ? static_cast<FShader*>(plain) : chain.back());
        chain.push_back(link);
    }
    chain.back()->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    // Forty links are too deep, so the plain shader at the bottom is never reached.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(TakeErrors(), 1);
    // Six links are within the bound. It also shows that the stopped pass left no link marked.
    chain[5]->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    EXPECT_EQ(TakeCalls(), once);
    // Goes from the outermost link inwards. Each one is then held by nobody else and is freed at
    // once, instead of all forty in one nested release.
    for (size_t i = chain.size(); i > 0; i--) chain[i - 1]->Release();

    ClearLayers(self);
    // Emptying one side opens the pair: when Pong goes, its list drops the last reference to Ping.
    ClearLayers(ping);
    self->Release();
    ping->Release();
    pong->Release();
    // Back to the test's own reference, so none of the lists above still holds the shader.
    EXPECT_EQ(plain->GetRefCount(), 1);
    plain->Release();
    sun->Release();
}

}  // namespace layershadertest
