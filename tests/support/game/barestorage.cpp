/*
 * Builds, in memory, a small storage with a two-bone model and returns its bytes, or none when an
 * object cannot be made.
 */
#include "support/game/barestorage.h"

#include <string>

#include "engine/app/skeletalmodel.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicssetup.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

std::vector<uint8_t> KnobOnlyStorage(const char* name) {
    const std::string prefix(name);
    StorageBuilder builder(name);
    TestObjectMaker maker(&builder);
    FSkeleton* skeleton = maker.Make<FSkeleton>((prefix + "Skeleton").c_str());
    if (!skeleton) return {};
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Knob"), FName("Root"));
    for (int i = 0; i < skeleton->GetBoneCount(); i++) maker.Adopt(skeleton->GetBone(i));
    FPhysicsSetup* setup = maker.Make<FPhysicsSetup>((prefix + "Setup").c_str());
    if (setup) {
        // One body per bone in the order added above: 0 for Root, 1 for Knob.
        setup->AddBody(nullptr, nullptr, 0, 0);
        setup->AddBody(nullptr, nullptr, 1, 0);
    }
    FSkeletalModel* model = maker.Make<FSkeletalModel>((prefix + "Model").c_str());
    if (model) {
        model->SetSkeleton(skeleton);
        model->SetPhysicsSetup(setup);
    }
    for (FObject* object : {static_cast<FObject*>(skeleton), static_cast<FObject*>(setup),
                            static_cast<FObject*>(model)}) {
        if (object) object->Release();
    }
    // Checked only after the loop, so that whatever was made is released even when another object
    // failed. The skeleton was checked at the start.
    if (!setup || !model) return {};
    return builder.Build();
}
