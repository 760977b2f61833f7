/*
 * Checks the path from text to sound: note strings become steps, and JSON documents become a Sound
 * made of tones with times in seconds. Most expected values come from one small tune, tinyMusic,
 * which tests take as it is or change in one place. Bad input must end in a SoundError that starts
 * with the file or field and says where the trouble is. The last test damages the tune at random
 * to show that no other exception gets out.
 */
#include "platform/sound/soundFile.hpp"

#include "platform/sound/synth.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace vigil {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = NoteStep::Kind;

TEST(NoteString, ReadsNotesRestsHoldsAndDurations) {
    // Durations come out in ticks, 96 to a quarter: "8" is 48, "8." is 48 + 24 = 72, "2+8" is 192
    // + 48 = 240 and "8t" is two thirds of 48, so 32. The name k is read as a hit because the last
    // argument lists it.
    const auto steps = parseNoteString("C4 8, E4 8.,Bb3 16 | r 4, _ 2+8, F#5 8t,A0 32, k 1", "here", {"k"});
    struct Want {
        Kind kind;
        int midi, ticks;
    };
    const std::vector<Want> want = {{Kind::Note, 60, 48}, {Kind::Note, 64, 72}, {Kind::Note, 58, 24},
                                    {Kind::Rest, 0, 96},  {Kind::Hold, 0, 240}, {Kind::Note, 78, 32},
                                    {Kind::Note, 21, 12}, {Kind::Hit, 0, 384}};
    ASSERT_EQ(steps.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(steps[i].kind, want[i].kind) << i;
        EXPECT_EQ(steps[i].ticks, want[i].ticks) << i;
        // The pitch counts for notes alone; the 0 in the other rows is not compared.
        if (want[i].kind == Kind::Note) {
            EXPECT_EQ(steps[i].midi, want[i].midi) << i;
        }
    }
    EXPECT_EQ(steps.back().hit, "k");
    // Columns count from 1 and point at the step's first character, the B of "Bb3".
    EXPECT_EQ(steps[2].column, 13);
    EXPECT_NEAR(noteFrequency(*parseNoteName("A4")), 440.0, 1e-9);
    EXPECT_NEAR(noteFrequency(*parseNoteName("C4")), 261.6256, 1e-3);
}

// Every message must open with the place the caller passed in, then the column, then the reason.
TEST(NoteString, RejectsBadInputNamingWhereAndWhy) {
    struct Case {
        std::string text;
        int barTicks;
        std::string message; // what follows "where, "
    };
    // With barTicks at 0 the bar lines are not measured. With 384, "C4 2 |" fills 192 ticks, so
    // bar 1 has 2 beats of 4 and the column is that of the bar line. A last bar that is too short
    // is reported one past the end: column 17 of a 16-character text.
    const std::vector<Case> cases = {
        {"", 0, "column 1: the note string is empty"},
        {"C4 8, H4 8", 0,
         "column 7: 'H4' is not a note (such as C4, F#3, Bb2), 'r' or '_', nor a hit of the kit (k, s)"},
        {"C9 4", 0, "column 1: 'C9' is not a note"},
        {"c4 4", 0, "column 1: 'c4' is not a note"},
        {"C4 8 E4 8", 0, "column 6: expected ',' or '|' before 'E'"},
        {"C4, E4 8", 0, "column 3: expected a duration after 'C4', found ','"},
        {"C4", 0, "column 3: expected a duration after 'C4', found the end"},
        {"C4 3", 0, "column 4: '3' is not a duration"},
        {"C4 8+", 0, "column 4: '8+' is not a duration"},
        {"C4 8,, E4 8", 0, "column 6: expected a step such as \"C4 8\", found ','"},
        {"C4 8,", 0, "column 6: expected a step such as \"C4 8\", found the end"},
        {"C4 2 | D4 4, r 2.", 384, "column 6: bar 1 lasts 2 beats, not 4"},
        {"C4 1 | D4 4, r 2", 384, "column 17: bar 2 lasts 3 beats, not 4"},
    };
    for (const Case& c : cases) {
        try {
            parseNoteString(c.text, "song.json: patterns.A.lead", {"k", "s"}, c.barTicks);
            // Reached when nothing was thrown. ADD_FAILURE does not stop the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const SoundError& e) {
            // Compares the start of the message only, so a row may leave out the rest, as "'C9' is
            // not a note" does.
            EXPECT_EQ(std::string(e.what()).rfind("song.json: patterns.A.lead, " + c.message, 0), 0u)
                << "for \"" << c.text << "\" got: " << e.what();
        }
    }
    // Without bar lines only the whole pattern's length is checked, elsewhere.
    EXPECT_NO_THROW(parseNoteString("C4 2, D4 4", "x", {}, 384));
}

// Builds a new document on each call, so a test can change its copy freely. At tempo 120 a quarter
// lasts 0.5 s and a bar 2 s. The arrangement plays A, A an octave up, and B twice: 4 bars, which
// must agree with "bars".
json tinyMusic() {
    return json::parse(R"({
        "type": "music", "tempo": 120, "meter": 4, "bars": 4,
        "channels": {
            "lead": {"voice": "square", "duty": 0.5, "gate": 0.5, "volume": 0.5,
                     "envelope": {"release": 0.4}},
            "drums": {"volume": 0.5, "kit": {"k": [{"voice": "triangle", "freq": 100, "duration": 0.05},
                                                   {"voice": "noise", "freq": 9000, "at": 0.01, "duration": 0.02}]}}
        },
        "patterns": {
            "A": {"lead": "C4 4, _ 4, E4 4, G4 4", "drums": "k 2, r 2"},
            "B": {"lead": ["r 4, A4 4, _ 2"]}
        },
        "arrangement": ["A", {"pattern": "A", "transpose": 12}, {"pattern": "B", "repeat": 2}]
    })");
}

TEST(SoundFile, MusicTurnsIntoTonesOnTheBeatGrid) {
    const Sound s = parseSound(tinyMusic(), "tiny.json");
    EXPECT_TRUE(s.loops);
    // 4 bars of 2 s each.
    EXPECT_DOUBLE_EQ(s.length, 8.0);
    struct Want {
        double start, gate, hz, volume;
    };
    // A quarter lasts 0.5 s; the lead holds half of each step; the kit's hits keep their own lengths.
    const double c4 = noteFrequency(60), e4 = noteFrequency(64), g4 = noteFrequency(67), a4 = noteFrequency(69);
    // The C4 is held on by "_ 4", so it spans 1 s and sounds for half of it, 0.5 s. In B the A4
    // spans 0.5 + 1 s, giving 0.75 s. The second A starts at 2 s with the lead's frequencies
    // doubled by the transpose of 12, while the drums stay at 100 and 9000 Hz.
    const std::vector<Want> want = {
        {0.0, 0.05, 100, 0.5},   {0.01, 0.02, 9000, 0.5}, // drums come first: channels go by name
        {0.0, 0.5, c4, 0.5},     {1.0, 0.25, e4, 0.5},    {1.5, 0.25, g4, 0.5},     {2.0, 0.05, 100, 0.5},
        {2.01, 0.02, 9000, 0.5}, {2.0, 0.5, 2 * c4, 0.5}, {3.0, 0.25, 2 * e4, 0.5}, {3.5, 0.25, 2 * g4, 0.5},
        {4.5, 0.75, a4, 0.5},    {6.5, 0.75, a4, 0.5},
    };
    // Must stop the test on a mismatch, since the loop indexes the tones by the expected count.
    ASSERT_EQ(s.tones.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(s.tones[i].start, want[i].start, 1e-9) << i;
        EXPECT_NEAR(s.tones[i].gate, want[i].gate, 1e-9) << i;
        EXPECT_NEAR(s.tones[i].startHz, want[i].hz, 1e-6) << i;
        EXPECT_NEAR(s.tones[i].volume, want[i].volume, 1e-9) << i;
    }
    // One voice a channel: a release ends where the channel's next note begins.
    const std::vector<double> releases = {0.4, 0.25, 0.25, 0.4, 0.25, 0.4, 0.4, 0.4};
    // Positions of the lead among all tones, as the drums lie in between. The E4 at 1.0 s sounds
    // until 1.25 s and the G4 starts at 1.5 s, so its release of 0.4 is cut to 0.25. After the
    // first C4 there is 0.5 s of room, and 0.4 stays.
    const std::vector<std::size_t> leadTones = {2, 3, 4, 7, 8, 9, 10, 11};
    for (std::size_t i = 0; i < leadTones.size(); ++i) {
        EXPECT_NEAR(s.tones[leadTones[i]].envelope.release, releases[i], 1e-9) << leadTones[i];
    }
}

TEST(SoundFile, EchoRepeatsEachNoteLaterQuieterAndElsewhere) {
    json doc = tinyMusic();
    // An eighth at this tempo is 0.25 s. The pan of -1 also serves as the mark by which the loop
    // below tells echoes from the notes themselves.
    doc["channels"]["lead"]["echo"] = {{"delay", "8"}, {"volume", 0.5}, {"pan", -1}};
    const Sound plain = parseSound(tinyMusic(), "tiny.json");
    const Sound s = parseSound(doc, "tiny.json");
    std::vector<Tone> lead, echoes;
    for (const Tone& t : s.tones) {
        // Only the lead uses the square voice, so this leaves out the drums.
        if (t.voice != Voice::Square) continue;
        (t.pan == -1 ? echoes : lead).push_back(t);
    }
    // Three notes in each A and one in each B: 3 + 3 + 1 + 1.
    ASSERT_EQ(lead.size(), 8u);
    ASSERT_EQ(echoes.size(), lead.size());
    for (std::size_t i = 0; i < lead.size(); ++i) {
        EXPECT_NEAR(echoes[i].start, lead[i].start + 0.25, 1e-9) << i;
        EXPECT_NEAR(echoes[i].gate, lead[i].gate, 1e-9) << i; // held notes echo held
        EXPECT_NEAR(echoes[i].volume, lead[i].volume * 0.5, 1e-9) << i;
        // The echo takes the release after it was cut short for the next note, not the 0.4 from
        // the file.
        EXPECT_NEAR(echoes[i].envelope.release, lead[i].envelope.release, 1e-9) << i;
    }
    // The drums have no echo, so only the lead's 8 notes add a tone.
    EXPECT_EQ(s.tones.size(), plain.tones.size() + 8);
}

TEST(SoundFile, EffectTonesFollowOneAnotherUnlessPlaced) {
    // The second tone has no "at" and starts where the first ends, at 0.1 s. The third is placed
    // at 0.05 s and overlaps both.
    const Sound s = parseSound(json::parse(R"({"type": "effect", "gainDb": -6, "tones": [
        {"voice": "square", "note": "A4", "sweep": 12, "duration": 0.1},
        {"voice": "noise", "noise": "short", "freq": 5000, "to": "C4", "duration": 0.2, "envelope": {"release": 0.3}},
        {"voice": "triangle", "note": "C3", "at": 0.05, "duration": 0.1}]})"),
                               "fx.json");
    ASSERT_EQ(s.tones.size(), 3u);
    EXPECT_FALSE(s.loops);
    // Decibels to a factor: 10^(-6/20) is about 0.501.
    EXPECT_NEAR(s.gain, 0.501, 0.001);
    // A sweep of 12 semitones ends an octave up: 440 to 880 Hz.
    EXPECT_NEAR(s.tones[0].endHz, 880, 1e-9);
    EXPECT_NEAR(s.tones[1].start, 0.1, 1e-12);
    EXPECT_TRUE(s.tones[1].shortNoise);
    EXPECT_NEAR(s.tones[1].endHz, noteFrequency(60), 1e-9);
    EXPECT_NEAR(s.tones[2].start, 0.05, 1e-12);
    // The length includes the release: the second tone starts at 0.1 s, sounds for 0.2 s and fades
    // for 0.3 s.
    EXPECT_NEAR(s.length, 0.6, 1e-12);
}

TEST(SoundFile, MalformedFileGivesOneErrorNamingTheFileAndPlace) {
    struct Case {
        std::string text; // the whole file, or empty to change the tiny tune
        std::function<void(json&)> change;
        std::string message;
    };
    // A row gives either a whole file or a change to the tiny tune that breaks one thing. Text
    // that breaks off is reported one past its end: the first row has 29 characters and the error
    // is at column 30.
    const std::vector<Case> cases = {
        {"{\"type\": \"effect\", \"tones\": [", nullptr, ": field \"tones[0]\": parse error at line 1, column 30"},
        {" ", nullptr, ": parse error at line 1, column 2"},
        {R"({"type": "effect", "gainDb": 1e400})", nullptr, ": field \"gainDb\": the number 1e400 is too large"},
        {"[1, 2]", nullptr, ": expected an object, found a list"},
        {"{\"tones\": []}", nullptr, ": needs \"type\""},
        {"{\"type\": \"song\"}", nullptr, "type: expected \"effect\" or \"music\", found \"song\""},
        {R"({"type": "effect", "tones": [{"voice": "square", "note": "C4", "duraton": 0.1}]})", nullptr,
         "tones[0]: unknown key \"duraton\""},
        {R"({"type": "effect", "tones": [{"voice": "square", "duty": 0.3, "note": "C4", "duration": 0.1}]})", nullptr,
         "tones[0].duty: expected 0.125, 0.25, 0.5 or 0.75, found 0.3"},
        {R"({"type": "effect", "tones": [{"voice": "saw", "note": "C4", "duration": 0.1}]})", nullptr,
         "tones[0].voice: expected square, triangle or noise, found \"saw\""},
        {R"({"type": "effect", "tones": [{"voice": "noise", "note": "C4", "duration": "long"}]})", nullptr,
         "tones[0].duration: expected a number, found a string"},
        {R"({"type": "effect", "tones": [{"voice": "triangle", "duration": 1}]})", nullptr,
         "tones[0]: needs either \"note\" or \"freq\""},
        {R"({"type": "effect", "tones": [{"voice": "triangle", "note": "C4", "duration": 0}]})", nullptr,
         "tones[0].duration: 0 is outside 0.001 .. 60"},
        {"", [](json& j) { j["patterns"]["B"]["lead"][0] = "r 4, A4 4, _ 4, H4 4"; },
         "patterns.B.lead[0], column 17: 'H4' is not a note"},
        {"", [](json& j) { j["patterns"]["A"]["drums"] = "k 2, q 2"; },
         "patterns.A.drums, column 6: 'q' is not a note"},
        {"", [](json& j) { j["patterns"]["A"]["drums"] = "k 2"; },
         "patterns.A.lead: lasts 4 beats, but 'drums' lasts 2 beats"},
        {"",
         [](json& j) {
             // The first string fills a bar, 1 + 1 + 2 beats, so the error must name entry 1 of
             // the list and not the whole part.
             j["patterns"]["B"]["lead"] = json::array({"r 4, A4 4, _ 2", "r 4"});
         },
         "patterns.B.lead[1]: lasts 1 beat, not whole bars of 4 beats"},
        {"", [](json& j) { j["patterns"]["B"]["bass"] = "C2 1"; }, "patterns.B.bass: no channel is called 'bass'"},
        {"", [](json& j) { j["bars"] = 5; }, "bars: says 5 but the arrangement lasts 4"},
        {"", [](json& j) { j["arrangement"][1]["pattern"] = "Z"; }, "arrangement[1]: no pattern is called 'Z'"},
        {"", [](json& j) { j["tempo"] = "fast"; }, "tempo: expected a number, found a string"},
        {"", [](json& j) { j.erase("tempo"); }, ": needs \"tempo\""},
        {"", [](json& j) { j["channels"]["drums"]["kit"]["C4"] = j["channels"]["drums"]["kit"]["k"]; },
         "channels.drums.kit.C4: 'C4' cannot name a hit"},
        {"", [](json& j) { j["channels"]["drums"]["voice"] = "noise"; },
         "channels.drums: unknown key \"voice\" (known here: kit, volume, pan)"},
        {"",
         [](json& j) {
             // The delay is read as the note string "r 3", so the column refers to that text,
             // which is why the message quotes it.
             j["channels"]["lead"]["echo"] = {{"delay", "3"}, {"volume", 0.5}};
         },
         "channels.lead.echo.delay (as \"r 3\"), column 3: '3' is not a duration"},
        {"", [](json& j) { j["channels"]["lead"]["duty"] = "half"; },
         "channels.lead.duty: expected a number, found a string"},
    };
    const fs::path path = fs::temp_directory_path() / "vigil-bad-sound.json";
    for (const Case& c : cases) {
        std::string text = c.text;
        if (c.change) {
            json doc = tinyMusic();
            c.change(doc);
            text = doc.dump();
        }
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before loadSound opens the file. Each case overwrites the one before.
        std::ofstream(path, std::ios::binary) << text;
        try {
            loadSound(path);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SoundError& e) {
            const std::string message = e.what();
            // The path is compared in its generic form, with forward slashes.
            EXPECT_EQ(message.rfind(path.generic_string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << "want: " << c.message << "\ngot:  " << message;
        }
    }
    fs::remove(path);
    // A file that is not there gives the same kind of error as a malformed one.
    EXPECT_THROW(loadSound(path), SoundError);
}

// Whatever a broken file holds, reading it ends in a SoundError or a sound that renders: no other
// exception and no crash. The damage is the kind an editor does: a character lost, doubled or wrong.
TEST(SoundFile, DamagedFilesNeverGetPastTheReaderUnchecked) {
    const std::string good = tinyMusic().dump(1);
    // Characters with a meaning in JSON, in numbers or in note strings, so that a wrong character
    // often still gets past the first stage of reading.
    const std::string noise = "{}[],:\"0123456789.-+eE ,|_rkC#b";
    // The fixed seed and the plain remainder give the same damage on every run, so a failure can
    // be repeated.
    std::mt19937 random(1234);
    int rejected = 0;
    for (int i = 0; i < 400; ++i) {
        std::string text = good;
        // One to three edits. The text is far longer than that, so it cannot become empty and the
        // remainder below never divides by zero.
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, text[at]);
                break;
            default:
                text[at] = noise[random() % noise.size()];
                break;
            }
        }
        try {
            const Sound s = parseSoundText(text, "damaged.json");
            // Damage to the tempo or a repeat count can leave a valid tune that is very long;
            // rendering is kept to sounds under 20 s. The undamaged tune lasts 8 s.
            if (s.length < 20) renderSound(s);
        } catch (const SoundError& e) {
            ++rejected;
            ASSERT_EQ(std::string(e.what()).rfind("damaged.json: ", 0), 0u) << e.what();
        } catch (const std::exception& e) {
            // FAIL ends the test at the first such exception and prints the damaged text, which is
            // enough to replay the case.
            FAIL() << "escaped as " << typeid(e).name() << ": " << e.what() << "\n" << text;
        }
    }
    // More than half of the 400 texts must be refused; otherwise the damage would be too mild to
    // test the error paths.
    EXPECT_GT(rejected, 200);
}

} // namespace
} // namespace vigil
