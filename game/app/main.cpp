// Entry point of the game program: brings the engine up and down.
#include <cstdio>
#include <cstring>

#include "engine/system/core.h"
#include "engine/system/textdevicewii.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"

namespace {
void Usage() { fprintf(stderr, "usage: zbwii [--disc DIR] [--save DIR]\n"); }
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--disc") && hasValue) {
            DVDSetRootDir(argv[++i]);
        } else if (!strcmp(argv[i], "--save") && hasValue) {
            NANDSetRootDir(argv[++i]);
        } else {
            fprintf(stderr, "zbwii: unknown or incomplete option \"%s\"\n", argv[i]);
            Usage();
            return 2;
        }
    }

    FTextDeviceWii textDevice;
    // The start-up configuration sets how long the log device waits for the
    // report channel at exit; until it is read here, the program does not wait.
    textDevice.SetExitWait(0);
    FtInit(nullptr, nullptr, &textDevice, nullptr, nullptr);
    FtExit();
    return 0;
}
