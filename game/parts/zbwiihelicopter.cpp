/*
 * Runs a flyable helicopter part that lifts other parts on a rope. EventJobDone builds bones, wind
 * cone, emitters and logic shapes once the model is there; Start then adds a hook slot and Stop
 * removes it. During the run Tick drives everything: it spins the rotors, blows the wind, pushes
 * the body by player steering or by itself, and advances the rope. Picking up takes several calls:
 * Trigger remembers the nearest free rope slot, a button press tests the line to it and sets
 * HOOK_REQUESTED, and the next RopeStep spawns the rope and swaps that flag for CARRYING.
 */
#include "game/parts/zbwiihelicopter.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiHelicopter, ZBWiiPart)

namespace zbwiihelicopter {
constexpr float kPi = 3.14159265f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Start value for the nearest-of searches in Trigger and TestRope. They compare with a strict
// less-than, so a distance that overflowed to infinity or is not a number is never picked.
constexpr float kLargest = 3.4028235e38f;

FName AccelerationEvent() { return FName("Acceleration"); }
FName SpecialDownEvent() { return FName("SpecialDown"); }
FName RopeName() { return FName("Rope"); }
FName HookName() { return FName("Hook"); }

bool IsZero(const FVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool IsFinite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float DistanceSq(const FVector3& a, const FVector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
// Translation sits in the last column of the matrix, so a part at (5, 2, 0) has m[0][3] = 5 and
// m[1][3] = 2.
FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }
// (0, 1) turned by the transform as a direction: the part's up axis.
FVector2 UpAxis(const FMatrix4& world) { return FVector2(world.m[0][1], world.m[1][1]); }

// The origin of a part's tag (identity for a negative tag) through its world transform.
FMatrix4 TagWorld(ZBWiiPart* part, int32_t tag, FMatrix4* local) {
    // The world transform is computed lazily. Reading it while the dirty flag is set would place
    // the tag where the part was before its last move.
    if (part->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) part->UpdateTransform();
    const FMatrix4 t = tag >= 0 ? part->GetTagTransform(tag) : FMatrix4::IDENTITY;
    if (local) *local = t;
    FMatrix4 placed;
    // The tag's matrix goes first and the part's second, so the tag is placed in the part's own
    // space and then carried into the world. Swapping the two would turn the part's position by
    // the tag.
    FtMatrixMultiply(&placed, &t, &part->GetTransform());
    return placed;
}
}  // namespace zbwiihelicopter

const ZBWiiPartBehaviours::ClassConstants& ZBWiiHelicopter::Constants() {
    using B = ZBWiiPartBehaviours;
    // The row is filled by position, so its order has to match the fields of ClassConstants. It is
    // built on the first call and shared by reference with the teardown, contact sound, settings
    // and connection helpers below.
    static const B::ClassConstants row = {
        "ZBWiiHelicopter", false, 0, 0.0f, ZBWiiMotionCursor::TYPE_NONE, 0.0f, 0.0f,
        true, 8.0f, 500.0f, B::SOUND_NO_ENTITY_CONTACT, "HelicopterBounceSample",
        B::OUTPUT_LOGIC | B::OUTPUT_INFO | B::OUTPUT_INFO_IN, B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
        B::TAIL_NONE, 4, B::TEARDOWN_LOGIC_FIRST,
    };
    return row;
}

ZBWiiHelicopter::ZBWiiHelicopter()
    : m_HelicopterFlags(0), m_StartFlags(0), m_ColorIndex(4), m_OwnMass(0.0f), m_Acceleration(0.0f, 0.0f, 0.0f),
      m_LastPosition(0.0f, 0.0f, 0.0f), m_pOwnSkeleton(nullptr), m_CandidateSlotMatrix(FMatrix4::IDENTITY),
      m_pCandidate(nullptr), m_pRope(nullptr), m_LoadMass(0.0f), m_CandidateSlot(-1), m_HookSlot(-1),
      m_HookBindMatrix(FMatrix4::IDENTITY), m_HookBone(0), m_RotorBindMatrix(FMatrix4::IDENTITY), m_RotorAngle(0.0f),
      m_RotorBone(-1), m_TailRotorBindMatrix(FMatrix4::IDENTITY), m_TailRotorAngle(0.0f), m_TailRotorBone(-1),
      m_BodyPart(-1), m_EngineRumbleTimer(0.0f), m_pEngineRumble(nullptr), m_pWindPSys(nullptr),
      m_pWindEmitter(nullptr), m_pExhaustPSys(nullptr), m_pExhaustEmitter(nullptr), m_pParticleLevel(nullptr),
      m_ExhaustOffset(0.0f, 0.0f, 0.0f), m_InfoInTag(-1), m_InfoOutTag(-1), m_LogicOutTag(-1),
      m_WindTagMatrix(FMatrix4::IDENTITY), m_WindTagRotation(0.0f, 0.0f, 0.0f, 1.0f), m_pWindValue(nullptr),
      m_pWindCone(nullptr), m_pWindSourceData(nullptr), m_SuckedIn(0) {
    using namespace zbwiihelicopter;
    m_apInfoInputs.SetGrow(1);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    m_Highlight.Scale = FVector3(1.2f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    Flags &= ~kReady;
    Flags |= FEntity::FLAG_LOCK_TICK | FEntity::FLAG_TICK_EDITOR;
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_TRIGGER;
    FClass* sample = FSample::StaticGetClass();
    FClass* system = FParticleSystem::StaticGetClass();
    // Each entry carries the address of a member and the class expected in it. The destructor
    // releases all five of these members, so a new entry here needs a matching release there.
    const JobEntry extra[] = {
        {"Helicopter", "HelicopterEngineSample", reinterpret_cast<FObject**>(&m_EngineSample.Sound), sample},
        {"Helicopter", "HelicopterBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound), sample},
        {"Helicopter", "HelicopterEngineRumble", reinterpret_cast<FObject**>(&m_pEngineRumble),
         FInputEffect::StaticGetClass()},
        {"Wind", "WindPSys", reinterpret_cast<FObject**>(&m_pWindPSys), system},
        {"Helicopter", "HelicopterExhaustPSys", reinterpret_cast<FObject**>(&m_pExhaustPSys), system},
    };
    QueuePartJob("Helicopter", extra);
}

ZBWiiHelicopter::~ZBWiiHelicopter() {
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pWindSourceData);
    FtSafeRelease(m_pWindCone);
    // An emitter is destroyed through its system, so this has to run while the system pointers are
    // still held; they are released right after the loop. If Destroyed ran before, the emitters
    // are already null and the loop only passes over them.
    for (auto [system, emitter] : {std::pair<FParticleSystem*, FParticleEmitter**>{m_pWindPSys, &m_pWindEmitter},
                                   {m_pExhaustPSys, &m_pExhaustEmitter}}) {
        if (*emitter && system) {
            FLocked lock(system);
            system->DestroyEmitter(*emitter);
        }
        FtSafeRelease(*emitter);
    }
    FtSafeRelease(m_pWindPSys);
    FtSafeRelease(m_pExhaustPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pEngineRumble);
    FtSafeRelease(m_EngineSample.Sound);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pCandidate);
    FtSafeRelease(m_pRope);
    ReleaseInfoInputs();
    m_apInfoInputs.Empty(0);
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiHelicopter::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiHelicopter::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiHelicopter::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiHelicopter::EnableEmitters(bool on) {
    for (FParticleEmitter* emitter : {m_pWindEmitter, m_pExhaustEmitter}) ZBWiiPartBehaviours::SetEmitter(emitter, on);
}

void ZBWiiHelicopter::Show(int show) {
    ZBWiiPart::Show(show);
    // Hiding and showing both end with the emitters off. For a shown part, the next Tick switches
    // them on again if the engine runs; for a hidden one Tick returns early, so nothing else would
    // switch them off.
    EnableEmitters(false);
}

void ZBWiiHelicopter::SuckedIn() {
    EnableEmitters(false);
    if (m_pWindSourceData) m_pWindSourceData->Strength = 0.0f;
    // Tick reads this flag to keep the exhaust emitter off while the engine is still on. It holds
    // until Stop clears it.
    m_SuckedIn = 1;
}

void ZBWiiHelicopter::Destroyed() {
    // The systems are taken out of the level that EventJobDone added them to, which was kept for
    // this purpose, and not out of whatever GetLevel returns by now. The reference to that level
    // is dropped afterwards.
    if (m_pParticleLevel) {
        if (m_pWindPSys) m_pParticleLevel->RemoveParticleSystem(m_pWindPSys);
        if (m_pExhaustPSys) m_pParticleLevel->RemoveParticleSystem(m_pExhaustPSys);
    }
    FtSafeRelease(m_pParticleLevel);
    // A rope still held (the hook teardown let it go) goes with the helicopter.
    if (m_pRope) m_pRope->Destroy(0);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    for (auto [system, emitter] : {std::pair<FParticleSystem*, FParticleEmitter**>{m_pWindPSys, &m_pWindEmitter},
                                   {m_pExhaustPSys, &m_pExhaustEmitter}}) {
        if (!*emitter || !system) continue;
        {
            FLocked lock(system);
            system->DestroyEmitter(*emitter);
        }
        FtSafeRelease(*emitter);
    }
    ZBWiiPart::Destroyed();
}

// The list owns one reference for each entry, taken in Start. A part joined by two wires is listed
// twice and so is released twice.
void ZBWiiHelicopter::ReleaseInfoInputs() {
    for (int i = 0; i < m_apInfoInputs.GetCount(); i++) {
        if (m_apInfoInputs[i]) m_apInfoInputs[i]->Release();
    }
    m_apInfoInputs.Empty(-1);
}

void ZBWiiHelicopter::SetOutputs(bool high, uint32_t mask) {
    // A low output always goes out with an empty player mask, whatever the caller passed.
    ZBWiiSignalSteps::SetOutputs(this, high, high ? mask : 0);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiHelicopter::Start() {
    ZBWiiPart::Start();
    // Comes before the hook set-up, which looks up its bone tag in the current skeleton.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    m_OwnMass = device ? device->GetMass(this, -1) : 0.0f;
    // The mass scales every force below, so a reading that is negative or no number becomes 0
    // instead of spreading into the physics.
    if (!std::isfinite(m_OwnMass) || m_OwnMass < 0.0f) m_OwnMass = 0.0f;
    m_LoadMass = 0.0f;
    m_Acceleration = FVector3(0.0f, 0.0f, 0.0f);
    // Remembers whether the engine was set to run before play began. Stop puts these flags back,
    // and InteractionStop uses them to decide whether the engine keeps turning once the player
    // lets go.
    m_StartFlags = m_HelicopterFlags;
    m_EngineSample.Voice = -1;
    // The hook: a slot for the rope's end at the skeleton's bone tag "Rope",
    // holding the body of that tag's bone.
    m_HookSlot = -1;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    const int tag = skeleton ? skeleton->FindBoneTag(zbwiihelicopter::RopeName()) : -1;
    // The slot exists only during the run and Stop removes it. Without a rope tag, or with all
    // slots in use, m_HookSlot stays -1 and TestRope then refuses every pick-up.
    if (tag >= 0 && GetConnectSlotCount() < ZBWiiLogicBase::MAX_SLOTS) {
        m_HookSlot = AddConnectSlot(SLOT_PLUG, tag, zbwiihelicopter::HookName(), skeleton->GetBoneTagBone(tag));
    }
    // The parts wired to the info inputs.
    ReleaseInfoInputs();
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotType(i) != SLOT_SOCKET || GetConnectSlotSystem(i) != info) continue;
        ZBWiiPart* wire = GetConnectSlotPart(i);
        if (!wire || !wire->IsKindOf(ZBWiiLogicWire::StaticGetClass())) continue;
        ZBWiiPart* other = nullptr;
        // A wire has its two ends in slots 0 and 1. Whichever end is this helicopter, the part on
        // the other end is the one wanted; a wire with a loose other end adds nothing.
        if (wire->GetConnectSlotPart(0) == this) {
            other = wire->GetConnectSlotPart(1);
        } else if (wire->GetConnectSlotPart(1) == this) {
            other = wire->GetConnectSlotPart(0);
        }
        if (!other) continue;
        other->AddRef();
        m_apInfoInputs.PushBack(other);
    }
}

void ZBWiiHelicopter::Stop() {
    // The hook comes down: the rope's four connections undone, the slot gone.
    if (m_HookSlot >= 0) {
        if (m_pRope) {
            ZBWiiRope* rope = m_pRope;
            // The extra reference keeps the rope alive through the disconnects, since each of them
            // may drop a reference to it. The four calls mirror the four Connect calls in
            // RopeStep.
            rope->AddRef();
            Disconnect(m_HookSlot);
            rope->Disconnect(rope->GetSlotA());
            if (m_pCandidate && m_CandidateSlot >= 0) m_pCandidate->Disconnect(m_CandidateSlot);
            rope->Disconnect(rope->GetSlotB());
            // A helicopter destroyed during the run takes its rope along:
            // a rope tied to nothing would hang on in the run.
            if (GetEntityFlags() & FLAG_DESTROYED) rope->Destroy(0);
            rope->Release();
        }
        if (m_HookSlot < m_ConnectSlots.GetCount()) {
            // The partner is taken out of the slot before the slot is removed and released only
            // afterwards. If that release deletes the partner, the slot array no longer points to
            // it.
            ZBWiiPart* partner = m_ConnectSlots[m_HookSlot].Partner;
            m_ConnectSlots[m_HookSlot].Partner = nullptr;
            m_ConnectSlots.Remove(m_HookSlot);
            if (partner) partner->Release();
        }
        m_HookSlot = -1;
    }
    ReleaseInfoInputs();
    if (FInputDevice* input = GetInputDevice()) {
        if (m_pEngineRumble) input->StopEffect(GetInteractive().DeviceIndex, m_pEngineRumble);
    }
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    SetOutputs(false, 0);
    FtSafeRelease(m_pCandidate);
    FtSafeRelease(m_pRope);
    m_CandidateSlot = -1;
    ZBWiiPartBehaviours::StopVoice(this, m_EngineSample);
    // Brings back the engine setting from before the run, so changes made by operating the
    // helicopter or by "Activate" during play do not last. A pending request or a carried load is
    // forgotten along with them.
    m_HelicopterFlags = m_StartFlags;
    m_LoadMass = 0.0f;
    m_SuckedIn = 0;
    ZBWiiPart::Stop();
}

void ZBWiiHelicopter::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiihelicopter;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The rotor angles add up over time, so a single step that is no number would spoil them for
    // good.
    if (!std::isfinite(dt)) dt = 0.0f;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    // Wind, cone flags and emitters are dropped on each visible tick and raised again below only
    // while the engine runs. Code that clears ENGINE_ON therefore has nothing else to switch off
    // here.
    if (m_pWindSourceData) m_pWindSourceData->Strength = 0.0f;
    if (m_pWindCone) m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
    EnableEmitters(false);
    FLevel* level = GetLevel();
    // A helicopter without a level counts as being edited, so it gets no wind force, no sound and
    // no flight.
    const bool editing = !level || level->IsEditor();
    const bool producer = (GetPartFlags() & PART_PRODUCER_TEMPLATE) != 0;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4& world = GetTransform();
    if (m_HelicopterFlags & ENGINE_ON) {
        // The angles advance even in the editor and keep their value when the engine stops, so the
        // rotors halt where they are and go on from there.
        m_RotorAngle += ROTOR_SPEED * dt;
        m_TailRotorAngle += ROTOR_SPEED * dt;
        // A placed helicopter shows its particles in the editor too, but a producer template there
        // does not. The stricter test further down also keeps wind force, sound and flight from
        // templates and from the editor.
        if (!(producer && editing)) {
            if (m_pWindEmitter) {
                m_pWindEmitter->Enable(1);
                FMatrix4 tag;
                // Tag first, then world, for the position and likewise for the rotation, so the
                // emitter follows the tag as the helicopter moves and tilts.
                FtMatrixMultiply(&tag, &m_WindTagMatrix, &world);
                m_pWindEmitter->SetPosition(Origin(tag));
                FQuaternion turned;
                const FQuaternion rotation = GetRotation();
                FtQuaternionMultiply(&turned, &m_WindTagRotation, &rotation);
                m_pWindEmitter->SetRotation(turned);
            }
            if (m_pExhaustEmitter && !m_SuckedIn) {
                m_pExhaustEmitter->Enable(1);
                FVector3 offset;
                // The offset is only turned, not moved, and is then added to the position. With
                // offset (1, 0, 0), a helicopter at (5, 2, 0) turned a quarter counter-clockwise
                // puts the exhaust at (5, 3, 0).
                FtVec3TransformNormal(&offset, &m_ExhaustOffset, &world);
                const FVector3 position = GetPosition();
                m_pExhaustEmitter->SetPosition(
                    FVector3(position.x + offset.x, position.y + offset.y, position.z + offset.z));
                m_pExhaustEmitter->SetRotation(GetRotation());
            }
        }
        if (!editing && !producer) {
            if (m_pWindSourceData) m_pWindSourceData->Strength = WIND_STRENGTH;
            if (m_pWindCone) {
                m_pWindCone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
                FMatrix4 lift, placed;
                FtMatrixTranslation(&lift, 0.0f, WIND_LIFT, 0.0f);
                // The lift is applied before the world transform, so it runs along the
                // helicopter's own up axis and the cone tilts with the body.
                FtMatrixMultiply(&placed, &lift, &world);
                m_pWindCone->SetTransform(placed);
            }
            if (FSoundDevice* sound = GetSoundDevice()) {
                ZBWiiPartBehaviours::UpdateVoice(this, m_EngineSample);
                // A negative Voice means that no engine sound is held, so one is started. If
                // PlaySound fails, Voice stays at -1 and the next tick tries again. The position
                // is set only from the tick after the start.
                if (m_EngineSample.Voice < 0) {
                    if (m_EngineSample.Sound) {
                        const int voice = sound->PlaySound(m_EngineSample.Sound, uint32_t(m_EngineSample.PlayFlags),
                                                           FSoundDevice::CHANNEL_ANY, -1);
                        m_EngineSample.Voice = voice >= 0 ? voice : -1;
                        if (voice >= 0) {
                            sound->SetVolume(voice, m_EngineSample.Volume * ENGINE_VOLUME *
                                                        ZBWiiActionSound::EffectsVolume(this));
                        }
                    }
                } else {
                    sound->SetSoundPosition(m_EngineSample.Voice, GetPosition());
                }
            }
            if (FPhysicsDevice* device = GetPhysicsDevice()) {
                // A player's steering and the load's weight count only while the part is operated.
                // An engine left running without an operator flies by SelfFlight, which ignores
                // both.
                if (GetPartFlags() & PART_OPERATED) {
                    OperatedFlight(device, dt, input);
                } else {
                    SelfFlight(device);
                }
            }
        }
    } else {
        if (!editing) ZBWiiPartBehaviours::StopVoice(this, m_EngineSample);
        EnableEmitters(false);
    }
    // Runs before the posing below, so that PoseHook already sees a rope made or dropped in this
    // tick.
    RopeStep();
    if (skeleton) {
        // The bone indices were found in the part's own skeleton, while the current one may be the
        // skeleton taken for the device. The upper bound guards against one with fewer bones.
        if (m_RotorBone >= 0 && m_RotorBone < skeleton->GetBoneCount()) {
            FMatrix4 spin, pose;
            FtMatrixRotationY(&spin, m_RotorAngle);
            // The spin goes before the bind matrix, so the rotor turns about its own axis at its
            // place on the body. The pose is built from the bind matrix each time and does not
            // pile up rounding errors.
            FtMatrixMultiply(&pose, &spin, &m_RotorBindMatrix);
            ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_RotorBone, pose);
        }
        if (m_TailRotorBone >= 0 && m_TailRotorBone < skeleton->GetBoneCount()) {
            FMatrix4 spin, pose;
            // The tail rotor turns about its bone's z axis, unlike the main rotor, which turns
            // about y.
            FtMatrixRotationZ(&spin, m_TailRotorAngle);
            FtMatrixMultiply(&pose, &spin, &m_TailRotorBindMatrix);
            ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_TailRotorBone, pose);
        }
        PoseHook(skeleton);
    }
}

ZBWiiHelicopter::Push ZBWiiHelicopter::OperatedPush(const FVector3& g, float ownMass, float loadMass,
                                                   const FVector3& acceleration, const FVector2& h) {
    using namespace zbwiihelicopter;
    Push push;
    // Half of the load counts as the helicopter's own. With masses 2 and 4, m is 4, and under
    // gravity (0, -10, 0) the hover force is (0, 40, 0).
    const float m = ownMass + 0.5f * loadMass;
    const float ax = acceleration.x;
    const float az = acceleration.z;
    const FVector3 hover(-g.x * m, -g.y * m, -g.z * m);
    if (!IsFinite(g)) {
        // No gravity to carry: only the push along the up axis and the turn.
        push.Add(FVector3(ZERO_GRAVITY_PUSH * ownMass * h.x, ZERO_GRAVITY_PUSH * ownMass * h.y, 0.0f));
        push.AddTorque(STEER_TORQUE * std::clamp(ax, -STEER_CAP, STEER_CAP));
        return push;
    }
    push.Add(hover);
    // Reached without gravity, and also when the mass is 0. A hover force that is not zero implies
    // a gravity that is not zero, so the division by its length below has something to divide by.
    if (IsZero(hover)) {
        push.Add(FVector3(ZERO_GRAVITY_PUSH * ownMass * h.x, ZERO_GRAVITY_PUSH * ownMass * h.y, 0.0f));
        push.AddTorque(STEER_TORQUE * std::clamp(ax, -STEER_CAP, STEER_CAP));
        return push;
    }
    const float gl = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    const FVector3 u(-g.x / gl, -g.y / gl, -g.z / gl);
    // Up turned a quarter clockwise. Steering is measured against gravity and not against the
    // screen: for gravity pointing down, u is (0, 1) and right is (1, 0), so a reading of ax =
    // -0.5, az = 0 gives a = (0.5, 0), a push to the right.
    const FVector3 right(u.y, -u.x, 0.0f);
    const float tx = -ax, ty = -az;
    float a[2] = {tx * right.x + ty * u.x, tx * right.y + ty * u.y};
    for (float& c : a) {
        // The dead band works on each axis after the turn into the level's directions, so a
        // controller held nearly still causes no drift. The steering torque below uses the raw ax
        // and has no dead band.
        if (std::fabs(c) < DEAD_BAND) c = 0.0f;
    }
    push.Add(FVector3(STEER_FORCE * m * a[0], STEER_FORCE * m * a[1], 0.0f));
    // The level's up direction in the plane (up when the gravity has none there).
    FVector2 u2(u.x, u.y);
    const float ul = std::sqrt(u2.x * u2.x + u2.y * u2.y);
    u2 = ul > 0.0f ? FVector2(u2.x / ul, u2.y / ul) : FVector2(0.0f, 1.0f);
    // Sine of the angle from the helicopter's up axis to the level's up, positive
    // counter-clockwise. Leaning right with h = (0.6, 0.8) under plain downward gravity gives s =
    // 0.6, leaning left gives -0.6, and upright gives 0.
    const float s = h.x * u2.y - h.y * u2.x;
    push.AddTorque(RIGHTING_TORQUE * std::clamp(s, -1.0f, 1.0f));
    float k = 1.0f;
    // Steering that works against the righting turn fades as the tilt grows: k is 1 when upright,
    // 0.5 when the cosine is halfway to FADE_COSINE, and 0 from there on. This keeps a held
    // controller from rolling the helicopter over. Steering that helps it upright keeps its full
    // strength.
    if ((ax < 0.0f && s > 0.0f) || (ax > 0.0f && s < 0.0f)) {
        const float c = std::clamp(h.x * u2.x + h.y * u2.y, FADE_COSINE, 1.0f);
        k = (c - FADE_COSINE) / (1.0f - FADE_COSINE);
    }
    push.AddTorque(STEER_TORQUE * std::clamp(ax, -STEER_CAP, STEER_CAP) * k);
    return push;
}

ZBWiiHelicopter::Push ZBWiiHelicopter::SelfPush(const FVector3& g, float ownMass, const FVector2& h) {
    using namespace zbwiihelicopter;
    Push push;
    // With no usable gravity there is no level up, so the righting torque and the weight are left
    // out and only a lift along the own up axis remains, with its own strength.
    float lift = SELF_LIFT_ZERO_GRAVITY;
    if (IsFinite(g) && !IsZero(g)) {
        const float gl = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        FVector2 u2(-g.x / gl, -g.y / gl);
        const float ul = std::sqrt(u2.x * u2.x + u2.y * u2.y);
        u2 = ul > 0.0f ? FVector2(u2.x / ul, u2.y / ul) : FVector2(0.0f, 1.0f);
        const float s = h.x * u2.y - h.y * u2.x;
        push.AddTorque(RIGHTING_TORQUE * std::clamp(s, -1.0f, 1.0f));
        // Carries exactly the helicopter's own weight. The extra lift added below acts along the
        // tilted up axis, so a leaning helicopter also drifts sideways.
        push.Add(FVector3(-g.x * ownMass, -g.y * ownMass, -g.z * ownMass));
        lift = SELF_LIFT;
    }
    push.Add(FVector3(lift * ownMass * h.x, lift * ownMass * h.y, 0.0f));
    return push;
}

void ZBWiiHelicopter::Apply(FPhysicsDevice* device, const Push& push) {
    for (int i = 0; i < push.ForceCount; i++) device->AddForce(this, -1, push.Forces[i], 0);
    // A torque is a single number because the turning is about z, the axis that points out of the
    // plane of play.
    for (int i = 0; i < push.TorqueCount; i++) device->AddTorque(this, -1, FVector3(0.0f, 0.0f, push.Torques[i]), 0);
}

void ZBWiiHelicopter::OperatedFlight(FPhysicsDevice* device, float dt, FInputDevice* input) {
    using namespace zbwiihelicopter;
    Apply(device, OperatedPush(device->GetGravity(), m_OwnMass, m_LoadMass, m_Acceleration, UpAxis(GetTransform())));
    const Interactive& operation = GetInteractive();
    m_EngineRumbleTimer -= dt;
    // InteractionStart sets the timer to 0, so the first tick with a positive dt starts the effect
    // at once. After that it is started again each RUMBLE_PERIOD for as long as the part is
    // operated.
    if (m_EngineRumbleTimer < 0.0f) {
        FInputDevice* rumble = input ? input : GetInputDevice();
        if (rumble && m_pEngineRumble) rumble->StartEffect(operation.DeviceIndex, m_pEngineRumble);
        m_EngineRumbleTimer = RUMBLE_PERIOD;
    }
    const FVector3 position = GetPosition();
    const float d2 = DistanceSq(position, m_LastPosition);
    m_LastPosition = position;
    ZBWiiGame* game = GetGame();
    if (ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr) {
        // Progress grows with the squared distance of each tick. A step of 0.5 adds 250, while a
        // step of 0.03 gives 0.9 and is dropped. The last position has already moved on by then,
        // so dropped steps are not saved up.
        const float add = 1000.0f * d2;
        if (std::isfinite(add) && add >= 1.0f) {
            FLocked locked(profile->GetMutex());
            // The sum is made in 64 bits and capped at INT32_MAX, so a long flight cannot wrap to
            // a negative value. A huge step is capped before its cast, because casting a float
            // beyond the integer's range is undefined. The lock spans both the read and the write.
            const int64_t sum = int64_t(profile->GetVariousProgressValue(FLIGHT_PROGRESS)) +
                                (add < 2.0e9f ? int64_t(add) : int64_t(INT32_MAX));
            profile->SetVariousProgressValue(FLIGHT_PROGRESS, int32_t(sum < INT32_MAX ? sum : int64_t(INT32_MAX)));
        }
    }
    if (ZBWiiAwards* awards = game ? game->GetAwards() : nullptr) awards->CheckCondition(FLIGHT_AWARD);
}

void ZBWiiHelicopter::SelfFlight(FPhysicsDevice* device) {
    Apply(device, SelfPush(device->GetGravity(), m_OwnMass, zbwiihelicopter::UpAxis(GetTransform())));
}

void ZBWiiHelicopter::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiHelicopter::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- the hook ------------------------------------------------------------------------

FVector3 ZBWiiHelicopter::HookPoint() {
    using namespace zbwiihelicopter;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    // Without a skeleton or rope tag the tag is -1, and TagWorld then gives the helicopter's own
    // origin as the hook point.
    const int tag = skeleton ? skeleton->FindBoneTag(RopeName()) : -1;
    return Origin(TagWorld(this, tag, nullptr));
}

FVector3 ZBWiiHelicopter::CandidatePoint() {
    using namespace zbwiihelicopter;
    if (!m_pCandidate) return FVector3(0.0f, 0.0f, 0.0f);
    return Origin(TagWorld(m_pCandidate, m_pCandidate->GetConnectSlotTagID(m_CandidateSlot), nullptr));
}

void ZBWiiHelicopter::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    using namespace zbwiihelicopter;
    ZBWiiPart::Trigger(sender, trigger);
    // The choice is frozen from the request until the load is dropped. Otherwise another part
    // passing by could replace the candidate whose slot the rope is tied to.
    if (!trigger || (m_HelicopterFlags & (HOOK_REQUESTED | CARRYING))) return;
    FEntity* other = trigger->pOther;
    // In this state the current candidate is let go and no new one is looked for. For any other
    // part the event means nothing here.
    if (trigger->State == 3) {
        if (other && other == m_pCandidate) {
            FtSafeRelease(m_pCandidate);
            m_CandidateSlot = -1;
        }
        return;
    }
    if (!other || !other->IsKindOf(ZBWiiPart::StaticGetClass()) || other->IsKindOf(ZBWiiHelicopter::StaticGetClass())) {
        return;
    }
    ZBWiiPart* part = static_cast<ZBWiiPart*>(other);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FVector3 position = GetPosition();
    float best = kLargest;
    // Measures the current candidate again where it is now, so it is replaced only by a slot that
    // is nearer at this moment. Distances run to the helicopter's position, not to the hook.
    if (m_pCandidate) {
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &m_CandidateSlotMatrix, &m_pCandidate->GetTransform());
        best = DistanceSq(Origin(placed), position);
    }
    const FName rope = RopeName();
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // Only slots of the "Rope" system with nothing attached can take the hook.
        if (part->GetConnectSlotSystem(i) != rope || part->GetConnectSlotPart(i)) continue;
        FMatrix4 local;
        const FMatrix4 placed = TagWorld(part, part->GetConnectSlotTagID(i), &local);
        const float q = DistanceSq(Origin(placed), position);
        // Ties keep the earlier choice, and a distance that is no number is turned away. With a
        // candidate 2 away, best is 4: a slot at 1.5 gives 2.25 and wins, another at 2 does not.
        if (!(q < best)) continue;
        if (part != m_pCandidate) FtReplaceCounted(m_pCandidate, part);
        m_CandidateSlotMatrix = local;
        m_CandidateSlot = i;
        best = q;
    }
}

bool ZBWiiHelicopter::TestRope() {
    using namespace zbwiihelicopter;
    if (!IsVisible() || m_HookSlot < 0 || m_CandidateSlot < 0 || !m_pCandidate) return false;
    const FVector3 pc = CandidatePoint();
    const FVector3 ph = HookPoint();
    const FVector3 d(pc.x - ph.x, pc.y - ph.y, pc.z - ph.z);
    const float dSq = d.x * d.x + d.y * d.y + d.z * d.z;
    // The lower limit also keeps the division by the length below away from zero. Written as a
    // negated comparison, it refuses a distance that is no number as well.
    if (!(dSq >= MIN_HOOK_DISTANCE_SQ) || !std::isfinite(dSq)) return false;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return false;
    const float length = std::sqrt(dSq);
    FTArray<FPhysicsDevice::Hit> hits;
    hits.SetGrow(8);
    device->Raycast(FRay(ph, FVector3(d.x / length, d.y / length, d.z / length)), hits);
    // The nearest hit of anything but the helicopter must be the candidate.
    float nearest = kLargest;
    FEntity* first = nullptr;
    for (int i = 0; i < hits.GetCount(); i++) {
        if (hits[i].pEntity == this) continue;
        const float q = DistanceSq(hits[i].Point, ph);
        if (q < nearest) {
            nearest = q;
            first = hits[i].pEntity;
        }
    }
    hits.Empty(0);
    return first != nullptr && first == m_pCandidate;
}

// Ends a pick-up at any stage, whether only requested or already carrying. With clearFlags false
// the flags and the output stay as they are, and the caller has to settle them.
void ZBWiiHelicopter::DropLoad(bool clearFlags) {
    if (m_pRope) {
        ZBWiiRope* rope = m_pRope;
        // The member is cleared first, so code that runs during the rope's destruction finds no
        // rope here. The local pointer still holds the reference, which is released last.
        m_pRope = nullptr;
        rope->Destroy(0);
        rope->Release();
    }
    FtSafeRelease(m_pCandidate);
    m_CandidateSlot = -1;
    m_LoadMass = 0.0f;
    if (!clearFlags) return;
    m_HelicopterFlags &= ~uint32_t(HOOK_REQUESTED | CARRYING);
    SetOutputs(false, 0);
}

void ZBWiiHelicopter::ToggleHook() {
    // One button does both: a press while requesting or carrying lets go, any other press tries to
    // pick up. A successful test only sets the flag; the rope itself is spawned by RopeStep in the
    // next Tick, outside the input event.
    if (m_HelicopterFlags & (HOOK_REQUESTED | CARRYING)) {
        DropLoad(true);
        return;
    }
    if (TestRope()) m_HelicopterFlags |= HOOK_REQUESTED;
}

void ZBWiiHelicopter::RopeStep() {
    FLevel* level = GetLevel();
    if ((m_HelicopterFlags & HOOK_REQUESTED) && m_pCandidate && !m_pRope) {
        // A candidate gone or hidden since the request is no pick-up.
        const bool gone = (m_pCandidate->GetEntityFlags() & FLAG_DESTROYED) || !m_pCandidate->IsVisible() ||
                          m_HookSlot < 0 || !level || level->IsEditor();
        if (gone) {
            DropLoad(true);
        } else {
            // With no info inputs wired, any candidate raises the output; otherwise only one of
            // the wired parts does. The rope is made in both cases, so the wiring decides the
            // signal and not what can be lifted.
            const bool matches = m_apInfoInputs.GetCount() == 0 || m_apInfoInputs.Find(m_pCandidate);
            if (matches) SetOutputs(true, (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0u);
            auto* rope = new (level, FName::NONE, FName::NONE, FLAG_LOAD_AT_ONCE) ZBWiiRope();
            if (rope) {
                rope->SetStorage(level->GetStorage());
                level->SpawnEntity(rope, this, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
                m_pRope = rope;  // the allocation's reference
                rope->SetType(ZBWiiRope::TYPE_HELICOPTER);
                // Each joint is recorded on both sides: hook with the rope's end A, candidate with
                // end B. Stop undoes all four, so a change here needs the same change there.
                Connect(m_HookSlot, rope->GetSlotA(), rope, SLOT_CONNECTED);
                rope->Connect(rope->GetSlotA(), m_HookSlot, this, SLOT_CONNECTED);
                m_pCandidate->Connect(m_CandidateSlot, rope->GetSlotB(), rope, SLOT_CONNECTED);
                rope->Connect(rope->GetSlotB(), m_CandidateSlot, m_pCandidate, SLOT_CONNECTED);
                // The rope is stopped while its shape is worked out from the two connected ends.
                // Only then is it taken out of the physics device, added again and started, so
                // that it enters the simulation with its final geometry.
                rope->Stop();
                rope->UpdateRopeGeometry();
                rope->UpdateMeshes();
                if (FPhysicsDevice* device = GetPhysicsDevice()) {
                    device->RemoveEntity(rope);
                    device->AddEntity(rope);
                    rope->Start();
                    // The load is the rope plus the part hooked directly to it. OperatedPush
                    // counts half of this sum, so it is kept finite and not negative like the own
                    // mass.
                    m_LoadMass = device->GetMass(rope, -1) + device->GetMass(m_pCandidate, -1);
                    if (!std::isfinite(m_LoadMass) || m_LoadMass < 0.0f) m_LoadMass = 0.0f;
                } else {
                    rope->Start();
                }
                // Request and carrying swap in one assignment, so this block cannot run a second
                // time for the same press.
                m_HelicopterFlags = (m_HelicopterFlags & ~uint32_t(HOOK_REQUESTED)) | CARRYING;
            } else {
                DropLoad(true);
            }
        }
    }
    // Repeated on each tick without a load, so the output also falls after a pick-up that failed
    // or was cancelled.
    if (!(m_HelicopterFlags & CARRYING)) SetOutputs(false, 0);
}

void ZBWiiHelicopter::PoseHook(FSkeleton* skeleton) {
    using namespace zbwiihelicopter;
    if (!skeleton || m_HookBone < 0 || m_HookBone >= skeleton->GetBoneCount()) return;
    // The bind pose is the default and is written even without a load, which brings the hook back
    // after a drop.
    FMatrix4 pose = m_HookBindMatrix;
    if ((m_HelicopterFlags & CARRYING) && m_pCandidate && m_pRope && m_pRope->IsVisible() &&
        !(m_pRope->GetEntityFlags() & FLAG_DESTROYED)) {
        const FMatrix4 slot = TagWorld(m_pCandidate, m_pCandidate->GetConnectSlotTagID(m_CandidateSlot),
                                       &m_CandidateSlotMatrix);
        FMatrix4 hook;
        FtMatrixMultiply(&hook, &m_HookBindMatrix, &GetTransform());
        const FVector3 a = Origin(hook), b = Origin(slot);
        // The hook is moved onto the load's slot in the plane only, keeping its depth and its own
        // rotation.
        const FVector3 d(b.x - a.x, b.y - a.y, 0.0f);
        FQuaternion inverse;
        const FQuaternion rotation = GetRotation();
        FtQuaternionInverse(&inverse, &rotation);
        FMatrix4 back;
        FtMatrixRotationQuaternion(&back, &inverse);
        FVector3 local;
        // The gap is measured in the world but the bone is posed in the part's space, so the
        // part's rotation is undone first. For a gap of (0, -2), an upright helicopter moves the
        // hook by (0, -2), and one turned a quarter counter-clockwise moves it by (-2, 0).
        FtVec3TransformNormal(&local, &d, &back);
        FMatrix4 move;
        FtMatrixTranslation(&move, local.x, local.y, 0.0f);
        FtMatrixMultiply(&pose, &m_HookBindMatrix, &move);
    }
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_HookBone, pose);
}

// ---- operation -----------------------------------------------------------------------

bool ZBWiiHelicopter::FromOperator(void* arguments) const {
    return ZBWiiDragTurn::FromOperator(this, arguments) != nullptr;
}

void ZBWiiHelicopter::InteractionStart(const Interactive& interactive) {
    using namespace zbwiihelicopter;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // InteractionStop has to remove these with the same names and handlers. A handler left
        // behind would go on steering a helicopter that nobody operates.
        events->AddEventHandler(AccelerationEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiHelicopter::Acceleration));
        events->AddEventHandler(SpecialDownEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiHelicopter::SpecialDown));
    }
    if (interactive.UserIndex >= 0) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
    m_HelicopterFlags |= ENGINE_ON;
    m_EngineRumbleTimer = 0.0f;
    m_LoadMass = 0.0f;
    // Starts the distance count here, so that the way covered since the last operation is not
    // added to the player's progress.
    m_LastPosition = GetPosition();
}

void ZBWiiHelicopter::InteractionStop() {
    using namespace zbwiihelicopter;
    m_EngineRumbleTimer = 0.0f;
    // The engine goes back to its setting from Start. One that was running before the player took
    // over keeps running and passes to SelfFlight; one the player started stops.
    m_HelicopterFlags = (m_HelicopterFlags & ~uint32_t(ENGINE_ON)) | (m_StartFlags & ENGINE_ON);
    if (FInputDevice* input = GetInputDevice()) {
        if (m_pEngineRumble) input->StopEffect(GetInteractive().DeviceIndex, m_pEngineRumble);
    }
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(AccelerationEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiHelicopter::Acceleration));
        events->RemoveEventHandler(SpecialDownEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiHelicopter::SpecialDown));
    }
    // The carried part drops; the request and carrying end with it, so the
    // output goes low and the next press picks up again.
    DropLoad(true);
    ZBWiiPart::InteractionStop();
}

void ZBWiiHelicopter::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // The direct press and the SpecialDown event both end in ToggleHook, so they share one state.
    ToggleHook();
}

void ZBWiiHelicopter::Acceleration(FObject*, void* arguments) {
    // Events that do not come from the current operator are ignored. An accepted reading stays in
    // force for every tick until the next one arrives.
    if (!FromOperator(arguments)) return;
    const auto* args = static_cast<const FInputMap::EventArgs*>(arguments);
    const FVector3 a(args->Vector[0], args->Vector[1], args->Vector[2]);
    // A reading that is no number would push with no number.
    if (!zbwiihelicopter::IsFinite(a)) return;
    m_Acceleration = a;
}

void ZBWiiHelicopter::SpecialDown(FObject*, void* arguments) {
    if (!FromOperator(arguments)) return;
    ToggleHook();
}

// ---- settings, connections and the record --------------------------------------------

void ZBWiiHelicopter::UpdateRotation() {
    using namespace zbwiihelicopter;
    FQuaternion flip, roll, rotation;
    // The flip is a half turn about the vertical axis and comes before the roll, so the step
    // always rolls about the world's z. With the 15 degree grid, step 6 is 90 degrees, or about
    // 1.571 radians.
    FtQuaternionRotationYawPitchRoll(&flip, GetFlipped() ? kPi : 0.0f, 0.0f, 0.0f);
    FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, float(GetRotationStep()) * GetRotationGridSize() * kPi / 180.0f);
    FtQuaternionMultiply(&rotation, &flip, &roll);
    SetRotation(rotation);
}

// The editor's turn ends in RotateToGrid, as the record's does.
void ZBWiiHelicopter::RotateTo(float angle) { ZBWiiPart::RotateTo(angle); }

void ZBWiiHelicopter::RotateToGrid(uint32_t step) {
    ZBWiiPart::RotateToGrid(step);
    // Rebuilds the rotation from step and flip after the base call, so that a flipped helicopter
    // keeps its flip when it is turned.
    UpdateRotation();
}

void ZBWiiHelicopter::Customize(const FName& name, const CustomizeValue& value) {
    const int32_t v = value.Value;
    if (name == FName("Flip")) {
        SetFlipped(v != 0 ? 1 : 0);
        // The flip is part of the rotation, so changing the flag alone would not turn the
        // helicopter.
        UpdateRotation();
    } else if (name == FName("Activate")) {
        // Only the flag changes here; the next Tick starts or stops rotors, wind and sound to suit
        // it.
        m_HelicopterFlags = v != 0 ? (m_HelicopterFlags | ENGINE_ON) : (m_HelicopterFlags & ~uint32_t(ENGINE_ON));
    } else {
        ZBWiiPartBehaviours::Customize(this, Constants(), name, v, &m_ColorIndex, m_BodyPart);
    }
}

int32_t ZBWiiHelicopter::GetCustomizeValue(const FName& name) {
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("Activate")) return (m_HelicopterFlags & ENGINE_ON) ? 1 : 0;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiHelicopter::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // m_HookSlot is -1 while there is no hook, so the test for a slot of at least 0 keeps an
    // invalid slot of -1 from being taken for the hook.
    if (slot >= 0 && slot == m_HookSlot) {
        // The hook takes one end of the helicopter's own rope.
        if (!partner || !partner->IsKindOf(ZBWiiRope::StaticGetClass()) || partnerSlot < 0 ||
            partnerSlot >= partner->GetConnectSlotCount()) {
            return 0;
        }
        SetConnectSlotPartSlot(slot, partnerSlot);
        ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
        return 1;
    }
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag, m_InfoInTag);
}

int ZBWiiHelicopter::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiHelicopter::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    if (!archive) return 1;
    uint16_t rotation = uint16_t(GetRotationStep());
    // Packs three settings into 16 bits as Import reads them: interactive flags in bits 0 to 3,
    // color in bits 4 to 7, engine in bit 8. Color 4 with flags 1 and the engine on gives 0x141.
    // Order and widths are the saved format, so Import has to change along with them.
    uint16_t packed = uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags()) |
                               ((m_HelicopterFlags & ENGINE_ON) ? 0x100u : 0u));
    uint8_t flipped = GetFlipped() ? 1 : 0;
    *archive << rotation << packed << flipped;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiHelicopter::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    if (!archive) return 1;
    // Everything is read into locals first and applied only after both failure checks, so a broken
    // record leaves the helicopter's own settings as they were.
    uint16_t rotation = 0, packed = 0;
    uint8_t flipped = 0;
    *archive >> rotation >> packed >> flipped;
    // A tail cut short changes nothing; the logic block's reader checks its
    // own count before it adds anything.
    if (archive->IsFailed()) return 1;
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, m_InfoOutTag, SKIP_TAG, m_InfoInTag);
    if (archive->IsFailed()) return 1;
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(int32_t((packed >> 4) & 0xF));
    SetFlipped(flipped != 0 ? 1 : 0);
    SetPartInteractiveFlags(packed & 0xF);
    // Before the model is built there is no body part to color. The index is kept and EventJobDone
    // applies it.
    if (m_BodyPart >= 0) UpdateColorShader(m_ColorIndex, m_BodyPart);
    ZBWiiPart::RotateToGrid(rotation);
    UpdateRotation();
    m_HelicopterFlags = (packed & 0x100) ? (m_HelicopterFlags | ENGINE_ON) : (m_HelicopterFlags & ~uint32_t(ENGINE_ON));
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiHelicopter::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The helicopter builds itself once.
    if (GetLogicValue() || !Model) return;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    if (instance) m_pOwnSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    if (m_pOwnSkeleton) {
        m_RotorBone = ZBWiiSkeletalDevice::FindBone(m_pOwnSkeleton, "BoneRotor");
        m_TailRotorBone = ZBWiiSkeletalDevice::FindBone(m_pOwnSkeleton, "BoneRotorTail");
        m_HookBone = ZBWiiSkeletalDevice::FindBone(m_pOwnSkeleton, "BoneHook");
        // The local matrices are taken before anything poses the bones. Tick and PoseHook start
        // from them each time, so they have to hold the rest pose.
        m_RotorBindMatrix = ZBWiiSkeletalDevice::BoneLocal(m_pOwnSkeleton, m_RotorBone);
        m_TailRotorBindMatrix = ZBWiiSkeletalDevice::BoneLocal(m_pOwnSkeleton, m_TailRotorBone);
        m_HookBindMatrix = ZBWiiSkeletalDevice::BoneLocal(m_pOwnSkeleton, m_HookBone);
    }
    m_BodyPart = Model->FindPart(0, FName("HelicopterBody"));
    // The rotor's wind: a cone blowing down from the "Wind" tag.
    m_pWindValue = new (this, FName::NONE, FName::NONE, 1) ZBWiiWindValue();
    const int windTag = Model->FindTag(FName("Wind"));
    m_WindTagMatrix = windTag >= 0 ? Model->GetTagTransform(windTag) : FMatrix4::IDENTITY;
    FtQuaternionRotationMatrix(&m_WindTagRotation, &m_WindTagMatrix);
    if (m_pWindValue) {
        // The value, the cone and its source data each keep their creation reference in a member
        // until the destructor. Tick needs the last two to switch the wind and to move the cone.
        m_pWindValue->SetSystemName(FName("WindSystem"));
        m_pWindCone = new ZBWiiSystemValue::ConeShape();
        m_pWindSourceData = new ZBWiiWindValue::WindSourceData();
        ZBWii2DCone cone;
        cone.SetPosition(FVector2(m_WindTagMatrix.m[0][3], m_WindTagMatrix.m[1][3]));
        cone.SetDirection(FVector2(0.0f, -1.0f));
        cone.SetRadius(WIND_RADIUS);
        cone.SetNearRadius(WIND_NEAR_RADIUS);
        cone.SetApertureAngle(WIND_APERTURE);
        m_pWindCone->SetCone(cone);
        // No wind blows until a Tick in the run finds the engine on.
        m_pWindSourceData->Strength = 0.0f;
        m_pWindCone->SetShapeData(m_pWindSourceData);
        m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        m_pWindValue->AddSourceShape(m_pWindCone);
        AddSystemValue(FName("WindSystem"), m_pWindValue);
    }
    m_LogicOutTag = Model->FindTag(FName("LogicOut"));
    m_InfoOutTag = Model->FindTag(FName("InfoOut"));
    m_InfoInTag = Model->FindTag(FName("InfoIn"));
    ZBWiiLogicValue* logic = new (this, FName::NONE, FName::NONE, 4) ZBWiiLogicValue();
    if (logic) {
        SetLogicValue(logic);
        AddSystemValue(FName("LogicSystem"), logic);
        // Gives up the creation reference, as the logic value is not kept in a member of this
        // class; the part holds it from here on.
        logic->Release();
        AddLogicOutShape(this, m_LogicOutTag);
        AddInfoInShape(this, m_InfoInTag);
        AddInfoOutShape(this, m_InfoOutTag);
    }
    FLevel* level = GetLevel();
    const int cluster = level ? level->GetClusterIndex() : 0;
    bool added = false;
    for (auto [system, emitter, name] :
         {std::tuple<FParticleSystem*, FParticleEmitter**, const char*>{m_pWindPSys, &m_pWindEmitter,
                                                                        "WindHelicopterEmitter"},
          {m_pExhaustPSys, &m_pExhaustEmitter, "ExhaustEmitter"}}) {
        if (!system) continue;
        {
            FLocked lock(system);
            *emitter = system->CloneEmitter(FName(name), FName::NONE, cluster);
        }
        // The member takes its own reference besides the system's. Destroyed or the destructor
        // gives it back after DestroyEmitter.
        if (*emitter) (*emitter)->AddRef();
        if (level) {
            level->AddParticleSystem(system);
            added = true;
        }
        system->Play();
    }
    // Has to be read now, while the cloned emitter still has the position it was authored with.
    // Tick overwrites it with world positions, and this offset is what it computes them from.
    if (m_pExhaustEmitter) m_ExhaustOffset = m_pExhaustEmitter->GetPosition();
    // The level is kept only if a system was added to it, and Destroyed uses that to take the
    // systems out again.
    if (added) FtReplaceCounted(m_pParticleLevel, level);
    m_EngineSample.PlayFlags |= 0x1;
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    // Color and rotation may have been set by Import or Customize before the model was there, so
    // both are applied again now that the body part is known.
    UpdateColorShader(m_ColorIndex, m_BodyPart);
    UpdateRotation();
}
