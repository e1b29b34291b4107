/*
 * Draws a run's timeline as a picture. read_lanes sorts the events into lanes up to range.now, and
 * stack_rows works out how many rows of bars the playback and page lanes need. That sets the
 * height before anything is drawn. Painter then draws a Framebuffer kPlotWidth wide from top to
 * bottom: the title, the two light levels as step curves, vibration and profile as segments,
 * playbacks and pages as bars, key presses as marks, and finally the time axis with its grid.
 * Painter maps ticks to x over the PlotRange and greys everything after range.now as not yet
 * known.
 */
#include "timeline_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "framebuffer.h"
#include "gui_keys.h"
#include "phone_state.h"
#include "text_painter.h"

namespace phonesim::cli {

namespace {

constexpr int32_t kFont = 4;  // 6x12
// kLeft is the margin for the lane names, which are clipped to kLeft - 8 pixels.
constexpr int kLeft = 112, kRight = 16, kTop = 24, kGap = 6;
constexpr int kLevelHeight = 40, kBarHeight = 16, kKeyHeight = 30, kAxisHeight = 30;
constexpr size_t kMaxRows = 4;  // a lane shows at most this many overlapping bars; more share the last row

constexpr Rgba kPaper{255, 255, 255, 255}, kInk{0, 0, 0, 255}, kLaneBack{244, 244, 246, 255},
    kUnknown{214, 214, 218, 255}, kGrid{200, 200, 206, 255}, kDisplay{232, 176, 0, 255},
    kKeyboard{96, 150, 230, 255}, kVibration{220, 90, 40, 255}, kProfileA{150, 204, 150, 255},
    kProfileB{112, 172, 112, 255}, kPlayback{70, 130, 210, 255}, kPage{150, 100, 200, 255}, kKey{200, 30, 30, 255},
    kNone{0, 0, 0, 0};

// Start and stop events are paired through id; until its stop arrives, a bar's `to` is end + 1.
struct Bar {
  uint64_t from = 0, to = 0;  // ticks; `to` is the end of the drawn range while it lasts
  uint32_t id = 0;
  std::string label;
};

// A level in force from tick until the next Step in its list.
struct Step {
  uint64_t tick;
  uint32_t level;
};

// Decodes UTF-8 for the text painter: "é" (C3 A9) gives extra 1 and c = 0x03, then (0x03 << 6) |
// 0x29 = 0xE9. A bad lead byte, a sequence cut off by the end of the string or a bad continuation
// byte gives U+FFFD and moves on one byte.
std::u32string text32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra <= 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    bool good = extra >= 0 && i + size_t(extra) < utf8.size();
    for (int k = 1; good && k <= extra; ++k) {
      good = (uint8_t(utf8[i + k]) & 0xC0) == 0x80;
      c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    }
    out.push_back(good ? c : U'\uFFFD');
    i += good ? size_t(extra) + 1 : 1;
  }
  return out;
}

// A code missing from key_names() is shown in hex, such as "0x1F".
std::string key_label(uint32_t code) {
  for (const KeyName& k : key_names())
    if (k.code == code) return std::string(k.name);
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", code);
  return buf;
}

// "playback 3 of 0:\Sounds\a.mp3 at volume 10 starts" -> "3 0:\Sounds\a.mp3"
std::string playback_label(const TimelineEvent& e) {
  // The first " of " and the last " at volume " bound the name; without both in that order the
  // label is just the playback's number.
  const size_t of = e.text.find(" of "), at = e.text.rfind(" at volume ");
  if (of == std::string::npos || at == std::string::npos || at < of) return std::to_string(e.value);
  return std::to_string(e.value) + " " + e.text.substr(of + 4, at - of - 4);
}

// What the timeline says, lane by lane, over [0, end].
struct Lanes {
  std::vector<Step> display, keyboard, vibration, profile;
  std::vector<Bar> playbacks, pages;
  std::vector<TimelineEvent> keys;
};

// Each level lane begins with its default at tick 0, so the curve covers the time before the first
// event.
Lanes read_lanes(const Timeline& timeline, uint64_t end) {
  Lanes l;
  l.display.push_back({0, PhoneState::kDefaultDisplayLevel});
  l.keyboard.push_back({0, PhoneState::kDefaultKeyboardLevel});
  l.vibration.push_back({0, 0});
  l.profile.push_back({0, 0});
  // Only open bars with the id are closed: a stop for a closed bar or an unknown id changes
  // nothing.
  auto close_bar = [end](std::vector<Bar>& bars, uint32_t id, uint64_t tick) {
    for (Bar& b : bars)
      if (b.id == id && b.to == end + 1) b.to = tick;
  };
  for (const TimelineEvent& e : timeline.events()) {
    switch (e.kind) {
      case TimelineKind::DisplayLight: l.display.push_back({e.tick, e.value}); break;
      case TimelineKind::KeyboardLight: l.keyboard.push_back({e.tick, e.value}); break;
      case TimelineKind::LightSettings:
        // The packed value holds the display level in bits 8 to 15 and the keyboard level in bits
        // 0 to 7: 0x1234 gives display 0x12 and keyboard 0x34.
        l.display.push_back({e.tick, e.value >> 8 & 0xFF});
        l.keyboard.push_back({e.tick, e.value & 0xFF});
        break;
      case TimelineKind::Vibration: l.vibration.push_back({e.tick, e.value}); break;
      case TimelineKind::Profile: l.profile.push_back({e.tick, e.value}); break;
      // end + 1 marks a bar still open; it is cut at the end below.
      case TimelineKind::PlaybackStart: l.playbacks.push_back({e.tick, end + 1, e.value, playback_label(e)}); break;
      case TimelineKind::PlaybackStop: close_bar(l.playbacks, e.value, e.tick); break;
      case TimelineKind::GuiPageOpen: l.pages.push_back({e.tick, end + 1, e.value, std::to_string(e.value)}); break;
      case TimelineKind::GuiPageClose: close_bar(l.pages, e.value, e.tick); break;
      case TimelineKind::KeyPress: l.keys.push_back(e); break;
      case TimelineKind::AlarmClockRing:
      case TimelineKind::Shortcut:
      case TimelineKind::Plugin: break;
    }
  }
  // Bars still open, or closed after end, are cut to end.
  for (std::vector<Bar>* bars : {&l.playbacks, &l.pages})
    for (Bar& b : *bars) b.to = std::min(b.to, end);
  return l;
}

// Rows for bars that overlap: each bar takes the lowest row free at its start.
std::vector<size_t> stack_rows(const std::vector<Bar>& bars, size_t& rows) {
  std::vector<uint64_t> row_end;
  std::vector<size_t> out;
  for (const Bar& b : bars) {
    size_t r = 0;
    while (r < row_end.size() && row_end[r] > b.from) ++r;
    if (r == row_end.size()) {
      // Past kMaxRows a bar goes to the last row, drawn over the bars already there.
      if (r < kMaxRows) row_end.push_back(0);
      else r = kMaxRows - 1;
    }
    row_end[r] = std::max(row_end[r], b.to);
    out.push_back(r);
  }
  // At least one row, so an empty lane keeps its height.
  rows = std::max<size_t>(1, row_end.size());
  return out;
}

class Painter {
 public:
  Painter(const PlotRange& r, Fonts& fonts, int height)
      : r_(r), fonts_(fonts), fb_(kPlotWidth, uint32_t(height)), width_(int(kPlotWidth) - kLeft - kRight) {
    fb_.fill(fb_.bounds(), kPaper);
  }

  int x_of(uint64_t tick) const {
    const uint64_t t = std::clamp(tick, r_.from, r_.to);
    // The tick is clamped to the range and mapped linearly. For a range of 0 to 1000 and width_
    // 500, tick 250 lands at kLeft + 125; plot_timeline refuses from >= to, so the division is
    // never by zero.
    return kLeft + int((t - r_.from) * uint64_t(width_) / (r_.to - r_.from));
  }
  // Ticks drawn as known: up to the present.
  uint64_t known_end() const { return std::min(r_.to, r_.now); }

  void text(const std::string& s, int x, int y, Rgba pen, int max_width = 1 << 20) {
    // max_width clips long text; its default is large enough that nothing is clipped.
    const int w = int(std::min<int64_t>(text_width(fonts_, kFont, text32(s)), max_width));
    draw_text(fb_, fonts_, text32(s), {x, y, x + w - 1, y + fonts_.line_height(kFont) - 1}, kFont, Align::Left, pen, kNone);
  }
  int text_w(const std::string& s) { return int(text_width(fonts_, kFont, text32(s))); }

  // The lane's back, its name on the left, and the unknown future greyed.
  void lane(const std::string& name, int y, int h) {
    fb_.fill({kLeft, y, kLeft + width_ - 1, y + h - 1}, kLaneBack);
    if (r_.now < r_.to) fb_.fill({x_of(r_.now), y, kLeft + width_ - 1, y + h - 1}, kUnknown);
    text(name, 4, y + (h - fonts_.line_height(kFont)) / 2, kInk, kLeft - 8);
  }

  // x2 is raised to x1, so a span narrower than a pixel still fills one column.
  void rect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rgba c) { fb_.fill({x1, y1, std::max(x1, x2), y2}, c); }

  // A step curve; each step lasts until the next one. Where a level holds long enough for its
  // number, the number is written on it.
  void levels(const std::vector<Step>& steps, int y, int h, Rgba c, uint32_t top_level) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const uint64_t a = std::max(steps[i].tick, r_.from);
      // The last step lasts until the known end.
      const uint64_t b = i + 1 < steps.size() ? steps[i + 1].tick : known_end();
      // Steps entirely before the range, after the known end or of no length are skipped.
      if (b <= r_.from || a >= known_end() || b <= a) continue;
      const uint32_t level = std::min(steps[i].level, top_level);
      // Heights scale to top_level: level 50 with top_level 100 in a 40-pixel lane fills 20 pixels
      // from the bottom.
      const int bar = int(int64_t(level) * h / top_level);
      if (bar > 0) rect(x_of(a), y + h - bar, x_of(std::min(b, known_end())) - 1, y + h - 1, c);
    }
    for (size_t i = 0; i < steps.size();) {
      // Repeated equal levels are merged for the label, so setting the same level again does not
      // split its number.
      size_t j = i + 1;  // the run of steps that repeat the level
      while (j < steps.size() && steps[j].level == steps[i].level) ++j;
      const uint64_t a = std::max(steps[i].tick, r_.from);
      const uint64_t b = std::min(j < steps.size() ? steps[j].tick : known_end(), known_end());
      const std::string s = std::to_string(steps[i].level);
      // The number is written only where the span is at least 4 pixels wider than the text.
      if (b > a && x_of(b) - x_of(a) >= text_w(s) + 4) text(s, x_of(a) + 2, y + 1, kInk);
      i = j;
    }
  }

  // Segments where the step's value is not 0 (or every segment, with `all`), labelled.
  void segments(const std::vector<Step>& steps, int y, int h, bool all, const std::function<Rgba(size_t, uint32_t)>& colour,
                const std::function<std::string(uint32_t)>& label) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const uint64_t a = std::max(steps[i].tick, r_.from);
      const uint64_t b = std::min(i + 1 < steps.size() ? steps[i + 1].tick : known_end(), known_end());
      // `all` keeps level 0 segments, as the profile lane needs them.
      if (b <= a || (!all && steps[i].level == 0)) continue;
      const int x1 = x_of(a), x2 = std::max(x_of(b) - 1, x1);
      rect(x1, y, x2, y + h - 1, colour(i, steps[i].level));
      const std::string s = label(steps[i].level);
      if (!s.empty() && text_w(s) + 4 <= x2 - x1) text(s, x1 + 2, y + (h - fonts_.line_height(kFont)) / 2, kInk);
    }
  }

  void bars(const std::vector<Bar>& list, int y, Rgba c) {
    size_t rows = 1;
    const std::vector<size_t> row = stack_rows(list, rows);
    for (size_t i = 0; i < list.size(); ++i) {
      const Bar& b = list[i];
      // Bars wholly outside the range are skipped; stack_rows still counted them.
      if (b.to < r_.from || b.from > r_.to) continue;
      const int top = y + int(row[i]) * kBarHeight;
      const int x1 = x_of(b.from), x2 = std::max(x_of(b.to) - 1, x1);
      rect(x1, top + 1, x2, top + kBarHeight - 2, c);
      // The label is written in the paper colour on top of the bar.
      if (text_w(b.label) + 4 <= x2 - x1) text(b.label, x1 + 2, top + 2, kPaper);
    }
  }

  void keys(const std::vector<TimelineEvent>& list, int y) {
    int label_end = 0;  // labels that would overlap the one before are left out
    for (const TimelineEvent& e : list) {
      if (e.tick < r_.from || e.tick > r_.to) continue;
      const int x = x_of(e.tick);
      // Each key press is a thin stem with a three-pixel foot at the lane's bottom.
      rect(x, y + 14, x, y + kKeyHeight - 1, kKey);
      rect(x - 1, y + kKeyHeight - 4, x + 1, y + kKeyHeight - 1, kKey);
      const std::string s = key_label(e.value);
      const int lx = std::min(x - text_w(s) / 2, kLeft + width_ - text_w(s));
      // Labels are placed greedily: one that would start before the previous label's end plus 4
      // pixels is dropped.
      if (lx >= label_end) {
        text(s, std::max(lx, kLeft), y, kInk);
        label_end = lx + text_w(s) + 4;
      }
    }
  }

  // Grid lines across the lanes and second labels under them.
  void axis(int lanes_top, int y) {
    // step is the first of kSteps that gives at most width_ / 70 labels. With 120 s and 10 labels
    // allowed, 10 s would give 12, so 15 s is chosen.
    const double seconds = double(r_.to - r_.from) / Clock::kTicksPerSecond;
    const double max_labels = width_ / 70.0;
    static constexpr double kSteps[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
                                        7200, 14400, 43200, 86400};
    double step = kSteps[std::size(kSteps) - 1];
    for (double s : kSteps)
      if (seconds / s <= max_labels) {
        step = s;
        break;
      }
    while (seconds / step > max_labels) step *= 2;  // ranges of days
    rect(kLeft, y, kLeft + width_ - 1, y, kInk);
    // The first label is the first multiple of step at or after from; the 1e-9 keeps an exact
    // multiple from moving to the next one.
    const double first = std::ceil(double(r_.from) / Clock::kTicksPerSecond / step - 1e-9) * step;
    // The 1e-6 tolerance still labels a multiple that falls exactly on to.
    for (double t = first; t * Clock::kTicksPerSecond <= double(r_.to) + 1e-6; t += step) {
      if (std::fabs(t) < 1e-9) t = 0;  // not "-0 s"
      const int x = kLeft + int(std::lround((t * Clock::kTicksPerSecond - double(r_.from)) * width_ / double(r_.to - r_.from)));
      for (int gy = lanes_top; gy < y; gy += 3) rect(x, gy, x, gy, kGrid);
      rect(x, y, x, y + 4, kInk);
      char buf[32];
      // Steps under a second need two decimals to tell their labels apart.
      std::snprintf(buf, sizeof buf, step < 1 ? "%.2f" : "%.0f", t);
      const std::string s = std::string(buf) + " s";
      // Labels near either edge are pushed inward so they stay inside the picture.
      text(s, std::clamp(x - text_w(s) / 2, 0, int(kPlotWidth) - text_w(s)), y + 7, kInk);
    }
  }

  RgbaImage image() const { return fb_.image(); }

 private:
  PlotRange r_;
  Fonts& fonts_;
  Framebuffer fb_;
  int width_;
};

}  // namespace

Result<RgbaImage> plot_timeline(const Timeline& timeline, const PlotRange& range, Fonts& fonts) {
  // This refusal also keeps x_of and axis from dividing by zero.
  if (range.from >= range.to) return Error{"the plot's range is empty: FROM must come before TO"};
  // Lanes are read up to now, so open bars and the last levels end at the present rather than at
  // range.to.
  const Lanes l = read_lanes(timeline, range.now);
  size_t playback_rows = 1, page_rows = 1;
  // Rows are counted here only to size the picture; bars() counts them again while drawing.
  stack_rows(l.playbacks, playback_rows);
  stack_rows(l.pages, page_rows);
  const int playback_h = int(playback_rows) * kBarHeight, page_h = int(page_rows) * kBarHeight;
  const int height = kTop + 2 * (kLevelHeight + kGap) + 2 * (kBarHeight + kGap) + playback_h + kGap + page_h + kGap +
                     kKeyHeight + kGap + kAxisHeight;
  Painter p(range, fonts, height);

  char title[160];
  std::snprintf(title, sizeof title, "timeline from %.2f s to %.2f s (tick %llu to %llu)%s",
                double(range.from) / Clock::kTicksPerSecond, double(range.to) / Clock::kTicksPerSecond,
                static_cast<unsigned long long>(range.from), static_cast<unsigned long long>(range.to),
                timeline.dropped() ? "; the oldest events are no longer kept" : "");
  p.text(title, 4, 4, kInk);

  int y = kTop;
  const int lanes_top = y;
  // The lights' lanes reach from 0 to 100 (full light in the window), or to the highest level set.
  uint32_t top_level = 100;
  for (const std::vector<Step>* steps : {&l.display, &l.keyboard})
    for (const Step& st : *steps) top_level = std::max(top_level, std::min<uint32_t>(st.level, 255));
  p.lane("display light", y, kLevelHeight);
  p.levels(l.display, y, kLevelHeight, kDisplay, top_level);
  y += kLevelHeight + kGap;
  p.lane("keyboard light", y, kLevelHeight);
  p.levels(l.keyboard, y, kLevelHeight, kKeyboard, top_level);
  y += kLevelHeight + kGap;
  p.lane("vibration", y, kBarHeight);
  // Vibration shows only where its power is not 0, labelled with the power.
  p.segments(l.vibration, y, kBarHeight, false, [](size_t, uint32_t) { return kVibration; },
             [](uint32_t power) { return std::to_string(power); });
  y += kBarHeight + kGap;
  p.lane("profile", y, kBarHeight);
  // Profiles alternate two greens so neighbouring segments stay apart, each labelled with its
  // number and name.
  p.segments(l.profile, y, kBarHeight, true, [](size_t i, uint32_t) { return i % 2 ? kProfileB : kProfileA; },
             [](uint32_t n) { return std::to_string(n) + " " + PhoneState::profile_name(n); });
  y += kBarHeight + kGap;
  p.lane("playbacks", y, playback_h);
  p.bars(l.playbacks, y, kPlayback);
  y += playback_h + kGap;
  p.lane("GUI pages", y, page_h);
  p.bars(l.pages, y, kPage);
  y += page_h + kGap;
  p.lane("keys", y, kKeyHeight);
  p.keys(l.keys, y);
  y += kKeyHeight + kGap;
  p.axis(lanes_top, y);
  return p.image();
}

}  // namespace phonesim::cli
