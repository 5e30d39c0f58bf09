// What the modes' input handlers share: the player behind an input event
// (the editor's, the single-player and the play mode's), and taking up a
// connector or a part a player picks (the editor's and the single-player
// mode's).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/math/vector2.h"

class FName;
class FUser;
class ZBWiiModeLogic;
class ZBWiiPart;
class ZBWiiUserData;

namespace zbwiimodeinput {

// The player behind an input event.
struct Actor {
    FUser* User = nullptr;
    ZBWiiUserData* Data = nullptr;
    int Device = -1;
    int Index = -1;  // the user's index, which names the player's screens and parts menu
    int32_t State = 0;
    int32_t Value = 0;
    FVector2 Cursor{0.0f, 0.0f};
};

// False for an event without a user that has a player's record.
bool ActorOf(void* arguments, Actor* actor);

bool In(int32_t state, std::initializer_list<int32_t> states);

// Disconnects every slot of the name (of one kind, or of any for -1) on both sides.
void DetachNamed(ZBWiiPart* part, const FName& name, int kind = -1);

// A part the player has just picked, other than a cable, taken up: an
// axle comes off its form (the player then in axleState), a belt, a rope or
// a logic wire off its ends with the free slots it can be laid to marked for
// the player (states 30, 28 and 32); any other part is carried (state 19).
void TakeUp(ZBWiiModeLogic& mode, ZBWiiPart* part, int type, int player, ZBWiiUserData* data, int32_t axleState);

}  // namespace zbwiimodeinput
