// A film's index read for its timing (filmIndex.hpp), from any bytes: an answer every time,
// nothing read outside them, and a timing that is timed only with sizes and times a decoder
// could give.

#include "fuzzSupport.hpp"
#include "platform/video/ffmpeg/filmIndex.hpp"

#include <cmath>
#include <cstdlib>

namespace vigil::fuzz {

int filmIndex(const std::uint8_t* data, std::size_t size) {
    const FilmTiming t = timeFilm(data, size);
    if (t.timed) {
        if (t.width <= 0 || t.height <= 0 || t.width > 4096 || t.height > 4096) std::abort();
        if (!std::isfinite(t.duration) || !std::isfinite(t.lastEnd) || t.lastEnd <= 0 || t.duration <= 0) std::abort();
    } else if (t.declined.empty()) {
        std::abort();
    }
    return 0;
}

VIGIL_FUZZ_ENTRY(filmIndex)

} // namespace vigil::fuzz
