/*
 * Turns a line of text such as "C4 4, r 8 | F#3 8." into a list of timed steps, and note numbers
 * into frequencies. The parser walks the text once through a scanner that holds the position; each
 * step is a name and then a duration, and a ',' or '|' stands between steps. The helpers for names
 * and durations return nothing on bad input, and the parser turns that into a SoundError giving
 * the column, so a caller gets the whole list or an exception.
 */
#include "platform/sound/soundFile.hpp"

#include <cmath>
#include <cstdio>

namespace vigil {
namespace {

bool isSeparator(char c) { return c == ',' || c == '|'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Ticks as quarter notes for the error messages; %g drops trailing zeros, so three and a half
// quarters read "3.5".
std::string beats(int ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ticks) / kTicksPerQuarter);
    return text;
}

// One length without '+'. Only one mark is taken off the end, so "8.." leaves "8." and is refused.
std::optional<int> parseTerm(std::string_view term) {
    if (term.empty()) return std::nullopt;
    char mark = 0;
    if (term.back() == '.' || term.back() == 't') {
        mark = term.back();
        term.remove_suffix(1);
    }
    int whole = 0;
    if (term == "1")
        whole = 1;
    else if (term == "2")
        whole = 2;
    else if (term == "4")
        whole = 4;
    else if (term == "8")
        whole = 8;
    else if (term == "16")
        whole = 16;
    else if (term == "32")
        whole = 32;
    else
        return std::nullopt;
    // Multiplying before dividing, here and for the marks below, keeps integer rounding to the
    // end: "8." is three quarters of a quarter note, "8t" a third of one.
    const int ticks = 4 * kTicksPerQuarter / whole;
    if (mark == '.') return ticks * 3 / 2;
    if (mark == 't') return ticks * 2 / 3;
    return ticks;
}

// Adds up the terms between '+' signs: "4+8" is one and a half quarters. A stray '+' at either end
// leaves an empty term, which fails the whole duration.
std::optional<int> parseDuration(std::string_view text) {
    int total = 0;
    while (true) {
        const auto plus = text.find('+');
        const auto term = parseTerm(text.substr(0, plus));
        if (!term) return std::nullopt;
        total += *term;
        if (plus == std::string_view::npos) return total;
        text.remove_prefix(plus + 1);
    }
}

// Keeps a view of the text and a reference to `where`, so both must outlive it.
class Scanner {
public:
    Scanner(std::string_view text, const std::string& where) : text_(text), where_(where) {}

    // Takes an offset from 0 and reports a column from 1. It never returns, so callers may use a
    // value right after checking it.
    [[noreturn]] void fail(std::size_t at, const std::string& message) const {
        throw SoundError(where_ + ", column " + std::to_string(at + 1) + ": " + message);
    }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }
    // Empty, without moving, at a separator or the end: that is how the parser notices a missing
    // duration.
    std::string_view word() {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && !isSeparator(text_[pos_])) ++pos_;
        return text_.substr(from, pos_ - from);
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    std::size_t pos() const { return pos_; }
    void advance() { ++pos_; }
    std::string found() const { return atEnd() ? "the end" : "'" + std::string(1, peek()) + "'"; }

private:
    std::string_view text_;
    const std::string& where_;
    std::size_t pos_ = 0;
};

} // namespace

// MIDI number of a name, C4 being 60. Bb2 is 11 - 1 + 12 * 3 = 46; the octave belongs to the
// letter, so Cb4 is 59, just under C4.
std::optional<int> parseNoteName(std::string_view name) {
    static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G') return std::nullopt;
    int midi = semitones[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#' || name[i] == 'b') {
        midi += name[i] == '#' ? 1 : -1;
        ++i;
    }
    // The octave must be the last character; testing the length first also keeps "B#" from being
    // read past its end.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return std::nullopt;
    return midi + 12 * (name[i] - '0' + 1);
}

// Equal temperament from A4 (69) at 440 Hz: 81 gives 880, and fractions fall between the keys.
double noteFrequency(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

std::vector<NoteStep> parseNoteString(std::string_view text, const std::string& where,
                                      const std::set<std::string>& hits, int barTicks) {
    Scanner in(text, where);
    std::vector<NoteStep> steps;
    in.skipSpace();
    if (in.atEnd()) in.fail(in.pos(), "the note string is empty");

    int total = 0;
    int barStart = 0;
    int bar = 1;
    bool sawBarLine = false;
    // Called with the bar's end in `total` and its start in `barStart`; a `barTicks` of 0 or less
    // turns the check off.
    const auto checkBar = [&](std::size_t at) {
        if (barTicks > 0 && total - barStart != barTicks) {
            in.fail(at, "bar " + std::to_string(bar) + " lasts " + beats(total - barStart) + " beats, not " +
                            beats(barTicks));
        }
    };
    while (true) {
        in.skipSpace();
        const std::size_t stepAt = in.pos();
        if (in.atEnd() || isSeparator(in.peek())) {
            in.fail(stepAt, "expected a step such as \"C4 8\", found " + in.found());
        }
        const std::string name(in.word());
        in.skipSpace();
        const std::size_t durationAt = in.pos();
        const std::string_view duration = in.word();
        if (duration.empty()) in.fail(durationAt, "expected a duration after '" + name + "', found " + in.found());

        NoteStep step;
        step.column = static_cast<int>(stepAt) + 1;
        if (name == "r") {
            step.kind = NoteStep::Kind::Rest;
        } else if (name == "_") {
            // Hits are looked up before notes, so a hit with a note's name wins, while "r" and "_"
            // can't be taken over by a hit.
            step.kind = NoteStep::Kind::Hold;
        } else if (hits.count(name)) {
            step.kind = NoteStep::Kind::Hit;
            step.hit = name;
        } else if (const auto midi = parseNoteName(name)) {
            step.kind = NoteStep::Kind::Note;
            step.midi = *midi;
        } else {
            std::string known;
            for (const auto& h : hits) known += (known.empty() ? "" : ", ") + h;
            in.fail(stepAt, "'" + name + "' is not a note (such as C4, F#3, Bb2), 'r' or '_'" +
                                (known.empty() ? "" : ", nor a hit of the kit (" + known + ")"));
        }
        const auto ticks = parseDuration(duration);
        if (!ticks) {
            in.fail(durationAt, "'" + std::string(duration) +
                                    "' is not a duration (1, 2, 4, 8, 16 or 32, maybe with '.' or 't', joined by '+')");
        }
        step.ticks = *ticks;
        total += *ticks;
        steps.push_back(std::move(step));

        in.skipSpace();
        if (in.atEnd()) break;
        if (!isSeparator(in.peek())) in.fail(in.pos(), "expected ',' or '|' before " + in.found());
        if (in.peek() == '|') {
            checkBar(in.pos());
            barStart = total;
            ++bar;
            sawBarLine = true;
            in.advance();
            in.skipSpace();
            // A closing '|' may end the text, but after a ',' the loop goes round and fails for
            // want of a step.
            if (in.atEnd()) return steps;
        } else {
            in.advance();
        }
    }
    // The last bar needs its full length only if the text has bar lines; without them any total is
    // accepted.
    if (sawBarLine && total != barStart) checkBar(text.size());
    return steps;
}

} // namespace vigil
