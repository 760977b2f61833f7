#pragma once

#include "platform/art/pixelArt.hpp"
#include "platform/core/input.hpp"
#include "platform/render/canvas.hpp"
#include "platform/render/pixelFont.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class Button;
class Log;
class Notices;
class World;
class SceneObject;
class Sprite;

/// Draws a World onto the virtual screen, the same way with or without a window: first the
/// world's sprites as seen from "Main Camera" (its position is the screen centre, y up), sorted by
/// layer, order and creation; then the user interface in screen space, sorted by order and
/// creation, each widget faded by every panel group above it.
/// Where a notice was drawn, in virtual pixels: its words, or the small mark of a held one.
struct NoticeBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool mark = false;
};

/// Where a key hint was drawn and what it says.
struct HintBox {
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;
};

class Renderer {
public:
    /// Virtual pixels from the top of the screen to the bottom.
    static constexpr int kHeight = 144;

    /// `log`, when given, hears once of every picture name that is not in the library.
    explicit Renderer(const PictureLibrary& pictures, Log* log = nullptr);

    /// Draws the current state of `world` into `frame`, sized to the world's screen width; with
    /// the platform's notices over it unless `withNotices` is false (the player's screenshots).
    void render(const World& world, Frame& frame, bool withNotices = true);

    /// The frame width the world asks for, in whole virtual pixels.
    static int frameWidth(const World& world);
    /// The size in whole pixels that `object`'s screen rectangle is drawn at; false when it has none.
    static bool drawnSize(const World& world, const SceneObject& object, int& width, int& height);
    /// Where the last frame drawn put its notices and marks: what the tests hold against the controls.
    const std::vector<NoticeBox>& noticeBoxes() const { return noticeBoxes_; }
    /// The key hints of the last frame drawn.
    const std::vector<HintBox>& hintBoxes() const { return hintBoxes_; }
    const PixelFont& font() const { return font_; }
    /// What the corner of `button` (on `holder`) shows after input of `kind` in a control of that
    /// size: a key of the keyboard (a letter first) or the pad's button; empty when none fits,
    /// none stands for it, or only a word would and the control has words of its own.
    std::string_view hintText(const SceneObject& holder, const Button& button, InputKind kind, int roomWidth,
                              int roomHeight) const;

private:
    /// Lists what this frame draws: sprites by layer, order and creation; widgets by order and creation.
    void gather(const World& world);
    void drawWorld(const World& world, Canvas& canvas);
    void drawInterface(const World& world, Canvas& canvas);
    void drawImage(const World& world, const SceneObject& object, Canvas& canvas, float alpha);
    void drawRawImage(const World& world, const SceneObject& object, Canvas& canvas, float alpha);
    void drawLabel(const World& world, const SceneObject& object, Canvas& canvas, float alpha);
    /// The key of a control, on its corner, in the words of the input used last.
    void drawKeyHint(const World& world, const SceneObject& object, Canvas& canvas, float alpha);
    /// The ring around the control that keys and the gamepad steer.
    void drawFocus(const World& world, Canvas& canvas);
    /// The platform's notices, over everything but where they would cover a control, a text or
    /// a small picture; a held notice whose words have gone shows its mark.
    void drawNotices(const World& world, const Notices& notices, Canvas& canvas);
    void gatherNoticeObstacles(const World& world, int screenW);
    /// Where a notice of w x h goes: clear of the obstacles and of films if it can be, else of the
    /// obstacles alone (`lowOverFilms`: then low on the screen); nothing when no place is clear.
    std::optional<NoticeBox> placeNotice(int w, int h, int wantX, int wantTop, int screenW, int screenH,
                                         bool lowOverFilms);
    const Picture* picture(std::string_view name);

    // What one frame draws, in drawing order. Kept between frames so drawing reuses their room.
    struct WorldItem {
        const SceneObject* object;
        const Sprite* sprite;
        std::size_t rank;
    };
    struct InterfaceItem {
        const SceneObject* object;
        std::int32_t order;
        std::size_t rank;
    };

    const PictureLibrary& pictures_;
    PixelFont font_;
    Log* log_;
    std::set<std::string, std::less<>> reported_;
    std::vector<WorldItem> worldItems_;
    std::vector<InterfaceItem> interfaceItems_;
    std::vector<std::string> lines_;
    std::vector<NoticeBox> obstacles_;
    std::vector<NoticeBox> films_;   // what a notice covers only when nothing else is free
    std::vector<NoticeBox> clearOf_; // the obstacles and the films together
    std::vector<NoticeBox> inRow_;
    std::vector<NoticeBox> noticeBoxes_;
    std::vector<HintBox> hintBoxes_;
    std::vector<int> columns_;
};

} // namespace vigil
