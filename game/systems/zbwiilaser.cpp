/*
 * Traces laser beams through the physics world and shows them as particles. For each active
 * emitter of a powered part, Tick calls CreateLaserPath, which finds the nearest hit and, through
 * Continue, calls itself again for every mirror or lens that sends the beam on. The segments
 * gather in one EmitterRays, which CreateLaserParticles then turns into beams, glows and sparkles.
 * The effect is loaded by a job started in the constructor, and its pointers are used only after
 * EventJobDone has set m_Ready; tracing does not wait for it.
 */
#include "game/systems/zbwiilaser.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/math/ray.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

FIMPLEMENT_CLASS(ZBWiiLaser, ZBWiiSystem)

namespace zbwiilaser {
using V = ZBWiiSystemValue;
using L = ZBWiiLaserValue;
// An object created with this flag has its load job run at once.
constexpr uint32_t kLoadAtOnce = 0x10;
// A sparkle's sideways turn about the normal: up to a fifth of a turn.
constexpr float kSparkleSpread = 1.2566371f;
constexpr float kSparkleSpeed = 3.0f;
constexpr float kBeamSpeed = 0.1f;
constexpr float kGlowDrift = 0.01f;

inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit vector of v; false when v has no direction or is not finite.
inline bool Unit(const FVector3& v, FVector3* out) {
    if (!Finite(v)) return false;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Very long vectors fail here because their squares overflow: 1e20 squared is beyond the range
    // of a float, so the length becomes infinite. Very short ones, such as 1e-30, square to zero
    // and count as having no direction.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    *out = v * (1.0f / length);
    return Finite(*out);
}

// 2u - 1 for a fresh u of the engine's table, scaled.
inline float Jitter(float range) { return range * (2.0f * FtFRand() - 1.0f); }

// The direction a sparkle leaves a surface with the normal n: n tipped
// sideways at random; n itself when it gives no axis to turn about.
FVector3 SparkleDirection(const FVector3& n) {
    // The helper axis must not be parallel to n, or the cross product is zero. For n = (0, 1, 0)
    // the x axis is taken and p is (0, 0, -1); every n that leaves the vertical uses the y axis.
    const FVector3 side = (n.x == 0.0f && n.z == 0.0f) ? FVector3(1.0f, 0.0f, 0.0f) : FVector3(0.0f, 1.0f, 0.0f);
    const FVector3 p = n ^ side;
    const float spin = kSparkleSpread * FtFRand();
    // The tilt runs from minus to plus a quarter turn, so the sparkle does not go behind the
    // surface. A draw of 0.5 gives a tilt of 0 and thus n itself.
    const float tilt = FT_PI * FtFRand() - FT_HALF_PI;
    FVector3 axis;
    FVector3 turnedP;
    // For p only the answer matters; turnedP serves as scratch space and is overwritten by the
    // rotation below.
    if (!Unit(n, &axis) || !Unit(p, &turnedP)) return n;
    FMatrix4 m;
    FtMatrixRotationAxis(&m, &axis, spin);
    FtVec3TransformNormal(&turnedP, &p, &m);
    FVector3 tiltAxis;
    // Turning p about n keeps it at right angles to n, so this axis is at right angles to n too
    // and the tilt moves n by its full angle.
    if (!Unit(n ^ turnedP, &tiltAxis)) return n;
    FtMatrixRotationAxis(&m, &tiltAxis, tilt);
    FVector3 turned;
    FtVec3TransformNormal(&turned, &n, &m);
    return Finite(turned) ? turned : n;
}

void Release(FParticleCluster*& cluster) {
    if (cluster) cluster->Release();
    // Cleared so that a second call on the same pointer does nothing.
    cluster = nullptr;
}

// A found cluster, counted.
FParticleCluster* Hold(FParticleSystem* system, const char* name) {
    FParticleCluster* cluster = system->FindCluster(FName(name));
    // The reference taken here is given back by Release in the destructor.
    if (cluster) cluster->AddRef();
    return cluster;
}
}  // namespace zbwiilaser

ZBWiiLaser::ZBWiiLaser()
    : m_pParticleSystem(nullptr),
      m_pBeamCluster(nullptr),
      m_pGlowCluster(nullptr),
      m_pSparkleCluster(nullptr),
      m_Ready(0),
      m_pShownIn(nullptr),
      m_Segments(0),
      m_Warned(0) {
    m_SystemName = FName("LaserSystem");
    m_Hits.SetGrow(8);
    FObjectLoader* loader = FtGetObjectLoader();
    // Without a loader or a job m_Ready stays 0: beams are still traced and targets marked, but
    // nothing is drawn.
    if (!loader) return;
    const bool atOnce = (GetFlags() & zbwiilaser::kLoadAtOnce) != 0;
    FObjectLoader::Job* job = loader->CreateJob(atOnce ? 0u : uint32_t(FObjectLoader::JOB_BACKGROUND));
    if (!job) return;
    job->SetOuter(this);
    // The slot is handed over as a plain object pointer, so the resource may turn out to be of
    // another class; EventJobDone checks that.
    job->LoadResource("Laser", "LaserPSys", reinterpret_cast<FObject**>(&m_pParticleSystem));
    // Added before ProcessJob, since a job that runs at once may be finished when that call
    // returns.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiLaser::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
}

ZBWiiLaser::~ZBWiiLaser() {
    zbwiilaser::Release(m_pBeamCluster);
    zbwiilaser::Release(m_pGlowCluster);
    zbwiilaser::Release(m_pSparkleCluster);
    FtSafeRelease(m_pParticleSystem);
    m_Hits.Empty(0);
}

void ZBWiiLaser::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiLaser::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiLaser::Init(ZBWiiGame* game) {
    ZBWiiSystem::Init(game);
    return 1;
}
void ZBWiiLaser::Exit() { ZBWiiSystem::Exit(); }

void ZBWiiLaser::EventJobDone(FObject*, void*) {
    if (m_pParticleSystem && !m_pParticleSystem->IsKindOf(FParticleSystem::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiLaser: \"LaserPSys\" of \"Laser\" is no particle system.\n");
        // This also sets the pointer to null, which the next check relies on to skip the cluster
        // lookup.
        FtSafeRelease(m_pParticleSystem);
    }
    if (m_pParticleSystem) {
        m_pBeamCluster = zbwiilaser::Hold(m_pParticleSystem, "LaserBeamCluster");
        m_pGlowCluster = zbwiilaser::Hold(m_pParticleSystem, "LaserGlowCluster");
        m_pSparkleCluster = zbwiilaser::Hold(m_pParticleSystem, "LaserSparkleCluster");
    }
    // Stored last and with release order: a thread that reads 1 with acquire order in
    // GetParticleSystem also sees the effect and cluster pointers written before. It is set after
    // a failed load as well; the effect pointer is then null and says so itself.
    m_Ready.store(1, std::memory_order_release);
}

FParticleSystem* ZBWiiLaser::GetParticleSystem() const {
    return m_Ready.load(std::memory_order_acquire) ? m_pParticleSystem : nullptr;
}

void ZBWiiLaser::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    // Lets WarnCut log again, once for the new run.
    m_Warned = 0;
    m_pShownIn = nullptr;
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
    // The effect is put into the level only here. If it finishes loading later, m_pShownIn stays
    // null and this run draws no particles.
    if (FParticleSystem* system = GetParticleSystem()) {
        system->Play();
        // The level also gives the effect's physics operators the game's device.
        level->AddParticleSystem(system);
        m_pShownIn = level;
    }
}

void ZBWiiLaser::Stop(FLevel* level) {
    if (FParticleSystem* system = GetParticleSystem()) system->Stop(1);
    m_pShownIn = nullptr;
    // Empties the hit list between runs, while the Empty(-1) calls during tracing leave its
    // storage in place for the next segment.
    m_Hits.Empty(0);
    ZBWiiSystem::Stop(level);
}

void ZBWiiLaser::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    if (!part->IsSystemRelevant(m_SystemName)) return;
    // Null for a missing value and for one of another class; such a part is not listed.
    ZBWiiLaserValue* value = cast<ZBWiiLaserValue>(part->GetSystemValue(m_SystemName));
    if (!value) return;
    if (value->GetSourceShapeCount() > 0) AddSource(part, value);
    if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
}

bool ZBWiiLaser::IsPowered(ZBWiiPart* part) const {
    // Looked up each time: a name kept across runs of the engine would
    // outlive its name table.
    const FName electricity("ElectricitySystem");
    if (!part || !part->IsSystemRelevant(electricity)) return false;
    const ZBWiiSystemValue* value = part->GetSystemValue(electricity);
    // Only the first receiver shape of the electricity value counts as the power input; further
    // ones are not looked at.
    if (!value || value->GetReceiverShapeCount() == 0) return false;
    const ZBWiiSystemValue::Shape* input = value->GetReceiverShape(0);
    const ZBWiiElectricityValue::Data* data =
        input ? dynamic_cast<const ZBWiiElectricityValue::Data*>(input->GetShapeData()) : nullptr;
    // The comparison is strict, so a level of exactly 0.001 does not fire the emitter, and neither
    // does an input without an electricity record.
    return data && data->Level > POWER_THRESHOLD;
}

void ZBWiiLaser::Tick(float dt, uint32_t step) {
    using namespace zbwiilaser;
    ZBWiiSystem::Tick(dt, step);
    // Beams and glows live for one step; sparkles live out their own lifetime.
    const int buffer = m_pLevel ? m_pLevel->GetClusterIndex() : 0;
    // Emptied once, before the first emitter fires, because all emitters share these clusters;
    // emptying inside the loop would wipe the beams of the emitters before.
    if (FParticleCluster* beams = GetBeamCluster()) beams->EmptyBuffer(buffer);
    if (FParticleCluster* glows = GetGlowCluster()) glows->EmptyBuffer(buffer);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        ZBWiiPart* part = m_aSources[s].GetPart();
        ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        if (!value || !IsPowered(part)) continue;
        for (int i = 0; i < value->GetSourceShapeCount(); i++) {
            V::Shape* shape = value->GetSourceShape(i);
            if (!shape || shape->GetType() != V::KIND_RECT || !(shape->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
            // The shape kind alone does not prove that a rectangle is an emitter, so its class is
            // checked as well.
            L::Emitter* emitter = dynamic_cast<L::Emitter*>(shape);
            if (!emitter) continue;
            const FVector3 zero(0.0f, 0.0f, 0.0f);
            const FVector3 axis(1.0f, 0.0f, 0.0f);
            FVector3 origin;
            FVector3 along;
            // The origin is transformed as a point and takes the emitter's translation; the local
            // x axis is transformed as a direction and does not. Unit then removes any scale,
            // since CreateLaserPath expects a unit direction.
            FtVec3TransformCoord(&origin, &zero, &emitter->GetTransform());
            FtVec3TransformNormal(&along, &axis, &emitter->GetTransform());
            // An emitter squashed to nothing, or placed where nothing is
            // finite, has no beam to send.
            FVector3 direction;
            if (!Finite(origin) || !Unit(along, &direction)) continue;
            EmitterRays rays;
            rays.Color = emitter->Color;
            // Reset for each emitter, so one beam that branches heavily does not use up the
            // segments of the next.
            m_Segments = 0;
            // The emitter's own part is ignored for the first segment only. Later segments ignore
            // the entity they leave, so a reflected beam can come back and strike the emitter's
            // part.
            CreateLaserPath(FRay(origin, direction), part, emitter, &rays, 0);
            CreateLaserParticles(&rays);
            rays.Rays.Empty(1);
        }
    }
}

void ZBWiiLaser::WarnCut() {
    if (m_Warned) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"LaserSystem: a beam branching into more than %d segments is cut there.\n",
           MAX_SEGMENTS);
    m_Warned = 1;
}

bool ZBWiiLaser::Continue(const FVector3& from, const FVector3& direction, FEntity* ignore,
                          ZBWiiLaserValue::Emitter* emitter, EmitterRays* rays, int depth) {
    FVector3 unit;
    if (!zbwiilaser::Unit(direction, &unit)) return false;
    CreateLaserPath(FRay(from, unit), ignore, emitter, rays, depth);
    return true;
}

void ZBWiiLaser::CreateLaserPath(const FRay& ray, FEntity* ignore, ZBWiiLaserValue::Emitter* emitter,
                                 EmitterRays* rays, int depth) {
    using namespace zbwiilaser;
    // Two mirrors facing each other would pass a beam back and forth without end; the depth limit
    // stops the recursion.
    if (depth > MAX_DEPTH || !emitter || !rays) return;
    // Depth alone does not bound the work: with two matching shapes at every hit the segments
    // double at each depth, which by depth 20 makes more than two million.
    if (m_Segments >= MAX_SEGMENTS) {
        WarnCut();
        return;
    }
    m_Segments++;
    FGame* game = m_pLevel ? m_pLevel->GetGame() : nullptr;
    FPhysicsDevice* device = game ? game->GetPhysicsDevice() : nullptr;
    FTArray<FPhysicsDevice::Hit>& hits = m_Hits;
    hits.Empty(-1);
    // Without a level, game or device the list stays empty, and the beam runs its free length.
    if (device) device->Raycast(ray, hits);

    // The nearest hit on anything but the ignored entity; a hit whose point
    // or normal is not finite counts as none.
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i < hits.GetCount(); i++) {
        const FPhysicsDevice::Hit& hit = hits[i];
        // A continued beam starts on the surface it has just left and could hit it again at
        // distance zero. The whole entity is skipped, its other bodies included.
        if (ignore && hit.pEntity == ignore) continue;
        if (!Finite(hit.Point) || !Finite(hit.Normal)) continue;
        const float d2 = (hit.Point - ray.origin).MagnitudeSquared();
        // The hits may come in any order. Squared distances are enough to compare, and at equal
        // distance the earlier hit in the list is kept.
        if (nearest < 0 || d2 < best) {
            nearest = i;
            best = d2;
        }
    }
    // Only the first segment adds its start, as later ones begin at a hit point already added. A
    // beam that meets two mirrored parts and then runs free gives four points: the start, two hits
    // and the end.
    if (depth == 0) emitter->PathPoints.PushBack(ray.origin);
    if (nearest < 0) {
        const FVector3 end = ray.origin + ray.direction * FREE_LENGTH;
        // Stopped is 0 although the beam ends here, so no sparkle appears in empty space.
        rays->Rays.Insert(Ray{ray.origin, end, -ray.direction, 0}, rays->Rays.End(), 1);
        emitter->PathPoints.PushBack(end);
        return;
    }
    // Kept apart from the list, which the continuing beams do not touch but
    // which goes with this call.
    const FPhysicsDevice::Hit hit = hits[nearest];
    // The list is shared by the whole recursion, and a continuation refills it; from here on only
    // the copied hit may be used.
    hits.Empty(-1);
    if (hit.pEntity) emitter->PathPoints.PushBack(hit.Point);

    // The beam counts as stopped until a mirror or lens sends it on. A hit on an entity that is
    // not a part skips the loop below and stays stopped.
    int32_t stopped = 1;
    ZBWiiPart* part = (hit.pEntity && hit.pEntity->IsKindOf(ZBWiiPart::StaticGetClass()))
                          ? static_cast<ZBWiiPart*>(hit.pEntity)
                          : nullptr;
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    for (int r = 0; part && r < m_aReceivers.GetCount(); r++) {
        if (m_aReceivers[r].GetPart() != part) continue;
        ZBWiiLaserValue* value = cast<ZBWiiLaserValue>(m_aReceivers[r].GetSystemValue());
        for (int j = 0; value && j < value->GetReceiverShapeCount(); j++) {
            V::Shape* shape = value->GetReceiverShape(j);
            if (!shape || !(shape->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
            // Mirrors and lenses need both bits to work; a hit target needs only to be active,
            // since being reached is what the beam does to it.
            const bool switchedOn = (shape->GetShapeFlags() & on) == on;
            switch (shape->GetType()) {
                case V::KIND_MIRROR: {
                    const L::Mirror* mirror = dynamic_cast<const L::Mirror*>(shape);
                    // Body and shape must both match, so one part can have a mirror on one surface
                    // and stop the beam on another.
                    if (!mirror || !switchedOn || hit.Body != mirror->GetBoneID() ||
                        hit.Shape != mirror->GetShapeID()) {
                        break;
                    }
                    // Turns round the share of the direction that runs along the normal. For
                    // direction (0.6, -0.8, 0) and normal (0, 1, 0) the dot product is -0.8, and
                    // the result is (0.6, 0.8, 0).
                    const FVector3 reflected = ray.direction - hit.Normal * (2.0f * (ray.direction | hit.Normal));
                    if (Continue(hit.Point, reflected, hit.pEntity, emitter, rays, depth + 1)) stopped = 0;
                    break;
                }
                case V::KIND_LENS: {
                    const L::Lens* lens = dynamic_cast<const L::Lens*>(shape);
                    if (!lens || !switchedOn || hit.Body != lens->GetBoneID() || hit.Shape != lens->GetShapeID()) {
                        break;
                    }
                    // The inward normal turned clockwise by the angle of refraction.
                    const FVector3 m = -hit.Normal;
                    // Rounding can push the dot product of two unit vectors slightly past 1, where
                    // the arc cosine has no value; the clamp prevents that.
                    const float k = FtClamp(m | ray.direction, -1.0f, 1.0f);
                    const float incidence = FtACos(k);
                    // The sine is divided by 1.3, so the argument stays below 0.77 and the arc
                    // sine is defined for every angle. An incidence of 30 degrees gives 0.5 / 1.3
                    // = 0.385, about 22.6 degrees.
                    const float refraction = std::asin(FtSin(incidence) / REFRACTION_INDEX);
                    const float c = FtCos(refraction);
                    const float s = FtSin(refraction);
                    // The turn is in the x-y plane and leaves z alone. For m = (1, 0, 0) and 22.6
                    // degrees the beam goes on along (0.923, -0.385, 0).
                    const FVector3 bent(m.x * c + m.y * s, m.y * c - m.x * s, m.z);
                    if (Continue(hit.Point, bent, hit.pEntity, emitter, rays, depth + 1)) stopped = 0;
                    break;
                }
                case V::KIND_HIT: {
                    L::Hit* target = dynamic_cast<L::Hit*>(shape);
                    if (!target) break;
                    // The target keeps one hit: a later beam or branch that strikes the same part
                    // overwrites the body and the point. The beam is not sent on from here.
                    target->BodyIndex = hit.Body;
                    target->HitPoint = hit.Point;
                    target->RaiseShapeFlags(V::SHAPE_REACHED);
                    break;
                }
                default:
                    break;
            }
        }
    }
    // After its continuations: the first segment completed comes first.
    rays->Rays.Insert(Ray{ray.origin, hit.Point, hit.Normal, stopped}, rays->Rays.End(), 1);
}

void ZBWiiLaser::CreateLaserParticles(EmitterRays* rays) {
    using namespace zbwiilaser;
    if (!rays) return;
    // Jittered once per call, so all particles of one emitter share a tint in a step, while the
    // beam flickers from step to step. A channel of 1.0 lands between 0.9 and 1.1 and is not
    // clamped here.
    FColorVec4 color = rays->Color;
    color.r += Jitter(0.1f);
    color.g += Jitter(0.1f);
    color.b += Jitter(0.1f);
    // Only an effect playing in the run's level shows anything.
    if (!GetParticleSystem() || !m_pLevel || m_pShownIn != m_pLevel) return;
    const int buffer = m_pLevel->GetClusterIndex();
    FParticleCluster* beams = GetBeamCluster();
    FParticleCluster* glows = GetGlowCluster();
    FParticleCluster* sparkles = GetSparkleCluster();
    // Uses glows without a check of its own, so it may be called only where glows is known to be
    // set.
    auto glow = [&](const FVector3& at) {
        FParticle* p = glows->GetParticle(glows->SpawnParticle(nullptr, nullptr, buffer), buffer);
        if (!p) return;
        p->Position = at;
        p->Velocity = FVector3(kGlowDrift, 0.0f, 0.0f);
        const float w = 1.0f + Jitter(0.025f);
        const float h = 1.0f + Jitter(0.025f);
        p->Scale = FVector3(w, h, 0.0f);
        p->Color = color;
    };
    int i = 0;
    for (FTList<Ray>::Iterator it = rays->Rays.Begin(); it; ++it, i++) {
        const Ray& ray = *it;
        if (beams) {
            if (FParticle* p = beams->GetParticle(beams->SpawnParticle(nullptr, nullptr, buffer), buffer)) {
                const FVector3 span = ray.End - ray.Start;
                const float length = span.Magnitude();
                FVector3 direction(0.0f, 0.0f, 0.0f);
                // A segment without length leaves the direction at zero, and its particle stands
                // still.
                Unit(span, &direction);
                // One particle covers the whole segment: it sits at the middle and is stretched to
                // the length. A free segment of 1000 is centred 500 from its start.
                p->Position = ray.Start + span * 0.5f;
                p->Velocity = direction * kBeamSpeed;
                p->Scale = FVector3(length, 0.25f + Jitter(0.025f), 0.0f);
                p->Color = color;
            }
        }
        if (glows) {
            if (i == 0) glow(ray.Start);
            glow(ray.End);
        }
        // Remainders 51 to 99 pass, 49 out of 100, so a stopped segment sparkles in a little under
        // half of the steps. Segments that were sent on or ran free have Stopped at 0.
        if (sparkles && ray.Stopped == 1 && FtRand() % 100 > 50) {
            if (FParticle* p = sparkles->GetParticle(sparkles->SpawnParticle(nullptr, nullptr, buffer), buffer)) {
                p->Position = ray.End;
                p->Velocity = SparkleDirection(ray.Normal) * kSparkleSpeed;
                p->Scale = FVector3(0.1f, 0.1f, 0.0f);
                p->Color = color;
            }
        }
    }
}

FColorVec4 ZBWiiLaser::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// The points are stored in pairs, start and end of each line, hence the half.
int ZBWiiLaser::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiLaser::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiLaser::GetTextCount() const { return m_Texts.GetCount(); }
// Null when there are no texts, so a caller has to go by GetTextCount before reading.
const ZBWiiSystem::Text* ZBWiiLaser::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
