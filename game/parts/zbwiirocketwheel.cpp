/*
 * Runs a wheel with four rockets that spin it about a fixed axle. A rocket moves from waiting to
 * burning to thrusting to spent: heat on its fire receiver, from outside or from LightNext, starts
 * the fuse, Tick counts the times down and applies torque, and PreDraw places the fuse and flame
 * emitters to match the state Tick left. EventJobDone builds the bones, receivers, emitters and
 * slots once the queued assets are in, so the helpers guard against indices of -1 and null
 * pointers until then. Start and Stop both put the rockets back to waiting, and the logic outputs
 * raised in Tick stay up until Stop.
 */
#include "game/parts/zbwiirocketwheel.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiifusesteps.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiRocketWheel, ZBWiiPart)

namespace zbwiirocketwheel {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 4;
constexpr uint32_t kAxleFlags = 1;
// Shares the 16-bit settings word of the level record with the colour and players value, so Export
// and Import must use the same bit.
constexpr uint16_t kFlipBit = 0x0100;
constexpr float kPickInflation = 0.2f;
// The special button while operated; no drag of its own, the plain cursor.
const ZBWiiPartBehaviours::ClassConstants kConstants = {"ZBWiiRocketWheel",
                                                        false,
                                                        ZBWiiPartBehaviours::EVENT_SPECIAL_DOWN,
                                                        0.0f,
                                                        ZBWiiMotionCursor::TYPE_NONE,
                                                        0.0f,
                                                        0.0f,
                                                        false,
                                                        0.0f,
                                                        0.0f,
                                                        0,
                                                        nullptr,
                                                        ZBWiiPartBehaviours::OUTPUT_LOGIC,
                                                        0,
                                                        ZBWiiPartBehaviours::TAIL_NONE,
                                                        ZBWiiRocketWheel::DEFAULT_COLOR,
                                                        ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST};
// Index i ties a fire tag, an engine tag and a rocket record together. PreDraw also derives the
// flame's roll from i, so the order of both tables has to follow the quarter turns of the model's
// rockets.
const char* const kFireTags[ZBWiiRocketWheel::ROCKET_COUNT] = {"Fire1", "Fire2", "Fire3", "Fire4"};
const char* const kEngineTags[ZBWiiRocketWheel::ROCKET_COUNT] = {"Engine1", "Engine2", "Engine3", "Engine4"};

// The wheel's angular speed about z, or 0 when the device has none.
float Spin(ZBWiiPart* part, int body) {
    // A speed that is not finite counts as standing still, which keeps the speed comparisons in
    // Tick meaningful.
    FPhysicsDevice* device = part->GetPhysicsDevice();
    const float w = device ? device->GetAngularVelocity(part, body).z : 0.0f;
    return std::isfinite(w) ? w : 0.0f;
}
}  // namespace zbwiirocketwheel

ZBWiiRocketWheel::ZBWiiRocketWheel()
    : m_pSkeleton(nullptr),
      m_Color(DEFAULT_COLOR),
      m_BeltWheelPart(-1),
      m_RocketPart(-1),
      m_RotationBone(-1),
      m_RotationRest(FMatrix4::IDENTITY),
      m_BeltSlot(-1),
      m_pAxle(nullptr),
      m_pFusePSys(nullptr),
      m_pFlamePSys(nullptr),
      m_pParticleLevel(nullptr),
      m_pFireValue(nullptr),
      m_LogicOutTag(-1),
      m_pDriveRumble(nullptr),
      m_RumbleCountdown(0.0f),
      m_Complete(false) {
    using namespace zbwiirocketwheel;
    // The wheel is built hidden and idle; these flags are cleared before the part job is queued.
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK | FLAG_TICK_EDITOR);
    PhysicsFlags |= PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(0.1f, 0.5f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.1f, 1.1f, 1.0f);
    FClass* sample = FSample::StaticGetClass();
    FClass* particles = FParticleSystem::StaticGetClass();
    // Every rocket plays the same two sounds; the first rocket's records
    // receive them and the others share them once built.
    const JobEntry before[] = {
        {"RocketWheel", "RocketWheelDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble),
         FInputEffect::StaticGetClass()},
    };
    // The job writes through these addresses, so they must point at members that live as long as
    // the wheel. The table's class tells which kind of object each pointer takes.
    const JobEntry extra[] = {
        {"RocketWheel", "RocketWheelFuzeSample", reinterpret_cast<FObject**>(&m_aRockets[0].FuseSample.Sound), sample},
        {"RocketWheel", "RocketWheelDriveSample", reinterpret_cast<FObject**>(&m_aRockets[0].ThrustSample.Sound),
         sample},
        {"Fire", "FusePSys", reinterpret_cast<FObject**>(&m_pFusePSys), particles},
        {"RocketWheel", "RocketWheelPSys", reinterpret_cast<FObject**>(&m_pFlamePSys), particles},
    };
    // The fixed flag first: a job worked at once finishes the wheel with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueuePartJob("RocketWheel", before, extra, "RocketWheelRocket");
}

ZBWiiRocketWheel::~ZBWiiRocketWheel() {
    // Each emitter is destroyed through the system it was cloned from, so the systems may only be
    // released after this loop. Every rocket releases its own sounds because EventJobDone gave
    // each record its own count on the shared samples.
    for (Rocket& rocket : m_aRockets) {
        if (m_pFusePSys && rocket.Fuse) m_pFusePSys->DestroyEmitter(rocket.Fuse);
        if (m_pFlamePSys && rocket.Flame) m_pFlamePSys->DestroyEmitter(rocket.Flame);
        FtSafeRelease(rocket.Fuse);
        FtSafeRelease(rocket.Flame);
        FtSafeRelease(rocket.FireData);
        FtSafeRelease(rocket.Receiver);
        FtSafeRelease(rocket.FuseSample.Sound);
        FtSafeRelease(rocket.ThrustSample.Sound);
    }
    FtSafeRelease(m_pDriveRumble);
    FtSafeRelease(m_pAxle);
    FtSafeRelease(m_pFusePSys);
    FtSafeRelease(m_pFlamePSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pSkeleton);
}

// ---- helpers -------------------------------------------------------------------------

FMatrix4 ZBWiiRocketWheel::OnWheel(const FMatrix4& tag) {
    using S = ZBWiiSkeletalDevice;
    // Takes a tag from the rotation bone's space to the world: first through the bone, which
    // carries the flip, then through the wheel's transform. The transform is brought up to date
    // first if it is marked dirty, otherwise receivers and emitters would lag behind the turning
    // wheel.
    const FMatrix4 bone = S::BoneTransform(this, m_RotationBone);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    return S::Then(S::Then(tag, bone), GetTransform());
}

// Turns the bone half a turn about y when flipped. The pose is always built from the stored rest
// matrix and not from the current one, so calling this twice with the same flip gives the same
// pose instead of turning back.
void ZBWiiRocketWheel::PoseRotationBone() {
    // A model without the rotation bone has nothing to turn.
    if (!m_pSkeleton || m_RotationBone < 0) return;
    FMatrix4 turn = FMatrix4::IDENTITY;
    if (GetFlipped() != 0) FtMatrixRotationY(&turn, zbwiirocketwheel::kPi);
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_RotationBone, ZBWiiSkeletalDevice::Then(turn, m_RotationRest));
}

// Starts a sound at the wheel's position unless its record still holds a voice after Forget, so
// repeated calls do not stack voices. The volume is the product of the sample's own volume, the
// factor and the effects volume.
void ZBWiiRocketWheel::PlayTelevision(Sample& sample, float factor) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !sample.Sound) return;
    ZBWiiActionSound::Forget(this, sample);
    if (sample.Voice >= 0) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    // A failed start is stored as -1, which leaves the record free for a later call to try again.
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, sample.Volume * factor * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

// Lights the first waiting rocket in array order by heating its receiver as an outside fire would.
// The state is not changed here: Tick does that when it finds the heat. Two calls before the next
// Tick therefore reach the same rocket and light one, not two.
void ZBWiiRocketWheel::LightNext() {
    for (Rocket& rocket : m_aRockets) {
        if (rocket.State != ROCKET_WAITING) continue;
        if (rocket.Receiver) rocket.Receiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (rocket.FireData) rocket.FireData->Heat = 1.0f;
        return;
    }
}

// Makes every rocket ready again: full fuse time, receiver active but not reached, no heat. The
// heat has to go as well as the flag, since both are what LightNext sets to light a rocket.
void ZBWiiRocketWheel::ResetRockets() {
    for (Rocket& rocket : m_aRockets) {
        rocket.State = ROCKET_WAITING;
        rocket.Countdown = FUSE_TIME;
        if (rocket.Receiver) {
            rocket.Receiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            rocket.Receiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        }
        if (rocket.FireData) rocket.FireData->Heat = 0.0f;
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiRocketWheel::Start() {
    ZBWiiPart::Start();
    FPhysicsDevice* device = GetPhysicsDevice();
    // Drops an axle left from an earlier Start, so the wheel holds one at most.
    FtSafeRelease(m_pAxle);
    if (IsVisible() && device) {
        // The wheel turns about its own place and nowhere else.
        m_pAxle = static_cast<FRevoluteJoint2D*>(
            FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (m_pAxle) {
            const FVector3 at = GetPosition();
            const FVector2 p(at.x, at.y);
            // Both anchors are the same point, the wheel's position at the start of the run, so
            // the joint begins with nothing to correct.
            m_pAxle->Init(nullptr, this, -1, 0, p, p, zbwiirocketwheel::kAxleFlags);
            device->AddJoint(m_pAxle);
        }
    }
    m_RumbleCountdown = 0.0f;
    ResetRockets();
}

void ZBWiiRocketWheel::Stop() {
    FtSafeRelease(m_pAxle);
    // Tick only raises the outputs, so this is where a run's signal ends.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ResetRockets();
    // Resetting the states does not silence anything by itself; sounds and emitters of rockets
    // caught in the middle of burning or thrusting are ended here.
    for (Rocket& rocket : m_aRockets) {
        ZBWiiActionSound::Stop(this, rocket.FuseSample);
        ZBWiiActionSound::Stop(this, rocket.ThrustSample);
        ZBWiiPartBehaviours::SetEmitter(rocket.Fuse, false);
        ZBWiiPartBehaviours::SetEmitter(rocket.Flame, false);
    }
    ZBWiiPart::Stop();
}

void ZBWiiRocketWheel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiirocketwheel;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // The base still ticks in the editor and while hidden, but fuses, torque, rumble and outputs
    // belong to a visible wheel in a running level.
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A NaN step would turn a countdown into NaN, which never compares as <= 0, and the rocket
    // would burn or thrust without end.
    if (!std::isfinite(dt)) dt = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    // The flip turns the model round about y, so the push about z changes sign with it.
    const float torque = GetFlipped() == 1 ? TORQUE : -TORQUE;
    for (Rocket& rocket : m_aRockets) {
        switch (rocket.State) {
            case ROCKET_WAITING:
                // The receiver is moved every step because the wheel turns under it; fire has to
                // be tested where the fuse end is now.
                if (rocket.Receiver) rocket.Receiver->SetTransform(OnWheel(rocket.FireTag));
                // The one place where a rocket leaves the waiting state, whether the heat came
                // from a nearby fire or from LightNext. The countdown starts with the next step.
                if (ZBWiiFuseSteps::Catches(rocket.Receiver, rocket.FireData, CATCH_HEAT)) {
                    rocket.State = ROCKET_BURNING;
                    PlayTelevision(rocket.FuseSample, FUSE_VOLUME);
                }
                break;
            case ROCKET_BURNING:
                if (rocket.Receiver) rocket.Receiver->SetTransform(OnWheel(rocket.FireTag));
                rocket.Countdown -= dt;
                if (rocket.Countdown <= 0.0f) {
                    ZBWiiActionSound::Stop(this, rocket.FuseSample);
                    PlayTelevision(rocket.ThrustSample, THRUST_VOLUME);
                    rocket.State = ROCKET_THRUSTING;
                    // The time is set, not added, so what the fuse overshot is lost: with 0.02 s
                    // left and a step of 0.05 s the countdown reaches -0.03, and the thrust still
                    // gets its full THRUST_TIME. The torque begins one step later.
                    rocket.Countdown = THRUST_TIME;
                    // With its fuse gone the rocket's receiver is neither active nor reached and
                    // holds no heat until ResetRockets restores it. It is also no longer moved
                    // with the wheel.
                    if (rocket.Receiver) rocket.Receiver->ClearShapeFlags(V::SHAPE_REACHED | V::SHAPE_ACTIVE);
                    if (rocket.FireData) rocket.FireData->Heat = 0.0f;
                }
                break;
            case ROCKET_THRUSTING:
                rocket.Countdown -= dt;
                if (rocket.Countdown <= 0.0f) {
                    ZBWiiActionSound::Stop(this, rocket.ThrustSample);
                    rocket.State = ROCKET_SPENT;
                    // PreDraw does nothing for a spent rocket, so the flame has to be put out at
                    // this change of state.
                    ZBWiiPartBehaviours::SetEmitter(rocket.Flame, false);
                } else if (device && std::fabs(Spin(this, -1)) <= MAX_SPEED) {
                    device->AddTorque(this, -1, FVector3(0.0f, 0.0f, torque), 0);
                }
                break;
            // A spent rocket stays spent until ResetRockets.
            default: break;
        }
    }
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    // The countdown runs only while a player operates a wheel that is fast enough. It starts from
    // 0, so the first such step with a positive dt makes it negative and rumbles at once; after
    // that the effect repeats every RUMBLE_PERIOD.
    if (operated && std::fabs(Spin(this, -1)) > RUMBLE_SPEED) {
        m_RumbleCountdown -= dt;
        if (m_RumbleCountdown < 0.0f) {
            if (input && m_pDriveRumble) input->StartEffect(GetInteractive().DeviceIndex, m_pDriveRumble);
            m_RumbleCountdown = RUMBLE_PERIOD;
        }
    }
    // Latched: the step never lowers them.
    if (std::fabs(Spin(this, 0)) >= OUTPUT_SPEED) {
        ZBWiiSignalSteps::SetOutputs(this, true, operated ? GetInteractive().PlayerBit : 0u);
    }
}

void ZBWiiRocketWheel::PreDraw(const unsigned long long& frame) {
    using namespace zbwiirocketwheel;
    ZBWiiPart::PreDraw(frame);
    FLevel* level = GetLevel();
    if (IsVisible() && level && !level->IsEditor()) {
        for (int i = 0; i < ROCKET_COUNT; i++) {
            Rocket& rocket = m_aRockets[i];
            // The emitters are placed here, from the state Tick left and the pose about to be
            // drawn, so they sit on the turning rockets. A waiting or spent rocket needs nothing:
            // its emitters were switched off when it was built, stopped or burnt out.
            if (rocket.State == ROCKET_BURNING && rocket.Fuse) {
                ZBWiiPartBehaviours::SetEmitter(rocket.Fuse, true);
                rocket.Fuse->SetPosition(S::Origin(OnWheel(rocket.FireTag)));
            } else if (rocket.State == ROCKET_THRUSTING) {
                ZBWiiPartBehaviours::SetEmitter(rocket.Fuse, false);
                if (rocket.Flame) {
                    ZBWiiPartBehaviours::SetEmitter(rocket.Flame, true);
                    rocket.Flame->SetPosition(S::Origin(OnWheel(rocket.EngineTag)));
                    // The flame keeps its rocket's own roll, turned with the wheel.
                    const FVector3 z(0.0f, 0.0f, 1.0f);
                    FQuaternion roll;
                    // The rockets sit a quarter turn apart, starting from half a turn: i = 0 gives
                    // -180 degrees, i = 1 gives -270, i = 2 gives -360 and i = 3 gives -450, which
                    // is the same as -90.
                    FtQuaternionRotationAxis(&roll, &z, -(0.5f * kPi * float(i) + kPi));
                    const FQuaternion wheel = GetRotation();
                    FQuaternion q;
                    FtQuaternionMultiply(&q, &roll, &wheel);
                    rocket.Flame->SetRotation(q);
                }
            }
        }
    }
    // Done outside the condition above, so the palettes are also refreshed in the editor.
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

bool ZBWiiRocketWheel::IsBroken() const {
    // True as soon as no rocket is waiting, even while some still burn or thrust. It means that a
    // player has nothing left to light, and both ways of starting an interaction refuse on it; a
    // reset makes it false again.
    for (const Rocket& rocket : m_aRockets) {
        if (rocket.State == ROCKET_WAITING) return false;
    }
    return true;
}

float ZBWiiRocketWheel::GetInflateFactor() const { return zbwiirocketwheel::kPickInflation; }

void ZBWiiRocketWheel::InteractionStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiRocketWheel::SpecialDown);
    ZBWiiPartBehaviours::DragInteractionStart(this, zbwiirocketwheel::kConstants, handlers, interactive);
    // Lets a new operator feel the rumble at once if the wheel is already spinning fast.
    m_RumbleCountdown = 0.0f;
}

void ZBWiiRocketWheel::InteractionStop() {
    // There is no IsBroken test here: an operation begun with a rocket waiting must still end
    // after the last one was lit. The handler is the same one InteractionStart passed.
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiRocketWheel::SpecialDown);
    ZBWiiPartBehaviours::DragInteractionStop(this, zbwiirocketwheel::kConstants, handlers, nullptr);
}

void ZBWiiRocketWheel::InteractionDirectStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    RaisePartFlags(PART_OPERATED);
    // The wheel counts as operated for any player, but a rocket is lit only if the player's bit is
    // among those allowed. With bit 2 and allowed flags 5 (4 + 1) nothing is lit; with bit 4 one
    // rocket is.
    if (interactive.PlayerBit & GetPartInteractiveFlags()) LightNext();
}

void ZBWiiRocketWheel::InteractionDirectStop() {
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiRocketWheel::SpecialDown(FObject*, void* arguments) {
    // Only a press by the player operating this wheel lights a rocket.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) LightNext();
}

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiRocketWheel::UpdateColor() {
    if (m_RocketPart >= 0) UpdateColorShader(m_Color, m_RocketPart);
}

// Destroys the belt on the belt slot, if there is one, and makes sure both ends are let go.
void ZBWiiRocketWheel::DropBelt() {
    ZBWiiPart* belt = m_BeltSlot >= 0 ? GetConnectSlotPart(m_BeltSlot) : nullptr;
    if (!belt) return;
    // Read before Destroy, which may clear the slot and with it the partner's slot number.
    const int partnerSlot = GetConnectSlotPartSlot(m_BeltSlot);
    // Keeps the belt's memory valid across Destroy, since the pointer is compared and used
    // afterwards.
    belt->AddRef();
    belt->Destroy(0);
    // The belt's own teardown may have let the slot go already.
    if (GetConnectSlotPart(m_BeltSlot) == belt) {
        belt->Disconnect(partnerSlot);
        Disconnect(m_BeltSlot);
    }
    belt->Release();
}

// Brings the model part and the belt slot in line with PART_BELT_WHEEL. It needs calling after
// each change of that flag.
void ZBWiiRocketWheel::UpdatePartVisibility() {
    const bool fitted = (GetPartFlags() & PART_BELT_WHEEL) != 0;
    // A model without the belt wheel part draws nothing for it.
    ZBWiiSignalSteps::ShowModelPart(this, m_BeltWheelPart, fitted);
    if (m_BeltSlot < 0) return;
    if (fitted) {
        // A slot that already holds a belt keeps its state; freeing it would offer an occupied
        // slot to another belt.
        if (!GetConnectSlotPart(m_BeltSlot)) SetConnectSlotState(m_BeltSlot, SLOT_FREE);
    } else {
        // The belt goes first, so that a withdrawn slot never still holds one.
        DropBelt();
        SetConnectSlotState(m_BeltSlot, SLOT_WITHDRAWN);
    }
}

void ZBWiiRocketWheel::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Flip")) {
        SetFlipped(ZBWiiPartBehaviours::ReduceColor(value.Value, 2));
        // The flip shows only through the bone's pose, so it is posed again right away.
        PoseRotationBone();
    } else if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("Beltwheel")) {
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // The belt is dropped even when the wheel is being fitted, so setting this value always
        // ends with an empty slot, which the next call then frees or withdraws.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
    }
}

int32_t ZBWiiRocketWheel::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("Color")) return m_Color;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name reads as 0, the same as a setting that is off.
    return 0;
}

int ZBWiiRocketWheel::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Colour and players are packed by the helper and the flip is added on top: a packed value of
    // 0x0034 becomes 0x0134 on a flipped wheel. Import reads the fields in this same order: base,
    // step, settings, logic shape info.
    const uint32_t settings = ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()) |
                              (GetFlipped() != 0 ? zbwiirocketwheel::kFlipBit : 0u);
    *archive << uint16_t(GetRotationStep()) << uint16_t(settings);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiRocketWheel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint16_t settings = 0;
    *archive >> step >> settings;
    // A tail cut short leaves the wheel as it was.
    if (archive->IsFailed()) return 0;
    // From here on the settings are applied. If the logic shape info then fails, the result is 0
    // but step, colour and flip stay changed.
    RotateToGrid(step);
    m_Color = ZBWiiPartBehaviours::ApplyColorPlayers(this, settings);
    SetFlipped((settings & zbwiirocketwheel::kFlipBit) ? 1 : 0);
    // Runs after the base import so that it sees the part flags as they stand then; the colour and
    // the pose likewise follow the values just taken.
    UpdatePartVisibility();
    UpdateColor();
    PoseRotationBone();
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiRocketWheel::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The test for slot >= 0 matters before the build, when m_BeltSlot is -1 and an invalid slot
    // of -1 would otherwise match it.
    if (slot >= 0 && slot == m_BeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_BeltSlot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicOutTag);
}

int ZBWiiRocketWheel::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiRocketWheel::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiRocketWheel::Show(int show) { ZBWiiBeltSlotOwner::Show(this, show); }

void ZBWiiRocketWheel::Destroyed() {
    using namespace zbwiirocketwheel;
    // Effects, partners, emitters and sounds are let go while the wheel still has its level and
    // slots, so the base teardown comes last.
    ZBWiiPartBehaviours::RemoveEffects(this, {{m_pFlamePSys, nullptr}, {m_pFusePSys, nullptr}}, &m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Belt", "Logic"});
    for (Rocket& rocket : m_aRockets) {
        ZBWiiPartBehaviours::SetEmitter(rocket.Fuse, false);
        ZBWiiPartBehaviours::SetEmitter(rocket.Flame, false);
        ZBWiiActionSound::Stop(this, rocket.FuseSample);
        ZBWiiActionSound::Stop(this, rocket.ThrustSample);
    }
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiRocketWheel::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiirocketwheel;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The wheel completes once.
    if (m_Complete) return;
    m_Complete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // The wheel poses this skeleton itself, and the tags and rest matrix below are read from it.
    m_pSkeleton = S::CopySkeleton(instance);
    for (int i = 0; i < ROCKET_COUNT; i++) {
        Rocket& rocket = m_aRockets[i];
        if (m_pSkeleton) {
            FMatrix4 tag;
            // A tag the model lacks leaves the record's matrix as it was.
            if (m_pSkeleton->GetBoneTag(FName(kFireTags[i]), &tag)) rocket.FireTag = tag;
            if (m_pSkeleton->GetBoneTag(FName(kEngineTags[i]), &tag)) rocket.EngineTag = tag;
        }
        // The first rocket's records hold the loaded sounds; the others share them.
        if (i > 0) {
            FtReplaceCounted(rocket.FuseSample.Sound, m_aRockets[0].FuseSample.Sound);
            FtReplaceCounted(rocket.ThrustSample.Sound, m_aRockets[0].ThrustSample.Sound);
        }
        rocket.FuseSample.PlayFlags |= 0x1;
        rocket.ThrustSample.PlayFlags |= 0x1;
    }
    m_RotationBone = S::FindBone(m_pSkeleton, "RotationBone");
    // Must be read before the first PoseRotationBone, which writes the bone; a rest taken from a
    // flipped pose would carry the flip for good.
    m_RotationRest = S::BoneLocal(m_pSkeleton, m_RotationBone);
    m_BeltWheelPart = ZBWiiSignalSteps::FindModelPart(this, "RocketWheelBeltWheelMesh");
    m_RocketPart = ZBWiiSignalSteps::FindModelPart(this, "RocketWheelRocketMesh");
    m_BeltSlot = AddConnectSlot(SLOT_SOCKET, ZBWiiSignalSteps::FindTag(this, "Belt"), ZBWiiBeltSlotOwner::SlotName(), 0);

    m_pFireValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiFireValue();
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    for (Rocket& rocket : m_aRockets) {
        rocket.Receiver = ZBWiiFuseSteps::AddFireReceiver(m_pFireValue, FIRE_RADIUS, &rocket.FireData);
        // OnWheel needs the rotation bone and the fire tags, so the receivers are made only after
        // both were looked up.
        rocket.Receiver->SetTransform(OnWheel(rocket.FireTag));
    }

    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The output shape is added only when the logic value it belongs to could be added.
    if (AddLogicValue(this, kValueFlags)) AddLogicOutShape(this, m_LogicOutTag);

    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    for (Rocket& rocket : m_aRockets) {
        // Each rocket gets its own clones because several can burn at once in different places.
        // They start switched off, so playing the systems below shows nothing until PreDraw
        // switches one on.
        if (m_pFusePSys) rocket.Fuse = B::CloneEmitter(m_pFusePSys, "FuseEmitter", cluster);
        B::SetEmitter(rocket.Fuse, false);
        if (m_pFlamePSys) rocket.Flame = B::CloneEmitter(m_pFlamePSys, "RocketWheelEmitter", cluster);
        B::SetEmitter(rocket.Flame, false);
    }
    for (FParticleSystem* system : {m_pFusePSys, m_pFlamePSys}) {
        if (system) system->Play();
    }
    B::AddEffects(this, {m_pFusePSys, m_pFlamePSys}, &m_pParticleLevel);

    // A new wheel has its belt wheel fitted. The slot must exist by now, as UpdatePartVisibility
    // sets its state.
    RaisePartFlags(PART_BELT_WHEEL);
    UpdatePartVisibility();
    UpdateColor();
    // Comes last because it also sets the flags and heat of the receivers made above.
    ResetRockets();
}
