#pragma once

#include "platform/core/ref.hpp"
#include "platform/core/ring.hpp"
#include "platform/core/sceneObject.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vigil {

/// One pooled kind: the template its new copies are made from, the members waiting to be
/// reused, the longest-waiting first, and how many copies the world keeps ready for it.
struct PoolEntry {
    Ref original;
    Ring<Ref> waiting;
    std::int32_t reserve = 0;
};

/// A set of pools, one per key of the enum `Key` (whose last enumerator is `Count`). Takes come
/// from the front of a kind's list and returns go to its back, so the member idle longest is
/// reused first. It never makes, destroys or trims anything itself: what a take does with an
/// empty list is the caller's rule.
template <class Key> class KeyedPool {
public:
    static constexpr std::size_t kKinds = static_cast<std::size_t>(Key::Count);

    PoolEntry& operator[](Key k) { return entries_[static_cast<std::size_t>(k)]; }
    const PoolEntry& operator[](Key k) const { return entries_[static_cast<std::size_t>(k)]; }

    /// Takes the longest-waiting live member off the list of `k`, or null when none waits.
    /// Members destroyed while they waited (with an old scene, say) are dropped on the way.
    SceneObject* take(Key k) {
        Ring<Ref>& list = (*this)[k].waiting;
        while (!list.empty()) {
            SceneObject* member = list.front().get();
            list.pop_front();
            if (member && !member->destroyed()) return member;
        }
        return nullptr;
    }

    /// Switches `member` off and puts it at the back of the list of `k`. A second return of
    /// a member already waiting is not detected: each member's own life cycle returns it once.
    void giveBack(Key k, SceneObject& member) {
        member.setActive(false);
        (*this)[k].waiting.emplace_back(&member);
    }

    /// Whether `member` waits in the list of `k`.
    bool waits(Key k, const SceneObject& member) const {
        const auto& list = (*this)[k].waiting;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == &member) return true;
        return false;
    }

private:
    std::array<PoolEntry, kKinds> entries_;
};

} // namespace vigil
