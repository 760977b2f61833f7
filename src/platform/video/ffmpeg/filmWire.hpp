#pragma once

// What the game and its film decoder process say to each other over a socket: messages of a type,
// a length and a payload of plain fields. Both ends are built from the same source, so the layout
// is the machine's own; a message that is short, too long or of an unknown type ends the film.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vigil::filmWire {

enum class Kind : std::uint32_t {
    // game -> decoder
    Open = 1,    // the film to open, how, and the size its pictures are drawn at
    Fit = 2,     // a new size on screen
    Picture = 3, // the latest picture due at a time
    Ended = 4,   // whether the film has ended at a time
    // decoder -> game
    Opened = 10, // the opening is over: state, error, size, length, whether it has sound
    PictureReply = 11,
    EndedReply = 12,
    Timed = 13, // a decoder started to time a film from its index: the timing, or that it cannot
};

// The largest message either end takes: a film held in memory (an advert, at most 64 MiB) or a
// picture of at most 4096 x 4096 texels (64 MiB), with their few fields. A decoder gone bad can
// make the game hold no more than that.
constexpr std::uint32_t kLargest = (64u << 20) + (64u << 10);

class Writer {
public:
    explicit Writer(Kind kind) : bytes_(&own_) { begin(kind); }
    /// Writes into `storage`, whose room is kept from one message to the next: a question asked
    /// every frame then takes nothing from the heap.
    Writer(Kind kind, std::vector<std::uint8_t>& storage) : bytes_(&storage) {
        storage.clear();
        begin(kind);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    template <typename T> Writer& put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_->insert(bytes_->end(), p, p + sizeof value);
        return *this;
    }
    Writer& put(const std::string& text) {
        put(static_cast<std::uint32_t>(text.size()));
        bytes_->insert(bytes_->end(), text.begin(), text.end());
        return *this;
    }
    Writer& raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_->insert(bytes_->end(), p, p + size);
        return *this;
    }
    // The whole message as it goes on the wire, its length filled in.
    const std::vector<std::uint8_t>& finished() {
        const auto length = static_cast<std::uint32_t>(bytes_->size() - 8);
        std::memcpy(bytes_->data() + 4, &length, 4);
        return *bytes_;
    }
    // Sends the whole message; false when the other end is gone.
    bool send(int fd) {
        finished();
        return sendAll(fd, bytes_->data(), bytes_->size());
    }

    static bool sendAll(int fd, const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    void begin(Kind kind) {
        put(static_cast<std::uint32_t>(kind));
        put(std::uint32_t{0}); // the length, filled in by send
    }

    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>* bytes_;
};

// Reads exactly `size` bytes; false when the other end is gone, or, with `deadline` (a time of
// the steady clock), when they have not all come by then.
inline bool receiveAll(int fd, void* data, std::size_t size,
                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            const int r = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count()) + 1) : 0;
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
        }
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One message read whole; its fields are then taken in the order they were put.
class Message {
public:
    // False when the other end is gone or sent something no message is.
    bool receive(int fd, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
        std::uint32_t head[2] = {};
        if (!receiveAll(fd, head, sizeof head, deadline) || head[1] > kLargest) return false;
        kind_ = static_cast<Kind>(head[0]);
        bytes_.resize(head[1]);
        at_ = 0;
        ok_ = true;
        return head[1] == 0 || receiveAll(fd, bytes_.data(), bytes_.size(), deadline);
    }
    // The next whole message at the front of `bytes` (of `size`), as `receive` would have read
    // it off a socket; false when they hold none. Moves `bytes` and `size` past it.
    bool take(const std::uint8_t*& bytes, std::size_t& size) {
        std::uint32_t head[2] = {};
        if (size < sizeof head) return false;
        std::memcpy(head, bytes, sizeof head);
        if (head[1] > kLargest || head[1] > size - sizeof head) return false;
        kind_ = static_cast<Kind>(head[0]);
        bytes_.assign(bytes + sizeof head, bytes + sizeof head + head[1]);
        at_ = 0;
        ok_ = true;
        bytes += sizeof head + head[1];
        size -= sizeof head + head[1];
        return true;
    }
    // Whether every byte of it has been taken: a message with more than its fields is no message.
    bool done() const { return ok_ && at_ == bytes_.size(); }
    // Bytes not yet taken.
    std::size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }

    Kind kind() const { return kind_; }
    // Whether every field taken so far was there.
    bool ok() const { return ok_; }

    template <typename T> T take() {
        T value{};
        if (!ok_ || bytes_.size() - at_ < sizeof value) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string text() {
        const auto n = take<std::uint32_t>();
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return s;
    }
    // Copies the next `size` bytes out; false when there are not that many.
    bool raw(void* out, std::size_t size) {
        if (!ok_ || bytes_.size() - at_ < size) return ok_ = false;
        if (size > 0) std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    // What is left, as a byte vector (the film of an Open from memory), taken out of the message
    // rather than copied: an advert's bytes are then held once, not twice, while it plays.
    std::vector<std::uint8_t> rest() {
        std::vector<std::uint8_t> r;
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        r.swap(bytes_);
        at_ = 0;
        return r;
    }

private:
    Kind kind_{};
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = false;
};

// Each message's fields, put and taken in one place for both ends; a reader gives nothing for a
// message that is short, too long or holds a value no honest other end would send.

constexpr int kLargestSide = 4096;    // of a picture the decoder sends
constexpr int kLargestScreen = 16384; // of the size on screen the game sends

/// Open: the film, how to open it, and the size on screen so far.
struct OpenRequest {
    bool fromMemory = false;
    bool withSound = false;
    bool deterministic = true;
    double timeoutSeconds = 4;
    std::int32_t queuedPictures = 4;
    std::int32_t fitWidth = 0, fitHeight = 0;
    bool fitKeepsShape = false;
    std::string location, shown, protocols;
    std::vector<std::uint8_t> film; // the film itself, when it comes from memory

    bool operator==(const OpenRequest&) const = default;
};

inline Writer& put(Writer& w, const OpenRequest& r) {
    w.put<std::uint8_t>(r.fromMemory ? 1 : 0).put<std::uint8_t>(r.withSound ? 1 : 0);
    w.put<std::uint8_t>(r.deterministic ? 1 : 0).put<double>(r.timeoutSeconds);
    w.put<std::int32_t>(r.queuedPictures).put<std::int32_t>(r.fitWidth).put<std::int32_t>(r.fitHeight);
    w.put<std::uint8_t>(r.fitKeepsShape ? 1 : 0);
    w.put(r.location).put(r.shown).put(r.protocols);
    return w.raw(r.film.data(), r.film.size());
}

inline bool screenSize(std::int32_t w, std::int32_t h) {
    return w >= 0 && h >= 0 && w <= kLargestScreen && h <= kLargestScreen;
}

inline std::optional<OpenRequest> takeOpen(Message& m) {
    OpenRequest r;
    const auto flag = [&m] {
        const auto v = m.take<std::uint8_t>();
        return v <= 1 ? std::optional<bool>(v == 1) : std::nullopt;
    };
    const auto memory = flag(), sound = flag(), deterministic = flag();
    r.timeoutSeconds = m.take<double>();
    r.queuedPictures = m.take<std::int32_t>();
    r.fitWidth = m.take<std::int32_t>();
    r.fitHeight = m.take<std::int32_t>();
    const auto keepsShape = flag();
    r.location = m.text();
    r.shown = m.text();
    r.protocols = m.text();
    if (!m.ok() || !memory || !sound || !deterministic || !keepsShape) return std::nullopt;
    // A timeout is a few seconds; beyond an hour (or not a number) it would overflow a clock.
    if (!(r.timeoutSeconds > 0 && r.timeoutSeconds <= 3600)) return std::nullopt;
    if (r.queuedPictures < 1 || r.queuedPictures > 64 || !screenSize(r.fitWidth, r.fitHeight)) return std::nullopt;
    r.fromMemory = *memory;
    r.withSound = *sound;
    r.deterministic = *deterministic;
    r.fitKeepsShape = *keepsShape;
    if (r.fromMemory)
        r.film = m.rest();
    else if (!m.done())
        return std::nullopt;
    return r;
}

/// Fit: a new size on screen, and whether the pictures keep the film's shape inside it.
struct FitRequest {
    std::int32_t width = 0, height = 0;
    bool keepShape = false;

    bool operator==(const FitRequest&) const = default;
};

inline Writer& put(Writer& w, const FitRequest& r) {
    return w.put<std::int32_t>(r.width).put<std::int32_t>(r.height).put<std::uint8_t>(r.keepShape ? 1 : 0);
}

inline std::optional<FitRequest> takeFit(Message& m) {
    FitRequest r;
    r.width = m.take<std::int32_t>();
    r.height = m.take<std::int32_t>();
    const auto keep = m.take<std::uint8_t>();
    if (!m.done() || !screenSize(r.width, r.height) || keep > 1) return std::nullopt;
    r.keepShape = keep == 1;
    return r;
}

/// Picture and Ended: a time of the film.
inline std::optional<double> takeTime(Message& m) {
    const auto t = m.take<double>();
    if (!m.done() || !(t >= -1e9 && t <= 1e9)) return std::nullopt;
    return t;
}

/// Opened: how the opening ended.
struct OpenedReply {
    std::uint8_t state = 0; // a VideoStream::State
    std::string error;
    std::int32_t width = 0, height = 0;
    double duration = 0;
    bool sound = false;

    bool operator==(const OpenedReply&) const = default;
};

inline Writer& put(Writer& w, const OpenedReply& r) {
    w.put<std::uint8_t>(r.state).put(r.error);
    w.put<std::int32_t>(r.width).put<std::int32_t>(r.height).put<double>(r.duration);
    return w.put<std::uint8_t>(r.sound ? 1 : 0);
}

inline std::optional<OpenedReply> takeOpened(Message& m) {
    OpenedReply r;
    r.state = m.take<std::uint8_t>();
    r.error = m.text();
    r.width = m.take<std::int32_t>();
    r.height = m.take<std::int32_t>();
    r.duration = m.take<double>();
    const auto sound = m.take<std::uint8_t>();
    if (!m.done() || r.state > 2 || sound > 1) return std::nullopt;
    if (r.width < 0 || r.height < 0 || r.width > kLargestSide || r.height > kLargestSide) return std::nullopt;
    if (!(r.duration >= 0 && r.duration <= 1e9)) return std::nullopt;
    r.sound = sound == 1;
    return r;
}

/// PictureReply: whether a newer picture was due, and then the picture, its texels as RGBA words.
template <typename Texel>
Writer& putPicture(Writer& w, bool fresh, std::int32_t width, std::int32_t height, const Texel* texels) {
    w.put<std::uint8_t>(fresh ? 1 : 0);
    if (!fresh) return w;
    w.put<std::int32_t>(width).put<std::int32_t>(height);
    return w.raw(texels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Texel));
}

/// The picture's size when one came ({0, 0} when none was due), its texels left for `raw`;
/// nothing when the message is no picture reply.
inline std::optional<std::pair<std::int32_t, std::int32_t>> takePictureHead(Message& m, std::size_t texelSize) {
    const auto fresh = m.take<std::uint8_t>();
    if (!m.ok() || fresh > 1) return std::nullopt;
    if (fresh == 0) return m.done() ? std::optional(std::pair<std::int32_t, std::int32_t>{0, 0}) : std::nullopt;
    const auto w = m.take<std::int32_t>();
    const auto h = m.take<std::int32_t>();
    if (!m.ok() || w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide) return std::nullopt;
    if (m.left() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * texelSize) return std::nullopt;
    return std::pair{w, h};
}

/// EndedReply: whether the film has ended, its state and error.
struct EndedReply {
    bool ended = false;
    std::uint8_t state = 0;
    std::string error;

    bool operator==(const EndedReply&) const = default;
};

inline Writer& put(Writer& w, const EndedReply& r) {
    return w.put<std::uint8_t>(r.ended ? 1 : 0).put<std::uint8_t>(r.state).put(r.error);
}

inline std::optional<EndedReply> takeEnded(Message& m) {
    EndedReply r;
    const auto ended = m.take<std::uint8_t>();
    r.state = m.take<std::uint8_t>();
    r.error = m.text();
    if (!m.done() || ended > 1 || r.state > 2) return std::nullopt;
    r.ended = ended == 1;
    return r;
}

/// Timed: a film's timing from its index (filmIndex.hpp), or `timed` false when the film is not
/// of the kind that can be timed so and must be decoded.
struct TimedReply {
    bool timed = false;
    std::int32_t width = 0, height = 0;
    double duration = 0, lastEnd = 0;
    std::string lateError;

    bool operator==(const TimedReply&) const = default;
};

inline Writer& put(Writer& w, const TimedReply& r) {
    w.put<std::uint8_t>(r.timed ? 1 : 0).put<std::int32_t>(r.width).put<std::int32_t>(r.height);
    return w.put<double>(r.duration).put<double>(r.lastEnd).put(r.lateError);
}

inline std::optional<TimedReply> takeTimed(Message& m) {
    TimedReply r;
    const auto timed = m.take<std::uint8_t>();
    r.width = m.take<std::int32_t>();
    r.height = m.take<std::int32_t>();
    r.duration = m.take<double>();
    r.lastEnd = m.take<double>();
    r.lateError = m.text();
    if (!m.done() || timed > 1) return std::nullopt;
    if (r.width < 0 || r.height < 0 || r.width > kLargestSide || r.height > kLargestSide) return std::nullopt;
    if (!(r.duration >= 0 && r.duration <= 1e9) || !(r.lastEnd >= 0 && r.lastEnd <= 1e9)) return std::nullopt;
    r.timed = timed == 1;
    return r;
}

} // namespace vigil::filmWire
