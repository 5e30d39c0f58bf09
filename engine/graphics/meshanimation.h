// A clip that drives one mutable object (a mesh transform): after each clip
// update it lets the target's mutators write their values for the clip time.
// A clip without target advances and drives nothing.
//
// Stored form: the clip's fields, then the target as an object reference.
#pragma once

#include <cstdint>

#include "engine/graphics/animation.h"

class FArchive;
class FMutable;

class FMeshAnimation : public FAnimation {
    FDECLARE_CLASS(FMeshAnimation, FAnimation)

public:
    // No target.
    FMeshAnimation();
    // Releases the target.
    ~FMeshAnimation() override;

    // Registers nothing: the clip's members belong to the clip class alone.
    static void StaticInitClass() {}

    // The copy shares the target unless deep is set; then it owns a clone of
    // it (same name, the copy as outer).
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // Loading replaces the target by the one read, which must be a mutable of a
    // class that builds its own objects; anything else fails the archive and
    // leaves no target.
    void Serialize(FArchive& archive) override;
    // Nothing once dead; otherwise the clip update, then the target driven at ClipTime.
    void Update(float t) override;
    // The clip's reset, then the target driven at time 0.
    void Reset() override;
    // The clip's exit, then the target released.
    void Exit() override;

    FMutable* GetTarget() const { return m_pTarget; }

private:
    FMutable* m_pTarget;
};
