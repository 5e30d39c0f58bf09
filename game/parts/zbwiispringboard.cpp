/*
 * Builds a spring board from loaded resources and drives its plate from one measured number, the
 * compression. EventJobDone creates the model instance, its skeleton copy, the animation copy and
 * the slider set-up once the job queued by the constructor reports back. During a run, Tick reads
 * the compression from the current skeleton and turns it into a motor setting, a bounce sound and
 * a spring weight, and PreDraw carries that weight into the morph palette. Start and Stop swap the
 * skeleton that both the measurement and the drawing use, so the same code serves a running and a
 * resting board.
 */
#include "game/parts/zbwiispringboard.h"

#include <algorithm>
#include <cmath>

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiSpringBoard, ZBWiiPart)

namespace zbwiispringboard {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a skeleton posed from the bodies.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_DEVICE_0x400;
// Bone and body of the plate.
constexpr int32_t kPlate = 1;
// The animation is the board's own: its weight is set every drawing.
constexpr uint32_t kAnimationCopyFlags = 4;

// The y of the origin taken through a transform.
float OriginY(const FMatrix4& transform) {
    // A point at the origin is unaffected by rotation and scale, so what comes back is the y of
    // the transform's translation alone.
    const FVector2 origin(0.0f, 0.0f);
    FVector2 moved;
    FtVec2TransformCoord(&moved, &origin, &transform);
    return moved.y;
}
}  // namespace zbwiispringboard

ZBWiiSpringBoard::ZBWiiSpringBoard()
    : m_pRestSkeleton(nullptr),
      m_PlateRest(FMatrix4::IDENTITY),
      m_SpringMesh(-1),
      m_pSpringAnimation(nullptr),
      m_SpringValue(0.0f),
      m_LastCompression(0.0f),
      m_BounceSample() {
    using namespace zbwiispringboard;
    ClearEntityFlags(kDrawnAndTicked);
    // The job writes through these addresses into the members themselves, so the results are first
    // worked on in EventJobDone.
    const JobEntry entries[] = {
        {"SpringBoard", "SpringBoardModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "SpringBoardDesc", &m_pDescription, nullptr},
        {"SpringBoard", "SpringBoardAnimation", reinterpret_cast<FObject**>(&m_pSpringAnimation),
         FMorphAnimation::StaticGetClass()},
        {"SpringBoard", "SpringBoardBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
}

// The animation released here is the loaded one if the build never ran, or the board's copy if it
// did; the member holds one reference in either case.
ZBWiiSpringBoard::~ZBWiiSpringBoard() {
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pSpringAnimation);
    FtSafeRelease(m_pRestSkeleton);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiSpringBoard::MotorFor(float compression, float* speed, float* force) {
    // Force starts at a jump and climbs steeply: just above 0.15 the ratio is about 1 and the
    // force about 750, at 0.18 it is 1.2 and 1080, and at the full 0.3 it is 2, whose 3000 is cut
    // to 1200. Exactly 0.15 still counts as resting.
    if (compression > PUSH_THRESHOLD) {
        const float ratio = 2.0f * compression / MAX_COMPRESSION;
        *speed = PUSH_SPEED;
        *force = std::min(std::max(PUSH_FORCE_SCALE * ratio * ratio, RESTING_FORCE), FORCE_CAP);
    } else {
        *speed = RESTING_SPEED;
        *force = RESTING_FORCE;
    }
}

// Rest height minus present height, so a pressed plate gives a positive value: rest at 0.5 and
// posed at 0.3 gives 0.2. Both heights are relative to the parent bone, which keeps the board's
// place in the level out of the result. A skeleton without the plate's bone reads as uncompressed.
float ZBWiiSpringBoard::GetCompression() const {
    using namespace zbwiispringboard;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || skeleton->GetBoneCount() <= kPlate) return 0.0f;
    return OriginY(m_PlateRest) - OriginY(ZBWiiSkeletalDevice::BoneLocal(skeleton, kPlate));
}

void ZBWiiSpringBoard::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The rate needs the previous tick's value, so m_LastCompression may be overwritten only at
    // the end. A rising plate loses compression and gives a negative rate: from 0.25 to 0.1 in
    // 1/60 s is -9, past the -5 that sounds a bounce.
    const float d = GetCompression();
    // A step of no length gives no speed rather than an infinite one.
    const float rate = dt > 0.0f ? (d - m_LastCompression) / dt : 0.0f;
    if (GetSoundDevice() && m_BounceSample.Sound) {
        ZBWiiActionSound::Forget(this, m_BounceSample);
        // The test on Voice keeps a bounce from being started again on each tick of the same
        // upward stroke while its voice is still held.
        if (m_BounceSample.Voice < 0 && rate < -BOUNCE_SPEED) ZBWiiActionSound::Play(this, m_BounceSample);
    }
    // Travel as a fraction, 0.15 giving 0.5. It is not clamped, so a plate slightly past a joint
    // limit gives a weight slightly outside 0 to 1.
    m_SpringValue = d / MAX_COMPRESSION;
    float speed = 0.0f, force = 0.0f;
    MotorFor(d, &speed, &force);
    ZBWiiSkeletalDevice::SetMotor(this, speed, force);
    m_LastCompression = d;
}

void ZBWiiSpringBoard::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
}

void ZBWiiSpringBoard::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pRestSkeleton);
    // Both values go back to rest for the next run. A last compression left at 0.25 would make the
    // first tick from rest see a fast upward stroke and sound a bounce nobody caused.
    m_SpringValue = 0.0f;
    m_LastCompression = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiSpringBoard::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    // The weight has to be in the morph before UpdateMorphPalette below, which works from the
    // animation; set later, the spring would be drawn one frame behind the plate.
    if (m_pSpringAnimation && m_pSpringAnimation->GetMorphCount() > 0) {
        m_pSpringAnimation->GetMorph(0)->Weight = m_SpringValue;
    }
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    if (!instance) return;
    auto* spring = m_SpringMesh >= 0 ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_SpringMesh))
                                     : nullptr;
    if (spring && m_pSpringAnimation && spring->GetMorphPalettePtr()) {
        m_pSpringAnimation->UpdateMorphPalette(spring->GetMorphPalettePtr(), int(spring->GetMorphPaletteCount()));
    }
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiSpringBoard::Destroyed() {
    ZBWiiActionSound::Stop(this, m_BounceSample);
    ZBWiiPart::Destroyed();
}

// ---- settings and the record ---------------------------------------------------------

void ZBWiiSpringBoard::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

// An unknown name answers 0, the same as a board that is not loose.
int32_t ZBWiiSpringBoard::GetCustomizeValue(const FName& name) {
    return name == FName("Loose") ? (IsLoose() ? 1 : 0) : 0;
}

int ZBWiiSpringBoard::Connect(int, int, ZBWiiPart*, uint32_t) {
    CheckLoose();
    return 0;
}

int ZBWiiSpringBoard::Disconnect(int) { return 0; }

int ZBWiiSpringBoard::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The step follows the base part's data, and Import reads in that same order; changing either
    // side alone breaks stored levels. Step 6 means 90 degrees.
    const uint16_t step = uint16_t(GetRotationStep());
    archive->WriteByteOrder(&step, sizeof step);
    return 1;
}

int ZBWiiSpringBoard::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    uint16_t step = 0;
    // A short tail fails the archive and leaves the board as it stood.
    if (archive->IsFailed() || archive->ReadByteOrder(&step, sizeof step) != sizeof step) return 0;
    RotateToGrid(step);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSpringBoard::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiispringboard;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The board completes once.
    if (S::InstanceOf(this)) return;
    // Once this succeeds, InstanceOf finds the instance and the check above turns a repeated event
    // away; a second pass would overwrite m_pRestSkeleton without releasing its reference.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (!instance) return;
    FModel* model = GetModel();
    m_SpringMesh = model ? model->FindPart(0, FName("SpringboardSpringMesh")) : -1;
    // The animation loaded is shared by every board: each takes a copy of
    // its own, as it sets the weight.
    if (m_pSpringAnimation) {
        FObject* copy = m_pSpringAnimation->Clone(FName::NONE, FName::NONE, this, kAnimationCopyFlags, 1);
        // The loaded animation is the source of the clone, so it is let go only after cloning.
        // When no usable copy results, the member must be left null here, as the later null tests
        // then leave the spring without morphing.
        FtSafeRelease(m_pSpringAnimation);
        if (copy && copy->IsKindOf(FMorphAnimation::StaticGetClass())) {
            m_pSpringAnimation = static_cast<FMorphAnimation*>(copy);
        } else if (copy) {
            copy->Release();
        }
    }
    m_pRestSkeleton = S::CopySkeleton(instance);
    if (m_pRestSkeleton && m_SpringMesh >= 0 && m_pSpringAnimation) {
        auto* spring = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_SpringMesh));
        // One palette entry per morph target; PreDraw passes this count along when it fills the
        // palette.
        if (spring) spring->SetMorphPaletteCount(uint32_t(m_pSpringAnimation->GetMorphCount()));
    }
    FSkeletalModel* skeletal = S::ModelOf(this);
    FSkeleton* modelSkeleton = skeletal ? skeletal->GetSkeleton() : nullptr;
    // Taken from the model's skeleton, which the physics device does not pose, so it stays a fixed
    // reference for GetCompression and for the slider's anchor.
    m_PlateRest = S::BoneLocal(modelSkeleton, kPlate);
    // A model without the plate's body gets no slider: the board is then
    // a fixed block.
    FPhysicsSetup* setup = S::CopyPhysicsSetup(skeletal, kPlate);
    if (!setup) return;
    if (setup->GetBodyCount() > kPlate) {
        S::Slider slider;
        slider.Body = kPlate;
        const FVector2 origin(0.0f, 0.0f);
        FtVec2TransformCoord(&slider.Anchor, &origin, &m_PlateRest);
        slider.Axis = FVector2(0.0f, 1.0f);
        // The anchor lies at the plate's rest origin, so joint position 0 is rest and a
        // compression of 0.2 is position -0.2. Positive motor speeds therefore push up, and the
        // resting motor holds the plate against the upper limit.
        slider.Lower = -MAX_COMPRESSION;
        slider.Upper = 0.0f;
        slider.Speed = RESTING_SPEED;
        slider.Force = RESTING_FORCE;
        S::AppendSlider(setup, slider);
    }
    // The joint must already be appended, because the instance gets its joint slots from the
    // set-up as it stands now. The release that follows drops only the reference CopyPhysicsSetup
    // gave this method.
    S::GiveSetup(instance, setup);
    setup->Release();
}
