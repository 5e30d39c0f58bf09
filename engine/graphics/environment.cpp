/*
 * Holds a scene's ambient light, fog and environment map, publishes them as editable properties
 * and moves them through archives. StaticInitClass describes each field by its offset, while
 * Serialize lists the fields by hand, so a new field has to be added to both. The map is the one
 * counted reference among the fields: it is released on destruction and when a load replaces it.
 */
#include "engine/graphics/environment.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/texture.h"

FIMPLEMENT_CLASS(FEnvironment, FMutable)

FEnvironment::FEnvironment()
    : m_EnvironmentFlags(0),
      m_AmbientLight(0.0f, 0.0f, 0.0f, 0.0f),
      m_FogColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_FogStart(0.0f),
      m_FogEnd(1000.0f),
      m_pEnvironmentMap(nullptr) {}

FEnvironment::~FEnvironment() { FtSafeRelease(m_pEnvironmentMap); }

void FEnvironment::StaticInitClass() {
    // Looked up by name once and shared by both colour properties, so the struct has to be
    // registered before this runs for the lookup to find it.
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    // The switch is one bit of the flag word, so the property gets the mask 0x100 together with
    // the offset of the whole word.
    new (ms_pClass, FName("DistanceFog"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FEnvironment, m_EnvironmentFlags), FName("Flags"), 0, Flag::DistanceFog);
    new (ms_pClass, FName("AmbientLight"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FEnvironment, m_AmbientLight), FName("Ambient"), color, 0);
    new (ms_pClass, FName("FogColor"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FEnvironment, m_FogColor), FName("Fog"), color, 0);
    new (ms_pClass, FName("FogStart"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FEnvironment, m_FogStart), FName("Fog"), 0);
    new (ms_pClass, FName("FogEnd"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FEnvironment, m_FogEnd), FName("Fog"), 0);
    new (ms_pClass, FName("EnvironmentMap"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(FEnvironment, m_pEnvironmentMap), FName("Ambient"), FTexture::StaticGetClass(), 0);
}

void FEnvironment::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        // Everything is read into locals first; the members are assigned only after the last
        // failure check, so a failed read cannot leave half of the new values behind.
        uint32_t flags = 0;
        FVector4 ambient(0.0f, 0.0f, 0.0f, 0.0f), fog(0.0f, 0.0f, 0.0f, 0.0f);
        float start = 0.0f, end = 0.0f;
        FTexture* map = nullptr;
        archive >> flags >> ambient.x >> ambient.y >> ambient.z >> ambient.w >> fog.x >> fog.y >> fog.z >> fog.w >>
            start >> end;
        if (!archive.IsFailed()) archive >> map;
        if (archive.IsFailed()) {
            // The map may already have been read when the failure shows, and its reference belongs
            // to this function until the member takes it.
            FtSafeRelease(map);
            return;
        }
        m_EnvironmentFlags = flags;
        m_AmbientLight = ambient;
        m_FogColor = fog;
        m_FogStart = start;
        m_FogEnd = end;
        // The member is switched before the old map is released, so it does not point at a texture
        // that is going away.
        FTexture* previous = m_pEnvironmentMap;
        m_pEnvironmentMap = map;
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        // The order must stay that of the loading branch above, which reads the same eleven
        // numbers before the map.
        archive << m_EnvironmentFlags << m_AmbientLight.x << m_AmbientLight.y << m_AmbientLight.z
                << m_AmbientLight.w << m_FogColor.x << m_FogColor.y << m_FogColor.z << m_FogColor.w << m_FogStart
                << m_FogEnd;
        archive.WriteObject(m_pEnvironmentMap);
    }
}
