/*
 * Implements a rigid model's tags, cached bounds, storage and intersection tests on top of the
 * parts its base keeps. Tags is the real tag list and m_TagMap only an index into it by name, so
 * code that changes the list must bring the map up to date: loading, PostLoad and Clone rebuild
 * it, AddTag adds to it and Exit empties it. Box and sphere are recomputed by their getters while
 * their stale bits are set. Geometry, Material and the tags' models are counted references, which
 * Exit releases.
 */
#include "engine/app/simplemodel.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"

FIMPLEMENT_CLASS(FSimpleModel, FModel)

namespace {
// A stored tag: a name (4 bytes at least), 16 floats and a reference.
const uint32_t kMinTagBytes = 4 + 64 + 4;

}  // namespace

FSimpleModel::Tag::Tag() : Position(FMatrix4::IDENTITY), Model(nullptr) {}

FSimpleModel::FSimpleModel()
    : m_BoundsFlags(BOUNDS_BOX_STALE | BOUNDS_SPHERE_STALE),
      Tags(FMEM_HEAP_DEFAULT),
      m_Box(FVector3(0, 0, 0), FVector3(0, 0, 0)),
      m_Sphere(FVector3(0, 0, 0), 0.0f),
      Geometry(nullptr),
      Material(nullptr) {
    Tags.SetGrow(8);
}

FSimpleModel::~FSimpleModel() {
    // Exit has to come before the list is freed: Tag has no destructor that releases its Model, so
    // emptying the list first would lose those references.
    FSimpleModel::Exit();
    Tags.Empty(0);
}

void FSimpleModel::StaticInitClass() {
    FStruct* tagStruct = FtRegisterStruct("Tag", sizeof(Tag), nullptr);
    FName tag("Tag");
    FStruct* matrix = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FMatrix4"), FName::NONE, 1, 0));
    new (tagStruct, FName("Position"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(Tag, Position), tag, matrix, 0);
    new (tagStruct, FName("Model"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(Tag, Model), tag, FModel::StaticGetClass(), 0);
    // Describes one array element, with no name of its own and at offset 0, the start of each Tag.
    // The Release below gives up the creator's reference once the array property has been made.
    FProperty* element = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, tagStruct, 0);
    new (ms_pClass, FName("Tags"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FSimpleModel, Tags), FName("General"), element, 0);
    element->Release();
    FName physics("Physics");
    new (ms_pClass, FName("Material"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FSimpleModel, Material), physics, FMaterial::StaticGetClass(), 0);
    new (ms_pClass, FName("Geometry"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FSimpleModel, Geometry), physics, FGeometry::StaticGetClass(), 0);
}

FObject* FSimpleModel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FSimpleModel* copy = static_cast<FSimpleModel*>(FObject::Clone(name, storage, outer, flags, deep));
    if (!copy) return nullptr;
    // The copy's tags came through its Serialize, which leaves the map alone:
    // without this its FindTag and GetTag would find none of them.
    copy->RebuildTagMap();
    if (!deep) return copy;
    auto cloneOf = [&](FObject* source) -> FObject* {
        return source ? source->Clone(FName::NONE, storage, nullptr, flags, 1) : nullptr;
    };
    // Only a deep copy gets here. The copy's references to the geometry and material it got from
    // the base Clone are released before the pointers are overwritten, or they would leak. The new
    // clones are stored without another count, so the copy owns them.
    FGeometry* geometry = static_cast<FGeometry*>(cloneOf(Geometry));
    FMaterial* material = static_cast<FMaterial*>(cloneOf(Material));
    FtSafeRelease(copy->Geometry);
    FtSafeRelease(copy->Material);
    copy->Geometry = geometry;
    copy->Material = material;
    copy->CloneParts(storage, flags);
    return copy;
}

void FSimpleModel::ReleaseTags() {
    for (int i = 0; i < Tags.GetCount(); i++) FtSafeRelease(Tags[i].Model);
    Tags.Empty(-1);
}

void FSimpleModel::Serialize(FArchive& archive) {
    FModel::Serialize(archive);
    if (archive.IsLoading()) {
        ReleaseTags();
        m_TagMap.Empty();
        // A model part that failed has already emptied the model.
        if (archive.IsFailed()) return;
        int32_t count = 0;
        archive >> count;
        // A stored tag takes at least 4 + 64 + 4 = 72 bytes, so 10 tags need 720 or more; no tag
        // is added unless CheckCount accepts the count.
        if (!archive.IsFailed() && archive.CheckCount(count, kMinTagBytes, L"model tags", sizeof(Tag))) {
            for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
                // Fetched anew in each pass, as Add may move the array when it grows.
                Tag& tag = Tags[Tags.Add(1)];
                archive >> tag.Name;
                for (int k = 0; k < 16; k++) archive >> static_cast<float*>(tag.Position)[k];
                archive >> tag.Model;
            }
        }
        archive >> Geometry >> Material;
        float bounds[10] = {};
        for (float& value : bounds) archive >> value;
        if (archive.IsFailed()) {
            // A failure part-way empties the whole model, tag map included, so no half-read tags
            // stay behind.
            Exit();
            return;
        }
        m_Box = FBox(FVector3(bounds[0], bounds[1], bounds[2]), FVector3(bounds[3], bounds[4], bounds[5]));
        m_Sphere = FSphere(FVector3(bounds[6], bounds[7], bounds[8]), bounds[9]);
        // The getters recompute over the values just read. Those last only for a model without
        // vertices, where UpdateBounds keeps what is there.
        m_BoundsFlags |= BOUNDS_BOX_STALE | BOUNDS_SPHERE_STALE;
        // The map answers for the tags just read, whoever calls PostLoad.
        RebuildTagMap();
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Tags.GetCount());
        for (int i = 0; i < Tags.GetCount(); i++) {
            const Tag& tag = Tags[i];
            archive << tag.Name;
            for (int k = 0; k < 16; k++) archive << static_cast<const float*>(tag.Position)[k];
            archive << static_cast<const FObject*>(tag.Model);
        }
        archive << static_cast<const FObject*>(Geometry) << static_cast<const FObject*>(Material);
        // Written as cached, stale or not. The order must match the bounds array in loading: box
        // centre 0 to 2, half extents 3 to 5, sphere centre 6 to 8, radius 9.
        archive << m_Box.centre.x << m_Box.centre.y << m_Box.centre.z << m_Box.extents.x << m_Box.extents.y
                << m_Box.extents.z << m_Sphere.centre.x << m_Sphere.centre.y << m_Sphere.centre.z << m_Sphere.radius;
    }
}

void FSimpleModel::PostLoad() {
    FModel::PostLoad();
    RebuildTagMap();
}

void FSimpleModel::RebuildTagMap() {
    // Names of tags the model no longer has must not stay behind.
    m_TagMap.Empty();
    // A later tag of the same name overwrites the earlier entry: the names hip, hand, hip give hip
    // 2 and hand 1.
    for (int i = 0; i < Tags.GetCount(); i++) m_TagMap[Tags[i].Name] = i;
}

void FSimpleModel::Exit() {
    FModel::Exit();
    FtSafeRelease(Material);
    FtSafeRelease(Geometry);
    ReleaseTags();
    m_TagMap.Empty();
}

FBox& FSimpleModel::GetBoundingBox() {
    if (m_BoundsFlags & BOUNDS_BOX_STALE) {
        UpdateBounds();
        // UpdateBounds fills both bounds, but only the box bit is cleared. With both bits set the
        // flags go from 3 to 2, and the first GetBoundingSphere computes once more before they
        // reach 0.
        m_BoundsFlags &= ~uint32_t(BOUNDS_BOX_STALE);
    }
    return m_Box;
}

FSphere& FSimpleModel::GetBoundingSphere() {
    if (m_BoundsFlags & BOUNDS_SPHERE_STALE) {
        UpdateBounds();
        m_BoundsFlags &= ~uint32_t(BOUNDS_SPHERE_STALE);
    }
    return m_Sphere;
}

void FSimpleModel::UpdateBounds() { ComputeBounds(m_Box, m_Sphere); }

int FSimpleModel::GetTagCount() const { return Tags.GetCount(); }

FName FSimpleModel::GetTagName(int index) const {
    if (index < 0 || index >= Tags.GetCount()) return FName::NONE;
    return Tags[index].Name;
}

int FSimpleModel::GetTag(const FName& name, FMatrix4* out) {
    int index = FindTag(name);
    if (index < 0) return 0;
    // A null out asks only whether the tag exists.
    if (out) *out = Tags[index].Position;
    return 1;
}

FMatrix4 FSimpleModel::GetTagTransform(int index) {
    if (index < 0 || index >= Tags.GetCount()) return FMatrix4::IDENTITY;
    return Tags[index].Position;
}

int FSimpleModel::FindTag(const FName& name) {
    FTMap<FName, int>::Iterator it = m_TagMap.Find(name);
    if (!it) return -1;
    int index = it->Value;
    // The map is filled by PostLoad and AddTag; a stale entry finds nothing.
    return index >= 0 && index < Tags.GetCount() ? index : -1;
}

int FSimpleModel::Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoord) {
    // The three tests share IntersectParts and pass null for the shape they do not use.
    return IntersectParts(world, &ray, nullptr, 0.0f, false, distance, texCoord);
}

int FSimpleModel::Intersect(const FMatrix4& world, const FFrustum& frustum) {
    return IntersectParts(world, nullptr, &frustum, 0.0f, false, nullptr, nullptr);
}

int FSimpleModel::IntersectInflated(const FMatrix4& world, const FRay& ray, float inflation, float* distance) {
    return IntersectParts(world, &ray, nullptr, inflation, true, distance, nullptr);
}

int FSimpleModel::AddPart(const FName& name, FMesh* mesh, FShader* shader) {
    SimpleModelPart* part = new SimpleModelPart();
    part->Kind = KIND_SIMPLE;
    part->Name = name;
    part->SetMesh(mesh);
    part->SetShader(shader);
    return AppendPart(part);
}

void FSimpleModel::AddTag(const FName& name, const FMatrix4& transform) {
    int index = FindTag(name);
    // A known name keeps its index and attached model; only the transform changes. A new one goes
    // to the end, so with 3 tags it gets index 3, and is entered in the map at once for FindTag to
    // see.
    if (index >= 0) {
        Tags[index].Position = transform;
        return;
    }
    index = Tags.Add(1);
    Tags[index].Name = name;
    Tags[index].Position = transform;
    m_TagMap[name] = index;
}

void FSimpleModel::SetGeometry(FGeometry* geometry) { FtReplaceCounted(Geometry, geometry); }
void FSimpleModel::SetMaterial(FMaterial* material) { FtReplaceCounted(Material, material); }

FModel* FSimpleModel::GetTagModel(int index) const {
    if (index < 0 || index >= Tags.GetCount()) return nullptr;
    return Tags[index].Model;
}

void FSimpleModel::SetTagModel(int index, FModel* model) {
    // A bad index changes nothing, so the -1 of a failed FindTag can be passed on.
    if (index < 0 || index >= Tags.GetCount()) return;
    FtReplaceCounted(Tags[index].Model, model);
}
