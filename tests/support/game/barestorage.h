// A part's storage whose model lacks the part's own bones, for the suites
// that check a part copes with such a model.
#pragma once

#include <cstdint>
#include <vector>

// The bytes of a storage of that name holding a skeletal model
// "<name>Model" whose skeleton "<name>Skeleton" has only the bones "Root"
// and "Knob" (its child), and whose physics set-up "<name>Setup" has one
// body without shapes for each. Empty when the objects cannot be made.
std::vector<uint8_t> KnobOnlyStorage(const char* name);
