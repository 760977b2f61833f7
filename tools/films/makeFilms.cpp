// Makes the game's films from its own art, scenes and synthesizer: the intro (the logo's reveal
// and the knight taking the road) and the house advert (a trailer cut from a scripted fight).
//
//     makeFilms DATA_DIR OUT_DIR [--short]
//
// writes OUT_DIR/intro/648x432_v1.m4v and OUT_DIR/ads/trailer_v1.m4v. --short makes one-second
// films, for the test that the tool still works. The films are committed in data/video/;
// run this again after changing what they show.

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "films/filmWriter.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/pixelFont.hpp"
#include "platform/sound/soundFile.hpp"
#include "platform/sound/synth.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vigil::films {

namespace fs = std::filesystem;

namespace {

// The films are the virtual screen at the width of a 3:2 window, each pixel three film pixels
// wide: 216 x 144 becomes 648 x 432.
constexpr int kWidth = 216, kHeight = 144, kScale = 3, kFps = 30, kRate = 44100;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smooth(double v) {
    v = clamp01(v);
    return v * v * (3 - 2 * v);
}

// --- sound ---------------------------------------------------------------------------------------

class SoundBank {
public:
    explicit SoundBank(const fs::path& dataDir) {
        for (const char* folder : {"sounds", "music"})
            for (const auto& e : fs::directory_iterator(dataDir / folder))
                if (e.path().extension() == ".json") {
                    const Sound s = loadSound(e.path());
                    clips_[s.name] = renderSound(s, 2, kRate).samples;
                }
    }
    const std::vector<std::int16_t>& clip(const std::string& name) const {
        auto it = clips_.find(name);
        if (it == clips_.end()) throw std::runtime_error("no sound \"" + name + "\"");
        return it->second;
    }

private:
    std::map<std::string, std::vector<std::int16_t>> clips_;
};

// A sound track being put together in floating point, then limited to 16 bits.
class Track {
public:
    explicit Track(double seconds) : mix_(static_cast<std::size_t>(seconds * kRate) * 2, 0.0f) {}

    /// `clip` from `at` seconds, looping to fill `length` seconds when `length` is given.
    void add(const std::vector<std::int16_t>& clip, double at, float volume, double length = 0) {
        if (clip.empty()) return;
        const auto start = static_cast<std::size_t>(std::max(0.0, at) * kRate) * 2;
        const std::size_t count = length > 0 ? static_cast<std::size_t>(length * kRate) * 2 : clip.size();
        for (std::size_t i = 0; i < count && start + i < mix_.size(); ++i)
            mix_[start + i] += volume * static_cast<float>(clip[i % clip.size()]) / 32768.0f;
    }
    /// Fades everything in over the first `in` seconds and out over the last `out`.
    void fade(double in, double out) {
        const std::size_t frames = mix_.size() / 2;
        for (std::size_t f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f) / kRate, end = static_cast<double>(frames) / kRate;
            const auto g =
                static_cast<float>(std::min(in > 0 ? clamp01(t / in) : 1.0, out > 0 ? clamp01((end - t) / out) : 1.0));
            mix_[f * 2] *= g;
            mix_[f * 2 + 1] *= g;
        }
    }
    std::vector<std::int16_t> samples() const {
        float peak = 0;
        for (float v : mix_) peak = std::max(peak, std::fabs(v));
        const float gain = peak > 0.89f ? 0.89f / peak : 1.0f; // about -1 dBFS at the loudest
        std::vector<std::int16_t> out(mix_.size());
        for (std::size_t i = 0; i < mix_.size(); ++i)
            out[i] = static_cast<std::int16_t>(std::lround(mix_[i] * gain * 32767.0f));
        return out;
    }

private:
    std::vector<float> mix_;
};

// --- pictures ------------------------------------------------------------------------------------

class Stage {
public:
    explicit Stage(const fs::path& dataDir) : font_(nullptr) {
        std::string error;
        if (!pictures_.loadDirectory(dataDir / "art", error)) throw std::runtime_error("art: " + error);
        font_ = std::make_unique<PixelFont>(pictures_);
    }

    const Picture& picture(const std::string& name) const {
        const Picture* p = pictures_.find(name);
        if (!p) throw std::runtime_error("no picture \"" + name + "\"");
        return *p;
    }

    /// `name` with its top left at (x, y), `scale` screen pixels a texel, faded by `alpha`.
    void draw(Canvas& c, const std::string& name, double x, double y, int scale = 1, double alpha = 1) const {
        draw(c, picture(name), x, y, scale, alpha);
    }
    void draw(Canvas& c, const Picture& p, double x, double y, int scale = 1, double alpha = 1,
              int clipRight = 1 << 20) const {
        Blit b;
        b.picture = &p;
        b.left = static_cast<int>(std::floor(x));
        b.top = static_cast<int>(std::floor(y));
        b.right = std::min(b.left + p.width * scale, clipRight);
        b.bottom = b.top + p.height * scale;
        b.originX = static_cast<float>(b.left);
        b.originY = static_cast<float>(b.top);
        b.scaleX = b.scaleY = static_cast<float>(scale);
        b.tint.a = static_cast<float>(alpha);
        c.draw(b);
    }
    /// A picture that repeats across the screen, slid left by `offset` pixels.
    void tile(Canvas& c, const std::string& name, double offset) const {
        const Picture& p = picture(name);
        const int shift = static_cast<int>(std::floor(std::fmod(offset, p.width)));
        for (int x = -shift; x < kWidth; x += p.width) draw(c, p, x, kHeight - p.height);
    }
    /// A line of text centred on `centreX`, each font pixel `scale` screen pixels.
    void text(Canvas& c, const std::string& line, double centreX, double top, int scale, Rgba colour,
              double alpha = 1) {
        const int w = font_->width(line), h = font_->lineHeight();
        Frame small;
        small.resize(w + 2, h + 2);
        std::vector<int> columns;
        Canvas sc(small, columns);
        constexpr Rgba kKey = 0xff00ffffu;
        sc.clear(kKey);
        const Tint shadow{0.08f, 0.06f, 0.12f, 1};
        font_->drawLine(sc, line, 1, 2, shadow);
        const Tint ink{rgbaRed(colour) / 255.0f, rgbaGreen(colour) / 255.0f, rgbaBlue(colour) / 255.0f, 1};
        font_->drawLine(sc, line, 1, 1, ink);
        Picture p;
        p.width = small.width;
        p.height = small.height;
        p.rgba = small.pixels;
        for (auto& px : p.rgba)
            if (px == kKey) px = 0;
        draw(c, p, centreX - static_cast<double>(p.width * scale) / 2, top, scale, alpha);
    }
    /// A dark strip across the screen, for captions.
    static void strip(Canvas& c, int top, int height, double alpha) {
        c.fillRect(0, top, kWidth, top + height, Tint{0.06f, 0.05f, 0.1f, static_cast<float>(0.8 * alpha)});
    }
    static void black(Canvas& c, double alpha) {
        if (alpha > 0) c.fillRect(0, 0, kWidth, kHeight, Tint{0, 0, 0, static_cast<float>(clamp01(alpha))});
    }

private:
    PictureLibrary pictures_;
    std::unique_ptr<PixelFont> font_;
};

constexpr Rgba kGold = 0xf8cc4aff, kPale = 0xe8e0d0ff;

// --- the intro -----------------------------------------------------------------------------------

// Six seconds: a dusk meadow fades in; the logo is drawn on from left to right and shines; the
// knight walks in and takes the road while the meadow scrolls; the byline types out; all fades.
void makeIntro(const fs::path& dataDir, const fs::path& file, double length, const SoundBank& sounds) {
    Stage stage(dataDir);
    FilmWriter film(file, kWidth, kHeight, kScale, kFps);
    Track track(length);
    track.add(sounds.clip("intro"), 0, 0.55f, length);
    track.fade(0.4, 0.9);
    const double reveal = std::min(0.7, length * 0.1), shine = std::min(2.2, length * 0.35);
    track.add(sounds.clip("swing"), reveal, 0.7f);
    track.add(sounds.clip("sword"), shine, 0.6f);
    film.setSound(track.samples());

    const std::string byline = "A KNIGHT HOLDS THE ROAD";
    const int frames = static_cast<int>(length * kFps);
    Frame frame;
    frame.resize(kWidth, kHeight);
    std::vector<int> columns;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFps;
        Canvas c(frame, columns);
        c.clear(0x140f1eff);
        // The road: far, middle and near layers slide at their own speeds once he walks.
        const double walkStart = length * 0.3, walked = std::max(0.0, t - walkStart);
        stage.tile(c, "bg_meadow_far", walked * 4);
        stage.tile(c, "bg_meadow_mid", walked * 10);
        stage.tile(c, "bg_meadow_near", walked * 24);
        // The knight comes in from the left, then holds his place while the road moves under him.
        const double enter = smooth((t - walkStart * 0.6) / (length * 0.3));
        const double kx = -24 + enter * 82;
        const int step = static_cast<int>(t * 10) % 4;
        stage.draw(c, "knight_walk_" + std::to_string(step), kx, 90, 1);
        // The logo, drawn on from left to right, then its glint.
        const Picture& logo = stage.picture("logo_vigil");
        const double lx = (kWidth - logo.width * 1.0) / 2, ly = 14;
        const double drawn = smooth((t - reveal) / 0.9);
        if (drawn > 0) stage.draw(c, logo, lx, ly, 1, 1, static_cast<int>(lx + logo.width * drawn));
        const int glint = static_cast<int>((t - shine) * 12);
        if (glint >= 0 && glint < 6) stage.draw(c, "logo_shine_" + std::to_string(glint), lx, ly);
        // The byline types out under it.
        const double typed = (t - shine - 0.6) * 14;
        if (typed > 0) {
            const auto n = static_cast<std::size_t>(std::min<double>(typed, static_cast<double>(byline.size())));
            std::string shown = byline.substr(0, n);
            shown.append(byline.size() - n, ' ');
            stage.text(c, shown, kWidth / 2.0, 48, 1, kPale);
        }
        Stage::black(c, std::max(1 - t / 0.6, (t - (length - 0.7)) / 0.6));
        film.addPicture(frame);
    }
    film.finish();
    std::printf("%s: %.1f s, %s and AAC\n", file.string().c_str(), length, film.videoCodec().c_str());
}

// --- the advert ----------------------------------------------------------------------------------

// Follows the sound sources of a running game and mixes what they play into a track, as the
// window's mixer would: one clip a source, a new play cutting the old one off.
class Listener {
public:
    Listener(const SoundBank& sounds, Track& track) : sounds_(sounds), track_(track) {}

    void follow(const World& world, double at) {
        for (const SceneObject* o : world.objects()) {
            if (o->destroyed() || !o->activeInHierarchy() || o->name() == "BackgroundMusic") continue;
            for (const auto& component : o->components()) {
                const auto* s = dynamic_cast<const SoundSource*>(component.get());
                if (!s) continue;
                int& seen = plays_[o->serial()];
                if (s->plays() > seen && !s->clip.empty()) track_.add(sounds_.clip(s->clip), at, 0.55f * s->volume);
                seen = s->plays();
            }
        }
    }

private:
    const SoundBank& sounds_;
    Track& track_;
    std::map<std::uint64_t, int> plays_;
};

void tapControl(Engine& engine, const char* name) {
    SceneObject* control = engine.world.find(name);
    if (!control) return;
    if (auto r = engine.world.screenRect(*control))
        engine.input.queueTap({r->left + r->width / 2, r->top + r->height / 2});
}

// A fight on the hills, cut between title cards: what the game is, shown by the game itself.
void makeTrailer(const fs::path& dataDir, const fs::path& file, double length, const SoundBank& sounds) {
    Stage stage(dataDir);
    FilmWriter film(file, kWidth, kHeight, kScale, kFps);
    Track track(length);
    Listener listener(sounds, track);

    GameOptions options;
    options.dataDir = dataDir;
    options.memoryStore = true;
    options.quietLog = true;
    options.seed = 7;
    options.ads = false;
    Game game(options);
    // A knight some stages into his road: a few levels, a sharper sword, the double strike. On
    // a whole record, as the game writes it: the game starts a save it cannot read afresh.
    Store& store = game.store();
    namespace key = progressKey;
    writeInitialRecord(store, vigil::kTagValid);
    store.setInt(key::cutscene, 1);
    store.setString(key::currentStage, "scene_4");
    store.setInt(key::stageNum, 4);
    store.setInt(key::strLvl, 6);
    store.setInt(key::agiLvl, 3);
    store.setInt(key::hpLvl, 4);
    store.setInt(key::swordLvl, 4);
    store.setInt(key::mobLvl, 3);
    store.setInt(key::currentCoins, 180);
    store.setInt(key::skillDoubleDamageActive, 1);
    store.setInt(key::skillDoubleDamageLvl, 1);
    store.setInt(key::sp, 13); // enough for the double strike the film shows
    Engine& engine = game.engine();
    engine.world.setScreenWidth(kWidth);
    // As a player comes to it: the first scene sets the game up, CONTINUE reads the save into
    // the hero state (a stage entered straight from the start would show a fresh knight on
    // stage 0), then the stage.
    SceneObject* hero = game.boot() ? engine.world.find("HeroVariables") : nullptr;
    if (!hero || !engine.world.invoke(*hero, "ContinueGame") || !engine.world.loadSceneNow("scene_4"))
        throw std::runtime_error("the game would not start in scene_4");
    if (const auto* hv = hero->get<HeroVariables>(); !hv || hv->strLvl != 6 || hv->swordLvl != 4)
        throw std::runtime_error("the hero state did not take the trailer's save");
    GameScreen screen(engine.world, dataDir / "art", game.log());

    const double titleEnd = std::min(2.5, length * 0.15), endCard = length - std::min(4.0, length * 0.22);
    track.add(sounds.clip("hills"), 0, 0.5f, length);
    track.fade(0.3, 1.2);

    struct Caption {
        double from, to;
        const char* text;
    };
    const Caption captions[] = {
        {titleEnd + 0.5, titleEnd + 3.0, "TAP TO STRIKE"},
        {titleEnd + 4.0, titleEnd + 6.5, "EARN COINS, GROW STRONGER"},
        {titleEnd + 7.5, endCard - 0.3, "EVERY STAGE ENDS IN A BOSS"},
    };

    const int frames = static_cast<int>(length * kFps);
    Frame frame;
    frame.resize(kWidth, kHeight);
    std::vector<int> columns;
    double nextTap = 0, game_t = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFps;
        // Two game frames a film frame: the game's own 1/60 s step.
        for (int k = 0; k < 2; ++k) {
            if (t >= titleEnd && game_t >= nextTap) {
                tapControl(engine, "AttackBtn");
                nextTap = game_t + 0.16;
            }
            if (t >= titleEnd + 6 && t < titleEnd + 6.05) tapControl(engine, "SkillDdamageBtn");
            engine.world.frame(1.0 / 60.0);
            game_t += 1.0 / 60.0;
            listener.follow(engine.world, t);
        }
        const Frame& shot = screen.draw();
        frame.pixels = shot.pixels;
        Canvas c(frame, columns);
        if (t < titleEnd || t >= endCard) {
            const double local = t < titleEnd ? t : t - endCard;
            const double span = t < titleEnd ? titleEnd : length - endCard;
            stage.draw(c, "bg_title", (kWidth - 160) / 2.0, 0);
            Stage::black(c, 0.35);
            const Picture& logo = stage.picture("logo_vigil");
            stage.draw(c, logo, (kWidth - logo.width * 2) / 2.0, 20, 2);
            const int glint = static_cast<int>((local - 0.5) * 12);
            if (glint >= 0 && glint < 6)
                stage.draw(c, "logo_shine_" + std::to_string(glint), (kWidth - logo.width * 2) / 2.0, 20, 2);
            if (t < titleEnd) {
                stage.text(c, "A KNIGHT HOLDS THE ROAD", kWidth / 2.0, 88, 1, kPale, smooth(local - 0.4));
            } else {
                stage.text(c, "THE DEMON WAITS", kWidth / 2.0, 84, 1, kPale, smooth(local - 0.3));
                stage.text(c, "PLAY VIGIL", kWidth / 2.0, 100, 2, kGold, smooth(local - 0.9));
            }
            Stage::black(c, std::max(1 - local / 0.4, (local - (span - 0.35)) / 0.35));
        } else {
            for (const Caption& cap : captions) {
                if (t < cap.from || t >= cap.to) continue;
                const double a = std::min(smooth((t - cap.from) / 0.25), smooth((cap.to - t) / 0.25));
                Stage::strip(c, 56, 17, a);
                stage.text(c, cap.text, kWidth / 2.0, 58, 2, kGold, a);
            }
        }
        film.addPicture(frame);
    }
    film.setSound(track.samples());
    film.finish();
    std::printf("%s: %.1f s, %s and AAC\n", file.string().c_str(), length, film.videoCodec().c_str());
}

} // namespace

} // namespace vigil::films

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const bool shortFilms = argc == 4 && std::string(argv[3]) == "--short";
    if (argc != 3 && !shortFilms) {
        std::fprintf(stderr, "usage: makeFilms DATA_DIR OUT_DIR [--short]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    try {
        const fs::path data = argv[1], out = argv[2];
        fs::create_directories(out / "intro");
        fs::create_directories(out / "ads");
        const vigil::films::SoundBank sounds(data);
        vigil::films::makeIntro(data, out / "intro" / "648x432_v1.m4v", shortFilms ? 1.0 : 6.0, sounds);
        vigil::films::makeTrailer(data, out / "ads" / "trailer_v1.m4v", shortFilms ? 1.0 : 20.0, sounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makeFilms: %s\n", e.what());
        return 1;
    }
    return 0;
}
