// The film wire both ways: any bytes as what the game sends its decoder (Open, Fit, Picture,
// Ended) and as what the decoder answers (Opened, PictureReply, EndedReply, Timed), read message by
// message as each end reads them. A message one end accepts must come out the same when the
// other end's writer puts it again: nothing is lost or read differently on the way.

#include "fuzzSupport.hpp"
#include "platform/video/ffmpeg/filmWire.hpp"

#include <cstdlib>

namespace vigil::fuzz {

namespace {

using namespace filmWire;

// What a writer put, read back as the other end reads it off the wire.
Message again(Writer& w) {
    const std::vector<std::uint8_t>& wire = w.finished();
    const std::uint8_t* at = wire.data();
    std::size_t left = wire.size();
    Message m;
    if (!m.take(at, left) || left != 0) std::abort();
    return m;
}

template <typename Reply> void roundTrip(Kind kind, const Reply& r, std::optional<Reply> (*take)(Message&)) {
    Writer w(kind);
    put(w, r);
    Message m = again(w);
    const auto back = take(m);
    if (!back || !(*back == r)) std::abort();
}

} // namespace

int filmWire(const std::uint8_t* data, std::size_t size) {
    Message m;
    // Small messages only: a picture's worth of texels is as good as a film's for the readers.
    while (size > 0 && size < (1u << 20) && m.take(data, size)) {
        switch (m.kind()) {
        case Kind::Open:
            if (auto r = takeOpen(m)) {
                Writer w(Kind::Open);
                put(w, *r);
                Message back = again(w);
                const auto same = takeOpen(back);
                if (!same || !(*same == *r)) std::abort();
            }
            break;
        case Kind::Fit:
            if (auto r = takeFit(m)) roundTrip(Kind::Fit, *r, takeFit);
            break;
        case Kind::Picture:
        case Kind::Ended:
            takeTime(m);
            break;
        case Kind::Opened:
            if (auto r = takeOpened(m)) roundTrip(Kind::Opened, *r, takeOpened);
            break;
        case Kind::PictureReply:
            if (auto head = takePictureHead(m, sizeof(std::uint32_t)); head && head->first > 0) {
                std::vector<std::uint32_t> texels(static_cast<std::size_t>(head->first) *
                                                  static_cast<std::size_t>(head->second));
                if (!m.raw(texels.data(), texels.size() * sizeof(std::uint32_t)) || !m.done()) std::abort();
            }
            break;
        case Kind::EndedReply:
            if (auto r = takeEnded(m)) roundTrip(Kind::EndedReply, *r, takeEnded);
            break;
        case Kind::Timed:
            if (auto r = takeTimed(m)) roundTrip(Kind::Timed, *r, takeTimed);
            break;
        default:
            break;
        }
    }
    return 0;
}

VIGIL_FUZZ_ENTRY(filmWire)

} // namespace vigil::fuzz
