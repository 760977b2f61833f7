/*
 * Measures, wraps and draws text one byte at a time, with a picture for each character code.
 * Construction fills the glyph table and the ascent, descent and space width that everything else
 * relies on. Measuring, wrapping and drawing all step by the same advance, so a line is drawn as
 * wide as it was measured. Callers split text into lines first, then draw each one, moving down by
 * the line height.
 */
#include "platform/render/pixelFont.hpp"

#include <algorithm>

namespace vigil {

PixelFont::PixelFont(const PictureLibrary& pictures) {
    for (int c = 0; c < 256; ++c) {
        // Codes above 127 may turn negative as a char; glyph() casts back to unsigned, so both
        // reach the same slot.
        const std::string name = fontGlyphName(static_cast<char>(c));
        if (name.empty()) continue;
        const Picture* g = pictures.find(name);
        if (!g) continue;
        // The picture is not copied: the library's pointer must stay valid as long as the font is
        // used.
        glyphs_[static_cast<std::size_t>(c)] = g;
        ascent_ = std::max(ascent_, g->anchorY);
        // A glyph 9 high with its anchor at 7 needs 7 rows above the baseline and 2 below.
        descent_ = std::max(descent_, g->height - g->anchorY);
    }
    // Without a space glyph, a gap as wide as a narrow letter keeps words apart.
    if (const Picture* space = glyph(' '))
        spaceAdvance_ = fontAdvance(*space);
    else if (const Picture* i = glyph('I'))
        spaceAdvance_ = fontAdvance(*i) + 1;
}

int PixelFont::advance(char c) const {
    const Picture* g = glyph(c);
    // A character without a glyph still takes up a space's width, though nothing is drawn for it.
    return g ? fontAdvance(*g) : spaceAdvance_;
}

int PixelFont::width(std::string_view line) const {
    int w = 0;
    for (char c : line) w += advance(c);
    return w > 0 ? w - 1 : 0; // no gap after the last glyph
}

int PixelFont::blockHeight(std::size_t count) const {
    return count == 0 ? 0 : static_cast<int>(count) * lineHeight() - 1;
}

void PixelFont::lines(std::string_view text, int maxWidth, std::vector<std::string>& out) const {
    std::size_t count = 0;
    // The returned reference lasts only until the next call, which may grow `out` and move its
    // strings.
    auto newLine = [&](std::string_view first) -> std::string& {
        if (count == out.size()) out.emplace_back();
        std::string& line = out[count++];
        line.assign(first);
        return line;
    };
    // Advances summed: a line's width is that less the gap after its last glyph.
    auto advances = [&](std::string_view s) {
        int sum = 0;
        for (char c : s) sum += advance(c);
        return sum;
    };
    std::size_t pos = 0;
    // The test includes the end of the text, so "a\n" yields "a" and an empty line, and empty text
    // yields one empty line.
    while (pos <= text.size()) {
        const auto nl = text.find('\n', pos);
        const std::string_view para =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (maxWidth <= 0 || width(para) <= maxWidth) {
            newLine(para);
            continue;
        }
        std::string* line = &newLine({});
        int lineSum = 0;
        std::size_t w = 0;
        while (w < para.size()) {
            const auto sp = para.find(' ', w);
            const std::string_view word =
                para.substr(w, sp == std::string_view::npos ? std::string_view::npos : sp - w);
            w = sp == std::string_view::npos ? para.size() : sp + 1;
            const int wordSum = advances(word);
            const int joinedSum = lineSum + advance(' ') + wordSum;
            // An empty line takes any word, even one too wide. Leading spaces of a wrapped
            // paragraph vanish here, as they come through as empty words.
            if (line->empty()) {
                line->assign(word);
                lineSum = wordSum;
            } else if (joinedSum - 1 > maxWidth) {
                line = &newLine(word);
                lineSum = wordSum;
            } else {
                line->push_back(' ');
                line->append(word);
                lineSum = joinedSum;
            }
        }
    }
    // Drops strings left over from a longer earlier text.
    out.resize(count);
}

void PixelFont::drawLine(Canvas& canvas, std::string_view line, int left, int top, const Tint& tint) const {
    const int baseline = top + ascent_;
    int x = left;
    for (char c : line) {
        if (const Picture* g = glyph(c)) {
            Blit b;
            b.picture = g;
            b.left = x;
            // With the baseline at 17, a glyph anchored at 5 starts at row 12.
            b.top = baseline - g->anchorY;
            b.right = x + g->width;
            b.bottom = b.top + g->height;
            b.originX = static_cast<float>(b.left);
            b.originY = static_cast<float>(b.top);
            b.tint = tint;
            canvas.draw(b);
        }
        x += advance(c);
    }
}

} // namespace vigil
