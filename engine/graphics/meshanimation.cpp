/*
 * Keeps a mutable target in step with a clip: the base class advances ClipTime and the target's
 * mutators are then run for that time. The clip holds one counted reference to the target, taken
 * over when loading or deep cloning and given up on exit, on reload or in the destructor. A null
 * target is valid throughout, so the methods test for it before use.
 */
#include "engine/graphics/meshanimation.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/mutable.h"

FIMPLEMENT_CLASS(FMeshAnimation, FAnimation)

FMeshAnimation::FMeshAnimation() : m_pTarget(nullptr) {}

FMeshAnimation::~FMeshAnimation() { FtSafeRelease(m_pTarget); }

// The dead test comes before the base update, so an update that itself ends the clip still drives
// the target once more.
void FMeshAnimation::Update(float t) {
    if (ClipState == CLIPSTATE_DEAD) return;
    FAnimation::Update(t);
    // The target is tested only after the base update, because event handlers run there may have
    // released it.
    if (m_pTarget) m_pTarget->Mutate(ClipTime);
}

void FMeshAnimation::Reset() {
    FAnimation::Reset();
    if (m_pTarget) m_pTarget->Mutate(0.0f);
}

void FMeshAnimation::Exit() {
    FAnimation::Exit();
    FtSafeRelease(m_pTarget);
}

FObject* FMeshAnimation::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                               int32_t deep) {
    // The base clone leaves the copy pointing at the same target with a reference of its own; the
    // deep part below swaps that for a private clone.
    FObject* object = FAnimation::Clone(name, storage, outer, flags, deep);
    if (!object || !deep) return object;
    FMeshAnimation* copy = static_cast<FMeshAnimation*>(object);
    FMutable* shared = copy->m_pTarget;
    if (!shared) return copy;
    FObject* clone = shared->Clone(shared->GetName(), storage, copy, flags, deep);
    // If the target cannot be cloned, the copy stays valid and goes on sharing the original's
    // target.
    if (!clone) return copy;
    // The copy takes over the reference the clone came with.
    copy->m_pTarget = static_cast<FMutable*>(clone);
    // This drops the copy's reference to the shared target; the original clip still holds its own.
    shared->Release();
    return copy;
}

void FMeshAnimation::Serialize(FArchive& archive) {
    FAnimation::Serialize(archive);
    if (archive.IsLoading()) {
        // The old target goes before the failure test, so a failed load also ends without a
        // target.
        FtSafeRelease(m_pTarget);
        if (archive.IsFailed()) return;
        FObject* object = archive.ReadObject();
        // A null reference is a valid stored value, written by a clip without target, and does not
        // fail the archive.
        if (!object) return;
        // An object may be handed out although the archive failed; its reference has to be given
        // back here.
        if (archive.IsFailed()) {
            object->Release();
            return;
        }
        // An object of a class registered with a base's constructor (the
        // mutable base itself) is a plain object without Mutate.
        if (!object->IsKindOf(FMutable::StaticGetClass()) ||
            object->GetClass()->GetStaticConstructor() == &FObject::StaticConstructor) {
            object->Release();
            archive.Fail(L"FMeshAnimation: the target is no mutable object of a class that builds its own objects");
            return;
        }
        // The animation takes over the reference the archive handed out.
        m_pTarget = static_cast<FMutable*>(object);
    } else if (archive.IsStoring()) {
        archive.WriteObject(m_pTarget);
    }
}
