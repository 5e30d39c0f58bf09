// The graphics class family: the graphics resources with the 2D drawing and
// particle classes, registered at start-up after the core family and
// unregistered before it at shut-down.
#include "engine/app/registration.h"
#include "engine/app/skeletalanimation.h"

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

// The family's order, alphabetical except that FExportTextureTGA comes before
// FExportTextureDDS and FSkeleton before FSkeletalAnimation; each class takes
// its place in the lists below when it is written:
//   FAgeTestOperator, FAnimation, FAnimationMixer, FBone, FBrush, FCamera,
//   FCanvas, FColorBrush, FColorOperator, FDestroyOperator, FDirectionalLight,
//   FDistanceTestOperator, FEnvironment, FExportTextureTGA, FExportTextureDDS,
//   FFont, FForceOperator, FFreetypeFont, FGraphicsDevice, FGraphicsProgram,
//   FGravityOperator, FImageBrush, FImportFreetypeFont, FImportSpriteFont,
//   FImportSpriteSet, FImportTextureDDS, FImportTextureJPG, FImportTextureRTE,
//   FImportTextureTGA, FLayerShader, FLight, FMesh, FMeshAnimation,
//   FMeshTransform, FMorph, FMorphAnimation, FMovie, FMultiplicationOperator,
//   FParticleCluster, FParticleEmitter, FParticleOperator, FParticleShader,
//   FParticleSystem, FPhysicsOperator, FPointLight, FPositionOperator,
//   FRotationOperator, FScaleOperator, FShader, FShape, FSizeOperator,
//   FSkeleton, FSkeletalAnimation, FSpatialOperator, FSpawnOperator,
//   FSpinOperator, FSprite, FSpriteBrush, FSpriteFont, FSpriteSet,
//   FSpriteShader, FStandardShader, FSubTextureOperator, FTestOperator,
//   FTexture, FTextureAnimationOperator, FTintOperator, FVelocityOperator,
//   FWiiShader.
// After the list the Wii graphics device registers its own class.
//
// A class whose record already exists (made on demand by an earlier
// reference) is skipped.
void _FtRegisterGraphicsClasses() {
    // Each call is made for its side effect of creating the class record, and the returned class
    // is not used. A class added to the family needs its header included above, a call here and a
    // matching call in _FtUnregisterGraphicsClasses. The order goes by class name and not by
    // directory, so graphics, particle, render and user interface classes are mixed.
    FAgeTestOperator::StaticGetClass();
    // This is the base of FMeshAnimation and FMorphAnimation, which come later in the list, so its
    // record exists by the time theirs are made.
    FAnimation::StaticGetClass();
    FAnimationMixer::StaticGetClass();
    FBone::StaticGetClass();
    FBrush::StaticGetClass();
    FCamera::StaticGetClass();
    FCanvas::StaticGetClass();
    FColorBrush::StaticGetClass();
    FColorOperator::StaticGetClass();
    FDestroyOperator::StaticGetClass();
    FDirectionalLight::StaticGetClass();
    FDistanceTestOperator::StaticGetClass();
    FEnvironment::StaticGetClass();
    FExportTextureTGA::StaticGetClass();
    FExportTextureDDS::StaticGetClass();
    FFont::StaticGetClass();
    FForceOperator::StaticGetClass();
    FFreetypeFont::StaticGetClass();
    // Only the general device class is named in this list; the Wii device goes through its own
    // function at the end.
    FGraphicsDevice::StaticGetClass();
    FGraphicsProgram::StaticGetClass();
    FGravityOperator::StaticGetClass();
    FImageBrush::StaticGetClass();
    FImportFreetypeFont::StaticGetClass();
    FImportSpriteFont::StaticGetClass();
    FImportSpriteSet::StaticGetClass();
    FImportTextureDDS::StaticGetClass();
    FImportTextureJPG::StaticGetClass();
    FImportTextureRTE::StaticGetClass();
    FImportTextureTGA::StaticGetClass();
    FLayerShader::StaticGetClass();
    // The base of FPointLight, which follows further down.
    FLight::StaticGetClass();
    FMesh::StaticGetClass();
    // Its StaticInitClass is empty, so the class adds no reflected properties of its own to those
    // of the clip.
    FMeshAnimation::StaticGetClass();
    // The base FMutable is not in this list and belongs to the classes registered earlier.
    // Initialising this class also looks up the struct "FMatrix4" by name, which is a further
    // reason why this function must run after that struct has been registered.
    FMeshTransform::StaticGetClass();
    // Like FMeshTransform, this derives from FMutable, and it adds the single property "Weight"
    // for mutators to drive.
    FMorph::StaticGetClass();
    // Adds "MorphCount" and "TargetName" to the clip's properties. The morph list itself is not
    // reflected and is handled only by the class's Serialize and Clone.
    FMorphAnimation::StaticGetClass();
    // Registering the class does not yet number its event: EventIDEndOfFile is filled in by the
    // first movie constructed, so it can still be -1 after this function returns.
    FMovie::StaticGetClass();
    FMultiplicationOperator::StaticGetClass();
    FParticleCluster::StaticGetClass();
    FParticleEmitter::StaticGetClass();
    FParticleOperator::StaticGetClass();
    FParticleShader::StaticGetClass();
    FParticleSystem::StaticGetClass();
    FPhysicsOperator::StaticGetClass();
    // Has an empty StaticInitClass and so adds no properties to those of FLight.
    FPointLight::StaticGetClass();
    FPositionOperator::StaticGetClass();
    FRotationOperator::StaticGetClass();
    FScaleOperator::StaticGetClass();
    FShader::StaticGetClass();
    FShape::StaticGetClass();
    FSizeOperator::StaticGetClass();
    FSkeleton::StaticGetClass();
    // The one class here whose header lies in the application directory; it is registered with
    // this family all the same.
    FSkeletalAnimation::StaticGetClass();
    FSpatialOperator::StaticGetClass();
    FSpawnOperator::StaticGetClass();
    FSpinOperator::StaticGetClass();
    FSprite::StaticGetClass();
    FSpriteBrush::StaticGetClass();
    FSpriteFont::StaticGetClass();
    FSpriteSet::StaticGetClass();
    FSpriteShader::StaticGetClass();
    FStandardShader::StaticGetClass();
    FSubTextureOperator::StaticGetClass();
    FTestOperator::StaticGetClass();
    FTexture::StaticGetClass();
    FTextureAnimationOperator::StaticGetClass();
    FTintOperator::StaticGetClass();
    FVelocityOperator::StaticGetClass();
    FWiiShader::StaticGetClass();
    // The Wii device class has no StaticGetClass line above, so this call is what brings it in. It
    // runs last, when the general FGraphicsDevice and the rest of the list already have their
    // records.
    _FtRegisterGraphicsDeviceWii();
}

// The same list in the same order; a class already gone is skipped.
void _FtUnregisterGraphicsClasses() {
    // The calls match the registering function one for one, 69 classes and then the device
    // function, so the two lists can be compared side by side. A class added to one has to be
    // added to the other at the same place.
    FAgeTestOperator::StaticUnregisterClass();
    // Because the order is not reversed, a base goes before the classes derived from it:
    // FAnimation is unregistered here, FMeshAnimation and FMorphAnimation only later. Code run
    // while a derived class is unregistered therefore cannot count on its base still being
    // registered.
    FAnimation::StaticUnregisterClass();
    FAnimationMixer::StaticUnregisterClass();
    FBone::StaticUnregisterClass();
    FBrush::StaticUnregisterClass();
    FCamera::StaticUnregisterClass();
    FCanvas::StaticUnregisterClass();
    FColorBrush::StaticUnregisterClass();
    FColorOperator::StaticUnregisterClass();
    FDestroyOperator::StaticUnregisterClass();
    FDirectionalLight::StaticUnregisterClass();
    FDistanceTestOperator::StaticUnregisterClass();
    FEnvironment::StaticUnregisterClass();
    // The two departures from alphabetical order are repeated in this list, here and at FSkeleton,
    // to keep it parallel to the registering one.
    FExportTextureTGA::StaticUnregisterClass();
    FExportTextureDDS::StaticUnregisterClass();
    FFont::StaticUnregisterClass();
    FForceOperator::StaticUnregisterClass();
    FFreetypeFont::StaticUnregisterClass();
    FGraphicsDevice::StaticUnregisterClass();
    FGraphicsProgram::StaticUnregisterClass();
    FGravityOperator::StaticUnregisterClass();
    FImageBrush::StaticUnregisterClass();
    FImportFreetypeFont::StaticUnregisterClass();
    FImportSpriteFont::StaticUnregisterClass();
    FImportSpriteSet::StaticUnregisterClass();
    FImportTextureDDS::StaticUnregisterClass();
    FImportTextureJPG::StaticUnregisterClass();
    FImportTextureRTE::StaticUnregisterClass();
    FImportTextureTGA::StaticUnregisterClass();
    FLayerShader::StaticUnregisterClass();
    // The same holds for lights: FLight goes first and FPointLight follows further down.
    FLight::StaticUnregisterClass();
    FMesh::StaticUnregisterClass();
    FMeshAnimation::StaticUnregisterClass();
    // FMutable, the base of this class and of FMorph, is not unregistered here; it goes with the
    // core family, after this function.
    FMeshTransform::StaticUnregisterClass();
    FMorph::StaticUnregisterClass();
    FMorphAnimation::StaticUnregisterClass();
    // Its base FResource is likewise left to the core family.
    FMovie::StaticUnregisterClass();
    FMultiplicationOperator::StaticUnregisterClass();
    FParticleCluster::StaticUnregisterClass();
    FParticleEmitter::StaticUnregisterClass();
    FParticleOperator::StaticUnregisterClass();
    FParticleShader::StaticUnregisterClass();
    FParticleSystem::StaticUnregisterClass();
    FPhysicsOperator::StaticUnregisterClass();
    FPointLight::StaticUnregisterClass();
    FPositionOperator::StaticUnregisterClass();
    FRotationOperator::StaticUnregisterClass();
    FScaleOperator::StaticUnregisterClass();
    FShader::StaticUnregisterClass();
    FShape::StaticUnregisterClass();
    FSizeOperator::StaticUnregisterClass();
    FSkeleton::StaticUnregisterClass();
    FSkeletalAnimation::StaticUnregisterClass();
    FSpatialOperator::StaticUnregisterClass();
    FSpawnOperator::StaticUnregisterClass();
    FSpinOperator::StaticUnregisterClass();
    FSprite::StaticUnregisterClass();
    FSpriteBrush::StaticUnregisterClass();
    FSpriteFont::StaticUnregisterClass();
    FSpriteSet::StaticUnregisterClass();
    FSpriteShader::StaticUnregisterClass();
    FStandardShader::StaticUnregisterClass();
    FSubTextureOperator::StaticUnregisterClass();
    FTestOperator::StaticUnregisterClass();
    FTexture::StaticUnregisterClass();
    FTextureAnimationOperator::StaticUnregisterClass();
    FTintOperator::StaticUnregisterClass();
    FVelocityOperator::StaticUnregisterClass();
    FWiiShader::StaticUnregisterClass();
    // The device function comes last here too, so the Wii device class is unregistered after the
    // general FGraphicsDevice and not before it.
    _FtUnregisterGraphicsDeviceWii();
}
