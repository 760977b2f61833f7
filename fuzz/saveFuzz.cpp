// Saves as a damaged disk or a curious player could leave them: any bytes as the save file. The
// check and the loader must agree on it, and a save they accept must play.

#include "fuzzSupport.hpp"

#include "app/game.hpp"
#include "app/headlessRunner.hpp"
#include "platform/sqlite/sqliteStore.hpp"
#include "state/progressKeys.hpp"

#include <cstdlib>
#include <sstream>

namespace vigil::fuzz {

namespace fs = std::filesystem;

int save(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = scratch() / "save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "save.db";
    writeFile(file, data, size);

    std::ostringstream line;
    const bool sound = checkSaveFile(file, line, &progressFormat()) == 0;
    std::vector<Store::Entry> entries;
    std::string why;
    if (readSaveFile(file, &progressFormat(), entries, why) != sound) std::abort(); // dump and check disagree
    {
        Log log;
        log.quiet(true);
        SaveOpening opening;
        auto store = openSaveStore(file, log, &progressFormat(), &opening);
        // A save the check calls sound is never moved aside; one it calls unusable is not played.
        if (sound && opening.movedAside) std::abort();
        if (sound && store->entries().size() != entries.size()) std::abort();
        if (!sound && size > 0 && !opening.movedAside && !store->entries().empty()) std::abort();
    }
    if (!sound) return 0;

    // What a sound save holds, played: the continue of the title and a second of the stage.
    GameOptions options;
    options.dataDir = gameData();
    options.savePath = file;
    options.quietLog = true;
    Game game(options);
    if (!game.boot()) return 0;
    HeadlessOptions run;
    run.seconds = 12;
    std::string error;
    run.script = parseScript("at 7.5 tap ContinueBtn\nat 11 quit\n", error);
    (void)runHeadless(game, run);
    return 0;
}

} // namespace vigil::fuzz

VIGIL_FUZZ_ENTRY(vigil::fuzz::save)
