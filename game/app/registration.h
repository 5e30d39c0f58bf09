// The game's own class family: every game class in the order the game
// registers it. The program registers it after the engine has started
// (after FtInit) and unregisters it before the engine ends (before FtExit).
#pragma once

class FClass;

// One class of the game: its name, its guarded registration and its
// unregistration (both null while the class is still to come).
struct ZBGameClass {
    const char* Name;
    FClass* (*GetClass)();
    void (*Unregister)();
};

// The whole list in registration order; sets *count to its length.
const ZBGameClass* ZBGetGameClasses(int* count);

// Registers every present class of the list in its order (a registered one
// is skipped), then the game's physics device class.
void _ZBRegisterGameClasses();
// Unregisters the save banner's class, then the physics device class, then
// the rest of the list; a class not registered is passed over.
void _ZBUnregisterGameClasses();
