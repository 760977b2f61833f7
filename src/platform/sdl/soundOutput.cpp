#include "platform/sdl/soundOutput.hpp"

#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/sdl/streamChannel.hpp"
#include "platform/sound/soundFile.hpp"
#include "platform/sound/synth.hpp"
#include "platform/video/video.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>

namespace vigil {

namespace fs = std::filesystem;

namespace {

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xffffu);
    put16(b, v >> 16);
}

// The synthesizer's samples as a WAV file in memory: the one format the mixer both reads from
// memory and converts to whatever the device wants.
std::vector<std::uint8_t> wavBytes(const Rendered& r) {
    const auto dataBytes = static_cast<std::uint32_t>(r.samples.size() * 2);
    const auto channels = static_cast<std::uint32_t>(r.channels);
    const auto rate = static_cast<std::uint32_t>(r.rate);
    std::vector<std::uint8_t> b;
    b.reserve(44 + dataBytes);
    for (char c : std::string_view("RIFF")) b.push_back(static_cast<std::uint8_t>(c));
    put32(b, 36 + dataBytes);
    for (char c : std::string_view("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    put32(b, 16);
    put16(b, 1); // integer PCM
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * 2);
    put16(b, channels * 2);
    put16(b, 16);
    for (char c : std::string_view("data")) b.push_back(static_cast<std::uint8_t>(c));
    put32(b, dataBytes);
    for (std::int16_t s : r.samples) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

struct Synthesized {
    std::string name;
    std::shared_ptr<const Sound> loop; // a loop is kept as tones, to be synthesized as it plays
    std::vector<float> samples;        // an effect for a mixer of floats, as it plays it
    std::vector<std::uint8_t> wav;     // an effect for any other mixer, to convert
    std::string error;
};

// A mixer of floats is given the effects in its own form, made as SDL would convert them, so
// nothing is held twice; another is given a WAV file to convert.
Synthesized synthesize(const fs::path& file, int channels, int rate, bool floats) {
    Synthesized out;
    try {
        Sound sound = loadSound(file);
        out.name = sound.name;
        if (sound.loops) {
            out.loop = std::make_shared<const Sound>(std::move(sound));
        } else {
            const Rendered r = renderSound(sound, channels, rate);
            if (floats) {
                out.samples.resize(r.samples.size());
                for (std::size_t i = 0; i < r.samples.size(); ++i)
                    out.samples[i] = static_cast<float>(r.samples[i]) * (1.0f / 32768.0f);
            } else {
                out.wav = wavBytes(r);
            }
        }
    } catch (const SoundError& e) {
        out.error = e.what(); // it names the file
    } catch (const std::exception& e) {
        out.error = file.string() + ": " + e.what();
    }
    return out;
}

// ALSA reports every card it looks for and does not find straight to the terminal, a dozen lines
// on a machine without sound; the one line that matters is our own warning. ALSA is loaded
// here only to hand it a handler that drops those lines; SDL loads the same library later.
extern "C" void dropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(dropAlsaLine);
        return true; // kept loaded: the handler must outlive every use of the library
    }();
    (void)done;
}

// A loop synthesized a callback at a time, on the audio thread.
class LoopSource final : public StreamSource {
public:
    LoopSource(const Sound& sound, int channels, int rate) : stream_(sound, channels, rate) {}
    void pull(std::int16_t* out, std::size_t frames, int) override { stream_.render(out, frames); }

private:
    SynthStream stream_;
};

// A film's sound, decoded ahead into its feed (stereo at the feed's rate), taken a callback at a time.
class FeedSource final : public StreamSource {
public:
    explicit FeedSource(std::shared_ptr<AudioFeed> feed) : feed_(std::move(feed)) {}
    void pull(std::int16_t* out, std::size_t frames, int channels) override {
        if (channels == AudioFeed::kChannels) {
            feed_->read(out, frames);
            return;
        }
        // A mono device: both sides in one, a piece at a time.
        std::int16_t pair[2 * 256];
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(256, frames - done);
            feed_->read(pair, n);
            for (std::size_t i = 0; i < n; ++i)
                out[done + i] = static_cast<std::int16_t>((pair[2 * i] + pair[2 * i + 1]) / 2);
            done += n;
        }
    }

private:
    std::shared_ptr<AudioFeed> feed_;
};

} // namespace

SoundOutput::Mirror::Mirror() = default;
SoundOutput::Mirror::Mirror(Mirror&&) noexcept = default;
SoundOutput::Mirror& SoundOutput::Mirror::operator=(Mirror&&) noexcept = default;
SoundOutput::Mirror::~Mirror() = default;

std::unique_ptr<SoundOutput> SoundOutput::open(const fs::path& dataDir, Log& log) {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.warning(std::string("no sound: SDL could not start its audio: ") + SDL_GetError());
        return nullptr;
    }
    // Floats: the mixer sums channels without clipping them, and the limiter has the true peaks
    // to work on; SDL converts to whatever the device takes after that.
    if (Mix_OpenAudio(kSynthRate, AUDIO_F32SYS, 2, 1024) != 0) {
        log.warning(std::string("no sound: cannot open the audio device: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The mixer marks a pause with the tick count, so a pause within the first millisecond of
    // SDL's clock would not hold.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    std::unique_ptr<SoundOutput> out(new SoundOutput(log));
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) != 0) {
        // Rendered at the device's own rate, the mixer has no resampling to do.
        out->rate_ = rate;
        out->channels_ = channels >= 2 ? 2 : 1;
    }
    if (format == AUDIO_F32SYS) {
        // Only where the mixer's layout is the effects' own: on a device of more channels (5.1)
        // the mixer takes only frames of all of them, and a WAV is converted to those.
        out->floats_ = channels == out->channels_;
        out->mixChannels_ = std::max(1, channels);
        out->limiter_ = std::make_unique<Limiter>(out->rate_, out->mixChannels_);
        Mix_SetPostMix(limitMix, out.get());
    } else {
        log.warning("sound: the mixer runs in format " + std::to_string(format) +
                    ", so nothing keeps it from clipping");
    }
    out->allocated_ = Mix_AllocateChannels(16);
    for (int c = out->allocated_ - 1; c >= 0; --c) out->freeChannels_.push_back(c);
    out->loadClips(dataDir);
    return out;
}

std::unique_ptr<SoundOutput> SoundOutput::openOnWorker(const fs::path& dataDir, Log& log) {
    auto out = open(dataDir, log);
    SDL_TLSCleanup(); // SDL frees its per-thread data (the error text) only for threads it made
    return out;
}

SoundOutput::~SoundOutput() {
    Mix_SetPostMix(nullptr, nullptr);
    mirrors_.clear(); // their streams halt their channels
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SoundOutput::loadClips(const fs::path& dataDir) {
    std::vector<fs::path> files;
    for (const char* folder : {"sounds", "music"}) {
        std::error_code ec;
        for (fs::directory_iterator it(dataDir / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".json") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    // One after another: loops are kept as tones and effects are short, so there is little to
    // render, and a thread a file would leave a heap of its own behind each.
    for (const auto& f : files) {
        Synthesized s = synthesize(f, channels_, rate_, floats_);
        if (!s.error.empty()) {
            log_->error("sound " + s.error);
            continue;
        }
        // The same name twice: the later file wins, as it does between two effects.
        if (auto old = chunks_.find(s.name); old != chunks_.end()) {
            Mix_FreeChunk(old->second);
            chunks_.erase(old);
        }
        samples_.erase(s.name);
        loops_.erase(s.name);
        if (s.loop) {
            loops_[s.name] = std::move(s.loop);
            continue;
        }
        Mix_Chunk* c = nullptr;
        if (floats_) {
            std::vector<float>& kept = samples_[s.name] = std::move(s.samples);
            c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(kept.data()),
                                  static_cast<Uint32>(kept.size() * sizeof(float)));
        } else {
            c = Mix_LoadWAV_RW(SDL_RWFromConstMem(s.wav.data(), static_cast<int>(s.wav.size())), 1);
        }
        if (!c) {
            log_->error("sound " + s.name + ": the mixer refused it: " + Mix_GetError());
            samples_.erase(s.name);
            continue;
        }
        chunks_[s.name] = c;
    }
    log_->debug("sound: " + std::to_string(chunks_.size()) + " effects and " + std::to_string(loops_.size()) +
                " streamed loops at " + std::to_string(rate_) + " Hz");
}

Mix_Chunk* SoundOutput::chunk(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
    if (loops_.count(clip)) return nullptr;
    if (!clip.empty() && missing_.insert(clip).second) log_->warning("sound: no clip \"" + clip + "\"");
    return nullptr;
}

SoundOutput::Mirror& SoundOutput::mirrorOf(const SoundSource& source, std::uint64_t serial) {
    for (auto& m : mirrors_)
        if (m.source == &source && m.serial == serial) return m;
    Mirror m;
    m.source = &source;
    m.serial = serial;
    m.channel = takeChannel();
    if (m.channel >= 0) Mix_Volume(m.channel, MIX_MAX_VOLUME);
    mirrors_.push_back(std::move(m));
    return mirrors_.back();
}

int SoundOutput::takeChannel() {
    if (freeChannels_.empty()) {
        const int grown = Mix_AllocateChannels(allocated_ + 16);
        for (int c = grown - 1; c >= allocated_; --c) freeChannels_.push_back(c);
        allocated_ = grown;
    }
    if (freeChannels_.empty()) return -1;
    const int c = freeChannels_.back();
    freeChannels_.pop_back();
    return c;
}

std::unique_ptr<StreamChannel> SoundOutput::openStream(std::shared_ptr<StreamSource> source, std::string& error) {
    const int channel = takeChannel();
    if (channel < 0) {
        error = "no free mixer channel";
        return nullptr;
    }
    Mix_Volume(channel, MIX_MAX_VOLUME);
    auto stream = StreamChannel::start(std::move(source), channel, error);
    if (!stream) {
        freeChannels_.push_back(channel);
        return nullptr;
    }
    if (suspended_) Mix_Pause(channel);
    stream->onReleased([this](int c) {
        Mix_Resume(c);
        freeChannels_.push_back(c);
    });
    return stream;
}

void SoundOutput::play(Mirror& m, const SoundSource& s) {
    const int ch = m.channel;
    m.stream.reset(); // halts a loop still playing there
    m.feed = s.feed.get();
    if (s.feed) {
        std::string error;
        if (rate_ != AudioFeed::kRate && !warnedRate_) {
            warnedRate_ = true;
            log_->warning("sound: films are at " + std::to_string(AudioFeed::kRate) + " Hz, the device at " +
                          std::to_string(rate_) + " Hz; their sound will be off pitch");
        }
        m.stream = StreamChannel::start(std::make_shared<FeedSource>(s.feed), ch, error);
        if (!m.stream) log_->warning("sound: cannot play a film's sound: " + error);
    } else if (auto loop = loops_.find(s.clip); loop != loops_.end()) {
        std::string error;
        m.stream = StreamChannel::start(std::make_shared<LoopSource>(*loop->second, channels_, rate_), ch, error);
        if (!m.stream) log_->warning("sound: cannot play \"" + s.clip + "\": " + error);
    } else if (Mix_Chunk* c = chunk(s.clip)) {
        Mix_PlayChannel(ch, c, s.loop ? -1 : 0);
    } else {
        Mix_HaltChannel(ch);
        return;
    }
    if (suspended_) Mix_Pause(ch);
}

void SoundOutput::release(Mirror& m) {
    m.stream.reset();
    if (m.channel < 0) return;
    Mix_HaltChannel(m.channel);
    Mix_Resume(m.channel);
    freeChannels_.push_back(m.channel);
    m.channel = -1;
}

void SoundOutput::follow(Mirror& m, const SoundSource& s, bool switchedOn, bool held) {
    if (m.channel < 0) return;
    const int ch = m.channel;
    if (!switchedOn) {
        // A switched-off source falls silent and forgets what was asked of it meanwhile.
        if (Mix_Playing(ch)) Mix_HaltChannel(ch);
        m.plays = s.plays();
        return;
    }
    // A film's sound (the intro, an advert) is heard as music is: off with the music switch and
    // at the music's volume, so a player who silenced the music is not met by a loud film.
    const float gain = s.feed ? filmGain_ : loops_.count(s.clip) ? musicGain_ : effectsGain_;
    const int volume = static_cast<int>(std::lround(std::clamp(s.volume, 0.0f, 1.0f) * gain * MIX_MAX_VOLUME));
    if (volume != m.volume) {
        Mix_Volume(ch, volume);
        m.volume = volume;
    }
    // A film's sound handed over after the play (a film that opened late) starts when it comes.
    const bool newFeed = s.feed && s.feed.get() != m.feed && s.isPlaying();
    if (s.plays() != m.plays || newFeed) {
        m.plays = s.plays();
        play(m, s);
        m.paused = false;
    }
    if (!s.isPlaying() && !s.isPaused()) {
        if (Mix_Playing(ch)) Mix_HaltChannel(ch);
        m.paused = false;
    } else if ((s.isPaused() || held) != m.paused) {
        m.paused = s.isPaused() || held;
        if (m.paused)
            Mix_Pause(ch);
        else if (!suspended_)
            Mix_Resume(ch);
    }
}

void SoundOutput::update(const World& world) {
    for (auto& m : mirrors_) m.seen = false;
    // While an exclusive source (an advert) plays, it has the sound to itself.
    bool exclusive = false;
    for (const SceneObject* o : world.objects()) {
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (const auto* s = componentAs<SoundSource>(*c); s && s->exclusive && s->isPlaying()) exclusive = true;
    }
    for (const SceneObject* o : world.objects()) {
        if (o->destroyed()) continue;
        for (const auto& c : o->components()) {
            const auto* s = componentAs<SoundSource>(*c);
            if (!s) continue;
            Mirror& m = mirrorOf(*s, o->serial());
            m.seen = true;
            follow(m, *s, o->activeInHierarchy(), exclusive && !s->exclusive);
        }
    }
    // Sources destroyed or left behind by a scene load.
    for (auto& m : mirrors_)
        if (!m.seen) release(m);
    std::erase_if(mirrors_, [](const Mirror& m) { return !m.seen; });
}

SoundOutput::ChannelState SoundOutput::channelOf(const SoundSource& source) const {
    ChannelState state;
    for (const auto& m : mirrors_) {
        if (m.source != &source || m.serial != source.object().serial() || m.channel < 0) continue;
        state.assigned = true;
        state.sounding = Mix_Playing(m.channel) != 0;
        state.paused = state.sounding && Mix_Paused(m.channel) != 0;
        state.volume = Mix_Volume(m.channel, -1);
    }
    return state;
}

int SoundOutput::soundingChannels() const { return Mix_Playing(-1); }

void SoundOutput::limitMix(void* self, std::uint8_t* stream, int bytes) {
    auto* out = static_cast<SoundOutput*>(self);
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * static_cast<std::size_t>(out->mixChannels_));
    // The stream is the mixer's own float buffer, aligned for floats.
    out->limiter_->process(reinterpret_cast<float*>(stream), frames);
}

// The slider's steps sound even: a gain that follows the square of the setting, so 50 is about
// a quarter of the full amplitude (12 dB down), as an ear expects half way to be.
void SoundOutput::setVolumes(int music, int effects, bool musicOn) {
    auto gain = [](int v) {
        const float f = static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
        return f * f;
    };
    musicGain_ = gain(music) * musicUnderEffects();
    effectsGain_ = gain(effects);
    // A film plays alone (the intro, an advert): at the music's volume, without the step down
    // the music takes under a fight's effects.
    filmGain_ = musicOn ? gain(music) : 0.0f;
}

void SoundOutput::suspend(bool on) {
    if (on == suspended_) return;
    suspended_ = on;
    for (const auto& m : mirrors_) {
        if (m.channel < 0) continue;
        if (on)
            Mix_Pause(m.channel);
        else if (!m.paused)
            Mix_Resume(m.channel);
    }
}

} // namespace vigil
