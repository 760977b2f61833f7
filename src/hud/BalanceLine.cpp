#include "hud/BalanceLine.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/balance.hpp"

#include <cstdio>

namespace vigil {

void BalanceLine::describe(ClassBuilder<BalanceLine>& c) {
    c.field("value", &BalanceLine::value).field("text", &BalanceLine::text).field("as", &BalanceLine::as);
}

std::string BalanceLine::worded(const std::string& text, const std::string& as, std::int32_t v) {
    std::string shown;
    if (as == "clock") {
        // As the buff countdowns read: a two-digit minute at least, 299 s is 04:59.
        const std::int32_t s = v < 0 ? 0 : v;
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
        shown = buf;
    } else {
        shown = std::to_string(v);
    }
    std::string out = text;
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, shown);
    return out;
}

void BalanceLine::start() {
    auto* label = object().get<TextLabel>();
    const auto v = balanceOf(*this).wholeNamed(value);
    if (!label || !v || text.find("{}") == std::string::npos) {
        // The scene's own text stays: a line that may be stale beats no line at all.
        log().warning("BalanceLine on " + object().path() + ": needs a TextLabel, a value of balance.json (\"" + value +
                      "\") and a text with {}");
        return;
    }
    label->text = worded(text, as, *v);
}

} // namespace vigil
