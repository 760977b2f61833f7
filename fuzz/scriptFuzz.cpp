// Scripts as anyone could hand the command line one: any bytes parsed, and a script that parses
// played for a second of a fresh game.

#include "app/game.hpp"
#include "app/headlessRunner.hpp"
#include "app/script.hpp"
#include "fuzzSupport.hpp"

#include <string_view>

namespace vigil::fuzz {

int script(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto parsed = parseScript(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!parsed || parsed->actions.size() > 64) return 0;

    GameOptions options;
    options.dataDir = gameData();
    options.memoryStore = true;
    options.quietLog = true;
    options.startScene = "scene_1";
    Game game(options);
    if (!game.boot()) return 0;
    HeadlessOptions run;
    run.seconds = 1;
    run.script = std::move(parsed);
    run.screenshot = [](const std::string&) { return false; };
    (void)runHeadless(game, run);
    return 0;
}

} // namespace vigil::fuzz

VIGIL_FUZZ_ENTRY(vigil::fuzz::script)
