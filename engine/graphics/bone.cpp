/*
 * Holds one bone's place in the hierarchy and its transform, and moves both through an archive.
 * Relations are stored as indices, not pointers, so a bone can be loaded before its relatives
 * exist.
 */
#include "engine/graphics/bone.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FBone, FMutable)

FBone::FBone()
    : Flags(0), Parent(-1), Children(FMEM_HEAP_DEFAULT), Index(-1), Transform(FMatrix4::IDENTITY) {}

FBone::~FBone() { Children.Empty(1); }

void FBone::StaticInitClass() {
    // The property describes Transform through the reflected struct, which is looked up by name,
    // so that struct must be registered before this runs.
    FObject* matrix = FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FMatrix4"), FName::NONE, 1, -1);
    new (ms_pClass, FName("Transform"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FBone, Transform), FName("Bone"), static_cast<FStruct*>(matrix), 0);
}

void FBone::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);

    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        uint32_t flags = 0;
        int32_t parent = -1;
        int32_t childCount = 0;
        archive >> flags >> parent >> childCount;
        if (archive.IsFailed()) return;
        // Bounds the array allocated below to 65536 entries, or 262144 bytes, whatever the stream
        // claims.
        if (childCount > MAX_STORED_CHILDREN) {
            wchar_t reason[80];
            FtStrPrintFW(reason, 80, L"FBone: stored count %d of child bones", childCount);
            archive.Fail(reason);
            return;
        }
        // Must come before Resize, so that a count the stream cannot back is refused before memory
        // is taken for it.
        if (!archive.CheckCount(childCount, sizeof(int32_t), L"child bones")) return;

        FTArray<int32_t> children(FMEM_HEAP_DEFAULT);
        children.Resize(childCount, 0);
        for (int32_t i = 0; i < childCount; i++) archive >> children[i];
        FMatrix4 transform = FMatrix4::IDENTITY;
        for (int i = 0; i < 16; i++) archive >> static_cast<float*>(transform)[i];
        int32_t index = -1;
        archive >> index;
        if (archive.IsFailed()) return;

        // From here nothing can fail; the bone's own fields change together.
        Flags = flags;
        Parent = parent;
        Children.Empty(0);
        for (int32_t i = 0; i < childCount; i++) Children.Insert(children[i], Children.End(), 1);
        Transform = transform;
        Index = index;
    } else if (archive.IsStoring()) {
        // The cast fixes the count at the 32 bits that loading reads.
        archive << Flags << Parent << static_cast<int32_t>(Children.GetCount());
        for (FTList<int32_t>::Iterator it = Children.Begin(); it; ++it) archive << *it;
        for (int i = 0; i < 16; i++) archive << static_cast<const float*>(Transform)[i];
        archive << Index;
    }
}
