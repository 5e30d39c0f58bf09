/*
 * Fires a glove along a slider when the active button is hit hard enough or an operator asks for
 * it. Contact and the operator handlers only leave requests in flags; Tick acts on them and moves
 * the punch state from new through armed, firing and extending to done. Extend turns the glove's
 * measured travel into a spring position, which PreDraw uses to pose the morph animation.
 * EventJobDone must have built the instance, bones, bodies and slider before any of this has an
 * effect. Start and Stop frame a run by taking the device's skeleton and giving the glove's own
 * copy back.
 */
#include "game/parts/zbwiiboxingglove.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputeffect.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiBoxingGlove, ZBWiiPart)

namespace zbwiiboxingglove {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
// The animation is the glove's own: it is posed at the glove's travel.
constexpr uint32_t kAnimationCopyFlags = 4;
// The row is kept here, not looked up by name as the bowling ball does. Its two special events
// match the handlers that Handlers() fills in. The "Type" setting and the record tail are dealt
// with by Customize, Export and Import below.
const B::ClassConstants kConstants = {"ZBWiiBoxingGlove",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiBoxingGlove::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
// The same index selects a button's drawn part here and its bone in the next table. That index is
// also what the level record stores, so reordering the names would change which button saved
// gloves show.
const char* const kButtonParts[ZBWiiBoxingGlove::BUTTON_COUNT] = {"Button1", "Button2", "Button3"};
const char* const kButtonBones[ZBWiiBoxingGlove::BUTTON_COUNT] = {"BoneButton1", "BoneButton2", "BoneButton3"};

FPhysicsSetup* SetupOf(const ZBWiiPart* part) {
    FSkeletalModelInstance* instance = S::InstanceOf(part);
    return instance ? instance->GetPhysicsSetup() : nullptr;
}

// Bone numbers are used directly as body numbers, and a bone that was not found is -1. With 5
// bodies, 0 to 4 pass while -1 and 5 fail; a null setup fails too.
bool HasBody(const FPhysicsSetup* setup, int32_t body) { return setup && body >= 0 && body < setup->GetBodyCount(); }
}  // namespace zbwiiboxingglove

const ZBWiiPartBehaviours::ClassConstants& ZBWiiBoxingGlove::Constants() { return zbwiiboxingglove::kConstants; }

// Bones, parts and the tag start at -1, meaning not found, and later code tests for that before
// using them. They get real values in EventJobDone.
ZBWiiBoxingGlove::ZBWiiBoxingGlove()
    : m_PunchState(PUNCH_NEW),
      m_Travel(TRAVEL),
      m_HitThreshold(HIT_THRESHOLD),
      m_PunchSpeed(PUNCH_SPEED),
      m_pSkeleton(nullptr),
      m_ButtonParts{-1, -1, -1},
      m_ButtonBones{-1, -1, -1},
      m_ActiveButton(0),
      m_PushPosition(0.0f, 0.0f, 0.0f),
      m_PushPending(0),
      m_GloveBone(-1),
      m_ColorIndex(DEFAULT_COLOR),
      m_pSpringAnimation(nullptr),
      m_SpringPart(-1),
      m_SpringPosition(0.0f),
      m_Released(0),
      m_TriggerRequested(0),
      m_GloveRestX(0.0f),
      m_LastCentre(0.0f, 0.0f, 0.0f),
      m_StartAngle(0.0f),
      m_PunchSample(),
      m_LogicOutTag(-1),
      m_pPunchRumble(nullptr) {
    using namespace zbwiiboxingglove;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    // The rumble, the punch sound and the morph animation are loaded into members that the
    // destructor releases. The animation pointer is replaced by a private copy once the job is
    // done.
    const JobEntry entries[] = {
        {"BoxingGlove", "BoxingGloveModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"BoxingGlove", "BoxingGlovePunchRumble", reinterpret_cast<FObject**>(&m_pPunchRumble),
         FInputEffect::StaticGetClass()},
        {"BoxingGlove", "BoxingGloveGlove1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"BoxingGlove", "BoxingGloveGlove2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"BoxingGlove", "BoxingGloveGlove3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"BoxingGlove", "BoxingGloveGlove4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"BoxingGlove", "BoxingGloveGlove5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"BoxingGlove", "BoxingGlovePunchSample", reinterpret_cast<FObject**>(&m_PunchSample.Sound),
         FSample::StaticGetClass()},
        {"BoxingGlove", "BoxingGloveMorphAnimation", reinterpret_cast<FObject**>(&m_pSpringAnimation),
         FMorphAnimation::StaticGetClass()},
        {"PartDescriptions", "BoxingGloveDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x400 | FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
}

ZBWiiBoxingGlove::~ZBWiiBoxingGlove() {
    FtSafeRelease(m_PunchSample.Sound);
    FtSafeRelease(m_pSpringAnimation);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pPunchRumble);
}

// Used for both the start and the stop of an interaction, so both name the same pair of handlers.
ZBWiiPartBehaviours::Handlers ZBWiiBoxingGlove::Handlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiBoxingGlove::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiBoxingGlove::SpecialUp);
    return handlers;
}

// True from the moment firing begins until the end of the punch and after it. A new or armed glove
// is not broken and can still be operated.
bool ZBWiiBoxingGlove::IsBroken() const {
    return m_PunchState == PUNCH_FIRING || m_PunchState == PUNCH_EXTENDING || m_PunchState == PUNCH_DONE;
}

// Zero without an animation, which makes the spring position computed in Extend zero as well.
float ZBWiiBoxingGlove::Duration() const { return m_pSpringAnimation ? m_pSpringAnimation->GetDuration() : 0.0f; }

void ZBWiiBoxingGlove::UpdateModelInstance() {
    const int32_t mesh = ZBWiiSignalSteps::FindModelPart(this, "BoxingGloveMesh");
    // A model without the mesh part keeps its look, while the chosen colour index stays stored.
    if (mesh >= 0) UpdateColorShader(m_ColorIndex, mesh);
}

// Switches buttons in three steps: disable every button body, swap the drawn part, then enable the
// chosen body. It needs the physics setup made in EventJobDone and changes nothing before that,
// not even the active index.
void ZBWiiBoxingGlove::UpdateButtonPos(int32_t index) {
    using namespace zbwiiboxingglove;
    FPhysicsSetup* setup = SetupOf(this);
    if (!setup) return;
    // Stored settings and customise values of any size land on a button.
    index = ZBWiiPartBehaviours::ReduceColor(index, BUTTON_COUNT);
    for (int32_t bone : m_ButtonBones) {
        if (HasBody(setup, bone)) setup->SetBodyFlags(bone, setup->GetBodyFlags(bone) | FPhysicsSetup::BODY_DISABLED);
    }
    // The old button must be hidden before m_ActiveButton is overwritten, or its part would stay
    // visible next to the new one.
    ZBWiiSignalSteps::ShowModelPart(this, m_ButtonParts[m_ActiveButton], false);
    m_ActiveButton = index;
    ZBWiiSignalSteps::ShowModelPart(this, m_ButtonParts[m_ActiveButton], true);
    const int32_t bone = m_ButtonBones[m_ActiveButton];
    // Clears just the disabled bit, so the body's other flags survive the switch.
    if (HasBody(setup, bone)) setup->SetBodyFlags(bone, setup->GetBodyFlags(bone) & ~uint32_t(FPhysicsSetup::BODY_DISABLED));
}

// ---- firing ------------------------------------------------------------------------------

void ZBWiiBoxingGlove::AimPush() {
    // Works out where the button is to be pushed: 0.1 along the bone's negative x axis, taken
    // through the bone's frame and then the part's transform. With an identity bone frame and an
    // unrotated, unscaled part at (2, 3, 0), the result is (1.9, 3, 0).
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    const int32_t bone = m_ButtonBones[m_ActiveButton];
    // Identity stands in when there is no skeleton or the bone is out of range, so the push is
    // then measured from the part's own origin.
    FMatrix4 frame = FMatrix4::IDENTITY;
    if (skeleton && bone >= 0 && bone < skeleton->GetBoneCount()) frame = skeleton->GetBoneTransform(bone);
    // A pending move or turn has to be applied first, or the push would be aimed from the old
    // placement.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FVector3 inward(-0.1f, 0.0f, 0.0f);
    FVector3 local;
    FtVec3TransformCoord(&local, &inward, &frame);
    FtVec3TransformCoord(&m_PushPosition, &local, &GetTransform());
}

void ZBWiiBoxingGlove::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    // Once released, further hits are ignored, so one run cannot queue a second push. Contacts
    // between the glove's own bodies do not count either.
    if (!contact || m_Released || contact->pOther == this) return;
    const int32_t bone = m_ButtonBones[m_ActiveButton];
    // Only the body of the active button listens; a hit on the glove or the housing ends here.
    if (bone < 0 || contact->OwnBody != bone) return;
    const FVector3& v = contact->RelativeVelocity;
    // An impact that is no number fires nothing.
    if (!(v.x * v.x + v.y * v.y + v.z * v.z >= m_HitThreshold)) return;
    AimPush();
    // The push is only noted here. Fire applies it from a later tick.
    m_PushPending = 1;
    m_Released = 1;
}

void ZBWiiBoxingGlove::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A new glove is armed and goes through the switch in the same tick, so a waiting request is
    // taken up without delay.
    if (m_PunchState == PUNCH_NEW) m_PunchState = PUNCH_ARMED;
    switch (m_PunchState) {
        case PUNCH_ARMED:
            // An operator's request leads to the same three results as a hit on the button.
            // Clearing it first keeps it from being used twice.
            if (m_TriggerRequested) {
                m_TriggerRequested = 0;
                AimPush();
                m_PushPending = 1;
                m_Released = 1;
            }
            // The spring must not lie beyond the animation's length, with 0.001 allowed for
            // rounding. Stop puts it back to zero, so it passes at the start of a run. Fire itself
            // runs on the next tick.
            if (m_Released && m_SpringPosition <= Duration() + 0.001f) m_PunchState = PUNCH_FIRING;
            break;
        case PUNCH_FIRING:
            Fire(input);
            break;
        case PUNCH_EXTENDING:
            Extend();
            break;
        default:
            break;
    }
}

void ZBWiiBoxingGlove::Fire(FInputDevice* input) {
    using namespace zbwiiboxingglove;
    ZBWiiActionSound::Options options;
    options.Rumble = m_pPunchRumble;
    ZBWiiActionSound::Play(this, m_PunchSample, options, input);
    S::SetMotor(this, m_PunchSpeed, PUNCH_FORCE);
    FPhysicsDevice* device = GetPhysicsDevice();
    const int32_t button = m_ButtonBones[m_ActiveButton];
    // The position is set just when a push is pending, and the flag is cleared afterwards whether
    // or not a device was there to take it.
    if (m_PushPending && device && button >= 0) device->SetPosition(this, button, m_PushPosition);
    m_PushPending = 0;
    // The outputs go off and then on, the second time with the operator's player bit. In the
    // reverse order they would end up off.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiSignalSteps::SetOutputs(this, true, GetInteractive().PlayerBit);
    FPhysicsSetup* setup = SetupOf(this);
    if (HasBody(setup, m_GloveBone)) {
        // The glove's body is static until now, so the slider's motor cannot move it before this
        // bit is cleared. The device is then told of the change.
        setup->SetBodyFlags(m_GloveBone, setup->GetBodyFlags(m_GloveBone) & ~uint32_t(FPhysicsSetup::BODY_STATIC));
        if (device) device->UpdateGeometry(this);
    }
    m_PunchState = PUNCH_EXTENDING;
    // Gives Extend a starting point to compare with. Otherwise its first comparison would use a
    // centre left from earlier.
    if (device && m_GloveBone >= 0) m_LastCentre = device->GetBaryCenterAtPosition(this, m_GloveBone);
}

void ZBWiiBoxingGlove::Extend() {
    using namespace zbwiiboxingglove;
    FPhysicsDevice* device = GetPhysicsDevice();
    FPhysicsSetup* setup = SetupOf(this);
    // Without a device or a glove body nothing is measured and the state stays at extending.
    if (!device || !HasBody(setup, m_GloveBone)) return;
    const float x = S::BoneLocal(S::CurrentSkeleton(this), m_GloveBone).m[0][3];
    // Travel becomes animation time: the distance from rest as a share of the full travel, times
    // the duration. With a travel of 2 and a duration of 1, a glove moved by 0.5 gives 0.25. The
    // next line caps the result at 1.
    const float position = std::fabs(x - m_GloveRestX) / m_Travel * Duration();
    // A travel that is no number leaves the spring where it was.
    if (std::isfinite(position)) m_SpringPosition = std::min(position, 1.0f);
    const FVector3 c = device->GetBaryCenterAtPosition(this, m_GloveBone);
    const float a = device->GetAngle(this, m_GloveBone).z;
    const float dx = c.x - m_LastCentre.x, dy = c.y - m_LastCentre.y, dz = c.z - m_LastCentre.z;
    // The punch is over when the glove's centre has barely moved since the previous tick and its
    // angle is within REST_ANGLE of the one noted in Start. A value that is no number fails the
    // test, so the glove stays extending.
    if (std::fabs(m_StartAngle - a) <= REST_ANGLE && dx * dx + dy * dy + dz * dz < REST_DISTANCE_SQ) {
        // The instance cannot be null here: the setup tested above was obtained from it.
        FSkeletalModelInstance* instance = S::InstanceOf(this);
        if (FJoint* slider = instance->GetJointSlotCount() > 0 ? instance->GetJointSlot(0) : nullptr) {
            // Held across the removal: the device's report lets the slot go
            // while the device still looks the joint up.
            slider->AddRef();
            device->RemoveJoint(slider);
            // The instance lets go of it too: the next run makes it anew.
            instance->SetJointSlot(0, nullptr);
            slider->Release();
        }
        // This replaces all of the body's flags, leaving it static, as Stop does. The glove then
        // stays where it came to rest.
        setup->SetBodyFlags(m_GloveBone, FPhysicsSetup::BODY_STATIC);
        device->UpdateGeometry(this);
        m_PunchState = PUNCH_DONE;
    }
    // Stored last, since the rest test above needs the centre from the previous tick.
    m_LastCentre = c;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBoxingGlove::Start() {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Start();
    // From here the bone positions are those of the physics device, which is what lets Extend read
    // how far the glove has slid. Stop undoes this.
    S::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Body -1 would address every body: without a glove no body is touched.
    if (device && m_GloveBone >= 0) device->EnableGravity(this, m_GloveBone, 0);
    if (m_pSpringAnimation) m_pSpringAnimation->Update(0.0f);
    m_Released = 0;
    // The reference for the rest test in Extend. It is taken at the start of each run because the
    // part can be placed at different angles.
    m_StartAngle = device && m_GloveBone >= 0 ? device->GetAngle(this, m_GloveBone).z : 0.0f;
}

void ZBWiiBoxingGlove::Stop() {
    using namespace zbwiiboxingglove;
    // Hands back the copy made in EventJobDone.
    S::GiveBackSkeleton(this, m_pSkeleton);
    // The motor is only set going by a punch, and a punch needs m_Released, so a glove that never
    // fired has nothing to halt. The flag must therefore be read before it is cleared below.
    if (m_Released) S::SetMotorSpeed(this, 0.0f);
    // The glove is fixed again as it was built, so every run starts as the
    // first did.
    FPhysicsSetup* setup = SetupOf(this);
    if (HasBody(setup, m_GloveBone)) setup->SetBodyFlags(m_GloveBone, FPhysicsSetup::BODY_STATIC);
    m_Released = 0;
    // A request or push left over from this run would otherwise fire the glove at the start of the
    // next.
    m_TriggerRequested = 0;
    m_PushPending = 0;
    m_PushPosition = FVector3(0.0f, 0.0f, 0.0f);
    // Tick's armed state compares this with the animation's length, so a stretched spring left
    // here could hold back the next punch.
    m_SpringPosition = 0.0f;
    if (m_pSpringAnimation) m_pSpringAnimation->Reset();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiBoxingGlove::PreDraw(const unsigned long long& frame) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::PreDraw(frame);
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    if (!instance) return;
    // Before release the animation keeps the pose last given to it, so the spring is only moved
    // once a punch is under way.
    if (m_Released && m_pSpringAnimation) m_pSpringAnimation->Update(m_SpringPosition);
    auto* spring = m_SpringPart >= 0 ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_SpringPart))
                                     : nullptr;
    // The part, the animation and the palette memory must all exist before morph weights are
    // written; the palette's own count bounds the write.
    if (spring && m_pSpringAnimation && spring->GetMorphPalettePtr()) {
        m_pSpringAnimation->UpdateMorphPalette(spring->GetMorphPalettePtr(), int(spring->GetMorphPaletteCount()));
    }
    S::RefreshPalettes(this);
}

void ZBWiiBoxingGlove::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // Only a state the glove knows is taken.
    ZBWiiPartBehaviours::SerializeState<int32_t>(archive, m_PunchState, PUNCH_NEW, PUNCH_DONE);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiBoxingGlove::SpecialDown(FObject*, void* arguments) {
    // The request is taken from the glove's operator alone and is refused once the glove is
    // released. Tick acts on it.
    if (!m_Released && ZBWiiDragTurn::FromOperator(this, arguments)) m_TriggerRequested = 1;
}

void ZBWiiBoxingGlove::SpecialUp(FObject*, void* arguments) {
    // Letting go withdraws a request that Tick has not yet used. A punch already released goes on.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_TriggerRequested = 0;
}

void ZBWiiBoxingGlove::InteractionStart(const Interactive& interactive) {
    // A glove that has begun to punch takes no new operator. InteractionStop has no such test, so
    // an operator from before can still let go.
    if (IsBroken()) return;
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), Handlers(), interactive);
}

void ZBWiiBoxingGlove::InteractionStop() {
    // The null stands where the bowling ball passes its drag target; the glove keeps none.
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), Handlers(), nullptr);
}

void ZBWiiBoxingGlove::InteractionDirectStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    // Only a run fires: a request kept from editing would fire at the start.
    FLevel* level = GetLevel();
    if (!m_Released && level && !level->IsEditor()) m_TriggerRequested = 1;
}

void ZBWiiBoxingGlove::InteractionDirectStop() {
    // Cleared before the base step, so an unused request does not outlive the operator who made
    // it.
    m_TriggerRequested = 0;
    ZBWiiPart::InteractionDirectStop();
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiBoxingGlove::Destroyed() {
    // Connections and the punch sound are dealt with before the base class runs its own Destroyed
    // step.
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiActionSound::Stop(this, m_PunchSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiBoxingGlove::Customize(const FName& name, const CustomizeValue& value) {
    // "Type" selects the button and is handled here, ahead of the shared settings. The value may
    // be any number, since UpdateButtonPos brings it into range.
    if (name == FName("Type")) {
        UpdateButtonPos(value.Value);
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex,
                                   ZBWiiSignalSteps::FindModelPart(this, "BoxingGloveMesh"));
}

int32_t ZBWiiBoxingGlove::GetCustomizeValue(const FName& name) {
    // Returns the index in use, which can differ from the number passed to Customize if that was
    // out of range.
    if (name == FName("Type")) return m_ActiveButton;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiBoxingGlove::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicOutTag);
}

int ZBWiiBoxingGlove::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiBoxingGlove::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep());
    // The button is packed into bits 8 and 9, above colour and players. Button 2 adds 0x200, and
    // Import gets it back as (0x200 >> 8) & 3 = 2.
    const uint32_t settings = ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags()) |
                              (uint32_t(m_ActiveButton & 0x3) << 8);
    *archive << uint16_t(settings);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiBoxingGlove::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Both words are read into locals and applied only after the shape info has been read as well.
    // The reading order has to match Export: rotation step, settings, shape info.
    uint16_t step = 0, settings = 0;
    *archive >> step >> settings;
    // A tail cut short leaves the glove as it was.
    if (archive->IsFailed()) return 0;
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, -1, -1, -1);
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    m_ColorIndex = ZBWiiPartBehaviours::ApplyColorPlayers(this, settings);
    // Two bits can hold 3, one more than the last of the three buttons; UpdateButtonPos reduces
    // it.
    UpdateButtonPos(int32_t((settings >> 8) & 0x3));
    // Must follow the assignment of m_ColorIndex, which it reads to pick the shader.
    UpdateModelInstance();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBoxingGlove::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiboxingglove;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The glove completes once.
    if (GetLogicValue()) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    for (int i = 0; i < BUTTON_COUNT; i++) m_ButtonParts[i] = ZBWiiSignalSteps::FindModelPart(this, kButtonParts[i]);
    // The animation loaded is shared by every glove: each poses a copy of its own.
    if (m_pSpringAnimation) {
        FObject* copy = m_pSpringAnimation->Clone(FName::NONE, FName::NONE, this, kAnimationCopyFlags, 1);
        // The loaded animation is given up even if no copy came back, so this glove never poses
        // the shared one.
        FtSafeRelease(m_pSpringAnimation);
        if (copy && copy->IsKindOf(FMorphAnimation::StaticGetClass())) {
            m_pSpringAnimation = static_cast<FMorphAnimation*>(copy);
        } else if (copy) {
            // A copy of some other class cannot be used as a morph animation, so its reference is
            // dropped here.
            copy->Release();
        }
    }
    m_SpringPart = ZBWiiSignalSteps::FindModelPart(this, "Spring1");
    auto* spring = instance && m_SpringPart >= 0
                       ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_SpringPart))
                       : nullptr;
    // The palette needs one place per morph before it can be filled, so it is sized ahead of the
    // UpdateMorphPalette call below.
    if (spring && m_pSpringAnimation) spring->SetMorphPaletteCount(uint32_t(m_pSpringAnimation->GetMorphCount()));
    if (m_pSpringAnimation) m_pSpringAnimation->Update(0.0f);
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        if (spring && m_pSpringAnimation && spring->GetMorphPalettePtr()) {
            m_pSpringAnimation->UpdateMorphPalette(spring->GetMorphPalettePtr(), int(spring->GetMorphPaletteCount()));
        }
        // Without a skeleton the bones keep their -1, and the body tests elsewhere then skip them.
        for (int i = 0; i < BUTTON_COUNT; i++) m_ButtonBones[i] = S::FindBone(m_pSkeleton, kButtonBones[i]);
        m_GloveBone = S::FindBone(m_pSkeleton, "BoneGlove");
    }
    FSkeletalModel* model = S::ModelOf(this);
    // The rest position comes from the model's own skeleton, not from one that moves during a run.
    // Extend measures travel from it, and the slider is anchored at it.
    m_GloveRestX = S::BoneLocal(model ? model->GetSkeleton() : nullptr, m_GloveBone).m[0][3];
    // Every body fixed, the glove too until it punches.
    FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, -1) : nullptr;
    if (setup) {
        // A model without the glove's body gets no slider: it never punches.
        if (HasBody(setup, m_GloveBone) && m_GloveBone > 0) {
            auto* slider = new FPhysicsSetup::SliderJoint2D();
            slider->SetBodyIndex(0, 0);
            slider->SetBodyIndex(1, m_GloveBone);
            // Anchored at the glove's rest position on body 0 and at the origin on the glove, so
            // the joint starts at zero travel.
            slider->SetAnchor(0, FVector2(m_GloveRestX, 0.0f));
            slider->SetAnchor(1, FVector2(0.0f, 0.0f));
            // The axis on body 0 points along negative x, the direction in which the glove leaves
            // its housing.
            slider->SetAxis(0, FVector2(-1.0f, 0.0f));
            slider->SetAxis(1, FVector2(1.0f, 0.0f));
            slider->SetJointFlags(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR);
            slider->SetLowerLimit(0.0f);
            slider->SetUpperLimit(m_Travel);
            // At zero speed with the largest finite float as its force, the motor holds the glove
            // in place. Fire later sets the punch speed and PUNCH_FORCE instead.
            slider->SetMotorVelocity(0.0f);
            slider->SetMaxMotorForce(3.4028235e38f);
            setup->AddJoint(slider);
            // Drops the reference from creation, leaving the joint to the setup. The setup is
            // passed to the instance and released in the same way below.
            slider->Release();
        }
        S::GiveSetup(instance, setup);
        setup->Release();
    }
    // Looked up before the output shape is added, because the shape is given the tag. Connect and
    // Import use it later too.
    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_LogicOutTag);
    }
    // All three buttons are hidden and the active one shown here as well as in UpdateButtonPos,
    // because that method returns early when there is no physics setup.
    for (int32_t part : m_ButtonParts) ZBWiiSignalSteps::ShowModelPart(this, part, false);
    ZBWiiSignalSteps::ShowModelPart(this, m_ButtonParts[m_ActiveButton], true);
    UpdateButtonPos(m_ActiveButton);
    UpdateModelInstance();
}
