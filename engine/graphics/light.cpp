#include "engine/graphics/light.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/structproperty.h"

// The base has an in-place constructor of its own: an object of class
// "FLight" named by a storage is then a light, never a bare object that
// renderers would read a radius from.
FIMPLEMENT_CLASS(FLight, FObject)

FLight::FLight() : FLight(DEFAULT_RADIUS) {}

FLight::FLight(float radius)
    : m_LightFlags(Flag::On), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_pLinkedObject(nullptr), m_Radius(radius) {}

FLight::~FLight() { FtSafeRelease(m_pLinkedObject); }

void FLight::StaticInitClass() {
    FName category("Light");
    new (ms_pClass, FName("On"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FLight, m_LightFlags), category, 0, Flag::On);
    new (ms_pClass, FName("CastShadows"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FLight, m_LightFlags), category, 0, Flag::CastShadows);
    new (ms_pClass, FName("Radius"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(FLight, m_Radius), category, 0);
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FLight, m_Color), category, color, 0);
}

void FLight::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        FVector4 color(0.0f, 0.0f, 0.0f, 0.0f);
        FObject* linked = nullptr;
        float radius = 0.0f;
        archive >> flags >> color.x >> color.y >> color.z >> color.w;
        if (!archive.IsFailed()) archive >> linked;
        archive >> radius;
        if (archive.IsFailed()) {
            FtSafeRelease(linked);
            return;
        }
        m_LightFlags = flags;
        m_Color = color;
        m_Radius = radius;
        // The light keeps exactly one reference, to the new object.
        FObject* previous = m_pLinkedObject;
        m_pLinkedObject = linked;
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        archive << m_LightFlags << m_Color.x << m_Color.y << m_Color.z << m_Color.w;
        archive.WriteObject(m_pLinkedObject);
        archive << m_Radius;
    }
}
