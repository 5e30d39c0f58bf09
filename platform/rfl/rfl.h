// Host stand-in for the console's Mii library: faces known by an 8-byte
// create id, from two sources, with their names, colours and attributes, an
// icon picture of each and a head model drawn through the graphics layer.
// The library keeps all its state in one place inside rfl.cpp.
//
// Sources: RFL_SOURCE_OFFICIAL, the console's database of 100 slots, and
// RFL_SOURCE_DEFAULT, six default faces of the library's own table. Other
// sources hold nothing.
//
// The database. The host has no console memory: the database is the text
// file "console/mii.txt" in the save folder (NANDHostRootDir), read by
// RFLInitRes; no file, no faces. One line per face, words separated by
// blanks; blank lines and lines starting with "#" are skipped:
//
//   SLOT ID "NAME" "CREATOR" PACKED SKIN
//   3 0123456789abcdef "Anna" "Ben" 0x00c42a40 f0c8a0
//
//   SLOT     the slot, 0 to 99
//   ID       the create id, 16 hex digits (not all zero)
//   NAME     the face's name, UTF-8 in double quotes, at most 10 characters
//   CREATOR  its creator's name, the same way
//   PACKED   the packed attribute word, "0x" and 1 to 8 hex digits: bit 31
//            the attribute bit, bits 18 to 21 the favourite colour (0 to 11),
//            bit 17 the favourite flag, bits 10 to 16 the height, bits 3 to 9
//            the build
//   SKIN     the skin colour, 6 hex digits red, green, blue (alpha 255)
//
// The file comes from outside: at most RFL_MAX_DATABASE_BYTES are read; a
// line that does not parse, a slot outside 0 to 99 or a favourite colour
// above 11 is skipped, a name longer than 10 characters is cut, and a slot
// given again replaces the earlier line, each with one report line naming
// the line ("RFL: console/mii.txt: line 4: ...").
//
// The resource. RFLInitRes takes the library's resource file: a text of
// twelve lines "R G B" (decimal 0 to 255, "#" lines and blank lines skipped),
// the twelve favourite colours. The file lies at RFLGetArcFilePath inside
// the archive "RFLRes01" of the storage "RFL". Without a resource that parses
// the library stays unready: every call that answers a code fails with
// RFL_ERR_NOT_READY, counts are 0, searches find nothing. A resource that
// does not parse is reported once, by RFLInitRes; a missing one (null or 0
// bytes) is left to the caller that failed to find it.
//
// Pictures. Icons are RGB5A3 pixels (the texture format R5G5B5A3), 2 bytes
// each, big-endian: bit 15 set, an opaque pixel of 5 bits each of red, green
// and blue; clear, 3 bits of alpha and 4 bits each of red, green and blue.
// They are laid out as the graphics layer's textures of that format are: 4 x 4
// blocks of 32 bytes, left to right and then top to bottom, the 16 pixels of a
// block in rows; W and H are multiples of 4 (others are refused), so an icon
// takes W x H x 2 bytes. An icon of W x H shows, each pixel by its centre
// (x + 0.5, y + 0.5) and S = min(W, H):
//   - the background: the setting's colour when its kind is 1, else clear 0;
//   - a disc of the skin colour, centre (W / 2, H / 2), radius 0.4 S;
//   - over it a band of the favourite colour: the disc's pixels whose centre
//     lies between H / 2 - 0.34 S and H / 2 - 0.22 S;
//   - two eyes (RFL_EYE_COLOR), discs of radius 0.06 S centred at
//     (W / 2 -+ 0.14 S, H / 2 - 0.06 S).
// The head model is a block in the skin colour, RFL_HEAD_HALF_WIDTH either
// side of its origin across, RFL_HEAD_HALF_HEIGHT up and down, as deep as it
// is wide, with two eye squares on its +z face, lit through the graphics
// layer's channel 0 as the draw setting asks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mtx/mtx.h"

enum RFLErrcode : int32_t {
    RFL_ERR_SUCCESS = 0,
    // The library has no usable resource (RFLInitRes failed or never ran).
    RFL_ERR_NOT_READY = 1,
    // No face at that index of that source, or an argument out of range.
    RFL_ERR_BROKEN = 2,
    // Given by the test hook RFLHostFailNextCall only.
    RFL_ERR_INJECTED = 3,
};

enum RFLDataSource : int32_t {
    RFL_SOURCE_OFFICIAL = 0,
    RFL_SOURCE_DEFAULT = 6,
};

constexpr uint16_t RFL_DB_SLOTS = 100;
constexpr uint16_t RFL_DEFAULT_FACES = 6;
constexpr uint32_t RFL_FAVORITE_COLORS = 12;
constexpr uint32_t RFL_NAME_LENGTH = 10;
constexpr uint32_t RFL_MAX_DATABASE_BYTES = 64 * 1024;
constexpr uint32_t RFL_WORK_SIZE = 4096;
constexpr float RFL_HEAD_HALF_WIDTH = 10.0f;
constexpr float RFL_HEAD_HALF_HEIGHT = 12.0f;

struct RFLColor {
    uint8_t r, g, b, a;
};
constexpr RFLColor RFL_EYE_COLOR = {24, 24, 32, 255};

struct RFLCreateID {
    uint8_t data[8];
};

// A face's record as RFLGetAdditionalInfo fills it.
struct RFLAdditionalInfo {
    uint16_t name[RFL_NAME_LENGTH + 1];
    uint16_t creatorName[RFL_NAME_LENGTH + 1];
    uint8_t createID[8];
    uint32_t packed;  // the database's packed attribute word
    RFLColor skinColor;
};

struct RFLIconSetting {
    uint16_t width;
    uint16_t height;
    uint32_t bgType;  // 1: the background colour; else clear
    RFLColor bgColor;
    uint8_t drawXlu;  // kept; the host's icon has no translucent part
};

// A head model as RFLInitCharModel fills it; the caller keeps it and the
// buffer it names for as long as it draws it.
struct RFLCharModel {
    uint8_t* buffer;  // the model buffer: the block's vertices
    uint32_t vertexCount;
    RFLColor skin;
    RFLColor favorite;
    Mtx viewMtx;      // set by RFLSetMtx
    Mtx normalMtx;
    uint32_t valid;
};

struct RFLDrawSetting {
    uint8_t lightEnable;
    uint32_t lightMask;
    uint32_t diffuseFn;  // GXDiffuseFn
    uint32_t attnFn;     // GXAttnFn
    RFLColor ambientColor;
    uint8_t zCompLoc;    // kept; the host's depth test has one place
};

uint32_t RFLGetWorkSize(int32_t deluxeTexture);
// Starts the library with a work area of RFLGetWorkSize bytes and the
// resource file (null or 0 bytes: none), and reads the database. The result
// is kept: RFLGetLastInitResult.
RFLErrcode RFLInitRes(void* work, const void* resource, uint32_t size, int32_t deluxeTexture);
// The path of the library's resource file inside its archive.
const char* RFLGetArcFilePath();
// Ends the library: it is unready until the next RFLInitRes.
void RFLExit();
RFLErrcode RFLGetLastInitResult();

uint16_t RFLGetAvailableOfficialDataNum();
int32_t RFLIsAvailableOfficialData(uint16_t slot);
// True and the slot (index) of the face with the id.
int32_t RFLSearchOfficialData(const RFLCreateID* id, uint16_t* slot);
int32_t RFLSearchDefaultData(const RFLCreateID* id, uint16_t* index);
// The database argument of the calls below is the console's middle database,
// which the host has not: it must be null.
RFLErrcode RFLGetAdditionalInfo(RFLAdditionalInfo* info, int32_t source, const void* database, uint16_t index);
// The favourite colour of the index (0 to 11); opaque black for any other
// or while the library is unready.
RFLColor RFLGetFavoriteColor(uint32_t index);
// Draws the face's icon into buffer, setting->width x setting->height RGB5A3
// pixels in 4 x 4 blocks (see the top of this file); the buffer is left as it
// was on failure.
RFLErrcode RFLMakeIcon(void* buffer, int32_t source, const void* database, uint16_t index, int32_t expression,
                       const RFLIconSetting* setting);

uint32_t RFLGetModelBufferSize(int32_t resolution, uint32_t expressionFlags);
// The axes of later models: stored, for the host's block has one shape.
void RFLSetCoordinate(uint32_t up, uint32_t front);
// Fills the model of the face; buffer holds RFLGetModelBufferSize bytes.
RFLErrcode RFLInitCharModel(RFLCharModel* model, int32_t source, const void* database, uint16_t index,
                            void* buffer, int32_t resolution, uint32_t expressionFlags);
// The model-view matrix of the next draws (three rows, as the graphics
// layer's position matrices).
void RFLSetMtx(RFLCharModel* model, const Mtx viewMtx);
void RFLLoadDrawSetting(const RFLDrawSetting* setting);
// Draws the opaque block, then (nothing on the host) the translucent parts.
void RFLDrawOpa(const RFLCharModel* model);
void RFLDrawXlu(const RFLCharModel* model);

// ---- Host additions and test hooks ----

// Test hook: the database text used in place of the file by the next
// RFLInitRes calls (null: the file again).
void RFLHostSetDatabaseText(const char* text);
// Test hook: the next call that answers a code answers code instead, doing
// nothing else (RFL_ERR_SUCCESS clears the hook).
void RFLHostFailNextCall(RFLErrcode code);
// How often the named function ran since the last reset ("RFLDrawOpa").
uint32_t RFLHostGetCallCount(const std::string& function);
void RFLHostResetCallCounts();
// The create id of default face index (0 to 5).
RFLCreateID RFLHostGetDefaultID(uint16_t index);
