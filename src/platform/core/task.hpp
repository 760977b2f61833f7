#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <utility>

namespace vigil {

/// What a suspended sequence is waiting for. The scheduler reads it after each resume.
struct WaitRequest {
    enum class Kind { None, Seconds, Frame } kind = Kind::None;
    double seconds = 0;
};

/// Coroutine frames come from a recycling free list, so starting a sequence in a running fight
/// does not touch the heap once the list has grown to the largest number alive at once.
namespace frames {
void* allocate(std::size_t size);
void release(void* p, std::size_t size) noexcept;
/// Makes sure `count` frames of every size class up to `largest` bytes wait on their lists, so
/// a few more sequences than ever ran at once can start without the heap.
void keepFree(std::size_t count, std::size_t largest);
} // namespace frames

/// A timed sequence: a member-function coroutine of a behaviour that waits in scaled game
/// seconds (`co_await wait(1.5)`) or one frame (`co_await nextFrame()`). Start it with
/// `Behavior::startSequence`; the behaviour's object owns it from then on.
class Task {
public:
    struct promise_type {
        WaitRequest request;

        Task get_return_object() { return Task{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }

        static void* operator new(std::size_t size) { return frames::allocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept { frames::release(p, size); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    /// Hands the coroutine over to its new owner (the scheduler).
    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

/// Awaitable: suspend until `seconds` of scaled game time have passed (at least one frame).
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept { h.promise().request = {WaitRequest::Kind::Seconds, seconds}; }
    void await_resume() const noexcept {}
};

/// Awaitable: suspend until the next frame, whatever the time scale.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept { h.promise().request = {WaitRequest::Kind::Frame, 0}; }
    void await_resume() const noexcept {}
};

} // namespace vigil
