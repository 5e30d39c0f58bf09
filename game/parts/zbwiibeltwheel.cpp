/*
 * Runs a fixed wheel that turns on a motor hinge, takes a belt and can be cranked by a player.
 * EventJobDone builds the model instance, the physics set-up with its hinge and the belt slot;
 * until then the mesh and slot indices are -1. During an interaction the remote's motion arrives
 * in Acceleration, which drives the motor, and Tick reads the motor's speed for the crank sound.
 * Start and Stop switch between the device's skeleton and the wheel's own copy. The slot, crank
 * and skeleton work is done by shared static helpers that receive this wheel and its members.
 */
#include "game/parts/zbwiibeltwheel.h"

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiBeltWheel, ZBWiiPart)

namespace zbwiibeltwheel {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;

}  // namespace zbwiibeltwheel

// The belt slot index of -1 doubles as the mark that the wheel is not built yet, which
// EventJobDone tests.
ZBWiiBeltWheel::ZBWiiBeltWheel()
    : m_iColor(DEFAULT_COLOR),
      m_iWheelMesh(-1),
      m_iCrankMesh(-1),
      m_iBeltSlot(-1),
      m_grCrankSample(),
      m_fCrankSoundTimer(0.0f),
      m_pSkeleton(nullptr) {
    using namespace zbwiibeltwheel;
    ClearEntityFlags(kDrawnAndTicked);
    // The job receives the address of the sample's Sound member and fills it in; the destructor
    // releases what arrived.
    const JobEntry extra[] = {
        {"PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_grCrankSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("BeltWheel", extra);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    RaisePartFlags(PART_BELT_WHEEL);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(0.5f, 5.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, -0.8f);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
}

ZBWiiBeltWheel::~ZBWiiBeltWheel() {
    FtSafeRelease(m_grCrankSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

// Looked up at each use and not stored, so a caller must allow for null, as Tick does.
FRevoluteJoint2D* ZBWiiBeltWheel::GetMotorJoint() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

void ZBWiiBeltWheel::ShowCrank() {
    // A mask of 0 hides the crank and one with a single bit set shows it. Whatever changes the
    // mask must call this afterwards, as Customize and Import do.
    ZBWiiSignalSteps::ShowModelPart(this, m_iCrankMesh, GetPartInteractiveFlags() != 0);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBeltWheel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    const FRevoluteJoint2D* motor = GetMotorJoint();
    if (!IsVisible() || !motor) return;
    // The speed passed on is the motor's setting, not the measured turn of the wheel's body.
    ZBWiiCrank::SoundStep(this, motor->MotorSettings.Speed, CRANK_SOUND_SPEED, dt, &m_fCrankSoundTimer, m_grCrankSample);
}

void ZBWiiBeltWheel::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
}

void ZBWiiBeltWheel::Stop() {
    // The wheel's own skeleton copy goes back to the instance before the base stops; the timer is
    // cleared so that the next run does not inherit it.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fCrankSoundTimer = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiBeltWheel::PreDraw(const unsigned long long&) { ZBWiiSkeletalDevice::RefreshPalettes(this); }

// ---- cranking ------------------------------------------------------------------------

void ZBWiiBeltWheel::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // InteractionStop passes the same handler to End, so the two calls must name the same method.
    ZBWiiCrank::Begin(this, interactive.UserIndex, static_cast<FObject::HANDLER>(&ZBWiiBeltWheel::Acceleration), m_iBeltSlot);
}

void ZBWiiBeltWheel::InteractionStop() {
    // The reverse of the order in InteractionStart: the crank ends first, then the base.
    ZBWiiCrank::End(this, static_cast<FObject::HANDLER>(&ZBWiiBeltWheel::Acceleration), &m_fCrankSoundTimer);
    ZBWiiPart::InteractionStop();
}

void ZBWiiBeltWheel::Acceleration(FObject*, void* arguments) {
    ZBWiiCrank::DriveMotor(this, ZBWiiCrank::BELT_WHEEL, arguments);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiBeltWheel::Destroyed() {
    // Comes before the base's teardown, because the helper still walks this part's slots.
    ZBWiiBeltSlotOwner::Destroyed(this, &m_grCrankSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiBeltWheel::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiBeltWheel::Show(int show) { ZBWiiBeltSlotOwner::Show(this, show); }

void ZBWiiBeltWheel::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        // The reduced value is what is kept, so GetCustomizeValue and Export give that one and not
        // the number passed in.
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColorShader(m_iColor, m_iWheelMesh);
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
        ShowCrank();
    }
}

int32_t ZBWiiBeltWheel::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name reads as 0, the same answer as a fixed part or an empty player mask.
    return 0;
}

int ZBWiiBeltWheel::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
}

int ZBWiiBeltWheel::Disconnect(int slot) {
    // The base's result is dropped; the return value tells only whether the slot was the belt
    // slot.
    ZBWiiPart::Disconnect(slot);
    return ZBWiiBeltSlotOwner::Disconnect(this, slot, m_iBeltSlot);
}

int ZBWiiBeltWheel::Export(FArchive* archive) {
    if (!archive) return 0;
    // Import reads in this same order, head first and then the one byte. Colour 4 with player mask
    // 3 packs to 4 * 16 + 3 = 67.
    ZBWiiPart::Export(archive);
    *archive << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    return 1;
}

int ZBWiiBeltWheel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t colorPlayers = 0;
    *archive >> colorPlayers;
    // A tail cut short leaves the wheel as it was.
    if (archive->IsFailed()) return 0;
    // The call also sets the players' mask on this part and returns the colour, which is why the
    // crank is updated next.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    ShowCrank();
    UpdateColorShader(m_iColor, m_iWheelMesh);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBeltWheel::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    // The base sees every event; the test below holds back only the wheel's own building, which
    // would otherwise add a second hinge and slot.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The wheel completes once.
    if (m_iBeltSlot >= 0) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    FSkeletalModel* model = S::ModelOf(this);
    // The hinge goes into a copy, so the model's own set-up stays as loaded. WHEEL_BODY names the
    // body left free to move.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, WHEEL_BODY) : nullptr) {
        // The motor: the mount's point under the wheel's bone to the wheel's origin.
        FVector2 pivot(0.0f, 0.0f);
        // Bone 1 needs a count of at least 2; with fewer bones the pivot stays at (0, 0).
        if (FSkeleton* skeleton = model->GetSkeleton(); skeleton && skeleton->GetBoneCount() > WHEEL_BODY) {
            const FMatrix4 bone = skeleton->GetBoneTransform(WHEEL_BODY);
            const FVector2 origin(0.0f, 0.0f);
            // Transforming the origin yields the bone's position: a bone at (0.5, 0.25) gives that
            // same pivot.
            FtVec2TransformCoord(&pivot, &origin, &bone);
        }
        S::Hinge hinge;
        hinge.Body = WHEEL_BODY;
        hinge.Anchor = pivot;
        S::AppendHinge(setup, hinge);
        S::GiveSetup(instance, setup);
        // Gives up the reference from the copy, after the instance has received the set-up.
        setup->Release();
    }
    const int32_t tag = Model ? Model->FindTag(ZBWiiBeltSlotOwner::SlotName()) : -1;
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, tag, ZBWiiBeltSlotOwner::SlotName(), WHEEL_BODY);
    m_iWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "BeltWheelMesh");
    m_iCrankMesh = ZBWiiSignalSteps::FindModelPart(this, "BeltWheelCrankMesh");
    // Needs the mesh indices found just above. A colour or mask set before loading ended becomes
    // visible here.
    ShowCrank();
    UpdateColorShader(m_iColor, m_iWheelMesh);
}
