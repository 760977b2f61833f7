#pragma once

// The one way the program reads JSON. Deep nesting would take the stack with it (in the parser's
// callers, or in a warning that quotes the value), a number beyond a double aborts nlohmann's
// parser with an exception its callers rarely expect, and a quoted value could be megabytes: every
// JSON file of the game goes through `parseJson`, which ends each of these in one line.

#include "platform/core/fileText.hpp"

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vigil {

/// No data file of the game nests anywhere near this deep.
inline constexpr int kDeepestData = 64;

/// A JSON text that cannot be read. The message starts with the file's name and names the
/// field where there is one ("policy.json: field \"targets.in_hours[1]\": ...").
struct JsonError : std::runtime_error {
    JsonError(const std::string& display, std::string what)
        : std::runtime_error(display + ": " + what), detail(std::move(what)) {}
    std::string detail; ///< the message without the file's name, for a caller that words its own line
};

/// What a reader sees of each parser event besides the checks (the scene loader refuses
/// duplicate keys with it): nlohmann's callback, without its say over what is kept.
template <class Json> using JsonWatch = std::function<void(int depth, nlohmann::json::parse_event_t, Json& parsed)>;

/// A key twice in one object: the parser would keep the last without a word, so a policy or a
/// sound edited by hand would quietly not be what its file says. Refused, unless the caller says
/// it refuses them itself (the scene loader, which names the object and class around the key).
enum class DuplicateKeys { Refuse, CallerRefuses };

/// Parses `text`, the contents of `display`. Refused with a `JsonError`: nesting deeper than
/// `kDeepestData` (where the parser meets it, so nothing ever recurses over a deeper value), a
/// number too large for a double (1e400) or NaN and Infinity, which JSON does not have (both name
/// the field they stand in), a key twice in one object (naming the object's field and the key),
/// and any syntax error (its line and column). A message quotes at most a short start of what it
/// found.
template <class Json = nlohmann::json>
Json parseJson(std::string_view text, const std::string& display, const JsonWatch<Json>& watch = {},
               DuplicateKeys duplicates = DuplicateKeys::Refuse);

/// `readFile` within `largest`, then `parseJson`; a file that cannot be read is a `JsonError` too.
template <class Json = nlohmann::json>
Json readJsonFile(const std::filesystem::path& path, std::size_t largest, const std::string& display,
                  const JsonWatch<Json>& watch = {}, DuplicateKeys duplicates = DuplicateKeys::Refuse);

/// `readJsonFile` with the reason in `error` (naming the file as `path`) instead of an exception.
std::optional<nlohmann::json> tryReadJsonFile(const std::filesystem::path& path, std::size_t largest,
                                              std::string& error);

/// At most about `most` characters of `value` as JSON, and "..." when there is more: how a
/// message quotes a value it refuses. It walks only as far as it quotes, so a value a million
/// long or deep costs what a short one does.
std::string jsonPrefix(const nlohmann::json& value, std::size_t most = 40);
std::string jsonPrefix(const nlohmann::ordered_json& value, std::size_t most = 40);

} // namespace vigil
