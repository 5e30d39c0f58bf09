#include "game/themes/zbwiithemerandom.h"

#include <cstdint>

#include "engine/math/random.h"

namespace {

// The script and the position of its next value. Themes run on the main
// thread only, as the engine's generator does.
std::vector<int32_t> Script;
size_t ScriptNext = 0;

}  // namespace

int32_t ZBWiiThemeRandomValue() {
    if (ScriptNext < Script.size()) {
        const int32_t value = Script[ScriptNext++];
        if (ScriptNext == Script.size()) {
            Script.clear();
            ScriptNext = 0;
        }
        // INT32_MIN has no magnitude in int32_t; treat it as the largest value.
        if (value == INT32_MIN) return INT32_MAX;
        return value < 0 ? -value : value;
    }
    return FtRand();
}

int32_t ZBWiiThemeRandom(int32_t n) {
    if (n <= 0) return 0;
    return ZBWiiThemeRandomValue() % n;
}

void ZBWiiThemeRandomScript(const std::vector<int32_t>& values) {
    Script = values;
    ScriptNext = 0;
}

size_t ZBWiiThemeRandomScriptLeft() { return Script.size() - ScriptNext; }
