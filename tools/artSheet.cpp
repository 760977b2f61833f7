// Renders the game's pixel art to PNG so it can be judged by eye: every picture on a labelled
// contact sheet, or a mock-up of the stage screen with the pieces where the game puts them.
//
//     artSheet DATA_ART_DIR OUT.png [SCALE]
//     artSheet --mockup DATA_ART_DIR OUT.png [SCALE]

#include "platform/art/pixelArt.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stb/stb_image_write.h>
#include <string>
#include <tuple>
#include <vector>

namespace vigil {
namespace {

// Colours are packed as red, green, blue, alpha from the top byte down, the order in which blit
// puts its result together. The low byte ff makes each of these four opaque.
constexpr Rgba sheetBackground = 0x24202cffu;
constexpr Rgba cellBackground = 0x3a3546ffu;
constexpr Rgba labelColour = 0xe8e4d8ffu;
constexpr Rgba headingColour = 0xf8cc4affu;

// Pixels lie row by row, so (x, y) is at y * width + x. The drawing methods all end in set, which
// does the clipping for them.
struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;

    Canvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}

    // Anything outside the canvas is dropped, so callers may draw partly over an edge, as tile
    // does at the left. A clear colour leaves the old pixel; any other replaces it without
    // blending.
    void set(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= width || y >= height || rgbaAlpha(c) == 0) return;
        pixels[static_cast<std::size_t>(y * width + x)] = c;
    }
    void fillRect(int x, int y, int w, int h, Rgba c) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) set(i, j, c);
        }
    }
    // Draws with the top left corner at (x, y); `tint` multiplies, as the game tints white text.
    void blit(const Picture& p, int x, int y, Rgba tint = 0xffffffffu, bool flipX = false) {
        for (int j = 0; j < p.height; ++j) {
            for (int i = 0; i < p.width; ++i) {
                // Mirroring reads the row from its far end: in a picture 5 wide, column 0 takes
                // column 4.
                const Rgba c = p.at(flipX ? p.width - 1 - i : i, j);
                // This test has to come before the tint, because the colour put together below has
                // its alpha forced to 0xff: a clear texel would turn into a solid one.
                if (rgbaAlpha(c) == 0) continue;
                // A tint channel of 255 leaves the colour as it is, and 128 turns 200 into 200 *
                // 128 / 255 = 100. The product is computed as int, so it doesn't wrap at 8 bits.
                const auto mul = [](std::uint8_t a, std::uint8_t b) { return static_cast<Rgba>(a * b / 255); };
                set(x + i, y + j,
                    (mul(rgbaRed(c), rgbaRed(tint)) << 24) | (mul(rgbaGreen(c), rgbaGreen(tint)) << 16) |
                        (mul(rgbaBlue(c), rgbaBlue(tint)) << 8) | 0xffu);
            }
        }
    }
    // Draws with the picture's anchor at (x, y), as the game places actors.
    void place(const Picture& p, int x, int y, bool flipX = false) {
        // The anchor counts from the left edge, so flipping measures it from the right: width 16
        // and anchor 5 give 11.
        const int ax = flipX ? p.width - p.anchorX : p.anchorX;
        blit(p, x - ax, y - p.anchorY, 0xffffffffu, flipX);
    }
    // Repeats a horizontally tiling picture across the canvas, shifted left by `scroll`.
    void tile(const Picture& p, int y, int scroll) {
        // The second remainder brings a negative scroll into range, so start is never above zero
        // and no gap opens at the left. At width 160, scroll 10 starts at -10 and scroll -10 at
        // -150. The picture's width must not be zero, here or as the loop's step.
        const int start = -(((scroll % p.width) + p.width) % p.width);
        for (int x = start; x < width; x += p.width) blit(p, x, y);
    }

    bool writePng(const std::string& path, int scale) const {
        // Four bytes for each output pixel, with the scale applied in both directions.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(width * scale * height * scale * 4));
        for (int y = 0; y < height * scale; ++y) {
            for (int x = 0; x < width * scale; ++x) {
                // Integer division repeats each canvas pixel in a scale by scale square: at scale
                // 2, output columns 0 and 1 read column 0, and 2 and 3 read column 1.
                const Rgba c = pixels[static_cast<std::size_t>((y / scale) * width + x / scale)];
                unsigned char* out = &bytes[static_cast<std::size_t>((y * width * scale + x) * 4)];
                // The channels are written byte by byte since the PNG writer wants red first in
                // memory, whatever the machine's byte order.
                out[0] = rgbaRed(c);
                out[1] = rgbaGreen(c);
                out[2] = rgbaBlue(c);
                out[3] = rgbaAlpha(c);
            }
        }
        return stbi_write_png(path.c_str(), width * scale, height * scale, 4, bytes.data(), width * scale * 4) != 0;
    }
};

// Must advance exactly as drawText does, or labels would overlap on the sheet. The last
// character's one pixel gap is taken off: three missing glyphs make 3 * 4 - 1 = 11, the right edge
// of blocks drawn at 0, 4 and 8.
int textWidth(const PictureLibrary& lib, const std::string& text) {
    int w = 0;
    for (char c : text) {
        const Picture* g = lib.find(fontGlyphName(c));
        w += g ? fontAdvance(*g) : 4;
    }
    return w > 0 ? w - 1 : 0;
}

// A character without a glyph shows as a solid 3 by 5 block, so it is noticed instead of
// vanishing. The result is the pen position after the text, including the last gap.
int drawText(Canvas& canvas, const PictureLibrary& lib, const std::string& text, int x, int y, Rgba colour) {
    for (char c : text) {
        const Picture* g = lib.find(fontGlyphName(c));
        if (!g) {
            canvas.fillRect(x, y, 3, 5, colour);
            x += 4;
            continue;
        }
        canvas.blit(*g, x, y, colour);
        x += fontAdvance(*g);
    }
    return x;
}

// The letter A stands for the whole font; the fallback of 5 is the height of drawText's block.
int fontHeight(const PictureLibrary& lib) {
    const Picture* g = lib.find("font_A");
    return g ? g->height : 5;
}

// NAME_3 belongs to the clip NAME; a picture without a frame number is a clip of its own.
std::string clipOf(const std::string& name) {
    const auto cut = name.find_last_of('_');
    // A name ending in an underscore stays whole. Without this test the empty tail would pass as
    // digits, since all_of is true for an empty range.
    if (cut == std::string::npos || cut + 1 == name.size()) return name;
    const bool digits =
        std::all_of(name.begin() + static_cast<long>(cut) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // So slime_hit_1 gives slime_hit, while font_A stays font_A.
    return digits ? name.substr(0, cut) : name;
}

// The frames point into the library, which must outlive the clip. sections adds a frame as soon as
// it makes a clip, and label relies on there being one.
struct Clip {
    std::string name;
    std::vector<const Picture*> frames;
};

struct Section {
    std::string file;
    std::vector<Clip> clips;
};

std::vector<Section> sections(const PictureLibrary& lib) {
    std::vector<const Picture*> all;
    for (const std::string& n : lib.names()) all.push_back(lib.find(n));
    // Sorting by file and line puts the pictures in the order they are written in the art files.
    // The grouping below needs this, as it looks only at the last section and the last clip.
    std::sort(all.begin(), all.end(), [](const Picture* a, const Picture* b) {
        return std::tie(a->file, a->line) < std::tie(b->file, b->line);
    });
    std::vector<Section> out;
    for (const Picture* p : all) {
        if (out.empty() || out.back().file != p->file) out.push_back({p->file, {}});
        std::vector<Clip>& clips = out.back().clips;
        std::string clip = clipOf(p->name);
        // Small stills of one family (glyphs, portraits, labels) share a row under one label.
        if (clip == p->name && p->width <= 16 && p->height <= 16 && p->name.find('_') != std::string::npos) {
            // The family is the part before the first underscore, so a small font_A goes under
            // font and a small icon_skill_heal under icon.
            clip = p->name.substr(0, p->name.find('_'));
        }
        // Only neighbours join: if another clip comes between two runs of the same name, the
        // second run starts a new clip.
        if (clips.empty() || clips.back().name != clip) clips.push_back({clip, {}});
        clips.back().frames.push_back(p);
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The rate comes from the first frame and is rounded to the nearest whole number, so several
// frames at 7.6 add 8FPS. A single picture, or a family with no rate, gets its name alone.
std::string label(const Clip& clip) {
    std::string text = upper(clip.name);
    const float fps = clip.frames.front()->fps;
    if (clip.frames.size() > 1 && fps > 0) text += " " + std::to_string(static_cast<int>(fps + 0.5f)) + "FPS";
    return text;
}

// Lays the sheet out twice: once to measure it, once to draw.
int layoutSheet(const PictureLibrary& lib, Canvas* canvas, int sheetWidth) {
    constexpr int margin = 6, gap = 3, itemGap = 8;
    const int lineH = fontHeight(lib) + 2;
    int y = margin;
    for (const Section& section : sections(lib)) {
        // With no slash in the path, find_last_of gives npos, and adding 1 wraps it to 0, which
        // keeps the whole name.
        const std::string heading = upper(section.file.substr(section.file.find_last_of('/') + 1));
        if (canvas) drawText(*canvas, lib, heading, margin, y, headingColour);
        y += lineH + 3;
        int x = margin, rowH = 0;
        for (const Clip& clip : section.clips) {
            int framesW = 0, framesH = 0;
            for (const Picture* p : clip.frames) {
                framesW += p->width + gap;
                framesH = std::max(framesH, p->height);
            }
            // The loop adds a gap after every frame, so the last one comes off: two frames 16 wide
            // take 19 + 19 - 3 = 35.
            framesW -= gap;
            const std::string text = label(clip);
            const int itemW = std::max(framesW, textWidth(lib, text));
            const int itemH = lineH + framesH;
            // An item that would cross the right margin starts a new row. The first item of a row
            // is exempt, since moving it would only leave an empty row above.
            if (x > margin && x + itemW > sheetWidth - margin) {
                x = margin;
                y += rowH + itemGap;
                rowH = 0;
            }
            // Drawing is the only thing that depends on the canvas. Positions must not, or the
            // measured height would not match the drawn sheet.
            if (canvas) {
                drawText(*canvas, lib, text, x, y, labelColour);
                int fx = x;
                for (const Picture* p : clip.frames) {
                    // The cell is painted first so that the frame's full size shows through its
                    // clear texels.
                    canvas->fillRect(fx, y + lineH, p->width, p->height, cellBackground);
                    canvas->blit(*p, fx, y + lineH);
                    fx += p->width + gap;
                }
            }
            x += itemW + itemGap;
            rowH = std::max(rowH, itemH);
        }
        // Wrapping closes only the earlier rows of a section; this closes the last one.
        y += rowH + itemGap + 4;
    }
    return y + margin;
}

int sheet(const PictureLibrary& lib, const std::string& out, int scale) {
    int widest = 0;
    for (const std::string& n : lib.names()) widest = std::max(widest, lib.find(n)->width);
    // The 12 is layoutSheet's margin of 6 on both sides, so the widest single picture still fits.
    const int sheetWidth = std::max(640, widest + 12);
    // The null canvas makes this the measuring pass, whose result is the canvas height. The
    // drawing pass must get the same width to wrap in the same places.
    Canvas canvas(sheetWidth, layoutSheet(lib, nullptr, sheetWidth), sheetBackground);
    layoutSheet(lib, &canvas, sheetWidth);
    if (!canvas.writePng(out, scale)) {
        std::fprintf(stderr, "artSheet: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// The stage screen as the layout sketch has it, with every piece where the game would put it.
class Mockup {
public:
    explicit Mockup(const PictureLibrary& lib) : lib_(lib), canvas_(160, 144, 0x000000ffu) {}

    // Painted from back to front, as later pieces cover earlier ones. Missing pictures are
    // reported but don't fail the run: the result depends only on writing the PNG.
    int write(const std::string& out, int scale) {
        background("bg_meadow_far", 10);
        background("bg_meadow_mid", 40);
        background("bg_meadow_near", 90);
        field();
        topBand();
        bottomBand();
        if (!missing_.empty()) std::fprintf(stderr, "artSheet: the mock-up lacks%s\n", missing_.c_str());
        return canvas_.writePng(out, scale) ? 0 : 1;
    }

private:
    const Picture* get(const std::string& name) {
        const Picture* p = lib_.find(name);
        // Each name brings its own leading space, which is why the message above has none before
        // its %s. A name asked for twice is listed twice.
        if (!p) missing_ += " " + name;
        return p;
    }
    void background(const std::string& name, int scroll) {
        if (const Picture* p = get(name)) canvas_.tile(*p, 0, scroll);
    }
    void place(const std::string& name, int x, int y, bool flip = false) {
        if (const Picture* p = get(name)) canvas_.place(*p, x, y, flip);
    }
    void at(const std::string& name, int x, int y) {
        if (const Picture* p = get(name)) canvas_.blit(*p, x, y);
    }
    // A fill cut to a share of its width, as Image.fillAmount does.
    void fill(const std::string& name, int x, int y, float share) {
        const Picture* p = get(name);
        if (!p) return;
        // The library's picture is const and shared, so the cut is made on a copy.
        Picture cut = *p;
        // The share is rounded down to whole columns: 0.5 of 25 keeps 12. Columns from there on
        // become clear, and blit lets the frame beneath show.
        const int w = static_cast<int>(static_cast<float>(p->width) * share);
        for (int j = 0; j < p->height; ++j) {
            for (int i = w; i < p->width; ++i) cut.rgba[static_cast<std::size_t>(j * p->width + i)] = 0;
        }
        canvas_.blit(cut, x, y);
    }
    void text(const std::string& s, int x, int y, Rgba colour = 0xf4f4ecffu) {
        // The shadow goes one pixel down and right, and first, so the text lies over it.
        drawText(canvas_, lib_, s, x + 1, y + 1, 0x140f1effu);
        drawText(canvas_, lib_, s, x, y, colour);
    }
    // Floating numbers: glyphs overlap by their one pixel outline.
    void number(const std::string& style, const std::string& digits, int centreX, int y) {
        const Picture* g = get("digits_" + style + "_0");
        if (!g) return;
        // The zero's width sets the step for all digits of a style.
        const int step = g->width - 1;
        // The digits overlap by one pixel, so n of them cover step * n + 1. With glyphs 7 wide,
        // "128" covers 19 and starts 9 left of the centre.
        int x = centreX - (step * static_cast<int>(digits.size()) + 1) / 2;
        for (char c : digits) {
            at("digits_" + style + "_" + std::string(1, c), x, y);
            x += step;
        }
    }
    // A sword goes where the knight's frame says his hand is.
    void knight(const std::string& frame, const std::string& sword, int x, int y) {
        // Both pictures are fetched before the test so that both are reported if both are missing.
        const Picture* k = get(frame);
        const Picture* s = get(sword);
        if (!k || !s) return;
        canvas_.place(*k, x, y);
        const PicturePoint* hand = k->point("hand");
        // The hand is measured from the frame's top left corner; taking off the anchor turns it
        // into a screen position. With x 44, anchor 8 and hand 14, the sword's anchor lands at 50.
        // A frame with no hand point gets no sword.
        if (hand) canvas_.place(*s, x - k->anchorX + hand->x, y - k->anchorY + hand->y);
    }

    void field() {
        constexpr int ground = 100;
        place("goblin_walk_1", 118, ground);
        place("slime_hit_1", 66, ground);
        knight("knight_strike_2", "sword_4_swing_2", 44, ground);
        if (const Picture* k = get("knight_strike_2")) {
            const PicturePoint* hand = k->point("hand");
            // The same hand position as in knight, moved 4 pixels left, and drawn afterwards so
            // the slash covers the sword.
            if (hand) place("slash_1", 44 - k->anchorX + hand->x - 4, ground - k->anchorY + hand->y);
        }
        place("debris_slime_1", 74, 84);
        place("debris_slime_0", 80, 90);
        place("debris_slime_3", 70, 78);
        place("coin_0", 84, 80);
        place("coin_2", 92, 88);
        place("coin_4", 78, 70);
        number("hit", "128", 68, 62);
        number("crit", "256", 94, 52);
        number("heal", "40", 30, 60);
        place("sign_heal_0", 26, 58);
    }

    void topBand() {
        at("level_sign", 1, 1);
        text("12", 11, 4);
        at("progress_frame", 31, 4);
        // Each fill sits one pixel right of and below its frame's corner and is drawn after it,
        // leaving the frame's border visible.
        fill("progress_fill", 32, 5, 0.45f);
        at("progress_boss", 150, 2);
        at("label_hp", 1, 13);
        at("bar_frame", 12, 13);
        fill("bar_fill_hp", 13, 14, 0.8f);
        at("label_sp", 1, 20);
        at("bar_frame", 12, 20);
        fill("bar_fill_sp", 13, 21, 0.35f);
        text("45%", 140, 11);
        text("$:1234", 100, 15, 0xf8cc4affu);
        at("portrait_slime", 144, 25);
        at("bar_frame", 65, 26);
        fill("bar_fill_enemy_hp", 66, 27, 0.6f);
        at("bar_frame", 65, 33);
        fill("bar_fill_enemy_sp", 66, 34, 0.2f);
    }

    void bottomBand() {
        at("button_skill_frame", 2, 118);
        fill("button_skill_fill", 3, 119, 1.0f);
        at("icon_skill_power", 7, 122);
        at("button_skill_frame", 26, 118);
        fill("button_skill_fill", 27, 119, 0.4f);
        at("icon_skill_heal", 32, 124);
        text("30", 9, 138);
        text("50", 33, 138);
        at("button_buff_speed", 52, 120);
        at("button_buff_auto_off", 72, 120);
        at("button_skills_window", 92, 120);
        at("button_attack", 118, 115);
        at("button_final_fight", 128, 44);
    }

    // Held by reference, so the library must outlive the mock-up.
    const PictureLibrary& lib_;
    Canvas canvas_;
    std::string missing_;
};

int mockup(const PictureLibrary& lib, const std::string& out, int scale) { return Mockup(lib).write(out, scale); }

} // namespace
} // namespace vigil

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The flag counts only as the first argument; elsewhere it is taken for a path or a scale.
    const bool mock = !args.empty() && args[0] == "--mockup";
    if (mock) args.erase(args.begin());
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: artSheet [--mockup] DATA_ART_DIR OUT.png [SCALE]\n");
        return 2;
    }
    // atoi gives 0 for text that doesn't start with a number, which the range check below refuses.
    // The mock-up's default of 4 makes 160 x 144 into 640 x 576.
    const int scale = args.size() == 3 ? std::atoi(args[2].c_str()) : (mock ? 4 : 2);
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "artSheet: SCALE is a whole number from 1 to 16\n");
        return 2;
    }
    vigil::PictureLibrary lib;
    std::string error;
    // Art that can't be loaded ends with 1, like a PNG that can't be written; 2 is kept for wrong
    // arguments.
    if (!lib.loadDirectory(args[0], error)) {
        std::fprintf(stderr, "artSheet: %s\n", error.c_str());
        return 1;
    }
    return mock ? vigil::mockup(lib, args[1], scale) : vigil::sheet(lib, args[1], scale);
}
