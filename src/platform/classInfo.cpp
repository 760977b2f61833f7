/*
 * Finds component classes, and the fields and operations in their tables, by name, and hands out
 * kind numbers.
 */
#include "platform/classInfo.hpp"

#include <atomic>

namespace vigil {

int detail::nextKindNumber() {
    // Atomic, so two threads asking at once still get different numbers.
    static std::atomic<int> next{0};
    return next++;
}

const FieldInfo* ClassInfo::field(std::string_view n) const {
    // The result points at the entry inside fields, not at a copy, and lasts no longer than it.
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const ClassInfo* Registry::find(std::string_view name) const {
    // Latest first, so a test can register a stand-in under a game class's name.
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    // A name held twice is listed twice, though find reaches just the later one.
    for (const auto& c : classes_) out.push_back(c->name);
    return out;
}

} // namespace vigil
