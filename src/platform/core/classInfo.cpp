/*
 * Numbers C++ types, finds classes, fields and operations by name, and turns text into typed
 * arguments. A call by name can run from Registry::find to ClassInfo::op, then through argFromText
 * for each kind in args and through fits, because the call itself gets a bare pointer without a
 * count. The registry owns the ClassInfo objects that components point at, so it must outlive
 * their use.
 */
#include "platform/core/classInfo.hpp"

#include "platform/core/component.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vigil {

namespace {
std::atomic<int> nextKind{0};
}

// Returns the value before the increment: after three types the numbers are 0, 1 and 2 and
// kindCount gives 3.
int detail::nextKindNumber() { return nextKind++; }
int detail::kindCount() { return nextKind.load(); }

bool OpInfo::fits(const Arg* given, std::size_t count) const {
    // Returns before given is read, so it may be null here.
    if (args.empty()) return true;
    if (count != args.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Kinds must match exactly: an int given for a Float is refused, not converted.
        const Arg& a = given[i];
        const bool ok = (args[i] == ArgKind::Int && std::holds_alternative<std::int32_t>(a)) ||
                        (args[i] == ArgKind::Float && std::holds_alternative<float>(a)) ||
                        (args[i] == ArgKind::Bool && std::holds_alternative<bool>(a)) ||
                        (args[i] == ArgKind::String && std::holds_alternative<std::string>(a));
        if (!ok) return false;
    }
    return true;
}

std::optional<Arg> argFromText(const std::string& text, OpInfo::ArgKind kind) {
    switch (kind) {
    case OpInfo::ArgKind::None:
        return Arg{};
    case OpInfo::ArgKind::String:
        return Arg{text};
    case OpInfo::ArgKind::Bool:
        if (text == "true" || text == "1") return Arg{true};
        if (text == "false" || text == "0") return Arg{false};
        return std::nullopt;
    case OpInfo::ArgKind::Int: {
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // Empty text needs its own test, as end then already stands on the terminator. "12x" stops
        // at the x, and 2147483648 parses but fails the range check.
        if (text.empty() || *end != '\0' || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return Arg{static_cast<std::int32_t>(v)};
    }
    case OpInfo::ArgKind::Float: {
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // "1e99" overflows to infinity and is refused here, as is "nan".
        if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
        return Arg{v};
    }
    }
    return std::nullopt;
}

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

Registry::~Registry() {
    // A registry that was moved from has empty lists, so nothing is deleted twice.
    for (ClassInfo* c : classes_) delete c;
    for (const Component* c : fresh_) delete c;
}

const ClassInfo* Registry::find(std::string_view name) const {
    // Latest first, so a test can register a stand-in under a game class's name.
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it)
        if ((*it)->name == name) return *it;
    return nullptr;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    // Goes in registration order, and a name registered twice appears twice.
    for (const auto& c : classes_) out.push_back(c->name);
    return out;
}

} // namespace vigil
