#pragma once

#include <filesystem>
#include <iosfwd>

namespace vigil {

/// The whole program behind `main`: reads the arguments, runs what they ask and returns the exit
/// code (0 done, 1 an expectation or check failed, 2 a usage error).
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/// The game's data folder when none is given: `$VIGIL_DATA`, else the one it was built with.
std::filesystem::path defaultDataDirectory();

} // namespace vigil
