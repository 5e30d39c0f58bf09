// Host stand-in for the console's audio interface: the output stage under
// the voice mixer. The host mixer drives its own output, so starting it has
// nothing to do beyond being recorded.
#pragma once

#include <cstdint>

// stack: a stack for the interface's own thread on the console; unused here.
void AIInit(uint8_t* stack);
// 1 once AIInit has run.
int AIIsStarted();
