/*
 * Holds one shared query pointer, overwritten on install and never deleted here.
 */
#include "engine/physics/physicspartquery.h"

const FPhysicsPartQuery* FPhysicsPartQuery::ms_pQuery = nullptr;

void FPhysicsPartQuery::StaticInstall(const FPhysicsPartQuery* query) { ms_pQuery = query; }
