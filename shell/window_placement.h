#pragma once

// Where the first window goes on its screen. Qt-free, so its rules are tested headless.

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

}  // namespace tavelo::shell
