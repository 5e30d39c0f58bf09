// The graphics class family: the graphics resources with the 2D drawing and
// particle classes, registered at start-up after the core family and
// unregistered before it at shut-down.
#include "engine/app/registration.h"

#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/shape.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevice.h"
#include "engine/ui/canvas.h"

// The family's order, alphabetical except that FExportTextureTGA comes before
// FExportTextureDDS and FSkeleton before FSkeletalAnimation. Each class
// takes its place in the list when it is written; the names of those not
// written yet mark their places:
//   FAgeTestOperator, FAnimation, FAnimationMixer, FBone, FBrush, FCamera,
// FCanvas,
//   FColorBrush, FColorOperator, FDestroyOperator, FDirectionalLight,
//   FDistanceTestOperator, FEnvironment, FExportTextureTGA, FExportTextureDDS,
//   FFont, FForceOperator, FFreetypeFont,
// FGraphicsDevice,
//   FGraphicsProgram,
//   FGravityOperator, FImageBrush, FImportFreetypeFont, FImportSpriteFont,
//   FImportSpriteSet, FImportTextureDDS, FImportTextureJPG, FImportTextureRTE,
//   FImportTextureTGA, FLayerShader, FLight,
// FMesh,
//   FMeshAnimation, FMeshTransform, FMorph, FMorphAnimation, FMovie,
//   FMultiplicationOperator, FParticleCluster, FParticleEmitter,
//   FParticleOperator, FParticleShader, FParticleSystem, FPhysicsOperator,
//   FPointLight, FPositionOperator, FRotationOperator, FScaleOperator,
// FShader, FShape,
//   FSizeOperator, FSkeleton, FSkeletalAnimation, FSpatialOperator,
//   FSpawnOperator, FSpinOperator, FSprite, FSpriteBrush, FSpriteFont,
//   FSpriteSet, FSpriteShader, FStandardShader, FSubTextureOperator,
//   FTestOperator,
// FTexture,
//   FTextureAnimationOperator, FTintOperator, FVelocityOperator, FWiiShader.
// After the list the Wii graphics device registers its own class.
//
// A class whose record already exists (made on demand by an earlier
// reference) is skipped.
void _FtRegisterGraphicsClasses() {
    FCanvas::StaticGetClass();
    FGraphicsDevice::StaticGetClass();
    FMesh::StaticGetClass();
    FShader::StaticGetClass();
    FShape::StaticGetClass();
    FTexture::StaticGetClass();
}

// The same list in the same order; a class already gone is skipped.
void _FtUnregisterGraphicsClasses() {
    FCanvas::StaticUnregisterClass();
    FGraphicsDevice::StaticUnregisterClass();
    FMesh::StaticUnregisterClass();
    FShader::StaticUnregisterClass();
    FShape::StaticUnregisterClass();
    FTexture::StaticUnregisterClass();
}
