// What the recording sound device was asked to play, for the part suites.
#pragma once

#include <cstddef>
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

// The sounds of the sample started on that speaker (-1: the television)
// with the part's usual flags and any channel since the journal held mark
// lines.
inline int Plays(size_t mark, const char* sample, int speaker) {
    const std::string call = std::string("PlaySound(") + sample + ",20,-2," + std::to_string(speaker) + ")";
    int count = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        count += TestJournal::Get().calls[i].find(call) != std::string::npos;
    }
    return count;
}
