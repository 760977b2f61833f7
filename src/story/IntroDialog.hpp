#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vigil {

class SoundSource;

/// The typewriter dialog: types its lines one character at a time; a tap, space, Z or enter completes
/// the line being typed or moves on, and a press on the complete last line fades to the scene
/// named by "NextScene" through "FadeCanvas".
class IntroDialog : public Behavior {
public:
    static void describe(ClassBuilder<IntroDialog>& c);

    /// The marker a first line may hold for a line break.
    static constexpr const char* kLineBreakMarker = "NEWLINE";

    Ref textarea;                     // carries the TextLabel the line is typed into
    std::vector<std::string> strings; // the lines, in order

private:
    float speed = 0.04f; // seconds between two typed characters

public:
    std::int32_t stringIndex = 0;
    std::int32_t charIndex = 0;
    SoundSource* audio = nullptr; // the dialog's own, taken at the start
    std::string click;            // the typing click's clip
    Ref arrow;                    // shown once the line is complete
    bool toched = false;

    void start() override;
    void update() override;

    void TouchedScreen();

    Task displayTimer();

    /// Whether a press has already sent the dialog on to the next scene.
    bool leaving() const { return fadeStarted_; }

private:
    /// Completes the line, moves to the next one or leaves; true when this call started the fade.
    bool advance();
    bool startFade();
    /// Writes the first `characters` characters of the current line into the text label.
    void show(std::int32_t characters);
    const std::string& currentLine() const;
    std::int32_t currentLength() const;
    bool hasLine() const;

    bool fadeStarted_ = false;
    std::string leavingTo_;
};

} // namespace vigil
