/*
 * Draws mesh records in an ambient pass and in one pass per light, and keeps the material's values
 * editable, storable and animated. The ambient pass lets the mutators update the
 * texture-coordinate floats, and the light pass reads the same floats without updating them, so
 * the ambient pass has to run first for both to agree. Textures, programs and mutators are held as
 * counted references. Both passes send their values to fixed constant registers, which the
 * programs in the slots must follow, and both reset the blend, depth and texture states they
 * switch before they finish.
 */
#include "engine/graphics/standardshader.h"

#include "engine/app/application.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/mutator.h"
#include "engine/core/objectproperty.h"
#include "engine/core/storage.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/light.h"
#include "engine/graphics/pointlight.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"

FIMPLEMENT_CLASS(FStandardShader, FShader)

namespace {

// The largest finite float serves as the fog end when a scene has no environment, so that no
// distance in a scene gets near the end of the fog.
constexpr float kNoFogEnd = 3.4028235e38f;

// The float each mutator property drives, in TEXCOORD order.
const char* const kStandardTexCoordNames[FStandardShader::TEXCOORD_COUNT] = {
    "TextureTranslationU", "TextureTranslationV", "TextureRotation", "TextureScaleU", "TextureScaleV",
};
// Entry i has to belong to entry i of kStandardTexCoordNames, because PropertyChanged uses one
// index for both lists and for m_apMutators. StaticInitClass registers these same strings, so the
// lookup by name keeps matching only while both read this table.
const char* const kStandardMutatorNames[FStandardShader::TEXCOORD_COUNT] = {
    "TextureTranslationUMutator", "TextureTranslationVMutator", "TextureRotationMutator",
    "TextureScaleUMutator",       "TextureScaleVMutator",
};

// A built-in texture of the engine's storage, or null.
FTexture* LoadBuiltInTexture(const char* name) {
    // The load hands over a reference. An object of another class is given back at once, while a
    // texture goes to the caller together with the reference. A missing object skips the class
    // test and comes out as null.
    FObject* object = FStorage::StaticLoadObject("orvix", name, 0xFFFFFFFFu, 0);
    if (object && !object->IsKindOf(FTexture::StaticGetClass())) {
        object->Release();
        return nullptr;
    }
    return static_cast<FTexture*>(object);
}

// Holder takes a reference to object and releases its previous one.
template <typename T>
void AssignTexture(T*& holder, T* object) {
    // The new reference is taken before the old one is dropped. If holder already points to object
    // and owns its last reference, releasing first would destroy the object that is about to be
    // stored.
    if (object) object->AddRef();
    T* previous = holder;
    holder = object;
    if (previous) previous->Release();
}

// 1 / radius, or 0 for a light without reach (never an infinity).
float LightAttenuation(const FLight* light) {
    float radius = light->GetRadius();
    // A radius of 4 gives 0.25. Zero, negative and NaN radii all fail the comparison and give 0.
    return radius > 0.0f ? 1.0f / radius : 0.0f;
}

// What both passes send per record: the world-view-projection transform in
// vertex registers 0 to 3 and the eye in object space in register 12.
void SetRecordConstants(FGraphicsDevice* device, const FScene* scene, const FShader::Mesh* mesh) {
    FMatrix4 worldView, wvp;
    // Vectors are rows here, so the product applies the world matrix first, then view, then
    // projection. The world-view product is kept apart because the eye position below needs its
    // inverse without the projection.
    FtMatrixMultiply(&worldView, &mesh->WorldMatrix, scene->GetViewMatrixPtr());
    FtMatrixMultiply(&wvp, &worldView, scene->GetProjectionMatrixPtr());
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 0, wvp, 4);
    FMatrix4 inverse;
    // The eye is the origin of view space, so the inverse world-view matrix carries it back into
    // the mesh's space. With the mesh moved to (2, 0, 0) and an unrotated camera at (2, 0, 5), the
    // eye becomes (0, 0, 5).
    FtMatrixInverse(&inverse, &worldView);
    FVector4 origin(0.0f, 0.0f, 0.0f, 1.0f), eye;
    FtVec4Transform(&eye, &origin, &inverse);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 12, eye, 1);
}

// Draws just the run of FaceCount faces from FirstFace on, so several records can share one mesh
// resource.
void DrawRecord(FGraphicsDevice* device, const FShader::Mesh* mesh) {
    device->DrawMesh(mesh->MeshResource, mesh->FirstFace, mesh->FaceCount, -1, 0);
}

// The number is cast without a check, so callers must pass a value that the device's ADDRESS type
// has.
FGraphicsDevice::ADDRESS TexAddress(uint32_t value) { return static_cast<FGraphicsDevice::ADDRESS>(value); }

}  // namespace

FStandardShader::FStandardShader()
    : m_AmbientColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_DiffuseColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_pDiffuseMap(nullptr),
      m_SpecularColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_pSpecularMap(nullptr),
      m_SpecularPower(16.0f),
      m_EmissiveColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_pEmissiveMap(nullptr),
      m_pNormalMap(nullptr),
      m_TextureTranslationU(0.0f),
      m_TextureTranslationV(0.0f),
      m_TextureRotation(0.0f),
      m_TextureScaleU(1.0f),
      m_TextureScaleV(1.0f),
      m_apMutators{},
      m_pCubeTexture(nullptr),
      m_apAttenuationTextures{},
      m_apPrograms{} {
    // The loads return owned references, so the fields keep them without another AddRef. The flat
    // normal map sits in the ordinary normal-map field: SetNormalMap or a load from an archive
    // replaces it, and nothing brings it back afterwards.
    m_pNormalMap = LoadBuiltInTexture("FlatNormalTexture");
    m_pCubeTexture = LoadBuiltInTexture("NormalizedCubeTexture");
    m_apAttenuationTextures[0] = LoadBuiltInTexture("AttenuationXYTexture");
    m_apAttenuationTextures[1] = LoadBuiltInTexture("AttenuationZTexture");
}

// Gives back one reference for each counted field, whether it came from a setter, a built-in load
// or an archive. A new counted field needs its release here as well.
FStandardShader::~FStandardShader() {
    for (FMutator*& mutator : m_apMutators) FtSafeRelease(mutator);
    for (FGraphicsProgram*& program : m_apPrograms) FtSafeRelease(program);
    FtSafeRelease(m_apAttenuationTextures[0]);
    FtSafeRelease(m_apAttenuationTextures[1]);
    FtSafeRelease(m_pCubeTexture);
    FtSafeRelease(m_pNormalMap);
    FtSafeRelease(m_pDiffuseMap);
    FtSafeRelease(m_pSpecularMap);
    FtSafeRelease(m_pEmissiveMap);
}

void FStandardShader::StaticInitClass() {
    // Looked up once before the loop, since all the colour rows share this struct as their type.
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    FClass* texture = FTexture::StaticGetClass();
    enum { COLOR, MAP, FLOAT, MUTATOR };
    // One row describes one property. Kind has to match the real type of the field at Offset,
    // because the property reaches the field through the raw offset and the compiler cannot check
    // the pairing.
    const struct {
        const char* Name;
        int Kind;
        uint32_t Offset;
        const char* Category;
    } members[] = {
        {"AmbientColor", COLOR, FPROPERTY_OFFSET(FStandardShader, m_AmbientColor), "Ambient"},
        {"DiffuseColor", COLOR, FPROPERTY_OFFSET(FStandardShader, m_DiffuseColor), "Diffuse"},
        {"DiffuseMap", MAP, FPROPERTY_OFFSET(FStandardShader, m_pDiffuseMap), "Diffuse"},
        {"SpecularMap", MAP, FPROPERTY_OFFSET(FStandardShader, m_pSpecularMap), "Specular"},
        {"Power", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_SpecularPower), "Specular"},
        {"EmissiveColor", COLOR, FPROPERTY_OFFSET(FStandardShader, m_EmissiveColor), "Emissive"},
        {"EmissiveMap", MAP, FPROPERTY_OFFSET(FStandardShader, m_pEmissiveMap), "Emissive"},
        {"NormalMap", MAP, FPROPERTY_OFFSET(FStandardShader, m_pNormalMap), "Normal"},
        {"TextureTranslationU", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_TextureTranslationU), "TextureCoords"},
        {"TextureTranslationV", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_TextureTranslationV), "TextureCoords"},
        {"TextureRotation", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_TextureRotation), "TextureCoords"},
        {"TextureScaleU", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_TextureScaleU), "TextureCoords"},
        {"TextureScaleV", FLOAT, FPROPERTY_OFFSET(FStandardShader, m_TextureScaleV), "TextureCoords"},
    };
    for (const auto& member : members) {
        FName name(member.Name), category(member.Category);
        switch (member.Kind) {
            case COLOR:
                // The property is created with ms_pClass as its owner, which is why the pointer is
                // not kept here.
                new (ms_pClass, name, FName::NONE, 0) FStructProperty(member.Offset, category, color, 0);
                break;
            case MAP:
                new (ms_pClass, name, FName::NONE, 0) FObjectProperty(member.Offset, category, texture, 0);
                break;
            default:
                new (ms_pClass, name, FName::NONE, 0) FFloatProperty(member.Offset, category, 0);
                break;
        }
    }
    for (int i = 0; i < TEXCOORD_COUNT; i++) {
        // Each array element gets a property of its own, so the offset steps by one pointer. With
        // 8-byte pointers, the rotation mutator at index 2 lies 16 bytes after the start of the
        // array.
        uint32_t offset = FPROPERTY_OFFSET(FStandardShader, m_apMutators) + uint32_t(i * sizeof(FMutator*));
        new (ms_pClass, FName(kStandardMutatorNames[i]), FName::NONE, 0)
            FObjectProperty(offset, FName("Mutators"), FMutator::StaticGetClass(), 0);
    }
}

// Maps an index to a member pointer, so that loops can treat the five separate floats as an array.
// The index is not checked and must lie in 0 to TEXCOORD_COUNT - 1. Serialize stores the floats in
// this order, so reordering the list changes the stored form.
float FStandardShader::*FStandardShader::TexCoordMember(int index) {
    static float FStandardShader::*const members[TEXCOORD_COUNT] = {
        &FStandardShader::m_TextureTranslationU, &FStandardShader::m_TextureTranslationV,
        &FStandardShader::m_TextureRotation,     &FStandardShader::m_TextureScaleU,
        &FStandardShader::m_TextureScaleV,
    };
    return members[index];
}

void FStandardShader::SetDiffuseMap(FTexture* texture) { AssignTexture(m_pDiffuseMap, texture); }
void FStandardShader::SetSpecularMap(FTexture* texture) { AssignTexture(m_pSpecularMap, texture); }
void FStandardShader::SetEmissiveMap(FTexture* texture) { AssignTexture(m_pEmissiveMap, texture); }
// Null is accepted and leaves the shader without any normal map, not with the flat one.
void FStandardShader::SetNormalMap(FTexture* texture) { AssignTexture(m_pNormalMap, texture); }
// The slot is not checked against the array. PROGRAMS_DIRECTIONAL, pair 3, uses slot 6 for its
// vertex program and slot 7 for its fragment program.
void FStandardShader::SetProgram(int slot, FGraphicsProgram* program) { AssignTexture(m_apPrograms[slot], program); }

void FStandardShader::PropertyChanged(FProperty* property) {
    FShader::PropertyChanged(property);
    // With no property given, just the base class reacts, as there is no name to compare.
    if (!property) return;
    for (int i = 0; i < TEXCOORD_COUNT; i++) {
        if (property->GetName() == FName(kStandardMutatorNames[i])) {
            // The field already holds the new mutator when this runs, so what remains is to attach
            // it to the float it drives. A change of TextureRotationMutator matches at index 2 and
            // installs m_apMutators[2] on TextureRotation.
            SetMutator(FindProperty(FName(kStandardTexCoordNames[i])), m_apMutators[i]);
            return;
        }
    }
}

// Works in the opposite direction to PropertyChanged: the mutator list is the source and the
// fields are brought in line with it. A float without an entry gets a null field, which also drops
// a stale mutator from before a load.
void FStandardShader::FindTexCoordMutators() {
    for (int i = 0; i < TEXCOORD_COUNT; i++) {
        FProperty* property = FindProperty(FName(kStandardTexCoordNames[i]));
        FMutator* found = nullptr;
        const FTArray<Entry>& entries = GetMutators();
        for (int e = 0; e < entries.GetCount(); e++) {
            // The first entry for the property wins. The null test keeps an entry without a
            // property from matching when FindProperty finds nothing.
            if (entries[e].pProperty && entries[e].pProperty == property) {
                found = entries[e].pMutator;
                break;
            }
        }
        AssignTexture(m_apMutators[i], found);
    }
}

void FStandardShader::Serialize(FArchive& archive) {
    // The base class part comes first in the stream, for loading and storing alike, and it is
    // already read when the checks below begin.
    FShader::Serialize(archive);
    if (archive.IsLoading()) {
        // Read whole first: a cut stream or a map of another class changes nothing.
        FVector4 ambient, diffuse, specular, emissive;
        FTexture* maps[4] = {};  // diffuse, specular, emissive, normal
        float power = 0.0f;
        float texCoords[TEXCOORD_COUNT] = {};
        auto readColor = [&archive](FVector4& c) { archive >> c.x >> c.y >> c.z >> c.w; };
        auto readMap = [&archive](FTexture*& map) {
            // Once the archive has failed, no further object reference is read, so the remaining
            // map slots stay null. The plain floats need no such guard because their locals are
            // thrown away on failure.
            if (!archive.IsFailed()) archive >> map;
        };
        readColor(ambient);
        readMap(maps[0]);
        readColor(diffuse);
        readColor(specular);
        readMap(maps[1]);
        archive >> power;
        readColor(emissive);
        readMap(maps[2]);
        readMap(maps[3]);
        for (float& value : texCoords) archive >> value;
        // Maps that were read before the failure already carry references, which must be given
        // back here since no field will own them.
        if (archive.IsFailed()) {
            for (FTexture*& map : maps) FtSafeRelease(map);
            return;
        }
        m_AmbientColor = ambient;
        m_DiffuseColor = diffuse;
        m_SpecularColor = specular;
        m_EmissiveColor = emissive;
        m_SpecularPower = power;
        FTexture** fields[4] = {&m_pDiffuseMap, &m_pSpecularMap, &m_pEmissiveMap, &m_pNormalMap};
        for (int i = 0; i < 4; i++) {
            // The reference obtained by reading moves into the field, so there is no AddRef. The
            // previous map is released after the field has been overwritten, which also covers
            // reading the same texture again.
            FTexture* previous = *fields[i];
            *fields[i] = maps[i];
            if (previous) previous->Release();
        }
        for (int i = 0; i < TEXCOORD_COUNT; i++) SetTexCoord(i, texCoords[i]);
        // Runs after the base class has read its part, because the mutator fields are rebuilt from
        // the mutator list and not from the stream.
        FindTexCoordMutators();
    } else if (archive.IsStoring()) {
        auto writeColor = [&archive](const FVector4& c) { archive << c.x << c.y << c.z << c.w; };
        // This sequence must mirror the reads above exactly. The diffuse map stands before its
        // colour, while the specular and emissive maps follow theirs.
        writeColor(m_AmbientColor);
        archive.WriteObject(m_pDiffuseMap);
        writeColor(m_DiffuseColor);
        writeColor(m_SpecularColor);
        archive.WriteObject(m_pSpecularMap);
        archive << m_SpecularPower;
        writeColor(m_EmissiveColor);
        archive.WriteObject(m_pEmissiveMap);
        archive.WriteObject(m_pNormalMap);
        for (int i = 0; i < TEXCOORD_COUNT; i++) archive << GetTexCoord(i);
    }
}

// Accepts any device, null included. What the device can do is tested later, when DrawLightPass
// reads the fragment-program version.
int32_t FStandardShader::TestGraphicsDevice(FGraphicsDevice*) { return 1; }

void FStandardShader::PreCache(FGraphicsDevice* device) {
    FTexture* textures[] = {m_pCubeTexture, m_apAttenuationTextures[0], m_apAttenuationTextures[1], m_pDiffuseMap,
                            m_pSpecularMap, m_pEmissiveMap,             m_pNormalMap};
    for (FTexture* texture : textures) {
        // Unlike the drawing passes, which give 0 as the last argument, this call gives 1 so that
        // the texture is loaded without being bound.
        if (texture) device->SetTexture(0, texture, 1);
    }
}

// Builds the matrix from the floats as they are now, so a pass must call it after any mutation.
// With scale 2, no rotation and translation 0.5, a u of 1 becomes 2.5.
void FStandardShader::TextureTransform(FMatrix4* out) const {
    FMatrix4 scaling, rotation, translation;
    FtMatrixScaling(&scaling, m_TextureScaleU, m_TextureScaleV, 1.0f);
    FtMatrixRotationZ(&rotation, m_TextureRotation);
    FtMatrixTranslation(&translation, m_TextureTranslationU, m_TextureTranslationV, 0.0f);
    FtMatrixMultiply(out, &scaling, &rotation);
    // The result is also the left operand, so FtMatrixMultiply has to cope with an output that
    // overlaps an input.
    FtMatrixMultiply(out, out, &translation);
}

// Advances the animation once for the whole batch, before anything reads the texture floats. A run
// time of 2500000 reaches the mutators as 2.5. This happens even when the scene has no device.
void FStandardShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    // The texture animation follows the run time: a replay draws it alike every run.
    Mutate(static_cast<float>(static_cast<int64_t>(FApplication::StaticGetRunTime())) * 0.000001f);
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (!device) return;
    const FEnvironment* environment = scene->GetEnvironment();
    const uint32_t flags = GetShaderFlags();

    device->SetProgram(m_apPrograms[2 * PROGRAMS_AMBIENT], 0);
    device->SetProgram(m_apPrograms[2 * PROGRAMS_AMBIENT + 1], 0);

    FMatrix4 transform;
    TextureTransform(&transform);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, transform, 4);
    // The same register carries the light's attenuation in x during the light pass. No light is
    // involved here, so x stays 0.
    FVector4 fog(0.0f, 0.0f, environment ? environment->GetFogEnd() : kNoFogEnd, 1.0f);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 14, fog, 1);

    // Without an environment the surface receives no ambient light, and the fog colour is all
    // zeros.
    FVector4 ambient = environment ? environment->GetAmbientLight() : FVector4(0.0f, 0.0f, 0.0f, 1.0f);
    FVector4 fogColor = environment ? environment->GetFogColor() : FVector4(0.0f, 0.0f, 0.0f, 0.0f);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 0, ambient, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 1, m_DiffuseColor, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 2, m_EmissiveColor, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 3, fogColor, 1);

    if (flags & Flag::NoDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    // A shader that is not opaque mixes with the picture behind it by its source alpha: at alpha
    // 0.25 the result is a quarter new colour and three quarters old.
    if (!(flags & Flag::Opaque)) {
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    }
    if (m_pDiffuseMap) device->SetTexture(0, m_pDiffuseMap, 0);
    if (m_pEmissiveMap) device->SetTexture(1, m_pEmissiveMap, 0);

    for (int32_t i = 0; i < count; i++) {
        // Records are fetched by index and stride, not by plain array indexing, so they may be
        // spaced wider than the size of Mesh.
        const Mesh* mesh = StaticGetMesh(meshes, i, stride);
        SetRecordConstants(device, scene, mesh);
        DrawRecord(device, mesh);
    }

    // The clean-up tests the same conditions as the set-up, so each stage and state that was
    // switched is set back. Depth writing ends up on and blending off, whatever they were before
    // the call.
    if (m_pEmissiveMap) device->SetTexture(1, nullptr, 0);
    if (m_pDiffuseMap) device->SetTexture(0, nullptr, 0);
    if (!(flags & Flag::Opaque)) device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    if (flags & Flag::NoDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
}

// Adds one light's contribution to what is already drawn. The device's fragment-program version
// and the kind of light choose the program pair, and each record then gets the light expressed in
// its own object space.
void FStandardShader::DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                                    uint32_t stride) {
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (!device || !light || !light->LightObject) return;
    const FLight* lightObject = light->LightObject;
    const FEnvironment* environment = scene->GetEnvironment();
    const uint32_t flags = GetShaderFlags();
    const float attenuation = LightAttenuation(lightObject);

    FMatrix4 transform;
    TextureTransform(&transform);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, transform, 4);
    FVector4 fog(attenuation, 0.0f, environment ? environment->GetFogEnd() : kNoFogEnd, 1.0f);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 14, fog, 1);

    const FVector4& lightColor = lightObject->GetColor();
    // Colours multiply per component, which saves the program a constant. Light (1, 0.5, 0.25, 1)
    // on material (0.5, 0.5, 1, 1) gives (0.5, 0.25, 0.25, 1).
    FVector4 diffuse(lightColor.x * m_DiffuseColor.x, lightColor.y * m_DiffuseColor.y,
                     lightColor.z * m_DiffuseColor.z, lightColor.w * m_DiffuseColor.w);
    FVector4 power(m_SpecularPower, 0.0f, 0.0f, 0.0f);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 0, m_AmbientColor, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 1, diffuse, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 2, power, 1);

    // Exactly a point light; a class derived from it is lit as directional.
    const bool point = lightObject->GetClass() == FPointLight::StaticGetClass();
    const FGraphicsDevice::Caps* caps = device->GetCaps();
    const uint32_t version = caps ? caps->FragmentProgramVersion : 0;
    // Without fragment programs the light cannot be drawn. Leaving here, before any blend, depth
    // or texture state is touched, means there is nothing to undo.
    if (version == 0) return;
    // The version holds the major number in the high byte and the minor in the low one, so 0x104
    // still counts as early and 0x200 does not.
    const bool early = version >= 0x101 && version <= 0x104;
    // A shadow map is used for directional lights alone, and below just by the later programs: the
    // early path has no stage for it.
    const bool shadowed = !point && light->ShadowMap != nullptr;
    FTexture* attenuationXY = m_apAttenuationTextures[0];

    if (flags & Flag::NoDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    // Source and destination both count in full, so lights add up and their order does not change
    // the sum, apart from clamping in the target.
    device->SetBlendFunc(FGraphicsDevice::BLEND_ONE, FGraphicsDevice::BLEND_ONE);

    int pair;
    if (early) {
        // The early programs expect another stage layout than the later ones: attenuation in
        // stages 0 and 1, the diffuse map in stage 2, and neither a normal nor a specular map.
        device->SetTexture(0, attenuationXY, 0);
        device->SetTexture(1, attenuationXY, 0);
        device->SetTexture(2, m_pDiffuseMap, 0);
        pair = point ? PROGRAMS_POINT_1X : PROGRAMS_DIRECTIONAL_1X;
        device->SetProgram(m_apPrograms[2 * pair], 0);
        device->SetProgram(m_apPrograms[2 * pair + 1], 0);
        if (point) {
            device->SetTextureAddress(0, TexAddress(3), TexAddress(3), TexAddress(3));
            device->SetTextureAddress(1, TexAddress(3), TexAddress(3), TexAddress(3));
        }
    } else {
        device->SetTexture(0, m_pNormalMap, 0);
        device->SetTexture(1, m_pDiffuseMap, 0);
        device->SetTexture(2, m_pSpecularMap, 0);
        pair = point ? PROGRAMS_POINT : PROGRAMS_DIRECTIONAL;
        device->SetProgram(m_apPrograms[2 * pair], 0);
        device->SetProgram(m_apPrograms[2 * pair + 1], 0);
        if (point || shadowed) {
            // Stage 3 has two uses that exclude each other, because shadowed is false for a point
            // light. A directional light without a shadow map leaves the stage alone.
            device->SetTexture(3, point ? attenuationXY : light->ShadowMap, 0);
            device->SetTextureAddress(3, TexAddress(3), TexAddress(3), TexAddress(3));
        }
    }

    for (int32_t i = 0; i < count; i++) {
        const Mesh* mesh = StaticGetMesh(meshes, i, stride);
        FMatrix4 inverseWorld, lightToObject;
        FtMatrixInverse(&inverseWorld, &mesh->WorldMatrix);
        // Goes from light space to world space and on into the mesh's space, so the program can
        // work with untransformed vertices.
        FtMatrixMultiply(&lightToObject, &light->LightTransform, &inverseWorld);
        SetRecordConstants(device, scene, mesh);
        FVector3 value;
        FVector4 lightConstant;
        if (point) {
            FVector3 origin(0.0f, 0.0f, 0.0f);
            // The light's origin becomes a position in object space. A light at (5, 0, 0) and an
            // unrotated mesh at (2, 0, 0) give (3, 0, 0). The attenuation travels along in w.
            FtVec3TransformCoord(&value, &origin, &lightToObject);
            lightConstant = FVector4(value.x, value.y, value.z, attenuation);
        } else {
            FVector3 down(0.0f, 0.0f, -1.0f);
            // A directional light has no position, so its local -Z axis is transformed as a
            // direction, which ignores the translation part of the matrix.
            FtVec3TransformNormal(&value, &down, &lightToObject);
            lightConstant = FVector4(value.x, value.y, value.z, 1.0f);
        }
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 13, lightConstant, 1);
        DrawRecord(device, mesh);
    }

    // Has to use the same condition as the binding of stage 3 above. Later draws would otherwise
    // inherit the shadow or attenuation texture and its address mode.
    if (!early && (point || shadowed)) {
        device->SetTexture(3, nullptr, 0);
        device->SetTextureAddress(3, TexAddress(1), TexAddress(1), TexAddress(1));
    }
    device->SetTexture(2, nullptr, 0);
    device->SetTexture(1, nullptr, 0);
    device->SetTexture(0, nullptr, 0);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    // On the early path the address modes of stages 0 and 1 were changed for point lights alone,
    // so they are set back for those alone.
    if (early && point) {
        device->SetTextureAddress(0, TexAddress(1), TexAddress(1), TexAddress(1));
        device->SetTextureAddress(1, TexAddress(1), TexAddress(1), TexAddress(1));
    }
    if (flags & Flag::NoDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
}
