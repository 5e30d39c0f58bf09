// The gesture remote model: a small model of the remote that shows which
// gesture operates a part. A caller empties the play list (Reset), adds the
// gestures of the part's demonstration by name (AddAnimation) and sets the
// model visible; the gestures then play one after another, each restarted
// when it becomes current, starting over after the last. The game makes
// one at start-up and ticks and draws it while the part help shows it.
//
// The model "WiiRemoteModel" and the thirteen gesture clips come from the
// storage "UI" in one background job. Each clip poses a skeleton of its own
// (a copy of the instance's), and the instance is drawn with the skeleton of
// the gesture playing.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"

class FModel;
class FScene;
class FSkeletalAnimation;
class FSkeletalModelInstance;
class ZBWiiGame;

class ZBWiiRemote : public FObject {
    FDECLARE_CLASS(ZBWiiRemote, FObject)

public:
    // The gesture clips, by index.
    enum GESTURE : int32_t {
        GESTURE_SWING,
        GESTURE_POINT,
        GESTURE_PUMP,
        GESTURE_SPECIAL,
        GESTURE_SAW,
        GESTURE_PULL_UP,
        GESTURE_PUSH_DOWN,
        GESTURE_CRANK,
        GESTURE_TILT_X,
        GESTURE_TILT_Z,
        GESTURE_BEAT,
        GESTURE_HAMMER,
        GESTURE_SCREW,
        GESTURE_COUNT,
    };

    ZBWiiRemote();
    // Releases the game, the model, the instance, the current clip and every clip.
    ~ZBWiiRemote() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;

    // Keeps the game and loads the model and the thirteen clips from "UI" in
    // one background job. A second call while that job runs is refused
    // (logged): the loader writes into the remote.
    virtual void Init(ZBWiiGame* game);
    // Poses the instance for this frame: the current clip at the elapsed
    // time, then each part's skin palette from its bind matrices and the
    // skeleton's bones.
    virtual void PreDraw();
    // Advances the play list by dt seconds.
    virtual void Tick(float dt);
    // Draws the instance through the game's UI camera and light while loaded
    // and visible; the scene passed in is not used.
    virtual void Render(FScene* scene);
    // Releases the game.
    virtual void Exit();
    // The job's completion: builds the instance, gives each clip its own
    // skeleton and sizes the skin palettes to the bones. A model that did
    // not load or is not skeletal leaves the remote unloaded (logged once).
    void EventJobDone(FObject* sender, void* arguments);

    // Empties the play list, hides the model and stops the current gesture.
    void Reset();
    // Appends the index of the first clip of that name; nothing for another name.
    void AddAnimation(const FName& name);

    // The clip name of a gesture index; null outside 0 to GESTURE_COUNT - 1.
    static const char* StaticAnimationName(int index);

    int32_t IsLoaded() const { return m_Loaded; }
    int32_t IsVisible() const { return m_Visible; }
    void SetVisible(int visible) { m_Visible = visible ? 1 : 0; }
    FModel* GetModel() const { return m_pModel; }
    FSkeletalModelInstance* GetInstance() const { return m_pInstance; }
    FSkeletalAnimation* GetCurrentAnimation() const { return m_pCurrentAnimation; }
    // Null outside the slots and for a clip that did not load.
    FSkeletalAnimation* GetAnimation(int index) const;
    int GetPlayListCount() const { return m_aPlayList.GetCount(); }
    // -1 outside the play list.
    int32_t GetPlayListEntry(int index) const;
    int32_t GetPosition() const { return m_Position; }
    float GetElapsed() const { return m_Elapsed; }

    // The state the job's completion leaves, from a model and clips the
    // caller has (for tools and tests; clips may be null, the first count
    // slots are filled, the rest left empty). Not skeletal: nothing loads.
    void InstallLoaded(FModel* model, FSkeletalAnimation* const* animations, int count);

private:
    // Releases the instance, the model and every clip.
    void ReleaseLoaded();
    // Makes the clip at the play list's position current and restarts it.
    void StartCurrent();

    ZBWiiGame* m_pGame;                          // counted
    FModel* m_pModel;                            // counted
    FSkeletalModelInstance* m_pInstance;         // counted
    FSkeletalAnimation* m_pCurrentAnimation;     // counted
    FTArray<FSkeletalAnimation*> m_apAnimations;  // counted, one slot per gesture
    FTArray<int32_t> m_aPlayList;
    int32_t m_Position;
    float m_Elapsed;
    int32_t m_Visible;
    int32_t m_Loaded;
    // Host addition: the load job is in flight.
    int32_t m_Loading;
};
