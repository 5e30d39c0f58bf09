/*
 * Checks how a shader keeps its flag word through storage and property writes, and how records of
 * a pass are found in an array with a caller's stride. A new shader starts with the Opaque bit
 * alone, and several tests measure against that default. The storage test compares exact bytes
 * first, then uses round trips in both byte orders and a shortened stream. Make hands the test a
 * reference, so each test releases what it made.
 */
#include "engine/graphics/shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "graphicsfixture.h"

namespace shadertest {

class ShaderTest : public GraphicsTest {};

TEST_F(ShaderTest, FlagsStartOpaqueAndRoundTripEveryBit) {
    FShader* shader = Make<FShader>();
    EXPECT_EQ(shader->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    // Object part, an empty mutator list, the flag word.
    Bytes expected = ObjectHead();
    // The empty list is stored as its count, 0. The 1 after it is the Opaque bit, the whole
    // default flag word.
    PushU32(expected, 0);
    PushU32(expected, 1);
    EXPECT_EQ(Written(shader, kBig), expected);

    // 0x80000105 sets bits 0x1, 0x4 and 0x100 and also 0x80000000, which has no property, so
    // storing must not mask unknown bits. The 0 shows that a read replaces the default rather than
    // adding to it.
    const uint32_t words[] = {FShader::Flag::DontUseShadowMap | FShader::Flag::Tick,
                              FShader::Flag::NoDepthWrite, 0x80000105u, 0u};
    for (uint32_t word : words) {
        shader->SetShaderFlags(word);
        for (uint32_t order : {kBig, kLittle}) {
            FShader* copy = Make<FShader>();
            ASSERT_TRUE(RoundTrip(shader, copy, order));
            EXPECT_EQ(copy->GetShaderFlags(), word) << order;
            copy->Release();
        }
    }
    // A cut stream fails and keeps the word.
    FShader* copy = Make<FShader>();
    // Leaves three of the four bytes of the flag word, so the read fails on the very last field.
    expected.pop_back();
    EXPECT_FALSE(Read(copy, expected, kBig));
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(copy->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    copy->Release();
    shader->Release();
}

TEST_F(ShaderTest, ReflectsFourFlagBits) {
    std::vector<FProperty*> properties;
    for (FProperty* p = FShader::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // The class lists Tick first and Opaque last. Inserting at the front turns that into the
        // order of the tables below.
        properties.insert(properties.begin(), p);
    }
    const char* names[] = {"Opaque", "NoDepthWrite", "DontUseShadowMap", "Tick"};
    const uint32_t masks[] = {0x1, 0x2, 0x4, 0x100};
    ASSERT_EQ(properties.size(), 4u);
    FShader* shader = Make<FShader>();
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(std::string(properties[i]->GetName()), names[i]);
        EXPECT_EQ(properties[i]->GetCategory(), FName("Flags"));
        EXPECT_EQ(properties[i]->GetFlags(), 0u);
        // Stops the test on a property of another class, since the cast on the next line does no
        // check of its own.
        ASSERT_TRUE(properties[i]->IsKindOf(FBoolProperty::StaticGetClass()));
        EXPECT_EQ(static_cast<FBoolProperty*>(properties[i])->GetMask(), masks[i]);
        // Every write must keep the bits set before it: 0x1, 0x2, 0x4 and 0x100 add up to the
        // 0x107 expected below.
        properties[i]->SetValue(properties[i]->GetValueAddress(shader), L"true");
    }
    EXPECT_EQ(shader->GetShaderFlags(), 0x107u);
    shader->Release();
    EXPECT_EQ(FShader::StaticGetClass()->GetSuperClass(), FMutable::StaticGetClass());
}

TEST_F(ShaderTest, AShaderMadeByClassIsAShader) {
    // What a storage naming the class creates: a shader that draws nothing.
    FObject* object = FObject::StaticConstructObject(FShader::StaticGetClass(), nullptr, FName("ByClass"),
                                                     FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    FShader* shader = static_cast<FShader*>(object);
    EXPECT_EQ(shader->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    EXPECT_EQ(shader->TestGraphicsDevice(nullptr), 1);
    FShader::Mesh record = {};
    // Nothing is compared afterwards; the call only has to return, even with a null device.
    shader->DrawAmbientPass(nullptr, &record, 1, sizeof record);
    object->Release();
}

TEST_F(ShaderTest, PassRecordsAreAddressedByStride) {
    // A renderer's own record with the shader's record at its start.
    struct Entry {
        FShader::Mesh Mesh;
        float SortDistance;
        uint32_t RendererFlags;
    };
    Entry entries[3] = {};
    for (int i = 0; i < 3; i++) entries[i].Mesh.FirstFace = 10u * static_cast<uint32_t>(i);
    for (int i = 0; i < 3; i++) {
        // The stride is the size of the whole Entry. With the size of Mesh, index 1 would land on
        // the fields that follow the first record instead of on entries[1].
        const FShader::Mesh* record = FShader::StaticGetMesh(&entries[0].Mesh, i, sizeof(Entry));
        EXPECT_EQ(record, &entries[i].Mesh);
        EXPECT_EQ(record->FirstFace, 10u * static_cast<uint32_t>(i));
    }
}

}  // namespace shadertest
