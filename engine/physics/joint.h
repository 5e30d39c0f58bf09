// A constraint between the bodies of two entities, described apart from any
// solver: a part initialises a joint of one of the kinds, sets its parameters
// and hands it to the physics device, which builds the solver joint from it.
// Parameters changed later are marked in the kind's changed word; the device
// applies them at its next step and clears the word.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FEntity;

class FJoint : public FResource {
    FDECLARE_CLASS(FJoint, FResource)

public:
    // No entities, both bones -1.
    FJoint();
    // Every kind's destructor calls its Exit first, so the entities are gone here.
    ~FJoint() override;

    // The bound entities (no reference taken); null when none.
    FEntity* GetEntity1() const { return m_pEntity1; }
    FEntity* GetEntity2() const { return m_pEntity2; }
    // A negative bone selects the entity's single body; any other value the
    // body with that index among those made from the entity's physics set-up.
    int32_t GetBone1() const { return m_Bone1; }
    int32_t GetBone2() const { return m_Bone2; }

    // The largest float, the default of break forces and force limits.
    static constexpr float LARGEST_FLOAT = 3.4028235e38f;

protected:
    // Whether two entities may be joined: both given and of different levels refuses.
    static bool SameLevel(FEntity* entity1, FEntity* entity2);
    // Takes a reference to each given entity before Init calls Exit, so that
    // an entity bound again is not destroyed by its own release.
    static void HoldEntities(FEntity* entity1, FEntity* entity2);
    // Stores the entities, whose references the caller took, and the bones.
    void StoreEntities(FEntity* entity1, FEntity* entity2, int32_t bone1, int32_t bone2);
    // Releases both entities and clears them; the bones stay.
    void ReleaseEntities();

private:
    FEntity* m_pEntity1;
    FEntity* m_pEntity2;
    int32_t m_Bone1;
    int32_t m_Bone2;
};
