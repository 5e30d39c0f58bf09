/*
 * Publishes a rumble's settings as named properties on its class and moves the same four values
 * through archives, where loading fills locals first and commits them last.
 */
#include "engine/input/rumbleinputeffect.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/property.h"

FIMPLEMENT_CLASS(FRumbleInputEffect, FInputEffect)

FRumbleInputEffect::FRumbleInputEffect() : m_Flags(0), m_LeftMotor(1.0f), m_RightMotor(1.0f), m_Duration(1.0f) {}

void FRumbleInputEffect::StaticInitClass() {
    FName category("Rumble");
    // Looping is a single bit of m_Flags, picked out by the FLAG_LOOPING mask, while the other
    // three properties each cover a whole float.
    new (ms_pClass, FName("Looping"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FRumbleInputEffect, m_Flags), category, 0, FLAG_LOOPING);
    new (ms_pClass, FName("Duration"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FRumbleInputEffect, m_Duration), category, 0);
    new (ms_pClass, FName("LeftMotor"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FRumbleInputEffect, m_LeftMotor), category, 0);
    new (ms_pClass, FName("RightMotor"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FRumbleInputEffect, m_RightMotor), category, 0);
}

void FRumbleInputEffect::Serialize(FArchive& archive) {
    if (!archive.IsLoading()) {
        Super::Serialize(archive);
        archive << m_Duration << m_LeftMotor << m_RightMotor << m_Flags;
        return;
    }
    // The whole record is read before the effect changes.
    PendingBase base(this);
    if (!base.Read(archive)) return;
    float duration = 0.0f, left = 0.0f, right = 0.0f;
    uint32_t flags = 0;
    // Must match the order written above: the three floats have the same size, so a swapped pair
    // would load without failing and exchange their values.
    archive >> duration >> left >> right >> flags;
    if (archive.IsFailed()) return;
    base.Take();
    m_Duration = duration;
    m_LeftMotor = left;
    m_RightMotor = right;
    m_Flags = flags;
}
