/*
 * Draws batches of mesh records by writing matrices, colours and stage operations into numbered
 * vertex constants and then issuing one draw per record. The unlit flag decides between the
 * ambient and the light pass, so a shader draws in one of the two, while the shadow pass ignores
 * the flag. Material settings come from a record's shader instance when it has a fitting one,
 * otherwise from the shader itself. UpdateSkinningEx fills the vertex sub-channel that skinned or
 * morphed records are drawn from, so it has to run before their draws. The remaining code
 * describes the editable properties and loads or stores the same fields.
 */
#include "engine/render/wiishader.h"

#include <cmath>
#include <cstring>

#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevice.h"

FIMPLEMENT_CLASS(FWiiShader, FShader)

namespace {
// Registers of the device's fixed-function parameters the passes write.
enum : uint32_t {
    // A matrix fills four registers, so the five matrices from here to REG_WORLD lie four apart
    // and end at register 19.
    REG_PROJECTION = 0,
    REG_ORTHOGRAPHIC = 4,
    REG_VIEW = 8,
    REG_INVERSE_VIEW = 12,
    REG_WORLD = 16,
    REG_LIGHT_TYPE = 20,
    REG_LIGHT_INDEX = 21,
    REG_LIGHT_DIRECTION = 23,
    REG_LIGHT_COLOR = 24,
    REG_EYE = 25,
    REG_AMBIENT = 30,
    REG_DIFFUSE = 31,
    REG_SPECULAR = 32,
    REG_EMISSIVE = 33,
    REG_SPECULAR_POWER = 34,
    REG_STAGE_OPS = 40,
    // Four registers per device stage: stage 0 starts at 50 and stage 7 takes 78 to 81, which
    // stays below the projectors at 90.
    REG_TEXTURE_MATRIX = 50,
    REG_PROJECTOR_A = 90,
    REG_PROJECTOR_B = 94,
};
constexpr uint32_t kDeviceStages = 8;

// What the passes set for "no light" (the ambient pass) and a directional
// light, and the light they address.
const FVector4 vAmbientLightTpye(-1.0f, 0.0f, 0.0f, 0.0f);
const FVector4 vLightTpye(0.0f, 0.0f, 0.0f, 0.0f);
const FVector4 vLightIndex(0.0f, 0.0f, 0.0f, 0.0f);

// Morph weights below this leave a target out.
constexpr float kMinMorphWeight = 0.001f;
constexpr uint8_t kNoBone = 255;

void SetVector(FGraphicsDevice* device, uint32_t reg, const FVector4& v) {
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, reg, &v.x, 1);
}

// The last argument counts registers of four floats, so the call covers 16 floats from the first
// element on and relies on the rows lying one after another.
void SetMatrix(FGraphicsDevice* device, uint32_t reg, const FMatrix4& m) {
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, reg, &m.m[0][0], 4);
}

// Each pass starts with this test, so a null scene, a scene without a device or one of a type
// other than 3 and 4 draws nothing and leaves the device's state alone.
bool DrawsInScene(const FScene* scene) {
    return scene && scene->GetGraphicsDevice() && (scene->m_Type == 3 || scene->m_Type == 4);
}

// Projection, view, its inverse and the eye (register 25, the view's origin in the world).
void SetCamera(FGraphicsDevice* device, const FScene* scene, uint32_t projectionRegister) {
    SetMatrix(device, projectionRegister, *scene->GetProjectionMatrixPtr());
    SetMatrix(device, REG_VIEW, *scene->GetViewMatrixPtr());
    FMatrix4 inverse;
    FtMatrixInverse(&inverse, scene->GetViewMatrixPtr());
    SetMatrix(device, REG_INVERSE_VIEW, inverse);
    // The w of 1 lets the inverse view's translation through; with 0 the eye would come out as the
    // world origin wherever the camera stands.
    FVector4 origin(0.0f, 0.0f, 0.0f, 1.0f), eye;
    FtVec4Transform(&eye, &origin, &inverse);
    SetVector(device, REG_EYE, eye);
}

// The vertex sub-channel of a record: its own only while it is skinned or morphed.
int32_t SubChannel(const FShader::Mesh* record) {
    // -1 stands for the mesh's base channels, so a rigid record is drawn from those whatever
    // SubChannelID it carries.
    return (record->BoneMatrixCount != 0 || record->MorphWeightCount != 0) ? record->SubChannelID : -1;
}

// The world matrix goes out for each record, even where a pass skips the material registers
// because they already hold the shared settings.
void DrawRecord(FGraphicsDevice* device, const FShader::Mesh* record) {
    SetMatrix(device, REG_WORLD, record->WorldMatrix);
    device->DrawMesh(record->MeshResource, record->FirstFace, record->FaceCount, SubChannel(record), 0);
}

// Blending for a colour pass; returns whether blending was on before.
int SetPassBlending(FGraphicsDevice* device, uint32_t shaderFlags, uint32_t wiiFlags) {
    // Only the on or off state is returned for the pass to put back at its end; a blend function
    // chosen below stays set on the device. The additive flag has no effect on an opaque shader.
    int was = device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND);
    if (!(shaderFlags & FShader::Flag::Opaque)) {
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        if (wiiFlags & FWiiShader::FLAG_ADDITIVE) {
            device->SetBlendFunc(FGraphicsDevice::BLEND_ONE, FGraphicsDevice::BLEND_ONE);
        } else {
            // A source alpha of 0.25 gives a quarter of the new colour plus three quarters of what
            // is already there.
            device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
        }
    } else {
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    }
    return was;
}

FVector4 Modulate(const FVector4& a, const FVector4& b) { return FVector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }

FVector4 ToVector(const FColorVec4& c) { return FVector4(c.r, c.g, c.b, c.a); }

// A per-instance channel of a usage for the sub-channel (not the base one), or null.
const FMesh::Channel* OwnChannel(const FMesh* mesh, uint32_t usage, int32_t subChannel) {
    int index = mesh->FindChannel(usage, 0, subChannel);
    if (index < 0) return nullptr;
    const FMesh::Channel* channel = mesh->GetChannel(index);
    // The found channel is checked again, so a request for sub-channel 2 yields null and not the
    // data of another sub-channel.
    return channel->SubChannelID == subChannel ? channel : nullptr;
}

const FMesh::Channel* BaseChannelOf(const FMesh* mesh, uint32_t usage) {
    int index = mesh->FindChannel(usage, 0, -1);
    if (index < 0) return nullptr;
    const FMesh::Channel* channel = mesh->GetChannel(index);
    return channel->SubChannelID == -1 ? channel : nullptr;
}

// The three floats of a channel at a corner, or null when out of range.
const float* Vector3At(const FMesh::Channel* channel, uint32_t corner) {
    // A corner is looked up in the channel's index list, and the index then picks the element;
    // both steps are range checked. Elements are stepped by their own size, so with 16-byte
    // elements index 9 starts at byte 144 and the last 4 bytes are ignored.
    if (!channel || !channel->pIndices || corner >= channel->pIndices->GetIndexCount()) return nullptr;
    const FMesh::Attribute* a = channel->pAttribute;
    uint32_t i = channel->pIndices->GetIndexPtr()[corner];
    if (i >= a->GetCount() || a->GetElementSize() < 12) return nullptr;
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(a->GetAttributePtr()) +
                                          size_t(i) * a->GetElementSize());
}

FVector3 Load(const float* v) { return v ? FVector3(v[0], v[1], v[2]) : FVector3(0.0f, 0.0f, 0.0f); }

FVector3 Normalised(const FVector3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction and is returned as it is, which avoids dividing by zero.
    return length > 0.0f ? FVector3(v.x / length, v.y / length, v.z / length) : v;
}

// FtVec3TransformNormal's arithmetic, inlined into the skinning loop.
inline FVector3 TransformNormal(const FMatrix4& m, const FVector3& v) {
    return FVector3(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                    m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                    m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

// Adds the fourth column, the translation, which TransformNormal leaves out: a position moves with
// its bone, while a direction takes only the 3 x 3 part.
FVector3 TransformPoint(const FMatrix4& m, const FVector3& p) {
    return FVector3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                    m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                    m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}
}  // namespace

FWiiShader::FWiiShader()
    : m_AmbientColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_DiffuseColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_SpecularColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_EmissiveColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_SpecularPower(64.0f),
      m_WiiShaderFlags(0),
      m_Priority(0) {
    for (Stage& stage : m_Stages) {
        // The pointer must be null from the start, since SetStageTexture, Serialize and the
        // destructor release whatever stands here.
        stage.Texture = nullptr;
        stage.TextureMatrix = FMatrix4::IDENTITY;
        stage.ColorOp = OP_NONE;
        stage.AlphaOp = OP_NONE;
        stage.Translation = FVector2(0.0f, 0.0f);
        stage.Scale = FVector2(1.0f, 1.0f);
        stage.Rotation = 0.0f;
    }
    Update();
}

FWiiShader::~FWiiShader() {
    for (Stage& stage : m_Stages) FtSafeRelease(stage.Texture);
}

// Describes the Stage struct first, because the four stage properties added to the class refer to
// it. A stage's TextureMatrix gets no property: SendMaterialStages works it out from translation,
// scale and rotation.
void FWiiShader::StaticInitClass() {
    FStruct* stage = FtRegisterStruct("Stage", sizeof(Stage), nullptr);
    FStruct* vector2 = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector2"), FName::NONE, 1, -1));
    FStruct* color3 = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec3"), FName::NONE, 1, -1));
    // These numbers end up in ColorOp and AlphaOp and are sent to the device unchanged, so they
    // have to agree with the OP_ constants.
    const struct {
        const char* Name;
        int32_t Value;
    } operations[] = {{"None", 0},        {"Passthrough", 1}, {"Modulate", 2}, {"Modulate2x", 3}, {"Modulate4x", 4},
                      {"Add", 5},         {"Subtract", 6},    {"Emboss", 7},   {"Environment", 9}};
    FTArray<FEnumProperty::Enumerator> colorOps(FMEM_HEAP_DEFAULT), alphaOps(FMEM_HEAP_DEFAULT);
    for (const auto& op : operations) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(op.Name);
        enumerator.Value = op.Value;
        colorOps.PushBack(enumerator);
        // Alpha stops at Subtract, so Emboss and Environment can be picked for colour alone.
        if (op.Value <= int32_t(OP_SUBTRACT)) alphaOps.PushBack(enumerator);
    }
    FName stageCategory("Stage");
    if (stage) {
        new (stage, FName("Texture"), FName::NONE, 0)
            FObjectProperty(FPROPERTY_OFFSET(Stage, Texture), stageCategory, FTexture::StaticGetClass(), 0);
        new (stage, FName("ColorOp"), FName::NONE, 0)
            FEnumProperty(FPROPERTY_OFFSET(Stage, ColorOp), stageCategory, colorOps, 0);
        new (stage, FName("AlphaOp"), FName::NONE, 0)
            FEnumProperty(FPROPERTY_OFFSET(Stage, AlphaOp), stageCategory, alphaOps, 0);
        new (stage, FName("Translation"), FName::NONE, 0)
            FStructProperty(FPROPERTY_OFFSET(Stage, Translation), stageCategory, vector2, 0);
        new (stage, FName("Scale"), FName::NONE, 0)
            FStructProperty(FPROPERTY_OFFSET(Stage, Scale), stageCategory, vector2, 0);
        new (stage, FName("Rotation"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(Stage, Rotation), stageCategory, 0);
    }
    const char* stageNames[STAGE_COUNT] = {"Stage 0", "Stage 1", "Stage 2", "Stage 3"};
    // The same struct is registered once per array element, each at its own offset: stage 2 begins
    // two whole Stage sizes after m_Stages.
    for (int s = 0; s < STAGE_COUNT; s++) {
        new (ms_pClass, FName(stageNames[s]), FName::NONE, 0) FStructProperty(
            FPROPERTY_OFFSET(FWiiShader, m_Stages) + uint32_t(s * sizeof(Stage)), FName("Stages"), stage, 0);
    }
    FName color("Color");
    const struct {
        const char* Name;
        uint32_t Offset;
    } colors[] = {{"AmbientColor", FPROPERTY_OFFSET(FWiiShader, m_AmbientColor)},
                  {"DiffuseColor", FPROPERTY_OFFSET(FWiiShader, m_DiffuseColor)},
                  {"SpecularColor", FPROPERTY_OFFSET(FWiiShader, m_SpecularColor)},
                  {"EmissiveColor", FPROPERTY_OFFSET(FWiiShader, m_EmissiveColor)}};
    for (const auto& c : colors) {
        new (ms_pClass, FName(c.Name), FName::NONE, 0) FStructProperty(c.Offset, color, color3, 0);
    }
    new (ms_pClass, FName("SpecularPower"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FWiiShader, m_SpecularPower), color, 0);
    FName wii("Wii Shader");
    // The mask ties this property to the FLAG_UNLIT bit, as the flag word also carries others such
    // as FLAG_ADDITIVE.
    new (ms_pClass, FName("Unlit"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FWiiShader, m_WiiShaderFlags), wii, 0, FLAG_UNLIT);
    new (ms_pClass, FName("Priority"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FWiiShader, m_Priority), wii, 0u);
}

// The new texture gains its reference before the old one is released, so setting the texture a
// stage already has cannot destroy it in between. The index is not checked and must lie from 0 to
// STAGE_COUNT - 1.
void FWiiShader::SetStageTexture(int s, FTexture* texture) {
    if (texture) texture->AddRef();
    FtSafeRelease(m_Stages[s].Texture);
    m_Stages[s].Texture = texture;
}

// Both branches walk the same order: per stage the texture, 16 matrix floats and 7 further values,
// then 16 colour floats, the power, the flags and the priority. A field added to one branch has to
// be added at the same place in the other, and data stored earlier no longer fits.
void FWiiShader::Serialize(FArchive& archive) {
    FShader::Serialize(archive);
    if (archive.IsLoading()) {
        // Read whole first: a cut stream or a texture of another class changes nothing.
        Stage stages[STAGE_COUNT] = {};
        float colors[16] = {};
        float power = 0.0f;
        uint32_t flags = 0;
        int32_t priority = 0;
        for (Stage& stage : stages) {
            // After a failure no further texture is read, so the remaining pointers keep the null
            // they were initialised with and the clean-up below can release the whole array.
            if (!archive.IsFailed()) archive >> stage.Texture;
            for (auto& row : stage.TextureMatrix.m) {
                for (float& value : row) archive >> value;
            }
            archive >> stage.ColorOp >> stage.AlphaOp >> stage.Translation.x >> stage.Translation.y >>
                stage.Scale.x >> stage.Scale.y >> stage.Rotation;
        }
        for (float& value : colors) archive >> value;
        archive >> power >> flags >> priority;
        if (archive.IsFailed()) {
            for (Stage& stage : stages) FtSafeRelease(stage.Texture);
            return;
        }
        for (int s = 0; s < STAGE_COUNT; s++) {
            FtSafeRelease(m_Stages[s].Texture);
            // This plain copy hands the reference taken while reading over to the member, so it is
            // neither added nor released a second time.
            m_Stages[s] = stages[s];
        }
        FVector4* targets[4] = {&m_AmbientColor, &m_DiffuseColor, &m_SpecularColor, &m_EmissiveColor};
        for (int i = 0; i < 4; i++) {
            *targets[i] = FVector4(colors[4 * i], colors[4 * i + 1], colors[4 * i + 2], colors[4 * i + 3]);
        }
        m_SpecularPower = power;
        m_WiiShaderFlags = flags;
        m_Priority = priority;
        Update();
    } else if (archive.IsStoring()) {
        for (const Stage& stage : m_Stages) {
            archive.WriteObject(stage.Texture);
            for (const auto& row : stage.TextureMatrix.m) {
                for (float value : row) archive << value;
            }
            archive << stage.ColorOp << stage.AlphaOp << stage.Translation.x << stage.Translation.y << stage.Scale.x
                    << stage.Scale.y << stage.Rotation;
        }
        for (const FVector4* c : {&m_AmbientColor, &m_DiffuseColor, &m_SpecularColor, &m_EmissiveColor}) {
            archive << c->x << c->y << c->z << c->w;
        }
        archive << m_SpecularPower << m_WiiShaderFlags << m_Priority;
    }
}

void FWiiShader::PropertyChanged(FProperty* property) {
    FShader::PropertyChanged(property);
    Update();
}

// Runs after construction, a successful load and a property change. Nothing is derived here, as
// texture matrices are computed when the stages are sent.
void FWiiShader::Update() {}

int32_t FWiiShader::TestGraphicsDevice(FGraphicsDevice*) { return 1; }

void FWiiShader::PreCache(FGraphicsDevice*) {}

// Multiplies scale, rotation and translation in that order; matrix products do not commute, so
// another order would place rotated or scaled textures differently. The constructor's defaults,
// scale 1 with no rotation or translation, give the identity.
FMatrix4 FWiiShader::StaticTextureTransform(const Stage& stage) {
    FMatrix4 scale, rotation, translation, scaled, result;
    FtMatrixScaling(&scale, stage.Scale.x, stage.Scale.y, 1.0f);
    FtMatrixRotationZ(&rotation, stage.Rotation);
    FtMatrixTranslation(&translation, stage.Translation.x, stage.Translation.y, 0.0f);
    FtMatrixMultiply(&scaled, &scale, &rotation);
    FtMatrixMultiply(&result, &scaled, &translation);
    return result;
}

// Writes the shader's stages to the device from stage first on and sets the operations of those
// left over to 0, so none survive from an earlier draw. With first at 2, shader stages 0 to 3 land
// on device stages 2 to 5, and 6 and 7 are cleared.
void FWiiShader::SendMaterialStages(FGraphicsDevice* device, uint32_t first, const FWiiShaderInstance* instance) {
    for (uint32_t s = 0; s + first < kDeviceStages; s++) {
        const uint32_t k = first + s;
        if (s >= STAGE_COUNT) {
            SetVector(device, REG_STAGE_OPS + k, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
            continue;
        }
        // The instance's copy of the stage stands in for the shader's.
        Stage& stage = m_Stages[s];
        // Working on a copy keeps an instance's values out of the shader's own settings. Its
        // texture pointer is borrowed for the call and takes no extra reference.
        Stage own = stage;
        if (instance) {
            const FWiiShaderInstance::Stage& copy = instance->GetStage(int(s));
            own.Texture = copy.Texture;
            own.ColorOp = uint32_t(copy.ColorOp);
            own.AlphaOp = uint32_t(copy.AlphaOp);
            own.Translation = copy.Translation;
            own.Scale = copy.Scale;
            own.Rotation = copy.Rotation;
        }
        SetVector(device, REG_STAGE_OPS + k, FVector4(float(own.ColorOp), float(own.AlphaOp), 0.0f, 0.0f));
        // Either texture is enough: when the shader has one and the instance has none, null is
        // still bound, so the instance does not show the texture of a record drawn before it.
        if (stage.Texture || own.Texture) {
            // The result is kept in the shader's stage even when an instance supplied the values,
            // so the member, which Serialize stores, holds the matrix last sent.
            stage.TextureMatrix = StaticTextureTransform(own);
            SetMatrix(device, REG_TEXTURE_MATRIX + 4 * k, stage.TextureMatrix);
            device->SetTexture(k, own.Texture, 0);
        }
    }
}

// An instance of another class counts as none, and its record is then drawn with the shader's own
// settings.
const FWiiShaderInstance* FWiiShader::StaticInstanceOf(const Mesh* record) {
    FShaderInstance* instance = record->ShaderInstance;
    if (!instance || !instance->IsKindOf(FWiiShaderInstance::StaticGetClass())) return nullptr;
    return static_cast<const FWiiShaderInstance*>(instance);
}

void FWiiShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    // Leaving here, before SetPassBlending, means there is no state to put back.
    if (!DrawsInScene(scene) || !(m_WiiShaderFlags & FLAG_UNLIT) || !meshes) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    const int blending = SetPassBlending(device, GetShaderFlags(), m_WiiShaderFlags);
    SetCamera(device, scene, REG_PROJECTION);
    SetVector(device, REG_LIGHT_TYPE, vAmbientLightTpye);
    SetVector(device, REG_DIFFUSE, FVector4(0.0f, 0.0f, 0.0f, 1.0f));
    // Specular stays black for the whole pass, whereas the diffuse value above is replaced by the
    // record's or the shader's colour before the first draw.
    SetVector(device, REG_SPECULAR, FVector4(0.0f, 0.0f, 0.0f, 1.0f));
    // Records without an instance share the shader's settings: sent once per run.
    bool sharedSent = false;
    for (int32_t i = 0; i < count; i++) {
        const Mesh* record = StaticGetMesh(meshes, i, stride);
        const FWiiShaderInstance* instance = StaticInstanceOf(record);
        if (instance) {
            SetVector(device, REG_AMBIENT, ToVector(instance->AmbientColor));
            SetVector(device, REG_EMISSIVE, ToVector(instance->EmissiveColor));
            SetVector(device, REG_DIFFUSE, ToVector(instance->DiffuseColor));
            SendMaterialStages(device, 0, instance);
            // The instance has overwritten the shared registers, so the next plain record must
            // send them again. For the records plain, plain, instance, plain, settings go out at
            // the first, third and fourth.
            sharedSent = false;
        } else if (!sharedSent) {
            SetVector(device, REG_AMBIENT, m_AmbientColor);
            SetVector(device, REG_EMISSIVE, m_EmissiveColor);
            SetVector(device, REG_DIFFUSE, m_DiffuseColor);
            SendMaterialStages(device, 0, nullptr);
            sharedSent = true;
        }
        DrawRecord(device, record);
    }
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, blending);
}

void FWiiShader::DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                               uint32_t stride) {
    // Lights other than directional ones draw nothing here. LightObject is tested for null before
    // its class is asked for, so the order of these conditions matters.
    if (!DrawsInScene(scene) || (m_WiiShaderFlags & FLAG_UNLIT) || !light || !light->LightObject || !meshes ||
        !light->LightObject->IsKindOf(FDirectionalLight::StaticGetClass())) {
        return;
    }
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    const int blending = SetPassBlending(device, GetShaderFlags(), m_WiiShaderFlags);
    // The light shines along its own negative z axis. An identity transform gives (0, 0, -1), and
    // since this is transformed as a normal, the light's position has no influence.
    FVector3 forward(0.0f, 0.0f, -1.0f), direction;
    FtVec3TransformNormal(&direction, &forward, &light->LightTransform);
    uint32_t first = 0;
    // A shadow map claims device stages 0 and 1 for the depth ramp and the map and moves the
    // material up by two. Without one, first stays 0 and SendMaterialStages overwrites both
    // stages' operations, so no shadow operation lingers from another light.
    if (light->ShadowMap) {
        SetVector(device, REG_STAGE_OPS, FVector4(float(OP_DEPTH_RAMP), 0.0f, 0.0f, 0.0f));
        SetVector(device, REG_STAGE_OPS + 1, FVector4(float(OP_SHADOW_COMPARE), 0.0f, 0.0f, 0.0f));
        SetMatrix(device, REG_PROJECTOR_A, light->ShadowMapMatrix);
        SetMatrix(device, REG_PROJECTOR_B, light->ShadowDepthMatrix);
        device->SetTexture(0, light->ShadowDepthRamp, 0);
        device->SetTexture(1, light->ShadowMap, 0);
        first = 2;
    }
    SetCamera(device, scene, REG_PROJECTION);
    SetVector(device, REG_LIGHT_INDEX, vLightIndex);
    SetVector(device, REG_LIGHT_TYPE, vLightTpye);
    SetVector(device, REG_LIGHT_DIRECTION, FVector4(direction.x, direction.y, direction.z, 0.0f));
    SetVector(device, REG_LIGHT_COLOR, light->LightObject->GetColor());
    const FEnvironment* environment = scene->GetEnvironment();
    // A scene without an environment is lit by half grey, so surfaces facing away from the light
    // do not lose their ambient part.
    const FVector4 surrounding = environment ? environment->GetAmbientLight() : FVector4(0.5f, 0.5f, 0.5f, 1.0f);
    bool sharedSent = false;
    for (int32_t i = 0; i < count; i++) {
        const Mesh* record = StaticGetMesh(meshes, i, stride);
        const FWiiShaderInstance* instance = StaticInstanceOf(record);
        if (instance || !sharedSent) {
            // The surroundings times the shader's ambient colour times the
            // instance's (or the shader's again without one).
            const FVector4 own = instance ? ToVector(instance->AmbientColor) : m_AmbientColor;
            SetVector(device, REG_SPECULAR_POWER,
                      FVector4(instance ? instance->SpecularPower : m_SpecularPower, 0.0f, 0.0f, 0.0f));
            // With surroundings of 0.5, a shader ambient of 0.8 and no instance, a channel becomes
            // 0.5 x 0.8 x 0.8 = 0.32.
            SetVector(device, REG_AMBIENT, Modulate(Modulate(surrounding, m_AmbientColor), own));
            SetVector(device, REG_DIFFUSE, instance ? ToVector(instance->DiffuseColor) : m_DiffuseColor);
            SetVector(device, REG_EMISSIVE, instance ? ToVector(instance->EmissiveColor) : m_EmissiveColor);
            SetVector(device, REG_SPECULAR, instance ? ToVector(instance->SpecularColor) : m_SpecularColor);
            SendMaterialStages(device, first, instance);
            // True only while the registers hold the shader's own settings; a record with an
            // instance clears it again.
            sharedSent = instance == nullptr;
        }
        DrawRecord(device, record);
    }
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, blending);
}

void FWiiShader::DrawShadowPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    if (!DrawsInScene(scene) || !meshes) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    // The projection goes to registers 4 to 7 here, so the one the colour passes keep in 0 to 3 is
    // not overwritten.
    SetCamera(device, scene, REG_ORTHOGRAPHIC);
    // One flat grey serves the whole batch. With the eight stage operations at 0 and no instance
    // looked up, records differ only in their world matrix and geometry.
    SetVector(device, REG_AMBIENT, FVector4(0.25f, 0.25f, 0.25f, 1.0f));
    for (uint32_t s = 0; s < kDeviceStages; s++) SetVector(device, REG_STAGE_OPS + s, FVector4(0, 0, 0, 0));
    for (int32_t i = 0; i < count; i++) DrawRecord(device, StaticGetMesh(meshes, i, stride));
}

// Bakes the current pose into sub-channel subChannelID, one element per face corner: morph targets
// are blended first, the directions normalised, and the bones applied last. The channels are made
// on the first call for a sub-channel and overwritten by later ones. The result is 1 on each path,
// also when the mesh has no indices or memory runs out.
int FWiiShader::UpdateSkinningEx(FMesh* mesh, const FMatrix4* bones, const float* morphWeights, int32_t boneCount,
                                 int32_t morphCount, int32_t subChannelID) {
    if (!mesh || !mesh->GetFaceIndices() || !mesh->GetFaceIndices()->GetIndexPtr()) return 1;
    // Drawn directly from now on; the other flag bits stay.
    mesh->RaiseMeshFlags(FMesh::FLAG_CHANGING);
    // A mesh of 200 faces has 600 corners, which makes each three-float channel 7200 bytes.
    const uint32_t corners = 3 * mesh->GetFaceCount();
    // Usages in the order the per-instance channels are made.
    const uint32_t usages[4] = {FMesh::UsageNormal, FMesh::UsageTangent, FMesh::UsageBinormal, FMesh::UsagePosition};
    // The position entry is null because base positions are read from the mesh's vertices through
    // the face indices, not from a channel.
    const FMesh::Channel* base[4] = {BaseChannelOf(mesh, usages[0]), BaseChannelOf(mesh, usages[1]),
                                     BaseChannelOf(mesh, usages[2]), nullptr};
    // The position channel stands for the whole set: while it exists, nothing is allocated.
    if (!OwnChannel(mesh, FMesh::UsagePosition, subChannelID)) {
        FMesh::Indices* indices = new FMesh::Indices();
        if (!indices->SetIndexCount(corners, false)) {
            indices->Release();
            return 1;
        }
        // The indices count straight up, so corner 7 owns element 7. Corners sharing a vertex can
        // then keep different normals, and the write at the end needs no lookup.
        for (uint32_t c = 0; c < corners; c++) indices->GetIndexPtr()[c] = c;
        for (int u = 0; u < 4; u++) {
            // A normal, tangent or binormal channel is made only if the mesh has a base one to
            // start from; positions are made regardless.
            if (u < 3 && !base[u]) continue;
            FMesh::Attribute* attribute = new FMesh::Attribute(usages[u], FMesh::KIND_FLOAT3, 0);
            if (attribute->SetAttributeCount(corners)) {
                memset(attribute->GetAttributePtr(), 0, size_t(corners) * 12);
                mesh->AddChannel(attribute, indices, subChannelID, FMesh::CHANNEL_TRANSIENT);
            }
            // Drops the local reference whether or not the attribute was added; an added one lives
            // on through its channel.
            attribute->Release();
        }
        indices->Release();
    }
    const FMesh::Channel* out[4];
    // Looked up after the block above, so channels made in this call are found too; a null entry
    // is skipped when writing.
    for (int u = 0; u < 4; u++) out[u] = OwnChannel(mesh, usages[u], subChannelID);
    // Of the normal frame only the usages with a channel to write are worked out.
    bool want[3];
    for (int u = 0; u < 3; u++) want[u] = out[u] != nullptr;

    // Morph targets with weight enough, each with its own channels (a base
    // channel contributes nothing).
    struct Target {
        float Weight;
        const FMesh::Channel* Channels[4];
    };
    Target targets[MAX_MORPH_WEIGHTS];
    int targetCount = 0;
    for (int32_t t = 0; morphWeights && t < morphCount && t < MAX_MORPH_WEIGHTS; t++) {
        // The negated test also drops a NaN weight, which a plain less-than would let through.
        // Negative weights and ones such as 0.0005 are left out as well.
        if (!(morphWeights[t] >= kMinMorphWeight)) continue;
        Target& target = targets[targetCount++];
        target.Weight = morphWeights[t];
        // Target t keeps its shape in sub-channel t of the same mesh, so subChannelID must not be
        // the number of a target in use, or the output would overwrite it.
        for (int u = 0; u < 4; u++) target.Channels[u] = OwnChannel(mesh, usages[u], t);
    }
    const FMesh::Channel* weights = BaseChannelOf(mesh, FMesh::UsageBlendWeights);
    const FMesh::Channel* indices = BaseChannelOf(mesh, FMesh::UsageBlendIndices);
    // If one of these is missing, the corner is written with its morphed values, or its base
    // values without morphing.
    const bool skin = bones && boneCount > 0 && weights && indices;
    const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();

    for (uint32_t c = 0; c < corners; c++) {
        FVector3 values[4];
        const uint32_t v = faces[c];
        // A face index beyond the vertex count reads as the origin, so no memory past the vertices
        // is touched.
        values[3] = v < mesh->GetVertexCount() ? *mesh->GetVertexPtr(int(v)) : FVector3(0.0f, 0.0f, 0.0f);
        for (int u = 0; u < 3; u++) values[u] = want[u] ? Load(Vector3At(base[u], c)) : FVector3(0.0f, 0.0f, 0.0f);
        // Each target's difference is taken from this unmorphed copy, so the order of targets does
        // not matter. A base of 1 with targets 3 at weight 0.5 and 2 at weight 0.25 gives 1 + 1 +
        // 0.25 = 2.25.
        const FVector3 original[4] = {values[0], values[1], values[2], values[3]};
        for (int t = 0; t < targetCount; t++) {
            for (int u = 0; u < 4; u++) {
                const float* target = Vector3At(targets[t].Channels[u], c);
                if (!target) continue;
                const float w = targets[t].Weight;
                values[u].x += w * (target[0] - original[u].x);
                values[u].y += w * (target[1] - original[u].y);
                values[u].z += w * (target[2] - original[u].z);
            }
        }
        // Blending changes the length of directions, so the first three entries are brought back
        // to length 1; the position in entry 3 must keep its size.
        if (morphCount != 0) {
            for (int u = 0; u < 3; u++) values[u] = Normalised(values[u]);
        }
        if (skin) {
            const FMesh::Attribute* wa = weights->pAttribute;
            const FMesh::Attribute* ia = indices->pAttribute;
            const uint32_t wi = weights->pIndices->GetIndexPtr()[c], ii = indices->pIndices->GetIndexPtr()[c];
            // Four float weights need 16 bytes and four one-byte bone numbers need 4. A corner
            // whose data falls short keeps its unskinned values.
            if (wi < wa->GetCount() && ii < ia->GetCount() && wa->GetElementSize() >= 16 && ia->GetElementSize() >= 4) {
                const float* w = reinterpret_cast<const float*>(static_cast<const uint8_t*>(wa->GetAttributePtr()) +
                                                                size_t(wi) * wa->GetElementSize());
                const uint8_t* b = static_cast<const uint8_t*>(ia->GetAttributePtr()) + size_t(ii) * ia->GetElementSize();
                FVector3 sums[4] = {};
                for (int k = 0; k < 4; k++) {
                    // 255 is no bone; an index past the palette is skipped too.
                    if (b[k] == kNoBone || b[k] >= boneCount) continue;
                    const FMatrix4& m = bones[b[k]];
                    // The weights are used as stored, so those of the bones taken should add up to
                    // 1 to keep the mesh's size. Weights 0.75 and 0.25 with bone results of 4 and
                    // 8 give 3 + 2 = 5.
                    const FVector3 p = TransformPoint(m, values[3]);
                    sums[3] = FVector3(sums[3].x + w[k] * p.x, sums[3].y + w[k] * p.y, sums[3].z + w[k] * p.z);
                    for (int u = 0; u < 3; u++) {
                        if (!want[u]) continue;
                        const FVector3 d = TransformNormal(m, values[u]);
                        sums[u] = FVector3(sums[u].x + w[k] * d.x, sums[u].y + w[k] * d.y, sums[u].z + w[k] * d.z);
                    }
                }
                // Copied back only after the loop, because all four bones have to transform the
                // same unskinned values.
                for (int u = 0; u < 4; u++) values[u] = sums[u];
            }
        }
        for (int u = 0; u < 4; u++) {
            if (!out[u] || c >= out[u]->pAttribute->GetCount()) continue;
            // Elements are three packed floats, so corner 10 starts at float 30.
            float* dst = static_cast<float*>(out[u]->pAttribute->GetAttributePtr()) + 3 * size_t(c);
            dst[0] = values[u].x;
            dst[1] = values[u].y;
            dst[2] = values[u].z;
        }
    }
    return 1;
}
