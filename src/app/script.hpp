#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// One line of an input script: what to do, and when (seconds of the runner's clock).
struct ScriptAction {
    enum class Kind {
        Tap,
        TapXY,
        Key,
        Pad,
        Hover,
        FocusLost,
        Invoke,
        ExpectScene,
        ExpectActive,
        ExpectInactive,
        ExpectStore,
        ExpectText,
        Screenshot,
        Watch,
        Quit
    };
    Kind kind;
    double at = 0;
    double every = 0;                   // 0 for a one-off action
    double until = 0;                   // last time a repeating action may run
    std::string target;                 // object name or path, key name, scene name, store key, file
    std::string op;                     // operation for invoke
    std::string argument;               // expected store value or text
    std::vector<std::string> arguments; // what invoke passes, as many as the operation takes
    float x = 0, y = 0;
    int line = 0;
};

struct Script {
    std::vector<ScriptAction> actions;
};

/// Parses a script; on the first bad line returns nothing and sets `error` to
/// "line N: what is wrong".
std::optional<Script> parseScript(std::string_view text, std::string& error);

} // namespace vigil
