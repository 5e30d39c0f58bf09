#include "engine/physics/physicspartquery.h"

namespace {
const FPhysicsPartQuery* g_pPartQuery = nullptr;
}

void FPhysicsPartQuery::StaticInstall(const FPhysicsPartQuery* query) { g_pPartQuery = query; }

const FPhysicsPartQuery* FPhysicsPartQuery::StaticGet() { return g_pPartQuery; }
