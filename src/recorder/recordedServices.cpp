/*
 * Puts wrappers around the film backend and the ads service so that what they answer in a session
 * can be logged and given back later. The recording wrappers pass each question on and add the
 * answer to an AnswerLog under a one-letter kind; the replaying ones take entries from the front
 * of that queue instead. A backend shares its log with every stream it opens, so the answers of
 * several films lie mixed in the order they were asked. Replay therefore holds only while the same
 * questions come in the same order. AnswerLog keeps the first departure from that order as a
 * message, and endFrame empties the queue so that leftovers do not reach the next frame.
 */
#include "recorder/recordedServices.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>

namespace vigil {

namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same value, so a
// duration survives the log exactly. It adds no terminating null, hence the string is cut at
// r.ptr.
template <class T> std::string shortest(T v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// Text that doesn't start with a number, or one out of range, leaves v at zero, because from_chars
// writes only on success. Characters after the number are ignored.
template <class T> T number(const std::string& s) {
    T v{};
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// A film of the session, its every answer written down as it is given.
class RecordingStream final : public VideoStream {
public:
    RecordingStream(std::unique_ptr<VideoStream> inner, std::shared_ptr<AnswerLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    State state() override {
        const State s = inner_->state();
        log_->add('s', std::to_string(static_cast<int>(s)));
        return s;
    }
    const std::string& error() const override {
        // Escaped because an error may be empty or hold spaces, and the log keeps it as one word.
        log_->add('x', escapeWord(inner_->error()));
        return inner_->error();
    }
    int width() const override { return note('w', inner_->width()); }
    int height() const override { return note('h', inner_->height()); }
    double duration() const override {
        const double d = inner_->duration();
        log_->add('d', shortest(d));
        return d;
    }
    bool pictureAt(double seconds, Picture& picture) override {
        const bool b = inner_->pictureAt(seconds, picture);
        // Only the size is kept, as in "640x360", not the pixels. A refusal is "0", which has no
        // 'x', and replay tells the two apart by that.
        log_->add('p', b ? std::to_string(picture.width) + "x" + std::to_string(picture.height) : "0");
        return b;
    }
    bool endedAt(double seconds) override { return note('e', inner_->endedAt(seconds)) != 0; }
    std::shared_ptr<AudioFeed> audio() override {
        auto feed = inner_->audio();
        log_->add('a', feed ? "1" : "0");
        return feed;
    }
    // Not an answer: the size asked for changes what the pictures hold, never what is said.
    void fitPictures(int width, int height, bool keepShape) override { inner_->fitPictures(width, height, keepShape); }

private:
    int note(char kind, int v) const {
        log_->add(kind, std::to_string(v));
        return v;
    }

    std::unique_ptr<VideoStream> inner_;
    std::shared_ptr<AnswerLog> log_;
};

class RecordingVideo final : public VideoBackend {
public:
    RecordingVideo(std::unique_ptr<VideoBackend> inner, std::shared_ptr<AnswerLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    std::unique_ptr<VideoStream> open(const VideoAddress& address, bool withSound) override {
        // Logged before the inner backend is asked, so the opening stands ahead of every answer of
        // the new stream. Replay checks its kind and place but ignores the value.
        log_->add('o', withSound ? "1" : "0");
        return std::make_unique<RecordingStream>(inner_->open(address, withSound), log_);
    }
    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           const std::string& shown, bool withSound) override {
        log_->add('o', withSound ? "1" : "0");
        return std::make_unique<RecordingStream>(inner_->openBytes(std::move(bytes), shown, withSound), log_);
    }
    VideoPacing pacing() const override { return inner_->pacing(); }

private:
    std::unique_ptr<VideoBackend> inner_;
    std::shared_ptr<AnswerLog> log_;
};

// A film that says what the session's film said, in the same order.
class ReplayStream final : public VideoStream {
public:
    explicit ReplayStream(std::shared_ptr<AnswerLog> log) : log_(std::move(log)) {}

    // The clamp keeps a damaged entry within 0 to 2 before the cast; the "0" that next gives on a
    // mismatch becomes state 0.
    State state() override { return static_cast<State>(std::clamp(number<int>(log_->next('s')), 0, 2)); }
    const std::string& error() const override {
        // The caller gets a reference, so the text needs a home that outlives the call. The next
        // call overwrites it.
        error_ = unescapeWord(log_->next('x'));
        return error_;
    }
    int width() const override { return number<int>(log_->next('w')); }
    int height() const override { return number<int>(log_->next('h')); }
    double duration() const override { return number<double>(log_->next('d')); }
    bool pictureAt(double, Picture& picture) override {
        const std::string v = log_->next('p');
        const auto x = v.find('x');
        if (x == std::string::npos) return false;
        // "640x360" splits into w = 640 and h = 360. The limit of 4096 a side bounds what a bad
        // entry can make the assign below allocate.
        const int w = std::clamp(number<int>(v.substr(0, x)), 0, 4096),
                  h = std::clamp(number<int>(v.substr(x + 1)), 0, 4096);
        // Blank pixels are filled in only when the size changes; a picture already of this size is
        // left as it is.
        if (picture.width != w || picture.height != h) {
            picture.width = w;
            picture.height = h;
            picture.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Rgba{});
        }
        return true;
    }
    bool endedAt(double) override { return log_->next('e') == "1"; }
    std::shared_ptr<AudioFeed> audio() override {
        if (log_->next('a') != "1") return nullptr;
        // One feed is made at the first "1" and shared by later calls. The sound itself was not
        // recorded, and nothing here writes samples into it.
        if (!feed_) feed_ = std::make_shared<AudioFeed>(1024);
        return feed_;
    }

private:
    std::shared_ptr<AnswerLog> log_;
    mutable std::string error_;
    std::shared_ptr<AudioFeed> feed_;
};

class ReplayVideo final : public VideoBackend {
public:
    explicit ReplayVideo(std::shared_ptr<AnswerLog> log) : log_(std::move(log)) {}

    std::unique_ptr<VideoStream> open(const VideoAddress&, bool) override {
        // The value is unused, but the entry must be taken: left at the front, it would make the
        // stream's first question a mismatch.
        log_->next('o');
        return std::make_unique<ReplayStream>(log_);
    }
    std::unique_ptr<VideoStream> openBytes(std::shared_ptr<const std::vector<std::uint8_t>>, const std::string&,
                                           bool) override {
        log_->next('o');
        return std::make_unique<ReplayStream>(log_);
    }
    // Whoever waits on a fetch in this pacing gets it at once; the recorded answers say when
    // it was really there.
    VideoPacing pacing() const override { return VideoPacing::Deterministic; }

private:
    std::shared_ptr<AnswerLog> log_;
};

class RecordingAds final : public AdsService {
public:
    RecordingAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    // Readiness is the only ads answer that is logged; the other calls go straight to the service.
    bool isReady(std::string_view placement) override {
        const bool r = inner_->isReady(placement);
        log_->add('r', r ? "1" : "0");
        return r;
    }
    void show(std::string_view placement, Completion done) override { inner_->show(placement, std::move(done)); }
    void dispatch() override { inner_->dispatch(); }
    bool showing() const override { return inner_->showing(); }

private:
    std::unique_ptr<AdsService> inner_;
    std::shared_ptr<AnswerLog> log_;
};

class ReplayAds final : public AdsService {
public:
    ReplayAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    bool isReady(std::string_view placement) override {
        // Asked all the same, so the service fetches as it did; answered as it was then.
        const bool now = inner_->isReady(placement);
        const bool then = log_->next('r') == "1";
        (void)now;
        return then;
    }
    void show(std::string_view placement, Completion done) override { inner_->show(placement, std::move(done)); }
    void dispatch() override { inner_->dispatch(); }
    bool showing() const override { return inner_->showing(); }

private:
    std::unique_ptr<AdsService> inner_;
    std::shared_ptr<AnswerLog> log_;
};

} // namespace

// On a mismatch the front entry stays where it is and the caller gets "0", which the readers above
// turn into zero, false or no feed. With 's' then 'w' queued, a stray 'e' gets "0" and the
// following 's' still finds its answer. If the game skips a question instead, the unclaimed entry
// blocks the other kinds until endFrame. Only the first mismatch is described, as later ones tend
// to follow from it.
std::string AnswerLog::next(char kind) {
    if (queue_.empty() || queue_.front().kind != kind) {
        if (diverged_.empty()) {
            diverged_ = std::string("the game asked a film or the ads for '") + kind + "' where the recording had " +
                        (queue_.empty() ? std::string("nothing more") : std::string("'") + queue_.front().kind + "'");
        }
        return "0";
    }
    std::string v = std::move(queue_.front().value);
    queue_.pop_front();
    return v;
}

// Call it after the frame's last question and before the next frame's answers are queued, since it
// drops everything still waiting. Only the front leftover is named, and only if no mismatch was
// noted earlier.
void AnswerLog::endFrame() {
    if (!queue_.empty() && diverged_.empty())
        diverged_ =
            std::string("the recording had an answer '") + queue_.front().kind + "' that the game never asked for";
    queue_.clear();
}

std::string escapeWord(const std::string& text) {
    // A lone "%" stands for empty text. It can't be confused with a real percent sign, which is
    // written "%25".
    if (text.empty()) return "%";
    std::string out;
    // Read as unsigned so that bytes from 128 up are not sign-extended and always give two hex
    // digits, which with the '%' and the null fill b exactly. "a b" becomes "a%20b".
    for (unsigned char c : text) {
        if (c > ' ' && c < 127 && c != '%') {
            out += static_cast<char>(c);
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02x", c);
            out += b;
        }
    }
    return out;
}

std::string unescapeWord(const std::string& word) {
    if (word == "%") return "";
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 2 < word.size()) {
            unsigned v = 0;
            const auto r = std::from_chars(word.data() + i + 1, word.data() + i + 3, v, 16);
            // Both characters must be hex digits: "%41" gives "A", while "%4z" stops after one
            // digit and is kept as written. The i += 2 and the loop's own step together pass the
            // three characters.
            if (r.ec == std::errc{} && r.ptr == word.data() + i + 3) {
                out += static_cast<char>(v);
                i += 2;
                continue;
            }
        }
        out += word[i];
    }
    return out;
}

std::unique_ptr<VideoBackend> recordingVideo(std::unique_ptr<VideoBackend> inner, std::shared_ptr<AnswerLog> log) {
    // No backend stays no backend, rather than a wrapper whose first call would go through null.
    if (!inner) return nullptr;
    return std::make_unique<RecordingVideo>(std::move(inner), std::move(log));
}
std::unique_ptr<VideoBackend> replayVideo(std::shared_ptr<AnswerLog> log) {
    return std::make_unique<ReplayVideo>(std::move(log));
}
std::unique_ptr<AdsService> recordingAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log) {
    return std::make_unique<RecordingAds>(std::move(inner), std::move(log));
}
// Unlike replayVideo this still needs a real service, because showing and dispatching are passed
// on to it during replay.
std::unique_ptr<AdsService> replayAds(std::unique_ptr<AdsService> inner, std::shared_ptr<AnswerLog> log) {
    return std::make_unique<ReplayAds>(std::move(inner), std::move(log));
}

} // namespace vigil
