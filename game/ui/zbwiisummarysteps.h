// What the single-player and the multiplayer result pages do alike: the
// hover bounce of the buttons on their board's bones, every player put at
// rest as a page closes, and the picture brightened as the page leaves.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "game/ui/zbwiiuicontext.h"

class FSkeleton;
class ZBWiiGame;

class ZBWiiSummarySteps {
public:
    // One frame of the bounce: each record's hover weight grows while the
    // pointer is on its button and shrinks after it left (states 1 to 5),
    // and its bone (bone() of the record's bone name; none: left alone)
    // rises by the weight times |sin| of 8 radians a second of hovering
    // above the resting matrix. now: the run clock, microseconds.
    static void Bounce(FTArray<ZBWiiUIContext::MenuButton>& records, FSkeleton* skeleton,
                       FName (*bone)(const FName& recordBone), uint64_t now);
    // Every signed-in player's interaction state to 0.
    static void SetPlayersIdle();
    // The game renderer's dark stage cleared and its brightening started.
    static void Brighten(ZBWiiGame* game);
};
