#pragma once
// The calling thread's share of the processors.

namespace plat {

// Lowers the calling thread's scheduling priority by steps (its nice value
// goes up by them), for a background thread whose work may wait where the
// others' may not. Only that thread is affected; a failure is ignored.
void LowerThisThreadPriority(int steps);

} // namespace plat
