// A script's invoke lines reach operations by name, with their text arguments read as the kinds the
// operation takes; one that does not fit calls nothing and says so.

#include "app/scriptPlayer.hpp"

#include "support/testEngine.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vigil::test {

namespace {

// A table of one-line scripts is run against a behavior that writes down the calls it receives.
// Each case gets an object T carrying a Target and a player that runs what is due at time 0. The
// operations append their name and argument to one list, so a single comparison shows both which
// of them ran and how its text was read.
class Target : public Behavior {
public:
    static void describe(ClassBuilder<Target>& c) {
        c.op("Ping", &Target::Ping).op("Count", &Target::Count).op("Scale", &Target::Scale);
        c.op("Toggle", &Target::Toggle).op("Name", &Target::Name).op("Buy", &Target::Buy);
    }
    void Buy(std::int32_t cost, bool unlocked) {
        heard.push_back("Buy " + std::to_string(cost) + (unlocked ? " level" : " unlock"));
    }
    void Ping() { heard.push_back("Ping"); }
    void Count(std::int32_t n) { heard.push_back("Count " + std::to_string(n)); }
    // std::to_string prints six decimals, so 1.5 is heard as "Scale 1.500000".
    void Scale(float f) { heard.push_back("Scale " + std::to_string(f)); }
    void Toggle(bool b) { heard.push_back(b ? "Toggle on" : "Toggle off"); }
    void Name(std::string s) { heard.push_back("Name " + s); }
    std::vector<std::string> heard;
};

} // namespace

TEST(ScriptPlayer, InvokeReadsTheArgumentAsTheOperationTakesIt) {
    struct Case {
        const char* line;
        const char* heard; // empty: nothing is called, and a warning says why
    };
    // The two long Count values sit on the edge of std::int32_t: -2147483648 is its least value
    // and is taken, 2147483648 is one past its greatest and is refused, not wrapped.
    const Case cases[] = {
        {"at 0 invoke T Ping", "Ping"},
        {"at 0 invoke T Ping now", ""},
        {"at 0 invoke T Count 7", "Count 7"},
        {"at 0 invoke T Count -2147483648", "Count -2147483648"},
        {"at 0 invoke T Count 2147483648", ""},
        {"at 0 invoke T Count 7.5", ""},
        {"at 0 invoke T Scale 1.5", "Scale 1.500000"},
        {"at 0 invoke T Scale inf", ""},
        {"at 0 invoke T Scale nan", ""},
        {"at 0 invoke T Toggle true", "Toggle on"},
        {"at 0 invoke T Toggle 0", "Toggle off"},
        {"at 0 invoke T Toggle yes", ""},
        {"at 0 invoke T Name Gawain", "Name Gawain"},
        {"at 0 invoke T Buy 12 true", "Buy 12 level"},
        {"at 0 invoke T Buy 12 0", "Buy 12 unlock"},
        {"at 0 invoke T Buy 12", ""},
        {"at 0 invoke T Buy true 12", ""},
        {"at 0 invoke T Count 1 2", ""},
        {"at 0 invoke T Missing", ""},
        {"at 0 invoke Nobody Ping", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new engine for each case keeps the warnings counted below to this line's own.
        TestEngine t;
        t.registry.add<Target>("Target");
        auto& target = t.make<Target>("Target", "T");
        std::string error;
        const auto script = parseScript(c.line, error);
        // Lines that call nothing must parse too: their refusal is expected from the run, not from
        // the parser.
        ASSERT_TRUE(script) << error;
        ScriptPlayer player(*t.engine, script, nullptr);
        player.runDue(0);
        const std::string heard = c.heard;
        // The whole list is compared, so a second or stray call fails the case as well.
        EXPECT_EQ(target.heard, heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{heard});
        EXPECT_EQ(t.log.count(LogLevel::Warning), heard.empty() ? 1 : 0);
    }
}

} // namespace vigil::test
