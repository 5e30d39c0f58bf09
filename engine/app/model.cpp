/*
 * Holds a model's detail levels of counted parts and does the work both kinds share: loading and
 * storing, cloning, hit tests and bounds. Serialize reads level by level through ReadLevel and
 * falls back to Exit on failure, so a failed load leaves no half-read part behind. Hit tests and
 * bounds place a part through GetPartPlacement, which relies on the Kind byte matching the part's
 * real class. Matrix products run left to right, local placement first and world second.
 * FtModelOverlap works apart from the parts, on collision geometry taken from the models or their
 * instances.
 */
#include "engine/app/model.h"

#include <cfloat>
#include <cmath>

#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/nameproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/frustum.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/shapeoverlap.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FModel, FObject, FObject)

namespace {
// The fewest bytes a stored part takes: kind, flags, two references and a
// name (4 bytes at least each), the kind again and the smaller body (16 floats).
const uint32_t kMinPartBytes = 1 + 4 + 4 + 4 + 1 + 4 + 64;
// A level's leading word and part count.
const uint32_t kMinLevelBytes = 8;

// Each element passes through the archive as a float of its own, in the matrix's memory order.
// WriteModelMatrix has to keep the same order, since nothing in the stream marks it.
void ReadModelMatrix(FArchive& archive, FMatrix4& m) {
    for (int k = 0; k < 16; k++) archive >> static_cast<float*>(m)[k];
}
void WriteModelMatrix(FArchive& archive, const FMatrix4& m) {
    for (int k = 0; k < 16; k++) archive << static_cast<const float*>(m)[k];
}

// The deep copy of an object the kinds' clones make; null stays null.
template <typename T>
void ReplaceByModelClone(T*& holder, const FName& storage, uint32_t flags) {
    if (!holder) return;
    // The clone is made while the holder still counts the original, which is released only
    // afterwards. The holder takes over the reference Clone returns, so there is no AddRef.
    T* copy = static_cast<T*>(holder->Clone(FName::NONE, storage, nullptr, flags, 1));
    T* previous = holder;
    holder = copy;
    previous->Release();
}
}  // namespace

// ---- parts

FModel::ModelPart::ModelPart() : Flags(DEFAULT_PART_FLAGS), Mesh(nullptr), Shader(nullptr), Kind(0) {}

FModel::ModelPart::~ModelPart() {
    FtSafeRelease(Shader);
    FtSafeRelease(Mesh);
}

void FModel::ModelPart::SetMesh(FMesh* mesh) { FtReplaceCounted(Mesh, mesh); }
void FModel::ModelPart::SetShader(FShader* shader) { FtReplaceCounted(Shader, shader); }

FModel::SimpleModelPart::SimpleModelPart() : Transform(FMatrix4::IDENTITY) {}

// Starts unbound: until inverse bind matrices are filled in, UpdateMatrixPalette writes nothing
// and returns 0.
FModel::SkeletalModelPart::SkeletalModelPart()
    : BoneIndex(-1), BindMatrix(FMatrix4::IDENTITY), InverseBindMatrices(FMEM_HEAP_DEFAULT) {
    InverseBindMatrices.SetGrow(8);
}

int FModel::SkeletalModelPart::UpdateMatrixPalette(FMatrix4* palette, int paletteCount, FSkeleton* skeleton) const {
    if (!palette || !skeleton) return 0;
    // The smallest of three counts wins: 70 bones, 60 inverse bind matrices and 64 palette entries
    // give 60. Palette entries past the returned count are left untouched.
    int count = skeleton->GetBoneCount();
    if (count > InverseBindMatrices.GetCount()) count = InverseBindMatrices.GetCount();
    if (count > paletteCount) count = paletteCount;
    if (count <= 0) return 0;

    // World transforms of the bones written so far; a bone's parent precedes
    // it, so one pass in index order builds each from its parent's.
    const int kLocal = 64;
    // Up to 64 bones use this stack array. With 65 or more the whole table moves to the heap, and
    // spill must then live as long as world is used.
    FMatrix4 local[kLocal];
    FTArray<FMatrix4> spill(FMEM_HEAP_DEFAULT);
    FMatrix4* world = local;
    if (count > kLocal) {
        spill.Resize(count, 0);
        world = spill.GetData();
    }
    const FMatrix4* inverse = InverseBindMatrices.GetData();
    for (int i = 0; i < count; i++) {
        const FBone* bone = skeleton->GetBone(i);
        int parent = bone->Parent;
        // Testing parent < i keeps the pass from reading an entry it has not written yet: if bone
        // 5 named bone 7 as parent, world[7] would still be unset, so bone 5 uses its own
        // transform alone.
        if (parent >= 0 && parent < i) {
            FtMatrixMultiply(&world[i], &bone->Transform, &world[parent]);
        } else {
            // A root, or a parent that does not precede the bone: the chain
            // is cut there, as the skeleton's own walk cuts it.
            world[i] = bone->Transform;
        }
        FMatrix4 bound;
        // The order of the factors matters: bind matrix, then inverse bind, then the bone's world
        // transform. When the bone's world transform exactly undoes inverse[i], those two cancel
        // and the palette entry is just BindMatrix.
        FtMatrixMultiply(&bound, &BindMatrix, &inverse[i]);
        FtMatrixMultiply(&palette[i], &bound, &world[i]);
    }
    return count;
}

FModel::LOD::LOD() : LeadingWord(0), Parts(FMEM_HEAP_DEFAULT) { Parts.SetGrow(8); }

// ---- model

FModel::FModel() : DetailLevels(FMEM_HEAP_DEFAULT), DistanceRatio(0.01f), m_Spare1(0), m_Spare2(0) {
    DetailLevels.SetGrow(8);
    // A fresh model already has level 0, the level AppendPart adds to.
    DetailLevels.Add(1);
}

FModel::~FModel() {
    // ReleaseLevels is used rather than Exit, which would add an empty level again just before the
    // table is freed.
    ReleaseLevels();
    DetailLevels.Empty(0);
}

void FModel::StaticInitClass() {
    // Registration runs from the inside out: the part record, then the level whose array holds
    // parts, then the class whose array holds levels. Each outer array property needs the
    // description of its element first.
    FStruct* partStruct = FtRegisterStruct("ModelPart", sizeof(ModelPart), nullptr);
    FName part("Part");
    struct Bit {
        const char* Name;
        uint32_t Mask;
    };
    const Bit bits[] = {{"CastShadows", PART_CAST_SHADOWS},
                        {"ReceiveShadows", PART_RECEIVE_SHADOWS},
                        {"Visible", PART_VISIBLE}};
    // The three booleans share the offset of the one Flags word and differ only by mask, so each
    // stands for a single bit. The rigid-bone and loaded bits get no property.
    for (const Bit& bit : bits) {
        new (partStruct, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(ModelPart, Flags), part, 0, bit.Mask);
    }
    new (partStruct, FName("Mesh"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(ModelPart, Mesh), part, FMesh::StaticGetClass(), 0);
    new (partStruct, FName("Shader"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(ModelPart, Shader), part, FShader::StaticGetClass(), 0);
    new (partStruct, FName("Name"), FName::NONE, 0) FNameProperty(FPROPERTY_OFFSET(ModelPart, Name), part, 0);

    // The level's parts are pointers to part records.
    FStruct* lodStruct = FtRegisterStruct("LOD", sizeof(LOD), nullptr);
    FProperty* partElement =
        new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, partStruct, 1);
    new (lodStruct, FName("Parts"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(LOD, Parts), FName("LOD"), partElement, 2);
    // The creation reference is dropped once the array property has been given the element;
    // levelElement below is treated the same way.
    partElement->Release();

    FName graphics("Graphics");
    // The last argument is 0 here and 1 for the parts: levels lie in their array by value, parts
    // are held by pointer.
    FProperty* levelElement =
        new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, lodStruct, 0);
    new (ms_pClass, FName("DetailLevels"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FModel, DetailLevels), graphics, levelElement, 2);
    levelElement->Release();
    new (ms_pClass, FName("DistanceRatio"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FModel, DistanceRatio), graphics, 0.0f, FLT_MAX, 1.0f);
}

// Parts are released, not deleted, so one that is still counted elsewhere outlives the levels.
// Afterwards the model has no level at all; Exit adds an empty one back, and Serialize refills the
// table.
void FModel::ReleaseLevels() {
    for (int l = 0; l < DetailLevels.GetCount(); l++) {
        FTArray<ModelPart*>& parts = DetailLevels[l].Parts;
        for (int i = 0; i < parts.GetCount(); i++) parts[i]->Release();
        parts.Empty(0);
    }
    DetailLevels.Empty(-1);
}

void FModel::Exit() {
    ReleaseLevels();
    DetailLevels.Add(1);
}

// The base knows no tags: these answer with 0, NONE, the identity or -1, and GetTag leaves its
// output matrix unwritten.
int FModel::GetTagCount() const { return 0; }
FName FModel::GetTagName(int) const { return FName::NONE; }
int FModel::GetTag(const FName&, FMatrix4*) { return 0; }
FMatrix4 FModel::GetTagTransform(int) { return FMatrix4::IDENTITY; }
int FModel::FindTag(const FName&) { return -1; }
int FModel::AddPart(const FName&, FMesh*, FShader*) { return -1; }

int FModel::FindPart(int level, const FName& name) const {
    // GetPartCount gives 0 for a level outside the model, so the body never indexes a missing
    // level. When names repeat, the part with the lowest index is found.
    for (int i = 0; i < GetPartCount(level); i++) {
        if (DetailLevels[level].Parts[i]->Name == name) return i;
    }
    return -1;
}

int FModel::AppendPart(ModelPart* part) {
    // After ReleaseLevels there is no level 0 to append to. The part is stored without AddRef,
    // because the caller's reference becomes the model's.
    if (DetailLevels.GetCount() == 0) DetailLevels.Add(1);
    return DetailLevels[0].Parts.PushBack(part);
}

void FModel::CloneParts(const FName& storage, uint32_t flags) {
    // Works in place, so the part records must belong to this model alone; a record shared with
    // the source model would switch to the clones there too. Each reference is cloned by its own
    // call, even when two parts use the same mesh.
    for (int l = 0; l < DetailLevels.GetCount(); l++) {
        for (int i = 0; i < DetailLevels[l].Parts.GetCount(); i++) {
            ModelPart* part = DetailLevels[l].Parts[i];
            ReplaceByModelClone(part->Mesh, storage, flags);
            ReplaceByModelClone(part->Shader, storage, flags);
        }
    }
}

// Kind alone selects the cast, so whoever creates a part must set it to match the part's class.
// For the two known kinds the result refers into the part itself and is valid only while the part
// lives.
const FMatrix4& FModel::GetPartPlacement(const ModelPart* part) {
    if (part->Kind == KIND_SIMPLE) return static_cast<const SimpleModelPart*>(part)->Transform;
    if (part->Kind == KIND_SKELETAL) return static_cast<const SkeletalModelPart*>(part)->BindMatrix;
    return FMatrix4::IDENTITY;
}

int FModel::IntersectParts(const FMatrix4& world, const FRay* ray, const FFrustum* frustum, float inflation,
                           bool inflated, float* distance, FVector2* texCoord) {
    int levels = DetailLevels.GetCount();
    if (levels == 0) return 0;
    // With three levels only index 2 is tested. An empty last level therefore reports no hit even
    // when level 0 has parts.
    const FTArray<ModelPart*>& parts = DetailLevels[levels - 1].Parts;
    for (int i = 0; i < parts.GetCount(); i++) {
        ModelPart* part = parts[i];
        if (!part->Mesh) continue;
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &GetPartPlacement(part), &world);
        int hit = 0;
        // A frustum takes precedence over the ray; without one, ray is dereferenced and must not
        // be null. Only the plain ray test passes texCoord on, so the other two leave it as it
        // was.
        if (frustum) {
            hit = part->Mesh->Intersect(placed, *frustum);
        } else if (inflated) {
            hit = part->Mesh->IntersectInflated(placed, *ray, inflation, distance);
        } else {
            hit = part->Mesh->Intersect(placed, *ray, distance, texCoord);
        }
        // The search ends at the first hit in part order, so the distance belongs to that part and
        // is not the smallest over the whole model.
        if (hit) return 1;
    }
    return 0;
}

void FModel::ComputeBounds(FBox& box, FSphere& sphere) {
    FTArray<FVector3> points(FMEM_HEAP_DEFAULT);
    for (int l = 0; l < DetailLevels.GetCount(); l++) {
        for (int i = 0; i < DetailLevels[l].Parts.GetCount(); i++) {
            ModelPart* part = DetailLevels[l].Parts[i];
            if (!part->Mesh || part->Mesh->GetVertexCount() == 0) continue;
            const FMatrix4& m = GetPartPlacement(part);
            uint32_t count = part->Mesh->GetVertexCount();
            const FVector3* vertices = part->Mesh->GetVertexPtr(0);
            // Add returns the index of the first new slot: with 100 points already gathered,
            // vertex 5 of this mesh lands in slot 105.
            int first = points.Add(static_cast<int>(count));
            for (uint32_t v = 0; v < count; v++) {
                const FVector3& p = vertices[v];
                // The vertex is a column vector and the translation sits in the fourth column; the
                // fourth row is ignored, so the placement is taken as affine. With the identity
                // except m[0][3] = 10, the vertex (1, 2, 3) becomes (11, 2, 3).
                points[first + int(v)] = FVector3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                                                  m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                                                  m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
            }
        }
    }
    if (points.GetCount() == 0) return;
    FtBoxFromPoints(&box, points.GetData(), points.GetCount());
    // The sphere shares the box's centre and reaches its corners, so it encloses every vertex but
    // may be larger than the tightest sphere. Extents of 3, 4 and 12 give a radius of 13.
    sphere.centre = box.centre;
    const FVector3& e = box.extents;
    sphere.radius = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
}

bool FModel::ReadLevel(FArchive& archive, LOD& level) {
    int32_t count = 0;
    archive >> level.LeadingWord >> count;
    // The count is tested against the smallest stored part before any part is made. That size is
    // 82 bytes, so a count of 1000 claims at least 82,000 bytes.
    if (archive.IsFailed() || !archive.CheckCount(count, kMinPartBytes, L"model parts")) return false;
    for (int32_t i = 0; i < count; i++) {
        uint8_t kind = 0;
        archive >> kind;
        if (archive.IsFailed()) return false;
        ModelPart* part = nullptr;
        if (kind == KIND_SIMPLE) {
            part = new SimpleModelPart();
        } else if (kind == KIND_SKELETAL) {
            part = new SkeletalModelPart();
        } else {
            // A part body carries no length: nothing after it can be read.
            wchar_t reason[64];
            FtStrPrintFW(reason, 64, L"FModel: part kind %u", unsigned(kind));
            archive.Fail(reason);
            return false;
        }
        // The level owns the part from here on, so a failure below releases it.
        level.Parts.PushBack(part);
        uint8_t second = 0;
        archive >> part->Flags >> part->Mesh >> part->Shader >> second >> part->Name;
        if (archive.IsFailed()) return false;
        if (second != kind) {
            archive.Fail(L"FModel: the two kind bytes of a part differ");
            return false;
        }
        if (kind == KIND_SIMPLE) {
            ReadModelMatrix(archive, static_cast<SimpleModelPart*>(part)->Transform);
        } else {
            SkeletalModelPart* skeletal = static_cast<SkeletalModelPart*>(part);
            int32_t matrices = 0;
            archive >> skeletal->BoneIndex;
            ReadModelMatrix(archive, skeletal->BindMatrix);
            // A stored matrix is 16 floats, 64 bytes, so 50 matrices claim 3,200 bytes. The check
            // has to come before Resize, which would otherwise allocate whatever number the stream
            // gave.
            archive >> matrices;
            if (archive.IsFailed() ||
                !archive.CheckCount(matrices, 64, L"inverse bind matrices", sizeof(FMatrix4))) {
                return false;
            }
            skeletal->InverseBindMatrices.Resize(matrices, 0);
            for (int32_t m = 0; m < matrices; m++) ReadModelMatrix(archive, skeletal->InverseBindMatrices[m]);
        }
        if (archive.IsFailed()) return false;
        // The bit is raised whatever the stored word held, so 0x38 becomes 0xB8. Kind stays 0
        // until the whole body has been read, so a part that failed midway never passes for a
        // complete one.
        part->Flags |= PART_LOADED;
        part->Kind = kind;
    }
    return true;
}

void FModel::WriteLevel(FArchive& archive, const LOD& level) {
    // The fields carry no tags or lengths, so their order must match ReadLevel exactly; a field
    // added here needs the same place there.
    archive << level.LeadingWord << static_cast<int32_t>(level.Parts.GetCount());
    for (int i = 0; i < level.Parts.GetCount(); i++) {
        const ModelPart* part = level.Parts[i];
        archive << part->Kind;
        if (part->Kind != KIND_SIMPLE && part->Kind != KIND_SKELETAL) continue;
        // Kind goes out a second time after the references. ReadLevel compares the two bytes,
        // which can reveal a stream that slipped out of step within the part.
        archive << part->Flags << static_cast<const FObject*>(part->Mesh) << static_cast<const FObject*>(part->Shader)
                << part->Kind << part->Name;
        if (part->Kind == KIND_SIMPLE) {
            WriteModelMatrix(archive, static_cast<const SimpleModelPart*>(part)->Transform);
        } else {
            const SkeletalModelPart* skeletal = static_cast<const SkeletalModelPart*>(part);
            archive << skeletal->BoneIndex;
            WriteModelMatrix(archive, skeletal->BindMatrix);
            archive << static_cast<int32_t>(skeletal->InverseBindMatrices.GetCount());
            for (int m = 0; m < skeletal->InverseBindMatrices.GetCount(); m++) {
                WriteModelMatrix(archive, skeletal->InverseBindMatrices[m]);
            }
        }
    }
}

void FModel::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    // An archive that is neither loading nor storing gets the object part alone.
    if (archive.IsLoading()) {
        // The old parts go before anything new is read, so loading into a model already in use
        // never mixes old and new levels.
        ReleaseLevels();
        if (archive.IsFailed()) {
            Exit();
            return;
        }
        int32_t count = 0;
        archive >> count;
        bool ok = !archive.IsFailed() && archive.CheckCount(count, kMinLevelBytes, L"detail levels", sizeof(LOD));
        if (ok) {
            // All levels are added empty before the first is read. The loop stops at the first
            // failure, and Exit then clears the filled and the empty ones alike.
            DetailLevels.Add(count);
            for (int32_t l = 0; l < count && ok; l++) ok = ReadLevel(archive, DetailLevels[l]);
        }
        // These are read into locals so that a failed load leaves DistanceRatio and both spare
        // words at their earlier values.
        float ratio = 0.0f;
        uint32_t spare1 = 0, spare2 = 0;
        if (ok) archive >> ratio >> spare1 >> spare2;
        if (!ok || archive.IsFailed()) {
            // Every part read so far goes; the kind's own state with it.
            Exit();
            return;
        }
        DistanceRatio = ratio;
        m_Spare1 = spare1;
        m_Spare2 = spare2;
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(DetailLevels.GetCount());
        for (int l = 0; l < DetailLevels.GetCount(); l++) WriteLevel(archive, DetailLevels[l]);
        archive << DistanceRatio << m_Spare1 << m_Spare2;
    }
}

// ---- overlap

namespace {
// The geometry pointer is borrowed, not counted, so its owner must keep it alive for the length of
// one overlap test. The matrix places it in model space.
struct GeometryPlace {
    FGeometry* Geometry;
    FMatrix4 Matrix;
};

// The (geometry, matrix) pairs one side of an overlap test contributes.
void CollectGeometries(FModel* model, FModelInstance* instance, FTArray<GeometryPlace>& out) {
    if (!model) return;
    if (model->IsKindOf(FSimpleModel::StaticGetClass())) {
        FGeometry* geometry = nullptr;
        // An instance is asked only when its kind fits the model's; a null or unfitting one, or
        // one without geometry, falls back to the model's own. A simple model's geometry already
        // lies in model space, hence the identity.
        if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
            geometry = static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
        }
        if (!geometry) geometry = static_cast<FSimpleModel*>(model)->GetGeometry();
        if (geometry) out.PushBack({geometry, FMatrix4::IDENTITY});
    } else if (model->IsKindOf(FSkeletalModel::StaticGetClass())) {
        FSkeletalModel* skeletal = static_cast<FSkeletalModel*>(model);
        // Set-up and skeleton are chosen separately, so the model's set-up can be placed by the
        // instance's bones. If either is still missing after the fallback, this side contributes
        // nothing.
        FPhysicsSetup* setup = nullptr;
        FSkeleton* skeleton = nullptr;
        if (instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
            FSkeletalModelInstance* own = static_cast<FSkeletalModelInstance*>(instance);
            setup = own->GetPhysicsSetup();
            skeleton = own->GetSkeleton();
        }
        if (!setup) setup = skeletal->GetPhysicsSetup();
        if (!skeleton) skeleton = skeletal->GetSkeleton();
        if (!setup || !skeleton) return;
        for (int b = 0; b < setup->GetBodyCount(); b++) {
            if ((setup->GetBodyFlags(b) & FPhysicsSetup::BODY_DISABLED) || !setup->GetGeometry(b)) continue;
            // A body on a bone the skeleton lacks has no place.
            int bone = setup->GetBoneIndex(b);
            if (bone < 0 || bone >= skeleton->GetBoneCount()) continue;
            out.PushBack({setup->GetGeometry(b), skeleton->GetBoneTransform(bone)});
        }
    }
}
}  // namespace

// Each shape of A may be tested against each shape of B, with no earlier rejection by bounds: two
// models of 10 shapes each can take 100 FtShapeOverlap calls.
int FtModelOverlap(FModel* modelA, FModelInstance* instanceA, const FMatrix4& worldA, FModel* modelB,
                   FModelInstance* instanceB, const FMatrix4& worldB, float tolerance, int shapeMask,
                   int collectAll) {
    FTArray<GeometryPlace> a(FMEM_HEAP_DEFAULT);
    FTArray<GeometryPlace> b(FMEM_HEAP_DEFAULT);
    CollectGeometries(modelA, instanceA, a);
    CollectGeometries(modelB, instanceB, b);
    if (a.GetCount() == 0 || b.GetCount() == 0) return 0;
    for (int i = 0; i < a.GetCount(); i++) {
        FMatrix4 placeA;
        // A's placement does not depend on the inner loop, so it is built once per entry of A,
        // while B's is rebuilt for each pair.
        FtMatrixMultiply(&placeA, &a[i].Matrix, &worldA);
        for (int j = 0; j < b.GetCount(); j++) {
            FMatrix4 placeB;
            FtMatrixMultiply(&placeB, &b[j].Matrix, &worldB);
            FGeometry* geometryA = a[i].Geometry;
            FGeometry* geometryB = b[j].Geometry;
            for (int sa = 0; sa < geometryA->GetShapeCount(); sa++) {
                FGeometry::Shape* shapeA = geometryA->GetShape(sa);
                for (int sb = 0; sb < geometryB->GetShapeCount(); sb++) {
                    if (!FtShapeOverlap(shapeA, placeA, geometryB->GetShape(sb), placeB, tolerance, shapeMask)) {
                        continue;
                    }
                    // In collect-all mode these flags are the only result, as the return value
                    // stays 0. Otherwise at most one shape of A is marked per call. The flag is
                    // never lowered here, so marks from an earlier call remain unless they are
                    // cleared elsewhere.
                    shapeA->RaiseShapeFlags(FGeometry::SHAPE_OVERLAPPING);
                    if (!collectAll) return 1;
                }
            }
        }
    }
    return 0;
}
