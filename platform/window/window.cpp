#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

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
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t textureWidth = 0, textureLines = 0;
    WindowFrameLayout layout = {0, 0, 0, 0};
    WindowRect picture = {0, 0, 0, 0};
    bool userSized = false;      // the user resized the window: it keeps that size
    bool settingSize = false;    // a size change of our own is on its way
    bool closed = false;         // Closed has been called
    WindowRemote remote;
    bool remoteConnected = false;
    std::vector<uint8_t> rgb;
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

// Hooks the handlers on the window's X display (none for other drivers).
void WatchDisplay(SDL_Window* sdlWindow) {
    g_DisplayFault = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetErrorHandler(DisplayError);
    XSetIOErrorHandler(ConnectionLostNote);
    XSetIOErrorExitHandler(info.info.x11.display, ConnectionLost, nullptr);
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

// True while the window can be drawn; a display fault noted by the
// handlers ends the run here, on the main thread.
bool DisplayUsable() {
    if (g_DisplayFault.load()) EndRun(g_DisplayFaultText);
    return !g_Window->closed;
}

void AudioCallback(void* context, Uint8* stream, int bytes) {
    static_cast<WindowAudioQueue*>(context)->Take(reinterpret_cast<int16_t*>(stream), size_t(bytes) / 4);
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
// it) and a texture of the frame buffer's size.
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
    if (w.texture && w.textureWidth == layout.FbWidth && w.textureLines == layout.XfbHeight) return true;
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, layout.FbWidth,
                                  layout.XfbHeight);
    w.textureWidth = w.texture ? layout.FbWidth : 0;
    w.textureLines = w.texture ? layout.XfbHeight : 0;
    if (!w.texture) {
        Fail("SDL_CreateTexture");
        return false;
    }
    SDL_SetTextureScaleMode(w.texture, SDL_ScaleModeNearest);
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
    // Presenting keeps the frame loop's clock: no waiting for the display.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    // The software renderer draws the same pixels on every host; the picture
    // is small enough for it.
    SDL_Renderer* renderer = sdlWindow ? SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        if (error) *error = SDL_GetError();
        if (sdlWindow) SDL_DestroyWindow(sdlWindow);
        SDL_Quit();
        return false;
    }
    g_Window = new HostState();
    HostState& w = *g_Window;
    w.config = config;
    w.window = sdlWindow;
    w.renderer = renderer;
    WatchDisplay(sdlWindow);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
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
            w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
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
        if (w.texture) SDL_DestroyTexture(w.texture);
        SDL_DestroyRenderer(w.renderer);
        SDL_DestroyWindow(w.window);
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
        layout.YOrigin != w.layout.YOrigin || layout.ViHeight != w.layout.ViHeight || !w.texture) {
        if (!TakeLayout(w, layout)) return;
    }
    if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) return;
    int clientWidth = 0, clientHeight = 0;
    if (SDL_GetRendererOutputSize(w.renderer, &clientWidth, &clientHeight) != 0) return Fail("SDL_GetRendererOutputSize");
    const WindowRect frame = WindowPlaceFrame(w.picture, w.layout, clientWidth, clientHeight);
    if (frame.Width <= 0 || frame.Height <= 0) return;
    VIHostShownRgb(&w.rgb);
    if (w.rgb.size() != size_t(width) * lines * 3) return;
    if (SDL_UpdateTexture(w.texture, nullptr, w.rgb.data(), int(width * 3)) != 0) return Fail("SDL_UpdateTexture");
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(w.renderer) != 0) return Fail("SDL_RenderClear");
    const SDL_Rect target = {frame.X, frame.Y, frame.Width, frame.Height};
    if (SDL_RenderCopy(w.renderer, w.texture, nullptr, &target) != 0) return Fail("SDL_RenderCopy");
    SDL_RenderPresent(w.renderer);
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
    if (g_Window) SDL_GetRendererOutputSize(g_Window->renderer, &w, &h);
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
