#pragma once

#include "platform/ads/ads.hpp"
#include "platform/video/video.hpp"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vigil {

/// One answer the game had from outside its own rules, besides the input path: what a film
/// said when asked (whether it is open, which picture is due, whether it ended), whether a
/// rewarded video was ready. Films decode on a worker in the window and adverts are fetched in
/// the background, so these answers come when the machine gets to them; a recording keeps them
/// so that a replay gets the very same ones on the very same frames.
struct OutsideAnswer {
    char kind = 0;     // o open, s state, e ended, p picture, d duration, w width, h height, a sound, x error, r ready
    std::string value; // as written in the recording: a number, or an escaped text
};

/// The answers of a session in the order the game asked for them.
class AnswerLog {
public:
    /// The window: keeps every answer until the recorder takes them after the frame.
    void add(char kind, std::string value) { pending_.push_back({kind, std::move(value)}); }
    std::vector<OutsideAnswer> take() { return std::exchange(pending_, {}); }

    /// The replay: the next recorded answer, which must be of this kind; when it is not there
    /// the replay has gone another way than the session, and `diverged()` says how.
    std::string next(char kind);
    void supply(const std::vector<OutsideAnswer>& answers) {
        queue_.insert(queue_.end(), answers.begin(), answers.end());
    }
    /// Answers of a frame that the replay never asked for are a divergence too.
    void endFrame();
    const std::string& diverged() const { return diverged_; }

private:
    std::vector<OutsideAnswer> pending_;
    std::deque<OutsideAnswer> queue_;
    std::string diverged_;
};

/// A text as one word of a recording line, and back.
std::string escapeWord(const std::string& text);
std::string unescapeWord(const std::string& word);

/// The window's film back end with every answer written down.
std::unique_ptr<VideoBackend> recordingVideo(std::unique_ptr<VideoBackend> inner, std::shared_ptr<AnswerLog> log);
/// Films that answer as the recording says; they show blank pictures of the recorded size.
std::unique_ptr<VideoBackend> replayVideo(std::shared_ptr<AnswerLog> log);
/// The ads service with its readiness written down (the rest is the game's own doing).
std::unique_ptr<AdsService> recordingAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log);
/// The ads service ready exactly when it was in the recording.
std::unique_ptr<AdsService> replayAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log);

} // namespace vigil
