/*
 * Runs a list of morphs from one clip: each update or reset runs their mutators, and the palette
 * methods then copy out the resulting weights. The list holds one counted reference per non-null
 * entry, and an entry's position is its palette index, so entries are never removed singly or
 * reordered. MorphCount is a separate stored number that does not follow the list. Loading, exit
 * and destruction all give the references up through ReleaseMorphs.
 */
#include "engine/graphics/morphanimation.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/nameproperty.h"
#include "engine/graphics/morph.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FMorphAnimation, FAnimation)

FMorphAnimation::FMorphAnimation() : MorphCount(0), TargetName(), m_apMorphs(FMEM_HEAP_DEFAULT) {
    m_apMorphs.SetGrow(8);
}

FMorphAnimation::~FMorphAnimation() {
    ReleaseMorphs();
    m_apMorphs.Empty(0);
}

void FMorphAnimation::StaticInitClass() {
    FName category("Info");
    new (ms_pClass, FName("MorphCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FMorphAnimation, MorphCount), category, 2u);
    new (ms_pClass, FName("TargetName"), FName::NONE, 0)
        FNameProperty(FPROPERTY_OFFSET(FMorphAnimation, TargetName), category, 2u);
}

// The array holds plain pointers, so each reference is released by hand before the list is
// emptied.
void FMorphAnimation::ReleaseMorphs() {
    for (int i = 0; i < m_apMorphs.GetCount(); i++) FtSafeRelease(m_apMorphs[i]);
    m_apMorphs.Empty(-1);
}

FMorph* FMorphAnimation::GetMorph(int index) const {
    if (index < 0 || index >= m_apMorphs.GetCount()) return nullptr;
    return m_apMorphs[index];
}

// The index returned is the palette position: the first morph gets 0, the 65536th gets 65535, and
// the next call returns -1. The caller keeps its own reference.
int FMorphAnimation::AddMorph(FMorph* morph) {
    // No more than a stored animation may hold, so what is made can be read back.
    if (!morph || m_apMorphs.GetCount() >= MAX_STORED_MORPHS) return -1;
    morph->AddRef();
    m_apMorphs.PushBack(morph);
    return m_apMorphs.GetCount() - 1;
}

void FMorphAnimation::UpdateMorphPalette(float* palette) const { UpdateMorphPalette(palette, m_apMorphs.GetCount()); }

void FMorphAnimation::UpdateMorphPalette(float* palette, int count) const {
    if (!palette) return;
    // The smaller of the two counts wins. With 4 morphs and count 6, palette[4] and palette[5] are
    // left untouched; a count of 0 or less writes nothing.
    int n = count < m_apMorphs.GetCount() ? count : m_apMorphs.GetCount();
    for (int i = 0; i < n; i++) palette[i] = m_apMorphs[i] ? m_apMorphs[i]->Weight : 0.0f;
}

void FMorphAnimation::Update(float t) {
    if (ClipState == CLIPSTATE_DEAD) return;
    FAnimation::Update(t);
    // By position: a handler of the clip's events may have emptied the list.
    for (int i = 0; i < m_apMorphs.GetCount(); i++) {
        // ClipTime is the value after the base update, so the weights match the clip's new time.
        if (m_apMorphs[i]) m_apMorphs[i]->Mutate(ClipTime);
    }
}

void FMorphAnimation::Reset() {
    FAnimation::Reset();
    for (int i = 0; i < m_apMorphs.GetCount(); i++) {
        if (m_apMorphs[i]) m_apMorphs[i]->Mutate(0.0f);
    }
}

void FMorphAnimation::Exit() {
    FAnimation::Exit();
    // The references go only after the base class's exit, so the list is still filled while that
    // runs.
    ReleaseMorphs();
    MorphCount = 0;
}

FObject* FMorphAnimation::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                                int32_t deep) {
    // The base clone fills the copy's list with the same morphs, each with a reference for the
    // copy; the loop replaces them slot by slot, keeping palette positions.
    FObject* object = FAnimation::Clone(name, storage, outer, flags, deep);
    if (!object || !deep) return object;
    FMorphAnimation* copy = static_cast<FMorphAnimation*>(object);
    for (int i = 0; i < copy->m_apMorphs.GetCount(); i++) {
        FMorph* shared = copy->m_apMorphs[i];
        if (!shared) continue;
        FObject* clone = shared->Clone(shared->GetName(), storage, copy, flags, deep);
        // A morph that cannot be cloned stays shared in its slot, so the list keeps its length.
        if (!clone) continue;
        // The slot takes over the reference the clone came with.
        copy->m_apMorphs[i] = static_cast<FMorph*>(clone);
        // Gives up the copy's reference to the shared morph; the original animation keeps its own.
        shared->Release();
    }
    return copy;
}

void FMorphAnimation::Serialize(FArchive& archive) {
    FAnimation::Serialize(archive);
    if (archive.IsLoading()) {
        // Emptying comes before the failure test, so a failed load does not leave the earlier
        // morphs behind.
        ReleaseMorphs();
        if (archive.IsFailed()) return;
        int32_t count = 0;
        archive >> count;
        if (!archive.IsFailed() && count > MAX_STORED_MORPHS) {
            wchar_t reason[80];
            FtStrPrintFW(reason, 80, L"FMorphAnimation: stored count %d of morphs", count);
            archive.Fail(reason);
        }
        // A reference takes at least 4 bytes in any stream that holds one.
        if (!archive.IsFailed() && archive.CheckCount(count, 4, L"morphs")) {
            for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
                FMorph* morph = nullptr;
                archive >> morph;
                // Null entries are added too, since skipping one would shift the palette index of
                // every later morph.
                m_apMorphs.PushBack(morph);
            }
        }
        // Both values are read into locals, so after a failure MorphCount and TargetName keep
        // their former values.
        int32_t morphCount = 0;
        FName targetName;
        archive >> morphCount >> targetName;
        if (archive.IsFailed()) {
            // Nothing half-read stays.
            ReleaseMorphs();
            return;
        }
        MorphCount = morphCount;
        TargetName = targetName;
    } else if (archive.IsStoring()) {
        int32_t count = m_apMorphs.GetCount();
        // The number written is the list's length, not MorphCount, because the loader uses it to
        // know how many references follow.
        archive << count;
        for (int32_t i = 0; i < count; i++) archive.WriteObject(m_apMorphs[i]);
        archive << MorphCount << TargetName;
    }
}
