// What the game asks of the system error box (screen 55): its message by
// index (1 to 11), its button mask and its rebuild flags. The error box
// screen implements it; the game reaches screen 55 through it.
#pragma once

#include <cstdint>

class ZBWiiErrorBox {
public:
    // Messages the game shows itself.
    enum MESSAGE : uint32_t {
        MESSAGE_NO_DISC = 1,     // "DISC_01Text"
        MESSAGE_WRONG_DISC = 2,  // "DISC_02Text"
        MESSAGE_RETRY = 3,       // "DISC_03Text"
        MESSAGE_REMOTE_GONE = 11,  // "CONT_10Text"
    };
    // Rebuild flag: the buttons are laid out again.
    static constexpr uint32_t REBUILD_BUTTONS = 0x2;

    virtual ~ZBWiiErrorBox() {}
    // Selects the message's text and marks the text for rebuilding.
    virtual void SetErrorMsg(uint32_t index) = 0;
    virtual uint32_t GetErrorMsg() const = 0;
    // 0 no buttons, 0x1 the OK button, 0x4 the return-to-data-management button.
    virtual void SetButtonMask(uint32_t mask) = 0;
    virtual void RaiseRebuildFlags(uint32_t flags) = 0;
};
