/*
 * Brings changed data files into a running game and draws debug panels over it. DataWatcher
 * gathers changed names from inotify; beforeFrame asks it for the settled ones and passes their
 * kinds to reload, which reloadAll also calls with every kind. A reload takes in art and balance
 * values first, then restarts the scene, and keeps the error text when a step fails. That text and
 * the overlay switch decide whether the screen gets a callback to drawOver. While the overlay
 * shows, frameTook must be told each frame's times: it fills the ring that the averages and the
 * graph read.
 */
#include "app/workbench.hpp"

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "platform/render/pixelFont.hpp"
#include "platform/render/renderer.hpp"
#include "pools/objectPool.hpp"
#include "state/balance.hpp"
#include "state/balanceFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>

namespace vigil {

namespace fs = std::filesystem;

// --- the watcher -------------------------------------------------------------------------------

DataWatcher::DataWatcher(const fs::path& dataDir) {
    // Non-blocking, because settled() reads on the game's own thread until nothing is left: a
    // blocking read would stop the frame until the next file change.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // A save by rename arrives as a move into the folder; one written in place as a close.
    constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
    for (const DataKind& kind : kDataKinds) {
        // A folder that cannot be watched is left out and the others still count. The watch covers
        // the folder's direct entries only, as inotify does not look into subfolders.
        const int wd = inotify_add_watch(fd_, (dataDir / kind.folder).c_str(), kMask);
        if (wd >= 0) kinds_[wd] = &kind;
    }
    // With no folder watched the descriptor has no use; -1 makes settled() return nothing and
    // keeps the destructor from closing it again.
    if (kinds_.empty()) {
        ::close(fd_);
        fd_ = -1;
    }
}

DataWatcher::~DataWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

// Takes in all waiting events, then hands the names over once no further change has come for
// kSettle. Each new change starts that wait again, so a group of files saved together comes out as
// one list and causes one reload.
std::vector<std::string> DataWatcher::settled(std::chrono::steady_clock::time_point now) {
    if (fd_ < 0) return {};
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a header and then e->len bytes of padded name. The step
            // comes before the checks below, so a skipped record is still passed over.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const auto kind = kinds_.find(e->wd);
            // An event without a name concerns the watched folder itself, not a file in it.
            if (kind == kinds_.end() || e->len == 0) continue;
            const std::string name = e->name;
            // An editor's own files beside the one it saves (.swp, name~, .#name) are not data.
            const std::string extension = kind->second->extension;
            // The length is tested first, as the subtraction in the compare would wrap below zero
            // for a name shorter than the extension. A name that is nothing but the extension is
            // dropped too.
            if (name.size() <= extension.size() ||
                name.compare(name.size() - extension.size(), extension.size(), extension) != 0 || name[0] == '.')
                continue;
            const std::string folder = kind->second->folder;
            changed_.insert(folder.empty() ? name : folder + "/" + name);
            lastChange_ = now;
        }
    }
    if (changed_.empty() || now - lastChange_ < kSettle) return {};
    std::vector<std::string> out(changed_.begin(), changed_.end());
    // Names are handed out once: if the reload fails, the next try comes with another save or with
    // reloadAll.
    changed_.clear();
    return out;
}

// --- reloading ---------------------------------------------------------------------------------

Workbench::Workbench(Game& game, GameScreen& screen, const fs::path& dataDir, bool overlay)
    : game_(game), screen_(screen), dataDir_(dataDir), watcher_(dataDir),
      font_(std::make_unique<PixelFont>(screen.pictures())) {
    if (!watcher_.watching())
        game_.log().warning("the data folder " + dataDir.string() + " is not watched for changes (F5 reads it again)");
    // Going through the toggle also starts the measuring and the counters, which setting the flag
    // alone would not.
    if (overlay) toggleOverlay();
}

// The world was given the address of times_ and the screen a callback holding this object; both
// are taken back before they dangle.
Workbench::~Workbench() {
    game_.engine().world.measureFrames(nullptr);
    screen_.overlay = nullptr;
}

// Returns true only when a reload succeeded, so that the caller can end a recording there. A
// failed reload and a frame without changes both give false.
bool Workbench::beforeFrame() {
    // A look at the folder a few times a second is all a person saving a file can tell apart.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLook_) return false;
    nextLook_ = now + std::chrono::milliseconds(50);
    const auto files = watcher_.settled(now);
    if (files.empty()) return false;
    std::set<DataReload> what;
    std::string names;
    for (const auto& f : files) {
        const auto slash = f.find('/');
        // A name without a slash lies in the data folder itself and matches the kind whose folder
        // is empty.
        const std::string folder = slash == std::string::npos ? std::string() : f.substr(0, slash);
        // The loop does not stop at the first match: kinds that share a folder are all reloaded,
        // and the set holds each of them once.
        for (const DataKind& k : kDataKinds)
            if (folder == k.folder) what.insert(k.reload);
        names += (names.empty() ? "" : ", ") + f;
    }
    return reload(what, names);
}

bool Workbench::reloadAll() {
    std::set<DataReload> what;
    for (const DataKind& k : kDataKinds) what.insert(k.reload);
    return reload(what, "every data file (F5)");
}

// The steps run in the order art, balance, scene, and the first that fails keeps the later ones
// from running. Only the scene restart happens whatever `what` holds.
bool Workbench::reload(const std::set<DataReload>& what, const std::string& files) {
    Engine& engine = game_.engine();
    std::string error;
    bool ok = true;
    // Compared again after a failure, to see whether a reader has already logged the fault and
    // avoid a second line for it.
    const int errorsBefore = engine.log.count(LogLevel::Error);
    if (what.count(DataReload::Art)) {
        ok = screen_.reloadArt(error);
        // The font is built from the art's pictures, so new art needs a new font.
        if (ok) font_ = std::make_unique<PixelFont>(screen_.pictures());
    }
    // New values are in before the scene restarts, so what it makes as it starts uses them; and
    // out again when the scene data does not read.
    std::optional<Balance> before;
    if (ok && what.count(DataReload::Balance)) {
        auto balance = readBalance(dataDir_ / "balance.json", error);
        ok = balance.has_value();
        // `before` is filled only when the new values go in, so further down it also tells whether
        // there is anything to put back.
        if (ok) {
            before = balanceOf(engine);
            engine.gameData.put(std::move(*balance));
        }
    }
    // The scene restarts on whatever reads, even after new art alone: what it shows is made
    // as it starts.
    if (ok) ok = engine.world.reloadData(error);
    // Reached with `before` set only if the scene did not reload; when art or balance failed, the
    // old values were never replaced.
    if (!ok && before) engine.gameData.put(std::move(*before));
    if (ok) {
        // The windows that paused the game went with the old scene: the new one starts running.
        engine.clock.setTimeScale(1);
        error_.clear();
        engine.log.info("reloaded " + files + ": scene \"" + engine.world.sceneName() + "\" restarted");
        engine.notices.post("DATA RELOADED", 2);
    } else {
        // The fault is in the log as the reader wrote it, and the screen shows the same; a reader
        // that writes no line of its own (the balance values') has it written here.
        error_ = error;
        if (engine.log.count(LogLevel::Error) == errorsBefore) engine.log.error(error);
        engine.log.warning("reload of " + files + " failed: the game runs on with the data it had");
    }
    // Needed on both paths: a new error must bring up its panel, and a success takes it away
    // unless the overlay is on.
    showOverlayWhenNeeded();
    return ok;
}

void Workbench::toggleOverlay() {
    overlay_ = !overlay_;
    // Measured only while shown: a frame without the overlay pays one test for it.
    game_.engine().world.measureFrames(overlay_ ? &times_ : nullptr);
    // Averages and bars cover only the frames measured from here on.
    framesSeen_ = 0;
    secondStart_ = std::chrono::steady_clock::now();
    // The write count and the second begin together, otherwise the first rate would be spread over
    // the time the overlay was hidden.
    writesAtSecond_ = game_.observedStore().writes();
    showOverlayWhenNeeded();
}

void Workbench::showOverlayWhenNeeded() {
    if (overlay_ || !error_.empty())
        screen_.overlay = [this](Frame& f) { drawOver(f); };
    else
        screen_.overlay = nullptr;
}

void Workbench::frameTook(double logic, double drawing) {
    // Capped at `logic`, so the remainder stored for logic cannot fall below zero.
    const double physics = std::min(times_.fixedSteps, logic);
    frames_[nextFrame_] = {static_cast<float>((logic - physics) * 1000), static_cast<float>(physics * 1000),
                           static_cast<float>(drawing * 1000)};
    // nextFrame_ is the slot written next; once the ring is full, that is the oldest frame.
    nextFrame_ = (nextFrame_ + 1) % kFrames;
    framesSeen_ = std::min(framesSeen_ + 1, kFrames);
    const auto now = std::chrono::steady_clock::now();
    const double second = std::chrono::duration<double>(now - secondStart_).count();
    if (second >= 1) {
        const std::uint64_t writes = game_.observedStore().writes();
        // Divided by the time that really passed, as a frame seldom ends on the full second: 30
        // writes in 1.2 s give 25.
        writesPerSecond_ = static_cast<double>(writes - writesAtSecond_) / second;
        writesAtSecond_ = writes;
        secondStart_ = now;
    }
}

// --- drawing -----------------------------------------------------------------------------------

namespace {

constexpr Tint kPanel{0.05f, 0.04f, 0.09f, 0.8f};
constexpr Tint kText{0.95f, 0.93f, 0.85f, 1};
constexpr Tint kDim{0.62f, 0.64f, 0.72f, 1};
constexpr Tint kLogic{0.38f, 0.62f, 0.98f, 1};
constexpr Tint kPhysics{0.42f, 0.86f, 0.45f, 1};
constexpr Tint kDrawing{0.98f, 0.62f, 0.24f, 1};
constexpr Tint kTrigger{0.42f, 0.96f, 0.55f, 0.9f};
constexpr Tint kBody{1.0f, 0.85f, 0.3f, 0.9f};
constexpr Tint kErrorPanel{0.32f, 0.04f, 0.06f, 0.88f};
constexpr Tint kErrorTitle{1.0f, 0.82f, 0.36f, 1};

// What the pixel font can draw: its letters, digits and few signs; a double quote becomes a
// single one, anything else a question mark.
std::string drawable(std::string_view text, const PixelFont& font) {
    std::string out;
    for (char c : text) {
        if (c == '"') c = '\'';
        if (c == '\n' || c == '\t') c = ' ';
        // Each byte is judged alone, so a UTF-8 character of two bytes without glyphs becomes two
        // question marks.
        out += c == ' ' || font.glyph(c) ? c : '?';
    }
    return out;
}

// The pattern may use only floating-point conversions, three at most; unused arguments are
// ignored, and text beyond 95 characters is cut off.
std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// A pool's kind in a few letters: the templates' names are long and alike.
std::string shortName(std::string_view kind) {
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"regularSlash", "slash"},        {"regularDamage", "dmg"}, {"critDamage", "crit"},
        {"enemyDamage", "hurt"},          {"magicDamage", "magic"}, {"explosion", "boom"},
        {"doubleStrifeEffect", "double"}, {"signLowSp", "low sp"},  {"signHeal", "heal"},
    };
    for (const auto& [name, brief] : names)
        if (kind == name) return std::string(brief);
    // Six letters fit the "%-6s" column of the pool cells; a shorter name is taken whole.
    return std::string(kind.substr(0, 6));
}

// `right` and `bottom` lie just outside the box. The sides leave out the top and bottom rows, so
// no pixel is filled twice as long as the box is at least 2 by 2.
void outline(Canvas& canvas, int left, int top, int right, int bottom, const Tint& tint) {
    canvas.fillRect(left, top, right, top + 1, tint);
    canvas.fillRect(left, bottom - 1, right, bottom, tint);
    canvas.fillRect(left, top + 1, left + 1, bottom - 1, tint);
    canvas.fillRect(right - 1, top + 1, right, bottom - 1, tint);
}

} // namespace

void Workbench::drawOver(Frame& frame) {
    Canvas canvas(frame, columns_);
    if (overlay_) {
        // Drawn first, so that the overlay's panel stays readable over the marks; the error goes
        // over both.
        drawBodies(canvas);
        drawOverlay(canvas);
    }
    if (!error_.empty()) drawError(canvas);
}

// Marks each active object that has a trigger or a body: an outline for the trigger's area, a
// small cross at the position for a body. Without a main camera the view centres on the origin at
// zoom 1.
void Workbench::drawBodies(Canvas& canvas) {
    const World& world = game_.engine().world;
    const SceneObject* cameraObject = world.find("Main Camera");
    const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
    Vec3 eye = cameraObject ? cameraObject->position() : Vec3{};
    if (camera) eye.x = camera->viewCentreX(eye.x, static_cast<float>(canvas.width()));
    // The renderer's own view of the world: the camera's centre, y up, its zoom.
    const float zoom = camera && camera->orthographic && camera->orthographicSize > 0
                           ? static_cast<float>(Renderer::kHeight) / (2 * camera->orthographicSize)
                           : 1.0f;
    const float centreX = static_cast<float>(canvas.width()) / 2, centreY = static_cast<float>(Renderer::kHeight) / 2;
    for (const SceneObject* o : world.objects()) {
        if (!o->activeInHierarchy()) continue;
        const auto* trigger = o->get<Trigger2D>();
        const auto* body = o->get<Body2D>();
        if (!trigger && !body) continue;
        const Vec3 at = o->position();
        // Screen rows grow downwards while the world's y grows upwards, hence the minus. With the
        // centre at (160, 100), zoom 2 and the eye at (10, 0), an object at (15, 20) lands on
        // (170, 60).
        const float x = centreX + (at.x - eye.x) * zoom, y = centreY - (at.y - eye.y) * zoom;
        if (trigger) {
            const float cx = x + trigger->offsetX * zoom, cy = y - trigger->offsetY * zoom;
            const float hw = trigger->width * zoom / 2, hh = trigger->height * zoom / 2;
            // The far edges are kept at least 2 pixels from the near ones, so a tiny trigger still
            // shows.
            outline(canvas, snapToPixel(cx - hw), snapToPixel(cy - hh),
                    std::max(snapToPixel(cx + hw), snapToPixel(cx - hw) + 2),
                    std::max(snapToPixel(cy + hh), snapToPixel(cy - hh) + 2), kTrigger);
        }
        if (body) {
            const int px = snapToPixel(x), py = snapToPixel(y);
            // The end is exclusive: from px - 2 to px + 3 makes five pixels with the position in
            // the middle.
            canvas.fillRect(px - 2, py, px + 3, py + 1, kBody);
            canvas.fillRect(px, py - 2, px + 1, py + 3, kBody);
        }
    }
}

void Workbench::drawOverlay(Canvas& canvas) {
    Engine& engine = game_.engine();
    const PixelFont& font = *font_;
    const int line = font.lineHeight();
    // The rows are collected before anything is drawn, because the panel behind them takes its
    // size from their number and widest text.
    std::vector<std::pair<std::string, Tint>> rows;
    rows.emplace_back(drawable(engine.world.sceneName(), font) + format("  T %.1f S", engine.clock.time()), kText);

    // The frame: the last second's averages, then each of the last frames as a bar.
    FrameCost sum, peak;
    const std::size_t counted = std::min<std::size_t>(framesSeen_, 60);
    for (std::size_t i = 0; i < counted; ++i) {
        // Walks back from the newest frame; adding kFrames keeps the index from going below zero.
        // With nextFrame_ at 3, i = 0 reads slot 2 and i = 3 reads the last slot.
        const FrameCost& f = frames_[(nextFrame_ + kFrames - 1 - i) % kFrames];
        sum.logic += f.logic, sum.physics += f.physics, sum.drawing += f.drawing;
    }
    for (std::size_t i = 0; i < framesSeen_; ++i) {
        const FrameCost& f = frames_[i];
        peak.logic = std::max(peak.logic, f.logic + f.physics + f.drawing);
    }
    // At least 1, since no frame is counted yet just after the overlay is switched on.
    const double n = std::max<double>(1, static_cast<double>(counted));
    rows.emplace_back(format("FRAME %.2f MS", (sum.logic + sum.physics + sum.drawing) / n), kText);
    // The graph is drawn just above the row added next, which holds its three figures.
    const std::size_t graphRow = rows.size();
    rows.emplace_back(format("U %.2f P %.2f D %.2f", sum.logic / n, sum.physics / n, sum.drawing / n), kDim);

    const auto* keep = &game_.observedStore();
    std::string note = keep->workerNote();
    rows.emplace_back(format("STORE %.1f W/S", writesPerSecond_), kText);
    rows.emplace_back("SAVE " + drawable(note.empty() ? std::string("in memory") : note, font), kDim);

    // The pools: live copies of each template beside the members waiting in its list.
    if (const SceneObject* poolObject = engine.world.find("ObjectPool"))
        if (const auto* pool = poolObject->get<objectPool>()) {
            // One pass counts the active objects by name, so each pool below needs a lookup
            // instead of a pass of its own. Enemies are counted by tag, whatever their names.
            std::unordered_map<std::string_view, int> live;
            int enemies = 0;
            for (const SceneObject* o : engine.world.objects()) {
                if (!o->activeInHierarchy()) continue;
                ++live[o->name()];
                if (o->tag() == "Enemy") ++enemies;
            }
            rows.emplace_back("POOL  LIVE / WAITING", kDim);
            std::string pair;
            int inRow = 0;
            for (std::size_t k = 0; k < static_cast<std::size_t>(PoolKey::Count); ++k) {
                const auto key = static_cast<PoolKey>(k);
                const PoolEntry& entry = pool->pools[key];
                const SceneObject* original = entry.original.get();
                // A pool without a template shows 0 live.
                const int alive = original ? live[original->name()] : 0;
                const std::string name = shortName(poolKindName(key));
                char cell[48];
                std::snprintf(cell, sizeof cell, "%-6s %d/%zu", name.c_str(), alive, entry.waiting.size());
                pair += (inRow ? "  " : "") + std::string(cell);
                // Two cells make a row. With an odd number of pools the last cell is still in
                // `pair` after the loop and shares its row with the enemies; with an even number
                // they stand alone.
                if (++inRow == 2) {
                    rows.emplace_back(drawable(pair, font), kText);
                    pair.clear();
                    inRow = 0;
                }
            }
            char cell[48];
            std::snprintf(cell, sizeof cell, "%-6s %d/%zu", "enemy", enemies, pool->enemyPool.size());
            rows.emplace_back(drawable(pair + (inRow ? "  " : "") + cell, font), kText);
        }

    int width = 0;
    for (const auto& [text, tint] : rows) width = std::max(width, font.width(text));
    constexpr int kGraphHeight = 16;
    const int graphWidth = static_cast<int>(kFrames);
    width = std::max(width, graphWidth) + 4;
    // The 5 is the 2 pixels above the first row and the 3 below the graph: ten rows of 8 pixels
    // give 80 + 16 + 5 = 101.
    const int height = static_cast<int>(rows.size()) * line + kGraphHeight + 5;
    canvas.fillRect(0, 0, std::min(width, canvas.width()), height, kPanel);
    int top = 2;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r == graphRow) {
            // The graph: a bar a frame, newest on the right, logic under physics under drawing,
            // on a scale of whole milliseconds that holds the tallest.
            const float scale = std::max(1.0f, std::ceil(peak.logic));
            const int base = top + kGraphHeight;
            for (std::size_t i = 0; i < framesSeen_; ++i) {
                // Runs from the oldest measured frame to the newest. The newest always takes the
                // rightmost column, so a ring not yet full leaves the left of the graph empty.
                const FrameCost& f = frames_[(nextFrame_ + kFrames - framesSeen_ + i) % kFrames];
                const int x = 2 + graphWidth - static_cast<int>(framesSeen_) + static_cast<int>(i);
                int y = base;
                for (const auto& [ms, tint] :
                     {std::pair{f.logic, kLogic}, std::pair{f.physics, kPhysics}, std::pair{f.drawing, kDrawing}}) {
                    // On a scale of 8 ms, parts of 4, 1 and 2 ms become 8, 2 and 4 pixels, stacked
                    // upwards as y moves. A part that rounds to nothing is skipped.
                    const int h = static_cast<int>(std::lround(ms / scale * kGraphHeight));
                    if (h <= 0) continue;
                    canvas.fillRect(x, y - h, x + 1, y, tint);
                    y -= h;
                }
            }
            canvas.fillRect(2, base, 2 + graphWidth, base + 1, kDim);
            font.drawLine(canvas, format("%.0f MS", scale), 4 + graphWidth - font.width(format("%.0f MS", scale)), top,
                          kDim);
            top += kGraphHeight + 3;
        }
        font.drawLine(canvas, rows[r].first, 2, top, rows[r].second);
        top += line;
    }
}

void Workbench::drawError(Canvas& canvas) {
    const PixelFont& font = *font_;
    const int line = font.lineHeight();
    // The 6 leaves a margin of 3 pixels on either side of the wrapped text.
    font.lines(drawable(error_, font), canvas.width() - 6, lines_);
    // One line more than the text for the title. The panel grows upwards from the bottom edge:
    // three lines of 8 pixels make it 4 * 8 + 5 = 37 high.
    const int height = static_cast<int>(lines_.size() + 1) * line + 5;
    const int top = canvas.height() - height;
    canvas.fillRect(0, top, canvas.width(), canvas.height(), kErrorPanel);
    font.drawLine(canvas, "DATA DOES NOT READ: F5 TRIES AGAIN", 3, top + 2, kErrorTitle);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        font.drawLine(canvas, lines_[i], 3, top + 2 + static_cast<int>(i + 1) * line, kText);
}

} // namespace vigil
