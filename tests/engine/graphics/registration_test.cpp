// The graphics class family.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/registration.h"
#include "engine/app/skeletalanimation.h"
#include "engine/core/class.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/animationmixer.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/exporttexturedds.h"
#include "engine/graphics/exporttexturetga.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/importtexturedds.h"
#include "engine/graphics/importtexturejpg.h"
#include "engine/graphics/importtexturetga.h"
#include "engine/graphics/layershader.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/meshanimation.h"
#include "engine/graphics/meshtransform.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/movie.h"
#include "engine/graphics/pointlight.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/shape.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/coloroperator.h"
#include "engine/particles/destroyoperator.h"
#include "engine/particles/distancetestoperator.h"
#include "engine/particles/forceoperator.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/multiplicationoperator.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particleshader.h"
#include "engine/particles/particlesystem.h"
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
#include "engine/render/graphicsdevice.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/importtexturerte.h"
#include "engine/render/wiishader.h"
#include "engine/ui/brush.h"
#include "engine/ui/canvas.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/font.h"
#include "engine/ui/freetypefont.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/importfreetypefont.h"
#include "engine/ui/importspritefont.h"
#include "engine/ui/importspriteset.h"
#include "engine/ui/sprite.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/spriteshader.h"
#include "graphicsfixture.h"

namespace graphicsregistrationtest {

// Counts class records by walking the object table instead of trusting the ms_pClass pointers. A
// pointer names one record at most, so a class registered twice, or one whose pointer was cleared
// while its record stayed behind, shows up just in these counts.
class GraphicsRegistrationTest : public GraphicsTest {
protected:
    // Class records in the object table.
    static int AllClassRecords() {
        int records = 0;
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            if (object && object->IsInstanceOf(FClass::StaticGetClass())) records++;
        }
        return records;
    }
    // Class records of that name in the object table.
    static int ClassRecords(const char* name) {
        int records = 0;
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            // The class test keeps out an ordinary object that happens to bear a class's name; the
            // name alone would count it as a record.
            if (object && object->IsInstanceOf(FClass::StaticGetClass()) && object->GetName() == FName(name)) {
                records++;
            }
        }
        return records;
    }
};

// The family's classes that exist, in the family's order. A class that an
// earlier one names (its super class or a property's class) is made on
// demand at that point, so only the others follow the list's order.
struct FamilyClass {
    // Serves both as the expected GetName() of the record and as the key for ClassRecords, so it
    // has to match the registered name letter for letter, leading F included.
    const char* Name;
    // Holds the address of the static pointer rather than its value, because the value changes
    // while the tests run: it is null after unregistering and set again by the next registration.
    FClass** Pointer;
    // True takes the entry out of the order check, since its index depends on which earlier class
    // first asked for it. It must still be registered, and exactly once.
    bool MadeEarlier;
};
// The row order is compared with the table indices, so it must follow the order of registration
// and not the alphabet: FExportTextureTGA stands before FExportTextureDDS, and FSkeleton before
// FSkeletalAnimation. The number of rows matters as well, because the second test expects
// registration to add exactly that many records. A class added to the family therefore needs a row
// here, at its place in the order, with the flag set if an earlier row brings it into being.
const FamilyClass kFamily[] = {
    {"FAgeTestOperator", &FAgeTestOperator::ms_pClass, false},
    {"FAnimation", &FAnimation::ms_pClass, false},
    {"FAnimationMixer", &FAnimationMixer::ms_pClass, false},
    {"FBone", &FBone::ms_pClass, false},
    {"FBrush", &FBrush::ms_pClass, false},
    {"FCamera", &FCamera::ms_pClass, false},
    {"FCanvas", &FCanvas::ms_pClass, false},
    {"FColorBrush", &FColorBrush::ms_pClass, false},
    {"FColorOperator", &FColorOperator::ms_pClass, false},
    {"FDestroyOperator", &FDestroyOperator::ms_pClass, false},
    {"FDirectionalLight", &FDirectionalLight::ms_pClass, false},
    {"FDistanceTestOperator", &FDistanceTestOperator::ms_pClass, false},
    {"FEnvironment", &FEnvironment::ms_pClass, false},
    {"FExportTextureTGA", &FExportTextureTGA::ms_pClass, false},
    {"FExportTextureDDS", &FExportTextureDDS::ms_pClass, false},
    {"FFont", &FFont::ms_pClass, false},
    {"FForceOperator", &FForceOperator::ms_pClass, false},
    {"FFreetypeFont", &FFreetypeFont::ms_pClass, false},
    {"FGraphicsDevice", &FGraphicsDevice::ms_pClass, false},
    {"FGraphicsProgram", &FGraphicsProgram::ms_pClass, false},
    {"FGravityOperator", &FGravityOperator::ms_pClass, false},
    {"FImageBrush", &FImageBrush::ms_pClass, false},
    {"FImportFreetypeFont", &FImportFreetypeFont::ms_pClass, false},
    {"FImportSpriteFont", &FImportSpriteFont::ms_pClass, false},
    {"FImportSpriteSet", &FImportSpriteSet::ms_pClass, false},
    {"FImportTextureDDS", &FImportTextureDDS::ms_pClass, false},
    {"FImportTextureJPG", &FImportTextureJPG::ms_pClass, false},
    {"FImportTextureRTE", &FImportTextureRTE::ms_pClass, false},
    {"FImportTextureTGA", &FImportTextureTGA::ms_pClass, false},
    {"FLayerShader", &FLayerShader::ms_pClass, false},
    {"FLight", &FLight::ms_pClass, true},  // by FDirectionalLight
    {"FMesh", &FMesh::ms_pClass, true},  // by FParticleCluster
    {"FMeshAnimation", &FMeshAnimation::ms_pClass, false},
    {"FMeshTransform", &FMeshTransform::ms_pClass, false},
    {"FMorph", &FMorph::ms_pClass, false},
    {"FMorphAnimation", &FMorphAnimation::ms_pClass, false},
    {"FMovie", &FMovie::ms_pClass, false},
    {"FMultiplicationOperator", &FMultiplicationOperator::ms_pClass, false},
    {"FParticleCluster", &FParticleCluster::ms_pClass, true},  // by FAgeTestOperator
    {"FParticleEmitter", &FParticleEmitter::ms_pClass, false},
    {"FParticleOperator", &FParticleOperator::ms_pClass, true},  // by FAgeTestOperator
    {"FParticleShader", &FParticleShader::ms_pClass, false},
    {"FParticleSystem", &FParticleSystem::ms_pClass, false},
    {"FPhysicsOperator", &FPhysicsOperator::ms_pClass, false},
    {"FPointLight", &FPointLight::ms_pClass, false},
    {"FPositionOperator", &FPositionOperator::ms_pClass, false},
    {"FRotationOperator", &FRotationOperator::ms_pClass, false},
    {"FScaleOperator", &FScaleOperator::ms_pClass, false},
    {"FShader", &FShader::ms_pClass, true},  // by FLayerShader
    {"FShape", &FShape::ms_pClass, false},
    {"FSizeOperator", &FSizeOperator::ms_pClass, false},
    {"FSkeleton", &FSkeleton::ms_pClass, false},
    {"FSkeletalAnimation", &FSkeletalAnimation::ms_pClass, false},
    {"FSpatialOperator", &FSpatialOperator::ms_pClass, true},  // by FForceOperator
    {"FSpawnOperator", &FSpawnOperator::ms_pClass, false},
    {"FSpinOperator", &FSpinOperator::ms_pClass, false},
    {"FSprite", &FSprite::ms_pClass, false},
    {"FSpriteBrush", &FSpriteBrush::ms_pClass, false},
    {"FSpriteFont", &FSpriteFont::ms_pClass, false},
    {"FSpriteSet", &FSpriteSet::ms_pClass, true},  // by FSpriteBrush
    {"FSpriteShader", &FSpriteShader::ms_pClass, false},
    {"FStandardShader", &FStandardShader::ms_pClass, false},
    {"FSubTextureOperator", &FSubTextureOperator::ms_pClass, false},
    {"FTestOperator", &FTestOperator::ms_pClass, true},  // by FAgeTestOperator
    {"FTexture", &FTexture::ms_pClass, true},  // by FEnvironment
    {"FTextureAnimationOperator", &FTextureAnimationOperator::ms_pClass, false},
    {"FTintOperator", &FTintOperator::ms_pClass, false},
    {"FVelocityOperator", &FVelocityOperator::ms_pClass, false},
    {"FWiiShader", &FWiiShader::ms_pClass, false},
    {"FGraphicsDeviceWii", &FGraphicsDeviceWii::ms_pClass, false},  // after the list
};
constexpr int kFamilySize = int(sizeof kFamily / sizeof kFamily[0]);

FClass** ClassPointers() {
    static FClass* values[kFamilySize];
    // Reads through the stored address at the time of the call, so the values show the
    // registration as it stands then, with null for a class that is unregistered.
    for (int i = 0; i < kFamilySize; i++) values[i] = *kFamily[i].Pointer;
    return values;
}

// Nothing is registered in the body before the first check, so the classes must already be there
// when the fixture's set-up is done. Table indices stand in for time: a class registered earlier
// is expected to have the lower index.
TEST_F(GraphicsRegistrationTest, RegistersInTheFamilysOrderOnce) {
    FClass** classes = ClassPointers();
    FClass* previous = nullptr;
    for (int i = 0; i < kFamilySize; i++) {
        ASSERT_NE(classes[i], nullptr) << kFamily[i].Name;
        EXPECT_EQ(std::string(classes[i]->GetName()), kFamily[i].Name);
        EXPECT_EQ(ClassRecords(kFamily[i].Name), 1) << kFamily[i].Name;
        // Leaves previous as it was, so the next listed class is compared across the gap. FLight
        // and FMesh are passed over, for instance, and FMeshAnimation is then compared with
        // FLayerShader.
        if (kFamily[i].MadeEarlier) continue;
        if (previous) {
            EXPECT_LT(previous->GetIndex(), classes[i]->GetIndex()) << kFamily[i].Name;
        }
        previous = classes[i];
    }
    // The loop passed over FLight, FShader and FSpriteSet, so their place is checked here.
    // FDirectionalLight and FLayerShader bring about the class they need, which therefore gets the
    // lower index. FSpriteSet comes into being with FSpriteBrush, a row ahead of FSpriteFont, and
    // so must precede that one too.
    EXPECT_LT(FLight::ms_pClass->GetIndex(), FDirectionalLight::ms_pClass->GetIndex());
    EXPECT_LT(FShader::ms_pClass->GetIndex(), FLayerShader::ms_pClass->GetIndex());
    EXPECT_LT(FSpriteSet::ms_pClass->GetIndex(), FSpriteFont::ms_pClass->GetIndex());
    EXPECT_EQ(FTexture::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    EXPECT_EQ(FMesh::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    EXPECT_EQ(FShape::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    // Registering again keeps one record per class.
    _FtRegisterGraphicsClasses();
    for (int i = 0; i < kFamilySize; i++) {
        EXPECT_EQ(ClassRecords(kFamily[i].Name), 1) << kFamily[i].Name;
        EXPECT_EQ(ClassPointers()[i], classes[i]);
    }
}

// Takes the family through a whole cycle: unregister, check that it is gone, register again with
// one class already present, use it, and unregister twice. The steps depend on each other, since
// the record count taken in the middle is a fair base just because the loop before it found no
// family class left. The body ends with both families unregistered.
TEST_F(GraphicsRegistrationTest, UnregisteringClearsEachClassAndALaterRegistrationStartsAfresh) {
    // Shut-down order: the physics family (whose cloth names the mesh class) first.
    _FtUnregisterPhysicsClasses();
    _FtUnregisterGraphicsClasses();
    for (int i = 0; i < kFamilySize; i++) {
        EXPECT_EQ(ClassPointers()[i], nullptr) << kFamily[i].Name;
        // Pointer and record are checked apart: clearing ms_pClass while the record stayed in the
        // table would pass the first check and fail this one.
        EXPECT_EQ(ClassRecords(kFamily[i].Name), 0) << kFamily[i].Name;
    }
    // The list above is the whole family: registering it makes those classes and no other.
    const int classesBefore = AllClassRecords();
    // A class made on demand before the family is skipped by it.
    FClass* shape = FShape::StaticGetClass();
    _FtRegisterGraphicsClasses();
    EXPECT_EQ(FShape::ms_pClass, shape);
    // FShape was made after the first count, so it is part of the difference. The sum also relies
    // on classes outside the family, such as the parent FResource, having their records before
    // that count, since one made on demand in between would raise the difference above
    // kFamilySize.
    EXPECT_EQ(AllClassRecords() - classesBefore, kFamilySize);
    // The total alone could hide one class with two records and another with none; the count by
    // name rules that out.
    for (int i = 0; i < kFamilySize; i++) EXPECT_EQ(ClassRecords(kFamily[i].Name), 1) << kFamily[i].Name;
    // Objects of the classes work again.
    FTexture* texture = Make<FTexture>();
    EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 2, 2, 0, 0, 0));
    // Shows that a new object refers to the record of the second registration, not to the one
    // removed above.
    EXPECT_EQ(texture->GetClass(), FTexture::ms_pClass);
    texture->Release();
    // The physics family was taken down at the start of the test, so it is put back to give the
    // next unregistration something to remove.
    _FtRegisterPhysicsClasses();
    // Unregistering twice skips what is gone.
    _FtUnregisterPhysicsClasses();
    _FtUnregisterGraphicsClasses();
    _FtUnregisterGraphicsClasses();
    EXPECT_EQ(FMesh::ms_pClass, nullptr);
}

}  // namespace graphicsregistrationtest
