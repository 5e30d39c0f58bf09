// The model and instance classes in the engine family.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/instance.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/registration.h"
#include "engine/app/shaderinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/standardshader.h"
#include "engine/system/core.h"
#include "support/logcapture.h"

namespace modelregistrationtest {

// Holds the addresses of the class pointers and not their values. The table is built before the
// engine starts, when the classes do not exist yet, so the pointers have to be read anew in each
// run.
struct FamilyClass {
    const char* Name;
    FClass** Pointer;
    FClass** Super;
};
// In the family's order, each with its super class.
const FamilyClass kClasses[] = {
    {"FInstance", &FInstance::ms_pClass, &FObject::ms_pClass},
    {"FModel", &FModel::ms_pClass, &FObject::ms_pClass},
    {"FModelInstance", &FModelInstance::ms_pClass, &FInstance::ms_pClass},
    {"FShaderInstance", &FShaderInstance::ms_pClass, &FInstance::ms_pClass},
    {"FSimpleModel", &FSimpleModel::ms_pClass, &FModel::ms_pClass},
    {"FSimpleModelInstance", &FSimpleModelInstance::ms_pClass, &FModelInstance::ms_pClass},
    {"FSkeletalModel", &FSkeletalModel::ms_pClass, &FModel::ms_pClass},
    {"FSkeletalModelInstance", &FSkeletalModelInstance::ms_pClass, &FModelInstance::ms_pClass},
    {"FWiiShaderInstance", &FWiiShaderInstance::ms_pClass, &FShaderInstance::ms_pClass},
};

// Runs start-up and shut-down twice in one process, so a class pointer or registration left over
// from the first run would show in the second.
TEST(ModelRegistration, StartUpRegistersTheModelClassesInOrderAndShutDownRemovesThem) {
    int count = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&count);
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        LogCapture log;
        FtInit(L"", nullptr, &log, nullptr, nullptr, families, count);
        // Indices start at 0, so -1 lets the first class in the table pass the comparison.
        int previous = -1;
        for (const FamilyClass& c : kClasses) {
            FClass* objectClass = *c.Pointer;
            ASSERT_NE(objectClass, nullptr) << c.Name;
            EXPECT_EQ(std::string(objectClass->GetName()), c.Name);
            // Both sides are read after FtInit, so this compares two live classes, the super class
            // being registered by then as well.
            EXPECT_EQ(objectClass->GetSuperClass(), *c.Super) << c.Name;
            // The entity's model property makes the model class before its place.
            if (objectClass != FModel::ms_pClass) {
                // Only the order is checked and not adjacent places, so other classes may lie
                // between. Leaving FModel out also keeps its index out of previous, and
                // FModelInstance is compared with FInstance instead.
                EXPECT_GT(objectClass->GetIndex(), previous) << c.Name;
                previous = objectClass->GetIndex();
            }
        }
        // The clip sits in the graphics family between the skeleton and the standard shader.
        ASSERT_NE(FSkeletalAnimation::ms_pClass, nullptr);
        EXPECT_GT(FSkeletalAnimation::ms_pClass->GetIndex(), FSkeleton::ms_pClass->GetIndex());
        EXPECT_LT(FSkeletalAnimation::ms_pClass->GetIndex(), FStandardShader::ms_pClass->GetIndex());
        EXPECT_EQ(FSkeletalAnimation::ms_pClass->GetSuperClass(), FAnimation::ms_pClass);
        // Reflected members of the models.
        EXPECT_NE(FModel::ms_pClass->FindField(FName("DetailLevels")), nullptr);
        EXPECT_NE(FModel::ms_pClass->FindField(FName("DistanceRatio")), nullptr);
        for (const char* name : {"Tags", "Material", "Geometry"}) {
            EXPECT_NE(FSimpleModel::ms_pClass->FindField(FName(name)), nullptr) << name;
        }
        for (const char* name : {"PhysicsSetup", "Skeleton"}) {
            EXPECT_NE(FSkeletalModel::ms_pClass->FindField(FName(name)), nullptr) << name;
        }
        // Shut-down has to come before the null checks: it resets the class pointers, which also
        // gives the second run the same starting state as the first.
        FtExit();
        for (const FamilyClass& c : kClasses) EXPECT_EQ(*c.Pointer, nullptr) << c.Name;
        EXPECT_EQ(FSkeletalAnimation::ms_pClass, nullptr);
    }
}

}  // namespace modelregistrationtest
