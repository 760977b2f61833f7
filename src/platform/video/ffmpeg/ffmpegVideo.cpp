/*
 * Plays H.264 and MPEG-4 films with AAC sound through FFmpeg, with one worker thread for each
 * stream. The worker opens the film, reads packets, decodes and converts them, and puts timed
 * pictures in a bounded queue while sound goes straight to an AudioFeed. The game thread asks with
 * its own clock for the picture due and whether the film has ended, and its taking pictures from
 * the queue is what lets a waiting worker go on. One mutex and one condition variable guard what
 * the two share, while atomics carry what FFmpeg's callbacks and the fitting size need without a
 * lock. A separate blocking fetch reads a film whole into memory, and a few C entry points hand
 * all this to a loader.
 */
#include "platform/video/ffmpeg/ffmpegVideo.hpp"

#include "platform/render/canvas.hpp"
#include "platform/render/letterbox.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace vigil {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What a film of ours may hold; anything else is refused before a decoder sees it.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2";
// Given to FFmpeg as its codec whitelist; openDecoder() and openAudio() test the codec ids again
// themselves, so a new codec has to be added in those places too.
constexpr const char* kCodecs = "h264,mpeg4,aac";
// At four bytes a pixel this bounds one whole picture to 4096 x 4096 x 4 bytes, or 64 MiB.
constexpr int kLargestSide = 4096;
// A film whose pictures stop this much short of the length its header gives is cut off.
constexpr double kShortfall = 0.5;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Into 0..n-1 the way the renderer wraps a texel (it never needs to for a whole picture).
int wrapped(int v, int n) {
    // C++ gives a remainder the sign of the dividend, so -1 % 8 is -1 and needs 8 added to become
    // 7. n must not be zero.
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// The size pictures are fitted to, in one word, so a picture never takes the width of one size
// and the height of another.
std::uint64_t packFit(int width, int height, bool keepShape) {
    // Negative sizes become 0, which keepPicture() takes as no fitting. 640x360 with the shape
    // kept packs as 640 << 32 | 1 << 31 | 360; the height is masked to 31 bits so that it can't
    // spill into the flag.
    const std::uint64_t w = static_cast<std::uint32_t>(std::max(width, 0));
    const std::uint64_t h = static_cast<std::uint32_t>(std::max(height, 0)) & 0x7fffffffu;
    return w << 32 | h | (keepShape ? std::uint64_t{1} << 31 : 0);
}

// A converted picture waiting for its time, in seconds from the film's start. The size travels
// with the pixels because the fitting size may change between one picture and the next.
struct Queued {
    double time = 0;
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
};

// A film in memory, read through FFmpeg's custom I/O.
struct MemoryReader {
    // Shared ownership keeps the film's bytes alive for as long as the worker may read them.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The next byte to read. seek() keeps it within 0..size, so the subtraction in read() can't
    // wrap round.
    std::size_t at = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* r = static_cast<MemoryReader*>(opaque);
        const std::size_t left = r->bytes->size() - r->at;
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
        // FFmpeg expects the end of the data as AVERROR_EOF, not as a read of 0 bytes.
        if (n == 0) return AVERROR_EOF;
        std::memcpy(buffer, r->bytes->data() + r->at, n);
        r->at += n;
        return static_cast<int>(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* r = static_cast<MemoryReader*>(opaque);
        const auto size = static_cast<std::int64_t>(r->bytes->size());
        // With this flag FFmpeg asks for the size alone, so the position must stay where it is.
        if (whence & AVSEEK_SIZE) return size;
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<std::int64_t>(r->at);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // Landing exactly on the end is allowed, and the next read then reports the end. With 100
        // bytes and the position at 40, SEEK_CUR by 60 gives 100, while 61 is refused and the
        // position is left alone.
        if (offset > size - base || base + offset < 0) return AVERROR(EINVAL);
        r->at = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
};

class FfmpegStream final : public VideoStream {
public:
    FfmpegStream(const FfmpegVideoOptions& options, VideoAddress address,
                 std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool withSound)
        : options_(options), address_(std::move(address)), withSound_(withSound) {
        // Whether memory_ is set decides later, in open(), between reading these bytes and opening
        // address_.
        if (bytes) memory_ = std::make_unique<MemoryReader>(MemoryReader{std::move(bytes), 0});
        if (withSound_) audio_ = options_.makeAudioFeed ? options_.makeAudioFeed() : std::make_shared<AudioFeed>();
        // Started after memory_ and audio_ are set, since run() uses both without a lock. The
        // constructor doesn't wait for the film to open; state() tells when it has.
        worker_ = std::thread([this] { run(); });
    }

    ~FfmpegStream() override {
        // Two signals are needed because the worker can be held in two places: abort_ breaks off a
        // blocking FFmpeg step through interrupted(), and stopping_ ends the wait for room in the
        // queue. The join must come before any member is destroyed.
        abort_.store(true);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    State state() override {
        std::unique_lock lock(mutex_);
        // Opening ends with the first queued picture or with a failure, not when open() returns.
        // Waiting for that here makes the answer the same on each run, whatever the speed of the
        // disk or the worker.
        if (deterministic()) wake_.wait(lock, [this] { return state_ != State::Opening; });
        return state_;
    }

    // These getters take no lock. The worker writes what they return before state_ leaves Opening,
    // under the same mutex, so read them after state() has answered Ready or Failed.
    const std::string& error() const override { return error_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    double duration() const override { return duration_; }
    std::shared_ptr<AudioFeed> audio() override { return audio_; }

    bool pictureAt(double seconds, Picture& picture) override {
        std::unique_lock lock(mutex_);
        // If several pictures have come due since the last call, just the latest is handed out and
        // the earlier ones are skipped.
        drainTo(seconds, lock);
        if (!fresh_) return false;
        fresh_ = false;
        picture.width = latestWidth_;
        picture.height = latestHeight_;
        // Swapping avoids a copy and leaves the caller's old buffer in latest_, from where
        // drainTo() moves it to spare_ for keepPicture() to fill again.
        picture.rgba.swap(latest_);
        return true;
    }

    void fitPictures(int width, int height, bool keepShape) override {
        // Applies to pictures converted from now on; those already queued keep their size. Relaxed
        // order is enough because the whole setting is one word and no other data hangs on it.
        fit_.store(packFit(width, height, keepShape), std::memory_order_relaxed);
    }

    bool endedAt(double seconds) override {
        std::unique_lock lock(mutex_);
        drainTo(seconds, lock);
        if (state_ == State::Failed) return true;
        // The last picture stays up for its own length: at 25 pictures a second, one starting at
        // 9.96 s ends the film at 10.00 s. The small slack absorbs rounding in the caller's clock.
        if (!decoderDone_ || !queue_.empty() || seconds + 1e-9 < lastEnd_) return false;
        // Only now, when every picture before it is due, does a late fault count: the moment a
        // film breaks is then the same on every run.
        if (!lateError_.empty()) {
            state_ = State::Failed;
            error_ = lateError_;
        }
        return true;
    }

private:
    bool deterministic() const { return options_.pacing == VideoPacing::Deterministic; }

    // Takes every queued picture due at `seconds`, keeping the last as the one to show. In
    // deterministic pacing it first waits until a later picture, the end or a fault shows that
    // every due one is in, whatever the worker's speed.
    void drainTo(double seconds, std::unique_lock<std::mutex>& lock) {
        for (;;) {
            while (!queue_.empty() && queue_.front().time <= seconds + 1e-9) {
                // A picture overtaken before it was shown gives its buffer back here, as does one
                // the caller swapped in through pictureAt().
                if (!latest_.empty()) spare_.push_back(std::move(latest_));
                latest_ = std::move(queue_.front().pixels);
                latestWidth_ = queue_.front().width;
                latestHeight_ = queue_.front().height;
                fresh_ = true;
                queue_.pop_front();
                // The worker may be waiting for room, and in deterministic pacing the wait below
                // would never end if it weren't told of the free place.
                wake_.notify_all();
            }
            // With pictures at 0, 0.04 and 0.08 s and a clock of 0.05 s, the first two are taken,
            // and the one at 0.08 left in the queue proves that nothing due is still to come.
            // Realtime callers take what is there and return at once.
            if (!deterministic() || !queue_.empty() || decoderDone_ || state_ == State::Failed) return;
            // No predicate is needed: the loop tests everything again after each wake, stray ones
            // included. The mutex is released while waiting, so the worker can queue.
            wake_.wait(lock);
        }
    }

    // Called by FFmpeg inside every blocking step: a stream being closed, or a step that has
    // taken longer than the timeout, stops it.
    static int interrupted(void* opaque) {
        auto* s = static_cast<FfmpegStream*>(opaque);
        if (s->abort_.load(std::memory_order_relaxed)) return 1;
        const auto deadline = s->deadline_.load(std::memory_order_relaxed);
        // A deadline of 0 means none is set. A nonzero return makes FFmpeg give up the step with
        // AVERROR_EXIT, which stepError() puts into words.
        return deadline != 0 && SteadyClock::now().time_since_epoch().count() > deadline ? 1 : 0;
    }

    // Call before each blocking step, since the deadline is a fixed point in time and not a span
    // that restarts by itself.
    void armDeadline() {
        const auto span =
            std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(options_.timeoutSeconds));
        deadline_.store((SteadyClock::now() + span).time_since_epoch().count(), std::memory_order_relaxed);
    }
    void disarmDeadline() { deadline_.store(0, std::memory_order_relaxed); }

    // An error from a blocking step: a timeout says so in words.
    std::string stepError(int code) const {
        // AVERROR_EXIT comes both from a closing stream and from a missed deadline, and abort_
        // tells them apart. The 0.5 rounds to whole seconds, so a timeout of 4.6 reads as "5 s".
        if (code == AVERROR_EXIT && !abort_.load())
            return "no answer within " + std::to_string(static_cast<int>(options_.timeoutSeconds + 0.5)) + " s";
        return avError(code);
    }

    void failOpening(const std::string& why) {
        std::lock_guard lock(mutex_);
        state_ = State::Failed;
        error_ = why;
        // Set here as well as in decode(), because decode() never runs after a failed opening and
        // drainTo() would otherwise wait for pictures that can't come. Callers must not hold the
        // mutex.
        decoderDone_ = true;
        wake_.notify_all();
    }

    // On failure it has already reported the reason through failOpening() and may leave FFmpeg
    // objects half set up; run() calls close() either way.
    bool open() {
        format_ = avformat_alloc_context();
        if (!format_) return failOpening("out of memory"), false;
        // Set before the input is opened, so that closing the stream can break off the opening
        // too.
        format_->interrupt_callback = {&FfmpegStream::interrupted, this};
        AVDictionary* opts = nullptr;
        // FFmpeg takes these timeouts in microseconds, so 5 s is passed as 5000000.
        const auto micro = std::to_string(static_cast<long long>(options_.timeoutSeconds * 1e6));
        av_dict_set(&opts, "format_whitelist", kFormats, 0);
        av_dict_set(&opts, "codec_whitelist", kCodecs, 0);
        av_dict_set(&opts, "rw_timeout", micro.c_str(), 0);
        av_dict_set(&opts, "timeout", micro.c_str(), 0);
        const char* location = nullptr;
        if (memory_) {
            constexpr int kBlock = 1 << 14;
            auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBlock));
            // The reader is passed as a bare pointer, so memory_ must outlive io_. The 0 marks the
            // context as read-only, which is why there is no write callback.
            io_ = buffer ? avio_alloc_context(buffer, kBlock, 0, memory_.get(), &MemoryReader::read, nullptr,
                                              &MemoryReader::seek)
                         : nullptr;
            if (!io_) {
                // The context takes over the buffer only if it was made; av_free() accepts the
                // null left when the buffer itself could not be had.
                av_free(buffer);
                av_dict_free(&opts);
                return failOpening("out of memory"), false;
            }
            format_->pb = io_;
            // Tells FFmpeg that the I/O context is ours, so avformat_close_input() leaves it for
            // close() to free.
            format_->flags |= AVFMT_FLAG_CUSTOM_IO;
            av_dict_set(&opts, "protocol_whitelist", "", 0);
        } else {
            // Only a plain file: opening a pipe or a device would wait for a writer, past every
            // timeout (the kernel's open() never asks FFmpeg's interrupt), and hold the game.
            if (address_.protocols == "file" && address_.location.rfind("file:", 0) == 0) {
                std::error_code ec;
                const auto status = std::filesystem::status(address_.location.substr(5), ec);
                // When the status can't be read, the check is passed over and FFmpeg's own attempt
                // supplies the reason. substr(5) drops the "file:" prefix.
                if (!ec && status.type() != std::filesystem::file_type::regular) {
                    av_dict_free(&opts);
                    return failOpening(status.type() == std::filesystem::file_type::directory
                                           ? "cannot be opened: Is a directory"
                                           : "cannot be opened: not a plain file"),
                           false;
                }
            }
            location = address_.location.c_str();
            av_dict_set(&opts, "protocol_whitelist", address_.protocols.c_str(), 0);
        }
        armDeadline();
        // Read as MP4 from the start, never probed: every demuxer FFmpeg has would otherwise
        // look at the bytes first, some of them through libraries our films never use.
        int r = avformat_open_input(&format_, location, av_find_input_format("mp4"), &opts);
        // FFmpeg takes out the options it used and leaves the others in the dictionary, so it has
        // to be freed whether the opening worked or not.
        av_dict_free(&opts);
        if (r < 0) {
            format_ = nullptr; // freed by a failed open
            return failOpening("cannot be opened: " + stepError(r)), false;
        }
        // Reading the stream details gets a full timeout of its own, so an opening may take up to
        // about two timeouts in all.
        armDeadline();
        r = avformat_find_stream_info(format_, nullptr);
        disarmDeadline();
        if (r < 0) return failOpening("cannot be read: " + stepError(r)), false;

        videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex_ < 0) return failOpening("has no pictures"), false;
        if (!openDecoder(videoIndex_, video_)) return false;
        AVStream* vs = format_->streams[videoIndex_];
        // Checked before any picture buffer is sized from these numbers. keepPicture() then holds
        // each decoded picture to the same size.
        if (video_->width <= 0 || video_->height <= 0 || video_->width > kLargestSide || video_->height > kLargestSide)
            return failOpening("its pictures are " + std::to_string(video_->width) + "x" +
                               std::to_string(video_->height) + ", not up to " + std::to_string(kLargestSide) +
                               " a side"),
                   false;
        timeBase_ = av_q2d(vs->time_base);
        // Times are counted from the stream's own start. With a time base of 1/12800 and a start
        // of 1024, a timestamp of 7424 gives 6400 / 12800, or 0.5 s.
        startPts_ = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
        const AVRational rate = av_guess_frame_rate(format_, vs, nullptr);
        // The length of one picture, the rate turned upside down: 25/1 gives 0.04 s. Without a
        // usable rate, 30 pictures a second are assumed.
        frameSeconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30.0;
        // The file's length comes first, in FFmpeg's microseconds (12500000 is 12.5 s), then the
        // video stream's. If neither is known it stays 0, and decode() leaves out its check for a
        // film cut short.
        double length = 0;
        if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            length = static_cast<double>(format_->duration) / AV_TIME_BASE;
        else if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
            length = static_cast<double>(vs->duration) * timeBase_;

        if (withSound_) {
            audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
            if (audioIndex_ >= 0 && !openAudio()) audioIndex_ = -1; // a film without its sound still plays
        }
        // State stays Opening after this: it turns Ready when the first picture is queued, so a
        // film that opens but can't be decoded never looks ready.
        std::lock_guard lock(mutex_);
        width_ = video_->width;
        height_ = video_->height;
        duration_ = length;
        return true;
    }

    // The context is stored through the reference as soon as it is made, so close() frees it even
    // when a later step here fails.
    bool openDecoder(int index, AVCodecContext*& context) {
        const AVCodecParameters* par = format_->streams[index]->codecpar;
        if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_MPEG4 && par->codec_id != AV_CODEC_ID_AAC)
            return failOpening(std::string("holds ") + avcodec_get_name(par->codec_id) + ", not H.264, MPEG-4 or AAC"),
                   false;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return failOpening(std::string("no decoder for ") + avcodec_get_name(par->codec_id)), false;
        context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, par) < 0) return failOpening("out of memory"), false;
        // One thread: the pictures come out the same on every machine, and a small film needs no more.
        context->thread_count = 1;
        if (const int r = avcodec_open2(context, codec, nullptr); r < 0)
            return failOpening("its decoder would not start: " + avError(r)), false;
        return true;
    }

    // Returns false without calling failOpening(), so that a fault in the sound leaves the film's
    // state alone.
    bool openAudio() {
        const AVCodecParameters* par = format_->streams[audioIndex_]->codecpar;
        if (par->codec_id != AV_CODEC_ID_AAC) return false;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        sound_ = avcodec_alloc_context3(codec);
        if (!sound_ || avcodec_parameters_to_context(sound_, par) < 0) return false;
        sound_->thread_count = 1;
        if (avcodec_open2(sound_, codec, nullptr) < 0) return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Turns whatever layout, format and rate the decoder gives into interleaved 16-bit stereo
        // at the feed's rate, the form sendSound() writes.
        if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, AudioFeed::kRate, &sound_->ch_layout,
                                sound_->sample_fmt, sound_->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler_) < 0)
            return false;
        return true;
    }

    void run() {
        // All FFmpeg objects are made, used and freed on this one thread, so they need no lock.
        if (open()) decode();
        close();
    }

    void decode() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (!packet || !frame) {
            lateFault("out of memory");
        } else {
            while (!stopped()) {
                armDeadline();
                const int r = av_read_frame(format_, packet);
                disarmDeadline();
                // The end of the file is the normal way out. A read fault is noted as a late one
                // instead, so the pictures already queued are still shown.
                if (r == AVERROR_EOF) break;
                if (r < 0) {
                    lateFault("stopped reading: " + stepError(r));
                    break;
                }
                if (packet->stream_index == videoIndex_)
                    sendPictures(packet, frame);
                else if (packet->stream_index == audioIndex_)
                    sendSound(packet, frame);
                // Each packet read holds a reference that must be dropped before the next read,
                // also when it belongs to a stream nobody plays.
                av_packet_unref(packet);
            }
            // A null packet tells a decoder that no more is coming and makes it give up the
            // pictures it held back for reordering; without this the last ones would be lost. It
            // is done after a read fault too.
            if (!stopped()) {
                sendPictures(nullptr, frame);
                if (sound_) sendSound(nullptr, frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        std::lock_guard lock(mutex_);
        // With no picture there is no moment in the film at which to report, so the stream fails
        // at once. Otherwise lateError_ waits for endedAt().
        if (!sawPicture_) {
            state_ = State::Failed;
            if (error_.empty()) error_ = lateError_.empty() ? "has no pictures" : lateError_;
        } else if (lateError_.empty() && duration_ > 0 && lastEnd_ + kShortfall < duration_) {
            // For a film of 10.0 s, pictures ending at 9.6 s pass, while an end at 9.4 s gives
            // "stops at 9.4 s of its 10.0 s". An earlier fault takes precedence over this one.
            lateError_ = "stops at " + seconds(lastEnd_) + " of its " + seconds(duration_);
        }
        decoderDone_ = true;
        wake_.notify_all();
    }

    static std::string seconds(double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", s);
        return text;
    }

    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void lateFault(const std::string& why) {
        std::lock_guard lock(mutex_);
        // The first fault is kept, since later ones often just follow from it. It takes the mutex
        // itself, so callers must not hold it.
        if (lateError_.empty()) lateError_ = why;
    }

    void sendPictures(const AVPacket* packet, AVFrame* frame) {
        // A refused packet is noted but reading goes on, so later pictures can still appear.
        // AVERROR_EOF only means that the decoder has already been flushed.
        if (const int r = avcodec_send_packet(video_, packet); r < 0 && r != AVERROR_EOF) {
            lateFault("damaged pictures: " + avError(r));
            return;
        }
        // One packet may yield no picture or several. Taking them until EAGAIN leaves the decoder
        // ready for the next packet.
        for (;;) {
            const int r = avcodec_receive_frame(video_, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) {
                lateFault("damaged pictures: " + avError(r));
                return;
            }
            // A damaged picture is still queued and shown; the fault comes out at the end of the
            // film.
            if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) lateFault("damaged pictures");
            const bool kept = keepPicture(frame);
            av_frame_unref(frame);
            if (!kept) return;
        }
    }

    // Converts a decoded picture and queues it, waiting while the queue is full.
    bool keepPicture(const AVFrame* frame) {
        // The scaler and the buffers are laid out for the size found at opening, so a picture of
        // another size can't be converted with them.
        if (frame->width != width_ || frame->height != height_) {
            lateFault("its pictures change size");
            return false;
        }
        // A picture without a timestamp is placed one picture length after the last. The first is
        // held to 0 or later, so a timestamp before the stream's start can't give a negative time.
        double time = lastStart_ + frameSeconds_;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            time = static_cast<double>(frame->best_effort_timestamp - startPts_) * timeBase_;
        if (!sawPicture_) time = std::max(time, 0.0);
        std::vector<Rgba> pixels;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] {
                // The limit is at least 1, because a setting of 0 would leave the worker waiting
                // for ever. The lock is dropped again after this, so that converting the picture
                // doesn't hold up the game thread.
                return stopping_ || static_cast<int>(queue_.size()) < std::max(options_.queuedPictures, 1);
            });
            if (stopping_) return false;
            if (!spare_.empty()) {
                pixels = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // Pictures drawn smaller than the film are kept at the size they are drawn at.
        const std::uint64_t fit = fit_.load(std::memory_order_relaxed);
        // Width and height come from a single load, so a fitPictures() call at this moment can't
        // mix two sizes.
        int width = static_cast<int>(fit >> 32), height = static_cast<int>(fit & 0x7fffffffu);
        if (fit & std::uint64_t{1} << 31) {
            const Letterbox box = letterbox(width, height, width_, height_);
            width = box.width;
            height = box.height;
        }
        // Pictures are only ever made smaller. A 1920x1080 film is sampled for 960x540, but stays
        // whole for 2560x1440, for its own size, or for 0x0. One side larger than the film's is
        // enough to keep it whole.
        const bool fitted =
            width > 0 && height > 0 && width <= width_ && height <= height_ && (width < width_ || height < height_);
        if (!fitted) width = width_, height = height_;
        // When no sampling follows, the scaler writes straight into the buffer that gets queued,
        // which saves a copy.
        std::vector<Rgba>& whole = fitted ? whole_ : pixels;
        whole.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        // The context is reused while the pixel format stays the same and rebuilt when it changes.
        // The size never changes here, just the format: one native 32-bit word a pixel, with red
        // in the highest byte and alpha in the lowest on either byte order.
        scaler_ = sws_getCachedContext(scaler_, width_, height_, static_cast<AVPixelFormat>(frame->format), width_,
                                       height_, AV_PIX_FMT_RGB32_1, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler_) {
            lateFault("its pictures cannot be converted");
            return false;
        }
        std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(whole.data()), nullptr, nullptr, nullptr};
        // Strides are in bytes, so a film 1920 wide steps 7680 bytes a row, with no padding
        // between rows.
        int strides[4] = {width_ * 4, 0, 0, 0};
        sws_scale(scaler_, frame->data, frame->linesize, 0, height_, planes, strides);
        if (fitted) sample(width, height, pixels);

        std::lock_guard lock(mutex_);
        // Out of order or repeated times would show a picture twice; keep them rising.
        if (sawPicture_ && time <= lastStart_) time = lastStart_ + 1e-6;
        lastStart_ = time;
        lastEnd_ = time + frameSeconds_;
        queue_.push_back(Queued{time, width, height, std::move(pixels)});
        if (!sawPicture_) {
            sawPicture_ = true;
            // The first picture is already in the queue when the state turns Ready, so whoever
            // sees Ready can ask for it at once.
            if (state_ == State::Opening) state_ = State::Ready;
        }
        wake_.notify_all();
        return true;
    }

    // The whole picture in `whole_` sampled down to `width` x `height`, texel by texel as the
    // renderer takes them when it stretches the whole picture over that many pixels.
    void sample(int width, int height, std::vector<Rgba>& out) {
        out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // The film's column for each output column is the same on every row, so it is worked out
        // once here and looked up in the inner loop.
        columns_.resize(static_cast<std::size_t>(width));
        // Output over film size: 960 drawn from 1920 gives 0.5. Both sizes are above zero, as
        // keepPicture() has checked.
        const float scaleX = static_cast<float>(width) / static_cast<float>(width_);
        const float scaleY = static_cast<float>(height) / static_cast<float>(height_);
        for (int x = 0; x < width; ++x) columns_[static_cast<std::size_t>(x)] = wrapped(texelUnder(x, scaleX), width_);
        Rgba* to = out.data();
        for (int y = 0; y < height; ++y) {
            const int row = wrapped(texelUnder(y, scaleY), height_);
            const Rgba* from = whole_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
            for (int x = 0; x < width; ++x) *to++ = from[columns_[static_cast<std::size_t>(x)]];
        }
    }

    void sendSound(const AVPacket* packet, AVFrame* frame) {
        if (avcodec_send_packet(sound_, packet) < 0) return; // a bad block of sound is a moment of silence
        while (avcodec_receive_frame(sound_, frame) == 0) {
            // An upper bound that includes samples the resampler still holds, so it can exceed
            // what this frame brings. The buffer is sized by it, and `made` then says how many
            // were really written.
            const int room = swr_get_out_samples(resampler_, frame->nb_samples);
            if (room > 0) {
                // Room is counted for each channel, while the buffer holds the channels
                // interleaved, hence the factor.
                samples_.resize(static_cast<std::size_t>(room) * AudioFeed::kChannels);
                std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples_.data())};
                const int made = swr_convert(resampler_, out, room,
                                             const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                if (made > 0) audio_->write(samples_.data(), static_cast<std::size_t>(made));
            }
            av_frame_unref(frame);
        }
    }

    // Runs after a failed opening too, when some of these may still be null. The format context
    // goes before io_, because it reads through it.
    void close() {
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        avcodec_free_context(&video_);
        avcodec_free_context(&sound_);
        if (format_) avformat_close_input(&format_);
        if (io_) {
            // Freed through the context and not through the pointer open() allocated, since FFmpeg
            // may have replaced the buffer meanwhile.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    // Must stay declared ahead of fit_, whose initializer reads it.
    FfmpegVideoOptions options_;
    VideoAddress address_;
    bool withSound_;
    // On the heap so that its address, which FFmpeg holds, stays fixed.
    std::unique_ptr<MemoryReader> memory_;
    std::shared_ptr<AudioFeed> audio_;

    // The worker's own.
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* sound_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int videoIndex_ = -1, audioIndex_ = -1;
    double timeBase_ = 0;
    std::int64_t startPts_ = 0;
    double frameSeconds_ = 1.0 / 30.0;
    std::vector<std::int16_t> samples_;
    std::vector<Rgba> whole_;  // a picture at the film's size, before it is sampled down
    std::vector<int> columns_; // the film's column under each column of a sampled picture
    // The size on screen (width << 32 | height), and bit 31: keep the shape.
    std::atomic<std::uint64_t> fit_{packFit(options_.fitWidth, options_.fitHeight, options_.fitKeepsShape)};
    // Separate from stopping_ because interrupted() runs deep inside FFmpeg calls and reads it
    // without the mutex.
    std::atomic<bool> abort_{false};
    // Ticks of the steady clock, or 0 while no blocking step is being timed.
    std::atomic<SteadyClock::rep> deadline_{0};

    // Shared with the game thread, under the mutex.
    std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Opening;
    std::string error_;
    // A fault met while decoding, held back until endedAt() finds that the pictures before it have
    // had their time.
    std::string lateError_;
    int width_ = 0, height_ = 0;
    double duration_ = 0;
    std::deque<Queued> queue_;
    std::vector<Rgba> latest_; // the due picture not yet shown
    int latestWidth_ = 0, latestHeight_ = 0;
    // True while latest_ holds a picture that pictureAt() has not yet handed out.
    bool fresh_ = false;
    // Used pixel buffers kept for the worker to fill again, which spares a large allocation for
    // each picture.
    std::vector<std::vector<Rgba>> spare_;
    // Start and end of the picture queued last, in film seconds; endedAt() takes the end as the
    // end of the film.
    double lastStart_ = 0, lastEnd_ = 0;
    bool sawPicture_ = false;
    // Promises that nothing more will be queued, so an empty queue is then final. It is set after
    // a fault or a failed opening too.
    bool decoderDone_ = false;
    bool stopping_ = false;

    std::thread worker_; // last: it starts once everything above is in place
};

// A film over the network read whole into memory, each read bounded by the timeout and the
// whole by a few of them, so a host that trickles cannot hold the opening past the game's wait.
struct Fetch {
    // readBy is moved on before each read, while allBy is set once and never moves.
    SteadyClock::time_point readBy{}, allBy{};
    static int interrupted(void* opaque) {
        const auto* f = static_cast<const Fetch*>(opaque);
        const auto now = SteadyClock::now();
        return now > f->readBy || now > f->allBy ? 1 : 0;
    }
};

// Blocks the calling thread until the film is in or has failed. `why` must arrive empty, because
// success is judged by whether it still is at the end.
bool fetchFilm(const FfmpegVideoOptions& options, const VideoAddress& address, std::size_t largest,
               std::vector<std::uint8_t>& out, std::string& why) {
    const auto span =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(options.timeoutSeconds));
    const auto seconds = std::to_string(static_cast<int>(options.timeoutSeconds + 0.5));
    Fetch f;
    // With a timeout of 5 s, the opening and each read get 5 s, and all of them together 10 s.
    f.allBy = SteadyClock::now() + 2 * span;
    f.readBy = SteadyClock::now() + span;
    // FFmpeg keeps the pointer to f, so f has to outlive io, and each change to readBy counts from
    // the next check on.
    const AVIOInterruptCB interrupt{&Fetch::interrupted, &f};
    AVDictionary* opts = nullptr;
    const auto micro = std::to_string(static_cast<long long>(options.timeoutSeconds * 1e6));
    av_dict_set(&opts, "protocol_whitelist", address.protocols.c_str(), 0);
    av_dict_set(&opts, "rw_timeout", micro.c_str(), 0);
    av_dict_set(&opts, "timeout", micro.c_str(), 0);
    AVIOContext* io = nullptr;
    int r = avio_open2(&io, address.location.c_str(), AVIO_FLAG_READ, &interrupt, &opts);
    av_dict_free(&opts);
    // Both limits come back as AVERROR_EXIT, so the clock tells which one ran out: with a 5 s
    // timeout, past allBy it says 10 s, otherwise 5 s.
    const auto stepError = [&](int code) {
        if (code != AVERROR_EXIT) return avError(code);
        return SteadyClock::now() > f.allBy
                   ? "not all there within " + std::to_string(2 * static_cast<int>(options.timeoutSeconds + 0.5)) + " s"
                   : "no answer within " + seconds + " s";
    };
    if (r < 0) {
        why = "cannot be opened: " + stepError(r);
        return false;
    }
    out.clear();
    constexpr std::size_t kBlock = 1 << 16;
    for (;;) {
        // Tested before each read, so at most about one block beyond the limit is ever held. A
        // film of exactly `largest` bytes passes, and one byte more is refused.
        if (out.size() > largest) {
            why = "cannot be opened: larger than " + std::to_string(largest >> 20) + " MiB";
            break;
        }
        const std::size_t at = out.size();
        out.resize(at + kBlock);
        f.readBy = SteadyClock::now() + span;
        r = avio_read(io, out.data() + at, static_cast<int>(kBlock));
        // Cuts the block back to the bytes that arrived. An error counts as none, so `out` never
        // ends in filler.
        out.resize(at + static_cast<std::size_t>(std::max(r, 0)));
        if (r == AVERROR_EOF) {
            r = 0;
            break;
        }
        if (r < 0) {
            why = "cannot be opened: " + stepError(r);
            break;
        }
    }
    avio_closep(&io);
    // A partial film is thrown away, so on failure the caller gets a reason and no bytes.
    if (!why.empty()) out.clear();
    return why.empty();
}

class FfmpegVideo final : public VideoBackend {
public:
    // The options are copied, so the caller's need not outlive this object. The log level set here
    // is FFmpeg's global one and applies to the whole process.
    explicit FfmpegVideo(const FfmpegVideoOptions& options) : options_(options) {
        // Faults reach the game's log through the stream's error; FFmpeg's own lines would only
        // repeat them on the terminal.
        av_log_set_level(AV_LOG_QUIET);
    }

    std::unique_ptr<VideoStream> open(const VideoAddress& address, bool withSound) override {
        // The null pointer in place of the bytes makes the stream open the address itself. Opening
        // goes on in the stream's worker, so its faults show in the stream's state and not here.
        return std::make_unique<FfmpegStream>(options_, address, nullptr, withSound);
    }

    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           const std::string& shown, bool withSound) override {
        // Only the text to show is filled in: the stream reads from the bytes and never opens this
        // address.
        VideoAddress a;
        a.shown = shown;
        return std::make_unique<FfmpegStream>(options_, a, std::move(bytes), withSound);
    }

    VideoPacing pacing() const override { return options_.pacing; }

private:
    FfmpegVideoOptions options_;
};

} // namespace

} // namespace vigil

// The module's entry points, the only names it shows; the loader finds them with dlsym.
extern "C" __attribute__((visibility("default"))) long vigil_ffmpeg_module_stamp() {
    return vigil::ffmpegModuleStamp();
}

// The caller owns the object returned. `options` must not be null, and may go away after the call
// because it is copied.
extern "C" __attribute__((visibility("default"))) vigil::VideoBackend*
vigil_make_ffmpeg_video(const vigil::FfmpegVideoOptions* options) {
    // An exception must not cross this C interface, so a failed construction comes back as null.
    try {
        return new vigil::FfmpegVideo(*options);
    } catch (...) {
        return nullptr;
    }
}

// None of the pointers may be null. Use `out` only when this returns true.
extern "C" __attribute__((visibility("default"))) bool
vigil_ffmpeg_fetch(const vigil::FfmpegVideoOptions* options, const vigil::VideoAddress* address, std::size_t largest,
                   std::vector<std::uint8_t>* out, std::string* why) {
    try {
        return vigil::fetchFilm(*options, *address, largest, *out, *why);
    } catch (...) {
        *why = "cannot be opened: out of memory";
        return false;
    }
}
