/*
 * Turns the text of an input script into a list of actions, or into one error that names its line.
 * `parseScript` goes line by line: it cuts the comment, splits the rest with `words`, reads the
 * time part, then matches the verb and the number of its operands. Numbers, keys and controller
 * buttons are checked here, so the player can use them without a test. Actions keep the order of
 * their lines, whatever their times, and the player relies on that order within a frame.
 */
#include "app/script.hpp"

#include "platform/core/input.hpp"

#include <charconv>
#include <cmath>

namespace vigil {

namespace {

// Split at white space as a stream would, without making one a line: a script of millions of
// blank lines or comments costs a few milliseconds, not half a minute.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !space(line[i])) ++i;
        // After trailing space `i` equals `start`, so no empty word is added.
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

// Times, periods and coordinates: finite and not negative ("inf" and "nan" read as numbers).
std::optional<double> number(const std::string& s) {
    double v = 0;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // The whole word must be the number: "1.5s" stops at the "s" and is refused, and so is "-1".
    if (ec != std::errc{} || p != end || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

// A shorter period would have the player repeat an action without end inside one frame.
constexpr double kShortestPeriod = 0.001;
// Far past any script a person writes or a recording makes; a larger one is a wrong file.
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kMostActions = 1000000;

} // namespace

std::optional<Script> parseScript(std::string_view text, std::string& error) {
    Script script;
    int lineNo = 0;
    std::size_t pos = 0;
    // The `<=` gives a last line without a newline its turn. For "a\n" the second pass sees an
    // empty line at position 2, then `pos` becomes 3 and the loop ends.
    while (pos <= text.size()) {
        const auto nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // Measured before the comment is cut, so a long comment counts as well.
        if (line.size() > kLongestLine) {
            error = "line " + std::to_string(lineNo) + ": longer than " + std::to_string(kLongestLine) + " characters";
            return std::nullopt;
        }
        if (script.actions.size() >= kMostActions) {
            error = "line " + std::to_string(lineNo) + ": more than " + std::to_string(kMostActions) + " actions";
            return std::nullopt;
        }
        // A "#" starts a comment anywhere in the line, so no name or expected text can hold one.
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto w = words(line);
        if (w.empty()) continue;
        // Returns `nullopt` itself, so a caller can set the error and leave with one `return
        // fail(...)`.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };

        ScriptAction a{};
        a.line = lineNo;
        std::size_t i = 0;
        // Three words at least: the keyword, the time and a verb.
        if (w[0] == "at" && w.size() >= 3) {
            auto t = number(w[1]);
            if (!t) return fail("\"" + w[1] + "\" is not a time in seconds");
            a.at = *t;
            i = 2;
        } else if (w[0] == "every" && w.size() >= 3) {
            auto t = number(w[1]);
            if (!t || *t < kShortestPeriod)
                return fail("\"" + w[1] + "\" is not a period in seconds of at least 0.001");
            a.every = *t;
            // In effect no end, unless "until" sets one. Without "from", `at` stays 0, so "every
            // 2" first runs at 0 and not at 2.
            a.until = 1e300;
            i = 2;
            // "from A" and "until B" close the line.
            while (w.size() >= i + 2 && (w[w.size() - 2] == "from" || w[w.size() - 2] == "until")) {
                // Pairs come off the end one by one, so their order is free: "every 2 tap play
                // from 1 until 9" sets `until` to 9, then `at` to 1, and leaves "tap play" as the
                // action.
                auto v = number(w.back());
                if (!v) return fail("\"" + w.back() + "\" is not a time in seconds");
                (w[w.size() - 2] == "from" ? a.at : a.until) = *v;
                w.resize(w.size() - 2);
            }
        } else {
            return fail("a line starts with \"at TIME\" or \"every PERIOD\"");
        }

        const std::string& verb = w[i];
        // The operands after the verb: "at 2 tap play" has four words and `i` is 2, so `rest` is
        // 1. Each branch below tests it, so a surplus word is an error and is not silently
        // dropped.
        const std::size_t rest = w.size() - i - 1;
        if (verb == "tap" && rest == 1) {
            a.kind = ScriptAction::Kind::Tap;
            a.target = w[i + 1];
        } else if (verb == "tap-xy" && rest == 2) {
            auto x = number(w[i + 1]), y = number(w[i + 2]);
            if (!x || !y) return fail("tap-xy takes two coordinates of the virtual screen");
            a.kind = ScriptAction::Kind::TapXY;
            a.x = static_cast<float>(*x);
            a.y = static_cast<float>(*y);
        } else if (verb == "key" && rest == 1) {
            // Refused here because the player dereferences the result of the same lookup without
            // testing it.
            if (!keyFromName(w[i + 1])) return fail("unknown key \"" + w[i + 1] + "\"");
            a.kind = ScriptAction::Kind::Key;
            a.target = w[i + 1];
        } else if (verb == "pad" && rest == 1) {
            // Checked for the same reason as a key name: the player takes the button's key
            // unasked.
            if (!keyOfPadButton(w[i + 1])) return fail("unknown controller button \"" + w[i + 1] + "\"");
            a.kind = ScriptAction::Kind::Pad;
            a.target = w[i + 1];
        } else if (verb == "hover" && (rest == 1 || (rest == 2 && w[i + 2] == "held"))) {
            a.kind = ScriptAction::Kind::Hover;
            a.target = w[i + 1];
            // The player compares this word to tell a held pointer from one that only hovers.
            if (rest == 2) a.argument = "held";
        } else if (verb == "focus-lost" && rest == 0) {
            a.kind = ScriptAction::Kind::FocusLost;
        } else if (verb == "invoke" && rest >= 2 && rest <= 4) {
            a.kind = ScriptAction::Kind::Invoke;
            a.target = w[i + 1];
            a.op = w[i + 2];
            // The target and the operation take two of the operands, so `rest` of 2 passes no
            // arguments and `rest` of 4 passes two.
            for (std::size_t k = i + 3; k < i + 1 + rest; ++k) a.arguments.push_back(w[k]);
        } else if (verb == "expect" && rest >= 2) {
            const std::string& what = w[i + 1];
            if (what == "scene" && rest == 2)
                a.kind = ScriptAction::Kind::ExpectScene;
            else if (what == "active" && rest == 2)
                a.kind = ScriptAction::Kind::ExpectActive;
            else if (what == "inactive" && rest == 2)
                a.kind = ScriptAction::Kind::ExpectInactive;
            else if (what == "store" && rest == 3)
                a.kind = ScriptAction::Kind::ExpectStore;
            else if (what == "text" && rest >= 3)
                a.kind = ScriptAction::Kind::ExpectText;
            else
                return fail(
                    "expect takes: scene NAME | active NAME | inactive NAME | store KEY VALUE | text NAME TEXT");
            // "expect store gold 5" gives the target "gold" and the argument "5". Text is joined
            // again with single spaces, so a run of spaces or tabs in the script becomes one space
            // in the text expected.
            a.target = w[i + 2];
            if (a.kind == ScriptAction::Kind::ExpectStore) a.argument = w[i + 3];
            // A label's text may hold spaces: the rest of the line is the text.
            for (std::size_t k = i + 3; a.kind == ScriptAction::Kind::ExpectText && k < w.size(); ++k)
                a.argument += (k > i + 3 ? " " : "") + w[k];
        } else if (verb == "screenshot" && rest == 1) {
            a.kind = ScriptAction::Kind::Screenshot;
            a.target = w[i + 1];
        } else if (verb == "watch" && rest == 1) {
            a.kind = ScriptAction::Kind::Watch;
            a.target = w[i + 1];
        } else if (verb == "quit" && rest == 0) {
            a.kind = ScriptAction::Kind::Quit;
        } else {
            return fail("cannot read \"" + std::string(verb) +
                        "\" here (tap, tap-xy, key, pad, hover, invoke, expect, screenshot, watch, quit)");
        }
        // Tested only now, since the kind is known once the verb has been read. Lines that start
        // with "at" have `every` 0 and pass.
        if (a.every > 0 && a.kind != ScriptAction::Kind::Tap && a.kind != ScriptAction::Kind::TapXY &&
            a.kind != ScriptAction::Kind::Key && a.kind != ScriptAction::Kind::Pad &&
            a.kind != ScriptAction::Kind::Invoke)
            return fail("only tap, tap-xy, key, pad and invoke can repeat");
        script.actions.push_back(std::move(a));
    }
    // An empty text, or one of comments alone, gives a script with no actions, which is not an
    // error.
    return script;
}

} // namespace vigil
