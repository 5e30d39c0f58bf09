// Entry point of the game program.
#include "engine/system/core.h"

int main(int, char**) {
    FtInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    FtExit();
    return 0;
}
