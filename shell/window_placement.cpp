#include "window_placement.h"

#include <algorithm>

namespace tavelo::shell {

Area first_window_area(Extent configured, Extent minimum, Area work_area, FrameMargins frame) {
  const int room_width = work_area.width - frame.left - frame.right;
  const int room_height = work_area.height - frame.top - frame.bottom;
  const int width = std::max(std::min(configured.width, room_width), minimum.width);
  const int height = std::max(std::min(configured.height, room_height), minimum.height);
  const int outer_width = width + frame.left + frame.right;
  const int outer_height = height + frame.top + frame.bottom;
  // The title bar stays on the screen even where the minimum does not fit.
  const int outer_x = work_area.x + std::max(0, (work_area.width - outer_width) / 2);
  const int outer_y = work_area.y + std::max(0, (work_area.height - outer_height) / 2);
  return {outer_x + frame.left, outer_y + frame.top, width, height};
}

}  // namespace tavelo::shell
