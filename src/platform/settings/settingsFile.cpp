#include "platform/settings/settingsFile.hpp"

#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/log.hpp"
#include "platform/core/userPaths.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <variant>

namespace vigil {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// One line a setting: its key in the file, its member, and for numbers the range it keeps to.
struct Field {
    const char* key;
    std::variant<int Settings::*, bool Settings::*, std::string Settings::*, std::optional<int> Settings::*> member;
    int lo = 0, hi = 0;
    bool zeroChooses = false; // 0 is allowed below the range: "let the program choose"
};

constexpr int kLargestWindow = 16384;
constexpr int kFarthestPosition = 32767;
constexpr std::size_t kLongestText = 2048;
constexpr std::size_t kLargestFile = std::size_t{1} << 20;

const Field kFields[] = {
    {"music_volume", &Settings::musicVolume, 0, 100},
    {"effects_volume", &Settings::effectsVolume, 0, 100},
    {"music_on", &Settings::musicOn},
    {"effects_on", &Settings::effectsOn},
    {"window_width", &Settings::windowWidth, 160, kLargestWindow, true},
    {"window_height", &Settings::windowHeight, 144, kLargestWindow, true},
    {"window_x", &Settings::windowX, -kFarthestPosition, kFarthestPosition},
    {"window_y", &Settings::windowY, -kFarthestPosition, kFarthestPosition},
    {"fullscreen", &Settings::fullscreen},
    {"reduced_shake", &Settings::reducedShake},
    {"reduced_flashes", &Settings::reducedFlashes},
    {"pause_on_focus_loss", &Settings::pauseOnFocusLoss},
    {"video_host", &Settings::videoHost},
    {"ads", &Settings::ads},
};

// The parser refuses a whole text for one number beyond a double's range (1e400, -1e400), or
// for the NaN and Infinity that some writers of JSON put out (Python's by default), which would
// cost the player every setting for one bad value. Such a number is read as a marked text
// instead, so that it costs its own key only: a known key takes the nearest value of its range
// (its default for NaN), an unknown key is left out. The mark starts with a NUL, which no text of
// ours holds.
const std::string kTooLarge("\0too-large:", 11);

bool isTooLarge(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().starts_with(kTooLarge); }

bool holdsTooLarge(const Json& v) {
    if (isTooLarge(v)) return true;
    if (v.is_structured())
        for (const auto& item : v)
            if (holdsTooLarge(item)) return true;
    return false;
}

// Whether `t` is a number as JSON writes one (no regex: a token may be a megabyte long).
bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

std::string markNumbersTooLarge(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            ++i;
            if (c == '\\' && i < text.size())
                out += text[i++];
            else if (c == '"')
                inString = false;
            continue;
        }
        bool word = false;
        for (std::string_view w : {"NaN", "Infinity", "-Infinity"}) {
            const std::size_t end = i + w.size();
            const bool more = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
            if (text.compare(i, w.size(), w) != 0 || more) continue;
            out += "\"\\u0000too-large:" + std::string(w) + "\"";
            i = end;
            word = true;
            break;
        }
        if (word) continue;
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '\0' && std::strchr("0123456789+-.eE", text[j])) ++j;
            const std::string token = text.substr(i, j - i);
            if (isJsonNumber(token) && std::isinf(std::strtod(token.c_str(), nullptr)))
                out += "\"\\u0000too-large:" + token + "\"";
            else
                out += token;
            i = j;
            continue;
        }
        inString = c == '"';
        out += c;
        ++i;
    }
    return out;
}

std::string shown(const Json& v) {
    std::string text = jsonPrefix(v, 4096); // only its start is shown
    // A marked number is shown as the file wrote it.
    static constexpr std::string_view mark = "\"\\u0000too-large:";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.erase(at, mark.size());
        const std::size_t end = text.find('"', at);
        if (end == std::string::npos) break;
        text.erase(end, 1);
    }
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// A number of the file as an int of the field's range; the warning says what was done.
int clampNumber(const Field& f, const Json& v, int fallback, std::string& warning) {
    if (!v.is_number() && !isTooLarge(v)) {
        warning = std::string(f.key) + " should be a number, not " + shown(v) + "; using " + std::to_string(fallback);
        return fallback;
    }
    const std::string_view marked =
        isTooLarge(v) ? std::string_view(v.get_ref<const std::string&>()).substr(kTooLarge.size()) : "";
    if (marked == "NaN") {
        warning = std::string(f.key) + " is NaN, not a number; using " + std::to_string(fallback);
        return fallback;
    }
    const double d = !isTooLarge(v) ? v.get<double>() : marked.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    const double rounded = std::round(d);
    if (f.zeroChooses && rounded == 0) return 0;
    if (rounded >= f.lo && rounded <= f.hi) return static_cast<int>(rounded);
    const int nearest = rounded < f.lo ? f.lo : f.hi;
    warning = std::string(f.key) + " " + shown(v) + " is out of range (" + (f.zeroChooses ? "0 or " : "") +
              std::to_string(f.lo) + " to " + std::to_string(f.hi) + "); using " + std::to_string(nearest);
    return nearest;
}

// Reads one field of the file into `s`; a warning when the value had to be replaced.
void readField(const Field& f, const Json& v, Settings& s, std::string& warning) {
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            T& out = s.*member;
            if constexpr (std::is_same_v<T, bool>) {
                if (v.is_boolean())
                    out = v.get<bool>();
                else
                    warning = std::string(f.key) + " should be true or false, not " + shown(v) + "; using " +
                              (out ? "true" : "false");
            } else if constexpr (std::is_same_v<T, int>) {
                out = clampNumber(f, v, out, warning);
            } else if constexpr (std::is_same_v<T, std::optional<int>>) {
                if (v.is_null())
                    out.reset();
                else if (v.is_number() || isTooLarge(v))
                    out = clampNumber(f, v, 0, warning);
                else
                    warning = std::string(f.key) + " should be a number or null, not " + shown(v) +
                              "; the desktop places the window";
            } else {
                if (v.is_string() && !isTooLarge(v) && v.get_ref<const std::string&>().size() <= kLongestText)
                    out = v.get<std::string>();
                else
                    warning = std::string(f.key) + " should be a text of at most " + std::to_string(kLongestText) +
                              " characters; using \"" + out + "\"";
            }
        },
        f.member);
}

bool sameField(const Field& f, const Settings& a, const Settings& b) {
    return std::visit([&](auto member) { return a.*member == b.*member; }, f.member);
}

void copyField(const Field& f, const Settings& from, Settings& to) {
    std::visit([&](auto member) { to.*member = from.*member; }, f.member);
}

// Writes all of `text` to a new file beside `target`, syncs it and renames it over `target`, so
// that a crash at any moment leaves either the old file or the new one whole.
bool writeAtomically(const fs::path& target, const std::string& text, std::string& error) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path temp = fs::path(target.string() + ".tmp-" + std::to_string(getpid()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    const int savedErrno = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        error = "cannot write " + temp.string() + ": " + std::strerror(savedErrno ? savedErrno : errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot replace " + target.string() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself lives in the folder: sync that too, or a power cut may undo it.
    syncFolderOf(target);
    return true;
}

} // namespace

fs::path defaultSettingsPath() { return userFolder(UserFolder::Config) / "settings.json"; }

Json settingsToJson(const Settings& value) {
    Json out = Json::object();
    for (const Field& f : kFields)
        std::visit(
            [&](auto member) {
                const auto& v = value.*member;
                using T = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::optional<int>>)
                    out[f.key] = v ? Json(*v) : Json(nullptr);
                else
                    out[f.key] = v;
            },
            f.member);
    return out;
}

void SettingsFile::load(Settings& settings, Log& log) {
    const std::string name = path_.filename().string();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path_, ec);
    if (!fs::exists(status)) {
        fromFile_ = settings;
        return;
    }
    std::string reason;
    Json doc;
    if (const auto text = readFile(path_, kLargestFile, reason)) {
        try {
            doc = parseJson<Json>(markNumbersTooLarge(*text), name);
            if (!doc.is_object()) reason = "holds no settings (a JSON object was expected)";
        } catch (const JsonError& e) {
            reason = "is not valid JSON (" + e.detail + ")";
        }
    }
    if (!reason.empty()) {
        fromFile_ = settings;
        const fs::path aside = moveAsideAsBroken(path_, ec);
        if (!aside.empty()) {
            log.error("settings: " + path_.string() + " " + reason + "; moved it to " + aside.filename().string() +
                      " and using the defaults");
        } else {
            keepAsIs_ = true;
            log.error("settings: " + path_.string() + " " + reason + " and could not be moved aside (" + ec.message() +
                      "); using the defaults, and it is left as it is");
        }
        return;
    }
    for (const Field& f : kFields) {
        const auto it = doc.find(f.key);
        if (it == doc.end()) continue;
        std::string warning;
        readField(f, *it, settings, warning);
        if (!warning.empty()) log.warning("settings: " + name + ": " + warning);
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool known = false;
        for (const Field& f : kFields) known = known || it.key() == f.key;
        if (known) continue;
        // Kept for a later version of the game, unless it holds a number no file can hold.
        if (holdsTooLarge(it.value()))
            log.warning("settings: " + name + ": " + it.key() + " holds a number a settings file cannot keep (" +
                        shown(it.value()) + "); it is left out");
        else
            unknown_[it.key()] = it.value();
    }
    fromFile_ = settings;
}

bool SettingsFile::save(const Settings& settings, std::string& error) {
    if (keepAsIs_) {
        error = path_.string() + " could not be read or moved aside, so it is left as it is";
        return false;
    }
    Settings merged = fromFile_;
    for (const Field& f : kFields)
        if (!sameField(f, settings, runStart_)) copyField(f, settings, merged);
    Json doc = settingsToJson(merged);
    for (auto it = unknown_.begin(); it != unknown_.end(); ++it) doc[it.key()] = it.value();
    // Through a link (a dotfiles folder, say) the file it points at is written, not the link.
    std::error_code ec;
    fs::path target = path_;
    if (fs::is_symlink(path_, ec)) {
        const fs::path resolved = fs::weakly_canonical(path_, ec);
        if (!ec) target = resolved;
    }
    if (!writeAtomically(target, doc.dump(2) + "\n", error)) return false;
    fromFile_ = merged;
    runStart_ = settings;
    return true;
}

} // namespace vigil
