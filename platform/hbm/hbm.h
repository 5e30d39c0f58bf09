// The HOME-button menu, host form: a dim overlay over the frame with three
// buttons ("return" to the console menu, "reset", "close"), pointed at with
// the remotes and chosen with A; HOME closes the menu at once.
//
// The caller fills an HBMDataInfo and calls HBMCreate, HBMCreateSound,
// HBMInit and HBMSetAdjustFlag to open the menu; then once a frame
// HBMUpdateSound and HBMCalc with the remotes' statuses, and HBMDraw under
// its own orthographic projection; HBMCalc answers HBM_CALC_RUNNING while
// the menu runs and 0 or more once it has finished, HBMGetSelectBtnNum then
// tells the choice. HBMDeleteSound and HBMDelete close it. HBMStartBlackOut
// fades the menu to black; at the end of the fade the menu finishes with
// choice 2 (HBM_SELECT_BTN2), as a chosen reset does.
//
// The layout buffer is text of our own, read up to the record's
// layoutBufSize or a zero byte, whichever comes first:
//
//   hbm-layout 1
//   language N                 one section per menu language (1, 3, 4)
//   button NAME X Y W H RRGGBB three lines per section: "return", "reset",
//                              "close", each once
//   end
//
// "#" starts a comment; blank lines are skipped. Rectangles are in layout
// units, HBM_LAYOUT_WIDTH x HBM_LAYOUT_HEIGHT with the origin at the top
// left and y downwards, and must lie inside that frame. A remote's pointer
// (-1 to 1 on each axis, y downwards) spans the whole frame. HBMCreate
// takes the section of the record's language; a buffer that is missing,
// damaged or lacks that section is refused with one report line, and the
// menu then finishes at its first HBMCalc (choice HBM_SELECT_NULL).
//
// The other buffers (speaker sounds, messages, configuration, the sound
// data) and the work memory are kept as given; the library reads none of
// them. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kpad/kpad.h"

// Menu languages of the data record.
constexpr int32_t HBM_LANG_ENGLISH = 1;
constexpr int32_t HBM_LANG_FRENCH = 3;
constexpr int32_t HBM_LANG_SPANISH = 4;

// The layout's frame, in layout units.
constexpr float HBM_LAYOUT_WIDTH = 608.0f;
constexpr float HBM_LAYOUT_HEIGHT = 456.0f;
// The most bytes of a layout buffer the library reads.
constexpr uint32_t HBM_LAYOUT_MAX_BYTES = 4096;

// Frames from A on a button to the end of the menu, and of a black-out.
constexpr int32_t HBM_FADE_FRAMES = 20;
constexpr int32_t HBM_BLACKOUT_FRAMES = 30;
// The dim overlay's alpha over the frame.
constexpr uint8_t HBM_DIM_ALPHA = 128;

// HBMCalc's answer while the menu runs.
constexpr int32_t HBM_CALC_RUNNING = -1;

// The buttons, and HBMGetSelectBtnNum's answers.
enum HBMSelectBtnNum : int32_t {
    HBM_SELECT_NULL = -1,   // nothing chosen (running, or a refused layout)
    HBM_SELECT_HOMEBTN = 0, // closed with HOME
    HBM_SELECT_BTN1 = 1,    // "return": to the console menu
    HBM_SELECT_BTN2 = 2,    // "reset", or the end of a black-out
    HBM_SELECT_BTN3 = 3,    // "close"
};
constexpr int32_t HBM_BUTTON_COUNT = 3;

typedef int32_t (*HBMSoundCallback)(int32_t event, int32_t number);

// The caller's data; the library keeps a copy of the record and the buffers
// it points to stay the caller's until HBMDelete.
struct HBMDataInfo {
    void* layoutBuf;           // the layout text
    void* spkSeBuf;            // the remote speaker's sounds
    void* msgBuf;              // the menu's messages
    void* configBuf;           // the menu's configuration
    void* mem;                 // work memory
    HBMSoundCallback soundCallback;
    int32_t word24;            // 1 from the game; kept
    int32_t region;            // menu language: HBM_LANG_*
    int32_t word32;            // 0 from the game; kept
    int32_t word36;            // 0 from the game; kept
    uint32_t configBufSize;
    uint32_t memSize;
    float frameDelta;          // frames the menu advances per call of HBMCalc
    float adjustX;             // horizontal scale of the drawing under HBMSetAdjustFlag(1)
    float adjustY;             // vertical scale likewise
    void* allocator;
    // The host's addition: the layout buffer's size in bytes, so that the
    // library never reads past it.
    uint32_t layoutBufSize;
};

// One remote's entry of the controller record: its status (null: no status
// this frame), the pointer position (-1 to 1, y downwards) and a device kind.
struct HBMKPadData {
    const KPADStatus* kpad;
    float posX;
    float posY;
    int32_t useDevice;
};

struct HBMControllerData {
    HBMKPadData wiiCon[4];
};

void HBMCreate(const HBMDataInfo* info);
void HBMCreateSound(void* soundData, void* memory, uint32_t size);
void HBMInit();
void HBMSetAdjustFlag(int32_t on);
void HBMUpdateSound();
int32_t HBMCalc(const HBMControllerData* controllers);
int32_t HBMGetSelectBtnNum();
void HBMDraw();
void HBMStartBlackOut();
void HBMDeleteSound();
void HBMDelete();

// ---- test hooks ---------------------------------------------------------------------

// One button of the layout in use.
struct HBMHostButton {
    float x, y, w, h;     // layout units, top left and size
    uint8_t r, g, b;
};

// The library's state as the tests read it.
struct HBMHostRecord {
    int32_t created;        // HBMCreate .. HBMDelete
    int32_t initialised;    // HBMInit .. HBMDelete
    int32_t layoutValid;    // the layout was read
    int32_t adjust;         // HBMSetAdjustFlag
    int32_t soundCreated;   // HBMCreateSound .. HBMDeleteSound
    uint32_t soundBufferSize;
    HBMDataInfo info;       // the record given to HBMCreate
    int32_t pointed;        // the button under a pointer (1 to 3), or -1
    int32_t fading;         // the button chosen and fading out, or -1
    int32_t blackOut;       // 1 while the black-out runs or once it has
    int32_t finished;       // the menu has finished
    int32_t selected;       // HBMGetSelectBtnNum's answer
    uint32_t calcFrames;    // calls of HBMCalc since HBMInit
    uint32_t soundFrames;   // calls of HBMUpdateSound since HBMCreateSound
    uint32_t drawFrames;    // calls of HBMDraw since HBMInit
    float fadeFrames;       // frames of the fade or black-out gone by
    HBMHostButton buttons[HBM_BUTTON_COUNT];  // return, reset, close
};

HBMHostRecord HBMHostGetRecord();
// Chooses a button (1 to 3) as A over it would: the fade starts.
void HBMHostChooseButton(int32_t button);
// Forgets everything: the state after start-up.
void HBMHostReset();
// The text of a layout buffer read as HBMCreate reads it for the language;
// true with the three buttons, else false and why.
bool HBMHostParseLayout(const void* buffer, uint32_t size, int32_t language, HBMHostButton buttons[HBM_BUTTON_COUNT],
                        std::string* error);
