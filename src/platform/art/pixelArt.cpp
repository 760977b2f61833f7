/*
 * Turns a folder of text files into named pictures. The palette is read first and gives each key
 * character a small number; the other .txt files are then parsed line by line, and each pixel is
 * stored as that number. A picture becomes real colours only when it is first looked up. Loading
 * stops at the first mistake with a message naming the file and, where there is one, the line, and
 * the library's contents are replaced only once everything has been read. Characters are also
 * mapped here to the names of their font pictures.
 */
#include "platform/art/pixelArt.hpp"

#include "platform/core/fileText.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <sstream>

namespace vigil {
namespace {

namespace fs = std::filesystem;

// Far beyond any screen, small enough that width * height cannot overflow.
constexpr int kMaxSide = 4096;

// One line of a file with its number, counted from 1 as editors do, so messages can point at it.
// Leading blanks are kept in the text; trailing ones are gone.
struct Line {
    int number = 0;
    std::string text;
};

// The prefix of an error message, for example "art/hero.txt:12: ".
std::string location(const fs::path& file, int line) {
    return file.generic_string() + ":" + std::to_string(line) + ": ";
}

bool readLines(const fs::path& file, std::vector<Line>& out, std::string& error) {
    std::string why;
    const auto whole = readDataFile(file, why);
    if (!whole) {
        error = file.generic_string() + ": " + why;
        return false;
    }
    const std::string& bytes = *whole;
    std::size_t start = 0;
    int number = 1;
    // The test is <= so that the piece after the last line break counts too: "a\n" gives "a" and
    // an empty line, which the parsers skip as blank, and an empty file gives one empty line.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        // Trailing blanks and Windows line ends are invisible in an editor, so they never count.
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
        out.push_back({number, std::move(text)});
        ++number;
        start = end + 1;
    }
    return true;
}

// Splits at runs of whitespace, so directives may be aligned with as many blanks as wanted.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Any blank counts as blank: a line of, say, a vertical tab holds no word to read.
bool isComment(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\v\f\r");
    return first == std::string::npos || text[first] == '#';
}

// The whole string has to be the number: "12px", "+3", an empty string and a value too large for
// an int all give nothing.
std::optional<int> toInt(std::string_view s) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// As strict as toInt about leftovers, but it accepts "nan" and "inf", so callers must check the
// range themselves.
std::optional<float> toFloat(const std::string& s) {
    float value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// Takes exactly '#' and six hex digits in either case. Red ends up in the highest byte and alpha
// in the lowest: "#102030" becomes 0x102030ff.
std::optional<Rgba> toHexColour(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    Rgba value = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = (value << 4) | static_cast<Rgba>(digit);
    }
    // The palette has no notation for alpha, so each colour is made fully opaque.
    return (value << 8) | 0xffu;
}

// Compared by ASCII ranges, so the answer does not depend on the locale or on whether char is
// signed.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isName(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), isNameChar); }

// Splits at the first 'x': "16x24" gives 16 and 24, while "16x24x2" fails because "24x2" is no
// number. Both sides must be from 1 to kMaxSide, and w and h are written only on success.
bool parseSize(const std::string& s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    const auto pw = toInt(std::string_view(s).substr(0, x));
    const auto ph = toInt(std::string_view(s).substr(x + 1));
    if (!pw || !ph || *pw < 1 || *ph < 1 || *pw > kMaxSide || *ph > kMaxSide) return false;
    w = *pw;
    h = *ph;
    return true;
}

// A blank would be invisible between quotes, so the range starts at 0x21 and a blank is written as
// "byte 0x20".
std::string printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7f) return std::string("'") + c + "'";
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
}

// Bad input can hold any byte; a message shows a short, printable excerpt.
std::string quoted(const std::string& text) {
    constexpr std::size_t longest = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        out += (u >= 0x20 && u < 0x7f) ? text[i] : '?';
    }
    return out + (text.size() > longest ? "...\"" : "\"");
}

// A pixel's key as a picture keeps it: its colour's place in the palette plus one; 0 for a
// character that is no key.
using KeyTable = std::array<std::uint8_t, 256>;

// Each line is a key, a colour and a name, as in "k #102030 dark blue". The order of the lines
// matters: a colour's place decides the number its pixels are stored as.
bool readPalette(const fs::path& file, std::vector<PaletteColour>& palette, std::string& error) {
    std::vector<Line> lines;
    if (!readLines(file, lines, error)) return false;
    for (const Line& line : lines) {
        if (isComment(line.text)) continue;
        const auto w = words(line.text);
        const std::string at = location(file, line.number);
        if (w.size() < 2) {
            error = at + "a colour needs a key, a #rrggbb value and a name";
            return false;
        }
        // '.' is the transparent pixel in a row and '#' opens a comment, so neither can stand for
        // a colour. The key is a single byte, so a character that takes several bytes in UTF-8 is
        // refused.
        if (w[0].size() != 1 || w[0][0] == '.' || w[0][0] == '#') {
            error = at + "a colour key is one character other than '.' and '#', not " + quoted(w[0]);
            return false;
        }
        const auto colour = toHexColour(w[1]);
        if (!colour) {
            error = at + "bad colour " + quoted(w[1]) + "; write #rrggbb";
            return false;
        }
        const char key = w[0][0];
        // Besides avoiding ambiguity, this bounds the palette: keys are single bytes used once,
        // without '.' and '#', so there are at most 254 colours and a place plus one fits the
        // table's 8 bits.
        const bool taken =
            std::any_of(palette.begin(), palette.end(), [key](const PaletteColour& p) { return p.key == key; });
        if (taken) {
            error = at + "colour key " + printable(key) + " is given twice";
            return false;
        }
        std::string name;
        for (std::size_t i = 2; i < w.size(); ++i) name += (i > 2 ? " " : "") + w[i];
        palette.push_back({key, *colour, name});
    }
    if (palette.empty()) {
        error = file.generic_string() + ": the palette holds no colour";
        return false;
    }
    return true;
}

// Parses one art file as a small state machine. A header opens a picture, directives may follow
// until the first row, and the last row closes it and files it in the shared map. A new reader is
// made for each file, so the default rate and any open picture end with the file. The path, key
// table and map are held by reference and must outlive the reader.
class ArtFileReader {
public:
    ArtFileReader(const fs::path& file, const KeyTable& keys, std::map<std::string, Picture, std::less<>>& pictures)
        : file_(file), keys_(keys), pictures_(pictures) {}

    bool read(std::string& error) {
        std::vector<Line> lines;
        if (!readLines(file_, lines, error)) return false;
        for (const Line& line : lines) {
            if (!take(line, error)) return false;
        }
        // A picture still open at the end of the file is short of rows. The message points at its
        // header, since the missing rows have no line of their own.
        if (open_) {
            error = location(file_, current_.line) + "picture " + current_.name + " ends after " +
                    std::to_string(rows_) + " of " + std::to_string(current_.height) + " rows";
            return false;
        }
        return true;
    }

private:
    // Fills in the message and returns false, so a parser can report and leave in one statement.
    bool fail(const Line& line, const std::string& message, std::string& error) const {
        error = location(file_, line.number) + message;
        return false;
    }

    // The order of the tests decides what a line means. Blank and comment lines are skipped even
    // between rows; after that an open picture claims a line without blanks, and only then are
    // directives considered.
    bool take(const Line& line, std::string& error) {
        if (isComment(line.text)) return true;
        // While a picture is open, a line without a blank or tab is a row whatever it spells. No
        // directive is lost by this, as each one needs at least one argument.
        if (line.text.find_first_of(" \t") == std::string::npos && open_) return row(line, error);
        // Once the first row is in, only rows may follow until the picture is complete, so size,
        // anchor and slice cannot change halfway.
        if (open_ && rows_ > 0) {
            return fail(line,
                        "picture " + current_.name + " has " + std::to_string(rows_) + " of " +
                            std::to_string(current_.height) + " rows; a row holds keys only",
                        error);
        }
        // There is at least one word here, because lines without any were skipped as comments;
        // w[0] is therefore valid.
        const auto w = words(line.text);
        if (w[0] == "picture") return header(line, w, error);
        // Tested before the check for an open picture, since a rate is allowed outside one as
        // well.
        if (w[0] == "fps") return rate(line, w, error);
        if (!open_) return fail(line, "expected \"picture NAME WIDTHxHEIGHT\", found " + quoted(line.text), error);
        if (w[0] == "anchor") return anchor(line, w, error);
        if (w[0] == "point") return point(line, w, error);
        if (w[0] == "slice") return slice(line, w, error);
        if (w[0] == "tile" && w.size() == 2 && w[1] == "x") {
            current_.tilesX = true;
            return true;
        }
        return fail(line, "unknown directive " + quoted(w[0]) + " in picture " + current_.name, error);
    }

    bool header(const Line& line, const std::vector<std::string>& w, std::string& error) {
        // An open picture has no rows at this point, as take() refuses a directive after the first
        // row. This catches a second header directly after another's directives.
        if (open_) return fail(line, "picture " + current_.name + " has no rows before the next picture", error);
        int width = 0, height = 0;
        if (w.size() != 3 || !isName(w[1]) || !parseSize(w[2], width, height)) {
            return fail(line, "bad picture header; write \"picture NAME WIDTHxHEIGHT\" (sizes 1 to 4096)", error);
        }
        // The map is shared by all files of the load, so a name has to be unique across the
        // folder, not just within its file.
        if (const auto it = pictures_.find(w[1]); it != pictures_.end()) {
            return fail(line,
                        "picture " + w[1] + " is already defined at " + it->second.file + ":" +
                            std::to_string(it->second.line),
                        error);
        }
        // Starts from a fresh Picture, because the last one was moved into the map and its
        // directives must not carry over.
        current_ = Picture{};
        current_.name = w[1];
        current_.width = width;
        current_.height = height;
        // The default anchor is the middle of the bottom edge: a 15x20 picture gets (7, 20), where
        // y 20 lies just below the last row.
        current_.anchorX = width / 2;
        current_.anchorY = height;
        current_.fps = fps_;
        current_.file = file_.generic_string();
        current_.line = line.number;
        // Pixels arrive row by row, so a header promising a huge picture costs nothing by itself.
        current_.keys.clear();
        open_ = true;
        rows_ = 0;
        return true;
    }

    bool rate(const Line& line, const std::vector<std::string>& w, std::string& error) {
        const auto value = w.size() == 2 ? toFloat(w[1]) : std::nullopt;
        // Written as a negated range test so that "nan", which toFloat accepts, fails too: each
        // comparison with it is false.
        if (!value || !(*value >= 0 && *value <= 240))
            return fail(line, "bad rate; write \"fps N\" with N from 0 to 240", error);
        // Inside a picture the rate is that picture's alone; outside it becomes the default for
        // the headers that follow in the file. With "fps 8" at the top and "fps 12" under the
        // second picture, the third has 8 again.
        if (open_)
            current_.fps = *value;
        else
            fps_ = *value;
        return true;
    }

    // Points may sit on the far edge (x == width), as the default anchor does.
    bool coordinates(const std::string& xs, const std::string& ys, int& x, int& y) const {
        const auto px = toInt(xs), py = toInt(ys);
        // x and y are assigned only when both are valid, so a bad anchor line leaves the default
        // untouched.
        if (!px || !py || *px < 0 || *py < 0 || *px > current_.width || *py > current_.height) return false;
        x = *px;
        y = *py;
        return true;
    }

    bool anchor(const Line& line, const std::vector<std::string>& w, std::string& error) {
        if (w.size() != 3 || !coordinates(w[1], w[2], current_.anchorX, current_.anchorY)) {
            return fail(line, "bad anchor; write \"anchor X Y\" inside the picture", error);
        }
        return true;
    }

    bool point(const Line& line, const std::vector<std::string>& w, std::string& error) {
        PicturePoint p;
        if (w.size() != 4 || !isName(w[1]) || !coordinates(w[2], w[3], p.x, p.y)) {
            return fail(line, "bad point; write \"point NAME X Y\" inside the picture", error);
        }
        // Names need to be unique only within their picture, since they are looked up through it.
        if (current_.point(w[1])) return fail(line, "point " + w[1] + " is given twice", error);
        p.name = w[1];
        current_.points.push_back(p);
        return true;
    }

    // The insets come in the order left, top, right, bottom, and opposite ones may meet but not
    // overlap. In a picture 16 wide, a left inset of 6 allows a right one of up to 10; 11 is
    // refused.
    bool slice(const Line& line, const std::vector<std::string>& w, std::string& error) {
        std::array<int, 4> v{};
        bool ok = w.size() == 5;
        for (std::size_t i = 0; ok && i < 4; ++i) {
            const auto n = toInt(w[i + 1]);
            ok = n && *n >= 0;
            if (ok) v[i] = *n;
        }
        // Each inset against the size first, so the sums below cannot overflow.
        ok = ok && v[0] <= current_.width && v[2] <= current_.width - v[0] && v[1] <= current_.height &&
             v[3] <= current_.height - v[1];
        if (!ok) {
            return fail(line, "bad slice; write \"slice LEFT TOP RIGHT BOTTOM\" within the picture", error);
        }
        current_.sliceLeft = v[0];
        current_.sliceTop = v[1];
        current_.sliceRight = v[2];
        current_.sliceBottom = v[3];
        return true;
    }

    // Adds one row of pixels, a byte per pixel, in reading order: left to right, top row first. A
    // row of the wrong width is refused whole, because each later pixel would otherwise shift.
    bool row(const Line& line, std::string& error) {
        const std::string& text = line.text;
        const auto where = [&] { return "row " + std::to_string(rows_ + 1) + " of picture " + current_.name; };
        if (static_cast<int>(text.size()) != current_.width) {
            return fail(line,
                        where() + " is " + std::to_string(text.size()) + " wide, not " + std::to_string(current_.width),
                        error);
        }
        for (const char c : text) {
            if (c == '.') {
                // 0 is the transparent entry at the front of the colour list, so '.' needs no
                // place in the key table.
                current_.keys.push_back(0);
                continue;
            }
            // The cast matters where char is signed: a byte from 0x80 up would otherwise be a
            // negative index.
            const std::uint8_t key = keys_[static_cast<unsigned char>(c)];
            if (key == 0) return fail(line, "unknown colour key " + printable(c) + " in " + where(), error);
            current_.keys.push_back(key);
        }
        // The last row completes the picture, and the reader is again ready for a header or a
        // default rate.
        if (++rows_ == current_.height) {
            open_ = false;
            // Grown row by row, the list holds up to twice the picture: every picture of the
            // game stays loaded, so it keeps only what it uses.
            current_.keys.shrink_to_fit();
            // The name is copied out before the picture is moved. The insertion cannot meet a
            // duplicate: the header checked the name, and no other picture is completed in
            // between.
            std::string name = current_.name;
            pictures_.emplace(std::move(name), std::move(current_));
        }
        return true;
    }

    const fs::path& file_;
    const KeyTable& keys_;
    std::map<std::string, Picture, std::less<>>& pictures_;
    Picture current_;
    bool open_ = false;
    int rows_ = 0;
    float fps_ = 0;
};

} // namespace

// Returns a pointer into the picture's own list, so it holds only while that list is unchanged;
// null when there is no such point.
const PicturePoint* Picture::point(std::string_view pointName) const {
    for (const PicturePoint& p : points) {
        if (p.name == pointName) return &p;
    }
    return nullptr;
}

// Works on local copies and moves them into the library at the very end, so a failed load leaves
// the earlier art in place. A successful one replaces the pictures, and pointers obtained from
// find() before it must no longer be used.
bool PictureLibrary::loadDirectory(const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir.generic_string() + ": not a folder of art";
        return false;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // Whatever its kind: a pipe or a link to nowhere among the art is named when it is read,
        // not left out to leave pictures missing.
        if (p.extension() == ".txt" && p.filename() != "palette.txt") files.push_back(p);
    }
    // The loop also ends on a listing error, so this check keeps a half-listed folder from passing
    // as a complete one.
    if (ec) {
        error = dir.generic_string() + ": cannot be listed: " + ec.message();
        return false;
    }
    // Sorted, so a duplicate name is always reported at the same place.
    std::sort(files.begin(), files.end());

    std::vector<PaletteColour> palette;
    if (!readPalette(dir / "palette.txt", palette, error)) return false;
    KeyTable keys{};
    // Entry 0 is the transparent colour. The list's size before each addition is therefore the
    // colour's place plus one: the first palette colour gets 1, the second 2.
    std::vector<Rgba> colours{0};
    for (const PaletteColour& p : palette) {
        keys[static_cast<unsigned char>(p.key)] = static_cast<std::uint8_t>(colours.size());
        colours.push_back(p.rgba);
    }

    std::map<std::string, Picture, std::less<>> pictures;
    for (const fs::path& file : files) {
        ArtFileReader reader(file, keys, pictures);
        if (!reader.read(error)) return false;
    }
    // Nothing can be refused from here on. Colours and pictures are replaced together, because
    // stored pixels are indices into the colour list of the same load.
    palette_ = std::move(palette);
    colours_ = std::move(colours);
    pictures_ = std::move(pictures);
    return true;
}

// Null for an unknown name. Though const, the first lookup of a picture changes it, turning its
// stored palette indices into colours, so pictures that are never asked for stay at one byte a
// pixel.
const Picture* PictureLibrary::find(std::string_view name) const {
    const auto it = pictures_.find(name);
    if (it == pictures_.end()) return nullptr;
    Picture& p = it->second;
    if (!p.keys.empty()) {
        p.rgba.resize(p.keys.size());
        // The indices need no range check: row() stored only 0 or values from the key table, which
        // was filled along with this colour list.
        for (std::size_t i = 0; i < p.keys.size(); ++i) p.rgba[i] = colours_[p.keys[i]];
        // Empty keys mark the picture as already converted, so later lookups skip the loop.
        p.keys = {};
    }
    return &p;
}

// The names come out sorted, as the map keeps them in order.
std::vector<std::string> PictureLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(pictures_.size());
    for (const auto& [name, picture] : pictures_) out.push_back(name);
    return out;
}

// Names the picture that draws a character. Lower case shares the capitals' glyphs, so 'a' and 'A'
// both give "font_A". Punctuation is spelled out because a picture's name may hold only letters,
// digits and underscores.
std::string fontGlyphName(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string("font_") + c;
    switch (c) {
    case ' ':
        return "font_space";
    case ':':
        return "font_colon";
    case '/':
        return "font_slash";
    case '+':
        return "font_plus";
    case '$':
        return "font_dollar";
    case '%':
        return "font_percent";
    case '.':
        return "font_dot";
    case '-':
        return "font_minus";
    case '!':
        return "font_bang";
    case '?':
        return "font_question";
    case ',':
        return "font_comma";
    case '\'':
        return "font_apostrophe";
    case '(':
        return "font_lparen";
    case ')':
        return "font_rparen";
    case '_':
        return "font_underscore";
    default:
        // A character without a glyph gives an empty name. No picture can have that name, since
        // isName refuses it, so looking it up finds nothing.
        return {};
    }
}

} // namespace vigil
