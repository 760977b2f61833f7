/*
 * Answers a test's HTTP requests from one worker thread that takes connections one after another.
 * The constructor binds and listens before it starts that thread, so a client can connect as soon
 * as the object exists. The thread loops in run(), which hands each accepted socket to answer()
 * and closes it afterwards, except in Silent mode, where the sockets stay open until destruction.
 * The caller's thread and the worker share the atomic stop flag and request count.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 for the films' failure paths: it serves one file (with byte
// ranges, as a streaming client asks), answers 404, or accepts and then says nothing. It runs
// on its own thread and stops with the object.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vigil::test {

class LoopbackServer {
public:
    // Trickle: the film at some 2 KB a second, as a host at the end of a bad line sends it.
    enum class Mode { Serve, NotFound, Silent, Trickle };

    LoopbackServer(Mode mode, std::string body = {}) : mode_(mode), body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so that several servers can run at once;
        // getsockname below reads back which one it was.
        a.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        // The order matters: the worker uses listener_ and held_ without a lock, so both may be
        // touched here only after the join. The join can take as long as the worker's current
        // wait, up to 2 s when a client has connected and sent nothing.
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

    /// A port on which nothing listens (it was bound a moment ago and closed).
    static int closedPort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The wait is short so that stop_ is seen within about 50 ms when no one connects; a
            // bare accept would block the join in the destructor.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            // Counts accepted connections, before anything is read from them, so a silent or
            // refused one counts too.
            ++requests_;
            if (mode_ == Mode::Silent) {
                held_.push_back(c); // open, and never a word
                continue;
            }
            answer(c);
            ::close(c);
        }
    }

    void answer(int c) {
        std::string request;
        char buf[2048];
        // A request may arrive in several pieces; the blank line marks the end of its headers.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // rfind with position 0 tests only the start of the request, and the space after the path
        // rules out longer names.
        if (mode_ == Mode::NotFound || request.rfind("GET /intro/648x432_v1.m4v ", 0) != 0) {
            send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        std::size_t from = 0;
        // The 13 skips "Range: bytes=", and stoul stops at the dash: "bytes=100-199" gives 100,
        // and the reply runs from there to the end of the body.
        if (const auto r = request.find("Range: bytes="); r != std::string::npos)
            from = std::stoul(request.substr(r + 13));
        // Keeps substr below from throwing on a start past the end.
        if (from > body_.size()) from = body_.size();
        const std::string length = std::to_string(body_.size() - from);
        std::string head = from == 0 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " + length +
                "\r\n";
        // For a body of 1000 bytes and a start of 100 this says "bytes 100-999/1000", with a
        // Content-Length of 900.
        if (from > 0)
            head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body_.size() - 1) + "/" +
                    std::to_string(body_.size()) + "\r\n";
        send(c, head + "\r\n");
        if (mode_ != Mode::Trickle) {
            send(c, body_.substr(from));
            return;
        }
        // 200 bytes every 100 ms; stop_ is checked before each piece, so destruction needn't wait
        // for the whole film.
        for (std::size_t at = from; at < body_.size() && !stop_; at += 200) {
            send(c, body_.substr(at, 200));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static void send(int c, const std::string& s) {
        std::size_t at = 0;
        while (at < s.size()) {
            // A client may hang up midway: MSG_NOSIGNAL turns the SIGPIPE that would end the test
            // program into an error return. A send may also take only part of the data, hence the
            // loop.
            const ssize_t n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }

    Mode mode_;
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<int> held_;
    std::thread thread_;
};

} // namespace vigil::test
