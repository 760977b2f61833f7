#pragma once

#include "platform/video.hpp"

#include <memory>

namespace vigil {

struct FfmpegVideoOptions {
    VideoPacing pacing = VideoPacing::Deterministic;
    /// How long connecting, or any one read, may take before the film counts as unreachable.
    double timeoutSeconds = 4;
    /// Decoded pictures kept ahead of the one on screen.
    int queuedPictures = 4;
};

/// The video back end on FFmpeg: MP4 files with H.264 or MPEG-4 pictures and AAC sound, from a
/// file, from memory, or over https (http on this machine only), each on a worker thread.
std::unique_ptr<VideoBackend> makeFfmpegVideo(const FfmpegVideoOptions& options);

} // namespace vigil
