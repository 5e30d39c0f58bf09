/*
 * Holds the console settings in one shared set of atomics that the getters read and the setters
 * write, so a reader on another thread gets a whole value without a lock. Values are stored as
 * given, with no range check. SCInit raises the started flag and leaves the settings alone, so the
 * setters may run before it.
 */
#include "platform/sc/sc.h"

#include <atomic>
#include <cstring>

namespace {
// Read from any thread; set by the host before start-up or by tests.
struct Settings {
    std::atomic<uint8_t> aspect{SC_ASPECT_RATIO_4x3};
    std::atomic<uint8_t> language{SC_LANGUAGE_ENGLISH};
    std::atomic<uint8_t> progressive{0};
    std::atomic<uint8_t> euRgb60{0};
    std::atomic<uint8_t> soundMode{SC_SOUND_MODE_STEREO};
    std::atomic<int> started{0};
};
Settings s_Settings;
}  // namespace

void SCInit() { s_Settings.started = 1; }
int SCIsStarted() { return s_Settings.started.load(); }

uint8_t SCGetAspectRatio() { return s_Settings.aspect.load(); }
uint8_t SCGetLanguage() { return s_Settings.language.load(); }
uint8_t SCGetProgressiveMode() { return s_Settings.progressive.load(); }
uint8_t SCGetEuRgb60Mode() { return s_Settings.euRgb60.load(); }
uint8_t SCGetSoundMode() { return s_Settings.soundMode.load(); }

void SCSetAspectRatio(uint8_t aspect) { s_Settings.aspect = aspect; }
void SCSetLanguage(uint8_t language) { s_Settings.language = language; }
void SCSetProgressiveMode(uint8_t on) { s_Settings.progressive = on; }
void SCSetEuRgb60Mode(uint8_t on) { s_Settings.euRgb60 = on; }
void SCSetSoundMode(uint8_t mode) { s_Settings.soundMode = mode; }

// Five separate stores: a reader on another thread can see some settings reset and others not yet.
// The started flag stays as it was.
void SCResetSettings() {
    s_Settings.aspect = SC_ASPECT_RATIO_4x3;
    s_Settings.language = SC_LANGUAGE_ENGLISH;
    s_Settings.progressive = 0;
    s_Settings.euRgb60 = 0;
    s_Settings.soundMode = SC_SOUND_MODE_STEREO;
}

bool SCHostParseAspect(const char* text, uint8_t* aspect) {
    if (!strcmp(text, "4:3")) {
        *aspect = SC_ASPECT_RATIO_4x3;
    } else if (!strcmp(text, "16:9")) {
        *aspect = SC_ASPECT_RATIO_16x9;
    } else {
        return false;
    }
    return true;
}
