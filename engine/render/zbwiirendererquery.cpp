/*
 * Holds the single installed query, null until StaticInstall sets it.
 */
#include "engine/render/zbwiirendererquery.h"

const ZBWiiRendererQuery* ZBWiiRendererQuery::ms_pQuery = nullptr;

void ZBWiiRendererQuery::StaticInstall(const ZBWiiRendererQuery* query) { ms_pQuery = query; }
