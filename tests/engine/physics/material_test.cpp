/*
 * These tests pin down how materials, characters, cloths and the physics class family are stored,
 * reflected and registered. Most of them build objects with Make, push them through Written,
 * RoundTrip or ReadBytes from the base fixture, and compare bytes, members or reference counts.
 * Reflection is checked by walking a class's property list and comparing it with a table in
 * declaration order. Objects are released by hand, since the fixture's TearDown ends the engine
 * without knowing of them. Class pointers and event ids are static, so tests that touch them rely
 * on SetUp starting the engine anew for each test.
 */
#include "engine/physics/material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/floatproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/app/registration.h"
#include "engine/graphics/mesh.h"
#include "engine/physics/character.h"
#include "engine/physics/cloth.h"
#include "engine/physics/d6joint.h"
#include "engine/physics/distancejoint.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/joint.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/joint3d.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/pulleyjoint.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "physicsfixture.h"

namespace materialtest {

class MaterialTest : public PhysicsResourceTest {};

// The properties a class declares itself, in registration order.
std::vector<FProperty*> DeclaredProperties(FClass* objectClass) {
    // The class's list starts at the property declared last, so inserting at the front turns it
    // round: a list of C, B, A comes out as A, B, C. The class pointer is used without a check and
    // must not be null.
    std::vector<FProperty*> properties;
    for (FProperty* property = objectClass->GetProperties(); property; property = property->GetNextProperty()) {
        properties.insert(properties.begin(), property);
    }
    return properties;
}

TEST_F(MaterialTest, DefaultMaterialStoresOneAndFiveHalves) {
    FMaterial* material = Make<FMaterial>();
    // The expected stream is 32 bytes: 8 for the object head, then six floats of 4 bytes with the
    // 1.0 first. Comparing whole byte vectors pins the order as well as the values.
    Bytes expected = ObjectHead();
    PushF32(expected, 1.0f);
    for (int i = 0; i < 5; i++) PushF32(expected, 0.5f);
    EXPECT_EQ(Written(material, kBig), expected);
    material->Release();
}

TEST_F(MaterialTest, MaterialRoundTripsInBothByteOrders) {
    FMaterial* material = Make<FMaterial>();
    material->Density = 2.5f;
    material->DynamicFriction = 0.1f;
    material->StaticFriction = 0.2f;
    material->SpinFriction = 0.3f;
    material->RollFriction = 0.4f;
    material->Restitution = 0.9f;
    // The swap bit in the order is handed on to the reading side by RoundTrip, so both passes must
    // give the same values although the bytes differ.
    for (uint32_t order : {kBig, kLittle}) {
        FMaterial* copy = Make<FMaterial>();
        // RoundTrip also demands that the read ends exactly at the end of the archive, so a value
        // that is written but not read back fails here too.
        ASSERT_TRUE(RoundTrip(material, copy, order));
        // Exact comparison is right here: the floats travel as bit patterns and are not
        // recalculated on the way.
        EXPECT_EQ(copy->Density, 2.5f);
        EXPECT_EQ(copy->DynamicFriction, 0.1f);
        EXPECT_EQ(copy->StaticFriction, 0.2f);
        EXPECT_EQ(copy->SpinFriction, 0.3f);
        EXPECT_EQ(copy->RollFriction, 0.4f);
        EXPECT_EQ(copy->Restitution, 0.9f);
        copy->Release();
    }
    // A stream cut short fails the read.
    FMaterial* copy = Make<FMaterial>();
    Bytes bytes = Written(material, kBig);
    // A material takes 32 bytes, so 31 are left: five whole floats and three of the four bytes of
    // the last one.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(ReadBytes(copy, bytes));
    EXPECT_NE(TakeErrors(), L"");
    copy->Release();
    material->Release();
}

TEST_F(MaterialTest, MaterialReflectsItsSixFloats) {
    std::vector<FProperty*> properties = DeclaredProperties(FMaterial::StaticGetClass());
    const char* names[] = {"Density", "DynamicFriction", "StaticFriction", "SpinFriction", "RollFriction",
                           "Restitution"};
    // This has to stop the test before the loop, which indexes the list up to 5 and would run past
    // the end of a shorter one.
    ASSERT_EQ(properties.size(), 6u);
    FMaterial* material = Make<FMaterial>();
    for (size_t i = 0; i < 6; i++) {
        FProperty* property = properties[i];
        EXPECT_EQ(std::string(property->GetName()), names[i]);
        EXPECT_TRUE(property->IsKindOf(FFloatProperty::StaticGetClass()));
        EXPECT_EQ(property->GetCategory(), FName("Physics"));
        EXPECT_EQ(property->GetFlags(), 0u);
    }
    // Each property works on the member of its name.
    properties[5]->SetValue(properties[5]->GetValueAddress(material), L"0.75");
    // 0.75 has an exact binary form, so the parsed text compares equal. RollFriction must still
    // hold its default of 0.5, which shows that the write did not spill into another member.
    EXPECT_EQ(material->Restitution, 0.75f);
    EXPECT_EQ(material->RollFriction, 0.5f);
    material->Release();
}

TEST_F(MaterialTest, CharacterRoundTripsItsSeventeenValues) {
    FCharacter* character = Make<FCharacter>();
    EXPECT_EQ(character->Interaction, 2);
    EXPECT_EQ(character->ClimbingMode, 2);
    EXPECT_EQ(character->UpDirection.y, 1.0f);
    EXPECT_EQ(character->BoxExtents.y, 1.0f);
    EXPECT_EQ(character->SlopeLimit, 0.707f);
    // Language, flags and 17 values of 4 bytes.
    EXPECT_EQ(Written(character, kBig).size(), 8u + 17 * 4);

    // The eleven members set here add up to the 17 stored values: three vectors give nine, and the
    // eight single members give the rest.
    character->ShapeKind = 1;
    character->Interaction = 0;
    character->Position = FVector3(1, 2, 3);
    character->UpDirection = FVector3(0, 0, 1);
    character->SlopeLimit = 0.5f;
    character->SkinWidth = 0.2f;
    character->StepOffset = 0.3f;
    character->BoxExtents = FVector3(4, 5, 6);
    character->CapsuleRadius = 0.4f;
    character->CapsuleHeight = 1.8f;
    character->ClimbingMode = 3;
    for (uint32_t order : {kBig, kLittle}) {
        FCharacter* copy = Make<FCharacter>();
        ASSERT_TRUE(RoundTrip(character, copy, order));
        EXPECT_EQ(copy->ShapeKind, 1);
        EXPECT_EQ(copy->Interaction, 0);
        // A later component of a vector is compared because it goes wrong if the stored order
        // slips by one value. The distinct numbers 1 to 6 make such a shift visible.
        EXPECT_EQ(copy->Position.z, 3.0f);
        EXPECT_EQ(copy->UpDirection.z, 1.0f);
        EXPECT_EQ(copy->SlopeLimit, 0.5f);
        EXPECT_EQ(copy->SkinWidth, 0.2f);
        EXPECT_EQ(copy->StepOffset, 0.3f);
        EXPECT_EQ(copy->BoxExtents.x, 4.0f);
        EXPECT_EQ(copy->BoxExtents.z, 6.0f);
        EXPECT_EQ(copy->CapsuleRadius, 0.4f);
        EXPECT_EQ(copy->CapsuleHeight, 1.8f);
        EXPECT_EQ(copy->ClimbingMode, 3);
        copy->Release();
    }
    character->Release();
}

// A receiver of character events.
class FCharacterListener : public FObject {
    FDECLARE_CLASS(FCharacterListener, FObject)

public:
    FCharacterListener() {}
    // The parameters have to match FObject::HANDLER, because the test casts a pointer to this
    // method to that type.
    void EventShapeHit(FObject*, void*) { m_Calls++; }
    int m_Calls = 0;
};
FIMPLEMENT_CLASS(FCharacterListener, FObject)

TEST_F(MaterialTest, CharacterEventsAreRegisteredOnce) {
    FCharacter* first = Make<FCharacter>();
    int32_t shapeHit = FCharacter::EventIDShapeHitEvent;
    int32_t controllerHit = FCharacter::EventIDControllerHitEvent;
    // The ids must be ruled out as -1 before going on, since shapeHit is used further down to look
    // up the event in the object table.
    ASSERT_NE(shapeHit, -1);
    ASSERT_NE(controllerHit, -1);
    // Creating a second character must leave the static ids as they are, because handlers are
    // registered under those numbers.
    FCharacter* second = Make<FCharacter>();
    EXPECT_EQ(FCharacter::EventIDShapeHitEvent, shapeHit);
    EXPECT_EQ(FCharacter::EventIDControllerHitEvent, controllerHit);
    int events = 0;
    // With two characters alive, registering the events once per object would give four entries
    // here instead of two.
    for (FEvent* event = FCharacter::StaticGetClass()->GetEvents(); event; event = event->GetNextEvent()) events++;
    EXPECT_EQ(events, 2);
    // An event id is also the event's index in the global object table, which is how the event
    // object is found again from the number.
    FObject* found = FObject::StaticGetObject(shapeHit);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->GetName()), "ShapeHitEvent");
    EXPECT_EQ(found->GetOuter(), FCharacter::StaticGetClass());
    EXPECT_EQ(static_cast<FEvent*>(found)->GetRouting(), FObject::ROUTING_BUBBLE);

    // The handler lists are the characters' own.
    FCharacterListener* listener = Make<FCharacterListener>();
    // Casting a member pointer of the derived class to one of FObject is allowed, but calling
    // through it is valid only on an object that really is an FCharacterListener. The handler must
    // therefore be registered together with such a listener.
    auto handler = static_cast<FObject::HANDLER>(&FCharacterListener::EventShapeHit);
    EXPECT_EQ(second->AddEventHandler(shapeHit, listener, handler), 1);
    EXPECT_EQ(second->ShapeHitHandlers.GetCount(), 1);
    // The event ids are shared through the class while the lists belong to the object, so adding a
    // handler to the second character must leave the first one's list empty.
    EXPECT_EQ(first->ShapeHitHandlers.GetCount(), 0);
    second->HandleEvent(static_cast<FEvent*>(found), second, nullptr);
    EXPECT_EQ(listener->m_Calls, 1);
    // The entry is taken out before the listener is released, so that the character's list does
    // not go on naming an object that may be gone.
    second->RemoveEventHandler(shapeHit, listener, handler);
    listener->Release();
    first->Release();
    second->Release();
    // The class is unregistered after its one instance has been released and while the engine is
    // still running, ahead of FtExit in TearDown.
    FCharacterListener::StaticUnregisterClass();
}

TEST_F(MaterialTest, CharacterAndClothReflectTheirChoices) {
    // One expected row per declared property. Name doubles as the message of a failed check, so
    // that the row can be told from the output.
    struct PropertyCase {
        FClass* Class;
        const char* Name;
        const char* Category;
        uint32_t Flags;
        bool IsBool;
    };
    // The rows must stay in declaration order, as they are matched by index. The flags of the bool
    // rows number the choices within a group, starting again for the next one: NonPushable 1 and
    // Pushable 2, then ClimbEasy 1, ClimbConstrained 2 and ClimbLast 3.
    const PropertyCase characterCases[] = {
        {FCharacter::StaticGetClass(), "Capsule", "Character", 1, true},
        {FCharacter::StaticGetClass(), "Box", "Character", 2, true},
        {FCharacter::StaticGetClass(), "None", "Character", 0, true},
        {FCharacter::StaticGetClass(), "NonPushable", "Character", 1, true},
        {FCharacter::StaticGetClass(), "Pushable", "Character", 2, true},
        {FCharacter::StaticGetClass(), "ClimbEasy", "Character", 1, true},
        {FCharacter::StaticGetClass(), "ClimbConstrained", "Character", 2, true},
        {FCharacter::StaticGetClass(), "ClimbLast", "Character", 3, true},
        {FCharacter::StaticGetClass(), "SlopeLimit", "Character", 0, false},
        {FCharacter::StaticGetClass(), "SkinWidth", "Character", 0, false},
        {FCharacter::StaticGetClass(), "StepOffset", "Character", 0, false},
        {FCharacter::StaticGetClass(), "CapsuleRadius", "Character", 0, false},
        {FCharacter::StaticGetClass(), "CapsuleHeight", "Character", 0, false},
    };
    std::vector<FProperty*> properties = DeclaredProperties(FCharacter::StaticGetClass());
    // Besides guarding the index below, the count of 13 shows that the vectors Position,
    // UpDirection and BoxExtents have no property of their own.
    ASSERT_EQ(properties.size(), std::size(characterCases));
    for (size_t i = 0; i < properties.size(); i++) {
        const PropertyCase& c = characterCases[i];
        FProperty* property = properties[i];
        EXPECT_EQ(std::string(property->GetName()), c.Name);
        EXPECT_EQ(property->GetCategory(), FName(c.Category)) << c.Name;
        EXPECT_EQ(property->GetFlags(), c.Flags) << c.Name;
        EXPECT_EQ(property->IsKindOf(FBoolProperty::StaticGetClass()), c.IsBool) << c.Name;
        if (c.IsBool) {
            // The mask covers the whole 32-bit value because a choice is a number and not a single
            // bit: ClimbLast is 3, which shares its bits with both 1 and 2.
            EXPECT_EQ(static_cast<FBoolProperty*>(property)->GetMask(), 0xFFFFFFFFu) << c.Name;
        }
    }

    std::vector<FProperty*> cloth = DeclaredProperties(FCloth::StaticGetClass());
    // "Pressure" stands here twice, at index 1 and index 14, so a lookup by name could not tell
    // the two apart. The checks go by position for that reason.
    const char* clothNames[] = {"Damping", "Pressure", "Tearable", "Collision", "SelfCollision", "Gravity",
                                "CollisionTwoWay", "Mesh", "Thickness", "Density", "BendingStiffness",
                                "StretchingStiffness", "DampingCoefficient", "Friction", "Pressure", "TearFactor",
                                "CollisionResponseCoefficient", "AttachmentResponseCoefficient",
                                "SolverIterations"};
    ASSERT_EQ(cloth.size(), std::size(clothNames));
    for (size_t i = 0; i < cloth.size(); i++) {
        EXPECT_EQ(std::string(cloth[i]->GetName()), clothNames[i]);
        EXPECT_EQ(cloth[i]->GetCategory(), FName("Cloth")) << clothNames[i];
        // The first seven entries are single bits numbered by their position: Damping at 0 has
        // flag 1, SelfCollision at 4 has 16 and CollisionTwoWay at 6 has 64. A flag inserted in
        // the middle would shift the stored meaning of the later ones.
        if (i < 7) {
            EXPECT_EQ(cloth[i]->GetFlags(), 1u << i) << clothNames[i];
        }
    }
    // The two "Pressure" members: the flag first, then the float.
    EXPECT_TRUE(cloth[1]->IsKindOf(FBoolProperty::StaticGetClass()));
    EXPECT_TRUE(cloth[14]->IsKindOf(FFloatProperty::StaticGetClass()));
    EXPECT_TRUE(cloth[7]->IsKindOf(FObjectProperty::StaticGetClass()));
}

TEST_F(MaterialTest, ClothRoundTripsWithAndWithoutMesh) {
    FCloth* cloth = Make<FCloth>();
    // 108 is 64 + 32 + 8 + 4, which are the bits of CollisionTwoWay, Gravity, Collision and
    // Tearable in the property list.
    EXPECT_EQ(cloth->Flags, 108u);
    EXPECT_EQ(cloth->SolverIterations, 5);
    EXPECT_EQ(cloth->TearFactor, 1.5f);
    // Without a mesh: a null reference, read back as no mesh.
    FCloth* copy = Make<FCloth>();
    FMesh* previous = Make<FMesh>("PreviousMesh");
    copy->Mesh = previous;
    // Mesh is assigned directly, so the reference the copy is to own is added by hand. The count
    // is then 2, and reading a null reference must bring it back to 1.
    previous->AddRef();
    ASSERT_TRUE(RoundTrip(cloth, copy, kBig));
    EXPECT_EQ(copy->Mesh, nullptr);
    EXPECT_EQ(previous->GetRefCount(), 1);

    FMesh* mesh = Make<FMesh>("ClothMesh");
    cloth->Mesh = mesh;
    mesh->AddRef();
    cloth->Flags = FCloth::FLAG_DAMPING | FCloth::FLAG_SELF_COLLISION;
    cloth->Thickness = 0.05f;
    cloth->AttachmentResponseCoefficient = 0.7f;
    cloth->SolverIterations = 12;
    // The same copy is read twice. On the second pass it already holds the mesh, so the read must
    // let go of the old reference as well as take the new one, or the count after the loop would
    // be 4 instead of 3.
    for (uint32_t order : {kBig, kLittle}) {
        ASSERT_TRUE(RoundTrip(cloth, copy, order));
        EXPECT_EQ(copy->Mesh, mesh);
        // 17 is 1 for damping plus 16 for self-collision. The copy held 108 from the first read,
        // so this also shows that the flags are replaced and not merged.
        EXPECT_EQ(copy->Flags, 17u);
        EXPECT_EQ(copy->Thickness, 0.05f);
        EXPECT_EQ(copy->AttachmentResponseCoefficient, 0.7f);
        EXPECT_EQ(copy->SolverIterations, 12);
    }
    // The cloth and its copy each hold one reference, released with them.
    EXPECT_EQ(mesh->GetRefCount(), 3);
    cloth->Release();
    copy->Release();
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release();
    previous->Release();
}

TEST_F(MaterialTest, ClothNamingAnObjectThatIsNotAMeshFails) {
    // The stored form of a cloth whose mesh reference names a material.
    FMaterial* material = Make<FMaterial>("NotAMesh");
    FMemArchive archive;
    archive.Open(kBig, 0, FName("RoundTrip"));
    // These are the object's language and flags, followed by the cloth's own flags. The sequence
    // has to follow the order in which the cloth reads its values.
    archive << int32_t(0) << uint32_t(0) << uint32_t(108);
    archive.WriteObject(material);
    // Ten floats stand between the mesh reference and the solver iterations, one for each float
    // property from Thickness to AttachmentResponseCoefficient.
    for (int i = 0; i < 10; i++) archive << 1.0f;
    archive << int32_t(5);
    archive.Close();
    // No swap flag is given, matching the big-endian order the stream was written in. The object
    // reference is resolved by the same archive that wrote it.
    archive.Open(FArchive::FLAG_LOADING, 0, FName("RoundTrip"));
    FCloth* cloth = Make<FCloth>();
    cloth->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(cloth->Mesh, nullptr);
    EXPECT_NE(TakeErrors().find(L"wrong class"), std::wstring::npos);
    // The property names the mesh class.
    FProperty* property = cloth->FindProperty(FName("Mesh"));
    ASSERT_TRUE(property && property->IsKindOf(FObjectProperty::StaticGetClass()));
    EXPECT_EQ(static_cast<FObjectProperty*>(property)->GetPropertyClass(), FMesh::StaticGetClass());
    archive.Close();
    cloth->Release();
    // The refused reference was let go: only the archive's and the test's are left.
    EXPECT_EQ(material->GetRefCount(), 2);
    // Closing the archive did not drop its reference, as the count of 2 shows, so it is emptied
    // here while the test's own reference still keeps the material alive.
    archive.Reset();
    material->Release();
}

TEST_F(MaterialTest, PhysicsFamilyRegistersInOrderAndOnce) {
    // The order of this table is the expected order of registration, with base classes ahead of
    // those derived from them. The eleven joint classes fill 0 to 10, so FMaterial stands at 11,
    // an index the checks below use.
    FClass* classes[] = {FJoint::ms_pClass,         FJoint2D::ms_pClass,       FJoint3D::ms_pClass,
                         FD6Joint::ms_pClass,       FFixedJoint2D::ms_pClass,  FGearJoint2D::ms_pClass,
                         FPulleyJoint::ms_pClass,   FDistanceJoint::ms_pClass, FMouseJoint2D::ms_pClass,
                         FRevoluteJoint2D::ms_pClass, FSliderJoint2D::ms_pClass, FMaterial::ms_pClass,
                         FCloth::ms_pClass,         FCharacter::ms_pClass,     FPhysicsSetup::ms_pClass};
    for (size_t i = 0; i < std::size(classes); i++) {
        ASSERT_NE(classes[i], nullptr) << i;
        if (i >= 11) {
            EXPECT_EQ(classes[i]->GetSuperClass(), FResource::StaticGetClass()) << i;
        }
        // The object indices must rise but need not be consecutive, so other objects registered
        // between two classes do not break the check.
        if (i > 0) {
            EXPECT_LT(classes[i - 1]->GetIndex(), classes[i]->GetIndex()) << i;
        }
    }
    // Registering the family again, as another family may already have
    // registered one of its classes, keeps one class record per class.
    _FtRegisterPhysicsClasses();
    int materials = 0;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        FObject* object = FObject::StaticGetObject(i);
        // Slots of the table can be null. The test for FClass comes before the name, so that some
        // other object called FMaterial is not counted as a class record.
        if (object && object->IsInstanceOf(FClass::StaticGetClass()) && object->GetName() == FName("FMaterial")) {
            materials++;
        }
    }
    EXPECT_EQ(materials, 1);
    // The pointer must be the very one collected above, since a second record put in its place
    // would leave earlier holders with the old class.
    EXPECT_EQ(FMaterial::ms_pClass, classes[11]);
    // Unregistering twice skips what is already gone.
    FMaterial::StaticUnregisterClass();
    FMaterial::StaticUnregisterClass();
    // Unregistering comes last in the test because the count and the pointer check above need the
    // class to be in place.
    EXPECT_EQ(FMaterial::ms_pClass, nullptr);
}

}  // namespace materialtest
