#pragma once

#include "platform/core/input.hpp"
#include "platform/settings/settings.hpp"
#include "platform/store/store.hpp"
#include "recorder/recordedServices.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class Engine;

/// A session as the engine's one input path saw it, frame by frame, with what else the game
/// reads from outside (the seed, the save it started from, the screen's size, the settings that
/// change play): everything a headless replay needs to play it again exactly, and a hash of the
/// game's state once a second to prove that it did. Kept as text, one line a frame:
///
///     vigil-recording 1
///     seed 1
///     save session.vrec.save.db       the save it started from, beside the recording
///     screen 160 720                  virtual width, drawing area's height in device pixels
///     settings shake=1 flashes=1 pause_unfocused=1 music=1 effects=1 ads=1
///     f 0.016695                      a frame: its time step, then what came in:
///     f 0.0167 t 80 72 k space l w 216 p 720    a tap, a key, focus lost, a new width or height
///     f 0.0167 g space                a key a controller's button stood for (its A)
///     f 0.0167 v s 1 v p 648x432      and what films and adverts answered (see OutsideAnswer)
///     h 60 1 0123456789abcdef         after frame 60, second 1: the state hash
///     end 3600 0123456789abcdef       frames in all, and the hash of the store at the end
struct Recording {
    static constexpr int kVersion = 1;

    struct Frame {
        double step = 0;
        std::vector<Tap> taps;
        std::vector<Key> keys;
        std::vector<bool> keysFromPad; // for each key: a controller's button stood for it ("g")
        bool focusLost = false;
        std::optional<float> width;
        std::optional<int> pixels;
        std::vector<OutsideAnswer> answers;
    };
    struct Check {
        std::uint64_t frame = 0; // frames run before the hash was taken
        std::uint64_t second = 0;
        std::uint64_t hash = 0;
    };

    std::uint64_t seed = 1;
    std::string scene; // the start scene asked for on the command line, if any
    std::string save;  // file name of the save copy, beside the recording
    float width = 160;
    int pixels = 144;
    Settings settings;
    /// What films and adverts answered while the first scene was set up, before any frame.
    std::vector<OutsideAnswer> bootAnswers;
    std::vector<Frame> frames;
    std::vector<Check> checks;
    /// Set when the session closed the recording: the frames it had and the store's hash.
    /// Without them the session ended before it could (a crash, a kill, a full disk): the
    /// recording is what was written by then.
    std::optional<std::uint64_t> endFrames, endStoreHash;

    /// Reads a recording; on the first bad line returns nothing and says "line N: what is wrong".
    static std::optional<Recording> parse(std::string_view text, std::string& error);

    /// How much of a file `startsAsOne` needs to see.
    static constexpr std::size_t kHead = std::size_t{64} << 10;
    /// Whether `head`, the first `kHead` bytes of a file (or all of it), can begin a recording:
    /// the recorder writes its first line at the very start, so one whose first line that is not
    /// blank or a comment is something else, or that holds none within its head, is refused as
    /// `parse` would refuse it ("line N: ..."), without reading the rest. A file shorter than its
    /// head is left to `parse`.
    static bool startsAsOne(std::string_view head, std::string& error);
};

/// The game's state in one number: every object's name, switches and position, every label's
/// text and rectangle's size, the game clock and the store. Two runs that hash alike after a frame are, for the player,
/// the same run.
std::uint64_t stateHash(Engine& engine);
/// The store's content in one number.
std::uint64_t storeHash(Store& store);
std::string hex(std::uint64_t v);

/// The session of the window, kept from its first frame: taken into a file when asked (by
/// `--record FILE` from the start, or by F9 at any time), and written through from then on, a
/// second at a time, so a session that ends in a crash leaves all but its last second.
class SessionRecorder {
public:
    /// `start` is the store as the session found it, before the first scene; `answers` is where
    /// the films and adverts write what they answered.
    SessionRecorder(std::uint64_t seed, std::string scene, float width, int pixels, const Settings& settings,
                    std::vector<Store::Entry> start, std::shared_ptr<AnswerLog> answers);

    /// After the first scene was set up, before the first frame.
    void afterBoot();

    /// After each frame the window ran: the frame's time step and what the input path had.
    void afterFrame(Engine& engine, double step, float width, int pixels);

    /// Starts writing the session, from its first frame, to `file` with the save copy beside it.
    bool startFile(const std::filesystem::path& file, std::string& error);
    /// Closes the file with the end line; the session goes on being kept.
    void stopFile(Engine& engine);
    bool writing() const { return out_.is_open(); }
    /// Why the file in hand stops short of the session (a write failed: a full disk, say), or
    /// nothing. A write that fails closes the file: what it holds up to there still replays.
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& file() const { return file_; }
    /// Where the save copy of a recording goes.
    static std::filesystem::path saveCopy(const std::filesystem::path& file);

private:
    std::string headerFor(const std::filesystem::path& file) const;
    void closeFailed(const std::string& where);

    std::uint64_t seed_;
    std::string scene_;
    float startWidth_, lastWidth_;
    int startPixels_, lastPixels_;
    Settings settings_;
    std::vector<Store::Entry> start_;
    std::shared_ptr<AnswerLog> answers_;
    std::string boot_;        // the answers given while the first scene was set up
    std::string lines_;       // every frame so far
    std::size_t written_ = 0; // how much of it the file has
    std::uint64_t frames_ = 0, second_ = 0;
    double elapsed_ = 0;
    std::filesystem::path file_;
    std::ofstream out_;
    std::string failure_;
};

} // namespace vigil
