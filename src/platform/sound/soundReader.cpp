/*
 * Reads single values and whole tones out of parsed JSON, throwing SoundError at the first
 * problem. A failed check ends in fail, which never returns, so the code after a check can rely on
 * the value. number, integer and string each fetch one key; toneDefaults builds a voice from such
 * values, and tones adds pitch, slide and timing to make complete tones. The path handed along
 * serves only the messages and grows as the readers go deeper.
 */
#include "platform/sound/soundReader.hpp"

#include "platform/core/text.hpp"

#include <cmath>
#include <cstdio>

namespace vigil {
namespace {

using nlohmann::json;

// At the top level the path is empty and the key stands alone; below it, "channels.lead" and
// "gate" give "channels.lead.gate".
std::string member(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

// %g keeps numbers short in messages: 0.05, where std::to_string would give 0.050000.
std::string show(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string kindOf(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "true/false";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    return "an object";
}

} // namespace

void SoundReader::fail(const std::string& path, const std::string& message) const {
    throw SoundError(source + ": " + (path.empty() ? "" : path + ": ") + message);
}

void SoundReader::expectObject(const json& j, const std::string& path) const {
    if (!j.is_object()) fail(path, "expected an object, found " + kindOf(j));
}

void SoundReader::allowKeys(const json& j, const std::string& path, std::initializer_list<const char*> keys) const {
    // Needs an object, so callers run expectObject first: on a list, items() would give the
    // indexes as keys.
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) {
            std::string list;
            for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
            fail(path, "unknown key \"" + printable(key, 40) + "\" (known here: " + list + ")");
        }
    }
}

double SoundReader::number(const json& j, const char* key, const std::string& path, double fallback, double lo,
                           double hi) const {
    // Tested before j[key], since reading a missing key of a const json is undefined behaviour.
    // The fallback is returned without a range check.
    if (!j.contains(key)) {
        // required is NaN, which does not equal even itself, so a comparison with == could not
        // recognise it.
        if (std::isnan(fallback)) fail(path, std::string("needs \"") + key + "\"");
        return fallback;
    }
    const json& v = j[key];
    if (!v.is_number()) fail(member(path, key), "expected a number, found " + kindOf(v));
    const double value = v.get<double>();
    // Written as a negation so that a NaN, which fails both comparisons, is refused too.
    if (!(value >= lo && value <= hi)) {
        fail(member(path, key), show(value) + " is outside " + show(lo) + " .. " + show(hi));
    }
    return value;
}

long long SoundReader::integer(const json& j, const char* key, const std::string& path, long long fallback,
                               long long lo, long long hi) const {
    if (!j.contains(key)) return fallback;
    const json& v = j[key];
    // 4.0 is refused as well, since the parser stores it as floating point. The unsigned test that
    // follows casts hi, so hi must not be negative.
    if (!v.is_number_integer()) fail(member(path, key), "expected a whole number, found " + kindOf(v));
    // Past 2^63 only the unsigned reading is right: the signed one would wrap to a small number.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(hi))
        fail(member(path, key), std::to_string(v.get<unsigned long long>()) + " is outside " + std::to_string(lo) +
                                    " .. " + std::to_string(hi));
    const long long value = v.get<long long>();
    if (value < lo || value > hi) {
        fail(member(path, key),
             std::to_string(value) + " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
    }
    return value;
}

std::string SoundReader::string(const json& j, const char* key, const std::string& path) const {
    if (!j.contains(key)) fail(path, std::string("needs \"") + key + "\"");
    const json& v = j[key];
    if (!v.is_string()) fail(member(path, key), "expected a string, found " + kindOf(v));
    return v.get<std::string>();
}

Tone SoundReader::toneDefaults(const json& j, const std::string& path) const {
    Tone t;
    // Read first, because whether "duty" and "noise" are allowed depends on the voice.
    const std::string voice = string(j, "voice", path);
    if (voice == "square")
        t.voice = Voice::Square;
    else if (voice == "triangle")
        t.voice = Voice::Triangle;
    else if (voice == "noise")
        t.voice = Voice::Noise;
    else
        fail(member(path, "voice"), "expected square, triangle or noise, found \"" + voice + "\"");

    if (j.contains("duty")) {
        if (t.voice != Voice::Square) fail(member(path, "duty"), "only a square voice has a duty");
        t.duty = number(j, "duty", path, 0.5, 0, 1);
        // Exact comparison of doubles works here: all four values are sums of powers of two, so
        // they are stored without rounding.
        if (t.duty != 0.125 && t.duty != 0.25 && t.duty != 0.5 && t.duty != 0.75) {
            fail(member(path, "duty"), "expected 0.125, 0.25, 0.5 or 0.75, found " + show(t.duty));
        }
    }
    if (j.contains("noise")) {
        if (t.voice != Voice::Noise) fail(member(path, "noise"), "only a noise voice has a noise mode");
        const std::string mode = string(j, "noise", path);
        if (mode != "long" && mode != "short") fail(member(path, "noise"), "expected long or short");
        t.shortNoise = mode == "short";
    }
    if (j.contains("envelope")) {
        const json& e = j["envelope"];
        const std::string at = member(path, "envelope");
        expectObject(e, at);
        allowKeys(e, at, {"attack", "decay", "sustain", "release"});
        // Each fallback is the value already in t, so an envelope may give only the parts it
        // changes.
        t.envelope.attack = number(e, "attack", at, t.envelope.attack, 0, 10);
        t.envelope.decay = number(e, "decay", at, t.envelope.decay, 0, 10);
        t.envelope.sustain = number(e, "sustain", at, t.envelope.sustain, 0, 1);
        t.envelope.release = number(e, "release", at, t.envelope.release, 0, 10);
    }
    if (j.contains("vibrato")) {
        const json& v = j["vibrato"];
        const std::string at = member(path, "vibrato");
        expectObject(v, at);
        allowKeys(v, at, {"rate", "depth", "delay"});
        // A vibrato must give both rate and depth; only its delay may be left out.
        t.vibrato.rate = number(v, "rate", at, required, 0, 20);
        t.vibrato.depth = number(v, "depth", at, required, 0, 12);
        t.vibrato.delay = number(v, "delay", at, 0, 0, 10);
    }
    t.volume = number(j, "volume", path, 1, 0, 1);
    t.pan = number(j, "pan", path, 0, -1, 1);
    t.phase = number(j, "phase", path, 0, 0, 1);
    return t;
}

std::vector<Tone> SoundReader::tones(const json& j, const std::string& path) const {
    if (!j.is_array() && !j.is_object()) fail(path, "expected a tone or a list of tones, found " + kindOf(j));
    if (j.is_array() && j.empty()) fail(path, "the list of tones is empty");
    std::vector<Tone> out;
    double next = 0;
    // A lone object counts as one entry; its own size() would be its number of keys.
    const std::size_t count = j.is_array() ? j.size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        const json& entry = j.is_array() ? j[i] : j;
        const std::string at = j.is_array() ? path + "[" + std::to_string(i) + "]" : path;
        expectObject(entry, at);
        allowKeys(entry, at,
                  {"voice", "duty", "noise", "envelope", "vibrato", "volume", "pan", "phase", "note", "freq", "to",
                   "sweep", "slide", "at", "duration"});
        Tone t = toneDefaults(entry, at);
        // Equal means both are present or neither is, and each case is an error.
        if (entry.contains("note") == entry.contains("freq")) fail(at, "needs either \"note\" or \"freq\"");
        if (entry.contains("note")) {
            const std::string name = string(entry, "note", at);
            const auto midi = parseNoteName(name);
            if (!midi) fail(member(at, "note"), "'" + name + "' is not a note (such as C4, F#3, Bb2)");
            t.startHz = noteFrequency(*midi);
        } else {
            t.startHz = number(entry, "freq", at, required, 1, 200000);
        }
        t.endHz = t.startHz;
        if (entry.contains("to") && entry.contains("sweep")) fail(at, "give \"to\" or \"sweep\", not both");
        if (entry.contains("to")) {
            const json& to = entry["to"];
            if (to.is_string()) {
                const auto midi = parseNoteName(to.get<std::string>());
                if (!midi) fail(member(at, "to"), "'" + to.get<std::string>() + "' is not a note");
                t.endHz = noteFrequency(*midi);
            } else {
                t.endHz = number(entry, "to", at, required, 1, 200000);
            }
        }
        // Twelve semitones double the frequency: from 440 Hz, a sweep of -12 ends at 220 Hz and
        // one of 12 at 880 Hz.
        if (entry.contains("sweep"))
            t.endHz = t.startHz * std::exp2(number(entry, "sweep", at, required, -96, 96) / 12);
        t.slideTime = number(entry, "slide", at, 0, 0, 60);
        t.gate = number(entry, "duration", at, required, 0.001, 60);
        // Durations of 0.05 and 0.2 without "at" start at 0 and 0.05 and leave next at 0.25. The
        // limit of 600 applies to a given "at", not to next.
        t.start = number(entry, "at", at, next, 0, 600);
        // Follows the tone just read even when it gave "at": one at 1 lasting 0.5 leaves next at
        // 1.5. The release is not counted, so it can sound under the next tone.
        next = t.start + t.gate;
        out.push_back(t);
    }
    return out;
}

} // namespace vigil
