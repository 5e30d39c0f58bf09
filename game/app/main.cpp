// Entry point of the game program: brings the engine up and down.
#include "engine/system/core.h"
#include "engine/system/textdevicewii.h"

int main(int, char**) {
    FTextDeviceWii textDevice;
    // The start-up configuration sets how long the log device waits for the
    // report channel at exit; until it is read here, the program does not wait.
    textDevice.SetExitWait(0);
    FtInit(nullptr, nullptr, &textDevice, nullptr, nullptr);
    FtExit();
    return 0;
}
