/*
 * Runs a motorised arm hinged to a fixed mount. EventJobDone builds the skeleton instance and the
 * hinge once the queued resources are there, and Start opens the hinge limits to the side that the
 * flip setting picks. Button events, direct pointing and hard strikes do not touch the motor: they
 * set m_State to STATE_FLIP, and the next visible Tick drives the arm. From there m_State,
 * m_HoldTime and m_Held carry the swing through up and returning back to idle. JointBroken takes
 * the flipper out of that cycle, and Start puts it back to idle.
 */
#include "game/parts/zbwiiflipper.h"

#include <cmath>

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputeffect.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiFlipper, ZBWiiPart)

namespace zbwiiflipper {
using B = ZBWiiPartBehaviours;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a posed skeleton; contacts and broken joints reported.
constexpr uint32_t kPhysicsFlags =
    FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x400;
// The motor mode every motor record of the parts carries.
constexpr int32_t kMotorMode = 2;
// The bounce of a broken arm: heard on the television only, at the contact.
const B::ClassConstants kConstants = {"ZBWiiFlipper",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      B::SOUND_NO_ENTITY_CONTACT | B::SOUND_TELEVISION_ONLY,
                                      "FlipperBounceSample",
                                      0,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      0,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiiflipper

const ZBWiiPartBehaviours::ClassConstants& ZBWiiFlipper::Constants() { return zbwiiflipper::kConstants; }

// An index of -1 stands for a bone or model part that is not known yet. WakeArm and UpdateColor
// test for it, so settings may change before EventJobDone has looked the indices up.
ZBWiiFlipper::ZBWiiFlipper()
    : m_State(STATE_NEW),
      m_FlipSample(),
      m_BounceSample(),
      m_pFlipRumble(nullptr),
      m_Color(0),
      m_HoldTime(0.0f),
      m_Held(0),
      m_pSkeleton(nullptr),
      m_ArmBone(-1),
      m_ArmPart(-1),
      m_MountPart(-1),
      m_ArrowPart(-1),
      m_FlippedArrowPart(-1) {
    using namespace zbwiiflipper;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* sample = FSample::StaticGetClass();
    // The job stores the loaded objects through these addresses, so the members stay null until
    // then. They are counted references, given back in the destructor.
    const JobEntry before[] = {
        {"Flipper", "FlipperFlipRumble", reinterpret_cast<FObject**>(&m_pFlipRumble), FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Flipper", "FlipperFlipSample", reinterpret_cast<FObject**>(&m_FlipSample.Sound), sample},
        {"Flipper", "FlipperBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound), sample},
    };
    QueuePartJob("Flipper", before, extra);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= kPhysicsFlags;
    SetDamping(DAMPING, DAMPING);
    // The highlight is shifted towards negative x, the same way as the arm axis (-1, 0) that
    // Contact uses. EventJobDone ties it to the arm's bone.
    m_Highlight.Scale = FVector3(1.1f, 0.5f, 1.0f);
    m_Highlight.Offset = FVector3(-0.35f, 0.0f, 0.0f);
}

ZBWiiFlipper::~ZBWiiFlipper() {
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_FlipSample.Sound);
    FtSafeRelease(m_pFlipRumble);
}

// Looked up afresh at each call and never stored, because the hinge exists only during a run and
// may break. Callers must be ready for null.
FRevoluteJoint2D* ZBWiiFlipper::GetArmJoint() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// Writes the whole motor record, then raises FLAG_MOTOR and marks the motor as changed. The sign
// of the speed picks the stop the arm runs to: negative towards the lower limit, positive towards
// the upper one. Without a running hinge nothing happens.
void ZBWiiFlipper::DriveArm(float speed) {
    using namespace zbwiiflipper;
    FRevoluteJoint2D* joint = GetArmJoint();
    if (!joint) return;
    joint->MotorSettings.Value1 = 0.0f;
    joint->MotorSettings.Value2 = 0.0f;
    joint->MotorSettings.MaxTorque = MOTOR_TORQUE;
    joint->MotorSettings.Mode = kMotorMode;
    joint->MotorSettings.Speed = speed;
    joint->Flags |= FRevoluteJoint2D::FLAG_MOTOR;
    joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    WakeArm();
}

void ZBWiiFlipper::WakeArm() {
    // A new motor does not wake an arm at rest: it is woken here.
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || m_ArmBone < 0) return;
    // Sleep is forbidden and then allowed again. The order matters: ending on 1 leaves the arm
    // free to come to rest later.
    device->EnableSleep(this, m_ArmBone, 0);
    device->EnableSleep(this, m_ArmBone, 1);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiFlipper::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // While hidden no clock runs and the state stands still, so a flip already asked for waits
    // until the flipper is shown again.
    if (!IsVisible()) return;
    // A step that is no number runs no clock down.
    const float step = std::isfinite(dt) ? dt : 0.0f;
    switch (m_State) {
        case STATE_NEW:
            m_State = STATE_IDLE;
            break;
        case STATE_FLIP: {
            // Unflipped this is -30 * 1 = -30, towards the lower limit of -1.047 set in Start;
            // flipped it is +30, towards +1.047. At that speed the swing takes about 0.035 s, well
            // inside HOLD_TIME.
            DriveArm(FLIP_SPEED * Direction());
            // Set here and not at the press, so a button pressed and let go before this step still
            // gives the arm its full hold of 0.1 s.
            m_HoldTime = HOLD_TIME;
            ZBWiiActionSound::Options options;
            options.Rumble = m_pFlipRumble;
            options.Restart = true;
            ZBWiiActionSound::Play(this, m_FlipSample, options, input);
            m_State = STATE_UP;
            break;
        }
        case STATE_UP:
            // While the button is held the clock stands still. Letting go sets it to 0, so the
            // next step, say 0.0167 s, takes it to -0.0167 and the arm turns back. A flip caused
            // by a strike has no button held and runs the 0.1 s down by itself.
            if (!m_Held) m_HoldTime -= step;
            if (m_HoldTime < 0.0f) {
                // The opposite sign to the flip, so the arm runs back to the limit at 0. The swing
                // of 1.047 radians takes about 0.105 s at this speed, close to the HOLD_TIME for
                // which the motor then stays on.
                DriveArm(RETURN_SPEED * Direction());
                m_State = STATE_RETURNING;
                m_HoldTime = HOLD_TIME;
            }
            break;
        case STATE_RETURNING:
            m_HoldTime -= step;
            if (m_HoldTime < 0.0f) {
                // With the motor off the arm moves freely between its limits. The state goes back
                // to idle even when there is no hinge, so the flipper cannot stick in
                // STATE_RETURNING.
                if (FRevoluteJoint2D* joint = GetArmJoint()) {
                    joint->Flags &= ~uint32_t(FRevoluteJoint2D::FLAG_MOTOR);
                    joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
                    WakeArm();
                }
                m_State = STATE_IDLE;
                m_HoldTime = 0.0f;
            }
            break;
        // STATE_BREAKING lasts until the next visible step. IsBrokenState covers both values, so
        // no flip can start in between.
        case STATE_BREAKING:
            m_State = STATE_BROKEN;
            break;
        default:
            break;
    }
    // Outside the switch, because a bounce may still be sounding whatever state the flipper is in.
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiFlipper::Start() {
    ZBWiiPart::Start();
    // A run begins idle even if the state left from before was a broken one.
    m_State = STATE_IDLE;
    m_HoldTime = 0.0f;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    if (FRevoluteJoint2D* joint = GetArmJoint()) {
        // EventJobDone leaves both limits at 0. They are set here because the flip setting can
        // change after the build: unflipped the arm may turn from -1.047 to 0, flipped from 0 to
        // 1.047, which agrees with the signs Direction gives the motor speeds.
        joint->LowerLimit = GetFlipped() ? 0.0f : -SWING_LIMIT;
        joint->UpperLimit = GetFlipped() ? SWING_LIMIT : 0.0f;
        joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS;
    }
}

// Undoes what Start took and drops the held button, so that neither a press nor a clock carries
// over. m_State is left alone, since Start sets it.
void ZBWiiFlipper::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_Held = 0;
    m_HoldTime = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiFlipper::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiFlipper::Destroyed() {
    ZBWiiActionSound::Stop(this, m_FlipSample);
    ZBWiiActionSound::Stop(this, m_BounceSample);
    // The event manager must not keep handlers that point to a destroyed flipper, even if no
    // InteractionStop came before.
    Subscribe(false);
    ZBWiiPart::Destroyed();
}

// Serves two cases that exclude each other: an idle flipper with no interactive flags may flip
// itself, and a broken one sounds its bounce. An operated flipper in working order does neither.
void ZBWiiFlipper::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    if (!contact) return;
    const FVector3& r = contact->RelativeVelocity;
    const float relSq = r.x * r.x + r.y * r.y + r.z * r.z;
    // Squared speeds are compared, which spares a root: 30 stands for a relative speed of about
    // 5.5. A speed that is not a number fails the test.
    if (m_State == STATE_IDLE && GetPartInteractiveFlags() == 0 && relSq >= SELF_FLIP_SPEED_SQ) {
        FEntity* other = contact->pOther;
        if (other && other != this) {
            const FMatrix4& world = GetTransform();
            // The upper side is local +y, or -y when flipped, turned into the world; the arm's
            // axis is local -x.
            const FVector2 up = ZBWiiDragTurn::Direction(FVector2(0.0f, Direction()), world);
            const FVector2 axis = ZBWiiDragTurn::Direction(FVector2(-1.0f, 0.0f), world);
            const FVector3& at = GetPosition();
            const FVector3& there = other->GetPosition();
            // Measured from the arm's middle, half a unit along its axis from the hinge side. For
            // an unturned flipper at the origin the middle is (-0.5, 0): a body at (-0.5, 1) gives
            // a dot of 1 and flips it, while one at (0.5, 0.1) gives about 0.1, below 0.25, and
            // does not.
            FVector2 toward(there.x - (at.x + 0.5f * axis.x), there.y - (at.y + 0.5f * axis.y));
            const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y);
            // A body standing on the arm's middle has no side.
            if (length > 0.0f && std::isfinite(length) && (toward.x * up.x + toward.y * up.y) / length > SELF_FLIP_DOT) {
                m_State = STATE_FLIP;
            }
        }
        return;
    }
    if (IsBrokenState()) ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiFlipper::JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) {
    ZBWiiPart::JointBroken(sender, joint);
    // The comparison keeps a second report from putting a flipper that is already STATE_BROKEN
    // back to STATE_BREAKING.
    if (m_State < STATE_BREAKING) m_State = STATE_BREAKING;
}

void ZBWiiFlipper::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << int32_t(m_State);
        return;
    }
    int32_t state = m_State;
    archive >> state;
    // A failed read leaves the present state untouched.
    if (archive.IsFailed()) return;
    // A state the flipper does not know starts afresh.
    m_State = state >= STATE_NEW && state <= STATE_BROKEN ? state : STATE_NEW;
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiFlipper::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing use the same names, object and handlers, so that a removal finds what
    // was added.
    const FObject::HANDLER down = static_cast<FObject::HANDLER>(&ZBWiiFlipper::SpecialDown);
    const FObject::HANDLER up = static_cast<FObject::HANDLER>(&ZBWiiFlipper::SpecialUp);
    if (on) {
        events->AddEventHandler(FName("SpecialDown"), this, down);
        events->AddEventHandler(FName("SpecialUp"), this, up);
    } else {
        events->RemoveEventHandler(FName("SpecialDown"), this, down);
        events->RemoveEventHandler(FName("SpecialUp"), this, up);
    }
}

void ZBWiiFlipper::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // A second start subscribes once.
    Subscribe(false);
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiFlipper::InteractionStop() {
    Subscribe(false);
    ZBWiiPart::InteractionStop();
}

void ZBWiiFlipper::InteractionDirectStart(const Interactive& interactive) {
    if (IsBrokenState()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    RaisePartFlags(PART_OPERATED);
    if (m_State == STATE_IDLE) m_State = STATE_FLIP;
    // Set in whatever unbroken state the flipper is in: a press while the arm is up keeps it
    // there, but one during the return starts no new flip.
    m_Held = 1;
}

void ZBWiiFlipper::InteractionDirectStop() {
    m_Held = 0;
    // With the clock at 0, the next step longer than 0 ends the phase that is running.
    m_HoldTime = 0.0f;
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiFlipper::SpecialDown(FObject*, void* arguments) {
    if (IsBrokenState() || !ZBWiiDragTurn::FromOperator(this, arguments)) return;
    if (m_State == STATE_IDLE) m_State = STATE_FLIP;
    m_Held = 1;
}

// Has no test for a broken flipper, unlike SpecialDown, so that a button held when the hinge broke
// is still let go.
void ZBWiiFlipper::SpecialUp(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    m_Held = 0;
    m_HoldTime = 0.0f;
}

// ---- settings and the record ---------------------------------------------------------

void ZBWiiFlipper::ShowArrows() {
    ZBWiiSignalSteps::ShowModelPart(this, m_ArrowPart, GetFlipped() == 0);
    ZBWiiSignalSteps::ShowModelPart(this, m_FlippedArrowPart, GetFlipped() != 0);
}

void ZBWiiFlipper::UpdateColor() {
    if (m_ArmPart >= 0) UpdateColorShader(m_Color, m_ArmPart);
    if (m_MountPart >= 0) UpdateColorShader(m_Color, m_MountPart);
}

void ZBWiiFlipper::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else if (name == FName("Flip")) {
        // The arrows follow at once. The hinge limits do not change here but at the next Start.
        CustomizeFlip(value.Value);
        ShowArrows();
    }
}

int32_t ZBWiiFlipper::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

int ZBWiiFlipper::Connect(int, int, ZBWiiPart*, uint32_t) {
    CheckLoose();
    return 0;
}

int ZBWiiFlipper::Disconnect(int) { return 0; }

// The order and widths must match Import, four bytes in all. Colour 3 with players 2 is packed as
// 0x32, that is 50; Import gets them back as 50 >> 4 = 3 and 50 & 0xF = 2.
int ZBWiiFlipper::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()))
             << uint8_t(GetFlipped() ? 1 : 0);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiFlipper::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Read into locals first, so that the members change only once the whole tail has arrived.
    uint16_t step = 0;
    uint8_t colorPlayers = 0;
    uint8_t flip = 0;
    *archive >> step >> colorPlayers >> flip;
    if (archive->IsFailed()) return 0;
    // A colour nibble beyond the five colours comes into range as a
    // customised one does; any flip byte but 0 mirrors.
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t(colorPlayers >> 4));
    SetFlipped(flip != 0 ? 1 : 0);
    RotateToGrid(step);
    SetPartInteractiveFlags(colorPlayers & 0xF);
    ShowArrows();
    UpdateColor();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiFlipper::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The flipper completes once.
    if (S::InstanceOf(this)) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (!instance) return;
    m_pSkeleton = S::CopySkeleton(instance);
    m_ArmBone = S::FindBone(m_pSkeleton, "BoneRotation");
    m_Highlight.Bone = m_ArmBone;
    m_ArmPart = ZBWiiSignalSteps::FindModelPart(this, "FlipperArm");
    m_MountPart = ZBWiiSignalSteps::FindModelPart(this, "FlipperArmMount");
    m_ArrowPart = ZBWiiSignalSteps::FindModelPart(this, "Arrow");
    m_FlippedArrowPart = ZBWiiSignalSteps::FindModelPart(this, "ArrowFlipped");

    // The hinge at the tag "Joint" (the model's origin without it) between
    // the mount and the arm; a model without the arm's bone gets none.
    FSkeletalModel* skeletal = S::ModelOf(this);
    // The hinge is added to a copy, which leaves the model's own set-up as it was.
    FPhysicsSetup* setup = S::CopyPhysicsSetup(skeletal, m_ArmBone);
    if (setup) {
        // Body 0 is the mount, so the arm needs a bone above 0, and the set-up must hold a body
        // with that index.
        if (m_ArmBone > 0 && setup->GetBodyCount() > m_ArmBone) {
            const FVector2 pivot = S::BoneTagOrigin(skeletal ? skeletal->GetSkeleton() : nullptr, "Joint");
            auto* hinge = new FPhysicsSetup::RevoluteJoint2D();
            hinge->SetBodyIndex(0, 0);
            hinge->SetBodyIndex(1, m_ArmBone);
            // Both bodies get the same pivot, so the hinge starts without any pull between them.
            hinge->SetAnchor(0, pivot);
            hinge->SetAnchor(1, pivot);
            hinge->SetJointFlags(FPhysicsSetup::JOINT_PASS_1 | FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR);
            hinge->SetMaxForce(BREAK_FORCE);
            // Limits of 0 and a motor without force keep the arm at rest. The limit and motor
            // flags are already on, so Start and DriveArm need only change values.
            hinge->SetLowerLimit(0.0f);
            hinge->SetUpperLimit(0.0f);
            hinge->SetMotorVelocity(0.0f);
            hinge->SetMaxMotorForce(0.0f);
            setup->AddJoint(hinge);
            // Drops the reference from new; the set-up keeps the hinge from here on.
            hinge->Release();
        }
        S::GiveSetup(instance, setup);
        setup->Release();
    }
    // Settings made before this point found no model parts to act on, so colour and arrows are
    // applied now that the indices are known.
    UpdateColor();
    ShowArrows();
}
