// Plays groups of animation clips on one clock. Each group holds the
// skeleton its clips pose and the clips in the order they were added; owners
// start clips by adding them, stop them by fading them out, advance the clock
// with Tick and call Update before drawing. Update advances every clip to the
// clock and retires the clips that died: reset, removed and released. The
// mixer does not blend: each clip applies its result to its own target.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FAnimation;
class FSkeleton;

class FAnimationMixer : public FObject {
    FDECLARE_CLASS(FAnimationMixer, FObject)

public:
    struct Group {
        FTArray<FAnimation*> Clips;  // one counted reference each
        FSkeleton* Skeleton;         // counted, may be null
    };

    // Time 0, no groups.
    FAnimationMixer();
    // Releases every clip and skeleton of every group.
    ~FAnimationMixer() override;

    // A new group posing skeleton (null accepted), held by a counted
    // reference; returns its index, the former group count.
    int AddGroup(FSkeleton* skeleton);
    // Starts the clip in the group from its current state (fading in, time 0,
    // no fade-out) and appends it with a counted reference.
    void AddAnimationClip(int group, FAnimation* clip);
    // Asks the clip, when it is in the group, to fade out over fadeOut (times
    // its speed) from its current Time; Update retires it once it has died.
    void RemoveAnimationClip(int group, FAnimation* clip, float fadeOut);
    // Advances the clock.
    void Tick(float step) { m_Time += step; }
    // Updates each group's clips in list order, clips appended by their
    // handlers during the pass included; then resets, removes and releases
    // the clips that died, from the highest position down.
    void Update();

    float GetTime() const { return m_Time; }
    int GetGroupCount() const { return m_aGroups.GetCount(); }
    // A group's skeleton (no reference added); null for a group index the mixer never gave out.
    FSkeleton* GetSkeleton(int group) const;
    int GetClipCount(int group) const;
    // The clip at a position of a group (no reference added), or null.
    FAnimation* GetClip(int group, int index) const;

private:
    // Whether group is an index AddGroup gave out; logs otherwise.
    bool IsGroup(int group, const wchar_t* operation) const;

    float m_Time;
    FTArray<Group> m_aGroups;
    // Set during Update: a handler calling Update again would retire clips
    // whose positions the outer pass has noted.
    bool m_bUpdating;
};
