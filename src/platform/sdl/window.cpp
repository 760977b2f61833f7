#include "platform/sdl/window.hpp"

#include "platform/core/input.hpp"
#include "platform/sdl/desktop.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

namespace vigil {

namespace {

std::optional<Key> keyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return Key::Escape; // the phone's back key
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    default:
        break;
    }
    if ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9))
        return keyFromName(std::string(1, static_cast<char>(sym)));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return keyFromName(std::string(1, static_cast<char>('1' + (sym - SDLK_KP_1))));
    if (sym == SDLK_KP_0) return Key::Num0;
    return std::nullopt;
}

} // namespace

WindowPlace fitInto(const WindowPlace& wanted, const ScreenArea& area, const FrameBorders& b) {
    WindowPlace p = wanted;
    const int roomW = area.width - b.left - b.right, roomH = area.height - b.top - b.bottom;
    p.width = std::max(ScreenLayout::kMinVirtualWidth, std::min(p.width, roomW));
    p.height = std::max(ScreenLayout::kVirtualHeight, std::min(p.height, roomH));
    const int frameW = p.width + b.left + b.right, frameH = p.height + b.top + b.bottom;
    // Moved in from the right and bottom first, so a frame larger than the area keeps its top
    // left corner (the title bar, to move it by) on the screen.
    if (p.x) p.x = std::max(area.x, std::min(*p.x, area.x + area.width - frameW));
    if (p.y) p.y = std::max(area.y, std::min(*p.y, area.y + area.height - frameH));
    return p;
}

std::pair<int, int> Window::fittingSize(int areaWidth, int areaHeight) {
    // Room for a title bar and borders, which the desktop adds outside the window's own size.
    constexpr int kFrameWidth = 16, kFrameHeight = 48;
    const int scale = std::max(1, std::min((areaWidth - kFrameWidth) / ScreenLayout::kMinVirtualWidth,
                                           (areaHeight - kFrameHeight) / ScreenLayout::kVirtualHeight));
    return {ScreenLayout::kMinVirtualWidth * scale, ScreenLayout::kVirtualHeight * scale};
}

namespace {

// SDL falls back to drivers that show nothing when there is no display; only a run that asks for
// one by name (the tests, with SDL_VIDEODRIVER) may have it.
bool showsNothing(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The display whose screen holds the top left corner of a place, or none.
std::optional<int> displayAt(int x, int y) {
    const SDL_Rect corner{x, y, 64, 32};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_HasIntersection(&corner, &bounds)) return d;
    }
    return std::nullopt;
}

std::optional<ScreenArea> usableArea(int display) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return std::nullopt;
    return ScreenArea{r.x, r.y, r.w, r.h};
}

// A desktop's frame before the window has one to measure: a title bar and thin borders.
constexpr FrameBorders kLikelyBorders{32, 4, 4, 4};

// The picture is at most 320x144 pixels scaled up by whole pixels: SDL's software renderer draws
// it in a millisecond or two and needs no GPU driver, and its window surface goes to the X server
// through shared memory. Through OpenGL the same window loads the GL driver (under Mesa's software
// GL that is LLVM: about 90 MB more resident, a start three times as slow and three times the CPU
// in a fight). SDL_RENDER_DRIVER (and SDL_FRAMEBUFFER_ACCELERATION) in the environment still
// choose, for a player who wants the GPU and its vsync.
SDL_Renderer* createRenderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* named = SDL_getenv("SDL_RENDER_DRIVER");
    if (named && *named) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC))
            return r;
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

} // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    // Touches come as touches and clicks as clicks: one tap each, never a second synthetic one.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The screen may dim as usual until the game asks to keep it awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The desktop groups the window with the installed desktop entry by these names: X11 docks
    // match WM_CLASS to its StartupWMClass, Wayland ones the app id to the entry's file name.
    // SDL 2.26 takes WM_CLASS from the program's file name ("vigil") unless told, and reads
    // these when its video starts; a player's own value in the environment wins.
    SDL_SetHint(SDL_HINT_APP_NAME, "Vigil");
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopId, 0);
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool askedForOne = asked && *asked;
    // Said before SDL probes for a display, which only adds the Wayland library's own complaint.
    if (!askedForOne && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        error = kNoDisplay;
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        const bool noDisplay = !askedForOne && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY");
        error = noDisplay ? kNoDisplay : std::string("SDL could not start its video: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        return nullptr;
    }
    if (!askedForOne && showsNothing(SDL_GetCurrentVideoDriver())) {
        error = kNoDisplay;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    // The display the window opens on: the one showing its remembered place, else the first. A
    // place and size kept from another screen (a larger one, one unplugged since) are fitted to
    // it, so nothing of the window, and so no control, is off the screen.
    WindowPlace want;
    const std::optional<int> shown = options.x && options.y ? displayAt(*options.x, *options.y) : std::nullopt;
    if (shown) {
        want.x = options.x;
        want.y = options.y;
    }
    const std::optional<ScreenArea> area = usableArea(shown.value_or(0));
    std::tie(want.width, want.height) = area ? fittingSize(area->width, area->height) : std::pair{640, 576};
    if (options.width > 0 && options.height > 0) {
        want.width = options.width;
        want.height = options.height;
    }
    if (area) want = fitInto(want, *area, kLikelyBorders);
    const int x = want.x ? *want.x : SDL_WINDOWPOS_CENTERED, y = want.y ? *want.y : SDL_WINDOWPOS_CENTERED;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const int width = want.width, height = want.height;
    w->window_ = SDL_CreateWindow("Vigil", x, y, width, height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w->placed_.width = width;
    w->placed_.height = height;
    w->notePlace();
    SDL_SetWindowMinimumSize(w->window_, ScreenLayout::kMinVirtualWidth, ScreenLayout::kVirtualHeight);
    w->renderer_ = createRenderer(w->window_);
    if (!w->renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(w->renderer_, &info) == 0) w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // With vsync the display paces presents and the cap only guards against a display that
    // reports vsync without keeping it; without, the cap is the frame rate.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(w->window_);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60;
    w->frameSeconds_ = w->vsync_ ? 0.9 / hz : 1.0 / 60.0;
    // Now that the desktop has framed it, the frame itself must fit too.
    w->fitOnDisplay();
    w->relayout();
    w->gamepads_ = std::make_unique<Gamepads>();
    // Opened in a window first, so that leaving full screen comes back to the player's size.
    if (options.fullscreen) w->toggleFullscreen();
    return w;
}

Window::~Window() {
    gamepads_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void Window::relayout() {
    stale_ = true;
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &dw, &dh);
    SDL_GetWindowSize(window_, &ww, &wh);
    deviceScaleX_ = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1;
    deviceScaleY_ = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1;
    pixelHeight_ = dh;
    deviceWidth_ = dw;
    deviceHeight_ = dh;
    layout_ = layoutScreen(dw, dh);
}

void Window::fitOnDisplay() {
    if (fullscreen()) return;
    const int display = SDL_GetWindowDisplayIndex(window_);
    const auto area = usableArea(display >= 0 ? display : 0);
    if (!area) return;
    FrameBorders b;
    if (SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0) b = {};
    WindowPlace now;
    int x = 0, y = 0;
    SDL_GetWindowSize(window_, &now.width, &now.height);
    SDL_GetWindowPosition(window_, &x, &y);
    now.x = x - b.left;
    now.y = y - b.top;
    const WindowPlace fitted = fitInto(now, *area, b);
    if (fitted.width != now.width || fitted.height != now.height)
        SDL_SetWindowSize(window_, fitted.width, fitted.height);
    // Set as the inside's place, which is what SDL reads back.
    if (fitted.x != now.x || fitted.y != now.y) SDL_SetWindowPosition(window_, *fitted.x + b.left, *fitted.y + b.top);
}

void Window::notePlace() {
    if (fullscreen()) return;
    int ww = 0, wh = 0, x = 0, y = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowPosition(window_, &x, &y);
    if (ww > 0 && wh > 0) {
        placed_.width = ww;
        placed_.height = wh;
    }
    // A window asked for at a place gets its frame there and sits inside it; what SDL reports is
    // the inside. Kept as the frame's place, the window comes back where it was, not a title bar
    // lower at every start.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
    placed_.x = x - left;
    placed_.y = y - top;
}

WindowPlace Window::place() const {
    WindowPlace p = placed_;
    p.fullscreen = fullscreen();
    return p;
}

void Window::setIcon(int width, int height, const std::uint32_t* rgba) {
    // Packed 0xRRGGBBAA words are SDL's RGBA8888; the surface only borrows the pixels.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(rgba), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGBA8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void Window::tapAt(float windowX, float windowY, Input& input) const {
    // A tap on the bars around the picture is no tap on the game.
    if (const auto tap = layout_.toVirtual(windowX * deviceScaleX_, windowY * deviceScaleY_)) input.queueTap(*tap);
}

void Window::pointAt(int windowX, int windowY, bool held, Input& input) const {
    input.setPointer(
        layout_.toVirtual(static_cast<float>(windowX) * deviceScaleX_, static_cast<float>(windowY) * deviceScaleY_),
        held);
}

void Window::handleKey(int sym, std::uint16_t mod, bool repeat, Input& input, WindowEvents& events) {
    if (repeat) return;
    if (sym == SDLK_F11 || (sym == SDLK_RETURN && (mod & KMOD_ALT))) {
        toggleFullscreen();
        events.moved = true;
        return;
    }
    if (sym == SDLK_F12) {
        events.screenshot = true;
        return;
    }
    if (sym == SDLK_F9) {
        events.record = true;
        return;
    }
    if (sym == SDLK_F3) {
        events.overlay = true;
        return;
    }
    if (sym == SDLK_F5) {
        events.reload = true;
        return;
    }
    if (const auto key = keyOf(sym)) input.queueKey(*key);
}

void Window::handleWindowEvent(int event, Input& input, WindowEvents& events) {
    switch (event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Only a focus the window had can be lost: some drivers report a loss before any gain.
        if (focused_) input.queueFocusLost();
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimised_ = true;
        input.queueFocusLost();
        break;
    // Hidden is also what a window goes through while it is made, so it suspends without pausing.
    case SDL_WINDOWEVENT_HIDDEN:
        minimised_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        if (minimised_) events.resumed = true;
        minimised_ = false;
        // Mapped, it has the desktop's frame to measure: the frame must be on the screen too.
        if (event == SDL_WINDOWEVENT_SHOWN) fitOnDisplay();
        relayout();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
        relayout();
        notePlace();
        events.moved = true;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        fitOnDisplay();
        relayout();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        stale_ = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        input.setPointer(std::nullopt, false);
        break;
    default:
        break;
    }
}

WindowEvents Window::poll(Input& input) {
    WindowEvents events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (gamepads_ && gamepads_->handle(e, input)) continue;
        switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            events.quit = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            background_ = true;
            input.queueFocusLost();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (background_) events.resumed = true;
            background_ = false;
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(e.window.event, input, events);
            break;
        // A screen plugged in, out or turned: the window stays whole on one.
        case SDL_DISPLAYEVENT:
            fitOnDisplay();
            relayout();
            notePlace();
            events.moved = true;
            break;
        case SDL_KEYDOWN:
            handleKey(e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0, input, events);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                tapAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y), input);
                pointAt(e.button.x, e.button.y, true, input);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointAt(e.button.x, e.button.y, false, input);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                pointAt(e.motion.x, e.motion.y, (e.motion.state & SDL_BUTTON_LMASK) != 0, input);
            break;
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                tapAt(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh), input);
            }
            break;
        default:
            break;
        }
    }
    return events;
}

void Window::waitForEvent() { SDL_WaitEventTimeout(nullptr, 100); }

void Window::present(const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return;
    // Without a window manager a switch to full screen may bring no event at all: the drawing
    // area itself says when the layout is stale.
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    if (outW != deviceWidth_ || outH != deviceHeight_) relayout();
    // The same picture again (the title standing still, a pause) is not sent again: uploading,
    // scaling and swapping an unchanged frame is most of what an idle window costs.
    if (!stale_ && frame.width == shownWidth_ && frame.pixels == shown_) return;
    shown_ = frame.pixels;
    shownWidth_ = frame.width;
    stale_ = false;
    ++presents_;
    if (!texture_ || textureWidth_ != frame.width) {
        if (texture_) SDL_DestroyTexture(texture_);
        // Packed 0xRRGGBBAA, the frame's own layout: the upload is a plain copy.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                     frame.height);
        if (!texture_) return;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        textureWidth_ = frame.width;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The frame may still have the width of the layout before a resize: size it by its own.
    const int w = static_cast<int>(std::lround(static_cast<float>(frame.width) * layout_.scale));
    const int h = static_cast<int>(std::lround(static_cast<float>(frame.height) * layout_.scale));
    const SDL_Rect dest{(outW - w) / 2, (outH - h) / 2, w, h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

void Window::pace() {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto period = static_cast<Uint64>(frameSeconds_ * frequency);
    Uint64 now = SDL_GetPerformanceCounter();
    const Uint64 target = lastPresent_ + period;
    // Far behind (a stall, the first frame): start counting from now instead of catching up.
    if (lastPresent_ == 0 || now > target + period) {
        lastPresent_ = now;
        return;
    }
    while (now < target) {
        const double ms = static_cast<double>(target - now) * 1000.0 / frequency;
        SDL_Delay(ms >= 2 ? static_cast<Uint32>(ms - 1) : 1);
        now = SDL_GetPerformanceCounter();
    }
    lastPresent_ = target;
}

void Window::toggleFullscreen() {
    if (coverage_) {
        // Back from covering the screen by hand: the frame, the size and the place it had.
        coverage_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, placed_.width, placed_.height);
        if (placed_.x && placed_.y) SDL_SetWindowPosition(window_, *placed_.x, *placed_.y);
    } else if (fullscreen()) {
        SDL_SetWindowFullscreen(window_, 0);
    } else {
        notePlace();
        SDL_Rect bounds{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (withoutWindowManager(window_) && SDL_GetDisplayBounds(display, &bounds) == 0) {
            // No one would act on SDL's request, and SDL would lay out for a screen the window
            // does not cover: a frameless window over the whole screen is the same to the eye.
            coverage_ = true;
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            SDL_RaiseWindow(window_);
        } else {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    relayout();
}

bool Window::fullscreen() const {
    return coverage_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void showErrorBox(const std::string& message) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vigil", message.c_str(), nullptr);
}

} // namespace vigil
