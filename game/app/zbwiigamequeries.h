// What the engine asks about the game: the physics device and the renderer
// ask whether an entity is one of the game's parts (none is, until the game
// has parts) and the renderer asks for the picture it shows over the screen
// (an image brush over the capture texture). The game installs both while
// it runs, from Init to Exit.
#pragma once

#include <cstdint>

#include "engine/physics/physicspartquery.h"
#include "engine/render/zbwiirendererquery.h"

class ZBWiiGameQueries : public FPhysicsPartQuery, public ZBWiiRendererQuery {
public:
    bool IsPart(const FEntity* entity) const override;
    uint32_t GetPartFlags(const FEntity* entity) const override;
    bool IsLogicPart(const FEntity* entity) const override;
    bool IsTiltingTube(const FEntity* entity) const override;
    Picture* CreateScreenPicture(FTexture* texture) const override;

    // Installs the game's queries, replacing whatever was installed.
    static void StaticInstall();
    // Removes them if they are still installed.
    static void StaticRemove();
    static const ZBWiiGameQueries& StaticGet();
};
