// A clip that animates the blend weights of a mesh's morph targets: it owns
// an ordered list of morphs, drives their mutators at the clip time on every
// update, and copies the weights into a caller's palette, the position of a
// morph in the list being the index of its weight. Empty entries (a null
// reference read from a storage) are skipped and give weight 0.
//
// Stored form: the clip's fields, morph count N, N morph references,
// MorphCount (i32), TargetName (a name).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/graphics/animation.h"

class FArchive;
class FMorph;

class FMorphAnimation : public FAnimation {
    FDECLARE_CLASS(FMorphAnimation, FAnimation)

public:
    enum : int32_t {
        // Morphs a stored animation may hold.
        MAX_STORED_MORPHS = 0x10000,
    };

    // No morphs, MorphCount 0, no target name.
    FMorphAnimation();
    // Releases every morph.
    ~FMorphAnimation() override;

    // Registers "MorphCount" and "TargetName" (category "Info").
    static void StaticInitClass();

    // The copy shares the morphs unless deep is set; then it owns clones of
    // them (same names, the copy as outer).
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // Loading replaces the morphs by those read; a stream that ends early,
    // claims more morphs than it holds or refers to anything but a morph
    // fails the archive and leaves no morphs.
    void Serialize(FArchive& archive) override;
    // Nothing once dead; otherwise the clip update, then each morph driven at ClipTime.
    void Update(float t) override;
    // The clip's reset, then each morph driven at time 0.
    void Reset() override;
    // The clip's exit, then every morph released and MorphCount 0; TargetName stays.
    void Exit() override;

    // Appends a morph (counted) as the next palette entry, for animations
    // made in code; its index, or -1 for a null morph or a full list.
    int AddMorph(FMorph* morph);
    // The number of morphs in the list (not MorphCount).
    int GetMorphCount() const { return m_apMorphs.GetCount(); }
    // The morph at index (no reference added); null outside the list.
    FMorph* GetMorph(int index) const;
    // Writes the weight of morph i to palette[i] for every morph; the palette
    // holds GetMorphCount values.
    void UpdateMorphPalette(float* palette) const;
    // The same for a palette sized elsewhere: at most count values.
    void UpdateMorphPalette(float* palette, int count) const;

    // A stored count, reflected; GetMorphCount follows the list instead.
    int32_t MorphCount;
    // Stored and reflected; the engine does not read it.
    FName TargetName;

private:
    void ReleaseMorphs();

    FTArray<FMorph*> m_apMorphs;
};
