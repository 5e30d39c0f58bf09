// The professor (screen 69): the game's host character, a skinned 3D model
// with a face of morph targets, drawn over the interface by the window's
// late pass. He is added to the window once at start-up and never opened or
// closed like a screen; other code drives him through his state (0 hidden,
// 1 base loop, 2 idle, 3 success, 4 failure, 5 walk in, 6 walk out, 7 into
// the playing field, 8 back to his place, 9 appear in the playing field,
// 10 leave it, 11 watch, 12 explain) and his request queue. Every caller
// asks for a state by one rule, StaticRequestState.
//
// Each state plays a body clip and a face clip of one of 35 slots of the
// storage "Professor" (slot 5 is empty), a fixed slot or a variant drawn
// from the engine's generator. When a clip has played out his tick moves
// him on (back to the base loop, to the next request, or out of sight); a
// slot without a clip counts as played out at once. The pose is rebuilt at
// most 25 times a second of animation time.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontext.h"

class FMorphAnimation;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;

class ZBWiiProfessor : public ZBWiiUIContext, public ZBWiiProfessorQueue {
    FDECLARE_CLASS(ZBWiiProfessor, ZBWiiUIContext)

public:
    enum STATE : int32_t {
        STATE_HIDDEN = 0,
        STATE_BASE = 1,
        STATE_IDLE = 2,
        STATE_SUCCESS = 3,
        STATE_FAILURE = 4,
        STATE_WALK_IN = 5,
        STATE_WALK_OUT = 6,
        STATE_TO_PLAYFIELD = 7,
        STATE_FROM_PLAYFIELD = 8,
        STATE_PLAYFIELD_IN = 9,
        STATE_PLAYFIELD_OUT = 10,
        STATE_WATCH = 11,
        STATE_EXPLAIN = 12,
        STATE_COUNT = 13,
    };

    static constexpr int kSlotCount = 35;
    static constexpr int kMorphWeights = 16;
    // Pose rebuilds per second of animation time, at most.
    static constexpr float kPoseRate = 25.0f;
    // Seconds in the base loop before an idle variant.
    static constexpr float kIdleWait = 20.0f;
    // Seconds between two watch or explain variants.
    static constexpr float kVariantPause = 0.4f;
    // Where he stands, along x in the UI camera's space.
    static constexpr float kPlaceX = 0.32f;

    // The slots a state plays: First + (r mod Count); Count 0: none.
    struct SlotRange {
        int32_t First;
        int32_t Count;
    };
    // The state's slots; none for 0 and for values outside 1 to 12.
    static SlotRange StaticSlotsOf(int32_t state);
    // The slot's name part ("Base", "Idle01", ...), null for slot 5 and outside.
    static const char* StaticSlotName(int slot);

    ZBWiiProfessor() : ZBWiiProfessor(nullptr) {}
    // Hidden, nothing queued or loaded; drawn in the window's late pass.
    explicit ZBWiiProfessor(FInputDevice* device);
    // Releases the model, the instance, the current clips and both tables.
    ~ZBWiiProfessor() override;

    // ---- the callers' rule ----
    // States 3, 4, 5 and 9 start at once while he is hidden; every other
    // request, and these while he is in the picture, join his queue.
    // Nothing without a professor.
    static void StaticRequestState(ZBWiiProfessorQueue* professor, int32_t state);
    // The same for the game's professor (screen 69).
    static void StaticRequestState(ZBWiiGame* game, int32_t state);
    // The game's professor (screen 69) through his interface, or null.
    static ZBWiiProfessorQueue* StaticFind(ZBWiiGame* game);
    // His state; 0 when the game has none.
    static int32_t StaticGetState(ZBWiiGame* game);

    // ---- ZBWiiProfessorQueue ----
    void AppendRequest(int32_t state) override;
    int32_t GetRequestCount() const override { return m_Requests.GetCount(); }
    int32_t GetRequest(int32_t index) const override;
    // Plays the state now: the awards screen's rule, the base loop for a
    // success under a mode controller, then the state's slot.
    void SetProfessorState(int32_t state) override;
    int32_t GetProfessorState() const override { return m_State; }
    // Removes every complete run of the sequence from the queue.
    void CheckQuequeSequence(const int32_t* sequence, int32_t count) override;
    void CheckQuequeSequence(const FTArray<int32_t>& sequence);

    // ---- screen ----
    // The base's Init, then the engine's generator seeded from the run clock.
    int Init(ZBWiiGame* game) override;
    // One job from "Professor": the model, the base clips, then the rest;
    // nothing while an earlier one is still loading.
    void LoadAnims();
    void Tick(float dt) override;
    void PreDraw() override;
    void Render(FScene* scene) override;
    void PlayIntro() override;
    void PlayOutro() override;
    void PreCacheUIContext() override;
    // He is never exited while the game runs, takes no input and ignores
    // the users' changes.
    void Exit() override {}
    void UserStateChanged(FObject*, void*) override {}
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}

    // ---- the loader's calls ----
    void EventJobDoneProfModel(FObject* sender, void* data);
    void EventJobDoneBaseAnim(FObject* sender, void* data);
    void EventJobDoneAll(FObject* sender, void* data);
    // A body clip's "DeadEvent": the current clip has played out.
    void EventDead(FObject* sender, void* data);

    // ---- what the tests and the bench read ----
    // The slots the loader fills (fixtures fill them the same way).
    FObject** GetModelSlot() { return &m_pLoadedModel; }
    FObject** GetBodySlot(int slot) { return reinterpret_cast<FObject**>(&m_apBodyAnimations[slot]); }
    FObject** GetFaceSlot(int slot) { return reinterpret_cast<FObject**>(&m_apFaceAnimations[slot]); }
    FSkeletalModel* GetModel() const { return m_pModel; }
    FSkeletalModelInstance* GetInstance() const { return m_pInstance; }
    FSkeletalAnimation* GetBodyAnimation() const { return m_pBodyAnimation; }
    FMorphAnimation* GetFaceAnimation() const { return m_pFaceAnimation; }
    FSkeletalAnimation* GetBodyAnimation(int slot) const;
    FMorphAnimation* GetFaceAnimation(int slot) const;
    int32_t GetHeadPart() const { return m_HeadPart; }
    float GetAnimClock() const { return m_AnimClock; }
    float GetWaitTimer() const { return m_WaitTimer; }
    bool IsDead() const { return m_Dead != 0; }
    bool IsPoseDirty() const { return m_PoseDirty != 0; }
    bool IsModelReady() const { return m_ModelReady != 0; }
    bool IsBaseReady() const { return m_BaseReady != 0; }
    bool IsAllReady() const { return m_AllReady != 0; }
    bool HasPass() const { return m_Pass != 0; }
    // Pose rebuilds since construction.
    uint32_t GetPoseCount() const { return m_PoseCount; }

private:
    // Makes the slot's clips current (flag words kept); false for an empty body slot.
    bool StartSlot(int slot);
    // Takes the queue's front (removed) as the new state.
    void TakeFront();
    // The clip of the current state has played out: its clip dead, or its slot empty.
    bool ClipPlayedOut() const;
    // The game's professor-active flag follows the state.
    void UpdateActiveFlag();
    // Lets go of both tables (the body clips' handlers removed first).
    void ReleaseSlots();

    int32_t m_State;
    uint32_t m_Dead;
    FTArray<int32_t> m_Requests;
    FSkeletalModel* m_pModel;                   // counted
    FSkeletalModelInstance* m_pInstance;        // counted
    FSkeletalAnimation* m_pBodyAnimation;       // counted
    FMorphAnimation* m_pFaceAnimation;          // counted
    FSkeletalAnimation* m_apBodyAnimations[kSlotCount];  // counted
    FMorphAnimation* m_apFaceAnimations[kSlotCount];     // counted
    float m_AnimClock;
    float m_WaitTimer;
    uint32_t m_ModelReady;
    uint32_t m_BaseReady;
    uint32_t m_AllReady;
    uint32_t m_PoseDirty;
    float m_PoseAccumulator;
    int32_t m_HeadPart;
    uint32_t m_Pass;
    // The loader's slot for the model until EventJobDoneProfModel takes it.
    FObject* m_pLoadedModel;
    // The current state chose a slot without a body clip.
    uint32_t m_EmptySlot;
    // The slot the current state chose, -1 for none.
    int32_t m_CurrentSlot;
    uint32_t m_PoseCount;
};
