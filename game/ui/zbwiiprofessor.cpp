/*
 * Shows an animated character over the interface and steps him through states, each played by a
 * clip drawn from that state's range of slots. LoadAnims queues the model, the base clips and then
 * the rest in one job, and its callbacks must run in that order because the clips are given the
 * skeleton of the instance built from the model. Requests wait in m_Requests. SetProfessorState
 * picks and restarts the clip, the clip's dead event raises m_Dead, and Tick reads that flag, the
 * queue and the wait timer to choose the next state. Tick also marks when a new pose is due,
 * PreDraw computes it and Render draws the result.
 */
#include "game/ui/zbwiiprofessor.h"

#include <cstdio>
#include <string>

#include "engine/app/application.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/random.h"
#include "engine/math/vector4.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/ui/zbwiiuicontextawards.h"

FIMPLEMENT_CLASS(ZBWiiProfessor, ZBWiiUIContext)

namespace zbwiiprofessor {
constexpr const char* kStorage = "Professor";
constexpr const char* kModelName = "ProfessorModel";
constexpr uint32_t kScreenProfessor = 69;
constexpr uint32_t kScreenAwards = 62;
// The depth buffer alone (the colour bit 0x1 left out).
constexpr uint32_t kClearDepth = 0x6;
constexpr int kEmptySlot = 5;

// The slots' name parts; slot 5 has none.
const char* const kSlotNames[ZBWiiProfessor::kSlotCount] = {
    "Base",
    "Idle01", "Idle02", "Idle03", "Idle04",
    nullptr,
    "Success01", "Success02", "Success03", "Success04", "Success05", "Success06",
    "Fail01", "Fail02", "Fail03", "Fail04", "Fail05",
    "Intro01", "Intro02", "Intro03",
    "Outro01", "Outro02", "Outro03",
    "Idle2Playfield00", "Playfield2Idle00", "PlayfieldIntro00", "PlayfieldOutro00",
    "Spectate01", "Spectate02", "Spectate03", "Spectate04",
    "DescribeIdle01", "DescribeIdle02", "DescribeIdle03", "DescribeIdle04",
};

// Each state's slots: first and count (state 0 none).
const ZBWiiProfessor::SlotRange kStateSlots[ZBWiiProfessor::STATE_COUNT] = {
    {0, 0}, {0, 1}, {1, 4}, {6, 6}, {12, 5}, {17, 3}, {20, 3}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 4}, {31, 4},
};

// The groups the loader takes after the base clips, each body clips first
// and then its face clips.
const ZBWiiProfessor::SlotRange kLoadGroups[] = {
    {1, 4}, {6, 6}, {12, 5}, {17, 3}, {20, 3}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 4}, {31, 4},
};

// The slot needs a name part: slot 5 has none, and a null added to a std::string is undefined.
// Slot 1 gives "ProfessorIdle01Animation" here and "ProfessorIdle01MorphAnimation" from FaceName.
std::string BodyName(int slot) { return std::string("Professor") + kSlotNames[slot] + "Animation"; }
std::string FaceName(int slot) { return std::string("Professor") + kSlotNames[slot] + "MorphAnimation"; }

// Keeps what the loader put in the slot when it is a T; anything else is
// let go with an error naming it.
template <typename T>
void KeepIf(T*& slot, const std::string& name) {
    // The loader fills the slot through an untyped pointer, so the static type T proves nothing
    // yet. The object is looked at as a plain FObject until IsKindOf has answered.
    FObject* object = reinterpret_cast<FObject*>(slot);
    // An empty slot passes without a message; only an object of the wrong class is reported here.
    if (!object || object->IsKindOf(T::StaticGetClass())) return;
    FtLogf(FTextDevice::FORMAT_ERROR, L"The professor's %hs of \"%hs\" is no %hs.\n", name.c_str(), kStorage,
           static_cast<const char*>(T::StaticGetClass()->GetName()));
    // The slot owned the reference, so it is let go before the pointer is cleared; clearing alone
    // would leak the object.
    object->Release();
    slot = nullptr;
}

// Restarts the clip from its beginning, its flag word kept (the reset clears it).
void Restart(FAnimation* clip) {
    // CLIP_CYCLE lives in this word. Without the restore, a looping clip would play once and stop
    // after its first restart.
    const uint32_t flags = clip->ClipFlags;
    clip->Reset();
    clip->ClipFlags = flags;
}
}  // namespace zbwiiprofessor

// A state outside the table gets a count of 0, which SetProfessorState treats as having no clip,
// so the table is never read out of bounds.
ZBWiiProfessor::SlotRange ZBWiiProfessor::StaticSlotsOf(int32_t state) {
    if (state < 0 || state >= STATE_COUNT) return {0, 0};
    return zbwiiprofessor::kStateSlots[state];
}

// Null comes back both for an index outside the table and for slot 5, so callers must test the
// result before using it as text.
const char* ZBWiiProfessor::StaticSlotName(int slot) {
    return slot >= 0 && slot < kSlotCount ? zbwiiprofessor::kSlotNames[slot] : nullptr;
}

// Nothing is loaded here; until LoadAnims has run its course, Tick returns at once and PreDraw
// poses nothing. m_PoseDirty starts at 1 so that the first PreDraw with a model computes a pose,
// and -1 marks no head part and no current slot.
ZBWiiProfessor::ZBWiiProfessor(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_State(STATE_HIDDEN),
      m_Dead(0),
      m_pModel(nullptr),
      m_pInstance(nullptr),
      m_pBodyAnimation(nullptr),
      m_pFaceAnimation(nullptr),
      m_AnimClock(0.0f),
      m_WaitTimer(0.0f),
      m_ModelReady(0),
      m_BaseReady(0),
      m_AllReady(0),
      m_PoseDirty(1),
      m_PoseAccumulator(0.0f),
      m_HeadPart(-1),
      m_Pass(0),
      m_pLoadedModel(nullptr),
      m_EmptySlot(0),
      m_CurrentSlot(-1),
      m_PoseCount(0) {
    for (int i = 0; i < kSlotCount; i++) {
        m_apBodyAnimations[i] = nullptr;
        m_apFaceAnimations[i] = nullptr;
    }
    RaiseUIContextFlags(FLAG_OVERLAY);
}

// m_pBodyAnimation and m_pFaceAnimation hold references of their own beside those of the slots, so
// both sets must be released.
ZBWiiProfessor::~ZBWiiProfessor() {
    FtSafeRelease(m_pLoadedModel);
    FtSafeRelease(m_pInstance);
    FtSafeRelease(m_pModel);
    FtSafeRelease(m_pBodyAnimation);
    FtSafeRelease(m_pFaceAnimation);
    ReleaseSlots();
}

void ZBWiiProfessor::ReleaseSlots() {
    for (int i = 0; i < kSlotCount; i++) {
        // A clip the storage still holds must not call a professor that is gone.
        FObject* body = reinterpret_cast<FObject*>(m_apBodyAnimations[i]);
        // The slot may still hold an object whose class has not been checked by KeepIf, so the
        // handler is removed only from a real skeletal animation. The reference is released below
        // whatever the class.
        if (body && body->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            body->RemoveEventHandler(FAnimation::EventIDDeadEvent, this,
                                     static_cast<HANDLER>(&ZBWiiProfessor::EventDead));
        }
        if (body) body->Release();
        m_apBodyAnimations[i] = nullptr;
        FtSafeRelease(m_apFaceAnimations[i]);
    }
}

// ---- the callers' rule --------------------------------------------------------------

void ZBWiiProfessor::StaticRequestState(ZBWiiProfessorQueue* professor, int32_t state) {
    if (!professor) return;
    // These states can begin from nothing, so they start at once while he is hidden. Tick takes no
    // request in the hidden state, so one that was queued instead would lie there until something
    // else brought him on.
    const bool startsAlone = state == STATE_SUCCESS || state == STATE_FAILURE || state == STATE_WALK_IN ||
                             state == STATE_PLAYFIELD_IN;
    if (startsAlone && professor->GetProfessorState() == STATE_HIDDEN) {
        professor->SetProfessorState(state);
    } else {
        professor->AppendRequest(state);
    }
}

void ZBWiiProfessor::StaticRequestState(ZBWiiGame* game, int32_t state) { StaticRequestState(StaticFind(game), state); }

// Null when there is no game or when screen 69 does not answer as a professor queue; the request
// functions then do nothing.
ZBWiiProfessorQueue* ZBWiiProfessor::StaticFind(ZBWiiGame* game) {
    return game ? ZBWiiProfessorQueue::StaticOf(game->GetUIContext(zbwiiprofessor::kScreenProfessor)) : nullptr;
}

// A missing professor reads as hidden, so callers need no separate test for him.
int32_t ZBWiiProfessor::StaticGetState(ZBWiiGame* game) {
    const ZBWiiProfessorQueue* professor = StaticFind(game);
    return professor ? professor->GetProfessorState() : STATE_HIDDEN;
}

// ---- the queue -----------------------------------------------------------------------

void ZBWiiProfessor::AppendRequest(int32_t state) { m_Requests.PushBack(state); }

// An index outside the queue answers 0, which cannot be told from a queued 0.
int32_t ZBWiiProfessor::GetRequest(int32_t index) const {
    return index >= 0 && index < m_Requests.GetCount() ? m_Requests[index] : 0;
}

void ZBWiiProfessor::CheckQuequeSequence(const int32_t* sequence, int32_t count) {
    // The loop below reads sequence[0] for the first request, so a null or empty sequence must
    // stop here.
    if (!sequence || count <= 0) return;
    // Only unbroken runs match: a mismatch starts the count again with the
    // next entry, so the mismatching entry never starts a run itself.
    FTArray<int32_t> runEnds;
    int32_t matched = 0;
    for (int i = 0; i < m_Requests.GetCount(); i++) {
        if (m_Requests[i] != sequence[matched]) {
            matched = 0;
            continue;
        }
        // Starting again from 0 after a full match keeps the runs from overlapping: the sequence
        // 7, 7 in the queue 7, 7, 7 matches the first two entries and leaves the third.
        if (++matched == count) {
            runEnds.PushBack(i);
            matched = 0;
        }
    }
    // Runs are removed from the back so that the ends noted for earlier runs stay valid. With the
    // sequence 7, 8 and the queue 3, 7, 8, 7, 8 the ends are 2 and 4: entries 3 and 4 go first,
    // then 1 and 2, and 3 is left.
    for (int r = runEnds.GetCount() - 1; r >= 0; r--) m_Requests.Remove(runEnds[r] - count + 1, count);
}

void ZBWiiProfessor::CheckQuequeSequence(const FTArray<int32_t>& sequence) {
    CheckQuequeSequence(sequence.GetData(), sequence.GetCount());
}

// The entry is spent even when SetProfessorState turns it into another state. An empty queue
// leaves the state as it is.
void ZBWiiProfessor::TakeFront() {
    if (m_Requests.GetCount() == 0) return;
    const int32_t front = m_Requests[0];
    m_Requests.Remove(0);
    SetProfessorState(front);
}

// ---- states ---------------------------------------------------------------------------

void ZBWiiProfessor::SetProfessorState(int32_t state) {
    using namespace zbwiiprofessor;
    // While the awards screen stands he watches it: the first request after
    // his intro passes as asked, every later one of 2 or more becomes 11.
    ZBWiiUIContext* awards = m_pGame ? m_pGame->GetUIContext(kScreenAwards) : nullptr;
    // The class is checked as well as the screen number, and the screen must be in its window. A
    // pass granted by PlayIntro is used up only here, so it waits until a request comes while the
    // awards are up.
    if (awards && awards->IsKindOf(ZBWiiUIContextAwards::StaticGetClass()) && awards->IsInWindow()) {
        if (m_Pass) {
            m_Pass = 0;
        } else if (state >= STATE_IDLE) {
            state = STATE_WATCH;
        }
    }
    // A tutorial or help level is no success of the player's own.
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    // Runs after the awards rule, so a success that became watching is left alone. One that is
    // still a success falls back to the base loop when the mode has a controller.
    if (state == STATE_SUCCESS && mode && mode->GetModeController()) state = STATE_BASE;

    const SlotRange slots = StaticSlotsOf(state);
    if (slots.Count > 0) {
        // Draws one variant from the state's range. For a range of first 6 and count 6, a draw of
        // 20 gives 20 % 6 = 2, so slot 8, "Success03". A single-slot range draws no random number,
        // which leaves the random sequence untouched.
        const int32_t slot = slots.First + (slots.Count > 1 ? FtRand() % slots.Count : 0);
        m_CurrentSlot = slot;
        StartSlot(slot);
    } else {
        // Without a slot there is nothing for EventJobDoneAll to start later. The last clip stays
        // referenced in m_pBodyAnimation, and Render skips drawing while he is hidden.
        m_CurrentSlot = -1;
        m_EmptySlot = 0;
    }
    m_State = state;
    UpdateActiveFlag();
}

bool ZBWiiProfessor::StartSlot(int slot) {
    // Makes the slot's clips the current ones, rewound. The result tells whether a body clip was
    // there; the face does not count. The slot index is not checked, so it must come from the
    // state table.
    if (FSkeletalAnimation* body = m_apBodyAnimations[slot]) {
        zbwiiprofessor::Restart(body);
        FtReplaceCounted(m_pBodyAnimation, body);
        m_EmptySlot = 0;
        // The end of the clip this one replaces must not end it.
        m_Dead = 0;
    } else {
        // Nothing to play: the state is over as it starts, and the clip on
        // show stays until the next state.
        m_EmptySlot = 1;
        // Tick sees this as a finished clip, so a state with a missing clip moves on instead of
        // holding him for good.
        m_Dead = 1;
    }
    // A slot without a face clip leaves the previous face clip running.
    if (FMorphAnimation* face = m_apFaceAnimations[slot]) {
        zbwiiprofessor::Restart(face);
        FtReplaceCounted(m_pFaceAnimation, face);
    }
    return m_EmptySlot == 0;
}

bool ZBWiiProfessor::ClipPlayedOut() const {
    // Watching and explaining use this instead of m_Dead, because Tick clears that flag each time
    // while they must go on seeing the clip as over throughout their pause.
    return m_EmptySlot || !m_pBodyAnimation || m_pBodyAnimation->ClipState == FAnimation::CLIPSTATE_DEAD;
}

void ZBWiiProfessor::UpdateActiveFlag() {
    // The game learns here whether he is on show; every state change passes through this, so its
    // flag follows m_State.
    if (m_pGame) m_pGame->SetProfessorActive(m_State != STATE_HIDDEN ? 1 : 0);
}

// Only notes the end. The change of state is left to Tick, so no clip is swapped from inside the
// event.
void ZBWiiProfessor::EventDead(FObject*, void*) { m_Dead = 1; }

// ---- loading --------------------------------------------------------------------------

int ZBWiiProfessor::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    // Seconds of the run clock, rounded: a replayed run draws the same variants.
    const double seconds = 0.000001 * double(FApplication::StaticGetRunTime());
    FtSeedRand(uint64_t(0.5 + seconds));
    return 1;
}

void ZBWiiProfessor::LoadAnims() {
    using namespace zbwiiprofessor;
    // The slots belong to a job still loading into them.
    if (GetFlags() & FLAG_JOB_PENDING) return;
    // A model left over from an earlier load is dropped and the slots are emptied, since the new
    // job writes its objects into these same pointers.
    FtSafeRelease(m_pLoadedModel);
    ReleaseSlots();
    // He stands still until the new clips are in.
    m_BaseReady = 0;
    m_AllReady = 0;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        // With no loader or job the callbacks are run by hand in their usual order. They find
        // empty slots, yet still raise the ready flags, so Tick works and states with a missing
        // clip end at once.
        EventJobDoneProfModel(nullptr, nullptr);
        EventJobDoneBaseAnim(nullptr, nullptr);
        EventJobDoneAll(nullptr, nullptr);
        return;
    }
    job->SetOuter(this);
    // The order of the job is the order of the callbacks: the model first because the clips need
    // its skeleton, then the base pair so that he has a loop to show before the long rest.
    job->LoadResource(kStorage, kModelName, &m_pLoadedModel);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiProfessor::EventJobDoneProfModel));
    job->LoadResource(kStorage, BodyName(0).c_str(), GetBodySlot(0));
    job->LoadResource(kStorage, FaceName(0).c_str(), GetFaceSlot(0));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiProfessor::EventJobDoneBaseAnim));
    // The groups cover the named slots from 1 up and leave out slot 5, whose null name must not
    // reach BodyName or FaceName.
    for (const SlotRange& group : kLoadGroups) {
        for (int s = group.First; s < group.First + group.Count; s++) {
            job->LoadResource(kStorage, BodyName(s).c_str(), GetBodySlot(s));
        }
        for (int s = group.First; s < group.First + group.Count; s++) {
            job->LoadResource(kStorage, FaceName(s).c_str(), GetFaceSlot(s));
        }
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiProfessor::EventJobDoneAll));
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiProfessor::EventJobDoneProfModel(FObject*, void*) {
    using namespace zbwiiprofessor;
    // The reference moves from m_pLoadedModel to the local pointer and then to m_pModel, or is
    // released when the class is wrong. The pointer is held as an FObject because the loader may
    // have stored another class.
    FObject* loaded = m_pLoadedModel;
    m_pLoadedModel = nullptr;
    FtSafeRelease(m_pInstance);
    FtSafeRelease(m_pModel);
    // The old part index belongs to the model just released, so it is reset before the search; it
    // stays -1 when no part is called "Head".
    m_HeadPart = -1;
    if (loaded && loaded->IsKindOf(FSkeletalModel::StaticGetClass())) {
        m_pModel = static_cast<FSkeletalModel*>(loaded);
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The professor has no skeletal model \"%hs\" in \"%hs\".\n", kModelName,
               kStorage);
        if (loaded) loaded->Release();
    }
    if (m_pModel) {
        const FName head("Head");
        for (int i = 0; i < m_pModel->GetPartCount(0); i++) {
            const FModel::ModelPart* part = m_pModel->GetPart(0, i);
            if (part && part->GetName() == head) {
                m_HeadPart = i;
                break;
            }
        }
        m_pInstance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
        if (m_pInstance) m_pInstance->Init(m_pModel);
    }
    FSkeleton* skeleton = m_pModel ? m_pModel->GetSkeleton() : nullptr;
    if (m_pInstance && skeleton) {
        const uint32_t bones = uint32_t(skeleton->GetBoneCount());
        for (int i = 0; i < m_pInstance->GetPartCount(0); i++) {
            auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(m_pInstance->GetPart(0, i));
            const FModel::ModelPart* modelPart = m_pModel->GetPart(0, i);
            if (!part || !modelPart) continue;
            // Each part needs one matrix per bone. A palette that has just been resized is filled
            // with identity matrices, which leave the vertices where the mesh has them until the
            // first pose is written.
            if (part->GetSkinPaletteCount() != bones && part->SetSkinPaletteCount(bones)) {
                for (uint32_t b = 0; b < bones; b++) part->GetSkinPalettePtr()[b] = FMatrix4::IDENTITY;
            }
            // A part skinned here poses its mesh into a sub-channel of its own.
            FMesh* mesh = part->GetMesh() ? part->GetMesh() : modelPart->GetMesh();
            if (mesh && !(part->GetPartFlags() & FModel::PART_RIGID_BONE)) {
                part->SetSubChannelID(mesh->GenerateSubChannelID());
            }
            // Only the head gets morph weights. Zeros keep its face neutral until a face clip
            // writes to them.
            if (i == m_HeadPart && part->SetMorphPaletteCount(kMorphWeights)) {
                for (int w = 0; w < kMorphWeights; w++) part->GetMorphPalettePtr()[w] = 0.0f;
            }
        }
        m_pInstance->SetSkeleton(skeleton);
    }
    m_PoseDirty = 1;
    // Raised even when no model came. PreDraw checks the model and instance itself, and the clips
    // can still advance.
    m_ModelReady = 1;
}

void ZBWiiProfessor::EventJobDoneBaseAnim(FObject*, void*) {
    using namespace zbwiiprofessor;
    // Checked before any use: the lines below call members of the clip classes through these
    // pointers.
    KeepIf(m_apBodyAnimations[0], BodyName(0));
    KeepIf(m_apFaceAnimations[0], FaceName(0));
    if (m_apBodyAnimations[0]) {
        // The base clip loops and gets no dead handler, so the base state is left by a request or
        // by the idle wait in Tick, not by the clip's end.
        m_apBodyAnimations[0]->ClipFlags |= FAnimation::CLIP_CYCLE;
        m_apBodyAnimations[0]->SetSkeleton(m_pInstance ? m_pInstance->GetSkeleton() : nullptr);
    }
    if (m_apFaceAnimations[0]) m_apFaceAnimations[0]->ClipFlags |= FAnimation::CLIP_CYCLE;
    m_BaseReady = 1;
}

void ZBWiiProfessor::EventJobDoneAll(FObject*, void*) {
    using namespace zbwiiprofessor;
    FSkeleton* skeleton = m_pInstance ? m_pInstance->GetSkeleton() : nullptr;
    // Slot 0 was finished by EventJobDoneBaseAnim; giving it the dead handler is not wanted, as it
    // loops.
    for (int s = 1; s < kSlotCount; s++) {
        if (!kSlotNames[s]) continue;
        KeepIf(m_apBodyAnimations[s], BodyName(s));
        KeepIf(m_apFaceAnimations[s], FaceName(s));
        FSkeletalAnimation* body = m_apBodyAnimations[s];
        if (!body) continue;
        body->SetSkeleton(skeleton);
        const HANDLER dead = static_cast<HANDLER>(&ZBWiiProfessor::EventDead);
        // Removing first keeps the handler on the clip once, however often this runs; adding it
        // twice would call EventDead twice for one end.
        body->RemoveEventHandler(FAnimation::EventIDDeadEvent, this, dead);
        body->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
    }
    m_AllReady = 1;
    // A state asked for before its clips were in starts its clip now.
    if (m_EmptySlot && m_CurrentSlot >= 0) StartSlot(m_CurrentSlot);
}

FSkeletalAnimation* ZBWiiProfessor::GetBodyAnimation(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_apBodyAnimations[slot] : nullptr;
}

FMorphAnimation* ZBWiiProfessor::GetFaceAnimation(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_apFaceAnimations[slot] : nullptr;
}

// ---- frame ----------------------------------------------------------------------------

void ZBWiiProfessor::Tick(float dt) {
    // Until the last callback has run, the clocks stand still and requests stay in the queue.
    if (!m_AllReady) return;
    // The end of the state's clip. The flag is cleared first, so that a
    // state taken here whose slot is empty ends at the next tick.
    const bool dead = m_Dead != 0;
    m_Dead = 0;
    if (dead) {
        // One-shot states fall back to the base loop, and the two that end at the playfield take
        // the next request at once if there is one. Leaving states end hidden, which also tells
        // the game. Watching and explaining are handled further down.
        switch (m_State) {
            case STATE_IDLE:
            case STATE_SUCCESS:
            case STATE_FAILURE:
            case STATE_WALK_IN:
            case STATE_FROM_PLAYFIELD: SetProfessorState(STATE_BASE); break;
            case STATE_TO_PLAYFIELD:
            case STATE_PLAYFIELD_IN:
                if (m_Requests.GetCount() > 0) {
                    TakeFront();
                } else {
                    SetProfessorState(STATE_BASE);
                }
                break;
            case STATE_WALK_OUT:
            case STATE_PLAYFIELD_OUT: SetProfessorState(STATE_HIDDEN); break;
            default: break;
        }
    }

    if (m_State == STATE_WATCH || m_State == STATE_EXPLAIN) {
        // Leaving the playfield does not wait for the clip or the pause, but only when it is the
        // front entry; behind another request it waits its turn.
        if (m_Requests.GetCount() > 0 && m_Requests[0] == STATE_PLAYFIELD_OUT) {
            SetProfessorState(STATE_PLAYFIELD_OUT);
            m_Requests.Remove(0);
        } else if (ClipPlayedOut()) {
            // The pause counts only after the clip has ended. A request that arrives in the
            // meantime is also held until the pause is over.
            if (m_WaitTimer < kVariantPause) {
                m_WaitTimer += dt;
            } else if (m_Requests.GetCount() == 0) {
                // Asking for the same state again draws a new variant from its range, which may be
                // the same clip as before.
                SetProfessorState(m_State);
                m_WaitTimer = 0.0f;
            } else {
                TakeFront();
            }
        }
    } else if (m_State == STATE_BASE) {
        bool took = false;
        if (m_Requests.GetCount() > 0) {
            // One entry is taken per tick. A queued base request is dropped, since he is already
            // in that loop and setting it again would restart the clip.
            const int32_t front = m_Requests[0];
            m_Requests.Remove(0);
            if (front != STATE_BASE) {
                SetProfessorState(front);
                took = true;
            }
        }
        // The wait runs on in the tick a request was taken, but only a
        // professor still in the base loop turns to an idle variant: the
        // request taken must not be lost.
        if (m_WaitTimer < kIdleWait) {
            m_WaitTimer += dt;
        } else if (!took) {
            SetProfessorState(STATE_IDLE);
            m_WaitTimer = 0.0f;
        }
    }

    // Limits how often the pose is computed, whatever the frame rate. If each tick adds 0.4, the
    // sum goes 0.4, 0.8, 1.2: every third tick asks for a pose, and the 0.2 left over is dropped.
    m_PoseAccumulator += kPoseRate * dt;
    m_AnimClock += dt;
    if (m_PoseAccumulator >= 1.0f) {
        m_PoseDirty = 1;
        m_PoseAccumulator = 0.0f;
    }
}

void ZBWiiProfessor::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // The intro display state lasts only until the first PreDraw; he is shown from then on.
    if (State == DISPLAY_INTRO) FUIContext::SetState(DISPLAY_SHOWN);
    // Between due poses the last palettes stay in place, and Render draws with them again.
    if (!m_ModelReady || !m_PoseDirty) return;
    if (m_BaseReady) {
        // Update is given the running clock, not the time since the last frame, so frames without
        // a new pose lose no animation time.
        if (m_pBodyAnimation) m_pBodyAnimation->Update(m_AnimClock);
        if (m_pFaceAnimation) m_pFaceAnimation->Update(m_AnimClock);
    }
    if (m_pModel && m_pInstance) {
        auto* head = m_HeadPart >= 0 ? static_cast<FSkeletalModelInstance::SkeletalPart*>(
                                           m_pInstance->GetPart(0, m_HeadPart))
                                     : nullptr;
        // The face first: the skinning below blends the head's targets by these weights.
        if (head && m_pFaceAnimation && head->GetMorphPalettePtr()) {
            m_pFaceAnimation->UpdateMorphPalette(head->GetMorphPalettePtr(), int(head->GetMorphPaletteCount()));
        }
        FtPoseSkeletalParts(m_pModel, m_pInstance);
        // A head drawn rigidly by its bone is skinned all the same, for its face.
        const FModel::ModelPart* headPart = head ? m_pModel->GetPart(0, m_HeadPart) : nullptr;
        // The rigid flag makes the extra call necessary: without it the morph weights written
        // above would not reach the head's mesh. The instance's own mesh and shader go before the
        // model's.
        if (headPart && (headPart->GetPartFlags() & FModel::PART_RIGID_BONE)) {
            FMesh* mesh = head->GetMesh() ? head->GetMesh() : headPart->GetMesh();
            FShader* shader = head->GetShader() ? head->GetShader() : headPart->GetShader();
            if (mesh && shader && shader->IsKindOf(FWiiShader::StaticGetClass())) {
                static_cast<FWiiShader*>(shader)->UpdateSkinningEx(
                    mesh, head->GetSkinPalettePtr(), head->GetMorphPalettePtr(), int32_t(head->GetSkinPaletteCount()),
                    int32_t(head->GetMorphPaletteCount()), head->GetSubChannelID());
            }
        }
    }
    m_PoseDirty = 0;
    m_PoseCount++;
}

// The scene passed in is ignored; he is drawn in a local one with the interface camera, and not at
// all without a device or camera.
void ZBWiiProfessor::Render(FScene*) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (!device || !camera) return;
    FScene scene(device, camera);
    if (m_State == STATE_HIDDEN) return;
    // Both switches are read before they are changed and put back at the end, so that whatever is
    // drawn next finds the device as it was.
    const int blending = device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND);
    const int depthTest = device->IsEnabled(FGraphicsDevice::STATE_DEPTHTEST);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
    // He stands in front of whatever the interface drew: its depth goes, its colours stay.
    device->Clear(zbwiiprofessor::kClearDepth, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
    if (m_pModel && m_pInstance) {
        FMatrix4 place;
        FtMatrixTranslation(&place, kPlaceX, 0.0f, 0.0f);
        m_pGame->DrawModelInstance(&scene, m_pModel, m_pInstance, place, m_pGame->GetUILight());
    }
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, blending);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, depthTest);
}

void ZBWiiProfessor::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimClock = 0.0f;
    // Lets the first request after the intro through unchanged while the awards screen is up, so
    // that he can make his entrance before he settles to watching.
    m_Pass = 1;
    if (State != DISPLAY_INTRO) FUIContext::SetState(DISPLAY_INTRO);
}

void ZBWiiProfessor::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    // A pass that was not used ends with the outro, so it cannot excuse a later request.
    m_Pass = 0;
    m_AnimClock = 0.0f;
    if (State != DISPLAY_OUTRO) FUIContext::SetState(DISPLAY_OUTRO);
}

void ZBWiiProfessor::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }
