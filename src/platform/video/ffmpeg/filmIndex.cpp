#include "platform/video/ffmpeg/filmIndex.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

namespace vigil {

namespace {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// As the decoder takes them (ffmpegVideo.cpp): the largest side of a picture, and how far short of
// its header's length a film may stop.
constexpr std::int64_t kLargestSide = 4096;
constexpr double kShortfall = 0.5;
// Samples of one track: hours of pictures at any rate ours have, and far below the count the
// decoder can index (beyond which it finds none); every one is looked at in turn.
constexpr std::uint64_t kMostSamples = 1u << 20;
// FFmpeg's own: its time base for lengths, and the two frame rates av_guess_frame_rate weighs.
constexpr std::int64_t kTimeBase = 1000000;

// The bytes of one box's body, read big-endian; a read past its end fails the whole reading.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), at_(begin), end_(end) {}

    std::uint64_t read(int bytes) {
        if (!ok_ || end_ - at_ < static_cast<std::size_t>(bytes)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | data_[at_++];
        return v;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
    void skip(std::size_t n) {
        if (!ok_ || end_ - at_ < n)
            ok_ = false;
        else
            at_ += n;
    }
    std::size_t at() const { return at_; }
    std::size_t left() const { return ok_ ? end_ - at_ : 0; }
    bool ok() const { return ok_; }

private:
    const std::uint8_t* data_;
    std::size_t at_, end_;
    bool ok_ = true;
};

struct Box {
    std::uint32_t type = 0;
    std::size_t body = 0, end = 0;
};

// The boxes one after another in [begin, end); false at the end or at one that does not fit.
class Boxes {
public:
    Boxes(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), at_(begin), end_(end) {}

    bool next(Box& box) {
        if (at_ == end_ || bad_) return false;
        Bytes b(data_, at_, end_);
        std::uint64_t size = b.u32();
        box.type = b.u32();
        if (size == 1)
            size = b.read(8);
        else if (size == 0)
            size = end_ - at_; // to the end of what holds it
        const std::size_t head = b.at() - at_;
        if (!b.ok() || size < head || size > end_ - at_) {
            bad_ = true;
            return false;
        }
        box.body = at_ + head;
        box.end = at_ + static_cast<std::size_t>(size);
        at_ = box.end;
        return true;
    }
    bool bad() const { return bad_; }

private:
    const std::uint8_t* data_;
    std::size_t at_, end_;
    bool bad_ = false;
};

struct Track {
    std::uint32_t handler = 0;
    std::uint64_t timescale = 0;
    std::uint32_t sampleEntry = 0; // the type of its one sample description
    std::uint32_t descriptions = 0;
    std::int64_t width = 0, height = 0;
    struct Edit {
        std::uint64_t duration = 0;
        std::int64_t mediaTime = 0;
        std::int32_t rate = 0; // 16.16
    };
    std::vector<Edit> edits;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> times; // stts: count, delta
    bool reordered = false;                                     // ctts: pictures out of order
    std::uint32_t sampleSize = 0;                               // stsz: the one size, or 0
    std::vector<std::uint32_t> sizes;
    std::uint64_t samples = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns; // stsc: first chunk, samples per chunk
    std::vector<std::uint64_t> chunks;                              // stco or co64
    bool oddTables = false; // a table this reading does not take (stz2, one of them twice...)
    std::vector<std::uint32_t> seen;
};

// Holds the first fault met while reading; the reading goes on only while there is none.
struct Reading {
    std::string fault;
    bool failed() const { return !fault.empty(); }
    void fail(const char* why) {
        if (fault.empty()) fault = why;
    }
};

// A full box's version; its flags are passed over.
std::uint32_t fullBox(Bytes& b) {
    const auto version = static_cast<std::uint32_t>(b.read(1));
    b.skip(3);
    return version;
}

void readTable(const std::uint8_t* data, const Box& box, Track& t, Reading& r) {
    Bytes b(data, box.body, box.end);
    switch (box.type) {
    case fourcc("stsd"): {
        fullBox(b);
        t.descriptions = b.u32();
        Boxes entries(data, b.at(), box.end);
        Box entry;
        if (t.descriptions >= 1 && entries.next(entry)) {
            t.sampleEntry = entry.type;
            Bytes e(data, entry.body, entry.end);
            e.skip(24); // reserved, reference index, pre-defined and reserved fields
            t.width = static_cast<std::int64_t>(e.read(2));
            t.height = static_cast<std::int64_t>(e.read(2));
            if (!e.ok()) t.width = t.height = 0;
        }
        break;
    }
    case fourcc("stts"): {
        fullBox(b);
        const std::uint32_t n = b.u32();
        if (n > b.left() / 8) return r.fail("a broken table of times");
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t count = b.u32();
            t.times.emplace_back(count, b.u32());
        }
        break;
    }
    case fourcc("ctts"):
        t.reordered = true;
        break;
    case fourcc("stsz"): {
        fullBox(b);
        t.sampleSize = b.u32();
        t.samples = b.u32();
        if (t.sampleSize == 0) {
            if (t.samples > b.left() / 4) return r.fail("a broken table of sizes");
            t.sizes.resize(static_cast<std::size_t>(t.samples));
            for (auto& s : t.sizes) s = b.u32();
        }
        break;
    }
    case fourcc("stsc"): {
        fullBox(b);
        const std::uint32_t n = b.u32();
        if (n > b.left() / 12) return r.fail("a broken table of chunks");
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t first = b.u32(), perChunk = b.u32();
            b.u32(); // the sample description
            t.chunkRuns.emplace_back(first, perChunk);
        }
        break;
    }
    case fourcc("stco"):
    case fourcc("co64"): {
        if (!t.chunks.empty()) t.oddTables = true; // both kinds
        fullBox(b);
        const std::uint32_t n = b.u32();
        const int wide = box.type == fourcc("co64") ? 8 : 4;
        if (n > b.left() / static_cast<std::size_t>(wide)) return r.fail("a broken table of offsets");
        t.chunks.resize(n);
        for (auto& c : t.chunks) c = b.read(wide);
        break;
    }
    case fourcc("stz2"):
        t.oddTables = true;
        break;
    default:
        break;
    }
    if (!b.ok()) r.fail("a table cut short");
}

// Walks the boxes of a track down to its tables; one of them twice is no film of ours.
void readTrack(const std::uint8_t* data, const Box& trak, Track& t, Reading& r) {
    std::vector<Box> stack{trak};
    while (!stack.empty() && !r.failed()) {
        const Box parent = stack.back();
        stack.pop_back();
        Boxes inside(data, parent.body, parent.end);
        Box box;
        while (inside.next(box) && !r.failed()) {
            constexpr std::uint32_t kRead[] = {fourcc("elst"), fourcc("mdhd"), fourcc("hdlr"), fourcc("stsd"),
                                               fourcc("stts"), fourcc("ctts"), fourcc("stsz"), fourcc("stsc")};
            if (std::find(std::begin(kRead), std::end(kRead), box.type) != std::end(kRead)) {
                if (std::find(t.seen.begin(), t.seen.end(), box.type) != t.seen.end()) t.oddTables = true;
                t.seen.push_back(box.type);
            }
            switch (box.type) {
            case fourcc("edts"):
            case fourcc("mdia"):
            case fourcc("minf"):
            case fourcc("stbl"):
                stack.push_back(box);
                break;
            case fourcc("elst"): {
                Bytes b(data, box.body, box.end);
                const std::uint32_t version = fullBox(b);
                const std::uint32_t n = b.u32();
                if (n > b.left() / 12) return r.fail("a broken edit list");
                for (std::uint32_t i = 0; i < n && b.ok(); ++i) {
                    Track::Edit e;
                    e.duration = b.read(version == 1 ? 8 : 4);
                    const std::uint64_t time = b.read(version == 1 ? 8 : 4);
                    e.mediaTime = version == 1 ? static_cast<std::int64_t>(time) : static_cast<std::int32_t>(time);
                    e.rate = static_cast<std::int32_t>(b.u32());
                    t.edits.push_back(e);
                }
                if (!b.ok()) r.fail("an edit list cut short");
                break;
            }
            case fourcc("mdhd"): {
                Bytes b(data, box.body, box.end);
                const std::uint32_t version = fullBox(b);
                b.skip(version == 1 ? 16 : 8);
                t.timescale = b.u32();
                if (!b.ok()) r.fail("a track header cut short");
                break;
            }
            case fourcc("hdlr"): {
                Bytes b(data, box.body, box.end);
                fullBox(b);
                b.u32();
                t.handler = b.u32();
                if (!b.ok()) r.fail("a handler cut short");
                break;
            }
            default:
                readTable(data, box, t, r);
                break;
            }
        }
        if (inside.bad()) r.fail("a box that does not fit in the one that holds it");
    }
}

// Whether every sample of the track lies inside the film: where the decoder would read short.
bool samplesInside(const Track& t, std::size_t size) {
    if (t.sizes.empty() && t.sampleSize == 0 && t.samples > 0) return false;
    if (t.chunkRuns.empty() || t.chunkRuns.front().first != 1) return t.samples == 0;
    std::uint64_t sample = 0;
    for (std::size_t run = 0; run < t.chunkRuns.size(); ++run) {
        const std::uint64_t first = t.chunkRuns[run].first;
        const std::uint64_t last = run + 1 < t.chunkRuns.size() ? t.chunkRuns[run + 1].first : t.chunks.size() + 1;
        if (last <= first || last > t.chunks.size() + 1) return false;
        for (std::uint64_t chunk = first; chunk < last; ++chunk) {
            std::uint64_t end = t.chunks[static_cast<std::size_t>(chunk - 1)];
            if (end > size) return false;
            for (std::uint32_t i = 0; i < t.chunkRuns[run].second; ++i, ++sample) {
                if (sample >= t.samples) return false;
                end += t.sampleSize ? t.sampleSize : t.sizes[static_cast<std::size_t>(sample)];
                if (end > size) return false;
            }
        }
    }
    return sample == t.samples;
}

// av_rescale: a * b / c to the nearest, halves away from zero, for values that are not negative;
// `a` below 2^32 and `b` below 2^31, as the callers check, so the product fits.
std::uint64_t rescale(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return (a * b + c / 2) / c; }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

FilmTiming declined(const std::string& why) {
    FilmTiming t;
    t.declined = why;
    return t;
}

} // namespace

FilmTiming timeFilm(const std::uint8_t* film, std::size_t size) {
    if (!film) return declined("no film");
    Reading r;
    std::optional<Box> moov;
    Boxes top(film, 0, size);
    for (Box box; top.next(box);) {
        if (box.type == fourcc("moof")) return declined("a film in fragments");
        if (box.type == fourcc("moov")) {
            if (moov) return declined("two indexes");
            moov = box;
        }
    }
    if (top.bad() || !moov) return declined("no index");
    std::uint64_t movieScale = 0, movieLength = 0;
    std::vector<Track> tracks;
    Boxes inside(film, moov->body, moov->end);
    bool header = false;
    for (Box box; inside.next(box) && !r.failed();) {
        if (box.type == fourcc("mvex")) return declined("a film in fragments");
        if (box.type == fourcc("mvhd")) {
            if (header) return declined("two film headers");
            header = true;
            Bytes b(film, box.body, box.end);
            const std::uint32_t version = fullBox(b);
            b.skip(version == 1 ? 16 : 8);
            movieScale = b.u32();
            movieLength = b.read(version == 1 ? 8 : 4);
            if (!b.ok()) r.fail("a film header cut short");
        } else if (box.type == fourcc("trak")) {
            readTrack(film, box, tracks.emplace_back(), r);
        }
    }
    if (inside.bad()) r.fail("a box that does not fit in the index");
    if (r.failed()) return declined(r.fault);
    // (All ones in a length means none is known.) The decoder takes a scale past 2^31 - 1 for
    // none (and the length for seconds), and a length that comes to no microsecond for none.
    if (movieScale == 0 || movieScale > 0x7fffffff || movieLength == 0 || movieLength >= 0xffffffffu ||
        rescale(movieLength, kTimeBase, movieScale) == 0)
        return declined("no length");

    const Track* video = nullptr;
    for (const Track& t : tracks) {
        if (t.samples > kMostSamples) return declined("more samples than a film of ours");
        if (t.oddTables || !samplesInside(t, size)) return declined("samples outside the film");
        if (t.handler != fourcc("vide")) continue;
        if (video) return declined("two tracks of pictures");
        video = &t;
    }
    if (!video) return declined("no pictures");
    const Track& v = *video;
    if (v.sampleEntry != fourcc("avc1") || v.descriptions != 1) return declined("pictures of another kind than H.264");
    if (v.width <= 0 || v.height <= 0 || v.width > kLargestSide || v.height > kLargestSide) return declined("its size");
    if (v.reordered) return declined("pictures out of order");
    if (v.timescale == 0 || v.timescale > 0x7fffffff) return declined("no time scale");
    // A steady rate: every picture lasts as long as the first, but for the last one.
    if (v.times.size() != 2 || v.times[1].first != 1 || v.times[0].first == 0 || v.times[0].second == 0)
        return declined("an unsteady rate");
    const std::uint64_t steady = v.times[0].first, step = v.times[0].second, lastStep = v.times[1].second;
    if (steady + 1 != v.samples) return declined("times for another number of pictures");
    // One edit, the whole film from its start at its own speed.
    if (v.edits.size() != 1 || v.edits[0].mediaTime != 0 || v.edits[0].rate != 0x10000 || v.edits[0].duration == 0 ||
        v.edits[0].duration >= 0xffffffffu)
        return declined("an edit of its own");

    // Only the pictures that begin inside the edit are shown (FFmpeg's mov_fix_index).
    const std::uint64_t editEnd = rescale(v.edits[0].duration, v.timescale, movieScale);
    const std::uint64_t shown = std::min<std::uint64_t>(v.samples, (editEnd + step - 1) / step);
    if (shown == 0) return declined("no picture inside its edit");

    // The decoder's frame rate (av_guess_frame_rate): the track's own, which the average rate and
    // the rate the pictures give for themselves would override only in cases declined here.
    const std::uint64_t common = std::gcd(v.timescale, step);
    const std::uint64_t rateNum = v.timescale / common, rateDen = step / common;
    if (static_cast<double>(rateNum) / static_cast<double>(rateDen) > 200) return declined("too fast");
    const std::uint64_t allSteps = steady * step + lastStep;
    const std::uint64_t off = lastStep > step ? lastStep - step : step - lastStep;
    if (10 * off * 1000 >= 999 * allSteps) return declined("an average rate far from its own");
    const double frameSeconds = static_cast<double>(rateDen) / static_cast<double>(rateNum);

    FilmTiming t;
    t.timed = true;
    t.width = static_cast<std::int32_t>(v.width);
    t.height = static_cast<std::int32_t>(v.height);
    t.duration = static_cast<double>(rescale(movieLength, kTimeBase, movieScale)) / static_cast<double>(kTimeBase);
    const double timeBase = 1 / static_cast<double>(v.timescale);
    const double lastStart = static_cast<double>((shown - 1) * step) * timeBase;
    t.lastEnd = lastStart + frameSeconds;
    if (t.duration > 0 && t.lastEnd + kShortfall < t.duration)
        t.lateError = "stops at " + seconds(t.lastEnd) + " of its " + seconds(t.duration);
    return t;
}

} // namespace vigil
