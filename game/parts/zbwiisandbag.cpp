/*
 * A bag of sand that can be dragged, hung on a rope, pierced at its leak points and drained until
 * it raises a logic pulse. Laser hits, presses by its players and the needle action all end in
 * CheckHitPos, which gives a leak a state; Tick lowers m_fFill according to those states and
 * derives the empty look, the collision width and the leak positions from it. Water at a leak
 * point sets m_fWetTimer, and while the bag is wet the sand stands still and the density and
 * shader change. EventJobDone must have built the instance, receivers and emitters before any of
 * this has an effect, so the other methods test for what it creates. The receivers collect hits
 * between two ticks, and Tick clears them after reading; Stop puts the bag back to full, dry and
 * closed.
 */
#include "game/parts/zbwiisandbag.h"

#include <cmath>
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiarm.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiSandbag, ZBWiiPart)

namespace zbwiisandbag {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
using L = ZBWiiSandbag::SSandbagLeak;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 1;
constexpr uint32_t kAnimationCopyFlags = 4;
constexpr uint32_t kClipLooping = 2;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.5f;
constexpr float kPi = 3.14159265358979323846f;
// Shapes with this flag are passed over when EventJobDone looks for the polygon that narrows with
// the fill.
constexpr uint8_t kNotCreated = FGeometry::SHAPE_OVERLAP;
// The drag: damping step 5, cursor type 7 (the pull is the bag's own); the
// bounce rule 8 and 800.
const B::ClassConstants kConstants = {"ZBWiiSandbag",
                                      true,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP | B::EVENT_CURSOR_CHANGE,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      3.0f,
                                      1.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      0,
                                      "SandbagBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiSandbag::DEFAULT_COLOR,
                                      B::TEARDOWN_ROPE_LOGIC_INFO};
// Squared length, so the thresholds compared with it are squares too: the 0.01 in Tick stands for
// a distance of 0.1.
inline float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline FVector3 Sub(const FVector3& a, const FVector3& b) { return FVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline FVector3 Scaled(const FVector3& v, float s) { return FVector3(v.x * s, v.y * s, v.z * s); }
// Takes the translation from the fourth column, m[r][3]. Tick relies on the same layout when it
// reads a leak's offset from m[0][3] and m[1][3] of its tag transform.
inline FVector3 Transformed(const FMatrix4& m, const FVector3& p) {
    return FVector3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                    m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                    m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}
// The emitter cloned from the system under its lock, referenced and off; null without one.
FParticleEmitter* CloneOff(FParticleSystem* system, const char* name, int cluster) {
    if (!system) return nullptr;
    FParticleEmitter* emitter = nullptr;
    {
        // The reference is added while the system is still locked, so no other user of that lock
        // can come between the cloning and the counting.
        FLocked lock(system);
        emitter = system->CloneEmitter(FName(name), FName::NONE, cluster);
        if (emitter) emitter->AddRef();
    }
    if (emitter) emitter->Disable();
    return emitter;
}
// A null emitter is passed over, which lets Tick place the streams without asking whether the
// particle systems were loaded.
void Place(FParticleEmitter* emitter, const FVector3& at, const FQuaternion& rotation) {
    if (!emitter) return;
    emitter->SetPosition(at);
    emitter->SetRotation(rotation);
}
}  // namespace zbwiisandbag

const ZBWiiPartBehaviours::ClassConstants& ZBWiiSandbag::Constants() { return zbwiisandbag::kConstants; }

// The action is registered under the class name and receives a plain part pointer, so the kind is
// checked before the cast. StaticExitClass clears the entry under the same name.
void ZBWiiSandbag::StaticInitClass() {
    ZBWiiArm::SetNeedleAction("ZBWiiSandbag", [](ZBWiiPart* part, const FVector3& at) {
        if (part && part->IsKindOf(ZBWiiSandbag::StaticGetClass())) static_cast<ZBWiiSandbag*>(part)->CheckHitPos(at);
    });
}

void ZBWiiSandbag::StaticExitClass() { ZBWiiArm::SetNeedleAction("ZBWiiSandbag", nullptr); }

ZBWiiSandbag::ZBWiiSandbag()
    : m_iEmptied(0),
      m_iWet(0),
      m_fWetTimer(0.0f),
      m_fFill(1.0f),
      m_iColor(DEFAULT_COLOR),
      m_apWetShaders{nullptr, nullptr, nullptr, nullptr, nullptr},
      m_iRopeSlot(-1),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_grBounceSample(),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_pLaserValue(nullptr),
      m_pLaserHitShape(nullptr),
      m_pWindValue(nullptr),
      m_pWindShape(nullptr),
      m_pWindData(nullptr),
      m_matWindTag(FMatrix4::IDENTITY),
      m_pSandParticles(nullptr),
      m_pDropParticles(nullptr),
      m_pDropEarthEmitter(nullptr),
      m_pDropMoonEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_pWaterValue(nullptr),
      m_iBendMeshPart(-1),
      m_iBagMeshPart(-1),
      m_pOwnSkeleton(nullptr),
      m_pEmptyMorph(nullptr),
      m_fEmptiness(0.0f),
      m_iBagBody(-1),
      m_iBagShape(-1),
      m_iSuckedIn(0) {
    using namespace zbwiisandbag;
    // The outline stays zero until EventJobDone copies it from the model. ShapeOutline can't write
    // these zeros into a shape before that, because m_iBagBody is still -1.
    for (FVector2& v : m_avBagOutline) v = FVector2(0.0f, 0.0f);
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    FClass* shader = FShader::StaticGetClass();
    // Each entry hands over the address of a member together with the class expected there. The
    // members are null until the job fills them, so every later use of a shader, sample, morph or
    // particle system has to allow for null.
    const JobEntry extra[] = {
        {"Sandbag", "Sandbag1WetShader", reinterpret_cast<FObject**>(&m_apWetShaders[0]), shader},
        {"Sandbag", "Sandbag2WetShader", reinterpret_cast<FObject**>(&m_apWetShaders[1]), shader},
        {"Sandbag", "Sandbag3WetShader", reinterpret_cast<FObject**>(&m_apWetShaders[2]), shader},
        {"Sandbag", "Sandbag4WetShader", reinterpret_cast<FObject**>(&m_apWetShaders[3]), shader},
        {"Sandbag", "Sandbag5WetShader", reinterpret_cast<FObject**>(&m_apWetShaders[4]), shader},
        {"Sandbag", "SandbagBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound),
         FSample::StaticGetClass()},
        {"Sandbag", "SandbagAnimation", reinterpret_cast<FObject**>(&m_pEmptyMorph),
         FMorphAnimation::StaticGetClass()},
        {"Sandbag", "SandbagSandPSys", reinterpret_cast<FObject**>(&m_pSandParticles),
         FParticleSystem::StaticGetClass()},
        {"Sandbag", "SandbagWaterDropPSys", reinterpret_cast<FObject**>(&m_pDropParticles),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("Sandbag", extra);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(1.0f, 1.1f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.6f, 0.0f);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_CONTACTS;
}

// The order matters for the particles: an emitter is destroyed through its system first, then the
// bag's own reference to it is dropped, and the systems go last. With the systems released earlier
// there would be nothing left to call DestroyEmitter on.
ZBWiiSandbag::~ZBWiiSandbag() {
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pLaserHitShape);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pWindShape);
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWaterValue);
    for (SSandbagLeak& leak : m_aLeaks) {
        if (m_pSandParticles) {
            if (leak.earthEmitter) m_pSandParticles->DestroyEmitter(leak.earthEmitter);
            if (leak.moonEmitter) m_pSandParticles->DestroyEmitter(leak.moonEmitter);
        }
        FtSafeRelease(leak.earthEmitter);
        FtSafeRelease(leak.moonEmitter);
        FtSafeRelease(leak.waterShape);
        FtSafeRelease(leak.waterData);
    }
    if (m_pDropParticles) {
        if (m_pDropEarthEmitter) m_pDropParticles->DestroyEmitter(m_pDropEarthEmitter);
        if (m_pDropMoonEmitter) m_pDropParticles->DestroyEmitter(m_pDropMoonEmitter);
    }
    FtSafeRelease(m_pDropEarthEmitter);
    FtSafeRelease(m_pDropMoonEmitter);
    FtSafeRelease(m_pSandParticles);
    FtSafeRelease(m_pDropParticles);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pEmptyMorph);
    for (FShader*& shader : m_apWetShaders) FtSafeRelease(shader);
}

// InteractionStart and InteractionStop both build their table here, so what is hooked up at the
// start of a drag matches what is taken off at its end.
ZBWiiPartBehaviours::Handlers ZBWiiSandbag::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiSandbag::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiSandbag::SpecialUp);
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiSandbag::CursorChange);
    return handlers;
}

// ---- looks ---------------------------------------------------------------------------

void ZBWiiSandbag::UpdateModelInstance() {
    // The mesh index is -1 until EventJobDone has looked it up. A colour set before then stays in
    // m_iColor and is applied by the call at the end of EventJobDone.
    if (m_iBagMeshPart < 0) return;
    if (!m_iWet) {
        UpdateColorShader(m_iColor, m_iBagMeshPart);
        return;
    }
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part =
        instance && m_iBagMeshPart < instance->GetPartCount(0) ? instance->GetPart(0, m_iBagMeshPart) : nullptr;
    // A colour outside the table, or a wet shader that was not loaded, gives null here and leaves
    // the part with the shader it has.
    FShader* wet = m_iColor >= 0 && m_iColor < ZBWiiPartBehaviours::COLOR_COUNT ? m_apWetShaders[m_iColor] : nullptr;
    if (part && wet) part->SetShader(wet);
}

// Turns the emptiness into the sagging look: the weight goes into the first morph, and the morph
// palette of the bag's mesh is rebuilt from it before the skeleton palettes are refreshed. A fill
// of 0.25 gives an emptiness and so a weight of 0.75. The morph is this bag's own copy, so the
// weight doesn't reach other bags.
void ZBWiiSandbag::PreDraw(const unsigned long long&) {
    using S = ZBWiiSkeletalDevice;
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    if (!instance) return;
    if (m_pEmptyMorph && m_iBagMeshPart >= 0 && m_iBagMeshPart < instance->GetPartCount(0)) {
        if (m_pEmptyMorph->GetMorphCount() > 0) m_pEmptyMorph->GetMorph(0)->Weight = m_fEmptiness;
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iBagMeshPart));
        if (part && part->GetMorphPalettePtr()) {
            m_pEmptyMorph->UpdateMorphPalette(part->GetMorphPalettePtr(), int(part->GetMorphPaletteCount()));
        }
    }
    S::RefreshPalettes(this);
}

// ---- leaks ---------------------------------------------------------------------------

void ZBWiiSandbag::SetLeakState(SSandbagLeak& leak, int32_t state) {
    using namespace zbwiisandbag;
    // A repeated hit that leads to the same state stops here and leaves the emitters as they are.
    if (leak.state == state) return;
    leak.state = state;
    switch (state) {
        // A hole made without gravity: it is open, but neither emitter runs and Tick doesn't count
        // it, so no sand is lost through it.
        case L::Open:
            ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, false);
            ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, false);
            break;
        // Each stream state turns one emitter on and the other off, so a hole that changes from
        // strong to weak doesn't show both.
        case L::WeakStream:
            ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, true);
            ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, false);
            break;
        case L::StrongStream:
            ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, true);
            ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, false);
            break;
        // Closed has no case because CloseLeaks sets that state itself and turns both emitters
        // off.
        default: break;
    }
}

void ZBWiiSandbag::CloseLeaks() {
    using namespace zbwiisandbag;
    for (SSandbagLeak& leak : m_aLeaks) {
        if (leak.state == L::Closed) continue;
        leak.state = L::Closed;
        ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, false);
        ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, false);
    }
}

// Opens the leak nearest to the hit, if it lies within reach, with a stream chosen by the gravity
// of the moment. Hitting an open hole again repeats the choice, so one made without gravity starts
// to run if there is gravity by then; Tick doesn't revise the state when the gravity changes.
void ZBWiiSandbag::CheckHitPos(FVector3 hit) {
    using namespace zbwiisandbag;
    // Both marks last until Stop, so an emptied or sucked-in bag takes no further holes during the
    // run.
    if (m_iEmptied || m_iSuckedIn) return;
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i < LEAK_COUNT; i++) {
        // A leak point the model lacks never opens.
        if (m_aLeaks[i].tag < 0) continue;
        // The positions are those the last Tick wrote, already moved inwards with the fill, so a
        // hit is measured against the narrowed side of a half-empty bag.
        const float d = LengthSq(Sub(m_aLeaks[i].position, hit));
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    // Written as a negated less-than so that a distance that is not a number also counts as out of
    // reach.
    if (nearest < 0 || !(best < HIT_REACH_SQ)) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Without a physics device the gravity counts as zero, and the hole becomes Open with no
    // stream.
    const float g = device ? LengthSq(device->GetGravity()) : 0.0f;
    int32_t state = L::Open;
    if (g > STRONG_GRAVITY_SQ) {
        state = L::StrongStream;
    } else if (g != 0.0f) {
        state = L::WeakStream;
    }
    // A wet bag shows the stream of a fresh hole all the same; its sand
    // runs once the bag is dry.
    SetLeakState(m_aLeaks[nearest], state);
}

// ---- physics set-up ------------------------------------------------------------------

void ZBWiiSandbag::SetDensity(float density) {
    // Changes the material of each body first and tells the device once at the end. Without an
    // instance or set-up the loop is skipped and only the device call remains.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    for (int b = 0; setup && b < setup->GetBodyCount(); b++) {
        if (FMaterial* material = setup->GetMaterial(b)) {
            material->Density = density;
            material->RenewResID();
        }
    }
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->UpdateGeometry(this);
}

// Null until EventJobDone has found the outline, and also when the stored body index no longer
// fits the set-up.
FGeometry* ZBWiiSandbag::GetOutlineGeometry() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (!setup || m_iBagBody < 0 || m_iBagBody >= setup->GetBodyCount()) return nullptr;
    return setup->GetGeometry(m_iBagBody);
}

// Narrows the collision polygon sideways and keeps its height. It scales the saved full outline,
// not the current vertices, so repeated calls don't add up and a factor of 1 restores the bag: at
// 0.75 a saved vertex (0.4, 1.0) becomes (0.3, 1.0). It only edits the shape; Tick calls
// UpdateGeometry after it.
void ZBWiiSandbag::ShapeOutline(float widthFactor) {
    // A model without the outline loses no width.
    FGeometry* geometry = GetOutlineGeometry();
    FGeometry::Shape* shape =
        geometry && m_iBagShape >= 0 && m_iBagShape < geometry->GetShapeCount() ? geometry->GetShape(m_iBagShape) : nullptr;
    if (!shape || shape->Type != FGeometry::TYPE_POLYGON) return;
    auto* polygon = static_cast<FGeometry::PolygonShape*>(shape);
    // The same eight vertices that EventJobDone saved; both loops have to cover the same number.
    for (int v = 0; v < 8; v++) {
        polygon->Vertices[v] = FVector2(m_avBagOutline[v].x * widthFactor, m_avBagOutline[v].y);
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiSandbag::Start() {
    using namespace zbwiisandbag;
    ZBWiiPart::Start();
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // The streams start unturned; the first Tick with gravity points them along it.
    const FQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    for (SSandbagLeak& leak : m_aLeaks) {
        if (leak.earthEmitter) leak.earthEmitter->SetRotation(identity);
        if (leak.moonEmitter) leak.moonEmitter->SetRotation(identity);
    }
    if (m_pDropEarthEmitter) m_pDropEarthEmitter->SetRotation(identity);
    if (m_pDropMoonEmitter) m_pDropMoonEmitter->SetRotation(identity);
}

void ZBWiiSandbag::Stop() {
    using namespace zbwiisandbag;
    // Hands back the copy of the skeleton that EventJobDone took, undoing what TakeDeviceSkeleton
    // did in Start.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    ShapeOutline(1.0f);
    {
        FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
        FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
        // The dry density is written straight into the materials instead of through SetDensity, so
        // this step makes no UpdateGeometry call.
        for (int b = 0; setup && b < setup->GetBodyCount(); b++) {
            if (FMaterial* material = setup->GetMaterial(b)) {
                material->Density = DRY_DENSITY;
                material->RenewResID();
            }
        }
    }
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pLaserHitShape) m_pLaserHitShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pWindData) m_pWindData->ForceX = m_pWindData->ForceY = 0.0f;
    if (m_pWindShape) m_pWindShape->ClearShapeFlags(V::SHAPE_REACHED);
    // Closes the holes before the fill is reset below, so that the next run starts with a full bag
    // and no leak counted in Tick.
    CloseLeaks();
    for (SSandbagLeak& leak : m_aLeaks) {
        if (leak.waterShape) leak.waterShape->ClearShapeFlags(V::SHAPE_REACHED);
        if (leak.waterData) leak.waterData->HitCount = 0;
        leak.wet = 0;
    }
    // These fields describe one condition and are reset together: m_fEmptiness is 1 minus m_fFill,
    // and a wet mark with a timer of zero would make the next Tick go through the drying step.
    m_iEmptied = 0;
    m_iWet = 0;
    m_fWetTimer = 0.0f;
    m_fFill = 1.0f;
    m_fEmptiness = 0.0f;
    m_iSuckedIn = 0;
    ZBWiiPartBehaviours::SetEmitter(m_pDropEarthEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pDropMoonEmitter, false);
    if (m_iBagMeshPart >= 0) UpdateColorShader(m_iColor, m_iBagMeshPart);
    ZBWiiPart::Stop();
}

// Only the emitters are switched off. The leak states stay, so Tick still counts the holes and a
// dry bag goes on losing sand, while m_iSuckedIn keeps CheckHitPos from opening more.
void ZBWiiSandbag::SuckedIn() {
    using namespace zbwiisandbag;
    for (SSandbagLeak& leak : m_aLeaks) {
        ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, false);
        ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, false);
    }
    m_iSuckedIn = 1;
}

void ZBWiiSandbag::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiisandbag;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden bag skips all that follows, including the clearing of the receivers at the end.
    if (!IsVisible()) return;
    // A step that is not finite would spread into the wet timer and the fill and stay there; as
    // zero it only makes this tick stand still.
    if (!std::isfinite(dt)) dt = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    const FVector3 gravity = device ? device->GetGravity() : FVector3(0.0f, 0.0f, 0.0f);
    const float gravitySq = LengthSq(gravity);
    // 1. The streams point along the gravity.
    FQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    // Zero gravity has no direction and would divide by zero, so the streams then keep the
    // identity rotation.
    if (gravitySq != 0.0f && std::isfinite(gravitySq)) {
        const float length = std::sqrt(gravitySq);
        const FVector3 n(gravity.x / length, gravity.y / length, gravity.z / length);
        // The cosine of the angle between the gravity and straight down. Gravity towards +x gives
        // 0 and a quarter turn; towards -x the cosine is the same, and the x test below makes it
        // three quarters. Straight down gives 1 and a full turn, which looks the same as none.
        float d = -n.y;
        // Rounding can push the cosine slightly past 1 or -1, where acos returns no number.
        if (d < -1.0f) d = -1.0f;
        if (d > 1.0f) d = 1.0f;
        const float angle = n.x > 0.0f ? std::acos(d) : 2.0f * kPi - std::acos(d);
        FtQuaternionRotationYawPitchRoll(&q, 0.0f, 0.0f, angle);
    }
    // 2. and 3. The receivers and emitters follow the bag; the holes close in with the fill.
    const FMatrix4& world = GetTransform();
    // The factor ShapeOutline gets as well, so the holes stay at the side of the shrinking bag: 1
    // when full, 0.75 at half fill, 0.5 when empty.
    const float narrowing = 0.5f + 0.5f * m_fFill;
    for (SSandbagLeak& leak : m_aLeaks) {
        if (leak.waterShape) {
            FMatrix4 placed;
            // The water receiver follows the full tag transform; only the stream position below
            // moves inwards with the fill.
            FtMatrixMultiply(&placed, &leak.tagTransform, &world);
            leak.waterShape->SetTransform(placed);
        }
        // Only the sideways offset shrinks, and the tag's own depth gives way to a fixed 0.25. At
        // half fill a tag at x 0.4 puts its stream at 0.3.
        const FVector3 p(leak.tagTransform.m[0][3] * narrowing, leak.tagTransform.m[1][3], 0.25f);
        leak.position = Transformed(world, p);
        Place(leak.earthEmitter, leak.position, q);
        Place(leak.moonEmitter, leak.position, q);
    }
    Place(m_pDropEarthEmitter, GetPosition(), q);
    Place(m_pDropMoonEmitter, GetPosition(), q);
    if (m_pWindShape) {
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &m_matWindTag, &world);
        m_pWindShape->SetTransform(placed);
    }
    // 4. and 7. The two pulls of an operated bag.
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    const FVector3 toTarget = Sub(m_vDragTarget, GetPosition());
    if (operated && device) {
        // Dividing by the length leaves a force as strong as the squared distance, capped at 3: 1
        // at a distance of 1, and 3 instead of 4 at a distance of 2. Within 0.1 of the target
        // there is no pull, which also keeps the division away from zero.
        float s = LengthSq(toTarget);
        if (s > 3.0f) s = 3.0f;
        if (s > 0.01f) device->AddForce(this, -1, Scaled(toTarget, s / std::sqrt(LengthSq(toTarget))), 0);
    }
    // 5. Drying, twice as fast in wind.
    m_fWetTimer -= dt;
    // The reached flag alone is not enough; the wind must also carry some force. The second
    // subtraction then makes one second of wind count as two seconds of drying.
    if (m_pWindShape && (m_pWindShape->GetShapeFlags() & V::SHAPE_REACHED) && m_pWindData &&
        m_pWindData->ForceX * m_pWindData->ForceX + m_pWindData->ForceY * m_pWindData->ForceY > 0.001f) {
        m_fWetTimer -= dt;
    }
    // The clamp has to land on exactly zero, because the drying branch below compares with zero.
    if (m_fWetTimer < 0.0f) m_fWetTimer = 0.0f;
    // 6. Getting wet, or drying up.
    if (!m_iWet && m_fWetTimer > 0.0f) {
        // The timer is set further down, in the water step, so the bag turns wet one tick after
        // the water arrives.
        m_iWet = 1;
        for (SSandbagLeak& leak : m_aLeaks) {
            // The emitters go off but leak.state is kept; that is what lets the streams resume
            // when the bag dries.
            leak.wet = 1;
            ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, false);
            ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, false);
        }
        // Drops need gravity to fall, and its strength picks the emitter. The choice is made once,
        // on getting wet, and holds until the bag is dry.
        if (gravitySq == 0.0f) {
            ZBWiiPartBehaviours::SetEmitter(m_pDropEarthEmitter, false);
            ZBWiiPartBehaviours::SetEmitter(m_pDropMoonEmitter, false);
        } else if (gravitySq > STRONG_GRAVITY_SQ) {
            ZBWiiPartBehaviours::SetEmitter(m_pDropEarthEmitter, true);
        } else {
            ZBWiiPartBehaviours::SetEmitter(m_pDropMoonEmitter, true);
        }
        SetDensity(WET_DENSITY);
        // Has to follow the change of m_iWet, which decides between the wet shader and the plain
        // colour.
        UpdateModelInstance();
    } else if (m_iWet && m_fWetTimer == 0.0f) {
        m_iWet = 0;
        for (SSandbagLeak& leak : m_aLeaks) {
            leak.wet = 0;
            // The streams follow the state again, also on a sucked-in bag
            // (its holes stay open).
            ZBWiiPartBehaviours::SetEmitter(leak.earthEmitter, leak.state == L::StrongStream);
            ZBWiiPartBehaviours::SetEmitter(leak.moonEmitter, leak.state == L::WeakStream);
        }
        ZBWiiPartBehaviours::SetEmitter(m_pDropEarthEmitter, false);
        ZBWiiPartBehaviours::SetEmitter(m_pDropMoonEmitter, false);
        SetDensity(DRY_DENSITY);
        UpdateModelInstance();
    }
    // The second pull has no cap: five times the squared distance, so 5 at a distance of 1 and 20
    // at a distance of 2. It comes on top of the first one, which makes 23 at a distance of 2.
    if (operated && device && LengthSq(toTarget) > 0.01f) {
        const float lengthSq = LengthSq(toTarget);
        device->AddForce(this, -1, Scaled(toTarget, 5.0f * lengthSq / std::sqrt(lengthSq)), 0);
    }
    // 8. Water at any leak point keeps the bag wet four more seconds.
    for (const SSandbagLeak& leak : m_aLeaks) {
        if (leak.waterShape && (leak.waterShape->GetShapeFlags() & V::SHAPE_REACHED)) {
            // The time is set anew, not added to, so long contact with water doesn't pile up. One
            // wet point is enough, whether its leak is open or closed.
            m_fWetTimer = WET_TIME;
            break;
        }
    }
    // 9. A laser pokes a hole where it hits.
    if (m_pLaserHitShape && (m_pLaserHitShape->GetShapeFlags() & V::SHAPE_REACHED)) {
        // A beam that rests on the bag calls this in each tick; for a hole that already has the
        // right state SetLeakState returns at once.
        CheckHitPos(m_pLaserHitShape->HitPoint);
    }
    // 10. Sand runs while dry.
    if (!m_iWet) {
        // Counts the flow in units of a weak stream. One weak and one strong hole give 3, so a
        // full bag then lasts a third of LOSS_DIVISOR in seconds.
        int n = 0;
        for (const SSandbagLeak& leak : m_aLeaks) {
            if (leak.state == L::WeakStream) n += 1;
            if (leak.state == L::StrongStream) n += 2;
        }
        if (n > 0) {
            m_fFill -= float(n) * dt / LOSS_DIVISOR;
            // Clamping to exactly zero lets the test for an empty bag succeed. The upper clamp
            // covers a negative time step, which would add sand.
            if (m_fFill < 0.0f) m_fFill = 0.0f;
            if (m_fFill > 1.0f) m_fFill = 1.0f;
            m_fEmptiness = 1.0f - m_fFill;
            if (m_fFill == 0.0f) {
                // Reached once per run: closing the leaks makes the count zero in later ticks, and
                // m_iEmptied stops CheckHitPos from opening new ones.
                m_iEmptied = 1;
                // The pulse carries the player's bit if someone is operating the bag as it runs
                // empty, and otherwise no bit.
                ZBWiiPartBehaviours::RaiseLogicPulse(this, operated ? GetInteractive().PlayerBit : 0u);
                CloseLeaks();
            }
            ShapeOutline(0.5f + 0.5f * m_fFill);
            // The narrower shape is passed on in each tick in which sand runs, not just when the
            // bag is empty.
            if (device) device->UpdateGeometry(this);
        }
    }
    // 11. and 12.
    ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
    // Cleared last, after the wind, water and laser steps have read them, so a source that is gone
    // by the next tick doesn't count twice.
    if (m_pLaserHitShape) m_pLaserHitShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pWindData) m_pWindData->ForceX = m_pWindData->ForceY = 0.0f;
    if (m_pWindShape) m_pWindShape->ClearShapeFlags(V::SHAPE_REACHED);
    for (SSandbagLeak& leak : m_aLeaks) {
        if (leak.waterShape) leak.waterShape->ClearShapeFlags(V::SHAPE_REACHED);
        if (leak.waterData) leak.waterData->HitCount = 0;
    }
}

void ZBWiiSandbag::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

bool ZBWiiSandbag::PointerOfUser(FUser* user, FVector3* at) const {
    // Gives the user's pointer in world coordinates, but only while this bag is that user's
    // current part. The output is written on success alone, so a caller has to test the result
    // before using it.
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return false;
    auto* record = static_cast<ZBWiiUserData*>(data);
    ZBWiiMotionCursor* cursor = record->GetMotionCursor();
    if (record->GetPartCurrent() != this || !cursor) return false;
    ZBWiiGame* game = GetGame();
    if (!game) return false;
    const FVector2 w = game->GetWorldFromCursorPos(cursor->GetPosition(), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    // A cursor that has no finite world position is refused here, before it can be taken for a
    // hit.
    if (!std::isfinite(w.x) || !std::isfinite(w.y)) return false;
    *at = FVector3(w.x, w.y, 0.0f);
    return true;
}

bool ZBWiiSandbag::PointerOf(int32_t userIndex, FVector3* at) const {
    FUserManager* users = FtGetUserManager();
    if (!users || userIndex < 0) return false;
    FUser* user = nullptr;
    {
        // The lock covers only the index check and the lookup; the cursor is converted after it
        // has been given up.
        FLocked lock(users);
        user = userIndex < users->GetUserCount() ? users->GetUser(userIndex) : nullptr;
    }
    return PointerOfUser(user, at);
}

void ZBWiiSandbag::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiSandbag::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vDragTarget);
}

// Updates the point towards which Tick pulls the bag; no force is applied here.
void ZBWiiSandbag::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
}

void ZBWiiSandbag::SpecialDown(FObject*, void* arguments) {
    // The press makes a hole only if FromOperator returns the event's arguments and that user's
    // pointer is on this bag.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    FVector3 at;
    if (args && PointerOfUser(args->User, &at)) CheckHitPos(at);
}

// Empty, but needed: the constants ask for the event and DragHandlers names this method for it.
void ZBWiiSandbag::SpecialUp(FObject*, void*) {}

void ZBWiiSandbag::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    FVector3 at;
    if (PointerOf(interactive.UserIndex, &at)) CheckHitPos(at);
    // With the target on the bag itself the distance is zero and neither pull in Tick acts until
    // the target changes.
    m_vDragTarget = GetPosition();
}

void ZBWiiSandbag::InteractionDirectStop() { ZBWiiPart::InteractionDirectStop(); }

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiSandbag::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }
void ZBWiiSandbag::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }

void ZBWiiSandbag::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // The mesh is adjusted only after a successful load, and only once EventJobDone has added the
    // rope slot.
    if (!archive.IsLoading() || archive.IsFailed() || m_iRopeSlot < 0) return;
    // The slots read back may hold a rope that was untied during the run
    // (destroyed with the part at its other end): the bent top shows while
    // a rope is tied on, as Connect and Disconnect leave it.
    ZBWiiSignalSteps::ShowModelPart(this, m_iBendMeshPart, GetConnectSlotPart(m_iRopeSlot) != nullptr);
}

int ZBWiiSandbag::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int result = ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                                           m_iLogicOutTag, m_iInfoOutTag);
    // A rope tied on shows the bent top.
    if (result && slot == m_iRopeSlot) ZBWiiSignalSteps::ShowModelPart(this, m_iBendMeshPart, true);
    return result;
}

int ZBWiiSandbag::Disconnect(int slot) {
    if (slot == m_iRopeSlot) ZBWiiSignalSteps::ShowModelPart(this, m_iBendMeshPart, false);
    return ZBWiiPartBehaviours::DisconnectOutput(this, slot);
}

void ZBWiiSandbag::Customize(const FName& name, const CustomizeValue& value) {
    // The colour is dealt with here because a new one must also change the shader on show, which
    // on a wet bag is the wet one.
    if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiSandbag::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiSandbag::Export(FArchive* archive) {
    if (!archive) return 0;
    // The base part's record comes first and the bag's tail after it; Import has to read them in
    // the same order.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_iColor);
}

int ZBWiiSandbag::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // The failure test comes after each of the two parts, so the tail is not read from a failed
    // archive and the look is not updated from a failed tail.
    if (archive->IsFailed()) return 0;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_iColor, -1, m_iLogicOutTag, m_iInfoOutTag);
    if (archive->IsFailed()) return 0;
    UpdateModelInstance();
    return 1;
}

void ZBWiiSandbag::Destroyed() {
    // The systems are taken out of the level they were added to, which is why that level is
    // remembered and held. The systems and emitters themselves are kept until the destructor.
    if (m_pParticleLevel) {
        if (m_pSandParticles) m_pParticleLevel->RemoveParticleSystem(m_pSandParticles);
        if (m_pDropParticles) m_pParticleLevel->RemoveParticleSystem(m_pDropParticles);
    }
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSandbag::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisandbag;
    using S = ZBWiiSkeletalDevice;
    using H = ZBWiiElectricHelpers;
    // The base is told of each finished job, but the rest runs once. The laser value serves as the
    // mark for that, since it is created below whatever the model contains.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The bag completes once.
    if (m_pLaserValue) return;
    // 1. to 3. Its own instance, skeleton and set-up.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (instance) m_pOwnSkeleton = S::CopySkeleton(instance);
    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    if (instance && source) {
        // The bag works on a clone of the model's set-up, because the density and the outline
        // change during a run and other bags use the same model.
        FPhysicsSetup* setup = source->Clone(FName::NONE, FName::NONE, this, 0, 1);
        if (setup) {
            S::GiveSetup(instance, setup);
            setup->Release();
        }
    }
    // 4. Laser.
    m_pLaserValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiLaserValue();
    m_pLaserValue->SetSystemName(FName("LaserSystem"));
    m_pLaserHitShape = new ZBWiiLaserValue::Hit();
    m_pLaserHitShape->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pLaserValue->AddReceiverShape(m_pLaserHitShape);
    AddSystemValue(FName("LaserSystem"), m_pLaserValue);
    // 5. The outputs.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);
    // 6. The rope slot.
    if (m_iRopeSlot < 0) m_iRopeSlot = AddConnectSlot(SLOT_SOCKET, H::FindTag(this, "Rope"), FName("Rope"), 0);
    // 7. The leak points; one the model lacks stays closed.
    for (int i = 0; i < LEAK_COUNT; i++) {
        char name[16];
        // The model's names count from 1, so index 0 looks for "Leak1". A negative tag marks a
        // missing point, which CheckHitPos leaves out.
        std::snprintf(name, sizeof name, "Leak%d", i + 1);
        m_aLeaks[i].tag = H::FindTag(this, name, &m_aLeaks[i].tagTransform);
    }
    // 8. The streams and drops, each emitter off.
    FLevel* level = GetLevel();
    // Without a level the emitters are cloned for cluster 0 and the systems are not added
    // anywhere.
    const int cluster = level ? level->GetClusterIndex() : 0;
    if (m_pSandParticles) {
        for (SSandbagLeak& leak : m_aLeaks) {
            leak.earthEmitter = CloneOff(m_pSandParticles, "SandbagSandEarthEmitter", cluster);
            leak.moonEmitter = CloneOff(m_pSandParticles, "SandbagSandMoonEmitter", cluster);
        }
        if (level) level->AddParticleSystem(m_pSandParticles);
    }
    if (m_pDropParticles) {
        m_pDropEarthEmitter = CloneOff(m_pDropParticles, "SandbagWaterDropEarthEmitter", cluster);
        m_pDropMoonEmitter = CloneOff(m_pDropParticles, "SandbagWaterDropMoonEmitter", cluster);
        if (level) level->AddParticleSystem(m_pDropParticles);
    }
    // The level is held only if a system was added to it, so that Destroyed can remove the systems
    // from that same level.
    if (level && (m_pSandParticles || m_pDropParticles)) FtReplaceCounted(m_pParticleLevel, level);
    // 9. Wind at the tag "Wind" (the origin without it).
    m_pWindValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    m_pWindShape = new V::PointShape();
    m_pWindShape->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pWindData = new ZBWiiWindValue::WindReceiverData();
    m_pWindShape->SetShapeData(m_pWindData);
    H::FindTag(this, "Wind", &m_matWindTag);
    m_pWindValue->AddReceiverShape(m_pWindShape);
    AddSystemValue(FName("WindSystem"), m_pWindValue);
    // 10. Water at every leak point.
    m_pWaterValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiWaterValue();
    m_pWaterValue->SetSystemName(FName("WaterSystem"));
    // Each leak gets its receiver whether or not the model has its tag, so Tick and Stop can treat
    // them all alike.
    for (SSandbagLeak& leak : m_aLeaks) {
        leak.waterShape = new V::PointShape();
        leak.waterData = new ZBWiiWaterValue::WaterReceiverData();
        leak.waterShape->SetShapeData(leak.waterData);
        leak.waterShape->SetShapeFlags(V::SHAPE_ACTIVE);
        m_pWaterValue->AddReceiverShape(leak.waterShape);
    }
    AddSystemValue(FName("WaterSystem"), m_pWaterValue);
    // 11. The meshes: the bent top hidden until a rope is tied.
    if (Model && Model->GetLevelCount() > 0) {
        m_iBendMeshPart = Model->FindPart(0, FName("SandbagBendMesh"));
        m_iBagMeshPart = Model->FindPart(0, FName("SandbagMesh"));
    }
    if (instance && m_iBendMeshPart >= 0 && m_iBendMeshPart < instance->GetPartCount(0)) {
        instance->GetPart(0, m_iBendMeshPart)->ClearPartFlags(FModel::PART_VISIBLE);
    }
    // 12. The bag's own copy of the empty morph, looping, with its palette.
    if (m_pEmptyMorph) {
        // The loaded animation is swapped for a copy because PreDraw writes this bag's emptiness
        // into it. If the copy fails or has the wrong type, the bag goes without the morph.
        FObject* copy = m_pEmptyMorph->Clone(FName::NONE, FName::NONE, this, kAnimationCopyFlags, 1);
        FtSafeRelease(m_pEmptyMorph);
        if (copy && copy->IsKindOf(FMorphAnimation::StaticGetClass())) {
            m_pEmptyMorph = static_cast<FMorphAnimation*>(copy);
            m_pEmptyMorph->RaiseClipFlags(kClipLooping);
        } else {
            FtSafeRelease(copy);
        }
    }
    if (instance && m_pEmptyMorph && m_iBagMeshPart >= 0 && m_iBagMeshPart < instance->GetPartCount(0)) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iBagMeshPart));
        // The palette gets as many entries as the animation has morphs, to match what PreDraw
        // writes into it.
        if (part) part->SetMorphPaletteCount(uint32_t(m_pEmptyMorph->GetMorphCount()));
    }
    // 13. The outline: an unflagged polygon below the bag's top; its index
    // is its place in the body's full shape list, which the narrowing and
    // the stop use.
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // The search runs through all bodies and shapes without stopping at a match, so if several
    // polygons qualify the last one is used.
    for (int b = 0; setup && b < setup->GetBodyCount(); b++) {
        FGeometry* geometry = setup->GetGeometry(b);
        for (int s = 0; geometry && s < geometry->GetShapeCount(); s++) {
            FGeometry::Shape* shape = geometry->GetShape(s);
            if (!shape || shape->Type != FGeometry::TYPE_POLYGON || (shape->Flags & kNotCreated)) continue;
            auto* polygon = static_cast<FGeometry::PolygonShape*>(shape);
            if (!(polygon->Position.y < OUTLINE_HEIGHT)) continue;
            // Saved while the polygon still has its full width; ShapeOutline scales from these
            // values, and Stop restores them.
            for (int v = 0; v < 8; v++) m_avBagOutline[v] = polygon->Vertices[v];
            m_iBagBody = b;
            m_iBagShape = s;
        }
    }
    // Only now is the mesh index known, so this is where a colour that was set or imported earlier
    // reaches the model.
    UpdateModelInstance();
}
