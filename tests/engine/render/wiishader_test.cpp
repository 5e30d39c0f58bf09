// The Wii shader: construction, reflection, the stored form in both byte
// orders, the texture transform, the three passes against a recording
// device, and skinning and morphing on the processor.
#include "engine/render/wiishader.h"

#include "engine/app/wiishaderinstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/boolproperty.h"
#include "engine/core/enumproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/animationfixture.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/meshbuilders.h"
#include "engine/graphics/passfixture.h"
#include "engine/graphics/pointlight.h"
#include "engine/graphics/texture.h"

namespace wiishadertest {

// Checks the Wii shader mostly through text: the recording device logs each call as a line, a test
// takes the log after a pass, and the helpers here pick out the register writes and draws to
// compare. Taking the log also empties it, so a test that sets device state itself takes it once
// before the pass it measures. Objects are reference counted; each test releases what it made, and
// several compare counts to show that the shader or its instance kept or dropped a reference.
// Serialization tests run in both byte orders and expect a failed read to leave the shader as
// constructed.
class WiiShaderTest : public ShaderPassTest {
protected:
    // Unregisters both classes before the base fixture tears down, whether or not the test that
    // ran ever made an instance.
    void TearDown() override {
        FWiiShader::StaticUnregisterClass();
        FWiiShaderInstance::StaticUnregisterClass();
        ShaderPassTest::TearDown();
    }
    // The device's register writes of one register, in order.
    static std::vector<std::string> Register(const std::vector<std::string>& calls, uint32_t reg) {
        std::vector<std::string> found;
        // The trailing space ends the register number, so asking for register 4 does not also
        // match a line such as "ConstantF 1 40 1: ...". The 1 before it is the program type the
        // writes are logged with.
        std::string start = "ConstantF 1 " + std::to_string(reg) + " ";
        for (const std::string& c : calls) {
            if (c.rfind(start, 0) == 0) found.push_back(c);
        }
        return found;
    }
    static size_t Draws(const std::vector<std::string>& calls) {
        // Counts every line that begins with "DrawMesh", whatever mesh or sub-channel it names;
        // rfind with position 0 can only match at the start of the line.
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("DrawMesh", 0) == 0; }));
    }
};

TEST_F(WiiShaderTest, ConstructsWithItsDefaults) {
    FWiiShader* shader = Make<FWiiShader>("Wood");
    for (int s = 0; s < FWiiShader::STAGE_COUNT; s++) {
        const FWiiShader::Stage& stage = shader->GetStage(s);
        EXPECT_EQ(stage.Texture, nullptr);
        // Compares bytes, not values, so even a -0 in place of a 0 in the default matrix would
        // fail.
        EXPECT_EQ(memcmp(&stage.TextureMatrix, &FMatrix4::IDENTITY, sizeof(FMatrix4)), 0);
        EXPECT_EQ(stage.ColorOp, 0u);
        EXPECT_EQ(stage.Scale.x, 1.0f);
        EXPECT_EQ(stage.Translation.y, 0.0f);
    }
    EXPECT_EQ(shader->GetAmbientColor().x, 1.0f);
    EXPECT_EQ(shader->GetEmissiveColor().x, 0.0f);
    EXPECT_EQ(shader->GetEmissiveColor().w, 1.0f);
    EXPECT_EQ(shader->GetSpecularPower(), 64.0f);
    EXPECT_EQ(shader->GetWiiShaderFlags(), 0u);
    EXPECT_EQ(shader->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    // With no device at all the test still answers 1.
    EXPECT_EQ(shader->TestGraphicsDevice(nullptr), 1);
    EXPECT_EQ(cast<FWiiShader>(shader), shader);
    EXPECT_EQ(cast<FWiiShader>(m_pMesh), nullptr);
    EXPECT_EQ(cast<FWiiShader>(nullptr), nullptr);
    shader->Release();
}

TEST_F(WiiShaderTest, ReflectsItsStagesColoursAndSwitches) {
    FWiiShader::StaticGetClass();
    std::vector<FProperty*> properties;
    // The class hands out its properties in the reverse of the order expected below, so each one
    // is inserted at the front. The fixed indices used later (0, 4 and 9) count in that turned
    // order.
    for (FProperty* p = FWiiShader::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        properties.insert(properties.begin(), p);
    }
    const char* names[] = {"Stage 0",      "Stage 1",       "Stage 2",       "Stage 3",       "AmbientColor",
                           "DiffuseColor", "SpecularColor", "EmissiveColor", "SpecularPower", "Unlit",
                           "Priority"};
    const char* categories[] = {"Stages", "Stages", "Stages", "Stages", "Color",     "Color",
                                "Color",  "Color",  "Color",  "Wii Shader", "Wii Shader"};
    // Fatal on purpose: the loop and the fixed indices below would read past the end of a shorter
    // list.
    ASSERT_EQ(properties.size(), 11u);
    for (size_t i = 0; i < 11; i++) {
        EXPECT_EQ(std::string(properties[i]->GetName()), names[i]);
        EXPECT_EQ(properties[i]->GetCategory(), FName(categories[i]));
    }
    // The downcast is unchecked and relies on index 0 being "Stage 0", a struct property.
    FStruct* stage = static_cast<FStructProperty*>(properties[0])->GetStruct();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(std::string(stage->GetName()), "Stage");
    std::vector<std::string> members;
    for (FProperty* p = stage->GetProperties(); p; p = p->GetNextProperty()) {
        members.insert(members.begin(), std::string(p->GetName()));
    }
    // Stage also has a TextureMatrix, which is not reflected: it is missing from this list
    // although the stored form carries it.
    EXPECT_EQ(members,
              std::vector<std::string>({"Texture", "ColorOp", "AlphaOp", "Translation", "Scale", "Rotation"}));
    // Through reflection: the unlit bit and a stage operation by name.
    FWiiShader* shader = Make<FWiiShader>();
    // Index 9 is "Unlit". The text is parsed and written at the property's address inside this
    // shader, and must set the unlit bit alone, giving flags of 1.
    properties[9]->SetValue(properties[9]->GetValueAddress(shader), L"true");
    EXPECT_EQ(shader->GetWiiShaderFlags(), 1u);
    EXPECT_EQ(std::string(static_cast<FStructProperty*>(properties[4])->GetStruct()->GetName()), "FColorVec3");
    shader->Release();
}

TEST_F(WiiShaderTest, RoundTripsInBothByteOrdersAndRefusesCutStreams) {
    FWiiShader* shader = Make<FWiiShader>();
    // Stage 2 rather than stage 0, and values that differ from the defaults, so that a field
    // skipped or read at the wrong offset shows up in the copy.
    FWiiShader::Stage& stage = shader->GetStage(2);
    stage.ColorOp = FWiiShader::OP_EMBOSS;
    stage.AlphaOp = FWiiShader::OP_ADD;
    stage.Translation = FVector2(0.5f, -1.0f);
    stage.Scale = FVector2(2.0f, 3.0f);
    stage.Rotation = 0.25f;
    stage.TextureMatrix.m[1][3] = 7.0f;
    shader->SetColors(FVector4(0.1f, 0.2f, 0.3f, 0.4f), FVector4(1, 0, 0, 1), FVector4(0, 1, 0, 1),
                      FVector4(0, 0, 1, 1));
    shader->SetSpecularPower(12.5f);
    // The two bits are 1 and 2, hence the 3 expected after reading.
    shader->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT | FWiiShader::FLAG_ADDITIVE);
    shader->SetPriority(-3);
    for (uint32_t order : {kBig, kLittle}) {
        Bytes bytes = Written(shader, order);
        FWiiShader* copy = Make<FWiiShader>();
        ASSERT_TRUE(Read(copy, bytes, order)) << order;
        const FWiiShader::Stage& read = copy->GetStage(2);
        EXPECT_EQ(read.ColorOp, uint32_t(FWiiShader::OP_EMBOSS));
        EXPECT_EQ(read.AlphaOp, uint32_t(FWiiShader::OP_ADD));
        EXPECT_EQ(read.Translation.y, -1.0f);
        EXPECT_EQ(read.Scale.y, 3.0f);
        EXPECT_EQ(read.Rotation, 0.25f);
        EXPECT_EQ(read.TextureMatrix.m[1][3], 7.0f);
        EXPECT_EQ(copy->GetAmbientColor().w, 0.4f);
        EXPECT_EQ(copy->GetEmissiveColor().z, 1.0f);
        EXPECT_EQ(copy->GetSpecularPower(), 12.5f);
        EXPECT_EQ(copy->GetWiiShaderFlags(), 3u);
        EXPECT_EQ(copy->GetPriority(), -3);
        // Writing the copy again and comparing all the bytes also covers the stored fields that
        // are not checked one by one above.
        EXPECT_EQ(Written(copy, order), bytes);
        // Cut short: one error, the shader as constructed.
        bytes.resize(bytes.size() - 2);
        // Only the last two bytes are gone, so stage 2 and most other fields could still be read
        // in full. That they keep their defaults means a read must not leave partial results in
        // the shader. Taking the errors also resets their count, which is why each byte order
        // expects exactly 1.
        FWiiShader* cut = Make<FWiiShader>();
        EXPECT_FALSE(Read(cut, bytes, order));
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(cut->GetStage(2).ColorOp, 0u);
        EXPECT_EQ(cut->GetSpecularPower(), 64.0f);
        cut->Release();
        copy->Release();
    }
    shader->Release();
}

TEST_F(WiiShaderTest, StageTexturesTravelAsCountedReferences) {
    using RefArchive = animationfixture::RefArchive;
    FWiiShader* shader = Make<FWiiShader>();
    FTexture* wood = Make<FTexture>("Wood");
    shader->SetStageTexture(1, wood);
    shader->SetStageTexture(3, wood);
    for (uint32_t order : {kBig, kLittle}) {
        RefArchive archive(order);
        shader->Serialize(archive);
        // Whole: both stages take a reference on the texture.
        {
            // Reads back what the first archive wrote, up to the given length; here that is all of
            // it, so the read must stop exactly at the end.
            RefArchive whole(archive, archive.GetLength());
            FWiiShader* copy = Make<FWiiShader>();
            copy->Serialize(whole);
            EXPECT_FALSE(whole.IsFailed());
            EXPECT_TRUE(whole.AtEnd());
            EXPECT_EQ(copy->GetStage(1).Texture, wood);
            EXPECT_EQ(copy->GetStage(3).Texture, wood);
            EXPECT_EQ(copy->GetStage(0).Texture, nullptr);
            copy->Release();
        }
        // Cut anywhere: one error each, the shader as constructed, no reference kept.
        const int32_t references = wood->GetRefCount();
        // Steps of 7 bytes put the cuts at varied places, before, inside and after the two texture
        // references. Each length is below the full one, so each read has to fail. The count was
        // taken after the whole copy was released, so a reference leaked by any single cut adds up
        // and shows in the check after the loop.
        for (size_t length = 0; length < archive.GetLength(); length += 7) {
            RefArchive cut(archive, length);
            FWiiShader* copy = Make<FWiiShader>();
            copy->Serialize(cut);
            EXPECT_TRUE(cut.IsFailed()) << length;
            EXPECT_EQ(copy->GetStage(1).Texture, nullptr) << length;
            EXPECT_EQ(copy->GetSpecularPower(), 64.0f) << length;
            copy->Release();
            EXPECT_EQ(TakeErrors(), 1) << length;
        }
        EXPECT_EQ(wood->GetRefCount(), references);
    }
    // A reference to an object of another class fails the stream.
    FWiiShader* foreign = Make<FWiiShader>();
    // Puts a mesh where a texture belongs, without adding a reference. The pointer is needed only
    // while the stream is written and is taken out again straight after, so that the shader is not
    // released while holding a reference it never took.
    foreign->GetStage(0).Texture = reinterpret_cast<FTexture*>(m_pMesh);
    RefArchive archive(kBig);
    foreign->Serialize(archive);
    foreign->GetStage(0).Texture = nullptr;
    RefArchive read(archive, archive.GetLength());
    FWiiShader* copy = Make<FWiiShader>();
    copy->Serialize(read);
    EXPECT_TRUE(read.IsFailed());
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(copy->GetStage(0).Texture, nullptr);
    EXPECT_EQ(copy->GetStage(1).Texture, nullptr);
    for (FObject* o : std::initializer_list<FObject*>{copy, foreign, shader, wood}) o->Release();
}

TEST_F(WiiShaderTest, TheTextureTransformScalesRotatesThenTranslates) {
    // Everything starts at zero, the stage's TextureMatrix included. The results below can
    // therefore come only from scale, rotation and translation; multiplying that matrix in would
    // give zeros.
    FWiiShader::Stage stage = {};
    stage.Scale = FVector2(2.0f, 2.0f);
    stage.Translation = FVector2(0.5f, 0.0f);
    FMatrix4 m = FWiiShader::StaticTextureTransform(stage);
    FVector3 uv(1.0f, 1.0f, 0.0f), out;
    FtVec3TransformCoord(&out, &uv, &m);
    // (1, 1) scaled by 2 is (2, 2), then moved by 0.5 is (2.5, 2). Translating first would give 3
    // in x.
    EXPECT_FLOAT_EQ(out.x, 2.5f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    // A quarter turn after the scale, before the translation.
    stage.Rotation = 1.5707964f;
    m = FWiiShader::StaticTextureTransform(stage);
    FtVec3TransformCoord(&out, &uv, &m);
    // (2, 2) turned a quarter is (-2, 2), and the translation then gives (-1.5, 2). Rotating after
    // the translation would instead give (-2, 2.5).
    EXPECT_NEAR(out.x, 0.5f - 2.0f, 1e-5f);
    EXPECT_NEAR(out.y, 2.0f, 1e-5f);
}

TEST_F(WiiShaderTest, EachPassDrawsOnlyItsShaders) {
    FWiiShader* lit = Make<FWiiShader>();
    FWiiShader* unlit = Make<FWiiShader>();
    unlit->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
    FDirectionalLight* sun = Make<FDirectionalLight>("Sun");
    FPointLight* bulb = Make<FPointLight>("Bulb");
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    // Differs from the directional record only in its light object, so the missing draws in its
    // case are due to the kind of light.
    FShader::Light point = light;
    point.LightObject = bulb;
    struct Case {
        const char* name;
        FWiiShader* shader;
        int pass;  // 0 ambient, 1 light, 2 point light, 3 shadow
        size_t draws;
    } cases[] = {
        {"lit in the ambient pass", lit, 0, 0},   {"unlit in the ambient pass", unlit, 0, 2},
        {"lit in the light pass", lit, 1, 2},     {"unlit in the light pass", unlit, 1, 0},
        {"a point light draws nothing", lit, 2, 0}, {"lit in the shadow pass", lit, 3, 2},
        {"unlit in the shadow pass", unlit, 3, 2},
    };
    // Two records per pass, so a pass that accepts the shader logs two draws, one for each record,
    // and a pass that rejects it logs none.
    FShader::Mesh records[2] = {m_Record, m_Record};
    for (const Case& c : cases) {
        switch (c.pass) {
            case 0: c.shader->DrawAmbientPass(m_pScene, records, 2, sizeof(FShader::Mesh)); break;
            case 1: c.shader->DrawLightPass(m_pScene, &light, records, 2, sizeof(FShader::Mesh)); break;
            case 2: c.shader->DrawLightPass(m_pScene, &point, records, 2, sizeof(FShader::Mesh)); break;
            default: c.shader->DrawShadowPass(m_pScene, records, 2, sizeof(FShader::Mesh)); break;
        }
        EXPECT_EQ(Draws(TakeCalls()), c.draws) << c.name;
    }
    // Scenes of another type draw nothing.
    m_pScene->m_Type = 2;
    // Both calls drew two meshes in the table above, so the scene's type alone stops them. The
    // whole log must be empty: the passes leave before they touch any device state.
    unlit->DrawAmbientPass(m_pScene, records, 2, sizeof(FShader::Mesh));
    lit->DrawShadowPass(m_pScene, records, 2, sizeof(FShader::Mesh));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    lit->Release();
    unlit->Release();
    sun->Release();
    bulb->Release();
}

TEST_F(WiiShaderTest, AShadowMapMovesTheMaterialStagesUpByTwo) {
    FWiiShader* shader = Make<FWiiShader>();
    FTexture* wood = Make<FTexture>("Wood");
    FTexture* ramp = Make<FTexture>("Ramp");
    FTexture* map = Make<FTexture>("Map");
    shader->SetStageTexture(0, wood);
    shader->GetStage(0).ColorOp = FWiiShader::OP_MODULATE;
    shader->GetStage(0).Scale = FVector2(2.0f, 2.0f);
    FDirectionalLight* sun = Make<FDirectionalLight>("Sun");
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    light.ShadowMap = map;
    light.ShadowDepthRamp = ramp;
    light.ShadowMapMatrix = FMatrix4::IDENTITY;
    light.ShadowDepthMatrix = FMatrix4::IDENTITY;
    m_pDevice->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    // Drops the "Enable 5 1" that this test has just caused, so the one expected at the end of the
    // log can come only from the pass restoring the state.
    TakeCalls();
    shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Register(calls, 40), std::vector<std::string>{"ConstantF 1 40 1: 101 0 0 0"});
    EXPECT_EQ(Register(calls, 41), std::vector<std::string>{"ConstantF 1 41 1: 100 0 0 0"});
    // The colour operation of stage s goes to register 40 + s. With a shadow map, material stage 0
    // lands in 42 instead of 40, and its texture in slot 2 instead of 0; the ramp and the map take
    // the first two places.
    EXPECT_EQ(Register(calls, 42), std::vector<std::string>{"ConstantF 1 42 1: 2 0 0 0"});
    EXPECT_EQ(Register(calls, 47), std::vector<std::string>{"ConstantF 1 47 1: 0 0 0 0"});
    EXPECT_EQ(Register(calls, 58).size(), 1u);
    EXPECT_EQ(Register(calls, 50).size(), 0u);
    std::vector<std::string> textures;
    for (const std::string& c : calls) {
        if (c.rfind("SetTexture", 0) == 0) textures.push_back(c);
    }
    EXPECT_EQ(textures, std::vector<std::string>({"SetTexture 0 Ramp 0", "SetTexture 1 Map 0",
                                                  "SetTexture 2 Wood 0"}));
    // The direction the light shines along (its -z) and the ambient colour
    // under the default surroundings.
    EXPECT_EQ(Register(calls, 23), std::vector<std::string>{"ConstantF 1 23 1: 0 0 -1 0"});
    // The shader's own ambient colour defaults to 1, so the 0.5 is not the raw colour. The ambient
    // pass, by contrast, writes the colour as it is set, as the instance test shows.
    EXPECT_EQ(Register(calls, 30), std::vector<std::string>{"ConstantF 1 30 1: 0.5 0.5 0.5 1"});
    // Blending is back as it was; an opaque shader turned it off meanwhile.
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 1);
    // State 5 is alpha blending. Finding it turned off, and then on again as the very last call,
    // shows that the pass restores it after drawing.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Enable 5 0"), calls.end());
    EXPECT_EQ(calls.back(), "Enable 5 1");
    for (FObject* o : std::initializer_list<FObject*>{shader, wood, ramp, map, sun}) o->Release();
}

TEST_F(WiiShaderTest, InstancesBringTheirOwnColoursAndStages) {
    FWiiShader* shader = Make<FWiiShader>();
    shader->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
    shader->SetColors(FVector4(0.25f, 0.25f, 0.25f, 1), FVector4(1, 1, 1, 1), FVector4(1, 1, 1, 1),
                      FVector4(0, 0, 0, 1));
    FTexture* own = Make<FTexture>("Own");
    FWiiShaderInstance* instance = new (nullptr, FName("Instance"), FName::NONE, 0) FWiiShaderInstance();
    instance->AmbientColor = FColorVec4(0.5f, 0, 0, 1);
    instance->Stages[1].Texture = own;
    // The field was set directly, which takes no reference. The instance gives one up for its
    // stage texture when it is released, so one is added for it here.
    own->AddRef();
    instance->Stages[1].ColorOp = FWiiShader::OP_PASSTHROUGH;
    // A new instance has zeroed stages, so without this the scale would be 0.
    instance->Stages[1].Scale = FVector2(1, 1);
    // Two records sharing the shader's settings, one with an instance, one more shared.
    FShader::Mesh records[4] = {m_Record, m_Record, m_Record, m_Record};
    records[2].ShaderInstance = instance;
    shader->DrawAmbientPass(m_pScene, records, 4, sizeof(FShader::Mesh));
    std::vector<std::string> calls = TakeCalls();
    // Four records give three writes: records 0 and 1 share the shader's colour, record 2 brings
    // its own, and record 3 needs the shader's again. Settings are sent only when they change from
    // one record to the next, and an instance's must not leak into the record after it.
    EXPECT_EQ(Register(calls, 30), std::vector<std::string>({"ConstantF 1 30 1: 0.25 0.25 0.25 1",
                                                             "ConstantF 1 30 1: 0.5 0 0 1",
                                                             "ConstantF 1 30 1: 0.25 0.25 0.25 1"}));
    // The same pattern for the colour operation of stage 1: 0 from the shader, 1 from the
    // instance's OP_PASSTHROUGH, then back to 0.
    EXPECT_EQ(Register(calls, 41), std::vector<std::string>({"ConstantF 1 41 1: 0 0 0 0",
                                                             "ConstantF 1 41 1: 1 0 0 0",
                                                             "ConstantF 1 41 1: 0 0 0 0"}));
    // The shader's stage 1 has no texture, the instance's has: it is bound.
    std::vector<std::string> textures;
    for (const std::string& c : calls) {
        if (c.rfind("SetTexture", 0) == 0) textures.push_back(c);
    }
    EXPECT_EQ(textures, std::vector<std::string>{"SetTexture 1 Own 0"});
    // Sharing settings saves register writes, not draws: each record is still drawn.
    EXPECT_EQ(Draws(calls), 4u);
    instance->Release();
    own->Release();
    shader->Release();
}

TEST_F(WiiShaderTest, BlendedShadersChooseTheirBlendFunction) {
    FWiiShader* shader = Make<FWiiShader>();
    shader->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
    // Clears the Opaque flag that a new shader has, which is what makes the pass choose a blend
    // function.
    shader->SetShaderFlags(0);
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Blend 5 6"), calls.end());
    shader->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT | FWiiShader::FLAG_ADDITIVE);
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    calls = TakeCalls();
    // The additive flag alone changes the pair from "5 6" to "2 2"; the shader flags are still 0.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Blend 2 2"), calls.end());
    // This test never turned blending on, so the pass has to leave it off after using it.
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0);
    // A skinned record draws its own sub-channel; a plain one the base.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawMesh Box 0 4294967295 -1 0"), calls.end());
    // Nothing but the bone count changes, yet the logged sub-channel goes from -1 to 7. The
    // 4294967295 beside it is 0xFFFFFFFF, the record's face count passed through unchanged.
    m_Record.BoneMatrixCount = 2;
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawMesh Box 0 4294967295 7 0"), calls.end());
    shader->Release();
}

TEST_F(WiiShaderTest, SkinningSkipsLightMorphsAndMissingBones) {
    FWiiShader* shader = Make<FWiiShader>();
    FMesh* mesh = BuildMesh({FVector3(1, 0, 0), FVector3(0, 1, 0), FVector3(0, 0, 1)}, {0, 1, 2});
    // Raised beforehand so that the check after the updates can tell whether they add
    // FLAG_CHANGING to the existing flags or overwrite them.
    mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE);
    // Morph target 0 moves every corner by +1 in x.
    std::vector<float> moved = {2, 0, 0, 1, 1, 0, 1, 0, 1};
    std::vector<uint32_t> corners = {0, 1, 2};
    // The target holds full positions, not offsets: corner 0 is at (1, 0, 0) in the base and at
    // (2, 0, 0) here. A weight w therefore gives 1 + w * (2 - 1) in x, which is 1.5 for 0.5.
    AddBuiltChannel(mesh, FMesh::UsagePosition, FMesh::KIND_FLOAT3, moved, &corners, 0);
    const int32_t id = mesh->GenerateSubChannelID();
    // Looks the channel up afresh on every call. It is the update that creates the channel for
    // this id, so the lambda may be used only after the first update. Three floats per corner give
    // the stride.
    auto positionAt = [&](uint32_t corner) {
        const FMesh::Channel* c = mesh->GetChannel(mesh->FindChannel(FMesh::UsagePosition, 0, id));
        return static_cast<const float*>(c->pAttribute->GetAttributePtr())[3 * corner];
    };
    struct Case {
        float weight;
        float x;
    } cases[] = {{0.0009f, 1.0f}, {0.001f, 1.001f}, {0.5f, 1.5f}};
    // The cutoff lies between the first two weights: 0.0009 is dropped, as 1.0009 would be outside
    // the tolerance, while 0.001 counts. Each update starts from the base positions, not from the
    // last result; otherwise the third case would give about 1.501 instead of 1.5.
    for (const Case& c : cases) {
        EXPECT_EQ(shader->UpdateSkinningEx(mesh, nullptr, &c.weight, 0, 1, id), 1);
        EXPECT_NEAR(positionAt(0), c.x, 1e-6f) << c.weight;
    }
    // Flags raised, not replaced.
    EXPECT_EQ(mesh->GetMeshFlags() & (FMesh::FLAG_CHANGING | FMesh::FLAG_BOX_STALE),
              uint32_t(FMesh::FLAG_CHANGING | FMesh::FLAG_BOX_STALE));
    EXPECT_EQ(mesh->GetChannelCount(), 2);  // one per-instance channel, made once

    // Two influences: bone 0 moves by +10 in y; the other, weighted too, is
    // 255 or 5 of 2 bones: skipped either way.
    FMatrix4 bones[2];
    FtMatrixTranslation(&bones[0], 0.0f, 10.0f, 0.0f);
    // The identity here gives a wrong index away: if the bad influence were clamped to bone 1, it
    // would add half of (1, 0, 0) and x would be 1 instead of 0.5.
    bones[1] = FMatrix4::IDENTITY;
    for (uint8_t other : {uint8_t(255), uint8_t(5)}) {
        FMesh* skinned = BuildMesh({FVector3(1, 0, 0), FVector3(0, 1, 0), FVector3(0, 0, 1)}, {0, 1, 2});
        // All three corners point at entry 0, so a single set of weights and one of indices serve
        // the whole mesh.
        std::vector<uint32_t> same = {0, 0, 0};
        AddBuiltChannel(skinned, FMesh::UsageBlendWeights, FMesh::KIND_FLOAT4, std::vector<float>{0.5f, 0.5f, 0, 0},
                        &same);
        AddBuiltChannel(skinned, FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4,
                        std::vector<uint8_t>{0, other, 0, 0}, &same);
        const int32_t own = skinned->GenerateSubChannelID();
        // Two bones and no morph targets, the reverse of the calls above; the null argument is the
        // one not in use.
        EXPECT_EQ(shader->UpdateSkinningEx(skinned, bones, nullptr, 2, 0, own), 1);
        const FMesh::Channel* c = skinned->GetChannel(skinned->FindChannel(FMesh::UsagePosition, 0, own));
        const float* p = static_cast<const float*>(c->pAttribute->GetAttributePtr());
        // Half of (1, 10, 0): the skipped half adds nothing.
        EXPECT_FLOAT_EQ(p[0], 0.5f) << int(other);
        // Bone 0 carries (1, 0, 0) to (1, 10, 0), and its weight of 0.5 leaves (0.5, 5, 0). The
        // remaining weight is not scaled up to 1, which would give (1, 10, 0).
        EXPECT_FLOAT_EQ(p[1], 5.0f) << int(other);
        skinned->Release();
    }
    mesh->Release();
    shader->Release();
}

}  // namespace wiishadertest

namespace wiishadertest {

TEST_F(WiiShaderTest, AnInstanceInitialisedFromAShaderCopiesItsStagesAndColours) {
    FWiiShader* shader = Make<FWiiShader>();
    FTexture* wood = Make<FTexture>("Wood");
    FTexture* old = Make<FTexture>("Old");
    shader->SetStageTexture(2, wood);
    FWiiShader::Stage& stage = shader->GetStage(2);
    stage.ColorOp = FWiiShader::OP_MODULATE;
    stage.AlphaOp = 1;
    stage.Translation = FVector2(0.5f, -0.25f);
    stage.Scale = FVector2(2.0f, 3.0f);
    stage.Rotation = 0.75f;
    shader->SetColors(FVector4(0.1f, 0.2f, 0.3f, 0.4f), FVector4(0.5f, 0.6f, 0.7f, 0.8f), FVector4(1, 0, 1, 0),
                      FVector4(0.25f, 0.5f, 0.75f, 1));
    shader->SetSpecularPower(8.0f);
    FWiiShaderInstance* instance = new (nullptr, FName("Instance"), FName::NONE, 0) FWiiShaderInstance();
    // Zeroed stages until Init; a texture set earlier is let go by it.
    EXPECT_EQ(instance->GetScale(0).x, 0.0f);
    instance->Stages[2].Texture = old;
    old->AddRef();
    // Counted after the instance was given its reference on the old texture, so the drop by one
    // expected below is exactly that reference.
    int woodRefs = wood->GetRefCount(), oldRefs = old->GetRefCount();
    // Without a shader, Init changes nothing: the old texture stays in place and is let go only by
    // the real Init that follows.
    instance->Init(nullptr);
    EXPECT_EQ(instance->Stages[2].Texture, old);
    instance->Init(shader);
    for (int s = 0; s < FWiiShader::STAGE_COUNT; s++) {
        const FWiiShader::Stage& from = shader->GetStage(s);
        const FWiiShaderInstance::Stage& to = instance->GetStage(s);
        EXPECT_EQ(to.Texture, from.Texture) << s;
        // The instance keeps its operations in another type than the shader's uint32_t, hence the
        // casts.
        EXPECT_EQ(uint32_t(to.ColorOp), from.ColorOp) << s;
        EXPECT_EQ(uint32_t(to.AlphaOp), from.AlphaOp) << s;
        EXPECT_EQ(to.Translation.x, from.Translation.x) << s;
        EXPECT_EQ(to.Translation.y, from.Translation.y) << s;
        EXPECT_EQ(to.Scale.x, from.Scale.x) << s;
        EXPECT_EQ(to.Scale.y, from.Scale.y) << s;
        EXPECT_EQ(to.Rotation, from.Rotation) << s;
    }
    // Only stage 2 has a texture, so the instance adds one reference in all. Sharing the pointer
    // without counting it would leave it dangling once the shader let go of the texture.
    EXPECT_EQ(wood->GetRefCount(), woodRefs + 1);
    EXPECT_EQ(old->GetRefCount(), oldRefs - 1);
    // The shader's x, y, z, w become r, g, b, a in the instance. One component of each colour is
    // checked, with values chosen so that a mix-up of channels or colours would show.
    EXPECT_EQ(instance->AmbientColor.g, 0.2f);
    EXPECT_EQ(instance->DiffuseColor.a, 0.8f);
    EXPECT_EQ(instance->SpecularColor.b, 1.0f);
    EXPECT_EQ(instance->EmissiveColor.b, 0.75f);
    EXPECT_EQ(instance->SpecularPower, 8.0f);
    // Changing the instance leaves the shared shader alone.
    instance->SetScale(2, FVector2(9, 9));
    EXPECT_EQ(shader->GetStage(2).Scale.x, 2.0f);
    instance->Release();
    // Releasing the instance returns the reference Init took, leaving the count where it was
    // before.
    EXPECT_EQ(wood->GetRefCount(), woodRefs);
    for (FObject* o : std::initializer_list<FObject*>{shader, wood, old}) o->Release();
}

}  // namespace wiishadertest
