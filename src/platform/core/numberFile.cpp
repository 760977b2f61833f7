/*
 * Flattens a JSON tree of groups into a list of numbers under dotted names, which lookups then
 * scan from the start. `read` parses the file and hands the tree to `collect`, which walks it and
 * throws a `Fault` at the first value it cannot take. `read` turns every such exception into one
 * error line and an empty list, so callers never see half a file.
 */
#include "platform/core/numberFile.hpp"

#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/text.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace vigil {

namespace {

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string kindOf(const nlohmann::json& j) {
    if (j.is_string()) return "a text";
    if (j.is_array()) return "a list";
    if (j.is_boolean()) return "true or false";
    if (j.is_null()) return "null";
    return "a value";
}

void collect(const nlohmann::json& j, const std::string& name, std::vector<NumberFile::Number>& out) {
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            // A value's name is its groups joined by dots, so a key of "a.b" would be a second
            // spelling of the value "b" in the group "a", and one of the two would go unread.
            if (key.find('.') != std::string::npos)
                throw Fault("key \"" + printable(key, 60) + "\" holds a dot: write each part as a group of its own");
            // Recursion is bounded because the parser refuses nesting deeper than `kDeepestData`.
            collect(value, name.empty() ? key : name + "." + key, out);
        }
        return;
    }
    const std::string where = name.empty() ? "the file" : "\"" + printable(name, 60) + "\"";
    if (!j.is_number()) throw Fault(where + " must be a number or a group of them, found " + kindOf(j));
    NumberFile::Number n;
    n.name = name;
    // Must come before the signed test, which is true for unsigned numbers as well.
    // 9223372036854775808 fits the unsigned type but not `integer`, and the cast would change its
    // value.
    if (j.is_number_unsigned()) {
        if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Fault(where + ": " + j.dump() + " is beyond any value the game takes");
        n.whole = true;
        n.integer = static_cast<std::int64_t>(j.get<std::uint64_t>());
    } else if (j.is_number_integer()) {
        n.whole = true;
        n.integer = j.get<std::int64_t>();
    }
    // Set for whole numbers too; 2.0 is stored here alone, with `whole` false.
    n.real = j.get<double>();
    if (!std::isfinite(n.real)) throw Fault(where + ": " + j.dump() + " is beyond any value the game takes");
    out.push_back(std::move(n));
}

} // namespace

bool NumberFile::read(const std::filesystem::path& path, const std::string& display, std::string& error) {
    numbers_.clear();
    // Keys seen in each group being read: the JSON library would keep the last of two quietly,
    // and a value written twice is a value the designer did not mean once.
    std::vector<std::set<std::string>> keys;
    std::string twice;
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start)
            keys.emplace_back();
        else if (event == E::object_end && !keys.empty())
            keys.pop_back();
        else if (event == E::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
                 twice.empty())
            twice = parsed.get<std::string>();
    };
    try {
        const auto j = readJsonFile<nlohmann::json>(path, kLargestDataFile, display, watch);
        if (!twice.empty()) throw Fault("key \"" + printable(twice, 40) + "\" appears twice in one group");
        if (!j.is_object()) throw Fault("the file must be a JSON object of groups and numbers");
        collect(j, "", numbers_);
    } catch (const JsonError& e) {
        // `collect` may have stored some numbers before it threw. A `JsonError` already starts
        // with the file's name, so it is caught first and used as it is, while the handler below
        // adds the name.
        numbers_.clear();
        error = e.what();
        return false;
    } catch (const std::exception& e) {
        numbers_.clear();
        error = display + ": " + e.what();
        return false;
    }
    return true;
}

// The pointer is into `numbers_`, so the next `read` invalidates it.
const NumberFile::Number* NumberFile::find(std::string_view name) const {
    for (const Number& n : numbers_)
        if (n.name == name) return &n;
    return nullptr;
}

bool NumberFile::hasGroup(std::string_view name) const {
    // The dot must follow the name directly: "prices.sword" matches "prices.sword.t" but not
    // "prices.swordfish.t". The size test comes first so that the index stays inside the string.
    // An empty group leaves no number behind and is not found.
    for (const Number& n : numbers_)
        if (n.name.size() > name.size() && n.name.compare(0, name.size(), name) == 0 && n.name[name.size()] == '.')
            return true;
    return false;
}

} // namespace vigil
