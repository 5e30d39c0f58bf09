/*
 * Answers two questions about a game entity: which model part a ray hits first, and whether its
 * collision geometry overlaps another entity's. IntersectParts walks the model's parts and lets
 * PlaceModelPart reject or place each one before its mesh is tested. OverlapTest compares the
 * entity with others in its level and, in collect-all mode, works through mark bits on the shapes,
 * which ForEachOwnGeometry helps to clear before and count after. Where the model instance has its
 * own data, that is preferred to the model's.
 */
#include "game/parts/zbwiientity.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"

FIMPLEMENT_CLASS(ZBWiiEntity, FEntity)

namespace zbwiientity {
constexpr float kFarthest = 3.4028235e38f;
}  // namespace zbwiientity

ZBWiiEntity::ZBWiiEntity() : m_ModelOffset(FMatrix4::IDENTITY) {}

ZBWiiEntity::~ZBWiiEntity() {}

void ZBWiiEntity::Serialize(FArchive& archive) { FEntity::Serialize(archive); }

// Expects Model to be set, which IntersectParts checks first. On false the mesh may already have
// been written while the placement has not, so the caller must use neither.
bool ZBWiiEntity::PlaceModelPart(int index, const PickRules& rules, FMesh*& mesh, FMatrix4& placement) {
    FModel::ModelPart* part = Model->GetPart(0, index);
    if (!part) return false;
    const uint32_t modelFlags = part->GetPartFlags();
    // Every required bit must be present: with 6 required, flags of 2 fail and flags of 7 pass.
    // The default of 0 lets any part through.
    if ((modelFlags & rules.RequiredModelFlags) != rules.RequiredModelFlags) return false;
    mesh = part->GetMesh();
    uint32_t flags = modelFlags;
    FModelInstance::Part* own = m_pModelInstance ? m_pModelInstance->GetPart(0, index) : nullptr;
    if (own) {
        // The instance's flags replace the model's for visibility unless the rules leave them out;
        // its mesh replaces the model's only when it has one.
        if (rules.UseInstanceVisibility) flags = own->GetPartFlags();
        if (own->GetMesh()) mesh = own->GetMesh();
    }
    if (!(flags & FModel::PART_VISIBLE) || !mesh) return false;

    FMatrix4 local = part->GetLocalMatrix();
    if (own && m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        local = static_cast<FSimpleModelInstance::SimplePart*>(own)->GetTransform();
    } else if (Model->IsKindOf(FSkeletalModel::StaticGetClass()) && (modelFlags & FModel::PART_RIGID_BONE) &&
               m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        // A part carried by a bone follows the bone's current matrix; an
        // instance without bone matrices cannot place it.
        if (!own) return false;
        FSkeletalModelInstance::SkeletalPart* skeletal = static_cast<FSkeletalModelInstance::SkeletalPart*>(own);
        const int32_t bone = part->GetKind() == FModel::KIND_SKELETAL
                                 ? static_cast<FModel::SkeletalModelPart*>(part)->GetBoneIndex()
                                 : skeletal->GetBoneIndex();
        // A negative index is caught before the cast, which would turn -1 into 4294967295. With a
        // palette of 3 matrices, bones 0 to 2 pass.
        if (!skeletal->GetSkinPalettePtr() || bone < 0 || uint32_t(bone) >= skeletal->GetSkinPaletteCount()) {
            return false;
        }
        local = skeletal->GetSkinPalettePtr()[bone];
    }
    FMatrix4 offset;
    // Built from the inside out: the part's matrix, then the offset into the entity's frame, then
    // the entity's transform into the world. The order of the factors matters.
    FtMatrixMultiply(&offset, &local, &m_ModelOffset);
    FtMatrixMultiply(&placement, &offset, &GetTransform());
    return true;
}

int ZBWiiEntity::IntersectParts(const FRay& ray, float inflation, float* distance, int* part,
                                const PickRules& rules) {
    if (!Model) return 0;
    FLevel* level = GetLevel();
    const bool editing = level && level->IsEditor();
    if (!IsVisible() && !editing) return 0;

    float nearest = zbwiientity::kFarthest;
    int nearestPart = -1;
    for (int i = 0; i < Model->GetPartCount(0); i++) {
        FMesh* mesh = nullptr;
        FMatrix4 placement;
        if (!PlaceModelPart(i, rules, mesh, placement)) continue;
        float d = zbwiientity::kFarthest;
        const int found = inflation == 0.0f ? mesh->Intersect(placement, ray, &d, nullptr)
                                            : mesh->IntersectInflated(placement, ray, inflation, &d);
        // Only a strictly nearer hit replaces the best one: of equal
        // distances the first part in order is kept.
        if (found && (nearestPart < 0 || d < nearest)) {
            // Parts hit at distances 5, 3 and 3 leave the second part with 3. While no part is
            // held, a first hit is taken at whatever distance.
            nearest = d;
            nearestPart = i;
        }
    }
    // On a miss neither output is written, so callers must go by the return value.
    if (nearestPart < 0) return 0;
    if (distance) *distance = nearest;
    if (part) *part = nearestPart;
    return 1;
}

int ZBWiiEntity::Intersect(const FRay& ray, float inflation, float* distance, int* part) {
    return IntersectParts(ray, inflation, distance, part, PickRules());
}

// A simple instance ends the search even when neither it nor its model has geometry. Otherwise a
// skeletal set-up, the instance's before the model's, is visited body by body, and a simple
// model's geometry is the last resort.
template <typename Visit>
void ZBWiiEntity::ForEachOwnGeometry(Visit visit) {
    if (!Model) return;
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        FGeometry* geometry = static_cast<FSimpleModelInstance*>(m_pModelInstance)->GetGeometry();
        if (!geometry && Model->IsKindOf(FSimpleModel::StaticGetClass())) {
            geometry = static_cast<FSimpleModel*>(Model)->GetGeometry();
        }
        if (geometry) visit(geometry);
        return;
    }
    FPhysicsSetup* setup = nullptr;
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        setup = static_cast<FSkeletalModelInstance*>(m_pModelInstance)->GetPhysicsSetup();
    }
    if (!setup && Model->IsKindOf(FSkeletalModel::StaticGetClass())) {
        setup = static_cast<FSkeletalModel*>(Model)->GetPhysicsSetup();
    }
    if (setup) {
        for (int b = 0; b < setup->GetBodyCount(); b++) {
            if (setup->GetGeometry(b)) visit(setup->GetGeometry(b));
        }
        return;
    }
    if (Model->IsKindOf(FSimpleModel::StaticGetClass()) && static_cast<FSimpleModel*>(Model)->GetGeometry()) {
        visit(static_cast<FSimpleModel*>(Model)->GetGeometry());
    }
}

int ZBWiiEntity::OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) {
    // Lowered before anything else, so the flag doesn't keep an old answer when the level or model
    // is missing or the entity is hidden.
    ClearEntityFlags(FLAG_OVERLAPPED);
    if (collectAll) {
        ForEachOwnGeometry([](FGeometry* geometry) {
            for (int s = 0; s < geometry->GetShapeCount(); s++) {
                // The shapes may belong to the model and not the instance, so marks can remain
                // from an earlier query and would be counted again. The mask 0x7F removes the mark
                // and keeps the other seven bits.
                if (FGeometry::Shape* shape = geometry->GetShape(s)) shape->Flags &= uint8_t(~SHAPE_MARK);
            }
        });
    }
    FLevel* level = GetLevel();
    if (level && Model && IsVisible()) {
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (!entity || entity == this || entity == ignore) continue;
            const uint32_t flags = entity->GetEntityFlags();
            if (!flags || (flags & FLAG_DESTROYED) || !entity->IsKindOf(ZBWiiEntity::StaticGetClass())) continue;
            // An entity still loading is not complete enough to compare.
            if (!entity->GetModel() || !entity->IsVisible() || (entity->GetFlags() & FLAG_JOB_PENDING)) continue;
            if (FtModelOverlap(Model, m_pModelInstance, GetTransform(), entity->GetModel(),
                               entity->GetModelInstance(), entity->GetTransform(), OVERLAP_TOLERANCE, mask,
                               collectAll)) {
                RaiseEntityFlags(FLAG_OVERLAPPED);
                return 1;
            }
        }
    }
    if (collectAll && count) {
        // The mark is a single bit, so a shape that touches three neighbours counts once. The
        // number is added to *count, which the caller must have set beforehand.
        int marked = 0;
        ForEachOwnGeometry([&marked](FGeometry* geometry) {
            for (int s = 0; s < geometry->GetShapeCount(); s++) {
                FGeometry::Shape* shape = geometry->GetShape(s);
                if (shape && (shape->Flags & SHAPE_MARK)) marked++;
            }
        });
        *count += marked;
    }
    return 0;
}
