/*
 * Drives a ball that bounces by itself after hard hits, or jumps on request when players may
 * operate it. Contact only arms a countdown; Tick then runs either Kick or Jump, and both add a
 * force and call Bounce. Bounce starts the flash, sound and particles and sets the burst state
 * that RunBurst, later in the same tick, carries through wind and fading glow back to idle. Shared
 * handling of settings, connections and the record goes to ZBWiiPartBehaviours with the row from
 * Constants. EventJobDone creates the shader instance, emitter and wind shapes, so the other
 * methods test those pointers before use.
 */
#include "game/parts/zbwiisuperball.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiidragturn.h"

FIMPLEMENT_CLASS(ZBWiiSuperBall, ZBWiiPart)

namespace zbwiisuperball {
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80;
constexpr float kDamping = 0.5f;
// The gravity used for a kick when the level has none.
constexpr float kLeastGravity = 0.1f;
// A jumping ball slower than this (squared) jumps against gravity instead.
constexpr float kSlowSq = 1.0f;
// Callers compare squares and so save the root. Very large components can make the sum infinite,
// which is why Contact tests its results with isfinite.
float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The unit vector, or the vector itself when it is zero or not finite.
FVector3 Unit(const FVector3& v) {
    const float length = std::sqrt(LengthSq(v));
    if (!std::isfinite(length) || length <= 0.0f) return v;
    return FVector3(v.x / length, v.y / length, v.z / length);
}
// The kick's strength by the gravity's magnitude: strong in weak gravity.
float KickStrength(float gravity) {
    // The bands do not join up, so the order of the tests decides: gravity 0.1 gives 160, 2 gives
    // 3200, just above 2 gives about 90, 10 gives 450 and 39.24 gives about 420.
    if (gravity <= 2.0f) return 1600.0f * gravity;
    if (gravity <= 10.0f) return 45.0f * gravity;
    return 10.7f * gravity;
}
}  // namespace zbwiisuperball

const ZBWiiPartBehaviours::ClassConstants& ZBWiiSuperBall::Constants() {
    // Looked up on the first call and kept for all balls. The row must exist by the time the first
    // ball is constructed, since the constructor reads DefaultColor from it.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiSuperBall");
    return *row;
}

ZBWiiSuperBall::ZBWiiSuperBall()
    : m_BurstState(BURST_IDLE),
      m_ColorIndex(Constants().DefaultColor),
      m_BurstTimer(1.0f),
      m_GlowFade(1.0f),
      m_Glow(0.0f),
      m_pSphereShader(nullptr),
      m_BounceSample(),
      m_JumpRequested(0),
      m_JumpTimer(0.0f),
      m_InfoOutTag(-1),
      m_pBounceRumble(nullptr),
      m_pWindParticles(nullptr),
      m_pWindEmitter(nullptr),
      m_pWindValue(nullptr),
      m_pWindSourceData(nullptr),
      m_SuckedIn(0),
      m_BounceNormal(0.0f, 0.0f, 0.0f),
      m_BounceCountdown(0),
      m_pWindSource(nullptr),
      m_pWindReceiver(nullptr),
      m_pParticleLevel(nullptr) {
    using namespace zbwiisuperball;
    Flags &= ~kDrawnAndTicked;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.9f, 0.9f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.2f);
    const JobEntry before[] = {
        {"SuperBall", "SuperBallBounceRumble", reinterpret_cast<FObject**>(&m_pBounceRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"SuperBall", "SuperBallBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"SuperBall", "SuperBallWindPSys", reinterpret_cast<FObject**>(&m_pWindParticles),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("SuperBall", before, extra);
}

ZBWiiSuperBall::~ZBWiiSuperBall() {
    FtSafeRelease(m_pSphereShader);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pBounceRumble);
    // The emitter is destroyed while the ball still holds both it and its system. Releasing the
    // system first could leave nothing valid to call.
    if (m_pWindParticles && m_pWindEmitter) m_pWindParticles->DestroyEmitter(m_pWindEmitter);
    FtSafeRelease(m_pWindParticles);
    FtSafeRelease(m_pWindEmitter);
    FtSafeRelease(m_pWindSourceData);
    FtSafeRelease(m_pWindSource);
    FtSafeRelease(m_pWindReceiver);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pParticleLevel);
}

// InteractionStart and InteractionStop both take their handlers from here, so the two always name
// the same pair of functions.
ZBWiiPartBehaviours::Handlers ZBWiiSuperBall::ButtonHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiSuperBall::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiSuperBall::SpecialUp);
    return handlers;
}

// The level count is tested first because the search looks in level 0. Callers may get -1, before
// the model has arrived for example, and UpdateModelInstance then leaves the colour alone.
int32_t ZBWiiSuperBall::RingPart() const {
    return Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("SuperballOuterRing")) : -1;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiSuperBall::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiSuperBall::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiSuperBall::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiSuperBall::Show(int show) { ZBWiiPart::Show(show); }

// Stop leaves the countdown and the jump request as they are, so a kick armed at the end of one
// run must be cleared here or it would fire in the next. With the timer at 0, the first jump also
// has to wait out JUMP_INTERVAL.
void ZBWiiSuperBall::Start() {
    ZBWiiPart::Start();
    m_JumpRequested = 0;
    m_JumpTimer = 0.0f;
    m_BounceCountdown = 0;
    m_BounceNormal = FVector3(0.0f, 0.0f, 0.0f);
}

// Undoes both things RunBurst switches on, the flag and the strength. The shape stays active and
// registered, ready for the next burst.
void ZBWiiSuperBall::StopWind() {
    if (m_pWindSource) m_pWindSource->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    if (m_pWindSourceData) m_pWindSourceData->Strength = 0.0f;
}

// The glow is zeroed before UpdateShaderInstance so that the sphere goes dark at once. The burst
// timer and the fade need no reset, because Bounce sets both before they are used again.
void ZBWiiSuperBall::Stop() {
    m_BurstState = BURST_IDLE;
    m_Glow = 0.0f;
    m_SuckedIn = 0;
    StopWind();
    ZBWiiPartBehaviours::StopEffect(this, m_pWindParticles, m_pWindEmitter);
    UpdateShaderInstance();
    ZBWiiPart::Stop();
}

// Only the emitter is cut off here. Wind or glow already under way still runs down in RunBurst,
// while the flag makes later calls of Bounce return at once.
void ZBWiiSuperBall::SuckedIn() {
    if (m_pWindEmitter) m_pWindEmitter->Disable();
    m_SuckedIn = 1;
}

void ZBWiiSuperBall::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    // The system is taken out of the level it was added to, which the ball has kept counted since
    // the build, and only then is that level let go.
    if (m_pParticleLevel && m_pWindParticles) m_pParticleLevel->RemoveParticleSystem(m_pWindParticles);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPart::Destroyed();
}

// ---- the kick ------------------------------------------------------------------------

void ZBWiiSuperBall::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiisuperball;
    FEntity::Contact(sender, contact);
    // While a kick is pending, further contacts are ignored. Otherwise a ball resting against
    // something could keep restarting the countdown or change the stored normal.
    if (!contact || m_BounceCountdown != 0) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    const FVector3 gravity = device ? device->GetGravity() : FVector3(0.0f, 0.0f, 0.0f);
    float gravitySq = LengthSq(gravity);
    if (!std::isfinite(gravitySq)) return;
    // Capped so that gravity above the standard never raises the speed needed to arm a kick.
    if (gravitySq > STANDARD_GRAVITY_SQ) gravitySq = STANDARD_GRAVITY_SQ;
    const float gRel = gravitySq / STANDARD_GRAVITY_SQ;
    const float relSq = LengthSq(contact->RelativeVelocity);
    // The speed needed is 10 times gravity over 39.24: at 39.24 it is 10, and at 9.81 the ratio of
    // squares is 0.0625, so the square must exceed 6.25, a speed of 2.5. Without gravity any
    // relative speed above zero is enough. The negated test also turns away a NaN.
    if (!std::isfinite(relSq) || !(relSq > 100.0f * gRel)) return;
    if (!Finite(contact->Normal)) return;
    m_BounceCountdown = KICK_TICKS;
    m_BounceNormal = Unit(contact->Normal);
}

void ZBWiiSuperBall::Kick() {
    using namespace zbwiisuperball;
    // Counts 3 to 2 and 2 to 1 on the first two ticks and kicks on the third. Zero means nothing
    // is armed.
    if (m_BounceCountdown > 1) {
        m_BounceCountdown--;
        return;
    }
    if (m_BounceCountdown != 1) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    float gravity = device ? std::sqrt(LengthSq(device->GetGravity())) : 0.0f;
    if (!std::isfinite(gravity)) gravity = 0.0f;
    // Zero gravity would give a kick of zero strength; the substitute 0.1 gives 160. A gravity
    // that is not finite was turned into 0 above and takes the same path.
    if (gravity == 0.0f) gravity = kLeastGravity;
    const float k = KickStrength(gravity);
    if (device) device->AddForce(this, -1, FVector3(m_BounceNormal.x * k, m_BounceNormal.y * k, m_BounceNormal.z * k), 0);
    Bounce();
    // Back to zero last, which lets Contact arm the next kick.
    m_BounceCountdown = 0;
}

void ZBWiiSuperBall::Jump(float dt) {
    using namespace zbwiisuperball;
    // The time runs on without a request, so a ball that has waited long enough jumps on the first
    // tick after the press. An earlier request stays pending until the interval has passed.
    if (std::isfinite(dt)) m_JumpTimer += dt;
    if (!m_JumpRequested || !(m_JumpTimer > JUMP_INTERVAL)) return;
    // The request is used up by one jump, so keeping the button held does not repeat it.
    m_JumpRequested = 0;
    m_JumpTimer = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    FVector3 d = device ? device->GetLinearVelocity(this, -1) : FVector3(0.0f, 0.0f, 0.0f);
    // A moving ball is pushed further along its own path. A slow one goes against gravity: with
    // gravity (0, -39.24, 0) the direction becomes (0, 1, 0) and the force (0, 500, 0). With
    // neither speed nor gravity the direction stays zero and only the effects of Bounce remain.
    if (!Finite(d) || LengthSq(d) < kSlowSq) {
        const FVector3 gravity = device ? device->GetGravity() : FVector3(0.0f, 0.0f, 0.0f);
        d = FVector3(-gravity.x, -gravity.y, -gravity.z);
    }
    d = Unit(d);
    Bounce();
    if (device && Finite(d)) device->AddForce(this, -1, FVector3(d.x * JUMP_FORCE, d.y * JUMP_FORCE, d.z * JUMP_FORCE), 0);
}

// ---- the tick ------------------------------------------------------------------------

void ZBWiiSuperBall::RunBurst(float dt) {
    if (!std::isfinite(dt)) dt = 0.0f;
    // Not an else branch with the next test: the tick that switches the wind on already counts
    // against its time.
    if (m_BurstState == BURST_BOUNCED) {
        m_BurstState = BURST_BLOWING;
        if (m_pWindSource) {
            m_pWindSource->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
            // The burst blows around the place of the bounce.
            m_pWindSource->SetTransform(GetTransform());
        }
        if (m_pWindSourceData) m_pWindSourceData->Strength = BURST_STRENGTH;
    }
    if (m_BurstState == BURST_BLOWING) {
        // From 0.25 at 2 per second the wind lasts about 0.125 s; with ticks of 1/60 s the timer
        // first drops below zero on the eighth. The glow stays full until then.
        m_BurstTimer -= BURST_RATE * dt;
        if (m_BurstTimer < 0.0f) {
            StopWind();
            m_BurstState = BURST_FADING;
            m_GlowFade = 1.0f;
            if (m_pWindEmitter) m_pWindEmitter->Disable();
        }
    } else if (m_BurstState == BURST_FADING) {
        // Fading begins on the tick after the wind ends and takes about a quarter of a second from
        // 1 to 0. The clamp keeps a negative colour from reaching the shader.
        m_GlowFade -= GLOW_RATE * dt;
        if (m_GlowFade < 0.0f) {
            m_GlowFade = 0.0f;
            m_BurstState = BURST_IDLE;
        }
        m_Glow = m_GlowFade;
        UpdateShaderInstance();
    }
}

void ZBWiiSuperBall::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden ball stands still in all its timers: countdown, jump wait and burst go on from the
    // same values once it is visible again.
    if (!IsVisible()) return;
    FLevel* level = GetLevel();
    if (level && !level->IsEditor()) {
        // The ball takes wind where it is.
        if (m_pWindReceiver) m_pWindReceiver->SetTransform(GetTransform());
        // The two are exclusive: Kick serves a ball with no interactive flags, Jump one that has
        // some. Both come before RunBurst so that a bounce made now starts its wind in this tick.
        if (GetPartInteractiveFlags() == 0) {
            Kick();
        } else {
            Jump(dt);
        }
        if (m_pWindEmitter) m_pWindEmitter->SetPosition(GetPosition());
        RunBurst(dt);
    }
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

// ---- the bounce ----------------------------------------------------------------------

void ZBWiiSuperBall::Bounce() {
    // Only the effects are skipped. The force of the kick or jump is added by the caller and still
    // acts on the ball.
    if (m_SuckedIn) return;
    m_BurstState = BURST_BOUNCED;
    m_BurstTimer = BURST_TIME;
    m_GlowFade = 1.0f;
    m_Glow = 1.0f;
    UpdateShaderInstance();
    FSoundDevice* sound = GetSoundDevice();
    // A voice that has finished is forgotten here. One still playing blocks a new sound and
    // rumble, so quick bounces do not pile up, though the flash, wind and particles start afresh
    // each time.
    if (sound && m_BounceSample.Voice >= 0 && !sound->IsPlaying(m_BounceSample.Voice)) m_BounceSample.Voice = -1;
    if (sound && m_BounceSample.Voice < 0) {
        const Interactive& operation = GetInteractive();
        if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0 && operation.UserIndex < 4) {
            // The operating player gets a voice of their own besides the general one below. It is
            // not stored in the sample, so only the general voice decides when the sound may start
            // again.
            const int voice = sound->PlaySound(m_BounceSample.Sound, uint32_t(m_BounceSample.PlayFlags),
                                               FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            if (voice >= 0) sound->SetVolume(voice, m_BounceSample.Volume);
            FInputDevice* input = GetInputDevice();
            if (input && m_pBounceRumble && !input->IsEffectStarted(operation.DeviceIndex, m_pBounceRumble)) {
                input->StartEffect(operation.DeviceIndex, m_pBounceRumble);
            }
        }
        ZBWiiGame* game = GetGame();
        const float effects = game ? game->GetEffectsVolume() : 1.0f;
        const int voice =
            sound->PlaySound(m_BounceSample.Sound, uint32_t(m_BounceSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        m_BounceSample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, m_BounceSample.Volume * effects);
            sound->SetSoundPosition(voice, GetPosition());
        }
    }
    if (m_pWindEmitter) m_pWindEmitter->Enable(1);
}

void ZBWiiSuperBall::UpdateModelInstance() {
    const int32_t ring = RingPart();
    if (ring >= 0) UpdateColorShader(m_ColorIndex, ring);
}

// The glow runs from 0 to 1 and goes equally into red, green and blue, so the sphere shifts
// between black and white. Without its own shader instance there is nothing to change.
void ZBWiiSuperBall::UpdateShaderInstance() {
    if (!m_pSphereShader) return;
    const FColorVec4 glow(m_Glow, m_Glow, m_Glow, 0.0f);
    m_pSphereShader->DiffuseColor = glow;
    m_pSphereShader->EmissiveColor = glow;
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiSuperBall::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), ButtonHandlers(), interactive);
}

void ZBWiiSuperBall::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), ButtonHandlers(), nullptr);
}

void ZBWiiSuperBall::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    m_JumpRequested = 1;
}

void ZBWiiSuperBall::InteractionDirectStop() {
    // Takes back a request that has not been served yet, so no jump follows once direct operation
    // has ended.
    m_JumpRequested = 0;
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiSuperBall::SpecialDown(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_JumpRequested = 1;
}

void ZBWiiSuperBall::SpecialUp(FObject*, void* arguments) {
    // A press released before the interval has passed is dropped: pressed 0.2 s after the last
    // jump and released at 0.4 s, it gives no jump.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_JumpRequested = 0;
}

// ---- settings, connections and the record --------------------------------------------

void ZBWiiSuperBall::Customize(const FName& name, const CustomizeValue& value) {
    // The colour goes in by address so that the shared code can change it, with the ring as the
    // part to dress.
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, RingPart());
}

int32_t ZBWiiSuperBall::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiSuperBall::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiSuperBall::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiSuperBall::Export(FArchive* archive) {
    // The base record is written first and the tail after it. Import reads in the same order, and
    // the two must stay in step.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiSuperBall::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, RingPart(), -1,
                                           m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSuperBall::EventJobDone(FObject* sender, void* arguments) {
    // The build below overwrites its pointers without releasing old ones, so it must not run
    // twice; an existing logic value ends the method before that.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ball builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // The sphere glows through a shader instance of its own.
    const int32_t sphere = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("SuperballSphere")) : -1;
    // A part index of 0 or more is only possible with a model present, so the next line may use
    // Model without testing it again.
    FModelInstance::Part* spherePart = m_pModelInstance && sphere >= 0 ? m_pModelInstance->GetPart(0, sphere) : nullptr;
    FShader* sphereShader = sphere >= 0 && Model->GetPart(0, sphere) ? Model->GetPart(0, sphere)->GetShader() : nullptr;
    // The kind is checked because the cast to FWiiShader below is unchecked. With any other shader
    // the instance stays null and the sphere does not glow.
    if (spherePart && sphereShader && sphereShader->IsKindOf(FWiiShader::StaticGetClass())) {
        m_pSphereShader = static_cast<FWiiShaderInstance*>(
            FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
        if (m_pSphereShader) {
            m_pSphereShader->Init(static_cast<FWiiShader*>(sphereShader));
            spherePart->SetShaderInstance(m_pSphereShader);
        }
    }
    // The tag has to be found before the outputs are built, as it is passed on to them. Connect
    // and Import use the same value, which is -1 until now.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
    FLevel* level = GetLevel();
    if (m_pWindParticles) {
        {
            // The lock covers only the cloning and ends with this block, before Play. The added
            // reference is the one the destructor releases.
            FLocked lock(m_pWindParticles);
            FParticleEmitter* emitter = m_pWindParticles->CloneEmitter(FName("SuperballEmitter"), FName::NONE,
                                                                       level ? level->GetClusterIndex() : 0);
            if (emitter) emitter->AddRef();
            m_pWindEmitter = emitter;
        }
        m_pWindParticles->Play();
        if (level) {
            level->AddParticleSystem(m_pWindParticles);
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    const FName windSystem("WindSystem");
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(windSystem);
    m_pWindSource = new ZBWiiSystemValue::CircleShape();
    m_pWindSource->SetRadius(BURST_RADIUS);
    // The ball keeps this data because RunBurst and StopWind change its strength. The receiver's
    // data is not needed again, so its reference is given up as soon as the shape has it.
    m_pWindSourceData = new ZBWiiWindValue::WindSourceData();
    m_pWindSource->SetShapeData(m_pWindSourceData);
    m_pWindReceiver = new ZBWiiSystemValue::PointShape();
    ZBWiiWindValue::WindReceiverData* received = new ZBWiiWindValue::WindReceiverData();
    m_pWindReceiver->SetShapeData(received);
    received->Release();
    m_pWindReceiver->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    m_pWindValue->AddReceiverShape(m_pWindReceiver);
    m_pWindValue->AddSourceShape(m_pWindSource);
    AddSystemValue(windSystem, m_pWindValue);
    // Active, it blows only while it is also switched on.
    m_pWindSource->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    // Brings the colour and the glow, held so far only as numbers, onto the newly built model. It
    // has to come after the instances exist.
    UpdateModelInstance();
    UpdateShaderInstance();
}
