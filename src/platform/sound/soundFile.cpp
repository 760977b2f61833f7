/*
 * Turns the JSON of an effect or a piece of music into a Sound, a flat list of timed tones with a
 * length and a gain. Control runs from loadSound through parseSoundText to parseSound, which picks
 * parseEffect or parseMusic by the document's type. Music is read in the order of its
 * dependencies: channels, patterns checked against the channels, an arrangement checked against
 * the patterns. Then arrange lays the notes out in time. Musical durations stay whole ticks until
 * the final conversion to seconds, so no rounding builds up from bar to bar.
 */
#include "platform/sound/soundFile.hpp"

#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/sound/soundReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

namespace vigil {
namespace {

using nlohmann::json;
using Context = SoundReader;

// Holds either a kit or a single voice. For a kit, readChannel sets only the volume and pan of
// base; otherwise base is the full template that arrange copies for each note.
struct Channel {
    std::string name;
    Tone base;
    double gate = 0.9;
    int octave = 0;
    std::map<std::string, std::vector<Tone>> kit;
    // The keys of kit again, as the set parseNoteString takes. The two must match, because arrange
    // looks hits up with kit.at.
    std::set<std::string> hitNames;
    // A quieter copy of every note, later and elsewhere in the stereo field: the chips' echo,
    // made by playing a line twice.
    int echoTicks = 0;
    double echoVolume = 0;
    double echoPan = 0;
};

void readEcho(const Context& cx, const json& j, const std::string& path, Channel& ch) {
    cx.expectObject(j, path);
    cx.allowKeys(j, path, {"delay", "volume", "pan"});
    const std::string delay = cx.string(j, "delay", path);
    // The delay is parsed as the length of a rest, so it takes the same durations as note strings:
    // "8." is 48 ticks and half as many again, 72. The message quotes the added "r " because
    // columns are counted in the prefixed text.
    const auto steps = parseNoteString("r " + delay, cx.source + ": " + path + ".delay (as \"r " + delay + "\")");
    if (steps.size() != 1) cx.fail(path + ".delay", "expected one duration such as \"8.\"");
    ch.echoTicks = steps.front().ticks;
    ch.echoVolume = cx.number(j, "volume", path, SoundReader::required, 0, 1);
    // By default the echo lands on the opposite side: a channel at 0.3 echoes at -0.3.
    ch.echoPan = cx.number(j, "pan", path, -ch.base.pan, -1, 1);
}

Channel readChannel(const Context& cx, const json& j, const std::string& name) {
    const std::string path = "channels." + name;
    cx.expectObject(j, path);
    Channel ch;
    ch.name = name;
    if (j.contains("kit")) {
        // Its hits carry their own voices, so anything else here would be silently ignored.
        cx.allowKeys(j, path, {"kit", "volume", "pan"});
        const json& kit = j["kit"];
        cx.expectObject(kit, path + ".kit");
        if (kit.empty()) cx.fail(path + ".kit", "a kit needs at least one hit");
        for (const auto& [hit, entry] : kit.items()) {
            const std::string hitPath = path + ".kit." + hit;
            if (hit == "r" || hit == "_" || parseNoteName(hit) || hit.empty() ||
                hit.find_first_of(" \t,|") != std::string::npos) {
                cx.fail(hitPath, "'" + hit + "' cannot name a hit: it reads as a note, a rest or a separator");
            }
            // The starts of these tones are offsets from the hit's step; arrange adds the step's
            // time.
            ch.kit[hit] = cx.tones(entry, hitPath);
            ch.hitNames.insert(hit);
        }
        // These adjust the hits rather than replace their own values: arrange multiplies the
        // volumes and adds the pans.
        ch.base.volume = cx.number(j, "volume", path, 1.0, 0.0, 1.0);
        ch.base.pan = cx.number(j, "pan", path, 0.0, -1.0, 1.0);
        return ch;
    }
    cx.allowKeys(j, path,
                 {"voice", "duty", "noise", "envelope", "vibrato", "volume", "pan", "phase", "gate", "octave", "echo"});
    if (!j.contains("voice")) cx.fail(path, "needs a \"voice\" (square, triangle or noise) or a \"kit\"");
    ch.gate = cx.number(j, "gate", path, 0.9, 0.05, 1.0);
    ch.octave = static_cast<int>(cx.integer(j, "octave", path, 0, -4, 4));
    // Replaces the whole of base, so it has to come before readEcho, which takes its default pan
    // from there.
    ch.base = cx.toneDefaults(j, path);
    if (j.contains("echo")) readEcho(cx, j["echo"], path + ".echo", ch);
    return ch;
}

// All channels in steps last exactly ticks. readPatterns rejects a pattern whose channels differ,
// so arrange can advance time once per pattern.
struct Pattern {
    int ticks = 0;
    std::map<std::string, std::vector<NoteStep>> steps; // by channel
};

// Words a tick count for messages: 96 gives "1 beat", 336 gives "3.5 beats".
std::string beatCount(int ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ticks) / kTicksPerQuarter);
    return std::string(text) + (ticks == kTicksPerQuarter ? " beat" : " beats");
}

// A channel's part is one note string or a list of them, one line of whole bars each, so that a
// file can be read bar by bar.
std::vector<NoteStep> readLines(const Context& cx, const json& text, const std::string& where,
                                const std::set<std::string>& hits, int barTicks) {
    // A single string skips the whole-bar test below; readPatterns makes that test on the
    // pattern's total.
    if (text.is_string()) return parseNoteString(text.get<std::string>(), cx.source + ": " + where, hits, barTicks);
    if (!text.is_array() || text.empty()) cx.fail(where, "expected a note string or a list of them");
    std::vector<NoteStep> steps;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string line = where + "[" + std::to_string(i) + "]";
        if (!text[i].is_string()) cx.fail(line, "expected a note string");
        const auto part = parseNoteString(text[i].get<std::string>(), cx.source + ": " + line, hits, barTicks);
        int ticks = 0;
        for (const auto& s : part) ticks += s.ticks;
        // With meter 4 a bar is 384 ticks, so a line of 768 passes as two bars and one of 336
        // fails. Testing each line keeps a long one from making up for a short one.
        if (ticks % barTicks != 0) {
            cx.fail(line, "lasts " + beatCount(ticks) + ", not whole bars of " + beatCount(barTicks));
        }
        steps.insert(steps.end(), part.begin(), part.end());
    }
    return steps;
}

std::map<std::string, Pattern> readPatterns(const Context& cx, const json& j,
                                            const std::map<std::string, Channel>& channels, int barTicks) {
    cx.expectObject(j, "patterns");
    if (j.empty()) cx.fail("patterns", "there must be at least one pattern");
    std::map<std::string, Pattern> patterns;
    for (const auto& [name, body] : j.items()) {
        const std::string path = "patterns." + name;
        cx.expectObject(body, path);
        Pattern p;
        std::string first;
        for (const auto& [channel, text] : body.items()) {
            const std::string where = path + "." + channel;
            const auto ch = channels.find(channel);
            if (ch == channels.end()) cx.fail(where, "no channel is called '" + channel + "'");
            auto steps = readLines(cx, text, where, ch->second.hitNames, barTicks);
            int ticks = 0;
            for (const auto& s : steps) ticks += s.ticks;
            if (first.empty()) {
                first = channel;
                p.ticks = ticks;
            } else if (ticks != p.ticks) {
                cx.fail(where, "lasts " + beatCount(ticks) + ", but '" + first + "' lasts " + beatCount(p.ticks));
            }
            p.steps[channel] = std::move(steps);
        }
        if (first.empty()) cx.fail(path, "plays no channel");
        // The channels are equally long by now, so one test covers them. It catches a single
        // string whose last bar is short and not closed by '|'. parseMusic relies on it when it
        // divides the total into bars.
        if (p.ticks % barTicks != 0) cx.fail(path, "must last whole bars");
        patterns[name] = std::move(p);
    }
    return patterns;
}

struct Part {
    std::string pattern;
    int repeat = 1;
    int transpose = 0;
};

std::vector<Part> readArrangement(const Context& cx, const json& j, const std::map<std::string, Pattern>& patterns) {
    if (!j.is_array() || j.empty()) cx.fail("arrangement", "expected a list of pattern names");
    std::vector<Part> parts;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string path = "arrangement[" + std::to_string(i) + "]";
        Part part;
        if (j[i].is_string()) {
            part.pattern = j[i].get<std::string>();
        } else {
            cx.expectObject(j[i], path);
            cx.allowKeys(j[i], path, {"pattern", "repeat", "transpose"});
            part.pattern = cx.string(j[i], "pattern", path);
            part.repeat = static_cast<int>(cx.integer(j[i], "repeat", path, 1, 1, 64));
            part.transpose = static_cast<int>(cx.integer(j[i], "transpose", path, 0, -24, 24));
        }
        // Unknown names must stop here, since parseMusic and arrange look patterns up with at.
        if (!patterns.count(part.pattern)) cx.fail(path, "no pattern is called '" + part.pattern + "'");
        parts.push_back(part);
    }
    return parts;
}

// A channel is one voice, as on the chips this imitates: a note's release stops where the next
// note starts instead of piling up under it, which would make fast lines louder than slow ones.
void endRelease(Tone& before, double nextStart) {
    // The gap between the end of the held part and the next start. At tempo 120 with gate 0.9 a
    // quarter is held for 0.45 of its 0.5 s, so 0.05 s is left and a release of 0.2 s is cut to
    // that.
    const double room = nextStart - (before.start + before.gate);
    // With no room left the release still lasts kShortestRelease. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    before.envelope.release = std::clamp(room, kShortestRelease, std::max(before.envelope.release, kShortestRelease));
}

// Turns the steps of every channel into tones. A hold lengthens the channel's sounding note, even
// across patterns, so a note can be tied over a bar line.
void arrange(const std::map<std::string, Channel>& channels, const std::map<std::string, Pattern>& patterns,
             const std::vector<Part>& parts, double secondsPerTick, Sound& sound) {
    struct Sounding {
        // An index rather than a pointer, because push_back may move the tones.
        std::size_t tone = 0;
        int ticks = 0;
        bool active = false; // a hold would lengthen it
        // Stays true through rests, since a long release may still be sounding when the next note
        // comes.
        bool played = false; // the channel has sounded a note before
        bool echoed = false; // and its echo follows at tone + 1
    };
    // Lives outside the loops so that a hold opening one pattern can reach the note that ended the
    // one before.
    std::map<std::string, Sounding> sounding;
    long long tick = 0;
    for (const Part& part : parts) {
        const Pattern& pattern = patterns.at(part.pattern);
        for (int r = 0; r < part.repeat; ++r) {
            for (const auto& [name, steps] : pattern.steps) {
                const Channel& ch = channels.at(name);
                Sounding& now = sounding[name];
                // Each channel starts again from the pattern's first tick, so tones are appended
                // channel by channel and not in order of start time.
                long long at = tick;
                for (const NoteStep& step : steps) {
                    const double start = static_cast<double>(at) * secondsPerTick;
                    if (step.kind == NoteStep::Kind::Hold) {
                        if (now.active) {
                            now.ticks += step.ticks;
                            // Worked out from the total ticks, so the gate applies once to the
                            // whole tied note: at tempo 120 with gate 0.9, a quarter held for
                            // another quarter goes from 0.45 s to 0.9 s.
                            sound.tones[now.tone].gate = now.ticks * secondsPerTick * ch.gate;
                            if (now.echoed) sound.tones[now.tone + 1].gate = sound.tones[now.tone].gate;
                        }
                    } else if (step.kind == NoteStep::Kind::Note) {
                        // Only now is the next start known, so the previous note's release is
                        // settled here. The channel's last note keeps its release as read.
                        if (now.played) endRelease(sound.tones[now.tone], start);
                        if (now.echoed) endRelease(sound.tones[now.tone + 1], start + ch.echoTicks * secondsPerTick);
                        Tone t = ch.base;
                        // C4 is 60; with octave -1 and transpose 2 it becomes 60 - 12 + 2 = 50,
                        // which is D3. Hits are not transposed.
                        const double hz = noteFrequency(step.midi + 12 * ch.octave + part.transpose);
                        t.startHz = t.endHz = hz;
                        t.start = start;
                        t.gate = step.ticks * secondsPerTick * ch.gate;
                        sound.tones.push_back(t);
                        // The echo must be pushed directly after this note, because later holds
                        // and releases find it at tone + 1.
                        now = {sound.tones.size() - 1, step.ticks, true, true, ch.echoTicks > 0};
                        if (now.echoed) {
                            t.start += ch.echoTicks * secondsPerTick;
                            t.volume *= ch.echoVolume;
                            t.pan = ch.echoPan;
                            sound.tones.push_back(t);
                        }
                    } else {
                        now.active = false;
                        if (step.kind == NoteStep::Kind::Hit) {
                            for (Tone t : ch.kit.at(step.hit)) {
                                t.start += start;
                                t.volume *= ch.base.volume;
                                // A hit at 0.7 in a kit at 0.5 would land at 1.2 and is held to 1.
                                t.pan = std::clamp(t.pan + ch.base.pan, -1.0, 1.0);
                                sound.tones.push_back(t);
                            }
                        }
                    }
                    at += step.ticks;
                }
            }
            // A channel the pattern leaves out is silent for its length.
            for (auto& [name, now] : sounding) {
                // The entry is kept, not erased, so that endRelease can still shorten the old note
                // when the channel returns.
                if (!pattern.steps.count(name)) now.active = false;
            }
            tick += pattern.ticks;
        }
    }
}

Sound parseMusic(const Context& cx, const json& doc) {
    cx.allowKeys(
        doc, "",
        {"type", "name", "description", "tempo", "meter", "bars", "gainDb", "channels", "patterns", "arrangement"});
    Sound sound;
    sound.loops = true;
    const double tempo = cx.number(doc, "tempo", "", SoundReader::required, 30, 300);
    const int meter = static_cast<int>(cx.integer(doc, "meter", "", 4, 1, 16));
    const int barTicks = meter * kTicksPerQuarter;
    if (!doc.contains("channels")) cx.fail("", "music needs \"channels\"");
    cx.expectObject(doc["channels"], "channels");
    std::map<std::string, Channel> channels;
    for (const auto& [name, entry] : doc["channels"].items()) {
        // The phase below depends on how many channels are already stored, of whatever voice: 0
        // for the first, 0.618 for the second, 1.236 less 1 for the third. The items of a json
        // object come sorted by name, so adding a channel can shift the phases of those after it.
        Channel ch = readChannel(cx, entry, name);
        // Square waves struck together on several channels would start in step and stack their
        // edges into peaks; spreading their start phases keeps the mix clear of the limiter.
        // Triangles keep phase 0, where they start from silence.
        if (ch.base.voice == Voice::Square && !entry.contains("phase"))
            ch.base.phase = std::fmod(0.618034 * static_cast<double>(channels.size()), 1.0);
        channels[name] = std::move(ch);
    }
    if (channels.empty()) cx.fail("channels", "there must be at least one channel");
    if (!doc.contains("patterns")) cx.fail("", "music needs \"patterns\"");
    const auto patterns = readPatterns(cx, doc["patterns"], channels, barTicks);
    if (!doc.contains("arrangement")) cx.fail("", "music needs an \"arrangement\"");
    const auto parts = readArrangement(cx, doc["arrangement"], patterns);

    long long ticks = 0;
    for (const Part& p : parts) ticks += static_cast<long long>(patterns.at(p.pattern).ticks) * p.repeat;
    const long long bars = ticks / barTicks;
    // This only checks the file against itself: eight bars of meter 4 are 3072 ticks, and 3072 /
    // 384 must equal the "bars" given.
    if (doc.contains("bars") && cx.integer(doc, "bars", "", 0, 1, 10000) != bars) {
        cx.fail("bars", "says " + std::to_string(cx.integer(doc, "bars", "", 0, 1, 10000)) +
                            " but the arrangement lasts " + std::to_string(bars));
    }
    // At tempo 120 a tick is 60 / 11520 s, about 5.2 ms, and the 384 ticks of a four-beat bar make
    // 2 s.
    const double secondsPerTick = 60.0 / (tempo * kTicksPerQuarter);
    // The loop ends with its last bar, not its last tone: a release or an echo may run past this
    // point.
    sound.length = static_cast<double>(ticks) * secondsPerTick;
    arrange(channels, patterns, parts, secondsPerTick, sound);
    // Kept as tones while the game runs (a loop is synthesized as it plays): no room to spare.
    sound.tones.shrink_to_fit();
    return sound;
}

Sound parseEffect(const Context& cx, const json& doc) {
    cx.allowKeys(doc, "", {"type", "name", "description", "gainDb", "tones"});
    if (!doc.contains("tones")) cx.fail("", "an effect needs \"tones\"");
    Sound sound;
    sound.tones = cx.tones(doc["tones"], "tones");
    // Takes the latest end rather than that of the last tone listed, because "at" lets tones
    // overlap or come out of order.
    for (const Tone& t : sound.tones) sound.length = std::max(sound.length, t.end());
    return sound;
}

} // namespace

Sound parseSound(const json& doc, const std::string& source) {
    const Context cx{source};
    try {
        cx.expectObject(doc, "");
        const std::string type = cx.string(doc, "type", "");
        Sound sound;
        if (type == "effect")
            sound = parseEffect(cx, doc);
        else if (type == "music")
            sound = parseMusic(cx, doc);
        else
            cx.fail("type", "expected \"effect\" or \"music\", found \"" + type + "\"");
        sound.source = source;
        if (doc.contains("name")) sound.name = cx.string(doc, "name", "");
        // Decibels become an amplitude factor: 0 gives 1, -6 about 0.5, and the limits -60 and 12
        // give 0.001 and about 3.98.
        sound.gain = std::pow(10.0, cx.number(doc, "gainDb", "", 0, -60, 12) / 20);
        return sound;
    } catch (const json::exception& e) {
        // The readers check types first; this is the net under anything they missed.
        throw SoundError(source + ": " + e.what());
    }
}

Sound parseSoundText(std::string_view text, const std::string& source) {
    json doc;
    try {
        doc = parseJson(text, source);
    } catch (const JsonError& e) {
        throw SoundError(e.what());
    }
    return parseSound(doc, source);
}

Sound loadSound(const std::filesystem::path& path) {
    const std::string source = path.generic_string();
    std::string why;
    const auto text = readDataFile(path, why);
    if (!text) throw SoundError(source + ": " + why);
    Sound sound = parseSoundText(*text, source);
    // Also covers a name given as an empty string.
    if (sound.name.empty()) sound.name = path.stem().string();
    return sound;
}

} // namespace vigil
