#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace vigil {

/// A first-in, first-out list in one block of storage that is reused as the list cycles: taking
/// from the front and adding at the back touch the heap only when the list holds more than it
/// ever held before (or than `reserve` made room for). A `std::deque` frees and makes a block
/// every few dozen elements passing through, which a pool's free list does all fight long.
template <class T> class Ring {
public:
    using value_type = T;

    Ring() = default;
    Ring(std::initializer_list<T> values) {
        reserve(values.size());
        for (const T& v : values) push_back(v);
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t capacity() const { return slots_.size(); }

    T& operator[](std::size_t i) { return slots_[at(i)]; }
    const T& operator[](std::size_t i) const { return slots_[at(i)]; }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }

    /// Walks the list front to back.
    template <class R, class V> class Walker {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;
        Walker() = default;
        Walker(R* ring, std::size_t i) : ring_(ring), i_(i) {}
        V& operator*() const { return (*ring_)[i_]; }
        V* operator->() const { return &(*ring_)[i_]; }
        Walker& operator++() {
            ++i_;
            return *this;
        }
        Walker operator++(int) {
            Walker was = *this;
            ++i_;
            return was;
        }
        friend bool operator==(const Walker& a, const Walker& b) { return a.i_ == b.i_; }

    private:
        R* ring_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = Walker<Ring, T>;
    using const_iterator = Walker<const Ring, const T>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, count_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

    void reserve(std::size_t n) {
        if (n > slots_.size()) regrow(n);
    }

    template <class... A> T& emplace_back(A&&... args) {
        if (count_ == slots_.size()) regrow(slots_.empty() ? 8 : 2 * slots_.size());
        T& slot = slots_[at(count_)];
        slot = T(std::forward<A>(args)...);
        ++count_;
        return slot;
    }
    void push_back(T value) { emplace_back(std::move(value)); }

    /// Drops the front element (the list must not be empty).
    void pop_front() {
        slots_[head_] = T{};
        head_ = --count_ == 0 ? 0 : (head_ + 1) % slots_.size();
    }

    /// Grows with default values at the back, or drops elements from the back.
    void resize(std::size_t n) {
        reserve(n);
        while (count_ > n) {
            --count_;
            slots_[at(count_)] = T{};
        }
        count_ = n; // the slots past the old end already hold default values
    }

    void clear() {
        resize(0);
        head_ = 0;
    }

private:
    std::size_t at(std::size_t i) const { return (head_ + i) % slots_.size(); }

    void regrow(std::size_t n) {
        std::vector<T> grown(n);
        for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[at(i)]);
        slots_ = std::move(grown);
        head_ = 0;
    }

    std::vector<T> slots_; // unused slots hold default values
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace vigil
