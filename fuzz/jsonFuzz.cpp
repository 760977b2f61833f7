// JSON as any file could hold it, through the one reader every JSON file of the game passes: it
// returns a value or throws its one error, whose message is one short line of valid UTF-8; and a
// value's quoted start is as short as asked, however deep or long the value.

#include "fuzzSupport.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/text.hpp"

#include <string_view>

namespace vigil::fuzz {

namespace {

// A message of the reader: what a log line or the terminal shows.
void checkMessage(const std::string& m) {
    if (m.size() > 1000 || validUtf8(m) != m || m.find('\n') != std::string::npos) __builtin_trap();
}

template <class Json> void read(std::string_view text, std::size_t most) {
    std::size_t events = 0;
    const JsonWatch<Json> watch = [&](int, nlohmann::json::parse_event_t, Json&) { ++events; };
    try {
        const Json j = parseJson<Json>(text, "fuzz.json", watch);
        const std::string quoted = jsonPrefix(j, most);
        if (quoted.size() > most + 3 || validUtf8(quoted) != quoted) __builtin_trap();
    } catch (const JsonError& e) {
        checkMessage(e.what());
    }
}

} // namespace

int json(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t most = size == 0 ? 40 : data[0] % 64; // the first byte chooses how short
    read<nlohmann::json>(text, most);
    read<nlohmann::ordered_json>(text, most);
    return 0;
}

} // namespace vigil::fuzz

VIGIL_FUZZ_ENTRY(vigil::fuzz::json)
