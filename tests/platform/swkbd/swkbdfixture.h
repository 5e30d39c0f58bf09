// Small keyboard data for the text-input layer's tests and the keyboard
// manager's: a font of three glyphs and a layout archive whose key table has
// a few keys in each frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/arc/arc.h"
#include "platform/swkbd/swkbd.h"

namespace swkbdfixture {

// Line height 8, ascent 6. "A" (advance 6) is fully covered, "B" (advance 4)
// covered in its left half, "?" (advance 5) covered in its top row only.
inline std::vector<uint8_t> Font() {
    std::vector<SWKBDHostGlyph> glyphs(3);
    glyphs[0].Code = 'B';
    glyphs[0].Advance = 4;
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 4; column++) glyphs[0].Coverage.push_back(column < 2 ? 255 : 0);
    }
    glyphs[1].Code = 'A';
    glyphs[1].Advance = 6;
    glyphs[1].Coverage.assign(6 * 8, 255);
    glyphs[2].Code = '?';
    glyphs[2].Advance = 5;
    glyphs[2].Coverage.assign(5 * 8, 0);
    for (int column = 0; column < 5; column++) glyphs[2].Coverage[size_t(column)] = 255;
    std::vector<uint8_t> out;
    std::string error;
    SWKBDHostPackFont(8, 6, glyphs, out, error);
    return out;
}

// Both frames: a panel, a text line, keys "A" and "B" typing A and B, and
// "Back", "Cancel" and "OK". In the 608 frame key A is at (-100, -20) 40 x 30,
// in the 832 frame at (-300, -20).
inline std::string KeyTable() {
    return "# two frames\n"
           "frame 608\n"
           "panel -300 -200 600 300\n"
           "text -280 40 560 30\n"
           "key A -100 -20 40 30 char 41\n"
           "key B -50 -20 40 30 char 0042\n"
           "key Back 0 -20 60 30 back\n"
           "key Cancel 70 -20 60 30 cancel\n"
           "key OK 140 -20 60 30 ok Done\n"
           "\n"
           "frame 832\r\n"
           "panel -400 -200 800 300\n"
           "text -380 40 760 30\n"
           "key A -300 -20 40 30 char 41\n"
           "key B -250 -20 40 30 char 42\n"
           "key Back 0 -20 60 30 back\n"
           "key Cancel 70 -20 60 30 cancel\n"
           "key OK 140 -20 60 30 ok\n";
}

// The layout archive: the key table at arc/keytable.txt (and one more file).
inline std::vector<uint8_t> Archive(const std::string& table = KeyTable()) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"arc/keytable.txt", std::vector<uint8_t>(table.begin(), table.end())},
        {"arc/readme.txt", {'k', 'e', 'y', 's'}}};
    std::vector<uint8_t> out;
    std::string error;
    ARCHostPack(files, out, error);
    return out;
}

}  // namespace swkbdfixture
