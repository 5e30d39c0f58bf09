// The physics layer's class family, registered at start-up after the input
// family and unregistered before it at shut-down.
#include "engine/app/registration.h"

#include "engine/physics/character.h"
#include "engine/physics/cloth.h"
#include "engine/physics/d6joint.h"
#include "engine/physics/distancejoint.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/joint.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/joint3d.h"
#include "engine/physics/material.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/pulleyjoint.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"

// Each class is registered once; a class already registered (FMaterial by the
// engine family, FGeometry through the set-up's bodies) is skipped.
void _FtRegisterPhysicsClasses() {
    FJoint::StaticGetClass();
    FJoint2D::StaticGetClass();
    FJoint3D::StaticGetClass();
    FD6Joint::StaticGetClass();
    FFixedJoint2D::StaticGetClass();
    FGearJoint2D::StaticGetClass();
    FPulleyJoint::StaticGetClass();
    FDistanceJoint::StaticGetClass();
    FMouseJoint2D::StaticGetClass();
    FRevoluteJoint2D::StaticGetClass();
    FSliderJoint2D::StaticGetClass();
    FMaterial::StaticGetClass();
    FCloth::StaticGetClass();
    FCharacter::StaticGetClass();
    FPhysicsSetup::StaticGetClass();
    FPhysicsDevice::StaticGetClass();
    FGeometry::StaticGetClass();
}

// A class already gone is skipped.
void _FtUnregisterPhysicsClasses() {
    FJoint::StaticUnregisterClass();
    FJoint2D::StaticUnregisterClass();
    FJoint3D::StaticUnregisterClass();
    FD6Joint::StaticUnregisterClass();
    FFixedJoint2D::StaticUnregisterClass();
    FGearJoint2D::StaticUnregisterClass();
    FPulleyJoint::StaticUnregisterClass();
    FDistanceJoint::StaticUnregisterClass();
    FMouseJoint2D::StaticUnregisterClass();
    FRevoluteJoint2D::StaticUnregisterClass();
    FSliderJoint2D::StaticUnregisterClass();
    FMaterial::StaticUnregisterClass();
    FCloth::StaticUnregisterClass();
    FCharacter::StaticUnregisterClass();
    FPhysicsSetup::StaticUnregisterClass();
    FPhysicsDevice::StaticUnregisterClass();
    FGeometry::StaticUnregisterClass();
}
