#pragma once

// Where the window goes on its screens. Qt-free, so its rules are tested headless.

#include <vector>

namespace tavelo::shell {

struct Extent {
  int width = 0;
  int height = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

// What the window manager's frame adds around the window's own area.
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The window's own area (inside the frame): the configured size at most, smaller where the
// screen's work area less the frame has less room, never below the minimum size; the frame
// centred in the work area, and its top left corner kept inside it when the window is larger.
[[nodiscard]] Area first_window_area(Extent configured, Extent minimum, Area work_area,
                                     FrameMargins frame);

// The configured minimum size, made smaller where the work area less the frame has less room:
// a window that cannot shrink to its screen leaves controls beyond the screen's edge.
[[nodiscard]] Extent fitting_minimum(Extent minimum, Area work_area, FrameMargins frame);

// Where a window shown again goes: `frame` (its outer area) where it lies wholly on one of the
// work areas; otherwise moved onto the work area it overlaps most (the first when it overlaps
// none), and made smaller where it is larger than that area. No work areas: `frame`.
[[nodiscard]] Area onto_screen(Area frame, const std::vector<Area>& work_areas);

}  // namespace tavelo::shell
