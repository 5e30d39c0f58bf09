/*
 * Sets up parts with water values in a test world, places particles for them and reads hit counts
 * back. MakeGun and MakeReceiver spawn a part, give it a value and hang shapes on that value, each
 * shape with its own data record. Values, shapes and records are released here once their holder
 * has been given them, so the pointers handed out are borrowed. The clusters belong to the kit's
 * effect, so the kit must outlive the use of its guns.
 */
#include "support/game/waterdouble.h"

#include <string>

#include "engine/math/matrix4.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"

namespace waterdouble {
FMatrix4 At(const FVector3& position) {
    FMatrix4 m;
    FtMatrixTranslation(&m, position.x, position.y, position.z);
    return m;
}

ZBWiiWaterValue* GiveValue(ZBWiiPart* part) {
    ZBWiiWaterValue* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiWaterValue();
    value->SetSystemName(FName("WaterSystem"));
    part->AddSystemValue(FName("WaterSystem"), value);
    value->Release();
    return value;
}
}  // namespace waterdouble

WaterKit::WaterKit(PartWorld* world) : m_pWorld(world), m_pEffect(new EffectBuilder("WaterGunPSys")), m_Guns(0) {}

WaterKit::~WaterKit() { delete m_pEffect; }

WaterKit::Gun WaterKit::MakeGun(const char* name, const FVector3& position) {
    using namespace waterdouble;
    Gun made;
    made.part = m_pWorld->Spawn(name, FVector2(position.x, position.y));
    made.value = GiveValue(made.part);
    // Each gun its own cluster; the first under the gun's own cluster name.
    const std::string cluster = m_Guns++ == 0 ? "WaterGunWaterCluster" : "WaterGunWaterCluster" + std::to_string(m_Guns);
    // The counter has already moved on when the suffix is made, so the second gun gets
    // "WaterGunWaterCluster2" and no cluster carries the suffix 1.
    made.cluster = m_pEffect->Cluster(cluster.c_str(), 100);
    ZBWiiWaterValue::WaterSourceData* drops = new ZBWiiWaterValue::WaterSourceData();
    drops->SetCluster(made.cluster);
    ZBWiiSystemValue::CircleShape* nozzle = new ZBWiiSystemValue::CircleShape();
    nozzle->SetTransform(At(position));
    nozzle->SetShapeData(drops);
    drops->Release();
    made.value->AddSourceShape(nozzle);
    nozzle->Release();
    made.nozzle = nozzle;
    made.own = AddPoint(made.value, position);
    return made;
}

WaterKit::Receiver WaterKit::MakeReceiver(const char* name, const FVector3& position) {
    Receiver made;
    made.part = m_pWorld->Spawn(name, FVector2(position.x, position.y));
    made.value = waterdouble::GiveValue(made.part);
    made.point = AddPoint(made.value, position);
    return made;
}

// Each point gets a fresh record, so hits on one point never count for another, even within the
// same value.
WaterKit::Shape* WaterKit::AddPoint(ZBWiiWaterValue* value, const FVector3& position, uint32_t flags) {
    ZBWiiSystemValue::PointShape* point = new ZBWiiSystemValue::PointShape();
    point->SetTransform(waterdouble::At(position));
    point->SetShapeFlags(flags);
    ZBWiiWaterValue::WaterReceiverData* hits = new ZBWiiWaterValue::WaterReceiverData();
    point->SetShapeData(hits);
    hits->Release();
    value->AddReceiverShape(point);
    point->Release();
    return point;
}

void WaterKit::Drop(const Gun& gun, float x, float y, int buffer) {
    const int index = gun.cluster->SpawnParticle(nullptr, nullptr, buffer);
    // When the cluster yields no particle for the index, the drop is silently left out. Drops lie
    // in the plane z = 0.
    if (FParticle* drop = gun.cluster->GetParticle(index, buffer)) drop->Position = FVector3(x, y, 0.0f);
}

// Returns -1 for a null point or one without a receiver record, which keeps "nothing to read"
// apart from a count of 0.
int32_t WaterKit::Hits(const Shape* point) {
    const auto* hits = dynamic_cast<const ZBWiiWaterValue::WaterReceiverData*>(point ? point->GetShapeData() : nullptr);
    return hits ? hits->HitCount : -1;
}
