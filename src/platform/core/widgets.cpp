/*
 * Names the fields of the interface and world components for scene data, and turns taps into
 * operations on behaviours. A tap goes from runTaps to hitTest, which compares the rectangles
 * screenRect works out and picks the topmost taker; press then calls the operation that the button
 * names, through the invoke functions of World. Rectangles are worked out afresh at every test
 * from the chain of parents, so nothing has to be refreshed after a move. Key names on a button go
 * through one shared splitter, used for matching a key and for the cached list.
 */
#include "platform/core/widgets.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/noticeReminder.hpp"
#include "platform/core/worldImpl.hpp"
#include "platform/video/videoPlayer.hpp"

#include <algorithm>
#include <cctype>

namespace vigil {

void setText(const Ref& holder, std::string_view text) {
    if (!holder) return;
    if (auto* label = holder->get<TextLabel>()) label->text.assign(text);
}

void Body2D::addForce(float fx, float fy) { engine().physics.applyForce(object(), fx, fy); }

void UiRect::describe(ClassBuilder<UiRect>& c) {
    c.field("anchorX", &UiRect::anchorX).field("anchorY", &UiRect::anchorY);
    c.field("x", &UiRect::x).field("y", &UiRect::y);
    c.field("width", &UiRect::width).field("height", &UiRect::height);
    c.field("pivotX", &UiRect::pivotX).field("pivotY", &UiRect::pivotY);
    c.field("order", &UiRect::order).field("stretch", &UiRect::stretch);
}

void Button::describe(ClassBuilder<Button>& c) {
    c.field("target", &Button::target).field("op", &Button::op).field("className", &Button::className);
    c.field("argKind", &Button::argKind).field("intArg", &Button::intArg).field("floatArg", &Button::floatArg);
    c.field("stringArg", &Button::stringArg).field("args", &Button::args).field("interactable", &Button::interactable);
    c.field("keys", &Button::keys).field("focusFirst", &Button::focusFirst);
}

namespace {

/// Calls `each` with every name in a list of key names separated by spaces; stops when it returns true.
template <class F> bool anyKeyName(std::string_view list, F each) {
    // For "space enter" the first find gives 5, so "space" is passed on and `at` becomes 6; the
    // next find gives npos, which min turns into 11, so "enter" is passed and `at` becomes 12,
    // ending the loop. Two spaces in a row make `end` equal `at`, and the empty name is skipped.
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at && each(list.substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

} // namespace

bool Button::hasKey(Key key) const {
    // A name that keyFromName does not know gives an empty result, which equals no key, so a
    // misspelt name never matches.
    return anyKeyName(keys, [key](std::string_view name) { return keyFromName(name) == key; });
}

// Drawn every frame: read once for each text of `keys`.
const std::vector<Key>& Button::keyList() const {
    // Both strings start empty, so a button without keys returns its empty list at once. The
    // reference is to the member itself: a later call after `keys` has changed rewrites the list
    // under whoever still holds it.
    if (listOf_ == keys) return list_;
    listOf_ = keys;
    list_.clear();
    anyKeyName(keys, [this](std::string_view name) {
        if (const auto key = keyFromName(name)) list_.push_back(*key);
        // False keeps the walk going to the last name; true would stop it after the first.
        return false;
    });
    return list_;
}

void PanelGroup::describe(ClassBuilder<PanelGroup>& c) {
    c.field("alpha", &PanelGroup::alpha).field("blocksTaps", &PanelGroup::blocksTaps);
}

void TextLabel::describe(ClassBuilder<TextLabel>& c) {
    c.field("text", &TextLabel::text).field("color", &TextLabel::color).field("align", &TextLabel::align);
}

void Image::describe(ClassBuilder<Image>& c) {
    c.field("picture", &Image::picture).field("fillAmount", &Image::fillAmount).field("color", &Image::color);
}

void RawImage::describe(ClassBuilder<RawImage>& c) {
    c.field("color", &RawImage::color).field("letterbox", &RawImage::letterbox);
}

void Sprite::describe(ClassBuilder<Sprite>& c) {
    c.field("picture", &Sprite::picture).field("color", &Sprite::color).field("materialColor", &Sprite::materialColor);
    c.field("textureOffsetX", &Sprite::textureOffsetX).field("textureOffsetY", &Sprite::textureOffsetY);
    c.field("layer", &Sprite::layer).field("order", &Sprite::order).field("flipX", &Sprite::flipX);
}

void Camera::describe(ClassBuilder<Camera>& c) {
    c.field("orthographic", &Camera::orthographic).field("orthographicSize", &Camera::orthographicSize);
    c.field("background", &Camera::background).field("extendRight", &Camera::extendRight);
}

void Body2D::describe(ClassBuilder<Body2D>& c) {
    c.field("simulated", &Body2D::simulated).field("mass", &Body2D::mass);
    c.field("gravityScale", &Body2D::gravityScale).field("drag", &Body2D::drag);
}

void Trigger2D::describe(ClassBuilder<Trigger2D>& c) {
    c.field("width", &Trigger2D::width).field("height", &Trigger2D::height);
    c.field("offsetX", &Trigger2D::offsetX).field("offsetY", &Trigger2D::offsetY);
}

void SoundSource::play() {
    playing_ = true;
    paused_ = false;
    // Counts every call, even while the source is already playing, when the two flags alone would
    // show no difference.
    ++plays_;
}

void SoundSource::describe(ClassBuilder<SoundSource>& c) {
    c.field("clip", &SoundSource::clip).field("volume", &SoundSource::volume);
    c.field("loop", &SoundSource::loop).field("playOnAwake", &SoundSource::playOnAwake);
}

// These strings are what World::addComponent looks a class up by, and it throws for a name that is
// not registered, so renaming one breaks the data and code that use it.
void registerWidgets(Registry& r) {
    r.add<SoundSource>("SoundSource");
    r.add<Animator>("Animator");
    r.add<UiRect>("UiRect");
    r.add<Button>("Button");
    r.add<PanelGroup>("PanelGroup");
    r.add<TextLabel>("TextLabel");
    r.add<Image>("Image");
    r.add<RawImage>("RawImage");
    r.add<VideoPlayer>("VideoPlayer");
    r.add<NoticeReminder>("NoticeReminder");
    r.add<Sprite>("Sprite");
    r.add<Camera>("Camera");
    r.add<Body2D>("Body2D");
    r.add<Trigger2D>("Trigger2D");
}

// --- taps --------------------------------------------------------------------------------------

std::optional<World::ScreenRect> World::screenRect(const SceneObject& object) const {
    const auto* r = object.get<UiRect>();
    // An object without a UiRect has no rectangle, and so can never be hit, even with a Button on
    // it.
    if (!r) return std::nullopt;
    ScreenRect area{0, 0, screenWidth_, screenHeight()};
    for (const SceneObject* p = object.parent(); p; p = p->parent())
        if (p->get<UiRect>()) {
            // The nearest ancestor with a UiRect sets the area; plain objects between are passed
            // over. The call climbs on from there, and its result can be dereferenced because that
            // ancestor is known to have a UiRect.
            area = *screenRect(*p);
            break;
        }
    if (r->stretch) return area;
    // In an area 160 wide from 0, anchorX 0.5 and x 10 put the point at 90; a width of 40 with
    // pivotX 0.5 then spans 70 to 110, and with pivotX 0 it spans 90 to 130.
    const float px = area.left + r->anchorX * area.width + r->x;
    const float py = area.top + r->anchorY * area.height + r->y;
    return ScreenRect{px - r->pivotX * r->width, py - r->pivotY * r->height, r->width, r->height};
}

SceneObject* World::hitTest(float x, float y) const {
    SceneObject* best = nullptr;
    std::int32_t bestOrder = 0;
    for (SceneObject* o : order_) {
        if (!o->activeInHierarchy() || o->destroyed()) continue;
        const auto* button = o->get<Button>();
        const auto* panel = o->get<PanelGroup>();
        // A button that is not interactable lets the tap through to what lies below, unless the
        // same object also has a blocking panel.
        const bool takes = (button && button->interactable) || (panel && panel->blocksTaps);
        if (!takes) continue;
        const auto rect = screenRect(*o);
        // The right and bottom edges are outside: a rectangle from 70 to 110 takes 70 but not 110,
        // so of two that touch only one takes the shared edge.
        if (!rect || x < rect->left || y < rect->top || x >= rect->left + rect->width || y >= rect->top + rect->height)
            continue;
        const std::int32_t order = o->get<UiRect>()->order;
        // Later objects draw over earlier ones at the same order.
        if (!best || order >= bestOrder) {
            best = o;
            bestOrder = order;
        }
    }
    if (best && !best->get<Button>()) return nullptr; // a panel covers the point
    return best;
}

void World::runTaps() {
    // A finger or the mouse puts the focus ring away; a window a tap opens may bring it back.
    if (!engine_.input.taps().empty()) hideFocusRing();
    // Each tap is tested after the one before it has been pressed, so a window opened by the first
    // can already take the second.
    for (const Tap& tap : engine_.input.taps())
        if (SceneObject* hit = hitTest(tap.x, tap.y)) press(*hit);
}

void World::press(SceneObject& hit) {
    const auto* b = hit.get<Button>();
    // Checked again here because hitTest can return a button that is not interactable when its
    // object also blocks taps as a panel.
    if (!b || !b->interactable) return;
    pressed_ = Ref(&hit);
    pressedFrame_ = engine_.clock.frame();
    if (impl_->hooks_.onTap) impl_->hooks_.onTap(hit);
    SceneObject* target = b->target ? b->target.get() : &hit;
    // A list of text arguments replaces the single typed one, so argKind is not looked at when
    // `args` has entries.
    if (!b->args.empty()) {
        if (!invokeWithText(*target, b->op, b->args, b->className))
            engine_.log.warning("control \"" + hit.path() + "\": \"" + target->path() + "\" has no operation \"" +
                                b->op + "\" taking " + std::to_string(b->args.size()) + " arguments like those given");
        return;
    }
    // An empty or unknown argKind leaves this as constructed. A bool has no field of its own and
    // is read from intArg, 0 being false.
    Arg arg;
    if (b->argKind == "int")
        arg = b->intArg;
    else if (b->argKind == "float")
        arg = b->floatArg;
    else if (b->argKind == "bool")
        arg = b->intArg != 0;
    else if (b->argKind == "string")
        arg = b->stringArg;
    // False covers a missing operation as well as one that does not accept the argument.
    if (!invoke(*target, b->op, arg, b->className))
        engine_.log.warning("control \"" + hit.path() + "\": \"" + target->path() + "\" has no operation \"" + b->op +
                            "\"");
}

} // namespace vigil
