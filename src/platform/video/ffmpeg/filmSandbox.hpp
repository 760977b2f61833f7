#pragma once

// The film decoder's lockdown. The decoder parses what a web host sends, so it is kept the way a
// browser keeps its media decoders: once it holds everything it needs (FFmpeg's libraries, the
// film's bytes), it gives up every right but reading its two sockets, writing them and its error
// output, and the memory, threads and clocks that decoding takes. No file can be opened, no
// process started, no socket made or connected, no privilege gained; a call outside the list
// ends the process at once (SIGSYS), and the game reports the film as a crashed decoder's.

#include <string>

namespace vigil {

/// The descriptors the decoder talks to the game on.
inline constexpr int kFilmControlFd = 3;
inline constexpr int kFilmSoundFd = 4;

/// Locks the calling process down for good, every thread it has and will have. False, with the
/// reason in `why`, when the kernel would not take the filter; the caller must then not decode.
bool lockDownFilmDecoder(std::string& why);

} // namespace vigil
