// Drawing and ticking inside a run one step per pass, as the program's --fast
// runs are.
#pragma once

#include <cstdint>
#include <functional>

// Runs an application of its own for steps steps, one step per pass at 60
// steps a second, and calls atStep with the step's number (0 first) inside
// each step: what is drawn or ticked there sees the run time step / 60 s.
// The application is released before the call returns.
void RunBySteps(int64_t steps, const std::function<void(int64_t step)>& atStep);
