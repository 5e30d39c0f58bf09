/*
 * Gives an effect of four 32-bit words and a 64-bit time value its defaults and its archive form,
 * with one Serialize for both saving and loading.
 */
#include "engine/input/periodicinputeffect.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"

FIMPLEMENT_CLASS(FPeriodicInputEffect, FInputEffect)

FPeriodicInputEffect::FPeriodicInputEffect()
    : m_FirstWord(1), m_SecondWord(1.0f), m_ThirdWord(0), m_FourthWord(0), m_TimeValue(1000000) {}

void FPeriodicInputEffect::Serialize(FArchive& archive) {
    if (!archive.IsLoading()) {
        Super::Serialize(archive);
        archive << m_FirstWord << m_SecondWord << m_ThirdWord << m_FourthWord << m_TimeValue;
        return;
    }
    // The whole record is read before the effect changes.
    PendingBase base(this);
    if (!base.Read(archive)) return;
    uint32_t first = 0, third = 0, fourth = 0;
    float second = 0.0f;
    uint64_t time = 0;
    archive >> first >> second >> third >> fourth >> time;
    // Returning before Take leaves the base part unapplied too, so the base and these five fields
    // change together or not at all.
    if (archive.IsFailed()) return;
    base.Take();
    m_FirstWord = first;
    m_SecondWord = second;
    m_ThirdWord = third;
    m_FourthWord = fourth;
    m_TimeValue = time;
}
