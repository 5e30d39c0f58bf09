// Lightning doubles and a kit that builds lightning levels in code.
//
// LightningKit writes the storage "Lightning" with the effect "LightningPSys"
// (one cluster "BoltCluster" and two enabled emitters) onto the harness's
// disc and loads it, unless told to leave it out, so a lightning system
// made afterwards finds its effect at once. The relay class is the game's
// "ZBWiiPinball" (its pinballs then load nothing from this disc and get the
// crate's body), or, while the game has none, a class of test parts of that
// name; "ZBWiiTestPinballKind" derives from it.
// Its builders spawn test parts: a generator (a lightning value with one
// source point, and a fire value with no shapes), an arrester (a lightning
// value with one receiver point) and pinballs.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightningvalue.h"
#include "support/game/partdouble.h"

class FClass;
class FStorage;
class ZBWiiLightning;

class LightningKit {
public:
    using Shape = ZBWiiSystemValue::Shape;

    struct Generator {
        ZBWiiTestPart* part = nullptr;
        ZBWiiLightningValue* value = nullptr;
        Shape* emitter = nullptr;       // the first source shape, at the part's position
        ZBWiiFireValue* fire = nullptr;  // null when made without one
    };
    struct Receiver {
        ZBWiiTestPart* part = nullptr;
        ZBWiiLightningValue* value = nullptr;
        Shape* target = nullptr;  // the first receiver shape, at the part's position
    };

    explicit LightningKit(PartWorld* world, bool effect = true);
    ~LightningKit();

    // A generator whose emitter is active, and on when striking.
    Generator MakeGenerator(const char* name, const FVector2& position, bool striking = true, bool fire = true);
    // An arrester whose target is active or not.
    Receiver MakeArrester(const char* name, const FVector2& position, bool active = true);
    // A visible pinball (a part of exactly the relay class) or one of the derived class.
    ZBWiiPart* Pinball(const char* name, const FVector2& position);
    ZBWiiPart* PinballKind(const char* name, const FVector2& position);
    // A lightning system made through its class as the level info makes it.
    ZBWiiLightning* NewSystem();

    FClass* PinballClass() const { return m_pPinballClass; }
    FStorage* EffectStorage() const { return m_pStorage; }

private:
    ZBWiiPart* SpawnOf(FClass* partClass, const char* name, const FVector2& position);

    PartWorld* m_pWorld;
    FClass* m_pPinballClass;
    FClass* m_pKindClass;
    bool m_bOwnPinballClass;
    FStorage* m_pStorage;
};
