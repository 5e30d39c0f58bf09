// The game's classes that the part framework tests objects against before
// those classes exist in the tree (or without depending on them): each is
// found by name in the class registry once and kept. A class that is not
// registered is not kept and matches nothing, so a lookup made before its
// registration finds it later. The kept classes are forgotten when the
// game's classes are unregistered (and by anyone who unregisters one).
#pragma once

class FClass;
class FObject;

class ZBWiiClassLookup {
public:
    enum KNOWN {
        MII,
        TUBE_TILTING,
        PLAY_MODE,
        EDITOR_MODE,
        ROPE,
        BELT,
        SHEET,
        FORM,
        FUZE,
        CABLE,
        LOGIC_WIRE,
        AXLE,
        BACKGROUND,
        SUPER_BALL,
        ROBOT,
        LOGIC_PRODUCER,
        ELECTRIC_MOTOR,
        POWER_DISTRIBUTION,
        GRAVITY_MACHINE,
        PINBALL,
        BLOWER,
        FUNNEL,
        TUBE_STRAIGHT,
        TUBE_CURVED,
        STEAM_BOILER,
        STEAM_MACHINE,
        STEAM_PIPE_STRAIGHT,
        STEAM_PIPE_CURVED,
        STEAM_PIPE_TPIECE,
        STEAM_PIPE_VALVE,
        FLIPPER,
        FIREWORK_ROCKET,
        KNOWN_COUNT,
    };

    // The class's name in the registry.
    static const char* Name(KNOWN which);
    // The registered class, or null.
    static FClass* Find(KNOWN which);
    // Whether the object is of the class or derived from it (false for a
    // null object or an unregistered class).
    static bool IsA(const FObject* object, KNOWN which);
    // Whether the object's class is exactly that class.
    static bool IsExactly(const FObject* object, KNOWN which);
    // Forgets every kept class.
    static void Clear();
};
