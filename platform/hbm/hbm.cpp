/*
 * Runs an overlay menu of three buttons whose rectangles and colours come from a small text
 * layout. One static state carries everything between calls: HBMCreate parses the layout into it,
 * HBMInit arms it, and then HBMCalc turns controller input into a choice while HBMDraw paints the
 * same record through GX. HBMInit does nothing before HBMCreate, and HBMCalc and HBMDraw do
 * nothing before HBMInit. A chosen button first fades the screen, counted in HBMCalc, and only
 * when the fade is over does the menu finish and report its result.
 */
#include "platform/hbm/hbm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/os/os.h"

namespace hbm {

// The order fixes the numbering: a button's index here is its place in the record, and index + 1
// is the number used for pointing, fading and the result, so "reset" is 2.
const char* const kButtonNames[HBM_BUTTON_COUNT] = {"return", "reset", "close"};

// Must stay plain data, because it is cleared with memset here and in HBMHostReset.
struct State {
    HBMHostRecord record;
    // Buttons held at each channel's last status, against which HBMCalc finds new presses.
    uint32_t lastHold[4];
    // Zero until a channel has delivered its first status since HBMInit.
    int32_t seen[4];
};

// Built on first use. Zeroed bytes alone would not do: HBMCalc takes a fading of 0 or more as a
// fade under way, so "none" has to be -1.
State& St() {
    static State state = [] {
        State s;
        std::memset(&s, 0, sizeof s);
        s.record.pointed = -1;
        s.record.fading = -1;
        s.record.selected = HBM_SELECT_NULL;
        return s;
    }();
    return state;
}

// The words of one line, at most eight.
int Split(const std::string& line, std::string words[8]) {
    int count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        // A # starts a comment, even in the middle of a word, which is why colours are written
        // without one. Carriage returns count as blanks, so both line-ending styles parse alike.
        if (i >= line.size() || line[i] == '#') break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') i++;
        // A ninth word returns 9, a count that no line form accepts, so an overlong line is
        // refused rather than cut short.
        if (count == 8) return 9;
        words[count++] = line.substr(start, i - start);
    }
    return count;
}

// The whole word must be a finite number from -100000 to 100000. The empty word needs its own test
// because strtod also stops at its end. On failure *value keeps what it had.
bool Number(const std::string& word, float* value) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end || !std::isfinite(v) || v < -100000.0 || v > 100000.0) return false;
    *value = float(v);
    return true;
}

bool Colour(const std::string& word, HBMHostButton* button) {
    if (word.size() != 6) return false;
    // Digits are checked first because strtoul would also take a sign or a 0x prefix. After that
    // "ff8000" gives 255, 128, 0.
    for (char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    const unsigned long v = std::strtoul(word.c_str(), nullptr, 16);
    button->r = uint8_t(v >> 16);
    button->g = uint8_t(v >> 8);
    button->b = uint8_t(v);
    return true;
}

// Moves halfway towards 255, so it cannot overflow: 100 becomes 177 and 255 stays.
uint8_t Brighter(uint8_t c) { return uint8_t(c + (255 - c) / 2); }

}  // namespace hbm

// The text opens with "hbm-layout 1", goes on with language sections of button lines and closes
// with "end". Sections of every language are checked, but only the requested one is stored, so a
// mistake in another language still refuses the layout. Both buttons and error may be null. A
// failure can leave buttons partly filled, and the caller must discard them.
bool HBMHostParseLayout(const void* buffer, uint32_t size, int32_t language, HBMHostButton buttons[HBM_BUTTON_COUNT],
                        std::string* error) {
    using namespace hbm;
    auto fail = [error](int line, const std::string& why) {
        if (error) *error = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
        return false;
    };
    if (!buffer) return fail(0, "no layout buffer");
    if (size > HBM_LAYOUT_MAX_BYTES) size = HBM_LAYOUT_MAX_BYTES;
    const char* text = static_cast<const char*>(buffer);
    // Stops at a zero byte or at the size limit, so the buffer needs no terminator.
    const uint32_t length = uint32_t(strnlen(text, size));
    std::string words[8];
    int lineNumber = 0, section = -1;
    bool found = false, ended = false;
    int seen[HBM_BUTTON_COUNT] = {0, 0, 0};
    uint32_t at = 0;
    while (at < length && !ended) {
        uint32_t next = at;
        while (next < length && text[next] != '\n') next++;
        const std::string line(text + at, next - at);
        // For a last line without a newline this steps one past length, which ends the loop.
        at = next + 1;
        lineNumber++;
        const int count = Split(line, words);
        // The header has to be the very first line; a blank or comment line ahead of it is
        // refused.
        if (lineNumber == 1) {
            if (count != 2 || words[0] != "hbm-layout" || words[1] != "1") return fail(1, "not an hbm-layout 1 text");
            continue;
        }
        if (count == 0) continue;
        if (words[0] == "end" && count == 1) {
            // Ends the loop, so text after "end" is never looked at.
            ended = true;
        } else if (words[0] == "language" && count == 2) {
            float value = 0.0f;
            if (!Number(words[1], &value) || value != std::floor(value)) return fail(lineNumber, "bad language");
            // Leaving the requested section is the moment to report a missing button with a line
            // number. If it is the last section, the check after the loop catches it.
            if (section == language) {
                for (int b = 0; b < HBM_BUTTON_COUNT; b++) {
                    if (!seen[b]) return fail(lineNumber, std::string("no button \"") + kButtonNames[b] + "\"");
                }
            }
            section = int(value);
            if (section == language) {
                if (found) return fail(lineNumber, "language " + words[1] + " twice");
                found = true;
            }
        } else if (words[0] == "button" && count == 7) {
            if (section < 0) return fail(lineNumber, "a button before any language");
            int index = -1;
            for (int b = 0; b < HBM_BUTTON_COUNT; b++) {
                if (words[1] == kButtonNames[b]) index = b;
            }
            if (index < 0) return fail(lineNumber, "unknown button \"" + words[1] + "\"");
            // Parsed into a local, so a bad line never leaves a half-written entry in the caller's
            // array.
            HBMHostButton button{};
            if (!Number(words[2], &button.x) || !Number(words[3], &button.y) || !Number(words[4], &button.w) ||
                !Number(words[5], &button.h)) {
                return fail(lineNumber, "bad rectangle");
            }
            // The rectangle must have an area and lie inside the frame; touching the right or
            // bottom edge is allowed.
            if (button.w <= 0.0f || button.h <= 0.0f || button.x < 0.0f || button.y < 0.0f ||
                button.x + button.w > HBM_LAYOUT_WIDTH || button.y + button.h > HBM_LAYOUT_HEIGHT) {
                return fail(lineNumber, "the rectangle leaves the frame");
            }
            if (!Colour(words[6], &button)) return fail(lineNumber, "bad colour \"" + words[6] + "\"");
            if (section == language) {
                if (seen[index]) return fail(lineNumber, "button \"" + words[1] + "\" twice");
                seen[index] = 1;
                if (buttons) buttons[index] = button;
            }
        } else {
            // Known words with the wrong number of fields end here too, such as a button line
            // without its colour.
            return fail(lineNumber, "unknown line");
        }
    }
    if (lineNumber == 0) return fail(0, "empty layout");
    // A required end line reveals a text that was cut off, by the size limit for instance.
    if (!ended) return fail(0, "no end line within " + std::to_string(size) + " bytes");
    if (!found) return fail(0, "no section for language " + std::to_string(language));
    for (int b = 0; b < HBM_BUTTON_COUNT; b++) {
        if (!seen[b]) return fail(0, std::string("no button \"") + kButtonNames[b] + "\"");
    }
    return true;
}

// Starts a menu but does not open it: initialised goes back to 0, so HBMInit must follow. The
// sound fields are left alone, so HBMCreateSound may come before or after.
void HBMCreate(const HBMDataInfo* info) {
    using namespace hbm;
    State& s = St();
    HBMHostRecord& r = s.record;
    r.created = 1;
    r.initialised = 0;
    r.layoutValid = 0;
    r.adjust = 0;
    std::memset(r.buttons, 0, sizeof r.buttons);
    std::memset(&r.info, 0, sizeof r.info);
    std::string error;
    if (!info) {
        error = "no data record";
    } else {
        // Copies the record's fields, not what its pointers refer to. The layout text is parsed
        // within this call and its results are kept in r.buttons.
        r.info = *info;
        if (HBMHostParseLayout(info->layoutBuf, info->layoutBufSize, info->region, r.buttons, &error)) r.layoutValid = 1;
    }
    // Wipes buttons stored before the parse failed. The menu still counts as created, and the
    // first HBMCalc after HBMInit then finishes it without a selection.
    if (!r.layoutValid) {
        std::memset(r.buttons, 0, sizeof r.buttons);
        OSReport("HBM: the menu's layout is refused (%s); the menu closes.\n", error.c_str());
    }
}

// Only records that both pointers were given and the size; neither pointer is kept or read.
void HBMCreateSound(void* soundData, void* memory, uint32_t size) {
    HBMHostRecord& r = hbm::St().record;
    r.soundCreated = soundData && memory ? 1 : 0;
    r.soundBufferSize = r.soundCreated ? size : 0;
    r.soundFrames = 0;
}

// Resets the run but keeps the parsed layout and the data record, so calling it again reopens the
// same menu.
void HBMInit() {
    hbm::State& s = hbm::St();
    HBMHostRecord& r = s.record;
    if (!r.created) return;
    r.initialised = 1;
    r.pointed = -1;
    r.fading = -1;
    r.blackOut = 0;
    r.finished = 0;
    r.selected = HBM_SELECT_NULL;
    r.calcFrames = 0;
    r.drawFrames = 0;
    r.fadeFrames = 0.0f;
    // A button held when the menu opens is no press: each remote's first
    // status only sets what it holds.
    for (int c = 0; c < 4; c++) {
        s.seen[c] = 0;
        s.lastHold[c] = 0;
    }
}

void HBMSetAdjustFlag(int32_t on) { hbm::St().record.adjust = on ? 1 : 0; }

void HBMUpdateSound() {
    HBMHostRecord& r = hbm::St().record;
    if (r.soundCreated) r.soundFrames++;
}

// Advances the menu by one frame. The states are tested in a fixed order: finished, refused
// layout, black-out, fade, and only then input, so controllers are ignored once something has been
// chosen. The result is HBM_CALC_RUNNING until the menu finishes.
int32_t HBMCalc(const HBMControllerData* controllers) {
    using namespace hbm;
    State& s = St();
    HBMHostRecord& r = s.record;
    if (!r.initialised) return 0;
    r.calcFrames++;
    // The result is sticky: later calls repeat it, with a negative selection given as 0, the same
    // value the refused layout returns below.
    if (r.finished) return r.selected >= 0 ? r.selected : 0;
    if (!r.layoutValid) {
        r.finished = 1;
        r.selected = HBM_SELECT_NULL;
        return 0;
    }
    // A missing, negative or non-finite frame delta counts as one frame, so a fade always gets on.
    // With a delta of 0.5 it takes twice as many calls.
    const float step = std::isfinite(r.info.frameDelta) && r.info.frameDelta > 0.0f ? r.info.frameDelta : 1.0f;
    if (r.blackOut) {
        r.fadeFrames += step;
        if (r.fadeFrames >= float(HBM_BLACKOUT_FRAMES)) {
            r.finished = 1;
            r.selected = HBM_SELECT_BTN2;
            return r.selected;
        }
        return HBM_CALC_RUNNING;
    }
    if (r.fading >= 0) {
        r.fadeFrames += step;
        if (r.fadeFrames >= float(HBM_FADE_FRAMES)) {
            r.finished = 1;
            r.selected = r.fading;
            return r.selected;
        }
        return HBM_CALC_RUNNING;
    }
    // The pointer of the lowest channel over a button points at it; A over
    // a button chooses it, HOME closes.
    int32_t pointed = -1, chosen = -1;
    bool home = false;
    for (int c = 0; c < 4 && controllers; c++) {
        const HBMKPadData& entry = controllers->wiiCon[c];
        // An absent controller keeps its old hold bits, so a button held before and after the gap
        // is no new press.
        if (!entry.kpad) continue;
        const uint32_t hold = entry.kpad->hold;
        // Keeps the bits that are down now and were not before: A held, then A with HOME, yields
        // HOME alone.
        const uint32_t pressed = s.seen[c] ? hold & ~s.lastHold[c] : 0;
        s.seen[c] = 1;
        s.lastHold[c] = hold;
        // Comes after the hold bits are saved, so a button pressed while the pointer is invalid
        // does not turn into a press once the pointer returns.
        if (!std::isfinite(entry.posX) || !std::isfinite(entry.posY)) continue;
        // Maps -1..1 onto the frame, so a pointer at 0 lands in the middle of the width.
        const float x = (entry.posX + 1.0f) * 0.5f * HBM_LAYOUT_WIDTH;
        const float y = (entry.posY + 1.0f) * 0.5f * HBM_LAYOUT_HEIGHT;
        int32_t over = -1;
        for (int b = 0; b < HBM_BUTTON_COUNT; b++) {
            const HBMHostButton& button = r.buttons[b];
            // Right and bottom edges are excluded, so buttons that touch never both match. Where
            // buttons overlap the later one wins, which is also the one HBMDraw paints on top.
            if (x >= button.x && x < button.x + button.w && y >= button.y && y < button.y + button.h) over = b + 1;
        }
        if (pointed < 0) pointed = over;
        if (pressed & KPAD_BUTTON_HOME) home = true;
        // Any channel may choose, not just the one that sets pointed. With several presses in one
        // frame the lowest channel counts.
        if ((pressed & KPAD_BUTTON_A) && over > 0 && chosen < 0) chosen = over;
    }
    r.pointed = pointed;
    // HOME wins over an A press in the same frame and closes at once, with no fade.
    if (home) {
        r.finished = 1;
        r.selected = HBM_SELECT_HOMEBTN;
        return r.selected;
    }
    // Only starts the fade, so this call still reports a running menu.
    if (chosen > 0) HBMHostChooseButton(chosen);
    return HBM_CALC_RUNNING;
}

int32_t HBMGetSelectBtnNum() {
    const HBMHostRecord& r = hbm::St().record;
    // During a fade this still says nothing is selected; the choice becomes visible only when the
    // menu finishes.
    return r.finished ? r.selected : HBM_SELECT_NULL;
}

namespace hbm {

// Two triangles sharing a diagonal. Relies on the vertex format HBMDraw sets up, and each vertex
// must send position and then colour to match it.
void Quad(float left, float top, float right, float bottom, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const float corners[6][2] = {{left, top},     {right, top},   {right, bottom},
                                 {left, top},     {right, bottom}, {left, bottom}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT7, 6);
    for (const auto& corner : corners) {
        GXPosition3f32(corner[0], corner[1], -1.0f);
        GXColor4u8(red, green, blue, alpha);
    }
    GXEnd();
}

}  // namespace hbm

// Paints the dimming overlay, the buttons and any fade, in that order. It sets the GX state it
// needs but no projection, so the caller must have loaded one that shows the frame and z = -1.
void HBMDraw() {
    using namespace hbm;
    HBMHostRecord& r = St().record;
    if (!r.initialised) return;
    r.drawFrames++;
    // Positions in the caller's projection: the frame's centre at the
    // origin, y upwards, scaled by the adjustment when it is on.
    const float sx = r.adjust && std::isfinite(r.info.adjustX) ? r.info.adjustX : 1.0f;
    const float sy = r.adjust && std::isfinite(r.info.adjustY) ? r.info.adjustY : 1.0f;
    // Attributes left enabled by earlier drawing would make each vertex expect more data than Quad
    // sends.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // With the first three inputs zero the stage passes on its fourth, the rasterised vertex
    // colour.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    // Overwrites the caller's matrix in GX_PNMTX0, which has to be loaded again after the menu is
    // drawn.
    const Mtx identity = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    // With depth off, drawing order alone decides what covers what.
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetColorUpdate(GX_TRUE);

    // The overlay reaches well past the frame, whatever the projection shows.
    const float far = 4.0f * HBM_LAYOUT_WIDTH;
    Quad(-far, far, far, -far, 0, 0, 0, HBM_DIM_ALPHA);
    for (int b = 0; b < HBM_BUTTON_COUNT && r.layoutValid; b++) {
        const HBMHostButton& button = r.buttons[b];
        const bool bright = r.pointed == b + 1 || r.fading == b + 1;
        // Layout x runs from the left edge, so 0 becomes minus half the width; y is flipped below,
        // so 0 becomes plus half the height. Scaling after the shift keeps the frame centred.
        const float left = (button.x - 0.5f * HBM_LAYOUT_WIDTH) * sx;
        const float right = (button.x + button.w - 0.5f * HBM_LAYOUT_WIDTH) * sx;
        const float top = (0.5f * HBM_LAYOUT_HEIGHT - button.y) * sy;
        const float bottom = (0.5f * HBM_LAYOUT_HEIGHT - button.y - button.h) * sy;
        Quad(left, top, right, bottom, bright ? Brighter(button.r) : button.r, bright ? Brighter(button.g) : button.g,
             bright ? Brighter(button.b) : button.b, 255);
    }
    // A fade or a black-out darkens everything towards black.
    const float frames = r.blackOut ? float(HBM_BLACKOUT_FRAMES) : r.fading >= 0 ? float(HBM_FADE_FRAMES) : 0.0f;
    if (frames > 0.0f) {
        // fadeFrames can overshoot the limit, and without the clamp the alpha would wrap in its
        // byte. Halfway through, 127.5 rounds to 128.
        const float amount = std::fmin(1.0f, std::fmax(0.0f, r.fadeFrames / frames));
        Quad(-far, far, far, -far, 0, 0, 0, uint8_t(std::lround(255.0f * amount)));
    }
    // Puts back opaque drawing and depth testing only; other state set above, such as culling and
    // the vertex format, stays changed.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
}

// Takes over from a running fade, dropping its button and counting from zero. The menu then ends
// with HBM_SELECT_BTN2. Repeated calls do not restart the count.
void HBMStartBlackOut() {
    HBMHostRecord& r = hbm::St().record;
    if (!r.initialised || r.blackOut || r.finished) return;
    r.blackOut = 1;
    r.fading = -1;
    r.fadeFrames = 0.0f;
}

void HBMDeleteSound() {
    HBMHostRecord& r = hbm::St().record;
    r.soundCreated = 0;
    r.soundBufferSize = 0;
}

// Clears the selection too, so the result must be read before this call. The sound fields stay
// until HBMDeleteSound.
void HBMDelete() {
    HBMHostRecord& r = hbm::St().record;
    r.created = 0;
    r.initialised = 0;
    r.layoutValid = 0;
    r.pointed = -1;
    r.fading = -1;
    r.blackOut = 0;
    r.finished = 0;
    r.selected = HBM_SELECT_NULL;
    r.fadeFrames = 0.0f;
    std::memset(&r.info, 0, sizeof r.info);
}

// Returns a copy, so changing it has no effect on the menu.
HBMHostRecord HBMHostGetRecord() { return hbm::St().record; }

// Starts the fade for a button numbered from 1. HBMCalc uses it for a press, and the host can call
// it directly. The first choice stands: calls during a fade, a black-out or after the end are
// ignored.
void HBMHostChooseButton(int32_t button) {
    HBMHostRecord& r = hbm::St().record;
    if (!r.initialised || r.finished || r.blackOut || r.fading >= 0 || button < 1 || button > HBM_BUTTON_COUNT) return;
    r.fading = button;
    r.fadeFrames = 0.0f;
}

// Returns everything to the state St() first builds, sound and hold bits included, and so has to
// repeat its three non-zero values.
void HBMHostReset() {
    hbm::State& s = hbm::St();
    std::memset(&s, 0, sizeof s);
    s.record.pointed = -1;
    s.record.fading = -1;
    s.record.selected = HBM_SELECT_NULL;
}
