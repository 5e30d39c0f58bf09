// What the physics device asks about the game's parts. The engine does not
// know the game's part classes, so the game installs one query object at
// start-up; without one no entity is a part.
#pragma once

#include <cstdint>

class FEntity;

class FPhysicsPartQuery {
public:
    // Part flag: a ghost part (hidden while playing; its bodies become fixed sensors).
    static constexpr uint32_t PART_GHOST = 0x20000;

    virtual ~FPhysicsPartQuery() {}
    // True when the entity is one of the game's parts.
    virtual bool IsPart(const FEntity* entity) const = 0;
    // The part's flags word; asked only of parts.
    virtual uint32_t GetPartFlags(const FEntity* entity) const = 0;
    // True for a logic part, which keeps its bodies even while hidden.
    virtual bool IsLogicPart(const FEntity* entity) const = 0;
    // True for a tilting tube, whose shapes are refitted without its bodies' angle.
    virtual bool IsTiltingTube(const FEntity* entity) const = 0;

    // The installed query (not owned), or null. Installing null removes it.
    static void StaticInstall(const FPhysicsPartQuery* query);
    static const FPhysicsPartQuery* StaticGet() { return ms_pQuery; }

private:
    static const FPhysicsPartQuery* ms_pQuery;
};
