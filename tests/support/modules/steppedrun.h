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

// The user manager updated once now, as a step's update would, and what it
// announced delivered: the users the engine's start-up made are heard before
// a run by steps, not in its first steps (where the game would give each a
// fresh record). The update thread's first cycles may not have found the
// remotes' layer enabled yet, so waiting for the thread is not enough.
void HearUsersNow();
