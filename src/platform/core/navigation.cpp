// Playing with keys and a gamepad: controls pressed by their keys, and the focus ring that arrows
// steer and confirm presses. Everything goes through the same press as a tap, so a control
// cannot tell a key from a finger, and keys reach only what a tap could reach.

#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <array>
#include <cmath>

namespace vigil {

namespace {

constexpr std::array<Key, 4> kDirections = {Key::Up, Key::Down, Key::Left, Key::Right};
constexpr std::array<Key, 2> kConfirm = {Key::Enter, Key::Space};

struct Point {
    float x, y;
};

std::optional<Point> centreOf(const World& world, const SceneObject& o) {
    const auto r = world.screenRect(o);
    if (!r) return std::nullopt;
    return Point{r->left + r->width / 2, r->top + r->height / 2};
}

std::int32_t orderOf(const SceneObject& o) {
    const auto* r = o.get<UiRect>();
    return r ? r->order : 0;
}

} // namespace

bool World::reachable(const SceneObject& control) const {
    if (!control.activeInHierarchy() || control.destroyed()) return false;
    const auto* b = control.get<Button>();
    if (!b || !b->interactable) return false;
    const auto c = centreOf(*this, control);
    return c && hitTest(c->x, c->y) == &control;
}

const Input& World::input() const { return engine_.input; }

bool World::hovered(const SceneObject& control) const {
    const auto& at = engine_.input.pointer();
    return at && hitTest(at->x, at->y) == &control;
}

// Six frames, a tenth of a second: long enough to see, short enough not to lag the next press.
bool World::showsPressed(const SceneObject& control) const {
    constexpr std::uint64_t kPressFrames = 6;
    if (engine_.input.pointerHeld() && hovered(control)) return true;
    return pressed_.get() == &control && engine_.clock.frame() - pressedFrame_ < kPressFrames;
}

SceneObject* World::shownFocus() const {
    SceneObject* f = focusShown_ ? focus_.get() : nullptr;
    return f && reachable(*f) ? f : nullptr;
}

// A control that asks for the first focus wins; then the top-most, then the first made.
SceneObject* World::firstFocus() const {
    SceneObject* best = nullptr;
    bool bestFirst = false;
    std::int32_t bestOrder = 0;
    for (SceneObject* o : order_) {
        const auto* b = o->get<Button>();
        if (!b || !reachable(*o)) continue;
        const std::int32_t order = orderOf(*o);
        if (!best || (b->focusFirst && !bestFirst) || (b->focusFirst == bestFirst && order > bestOrder)) {
            best = o;
            bestFirst = b->focusFirst;
            bestOrder = order;
        }
    }
    return best;
}

// The reachable control on that side in the nearest row (or column) there, and in it the one
// most in line: down from a short control goes to the row below even when that row's controls
// stand further aside than one two rows down. Controls whose centres lie within a few pixels
// of the nearest ahead count as one row.
SceneObject* World::neighbour(const SceneObject& from, Key direction) const {
    constexpr float kRowSlack = 4;
    const auto start = centreOf(*this, from);
    if (!start) return nullptr;
    struct Candidate {
        SceneObject* object;
        float ahead, aside;
    };
    Candidate best{nullptr, 0, 0};
    float nearest = 0;
    const auto each = [&](auto&& take) {
        for (SceneObject* o : order_) {
            if (o == &from || !o->get<Button>() || !reachable(*o)) continue;
            const auto c = centreOf(*this, *o);
            const float dx = c->x - start->x, dy = c->y - start->y;
            float ahead = 0, aside = 0;
            switch (direction) {
            case Key::Right:
                ahead = dx, aside = dy;
                break;
            case Key::Left:
                ahead = -dx, aside = dy;
                break;
            case Key::Down:
                ahead = dy, aside = dx;
                break;
            default:
                ahead = -dy, aside = dx;
                break;
            }
            if (ahead >= 1) take(Candidate{o, ahead, std::fabs(aside)});
        }
    };
    each([&](const Candidate& c) {
        if (!best.object || c.ahead < nearest) best = c, nearest = c.ahead;
    });
    if (!best.object) return nullptr;
    each([&](const Candidate& c) {
        if (c.ahead > nearest + kRowSlack) return;
        if (c.aside < best.aside || (c.aside == best.aside && c.ahead < best.ahead)) best = c;
    });
    return best.object;
}

// The top-most reachable control that lists the key.
SceneObject* World::controlForKey(Key key) const {
    SceneObject* best = nullptr;
    for (SceneObject* o : order_) {
        const auto* b = o->get<Button>();
        if (!b || b->keys.empty() || !b->hasKey(key) || !reachable(*o)) continue;
        if (!best || orderOf(*o) >= orderOf(*best)) best = o;
    }
    return best;
}

// When the screen changes under the focus (a panel opens over it, its control goes away) it
// moves to the new screen's first focus. The ring shows there when it showed before, or when
// that control asks to be the first focus (the safe answer of a question, the attack control).
void World::steer(SceneObject*& focus) {
    if (focus && reachable(*focus)) return;
    focus = firstFocus();
    if (!focus) {
        focusShown_ = false;
        return;
    }
    if (const auto* b = focus->get<Button>(); b->focusFirst) focusShown_ = true;
}

void World::showFocusRing() {
    SceneObject* focus = firstFocus();
    focus_ = Ref(focus);
    focusShown_ = focus != nullptr;
}

// Keys that belong to a control press it first: space strikes in a fight wherever the ring is.
// Pressing a control by its own key, like tapping, puts the ring away; arrows bring it back.
void World::runKeys() {
    Input& in = engine_.input;
    if (!focusShown_ && !in.anyKeyDown()) return;
    // The first arrow only shows the ring where it is; the ones after it move it.
    bool steering = focusShown_;
    SceneObject* focus = focus_.get();
    steer(focus);

    for (Key direction : kDirections) {
        if (!in.keyDown(direction) || !focus) continue;
        in.take(direction);
        if (steering)
            if (SceneObject* next = neighbour(*focus, direction)) focus = next;
        focusShown_ = steering = true;
    }
    focus_ = Ref(focus);

    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        const Key key = static_cast<Key>(i);
        if (!in.keyDown(key)) continue;
        if (SceneObject* control = controlForKey(key)) {
            in.take(key);
            focusShown_ = false;
            press(*control);
        }
    }
    if (focusShown_ && focus) {
        bool confirmed = false;
        for (Key k : kConfirm) confirmed = in.take(k) || confirmed;
        if (confirmed) press(*focus);
    }
}

} // namespace vigil
