#pragma once

#include <utility>

namespace vigil {

/// The one owner of a heap object, deleted with it: what std::unique_ptr does, for the scene's
/// objects and their components, whose headers every behaviour reads; <memory> would bring some
/// 20 thousand lines more into each of them.
template <class T> class Owned {
public:
    Owned() = default;
    explicit Owned(T* p) noexcept : p_(p) {}
    Owned(Owned&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset(T* p = nullptr) noexcept {
        static_assert(sizeof(T) > 0, "an owned object is deleted where its type is complete");
        T* old = std::exchange(p_, p);
        delete old;
    }

private:
    T* p_ = nullptr;
};

} // namespace vigil
