#include "platform/render/renderer.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/notices.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/settings/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vigil {

namespace {

Tint tintOf(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// The colour's own alpha is ignored and the low byte set to 255, since this fills the background
// of an opaque frame.
Rgba rgbaOf(const Color& c) {
    auto byte = [](float v) { return static_cast<Rgba>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(c.r) << 24) | (byte(c.g) << 16) | (byte(c.b) << 8) | 0xffu;
}

bool visible(const SceneObject& o) { return o.activeInHierarchy() && !o.destroyed(); }

// A quarter brighter under the mouse or the focus ring, a fifth darker pressed: both read on the game's warm
// buttons and on its dark frames alike.
// A key hint: gold on an opaque dark tab, the same on every picture beneath.
constexpr Tint kHintTab{0.08f, 0.06f, 0.12f, 1.0f};
constexpr Tint kHintText{1.0f, 0.86f, 0.45f, 1.0f};
constexpr Tint kHoveredLook{1.25f, 1.25f, 1.25f, 1.0f};
constexpr Tint kPressedLook{0.78f, 0.74f, 0.74f, 1.0f};

bool isFlashFrame(const AnimationClip& clip, int frame) {
    return std::find(clip.flashFrames.begin(), clip.flashFrames.end(), frame) != clip.flashFrames.end();
}

// An animated object shows its clip's frame as the drawing has it (held back through a hit-stop);
// the picture field is what it shows without one. A clip's flash frame is drawn white for its
// first moment only, by the clip's own time (a hit-stop holding it does not lengthen the flash),
// and not at all for a player who asked for reduced flashes: the nearest frame that is no flash
// stands in for the rest of it.
const std::string& shownPicture(const SceneObject& o, const std::string& own, bool noFlashes) {
    const auto* a = o.get<Animator>();
    const AnimationClip* clip = a ? a->clip() : nullptr;
    if (!clip || clip->pictures.empty()) return own;
    const int f = a->shownFrame();
    if (!isFlashFrame(*clip, f)) return a->pictureOf(f);
    const float flashFor = static_cast<float>(SpriteFlourish::kFlashSeconds) * std::max(a->speed, 0.0f);
    const float intoFrame = a->clipTime() - static_cast<float>(f) / clip->fps;
    if (!noFlashes && a->frame() == f && intoFrame < flashFor) return a->pictureOf(f);
    for (int other : {f + 1, f - 1})
        if (other >= 0 && other < clip->frameCount && !isFlashFrame(*clip, other)) return a->pictureOf(other);
    return a->pictureOf(f);
}

// The whole-pixel scale a sprite is drawn at: a pop's first moment, then its rest.
int popScale(const SpriteFlourish& fx, double now) {
    if (fx.popFrom < 0 || now < fx.popFrom) return 1;
    return std::max(1, now - fx.popFrom < SpriteFlourish::kPopSeconds ? fx.popPeak : fx.popRest);
}

// How far right of its place a sprite sliding in is drawn: all the way at first, settling fast.
float slideOffset(const SpriteFlourish& fx, double now) {
    if (fx.slideFrom < 0 || now < fx.slideFrom) return 0;
    const double p = (now - fx.slideFrom) / SpriteFlourish::kSlideSeconds;
    if (p >= 1) return 0;
    const double left = 1 - p;
    return static_cast<float>(fx.slideFromX * left * left * left);
}

// A jolt of the drawn view: whole pixels up to `reach` each way, a new place each frame at 60 a
// second, from the clock alone (the game's random numbers are the game's).
float joltOffset(double now, float reach, std::uint32_t axis) {
    std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(now * 60))) * 2654435761u;
    h ^= axis * 0x9e3779b9u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    const int span = 2 * static_cast<int>(reach) + 1;
    return static_cast<float>(static_cast<int>(h % static_cast<std::uint32_t>(span)) - static_cast<int>(reach));
}

// Panel groups fade everything under them, nested groups multiplying.
float panelAlpha(const SceneObject& o) {
    // The walk starts at the object itself, so its own group counts too. Two groups at 0.5 leave
    // 0.25, and one at 0 hides everything below it.
    float alpha = 1;
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const auto* g = p->get<PanelGroup>()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    return alpha;
}

struct Edges {
    int left, top, right, bottom;
};

// Both edges snap on their own, so rectangles that touch in layout touch on screen.
Edges snapRect(const World::ScreenRect& r) {
    return {snapToPixel(r.left), snapToPixel(r.top), snapToPixel(r.left + r.width), snapToPixel(r.top + r.height)};
}

// One piece of a picture stretched over a screen rectangle.
void drawPiece(Canvas& canvas, const Picture& p, int sx, int sy, int sw, int sh, int left, int top, int right,
               int bottom, int clipRight, const Tint& tint) {
    if (sw <= 0 || sh <= 0 || right <= left || bottom <= top) return;
    Blit b;
    b.picture = &p;
    b.srcX = sx;
    b.srcY = sy;
    b.srcW = sw;
    b.srcH = sh;
    b.left = left;
    b.top = top;
    b.right = std::min(right, clipRight);
    b.bottom = bottom;
    b.originX = static_cast<float>(left);
    b.originY = static_cast<float>(top);
    b.scaleX = static_cast<float>(right - left) / static_cast<float>(sw);
    b.scaleY = static_cast<float>(bottom - top) / static_cast<float>(sh);
    b.tint = tint;
    canvas.draw(b);
}

// A framed picture: corners keep their size, edges and middle stretch.
void drawSliced(Canvas& canvas, const Picture& p, const Edges& e, int clipRight, const Tint& tint) {
    const int w = e.right - e.left, h = e.bottom - e.top;
    // Corners give way when the rectangle is too small for them. With slices of 4 and 4 in a width
    // of 5, the left gets 2 and the right 3, and the middle column is empty; the two never
    // overlap.
    const int l = std::min(p.sliceLeft, w / 2), r = std::min(p.sliceRight, w - l);
    const int t = std::min(p.sliceTop, h / 2), b = std::min(p.sliceBottom, h - t);
    // Source cuts keep the full slice sizes even when the corners on screen shrank, so a cramped
    // corner is squashed rather than cropped.
    const int sxs[3] = {0, p.sliceLeft, p.width - p.sliceRight};
    const int sws[3] = {p.sliceLeft, p.width - p.sliceLeft - p.sliceRight, p.sliceRight};
    const int sys[3] = {0, p.sliceTop, p.height - p.sliceBottom};
    const int shs[3] = {p.sliceTop, p.height - p.sliceTop - p.sliceBottom, p.sliceBottom};
    const int xs[4] = {e.left, e.left + l, e.right - r, e.right};
    const int ys[4] = {e.top, e.top + t, e.bottom - b, e.bottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawPiece(canvas, p, sxs[col], sys[row], sws[col], shs[row], xs[col], ys[row], xs[col + 1], ys[row + 1],
                      clipRight, tint);
}

} // namespace

Renderer::Renderer(const PictureLibrary& pictures, Log* log) : pictures_(pictures), font_(pictures), log_(log) {}

// At least one pixel, so a world with no screen width yet still gets a frame that can be drawn
// into.
int Renderer::frameWidth(const World& world) { return std::max(1, snapToPixel(world.screenWidth())); }

// Measures between snapped edges, as the drawing does, instead of rounding the width. A left of
// 10.4 and a width of 5.2 run from 10 to 16, so 6 pixels, not 5. Without a screen rectangle the
// outputs are left untouched.
bool Renderer::drawnSize(const World& world, const SceneObject& object, int& width, int& height) {
    const auto rect = world.screenRect(object);
    if (!rect) return false;
    const Edges e = snapRect(*rect);
    width = e.right - e.left;
    height = e.bottom - e.top;
    return true;
}

const Picture* Renderer::picture(std::string_view name) {
    if (name.empty()) return nullptr;
    if (const Picture* p = pictures_.find(name)) return p;
    // The insert succeeds only the first time a name is seen, so a picture missing in every frame
    // is logged once. Without a log, nothing is recorded.
    if (log_ && reported_.insert(std::string(name)).second)
        log_->warning("renderer: no picture \"" + std::string(name) + "\" in the art library");
    return nullptr;
}

void Renderer::render(const World& world, Frame& frame, bool withNotices) {
    const int width = frameWidth(world);
    if (frame.width != width || frame.height != kHeight) frame.resize(width, kHeight);
    Canvas canvas(frame, columns_);
    gather(world);
    drawWorld(world, canvas);
    drawInterface(world, canvas);
    drawFocus(world, canvas);
    if (withNotices)
        drawNotices(world, world.notices(), canvas);
    else
        noticeBoxes_.clear();
}

void Renderer::gather(const World& world) {
    worldItems_.clear();
    interfaceItems_.clear();
    const auto& objects = world.objects();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = *objects[i];
        if (!visible(o)) continue;
        if (const auto* s = o.get<Sprite>()) worldItems_.push_back({&o, s, i});
        const auto* rect = o.get<UiRect>();
        if (rect && (o.get<Image>() || o.get<TextLabel>() || o.get<RawImage>()))
            interfaceItems_.push_back({&o, rect->order, i});
    }
    // Ties go by creation (the rank): a stable sort would take a buffer from the heap every frame.
    std::sort(worldItems_.begin(), worldItems_.end(), [](const WorldItem& a, const WorldItem& b) {
        if (a.sprite->layer != b.sprite->layer) return a.sprite->layer < b.sprite->layer;
        if (a.sprite->order != b.sprite->order) return a.sprite->order < b.sprite->order;
        return a.rank < b.rank;
    });
    std::sort(interfaceItems_.begin(), interfaceItems_.end(), [](const InterfaceItem& a, const InterfaceItem& b) {
        return a.order != b.order ? a.order < b.order : a.rank < b.rank;
    });
}

void Renderer::drawWorld(const World& world, Canvas& canvas) {
    const SceneObject* cameraObject = world.find("Main Camera");
    const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
    canvas.clear(camera ? rgbaOf(camera->background) : 0x000000ffu);
    Vec3 eye = cameraObject ? cameraObject->position() : Vec3{};
    if (camera) eye.x = camera->viewCentreX(eye.x, static_cast<float>(canvas.width()));
    const double now = world.clockTime();
    if (camera && now < camera->joltUntil && !world.settings().reducedShake) {
        eye.x += joltOffset(now, camera->joltPixels, 0);
        eye.y += joltOffset(now, camera->joltPixels, 1);
    }
    const float zoom = camera && camera->orthographic && camera->orthographicSize > 0
                           ? static_cast<float>(kHeight) / (2 * camera->orthographicSize)
                           : 1.0f;

    const float centreX = static_cast<float>(canvas.width()) / 2, centreY = static_cast<float>(kHeight) / 2;
    const bool noFlashes = world.settings().reducedFlashes;
    for (const WorldItem& item : worldItems_) {
        const Sprite& s = *item.sprite;
        const Picture* p = picture(shownPicture(*item.object, s.picture, noFlashes));
        if (!p) continue;
        const SpriteFlourish& fx = s.flourish;
        Vec3 at = item.object->position();
        const int scale = popScale(fx, now);
        if (const SceneObject* parent = item.object->parent(); scale != 1 && parent) {
            Vec3 pivot = parent->position();
            pivot.x += fx.popPivotX;
            at.x = pivot.x + (at.x - pivot.x) * static_cast<float>(scale);
            at.y = pivot.y + (at.y - pivot.y) * static_cast<float>(scale);
        }
        at.x += slideOffset(fx, now);
        const float size = zoom * static_cast<float>(scale);
        const float sx = centreX + (at.x - eye.x) * zoom;
        const float sy = centreY - (at.y - eye.y) * zoom;
        const int pivotX = s.flipX ? p->width - p->anchorX : p->anchorX;
        Blit b;
        b.picture = p;
        b.left = snapToPixel(sx - static_cast<float>(pivotX) * size);
        b.top = snapToPixel(sy - static_cast<float>(p->anchorY) * size);
        b.right = b.left + std::max(1, snapToPixel(static_cast<float>(p->width) * size));
        b.bottom = b.top + std::max(1, snapToPixel(static_cast<float>(p->height) * size));
        b.originX = static_cast<float>(b.left);
        b.originY = static_cast<float>(b.top);
        b.scaleX = static_cast<float>(b.right - b.left) / static_cast<float>(p->width);
        b.scaleY = static_cast<float>(b.bottom - b.top) / static_cast<float>(p->height);
        // Offsets count in whole textures; a positive one slides the texture left and down.
        b.shiftX = s.textureOffsetX * static_cast<float>(p->width);
        b.shiftY = -s.textureOffsetY * static_cast<float>(p->height);
        b.flipX = s.flipX;
        b.tint = tintOf(s.color) * tintOf(s.materialColor);
        if (!noFlashes && now < fx.flashUntil) {
            b.silhouette = true;
            b.tint = Tint{1, 1, 1, b.tint.a};
        }
        if (p->tilesX) {
            b.left = 0;
            b.right = canvas.width();
        }
        canvas.draw(b);
    }
}

void Renderer::drawInterface(const World& world, Canvas& canvas) {
    for (const InterfaceItem& item : interfaceItems_) {
        const float alpha = panelAlpha(*item.object);
        if (alpha <= 0) continue;
        drawImage(world, *item.object, canvas, alpha);
        drawRawImage(world, *item.object, canvas, alpha);
        drawLabel(world, *item.object, canvas, alpha);
    }
    // Over every widget, so that no label or fill drawn after a control cuts its key off.
    hintBoxes_.clear();
    for (const InterfaceItem& item : interfaceItems_) {
        const float alpha = panelAlpha(*item.object);
        if (alpha > 0) drawKeyHint(world, *item.object, canvas, alpha);
    }
}

std::string_view Renderer::hintText(const SceneObject& holder, const Button& button, InputKind kind, int roomWidth,
                                    int roomHeight) const {
    const auto& keys = button.keyList();
    // A letter fits any control it fits in; a word takes at most two thirds of one, so the control
    // stays itself under it (no "ESC" over a close button), except a pad's button name, which
    // is the pad player's only way to learn it: it may stand a few pixels out ("BACK").
    auto fits = [&](std::string_view text, int most) {
        return !text.empty() && font_.width(text) + 2 <= most && font_.lineHeight() + 1 <= roomHeight;
    };
    // A control with words of its own ("BACK") keeps them: a word on its corner would cover them.
    bool worded = false;
    if (const auto* label = holder.get<TextLabel>(); label && !label->text.empty()) worded = true;
    for (const SceneObject* c : holder.children())
        if (const auto* label = c->get<TextLabel>(); label && !label->text.empty()) worded = true;
    const int forWord = worded ? 0 : roomWidth * 2 / 3, forLetter = roomWidth, forPad = worded ? 0 : roomWidth + 4;
    if (kind == InputKind::Pad) {
        for (Key k : keys)
            if (const std::string_view name = padButtonName(k); fits(name, name.size() == 1 ? forLetter : forPad))
                return name;
        return {};
    }
    // A letter or a digit first ("P" before "ESC" on RESUME); else a named key that fits.
    for (Key k : keys)
        if (const std::string_view name = keyLabel(k); name.size() == 1 && fits(name, forLetter)) return name;
    for (Key k : keys)
        if (const std::string_view name = keyLabel(k); fits(name, forWord)) return name;
    return {};
}

void Renderer::drawKeyHint(const World& world, const SceneObject& object, Canvas& canvas, float alpha) {
    const auto* button = object.get<Button>();
    if (!button || !button->interactable || button->keys.empty()) return;
    // A key shown only where it works: a window over the control takes its key with its taps.
    if (!world.reachable(object)) return;
    const auto rect = world.screenRect(object);
    if (!rect) return;
    const Edges e = snapRect(*rect);
    const std::string_view hint =
        hintText(object, *button, world.input().lastUsed(), e.right - e.left, e.bottom - e.top);
    if (hint.empty()) return;
    // A dark tab on the top left corner, the key in it, one pixel of room around the letters.
    const int w = font_.width(hint) + 2, h = font_.lineHeight() + 1;
    canvas.fillRect(e.left, e.top, e.left + w, e.top + h, kHintTab * Tint{1, 1, 1, alpha});
    font_.drawLine(canvas, hint, e.left + 1, e.top + 1, kHintText * Tint{1, 1, 1, alpha});
    hintBoxes_.push_back({e.left, e.top, w, h, std::string(hint)});
}

void Renderer::drawFocus(const World& world, Canvas& canvas) {
    const SceneObject* focus = world.shownFocus();
    const auto rect = focus ? world.screenRect(*focus) : std::nullopt;
    if (!rect) return;
    // Two pixels wide just outside the control: gold outside, dark inside, readable on any panel.
    const Edges e = snapRect(*rect);
    const Tint gold{0.97f, 0.8f, 0.29f, 1}, dark{0.08f, 0.06f, 0.12f, 1};
    // Four strips one pixel thick, with the right and bottom bounds excluded. The corners are
    // painted twice, which shows no seam because both colours are opaque.
    auto frame = [&canvas](int l, int t, int r, int b, const Tint& c) {
        canvas.fillRect(l, t, r, t + 1, c);
        canvas.fillRect(l, b - 1, r, b, c);
        canvas.fillRect(l, t, l + 1, b, c);
        canvas.fillRect(r - 1, t, r, b, c);
    };
    // The gold ring lies two pixels out and the dark one a single pixel out, so neither covers the
    // control itself.
    frame(e.left - 2, e.top - 2, e.right + 2, e.bottom + 2, gold);
    frame(e.left - 1, e.top - 1, e.right + 1, e.bottom + 1, dark);
}

void Renderer::drawImage(const World& world, const SceneObject& object, Canvas& canvas, float alpha) {
    const auto* image = object.get<Image>();
    if (!image) return;
    const auto rect = world.screenRect(object);
    if (!rect) return;
    Tint tint = tintOf(image->color);
    tint.a *= alpha;
    if (tint.a <= 0) return;
    // A control lit under the mouse, darker while pressed: its own face, never its children.
    if (const auto* b = object.get<Button>(); b && b->interactable) {
        if (world.showsPressed(object))
            tint = tint * kPressedLook;
        else if (world.hovered(object) || world.shownFocus() == &object)
            tint = tint * kHoveredLook;
    }
    const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
    const std::string& name = shownPicture(object, image->picture, world.settings().reducedFlashes);
    if (name.empty()) {
        const Edges e = snapRect(*rect);
        canvas.fillRect(e.left, e.top, snapToPixel(rect->left + rect->width * fill), e.bottom, tint);
        return;
    }
    const Picture* p = picture(name);
    if (!p) return;
    Edges e = snapRect(*rect);
    if (rect->width > 0 || rect->height > 0) {
        // A bar emptied to no width shows nothing.
        if (e.right <= e.left || e.bottom <= e.top) return;
    } else {
        // No size given: the picture at its own size, centred on the rectangle's point.
        e.left = snapToPixel(rect->left + rect->width / 2 - static_cast<float>(p->width) / 2);
        e.top = snapToPixel(rect->top + rect->height / 2 - static_cast<float>(p->height) / 2);
        e.right = e.left + p->width;
        e.bottom = e.top + p->height;
    }
    const int clipRight = e.left + snapToPixel(static_cast<float>(e.right - e.left) * fill);
    const bool sliced = p->sliceLeft || p->sliceTop || p->sliceRight || p->sliceBottom;
    if (sliced)
        drawSliced(canvas, *p, e, clipRight, tint);
    else
        drawPiece(canvas, *p, 0, 0, p->width, p->height, e.left, e.top, e.right, e.bottom, clipRight, tint);
}

// A film's picture, stretched over the rectangle: every screen pixel takes the texel under its
// centre, so a film made of whole-pixel squares comes back as crisp as it was drawn.
void Renderer::drawRawImage(const World& world, const SceneObject& object, Canvas& canvas, float alpha) {
    const auto* raw = object.get<RawImage>();
    if (!raw || !raw->texture || raw->texture->width <= 0 || raw->texture->height <= 0) return;
    const Picture& p = *raw->texture;
    if (p.rgba.size() < static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height)) return;
    const auto rect = world.screenRect(object);
    if (!rect) return;
    Tint tint = tintOf(raw->color);
    tint.a *= alpha;
    if (tint.a <= 0) return;
    Edges e = snapRect(*rect);
    if (raw->letterbox) {
        const Letterbox box = letterbox(e.right - e.left, e.bottom - e.top, p.width, p.height);
        e = {e.left + box.left, e.top + box.top, e.left + box.left + box.width, e.top + box.top + box.height};
    }
    drawPiece(canvas, p, 0, 0, p.width, p.height, e.left, e.top, e.right, e.bottom, e.right, tint);
}

void Renderer::drawLabel(const World& world, const SceneObject& object, Canvas& canvas, float alpha) {
    const auto* label = object.get<TextLabel>();
    if (!label || label->text.empty()) return;
    const auto rect = world.screenRect(object);
    if (!rect) return;
    Tint tint = tintOf(label->color);
    tint.a *= alpha;
    if (tint.a <= 0) return;
    const Edges e = snapRect(*rect);
    const int boxWidth = e.right - e.left;
    font_.lines(label->text, boxWidth, lines_);
    // Centred in the rectangle; a rectangle of no size is a point to centre on.
    int top = e.top + (e.bottom - e.top - font_.blockHeight(lines_.size())) / 2;
    for (const auto& line : lines_) {
        const int w = font_.width(line);
        int left = e.left;
        if (label->align == "center" || label->align == "centre")
            left = e.left + (boxWidth - w) / 2;
        else if (label->align == "right")
            left = e.right - w;
        font_.drawLine(canvas, line, left, top, tint);
        top += font_.lineHeight();
    }
}

namespace {

// The free place for a box of `w` x `h` nearest to (`wantX`, `wantY`), a step up or down
// counting as much as two sideways (a notice stays in its column before it crosses the screen),
// inside the screen with a pixel to spare. Nothing when every place touches something there.
// Rows are tried outwards from the one wanted, each against only what crosses it.
std::optional<NoticeBox> freePlace(int w, int h, int wantX, int wantY, int screenW, int screenH,
                                   const std::vector<NoticeBox>& taken, std::vector<NoticeBox>& inRow) {
    std::optional<NoticeBox> best;
    int bestScore = 0;
    const int lowest = 1, highest = screenH - 1 - h, leftmost = 1, rightmost = screenW - 1 - w;
    if (highest < lowest || rightmost < leftmost) return best;
    wantY = std::clamp(wantY, lowest, highest);
    wantX = std::clamp(wantX, leftmost, rightmost);
    for (int dy = 0; wantY - dy >= lowest || wantY + dy <= highest; ++dy) {
        if (best && 2 * dy >= bestScore) break;
        for (const int top : {wantY + dy, wantY - dy}) {
            if (top < lowest || top > highest || (dy == 0 && top != wantY + dy)) continue;
            inRow.clear();
            for (const NoticeBox& t : taken)
                if (t.top < top + h && top < t.top + t.height) inRow.push_back(t);
            for (int dx = 0; wantX - dx >= leftmost || wantX + dx <= rightmost; ++dx) {
                const int score = 2 * dy + dx;
                if (best && score >= bestScore) break;
                bool found = false;
                for (const int left : {wantX - dx, wantX + dx}) {
                    if (left < leftmost || left > rightmost) continue;
                    const bool free = std::none_of(inRow.begin(), inRow.end(), [&](const NoticeBox& t) {
                        return t.left < left + w && left < t.left + t.width;
                    });
                    if (free) {
                        best = NoticeBox{left, top, w, h, false};
                        bestScore = score;
                        found = true;
                        break;
                    }
                }
                if (found) break;
            }
        }
    }
    return best;
}

} // namespace

// What a notice must leave readable: every control, every text and every small picture (a
// logo, a bar, an icon). Backdrops, panels and films, a quarter of the screen or more, it may lie
// on; a film only where nothing else is free (the intro's bars hold a notice clear of its logo).
void Renderer::gatherNoticeObstacles(const World& world, int screenW) {
    obstacles_.clear();
    films_.clear();
    const int quarter = screenW * kHeight / 4;
    for (const InterfaceItem& item : interfaceItems_) {
        // Faded out counts too: a panel that fades in (the opponent's bars) must find it free.
        const SceneObject& o = *item.object;
        const auto rect = world.screenRect(o);
        if (!rect) continue;
        const Edges e = snapRect(*rect);
        const int w = e.right - e.left, h = e.bottom - e.top;
        const auto* label = o.get<TextLabel>();
        const bool keep = o.get<Button>() || (label && !label->text.empty()) || (w * h < quarter);
        if (!keep) {
            // A film drawn at its own shape covers only its picture, not its bars.
            if (const auto* raw = o.get<RawImage>(); raw && raw->texture && w > 0 && h > 0) {
                const Letterbox box =
                    raw->letterbox ? letterbox(w, h, raw->texture->width, raw->texture->height) : Letterbox{0, 0, w, h};
                films_.push_back({e.left + box.left, e.top + box.top, box.width, box.height, false});
            }
            continue;
        }
        // A label or picture of no size is drawn around its point: a few pixels either way.
        if (w <= 0 || h <= 0)
            obstacles_.push_back({e.left - 4, e.top - 4, 8, 8, false});
        else
            obstacles_.push_back({e.left, e.top, w, h, false});
    }
}

std::optional<NoticeBox> Renderer::placeNotice(int w, int h, int wantX, int wantTop, int screenW, int screenH,
                                               bool lowOverFilms) {
    if (!films_.empty()) {
        clearOf_.assign(obstacles_.begin(), obstacles_.end());
        clearOf_.insert(clearOf_.end(), films_.begin(), films_.end());
        if (auto box = freePlace(w, h, wantX, wantTop, screenW, screenH, clearOf_, inRow_)) return box;
        // Over the film, then, low: a film's title stands near its top.
        if (lowOverFilms) wantTop = screenH;
    }
    return freePlace(w, h, wantX, wantTop, screenW, screenH, obstacles_, inRow_);
}

void Renderer::drawNotices(const World& world, const Notices& notices, Canvas& canvas) {
    noticeBoxes_.clear();
    if (notices.shown().empty()) return;
    constexpr int kPad = 2, kWantTop = 24;
    constexpr Tint kStrip{0.06f, 0.05f, 0.1f, 0.88f}, kText{1.0f, 0.95f, 0.75f, 1.0f}, kMark{0.97f, 0.8f, 0.29f, 1.0f};
    const int screenW = canvas.width(), screenH = canvas.height();
    gatherNoticeObstacles(world, screenW);
    const int wrapAt = std::min(screenW - 8, 150);
    int wantTop = kWantTop;
    bool anyFolded = false;
    for (const Notices::Notice& n : notices.shown()) {
        if (!n.wordsShown()) {
            anyFolded = true;
            continue;
        }
        font_.lines(n.text, wrapAt, lines_);
        int textW = 0;
        for (const auto& line : lines_) textW = std::max(textW, font_.width(line));
        const int w = textW + 2 * kPad + 2, h = font_.blockHeight(lines_.size()) + 2 * kPad;
        const auto box = placeNotice(w, h, (screenW - w) / 2, wantTop, screenW, screenH, true);
        // Nowhere to say it without covering something: only its mark, until a screen has room.
        if (!box) {
            anyFolded = anyFolded || n.held;
            continue;
        }
        canvas.fillRect(box->left, box->top, box->left + w, box->top + h, kStrip);
        int lineTop = box->top + kPad;
        for (const auto& line : lines_) {
            font_.drawLine(canvas, line, box->left + (w - font_.width(line)) / 2, lineTop, kText);
            lineTop += font_.lineHeight();
        }
        noticeBoxes_.push_back(*box);
        obstacles_.push_back({box->left, box->top - 1, w, h + 2, false}); // the next one a pixel apart
        wantTop = box->top + h + 1;
    }
    if (!anyFolded) return;
    // The lasting mark of what still holds: a "!" on a small dark tab, near the top right corner.
    const Picture* bang = font_.glyph('!');
    const int w = (bang ? bang->width : 1) + 4, h = font_.lineHeight() + 2;
    const auto box = placeNotice(w, h, screenW - w - 1, 1, screenW, screenH, false);
    if (!box) return;
    canvas.fillRect(box->left, box->top, box->left + w, box->top + h, kStrip);
    font_.drawLine(canvas, "!", box->left + 2, box->top + 1, kMark);
    noticeBoxes_.push_back({box->left, box->top, w, h, true});
}

} // namespace vigil
