#pragma once

#include "app/script.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vigil {

class Engine;

/// Plays an input script into a running game, each action at its time on the runner's clock:
/// the same for the headless runner and the window, so a script tests either.
class ScriptPlayer {
public:
    using Screenshot = std::function<bool(const std::string& file)>;

    ScriptPlayer(Engine& engine, const std::optional<Script>& script, Screenshot screenshot);

    /// Performs every action due by `now` seconds, in script order, until the script quits or an
    /// expectation fails.
    void runDue(double now);

    /// Looks at the watched objects after a frame and tells `onActiveChanged` of every change.
    void checkWatches();
    std::function<void(const std::string& name, bool on)> onActiveChanged;

    bool quitAsked() const { return quit_; }
    bool failed() const { return !failures_.empty(); }
    bool finished() const { return quit_ || failed(); }
    const std::vector<std::string>& failures() const { return failures_; }
    /// The screenshots asked for that could not be written (the run goes on without them).
    const std::vector<std::string>& unwrittenShots() const { return unwrittenShots_; }

private:
    struct Pending {
        const ScriptAction* action;
        double next;
        std::uint64_t repeats = 0;
    };

    void perform(const ScriptAction& a);
    void invoke(const ScriptAction& a);
    void fail(const ScriptAction& a, const std::string& what);
    std::string storeValue(const std::string& key) const;

    struct Watch {
        std::string name;
        bool on;
    };

    Engine& engine_;
    Screenshot screenshot_;
    std::vector<Watch> watches_;
    std::vector<Pending> pending_;
    double now_ = 0;
    bool quit_ = false;
    std::vector<std::string> failures_;
    std::vector<std::string> unwrittenShots_;
};

} // namespace vigil
