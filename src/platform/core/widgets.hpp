#pragma once

#include "platform/core/color.hpp"
#include "platform/core/component.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

/// A rectangle of the user interface, in virtual pixels: anchored to a point of its parent's
/// rectangle (or the screen) given as fractions of its width and height (0,0 top left), offset
/// from it by x, y; the pivot (fractions of its own size, 0.5 the centre) sits on that point, so a
/// bar with pivotX 0 shrinks towards its left end. Higher `order` is drawn later and hit first.
class UiRect : public Component {
public:
    static void describe(ClassBuilder<UiRect>& c);
    float anchorX = 0.5f, anchorY = 0.5f;
    float x = 0, y = 0;
    float width = 0, height = 0;
    float pivotX = 0.5f, pivotY = 0.5f;
    std::int32_t order = 0;
    /// Covers its parent's whole rectangle (the screen, at the top) whatever its own size says:
    /// what a film or a backdrop needs at every width.
    bool stretch = false;
};

/// A control bound to an operation by name on a behaviour of `target` (the object itself when
/// empty), with an optional argument. `keys` (names as scripts write them, "space enter" or "1")
/// press it from the keyboard while a tap on it would reach it; one of them is shown on its
/// corner, in the words of the input used last. `focusFirst` is where the focus ring starts on
/// its screen.
class Button : public Component {
public:
    static void describe(ClassBuilder<Button>& c);
    Ref target;
    std::string op;
    std::string className; // which behaviour of the target; any that has `op` when empty
    std::string argKind;   // "", "int", "float", "bool" or "string"
    std::int32_t intArg = 0;
    float floatArg = 0;
    std::string stringArg;
    /// Every argument as text, read as the kinds the operation takes ("9", "true"); when given,
    /// in place of the single argument above.
    std::vector<std::string> args;
    bool interactable = true;
    std::string keys;
    bool focusFirst = false;

    /// Whether `key` is one of `keys`.
    bool hasKey(Key key) const;
    /// The keys of `keys`, in order, as the control's hint picks from them.
    const std::vector<Key>& keyList() const;

private:
    mutable std::string listOf_; // the `keys` that `list_` was read from
    mutable std::vector<Key> list_;
};

/// A group that fades a panel. While it is switched on and `blocksTaps` is set, it takes every
/// tap on its rectangle from everything below it, whatever its opacity: a fade panel blocks from
/// the moment its fade starts until it is switched off, and a window or a lose screen over the
/// field leaves nothing beneath it to tap.
class PanelGroup : public Component {
public:
    static void describe(ClassBuilder<PanelGroup>& c);
    float alpha = 1;
    bool blocksTaps = true;
    void setAlpha(float a) { alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }
};

class TextLabel : public Component {
public:
    static void describe(ClassBuilder<TextLabel>& c);
    std::string text;
    Color color;
    std::string align = "left";

    /// How a readout turns its numbers into text.
    using Format = std::string (*)(std::int64_t, std::int64_t);
    /// Sets the text to `format(a, b)`. A readout refreshed every frame mostly shows the same
    /// numbers, so the text is made again only when the numbers or the format changed, or the
    /// text was written since by someone else.
    void show(Format format, std::int64_t a, std::int64_t b = 0) {
        if (format == shownFormat_ && a == shownA_ && b == shownB_ && text == shown_) return;
        text = format(a, b);
        shown_ = text;
        shownFormat_ = format;
        shownA_ = a;
        shownB_ = b;
    }

private:
    std::string shown_;
    Format shownFormat_ = nullptr;
    std::int64_t shownA_ = 0, shownB_ = 0;
};

class Image : public Component {
public:
    static void describe(ClassBuilder<Image>& c);
    std::string picture;
    float fillAmount = 1;
    Color color;
};

/// A picture in the world, sorted by layer then order.
/// What the screen adds to a sprite for a moment: a hit's white flash, a floating number's pop
/// (a whole-pixel scale around the object's parent, so the digits of one number grow together),
/// a slide in from past the edge of the view. Drawing only: no game code reads it back, it is no
/// scene data and no copy takes it, and its times are the game clock's, so a pause holds it.
struct SpriteFlourish {
    /// A flash lasts a frame or two at 60 frames a second; a clip's flash frame is cut to as long.
    static constexpr double kFlashSeconds = 1.5 / 60;
    /// A pop shows its first scale this long.
    static constexpr double kPopSeconds = 0.07;
    /// A slide in from past the edge takes this long, quick at first and settling.
    static constexpr double kSlideSeconds = 0.6;

    double flashUntil = -1;
    double popFrom = -1;
    std::int32_t popPeak = 1, popRest = 1; // the scale for the pop's first moment, then after it
    float popPivotX = 0;                   // what a pop grows around: this far right of the parent (a number's middle)
    double slideFrom = -1;
    float slideFromX = 0; // world units right of where the object stands, when the slide began
};

class Sprite : public Component {
public:
    static void describe(ClassBuilder<Sprite>& c);
    std::string picture;
    Color color;
    Color materialColor;
    float textureOffsetX = 0, textureOffsetY = 0;
    std::int32_t layer = 0;
    std::int32_t order = 0;
    bool flipX = false;
    SpriteFlourish flourish;
};

/// The view of the world: its object's position is the centre of the screen. An orthographic
/// camera shows 2 x `orthographicSize` world units from bottom to top; 72 keeps one world unit
/// on one virtual pixel.
class Camera : public Component {
public:
    static void describe(ClassBuilder<Camera>& c);
    /// The width the scenes are laid out for; a wider screen shows more world to the right when
    /// `extendRight` is set, else on both sides.
    static constexpr float kDesignWidth = 160;

    bool orthographic = true;
    float orthographicSize = 72;
    Color background{0, 0, 0, 1};
    bool extendRight = false;
    /// A jolt of the drawn view alone (a critical hit's), up to `joltPixels` each way until the
    /// game clock reaches `joltUntil`; the camera object stays where it is, so nothing the game
    /// reads moves. Held still for a player who asked for reduced shake.
    double joltUntil = -1;
    float joltPixels = 0;

    /// World x of the view's centre on a screen `screenWidth` virtual pixels wide.
    float viewCentreX(float cameraX, float screenWidth) const {
        const float zoom = orthographic && orthographicSize > 0 ? 72.0f / orthographicSize : 1.0f;
        return extendRight ? cameraX + (screenWidth / zoom - kDesignWidth / zoom) / 2 : cameraX;
    }
};

/// A 2D physics body: simulated bodies have mass, gravity and drag and move the object; others
/// follow the object. A body takes a force once, over the next fixed step.
class Body2D : public Component {
public:
    static void describe(ClassBuilder<Body2D>& c);
    bool simulated = true;
    float mass = 1;
    float gravityScale = 1;
    float drag = 0;

    /// Applies `force` (mass x pixels / s^2) over the next fixed step.
    void addForce(float fx, float fy);
};

/// A trigger area: a box around the object that reports contacts with other trigger areas.
class Trigger2D : public Component {
public:
    static void describe(ClassBuilder<Trigger2D>& c);
    float width = 8, height = 8;
    float offsetX = 0, offsetY = 0;
};

/// Writes `text` into the TextLabel of `holder`: the one way behaviours set a label they hold by
/// reference. Nothing happens when the reference is empty or the object has no label, since
/// scene data may leave one out and the rest of the step must still run. The text is written over
/// the label's own, in its storage: a panel that writes its lines every frame makes no new text.
void setText(const Ref& holder, std::string_view text);

class Registry;
/// Registers the engine's own component classes.
void registerWidgets(Registry& registry);

} // namespace vigil
