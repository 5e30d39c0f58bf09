/*
 * Manages the counted reference to a source shape's drop cluster: SetCluster swaps it, and the
 * record's destructor gives it back.
 */
#include "game/systems/zbwiiwatervalue.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(ZBWiiWaterValue, ZBWiiSystemValue)

ZBWiiWaterValue::WaterSourceData::~WaterSourceData() { FtSafeRelease(m_pCluster); }

void ZBWiiWaterValue::WaterSourceData::SetCluster(FParticleCluster* cluster) { FtReplaceCounted(m_pCluster, cluster); }
