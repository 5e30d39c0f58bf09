/*
 * Runs a fixed tube part on electric power: while enough of it arrives during a run, the fan bone
 * turns, the outputs are set and a drive sound plays. EventJobDone builds the skeleton copy, the
 * cable slot, the tube ends, the wind tags and the logic output once. Power passes through the
 * Level of m_pElectricityData, which Tick reads and then sets back to 0, so it has to be supplied
 * anew for each step. Start and Stop share SetIdle to bring outputs and cones to rest. Connect
 * sorts slots by index between the electric helpers, the tube base and the signal helpers.
 */
#include "game/parts/zbwiiblower.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiBlower, ZBWiiTubeBase)

namespace zbwiiblower {
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kLogicValueFlags = 4;
// A function and not a stored FName, for the same reason as the belt slot's name: the name table
// starts again with the engine.
FName CableName() { return FName("Cable"); }
FName LogicName() { return FName("Logic"); }

// The tag's transform in the part with its rotation taken out.
FMatrix4 Unturned(const FMatrix4& tag) {
    // Writing the identity into the upper 3x3 removes any scale along with the turn, while the
    // position is kept: a tag turned by 90 degrees at (0, 0.5, 0) comes out unturned at the same
    // point.
    FMatrix4 m = tag;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m.m[r][c] = r == c ? 1.0f : 0.0f;
    }
    return m;
}
}  // namespace zbwiiblower

ZBWiiBlower::ZBWiiBlower()
    : m_pSkeleton(nullptr),
      m_FanRest(FMatrix4::IDENTITY),
      m_FanAngle(0.0f),
      m_FanBone(-1),
      m_CollisionBone(-1),
      m_CollisionShape(-1),
      m_DriveSample(),
      m_pElectricityValue(nullptr),
      m_pElectricityData(nullptr),
      m_CableSlot(-1),
      m_LogicOutTag(-1),
      m_bBuilt(false) {
    RaiseEntityFlags(FLAG_LOCK_TICK);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(90.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.2f, 0.0f);
    m_Highlight.Scale = FVector3(1.05f, 1.3f, 1.0f);
    m_DriveSample.PlayFlags = DRIVE_FLAGS;
    const JobEntry entries[] = {
        {"Blower", "BlowerModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "BlowerDesc", &m_pDescription, nullptr},
        {"Wind", "TubePSys", reinterpret_cast<FObject**>(&m_pParticleSystem), FParticleSystem::StaticGetClass()},
        {"Blower", "BlowerDriveSample", reinterpret_cast<FObject**>(&m_DriveSample.Sound), FSample::StaticGetClass()},
    };
    // The count is worked out from the array, so a further row needs no second edit.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiBlower::~ZBWiiBlower() {
    // The last three pointers are still null when the blower was never built.
    FtSafeRelease(m_DriveSample.Sound);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pElectricityData);
    FtSafeRelease(m_pElectricityValue);
}

void ZBWiiBlower::Spawned() { ZBWiiTubeBase::Spawned(); }

// ---- build ----------------------------------------------------------------------------

void ZBWiiBlower::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiblower;
    using S = ZBWiiSkeletalDevice;
    ZBWiiTubeBase::EventJobDone(sender, arguments);
    // A second pass would add another cable slot and another logic shape, so the flag is set
    // before any of the building starts.
    if (m_bBuilt) return;
    m_bBuilt = true;

    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    // Without a skeleton both bone indices stay -1; Tick then leaves the fan alone and Start sets
    // no collision mask.
    if (m_pSkeleton) {
        m_FanBone = S::FindBone(m_pSkeleton, "BoneFan");
        m_CollisionBone = S::FindBone(m_pSkeleton, "BoneCollision");
        // Kept as the pose that Tick turns the fan from.
        m_FanRest = S::BoneLocal(m_pSkeleton, m_FanBone);
    }
    // Every body fixed: the blower never moves.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(S::ModelOf(this), -1) : nullptr) {
        S::GiveSetup(instance, setup);
        setup->Release();
    }

    // The power arrives at "Cable"; its slot comes first.
    m_pElectricityValue = ZBWiiElectricHelpers::NewValue(this);
    if (m_pElectricityValue) {
        FMatrix4 cable;
        // FindTag also fills in the tag's transform, which places the receiver, so it has to come
        // before AddReceiver.
        const int32_t tag = ZBWiiElectricHelpers::FindTag(this, "Cable", &cable);
        m_pElectricityData = ZBWiiElectricHelpers::AddReceiver(m_pElectricityValue, cable);
        ZBWiiElectricHelpers::RegisterValue(this, m_pElectricityValue);
        m_CableSlot = AddConnectSlot(SLOT_SOCKET, tag, CableName(), -1);
    }

    // The tube ends, their transforms without the tags' turn; the air at "Wind1" and "Wind2".
    const int32_t tube1 = FindTag(FName("Tube1"));
    SetTubeSlot1(tube1);
    // A missing tag leaves the transform as it was.
    if (tube1 >= 0) m_TubeSlot1Transform = Unturned(GetTagTransform(tube1));
    SetWindTag1ID(FindTag(FName("Wind1")));
    const int32_t tube2 = FindTag(FName("Tube2"));
    SetTubeSlot2(tube2);
    if (tube2 >= 0) m_TubeSlot2Transform = Unturned(GetTagTransform(tube2));
    SetWindTag2ID(FindTag(FName("Wind2")));

    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The output shape belongs to the logic value, so it is added only when that value could be
    // made.
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_LogicOutTag);

    // Asks the instance for its set-up, since the copy above was released at the end of its block.
    // The bone index also serves as body index, hence the check against the body count.
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FGeometry* geometry = setup && m_CollisionBone >= 0 && m_CollisionBone < setup->GetBodyCount()
                              ? setup->GetGeometry(m_CollisionBone)
                              : nullptr;
    m_CollisionShape = geometry ? geometry->FindShape(FName("Rectangle01")) : -1;
    UpdatePartVisibility();
}

// ---- static state ---------------------------------------------------------------------

int ZBWiiBlower::IsTubeStatic() { return 1; }

// No bracket at either end, whatever index is asked for.
int ZBWiiBlower::IsBracketVisible(int) { return 0; }

void ZBWiiBlower::SetTubeStatic(int on) {
    ZBWiiTubeBase::SetTubeStatic(on);
    UpdateBracketVisibility(on);
}

// There is nothing to decide from the surroundings: the tube counts as static in every case, and
// the call brings the brackets up to date as well.
void ZBWiiBlower::UpdatePartVisibility() { SetTubeStatic(1); }

// ---- the run --------------------------------------------------------------------------

void ZBWiiBlower::SetIdle() {
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiSystemValue::ConeShape* cones[2] = {m_pCone1, m_pCone2};
    for (ZBWiiSystemValue::ConeShape* cone : cones) {
        if (cone) cone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
}

void ZBWiiBlower::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiblower;
    ZBWiiTubeBase::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // This return skips the reset of the power level at the end, so a hidden blower or one in the
    // editor keeps the last value.
    if (!IsVisible() || !level || level->IsEditor()) return;
    const float power = m_pElectricityData ? m_pElectricityData->Level : 0.0f;
    // A level that is no number runs nothing.
    if (power > RUN_LEVEL) {
        // A fixed angle per call, independent of dt.
        m_FanAngle += FAN_STEP;
        // An angle of 365 becomes 5, while exactly 360 stays. One subtraction is enough as long as
        // the step is no larger than 360.
        if (m_FanAngle > 360.0f) m_FanAngle -= 360.0f;
        if (m_pSkeleton && m_FanBone >= 0) {
            FMatrix4 turn, fan;
            FtMatrixRotationZ(&turn, m_FanAngle * kPi / 180.0f);
            // Built from the rest pose and the total angle, not from the previous pose, so
            // rounding errors do not pile up in the bone.
            FtMatrixMultiply(&fan, &turn, &m_FanRest);
            ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_FanBone, fan);
        }
        ZBWiiSignalSteps::SetOutputs(this, true, RUNNING_MASK);
        FSoundDevice* sound = GetSoundDevice();
        // Comes before the test on Voice, which must see its result. A voice still held keeps the
        // sound from being started again on each tick.
        ZBWiiActionSound::Forget(this, m_DriveSample);
        if (sound && m_DriveSample.Sound && m_DriveSample.Voice < 0) {
            const int voice = sound->PlaySound(m_DriveSample.Sound, uint32_t(m_DriveSample.PlayFlags),
                                               FSoundDevice::CHANNEL_ANY, -1);
            // A refused sound leaves -1, so the next powered tick tries again.
            m_DriveSample.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) {
                // Three factors: a sample volume of 0.8 and an effects volume of 0.5 give 0.4
                // times DRIVE_VOLUME. They are applied once, as the voice starts.
                sound->SetVolume(voice, m_DriveSample.Volume * ZBWiiActionSound::EffectsVolume(this) * DRIVE_VOLUME);
                sound->SetSoundPosition(voice, GetPosition());
            }
        }
    } else {
        ZBWiiActionSound::Stop(this, m_DriveSample);
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    }
    // Power counts for one tick only. Without this reset the fan would run on after its supply
    // ended.
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
}

void ZBWiiBlower::Start() {
    ZBWiiTubeBase::Start();
    SetIdle();
    // Drops a level left over from before the run, as Tick does not clear it while hidden or in
    // the editor.
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Without the shape no call is made: -1 would address every shape of the body.
    if (device && m_CollisionBone >= 0 && m_CollisionShape >= 0) {
        // Narrows just this one shape to INNER_CATEGORY; the other shapes of the body keep their
        // masks.
        device->SetCollisionMask(this, m_CollisionBone, m_CollisionShape, INNER_CATEGORY);
    }
}

void ZBWiiBlower::Stop() {
    ZBWiiTubeBase::Stop();
    SetIdle();
    // Needed besides SetIdle, which deals with outputs and cones but not with the voice.
    ZBWiiActionSound::Stop(this, m_DriveSample);
}

void ZBWiiBlower::PreDraw(const unsigned long long&) {
    if (ZBWiiSkeletalDevice::CurrentSkeleton(this) && ZBWiiSkeletalDevice::ModelOf(this)) {
        ZBWiiSkeletalDevice::RefreshPalettes(this);
    }
}

// ---- editing --------------------------------------------------------------------------

void ZBWiiBlower::Show(int show) {
    using namespace zbwiiblower;
    ZBWiiTubeBase::Show(show);
    if (show) return;
    // The cables are destroyed while the slot still names them, and only then is the slot let go.
    // Logic partners stay, unlike in Destroyed.
    ZBWiiElectricHelpers::DestroyPartnersNamed(this, CableName());
    ZBWiiElectricHelpers::LetGoNamed(this, CableName());
}

void ZBWiiBlower::Destroyed() {
    using namespace zbwiiblower;
    // Cable and logic partners are both destroyed before either slot is let go, and the tube base
    // comes last.
    ZBWiiElectricHelpers::DestroyPartnersNamed(this, CableName());
    ZBWiiElectricHelpers::DestroyPartnersNamed(this, LogicName());
    ZBWiiElectricHelpers::LetGoNamed(this, LogicName());
    ZBWiiElectricHelpers::LetGoNamed(this, CableName());
    ZBWiiActionSound::Stop(this, m_DriveSample);
    ZBWiiTubeBase::Destroyed();
}

int ZBWiiBlower::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The test for 0 or more matters because unset slot indices are -1: a call with slot -1 would
    // otherwise match one of them.
    if (slot >= 0 && slot == m_CableSlot) return ZBWiiElectricHelpers::ConnectSlot(this, slot, partnerSlot, partner, state);
    if (slot >= 0 && (slot == m_TubeSlot1 || slot == m_TubeSlot2)) {
        return ZBWiiTubeBase::Connect(slot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicOutTag);
}

void ZBWiiBlower::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

int32_t ZBWiiBlower::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    return 0;
}

int ZBWiiBlower::Export(FArchive* archive) {
    if (!archive) return 0;
    // Calls ZBWiiPart directly and passes over the tube base. Import does the same, so the record
    // is head, rotation step, logic shape, and both methods must change together.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep());
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiBlower::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    *archive >> step;
    if (archive->IsFailed()) return 0;
    // The step counts in units of the 90 degree rotation grid, so 3 stands for 270 degrees.
    RotateToGrid(step);
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, -1, -1, -1);
    SetTubeStatic(1);
    // A failure in the logic shape's data gives 0 although the rotation has already been applied.
    return archive->IsFailed() ? 0 : 1;
}
