// The remote gestures that demonstrate one part type, by name and in the
// order they play. A part's description refers to its list through the
// object property "TestBoxData"; starting the part's demonstration hands
// each name to the gesture remote model.
//
// Stored form: a signed 32-bit count in the archive's byte order, then that
// many names as the archive writes names; nothing of the object base.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"

class FStruct;

class ZBWiiHelpModeData : public FObject {
    FDECLARE_CLASS(ZBWiiHelpModeData, FObject)

public:
    // One gesture: the name of a clip of the remote model.
    struct RemoteAnimation {
        RemoteAnimation() : AnimationName(FName::NONE) {}
        explicit RemoteAnimation(const FName& name) : AnimationName(name) {}
        FName GetAnimation() const { return AnimationName; }
        static void StaticConstrcutor(void* memory);
        FName AnimationName;
    };

    ZBWiiHelpModeData();
    ~ZBWiiHelpModeData() override;

    // Loading replaces the list with the names read. A negative count reads
    // as an empty list; a count the rest of the stream cannot hold fails the
    // archive and leaves the list empty.
    void Serialize(FArchive& archive) override;

    int GetAnimationCount() const { return m_aRemoteAnimation.GetCount(); }
    // NONE outside the list.
    FName GetAnimation(int index) const;
    void AddAnimation(const FName& name) { m_aRemoteAnimation.PushBack(RemoteAnimation(name)); }

    // Registers the value struct "RemoteAnimation" with its name property
    // and the class's array property; StaticExitClass releases the struct.
    static void StaticInitClass();
    static void StaticExitClass();
    static FStruct* g_pRemoteAnimation;

private:
    FTArray<RemoteAnimation> m_aRemoteAnimation;
};
