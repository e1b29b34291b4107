/*
 * Runs phonesim's window. run_window checks the options, the screen area and the display, installs
 * the signal flag, starts SDL video and, unless muted, audio, then hands everything to a
 * WindowRun. WindowRun::open makes the window, renderer and textures, which loop then uses one
 * frame a pass: read the stop flag, handle events, look at the watched image, let time pass by the
 * script or the pacer, follow the sound, draw and present. Every change to the phone goes through
 * the hooks; a failure that did not halt the phone is kept in error_ and ends the loop at its next
 * check.
 */
#include "window.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

#include "audio.h"
#include "chrome.h"
#include "display_check.h"
#include "drawing.h"
#include "file_watch.h"
#include "gui_keys.h"
#include "key_bindings.h"
#include "keypad.h"
#include "lights.h"
#include "pacer.h"
#include "png_file.h"
#include "readback.h"
#include "status_lines.h"
#include "stop_signals.h"

namespace phonesim::window {

namespace {

static_assert(sizeof(Rgba) == 4, "pixels go to SDL as RGBA bytes");

// The longest wait for events in real time, which paces the loop at about 1000 / 16 = 62 frames a
// second.
constexpr uint32_t kFrameMs = 16;
constexpr uint64_t kLitFrames = 8;  // how long a press from the keyboard shows on its button
constexpr uint64_t kWatchMs = 250;  // how often a watched image is looked at
const char* const kKeySummary = "keys: F1 F2 soft, F3 call, F4/Esc end, Enter, arrows, 0-9 * #, Space pause";

Error sdl_error(const std::string& what) { return Error{what + ": " + SDL_GetError()}; }

// One deleter for all three SDL handles, chosen by overload, so each SdlPtr<T> frees its handle
// with the matching destroy call.
struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <class T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// SDL_Init and SDL_Quit, paired also on the early returns.
class SdlVideo {
 public:
  // ok_ records whether the subsystem started, so the destructor quits it only when it was
  // started.
  SdlVideo() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~SdlVideo() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

SDL_Rect sdl_rect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

class WindowRun {
 public:
  // watch_ exists only when a file was named, starting from that file's stamp at the time the run
  // is made.
  WindowRun(Simulator& sim, const WindowOptions& options, const WindowHooks& hooks, ScreenArea& screen,
            const StopSignals& signals, Audio* audio)
      : sim_(sim), options_(options), hooks_(hooks), screen_(screen), signals_(signals), audio_(audio),
        layout_(Layout::make(screen.framebuffer().width(), screen.framebuffer().height(), options.zoom)),
        pacer_(options.speed, options.paused) {
    if (!options.watch.empty()) watch_.emplace(stamp_of(options.watch));
  }

  // Must succeed before loop is called: draw and read_back use the renderer and both textures.
  Status open() {
    // The phone's pixels are shown as blocks, never smoothed.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A window this small needs no graphics card: SDL's software renderer shows the same pixels
    // on every machine, and leaves the GL driver stack (and what it never frees) unloaded. The
    // environment's SDL_RENDER_DRIVER still wins over these hints.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   layout_.width, layout_.height, SDL_WINDOW_SHOWN));
    if (!window_) return sdl_error("cannot open the window");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    // When the renderer of SDL's own choosing cannot be made, the software renderer is asked for
    // by name before giving up.
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) return sdl_error("cannot draw in the window");
    // The screen texture is streaming and framebuffer-sized because it is rewritten every frame
    // and scaled into layout_.screen; the chrome texture covers the whole window and is rewritten
    // only when its ChromeState changes.
    screen_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                            int(screen_.framebuffer().width()),
                                            int(screen_.framebuffer().height())));
    chrome_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                            layout_.width, layout_.height));
    if (!screen_texture_ || !chrome_texture_) return sdl_error("cannot make the window's textures");
    return {};
  }

  Status loop() {
    // last holds the tick count of the previous frame, so the pacer is given the real milliseconds
    // between frames.
    uint64_t last = SDL_GetTicks64();
    while (!closed_) {
      if (const int sig = signals_.received()) {
        tell(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") + ": the window closes and the run ends");
        break;
      }
      const bool scripted = scripted_time();
      SDL_Event ev;
      // A scripted frame does not wait: it takes only what is already queued, so the script runs
      // as fast as frames are drawn. After a first event, the rest of the queue is drained without
      // waiting.
      if (SDL_WaitEventTimeout(&ev, scripted ? 0 : int(kFrameMs))) {
        handle(ev);
        while (!closed_ && SDL_PollEvent(&ev)) handle(ev);
      }
      // error_ is set by events that ran a failing step or could not queue a scripted event.
      if (!error_.ok()) return error_;
      const uint64_t now = SDL_GetTicks64();
      // With frames of about 16 ms, the image is looked at about every 16th frame (250 / 16 is
      // about 15.6).
      if (watch_ && now - last_look_ >= kWatchMs) {
        last_look_ = now;
        if (watch_->look(stamp_of(options_.watch))) reload();
      }
      // While a script drives time the pacer is not asked, so the phone's time moves only through
      // the script's steps.
      if (scripted) {
        if (Status s = script_step(); !s) return s;
      } else if (!sim_.halted()) {
        if (const uint64_t ticks = pacer_.elapse(now - last)) {
          // A failing advance ends the window only when the phone did not halt; a fault stays on
          // show.
          if (Status s = hooks_.advance(ticks); !s && !sim_.halted()) return s;
        }
      }
      // last moves on also in scripted and halted frames, so when real time resumes the pacer is
      // not handed the whole stretch that passed meanwhile.
      last = now;
      hear();
      if (Status s = draw(); !s) return s;
      SDL_RenderPresent(renderer_.get());
      // frame_ counts presented frames; a key lit from the keyboard goes dark when it reaches
      // lit_until_.
      ++frame_;
    }
    return {};
  }

 private:
  Simulator& sim_;
  const WindowOptions& options_;
  const WindowHooks& hooks_;
  ScreenArea& screen_;
  const StopSignals& signals_;
  Audio* audio_;  // none: a silent window
  Layout layout_;
  Pacer pacer_;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> screen_texture_, chrome_texture_;
  // The ChromeState last painted into chrome_texture_; empty until the first draw, so the first
  // frame always paints.
  std::optional<ChromeState> shown_chrome_;
  std::optional<ChangeDetector> watch_;
  uint64_t last_look_ = 0;
  RgbaImage lit_screen_;  // the screen in the display light, when that is below full
  std::string note_ = kKeySummary;
  std::optional<uint32_t> lit_key_;
  uint64_t lit_until_ = 0;  // frame; a held mouse button keeps its key lit regardless
  bool mouse_held_ = false;
  uint64_t frame_ = 0;
  // Index of the next script command; while it is below the script's size, time is scripted.
  size_t next_command_ = 0;
  // Frames still to let pass before the next script command is read.
  uint32_t frames_to_wait_ = 0;
  bool closed_ = false;
  // The first failure from a step the window ran or an event it queued; later ones do not replace
  // it.
  Status error_;

  void reload() {
    // A halted phone is not reloaded; the note tells the user to start over instead.
    if (sim_.halted()) {
      tell("the image changed, but the phone stopped at a fault: start phonesim again to run the new image");
      return;
    }
    const Status s = hooks_.reload();
    // The halt is checked before the status, so a reloaded applet that faults is reported as a
    // fault whether or not the reload failed.
    if (sim_.halted()) note_ = "reloaded; the applet faulted";
    else if (s) note_ = "reloaded";
    else tell("reload failed: " + s.error() + "; waiting for the next change");
  }

  // A note in the status line and on stderr.
  void tell(const std::string& text) {
    note_ = text;
    if (hooks_.notice) hooks_.notice(text);
  }

  void hear() {
    if (!audio_) return;
    for (const std::string& n : audio_->follow(sim_)) tell(n);
    // Sound pauses when the phone halted, or when the pacer is paused in real time; a running
    // script keeps it playing even while paused, since scripted time does not stop for the pause.
    audio_->set_paused(sim_.halted() || (pacer_.paused() && !scripted_time()));
  }

  // E.g. a script whose last command is a frames command of 10 stays scripted for 10 more frames,
  // then the window carries on in real time.
  bool scripted_time() const { return next_command_ < options_.script.size() || frames_to_wait_ > 0; }

  void handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_KEYDOWN:
        // Key repeats are dropped, so a held computer key presses the phone's key once.
        if (ev.key.repeat) break;
        if (std::optional<WindowAction> a = key_action(ev.key.keysym.sym, ev.key.keysym.mod)) act(*a, false);
        break;
      case SDL_TEXTINPUT:
        if (std::optional<WindowAction> a = text_action(ev.text.text)) act(*a, false);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button != SDL_BUTTON_LEFT) break;
        // Only a left press on a keypad button counts; mouse_held_ keeps the key lit until the
        // release.
        if (const KeypadButton* b = layout_.button_at(ev.button.x, ev.button.y)) {
          mouse_held_ = true;
          act({WindowAction::Kind::PhoneKey, b->code}, true);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // The release clears the light only when the press began on a button.
        if (ev.button.button == SDL_BUTTON_LEFT && mouse_held_) {
          mouse_held_ = false;
          lit_key_.reset();
        }
        break;
      default:
        break;
    }
  }

  void act(const WindowAction& a, bool from_mouse) {
    switch (a.kind) {
      case WindowAction::Kind::Close:
        closed_ = true;
        return;
      case WindowAction::Kind::Pause:
        pacer_.toggle_pause();
        note_ = pacer_.paused() ? "paused" : "running again";
        return;
      case WindowAction::Kind::Redraw:
        // Redraw does nothing once the phone has halted; its note stays as it was.
        if (sim_.halted()) return;
        note_ = "redraw";
        run("redraw");
        return;
      case WindowAction::Kind::PhoneKey:
        lit_key_ = a.code;
        // A mouse press lights the key until its release (UINT64_MAX is never reached); a keyboard
        // press lights it for kLitFrames, e.g. pressed at frame 100 it is lit through frame 107.
        lit_until_ = from_mouse ? UINT64_MAX : frame_ + kLitFrames;
        press(a.code);
        return;
    }
  }

  void press(uint32_t code) {
    if (sim_.halted()) {
      note_ = describe_key(code) + ": the run has stopped, keys do nothing";
      return;
    }
    // The top GUI page is read before the step, so the note can tell whether that page is still
    // held after the press.
    const std::vector<Resource> pages = of_kind(sim_.resources(), resource::gui_page);
    // The last gui_page resource is taken as the top; 0 when none is held, and the note then says
    // the press is lost.
    const uint32_t top = pages.empty() ? 0 : pages.back().id;
    std::string key = std::to_string(code);
    // The step names the key by its entry in key_names when it has one, and by its number
    // otherwise.
    for (const KeyName& k : key_names())
      if (k.code == code) key = std::string(k.name);
    // When the step fails, the note keeps its old text; run has already kept the failure unless
    // the phone halted.
    if (!run("key " + key)) return;
    if (!top) {
      note_ = describe_key(code) + ": no GUI page is open, the press is lost";
    } else {
      note_ = describe_key(code) + " to GUI page " + std::to_string(top) +
              (holds(sim_.resources(), resource::gui_page, top) ? ": it stays open" : ": it closed");
    }
  }

  // A step from the window; a fault stays on show, any other failure ends the window.
  bool run(const std::string& step) {
    Status s = hooks_.run_step(step);
    if (!s && !sim_.halted() && error_.ok()) error_ = Error{s.error()};
    return s.ok();
  }

  Status script_step() {
    // Called only while scripted_time() holds: a pending frames count is spent one a frame before
    // any further command is read, so next_command_ is still within the script when a command is
    // taken.
    if (frames_to_wait_ > 0) {
      --frames_to_wait_;
      return {};
    }
    const WindowCommand& c = options_.script[next_command_++];
    // Prefixes a failure with the command's FILE:LINE.
    auto at = [&](const std::string& what) { return Error{c.origin + ": " + what}; };
    switch (c.kind) {
      case WindowCommand::Kind::Step:
        if (sim_.halted()) return {};  // the phone has stopped; the window's own commands still run
        note_ = c.text;
        // A step fails the script only when it failed without halting the phone.
        if (Status s = hooks_.run_step(c.text); !s && !sim_.halted()) return at(s.error());
        return {};
      case WindowCommand::Kind::Shot:
      case WindowCommand::Kind::WindowShot: {
        // The frame is drawn first, so the read-back sees the phone's current state before
        // anything is presented.
        if (Status s = draw(); !s) return s;
        const bool screen_only = c.kind == WindowCommand::Kind::Shot;
        Result<RgbaImage> shown = read_back(screen_only ? layout_.screen : Rect{0, 0, layout_.width, layout_.height});
        if (!shown) return at(shown.error());
        if (screen_only) {
          // A shot holds the phone's own pixels: the zoomed screen region is taken back down by
          // layout_.zoom.
          shown = unzoom(*shown, layout_.zoom);
          if (!shown) return at(shown.error());
        }
        if (Status s = write_png(c.text, *shown); !s) return at(s.error());
        return {};
      }
      case WindowCommand::Kind::Click: {
        const Rect r = layout_.button(*Layout::button_of(c.key));
        SDL_Event ev{};
        ev.button.windowID = SDL_GetWindowID(window_.get());
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.clicks = 1;
        // The click lands on the button's centre, e.g. a button at x 10 with w 41 is clicked at x
        // 30 (integer halving).
        ev.button.x = r.x + r.w / 2;
        ev.button.y = r.y + r.h / 2;
        // The press and release are only queued; they are handled in the next frame's events, as a
        // person's would be.
        push_down_up(ev, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, ev.button.state);
        return {};
      }
      case WindowCommand::Kind::Press: {
        SDL_Event ev{};
        ev.key.windowID = SDL_GetWindowID(window_.get());
        ev.key.keysym.scancode = static_cast<SDL_Scancode>(c.scancode);
        // The key is derived from the scancode, so key_action sees what a person's press of that
        // key would give; modifiers stay 0.
        ev.key.keysym.sym = SDL_GetKeyFromScancode(ev.key.keysym.scancode);
        push_down_up(ev, SDL_KEYDOWN, SDL_KEYUP, ev.key.state);
        return {};
      }
      case WindowCommand::Kind::Type: {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(window_.get());
        // SDL_strlcpy cuts the text to the event's buffer and always ends it with a terminating
        // zero.
        SDL_strlcpy(ev.text.text, c.text.c_str(), sizeof ev.text.text);
        push(ev);
        return {};
      }
      case WindowCommand::Kind::Frames:
        // The next c.frames frames pass without a command; a count of 0 lets the next command run
        // in the following frame.
        frames_to_wait_ = c.frames;
        return {};
      case WindowCommand::Kind::Close:
        closed_ = true;
        return {};
    }
    return {};
  }

  // Queues a press and its release, as a person's arrive; `state` is the event's state field.
  void push_down_up(SDL_Event& ev, uint32_t down, uint32_t up, uint8_t& state) {
    ev.type = down;
    state = SDL_PRESSED;
    push(ev);
    ev.type = up;
    state = SDL_RELEASED;
    push(ev);
  }

  void push(SDL_Event& ev) {
    // Only a negative result is an error; an event dropped by a filter returns 0 and is not
    // reported.
    if (SDL_PushEvent(&ev) < 0 && error_.ok()) error_ = sdl_error("cannot queue a scripted event");
  }

  ChromeState chrome_state(const std::vector<Resource>& held) {
    // A key lit from the keyboard is put out here, once a frame, before the state is compared, so
    // the chrome repaints when the light goes out.
    if (lit_key_ && !mouse_held_ && frame_ >= lit_until_) lit_key_.reset();
    ChromeState c;
    c.lit_key = lit_key_;
    if (sim_.halted()) {
      c.fault = sim_.fault_report();
      // The key summary gives way to the halt note only when no other note replaced it.
      if (note_ == kKeySummary) note_ = "the phone has stopped; Ctrl+Q or the close button ends phonesim";
    }
    c.status = status_lines(sim_, held, pacer_, note_);
    // Without a keyboard light resource, keypad_permille keeps ChromeState's own value.
    if (const std::optional<Resource> keyboard = first_of(held, resource::keyboard_light))
      c.keypad_permille = brightness_permille(keyboard->level);
    c.vibrating = first_of(held, resource::vibration).has_value();
    return c;
  }

  // Puts the frame together in the renderer; the caller presents it.
  Status draw() {
    const std::vector<Resource> held = sim_.resources();
    ChromeState c = chrome_state(held);
    // The chrome is repainted only when its state differs from what was last shown; the screen
    // texture is updated every frame.
    if (shown_chrome_ != c) {
      const RgbaImage chrome = paint_chrome(layout_, c, screen_.fonts());
      if (SDL_UpdateTexture(chrome_texture_.get(), nullptr, chrome.pixels.data(), int(chrome.width * 4)) != 0)
        return sdl_error("cannot update the window");
      shown_chrome_ = std::move(c);
    }
    const std::optional<Resource> display = first_of(held, resource::display_light);
    // Brightness is in thousandths: 1000 is full, and a phone with no display light resource is
    // shown at full.
    const uint32_t brightness = display ? brightness_permille(display->level) : 1000;
    const RgbaImage* fb = &screen_.framebuffer().image();
    if (brightness < 1000) {
      // Dimming works on the copy in lit_screen_, so the framebuffer keeps the phone's own pixels;
      // the copy is reused frame to frame.
      lit_screen_ = *fb;
      dim(lit_screen_, Rect{0, 0, int(fb->width), int(fb->height)}, brightness);
      fb = &lit_screen_;
    }
    if (SDL_UpdateTexture(screen_texture_.get(), nullptr, fb->pixels.data(), int(fb->width * 4)) != 0)
      return sdl_error("cannot update the screen");
    const SDL_Rect screen = sdl_rect(layout_.screen);
    // The chrome fills the whole window first, then the screen is drawn over it in layout_.screen.
    if (SDL_RenderCopy(renderer_.get(), chrome_texture_.get(), nullptr, nullptr) != 0 ||
        SDL_RenderCopy(renderer_.get(), screen_texture_.get(), nullptr, &screen) != 0)
      return sdl_error("cannot draw the window");
    return {};
  }

  // What the renderer holds in the rectangle now, before it is presented.
  Result<RgbaImage> read_back(const Rect& r) {
    RgbaImage out(uint32_t(r.w), uint32_t(r.h));
    const SDL_Rect rect = sdl_rect(r);
    // Rows are read tightly packed, r.w x 4 bytes each, into the RGBA image.
    if (SDL_RenderReadPixels(renderer_.get(), &rect, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), r.w * 4) != 0)
      return sdl_error("cannot read the window back");
    // The window has no transparency; whatever the renderer keeps in its alpha is not shown.
    for (Rgba& p : out.pixels) p.a = 255;
    return out;
  }
};

}  // namespace

Status run_window(Simulator& sim, const WindowOptions& options, const WindowHooks& hooks) {
  if (options.zoom < 1 || options.zoom > WindowOptions::kMaxZoom)
    return Error{"the zoom must be 1 to " + std::to_string(WindowOptions::kMaxZoom)};
  if (options.speed < 1 || options.speed > Pacer::kMaxSpeed)
    return Error{"the speed must be 1 to " + std::to_string(Pacer::kMaxSpeed)};
  ScreenArea* screen = sim.area<ScreenArea>();
  if (!screen) return Error{"the simulated phone has no screen"};
  // Checked before SDL starts, so a missing display is reported by the display check and not only
  // by SDL.
  if (Status s = check_display([](const char* name) { return std::getenv(name); }); !s) return s;
  // The window closes on SIGINT and SIGTERM through its own flag (stop_signals.h), in every
  // frame, also while a script runs; SDL's handlers would only queue a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // signals, video and audio are declared before run and so outlive it; on return run goes first,
  // then audio, then SDL video, and the old signal handlers come back last.
  const StopSignals signals;
  SdlVideo video;
  if (!video.ok())
    return sdl_error("cannot open a window (without a display, run under xvfb-run or with SDL_VIDEODRIVER=offscreen)");
  std::unique_ptr<Audio> audio;
  if (!options.mute) {
    Result<std::unique_ptr<Audio>> opened = Audio::open();
    // An audio device that cannot be opened is not fatal: the window runs silent after telling the
    // user.
    if (opened) audio = std::move(*opened);
    else if (hooks.notice) hooks.notice(opened.error() + "; the window runs silent");
  }
  // run keeps references to options, hooks, screen and signals, all of which outlive it here.
  WindowRun run(sim, options, hooks, *screen, signals, audio.get());
  if (Status s = run.open(); !s) return s;
  return run.loop();
}

}  // namespace phonesim::window
