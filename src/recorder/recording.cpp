/*
 * Keeps a played session as text lines, hashes the game's state to check a replay against, and
 * reads such text back. While the game runs, each frame becomes one line in memory, with a hash
 * line when another second of play is full; once a file is started, the lines so far go into it
 * and later ones follow in batches. A copy of the starting store goes beside it, because the
 * frames mean something only from that start. Reading works line by line through small helpers
 * that throw on bad input, and one catch turns that into an error with the line's number. Writer
 * and reader share the settings table and the number formats, so a change to one side needs the
 * other.
 */
#include "recorder/recording.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/log.hpp"
#include "platform/core/userPaths.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace vigil {

namespace {

namespace fs = std::filesystem;

// Far more than any session: a day at 240 frames a second, and a few hands of fingers, films
// and adverts a frame.
constexpr std::uint64_t kMostFrames = 24ull * 3600 * 240;
constexpr std::size_t kMostEventsAFrame = 256;

// Folds n bytes into the running hash h: each byte is XORed in and the product then wraps at 64
// bits, so the order of the bytes counts as well as their values. Changing either step makes the
// hashes of existing recordings differ.
void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Without a precision, to_chars writes the fewest digits that read back as the very same value, so
// a frame's step survives the trip through text bit for bit. The 64 characters are ample for a
// float or double, so the result's error code is not looked at.
template <class T> std::string shortest(T v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// One setting under its name in the file. Exactly one of the two member pointers is set in each
// row: `number` for a value kept as it is, `flag` for a switch written as 0 or 1. Both
// settingsLine and parse choose by whether `number` is null.
struct SettingField {
    const char* name;
    int Settings::*number;
    bool Settings::*flag;
};

// The settings that change what the game does (shake moves the camera, the pause on focus loss
// stops it, the switches start the hero's sound flags); the window's own size and place do not.
constexpr SettingField kSettings[] = {
    {"reduced_shake", nullptr, &Settings::reducedShake},
    {"reduced_flashes", nullptr, &Settings::reducedFlashes},
    {"pause_on_focus_loss", nullptr, &Settings::pauseOnFocusLoss},
    {"music_on", nullptr, &Settings::musicOn},
    {"effects_on", nullptr, &Settings::effectsOn},
    {"music_volume", &Settings::musicVolume, nullptr},
    {"effects_volume", &Settings::effectsVolume, nullptr},
    {"ads", nullptr, &Settings::ads},
};

// Writes every row of the table, defaults too, so a replay does not depend on what the defaults
// are when it runs.
std::string settingsLine(const Settings& s) {
    std::string line = "settings";
    for (const auto& f : kSettings)
        line += " " + std::string(f.name) + "=" + std::to_string(f.number ? s.*f.number : (s.*f.flag ? 1 : 0));
    return line;
}

// The whole text must be the number: "12x", "+5" and an empty text fail. from_chars does accept
// "inf" and "nan" for a float or double, so callers check the range or finiteness themselves.
template <class T> bool parseNumber(std::string_view text, T& v) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// Exactly 16 digits, as `hex` writes them with leading zeros, so a hash that lost some of its
// digits is refused instead of being read as a smaller number.
bool parseHex(std::string_view text, std::uint64_t& v) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    return text.size() == 16 && r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// Splits at runs of spaces and tabs. The words are views into the caller's text, not copies, so
// they hold only as long as that text does.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of a line leave start at the line's end; without this test they would
        // add an empty word, and callers look at w[0][0] unchecked.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Thrown by the line readers, which do not know where they are in the file; parse catches it and
// puts the line number in front.
struct Bad {
    std::string what;
};

// Must hold each kind listed at OutsideAnswer: a letter missing here makes parse refuse recordings
// that contain it.
constexpr std::string_view kAnswerKinds = "osepdwhaxr";

// " v KIND VALUE": an answer from a film or the ads.
void readAnswer(const std::vector<std::string_view>& w, std::size_t& i, std::vector<OutsideAnswer>& out) {
    // On entry i stands on KIND, just past the "v"; on return it stands on the word after VALUE.
    // The size is checked first, so w[i] and w[i + 1] exist when they are read.
    if (i + 2 > w.size() || w[i].size() != 1 || kAnswerKinds.find(w[i][0]) == std::string_view::npos)
        throw Bad{"an answer is: v KIND VALUE, the kind one of " + std::string(kAnswerKinds)};
    // The value is kept in its written form, and its meaning is not checked here.
    out.push_back({w[i][0], std::string(w[i + 1])});
    i += 2;
}

// Reads "boot v KIND VALUE v KIND VALUE ..."; the count starts at word 1 to skip "boot" itself.
// Answers are appended, so a second boot line before the first frame adds to those of the first.
void readBoot(const std::vector<std::string_view>& w, std::vector<OutsideAnswer>& out) {
    std::size_t i = 1;
    while (i < w.size()) {
        if (w[i++] != "v") throw Bad{"the boot line holds answers only: v KIND VALUE"};
        // The limit here is 256 * 16 = 4096 answers, as setting up a scene may ask far more than
        // one frame does.
        if (out.size() >= kMostEventsAFrame * 16) throw Bad{"too many answers before the first frame"};
        readAnswer(w, i, out);
    }
}

// Fills f from "f STEP EVENT...", where each event is a letter followed by its own number of
// words: none for l, one for k, g, w and p, two for t and v. Every branch must move i past exactly
// its words, or the next value is taken for an event.
void readFrame(const std::vector<std::string_view>& w, Recording::Frame& f) {
    // The finite test is needed besides the range: a NaN is neither below 0 nor above 60 and would
    // pass both comparisons.
    if (w.size() < 2 || !parseNumber(w[1], f.step) || !std::isfinite(f.step) || f.step < 0 || f.step > 60)
        throw Bad{"a frame needs its time step, from 0 to 60 seconds"};
    std::size_t i = 2, events = 0;
    while (i < w.size()) {
        if (++events > kMostEventsAFrame)
            throw Bad{"more than " + std::to_string(kMostEventsAFrame) + " events in one frame"};
        const std::string_view kind = w[i++];
        if (kind == "v") {
            readAnswer(w, i, f.answers);
        } else if (kind == "t") {
            Tap t;
            if (i + 2 > w.size() || !parseNumber(w[i], t.x) || !parseNumber(w[i + 1], t.y) || !std::isfinite(t.x) ||
                !std::isfinite(t.y))
                throw Bad{"a tap needs two finite coordinates"};
            f.taps.push_back(t);
            i += 2;
        } else if (kind == "k" || kind == "g") {
            if (i >= w.size()) throw Bad{"a key needs its name"};
            const auto key = keyFromName(w[i++]);
            if (!key) throw Bad{"no key \"" + std::string(w[i - 1]) + "\""};
            f.keys.push_back(*key);
            // Pushed together with the key, so keys and keysFromPad keep the same length and the
            // same index means the same key press.
            f.keysFromPad.push_back(kind == "g");
        } else if (kind == "l") {
            f.focusLost = true;
        } else if (kind == "w") {
            float v = 0;
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused too.
            if (i >= w.size() || !parseNumber(w[i++], v) || !(v >= 1 && v <= 10000))
                throw Bad{"a width from 1 to 10000"};
            f.width = v;
        } else if (kind == "p") {
            int v = 0;
            if (i >= w.size() || !parseNumber(w[i++], v) || v < 1 || v > 100000)
                throw Bad{"a pixel height from 1 to 100000"};
            f.pixels = v;
        } else {
            throw Bad{"unknown event \"" + std::string(kind) + "\" (t, k, g, l, w, p or v)"};
        }
    }
}

} // namespace

// A quick look at the head, so that a large file of another sort is refused early. It judges just
// the first word of the first line that is neither blank nor a comment.
bool Recording::startsAsOne(std::string_view head, std::string& error) {
    if (head.size() < kHead) return true;
    static constexpr std::string_view kNotOne = "not a recording of this game (it starts with \"vigil-recording 1\")";
    int lineNo = 0;
    for (std::size_t pos = 0; pos < head.size();) {
        const std::size_t nl = head.find('\n', pos);
        std::string_view line = head.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? head.size() : nl + 1;
        ++lineNo;
        const auto w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "vigil-recording") return true; // its version is for `parse` to judge
        error = "line " + std::to_string(lineNo) + ": " + std::string(kNotOne);
        return false;
    }
    // The loop ran through the whole head and met nothing but blank lines and comments; lineNo is
    // then the last line seen in it.
    error = "line " + std::to_string(lineNo) + ": " + std::string(kNotOne);
    return false;
}

// Runs as one pass with two stages: until the magic line is found nothing else is accepted, after
// it each line is chosen by its first word. Fields without a line of their own keep the defaults
// of Recording. Any bad line drops the whole result, including frames already read.
std::optional<Recording> Recording::parse(std::string_view text, std::string& error) {
    Recording r;
    std::size_t pos = 0;
    int lineNo = 0;
    bool sawMagic = false;
    try {
        while (pos < text.size()) {
            // The magic line itself may lack its break, so a text of just "vigil-recording 1"
            // gives a recording without frames.
            const std::size_t nl = text.find('\n', pos);
            // The recorder ends every line it writes; a last line without its break is a write
            // that a crash or a kill cut off (its frame's step or answers may be cut too), so
            // the recording is read up to the line before it.
            if (nl == std::string_view::npos && sawMagic) break;
            std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            pos = nl == std::string_view::npos ? text.size() : nl + 1;
            ++lineNo;
            // Lets a file whose line breaks became CR LF be read; otherwise the CR would stick to
            // the last word and fail its number check.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const auto w = words(line);
            if (w.empty() || w[0][0] == '#') continue;
            if (!sawMagic) {
                int version = 0;
                if (w.size() != 2 || w[0] != "vigil-recording" || !parseNumber(w[1], version))
                    throw Bad{"not a recording of this game (it starts with \"vigil-recording 1\")"};
                if (version != kVersion)
                    throw Bad{"a recording of version " + std::to_string(version) + "; this game reads version 1"};
                sawMagic = true;
                continue;
            }
            // endFrames doubles as the mark that the end line was read. Blank lines and comments
            // after it still pass, as they are skipped above.
            if (r.endFrames) throw Bad{"lines after the end line"};
            const std::string_view kind = w[0];
            if (kind == "f") {
                if (r.frames.size() >= kMostFrames) throw Bad{"more frames than a day of play"};
                // The frame is added first and filled in place, so its vectors are not copied. If
                // readFrame throws, the half-filled frame goes with the rest of r.
                r.frames.emplace_back();
                readFrame(w, r.frames.back());
            } else if (kind == "h") {
                Check c;
                if (w.size() != 4 || !parseNumber(w[1], c.frame) || !parseNumber(w[2], c.second) ||
                    !parseHex(w[3], c.hash))
                    throw Bad{"a hash line is: h FRAME SECOND HASH (16 hex digits)"};
                // Frames count from 1 here: "h 60 1 ..." is valid only when 60 frame lines stand
                // before it. A line lost or doubled in between shows up at the next hash.
                if (c.frame != r.frames.size()) throw Bad{"a hash line must follow its frame"};
                r.checks.push_back(c);
            } else if (kind == "end") {
                std::uint64_t n = 0, h = 0;
                if (w.size() != 3 || !parseNumber(w[1], n) || !parseHex(w[2], h))
                    throw Bad{"the end line is: end FRAMES STOREHASH"};
                // Catches frames lost or added since the last hash line, which the check on hash
                // lines cannot see.
                if (n != r.frames.size())
                    throw Bad{"the end line counts " + std::to_string(n) + " frames, the recording has " +
                              std::to_string(r.frames.size())};
                r.endFrames = n;
                r.endStoreHash = h;
            } else if (kind == "seed") {
                if (w.size() != 2 || !parseNumber(w[1], r.seed)) throw Bad{"seed needs a whole number"};
            } else if (kind == "scene") {
                r.scene = w.size() > 1 ? std::string(w[1]) : std::string();
            } else if (kind == "save") {
                // A file name beside the recording (spaces and the like written %xx), never a
                // path elsewhere.
                const std::string name = w.size() == 2 ? unescapeWord(std::string(w[1])) : std::string();
                // Tested after unescaping, since a slash or a zero byte could otherwise come in as
                // %xx and pass as harmless letters.
                if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
                    name == "." || name == "..")
                    throw Bad{"save needs the file name of the save copy beside the recording"};
                r.save = name;
            } else if (kind == "screen") {
                if (w.size() != 3 || !parseNumber(w[1], r.width) || !parseNumber(w[2], r.pixels) ||
                    !(r.width >= 1 && r.width <= 10000) || r.pixels < 1 || r.pixels > 100000)
                    throw Bad{"screen needs the virtual width and the pixel height"};
            } else if (kind == "settings") {
                for (std::size_t i = 1; i < w.size(); ++i) {
                    const auto eq = w[i].find('=');
                    // Without a "=" eq is npos and name is the whole word; the next test then
                    // refuses it, so the order of its two conditions matters: eq + 1 is not used
                    // for npos.
                    const std::string_view name = w[i].substr(0, eq);
                    int v = 0;
                    if (eq == std::string_view::npos || !parseNumber(w[i].substr(eq + 1), v))
                        throw Bad{"a setting is NAME=NUMBER"};
                    bool known = false;
                    for (const auto& f : kSettings) {
                        if (name != f.name) continue;
                        known = true;
                        if (f.number)
                            r.settings.*f.number = v;
                        else
                            r.settings.*f.flag = v != 0;
                    }
                    // An unknown name is an error and not skipped: a replay that ignored a setting
                    // could go another way without saying why.
                    if (!known) throw Bad{"unknown setting \"" + std::string(name) + "\""};
                }
            } else if (kind == "boot") {
                // A frame's own answers belong on its line; here they would be supplied before the
                // game asked for them.
                if (!r.frames.empty()) throw Bad{"the boot line comes before the first frame"};
                readBoot(w, r.bootAnswers);
            } else if (kind == "game") {
                // The version that made it: for people reading the file.
            } else {
                throw Bad{"unknown line \"" + std::string(kind) + "\""};
            }
        }
        // Reached also by a text of blank lines and comments alone.
        if (!sawMagic) throw Bad{"an empty file is no recording"};
    } catch (const Bad& b) {
        error = "line " + std::to_string(lineNo) + ": " + b.what;
        return std::nullopt;
    }
    return r;
}

// Depends on the order in which the store gives its entries. The integer's bytes are mixed as they
// lie in memory, so machines of different byte order get different numbers.
std::uint64_t storeHash(Store& store) {
    std::uint64_t h = 14695981039346656037ull;
    for (const auto& e : store.entries()) {
        // The + 1 takes in the zero that ends the string, as a border: key "ab" with text "c" and
        // key "a" with text "bc" would otherwise feed the same bytes.
        mix(h, e.key.data(), e.key.size() + 1);
        if (const auto* i = std::get_if<std::int32_t>(&e.value)) {
            const char kind = 'i';
            mix(h, &kind, 1);
            mix(h, i, sizeof *i);
        } else {
            const std::string& s = std::get<std::string>(e.value);
            mix(h, s.data(), s.size() + 1);
        }
    }
    return h;
}

// Starts from the store's hash and adds the clock and then the objects in the world's order.
// Floating values go in as their bits, with no tolerance: the smallest difference, even 0 against
// -0, changes the result. Anything added here changes the hashes in every recording made before.
std::uint64_t stateHash(Engine& engine) {
    std::uint64_t h = storeHash(engine.store);
    const std::uint64_t clock = std::bit_cast<std::uint64_t>(engine.clock.time());
    mix(h, &clock, sizeof clock);
    for (const SceneObject* o : engine.world.objects()) {
        mix(h, o->name().data(), o->name().size() + 1);
        // Bit 0 is the object's own switch, bit 1 whether it is active together with its parents:
        // 3 is active, 1 is switched on under a parent that is off.
        const unsigned char flags = static_cast<unsigned char>(o->activeSelf()) | (o->activeInHierarchy() ? 2 : 0);
        mix(h, &flags, 1);
        const Vec3 p = o->position();
        const std::uint32_t bits[3] = {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                                       std::bit_cast<std::uint32_t>(p.z)};
        mix(h, bits, sizeof bits);
        // What the player reads and the bars' lengths: an enemy's HP shows here long before it
        // changes where anything stands.
        if (const auto* label = o->get<TextLabel>()) mix(h, label->text.data(), label->text.size() + 1);
        if (const auto* rect = o->get<UiRect>()) {
            const std::uint32_t size[2] = {std::bit_cast<std::uint32_t>(rect->width),
                                           std::bit_cast<std::uint32_t>(rect->height)};
            mix(h, size, sizeof size);
        }
    }
    return h;
}

// 255 gives 00000000000000ff. The padding to 16 digits is what parseHex insists on; the 17th
// character is the closing zero.
std::string hex(std::uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

namespace {
// Each answer brings its own leading space, so the result can be put straight after "boot" or a
// frame's events. With no answers the line stays as it was, which afterBoot relies on.
void writeAnswers(std::string& line, std::vector<OutsideAnswer> answers) {
    for (const auto& a : answers) {
        line += " v ";
        line += a.kind;
        line += ' ';
        line += a.value;
    }
}
} // namespace

// The last width and height start equal to the first ones, which the header's screen line holds,
// so frames mention a size only from its first change on.
SessionRecorder::SessionRecorder(std::uint64_t seed, std::string scene, float width, int pixels,
                                 const Settings& settings, std::vector<Store::Entry> start,
                                 std::shared_ptr<AnswerLog> answers)
    : seed_(seed), scene_(std::move(scene)), startWidth_(width), lastWidth_(width), startPixels_(pixels),
      lastPixels_(pixels), settings_(settings), start_(std::move(start)), answers_(std::move(answers)) {}

// Taking the answers empties the log; if this were not called before the first frame, they would
// be written on that frame's line instead.
void SessionRecorder::afterBoot() {
    if (!answers_) return;
    std::string line;
    writeAnswers(line, answers_->take());
    if (!line.empty()) boot_ = "boot" + line + "\n";
}

// The ending is added, not swapped: "a.vrec" gives "a.vrec.save.db", so recordings that differ
// only in their extension do not share a copy.
fs::path SessionRecorder::saveCopy(const fs::path& file) { return file.string() + ".save.db"; }

// Built from the values at the session's start, not the present ones, because the file begins with
// the first frame even when it is asked for much later.
std::string SessionRecorder::headerFor(const fs::path& file) const {
    std::string h =
        "vigil-recording 1\n# A session of Vigil, frame by frame. Replay it: vigil --headless --replay FILE\n";
    h += "game " VIGIL_VERSION "\n";
    h += "seed " + std::to_string(seed_) + "\n";
    if (!scene_.empty()) h += "scene " + scene_ + "\n";
    // Just the file name goes in, so the pair can be moved to another folder together; escaping
    // keeps a name with spaces one word for parse.
    h += "save " + escapeWord(saveCopy(file).filename().string()) + "\n";
    h += "screen " + shortest(startWidth_) + " " + std::to_string(startPixels_) + "\n";
    h += settingsLine(settings_) + "\n";
    h += boot_;
    return h;
}

// Must run once for each frame, after it, while engine.input still holds that frame's input: the
// line records what came in, the hash what the frame made of it. Lines are collected whether or
// not a file is open, so startFile can write the session from its beginning.
void SessionRecorder::afterFrame(Engine& engine, double step, float width, int pixels) {
    std::string line = "f " + shortest(step);
    for (const Tap& t : engine.input.taps()) line += " t " + shortest(t.x) + " " + shortest(t.y);
    // A key a controller's button stood for is "g": the hints on the screen follow the pad.
    const auto& keys = engine.input.keysThisFrame();
    const auto& fromPad = engine.input.keysFromPad();
    for (std::size_t i = 0; i < keys.size(); ++i)
        line += (i < fromPad.size() && fromPad[i] ? " g " : " k ") + std::string(keyName(keys[i]));
    if (engine.input.focusLost()) line += " l";
    if (width != lastWidth_) line += " w " + shortest(width), lastWidth_ = width;
    if (pixels != lastPixels_) line += " p " + std::to_string(pixels), lastPixels_ = pixels;
    if (answers_) writeAnswers(line, answers_->take());
    lines_ += line;
    lines_ += '\n';
    ++frames_;
    // A second of the session as the engine counts it: real time, each frame capped.
    elapsed_ += std::min(std::max(step, 0.0), Clock::kMaxFrame);
    // With 0.99 seconds gone and a step of 0.0167, elapsed_ becomes 1.0067, which reaches second_
    // + 1 = 1, so second_ becomes 1 and a hash line follows. A frame gets one hash line at most,
    // even if it passes several seconds.
    if (elapsed_ >= static_cast<double>(second_ + 1)) {
        second_ = static_cast<std::uint64_t>(elapsed_);
        lines_ += "h " + std::to_string(frames_) + " " + std::to_string(second_) + " " + hex(stateHash(engine)) + "\n";
        if (out_.is_open()) {
            // written_ is how far into lines_ the file has come, so only the new part goes out.
            // Flushing hands it to the system, so it outlives a crash of the game, and brings a
            // failed write to light for the test below.
            out_.write(lines_.data() + written_, static_cast<std::streamsize>(lines_.size() - written_));
            out_.flush();
            written_ = lines_.size();
            if (!out_) closeFailed("it stops before second " + std::to_string(second_));
        }
    }
}

// After this writing() is false and `failure` tells why. lines_ is left alone, so the whole
// session can still be started into another file.
void SessionRecorder::closeFailed(const std::string& where) {
    failure_ = "cannot write " + file_.string() + " (is the disk full?): " + where;
    out_.close();
}

// Goes from checks to temporary files to renames, in that order, and returns false with error set
// at the first step that fails.
bool SessionRecorder::startFile(const fs::path& asked, std::string& error) {
    std::error_code ec;
    // Both files are renamed onto their names, which replaces whatever stands there: a link is
    // followed to the file it names (it was replaced by the recording, not written through), and
    // a device, a pipe or a folder is refused (a recording "to" /dev/full took its place).
    const fs::path file = fs::is_symlink(asked, ec) ? placeOf(asked) : asked;
    for (const fs::path& p : {file, saveCopy(file)}) {
        if (std::string why; !plainFileOrNothing(p, why)) {
            error = shownPath(p) + " " + why;
            return false;
        }
    }
    if (file.has_parent_path() && !fs::is_directory(file.parent_path(), ec)) {
        fs::create_directories(file.parent_path(), ec);
        if (!fs::is_directory(file.parent_path(), ec)) {
            error = "cannot make the folder " + file.parent_path().string();
            return false;
        }
    }
    // Both files are written beside their places and put there only once the recording has
    // really started: a start that fails leaves nothing behind, and an earlier recording of the
    // same name (with its save copy) stays whole until then.
    const fs::path copy = saveCopy(file);
    // The process number keeps two games that record to the same name from writing into each
    // other's temporary files.
    const std::string part = ".part-" + std::to_string(::getpid());
    const fs::path copyPart = copy.string() + part, filePart = file.string() + part;
    const auto removeParts = [&] {
        std::error_code ignored;
        for (const char* side : {"", "-wal", "-shm", "-journal", "-log"}) fs::remove(copyPart.string() + side, ignored);
        fs::remove(filePart, ignored);
    };
    // Clears what an earlier process with the same number may have left, so the save copy does not
    // start from old entries.
    removeParts();
    // The save the session began from, as a save file of its own that `save dump` reads too.
    {
        Log quiet;
        quiet.quiet(true);
        auto store = openSaveStore(copyPart, quiet, &progressFormat());
        // Declared after the store, so at the end of the block the group is finished first and the
        // store closed next; the check below then reads a closed file.
        Store::Group whole(*store);
        for (const auto& e : start_) {
            if (const auto* i = std::get_if<std::int32_t>(&e.value))
                store->setInt(e.key, *i);
            else
                store->setString(e.key, std::get<std::string>(e.value));
        }
    }
    // Closed, a save is its one file again; it must hold all of the start, or the recording
    // would not replay.
    std::vector<Store::Entry> copied;
    std::string why;
    // A store that began empty has no entries to compare, so it is enough that its file exists.
    const bool copyWhole = start_.empty()
                               ? fs::exists(copyPart, ec)
                               : readSaveFile(copyPart, nullptr, copied, why) && copied.size() == start_.size();
    if (!copyWhole) {
        removeParts();
        error = "cannot write the save copy " + shownPath(copy);
        return false;
    }
    std::ofstream out(filePart, std::ios::binary | std::ios::trunc);
    out << headerFor(file);
    out.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
    // Flushed before the test, because a full disk may show only when the buffered text is really
    // written.
    out.flush();
    if (!out) {
        out.close();
        removeParts();
        error = "cannot write " + shownPath(file);
        return false;
    }
    // Side files of an earlier copy would otherwise stand next to the new one, and SQLite could
    // apply an old journal or WAL to a database it does not belong to.
    for (const char* side : {"-wal", "-shm", "-journal", "-log"}) fs::remove(copy.string() + side, ec);
    fs::rename(copyPart, copy, ec);
    // The recording comes last, so it does not appear under its name before the save copy it
    // refers to is in place.
    if (!ec) fs::rename(filePart, file, ec);
    if (ec) {
        out.close();
        removeParts();
        error = "cannot write " + shownPath(file) + " (" + ec.message() + ")";
        return false;
    }
    // The stream goes on writing the file it made, now under its own name.
    out_ = std::move(out);
    file_ = file;
    failure_.clear();
    // Everything kept so far is in the file already; afterFrame goes on from here, and without
    // this it would write the same frames twice.
    written_ = lines_.size();
    return true;
}

// Does nothing when no file is open, so it may also be called after a failed write has closed it.
void SessionRecorder::stopFile(Engine& engine) {
    if (!out_.is_open()) return;
    // The frames since the last full second are not in the file yet and must come before the end
    // line, whose count includes them.
    out_.write(lines_.data() + written_, static_cast<std::streamsize>(lines_.size() - written_));
    written_ = lines_.size();
    // The hash is of the store alone, not of the whole state as on the h lines, so the two are not
    // to be compared with each other.
    out_ << "end " << frames_ << " " << hex(storeHash(engine.store)) << "\n";
    out_.flush();
    if (!out_) return closeFailed("its last second and its end line are missing");
    out_.close();
}

} // namespace vigil
