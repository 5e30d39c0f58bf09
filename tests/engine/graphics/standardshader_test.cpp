/*
 * Tests the standard shader by drawing one record through a device that notes its calls as text,
 * then comparing that text with the expected list. The passes read the shader's colours, maps,
 * programs and mutators together with the scene's environment, the light and the device's
 * capability record, so a test sets these up before it draws. The built-in textures are looked up
 * while a shader is being made, so the engine storage has to be loaded before the shader that
 * should find them. Further tests cover reflection, texture animation by clock and by run step,
 * and the stored form.
 */
#include "engine/graphics/standardshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/pointlight.h"
#include "engine/graphics/texture.h"
#include "engine/math/wavefunccontroller.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "passfixture.h"
#include "support/fakeclock.h"
#include "support/modules/steppedrun.h"
#include "support/storagebuilder.h"

namespace standardshadertest {

// The order matters: the start-value test pairs these by index with the normal map, the cube
// texture and attenuation textures 0 and 1.
const char* const kBuiltIns[] = {"FlatNormalTexture", "NormalizedCubeTexture", "AttenuationXYTexture",
                                 "AttenuationZTexture"};

class StandardShaderTest : public ShaderPassTest {
protected:
    // The engine's storage with its four built-in textures, but for the one
    // named missing.
    void AddEngineStorage(const char* missing = "") {
        {
            // The builder lives in its own block, so it is gone before the storage is loaded
            // below; what remains is the result of Build, kept by the file set under a name.
            StorageBuilder builder("orvix");
            for (const char* name : kBuiltIns) {
                if (strcmp(name, missing) == 0) continue;
                FTexture* texture = builder.Add<FTexture>(name);
                // A failed ASSERT returns from the function it stands in without a value, which is
                // why this helper returns void. The calling test carries on after such a failure.
                ASSERT_NE(texture, nullptr);
                // Zero requested levels asks for the full chain, here 2 x 2 and 1 x 1, which makes
                // five bytes of A8.
                texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 2, 2, 0, 0, 0);
            }
            m_pFiles->Add(L"orvix.ovs", builder.Build());
        }
        // The name must match the one given to the file set above. Shaders made before this call
        // keep null built-ins, as the test without the storage shows.
        ASSERT_NE(FStorage::StaticLoadStorage(L"orvix.ovs", 0, 0), nullptr);
    }

    // A shader with the built-ins and the twelve programs "P0" to "P11".
    FStandardShader* MakeShader() {
        FStandardShader* shader = Make<FStandardShader>("Standard");
        for (int slot = 0; slot < 12; slot++) {
            // The slot number is part of the name, so a recorded "SetProgram P6" tells directly
            // which slot the pass chose.
            FGraphicsProgram* program = Make<FGraphicsProgram>(("P" + std::to_string(slot)).c_str());
            shader->SetProgram(slot, program);
            // The shader holds its own reference from SetProgram on, so the local one is given up
            // here and the program lasts until the shader lets go of it. The shader itself is the
            // caller's to release.
            program->Release();
        }
        return shader;
    }

    // There is no Init, so the texture has a name but no shape or pixels. That is enough here,
    // since the tests look at the name in the recorded calls or at the pointer.
    static FTexture* MakeTexture(const char* name) { return Make<FTexture>(name); }

    // A wave of a 7 s period made the shader's texture rotation mutator, as
    // its property is set; the caller releases it.
    static FWaveFuncController* RotateByWave(FStandardShader* shader) {
        // Sets the mutator through reflection, the way a property editor would, and not through
        // SetMutator. The value is written first and the shader told afterwards; the tests then
        // expect the wave in its mutator list.
        FWaveFuncController* wave = Make<FWaveFuncController>("Wave");
        FProperty* period = wave->FindProperty(FName("Period"));
        period->SetValue(period->GetValueAddress(wave), L"7");
        FProperty* slot = shader->FindProperty(FName("TextureRotationMutator"));
        // CopyValue takes the address of the value to copy, and the value of this property is an
        // FMutator pointer. The wave is therefore converted to that type first, since the address
        // of the wave variable itself would be that of a different pointer type.
        FMutator* set = wave;
        slot->CopyValue(slot->GetValueAddress(shader), &set);
        shader->PropertyChanged(slot);
        return wave;
    }

    // The values of the last constant call that starts with head.
    std::string Constant(const std::vector<std::string>& calls, const std::string& head) {
        // A later match overwrites an earlier one. The colon makes the head match as a whole, and
        // two characters are skipped after it: the head "ConstantF 1 14 1" has 16, so for
        // "ConstantF 1 14 1: 0 0 250 1" the result starts at 18 and is "0 0 250 1". Without a
        // match the result is empty and the comparison in the test fails.
        std::string found;
        for (const std::string& call : calls) {
            if (call.rfind(head + ":", 0) == 0) found = call.substr(head.size() + 2);
        }
        return found;
    }
};

// The calls without their constant values.
std::vector<std::string> Heads(const std::vector<std::string>& calls) {
    std::vector<std::string> heads;
    // A call without a colon gives npos, and substr then keeps it whole, so draw and texture calls
    // stay complete while constant calls lose their values.
    for (const std::string& call : calls) heads.push_back(call.substr(0, call.find(':')));
    return heads;
}

std::vector<std::string> PropertyNames(FClass* objectClass) {
    std::vector<std::string> names;
    // The class hands out its properties last first. Inserting each at the front turns the list
    // round, so the result reads from AmbientColor on.
    for (FProperty* p = objectClass->GetProperties(); p; p = p->GetNextProperty()) {
        names.insert(names.begin(), std::string(p->GetName()) + "/" + std::string(p->GetCategory()));
    }
    return names;
}

TEST_F(StandardShaderTest, StartsOpaqueWhiteWithTheBuiltInTextures) {
    AddEngineStorage();
    // Constructs the object from its class object instead of through Make, so that the reflected
    // way of making a shader is covered too. The result comes back as a plain FObject and is cast
    // after the null check.
    FObject* object =
        FObject::StaticConstructObject(FStandardShader::StaticGetClass(), nullptr, FName("Made"), FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    FStandardShader* shader = static_cast<FStandardShader*>(object);
    EXPECT_EQ(shader->GetShaderFlags(), uint32_t(FShader::Flag::Opaque));
    const struct {
        const char* What;
        FVector4 Value;
        float r, g, b, a;
    } colors[] = {
        {"ambient", shader->GetAmbientColor(), 0, 0, 0, 1},
        {"diffuse", shader->GetDiffuseColor(), 1, 1, 1, 1},
        {"specular", shader->GetSpecularColor(), 0, 0, 0, 1},
        {"emissive", shader->GetEmissiveColor(), 0, 0, 0, 1},
    };
    for (const auto& c : colors) {
        EXPECT_EQ(c.Value.x, c.r) << c.What;
        EXPECT_EQ(c.Value.y, c.g) << c.What;
        EXPECT_EQ(c.Value.z, c.b) << c.What;
        EXPECT_EQ(c.Value.w, c.a) << c.What;
    }
    EXPECT_EQ(shader->GetSpecularPower(), 16.0f);
    // In index order these are translation U and V, rotation, scale U and V. Zero movement, zero
    // turn and a scale of one leave texture coordinates unchanged, which the ambient pass test
    // sees as an identity matrix.
    const float texCoords[] = {0, 0, 0, 1, 1};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(shader->GetTexCoord(i), texCoords[i]) << i;
        EXPECT_EQ(shader->GetTexCoordMutator(i), nullptr) << i;
    }
    EXPECT_EQ(shader->GetDiffuseMap(), nullptr);
    EXPECT_EQ(shader->GetSpecularMap(), nullptr);
    EXPECT_EQ(shader->GetEmissiveMap(), nullptr);
    // Attenuation index 0 is the XY texture and index 1 the Z texture, in step with kBuiltIns.
    FTexture* builtIns[] = {shader->GetNormalMap(), shader->GetCubeTexture(), shader->GetAttenuationTexture(0),
                            shader->GetAttenuationTexture(1)};
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(builtIns[i], nullptr) << kBuiltIns[i];
        EXPECT_EQ(builtIns[i]->GetName(), FName(kBuiltIns[i]));
    }
    for (int slot = 0; slot < 12; slot++) EXPECT_EQ(shader->GetProgram(slot), nullptr);
    // The answer is 1 even without a device and with all twelve program slots empty.
    EXPECT_EQ(shader->TestGraphicsDevice(nullptr), 1);
    EXPECT_EQ(TakeErrors(), 0);
    shader->Release();
}

TEST_F(StandardShaderTest, WithoutTheEngineStorageTheBuiltInsStayNull) {
    FStandardShader* shader = Make<FStandardShader>();
    EXPECT_EQ(shader->GetNormalMap(), nullptr);
    EXPECT_EQ(shader->GetCubeTexture(), nullptr);
    EXPECT_EQ(shader->GetAttenuationTexture(0), nullptr);
    EXPECT_EQ(shader->GetAttenuationTexture(1), nullptr);
    // Missing built-ins are an accepted state: the pointers stay null and no error line that names
    // the shader is logged.
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"FStandardShader"), 0);
    shader->Release();
    // A storage without one of them leaves only that one null.
    AddEngineStorage("AttenuationZTexture");
    // A new shader is needed, because the first one was made before the storage was there.
    shader = Make<FStandardShader>();
    EXPECT_NE(shader->GetNormalMap(), nullptr);
    EXPECT_NE(shader->GetCubeTexture(), nullptr);
    EXPECT_NE(shader->GetAttenuationTexture(0), nullptr);
    EXPECT_EQ(shader->GetAttenuationTexture(1), nullptr);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"FStandardShader"), 0);
    shader->Release();
}

TEST_F(StandardShaderTest, ReflectsEighteenPropertiesInOrder) {
    // Eight material properties, five texture coordinate values and five mutator slots make the
    // eighteen. Both names and order are compared, so adding, renaming or moving a property has to
    // be matched here.
    EXPECT_EQ(PropertyNames(FStandardShader::StaticGetClass()),
              (std::vector<std::string>{
                  "AmbientColor/Ambient", "DiffuseColor/Diffuse", "DiffuseMap/Diffuse", "SpecularMap/Specular",
                  "Power/Specular", "EmissiveColor/Emissive", "EmissiveMap/Emissive", "NormalMap/Normal",
                  "TextureTranslationU/TextureCoords", "TextureTranslationV/TextureCoords",
                  "TextureRotation/TextureCoords", "TextureScaleU/TextureCoords", "TextureScaleV/TextureCoords",
                  "TextureTranslationUMutator/Mutators", "TextureTranslationVMutator/Mutators",
                  "TextureRotationMutator/Mutators", "TextureScaleUMutator/Mutators",
                  "TextureScaleVMutator/Mutators"}));
    EXPECT_EQ(FStandardShader::StaticGetClass()->GetSuperClass(), FShader::StaticGetClass());
}

TEST_F(StandardShaderTest, OpaqueAmbientPassSendsItsRegistersAndOneDraw) {
    FStandardShader* shader = MakeShader();
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    std::vector<std::string> calls = TakeCalls();
    // In a constant call the last number counts vectors of four floats, so "1 4 4" carries the
    // sixteen values of the texture matrix and "1 14 1" carries four. An opaque shader without
    // maps makes no Enable, Blend or SetTexture call.
    EXPECT_EQ(Heads(calls), (std::vector<std::string>{"SetProgram P0", "SetProgram P1", "ConstantF 1 4 4",
                                                      "ConstantF 1 14 1", "ConstantF 2 0 1", "ConstantF 2 1 1",
                                                      "ConstantF 2 2 1", "ConstantF 2 3 1", "ConstantF 1 0 4",
                                                      "ConstantF 1 12 1", "DrawMesh Box 0 4294967295 -1 0"}));
    // Without an environment: no ambient light, no fog colour, fog at the largest float.
    EXPECT_EQ(Constant(calls, "ConstantF 1 14 1"), "0 0 3.40282e+38 1");
    EXPECT_EQ(Constant(calls, "ConstantF 2 0 1"), "0 0 0 1");
    EXPECT_EQ(Constant(calls, "ConstantF 2 1 1"), "1 1 1 1");
    EXPECT_EQ(Constant(calls, "ConstantF 2 3 1"), "0 0 0 0");
    // The default texture coordinate values give the identity, printed row by row.
    EXPECT_EQ(Constant(calls, "ConstantF 1 4 4"), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");

    // With one, its values; and the texture transform scales, then rotates, then moves.
    FEnvironment* environment = Make<FEnvironment>();
    environment->SetAmbientLight(FVector4(0.25f, 0.5f, 0.75f, 1.0f));
    environment->SetFogColor(FVector4(0.5f, 0.5f, 0.5f, 1.0f));
    environment->SetFogEnd(250.0f);
    m_pScene->SetEnvironment(environment);
    // The scene keeps the environment alive from here on, as the next draw reads its values.
    environment->Release();
    shader->SetTexCoord(FStandardShader::TEXCOORD_SCALEU, 2.0f);
    shader->SetTexCoord(FStandardShader::TEXCOORD_ROTATION, 1.5707964f);
    shader->SetTexCoord(FStandardShader::TEXCOORD_TRANSLATIONU, 0.5f);
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    calls = TakeCalls();
    EXPECT_EQ(Constant(calls, "ConstantF 1 14 1"), "0 0 250 1");
    // The shader's own ambient colour is still black here, so this register carries the
    // environment's light as it is, not multiplied by that colour.
    EXPECT_EQ(Constant(calls, "ConstantF 2 0 1"), "0.25 0.5 0.75 1");
    EXPECT_EQ(Constant(calls, "ConstantF 2 3 1"), "0.5 0.5 0.5 1");
    // (1, 0) scaled to (2, 0), turned to (0, 2), moved to (0.5, 2).
    std::vector<float> t;
    std::istringstream values(Constant(calls, "ConstantF 1 4 4"));
    // The matrix is parsed back into numbers because the cosine of a quarter turn in float is
    // close to zero but not exactly zero, so a comparison as text would be brittle. The loop ends
    // when the string holds no further value.
    for (float v; values >> v;) t.push_back(v);
    ASSERT_EQ(t.size(), 16u);
    // Each row ends with its translation. For the point (1, 0) the second column drops out,
    // leaving t[0] + t[3] = 0 + 0.5 for x, and t[4] + t[7] = 2 + 0 for y. Moving before turning
    // would give another point.
    EXPECT_NEAR(t[0] * 1.0f + t[3], 0.5f, 1e-5f);
    EXPECT_NEAR(t[4] * 1.0f + t[7], 2.0f, 1e-5f);
    shader->Release();
}

TEST_F(StandardShaderTest, BlendedPassesWithoutDepthWritesRestoreTheDevice) {
    AddEngineStorage();
    FStandardShader* shader = MakeShader();
    // This replaces the default flags, so the shader is no longer opaque either. That is why the
    // ambient pass below turns blending on as well as depth writes off.
    shader->SetShaderFlags(FShader::Flag::NoDepthWrite);
    FTexture* diffuse = MakeTexture("Diffuse");
    FTexture* glow = MakeTexture("Glow");
    shader->SetDiffuseMap(diffuse);
    shader->SetEmissiveMap(glow);
    // Depth writes are on beforehand so that there is something to restore; if the state began as
    // off, a pass that forgot to put it back would go unnoticed.
    m_pDevice->m_States[FGraphicsDevice::STATE_DEPTHWRITE] = 1;

    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    // With false the constant calls are left out of the list. The clean-up runs in reverse order
    // of the set-up: texture 1, texture 0, blending, then depth writes. The diffuse map sits in
    // stage 0 and the emissive map in stage 1.
    EXPECT_EQ(TakeCalls(false),
              (std::vector<std::string>{"SetProgram P0", "SetProgram P1", "Enable 3 0", "Enable 5 1", "Blend 5 6",
                                        "SetTexture 0 Diffuse 0", "SetTexture 1 Glow 0",
                                        "DrawMesh Box 0 4294967295 -1 0", "SetTexture 1 null 0",
                                        "SetTexture 0 null 0", "Enable 5 0", "Enable 3 1"}));
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0);
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE), 1);

    FDirectionalLight* sun = Make<FDirectionalLight>();
    // Zero initialisation leaves the shadow map null, so the 2.0 path below touches no stage 3 for
    // this directional light.
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;
    FGraphicsDevice::Caps caps = {0x200};
    // The device holds just a pointer to the record, so the local variable has to live through the
    // draws that follow.
    m_pDevice->m_pCaps = &caps;
    shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    // The stages differ from the ambient pass: normal map in 0, diffuse in 1, specular in 2. With
    // no specular map set, stage 2 is given null explicitly. The blend factors are those of the
    // opaque shader's light pass in the next test, not the ambient pass's 5 6.
    EXPECT_EQ(TakeCalls(false),
              (std::vector<std::string>{"Enable 3 0", "Enable 5 1", "Blend 2 2", "SetTexture 0 FlatNormalTexture 0",
                                        "SetTexture 1 Diffuse 0", "SetTexture 2 null 0", "SetProgram P6",
                                        "SetProgram P7", "DrawMesh Box 0 4294967295 -1 0", "SetTexture 2 null 0",
                                        "SetTexture 1 null 0", "SetTexture 0 null 0", "Enable 5 0", "Enable 3 1"}));
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0);
    EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE), 1);

    // Every texture the shader holds is loaded without binding.
    shader->PreCache(m_pDevice);
    // The last number is 1 for a load without binding, where the draws above show 0. Stage 0
    // serves for each texture, the unset specular map is skipped, and nothing has to be cleared
    // afterwards.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "SetTexture 0 NormalizedCubeTexture 1", "SetTexture 0 AttenuationXYTexture 1",
                               "SetTexture 0 AttenuationZTexture 1", "SetTexture 0 Diffuse 1",
                               "SetTexture 0 Glow 1", "SetTexture 0 FlatNormalTexture 1"}));
    sun->Release();
    diffuse->Release();
    glow->Release();
    shader->Release();
}

TEST_F(StandardShaderTest, LightPassPathFollowsTheFragmentProgramVersion) {
    AddEngineStorage();
    FStandardShader* shader = MakeShader();
    FPointLight* bulb = Make<FPointLight>();
    FDirectionalLight* sun = Make<FDirectionalLight>();
    FLight* plain = Make<FLight>();
    FTexture* shadow = MakeTexture("Shadow");
    const std::string draw = "DrawMesh Box 0 4294967295 -1 0";
    // Shared tail of the draws: stages 2 to 0 are emptied and blending is turned off. Depth writes
    // do not appear, since this shader keeps its default flags.
    const std::vector<std::string> clear = {"SetTexture 2 null 0", "SetTexture 1 null 0", "SetTexture 0 null 0",
                                            "Enable 5 0"};
    // The first list is taken by value because it is the one extended and returned, which leaves
    // the shared prefix lists unchanged for the next case.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> early = {"Enable 5 1", "Blend 2 2", "SetTexture 0 AttenuationXYTexture 0",
                                            "SetTexture 1 AttenuationXYTexture 0", "SetTexture 2 null 0"};
    const std::vector<std::string> later = {"Enable 5 1", "Blend 2 2", "SetTexture 0 FlatNormalTexture 0",
                                            "SetTexture 1 null 0", "SetTexture 2 null 0"};
    // Versions 1.1 and 1.4 take the early path, 1.0 and 2.0 the later one, so the choice is not a
    // plain "below 2.0". Early programs are P4 and P5, or P8 and P9 for a point light; later ones
    // are P6 and P7, or P10 and P11. A base light goes like a directional one. The early
    // directional case leaves its shadow map unused, and address modes changed for a draw are set
    // back to 1.
    const struct {
        const char* What;
        bool HasCaps;
        uint32_t Version;
        FLight* Light;
        FTexture* ShadowMap;
        std::vector<std::string> Calls;
    } cases[] = {
        {"no record", false, 0, bulb, nullptr, {}},
        {"version 0", true, 0, sun, nullptr, {}},
        {"1.1 point", true, 0x101, bulb, nullptr,
         join(join(early, {"SetProgram P8", "SetProgram P9", "Address 0 3 3 3", "Address 1 3 3 3", draw}),
              join(clear, {"Address 0 1 1 1", "Address 1 1 1 1"}))},
        {"1.4 directional", true, 0x104, sun, shadow,
         join(join(early, {"SetProgram P4", "SetProgram P5", draw}), clear)},
        {"2.0 point", true, 0x200, bulb, nullptr,
         join(join(later, {"SetProgram P10", "SetProgram P11", "SetTexture 3 AttenuationXYTexture 0",
                           "Address 3 3 3 3", draw, "SetTexture 3 null 0", "Address 3 1 1 1"}),
              clear)},
        {"2.0 directional with shadow", true, 0x200, sun, shadow,
         join(join(later, {"SetProgram P6", "SetProgram P7", "SetTexture 3 Shadow 0", "Address 3 3 3 3", draw,
                           "SetTexture 3 null 0", "Address 3 1 1 1"}),
              clear)},
        {"1.0 base light without shadow", true, 0x100, plain, nullptr,
         join(join(later, {"SetProgram P6", "SetProgram P7", draw}), clear)},
    };
    for (const auto& test : cases) {
        FGraphicsDevice::Caps caps = {test.Version};
        // A device may have no capability record at all. As with version 0, the pass then sends
        // its constants but draws nothing.
        m_pDevice->m_pCaps = test.HasCaps ? &caps : nullptr;
        FShader::Light light = {};
        light.LightObject = test.Light;
        light.LightTransform = FMatrix4::IDENTITY;
        light.ShadowMap = test.ShadowMap;
        shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
        std::vector<std::string> calls = TakeCalls();
        // This has to stop the test on failure, since the next check forms an iterator five places
        // past the beginning.
        ASSERT_GE(calls.size(), 5u) << test.What;
        EXPECT_EQ(Heads(std::vector<std::string>(calls.begin(), calls.begin() + 5)),
                  (std::vector<std::string>{"ConstantF 1 4 4", "ConstantF 1 14 1", "ConstantF 2 0 1",
                                            "ConstantF 2 1 1", "ConstantF 2 2 1"}))
            << test.What;
        std::vector<std::string> rest;
        // Constants after the first five are dropped here too, such as the light's place in "1 13
        // 1", which has a test of its own.
        for (const std::string& call : calls) {
            if (call.rfind("ConstantF", 0) != 0) rest.push_back(call);
        }
        EXPECT_EQ(rest, test.Calls) << test.What;
        EXPECT_EQ(m_pDevice->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), 0) << test.What;
    }
    plain->Release();
    sun->Release();
    bulb->Release();
    shadow->Release();
    shader->Release();
}

TEST_F(StandardShaderTest, LightPassSendsAttenuationColourAndLightPlace) {
    FStandardShader* shader = MakeShader();
    // Multiplied channel by channel with the light colour (0.5, 0.5, 1) this gives 0.25, 0.5,
    // 0.25. The factors are exact in binary, so the printed text is exact as well.
    shader->SetDiffuseColor(FVector4(0.5f, 1.0f, 0.25f, 1.0f));
    shader->SetSpecularPower(8.0f);
    FGraphicsDevice::Caps caps = {0x200};
    m_pDevice->m_pCaps = &caps;
    FPointLight* bulb = Make<FPointLight>();
    bulb->SetColor(FVector4(0.5f, 0.5f, 1.0f, 1.0f));
    FShader::Light light = {};
    light.LightObject = bulb;
    light.LightTransform = FMatrix4::IDENTITY;
    light.LightTransform.m[1][3] = 3.0f;  // the light three units up

    // A radius of 10 is sent as its inverse, 0.1, both first in the fog register and last in the
    // place register. Zero and negative radii are sent as 0, which avoids a division by zero and a
    // negative falloff. The light stands at x = 0 and the record at x = 2, hence -2.
    const struct {
        float Radius;
        const char* Fog;
        const char* Place;
    } cases[] = {
        {10.0f, "0.1 0 3.40282e+38 1", "-2 3 0 0.1"},
        {0.0f, "0 0 3.40282e+38 1", "-2 3 0 0"},
        {-4.0f, "0 0 3.40282e+38 1", "-2 3 0 0"},
    };
    for (const auto& test : cases) {
        bulb->SetRadius(test.Radius);
        shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
        std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(Constant(calls, "ConstantF 1 14 1"), test.Fog) << test.Radius;
        // The light's origin in the record's object space (moved 2 along x).
        EXPECT_EQ(Constant(calls, "ConstantF 1 13 1"), test.Place) << test.Radius;
        EXPECT_EQ(Constant(calls, "ConstantF 2 1 1"), "0.25 0.5 0.25 1");
        EXPECT_EQ(Constant(calls, "ConstantF 2 2 1"), "8 0 0 0");
    }
    // A directional light sends its -z axis in object space.
    FDirectionalLight* sun = Make<FDirectionalLight>();
    // The light's transform still holds the three units of height. A direction takes no part in
    // the movement, so neither that nor the record's offset shows up in the result.
    light.LightObject = sun;
    shader->DrawLightPass(m_pScene, &light, &m_Record, 1, sizeof m_Record);
    EXPECT_EQ(Constant(TakeCalls(), "ConstantF 1 13 1"), "0 0 -1 1");
    sun->Release();
    bulb->Release();
    shader->Release();
}

TEST_F(StandardShaderTest, RotationMutatorFollowsTheClockUntilRemoved) {
    // The clock counts microseconds, so the run begins at 5 s. Without a second argument it stands
    // still between readings, so the test and the shader see the same time.
    FakeClock clock(5000000);
    FStandardShader* shader = MakeShader();
    FWaveFuncController* wave = RotateByWave(shader);
    FProperty* slot = shader->FindProperty(FName("TextureRotationMutator"));
    EXPECT_EQ(shader->GetTexCoordMutator(FStandardShader::TEXCOORD_ROTATION), wave);
    ASSERT_EQ(shader->GetMutators().GetCount(), 1);

    for (int step = 0; step < 3; step++) {
        // The comparison below is exact, so this repeats the conversion in the same float
        // arithmetic. The three draws fall at 5, 6.25 and 7.5 s, the last one beyond the wave's 7
        // s period.
        float seconds = float(int64_t(FtGetTimer()->GetTime())) * 0.000001f;
        float expected = 0.0f;
        wave->GetValue(seconds, &expected);
        shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
        EXPECT_EQ(shader->GetTexCoord(FStandardShader::TEXCOORD_ROTATION), expected) << step;
        clock.Advance(1250000);
    }
    float last = shader->GetTexCoord(FStandardShader::TEXCOORD_ROTATION);
    // Removing the mutator leaves the value where it was.
    FMutator* none = nullptr;
    slot->CopyValue(slot->GetValueAddress(shader), &none);
    shader->PropertyChanged(slot);
    EXPECT_EQ(shader->GetMutators().GetCount(), 0);
    // The clock moves on before the draw, so a wave that was still attached would be evaluated at
    // a new time.
    clock.Advance(1000000);
    shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
    EXPECT_EQ(shader->GetTexCoord(FStandardShader::TEXCOORD_ROTATION), last);
    shader->Release();
    // One reference is left, the test's own: the shader gave back what it took when the mutator
    // was removed or when it was released.
    EXPECT_EQ(wave->GetRefCount(), 1);
    wave->Release();
}

TEST_F(StandardShaderTest, InARunByStepsTheTextureAnimationFollowsTheStepsNotTheClock) {
    // The clock runs a second per reading: a replay must not see it.
    FakeClock clock(5000000, 1000000);
    FStandardShader* shader = MakeShader();
    FWaveFuncController* wave = RotateByWave(shader);

    // Drawn at steps 0, 90 and 210: 0 s, 1.5 s and 3.5 s into the run.
    std::vector<float> drawn;
    // Steps run from 0 to 210, so 211 of them are needed to reach the last sample. At 60 steps a
    // second, step 90 is 1.5 s and step 210 is 3.5 s. Time counts from the start of the run, not
    // from the clock's 5 s.
    RunBySteps(211, [&](int64_t step) {
        if (step == 0 || step == 90 || step == 210) {
            shader->DrawAmbientPass(m_pScene, &m_Record, 1, sizeof m_Record);
            drawn.push_back(shader->GetTexCoord(FStandardShader::TEXCOORD_ROTATION));
        }
    });
    std::vector<float> expected;
    for (float seconds : {0.0f, 1.5f, 3.5f}) {
        float value = 0.0f;
        wave->GetValue(seconds, &value);
        expected.push_back(value);
    }
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i = 0; i < drawn.size(); i++) EXPECT_NEAR(drawn[i], expected[i], 1e-5f) << i;
    // Guards the test itself: were the wave flat between the samples, the comparison above would
    // pass even with the wrong time.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[1], expected[2]);
    shader->Release();
    wave->Release();
}

TEST_F(StandardShaderTest, StoresItsValuesAndFindsItsMutatorsAgain) {
    FStandardShader* shader = Make<FStandardShader>();
    shader->SetAmbientColor(FVector4(0.1f, 0.2f, 0.3f, 0.4f));
    shader->SetDiffuseColor(FVector4(0.5f, 0.6f, 0.7f, 0.8f));
    shader->SetSpecularColor(FVector4(1.0f, 0.0f, 1.0f, 0.0f));
    shader->SetEmissiveColor(FVector4(0.0f, 0.25f, 0.0f, 1.0f));
    shader->SetSpecularPower(32.0f);
    for (int i = 0; i < 5; i++) shader->SetTexCoord(i, float(i) + 0.5f);
    // The expected bytes are built by hand: object head, mutator count, flags, ambient colour, a
    // map reference, diffuse and specular colours, a reference, power, emissive colour, two
    // references, and the five coordinate values. No storage is loaded, so the normal map is null
    // like the other maps.
    Bytes expected = ObjectHead();
    PushU32(expected, 0);  // no mutators
    PushU32(expected, 1);  // opaque
    // A null reference is stored as zero bytes of pointer size, so the length of the stored form
    // depends on the host.
    auto pushReference = [&expected]() { expected.insert(expected.end(), sizeof(uintptr_t), 0); };
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) PushF32(expected, v);
    pushReference();
    for (float v : {0.5f, 0.6f, 0.7f, 0.8f, 1.0f, 0.0f, 1.0f, 0.0f}) PushF32(expected, v);
    pushReference();
    PushF32(expected, 32.0f);
    for (float v : {0.0f, 0.25f, 0.0f, 1.0f}) PushF32(expected, v);
    pushReference();
    pushReference();
    for (float v : {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}) PushF32(expected, v);
    EXPECT_EQ(Written(shader, kBig), expected);
    for (uint32_t order : {kBig, kLittle}) {
        FStandardShader* copy = Make<FStandardShader>();
        ASSERT_TRUE(RoundTrip(shader, copy, order));
        // The values checked differ from a new shader's defaults (0, 0, 16 and 1), so a load that
        // did nothing would be noticed.
        EXPECT_EQ(copy->GetSpecularColor().z, 1.0f);
        EXPECT_EQ(copy->GetEmissiveColor().y, 0.25f);
        EXPECT_EQ(copy->GetSpecularPower(), 32.0f);
        EXPECT_EQ(copy->GetTexCoord(4), 4.5f);
        copy->Release();
    }

    // Mutators on two of the five values come back from the mutator list.
    FWaveFuncController* spin = Make<FWaveFuncController>("Spin");
    FWaveFuncController* stretch = Make<FWaveFuncController>("Stretch");
    // SetMutator is given the animated value's property, "TextureRotation", not the slot
    // "TextureRotationMutator".
    shader->SetMutator(shader->FindProperty(FName("TextureRotation")), spin);
    shader->SetMutator(shader->FindProperty(FName("TextureScaleV")), stretch);
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
    shader->Serialize(archive);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName("Graphics"));
    FStandardShader* copy = Make<FStandardShader>();
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    // Rotation has index 2 and scale V index 4. The pointers are compared, so the copy has to
    // refer to the same wave objects and not to duplicates.
    const FMutator* mutators[] = {nullptr, nullptr, spin, nullptr, stretch};
    for (int i = 0; i < 5; i++) EXPECT_EQ(copy->GetTexCoordMutator(i), mutators[i]) << i;
    archive.Reset();
    copy->Release();
    shader->Release();
    // The archive has been reset and both shaders released, so a count of 1 shows that none of
    // them still holds the wave.
    EXPECT_EQ(spin->GetRefCount(), 1);
    spin->Release();
    stretch->Release();
}

TEST_F(StandardShaderTest, RefusesAMapThatIsNoTexture) {
    FEnvironment* stranger = Make<FEnvironment>("Stranger");
    FTexture* kept = MakeTexture("Kept");
    FStandardShader* shader = Make<FStandardShader>();
    shader->SetDiffuseMap(kept);
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
    // Builds the stream by hand: the two words of the object head, no mutators, flags 0. The
    // ambient colour follows, and then an environment where the diffuse map belongs.
    archive << uint32_t(0) << uint32_t(0) << int32_t(0) << uint32_t(0);
    for (int i = 0; i < 4; i++) archive << 0.5f;
    archive.WriteObject(stranger);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName("Graphics"));
    shader->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(shader->GetDiffuseMap(), kept);
    // The stream held 0.5 for the ambient colour, read before the bad reference. The old value is
    // still there, so a failed load leaves the colour unapplied, just as it leaves the kept map in
    // place.
    EXPECT_EQ(shader->GetAmbientColor().x, 0.0f);
    archive.Reset();
    EXPECT_EQ(stranger->GetRefCount(), 1);
    shader->Release();
    // The refused load neither lost nor doubled the shader's reference to its map: after the
    // release only the test's own is left.
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
    stranger->Release();
}

}  // namespace standardshadertest
