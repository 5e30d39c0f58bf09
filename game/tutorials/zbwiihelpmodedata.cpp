/*
 * Keeps an ordered list of names and stores it as a count followed by the names. Class setup
 * describes the element struct and the list to the property system. Loading empties the list
 * before the count is judged, so a failed load leaves an empty list and no stale names.
 */
#include "game/tutorials/zbwiihelpmodedata.h"

#include <cstdint>
#include <new>

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/nameproperty.h"
#include "engine/core/refcount.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"

FIMPLEMENT_CLASS(ZBWiiHelpModeData, FObject)

FStruct* ZBWiiHelpModeData::g_pRemoteAnimation = nullptr;

namespace zbwiihelpmodedata {
// The fewest bytes a stored name takes: its length.
constexpr uint32_t kNameBytes = 4;
}  // namespace zbwiihelpmodedata

void ZBWiiHelpModeData::RemoteAnimation::StaticConstrcutor(void* memory) { ::new (memory) RemoteAnimation(); }

ZBWiiHelpModeData::ZBWiiHelpModeData() { m_aRemoteAnimation.SetGrow(8); }

ZBWiiHelpModeData::~ZBWiiHelpModeData() {}

void ZBWiiHelpModeData::StaticInitClass() {
    g_pRemoteAnimation =
        FtRegisterStruct("RemoteAnimation", sizeof(RemoteAnimation), &RemoteAnimation::StaticConstrcutor);
    if (!g_pRemoteAnimation) return;
    new (g_pRemoteAnimation, FName("AnimationName"), FName::NONE, 0)
        FNameProperty(FPROPERTY_OFFSET(RemoteAnimation, AnimationName), FName("Animation"), 0);
    // The inner property has no name or owner; it tells the array property what an element is, and
    // the local reference is given up once the array property has been built with it.
    FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, g_pRemoteAnimation, 0);
    new (ms_pClass, FName("RemoteAnimation"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(ZBWiiHelpModeData, m_aRemoteAnimation), FName("RemoteAnimation"), inner, 0);
    inner->Release();
}

void ZBWiiHelpModeData::StaticExitClass() { FtSafeRelease(g_pRemoteAnimation); }

FName ZBWiiHelpModeData::GetAnimation(int index) const {
    return index >= 0 && index < m_aRemoteAnimation.GetCount() ? m_aRemoteAnimation[index].GetAnimation()
                                                                : FName::NONE;
}

void ZBWiiHelpModeData::Serialize(FArchive& archive) {
    if (!archive.IsLoading()) {
        archive << int32_t(m_aRemoteAnimation.GetCount());
        for (int i = 0; i < m_aRemoteAnimation.GetCount(); i++) archive.WriteName(m_aRemoteAnimation[i].AnimationName);
        return;
    }
    int32_t count = 0;
    archive >> count;
    m_aRemoteAnimation.Empty(0);
    if (archive.IsFailed()) return;
    if (count <= 0) return;
    // A count of 1000 needs at least 4000 more bytes. Checking this first keeps a damaged count
    // from reserving a huge array.
    if (!archive.CheckCount(count, zbwiihelpmodedata::kNameBytes, L"remote animations", sizeof(RemoteAnimation))) {
        return;
    }
    m_aRemoteAnimation.Empty(count);
    for (int32_t i = 0; i < count; i++) {
        RemoteAnimation& entry = m_aRemoteAnimation[m_aRemoteAnimation.Add(1)];
        archive.ReadName(entry.AnimationName);
        // One unreadable name discards those read before it, so callers do not see a partial list.
        if (archive.IsFailed()) {
            m_aRemoteAnimation.Empty(0);
            return;
        }
    }
}
