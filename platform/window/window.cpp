#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ax/axhost.h"
#include "platform/kpad/kpad.h"
#include "platform/kpad/kpadscript.h"
#include "platform/os/os.h"
#include "platform/vi/viframe.h"
#include "platform/window/windowaudio.h"
#include "platform/window/windowinput.h"
#include "platform/wpad/wpad.h"

namespace window {

// The sound queue holds at most 96 ms (32 mixer frames of 3 ms), so the
// sound stays under a tenth of a second behind the picture.
constexpr size_t kQueueFrames = 32 * 96;
// The audio device's own buffer: 512 stereo frames, 16 ms.
constexpr uint16_t kDeviceFrames = 512;
constexpr int kSampleRate = 32000;

struct HostState {
    HostWindowConfig config;
    SDL_Window* window = nullptr;
    Display* x11 = nullptr;  // the window's X display (none for other drivers)
    SDL_Surface* staging = nullptr;  // the frame, for a scaled copy
    WindowFrameLayout layout = {0, 0, 0, 0};
    WindowRect picture = {0, 0, 0, 0};
    bool userSized = false;      // the user resized the window: it keeps that size
    bool settingSize = false;    // a size change of our own is on its way
    bool closed = false;         // Closed has been called
    // The size of the user's choosing at which the window could not be
    // drawn (0 x 0 for none): not tried again until the size changes.
    int32_t undrawableWidth = 0;
    int32_t undrawableHeight = 0;
    WindowRemote remote;
    bool remoteConnected = false;
    SDL_AudioDeviceID audio = 0;
    std::unique_ptr<WindowAudioQueue> queue;
};

HostState* g_Window = nullptr;

// A display that fails under the window (an error of the X server about the
// window, the connection lost) ends the run instead of the program: the
// default handlers of X would exit at once, with the engine's threads
// running. The handlers note the first fault; the main thread acts on it.
std::atomic<bool> g_DisplayFault{false};
char g_DisplayFaultText[256] = "";

int DisplayError(Display* display, XErrorEvent* event) {
    if (!g_DisplayFault.exchange(true)) {
        char text[128] = "";
        XGetErrorText(display, event->error_code, text, sizeof text);
        snprintf(g_DisplayFaultText, sizeof g_DisplayFaultText, "the display reported an error (%s, request %u)",
                 text, unsigned(event->request_code));
    }
    return 0;
}

// After the connection is lost X calls nothing further; returning from
// here, instead of exiting, leaves the program to shut down.
int ConnectionLostNote(Display*) { return 0; }
void ConnectionLost(Display*, void*) {
    if (!g_DisplayFault.exchange(true)) {
        snprintf(g_DisplayFaultText, sizeof g_DisplayFaultText, "the connection to the display was lost");
    }
}

// Hooks the handlers on the window's X display and gives it (none for other
// drivers).
Display* WatchDisplay(SDL_Window* sdlWindow) {
    g_DisplayFault = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    XSetErrorHandler(DisplayError);
    XSetIOErrorHandler(ConnectionLostNote);
    XSetIOErrorExitHandler(info.info.x11.display, ConnectionLost, nullptr);
    return info.info.x11.display;
}

// Ends the run as closing the window does: once, the window hidden at once.
void EndRun(const char* why) {
    HostState& w = *g_Window;
    if (w.closed) return;
    w.closed = true;
    if (why) OSReport("Window: %s; the run ends as at the power button.\n", why);
    if (!g_DisplayFault.load()) SDL_HideWindow(w.window);
    if (w.config.Closed) w.config.Closed(w.config.ClosedContext);
}

// An error of the window's library after the window opened ends the run
// instead of the program.
void Fail(const char* call) {
    char why[512];
    snprintf(why, sizeof why, "%s failed: %s", call, SDL_GetError());
    EndRun(why);
}

// A size the user gave the window at which it cannot be drawn leaves the
// window without a picture until it is resized, and the run going on.
void NotDrawable(HostState& w, int32_t width, int32_t height, const char* why) {
    w.undrawableWidth = width;
    w.undrawableHeight = height;
    OSReport("Window: no picture at %d x %d (%s); it shows again at a smaller size.\n", int(width), int(height), why);
}

// True while the window can be drawn; a display fault noted by the
// handlers ends the run here, on the main thread.
bool DisplayUsable() {
    if (g_DisplayFault.load()) EndRun(g_DisplayFaultText);
    return !g_Window->closed;
}

void AudioCallback(void* context, Uint8* stream, int bytes) {
    static_cast<WindowAudioQueue*>(context)->Take(reinterpret_cast<int16_t*>(stream), size_t(bytes) / 4);
}

// The sound library's ALSA back end prints the library's own error lines on
// stderr (eight of them when the host has no sound card) before it reports
// the failure. While the device is opened those lines go nowhere: the
// failure comes back through SDL_GetError and the run logs it once. The
// handler is set through the library SDL loaded, if it loaded one.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

AlsaSetErrorHandler AlsaErrorSetter() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) return nullptr;
    auto setter = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    // The library stays loaded by SDL; this look-up's reference is let go.
    dlclose(alsa);
    return setter;
}

void MixerSink(const int16_t* samples, uint32_t pairs, void* context) {
    static_cast<WindowAudioQueue*>(context)->Put(samples, pairs);
}

void Flushed(void*) { HostWindowPresent(); }

WindowKey KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP: return WINDOW_KEY_UP;
        case SDLK_DOWN: return WINDOW_KEY_DOWN;
        case SDLK_LEFT: return WINDOW_KEY_LEFT;
        case SDLK_RIGHT: return WINDOW_KEY_RIGHT;
        case SDLK_1: return WINDOW_KEY_1;
        case SDLK_2: return WINDOW_KEY_2;
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return WINDOW_KEY_PLUS;
        case SDLK_EQUALS: return WINDOW_KEY_EQUALS;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return WINDOW_KEY_MINUS;
        case SDLK_ESCAPE: return WINDOW_KEY_ESCAPE;
        case SDLK_HOME: return WINDOW_KEY_HOME;
        default: return WINDOW_KEY_OTHER;
    }
}

WindowKey ButtonOf(uint8_t button) {
    if (button == SDL_BUTTON_LEFT) return WINDOW_MOUSE_LEFT;
    if (button == SDL_BUTTON_RIGHT) return WINDOW_MOUSE_RIGHT;
    return WINDOW_KEY_OTHER;
}

// The frame's rectangle in window coordinates, where mouse events are.
WindowRect MouseFrame(const HostState& w) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    return WindowPlaceFrame(w.picture, w.layout, width, height);
}

void PointAt(HostState& w, int32_t x, int32_t y) {
    float pointer[2];
    // A window without area keeps the last pointer.
    if (WindowPointerFromMouse(MouseFrame(w), x, y, pointer)) w.remote.Point(pointer[0], pointer[1]);
}

// A new video mode: the picture's size, the window's (unless the user sized
// it) and a staging picture of the frame buffer's size.
bool TakeLayout(HostState& w, const WindowFrameLayout& layout) {
    w.layout = layout;
    w.picture = WindowPictureSize(w.config.Wide, layout);
    if (!w.userSized && w.picture.Width > 0) {
        int width = 0, height = 0;
        SDL_GetWindowSize(w.window, &width, &height);
        if (width != w.picture.Width || height != w.picture.Height) {
            w.settingSize = true;
            SDL_SetWindowSize(w.window, w.picture.Width, w.picture.Height);
        }
    }
    if (w.staging && w.staging->w == layout.FbWidth && w.staging->h == layout.XfbHeight) return true;
    if (w.staging) SDL_FreeSurface(w.staging);
    w.staging = SDL_CreateRGBSurfaceWithFormat(0, layout.FbWidth, layout.XfbHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!w.staging) {
        Fail("SDL_CreateRGBSurfaceWithFormat");
        return false;
    }
    return true;
}

// Draws the shown frame at frame in the window's surface, nearest neighbour,
// black around it. At 1:1 on a surface of the frame's pixel format it is
// converted straight into the surface.
bool DrawFrame(HostState& w, SDL_Surface* surface, const WindowRect& frame) {
    const SDL_Rect target = {frame.X, frame.Y, frame.Width, frame.Height};
    const bool direct = frame.Width == w.layout.FbWidth && frame.Height == w.layout.XfbHeight &&
                        surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0;
    if (direct) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        uint32_t* pixels = static_cast<uint32_t*>(surface->pixels) + size_t(frame.Y) * size_t(surface->pitch / 4) + size_t(frame.X);
        VIHostShownXrgb(pixels, size_t(surface->pitch / 4));
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        if (SDL_MUSTLOCK(w.staging) && SDL_LockSurface(w.staging) != 0) return false;
        VIHostShownXrgb(static_cast<uint32_t*>(w.staging->pixels), size_t(w.staging->pitch / 4));
        if (SDL_MUSTLOCK(w.staging)) SDL_UnlockSurface(w.staging);
        SDL_Rect scaled = target;
        // Nearest neighbour between surfaces of one format.
        if (SDL_BlitScaled(w.staging, nullptr, surface, &scaled) != 0) return false;
    }
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, surface->w, frame.Y},
                              {0, frame.Y + frame.Height, surface->w, surface->h - frame.Y - frame.Height},
                              {0, frame.Y, frame.X, frame.Height},
                              {frame.X + frame.Width, frame.Y, surface->w - frame.X - frame.Width, frame.Height}};
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0 && SDL_FillRect(surface, &bar, black) != 0) return false;
    }
    return true;
}

}  // namespace window

using namespace window;

bool HostWindowOpen(const HostWindowConfig& config, std::string* error, std::string* audioFault) {
    if (audioFault) audioFault->clear();
    if (g_Window) {
        if (error) *error = "a window is open already";
        return false;
    }
    // The engine takes SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display the library would pick a driver that draws nowhere;
    // one named in SDL_VIDEODRIVER is taken as asked.
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool chosen = driver && *driver;
    if (!chosen && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
        if (error) *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    if (!chosen && current && (!strcmp(current, "offscreen") || !strcmp(current, "dummy"))) {
        if (error) *error = std::string("no display the window's library can show a window on (it found only \"") + current + "\")";
        SDL_Quit();
        return false;
    }
    const int32_t width = config.Wide ? WINDOW_WIDTH_16x9 : WINDOW_WIDTH_4x3;
    const int32_t lines = config.Lines > 0 ? config.Lines : 480;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (config.Hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    SDL_Window* sdlWindow = SDL_CreateWindow(config.Title ? config.Title : "", SDL_WINDOWPOS_UNDEFINED,
                                             SDL_WINDOWPOS_UNDEFINED, width, lines, flags);
    // The window's own surface: the frame is converted and scaled on the
    // processor, the same pixels on every host.
    SDL_Surface* surface = sdlWindow ? SDL_GetWindowSurface(sdlWindow) : nullptr;
    if (!surface) {
        if (error) *error = SDL_GetError();
        if (sdlWindow) SDL_DestroyWindow(sdlWindow);
        SDL_Quit();
        return false;
    }
    g_Window = new HostState();
    HostState& w = *g_Window;
    w.config = config;
    w.window = sdlWindow;
    w.x11 = WatchDisplay(sdlWindow);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(sdlWindow);
    if (config.Audio) {
        std::string fault;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            fault = SDL_GetError();
        } else {
            w.queue = std::make_unique<WindowAudioQueue>(kQueueFrames);
            SDL_AudioSpec want{};
            want.freq = kSampleRate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kDeviceFrames;
            want.callback = AudioCallback;
            want.userdata = w.queue.get();
            SDL_AudioSpec have{};
            // The device converts from the mixer's format where it must.
            const AlsaSetErrorHandler alsaErrors = AlsaErrorSetter();
            if (alsaErrors) alsaErrors(QuietAlsaError);
            w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (alsaErrors) alsaErrors(nullptr);
            if (!w.audio) {
                fault = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            } else if (!AXHostAddOutputSink(MixerSink, w.queue.get())) {
                fault = "the mixer takes no further output";
                SDL_CloseAudioDevice(w.audio);
                w.audio = 0;
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            } else {
                SDL_PauseAudioDevice(w.audio, 0);
            }
        }
        if (!fault.empty() && audioFault) *audioFault = fault;
        if (!w.audio) w.queue.reset();
    }
    VIHostSetFlushSink(Flushed, nullptr);
    return true;
}

void HostWindowClose() {
    if (!g_Window) return;
    HostState& w = *g_Window;
    VIHostSetFlushSink(nullptr, nullptr);
    if (w.audio) {
        // Out of the mixer first, so no frame reaches a closed queue.
        AXHostRemoveOutputSink(MixerSink, w.queue.get());
        SDL_CloseAudioDevice(w.audio);
        const uint64_t dropped = w.queue->Dropped();
        if (dropped) {
            OSReport("Window: %" PRIu64 " frames of sound (of 1/%d s) were dropped to keep the sound within %u ms.\n",
                     dropped, kSampleRate, unsigned(kQueueFrames * 1000 / kSampleRate));
        }
    }
    // After a display fault the window is left as it is: over a lost
    // connection nothing can be ended any more, and ending a window that
    // went from the display would raise errors the library hands to the
    // default handler of X, which exits.
    const bool lost = g_DisplayFault.load();
    if (!lost) {
        if (w.staging) SDL_FreeSurface(w.staging);
        SDL_DestroyWindow(w.window);
        // A window another program destroyed after the last step makes
        // the display report an error for ours: DisplayError takes it here,
        // as SDL_Quit puts back the default handler of X, which would exit
        // the program with its threads running.
        if (w.x11) XSync(w.x11, False);
    }
    delete g_Window;
    g_Window = nullptr;
    if (lost) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        SDL_Quit();
    }
}

bool HostWindowIsOpen() { return g_Window != nullptr; }

void HostWindowSetTitle(const char* title) {
    if (g_Window && title) SDL_SetWindowTitle(g_Window->window, title);
}

void HostWindowPresent() {
    if (!g_Window || !DisplayUsable()) return;
    HostState& w = *g_Window;
    uint32_t width = 0, lines = 0, yOrigin = 0, viHeight = 0;
    if (!VIHostGetFrameLayout(&width, &lines, &yOrigin, &viHeight)) return;
    const WindowFrameLayout layout = {int32_t(width), int32_t(lines), int32_t(yOrigin), int32_t(viHeight)};
    if (layout.FbWidth != w.layout.FbWidth || layout.XfbHeight != w.layout.XfbHeight ||
        layout.YOrigin != w.layout.YOrigin || layout.ViHeight != w.layout.ViHeight || !w.staging) {
        if (!TakeLayout(w, layout)) return;
    }
    if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) return;
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(w.window, &clientWidth, &clientHeight);
    if (clientWidth == w.undrawableWidth && clientHeight == w.undrawableHeight) return;
    // The library reckons a window surface's bytes in an int: a client
    // area beyond that would overflow its sums, so it is not asked for.
    if (int64_t(clientWidth) * int64_t(clientHeight) * 4 > INT32_MAX) {
        return NotDrawable(w, clientWidth, clientHeight, "its picture would take more than 2 GiB");
    }
    // The surface is made anew after a resize, so it is asked for each time.
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) {
        // Larger than the display can draw (beyond its largest texture, its
        // memory): the user's size, so a smaller one shows the picture again.
        if (w.userSized) return NotDrawable(w, clientWidth, clientHeight, SDL_GetError());
        return Fail("SDL_GetWindowSurface");
    }
    const WindowRect frame = WindowPlaceFrame(w.picture, w.layout, surface->w, surface->h);
    if (frame.Width <= 0 || frame.Height <= 0) return;
    if (!DrawFrame(w, surface, frame)) return Fail("drawing the frame");
    if (SDL_UpdateWindowSurface(w.window) != 0) return Fail("SDL_UpdateWindowSurface");
    DisplayUsable();
}

void HostWindowPump() {
    if (!g_Window) return;
    HostState& w = *g_Window;
    // Events of a window that failed are not read: its connection may be gone.
    if (!DisplayUsable()) return;
    SDL_Event event;
    bool redraw = false;
    while (g_Window && SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: EndRun(nullptr); break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: EndRun(nullptr); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Our own change to the picture's size keeps the
                        // window following the video mode; the user's ends that.
                        if (w.settingSize) {
                            w.settingSize = false;
                        } else {
                            w.userSized = true;
                        }
                        redraw = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESTORED: redraw = true; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: w.remote.ReleaseAll(); break;
                    default: break;
                }
                break;
            case SDL_MOUSEMOTION: PointAt(w, event.motion.x, event.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                PointAt(w, event.button.x, event.button.y);
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    w.remote.Press(ButtonOf(event.button.button));
                } else {
                    w.remote.Release(ButtonOf(event.button.button));
                }
                break;
            case SDL_MOUSEWHEEL: {
                int32_t notches = event.wheel.y;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                w.remote.Turn(notches);
                break;
            }
            case SDL_KEYDOWN:
                if (!event.key.repeat) w.remote.Press(KeyOf(event.key.keysym.sym));
                break;
            case SDL_KEYUP: w.remote.Release(KeyOf(event.key.keysym.sym)); break;
            default: break;
        }
    }
    // A resized or uncovered window shows the frame on show again at once.
    if (redraw) HostWindowPresent();
    if (g_Window) DisplayUsable();
}

void HostWindowStepHook(int64_t step, void* script) {
    HostWindowPump();
    if (script) {
        KPADHostApplyScript(step, script);
        return;
    }
    WPADHostSetStep(step);
    if (!g_Window) return;
    HostState& w = *g_Window;
    if (!w.remoteConnected) {
        w.remoteConnected = true;
        WPADSetDevice(WPAD_CHAN0, WPAD_DEV_CORE);
        KPADHostNotifyConnect(WPAD_CHAN0, WPAD_REASON_CONNECTED);
    }
    KPADHostQueueSample(WPAD_CHAN0, w.remote.TakeSample());
}

void HostWindowClientSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (g_Window) SDL_GetWindowSize(g_Window->window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

WindowRect HostWindowFrameRect() {
    if (!g_Window) return WindowRect{0, 0, 0, 0};
    int32_t width = 0, height = 0;
    HostWindowClientSize(&width, &height);
    return WindowPlaceFrame(g_Window->picture, g_Window->layout, width, height);
}

uint64_t HostWindowAudioDropped() { return g_Window && g_Window->queue ? g_Window->queue->Dropped() : 0; }
