#pragma once

#include "platform/video/video.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

struct FfmpegVideoOptions {
    VideoPacing pacing = VideoPacing::Deterministic;
    /// How long connecting, or any one read, may take before the film counts as unreachable.
    double timeoutSeconds = 4;
    /// Decoded pictures kept ahead of the one on screen.
    int queuedPictures = 4;
    /// The size on screen films start with, until `fitPictures` says otherwise; 0 x 0: their own.
    /// Given here, even a film's first picture comes fitted (the film decoder process knows the
    /// size before it opens its one film).
    int fitWidth = 0, fitHeight = 0;
    bool fitKeepsShape = false;
    /// The decoder's module; empty: the one installed beside the program (or in its build folder).
    std::string modulePath;
    /// Makes a film's sound feed. The loader sets it to one of the program's, so that a feed the
    /// sound output still holds never needs the module, which is unloaded between films.
    std::shared_ptr<AudioFeed> (*makeAudioFeed)() = nullptr;
};

/// The video back end on FFmpeg: MP4 files with H.264 or MPEG-4 pictures and AAC sound, from a
/// file, from memory, or over https (http on this machine only), each on a worker thread.
/// FFmpeg itself lives in a module of ours that the first film loads on its worker; a module
/// that cannot be loaded makes every film fail with the reason.
std::unique_ptr<VideoBackend> makeFfmpegVideo(const FfmpegVideoOptions& options);

/// Where a file of the film decoder (`file`: the module, or the decoder process) is: `named` when
/// given, else at the same place from the program in the build folder as in the install
/// (bin/../lib/vigil), so an installed game never falls back on a build folder's, nor a build on
/// an installed one. Empty when the program's own place cannot be read.
std::filesystem::path decoderFilePlace(const std::string& named, const char* file);

/// The decoder module loaded now, on the calling thread, and kept until this is gone: for the film
/// decoder process, which takes everything it will need from the file system (the module, FFmpeg's
/// libraries, the film) before it locks itself down, since nothing can be opened after.
class FfmpegModule {
public:
    /// Null, with the reason in `why`, when the module is missing, no library, or of another build.
    static std::unique_ptr<FfmpegModule> load(const FfmpegVideoOptions& options, std::string& why);
    ~FfmpegModule();
    FfmpegModule(const FfmpegModule&) = delete;
    FfmpegModule& operator=(const FfmpegModule&) = delete;

    /// Films opened through the module; gone before the module is.
    VideoBackend& video() { return *backend_; }
    /// A film over the network (`address`: an http or https one) read whole, at most `largest`
    /// bytes; false with the reason, worded as a film that cannot be opened, otherwise.
    bool fetch(const VideoAddress& address, std::size_t largest, std::vector<std::uint8_t>& out, std::string& why);

private:
    FfmpegModule() = default;
    FfmpegVideoOptions options_;
    void* handle_ = nullptr;
    std::unique_ptr<VideoBackend> backend_;
    bool (*fetch_)(const FfmpegVideoOptions*, const VideoAddress*, std::size_t, std::vector<std::uint8_t>*,
                   std::string*) = nullptr;
};

/// The module's own entry points, what the loader finds in it.
using MakeFfmpegVideoFn = VideoBackend* (*)(const FfmpegVideoOptions* options);
using FetchFilmFn = bool (*)(const FfmpegVideoOptions* options, const VideoAddress* address, std::size_t largest,
                             std::vector<std::uint8_t>* out, std::string* why);
constexpr const char* kFfmpegModuleName = "vigil-ffmpeg.so";
constexpr const char* kFfmpegModuleEntry = "vigil_make_ffmpeg_video";
constexpr const char* kFfmpegModuleFetch = "vigil_ffmpeg_fetch";
/// What the module says of the types it shares with the program; a module of another build
/// that gives another value is refused rather than trusted.
constexpr const char* kFfmpegModuleStamp = "vigil_ffmpeg_module_stamp";
using FfmpegModuleStampFn = long (*)();
constexpr long ffmpegModuleStamp() {
    constexpr long kVersion = 5; // raised whenever the interfaces between the two change
    return kVersion * 1'000'000 + static_cast<long>(sizeof(FfmpegVideoOptions) * 10'000 + sizeof(Picture) * 100 +
                                                    sizeof(AudioFeed) + sizeof(VideoAddress));
}

} // namespace vigil
