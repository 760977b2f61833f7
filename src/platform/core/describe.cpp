/*
 * Turns values of scene data into typed component fields, and refuses one that does not fit with a
 * FieldError that says what was found. Each load checks the JSON kind before it converts, and a
 * single value is assigned only after its conversion succeeded, so a refusal leaves that field as
 * it was. Lists go element by element through the codec of their element type, and references are
 * handed to the LoadContext.
 */
#include "platform/core/describe.hpp"

#include "platform/core/fieldValue.hpp"
#include "platform/core/jsonLimits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vigil {

std::string describeJson(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return j.dump();
    case nlohmann::json::value_t::string:
        return "the text " + jsonPrefix(j); // a text may be a megabyte long
    case nlohmann::json::value_t::array:
        return "a list";
    case nlohmann::json::value_t::object:
        return "an object";
    default:
        return j.dump();
    }
}

float toFloat(const nlohmann::json& j) {
    const double v = j.get<double>();
    // The negated comparison also refuses a NaN, which compares false with everything. 1e39 is a
    // valid double but lies past the largest float, about 3.4e38.
    if (!(std::abs(v) <= std::numeric_limits<float>::max()))
        throw FieldError("number " + j.dump() + " is beyond the range of a float");
    return static_cast<float>(v);
}

void FieldCodec<std::int32_t>::load(std::int32_t& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    // An integer past 64 bits reaches us as a real number: it is an integer out of range, not a
    // number of the wrong kind.
    if (j.is_number_float() && std::abs(j.get<double>()) >= 0x1p63)
        throw FieldError("integer " + j.dump() + " is outside the 32-bit range");
    // A real number is refused even when it is whole: 3.0 is held as a float, not as an integer.
    if (!j.is_number_integer()) throw FieldError("expected an integer, found " + describeJson(j));
    // Above 2^63 only the unsigned reading is right: as a signed one 2^64 - 1 would pass as -1.
    const bool fits = j.is_number_unsigned()
                          ? j.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                          : j.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                j.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) throw FieldError("integer " + j.dump() + " is outside the 32-bit range");
    // Lossless after the check above: an unsigned value up to 2147483647 reads the same as a
    // signed one.
    m = static_cast<std::int32_t>(j.get<std::int64_t>());
}

void FieldCodec<float>::load(float& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    if (!j.is_number()) throw FieldError("expected a number, found " + describeJson(j));
    m = toFloat(j);
}

void FieldCodec<bool>::load(bool& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    if (!j.is_boolean()) throw FieldError("expected true or false, found " + describeJson(j));
    m = j.get<bool>();
}

void FieldCodec<std::string>::load(std::string& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    if (!j.is_string()) throw FieldError("expected a text, found " + describeJson(j));
    m = j.get<std::string>();
}

void FieldCodec<Vec3>::load(Vec3& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    if (!j.is_array() || j.size() < 2 || j.size() > 3)
        throw FieldError("expected [x, y] or [x, y, z], found " + describeJson(j));
    for (const auto& e : j)
        if (!e.is_number()) throw FieldError("expected numbers in [x, y, z], found " + describeJson(e));
    // Two numbers leave z at 0, so [3, 4] loads as (3, 4, 0).
    m = {toFloat(j[0]), toFloat(j[1]), j.size() == 3 ? toFloat(j[2]) : 0.0f};
}

void FieldCodec<Color>::load(Color& m, const FieldValue& v, LoadContext&) {
    const nlohmann::json& j = v.json;
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Seven characters are the # and three pairs of digits; nine add a pair for alpha. The
        // digits are checked before std::stoi sees them, since it would accept a sign or throw an
        // exception that is not a FieldError.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            auto byte = [&](std::size_t at) {
                return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
            };
            // "#ff8000" gives 1, 128 / 255 (about 0.502) and 0, with alpha 1 for want of a fourth
            // pair.
            m = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
            return;
        }
    } else if (j.is_array() && (j.size() == 3 || j.size() == 4) &&
               std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_number(); })) {
        // Channels in a list are stored unscaled, so half green is 0.5 here and not 128.
        m = {toFloat(j[0]), toFloat(j[1]), toFloat(j[2]), j.size() == 4 ? toFloat(j[3]) : 1.0f};
        return;
    }
    // Texts of the wrong length or with other characters end here too, as do lists of the wrong
    // size.
    throw FieldError("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], found " + describeJson(j));
}

void FieldCodec<Ref>::load(Ref& m, const FieldValue& v, LoadContext& ctx) {
    const nlohmann::json& j = v.json;
    if (j.is_null()) {
        m = Ref{};
        return;
    }
    if (!j.is_string()) throw FieldError("expected an object path, found " + describeJson(j));
    // The slot itself is passed on, to be filled later, so the field must keep its address until
    // then.
    ctx.deferRef(m, j.get<std::string>());
}

template <class C> void SequenceCodec<C>::load(C& m, const FieldValue& v, LoadContext& ctx) {
    const nlohmann::json& j = v.json;
    if (!j.is_array()) throw FieldError("expected a list, found " + describeJson(j));
    // The old contents go before any element is read, so a bad element leaves the list partly
    // loaded.
    m.clear();
    m.resize(j.size()); // references defer into these slots, so the list must not move after
    for (std::size_t i = 0; i < j.size(); ++i) FieldCodec<E>::load(m[i], FieldValue(j[i]), ctx);
}

// The body of load is visible only in this file, so each element type must be instantiated here,
// matching the extern declarations in the header. bool cannot join them: an element of
// std::vector<bool> is a proxy, not a bool& that a codec could fill.
#define VIGIL_SEQUENCE_CODECS(E)                                                                                       \
    template struct SequenceCodec<std::vector<E>>;                                                                     \
    template struct SequenceCodec<Ring<E>>;
VIGIL_SEQUENCE_CODECS(std::int32_t)
VIGIL_SEQUENCE_CODECS(float)
VIGIL_SEQUENCE_CODECS(std::string)
VIGIL_SEQUENCE_CODECS(Vec3)
VIGIL_SEQUENCE_CODECS(Color)
VIGIL_SEQUENCE_CODECS(Ref)
#undef VIGIL_SEQUENCE_CODECS

} // namespace vigil
