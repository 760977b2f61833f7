/*
 * Checks the functions that read files from disk under a size limit, and the JSON parser built to
 * give one-line errors. The file tests write real files, pipes, links and a socket into a
 * temporary folder, then compare both the result and the reason left in a string the caller passes
 * in. The JSON tests feed text straight to the parser and compare whole messages, so rewording an
 * error breaks them. Later cases join the two halves by reading JSON from disk, and the last ones
 * check how a value is cut short for quoting.
 */
#include "platform/core/fileText.hpp"

#include "platform/core/jsonLimits.hpp"
#include "support/tempFolder.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vigil {
namespace {

namespace fs = std::filesystem;

TEST(FileText, ReadsPlainFilesWhole) {
    test::TempFolder dir;
    const std::string text = "at 1 quit\n" + std::string(70000, '#'); // more than one chunk
    const auto file = dir.write("script.txt", text);
    std::string why;
    // The limit is inclusive: the text is 10 + 70000 = 70010 bytes and is read with a limit of
    // exactly 70010. The refusal cases hold the other side, where 1000 bytes against 999 fail.
    EXPECT_EQ(readFile(file, text.size(), why), text) << why;
    EXPECT_EQ(readFile(dir.write("empty.txt", ""), 10, why), "") << why;
    // A link is followed to what it names, unless the caller refuses links.
    fs::create_symlink(file, dir / "link.txt");
    EXPECT_EQ(readFile(dir / "link.txt", text.size(), why), text) << why;
    EXPECT_FALSE(readFile(dir / "link.txt", text.size(), why, Links::Refuse));
    EXPECT_EQ(why, "is a symbolic link, not a plain file");
    // Judged without reading, the same way.
    EXPECT_TRUE(readableFile(file, text.size(), why)) << why;
    EXPECT_TRUE(readableFile(dir / "link.txt", text.size(), why)) << why;
    // Emptied because the earlier refusal left this same text in it, and the check below would
    // pass on the leftover.
    why.clear();
    EXPECT_FALSE(readableFile(dir / "link.txt", text.size(), why, Links::Refuse));
    EXPECT_EQ(why, "is a symbolic link, not a plain file");
}

// Whatever stands at the name, the reader answers at once with one reason: nothing there waits
// for a writer (the test would hang), reads without end or takes all of memory.
TEST(FileText, RefusesWhatIsNoPlainFileWithoutWaiting) {
    test::TempFolder dir;
    const auto file = dir.write("big.txt", std::string(1000, 'x'));
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // The link names itself, so following it never reaches a file and the system gives up with an
    // error of its own, distinct from a missing target.
    fs::create_symlink(dir / "loop", dir / "loop");
    fs::create_directory(dir / "folder");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    // Strictly less, so that a zero byte remains after the path: the copy below adds no terminator
    // and relies on the address having been zeroed.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what makes the socket appear in the folder as an entry that can be tried as a
    // file.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        fs::path path;
        std::size_t largest;
        const char* reason;
    };
    const Case refused[] = {
        {dir / "pipe", 1000, "is a pipe, not a plain file"},
        {dir / "zero", 1000, "is a device, not a plain file"},
        {"/dev/null", 1000, "is a device, not a plain file"},
        {dir / "socket", 1000, "is a socket, not a plain file"},
        {dir / "folder", 1000, "is a folder, not a file"},
        {dir / "missing.txt", 1000, "does not exist"},
        {dir / "dangling", 1000, "is a link to a file that does not exist"},
        {dir / "loop", 1000, "is a loop of symbolic links"},
        {file, 999, "is larger than 999 bytes"},
        {"/proc/self/mem", 1000, "cannot be read (Input/output error)"}, // a plain file that every read fails
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path.string());
        std::string why;
        EXPECT_FALSE(readFile(c.path, c.largest, why));
        EXPECT_EQ(why, c.reason);
        // Its start is judged the same way.
        EXPECT_FALSE(readFileStart(c.path, 10, c.largest, why));
        EXPECT_EQ(why, c.reason);
        // Judged without reading: refused for the same reason, but for a read that fails part-way.
        std::string judged;
        // The system reports this one as a plain file, and only reading it fails, so a check that
        // reads nothing has to accept it.
        const bool failsPartWay = c.path == "/proc/self/mem";
        // The expected answer is the flag itself: true for the file that fails part-way, false for
        // the others.
        EXPECT_EQ(readableFile(c.path, c.largest, judged), failsPartWay) << judged;
        if (!failsPartWay) {
            EXPECT_EQ(judged, c.reason);
        }
    }
    ::close(sock);
}

TEST(FileText, ReadsAFilesStartAlone) {
    test::TempFolder dir;
    const auto file = dir.write("file.txt", "0123456789" + std::string(200000, 'x'));
    std::string why;
    // The third argument bounds the whole file, not the part returned: 200010 bytes pass under
    // 1048576 and 10 come back. The refusal cases ask for 10 bytes too, yet a file of 1000 is
    // turned away at 999.
    EXPECT_EQ(readFileStart(file, 10, 1 << 20, why), "0123456789") << why;
    EXPECT_EQ(readFileStart(dir.write("short.txt", "012"), 10, 1 << 20, why), "012") << why;
    // No bound at all (a start is all that is wanted) reads as any other.
    EXPECT_EQ(readFileStart(file, 10, SIZE_MAX, why), "0123456789") << why;
    // SIZE_MAX is the edge for arithmetic on the bound, since adding one to it wraps round to
    // zero.
    EXPECT_EQ(readFile(dir.write("whole.txt", "012"), SIZE_MAX, why), "012") << why;
}

TEST(FileText, FilesLeftToALibraryAreLookedAtWithoutOpening) {
    test::TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "save.db").c_str(), 0600), 0);
    // The target is never created, so the link dangles. Reading such a link is refused elsewhere
    // in these tests, but here it is accepted.
    fs::create_symlink(dir / "elsewhere.db", dir / "link.db");
    std::string why;
    EXPECT_TRUE(plainFileOrNothing(dir.write("plain.db", "x"), why));
    EXPECT_TRUE(plainFileOrNothing(dir / "none.db", why)) << "the library may make it";
    EXPECT_TRUE(plainFileOrNothing(dir / "link.db", why)) << "a link to nowhere: its target is made";
    EXPECT_FALSE(plainFileOrNothing(dir / "save.db", why));
    EXPECT_EQ(why, "is a pipe, not a plain file");
    EXPECT_FALSE(plainFileOrNothing(dir.path(), why));
    EXPECT_EQ(why, "is a folder, not a file");
}

TEST(FileText, BoundsAreWrittenAsPeopleReadThem) {
    EXPECT_EQ(sizeText(kLargestDataFile), "64 MiB");
    // 256 << 10 is 262144, a whole number of KiB, while 1000 is not a multiple of 1024 and stays
    // in bytes.
    EXPECT_EQ(sizeText(256 << 10), "256 KiB");
    EXPECT_EQ(sizeText(1000), "1000 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
}

// Wraps the inner text in that many arrays: deep(3) gives [[[1]]].
std::string deep(int levels, const std::string& inner = "1") {
    return std::string(static_cast<std::size_t>(levels), '[') + inner +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonReader, ReadsWhatItShouldAndSeesEveryEvent) {
    int keys = 0;
    const JsonWatch<nlohmann::json> watch = [&](int, nlohmann::json::parse_event_t e, nlohmann::json&) {
        keys += e == nlohmann::json::parse_event_t::key;
    };
    // The deepest nesting allowed still reads, even as a field of an outer object. The keys seen
    // are "a", "b" and "deep", hence the count of 3.
    const auto j = parseJson(R"({"a": [1, 2.5, {"b": "c"}], "deep": )" + deep(kDeepestData) + "}", "f.json", watch);
    EXPECT_EQ(j["a"][2]["b"], "c");
    EXPECT_EQ(keys, 3);
    // The ordered type keeps the order of the text, so "z" comes first; the default type sorts its
    // keys and would give "a".
    const auto ordered = parseJson<nlohmann::ordered_json>(R"({"z": 1, "a": 2})", "f.json");
    EXPECT_EQ(ordered.begin().key(), "z");
    // The same key in different objects is no duplicate.
    EXPECT_EQ(parseJson(R"({"k": {"k": 1}, "o": [{"k": 2}, {"k": 3}]})", "f.json")["o"][1]["k"], 3);
}

// Each ends in one line naming the file and, where there is one, the field; none recurses, none
// quotes more than a short start of what it found.
TEST(JsonReader, RefusesWhatNoJsonFileOfOursHolds) {
    // Sets the column expected for the unclosed string: 7 characters before the x's, 1048576 of
    // them, and the end of input one further, at 1048584.
    const std::string longText(1 << 20, 'x');
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {deep(100000), "f.json: field \"[0]\": nests deeper than 64 levels"},
        {R"({"music": )" + deep(100000) + "}", "f.json: field \"music\": nests deeper than 64 levels"},
        {R"({"a": {"b": [1, 1e400]}})",
         "f.json: field \"a.b[1]\": the number 1e400 is too large (beyond the range of a double)"},
        {R"({"a": -1e400})", "f.json: field \"a\": the number -1e400 is too large (beyond the range of a double)"},
        {"1" + std::string(500, '0') + "e400",
         "f.json: the number 1000000000000000000000000000000000000000... is too large "
         "(beyond the range of a double)"},
        {R"({"volume": NaN})", "f.json: field \"volume\": NaN is not a number JSON can hold"},
        {R"([0, Infinity])", "f.json: field \"[1]\": Infinity is not a number JSON can hold"},
        {R"({"x": -Infinity})", "f.json: field \"x\": -Infinity is not a number JSON can hold"},
        {"", "f.json: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
             "expected '[', '{', or a literal"},
        {"{\"a\": \"" + longText,
         "f.json: field \"a\": parse error at line 1, column 1048584: syntax error while parsing "
         "value - invalid string: missing closing quote; last read: '\"xxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxx...'"},
        // A key twice: the parser would keep the last, so a file edited by hand would quietly
        // not be what it says. The object is named, or the top of the file.
        {R"({"taps_per_second": 0, "buy": "cheapest", "taps_per_second": 5})",
         "f.json: the key \"taps_per_second\" appears twice in one object"},
        {R"({"buffs": {"auto": true, "auto": false}})",
         "f.json: field \"buffs\": the key \"auto\" appears twice in one object"},
        {R"({"a": [{"k": 1}, {"k": 2, "k": 3}]})", "f.json: field \"a[1]\": the key \"k\" appears twice in one object"},
        {"{\"name\": \"\xff\xfe\"}",
         "f.json: field \"name\": parse error at line 1, column 11: syntax error while parsing "
         "value - invalid string: ill-formed UTF-8 byte; last read: '\"\xEF\xBF\xBD'"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters because some of these texts run to a megabyte.
        SCOPED_TRACE(c.text.substr(0, 60));
        try {
            parseJson(c.text, "f.json");
            // Reached only if the parser accepted the text.
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // The detail is the message without the file name, so a caller can put another name
            // before it.
            EXPECT_EQ("f.json: " + e.detail, c.message);
        }
    }
}

TEST(JsonReader, FilesThatCannotBeReadAreJsonErrorsToo) {
    test::TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    EXPECT_THROW(readJsonFile(dir / "pipe.json", 100, "pipe.json"), JsonError);
    std::string why;
    // The variant that does not throw reports through the string instead, with the path in front
    // of the reason.
    EXPECT_FALSE(tryReadJsonFile(dir / "pipe.json", 100, why));
    EXPECT_EQ(why, (dir / "pipe.json").string() + ": is a pipe, not a plain file");
    EXPECT_EQ(tryReadJsonFile(dir.write("ok.json", "[1]"), 100, why), nlohmann::json::array({1}));
}

TEST(JsonReader, QuotesAShortStartOfAnyValue) {
    nlohmann::json deepValue;
    nlohmann::json* at = &deepValue;
    // Indexing a null value turns it into an object holding a new null, so each round goes one
    // level further in. Writing out all 100000 levels by recursion could exhaust the stack.
    for (int i = 0; i < 100000; ++i) at = &(*at)["k"];
    *at = 1;
    // Four times {"k": is 20 characters, exactly the limit; the dots come on top of it.
    EXPECT_EQ(jsonPrefix(deepValue, 20), R"({"k":{"k":{"k":{"k":...)");
    EXPECT_EQ(jsonPrefix(nlohmann::json(std::vector<int>(1000000, 7)), 10), "[7,7,7,7,7...");
    EXPECT_EQ(jsonPrefix(nlohmann::json(std::string(1 << 20, 'a')), 8), "\"aaaaaaa...");
    // The literal is split so that the "a" is not taken as another digit of the hex escape. The
    // invalid byte comes out as the replacement character.
    EXPECT_EQ(jsonPrefix(nlohmann::json("\xff"
                                        "a"),
                         40),
              "\"\xEF\xBF\xBD"
              "a\"");
    EXPECT_EQ(jsonPrefix(nlohmann::json::parse(R"({"a": [1, true, null]})")), R"({"a":[1,true,null]})");
    EXPECT_EQ(jsonPrefix(nlohmann::ordered_json::parse(R"({"b": 1, "a": 2})")), R"({"b":1,"a":2})");
}

} // namespace
} // namespace vigil
