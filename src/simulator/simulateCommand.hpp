#pragma once

#include <iosfwd>

namespace vigil {

/// `vigil simulate ...` (the arguments after the word simulate): plays runs of the game under a
/// policy, in parallel processes, and writes the report; or `--compare A B` draws two reports on
/// the same axes. Returns the exit code: 0 done, 1 a run failed, 2 a usage error.
int runSimulateCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace vigil
