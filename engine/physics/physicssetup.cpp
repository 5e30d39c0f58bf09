/*
 * Holds a model's physics as two lists and moves them to and from an archive. Bodies are plain
 * records that own a counted reference to a geometry and a material; joints are counted pointers,
 * and a slot may be null. On loading, the type byte picks the record in StaticCreateJoint and
 * ReadJoint fills it; on storing, WriteJoint puts out the same fields in the same order. Clone
 * starts from the base class's clone and then adds the joint values the archive does not carry.
 * References are given back by hand in Reset, because the lists hold raw pointers.
 */
#include "engine/physics/physicssetup.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/structproperty.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FPhysicsSetup, FResource)

namespace {
// The smallest stored body: its flags and bone (references may take no bytes).
const uint32_t kMinStoredBody = 4 + 4;
// The smallest stored joint: a fixed joint with a NONE name.
const uint32_t kMinStoredJoint = 1 + 4 + 4 + 2 * 4 + 4 * 4;
// A bound on stored counts for streams that do not know their size.
const int32_t kMaxStoredCount = 0x10000;

// Refuses a stored count that is negative, above the bound or beyond the stream.
bool CheckStoredCount(FArchive& archive, int32_t count, uint32_t elementSize, const wchar_t* what) {
    // A count read from a failed archive means nothing, so it is refused before it is looked at.
    if (archive.IsFailed()) return false;
    // 65536 still passes here and 65537 does not; a negative count also passes and is left to
    // CheckCount below.
    if (count > kMaxStoredCount) {
        wchar_t reason[96];
        FtStrPrintFW(reason, 96, L"FPhysicsSetup: stored count %d of %s", count, what);
        archive.Fail(reason);
        return false;
    }
    // The element size is the least one element can take: a joint is 1 + 4 + 4 + 8 + 16 = 33
    // bytes, so 100 joints need at least 3300 bytes.
    return archive.CheckCount(count, elementSize, what);
}

// Replaces the reference a holder keeps by a clone of its object (no name,
// no outer), releasing the shared one.
template <typename T>
void ReplaceByClone(T*& holder, const FName& storage, uint32_t flags, int deep) {
    if (!holder) return;
    FObject* copy = holder->Clone(FName::NONE, storage, nullptr, flags, deep);
    // When no clone can be made the holder keeps the shared object and its reference, so it stays
    // valid.
    if (!copy) return;
    T* shared = holder;
    holder = static_cast<T*>(copy);
    shared->Release();
}

FArchive& operator<<(FArchive& archive, const FVector2& v) { return archive << v.x << v.y; }
FArchive& operator>>(FArchive& archive, FVector2& v) { return archive >> v.x >> v.y; }
}  // namespace

FPhysicsSetup::Joint::Joint(uint8_t type)
    : Type(type), JointFlags(0), MaxForce(0.0f), SecondLimit(0.0f), BodyIndices{-1, -1} {
    Anchors[0] = FVector2(0.0f, 0.0f);
    Anchors[1] = FVector2(0.0f, 0.0f);
}

// The motor force starts at the largest float, in effect no limit. Since it is not stored, a
// loaded joint has this value until someone sets it.
FPhysicsSetup::RevoluteJoint2D::RevoluteJoint2D()
    : Joint(JOINT_REVOLUTE), LowerLimit(0.0f), UpperLimit(0.0f), MotorVelocity(0.0f), MaxMotorForce(3.4028235e38f) {}

FPhysicsSetup::SliderJoint2D::SliderJoint2D()
    : Joint(JOINT_SLIDER), LowerLimit(0.0f), UpperLimit(0.0f), MotorVelocity(0.0f), MaxMotorForce(3.4028235e38f) {
    Axes[0] = FVector2(0.0f, 0.0f);
    Axes[1] = FVector2(0.0f, 0.0f);
}

void FPhysicsSetup::StaticInitClass() {
    FStruct* bodyStruct = FtRegisterStruct("Body", sizeof(Body), nullptr);
    FName category("Body");
    new (bodyStruct, FName("Material"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(Body, Material), category, FMaterial::StaticGetClass(), 0);
    new (bodyStruct, FName("Geometry"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(Body, Geometry), category, FGeometry::StaticGetClass(), 0);
    // Static and Disabled are two views of the one Flags word, told apart by their masks 1 and 2:
    // a word of 3 reads as true for both.
    new (bodyStruct, FName("Static"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(Body, Flags), category, 0, BODY_STATIC);
    new (bodyStruct, FName("Disabled"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(Body, Flags), category, 0, BODY_DISABLED);
    new (bodyStruct, FName("BoneIndex"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(Body, BoneIndex), category, 2);

    // Element values are addressed from each element's start.
    FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, bodyStruct, 0);
    // Only the bodies become a property; the joints are reached through Serialize and the
    // accessors alone.
    new (ms_pClass, FName("Bodies"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FPhysicsSetup, m_aBodies), FName("PhysicsSetup"), inner, 0);
    // The array holds the element property from here on.
    inner->Release();
}

FPhysicsSetup::FPhysicsSetup() : m_aBodies(FMEM_HEAP_DEFAULT), m_apJoints(FMEM_HEAP_DEFAULT) {
    m_aBodies.SetGrow(8);
    m_apJoints.SetGrow(8);
}

FPhysicsSetup::~FPhysicsSetup() {
    // Must come before the lists are emptied, since the references are found through their
    // elements.
    Reset();
    m_aBodies.Empty(0);
    m_apJoints.Empty(0);
}

// References are counted per body: a geometry given to three bodies is held three times, and Reset
// releases it three times. The caller keeps its own reference.
int FPhysicsSetup::AddBody(FGeometry* geometry, FMaterial* material, int boneIndex, unsigned int flags) {
    if (geometry) geometry->AddRef();
    if (material) material->AddRef();
    Body body = {boneIndex, flags, geometry, material};
    return m_aBodies.PushBack(body);
}

int FPhysicsSetup::AddJoint(Joint* joint) {
    if (!joint) return -1;
    // This reference is added to the caller's, so whoever created the joint still has to release
    // its own.
    joint->AddRef();
    return m_apJoints.PushBack(joint);
}

void FPhysicsSetup::SetJoint(int index, Joint* joint) {
    // The new joint is counted before the old one is released, so setting a slot to the joint it
    // already holds cannot destroy it. Null leaves an empty slot, which Serialize and Clone skip.
    if (joint) joint->AddRef();
    Joint* previous = m_apJoints[index];
    m_apJoints[index] = joint;
    if (previous) previous->Release();
}

void FPhysicsSetup::Reset() {
    for (int i = 0; i < m_aBodies.GetCount(); i++) {
        FtSafeRelease(m_aBodies[i].Material);
        FtSafeRelease(m_aBodies[i].Geometry);
    }
    m_aBodies.Empty(-1);
    for (int i = 0; i < m_apJoints.GetCount(); i++) FtSafeRelease(m_apJoints[i]);
    m_apJoints.Empty(-1);
}

// A new kind needs a case here and, if it has values of its own, matching cases in ReadJoint and
// WriteJoint. The record is returned with one reference, which belongs to the caller.
FPhysicsSetup::Joint* FPhysicsSetup::StaticCreateJoint(uint8_t type) {
    switch (type) {
        case JOINT_FIXED: return new FixedJoint2D();
        case JOINT_REVOLUTE: return new RevoluteJoint2D();
        case JOINT_SLIDER: return new SliderJoint2D();
        case JOINT_GEAR: return new GearJoint2D();
        default: return nullptr;
    }
}

// The caller has already read the type byte, as it needed it to create the record. The fields must
// be read in the order WriteJoint puts them out. Values that are not stored keep what the
// constructor gave them.
bool FPhysicsSetup::ReadJoint(FArchive& archive, Joint* joint) {
    archive >> joint->JointFlags >> joint->Name >> joint->BodyIndices[0] >> joint->BodyIndices[1] >>
        joint->Anchors[0] >> joint->Anchors[1];
    // Type was set by the constructor and not by this read, so the casts match the object even
    // when the archive has failed.
    switch (joint->Type) {
        case JOINT_REVOLUTE: {
            RevoluteJoint2D* revolute = static_cast<RevoluteJoint2D*>(joint);
            archive >> revolute->LowerLimit >> revolute->UpperLimit >> revolute->MotorVelocity;
            break;
        }
        case JOINT_SLIDER: {
            SliderJoint2D* slider = static_cast<SliderJoint2D*>(joint);
            archive >> slider->Axes[0] >> slider->Axes[1] >> slider->LowerLimit >> slider->UpperLimit >>
                slider->MotorVelocity;
            break;
        }
        case JOINT_GEAR: archive >> static_cast<GearJoint2D*>(joint)->Ratio; break;
        default: break;
    }
    return !archive.IsFailed();
}

// The type byte goes first so that loading can choose the record before reading the rest. With a
// NONE name a fixed joint takes 33 bytes, a gear 37, a revolute 45 and a slider 61.
void FPhysicsSetup::WriteJoint(FArchive& archive, Joint* joint) {
    archive << joint->Type << joint->JointFlags << joint->Name << joint->BodyIndices[0] << joint->BodyIndices[1]
            << joint->Anchors[0] << joint->Anchors[1];
    switch (joint->Type) {
        case JOINT_REVOLUTE: {
            RevoluteJoint2D* revolute = static_cast<RevoluteJoint2D*>(joint);
            archive << revolute->LowerLimit << revolute->UpperLimit << revolute->MotorVelocity;
            break;
        }
        case JOINT_SLIDER: {
            SliderJoint2D* slider = static_cast<SliderJoint2D*>(joint);
            archive << slider->Axes[0] << slider->Axes[1] << slider->LowerLimit << slider->UpperLimit
                    << slider->MotorVelocity;
            break;
        }
        case JOINT_GEAR: archive << static_cast<GearJoint2D*>(joint)->Ratio; break;
        default: break;
    }
}

void FPhysicsSetup::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        // Loading appends to the lists, so the old contents have to be released first.
        Reset();
        int32_t bodyCount = 0;
        archive >> bodyCount;
        if (CheckStoredCount(archive, bodyCount, kMinStoredBody, L"bodies")) {
            int first = m_aBodies.Add(bodyCount);
            // All new bodies get null references before the first one is read. If the archive
            // fails halfway, Reset walks the whole list and must not meet unset pointers.
            for (int32_t i = 0; i < bodyCount; i++) {
                Body& body = m_aBodies[first + i];
                body.BoneIndex = -1;
                body.Flags = 0;
                body.Geometry = nullptr;
                body.Material = nullptr;
            }
            for (int32_t i = 0; i < bodyCount && !archive.IsFailed(); i++) {
                Body& body = m_aBodies[first + i];
                archive >> body.Flags >> body.BoneIndex >> body.Geometry >> body.Material;
            }
        }
        int32_t jointCount = 0;
        // After a failure the count stays 0 and the check below refuses it, so no joint is read.
        if (!archive.IsFailed()) archive >> jointCount;
        if (CheckStoredCount(archive, jointCount, kMinStoredJoint, L"joints")) {
            for (int32_t i = 0; i < jointCount; i++) {
                uint8_t type = 0;
                archive >> type;
                if (archive.IsFailed()) break;
                Joint* joint = StaticCreateJoint(type);
                if (!joint) {
                    // The device reads every entry, and the record's length depends on its type.
                    wchar_t reason[80];
                    FtStrPrintFW(reason, 80, L"FPhysicsSetup: unknown joint type %d", static_cast<int>(type));
                    archive.Fail(reason);
                    break;
                }
                if (!ReadJoint(archive, joint)) {
                    // The joint is not in the list yet, so the Reset at the end would not reach
                    // it; it has to be released here.
                    joint->Release();
                    break;
                }
                // The list keeps the reference the new record starts with.
                m_apJoints.PushBack(joint);
            }
        }
        // A stream that could not be read to its end leaves no partial set-up.
        if (archive.IsFailed()) Reset();
    } else if (archive.IsStoring()) {
        int32_t bodyCount = m_aBodies.GetCount();
        archive << bodyCount;
        for (int32_t i = 0; i < bodyCount; i++) {
            const Body& body = m_aBodies[i];
            archive << body.Flags << body.BoneIndex << body.Geometry << body.Material;
        }
        // An empty joint slot has no type to store: the joints are written without it.
        int32_t jointCount = 0;
        // The count must match the records written below, so both loops use the same null test:
        // slots A, null, C store a count of 2.
        for (int i = 0; i < m_apJoints.GetCount(); i++) {
            if (m_apJoints[i]) jointCount++;
        }
        archive << jointCount;
        for (int i = 0; i < m_apJoints.GetCount(); i++) {
            if (m_apJoints[i]) WriteJoint(archive, m_apJoints[i]);
        }
    }
}

FPhysicsSetup* FPhysicsSetup::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                                    int32_t deep) {
    FPhysicsSetup* copy = static_cast<FPhysicsSetup*>(FResource::Clone(name, storage, outer, flags, deep));
    if (!copy) return nullptr;

    // The values the stored form leaves out follow the joints, which the copy
    // holds in the same order (empty slots are not copied).
    int target = 0;
    // Two indices run side by side because the copy has no empty slots. With slots A, null, C the
    // source index 2 meets the copy's index 1. The second bound stops the walk if the copy holds
    // fewer joints.
    for (int i = 0; i < m_apJoints.GetCount() && target < copy->m_apJoints.GetCount(); i++) {
        Joint* source = m_apJoints[i];
        if (!source) continue;
        Joint* joint = copy->m_apJoints[target++];
        joint->MaxForce = source->MaxForce;
        joint->SecondLimit = source->SecondLimit;
        // The source's type decides the cast for both records, which relies on the copy having the
        // same kinds in the same order.
        if (source->Type == JOINT_REVOLUTE) {
            static_cast<RevoluteJoint2D*>(joint)->MaxMotorForce = static_cast<RevoluteJoint2D*>(source)->MaxMotorForce;
        } else if (source->Type == JOINT_SLIDER) {
            static_cast<SliderJoint2D*>(joint)->MaxMotorForce = static_cast<SliderJoint2D*>(source)->MaxMotorForce;
        }
    }

    // Without deep the copy keeps the references it got from the base clone. With it, cloning goes
    // body by body, so two bodies that shared one material end up with two separate clones.
    if (deep) {
        for (int i = 0; i < copy->m_aBodies.GetCount(); i++) {
            Body& body = copy->m_aBodies[i];
            ReplaceByClone(body.Material, storage, flags, deep);
            ReplaceByClone(body.Geometry, storage, flags, deep);
        }
    }
    return copy;
}
