#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// A data file of numbers under names, in groups, for values that code reads once into a plain
/// struct of its own (the game's balance): `{"prices": {"sword": {"t": 90, "plus": 900}}}` holds
/// "prices.sword.t" and "prices.sword.plus". Read through the one JSON reader (jsonLimits.hpp);
/// a text, a list, true or false, null, or a key twice in one group is a fault.
class NumberFile {
public:
    struct Number {
        std::string name;         // the dotted path of keys
        bool whole = false;       // written without a fraction or exponent
        std::int64_t integer = 0; // the value when whole
        double real = 0;          // the value, also when whole
    };

    /// Reads `path`, named `display` in faults. False, with one line naming the file and the
    /// value in `error`, when it does not read.
    bool read(const std::filesystem::path& path, const std::string& display, std::string& error);

    /// Every number, in the file's order.
    const std::vector<Number>& numbers() const { return numbers_; }
    /// The number of that name, or null.
    const Number* find(std::string_view name) const;
    /// Whether some number lies under the group `name` ("prices.sword").
    bool hasGroup(std::string_view name) const;

private:
    std::vector<Number> numbers_;
};

} // namespace vigil
