/*
 * Maps each enum value to a class name, looks the class up in the registry on demand and tests
 * objects against it. Both tests go through Find, which keeps what it finds in one shared table,
 * and Clear empties that table. A kept pointer is not looked up again, so Clear has to follow
 * whenever a class is unregistered.
 */
#include "game/parts/zbwiiclasslookup.h"

#include "engine/core/class.h"
#include "engine/core/object.h"

namespace zbwiiclasslookup {
// Indexed by the enum value, so the order must match KNOWN exactly: a name inserted here needs its
// enumerator at the same place, or later entries find the wrong class.
const char* const kNames[ZBWiiClassLookup::KNOWN_COUNT] = {
    "ZBWiiMii",   "ZBWiiTubeTilting", "ZBWiiPlayMode", "ZBWiiEditorMode", "ZBWiiRope",
    "ZBWiiBelt",  "ZBWiiSheet",       "ZBWiiForm",     "ZBWiiFuze",       "ZBWiiCable",
    "ZBWiiLogicWire", "ZBWiiAxle",    "ZBWiiBackground", "ZBWiiSuperBall", "ZBWiiRobot",
    "ZBWiiLogicProducer", "ZBWiiElectricMotor", "ZBWiiPowerDistribution", "ZBWiiGravityMachine",
    "ZBWiiPinball",
    "ZBWiiBlower", "ZBWiiFunnel", "ZBWiiTubeStraight", "ZBWiiTubeCurved",
    "ZBWiiSteamBoiler", "ZBWiiSteamMachine", "ZBWiiSteamPipeStraight", "ZBWiiSteamPipeCurved",
    "ZBWiiSteamPipeTPiece", "ZBWiiSteamPipeValve", "ZBWiiFlipper", "ZBWiiFireworkRocket",
};
// The classes found so far (main thread only).
FClass* g_apKept[ZBWiiClassLookup::KNOWN_COUNT] = {};
}  // namespace zbwiiclasslookup

const char* ZBWiiClassLookup::Name(KNOWN which) {
    return which >= 0 && which < KNOWN_COUNT ? zbwiiclasslookup::kNames[which] : "";
}

FClass* ZBWiiClassLookup::Find(KNOWN which) {
    using namespace zbwiiclasslookup;
    if (which < 0 || which >= KNOWN_COUNT) return nullptr;
    // A failed search leaves the entry null, so the next call searches by name again.
    if (!g_apKept[which]) g_apKept[which] = FClass::StaticFindClass(kNames[which]);
    return g_apKept[which];
}

bool ZBWiiClassLookup::IsA(const FObject* object, KNOWN which) {
    if (!object) return false;
    FClass* objectClass = Find(which);
    return objectClass && object->IsKindOf(objectClass);
}

bool ZBWiiClassLookup::IsExactly(const FObject* object, KNOWN which) {
    if (!object) return false;
    FClass* objectClass = Find(which);
    return objectClass && object->GetClass() == objectClass;
}

void ZBWiiClassLookup::Clear() {
    for (FClass*& kept : zbwiiclasslookup::g_apKept) kept = nullptr;
}
