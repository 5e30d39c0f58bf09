/*
 * Runs a turtle that drives on its wheel shapes towards the nearest salad it can see, or towards
 * the pointer of the player operating it; it eats salads, snaps at pointers near its head and
 * hides after a hard knock. Tick is the centre: it locates the head, looks for a pointer, picks a
 * goal, sets wheels and facing, then advances the time of the current state's clip. Contact and
 * SuckedIn change the state from outside, and the next Tick acts on it. PreDraw turns clip and
 * time into bones. EventJobDone builds the skeletons, clip copies, wheel indices and slots that
 * the others use.
 */
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiturtle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisalad.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiTurtle, ZBWiiPart)

namespace zbwiiturtle {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kClipFlags = 4;
constexpr uint32_t kClipLooping = 2;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.5f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kLargest = 3.4028235e38f;
// Start loads the first pause and Tick walks through the rest in a ring: 1.5, 2.1, 1.4, 1.9, 1.7,
// then 1.5 again. The uneven lengths keep the idle clips from falling into a steady beat.
constexpr float kIdlePauses[ZBWiiTurtle::IDLE_PAUSE_COUNT] = {1.5f, 2.1f, 1.4f, 1.9f, 1.7f};
// Indexed by the CLIP_ constants when the constructor builds its load list, so the order here has
// to match theirs.
const char* const kClipNames[ZBWiiTurtle::CLIP_COUNT] = {
    "TurtleWalkAnimation", "TurtleEatAnimation",   "TurtleTurnAnimation", "TurtleScaredAnimation",
    "TurtleIdleAnimation", "TurtleIdle2Animation", "TurtleSnapAnimation"};
// Outputs "Logic" and "Info"; the teardown lets "Rope" slots go first. The
// turtle has no drag and no contact sound of the shared rules.
const B::ClassConstants kConstants = {"ZBWiiTurtle",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiTurtle::DEFAULT_COLOR,
                                      B::TEARDOWN_ROPE_LOGIC_INFO};
inline float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline FVector3 Sub(const FVector3& a, const FVector3& b) { return FVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
// Guards the salad search: one NaN or infinite coordinate in the head would spoil all the
// distances and ray directions worked out from it.
inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The translation sits in the fourth column of the first three rows.
FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }
// The direction taken through the transform's rotation.
FVector3 Turned(const FMatrix4& m, const FVector3& d) {
    // Only the upper 3 by 3 part is used, so the part's position has no effect on a direction.
    return FVector3(m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z,
                    m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
                    m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z);
}
// Gives null when the part, its level or the game is missing, or when the game is of another
// class; the class check is what makes the static_cast valid. Callers have to handle null.
ZBWiiGame* GameOf(const ZBWiiPart* part) {
    FLevel* level = part ? part->GetLevel() : nullptr;
    FGame* game = level ? level->GetGame() : nullptr;
    return game && game->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(game) : nullptr;
}
// The same pattern for a user's data: null for a missing user, missing data or data of another
// class.
ZBWiiUserData* DataOf(FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}
}  // namespace zbwiiturtle

ZBWiiTurtle::ZBWiiTurtle()
    : m_pOwnSkeleton(nullptr),
      m_pPoseSkeleton(nullptr),
      m_apClips{},
      m_apLoadedClips{},
      m_pCurrentAnimation(nullptr),
      m_fAnimationTime(0.0f),
      m_fIdleCountdown(0.0f),
      m_iState(STATE_READY),
      m_fHideTime(0.0f),
      m_matHead(FMatrix4::IDENTITY),
      m_fFacing(0.0f),
      m_pSnappedUser(nullptr),
      m_vWalkTarget(0.0f, 0.0f, 0.0f),
      m_pTargetSalad(nullptr),
      m_fWheelSpeed(0.0f),
      m_grEatSample(),
      m_grSnapSample(),
      m_iColor(DEFAULT_COLOR),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_iActionLevel(0),
      m_iAwardCounter(0),
      m_aiWheelShapes{-1, -1, -1},
      m_afIdlePauses{},
      m_iNextIdle(0),
      m_pSnapRumble(nullptr),
      m_iRopeSlot(-1),
      m_iArmorPart(-1) {
    using namespace zbwiiturtle;
    // The pauses are copied into the object, and Start and Tick read that copy rather than the
    // table.
    for (int i = 0; i < IDLE_PAUSE_COUNT; i++) m_afIdlePauses[i] = kIdlePauses[i];
    ClearEntityFlags(kDrawnAndTicked | FLAG_STATIC);
    RaiseEntityFlags(FLAG_TICK_EDITOR | FLAG_LOCK_TICK);
    FClass* clip = FSkeletalAnimation::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    // Each entry ties a resource name and class to the address of the member that receives it. The
    // members are owned references, released in the destructor.
    const JobEntry before[] = {
        {"Turtle", "TurtleSnapRumble", reinterpret_cast<FObject**>(&m_pSnapRumble), FInputEffect::StaticGetClass()},
    };
    // The clips arrive in m_apLoadedClips, not in m_apClips. EventJobDone makes this turtle's own
    // copies from them, and only the copies are posed.
    const JobEntry extra[] = {
        {"Turtle", "TurtleEatSample", reinterpret_cast<FObject**>(&m_grEatSample.Sound), sample},
        {"Turtle", "TurtleSnapSample", reinterpret_cast<FObject**>(&m_grSnapSample.Sound), sample},
        {"Turtle", kClipNames[CLIP_WALK], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_WALK]), clip},
        {"Turtle", kClipNames[CLIP_EAT], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_EAT]), clip},
        {"Turtle", kClipNames[CLIP_TURN], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_TURN]), clip},
        {"Turtle", kClipNames[CLIP_SCARED], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_SCARED]), clip},
        {"Turtle", kClipNames[CLIP_IDLE], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_IDLE]), clip},
        {"Turtle", kClipNames[CLIP_IDLE2], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_IDLE2]), clip},
        {"Turtle", kClipNames[CLIP_SNAP], reinterpret_cast<FObject**>(&m_apLoadedClips[CLIP_SNAP]), clip},
    };
    // Nothing is usable yet after this call: the skeletons, clip copies, wheel indices and slots
    // are filled in by EventJobDone.
    QueuePartJob("Turtle", before, extra);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(1.3f, 0.7f, 1.0f);
    m_Highlight.Offset = FVector3(-0.1f, 0.2f, 0.0f);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_CONTACTS;
}

ZBWiiTurtle::~ZBWiiTurtle() {
    FtSafeRelease(m_pSnapRumble);
    for (int i = 0; i < CLIP_COUNT; i++) {
        // Each copy lets go of the pose skeleton before it is released, so a copy still referenced
        // elsewhere does not keep pointing at a skeleton that this destructor releases further
        // down.
        if (m_apClips[i]) m_apClips[i]->SetSkeleton(nullptr);
        FtSafeRelease(m_apClips[i]);
        FtSafeRelease(m_apLoadedClips[i]);
    }
    FtSafeRelease(m_grEatSample.Sound);
    FtSafeRelease(m_grSnapSample.Sound);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pPoseSkeleton);
    FtSafeRelease(m_pSnappedUser);
    FtSafeRelease(m_pTargetSalad);
}

// ---- pieces --------------------------------------------------------------------------

float ZBWiiTurtle::Length(const FSkeletalAnimation* clip) {
    // Returns 0 for a missing clip and for a duration that is negative, zero or not finite, so the
    // comparisons in Tick work on a usable number. A clip with length 0 ends on the first tick
    // that moves its time above 0.
    const float length = clip ? clip->GetDuration() : 0.0f;
    return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

// Switches state and clip together and rewinds the time. Code that must keep the pose already
// reached, such as the change from STATE_TURN to STATE_TURN_BACK, sets m_iState directly instead.
void ZBWiiTurtle::Play(int32_t state, FSkeletalAnimation* clip) {
    m_iState = state;
    m_pCurrentAnimation = clip;
    m_fAnimationTime = 0.0f;
}

void ZBWiiTurtle::ReleaseSnapped() { FtSafeRelease(m_pSnappedUser); }

void ZBWiiTurtle::TurnModel() {
    FMatrix4 turn;
    // The facing is shown by the model offset alone, while the physics body keeps its orientation.
    // A facing of 1 gives half a turn about the vertical axis; -1 and 0 both give the model as
    // built.
    FtMatrixRotationY(&turn, m_fFacing > 0.0f ? zbwiiturtle::kPi : 0.0f);
    SetModelOffset(turn);
}

void ZBWiiTurtle::SetWheels(float speed) {
    // A positive speed drives the turtle towards -x under gravity straight
    // down; the device moves a body on its own wheel shapes against their
    // surface speed's sign, so it is handed the negated speed.
    // A body that fell asleep while the turtle stood is woken, or the new
    // speed would not move it.
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // A wheel index of -1 addresses every shape of body 0, so a model without the named wheel
        // shapes still moves.
        for (int32_t shape : m_aiWheelShapes) device->SetSurfaceVelocity(this, 0, shape, FVector3(0.0f, 0.0f, -speed));
        device->EnableSleep(this, 0, 0);
        device->EnableSleep(this, 0, 1);
    }
    // Remembered with the caller's sign, not the negated one, because Tick compares it with the
    // next speed it wants.
    m_fWheelSpeed = speed;
}

void ZBWiiTurtle::PlayOn(Sample& sample, int32_t remote, const FVector3* at, float volume) {
    FSoundDevice* sound = GetSoundDevice();
    // A sample that did not load or a missing sound device means silence, not an error.
    if (!sound || !sample.Sound) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, remote);
    // The voice is stored even on failure, as -1, so the sample never keeps the number of an
    // earlier voice after a failed start.
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, volume);
    // Without a position the voice keeps its default placement, which is how the operating
    // player's remote sound is played.
    if (at) sound->SetSoundPosition(voice, *at);
}

bool ZBWiiTurtle::CursorWorld(FUser* user, int mode, FVector3* at) const {
    // Projects the user's pointer into the level with z set to 0. It returns false and leaves the
    // output untouched when the user has no data or cursor, when there is no game, or when the
    // projection is not finite, so callers must test the result first.
    ZBWiiUserData* data = zbwiiturtle::DataOf(user);
    ZBWiiMotionCursor* cursor = data ? data->GetMotionCursor() : nullptr;
    ZBWiiGame* game = zbwiiturtle::GameOf(this);
    if (!cursor || !game) return false;
    const FVector2 w = game->GetWorldFromCursorPos(cursor->GetPosition(), FVector3(0.0f, 0.0f, 0.0f), mode, nullptr);
    if (!std::isfinite(w.x) || !std::isfinite(w.y)) return false;
    *at = FVector3(w.x, w.y, 0.0f);
    return true;
}

FVector3 ZBWiiTurtle::HeadPoint() {
    // The transform is rebuilt first if it is stale; otherwise the head would be taken from where
    // the turtle stood before its last move.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FMatrix4 model, world;
    // The head tag goes through the model offset before the part's transform, so the point changes
    // sides with the facing. A tag at (-0.5, 0.1, 0) becomes (0.5, 0.1, 0) under the half turn of
    // TurnModel. Tick measures its reaches and casts its rays from this point.
    FtMatrixMultiply(&model, &m_matHead, &GetModelOffset());
    FtMatrixMultiply(&world, &model, &GetTransform());
    return zbwiiturtle::Origin(world);
}

void ZBWiiTurtle::UntieRopes() {
    const FName rope("Rope");
    for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
        if (GetConnectSlotSystem(slot) != rope) continue;
        // The partner lets go first, because its slot number is read from this turtle's slot,
        // which the next line clears.
        if (ZBWiiPart* partner = GetConnectSlotPart(slot)) partner->Disconnect(GetConnectSlotPartSlot(slot));
        Disconnect(slot);
    }
}

// ---- the salad search ----------------------------------------------------------------

ZBWiiSalad* ZBWiiTurtle::FindSalad(const FVector3& head) {
    using namespace zbwiiturtle;
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    // The result carries no reference of its own; Tick adds one before keeping it.
    if (!level || !device || !Finite(head)) return nullptr;
    // The salads not yet eaten, nearest first (level order among equals):
    // the first one the head sees is the nearest seen, so the rays stop
    // there instead of going out to every salad nearer than the best so far.
    m_Candidates.clear();
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FLAG_DESTROYED)) continue;
        if (!entity->IsKindOf(ZBWiiSalad::StaticGetClass())) continue;
        auto* salad = static_cast<ZBWiiSalad*>(entity);
        // Relies on the order of the state values: everything above STATE_BITTEN_THRICE counts as
        // finished and is passed over.
        if (salad->GetState() > ZBWiiSalad::STATE_BITTEN_THRICE) continue;
        const float d2 = LengthSq(Sub(salad->GetPosition(), head));
        // A salad at the head itself gives no direction to look in.
        if (!(d2 > 0.0f) || !std::isfinite(d2)) continue;
        m_Candidates.push_back(Candidate{d2, salad});
    }
    // The stable sort keeps salads at equal distance in level order, so the choice does not flip
    // between them from tick to tick.
    std::stable_sort(m_Candidates.begin(), m_Candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.DistanceSq < b.DistanceSq; });
    ZBWiiSalad* found = nullptr;
    FTArray<FPhysicsDevice::Hit> hits;
    for (const Candidate& candidate : m_Candidates) {
        const FVector3 to = Sub(candidate.Salad->GetPosition(), head);
        // The root is taken only for salads a ray is really cast at; sorting and comparing work on
        // squares. The length is above 0 because salads at the head were left out, so the division
        // below is defined.
        const float length = std::sqrt(candidate.DistanceSq);
        const FVector3 direction(to.x / length, to.y / length, to.z / length);
        // The list is shared by all the rays and must be emptied for each, or hits from the last
        // salad would count for this one.
        hits.Empty(-1);
        device->Raycast(FRay(head, direction), hits);
        const FPhysicsDevice::Hit* nearest = nullptr;
        float nearestSq = 0.0f;
        for (int h = 0; h < hits.GetCount(); h++) {
            // The ray starts at the turtle's own head, so its own shapes must not block the view.
            if (hits[h].pEntity == this) continue;
            const float s = LengthSq(Sub(hits[h].Point, head));
            // The hits are not assumed to be sorted, so the nearest is searched for here. Of two
            // hits at the same distance the later one wins.
            if (!nearest || s <= nearestSq) {
                nearest = &hits[h];
                nearestSq = s;
            }
        }
        // The salad is in sight only if it is the very first thing hit. With a wall at distance 2
        // and the salad at 3 the wall is nearest, and the next candidate is tried.
        if (nearest && nearest->pEntity == candidate.Salad) {
            found = candidate.Salad;
            break;
        }
    }
    hits.Empty(-1);
    // The candidates are bare pointers without references, so none are left behind for a later
    // tick, when a salad might be gone.
    m_Candidates.clear();
    return found;
}

// ---- the snap ------------------------------------------------------------------------

void ZBWiiTurtle::SnapAt(FUser* user, FInputDevice* input, const FVector3& head) {
    // A turtle in its shell, or on its way in or out, makes no sound and no rumble. The snap state
    // below is entered all the same.
    if (m_iState != STATE_HIDE && m_iState != STATE_HIDDEN && m_iState != STATE_EMERGE) {
        const Interactive& operation = GetInteractive();
        // The operating player hears the snap on the remote at the sample's own volume. The second
        // PlayOn, at the head in the level, is scaled by the effects volume as well.
        if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
            PlayOn(m_grSnapSample, operation.UserIndex, nullptr, m_grSnapSample.Volume);
        }
        if (input && m_pSnapRumble) {
            const FTArray<int32_t>& devices = user->GetDeviceIds();
            for (int i = 0; i < devices.GetCount(); i++) {
                // Only the first controller among the user's devices rumbles; the loop stops
                // there.
                if (input->GetDeviceType(devices[i]) != FInputDevice::TYPE_CONTROLLER) continue;
                input->StartEffect(devices[i], m_pSnapRumble);
                break;
            }
        }
        ZBWiiGame* game = zbwiiturtle::GameOf(this);
        const float effects = game && std::isfinite(game->GetEffectsVolume()) ? game->GetEffectsVolume() : 1.0f;
        PlayOn(m_grSnapSample, -1, &head, m_grSnapSample.Volume * effects);
    }
    // The new reference is taken before the old one is dropped, so the user survives even if both
    // are the same. It is held until BiteUser or another ReleaseSnapped lets go.
    user->AddRef();
    FtSafeRelease(m_pSnappedUser);
    m_pSnappedUser = user;
    Play(STATE_SNAP, m_apClips[CLIP_SNAP]);
}

void ZBWiiTurtle::BiteUser(const FVector3& head) {
    FVector3 w;
    // The pointer is read again here, halfway through the clip, so a player who pulled away since
    // SnapAt gets off.
    if (m_pSnappedUser && CursorWorld(m_pSnappedUser, 1, &w)) {
        const float dx = w.x - head.x, dy = w.y - head.y;
        // The pointer lies at z = 0, so head.z itself is the depth difference. The sum is a
        // squared distance and is compared with a squared reach.
        if (dx * dx + dy * dy + head.z * head.z < SNAP_REACH_SQ) {
            if (ZBWiiUserData* data = zbwiiturtle::DataOf(m_pSnappedUser)) {
                data->SetUserState(BITTEN_USER_STATE);
                if (FUserManager* users = FtGetUserManager()) {
                    // The cursor is changed under the user manager's lock, as Tick does when it
                    // reads the cursors. Tick has already given up its own lock when it calls
                    // this.
                    FLocked lock(users);
                    if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) {
                        cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_BITE);
                    }
                }
            }
        }
    }
    // Hit or miss, the user is let go, which lets Tick look for a pointer to snap at again.
    ReleaseSnapped();
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiTurtle::Start() {
    ZBWiiPart::Start();
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // The centre of mass is set a quarter of a unit below the body's origin; a low centre
        // makes the body harder to tip over.
        device->SetBaryCenterAtLocalPosition(this, 0, FVector3(0.0f, -0.25f, 0.0f));
    }
    m_fWheelSpeed = 0.0f;
    m_pCurrentAnimation = nullptr;
    m_fAnimationTime = 0.0f;
    m_fHideTime = 0.0f;
    m_fIdleCountdown = m_afIdlePauses[0];
    // The first pause is already in use, so the ring goes on at index 1. The remainder keeps the
    // index in range even for a table of one entry.
    m_iNextIdle = 1 % IDLE_PAUSE_COUNT;
    m_iState = STATE_READY;
    ZBWiiGame* game = zbwiiturtle::GameOf(this);
    // Read once for the whole run; Tick snaps at pointers only when this is not zero.
    m_iActionLevel = game ? game->IsActionLevel() : 0;
}

void ZBWiiTurtle::Stop() {
    ZBWiiPart::Stop();
    m_fWheelSpeed = 0.0f;
    m_pCurrentAnimation = nullptr;
    m_fAnimationTime = 0.0f;
    // Done after the clip is dropped, so the turtle stands in its rest pose with the model offset
    // matching its facing.
    TurnModel();
    m_fIdleCountdown = 0.0f;
    FtSafeRelease(m_pTargetSalad);
    ReleaseSnapped();
    m_iAwardCounter = 0;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // PreDraw may have left the pose skeleton in the model instance; this puts the rest skeleton
    // back.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
}

// From here Tick returns early and Contact ignores knocks, until Start sets the state to
// STATE_READY again.
void ZBWiiTurtle::SuckedIn() { m_iState = STATE_SUCKED_IN; }

void ZBWiiTurtle::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiturtle;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || m_iState == STATE_SUCKED_IN) return;
    // A time step that is not finite counts as 0. Added to m_fAnimationTime it would stay there
    // and no later comparison with a clip length would work.
    if (!std::isfinite(dt)) dt = 0.0f;
    FLevel* level = GetLevel();
    const bool running = level && !level->IsEditor() && !level->IsPaused() && !level->IsStopped();
    // In the editor, while paused or stopped, and for a producer's template, only the facing is
    // shown; no state, wheel or pulse changes.
    if (!running || (GetPartFlags() & PART_PRODUCER_TEMPLATE)) {
        TurnModel();
        return;
    }
    ZBWiiGame* game = GameOf(this);
    // 4. Eaten salads count towards the award in the level editor.
    if (m_pTargetSalad && m_pTargetSalad->GetState() == ZBWiiSalad::STATE_EATEN && game &&
        ZBWiiClassLookup::IsA(game->GetCurrentMode(), ZBWiiClassLookup::EDITOR_MODE)) {
        m_iAwardCounter++;
        if (m_iAwardCounter >= AWARD_COUNT) {
            if (ZBWiiAwards* awards = game->GetAwards()) awards->CheckCondition(AWARD_CONDITION);
        }
    }
    // 5. and 6.
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    const FVector3 head = HeadPoint();
    FPhysicsDevice* device = GetPhysicsDevice();
    // 7. A pointer near the head is snapped at.
    bool snapped = false;
    // One snap at a time: no new pointer is looked for while a user is still held or the snap clip
    // is running.
    if (m_iActionLevel && !m_pSnappedUser && m_iState != STATE_SNAP) {
        if (FUserManager* users = FtGetUserManager()) {
            FLocked lock(users);
            for (int i = 0; i < users->GetUserCount() && !snapped; i++) {
                FUser* user = users->GetUser(i);
                FVector3 w;
                if (!user || !CursorWorld(user, 0, &w)) continue;
                const float dx = w.x - head.x, dy = w.y - head.y;
                // Written as a negated "less than" so that a distance that is not a number counts
                // as out of reach.
                if (!(dx * dx + dy * dy + head.z * head.z < SNAP_REACH_SQ)) continue;
                SnapAt(user, input, head);
                snapped = true;
            }
        }
    }
    // 8. The goal: the operating player's pointer, or the salad in sight.
    bool goal = false;
    // A snap in this tick leaves goal false, so the branch without a goal stops the wheels while
    // STATE_SNAP is kept.
    if (!snapped) {
        if (GetPartFlags() & PART_OPERATED) {
            // An operated turtle forgets its salad and follows the pointer that CursorChange
            // passes on through m_vWalkTarget. With no target salad it does not start eating
            // either.
            FtSafeRelease(m_pTargetSalad);
            goal = true;
        } else {
            ZBWiiSalad* salad = FindSalad(head);
            // The new salad is referenced before the old one is released; when it is the same
            // salad, the other order could destroy it.
            if (salad) salad->AddRef();
            FtSafeRelease(m_pTargetSalad);
            m_pTargetSalad = salad;
            if (salad) {
                m_vWalkTarget = salad->GetPosition();
                goal = true;
            }
        }
    }
    // Starts from the present facing, so without a goal, or with a goal exactly level with the
    // head, nothing asks for a turn.
    float desired = m_fFacing;
    if (goal) {
        // 9. The plane through the head along the gravity divides front from back.
        const FVector3 g = device ? device->GetGravity() : FVector3(0.0f, 0.0f, 0.0f);
        FVector3 along(g.x, g.y, 0.0f);
        // Without gravity in the plane, or without a device, the turtle's own downward direction
        // stands in for it.
        if (g.x == 0.0f && g.y == 0.0f) along = Turned(GetTransform(), FVector3(0.0f, -1.0f, 0.0f));
        // (along) x (0, 0, 1), normalised.
        FVector3 normal(along.y, -along.x, 0.0f);
        const float n = std::sqrt(LengthSq(normal));
        float s = 0.0f;
        if (n > 0.0f && std::isfinite(n)) {
            // With gravity (0, -1) the normal is (-1, 0), so s is the distance towards -x. A salad
            // 2 units to the left gives s = 2, a positive speed and facing -1; one 2 units to the
            // right gives s = -2, a negative speed and facing 1.
            normal = FVector3(normal.x / n, normal.y / n, 0.0f);
            const FVector3 offset = Sub(m_vWalkTarget, head);
            s = normal.x * offset.x + normal.y * offset.y;
        }
        const float distSq = LengthSq(Sub(m_vWalkTarget, head));
        float speed = 0.0f;
        // Inside the dead band the speed is 0, which keeps the turtle from rocking back and forth
        // across its goal. Outside it the speed grows with the distance until it reaches MAX_SPEED
        // either way.
        if (std::fabs(s) > DEAD_BAND) speed = std::fmin(std::fmax(SPEED_FACTOR * s, -MAX_SPEED), MAX_SPEED);
        if (s < 0.0f) desired = 1.0f;
        if (s > 0.0f) desired = -1.0f;
        // Only a ready or walking turtle drives; turning, eating, hiding and the other states
        // stand still. This also stops the wheels on the tick after Contact has sent it into its
        // shell.
        if (m_iState != STATE_READY && m_iState != STATE_WALK) speed = 0.0f;
        // Tiny changes are not sent, since each call of SetWheels also wakes the body. A change
        // from 0.500 to 0.505 is ignored, one from 0.50 to 0.52 is passed on.
        if (std::fabs(m_fWheelSpeed - speed) > 0.01f) SetWheels(speed);
        // The order of these tests is the priority: eat, then turn, then walk. Eating starts only
        // from STATE_READY, so a walking turtle first has to come to rest or finish its walk clip.
        if (distSq < EAT_REACH_SQ && m_iState == STATE_READY && m_pTargetSalad) {
            Play(STATE_EAT, m_apClips[CLIP_EAT]);
            const float effects = game && std::isfinite(game->GetEffectsVolume()) ? game->GetEffectsVolume() : 1.0f;
            PlayOn(m_grEatSample, -1, &head, m_grEatSample.Volume * effects);
        } else if (desired != m_fFacing && m_iState != STATE_TURN && m_iState != STATE_HIDE &&
                   m_iState != STATE_HIDDEN && m_iState != STATE_EMERGE) {
            Play(STATE_TURN, m_apClips[CLIP_TURN]);
        } else if (speed != 0.0f && m_iState == STATE_READY) {
            Play(STATE_WALK, m_apClips[CLIP_WALK]);
        } else if (speed == 0.0f && m_iState == STATE_WALK) {
            Play(STATE_READY, nullptr);
        }
    } else {
        // 10. Nothing to go for.
        if (m_iState != STATE_IDLE && m_iState != STATE_HIDE && m_iState != STATE_HIDDEN &&
            m_iState != STATE_EMERGE && m_iState != STATE_SNAP) {
            Play(STATE_READY, nullptr);
        }
        if (std::fabs(m_fWheelSpeed) > 0.01f) SetWheels(0.0f);
    }
    // 11. The state's own step.
    const float length = Length(m_pCurrentAnimation);
    const bool clip = m_pCurrentAnimation != nullptr;
    switch (m_iState) {
        case STATE_READY:
            // The pause runs down only in STATE_READY, so walking or eating holds it where it is.
            m_fIdleCountdown -= dt;
            if (m_fIdleCountdown <= 0.0f) {
                m_fIdleCountdown = m_afIdlePauses[m_iNextIdle];
                m_iNextIdle = (m_iNextIdle + 1) % IDLE_PAUSE_COUNT;
                Play(STATE_IDLE, m_apClips[m_fFacing > 0.0f ? CLIP_IDLE2 : CLIP_IDLE]);
                ReleaseSnapped();
            }
            break;
        case STATE_IDLE:
            m_fAnimationTime += dt;
            if (clip && m_fAnimationTime > length) {
                Play(STATE_READY, nullptr);
                ReleaseSnapped();
            }
            break;
        case STATE_TURN:
            m_fAnimationTime += dt;
            // At the end of the clip the facing changes and STATE_TURN_BACK plays the same clip
            // backwards. With length 1, time 0.95 and dt 0.1 the sum 1.05 is held at 1, the model
            // flips there, and the time then runs from 1 down to 0.
            if (clip && m_fAnimationTime > length) {
                m_fAnimationTime = length;
                m_iState = STATE_TURN_BACK;
                m_fFacing = desired;
            }
            break;
        // Both states run a clip in reverse, the turn or the retreat into the shell, and end once
        // the time falls below 0.
        case STATE_TURN_BACK:
        case STATE_EMERGE:
            m_fAnimationTime -= dt;
            if (clip && m_fAnimationTime < 0.0f) {
                Play(STATE_READY, nullptr);
                ReleaseSnapped();
            }
            break;
        case STATE_HIDE:
            m_fAnimationTime += dt;
            if (clip && m_fAnimationTime > length) {
                // Held at the last frame while hidden, which is also the point from which
                // STATE_EMERGE starts counting down.
                m_fAnimationTime = length;
                m_iState = STATE_HIDDEN;
                m_fHideTime = 0.0f;
            }
            break;
        case STATE_HIDDEN:
            m_fHideTime += dt;
            if (m_fHideTime > HIDE_TIME) m_iState = STATE_EMERGE;
            break;
        case STATE_EAT:
            m_fAnimationTime += dt;
            if (clip && m_fAnimationTime > length) {
                m_fAnimationTime = length;
                m_iState = STATE_READY;
                m_fFacing = desired;
                if (m_pTargetSalad) {
                    // The bite counts only once the clip has run out; an eating turtle that is
                    // knocked or loses sight of the salad before that takes nothing. Going back to
                    // STATE_READY lets the next tick start another bite at the same salad.
                    m_pTargetSalad->BiteOff();
                    ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
                }
            }
            break;
        case STATE_SNAP: {
            const float old = m_fAnimationTime;
            m_fAnimationTime += dt;
            if (clip && m_fAnimationTime > length) {
                m_fAnimationTime = 0.0f;
                m_iState = STATE_READY;
            } else if (clip && old <= 0.5f * length && 0.5f * length <= m_fAnimationTime) {
                BiteUser(head);
            }
            break;
        }
        // Walking is handled here. At the end of the clip the state falls back to STATE_READY, and
        // the next tick starts the walk anew while there is still a speed to drive at.
        default:
            m_fAnimationTime += dt;
            if (clip && m_fAnimationTime > length) {
                m_fAnimationTime = 0.0f;
                m_iState = STATE_READY;
                ReleaseSnapped();
            }
            break;
    }
    // 12.
    TurnModel();
}

void ZBWiiTurtle::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    if (!contact || m_iState == STATE_SUCKED_IN) return;
    // The squared speed is compared with a squared limit, which saves the root. The negated form
    // also lets a speed that is not a number pass without a scare.
    if (!(zbwiiturtle::LengthSq(contact->RelativeVelocity) > SCARE_SPEED_SQ)) return;
    // The wheels are left alone here; the next running Tick stops them because the state is no
    // longer ready or walking.
    switch (m_iState) {
        case STATE_HIDE: break;
        case STATE_EMERGE:
            // Back into the shell from the pose it has reached.
            m_iState = STATE_HIDE;
            m_pCurrentAnimation = m_apClips[CLIP_SCARED];
            break;
        case STATE_HIDDEN:
            // Another knock keeps it in for two more seconds.
            m_fHideTime = 0.0f;
            break;
        default: Play(STATE_HIDE, m_apClips[CLIP_SCARED]); break;
    }
}

void ZBWiiTurtle::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    if (!instance || !ZBWiiSkeletalDevice::ModelOf(this)) return;
    // The rest pose is the fallback when no clip is current or the pose skeleton could not be
    // made.
    FSkeleton* source = m_pOwnSkeleton;
    if (m_pCurrentAnimation && m_pPoseSkeleton) {
        const float speed = m_pCurrentAnimation->Speed;
        // A clip with speed 2 at time 1 is asked for 0.5. A speed that is zero, negative or not
        // finite leaves the time as it is, which avoids a bad division.
        const float t = speed > 0.0f && std::isfinite(speed) ? m_fAnimationTime / speed : m_fAnimationTime;
        // Writes into m_pPoseSkeleton, which EventJobDone gave to every clip copy. It has to come
        // before the palettes are refreshed, or the drawn pose would lag behind.
        m_pCurrentAnimation->UpdateBones(t);
        source = m_pPoseSkeleton;
    }
    if (source && instance->GetSkeleton() != source) instance->SetSkeleton(source);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiTurtle::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // Paired with the removal in InteractionStop; the name, object and handler have to be the
        // same in both.
        events->AddEventHandler(FName("CursorChange"), this, static_cast<FObject::HANDLER>(&ZBWiiTurtle::CursorChange));
    }
    // Drops the position of the last salad, so that it is not taken for the player's goal.
    m_vWalkTarget = FVector3(0.0f, 0.0f, 0.0f);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_MOVE);
}

void ZBWiiTurtle::InteractionStop() {
    ZBWiiPart::InteractionStop();
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(FName("CursorChange"), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiTurtle::CursorChange));
    }
}

void ZBWiiTurtle::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vWalkTarget);
}

// ---- orientation, slots, settings, the record and the snapshot -----------------------

void ZBWiiTurtle::RotateTo(float angle) {
    ZBWiiPart::RotateTo(angle);
    // Turning the part puts the facing back to what the flip setting says, whatever way the turtle
    // last walked: 1 when flipped, -1 otherwise.
    m_fFacing = GetFlipped() ? 1.0f : -1.0f;
    TurnModel();
}

void ZBWiiTurtle::Show(int show) {
    ZBWiiPart::Show(show);
    // A hidden turtle keeps no rope; its rope slots are freed on both sides.
    if (!show) UntieRopes();
}

void ZBWiiTurtle::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColorShader(m_iColor, m_iArmorPart);
    } else if (name == FName("Flip")) {
        SetFlipped(value.Value != 0 ? 1 : 0);
        m_fFacing = GetFlipped() ? 1.0f : -1.0f;
        TurnModel();
        // A rope tied on does not survive the turn.
        const FName rope("Rope");
        for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
            if (GetConnectSlotSystem(slot) != rope) continue;
            // The rope itself is destroyed here, unlike in Show, where it is only untied.
            // UntieRopes then clears whatever slots are still taken.
            if (ZBWiiPart* partner = GetConnectSlotPart(slot)) partner->Destroy(1);
        }
        UntieRopes();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
    }
}

int32_t ZBWiiTurtle::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name also reads as 0, so the caller cannot tell it from a setting that is 0.
    return 0;
}

int ZBWiiTurtle::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, zbwiiturtle::kConstants, slot, partnerSlot, partner,
                                               state, m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiTurtle::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiTurtle::Export(FArchive* archive) {
    if (!archive) return 0;
    // The order of the record is the base part, the rotation step, colour with players, the flip,
    // then the outputs. Import reads in exactly this order, so a change here needs the same change
    // there.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()))
             << uint8_t(GetFlipped() & 0xFF);
    ZBWiiLogicBase::ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiTurtle::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The turtle's own fields go into locals first and are applied only after the last failure
    // check.
    uint16_t rotation = 0, value = 0;
    uint8_t flip = 0;
    *archive >> rotation >> value >> flip;
    if (archive->IsFailed()) return 0;
    // The outputs are read before anything changes: a tail cut short there
    // leaves the turtle as it was.
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, m_iInfoOutTag, -1, -1);
    if (archive->IsFailed()) return 0;
    SetFlipped(flip != 0 ? 1 : 0);
    // The colour is in bits 4 to 7 and the players in bits 0 to 3: a value of 0x35 gives colour 3
    // and players 5.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t((value >> 4) & 0xF));
    RotateToGrid(rotation);
    SetPartInteractiveFlags(value & 0xFu);
    UpdateColorShader(m_iColor, m_iArmorPart);
    // Set after the flip and the rotation have been applied, so the facing matches the loaded flip
    // setting.
    m_fFacing = GetFlipped() ? 1.0f : -1.0f;
    TurnModel();
    return 1;
}

void ZBWiiTurtle::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_fFacing;
        return;
    }
    if (archive.IsFailed()) return;
    float facing = 0.0f;
    archive >> facing;
    if (archive.IsFailed() || !std::isfinite(facing)) return;
    // Only the sign is kept, so the facing stays one of -1, 0 and 1 even if the archive holds
    // something else: 0.3 becomes 1. A failed read or a value that is not finite leaves the
    // present facing.
    m_fFacing = facing > 0.0f ? 1.0f : facing < 0.0f ? -1.0f : 0.0f;
    TurnModel();
}

void ZBWiiTurtle::Destroyed() {
    // The connections are taken down while the part is still whole, before the base class does its
    // own part of the destruction.
    ZBWiiPartBehaviours::Teardown(this, zbwiiturtle::kConstants, nullptr);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiTurtle::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiturtle;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The turtle completes once.
    if (m_pOwnSkeleton || m_iRopeSlot >= 0) return;
    // The instance with the rest pose of its own, and the pose the clips drive.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (instance) m_pOwnSkeleton = S::CopySkeleton(instance);
    if (m_pOwnSkeleton) {
        // A second, deep copy: the clips move this one while m_pOwnSkeleton keeps the rest pose
        // that Stop gives back.
        FObject* copy = m_pOwnSkeleton->Clone(FName::NONE, FName::NONE, this, S::SKELETON_OBJECT_FLAGS,
                                              S::SKELETON_DEEP);
        if (copy && copy->IsKindOf(FSkeleton::StaticGetClass())) {
            m_pPoseSkeleton = static_cast<FSkeleton*>(copy);
        } else {
            // A copy of an unexpected class is released and m_pPoseSkeleton stays null; PreDraw
            // then shows the rest pose.
            FtSafeRelease(copy);
        }
    }
    // Each turtle poses its own copies of the clips, looping.
    for (int i = 0; i < CLIP_COUNT; i++) {
        // A clip that did not load leaves its place in m_apClips null, and the states that use it
        // play without a clip.
        if (!m_apLoadedClips[i]) continue;
        FObject* copy = m_apLoadedClips[i]->Clone(FName::NONE, FName::NONE, this, kClipFlags, 1);
        if (copy && copy->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            m_apClips[i] = static_cast<FSkeletalAnimation*>(copy);
            m_apClips[i]->RaiseClipFlags(kClipLooping);
            // A copy per turtle is needed because a clip holds the skeleton it poses; with a
            // shared clip, two turtles would move the same bones.
            m_apClips[i]->SetSkeleton(m_pPoseSkeleton);
        } else {
            FtSafeRelease(copy);
        }
    }
    // Kept in model space; HeadPoint takes it into the level whenever it is needed.
    H::FindTag(this, "Head", &m_matHead);
    // The wheels: the named shapes of body 0 (-1, every shape of the body, for one the model lacks).
    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* setup = model ? model->GetPhysicsSetup() : nullptr;
    // The body count is checked first, so a setup without bodies gives no geometry and the wheels
    // fall back to -1.
    FGeometry* geometry = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    for (int i = 0; i < WHEEL_COUNT; i++) {
        char name[64];
        // The names count from 1 while the array counts from 0: index 0 looks for
        // "TurtleWheel1Geometry".
        std::snprintf(name, sizeof name, "TurtleWheel%iGeometry", i + 1);
        m_aiWheelShapes[i] = geometry ? geometry->FindShape(FName(name)) : -1;
    }
    // The slot index also marks the build as done, since a second call of this method returns
    // early once it is 0 or more.
    m_iRopeSlot = AddConnectSlot(SLOT_SOCKET, H::FindTag(this, "Rope"), FName("Rope"), 0);
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    // Needs both output tags, so they are looked up just before.
    ZBWiiPartBehaviours::BuildOutputs(this, this, kConstants, m_iLogicOutTag, m_iInfoOutTag);
    // This part of the model takes the colour through UpdateColorShader; it is -1 when there is no
    // model or the model has no levels.
    m_iArmorPart = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("TurleArmorMesh")) : -1;
}
