// The `plot` step: the timeline drawn as lanes over time, for an applet author to see at a
// glance what the phone did and when.
//
//   display light   the level as a filled step curve, 0 at the lane's foot, 100 (full light in
//                   the window) at its top, or the highest level set when that is more;
//                   the level's number on it where it holds long enough
//   keyboard light  the same, on the same scale
//   vibration       a bar while it is on
//   profile         one segment per active profile, with its number and name
//   playbacks       a bar from start to stop, one row per playback playing at once
//   GUI pages       a bar while a page is open, one row per stack level
//   keys            a mark per key pressed, with the key's name
//
// under a time axis in seconds; labels in the simulator's 6x12 Terminus font. The state at the
// range's start comes from the events before it (and the phone's defaults, display 80 and
// keyboard 40, before any). Nothing is drawn past the present tick: the future is not known.
#pragma once

#include <cstdint>

#include "fonts.h"
#include "image.h"
#include "result.h"
#include "timeline.h"

namespace phonesim::cli {

struct PlotRange {
  uint64_t from = 0, to = 0;  // ticks, from < to
  uint64_t now = 0;           // the simulator's present tick
};

inline constexpr uint32_t kPlotWidth = 960;

Result<RgbaImage> plot_timeline(const Timeline& timeline, const PlotRange& range, Fonts& fonts);

}  // namespace phonesim::cli
