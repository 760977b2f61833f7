/*
 * Checks the art in two halves. The first loads the game's own art folder once and inspects the
 * result: names, frame counts, sizes, palette, actor frames and seamless backgrounds. The second
 * writes small text files into a temporary folder and checks the loader itself: what each
 * directive yields, which message a bad file gives, that a failed load leaves the library as it
 * was, and that damaged bytes do not bring it down. In both, pictures are looked up by name, and a
 * clip is a run of names numbered from 0.
 */
#include "platform/art/pixelArt.hpp"

#include "support/tempFolder.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vigil {
namespace {

namespace fs = std::filesystem;

const fs::path shippedArt = fs::path(VIGIL_GAME_DATA_DIR) / "art";

// Loaded on first use and then shared. A load error is reported in whichever test asks first;
// later tests get the same library without a second report.
const PictureLibrary& shipped() {
    static const PictureLibrary lib = [] {
        PictureLibrary l;
        std::string error;
        EXPECT_TRUE(l.loadDirectory(shippedArt, error)) << error;
        return l;
    }();
    return lib;
}

// NAME_3 is frame 3 of the clip NAME.
std::string clipOf(const std::string& name) {
    const auto cut = name.find_last_of('_');
    // A name with no underscore, or with nothing after its last one, is its own clip. Without the
    // second check, `all_of` over an empty range would be true and "name_" would lose its
    // underscore.
    if (cut == std::string::npos || cut + 1 == name.size()) return name;
    const bool digits =
        std::all_of(name.begin() + static_cast<long>(cut) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "knight_walk_3" gives "knight_walk", while "bg_title" comes back whole because "title" is
    // not a number.
    return digits ? name.substr(0, cut) : name;
}

// Collects NAME_0, NAME_1 and so on up to the first name that is missing. A gap hides what
// follows: with frames 0, 1 and 3 the result has two entries. A clip that does not exist gives an
// empty list. The pointers refer to pictures held by `lib`.
std::vector<const Picture*> framesOf(const PictureLibrary& lib, const std::string& clip) {
    std::vector<const Picture*> out;
    for (int i = 0;; ++i) {
        const Picture* p = lib.find(clip + "_" + std::to_string(i));
        if (!p) return out;
        out.push_back(p);
    }
}

// Any alpha above 0 counts, so a half-transparent pixel is opaque here.
bool opaque(Rgba c) { return rgbaAlpha(c) != 0; }

TEST(PixelArtShipped, LoadsWithOnePaletteAndNoEmptyPicture) {
    const PictureLibrary& lib = shipped();
    ASSERT_FALSE(lib.names().empty());
    EXPECT_GE(lib.palette().size(), 24u);
    EXPECT_LE(lib.palette().size(), 32u);
    for (const std::string& name : lib.names()) {
        const Picture& p = *lib.find(name);
        ASSERT_EQ(p.rgba.size(), static_cast<std::size_t>(p.width * p.height)) << name;
        // The blank glyphs, the space and the empty portrait are meant to show nothing.
        const bool blank = name.ends_with("_blank") || name == "font_space" || name == "portrait_none";
        // Comparing the two flags catches both mistakes: a blank that draws something and an
        // ordinary picture that draws nothing.
        EXPECT_EQ(blank, std::none_of(p.rgba.begin(), p.rgba.end(), opaque)) << name;
        for (Rgba c : p.rgba) {
            // Transparent pixels are written as '.', which the palette does not accept as a key,
            // so there is no entry to look for.
            if (!opaque(c)) continue;
            const bool inPalette = std::any_of(lib.palette().begin(), lib.palette().end(),
                                               [c](const PaletteColour& k) { return k.rgba == c; });
            ASSERT_TRUE(inPalette) << name;
        }
    }
}

TEST(PixelArtShipped, HoldsEveryPictureTheGameNames) {
    const PictureLibrary& lib = shipped();
    // The counts are exact: a missing frame shortens the run, and an extra one numbered right
    // after the last lengthens it.
    const std::map<std::string, int> clips = {
        {"knight_walk", 4},     {"knight_stand", 2},   {"knight_strike", 4}, {"knight_hit", 2},
        {"slash", 4},           {"slash_power", 4},    {"coin", 6},          {"explosion", 6},
        {"slime_walk", 4},      {"slime_hit", 2},      {"bat_walk", 4},      {"bat_hit", 2},
        {"goblin_walk", 4},     {"goblin_hit", 2},     {"skeleton_walk", 4}, {"skeleton_hit", 2},
        {"slime_king_walk", 4}, {"slime_king_hit", 2}, {"ogre_walk", 4},     {"ogre_hit", 2},
        {"demon_walk", 4},      {"demon_hit", 2},      {"sign_heal", 3},
    };
    for (const auto& [clip, count] : clips)
        EXPECT_EQ(framesOf(lib, clip).size(), static_cast<std::size_t>(count)) << clip;
    for (int level = 1; level <= 10; ++level) {
        const std::string sword = "sword_" + std::to_string(level);
        EXPECT_TRUE(lib.find(sword + "_hold")) << sword;
        EXPECT_EQ(framesOf(lib, sword + "_swing").size(), 4u) << sword;
    }
    for (const char* style : {"hit", "crit", "hurt", "magic", "heal"}) {
        for (const char* glyph : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "blank"}) {
            EXPECT_TRUE(lib.find(std::string("digits_") + style + "_" + glyph)) << style << glyph;
        }
    }
    // The picture name comes from `fontGlyphName` and not from the character itself, since the
    // loader refuses a name with '/' in it.
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:/+$%.-!?,'() ")) {
        EXPECT_TRUE(lib.find(fontGlyphName(c))) << "font glyph for '" << c << "'";
    }
    for (const char* world : {"meadow", "hills", "sky_temple", "castle", "cave", "forest", "space", "final"}) {
        for (const char* layer : {"_far", "_mid", "_near"}) {
            const Picture* p = lib.find(std::string("bg_") + world + layer);
            // The null check comes first so that a missing layer fails with its name and is not
            // dereferenced.
            EXPECT_TRUE(p && p->tilesX) << world << layer << " is missing or does not tile";
        }
    }
    for (const char* name :
         {"bg_title", "bg_cutscene", "bg_credits", "bar_frame", "level_sign", "sign_low_sp", "portrait_slime",
          "portrait_slime_king", "button_attack", "button_close", "button_skill_frame", "icon_skill_power",
          "icon_skill_heal", "button_buff_speed", "button_buff_auto", "button_skills_window", "button_final_fight",
          "button_panel", "panel"}) {
        EXPECT_TRUE(lib.find(name)) << name;
    }
}

TEST(PixelArtShipped, MeasuresTheGameRelies) {
    const PictureLibrary& lib = shipped();
    // Code elsewhere counts on these numbers. The upgrade screen, for one, sets a full meter to a
    // width of 94, the same as "meter_fill".
    const std::map<std::string, int> widths = {
        {"bar_fill_hp", 75},    {"bar_fill_sp", 75}, {"bar_fill_enemy_hp", 75}, {"bar_fill_enemy_sp", 75},
        {"progress_fill", 124}, {"meter_fill", 94},  {"portrait_slime", 14},
    };
    for (const auto& [name, width] : widths) {
        const Picture* p = lib.find(name);
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->width, width) << name;
    }
    const Picture* panel = lib.find("panel");
    ASSERT_TRUE(panel);
    EXPECT_GT(panel->sliceLeft, 0);
    // Strictly less, so at least one column, and below one row, is left between the borders. The
    // loader's own check lets the borders be no wider than the picture.
    EXPECT_LT(panel->sliceLeft + panel->sliceRight, panel->width);
    EXPECT_LT(panel->sliceTop + panel->sliceBottom, panel->height);
}

// Frames that change size or pivot inside a clip make the actor jump; feet off the bottom edge
// make it float above the ground line.
TEST(PixelArtShipped, ActorClipsKeepTheirFrameAndStandOnTheirFeet) {
    const PictureLibrary& lib = shipped();
    // These kinds skip the check for feet only; their frames must still agree in size and anchor.
    const std::vector<std::string> floating = {"bat", "ghost"};
    for (const std::string& name : lib.names()) {
        const std::string clip = clipOf(name);
        const bool actor =
            clip.ends_with("_walk") || clip.ends_with("_stand") || clip.ends_with("_strike") || clip.ends_with("_hit");
        if (!actor) continue;
        const Picture& p = *lib.find(name);
        // Frame 0 is what the others are measured against. An actor clip must have one, because
        // the result is dereferenced unchecked.
        const Picture& first = *lib.find(clip + "_0");
        EXPECT_EQ(p.width, first.width) << name;
        EXPECT_EQ(p.height, first.height) << name;
        EXPECT_EQ(p.anchorX, first.anchorX) << name;
        EXPECT_EQ(p.anchorY, first.anchorY) << name;
        // Cuts at the last underscore, so "slime_king_walk" gives "slime_king" and not "slime".
        const std::string kind = clip.substr(0, clip.find_last_of('_'));
        if (std::find(floating.begin(), floating.end(), kind) != floating.end()) continue;
        bool feet = false;
        // Row 0 is the top, so `height - 1` is the bottom row; one opaque pixel anywhere in it is
        // enough.
        for (int x = 0; x < p.width; ++x) feet = feet || opaque(p.at(x, p.height - 1));
        EXPECT_TRUE(feet) << name << " does not reach its bottom row";
        if (kind == "knight") {
            EXPECT_TRUE(p.point("hand")) << name;
        }
    }
}

// The step from the right column to the left must look like any step inside the picture: count
// the rows where the colour jumps (opacity changes, or a colour far from its neighbour).
TEST(PixelArtShipped, TilingBackgroundsHaveNoSeam) {
    const PictureLibrary& lib = shipped();
    const auto jumps = [](const Picture& p, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < p.height; ++y) {
            const Rgba a = p.at(x0, y), b = p.at(x1, y);
            if (opaque(a) != opaque(b)) {
                ++n;
            } else if (opaque(a)) {
                // Adds up the differences of the three channels, from 0 to 765. Black beside white
                // gives 765 and counts as a jump; a change of 60 in each channel gives 180 and
                // does not. Two transparent pixels never get here, so their hidden colours do not
                // matter.
                const int d = std::abs(rgbaRed(a) - rgbaRed(b)) + std::abs(rgbaGreen(a) - rgbaGreen(b)) +
                              std::abs(rgbaBlue(a) - rgbaBlue(b));
                n += d > 200;
            }
        }
        return n;
    };
    for (const std::string& name : lib.names()) {
        const Picture& p = *lib.find(name);
        if (!p.tilesX) continue;
        int inside = 0;
        // The picture's own roughest step is the yardstick. If some neighbouring columns differ in
        // 7 rows, the wrap from the last column to the first may differ in up to 7 as well; a flat
        // picture allows none.
        for (int x = 0; x + 1 < p.width; ++x) inside = std::max(inside, jumps(p, x, x + 1));
        EXPECT_LE(jumps(p, p.width - 1, 0), inside) << name;
    }
}

// A folder of art with a small palette of its own.
class ArtFolder : public test::TempFolder {
public:
    // Three keys, k, w and r, are enough for the tests below. A test that is about the palette
    // writes its own palette.txt over this one.
    ArtFolder() : TempFolder("art") {
        write("palette.txt", "# test colours\nk #000000 black\nw #ffffff white\nr #ff0000 red\n");
    }
};

TEST(PixelArtFormat, ReadsDirectivesDefaultsAndLineEnds) {
    ArtFolder art;
    // Each fps line stands before the picture it applies to. The first row ends in a carriage
    // return and the second in two spaces; neither may count towards the width of 3. The blank
    // line between the pictures is skipped.
    art.write("a.txt", "# two pictures\nfps 10\npicture one 3x2\nanchor 0 1\npoint hand 2 0\nslice 1 0 1 0\n"
                       "kwr\r\n.k.  \n\nfps 0\npicture two 2x1\ntile x\nrw\n");
    PictureLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.loadDirectory(art.dir(), error)) << error;
    EXPECT_EQ(lib.names(), (std::vector<std::string>{"one", "two"}));
    const Picture& one = *lib.find("one");
    EXPECT_EQ(one.width, 3);
    EXPECT_EQ(one.height, 2);
    // A colour is packed with red in the top byte and alpha in the lowest, so #ff0000 becomes
    // 0xff0000ff. A '.' is 0, transparent in every channel.
    EXPECT_EQ(one.at(0, 0), 0x000000ffu);
    EXPECT_EQ(one.at(1, 0), 0xffffffffu);
    EXPECT_EQ(one.at(2, 0), 0xff0000ffu);
    EXPECT_EQ(one.at(0, 1), 0u);
    EXPECT_EQ(one.anchorX, 0);
    EXPECT_EQ(one.anchorY, 1);
    EXPECT_FLOAT_EQ(one.fps, 10);
    ASSERT_TRUE(one.point("hand"));
    EXPECT_EQ(one.point("hand")->x, 2);
    EXPECT_EQ(one.sliceLeft, 1);
    EXPECT_EQ(one.sliceRight, 1);
    EXPECT_FALSE(one.tilesX);
    const Picture& two = *lib.find("two");
    EXPECT_EQ(two.anchorX, 1); // bottom centre when none is given
    // The picture is one row high, so 1 is the edge below that row: an anchor may equal the
    // height, not just a row index.
    EXPECT_EQ(two.anchorY, 1);
    EXPECT_FLOAT_EQ(two.fps, 0);
    EXPECT_TRUE(two.tilesX);
    EXPECT_EQ(lib.find("three"), nullptr);
}

// One faulty input with the start of its message and a phrase found in it. `where` has no line
// number for the empty palette, as no single line is to blame.
struct BadCase {
    const char* what;
    const char* file;
    const char* text;
    const char* where; // the file:line the message must start with, relative to the folder
    const char* says;
};

TEST(PixelArtFormat, BadInputGivesOneMessageWithFileAndLine) {
    // The line blamed depends on how a picture is cut short: the end of the file points back at
    // the picture's header, while another directive among the rows is blamed itself. The slice
    // past int guards the sum of both borders: 2147483647 twice would wrap to -2 in 32 bits and
    // look narrow enough.
    const std::vector<BadCase> cases = {
        {"unknown key", "a.txt", "picture p 2x2\nkw\nkZ\n",
         "a.txt:3: ", "unknown colour key 'Z' in row 2 of picture p"},
        {"ragged row", "a.txt", "picture p 3x2\nkwk\nkw\n", "a.txt:3: ", "row 2 of picture p is 2 wide, not 3"},
        {"too few rows at the end", "a.txt", "picture p 2x3\nkw\nkw\n", "a.txt:1: ", "ends after 2 of 3 rows"},
        {"rows cut by a header", "a.txt", "picture p 2x1\npicture q 2x1\nkw\n", "a.txt:2: ", "has no rows"},
        {"directive among rows", "a.txt", "picture p 2x2\nkw\nanchor 0 0\nkw\n", "a.txt:3: ", "has 1 of 2 rows"},
        {"no size", "a.txt", "picture p\nk\n", "a.txt:1: ", "bad picture header"},
        {"zero size", "a.txt", "picture p 0x2\n", "a.txt:1: ", "bad picture header"},
        {"huge size", "a.txt", "picture p 99999x99999\n", "a.txt:1: ", "bad picture header"},
        {"bad name", "a.txt", "picture p/q 1x1\nk\n", "a.txt:1: ", "bad picture header"},
        {"row before header", "a.txt", "# x\nkw\n", "a.txt:2: ", "expected \"picture NAME WIDTHxHEIGHT\""},
        {"anchor outside", "a.txt", "picture p 2x2\nanchor 3 0\nkw\nkw\n", "a.txt:2: ", "bad anchor"},
        {"unknown directive", "a.txt", "picture p 1x1\nflip x\nk\n", "a.txt:2: ", "unknown directive \"flip\""},
        {"bad fps", "a.txt", "fps fast\n", "a.txt:1: ", "bad rate"},
        {"slice too wide", "a.txt", "picture p 2x1\nslice 1 0 2 0\nkw\n", "a.txt:2: ", "bad slice"},
        {"slice past int", "a.txt", "picture p 2x1\nslice 2147483647 0 2147483647 0\nkw\n", "a.txt:2: ", "bad slice"},
        {"fps not a number", "a.txt", "fps nan\n", "a.txt:1: ", "bad rate"},
        {"duplicate in a file", "a.txt", "picture p 1x1\nk\npicture p 1x1\nw\n", "a.txt:3: ", "already defined at"},
        {"duplicate across files", "b.txt", "picture dup 1x1\nw\n", "b.txt:1: ", "a.txt:1"},
        {"palette key twice", "palette.txt", "k #000000 a\nk #111111 b\n", "palette.txt:2: ", "given twice"},
        {"palette bad hex", "palette.txt", "k #00zz00 a\n", "palette.txt:1: ", "bad colour"},
        {"palette dot key", "palette.txt", ". #000000 a\n", "palette.txt:1: ", "one character"},
        {"empty palette", "palette.txt", "# nothing\n", "palette.txt: ", "holds no colour"},
    };
    for (const BadCase& c : cases) {
        ArtFolder art;
        // This case needs a second file. The message must start at b.txt, the later definition,
        // and mention a.txt:1, the earlier one.
        if (std::string(c.what) == "duplicate across files") art.write("a.txt", "picture dup 1x1\nk\n");
        art.write(c.file, c.text);
        PictureLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.loadDirectory(art.dir(), error)) << c.what;
        // `rfind` with position 0 can match only at the very start, which makes this a starts-with
        // test. `art.path` puts the folder in front, since messages carry the full path.
        EXPECT_EQ(error.rfind(art.path(c.where), 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
    }
}

TEST(PixelArtFormat, FailedLoadKeepsWhatWasLoadedAndMissingFolderFails) {
    ArtFolder art;
    art.write("a.txt", "picture p 1x1\nk\n");
    PictureLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.loadDirectory(art.dir(), error)) << error;
    // The folder now holds one good file and one bad one. The load has to be all or nothing: "p"
    // survives from the first load, and nothing of b.txt gets in.
    art.write("b.txt", "picture q 1x1\nZ\n");
    EXPECT_FALSE(lib.loadDirectory(art.dir(), error));
    EXPECT_TRUE(lib.find("p"));
    EXPECT_FALSE(lib.find("q"));
    EXPECT_FALSE(lib.loadDirectory(art.dir() / "nowhere", error));
    EXPECT_NE(error.find("nowhere"), std::string::npos);
}

// Whatever the bytes, the loader answers; cut short or scrambled art must never bring it down.
TEST(PixelArtFormat, SurvivesTruncatedAndScrambledFiles) {
    const std::string good = "fps 8\npicture p 4x3\nanchor 2 3\npoint hand 1 1\nkwrk\n.kk.\nr..r\n";
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // can be repeated.
    std::mt19937 gen(7);
    // Runs from an empty file up to and including the whole text.
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        ArtFolder art;
        art.write("a.txt", good.substr(0, cut));
        PictureLibrary lib;
        std::string error;
        // The result is ignored on purpose: some cuts still make a valid file and others do not.
        // What counts is that the call returns.
        lib.loadDirectory(art.dir(), error);
    }
    // Blank to the eye, but not spaces or tabs.
    for (const char* odd : {"\v\n", "\f", " \v \n", "picture p 1x1\n\v\nk\n"}) {
        ArtFolder art;
        art.write("a.txt", odd);
        PictureLibrary lib;
        std::string error;
        lib.loadDirectory(art.dir(), error);
    }
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        // Any byte value can land anywhere, including a zero or a line break. Two draws may hit
        // the same place, so a round changes at most four bytes.
        for (int i = 0; i < 4; ++i) bytes[gen() % bytes.size()] = static_cast<char>(gen() & 0xff);
        ArtFolder art;
        // Odd rounds damage a picture file beside a good palette. Even rounds write the damaged
        // picture text over the palette, so the palette reader gets lines that were never meant
        // for it.
        art.write(round % 2 ? "a.txt" : "palette.txt", bytes);
        PictureLibrary lib;
        std::string error;
        // Scrambled text may still load, so success is accepted; a failure must come with a
        // message.
        if (!lib.loadDirectory(art.dir(), error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace vigil
