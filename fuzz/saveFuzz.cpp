// Saves as a damaged disk or a curious player could leave them: any bytes as the save file, and
// as the redo log beside it. The check and the loader must agree on it, and a save they accept
// must play. An input that starts with "SAVE+LOG" and a 32-bit length holds both: that many bytes
// of save file, then the log; any other input is a save file alone.

#include "app/game.hpp"
#include "app/headlessRunner.hpp"
#include "fuzzSupport.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vigil::fuzz {

namespace fs = std::filesystem;

int save(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = scratch() / "save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "save.db";
    static constexpr char kBoth[] = "SAVE+LOG";
    constexpr std::size_t kMark = sizeof kBoth - 1, kHead = kMark + 4;
    if (size >= kHead && std::memcmp(data, kBoth, kMark) == 0) {
        const std::size_t fileBytes = std::min<std::size_t>(
            size - kHead, data[8] | (data[9] << 8) | (data[10] << 16) | (static_cast<std::size_t>(data[11]) << 24));
        writeFile(file, data + kHead, fileBytes);
        writeFile(dir / "save.db-log", data + kHead + fileBytes, size - kHead - fileBytes);
    } else {
        writeFile(file, data, size);
    }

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
