#pragma once

// Writes a film: pictures of the virtual screen, each virtual pixel a square of `scale` film
// pixels, and 16-bit stereo sound at 44.1 kHz, as H.264 (MPEG-4 where there is no H.264
// encoder) and AAC in an MP4 file with its index at the front, so it streams.

#include "platform/render/canvas.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vigil::films {

class FilmWriter {
public:
    /// Opens `file` for a film of `width` x `height` virtual pixels at `fps`. Throws
    /// std::runtime_error with the reason when it cannot.
    FilmWriter(const std::filesystem::path& file, int width, int height, int scale, int fps);
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    /// The next picture; its size must be the film's virtual size.
    void addPicture(const Frame& frame);
    /// The whole sound track, interleaved left and right; written as the pictures go.
    void setSound(std::vector<std::int16_t> samples);
    /// Writes what is left and closes the file.
    void finish();

    /// The encoder's name, for the tool's report.
    std::string videoCodec() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vigil::films
