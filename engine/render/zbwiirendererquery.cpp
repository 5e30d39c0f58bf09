#include "engine/render/zbwiirendererquery.h"

#include "engine/physics/physicspartquery.h"

namespace {
const ZBWiiRendererQuery* g_pQuery = nullptr;
}

bool ZBWiiRendererQuery::StaticIsPart(const FEntity* entity) {
    const FPhysicsPartQuery* parts = FPhysicsPartQuery::StaticGet();
    return entity && parts && parts->IsPart(entity);
}

uint32_t ZBWiiRendererQuery::StaticGetPartFlags(const FEntity* entity) {
    return StaticIsPart(entity) ? FPhysicsPartQuery::StaticGet()->GetPartFlags(entity) : 0;
}

void ZBWiiRendererQuery::StaticInstall(const ZBWiiRendererQuery* query) { g_pQuery = query; }

const ZBWiiRendererQuery* ZBWiiRendererQuery::StaticGet() { return g_pQuery; }
