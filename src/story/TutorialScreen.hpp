#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <string>

namespace vigil {

/// The hint on "Tutorial", hidden once by the knight's first strike in the first stage. Its words
/// follow the input used last: the message's own text after a tap (or before any input), `keysText`
/// after a key, `padText` after a controller's button, so a keyboard player is not told to tap. A
/// knight who has played past the first stage (the credits' PLAY ON, a stage drawn again later)
/// needs no hint: it is hidden from the start then.
class TutorialScreen : public Behavior {
public:
    static void describe(ClassBuilder<TutorialScreen>& c);

    Ref message;
    std::string keysText; // empty: the message's own text for keys too
    std::string padText;

    void hideMessage();

    /// Before the first step: keeps the message's own text, the words for a tap, or hides it for a
    /// knight past the first stage.
    void start() override;
    /// Every frame while shown: the words for the input used last.
    void update() override;

private:
    bool shown = true;
    std::string tapText_;
};

} // namespace vigil
