// What the screens ask of the tool-tip screen (59): a tool tip of two texts
// per player, shown and hidden per player, and the button hints: a two-bit
// mask (bit 0 the A button's hint, bit 1 the B button's) whose four hint
// elements are shown exactly while their bit is set. The tool-tip screen
// implements it; the screens reach screen 59 through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class FText;

class ZBWiiToolTips {
public:
    enum HINT : uint32_t {
        HINT_A = 0x1,  // "ButtonALabel" and "ButtonATextLabel"
        HINT_B = 0x2,  // "ButtonBLabel" and "ButtonBTextLabel"
    };
    // The hint elements, those of the A button first.
    static constexpr const char* kHintElements[4] = {"ButtonALabel", "ButtonATextLabel", "ButtonBLabel",
                                                     "ButtonBTextLabel"};

    virtual ~ZBWiiToolTips() {}
    // The player's tool tip: a heading and a text (either may be null).
    virtual void SetToolTipText(FText* heading, FText* text, int32_t player) = 0;
    // Shows (1) or hides (0) the player's tool tip.
    virtual void Enable(int32_t player, int32_t on) = 0;
    // Writes the mask and sets each hint element visible exactly when its bit
    // is set, through the element's visibility setter.
    virtual void SetButtonHintMask(uint32_t mask) = 0;
    virtual uint32_t GetButtonHintMask() const = 0;

    // The screen as the tool tips, null when it is none (or null).
    static ZBWiiToolTips* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiToolTips*>(screen); }
};
