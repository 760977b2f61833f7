#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vigil {

/// The members of one of the frame's steps (the behaviours' updates, their fixed steps, the
/// animators), in the order they joined, and those of them whose object may be switched on.
/// A step walks only the second list: a scene keeps most of its pooled objects switched off,
/// and walking past them cost more than the step of those that are on. The walk does what a
/// walk of every member would: a member switched on during it is put in its place, and is
/// stepped when that place is still ahead; one switched off is passed over where it stands and
/// left out once the walk is over; one that joins during it waits for the next.
///
/// `T` keeps its place in the joining order in `seq_` (0 before it joins) and whether it is in
/// the second list in `listed_[Slot]` (a behaviour is in two such lists).
template <class T, int Slot> class StepList {
public:
    static constexpr std::size_t kNoWalk = ~std::size_t{0};

    /// Every member, in joining order.
    std::vector<T*> all;
    /// The members that may be on, in joining order.
    std::vector<T*> awake;

    void join(T& m, std::uint32_t seq, bool on) {
        m.seq_ = seq;
        all.push_back(&m);
        // Room for every member, made when one joins, so waking one never takes memory.
        if (awake.capacity() < all.capacity()) awake.reserve(all.capacity());
        if (on) {
            awake.push_back(&m);
            m.listed_[Slot] = true;
        }
    }

    void reserve(std::size_t n) {
        all.reserve(n);
        awake.reserve(all.capacity());
    }

    /// The member's object was switched on.
    void wake(T& m) {
        if (m.listed_[Slot] || m.seq_ == 0) return;
        m.listed_[Slot] = true;
        // After the last that joined before it (the list is in joining order).
        std::size_t index = 0, count = awake.size();
        while (count > 0) {
            const std::size_t half = count / 2;
            if (awake[index + half]->seq_ < m.seq_) {
                index += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        awake.insert(awake.begin() + static_cast<std::ptrdiff_t>(index), &m);
        if (walking != kNoWalk && index <= walking) ++walking;
    }

    /// Leaves out of the second list the members for which `gone` or `off` holds, and out of
    /// the first, when some may have gone since, those for which `gone` holds.
    template <class Gone, class Off> void tidy(Gone gone, Off off) {
        if (someGone)
            std::erase_if(all, [&](T* m) {
                if (!gone(*m)) return false;
                m->listed_[Slot] = false;
                return true;
            });
        someGone = stale = false;
        std::erase_if(awake, [&](T* m) {
            if (!gone(*m) && !off(*m)) return false;
            m->listed_[Slot] = false;
            return true;
        });
    }

    /// The place of the walk under way, or kNoWalk.
    std::size_t walking = kNoWalk;
    /// A member's object was switched off or removed since the last tidy.
    bool stale = false;
    /// A member may have left for good (removed, or found to have no step) since the last tidy.
    bool someGone = false;
};

} // namespace vigil
