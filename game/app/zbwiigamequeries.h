// What the engine asks about the game: the physics device and the renderer
// ask whether an entity is one of the game's parts and for its part flags;
// the renderer also asks for a game entity's model offset, a part's
// highlight record and state, the level info's connection markers, and the picture it shows over the screen (an
// image brush over the capture texture). The game installs both while it
// runs, from Init to Exit. The renderer also asks for the two fog distances
// of the game's environment, and for a Mii figure's head and its face model,
// which the game's Mii manager makes.
#pragma once

#include <cstdint>

#include "engine/physics/physicspartquery.h"
#include "engine/render/zbwiirendererquery.h"

class ZBWiiGame;

class ZBWiiGameQueries : public FPhysicsPartQuery, public ZBWiiRendererQuery {
public:
    bool IsPart(const FEntity* entity) const override;
    uint32_t GetPartFlags(const FEntity* entity) const override;
    bool IsLogicPart(const FEntity* entity) const override;
    bool IsTiltingTube(const FEntity* entity) const override;
    // The game environment's two own fog distances.
    bool GetFog(const FEnvironment* environment, float* fogNear, float* fogFar) const override;
    bool GetModelMatrix(FEntity* entity, FMatrix4* out) const override;
    // The part's own record, its players brought up to date first.
    Highlight* GetHighlight(FEntity* entity) const override;
    bool IsBroken(FEntity* entity) const override;
    bool IsEditing(FEntity* entity) const override;
    // The level info's highlighters in its order: each one's marker model,
    // and its markers that have their model instance (the others are not
    // drawn), with their transforms and instances.
    int32_t GetHighlighterCount(FEntity* levelInfo) const override;
    FModel* GetHighlighterModel(FEntity* levelInfo, int32_t highlighter) const override;
    int32_t GetHighlightCount(FEntity* levelInfo, int32_t highlighter) const override;
    FMatrix4 GetHighlightTransform(FEntity* levelInfo, int32_t highlighter, int32_t k) const override;
    FModelInstance* GetHighlightInstance(FEntity* levelInfo, int32_t highlighter, int32_t k) const override;
    // The player number of the first signed-in user whose record holds the part.
    int32_t GetHoldingPlayer(FEntity* entity) const override;
    Picture* CreateScreenPicture(FTexture* texture) const override;
    // A Mii figure's face (its source and index), head position and turn.
    bool GetMii(FEntity* entity, Mii* out) const override;
    // The face model made by the game's Mii manager; -1 without a manager.
    int32_t CreateMiiModel(int32_t index, int32_t source) const override;
    // Draws a face model through the game's Mii manager; nothing without one.
    void DrawMiiModel(int32_t id, const FMatrix4& transform) const override;

    // Installs the game's queries for the game (not counted), replacing
    // whatever was installed.
    static void StaticInstall(ZBWiiGame* game);
    // Removes them if they are still installed.
    static void StaticRemove();
    static const ZBWiiGameQueries& StaticGet();
};
