#include "platform/core/task.hpp"

#include <array>
#include <new>

namespace vigil::frames {

namespace {

// Size classes of 64 bytes up to 4 KiB; larger frames go straight to the heap. One thread runs
// the whole game, so the lists need no lock.
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;

struct FreeNode {
    FreeNode* next;
};

std::array<FreeNode*, kClasses> freeLists{};

std::size_t classOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

} // namespace

void* allocate(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (FreeNode* n = freeLists[c]) {
        freeLists[c] = n->next;
        return n;
    }
    return ::operator new(c* kGranule);
}

void keepFree(std::size_t count, std::size_t largest) {
    for (std::size_t c = 1; c < kClasses && (c - 1) * kGranule < largest; ++c) {
        std::size_t free = 0;
        for (FreeNode* n = freeLists[c]; n && free < count; n = n->next) ++free;
        for (; free < count; ++free) {
            auto* n = static_cast<FreeNode*>(::operator new(c* kGranule));
            n->next = freeLists[c];
            freeLists[c] = n;
        }
    }
}

void release(void* p, std::size_t size) noexcept {
    const std::size_t c = classOf(size);
    if (c >= kClasses) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<FreeNode*>(p);
    n->next = freeLists[c];
    freeLists[c] = n;
}

} // namespace vigil::frames
