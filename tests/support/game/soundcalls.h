// What the recording sound device was asked to play, for the part suites.
#pragma once

#include <string>

#include "support/modules/testdevices.h"

// The sounds started so far whose journal line names the sample.
inline int Plays(const char* sample) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) {
        found += call.find("PlaySound(") != std::string::npos && call.find(sample) != std::string::npos;
    }
    return found;
}
