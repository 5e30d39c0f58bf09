// What starting a part's demonstration takes, shared by the encyclopedia and
// the play mode's part help: the part class's demonstration level loaded as
// the game's help level, and the gesture remote model made ready for the
// class's gestures.
#pragma once

class FClass;
class ZBWiiGame;

class ZBWiiDemonstration {
public:
    // Loads "Levels/tm/<the class name without "ZBWii">.zbl" as the help
    // level of the class: chapter and level 0, no player count, the current
    // mode kept, so the game records no chapter or level for it. False, and
    // nothing loaded, when the class's name gives no such path (the caller
    // logs it).
    static bool StaticLoadLevel(ZBWiiGame* game, FClass* partClass);

    // The remote model's steps: reset (its gestures emptied, hidden), then
    // the gestures of the class's demonstration data in the parts catalogue,
    // then shown. Without a remote model nothing happens; without such data
    // the model stays reset and hidden.
    static void StaticStartRemote(ZBWiiGame* game, FClass* partClass);
};
