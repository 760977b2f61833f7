#pragma once

// The data format of sounds and music: JSON files read into a Sound (synth.hpp).
//
// An effect, data/sounds/NAME.json, lists its tones; each starts where the one before ends
// unless it says "at":
//
//     {"type": "effect", "gainDb": -3,
//      "tones": [{"voice": "square", "duty": 0.25, "note": "E5", "duration": 0.05},
//                {"voice": "square", "duty": 0.25, "note": "B5", "to": "E6", "duration": 0.2,
//                 "envelope": {"attack": 0.002, "decay": 0.1, "sustain": 0.4, "release": 0.1}}]}
//
// A tone: "voice" square | triangle | noise; "duty" 0.125 | 0.25 | 0.5 | 0.75; "noise" long |
// short; the pitch as "note" (a name, "C4" is middle C) or "freq" (Hz; for noise the rate the
// noise register steps); a slide as "to" (a name or Hz) or "sweep" (semitones), over "slide"
// seconds or else the whole duration; "duration" seconds held; "envelope"; "vibrato" {"rate" Hz,
// "depth" semitones, "delay" s}; "volume" 0..1; "pan" -1..1; "phase" 0..1, where the wave starts.
//
// Music, data/music/NAME.json, is patterns of note strings per channel, played in an
// arrangement that loops:
//
//     {"type": "music", "tempo": 132, "meter": 4, "bars": 32, "gainDb": 0,
//      "channels": {"lead": {"voice": "square", "duty": 0.5, "volume": 0.3, "gate": 0.9},
//                   "bass": {"voice": "triangle", "octave": -1},
//                   "drums": {"volume": 0.4, "kit": {"k": {...a tone...}, "s": [...tones...]}}},
//      "patterns": {"A": {"lead": "C5 8, E5 8, G5 4 | ...", "bass": "...", "drums": "k 4, s 4"}},
//      "arrangement": ["A", {"pattern": "B", "repeat": 2, "transpose": 2}, "A"]}
//
// "tempo" is quarter notes a minute, "meter" quarter notes a bar, "bars" the loop length, which
// the arrangement must fill exactly. A channel's "gate" is the part of each step the note is
// held, "octave" shifts it, "echo" {"delay": "8.", "volume": 0.4, "pan": -0.5} repeats each note
// later and quieter; its tone fields are the defaults of its notes. A kit channel plays named
// hits instead of notes; each hit is one tone or a list, with "at" offsets from the step. A part
// is one note string or a list of them, each a whole number of bars, to read bar by bar.
//
// Note strings: steps "NAME DURATION" split by ',' or by '|', which is also a bar line (every bar
// between bar lines must be whole). NAME is a note (C D E F G A B, '#' or 'b', octave 0..8), 'r'
// a rest, '_' holding the note before, or a kit hit. DURATION is 1 2 4 8 16 32 (whole, half,
// quarter...), with '.' dotted or 't' triplet, and '+' to add: "2+8".
//
// Anything malformed is one SoundError naming the file and where in it: never a crash, never a
// silently wrong sound. Unknown keys are errors too, since a misspelt key would be ignored.

#include "platform/sound/synth.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

struct SoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kTicksPerQuarter = 96;

struct NoteStep {
    enum class Kind { Note, Rest, Hold, Hit };
    Kind kind = Kind::Rest;
    int midi = 0;    // for a note: 60 is C4
    std::string hit; // for a hit: the kit's name for it
    int ticks = 0;   // kTicksPerQuarter to a quarter note
    int column = 0;  // where the step starts in the string, from 1
};

/// Throws SoundError "WHERE, column N: what is wrong". A name in `hits` is a kit hit; with
/// barTicks above zero every bar closed by '|' must last exactly that long.
std::vector<NoteStep> parseNoteString(std::string_view text, const std::string& where,
                                      const std::set<std::string>& hits = {}, int barTicks = 0);

/// "C4" -> 60, "F#3" -> 54, "Bb2" -> 46; nothing for anything else.
std::optional<int> parseNoteName(std::string_view name);

/// Equal temperament, A4 = 440 Hz.
double noteFrequency(double midi);

/// `source` names the document in messages. Throws SoundError.
Sound parseSound(const nlohmann::json& doc, const std::string& source);

/// The text of a sound file. Throws SoundError.
Sound parseSoundText(std::string_view text, const std::string& source);

/// Reads and parses a file; the Sound's name defaults to the file's stem. Throws SoundError.
Sound loadSound(const std::filesystem::path& path);

} // namespace vigil
