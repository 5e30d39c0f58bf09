// Doubles for the players' suites: the sprite set "UISpriteSet" of the
// storage "UI" built in code, each cell on a texture of the cell's own name
// and drawn by a shader that notes every cell it is given (with the colour,
// the colour operation and the place); and players as the game makes them:
// a user of the user manager with a controller and a pointer device, its
// interaction record and the record's motion cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vector4.h"
#include "game/parts/zbwiipart.h"

class FSpriteSet;
class FUser;
class ZBWiiGame;
class ZBWiiUserData;

// One cell a cursor drew.
struct DrawnCell {
    std::string cell;
    FVector4 color;
    int32_t colorOp;
    float x, y;  // where the cell's corner landed (the draw's translation)
};
std::vector<DrawnCell>& DrawnCells();
// "cell@x,y" for each cell drawn, in order.
std::vector<std::string> DrawnCellNames();

// Every cell name and animation the cursors look up, for four players.
std::vector<std::string> AllCursorCells();
std::vector<std::string> AllCursorAnimations();

// The file of a storage "UI" holding the set "UISpriteSet" with the cells,
// and per animation one pose on a cell of the animation's name with "Frame"
// appended (added to the cells), each cell on a texture of its own name.
std::vector<uint8_t> BuildCursorStorage(const std::vector<std::string>& cells,
                                        const std::vector<std::string>& animations);
// Gives a loaded set the shader that notes each cell drawn.
void NoteCursorCells(FSpriteSet* set);

// The pointer device of player index (the controller is the index itself).
int32_t PointerDeviceOf(int index);
// Gives the user of that index (0 to 3) its controller and pointer devices
// and a record made as the game makes it (the user its outer object); the
// user holds the record. Null for a user the manager does not have.
ZBWiiUserData* AttachUserData(ZBWiiGame* game, int index);
// Takes every user's record away again.
void DetachUserData();

// The interaction record of the player of that index (0 to 3) operating a
// part: the player's bit, user and remote, no model part under the pointer.
ZBWiiPart::Interactive PlayerRecord(int index);
// An input-map event of the player as the maps deliver it through the
// game's event manager: the event's name, the player's user and the value.
void SendPlayerEvent(ZBWiiGame* game, ZBWiiUserData* player, const char* name, float value = 0.0f);
