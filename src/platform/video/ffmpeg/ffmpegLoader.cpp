// The program's side of the film decoder: finds the module that holds FFmpeg and loads it on the
// worker of the first film, so that starting the game, and every run without a film, never pays
// for FFmpeg's libraries, and closes it again when the last film is closed. Until the module is
// in, a film is still opening; a module that cannot be loaded makes the film fail with the
// reason, as any film that cannot be opened does.

#include "platform/video/ffmpeg/ffmpegVideo.hpp"

#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

namespace vigil {

namespace {

namespace fs = std::filesystem;

// Under the address sanitizer the module and its libraries stay mapped when they are closed:
// LeakSanitizer cannot look into a library that is gone, so what FFmpeg keeps for the life of
// the process would read as leaked. Everything else about unloading runs as in the game.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

// The module opened and its backend made, or nothing with the reason in `why`.
struct Opened {
    void* handle = nullptr;
    std::unique_ptr<VideoBackend> backend;
    FetchFilmFn fetch = nullptr;
};

Opened openModule(const FfmpegVideoOptions& options, std::string& why) {
    const fs::path place = decoderFilePlace(options.modulePath, kFfmpegModuleName);
    std::error_code ec;
    if (place.empty() || !fs::exists(place, ec)) {
        why = "the film decoder is not installed (no " +
              (place.empty() ? std::string(kFfmpegModuleName) : place.string()) + ")";
        return {};
    }
    void* handle = dlopen(place.c_str(), kOpenFlags);
    if (!handle) {
        const char* reason = dlerror();
        why = "the film decoder " + place.string() + " could not be loaded: " + (reason ? reason : "unknown fault");
        return {};
    }
    auto stamp = reinterpret_cast<FfmpegModuleStampFn>(dlsym(handle, kFfmpegModuleStamp));
    auto make = reinterpret_cast<MakeFfmpegVideoFn>(dlsym(handle, kFfmpegModuleEntry));
    auto fetch = reinterpret_cast<FetchFilmFn>(dlsym(handle, kFfmpegModuleFetch));
    if (!stamp || !make || !fetch || stamp() != ffmpegModuleStamp()) {
        why = "the film decoder " + place.string() + " belongs to another build of the game";
        dlclose(handle);
        return {};
    }
    std::unique_ptr<VideoBackend> backend(make(&options));
    if (!backend) {
        why = "the film decoder " + place.string() + " would not start";
        dlclose(handle);
        return {};
    }
    return {handle, std::move(backend), fetch};
}

// The module, loaded by the first film that needs it and unloaded once the last film opened
// through it has closed: FFmpeg's libraries cost about 20 MB resident, which the title and the
// stages should not pay for. The next film (an advert) loads it again. Nothing the module makes
// outlives it: the streams and the backend are gone before it is closed, and a film's sound
// feed is made here, in the program (`makeAudioFeed`), so its last owner never calls into it.
class Module {
public:
    explicit Module(const FfmpegVideoOptions& options) : options_(options) {
        options_.makeAudioFeed = [] { return std::make_shared<AudioFeed>(); };
    }

    ~Module() {
        if (unloader_.joinable()) unloader_.join();
        unload();
    }

    // A lease on the module, loaded if it is not: its backend, or null with the reason in `why`.
    // Every lease given is handed back with `release`.
    VideoBackend* acquire(std::string& why) {
        std::lock_guard lock(mutex_);
        if (!backend_) load(why);
        if (backend_) ++leases_;
        return backend_.get();
    }

    // The last lease handed back closes the module on a thread of its own, so the frame that
    // closes a film never waits for a hundred libraries to be unmapped.
    void release() {
        std::thread previous;
        {
            std::lock_guard lock(mutex_);
            if (--leases_ > 0) return;
            previous = std::move(unloader_);
            unloader_ = std::thread([this] {
                std::lock_guard held(mutex_);
                if (leases_ == 0) unload();
            });
        }
        if (previous.joinable()) previous.join();
    }

private:
    void load(std::string& why) {
        Opened m = openModule(options_, why);
        handle_ = m.handle;
        backend_ = std::move(m.backend);
    }

    void unload() {
        backend_.reset();
        if (!handle_) return;
        dlclose(handle_);
        handle_ = nullptr;
        // What the decoder freed (its pictures, on its worker's own arena) goes back to the
        // system now, not whenever the allocator next happens to trim.
        malloc_trim(0);
    }

    FfmpegVideoOptions options_;
    std::mutex mutex_;
    void* handle_ = nullptr; // under the mutex, as are the two below
    std::unique_ptr<VideoBackend> backend_;
    int leases_ = 0;
    std::thread unloader_;
};

// A film whose decoder may still be loading: a worker loads the module and opens the film through
// it, and from then on every question goes to the module's stream.
class LoadingStream final : public VideoStream {
public:
    using Opener = std::function<std::unique_ptr<VideoStream>(VideoBackend&)>;

    LoadingStream(std::shared_ptr<Module> module, VideoPacing pacing, Opener opener)
        : module_(std::move(module)), pacing_(pacing), opener_(std::move(opener)) {
        worker_ = std::thread([this] { load(); });
    }

    ~LoadingStream() override {
        worker_.join();
        inner_.reset();
        if (leased_) module_->release();
    }

    State state() override {
        if (VideoStream* s = inner()) return s->state();
        return loaded() ? State::Failed : State::Opening;
    }
    const std::string& error() const override {
        static const std::string none;
        if (!loaded()) return none;
        return inner_ ? inner_->error() : error_;
    }
    int width() const override { return loaded() && inner_ ? inner_->width() : 0; }
    int height() const override { return loaded() && inner_ ? inner_->height() : 0; }
    double duration() const override { return loaded() && inner_ ? inner_->duration() : 0; }
    bool pictureAt(double seconds, Picture& picture) override {
        VideoStream* s = inner();
        return s && s->pictureAt(seconds, picture);
    }
    bool endedAt(double seconds) override {
        if (VideoStream* s = inner()) return s->endedAt(seconds);
        return loaded(); // a film whose decoder did not load has ended, failed
    }
    std::shared_ptr<AudioFeed> audio() override {
        VideoStream* s = inner();
        return s ? s->audio() : nullptr;
    }
    void fitPictures(int width, int height, bool keepShape) override {
        std::lock_guard lock(mutex_);
        fitWidth_ = width;
        fitHeight_ = height;
        fitShape_ = keepShape;
        if (inner_) inner_->fitPictures(width, height, keepShape);
    }

private:
    bool loaded() const { return loaded_.load(std::memory_order_acquire); }

    // The module's stream once the worker is done; in deterministic pacing it waits for that.
    VideoStream* inner() {
        if (!loaded() && pacing_ == VideoPacing::Deterministic) {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [this] { return loaded(); });
        }
        return loaded() ? inner_.get() : nullptr;
    }

    void load() {
        std::unique_ptr<VideoStream> stream;
        std::string why;
        if (VideoBackend* backend = module_->acquire(why)) {
            leased_ = true;
            stream = opener_(*backend);
        }
        std::lock_guard lock(mutex_);
        if (stream) stream->fitPictures(fitWidth_, fitHeight_, fitShape_);
        inner_ = std::move(stream);
        error_ = std::move(why);
        loaded_.store(true, std::memory_order_release);
        done_.notify_all();
    }

    std::shared_ptr<Module> module_;
    VideoPacing pacing_;
    Opener opener_;
    // Written once by the worker before `loaded_` is set, only read after.
    std::unique_ptr<VideoStream> inner_;
    std::string error_;
    bool leased_ = false;              // the worker holds a lease on the module, handed back when it closes
    int fitWidth_ = 0, fitHeight_ = 0; // under the mutex
    bool fitShape_ = false;
    std::atomic<bool> loaded_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::thread worker_; // last: it starts once everything above is in place
};

class LoadingBackend final : public VideoBackend {
public:
    explicit LoadingBackend(const FfmpegVideoOptions& options)
        : pacing_(options.pacing), module_(std::make_shared<Module>(options)) {}

    std::unique_ptr<VideoStream> open(const VideoAddress& address, bool withSound) override {
        return std::make_unique<LoadingStream>(
            module_, pacing_, [address, withSound](VideoBackend& b) { return b.open(address, withSound); });
    }

    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           const std::string& shown, bool withSound) override {
        return std::make_unique<LoadingStream>(module_, pacing_,
                                               [bytes = std::move(bytes), shown, withSound](VideoBackend& b) {
                                                   return b.openBytes(bytes, shown, withSound);
                                               });
    }

    VideoPacing pacing() const override { return pacing_; }

private:
    VideoPacing pacing_;
    std::shared_ptr<Module> module_;
};

} // namespace

// Executables of the build folder sit one folder down from it, as the program does in the install.
std::filesystem::path decoderFilePlace(const std::string& named, const char* file) {
    if (!named.empty()) return named;
    std::error_code ec;
    const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (binary.parent_path() / VIGIL_RELATIVE_MODULE_DIR / file).lexically_normal();
}

std::unique_ptr<FfmpegModule> FfmpegModule::load(const FfmpegVideoOptions& options, std::string& why) {
    std::unique_ptr<FfmpegModule> m(new FfmpegModule);
    m->options_ = options;
    Opened opened = openModule(m->options_, why);
    if (!opened.handle) return nullptr;
    m->handle_ = opened.handle;
    m->backend_ = std::move(opened.backend);
    m->fetch_ = opened.fetch;
    return m;
}

FfmpegModule::~FfmpegModule() {
    backend_.reset();
    if (handle_) dlclose(handle_);
}

bool FfmpegModule::fetch(const VideoAddress& address, std::size_t largest, std::vector<std::uint8_t>& out,
                         std::string& why) {
    return fetch_(&options_, &address, largest, &out, &why);
}

std::unique_ptr<VideoBackend> makeFfmpegVideo(const FfmpegVideoOptions& options) {
    return std::make_unique<LoadingBackend>(options);
}

} // namespace vigil
