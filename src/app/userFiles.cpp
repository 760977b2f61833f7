#include "app/userFiles.hpp"

#include "platform/store/sqlite/sqliteStore.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace vigil {

namespace fs = std::filesystem;

namespace {

// Local time to the millisecond, so the names sort in the order the files were made.
std::string stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two parts agree; padding 7 to "007" keeps
    // text order equal to time order.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s-%03d", buf, static_cast<int>(ms));
    return out;
}

fs::path freshName(const fs::path& dir, const std::string& extension) {
    const std::string base = "vigil-" + stamp();
    fs::path p = dir / (base + extension);
    std::error_code ec;
    // A second file in the same millisecond gets "-2", the next "-3". A failed check counts as not
    // existing, which ends the loop.
    for (int n = 2; fs::exists(p, ec); ++n) p = dir / (base + "-" + std::to_string(n) + extension);
    return p;
}

} // namespace

fs::path userDataFolder() { return defaultSavePath().parent_path(); }

fs::path newLogFile(const fs::path& folder, int keep) {
    const fs::path dir = folder / "logs";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<fs::path> old;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("vigil-", 0) == 0 && it->path().extension() == ".log") old.push_back(it->path());
    }
    // Oldest first, by the time in their names; those named after now were named while the clock
    // was ahead and it has been set back since: older than any other, they go first (else every
    // start would remove the log of the run before it, while they stayed).
    const std::string now = "vigil-" + stamp();
    std::sort(old.begin(), old.end(), [&now](const fs::path& a, const fs::path& b) {
        const std::string an = a.filename().string(), bn = b.filename().string();
        const bool aheadA = an > now, aheadB = bn > now;
        return aheadA != aheadB ? aheadA : an < bn;
    });
    const std::size_t room = keep > 1 ? static_cast<std::size_t>(keep - 1) : 0;
    for (std::size_t i = 0; i + room < old.size(); ++i) fs::remove(old[i], ec);
    return freshName(dir, ".log");
}

fs::path newScreenshotFile(const fs::path& folder) {
    const fs::path dir = folder / "screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return freshName(dir, ".png");
}

fs::path newRecordingFile(const fs::path& folder) {
    const fs::path dir = folder / "recordings";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return freshName(dir, ".vrec");
}

} // namespace vigil
