/*
 * Turns contact reports from two sensor shapes into a score pulse and a moving net. EventJobDone
 * looks up the meshes and shapes; their indices stay -1 when the model lacks them, and their uses
 * test for that. Trigger keeps one list of parts in the ring and one of parts in the net, and
 * raises the outputs on a score. Tick lowers them again and turns the net list into a clock, which
 * PreDraw turns into the net's shape. Start and Stop empty both lists, so no part is carried from
 * one run to the next.
 */
#include "game/parts/zbwiibasketballbasket.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

namespace zbwiibasketballbasket {
using S = ZBWiiSkeletalDevice;
constexpr int32_t kColorCount = 5;
// Object flags of the basket's copy of the net's animation.
constexpr uint32_t kAnimationCopyFlags = 4;
// The animation's clip flag that makes it repeat ("ClipCycle").
constexpr uint32_t kClipCycle = 0x2;
constexpr float kDamping = 0.98f;

// Compares addresses only and never looks into a listed part; -1 means it is not listed.
int Find(const FTArray<ZBWiiPart*>& list, const ZBWiiPart* part) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i] == part) return i;
    }
    return -1;
}
}  // namespace zbwiibasketballbasket

FIMPLEMENT_CLASS(ZBWiiBasketballBasket, ZBWiiPart)

ZBWiiBasketballBasket::ZBWiiBasketballBasket()
    : m_grScoreSample(),
      m_iColor(4),
      m_pAnimation(nullptr),
      m_fNetTime(0.0f),
      m_fNetClock(0.0f),
      m_apRingParts(1),
      m_apNetParts(1),
      m_iNetMesh(-1),
      m_iLogicOutTag(-1),
      m_bScored(0),
      m_iRingShape(-1),
      m_iNetShape(-1),
      m_iRingMesh(-1),
      m_pSkeleton(nullptr) {
    using namespace zbwiibasketballbasket;
    ZBWiiSignalSteps::Construct(this, FVector3(1.4f, 1.2f, 1.0f));
    GetHighlight().Offset = FVector3(0.0f, 0.5f, 1.0f);
    // Unlike the other signal parts the basket keeps its highlighter in a run.
    RaisePartFlags(PART_HIGHLIGHT_ALWAYS);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    RaiseEntityPhysicsFlags(PHYSICS_TRIGGER);
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    const JobEntry extra[] = {
        {"BasketballBasket", "BasketballBasketScoreSample", reinterpret_cast<FObject**>(&m_grScoreSample.Sound),
         FSample::StaticGetClass()},
        {"BasketballBasket", "BasketballBasketMorphAnimation", reinterpret_cast<FObject**>(&m_pAnimation),
         FMorphAnimation::StaticGetClass()},
    };
    // Queued last: a job worked at once runs EventJobDone inside this constructor, which needs the
    // fields and flags above already set.
    QueuePartJob("BasketballBasket", extra);
}

ZBWiiBasketballBasket::~ZBWiiBasketballBasket() {
    FtSafeRelease(m_grScoreSample.Sound);
    FtSafeRelease(m_pAnimation);
    FtSafeRelease(m_pSkeleton);
    m_apRingParts.Empty(0);
    m_apNetParts.Empty(0);
}

// ---- completion ----------------------------------------------------------------------

void ZBWiiBasketballBasket::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiibasketballbasket;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The basket completes once.
    if (GetLogicValue()) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_iNetMesh = ZBWiiSignalSteps::FindModelPart(this, "BasketballBasketBaketAnimation01");
    m_iRingMesh = ZBWiiSignalSteps::FindModelPart(this, "BasketballRing");
    // The animation loaded is shared by every basket: each poses a copy of its own.
    if (m_pAnimation) {
        // A clone that fails or is of another class leaves m_pAnimation null, and the basket then
        // works with a still net.
        FObject* copy = m_pAnimation->Clone(FName::NONE, FName::NONE, this, kAnimationCopyFlags, 1);
        FtSafeRelease(m_pAnimation);
        if (copy && copy->IsKindOf(FMorphAnimation::StaticGetClass())) {
            m_pAnimation = static_cast<FMorphAnimation*>(copy);
        } else if (copy) {
            copy->Release();
        }
    }
    auto* net = instance && m_iNetMesh >= 0
                    ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iNetMesh))
                    : nullptr;
    if (net && m_pAnimation) net->SetMorphPaletteCount(uint32_t(m_pAnimation->GetMorphCount()));
    // Kept for Stop, which hands it back in place of the skeleton Start took from the physics
    // device.
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pAnimation) {
        // Posed once at time 0, so the net has its rest shape before any tick has run.
        m_pAnimation->RaiseClipFlags(kClipCycle);
        m_pAnimation->Update(0.0f);
        if (net && net->GetMorphPalettePtr()) {
            m_pAnimation->UpdateMorphPalette(net->GetMorphPalettePtr(), int(net->GetMorphPaletteCount()));
        }
    }
    // Every body fixed: the hoop never moves.
    FSkeletalModel* model = S::ModelOf(this);
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, -1) : nullptr) {
        S::GiveSetup(instance, setup);
        setup->Release();
    }
    ZBWiiSignalSteps::Complete(this, this);
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    AddLogicOutShape(this, m_iLogicOutTag);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Trigger compares a report's shape index with these two, so they must come from the geometry
    // of body 0, the only body it accepts reports for. Without geometry both stay -1 and the
    // basket never scores.
    FGeometry* geometry = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    if (geometry) {
        m_iNetShape = geometry->FindShape(FName("TriggerShape01"));
        m_iRingShape = geometry->FindShape(FName("TriggerShape"));
    }
    // A colour set or read from a level before the model came was only stored; this shows it.
    if (m_iRingMesh >= 0) UpdateColorShader(m_iColor, m_iRingMesh);
}

// ---- scoring and the net ---------------------------------------------------------------

void ZBWiiBasketballBasket::PlayScore() {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    const int voice =
        sound->PlaySound(m_grScoreSample.Sound, uint32_t(m_grScoreSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    m_grScoreSample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) {
        sound->SetVolume(voice, m_grScoreSample.Volume * ZBWiiActionSound::EffectsVolume(this));
        sound->SetSoundPosition(voice, GetPosition());
    }
}

// State 1 is a body coming into a sensor, state 3 one leaving it. Direction is checked on the way
// in only: a ball entering the ring with a vertical speed of -2 is listed and scores when it
// leaves, by whichever side. One thrown up through it at 3 is not listed, so its leaving finds no
// entry and counts for nothing.
void ZBWiiBasketballBasket::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    using namespace zbwiibasketballbasket;
    ZBWiiPart::Trigger(sender, trigger);
    if (!trigger) return;
    FEntity* other = trigger->pOther;
    if (!other || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(other);
    // The sensors are shapes of the first body; a shape the basket does not
    // have changes nothing.
    if (trigger->OwnBody != 0) return;
    // A sensor that was not found has index -1; the first test keeps a report that itself carries
    // -1 from matching it.
    const bool ring = m_iRingShape >= 0 && trigger->OwnShape == m_iRingShape;
    const bool net = m_iNetShape >= 0 && trigger->OwnShape == m_iNetShape;
    if (trigger->State == 1) {
        if (ring) {
            FPhysicsDevice* physics = GetPhysicsDevice();
            const float vy = physics ? physics->GetLinearVelocity(part, -1).y : 0.0f;
            // One entry per part: a second report of entering adds nothing, and the first report
            // of leaving takes the entry away.
            if (vy < 0.0f && Find(m_apRingParts, part) < 0) m_apRingParts.PushBack(part);
        } else if (net && Find(m_apNetParts, part) < 0) {
            m_apNetParts.PushBack(part);
        }
    } else if (trigger->State == 3) {
        if (ring) {
            const int index = Find(m_apRingParts, part);
            if (index < 0) return;
            if (GetPhysicsDevice()) {
                PlayScore();
                ZBWiiSignalSteps::SetOutputs(this, true, GetPartInteractiveFlags());
                m_bScored = 1;
            }
            m_apRingParts.Remove(index);
        } else if (net) {
            const int index = Find(m_apNetParts, part);
            if (index >= 0) m_apNetParts.Remove(index);
        }
    }
}

void ZBWiiBasketballBasket::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A negative step or one that is no number counts as no time, so the net's clock cannot run
    // back or be spoiled.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // A producer's template has its outputs driven by the producer.
    if (!(GetPartFlags() & PART_PRODUCER_TEMPLATE)) {
        // After a score the first tick finds m_bScored set, leaves the outputs high and clears it;
        // the second tick lowers them. Two scores between the same two ticks make one pulse.
        if (!m_bScored) ZBWiiSignalSteps::SetOutputs(this, false, 0);
        m_bScored = 0;
    }
    const float duration = m_pAnimation ? m_pAnimation->GetDuration() : 0.0f;
    // The empty net plays on from wherever it was held. A time of 0 is rest, so a resting net is
    // left alone.
    if (m_apNetParts.GetCount() == 0 && m_fNetTime > 0.0f) {
        m_fNetClock += NET_SPEED * dt;
        m_fNetTime = std::clamp(m_fNetClock, 0.0f, duration);
        // Both go back to 0 together: the clock so that the next body starts the bulge from the
        // beginning, the time so that this branch stops running.
        if (m_fNetClock > duration) m_fNetClock = m_fNetTime = 0.0f;
    } else if (m_apNetParts.GetCount() > 0 && m_fNetClock < NET_HOLD) {
        // With ticks of 1/60 s each adds 0.05: the clock goes 0.05, 0.10, 0.15 and stops there,
        // the first value not under 0.14. A body that drops in while the net is playing on past
        // 0.14 freezes it where it is until the net empties again.
        m_fNetClock += NET_SPEED * dt;
        m_fNetTime = std::clamp(m_fNetClock, 0.0f, duration);
    }
    ZBWiiActionSound::Forget(this, m_grScoreSample);
}

void ZBWiiBasketballBasket::PreDraw(const unsigned long long& frame) {
    using namespace zbwiibasketballbasket;
    ZBWiiPart::PreDraw(frame);
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    if (!instance) return;
    auto* net = m_iNetMesh >= 0 ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iNetMesh))
                                : nullptr;
    if (net && m_pAnimation && net->GetMorphPalettePtr()) {
        // Tick only moves m_fNetTime; the pose is worked out here, and Update comes first because
        // the palette is filled for the time it sets.
        m_pAnimation->Update(m_fNetTime);
        m_pAnimation->UpdateMorphPalette(net->GetMorphPalettePtr(), int(net->GetMorphPaletteCount()));
    }
    S::RefreshPalettes(this);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBasketballBasket::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_bScored = 0;
    m_apRingParts.Empty(-1);
    m_apNetParts.Empty(-1);
}

void ZBWiiBasketballBasket::Stop() {
    ZBWiiPart::Stop();
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiActionSound::Stop(this, m_grScoreSample);
    m_apRingParts.Empty(-1);
    m_apNetParts.Empty(-1);
    m_fNetTime = m_fNetClock = 0.0f;
    // Tick leaves the outputs alone in the editor, so a pulse still high has to be lowered here.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
}

void ZBWiiBasketballBasket::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiActionSound::Stop(this, m_grScoreSample);
    ZBWiiPart::Destroyed();
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiBasketballBasket::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiibasketballbasket;
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value, kColorCount);
        if (m_iRingMesh >= 0) UpdateColorShader(m_iColor, m_iRingMesh);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiBasketballBasket::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiBasketballBasket::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiBasketballBasket::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// The record is the common head, one settings byte and the common tail, in the order Import reads
// them. Colour 4 with mask 3 gives 4 << 4 | 3 = 0x43.
int ZBWiiBasketballBasket::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint8_t(((m_iColor & 0xF) << 4) | (GetPartInteractiveFlags() & 0xF));
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

// The part flag 0x4 the base record sets is kept: the basket shows its
// highlighter while the level runs.
int ZBWiiBasketballBasket::Import(FArchive* archive) {
    using namespace zbwiibasketballbasket;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t settings = 0;
    *archive >> settings;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    if (archive->IsFailed()) return 0;
    // The byte is applied only now that the tail has been read, so a record cut short does not
    // reach the colour. 0x43 gives back colour 4 and mask 3; four bits can hold 0 to 15, hence the
    // reduction to five colours.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(settings >> 4, kColorCount);
    SetPartInteractiveFlags(settings & 0xF);
    if (m_iRingMesh >= 0) UpdateColorShader(m_iColor, m_iRingMesh);
    return 1;
}
