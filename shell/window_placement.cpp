/*
 * Computes window positions and sizes from plain rectangles, without keeping state. The first two
 * functions subtract the frame's margins from the work area to get the room for the content;
 * onto_screen() works on the outer frame and corrects it only when no single work area holds it.
 */
#include "window_placement.h"

#include <algorithm>

namespace tavelo::shell {

namespace {

bool contains(const Area& outer, const Area& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Both signs are tested because two negative gaps would multiply to a positive area. The product
// is formed in 64 bits.
long long overlap(const Area& a, const Area& b) {
  const long long width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const long long height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

Area first_window_area(Extent configured, Extent minimum, Area work_area, FrameMargins frame) {
  const int room_width = work_area.width - frame.left - frame.right;
  const int room_height = work_area.height - frame.top - frame.bottom;
  // The minimum is applied last, so it wins over the room on the screen.
  const int width = std::max(std::min(configured.width, room_width), minimum.width);
  const int height = std::max(std::min(configured.height, room_height), minimum.height);
  const int outer_width = width + frame.left + frame.right;
  const int outer_height = height + frame.top + frame.bottom;
  // The title bar stays on the screen even where the minimum does not fit.
  const int outer_x = work_area.x + std::max(0, (work_area.width - outer_width) / 2);
  const int outer_y = work_area.y + std::max(0, (work_area.height - outer_height) / 2);
  // Back from the outer frame to the content: 1200x800 with a 40-pixel top margin, in a 1920x1050
  // area at (0, 30), has its frame at (360, 135) and its content at (360, 175).
  return {outer_x + frame.left, outer_y + frame.top, width, height};
}

Extent fitting_minimum(Extent minimum, Area work_area, FrameMargins frame) {
  const int room_width = work_area.width - frame.left - frame.right;
  const int room_height = work_area.height - frame.top - frame.bottom;
  // A screen too small to report a sensible area keeps the configured minimum.
  if (room_width <= 0 || room_height <= 0) return minimum;
  return {std::min(minimum.width, room_width), std::min(minimum.height, room_height)};
}

Area onto_screen(Area frame, const std::vector<Area>& work_areas) {
  if (work_areas.empty()) return frame;
  for (const Area& area : work_areas) {
    if (contains(area, frame)) return frame;
  }
  const Area* best = &work_areas.front();
  for (const Area& area : work_areas) {
    // Strictly greater, so the earlier area wins a tie.
    if (overlap(area, frame) > overlap(*best, frame)) best = &area;
  }
  Area moved = frame;
  moved.width = std::min(frame.width, best->width);
  moved.height = std::min(frame.height, best->height);
  // The size is cut first, which keeps clamp's upper bound from falling below its lower one. A
  // frame 800 wide at x 1800 on a 1920-wide area at 0 moves to 1120.
  moved.x = std::clamp(frame.x, best->x, best->x + best->width - moved.width);
  moved.y = std::clamp(frame.y, best->y, best->y + best->height - moved.height);
  return moved;
}

}  // namespace tavelo::shell
