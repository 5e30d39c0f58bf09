#include "engine/physics/physicsdevice.h"

#include "engine/core/class.h"

// Never created through its class: only concrete devices are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FPhysicsDevice, FObject, FObject)

int FPhysicsDevice::AddParticle(FPhysicsOperator*, FParticle*) { return 0; }

int FPhysicsDevice::AddCloth(FCloth*, FEntity*, FEntity*, const FVector3&, const FQuaternion&) { return 0; }

int FPhysicsDevice::RemoveCloth(const Cloth*) { return 0; }
