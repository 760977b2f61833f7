#include "platform/core/describe.hpp"

#include <algorithm>

namespace vigil {

std::string describeJson(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return j.dump();
    case nlohmann::json::value_t::string: return "the text " + j.dump();
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    default: return j.dump();
    }
}

void FieldCodec<Color>::load(Color& m, const nlohmann::json& j, LoadContext&) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            auto byte = [&](std::size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
            m = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
            return;
        }
    } else if (j.is_array() && (j.size() == 3 || j.size() == 4) &&
               std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_number(); })) {
        m = {toFloat(j[0]), toFloat(j[1]), toFloat(j[2]), j.size() == 4 ? toFloat(j[3]) : 1.0f};
        return;
    }
    throw FieldError("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], found " + describeJson(j));
}

} // namespace vigil
