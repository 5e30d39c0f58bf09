// What the game renderer asks about the game. The engine does not know the
// game's classes (parts, Miis, walls, modes, the Mii manager, the screen
// brush), so the game installs one query object at start-up and tests
// install a fake; without one nothing is a part, a Mii or the editor, there
// is no screen picture and every environment has the default fog.
// Whether an entity is a part, and its part flags, come from the physics
// part query, which already answers them for the physics device.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/physics/physicspartquery.h"

class FEntity;
class FEnvironment;
class FModel;
class FModelInstance;
class FScene;
class FTexture;
class FWiiShader;

class ZBWiiRendererQuery {
public:
    // Part flags the renderer reads.
    enum : uint32_t {
        PART_LOOSE = 0x1,
        PART_HIGHLIGHT_ALWAYS = 0x4,  // highlighted also outside editing
        PART_OPERATED = 0x10000,      // operated directly by a player
        PART_EDITOR_ONLY = 0x20000,
        PART_HELD = 0x40000,          // held or operated by a player
        PART_GREYED_OUT = 0x2000000,
    };

    static constexpr int WALL_CELLS = 18;

    // The highlight state a part keeps for the renderer, which reads and
    // writes it from frame to frame.
    struct Highlight {
        uint32_t Players = 0;             // bit n: player n + 1 may operate the part
        uint32_t InteractionPlayers = 0;  // players operating the part directly
        FWiiShader* Shader = nullptr;     // the part's own clone of the highlight shader, counted
        uint64_t StartTime = 0;           // microseconds of the game's run time
        int32_t ColorIndex = 0;
        uint8_t Switched = 0;
        uint8_t ForceSwitch = 0;
        FVector4 TargetColor{0, 0, 0, 0};
        FVector4 CurrentColor{0, 0, 0, 0};
        FVector3 Offset{0, 0, 0};
        FVector3 Scale{1, 1, 1};
        int32_t Bone = -1;
    };

    // A Mii figure's head.
    struct Mii {
        int32_t Source = 0;  // non-zero
        int32_t Index = 0;
        FVector3 HeadPosition{0, 0, 0};
        FMatrix4 HeadTurn = FMatrix4::IDENTITY;
    };

    // A still picture over the screen: the capture texture drawn tinted.
    class Picture {
    public:
        virtual ~Picture() {}
        virtual FTexture* GetTexture() const = 0;
        virtual const FVector4& GetColor() const = 0;
        virtual void SetColor(const FVector4& color) = 0;
        // Draws the texture over the rectangle (0, 0, width, height) of the scene.
        virtual void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) = 0;
    };

    virtual ~ZBWiiRendererQuery() {}

    // The game's current mode is the editor.
    virtual bool IsEditorMode() const { return false; }
    // The Mii manager: a head model id (negative: not made), and its drawing.
    virtual int32_t CreateMiiModel(int32_t index, int32_t source) const { (void)index, (void)source; return -1; }
    virtual void DrawMiiModel(int32_t id, const FMatrix4& transform) const { (void)id, (void)transform; }
    // A game environment's fog near and far distances; false for any other environment.
    virtual bool GetFog(const FEnvironment* environment, float* fogNear, float* fogFar) const {
        (void)environment, (void)fogNear, (void)fogFar;
        return false;
    }
    // A game entity's own model matrix; false for a plain entity.
    virtual bool GetModelMatrix(FEntity* entity, FMatrix4* out) const { (void)entity, (void)out; return false; }
    // The highlight state of a part (null for what is not a part).
    virtual Highlight* GetHighlight(FEntity* entity) const { (void)entity; return nullptr; }
    virtual bool IsBroken(FEntity* entity) const { (void)entity; return false; }
    // The entity's level is in its editing state.
    virtual bool IsEditing(FEntity* entity) const { (void)entity; return false; }
    // A Mii figure's head; false for every other entity.
    virtual bool GetMii(FEntity* entity, Mii* out) const { (void)entity, (void)out; return false; }
    // A wall's brick cells with their states; false for anything that is not a wall.
    virtual bool GetWallCells(FEntity* entity, FMatrix4* matrices, int32_t* states) const {
        (void)entity, (void)matrices, (void)states;
        return false;
    }
    // The level info's connection highlighters: count, and each one's model,
    // highlight count, transforms and instances. 0 for any other entity.
    virtual int32_t GetHighlighterCount(FEntity* levelInfo) const { (void)levelInfo; return 0; }
    virtual FModel* GetHighlighterModel(FEntity* levelInfo, int32_t highlighter) const {
        (void)levelInfo, (void)highlighter;
        return nullptr;
    }
    virtual int32_t GetHighlightCount(FEntity* levelInfo, int32_t highlighter) const {
        (void)levelInfo, (void)highlighter;
        return 0;
    }
    virtual FMatrix4 GetHighlightTransform(FEntity* levelInfo, int32_t highlighter, int32_t k) const {
        (void)levelInfo, (void)highlighter, (void)k;
        return FMatrix4::IDENTITY;
    }
    virtual FModelInstance* GetHighlightInstance(FEntity* levelInfo, int32_t highlighter, int32_t k) const {
        (void)levelInfo, (void)highlighter, (void)k;
        return nullptr;
    }
    // The player index of the first signed-in user holding the part, or -1.
    virtual int32_t GetHoldingPlayer(FEntity* entity) const { (void)entity; return -1; }
    // The screen picture over a capture texture, owned by the caller; null when none can be made.
    virtual Picture* CreateScreenPicture(FTexture* texture) const { (void)texture; return nullptr; }

    // Through the physics part query.
    static bool StaticIsPart(const FEntity* entity) {
        const FPhysicsPartQuery* parts = FPhysicsPartQuery::StaticGet();
        return entity && parts && parts->IsPart(entity);
    }
    static uint32_t StaticGetPartFlags(const FEntity* entity) {
        return StaticIsPart(entity) ? FPhysicsPartQuery::StaticGet()->GetPartFlags(entity) : 0;
    }

    // The installed query (not owned), or null. Installing null removes it.
    static void StaticInstall(const ZBWiiRendererQuery* query);
    static const ZBWiiRendererQuery* StaticGet() { return ms_pQuery; }

private:
    static const ZBWiiRendererQuery* ms_pQuery;
};
