#pragma once

// What the game and its film decoder process say to each other over a socket: messages of a type,
// a length and a payload of plain fields. Both ends are built from the same source, so the layout
// is the machine's own; a message that is short, too long or of an unknown type ends the film.

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vigil::filmWire {

enum class Kind : std::uint32_t {
    // game -> decoder
    Open = 1,    // the film to open, how, and the size its pictures are drawn at
    Fit = 2,     // a new size on screen
    Picture = 3, // the latest picture due at a time
    Ended = 4,   // whether the film has ended at a time
    // decoder -> game
    Opened = 10,      // the opening is over: state, error, size, length, whether it has sound
    PictureReply = 11,
    EndedReply = 12,
};

// A film held in memory is the largest message (an advert of a few MB); a picture is at most
// 4096 x 4096 texels.
constexpr std::uint32_t kLargest = 256u << 20;

class Writer {
public:
    explicit Writer(Kind kind) {
        put(static_cast<std::uint32_t>(kind));
        put(std::uint32_t{0}); // the length, filled in by send
    }

    template <typename T> Writer& put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof value);
        return *this;
    }
    Writer& put(const std::string& text) {
        put(static_cast<std::uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Writer& raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }
    // Sends the whole message; false when the other end is gone.
    bool send(int fd) {
        const auto length = static_cast<std::uint32_t>(bytes_.size() - 8);
        std::memcpy(bytes_.data() + 4, &length, 4);
        return sendAll(fd, bytes_.data(), bytes_.size());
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
    std::vector<std::uint8_t> bytes_;
};

// Reads exactly `size` bytes; false when the other end is gone, or, with `deadline` (a time of
// the steady clock), when they have not all come by then.
inline bool receiveAll(int fd, void* data, std::size_t size,
                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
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

} // namespace vigil::filmWire
