#pragma once

// A film's timing read from its index (the boxes of an MP4 file that say where each picture is
// and when it shows), without decoding a picture: what a headless run that draws nothing needs
// to play a film frame for frame as the decoder would, at a fraction of the cost. It reads only
// the plain kind of film our films tool writes (one H.264 track of pictures at a steady rate, one
// edit from the start, every sample inside the file) and times it the way FFmpeg times such a
// film in the decoder (ffmpegVideo.cpp); anything else it declines, and the film is decoded. It
// runs in the locked-down decoder process, as every reading of a film's bytes does.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vigil {

struct FilmTiming {
    bool timed = false;   ///< false: not a film of the kind this reads; decode it instead
    std::string declined; ///< why not, in a few words
    std::int32_t width = 0, height = 0;
    double duration = 0;   ///< the length its header gives, as the decoder takes it
    double lastEnd = 0;    ///< the film time at which its last picture is over: there it has ended
    std::string lateError; ///< the fault the decoder reports once every picture is due, or empty
};

/// Times the film of `size` bytes at `film`. Any bytes give an answer; nothing is read outside them.
FilmTiming timeFilm(const std::uint8_t* film, std::size_t size);

} // namespace vigil
