/*
 * Encodes pictures and a sound track into one MP4 through FFmpeg. The constructor opens both
 * encoders and writes the header, so a film that can't be made fails there. Each picture is then
 * converted, encoded and drained to the file, and the sound catches up to the same moment, which
 * keeps the two streams interleaved. The sound must be set before finish, which writes the rest of
 * it, flushes both encoders and writes the index. Destruction only releases resources: without
 * finish the film has no index.
 */
#include "films/filmWriter.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <stdexcept>

namespace vigil::films {

namespace {

constexpr int kRate = 44100;

// FFmpeg reports failure as a negative number; zero and positive results are successes and pass.
void check(int r, const std::string& what) {
    if (r >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(r, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
}

} // namespace

// Owns every FFmpeg object. If the constructor throws halfway, this is already held by impl_, so
// the destructor frees whatever had been made.
struct FilmWriter::Impl {
    int width = 0, height = 0, scale = 1, fps = 30;
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* block = nullptr;
    AVPacket* packet = nullptr;
    // Counts the pictures taken; it is both the next picture's timestamp and the clock that
    // writeSound follows.
    std::int64_t pictures = 0;
    std::vector<std::int16_t> sound;
    std::size_t soundAt = 0; // frames of sound written
    // Counts samples sent, padding included, so it passes soundAt only when the last block is
    // padded.
    std::int64_t soundPts = 0;
    bool finished = false;

    ~Impl() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&block);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (out) {
            // Freeing the format context doesn't close its file, so that is done first.
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    void drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that it has been flushed; neither is
            // an error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "encoding");
            // Writing the header may change a stream's time base, so timestamps are converted from
            // the encoder's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves it blank, ready for the next
            // round.
            check(av_interleaved_write_frame(out, packet), "writing");
        }
    }

    // Sound up to the time of the pictures written so far, in the encoder's blocks.
    void writeSound(bool all) {
        if (!audio) return;
        const std::size_t frames = sound.size() / 2;
        // One picture at 30 fps allows 44100 / 30 = 1470 frames of sound, enough for one block of
        // 1024; two allow 2940, so a second follows.
        const std::size_t upTo = all ? frames : std::min(frames, static_cast<std::size_t>(pictures * kRate / fps));
        const auto blockSize = static_cast<std::size_t>(audio->frame_size > 0 ? audio->frame_size : 1024);
        // While pictures are still coming, only full blocks go out. At the end a single remaining
        // frame is enough for another block.
        while (soundAt + (all ? 1 : blockSize) <= upTo && soundAt < frames) {
            const std::size_t n = std::min(blockSize, frames - soundAt);
            // The encoder may still hold the last block's buffer; this gives a fresh one if so.
            check(av_frame_make_writable(block), "sound block");
            block->nb_samples = static_cast<int>(blockSize);
            auto* left = reinterpret_cast<float*>(block->data[0]);
            auto* right = reinterpret_cast<float*>(block->data[1]);
            for (std::size_t i = 0; i < blockSize; ++i) {
                // Past the end of the sound the block is filled with silence, since it is sent at
                // full size.
                const bool real = i < n;
                left[i] = real ? static_cast<float>(sound[(soundAt + i) * 2]) / 32768.0f : 0.0f;
                right[i] = real ? static_cast<float>(sound[(soundAt + i) * 2 + 1]) / 32768.0f : 0.0f;
            }
            block->pts = soundPts;
            soundPts += static_cast<std::int64_t>(blockSize);
            soundAt += n;
            check(avcodec_send_frame(audio, block), "encoding sound");
            drain(audio, audioStream);
        }
    }
};

FilmWriter::FilmWriter(const std::filesystem::path& file, int width, int height, int scale, int fps)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.width = width;
    m.height = height;
    m.scale = scale;
    m.fps = fps;
    // The name ends in .m4v, which FFmpeg would take for a bare MPEG-4 stream: say MP4.
    check(avformat_alloc_output_context2(&m.out, nullptr, "mp4", file.string().c_str()), "the film's container");
    m.out->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* vc = avcodec_find_encoder_by_name("libx264");
    if (!vc) vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) throw std::runtime_error("no H.264 or MPEG-4 encoder");
    m.video = avcodec_alloc_context3(vc);
    m.video->width = width * scale;
    m.video->height = height * scale;
    // One tick is one picture, so a picture's timestamp is simply its number.
    m.video->time_base = AVRational{1, fps};
    m.video->framerate = AVRational{fps, 1};
    m.video->pix_fmt = AV_PIX_FMT_YUV420P;
    m.video->gop_size = fps * 2;
    m.video->thread_count = 1; // the same film from the same data, every time
    m.video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (std::string(vc->name) == "libx264") {
        av_opt_set(m.video->priv_data, "preset", "slow", 0);
        av_opt_set(m.video->priv_data, "tune", "animation", 0);
        av_opt_set(m.video->priv_data, "crf", "20", 0);
        // One picture to refer back to and none ahead: the game's decoder then holds two
        // pictures instead of the dozen and more the preset's references and B-frames need.
        m.video->refs = 1;
        m.video->max_b_frames = 0;
    } else {
        m.video->flags |= AV_CODEC_FLAG_QSCALE;
        m.video->global_quality = FF_QP2LAMBDA * 3;
    }
    // MP4 keeps the codec's headers in the container, not in the stream. The encoder must know
    // before it is opened.
    if (m.out->oformat->flags & AVFMT_GLOBALHEADER) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(m.video, vc, nullptr), "the picture encoder");
    m.videoStream = avformat_new_stream(m.out, nullptr);
    // Copied after opening, because opening fills in those headers.
    check(avcodec_parameters_from_context(m.videoStream->codecpar, m.video), "the picture stream");
    m.videoStream->time_base = m.video->time_base;

    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!ac) throw std::runtime_error("no AAC encoder");
    m.audio = avcodec_alloc_context3(ac);
    m.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.audio->sample_rate = kRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&m.audio->ch_layout, &stereo);
    m.audio->bit_rate = 128000;
    m.audio->time_base = AVRational{1, kRate};
    m.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (m.out->oformat->flags & AVFMT_GLOBALHEADER) m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(m.audio, ac, nullptr), "the sound encoder");
    m.audioStream = avformat_new_stream(m.out, nullptr);
    check(avcodec_parameters_from_context(m.audioStream->codecpar, m.audio), "the sound stream");
    m.audioStream->time_base = m.audio->time_base;

    m.picture = av_frame_alloc();
    m.picture->format = m.video->pix_fmt;
    m.picture->width = m.video->width;
    m.picture->height = m.video->height;
    // The buffer's size follows from the format and dimensions, so they are set first.
    check(av_frame_get_buffer(m.picture, 0), "a picture");
    m.block = av_frame_alloc();
    m.block->format = m.audio->sample_fmt;
    m.block->sample_rate = kRate;
    av_channel_layout_copy(&m.block->ch_layout, &stereo);
    // Must be the same block size, fallback included, that writeSound fills.
    m.block->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 1024;
    check(av_frame_get_buffer(m.block, 0), "a block of sound");
    m.packet = av_packet_alloc();
    // Each virtual pixel becomes a square of film pixels: nearest neighbour keeps them crisp.
    m.scaler = sws_getContext(width, height, AV_PIX_FMT_RGB32_1, width * scale, height * scale, AV_PIX_FMT_YUV420P,
                              SWS_POINT, nullptr, nullptr, nullptr);
    if (!m.scaler) throw std::runtime_error("no picture converter");

    // The file is opened only now, so a missing encoder is found before an existing film is
    // overwritten.
    check(avio_open(&m.out->pb, file.string().c_str(), AVIO_FLAG_WRITE), "cannot write " + file.string());
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "+faststart", 0);
    // The result is kept until the options are freed, because check may throw.
    const int r = avformat_write_header(m.out, &opts);
    av_dict_free(&opts);
    check(r, "the film's header");
}

FilmWriter::~FilmWriter() = default;

std::string FilmWriter::videoCodec() const { return impl_->video->codec->name; }

void FilmWriter::setSound(std::vector<std::int16_t> samples) { impl_->sound = std::move(samples); }

void FilmWriter::addPicture(const Frame& frame) {
    Impl& m = *impl_;
    // The converter reads a fixed number of rows and bytes, so a smaller picture would be read
    // past its end.
    if (frame.width != m.width || frame.height != m.height) throw std::runtime_error("a picture of the wrong size");
    check(av_frame_make_writable(m.picture), "a picture");
    const std::uint8_t* src[4] = {reinterpret_cast<const std::uint8_t*>(frame.pixels.data()), nullptr, nullptr,
                                  nullptr};
    const int stride[4] = {m.width * 4, 0, 0, 0};
    sws_scale(m.scaler, src, stride, 0, m.height, m.picture->data, m.picture->linesize);
    m.picture->pts = m.pictures++;
    check(avcodec_send_frame(m.video, m.picture), "encoding a picture");
    m.drain(m.video, m.videoStream);
    m.writeSound(false);
}

void FilmWriter::finish() {
    Impl& m = *impl_;
    if (m.finished) return;
    // Set before the work, so a second call does nothing even if the first one threw.
    m.finished = true;
    m.writeSound(true);
    // A null picture tells the encoder that no more will come, and it gives up what it was holding
    // back.
    check(avcodec_send_frame(m.video, nullptr), "finishing the pictures");
    m.drain(m.video, m.videoStream);
    check(avcodec_send_frame(m.audio, nullptr), "finishing the sound");
    m.drain(m.audio, m.audioStream);
    check(av_write_trailer(m.out), "the film's index");
    // This also clears the pointer, so the destructor won't close the file again.
    avio_closep(&m.out->pb);
}

} // namespace vigil::films
