// Host stand-in for the console's system settings: the television's aspect
// ratio, the console language, progressive scan and the 60 Hz mode of PAL
// sets. The host takes them from its own settings (the program's switches,
// tests); the console reads them from its settings file at start-up.
#pragma once

#include <cstdint>

enum : uint8_t {
    SC_ASPECT_RATIO_4x3 = 0,
    SC_ASPECT_RATIO_16x9 = 1,
};

enum : uint8_t {
    SC_SOUND_MODE_MONO = 0,
    SC_SOUND_MODE_STEREO = 1,
    SC_SOUND_MODE_SURROUND = 2,
};

enum : uint8_t {
    SC_LANGUAGE_JAPANESE = 0,
    SC_LANGUAGE_ENGLISH = 1,
    SC_LANGUAGE_GERMAN = 2,
    SC_LANGUAGE_FRENCH = 3,
    SC_LANGUAGE_SPANISH = 4,
    SC_LANGUAGE_ITALIAN = 5,
    SC_LANGUAGE_DUTCH = 6,
};

// Starts the settings library; the settings already given by the host stay.
void SCInit();
// 1 once SCInit has run.
int SCIsStarted();

// 0: 4:3, 1: 16:9.
uint8_t SCGetAspectRatio();
uint8_t SCGetLanguage();
// Non-zero: the user allows progressive scan.
uint8_t SCGetProgressiveMode();
// Non-zero: a PAL set runs at 60 Hz (EuRGB60).
uint8_t SCGetEuRgb60Mode();
// The console's sound output: 0 mono, 1 stereo, 2 surround.
uint8_t SCGetSoundMode();

// Host settings; defaults 4:3, English, progressive scan off, EuRGB60 off.
void SCSetAspectRatio(uint8_t aspect);
void SCSetLanguage(uint8_t language);
void SCSetProgressiveMode(uint8_t on);
void SCSetEuRgb60Mode(uint8_t on);
// Host setting; default 1 (stereo).
void SCSetSoundMode(uint8_t mode);
// Test hook: every setting back to its default.
void SCResetSettings();
// The host programs' "--aspect" value: "4:3" or "16:9"; false (aspect left
// as it was) for anything else.
bool SCHostParseAspect(const char* text, uint8_t* aspect);
