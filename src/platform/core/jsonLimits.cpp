/*
 * Parses JSON under a bound on nesting, refuses repeated keys where asked, and turns the parser's
 * errors into a `JsonError` that says where in the data it went wrong. The parser's callback keeps
 * a `Place` in step with the text, and `fail` reads that place when the parser gives up. Files go
 * through `readFile` first, so size and kind are judged before parsing. Apart from this,
 * `jsonPrefix` writes out just the beginning of a value for showing.
 */
#include "platform/core/jsonLimits.hpp"

#include "platform/core/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <vector>

namespace vigil {

namespace {

constexpr std::size_t kQuoted = 40; // of a key, a token or a value in a message

// `s` cut to at most `most` bytes at a character's boundary, with "..." when anything was cut.
std::string cut(std::string s, std::size_t most) {
    if (s.size() <= most) return s;
    // `s[end]` is the first byte dropped. With `most` 40 and a two-byte character at 39 and 40,
    // byte 40 is a continuation, so the cut moves back to 39 and the character goes whole. The
    // dots come on top of `most`.
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s + "...";
}

// Where the parser is, from the events of nlohmann's callback: the key or index of each level
// down to the value being read.
class Place {
public:
    void enter(bool array) { levels_.push_back({array, 0, {}}); }
    // A closed object or array is itself a value of the level above, so that level's index moves
    // on, after the pop.
    void leave() {
        if (!levels_.empty()) levels_.pop_back();
        valueDone();
    }
    void key(const std::string& k) {
        if (!levels_.empty()) levels_.back().key = cut(k, kQuoted);
    }
    // In an object nothing moves: the next key takes the place of the last.
    void valueDone() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    }
    std::size_t depth() const { return levels_.size(); }

    /// "targets.in_hours[1]"; empty at the top of the text. At most `levels` levels down.
    std::string where(std::size_t levels = SIZE_MAX) const {
        std::string out;
        for (const Level& l : levels_) {
            // The count is tested before it drops, so 0 levels gives an empty text.
            if (levels-- == 0) break;
            if (l.array)
                out += "[" + std::to_string(l.index) + "]";
            else
                out += (out.empty() ? "" : ".") + l.key;
        }
        return out;
    }

    /// "field \"...\": " or nothing, to come before what is wrong there.
    std::string field(std::size_t levels = SIZE_MAX) const {
        const std::string w = where(levels);
        return w.empty() ? std::string() : "field \"" + printable(cut(w, 2 * kQuoted), 4 * kQuoted) + "\": ";
    }

private:
    // `index` is the element being read, from 0, and is used for arrays; `key` is the last key
    // met, used for objects.
    struct Level {
        bool array;
        std::size_t index;
        std::string key;
    };
    std::vector<Level> levels_;
};

bool wordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'; }

// The word of `text` around byte `at` (the parser's position when it gave up).
std::string_view wordAround(std::string_view text, std::size_t at) {
    // Without this, `text.size() - 1` below would wrap round.
    if (text.empty()) return {};
    // An error at the end of the text can lie past its last byte.
    at = std::min(at, text.size() - 1);
    std::size_t from = at, to = at;
    while (from > 0 && wordByte(text[from - 1])) --from;
    while (to < text.size() && wordByte(text[to])) ++to;
    // Sixteen bytes hold every word `notANumber` knows, and a longer word cut here matches none of
    // them.
    return text.substr(from, std::min<std::size_t>(to - from, 16));
}

bool notANumber(std::string_view w) {
    for (std::string_view n :
         {"NaN", "-NaN", "+NaN", "nan", "-nan", "Infinity", "-Infinity", "+Infinity", "inf", "-inf", "+inf"})
        if (w == n) return true;
    return false;
}

// nlohmann's message, without its "[json.exception...] " tag, with what it last read cut short: an
// unclosed text would otherwise be quoted whole.
std::string parserMessage(const std::exception& e) {
    std::string m = e.what();
    if (m.rfind("[json.exception.", 0) == 0)
        if (const auto close = m.find("] "); close != std::string::npos) m.erase(0, close + 2);
    static constexpr std::string_view lastRead = "last read: '";
    // The quoted text may itself hold "'; expected ", so the last one found ends it. Without one,
    // the quote ends at the message's closing mark. Only the part between is shortened; the reason
    // around it stays.
    if (const auto at = m.find(lastRead); at != std::string::npos) {
        const std::size_t from = at + lastRead.size();
        std::size_t to = m.rfind("'; expected ");
        if (to == std::string::npos || to < from) to = m.size() && m.back() == '\'' ? m.size() - 1 : m.size();
        m = m.substr(0, from) + cut(m.substr(from, to - from), kQuoted) + m.substr(to);
    }
    return printable(m, 300);
}

// Serves both kinds of JSON, as nlohmann's `json` and `ordered_json` share their exception types.
// `place` must still stand where the parser stopped.
[[noreturn]] void fail(const std::exception& e, std::string_view text, const std::string& display, const Place& place) {
    if (const auto* range = dynamic_cast<const nlohmann::json::out_of_range*>(&e); range && range->id == 406) {
        // "number overflow parsing '1e400'"
        std::string token = range->what();
        const auto open = token.find('\'');
        const auto close = token.rfind('\'');
        // A single quote mark makes `open` and `close` equal, and the token is then "?".
        token = open != std::string::npos && close > open ? token.substr(open + 1, close - open - 1) : std::string("?");
        throw JsonError(display, place.field() + "the number " + printable(cut(token, kQuoted), 200) +
                                     " is too large (beyond the range of a double)");
    }
    if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
        // The parser counts bytes from 1. For `[nan]` it gives up at byte 3, the "a" that does not
        // fit "null"; index 2 lies inside the word, and `wordAround` widens it to "nan".
        const std::string_view word = wordAround(text, syntax->byte > 0 ? syntax->byte - 1 : 0);
        if (notANumber(word))
            throw JsonError(display, place.field() + std::string(word) + " is not a number JSON can hold");
        throw JsonError(display, place.field() + parserMessage(e));
    }
    throw JsonError(display, place.field() + parserMessage(e));
}

// Walks the value with its own stack and stops once `out` passes `most`, so a huge value costs
// about what is shown and deep nesting does not use up the call stack.
template <class Json> std::string prefixOf(const Json& value, std::size_t most) {
    std::string out;
    // With `replace`, bytes that are not UTF-8 come out as U+FFFD; the default would throw.
    const auto dumped = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
    // A text (a key or a value) is cut before it is escaped, so a long one costs what it shows.
    const auto text = [&](const std::string& s) { out += dumped(Json(s.substr(0, most + 1))); };
    struct Level {
        const Json* of;
        typename Json::const_iterator next;
        bool first;
    };
    std::vector<Level> levels;
    // Writes a plain value whole, but of an object or array just the opening bracket; the loop
    // below does the rest.
    const auto open = [&](const Json& j) {
        if (j.is_string())
            text(j.template get_ref<const std::string&>());
        else if (!j.is_structured())
            out += dumped(j);
        else {
            out += j.is_object() ? '{' : '[';
            levels.push_back({&j, j.cbegin(), true});
        }
    };
    open(value);
    while (!levels.empty() && out.size() <= most) {
        Level& l = levels.back();
        if (l.next == l.of->cend()) {
            out += l.of->is_object() ? '}' : ']';
            levels.pop_back();
            continue;
        }
        if (!l.first) out += ',';
        l.first = false;
        // Moved on before the item is opened, so the walk comes back to the next item once a
        // nested one is closed.
        const auto item = l.next++;
        if (l.of->is_object()) {
            text(item.key());
            out += ':';
        }
        open(*item); // may add a level: `l` is not used after it
    }
    // `[1,2,3]` with `most` 5 stops at `[1,2,3`, six bytes, and gives `[1,2,...`.
    if (out.size() > most) return cut(out, most);
    return levels.empty() ? out : out + "...";
}

} // namespace

template <class Json>
Json parseJson(std::string_view text, const std::string& display, const JsonWatch<Json>& watch,
               DuplicateKeys duplicates) {
    Place place;
    // The keys met so far in each object being read, innermost last (nothing for an array).
    std::vector<std::set<std::string>> keys;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
        using E = nlohmann::json::parse_event_t;
        switch (event) {
        case E::object_start:
        case E::array_start:
            // Checked on entry, before anything inside is read. The message names just the
            // outermost level, as the whole path would be as long as the nesting.
            if (depth > kDeepestData)
                throw JsonError(display,
                                place.field(1) + "nests deeper than " + std::to_string(kDeepestData) + " levels");
            place.enter(event == E::array_start);
            // Pushed and popped for objects alone, so the last set belongs to the object whose key
            // is being read, even after an array in it has closed.
            if (event == E::object_start && duplicates == DuplicateKeys::Refuse) keys.emplace_back();
            break;
        case E::key: {
            const auto& key = parsed.template get_ref<const std::string&>();
            // The innermost level still holds the key before this one, so it is left off: in
            // `{"a":{"b":1,"b":2}}` the message names field "a" and then the key "b".
            if (duplicates == DuplicateKeys::Refuse && !keys.empty() && !keys.back().insert(key).second)
                throw JsonError(display, place.field(place.depth() - 1) + "the key \"" +
                                             printable(cut(key, kQuoted), 4 * kQuoted) +
                                             "\" appears twice in one object");
            place.key(key);
            break;
        }
        case E::object_end:
            if (duplicates == DuplicateKeys::Refuse && !keys.empty()) keys.pop_back();
            place.leave();
            break;
        case E::array_end:
            place.leave();
            break;
        case E::value:
            // Sent for plain values; objects and arrays are counted by `leave`.
            place.valueDone();
            break;
        }
        // Comes after the checks, so the watcher never sees a key or a level refused above.
        if (watch) watch(depth, event, parsed);
        // False would make the parser drop the value from the result.
        return true;
    };
    try {
        return Json::parse(text.data(), text.data() + text.size(), callback);
    } catch (const typename Json::exception& e) {
        fail(e, text, display, place);
    }
}

template <class Json>
Json readJsonFile(const std::filesystem::path& path, std::size_t largest, const std::string& display,
                  const JsonWatch<Json>& watch, DuplicateKeys duplicates) {
    std::string why;
    const auto text = readFile(path, largest, why);
    // A file that cannot be read fails with the same type as one that cannot be parsed, so callers
    // catch one thing.
    if (!text) throw JsonError(display, why);
    return parseJson<Json>(*text, display, watch, duplicates);
}

// The template bodies are in this file, so each JSON type that callers use needs its instantiation
// here, or the program does not link.
template nlohmann::json parseJson(std::string_view, const std::string&, const JsonWatch<nlohmann::json>&,
                                  DuplicateKeys);
template nlohmann::ordered_json parseJson(std::string_view, const std::string&,
                                          const JsonWatch<nlohmann::ordered_json>&, DuplicateKeys);
template nlohmann::json readJsonFile(const std::filesystem::path&, std::size_t, const std::string&,
                                     const JsonWatch<nlohmann::json>&, DuplicateKeys);
template nlohmann::ordered_json readJsonFile(const std::filesystem::path&, std::size_t, const std::string&,
                                             const JsonWatch<nlohmann::ordered_json>&, DuplicateKeys);

// For callers that want no exception: a `JsonError` becomes none with its message in `error`,
// which is left alone on success. Anything else thrown passes through.
std::optional<nlohmann::json> tryReadJsonFile(const std::filesystem::path& path, std::size_t largest,
                                              std::string& error) {
    try {
        return readJsonFile<nlohmann::json>(path, largest, path.string());
    } catch (const JsonError& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::string jsonPrefix(const nlohmann::json& value, std::size_t most) { return prefixOf(value, most); }
std::string jsonPrefix(const nlohmann::ordered_json& value, std::size_t most) { return prefixOf(value, most); }

} // namespace vigil
