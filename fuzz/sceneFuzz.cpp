// Scene data as a player's modified files could hold it: any bytes as a scene file beside the
// game's own templates and clips, loaded and played for a few frames.

#include "fuzzSupport.hpp"
#include "game/registerGame.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"

namespace vigil::fuzz {

namespace fs = std::filesystem;

int scene(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = [] {
        const fs::path d = scratch() / "data";
        fs::create_directories(d / "scenes");
        for (const char* shared : {"prefabs", "animations"})
            fs::create_directory_symlink(gameData() / shared, d / shared);
        // The shipped scenes' bases, so a scene of the corpus loads as it does in the game.
        for (const auto& e : fs::directory_iterator(gameData() / "scenes"))
            if (e.path().filename().string().front() == '_')
                fs::create_symlink(e.path(), d / "scenes" / e.path().filename());
        return d;
    }();
    static Registry registry = [] {
        Registry r;
        registerGame(r);
        return r;
    }();
    writeFile(dir / "scenes" / "fuzz.json", data, size);

    MemoryStore store;
    Log log;
    log.quiet(true);
    Application app;
    Engine engine(registry, store, log, app);
    engine.world.setDataDirectory(dir);
    if (engine.world.loadSceneNow("fuzz"))
        for (int i = 0; i < 30; ++i) engine.world.frame(1.0 / 60.0);
    return 0;
}

} // namespace vigil::fuzz

VIGIL_FUZZ_ENTRY(vigil::fuzz::scene)
