#include "game/app/zbwiigamequeries.h"

#include "engine/ui/screenpicture.h"

bool ZBWiiGameQueries::IsPart(const FEntity*) const { return false; }

uint32_t ZBWiiGameQueries::GetPartFlags(const FEntity*) const { return 0; }

bool ZBWiiGameQueries::IsLogicPart(const FEntity*) const { return false; }

bool ZBWiiGameQueries::IsTiltingTube(const FEntity*) const { return false; }

ZBWiiRendererQuery::Picture* ZBWiiGameQueries::CreateScreenPicture(FTexture* texture) const {
    return texture ? new FScreenPicture(texture) : nullptr;
}

const ZBWiiGameQueries& ZBWiiGameQueries::StaticGet() {
    static const ZBWiiGameQueries queries;
    return queries;
}

void ZBWiiGameQueries::StaticInstall() {
    FPhysicsPartQuery::StaticInstall(&StaticGet());
    ZBWiiRendererQuery::StaticInstall(&StaticGet());
}

void ZBWiiGameQueries::StaticRemove() {
    if (FPhysicsPartQuery::StaticGet() == &StaticGet()) FPhysicsPartQuery::StaticInstall(nullptr);
    if (ZBWiiRendererQuery::StaticGet() == &StaticGet()) ZBWiiRendererQuery::StaticInstall(nullptr);
}
