#pragma once

#include "platform/video/ffmpeg/ffmpegVideo.hpp"

#include <memory>
#include <string>

namespace vigil {

struct FilmProcessOptions {
    FfmpegVideoOptions video;
    /// The decoder program; empty: the one installed beside the program (or in its build folder).
    std::string program;
    /// Whether anything will look at the pictures. A run with deterministic pacing that shows
    /// none (headless, taking no screenshots) has a film of the game's, or one in memory, timed
    /// from its index by a decoder that loads no FFmpeg and decodes nothing; every answer but the
    /// pictures is the same, and a film that cannot be timed so is decoded as ever. A film whose
    /// index is in order but whose pictures are damaged then plays to its end, where decoding
    /// would fail it.
    bool pictures = true;
};

/// The video back end the game uses: every film is decoded by a process of its own
/// (`vigil-film`, beside the decoder module), which runs the FFmpeg back end and answers the
/// stream's questions over a socket. The game never loads FFmpeg's libraries, so its memory stays
/// that of the game while a film plays; a decoder that cannot be started, or that dies, makes the
/// film fail with the reason. Answers, and so the frames shown, are the same as in-process.
std::unique_ptr<VideoBackend> makeFilmProcessVideo(const FilmProcessOptions& options);

constexpr const char* kFilmProgramName = "vigil-film";

} // namespace vigil
