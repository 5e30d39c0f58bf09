/*
 * Launches copies of the parts wired to it, one at a time and in turn, and passes signals from
 * those copies back to the outputs of the wired originals. Start collects the originals as
 * templates and fixes speed and direction; Tick runs the timer, has MakeClone spawn the next copy
 * and calls Relay for each template. ReleaseRun gives back the references held for a run, so
 * Start, Stop, Destroyed and the destructor all go through it. Frequency, speed and turn are kept
 * as whole steps, from which the periods, velocities, bars and turning bone are derived.
 */
#include "game/parts/zbwiilogicproducer.h"

#include <cmath>
#include <cstring>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/wiishader.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiisystem.h"

FIMPLEMENT_CLASS(ZBWiiLogicProducer, ZBWiiPart)

namespace zbwiilogicproducer {
constexpr float kPi = 3.14159265f;
// Timer reload for each frequency step, in the unit of Tick's dt: step 0 waits 5 between clones,
// step 4 waits 1. None is 0, so one tick cannot launch two clones.
constexpr float kPeriods[ZBWiiLogicProducer::STEP_COUNT] = {5.0f, 4.0f, 3.0f, 2.0f, 1.0f};
// Step 0 launches with no velocity, so such a clone starts with nothing but the nudge.
constexpr float kSpeeds[ZBWiiLogicProducer::STEP_COUNT] = {0.0f, 0.125f, 0.4f, 1.0f, 2.0f};
// The small push every clone gets after its launch velocity.
const FVector3 kNudge(-0.001f, 0.001f, 0.0f);
// Object flags of the bar shader instances.
constexpr uint32_t kBarFlags = 1;
// Stage 0's texture moves this far per step.
constexpr float kBarShift = -0.125f;

// Holds a step inside the tables above: -1 becomes 0 and 15 becomes 4.
int32_t ClampStep(int32_t step) { return step < 0 ? 0 : step >= ZBWiiLogicProducer::STEP_COUNT ? ZBWiiLogicProducer::STEP_COUNT - 1 : step; }

// The editor's slider value (a float's bits) as a step: v - 1 truncated,
// brought into 0 to 4; a value that is no number gives step 0.
int32_t StepOfSlider(int32_t bits) {
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) return 0;
    // A slider at 3.7 gives step 2 and one at 0.5 gives step 0. The range is checked while the
    // value is still a float, since converting a float too large for int32_t is undefined.
    const float step = std::trunc(v - 1.0f);
    return step <= 0.0f ? 0 : step >= float(ZBWiiLogicProducer::STEP_COUNT - 1) ? ZBWiiLogicProducer::STEP_COUNT - 1
                                                                               : int32_t(step);
}

// The inverse of StepOfSlider for a whole step: step 2 comes back as the bits of 3.0. Copying the
// bytes keeps the float's pattern, where a plain conversion would give the integer 3.
int32_t SliderOfStep(int32_t step) {
    const float v = float(step + 1);
    int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float TurnAngleOf(int32_t step) { return float(step) * ZBWiiLogicProducer::TURN_GRID * kPi / 180.0f; }

// Gives back the references FindLogicShape took and empties the list. The producer mark is cleared
// before the release, as the output may be gone after it.
void ReleaseOutputs(std::vector<ZBWiiLogicValue::Logic*>& outputs, bool unmark) {
    for (ZBWiiLogicValue::Logic* output : outputs) {
        if (unmark) output->SetProducer(nullptr);
        output->Release();
    }
    outputs.clear();
}

void SetBar(FWiiShaderInstance* bar, int32_t step) {
    // The shift is absolute rather than added to the last one: step 4 puts the texture at -0.5
    // however often this runs.
    if (bar) bar->SetTranslation(0, FVector2(kBarShift * float(step), 0.0f));
}
}  // namespace zbwiilogicproducer

ZBWiiLogicProducer::ZBWiiLogicProducer()
    : m_iFrequencyStep(0),
      m_iSpeedStep(0),
      m_iTurnStep(0),
      m_vDirection(0.0f, 1.0f, 0.0f),
      m_fTimer(0.0f),
      m_fSpeed(0.0f),
      m_iNextPart(0),
      m_aParts(),
      m_matTurnBoneRest(FMatrix4::IDENTITY),
      m_fTurnAngle(0.0f),
      m_pFrequencyBar(nullptr),
      m_pSpeedBar(nullptr),
      m_pLevelInfo(nullptr),
      m_iInfoInTag(-1),
      m_iLogicInTag(-1) {
    ZBWiiSignalSteps::Construct(this, FVector3(1.2f, 1.2f, 1.0f));
    // Locked around its tick; the game's renderer asks it to pose its
    // skeleton before drawing. It never moves.
    RaiseEntityFlags(FLAG_LOCK_TICK | FLAG_STATIC);
    SetRotationGridSize(TURN_GRID);
    const JobEntry entries[] = {
        {"LogicProducer", "LogicProducerModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicProducerDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLogicProducer::~ZBWiiLogicProducer() {
    // Finds an empty list if Stop or Destroyed has already ended the run.
    ReleaseRun();
    FtSafeRelease(m_pFrequencyBar);
    FtSafeRelease(m_pSpeedBar);
}

float ZBWiiLogicProducer::PeriodOf(int32_t step) { return zbwiilogicproducer::kPeriods[zbwiilogicproducer::ClampStep(step)]; }

// MakeClone reads m_fSpeed, not the step, so a speed step changed during a run takes hold only
// when this is called again, as Start does. The frequency step, by contrast, is read afresh after
// each clone.
void ZBWiiLogicProducer::NextVelocity() {
    if (m_iSpeedStep >= 0 && m_iSpeedStep < STEP_COUNT) m_fSpeed = zbwiilogicproducer::kSpeeds[m_iSpeedStep];
}

// Appends the logic connectors among the part's source shapes to the list, each with a reference
// that the caller must give back through ReleaseOutputs. A part without a logic value adds
// nothing.
void ZBWiiLogicProducer::FindLogicShape(ZBWiiPart* part, std::vector<ZBWiiLogicValue::Logic*>* outputs) {
    if (!part || !outputs) return;
    ZBWiiSystemValue* found = part->GetSystemValue(FName("LogicSystem"));
    if (!found || !found->IsKindOf(ZBWiiLogicValue::StaticGetClass())) return;
    const FName logic("Logic");
    for (int i = 0; i < found->GetSourceShapeCount(); i++) {
        ZBWiiSystemValue::Shape* shape = found->GetSourceShape(i);
        // A wire's own shape is no connector.
        if (!shape || shape->GetType() != ZBWiiSystemValue::KIND_RECT) continue;
        auto* output = static_cast<ZBWiiLogicValue::Logic*>(shape);
        const int32_t slot = output->GetConnectionSlot();
        // Leaves out shapes with no slot and those whose slot belongs to another system.
        if (slot == -1 || part->GetConnectSlotSystem(slot) != logic) continue;
        output->AddRef();
        outputs->push_back(output);
    }
}

// ---- the run -----------------------------------------------------------------------------

void ZBWiiLogicProducer::ReleaseRun() {
    using zbwiilogicproducer::ReleaseOutputs;
    // Only references are dropped here; the clones are not destroyed. Each part goes after its
    // outputs.
    for (Template& record : m_aParts) {
        for (Clone& clone : record.Clones) {
            ReleaseOutputs(clone.Outputs, true);
            FtSafeRelease(clone.Part);
        }
        // The template's outputs keep no mark of a run that is over.
        for (ZBWiiLogicValue::Logic* output : record.Outputs) {
            // Another producer may have marked the same output since, and its mark must stay.
            if (output->GetProducer() == this) output->SetProducer(nullptr);
        }
        ReleaseOutputs(record.Outputs, false);
        FtSafeRelease(record.Part);
    }
    m_aParts.clear();
    FtSafeRelease(m_pLevelInfo);
}

void ZBWiiLogicProducer::Start() {
    ZBWiiPart::Start();
    // A Start without a Stop before it starts the lists afresh.
    ReleaseRun();
    m_fTimer = 0.0f;
    // With the timer at 0 and the first template next, the first tick that is not held low
    // launches at once.
    m_iNextPart = 0;
    NextVelocity();
    const FName logic("Logic");
    for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
        // Sockets of the logic system carry the control input; only the other sockets lead to
        // parts to copy.
        if (GetConnectSlotType(slot) != SLOT_SOCKET || GetConnectSlotSystem(slot) == logic) continue;
        ZBWiiPart* partner = GetConnectSlotPart(slot);
        if (!partner || !partner->IsKindOf(ZBWiiLogicWire::StaticGetClass())) continue;
        // Either end of the wire may be the producer, so the far end is whichever is not this
        // part.
        ZBWiiPart* end = partner->GetConnectSlotPart(0);
        if (end == this) end = partner->GetConnectSlotPart(1);
        // Static parts are not launched, and a wire leading back to the producer gives no
        // template.
        if (!end || end == this || (end->GetEntityFlags() & (FLAG_STATIC | FLAG_DESTROYED))) continue;
        Template record;
        // The reference keeps the template valid for the whole run even if the part is destroyed;
        // MakeClone then sees its flag.
        end->AddRef();
        record.Part = end;
        FindLogicShape(end, &record.Outputs);
        m_aParts.push_back(std::move(record));
    }
    // Angle 0 launches along +Y and a quarter turn along -X. Worked out once here, so turning the
    // part later changes the bone but not the launches of this run.
    m_vDirection = FVector3(-std::sin(m_fTurnAngle), std::cos(m_fTurnAngle), 0.0f);
    if (FLevel* level = GetLevel()) {
        FLevel::Iterator it = level->Begin(VURorAvuveDezi::StaticGetClass(), 0xFFFFFFFFu);
        if (it) {
            // Only the first object found is used, held by a reference until ReleaseRun; without
            // one, MakeClone adds its clones to no system.
            m_pLevelInfo = static_cast<VURorAvuveDezi*>(*it);
            m_pLevelInfo->AddRef();
        }
    }
}

void ZBWiiLogicProducer::Stop() {
    ZBWiiPart::Stop();
    ReleaseRun();
}

void ZBWiiLogicProducer::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ReleaseRun();
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicProducer::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) return;
    // A NaN subtracted once would stay in the timer and no clone would ever be due again.
    if (std::isfinite(dt)) m_fTimer -= dt;
    const ZBWiiLogicValue::Logic* in = GetLogicIn(0);
    const uint32_t inFlags = in ? in->GetShapeFlags() : 0;
    // Only an active input that is low holds the producer back; one that is not active, or
    // missing, lets it run freely.
    const bool heldLow = (inFlags & ZBWiiLogicValue::SIGNAL_ACTIVE) && !(inFlags & ZBWiiLogicValue::SIGNAL_HIGH);
    const int count = int(m_aParts.size());
    // Relay runs for each template on each tick, also while the producer is held, so clones
    // already launched keep signalling. The size is read again on each pass because spawning can
    // reach code that changes the list.
    for (int i = 0; i < count && i < int(m_aParts.size()); i++) {
        if (i == m_iNextPart) {
            if (heldLow) {
                // Keeping the timer at 0 makes the next clone due as soon as the input stops
                // holding.
                m_fTimer = 0.0f;
            } else if (m_fTimer <= 0.0f && m_aParts[size_t(i)].Part) {
                MakeClone(i);
                // Set rather than added to, so time overshot by a long tick is dropped and does
                // not lead to a burst. The turn is spent even when MakeClone copied nothing.
                m_fTimer = PeriodOf(m_iFrequencyStep);
                // The templates share one timer: three of them at period 5 are each copied every
                // 15.
                m_iNextPart = (m_iNextPart + 1) % count;
                // Whatever the clone's spawning set off left the list as it was.
                if (i >= int(m_aParts.size())) break;
            }
        }
        Relay(m_aParts[size_t(i)]);
    }
}

void ZBWiiLogicProducer::MakeClone(int index) {
    ZBWiiPart* original = m_aParts[size_t(index)].Part;
    // A template destroyed during the run is not copied.
    if (!original || (original->GetEntityFlags() & FLAG_DESTROYED)) return;
    // The level holds the clone; the producer takes references of its own.
    ZBWiiPart* clone = original->ProducerClone();
    if (!clone) return;
    // The clone takes over the original's identity for triggers.
    clone->SetTriggerIdentity(original->GetTriggerIdentity());
    clone->RaiseEntityFlags(FLAG_VISIBLE);
    FGame* game = GetLevel() ? GetLevel()->GetGame() : nullptr;
    if (FPhysicsDevice* physics = game ? game->GetPhysicsDevice() : nullptr) {
        // Velocity is direction times the run's speed times LAUNCH_SCALE; the nudge follows as a
        // force of its own.
        physics->SetLinearVelocity(clone, -1, m_vDirection * (m_fSpeed * LAUNCH_SCALE));
        physics->AddForce(clone, -1, zbwiilogicproducer::kNudge, 0);
    }
    for (int s = 0; m_pLevelInfo && s < m_pLevelInfo->GetSystemCount(); s++) {
        if (ZBWiiSystem* system = m_pLevelInfo->GetSystem(s)) system->AddEntity(clone);
    }
    // The list is looked at again: the calls above reach other parts.
    if (index >= int(m_aParts.size()) || m_aParts[size_t(index)].Part != original) return;
    Clone entry;
    FindLogicShape(clone, &entry.Outputs);
    // A clone without logic outputs has nothing to relay. Leaving before AddRef means no reference
    // is held on it.
    if (entry.Outputs.empty()) return;
    clone->AddRef();
    entry.Part = clone;
    m_aParts[size_t(index)].Clones.push_back(std::move(entry));
}

void ZBWiiLogicProducer::Relay(Template& record) {
    using zbwiilogicproducer::ReleaseOutputs;
    // Walks from the back so that erasing an entry moves only clones already visited.
    for (size_t c = record.Clones.size(); c-- > 0;) {
        Clone& clone = record.Clones[c];
        if (clone.Part->GetEntityFlags() & FLAG_DESTROYED) {
            // A destroyed clone is dropped together with the references held on it, without a last
            // signal.
            ReleaseOutputs(clone.Outputs, true);
            FtSafeRelease(clone.Part);
            record.Clones.erase(record.Clones.begin() + long(c));
            continue;
        }
        // The outputs of one clone are merged into one signal, high if one of them is high, with
        // the players of all of them.
        Signal signal;
        for (const ZBWiiLogicValue::Logic* output : clone.Outputs) {
            signal.High |= output->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH;
            signal.PlayerMask |= output->GetPlayerMask();
        }
        // One entry per tick for each high clone, so two clones high together become two signals
        // on the template, played one after the other. Once MAX_PENDING are waiting, further ones
        // are lost.
        if (signal.High && record.Pending.size() < size_t(MAX_PENDING)) record.Pending.push_back(signal);
    }
    if (record.Outputs.empty()) return;
    // Ends the signal relayed on the tick before. Outputs without this producer's mark are left
    // alone, so a signal raised by others is not taken down.
    for (ZBWiiLogicValue::Logic* output : record.Outputs) {
        if (output->GetProducer() == this && (output->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH)) {
            output->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        }
    }
    if (record.Pending.empty()) return;
    const Signal first = record.Pending.front();
    for (ZBWiiLogicValue::Logic* output : record.Outputs) {
        // Marked as this producer's so that the next call can clear it; with nothing more pending,
        // a relayed signal thus lasts one tick.
        output->RaiseShapeFlags(first.High);
        output->SetPlayerMask(first.PlayerMask);
        output->SetProducer(this);
    }
    record.Pending.erase(record.Pending.begin());
}

// ---- turning and drawing -----------------------------------------------------------------

void ZBWiiLogicProducer::TurnBone() {
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton) return;
    FMatrix4 turn, bone;
    FtMatrixRotationZ(&turn, m_fTurnAngle);
    FtMatrixMultiply(&bone, &turn, &m_matTurnBoneRest);
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, TURN_BONE, bone);
}

void ZBWiiLogicProducer::RotateTo(float angle) {
    if (!std::isfinite(angle)) return;
    const float g = TURN_GRID;
    float d = angle * 180.0f / zbwiilogicproducer::kPi;
    // The snapping below holds for one turn either way.
    if (d > 360.0f || d < -360.0f) d = std::fmod(d, 360.0f);
    // Snaps to the nearest grid step, counted against the sign of the angle. With grid g, an angle
    // of -g gives floor(1.5) = 1, and 360 - g gives step 1 as well.
    const float s = d > 0.0f ? g * std::floor((360.0f - d + g / 2.0f) / g) : g * std::floor((-d + g / 2.0f) / g);
    // The half makes the cast round to the nearest whole step, should the division land just below
    // it.
    const int32_t n = int32_t(s / g + 0.5f);
    m_iTurnStep = n;
    m_RotationStepNumber = uint32_t(n);
    m_fTurnAngle = zbwiilogicproducer::TurnAngleOf(n);
    TurnBone();
}

float ZBWiiLogicProducer::GetRotationOffset() const { return zbwiilogicproducer::TurnAngleOf(m_iTurnStep); }

void ZBWiiLogicProducer::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiLogicProducer::UpdateBars() {
    zbwiilogicproducer::SetBar(m_pFrequencyBar, m_iFrequencyStep);
    zbwiilogicproducer::SetBar(m_pSpeedBar, m_iSpeedStep);
}

// Value1 sets the frequency and Value2 the speed, each as a slider from 1 to 5.
void ZBWiiLogicProducer::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Value1")) {
        m_iFrequencyStep = zbwiilogicproducer::StepOfSlider(value.Value);
    } else if (name == FName("Value2")) {
        m_iSpeedStep = zbwiilogicproducer::StepOfSlider(value.Value);
    } else {
        return;
    }
    UpdateBars();
}

int32_t ZBWiiLogicProducer::GetCustomizeValue(const FName& name) {
    if (name == FName("Value1")) return zbwiilogicproducer::SliderOfStep(m_iFrequencyStep);
    if (name == FName("Value2")) return zbwiilogicproducer::SliderOfStep(m_iSpeedStep);
    return 0;
}

int ZBWiiLogicProducer::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    static const ZBWiiPartBehaviours::ClassConstants kProducer = {
        "ZBWiiLogicProducer", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
        ZBWiiPartBehaviours::OUTPUT_INFO_IN, 0, ZBWiiPartBehaviours::TAIL_NONE, 0,
        ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST,
    };
    ZBWiiPartBehaviours::ConnectOutputs(this, this, kProducer, slot, partnerSlot, partner, state, -1, -1, m_iInfoInTag);
    // Reports 1 whatever ConnectOutputs did.
    return 1;
}

int ZBWiiLogicProducer::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicProducer::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    // Both steps share one byte, frequency in the low half: frequency 3 with speed 1 is stored as
    // 0x13.
    const uint8_t steps = uint8_t((m_iFrequencyStep & 0xF) | ((m_iSpeedStep & 0xF) << 4));
    const uint16_t turn = uint16_t(m_iTurnStep);
    archive->Write(&steps, sizeof steps);
    archive->WriteByteOrder(&turn, sizeof turn);
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiLogicProducer::Import(FArchive* archive) {
    using namespace zbwiilogicproducer;
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint8_t steps = 0;
    uint16_t turn = 0;
    if (archive->Read(&steps, sizeof steps) != sizeof steps || archive->ReadByteOrder(&turn, sizeof turn) != sizeof turn) {
        // A reason the archive already carries is not overwritten.
        if (!archive->IsFailed()) archive->Fail(L"the producer's record is cut short");
        return 0;
    }
    // Steps outside the five are brought to the nearest; a turn of any size
    // only turns the launch direction.
    m_iFrequencyStep = ClampStep(steps & 0xF);
    m_iSpeedStep = ClampStep(steps >> 4);
    m_iTurnStep = turn;
    m_fTurnAngle = TurnAngleOf(m_iTurnStep);
    TurnBone();
    UpdateBars();
    // Only info inputs grow on a producer; codes of other kinds are read past.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, m_iInfoInTag);
    if (archive->IsFailed()) return 0;
    return 1;
}

// ---- build -------------------------------------------------------------------------------

void ZBWiiLogicProducer::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The producer completes once.
    if (GetLogicValue()) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (FSkeleton* skeleton = S::CopySkeleton(instance)) {
        // Taken before TurnBone first turns the bone, as every later turn starts from this matrix.
        m_matTurnBoneRest = S::BoneLocal(skeleton, TURN_BONE);
        skeleton->Release();
    }
    // The producer stands where it is placed: every body of its set-up is
    // fixed (the model's own bodies would fall out of the level in a run).
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(S::ModelOf(this), -1) : nullptr) {
        S::GiveSetup(instance, setup);
        // The copies of the skeleton and the set-up are released here once they have been used.
        setup->Release();
    }
    FModel* model = GetModel();
    const char* const bars[2] = {"BarFrequency", "BarVelocity"};
    FWiiShaderInstance** slots[2] = {&m_pFrequencyBar, &m_pSpeedBar};
    for (int b = 0; b < 2; b++) {
        *slots[b] = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
            FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, zbwiilogicproducer::kBarFlags));
        const int32_t index = model ? model->FindPart(0, FName(bars[b])) : -1;
        FModelInstance::Part* part = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
        if (!part || !*slots[b]) continue;
        FShader* shader = part->GetShader();
        // Init takes only an FWiiShader, so a part with another shader gets an instance that was
        // never initialised with one.
        if (shader && shader->IsKindOf(FWiiShader::StaticGetClass())) (*slots[b])->Init(static_cast<FWiiShader*>(shader));
        part->SetShaderInstance(*slots[b]);
    }
    // Settings imported or customized before the bars and skeleton existed are shown now.
    UpdateBars();
    TurnBone();
    m_iInfoInTag = ZBWiiSignalSteps::FindTag(this, "InfoIn");
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    // Without a logic value there is nothing to add connectors to.
    if (!AddLogicValue(this, 4)) return;
    AddInfoInShape(this, m_iInfoInTag);
    // This is the input Tick reads as GetLogicIn(0) to hold the launches.
    AddLogicInShape(this, m_iLogicInTag);
}
