// The particle classes join the graphics family in its order, and a level
// ticks its particle systems with its cluster index.
#include <string>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/graphics/movie.h"
#include "engine/graphics/pointlight.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/coloroperator.h"
#include "engine/particles/destroyoperator.h"
#include "engine/particles/distancetestoperator.h"
#include "engine/particles/forceoperator.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/multiplicationoperator.h"
#include "engine/particles/particleshader.h"
#include "engine/particles/physicsoperator.h"
#include "engine/particles/positionoperator.h"
#include "engine/particles/rotationoperator.h"
#include "engine/particles/scaleoperator.h"
#include "engine/particles/sizeoperator.h"
#include "engine/particles/spatialoperator.h"
#include "engine/particles/spawnoperator.h"
#include "engine/particles/spinoperator.h"
#include "engine/particles/subtextureoperator.h"
#include "engine/particles/testoperator.h"
#include "engine/particles/textureanimationoperator.h"
#include "engine/particles/tintoperator.h"
#include "engine/particles/velocityoperator.h"
#include "particlefixture.h"
#include "support/modules/levelworld.h"

namespace particleregistrationtest {

using ParticleRegistrationTest = ParticleTest;

// The two tables run in step: entry i of names is the expected name of entry i of order. A class
// added to the family has to go into both at the same position, or the name and index checks below
// fail.
TEST_F(ParticleRegistrationTest, ParticleClassesTakeTheirPlacesInTheGraphicsFamily) {
    // In the family's order. FShader is made earlier by the cluster's
    // "Shader" property and FMutable by the core family; the first operator
    // makes its bases and, through its destination property, the cluster's
    // class, and the force operator its spatial base.
    FClass* order[] = {FAgeTestOperator::ms_pClass,
                       FColorOperator::ms_pClass,
                       FDestroyOperator::ms_pClass,
                       FDistanceTestOperator::ms_pClass,
                       FForceOperator::ms_pClass,
                       FGravityOperator::ms_pClass,
                       FMovie::ms_pClass,
                       FMultiplicationOperator::ms_pClass,
                       FParticleEmitter::ms_pClass,
                       FParticleSystem::ms_pClass,
                       FPhysicsOperator::ms_pClass,
                       FPointLight::ms_pClass,
                       FPositionOperator::ms_pClass,
                       FRotationOperator::ms_pClass,
                       FScaleOperator::ms_pClass,
                       FSizeOperator::ms_pClass,
                       FSkeletalAnimation::ms_pClass,
                       FSpawnOperator::ms_pClass,
                       FSpinOperator::ms_pClass,
                       FSubTextureOperator::ms_pClass,
                       FTextureAnimationOperator::ms_pClass,
                       FTintOperator::ms_pClass,
                       FVelocityOperator::ms_pClass};
    const char* names[] = {"FAgeTestOperator",
                           "FColorOperator",
                           "FDestroyOperator",
                           "FDistanceTestOperator",
                           "FForceOperator",
                           "FGravityOperator",
                           "FMovie",
                           "FMultiplicationOperator",
                           "FParticleEmitter",
                           "FParticleSystem",
                           "FPhysicsOperator",
                           "FPointLight",
                           "FPositionOperator",
                           "FRotationOperator",
                           "FScaleOperator",
                           "FSizeOperator",
                           "FSkeletalAnimation",
                           "FSpawnOperator",
                           "FSpinOperator",
                           "FSubTextureOperator",
                           "FTextureAnimationOperator",
                           "FTintOperator",
                           "FVelocityOperator"};
    // Both arrays are read with the same i, so an entry added to just one of them has to stop the
    // build here instead of pairing wrong names or reading past the shorter array.
    static_assert(sizeof order / sizeof order[0] == sizeof names / sizeof names[0]);
    for (size_t i = 0; i < sizeof order / sizeof order[0]; i++) {
        // The assert stops the test on an unregistered class, because the next lines call through
        // the pointer.
        ASSERT_NE(order[i], nullptr) << names[i];
        EXPECT_EQ(std::string(order[i]->GetName()), names[i]);
        // The lookup by name has to return this very class object, which also shows that no other
        // class took the name.
        EXPECT_EQ(FClass::StaticFindClass(names[i]), order[i]);
        if (i > 0) {
            // Comparing each neighbouring pair is enough to prove the whole order: 23 entries need
            // 22 comparisons. Indices have to rise but may leave gaps, so classes made as a side
            // effect can sit in between.
            EXPECT_LT(order[i - 1]->GetIndex(), order[i]->GetIndex()) << names[i];
        }
    }
    // These three are left out of the table because they come into being while the first operator
    // is registered. FAgeTestOperator heads the table, so an index below its index is below that
    // of every entry.
    for (FClass* early : {FParticleOperator::ms_pClass, FParticleCluster::ms_pClass, FTestOperator::ms_pClass}) {
        ASSERT_NE(early, nullptr);
        EXPECT_LT(early->GetIndex(), FAgeTestOperator::ms_pClass->GetIndex()) << early->GetName();
    }
    // The spatial operator is made on the way to the force operator, so its index is held only
    // against that class and not against the earlier table entries.
    ASSERT_NE(FSpatialOperator::ms_pClass, nullptr);
    EXPECT_LT(FSpatialOperator::ms_pClass->GetIndex(), FForceOperator::ms_pClass->GetIndex());
    ASSERT_NE(FSpatialOperator::ms_pClass, nullptr);
    EXPECT_LT(FSpatialOperator::ms_pClass->GetIndex(), FForceOperator::ms_pClass->GetIndex());
    // Each pair names a direct superclass. The gravity operator, for example, is traced through
    // three rows: gravity to force, force to spatial, spatial to the particle operator.
    const struct {
        FClass* Class;
        FClass* Super;
    } supers[] = {{FAgeTestOperator::ms_pClass, FTestOperator::ms_pClass},
                  {FDistanceTestOperator::ms_pClass, FTestOperator::ms_pClass},
                  {FMultiplicationOperator::ms_pClass, FTestOperator::ms_pClass},
                  {FTestOperator::ms_pClass, FParticleOperator::ms_pClass},
                  {FGravityOperator::ms_pClass, FForceOperator::ms_pClass},
                  {FForceOperator::ms_pClass, FSpatialOperator::ms_pClass},
                  {FSpatialOperator::ms_pClass, FParticleOperator::ms_pClass},
                  {FSubTextureOperator::ms_pClass, FSpawnOperator::ms_pClass},
                  {FPhysicsOperator::ms_pClass, FParticleOperator::ms_pClass},
                  {FTintOperator::ms_pClass, FParticleOperator::ms_pClass}};
    // Pointer equality on GetSuperClass checks one step of inheritance, so a class inserted
    // between the two would fail here even though the wider relation still held.
    for (const auto& pair : supers) EXPECT_EQ(pair.Class->GetSuperClass(), pair.Super) << pair.Class->GetName();
    EXPECT_EQ(FSpawnOperator::ms_pClass->GetSuperClass(), FParticleOperator::ms_pClass);
    EXPECT_EQ(FParticleOperator::ms_pClass->GetSuperClass(), FMutable::StaticGetClass());
    EXPECT_EQ(FParticleEmitter::ms_pClass->GetSuperClass(), FMutable::StaticGetClass());
    // Shut-down clears them; a new start registers them again.
    delete effect;
    // The effect goes before FtExit because its objects belong to classes that the shut-down takes
    // away. Clearing the pointer keeps a later delete through it from freeing the builder twice.
    effect = nullptr;
    FtExit();
    // The class pointers are static members, so they can still be read once the engine is down.
    EXPECT_EQ(FParticleSystem::ms_pClass, nullptr);
    EXPECT_EQ(FSpawnOperator::ms_pClass, nullptr);
    // The call below fills in the count through the pointer, and FtInit needs it together with the
    // array.
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    // The restart uses the same family list and leaves a running engine behind when the test body
    // ends.
    FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
    EXPECT_NE(FParticleCluster::ms_pClass, nullptr);
}

// The empty subclass gives these tests their own suite name while they work on the level that
// LevelWorld provides.
class LevelParticlesTest : public LevelWorld {};

// Particle ages serve as the probe: a tick adds its time step to the particles of one buffer, so
// the ages show whether the level ticked the system and which buffer it chose.
TEST_F(LevelParticlesTest, LevelTicksItsSystemsWithItsClusterIndexWhileTheFlagIsSet) {
    EffectBuilder effect("Smoke");
    FParticleCluster* cluster = effect.Cluster("Puffs");
    // One particle goes into each of buffers 0 and 1, both starting at age 0, so that a tick of
    // the wrong buffer shows up.
    cluster->SpawnParticle(nullptr, nullptr, 0);
    cluster->SpawnParticle(nullptr, nullptr, 1);
    level->AddParticleSystem(effect.System());
    // A plain object and a null pointer are handed over as well; the ticks below have to get past
    // both and still reach the real system.
    FObject* notASystem = new (nullptr, FName("Plain"), FName::NONE, 0) FObject();
    level->AddParticleSystem(notASystem);
    level->AddParticleSystem(nullptr);
    level->Tick(0.25f, nullptr, 0);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Age, 0.0f);  // flag clear: not ticked
    // The flag is added with OR so that the level's other flags stay as they are.
    level->SetLevelFlags(level->GetLevelFlags() | FLevel::LEVEL_PARTICLES);
    level->Tick(0.25f, nullptr, 0);
    // The level starts with cluster index 0, so buffer 0 takes the 0.25 and buffer 1 stays at 0.
    // Steps of 0.25 and 0.5 are exact in binary, which is why the ages can be compared for
    // equality.
    EXPECT_EQ(cluster->GetParticle(0, 0)->Age, 0.25f);
    EXPECT_EQ(cluster->GetParticle(0, 1)->Age, 0.0f);
    level->SetClusterIndex(1);
    level->Tick(0.5f, nullptr, 0);
    // With index 1 the roles swap: buffer 0 keeps its 0.25 while buffer 1 goes from 0 to 0.5.
    EXPECT_EQ(cluster->GetParticle(0, 0)->Age, 0.25f);
    EXPECT_EQ(cluster->GetParticle(0, 1)->Age, 0.5f);
    level->EnableEditor(1);  // the editor ticks them too
    level->Tick(0.5f, nullptr, 0);
    EXPECT_EQ(cluster->GetParticle(0, 1)->Age, 1.0f);
    // The local builder ends with the test, so the system is taken out of the level first. The
    // other two removals mirror the additions above.
    level->RemoveParticleSystem(effect.System());
    level->RemoveParticleSystem(notASystem);
    level->RemoveParticleSystem(nullptr);
    // Gives up the reference that came with new, after the level has been told to let go of the
    // object.
    notASystem->Release();
}

}  // namespace particleregistrationtest
