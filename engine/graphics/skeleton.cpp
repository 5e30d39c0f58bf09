/*
 * Keeps bones in an array where parents come before their children, and relies on that order to
 * build world transforms and to check loaded data. Each slot holds one reference to its bone,
 * taken over from AddBone, a deep Clone or loading and given back by ReleaseBones. Tags lie in a
 * second array, with a map from name to index that has to change along with it. Loading clears all
 * of this, reads bones and then tags, and builds the map only after CheckLoaded has accepted the
 * result.
 */
#include "engine/graphics/skeleton.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/bone.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FSkeleton, FObject)

FSkeleton::FSkeleton() : BoneCount(0), m_apBones(FMEM_HEAP_DEFAULT), m_aBoneTags(FMEM_HEAP_DEFAULT) {
    m_apBones.SetGrow(8);
    m_aBoneTags.SetGrow(8);
}

FSkeleton::~FSkeleton() {
    // The array holds bare pointers, so the references must be given back before it is emptied.
    ReleaseBones();
    m_apBones.Empty(0);
    m_aBoneTags.Empty(0);
    m_mapBoneTagIndex.Empty();
}

void FSkeleton::StaticInitClass() {
    new (ms_pClass, FName("BoneCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FSkeleton, BoneCount), FName("Info"), 2u);
    // Describes one element of the array rather than a member of the skeleton, hence no class to
    // register with and offset 0.
    FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0)
        FObjectProperty(0, FName("Bone"), FBone::StaticGetClass(), 0);
    new (ms_pClass, FName("BoneArray"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FSkeleton, m_apBones), FName("Skeleton"), inner, 0);
    // The array holds the element property from here on.
    inner->Release();
}

void FSkeleton::ReleaseBones() {
    for (int i = 0; i < m_apBones.GetCount(); i++) FtSafeRelease(m_apBones[i]);
    m_apBones.Empty(-1);
}

// Needed after loading only, because SetBoneTag adds to the map itself.
void FSkeleton::RebuildTagIndex() {
    m_mapBoneTagIndex.Empty();
    for (int i = 0; i < m_aBoneTags.GetCount(); i++) m_mapBoneTagIndex.Insert(m_aBoneTags[i].Name, i);
}

// The operation is the calling method's name and serves only the log line.
bool FSkeleton::IsBone(int index, const wchar_t* operation) const {
    if (index >= 0 && index < m_apBones.GetCount()) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton::%s: no bone has the index %d (%d bones)\n", operation, index,
           m_apBones.GetCount());
    return false;
}

bool FSkeleton::IsBoneTag(int index, const wchar_t* operation) const {
    if (index >= 0 && index < m_aBoneTags.GetCount()) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton::%s: no tag has the index %d (%d tags)\n", operation, index,
           m_aBoneTags.GetCount());
    return false;
}

FBone* FSkeleton::GetBone(int index) const {
    if (!IsBone(index, L"GetBone")) return nullptr;
    return m_apBones[index];
}

int FSkeleton::FindBone(const FName& name) const {
    for (int i = 0; i < m_apBones.GetCount(); i++) {
        if (m_apBones[i] && m_apBones[i]->GetName() == name) return i;
    }
    return -1;
}

int FSkeleton::AddBone(const FName& name, const FName& parentName) {
    // Looked up before the new bone exists, so a bone given its own name as parent name cannot
    // become its own parent. A result of -1 makes it a root.
    int parent = FindBone(parentName);
    FBone* bone = new (this, name, GetStorage(), 0) FBone();
    if (!bone) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton::AddBone: no memory for a bone\n");
        return -1;
    }
    // The array keeps the reference the bone starts with.
    int index = m_apBones.PushBack(bone);
    // The new bone sits at the end, so its parent's index is smaller: with five bones present it
    // gets index 5 and a parent from -1 to 4. GetBoneTransform and CheckLoaded depend on this.
    bone->Parent = parent;
    bone->Index = index;
    // Both directions of the link are kept, and CheckLoaded refuses a stored skeleton in which
    // they disagree.
    if (parent >= 0) m_apBones[parent]->Children.Insert(index, m_apBones[parent]->Children.End(), 1);
    BoneCount++;
    return index;
}

FMatrix4 FSkeleton::GetBoneTransform(int index) const {
    if (!IsBone(index, L"GetBoneTransform")) return FMatrix4::IDENTITY;
    // Starts with the bone's own transform and multiplies each ancestor's on the right. For bone 5
    // under 2 under 0 the result is T5 * T2 * T0.
    FMatrix4 result = m_apBones[index]->Transform;
    // Parents always have smaller indices, so the walk ends; a chain that
    // breaks that rule (changed at run time) is cut where it does.
    for (int current = index, parent = m_apBones[index]->Parent; parent >= 0; parent = m_apBones[current]->Parent) {
        // Equality counts as a break too: a bone naming itself as parent returns just its own
        // transform instead of looping for ever.
        if (parent >= current) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton: bone %d names the parent %d, which does not precede it\n",
                   current, parent);
            break;
        }
        current = parent;
        FtMatrixMultiply(&result, &result, &m_apBones[current]->Transform);
    }
    return result;
}

void FSkeleton::SetBoneTransform(int index, const FMatrix4& m) {
    if (!IsBone(index, L"SetBoneTransform")) return;
    FBone* bone = m_apBones[index];
    // Stays the identity for a root, or for a parent that does not precede the bone; root then
    // stays the bone itself, and its old transform is the R of the product.
    FMatrix4 parentWorld = FMatrix4::IDENTITY;
    int root = index;
    if (bone->Parent >= 0 && bone->Parent < index) {
        parentWorld = GetBoneTransform(bone->Parent);
        while (m_apBones[root]->Parent >= 0 && m_apBones[root]->Parent < root) root = m_apBones[root]->Parent;
    }
    FMatrix4 inverseParent;
    // With P the parent's world transform, the bone gets R * m * inverse(P), and multiplying by P
    // again gives the world transform R * m, provided P can be inverted. With pure translations R
    // = (1,0,0), P = (1,2,0) and m = (0,5,0), the bone gets (0,3,0) and its world position is
    // (1,5,0).
    FtMatrixInverse(&inverseParent, &parentWorld);
    FMatrix4 transform;
    FtMatrixMultiply(&transform, &m_apBones[root]->Transform, &m);
    FtMatrixMultiply(&transform, &transform, &inverseParent);
    // World transforms are not cached here, so bones below this one follow at the next
    // GetBoneTransform.
    bone->Transform = transform;
}

void FSkeleton::Update(float time) {
    // By position: a mutator may rebuild the skeleton while it runs.
    for (int i = 0; i < m_apBones.GetCount(); i++) {
        FBone* bone = m_apBones[i];
        if (bone && !(bone->Flags & FBone::FLAG_FROZEN)) bone->Mutate(time);
    }
}

// Tags keep their bone indices, which mean something again only when bones with those indices are
// added.
void FSkeleton::Exit() {
    ReleaseBones();
    BoneCount = 0;
}

int FSkeleton::FindBoneTag(const FName& name) const {
    FTMap<FName, int>::Iterator it = m_mapBoneTagIndex.Find(name);
    return it ? it->Value : -1;
}

int FSkeleton::GetBoneTag(const FName& name, FMatrix4* out) const {
    int index = FindBoneTag(name);
    // The upper test guards the array access against a map entry that lies beyond the array.
    if (index < 0 || index >= m_aBoneTags.GetCount()) return 0;
    if (out) *out = m_aBoneTags[index].Transform;
    return 1;
}

FMatrix4 FSkeleton::GetBoneTagTransform(int index) const {
    if (!IsBoneTag(index, L"GetBoneTagTransform")) return FMatrix4::IDENTITY;
    return m_aBoneTags[index].Transform;
}

FName FSkeleton::GetBoneTagName(int index) const {
    if (!IsBoneTag(index, L"GetBoneTagName")) return FName::NONE;
    return m_aBoneTags[index].Name;
}

int FSkeleton::GetBoneTagBone(int index) const {
    if (!IsBoneTag(index, L"GetBoneTagBone")) return -1;
    return m_aBoneTags[index].Bone;
}

int FSkeleton::SetBoneTag(const FName& name, const FMatrix4& transform, int bone) {
    if (name == FName::NONE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton::SetBoneTag: a tag needs a name\n");
        return -1;
    }
    // With three bones, -1 to 2 pass and 3 is refused. Both refusals come before any change, so a
    // rejected call leaves the tags as they were.
    if (bone < -1 || bone >= m_apBones.GetCount()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSkeleton::SetBoneTag: no bone has the index %d (%d bones)\n", bone,
               m_apBones.GetCount());
        return -1;
    }
    int index = FindBoneTag(name);
    // Array and map receive the new tag together under the same index. An existing name keeps its
    // index, so indices that callers hold stay valid.
    if (index < 0) {
        index = m_aBoneTags.Add(1);
        m_aBoneTags[index].Name = name;
        m_mapBoneTagIndex.Insert(name, index);
    }
    m_aBoneTags[index].Transform = transform;
    m_aBoneTags[index].Bone = bone;
    return index;
}

FObject* FSkeleton::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* object = FObject::Clone(name, storage, outer, flags, deep);
    // Without deep the bones stay shared; the loop below replaces them one at a time. Parent and
    // child links are indices, so they need no rewriting as long as each clone takes the slot of
    // its original.
    if (!object || !deep) return object;

    FSkeleton* copy = static_cast<FSkeleton*>(object);
    for (int i = 0; i < copy->m_apBones.GetCount(); i++) {
        FBone* shared = copy->m_apBones[i];
        if (!shared) continue;
        FObject* clone = shared->Clone(shared->GetName(), storage, copy, flags, deep);
        // A bone that could not be cloned stays shared with the source, and the slot keeps its
        // reference.
        if (!clone) continue;
        // The slot takes over the reference the clone came with.
        copy->m_apBones[i] = static_cast<FBone*>(clone);
        // Gives back the copy's reference to the shared bone, after the clone has been made from
        // it and the slot no longer points to it.
        shared->Release();
    }
    return copy;
}

// Works in passes that build on each other: the first proves every parent is -1 or an earlier
// index, which lets the next ones use parents as array indices. Slots are not tested for null,
// because Serialize refuses null bones before calling this.
const wchar_t* FSkeleton::CheckLoaded() const {
    int count = m_apBones.GetCount();
    for (int i = 0; i < count; i++) {
        const FBone* bone = m_apBones[i];
        // If one bone stands at positions 1 and 3 with index 1, position 3 mismatches and slot 1
        // holds the same bone, which gives the first message. A different bone carrying index 1
        // gives the second.
        if (bone->Index != i) {
            // A bone listed twice cannot match both its positions.
            if (bone->Index >= 0 && bone->Index < i && m_apBones[bone->Index] == bone) {
                return L"FSkeleton: a bone is listed twice";
            }
            return L"FSkeleton: a bone's index differs from its position";
        }
        if (bone->Parent < -1 || bone->Parent >= i) return L"FSkeleton: a bone's parent is neither -1 nor an earlier bone";
    }
    // Each child list must name exactly the bones whose parent the bone is:
    // every entry a later bone of this parent, none named twice, and as many
    // entries as such bones.
    FTArray<int32_t> childrenOf(FMEM_HEAP_DEFAULT);
    FTArray<uint8_t> listed(FMEM_HEAP_DEFAULT);
    childrenOf.AddZeroed(count);
    listed.AddZeroed(count);
    for (int i = 0; i < count; i++) {
        // Parents -1, 0, 0, 1 give the counts 2, 1, 0, 0.
        if (m_apBones[i]->Parent >= 0) childrenOf[m_apBones[i]->Parent]++;
    }
    for (int i = 0; i < count; i++) {
        FTList<int32_t>& children = m_apBones[i]->Children;
        if (children.GetCount() != childrenOf[i]) return L"FSkeleton: a bone's child list disagrees with the parents";
        for (FTList<int32_t>::Iterator it = children.Begin(); it; ++it) {
            int child = *it;
            // The range tests come first because child then indexes both arrays. The listed mark
            // catches a list such as 1, 1 where 1, 2 is right, which the count alone would let
            // through.
            if (child <= i || child >= count || m_apBones[child]->Parent != i || listed[child]) {
                return L"FSkeleton: a bone's child list disagrees with the parents";
            }
            listed[child] = 1;
        }
    }
    for (int i = 0; i < m_aBoneTags.GetCount(); i++) {
        int bone = m_aBoneTags[i].Bone;
        if (bone < -1 || bone >= count) return L"FSkeleton: a tag's bone is neither -1 nor a bone";
    }
    return nullptr;
}

void FSkeleton::Serialize(FArchive& archive) {
    FObject::Serialize(archive);

    if (archive.IsLoading()) {
        // Cleared before the failure test, so an archive that has already failed also leaves the
        // skeleton empty.
        ReleaseBones();
        m_aBoneTags.Empty(-1);
        m_mapBoneTagIndex.Empty();
        BoneCount = 0;
        if (archive.IsFailed()) return;

        wchar_t reason[96];
        int32_t count = 0;
        archive >> count;
        // Bounds the count from above only; a negative one passes here and goes on to CheckCount.
        if (!archive.IsFailed() && count > MAX_STORED_BONES) {
            FtStrPrintFW(reason, 96, L"FSkeleton: stored count %d of bones", count);
            archive.Fail(reason);
        }
        // A bone reference takes at least 4 bytes in any stream that holds one.
        if (!archive.IsFailed() && archive.CheckCount(count, 4, L"bones")) {
            for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
                FBone* bone = nullptr;
                archive >> bone;
                if (archive.IsFailed()) {
                    // This bone has not reached the array, so the ReleaseBones further down would
                    // miss it.
                    FtSafeRelease(bone);
                    break;
                }
                if (!bone) {
                    // Refused here because CheckLoaded reads every slot without a null test.
                    archive.Fail(L"FSkeleton: a bone reference is null");
                    break;
                }
                m_apBones.PushBack(bone);
            }
        }
        int32_t boneCount = 0;
        int32_t tagCount = 0;
        // Read into locals, so BoneCount stays 0 if anything later fails.
        archive >> boneCount >> tagCount;
        if (!archive.IsFailed() && tagCount > MAX_STORED_TAGS) {
            FtStrPrintFW(reason, 96, L"FSkeleton: stored count %d of tags", tagCount);
            archive.Fail(reason);
        }
        // A tag takes a name (4 bytes at least), 16 floats and its bone.
        if (!archive.IsFailed() && archive.CheckCount(tagCount, 4 + 64 + 4, L"bone tags")) {
            for (int32_t i = 0; i < tagCount && !archive.IsFailed(); i++) {
                // One tag is counted as at least 4 + 64 + 4 = 72 bytes, so 100 tags need 7200
                // bytes left in the stream before any is added.
                BoneTag& tag = m_aBoneTags[m_aBoneTags.Add(1)];
                tag.Bone = -1;
                tag.Transform = FMatrix4::IDENTITY;
                archive >> tag.Name;
                for (int k = 0; k < 16; k++) archive >> static_cast<float*>(tag.Transform)[k];
                archive >> tag.Bone;
            }
        }
        if (!archive.IsFailed()) {
            // A fault found here fails the archive, so the next test clears up after bad structure
            // and failed reads alike.
            if (const wchar_t* fault = CheckLoaded()) archive.Fail(fault);
        }
        if (archive.IsFailed()) {
            // Nothing half-read stays: the skeleton is left empty.
            ReleaseBones();
            // The map needs no clearing, as it was emptied at the start and is not filled until
            // the load has succeeded.
            m_aBoneTags.Empty(-1);
            return;
        }
        // The stored counter is taken as it is and not compared with the number of bones read.
        BoneCount = boneCount;
        RebuildTagIndex();
    } else if (archive.IsStoring()) {
        // The array's own count leads the bone references, while BoneCount is written separately
        // after them. The order must match the loading branch value for value.
        int32_t count = m_apBones.GetCount();
        archive << count;
        for (int32_t i = 0; i < count; i++) archive.WriteObject(m_apBones[i]);
        archive << BoneCount << static_cast<int32_t>(m_aBoneTags.GetCount());
        for (int i = 0; i < m_aBoneTags.GetCount(); i++) {
            const BoneTag& tag = m_aBoneTags[i];
            archive << tag.Name;
            for (int k = 0; k < 16; k++) archive << static_cast<const float*>(tag.Transform)[k];
            archive << tag.Bone;
        }
    }
}
