// Shaders of model parts described in JSON: Wii shaders with their stages,
// colours and flags, references to shader objects of the storage being built
// or of one it uses, and the refusals of damaged shader descriptions, which
// name the file and the key path and write nothing.
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/render/wiishader.h"
#include "tools/ovsrefusal.h"
#include "tools/ovstoolfixture.h"

namespace ovsshadertest {

using namespace ovstooltest;

// Builds models whose parts describe or reference shaders, then reads the shaders back through the
// engine or expects the build to be refused. LoadModel opens a built storage file and fetches a
// model from it, and the shader pointers are then read from the model's parts, so the model must
// be kept until the last of them has been checked. Damaged descriptions are wrapped into a
// one-part model and handed to ExpectRefused of the base class. Small extra storage objects serve
// as targets for the references, both good and bad.
class OvsShaderTest : public OvsRefusalTest {
protected:
    // The storage file's model at path, loaded through the engine.
    FSimpleModel* LoadModel(const std::string& file, const char* storage, const char* path) {
        std::wstring wide = Wide(PathOf(file));
        // The file has to be opened before an object can be asked for by storage name. A file that
        // does not open gives null, just as a missing model does.
        if (!FStorage::StaticLoadStorage(wide.c_str(), 1, 0)) return nullptr;
        FObject* object = FStorage::StaticLoadObject(storage, path, 0xFFFFFFFFu, 0);
        // A non-model object is released before null is returned, since the caller would have no
        // pointer left to release it with.
        if (object && !object->IsKindOf(FSimpleModel::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<FSimpleModel*>(object);
    }
};

TEST_F(OvsShaderTest, ModelPartsCarryWiiShadersAndReferencedShaders) {
    // One description feeds two objects, SharedGlow in the storage Shared and OwnGlow in Using.
    // Its priority of 7 is what later shows that the referenced object arrived with its own
    // properties.
    WriteFile("glow.json", R"({"class": "FWiiShader", "properties": {"Unlit": true, "Priority": 7}})");
    // Built first because the second manifest names shared.ovs in its "uses" line.
    ASSERT_EQ(Build("storage Shared\nobject SharedGlow glow.json\n", "shared.ovs"), 0)
        << std::string(Errors().begin(), Errors().end());
    m_Session.GetLog().Clear();

    // The order of the parts matters: the checks below fetch them by index, from 0 for Wii to 5
    // for Default. The Wii part sets a value for every shader key tested here, Plain gives only
    // the kind, and Default has no shader at all.
    WriteFile("m.json", R"({"parts": [
      {"name": "Wii", "shape": {"type": "quad", "size": [1, 1]},
       "shader": {"kind": "wii",
                  "stages": [
                    {"texture": {"storage": "Using", "path": "Flat"}, "colorOp": "Modulate2x", "alphaOp": "Subtract",
                     "translation": [0.5, 0], "scale": [2, 2], "rotation": 90},
                    {"colorOp": "Environment"}],
                  "ambient": [0.1, 0.2, 0.3, 0.4], "diffuse": [0.5, 0.6, 0.7], "specular": [0, 0, 0, 0],
                  "emissive": [1, 0.5, 0.25, 0.75], "power": 12, "unlit": true, "additive": true,
                  "priority": -3, "opaque": false, "noDepthWrite": true}},
      {"name": "Plain", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"kind": "wii"}},
      {"name": "Own", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"storage": "Using", "path": "OwnGlow"}},
      {"name": "Used", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"storage": "Shared", "path": "SharedGlow"}},
      {"name": "Standard", "shape": {"type": "quad", "size": [1, 1]}, "shader": {"kind": "standard", "power": 5}},
      {"name": "Default", "shape": {"type": "quad", "size": [1, 1]}}]})");
    ASSERT_EQ(Build("storage Using\nuses shared.ovs\nprocedural Flat flatnormal 4\nobject OwnGlow glow.json\n"
                    "model M m.json\n",
                    "using.ovs"),
              0)
        << std::string(Errors().begin(), Errors().end());
    FSimpleModel* model = LoadModel("using.ovs", "Using", "M");
    ASSERT_NE(model, nullptr);
    // Guards the fixed part indices 0 to 5 used from here on.
    ASSERT_EQ(model->GetPartCount(0), 6);

    FWiiShader* wii = cast<FWiiShader>(model->GetPart(0, 0)->GetShader());
    ASSERT_NE(wii, nullptr);
    // The described shader is stored as its own object; the listing at the end finds it under the
    // model as M.WiiShader.
    EXPECT_STREQ(static_cast<const char*>(wii->GetName()), "WiiShader");
    const FWiiShader::Stage& s0 = wii->GetStage(0);
    ASSERT_NE(s0.Texture, nullptr);
    EXPECT_STREQ(static_cast<const char*>(s0.Texture->GetName()), "Flat");
    EXPECT_EQ(s0.ColorOp, uint32_t(FWiiShader::OP_MODULATE2X));
    EXPECT_EQ(s0.AlphaOp, uint32_t(FWiiShader::OP_SUBTRACT));
    EXPECT_FLOAT_EQ(s0.Translation.x, 0.5f);
    EXPECT_FLOAT_EQ(s0.Scale.y, 2.0f);
    // The description gives the angle in degrees and the stage holds radians: 90 becomes pi / 2,
    // about 1.5707964.
    EXPECT_NEAR(s0.Rotation, 1.5707964f, 1e-6f);
    // Scaled by 2, turned a quarter, moved by (0.5, 0): (1, 0) lands on (0.5, 2).
    FMatrix4 m = FWiiShader::StaticTextureTransform(s0);
    // The point is (1, 0), so the column for y drops out and only column 0 and the offset in
    // column 3 count. The order of the steps shows in the result: moving first would give (1.5,
    // 0), then (3, 0), then (0, 3) instead of (0.5, 2).
    EXPECT_NEAR(m.m[0][0] * 1 + m.m[0][3], 0.5f, 1e-5f);
    EXPECT_NEAR(m.m[1][0] * 1 + m.m[1][3], 2.0f, 1e-5f);
    EXPECT_EQ(wii->GetStage(1).Texture, nullptr);
    EXPECT_EQ(wii->GetStage(1).ColorOp, uint32_t(FWiiShader::OP_ENVIRONMENT));
    // The second stage gives only a colorOp, so its alphaOp stays at none.
    EXPECT_EQ(wii->GetStage(1).AlphaOp, uint32_t(FWiiShader::OP_NONE));
    // A stage the description does not list can still be read and does nothing.
    EXPECT_EQ(wii->GetStage(2).ColorOp, uint32_t(FWiiShader::OP_NONE));
    const FVector4& a = wii->GetAmbientColor();
    EXPECT_FLOAT_EQ(a.x, 0.1f);
    EXPECT_FLOAT_EQ(a.w, 0.4f);
    // "diffuse" gives three numbers, so the fourth is filled with 1. The specular check next shows
    // that a fourth number of 0 is kept and not replaced by that 1.
    EXPECT_FLOAT_EQ(wii->GetDiffuseColor().w, 1.0f);
    EXPECT_FLOAT_EQ(wii->GetSpecularColor().w, 0.0f);
    EXPECT_FLOAT_EQ(wii->GetEmissiveColor().w, 0.75f);
    EXPECT_FLOAT_EQ(wii->GetSpecularPower(), 12.0f);
    // Compares the whole flag word, so a flag that was set without being described would fail here
    // too.
    EXPECT_EQ(wii->GetWiiShaderFlags(), uint32_t(FWiiShader::FLAG_UNLIT | FWiiShader::FLAG_ADDITIVE));
    EXPECT_EQ(wii->GetPriority(), -3);
    // The mask leaves out flags this test says nothing about. Of the two that remain, "opaque":
    // false must have cleared one and "noDepthWrite": true set the other.
    EXPECT_EQ(wii->GetShaderFlags() & (FShader::Flag::Opaque | FShader::Flag::NoDepthWrite),
              uint32_t(FShader::Flag::NoDepthWrite));

    // What a description leaves out keeps the class's own values.
    FWiiShader* plain = cast<FWiiShader>(model->GetPart(0, 1)->GetShader());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetShaderFlags() & FShader::Flag::Opaque, uint32_t(FShader::Flag::Opaque));
    EXPECT_EQ(plain->GetWiiShaderFlags(), 0u);
    EXPECT_FLOAT_EQ(plain->GetSpecularPower(), 64.0f);
    EXPECT_FLOAT_EQ(plain->GetEmissiveColor().x, 0.0f);

    // References are the objects themselves, not copies stored under the model.
    FWiiShader* own = cast<FWiiShader>(model->GetPart(0, 2)->GetShader());
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(static_cast<const char*>(own->GetName()), "OwnGlow");
    // No outer object means the shader stands at the top of its storage and is not a child of the
    // model.
    EXPECT_EQ(own->GetOuter(), nullptr);
    EXPECT_EQ(own->GetPriority(), 7);
    FWiiShader* used = cast<FWiiShader>(model->GetPart(0, 3)->GetShader());
    ASSERT_NE(used, nullptr);
    // The storage name tells a true reference from a copy: a shader copied into the model's file
    // would not report Shared.
    EXPECT_STREQ(static_cast<const char*>(used->GetStorage()), "Shared");
    EXPECT_STREQ(static_cast<const char*>(used->GetName()), "SharedGlow");

    FObject* standard = model->GetPart(0, 4)->GetShader();
    // The null test comes first in the condition, so a part without a shader fails the assertion
    // instead of being dereferenced.
    ASSERT_TRUE(standard && standard->IsInstanceOf(FStandardShader::StaticGetClass()));
    EXPECT_FLOAT_EQ(static_cast<FStandardShader*>(standard)->GetSpecularPower(), 5.0f);
    // A part without a "shader" key still gets a standard shader.
    FObject* fallback = model->GetPart(0, 5)->GetShader();
    EXPECT_TRUE(fallback && fallback->IsInstanceOf(FStandardShader::StaticGetClass()));
    // Comes after the last use of the shader pointers, which were borrowed from the model's parts
    // and are not released one by one.
    model->Release();

    // Only the shaders described in the model are stored under it.
    int result = 0;
    std::string listing = List("using.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find("M.WiiShader"), std::string::npos);
    // Own and Used are the parts with references; had their shaders been copied, they would be
    // listed under the model in the same way as M.WiiShader.
    EXPECT_EQ(listing.find("M.OwnShader"), std::string::npos);
    EXPECT_EQ(listing.find("M.UsedShader"), std::string::npos);
}

TEST_F(OvsShaderTest, RefusesDamagedShaderDescriptionsWithFileAndKeyPath) {
    // Becomes the object B, which exists in the storage but is neither a texture nor a shader. It
    // separates the wrong-class errors from the "cannot be found" errors that the path Nope
    // produces.
    WriteFile("blob.bin", "x");
    WriteFile("glow.json", R"({"class": "FWiiShader", "properties": {}})");
    // Puts the text in as the shader of the only part, which is why the expected key paths begin
    // with parts[0].shader.
    auto shader = [](const std::string& inner) {
        return R"({"parts": [{"name": "P", "shape": {"type": "quad", "size": [1, 1]}, "shader": )" + inner + "}]}";
    };
    // The text goes between the brackets of "stages" and may hold several stages: an empty one
    // followed by a faulty one moves the error to stages[1], and five empty ones exceed the limit
    // of 4.
    auto stage = [&](const std::string& inner) { return shader(R"({"kind": "wii", "stages": [)" + inner + "]}"); };
    // Some expected texts leave out the file name or the end of the message, since Logged is asked
    // for a part of the log. The two priority rows cover different limits: 1.5 is not whole, while
    // 4294967296 is whole but is 2 to the power 32, too large for 32 bits.
    const struct {
        std::string Json;
        std::wstring Error;
    } cases[] = {
        {shader(R"({"kind": "glass"})"), L"d.json: parts[0].shader.kind: \"glass\" is no shader kind (standard or wii)"},
        {shader(R"({"kind": 2})"), L"d.json: parts[0].shader.kind: is not a text"},
        {shader("[1]"), L"d.json: parts[0].shader: is not an object"},
        {shader(R"({"kind": "wii", "stage": []})"), L"d.json: parts[0].shader.stage: unknown key"},
        {shader(R"({"kind": "wii", "diffuseMap": {"storage": "S", "path": "T"}})"),
         L"d.json: parts[0].shader.diffuseMap: unknown key"},
        {shader(R"({"kind": "standard", "unlit": true})"), L"d.json: parts[0].shader.unlit: unknown key"},
        {shader(R"({"kind": "wii", "stages": {}})"), L"d.json: parts[0].shader.stages: is not an array of stages"},
        {stage("{}, {}, {}, {}, {}"), L"d.json: parts[0].shader.stages: has more than 4 stages"},
        {stage(R"({"colour": "Add"})"), L"d.json: parts[0].shader.stages[0].colour: unknown key"},
        {stage(R"({}, {"colorOp": "Blend"})"),
         L"d.json: parts[0].shader.stages[1].colorOp: \"Blend\" is no operation of the shader (None, Passthrough, "
         L"Modulate, Modulate2x, Modulate4x, Add, Subtract, Emboss, Environment)"},
        {stage(R"({"colorOp": "modulate"})"), L"parts[0].shader.stages[0].colorOp: \"modulate\" is no operation"},
        {stage(R"({"alphaOp": "Emboss"})"),
         L"parts[0].shader.stages[0].alphaOp: \"Emboss\" is no operation of the shader (None, Passthrough, "
         L"Modulate, Modulate2x, Modulate4x, Add, Subtract)"},
        {stage(R"({"colorOp": 2})"), L"parts[0].shader.stages[0].colorOp: is not a text"},
        {stage(R"({"texture": {"storage": "S", "path": "Nope"}})"),
         L"parts[0].shader.stages[0].texture: \"Nope\" of the storage \"S\" cannot be found"},
        {stage(R"({"texture": {"storage": "S", "path": "B"}})"),
         L"parts[0].shader.stages[0].texture: \"B\" of the storage \"S\" is not a texture"},
        {stage(R"({"texture": {"storage": "S"}})"),
         L"parts[0].shader.stages[0].texture: a reference gives \"storage\" and \"path\""},
        {stage(R"({"rotation": "left"})"), L"parts[0].shader.stages[0].rotation: is not a number"},
        {stage(R"({"scale": [1, 1e7]})"), L"parts[0].shader.stages[0].scale[1]: is not a finite number of at most 1e6"},
        {stage(R"({"translation": [1]})"), L"parts[0].shader.stages[0].translation: does not hold 2 numbers"},
        {shader(R"({"kind": "wii", "ambient": [1, 1]})"), L"parts[0].shader.ambient: does not hold 3 to 4 numbers"},
        {shader(R"({"kind": "wii", "power": null})"), L"parts[0].shader.power: is not a number"},
        {shader(R"({"kind": "wii", "unlit": 1})"), L"parts[0].shader.unlit: is not true or false"},
        {shader(R"({"kind": "wii", "noDepthWrite": "yes"})"), L"parts[0].shader.noDepthWrite: is not true or false"},
        {shader(R"({"kind": "wii", "priority": 1.5})"), L"parts[0].shader.priority: is not a whole number"},
        {shader(R"({"kind": "wii", "priority": 4294967296})"), L"parts[0].shader.priority: is not a 32-bit whole number"},
        {shader(R"({"storage": "S", "path": "Nope"})"), L"parts[0].shader: \"Nope\" of the storage \"S\" cannot be found"},
        {shader(R"({"storage": "S", "path": "B"})"), L"parts[0].shader: \"B\" of the storage \"S\" is not a shader"},
        {shader(R"({"storage": "Elsewhere", "path": "Glow"})"),
         L"parts[0].shader: \"Glow\" of the storage \"Elsewhere\" cannot be found"},
        {shader(R"({"storage": "S", "path": "Glow", "kind": "wii"})"), L"parts[0].shader.kind: unknown key"},
        {shader(R"({"path": "Glow"})"), L"parts[0].shader: a reference gives \"storage\" and \"path\""},
    };
    for (const auto& c : cases) {
        ExpectRefused("storage S\nblob B blob.bin\nobject Glow glow.json\nmodel M d.json\n", 4, c.Json, c.Error, 5);
    }
    // The same description with a shader object of its own storage is built.
    m_Session.GetLog().Clear();
    // Uses the same manifest as the refused cases, so its success shows that those failed because
    // of d.json and not because of the statements around it.
    WriteFile("d.json", shader(R"({"storage": "S", "path": "Glow"})"));
    EXPECT_EQ(Build("storage S\nblob B blob.bin\nobject Glow glow.json\nmodel M d.json\n"), 0)
        << std::string(Errors().begin(), Errors().end());
}

}  // namespace ovsshadertest
