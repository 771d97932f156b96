/*
 * Checks the window geometry with tables of plain rectangles, so no window or display is needed.
 * The three functions under test cover the first placement, the smallest size allowed and the
 * return of a window to a screen. Areas are written as x, y, width, height, and frame margins
 * start with left and top. Each row's text is printed when its comparison fails.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

namespace tavelo::shell {
namespace {

// Margins come off the work area first: with 1, 22, 1, 1 on 1440x872 at y 28, the content starts
// at 1, 50 and measures 1438x849. Spare room is halved, so (2560 - 1440) / 2 gives x 560. When the
// minimum exceeds the room, the position stays at the top left instead of going negative.
TEST(FirstWindowArea, FitsTheWorkAreaCentredAndTakesTheConfiguredSizeAtMost) {
  const Extent configured{1440, 900};
  const Extent minimum{420, 640};
  const struct {
    const char* what;
    Area work_area;
    FrameMargins frame;
    Area expected;
  } cases[] = {
      {"a large screen: the configured size, centred",
       {0, 0, 2560, 1440},
       {},
       {560, 270, 1440, 900}},
      {"a 1440x900 screen with a 28 px panel on top", {0, 28, 1440, 872}, {}, {0, 28, 1440, 872}},
      {"the same with a frame: the frame fits too",
       {0, 28, 1440, 872},
       {1, 22, 1, 1},
       {1, 50, 1438, 849}},
      {"a narrower screen only narrows the window", {0, 0, 1280, 1024}, {}, {0, 62, 1280, 900}},
      {"a second screen to the right, its panel at the bottom",
       {1920, 0, 1366, 740},
       {},
       {1920, 0, 1366, 740}},
      {"a screen smaller than the minimum: the title bar stays on it",
       {0, 0, 400, 600},
       {0, 20, 0, 0},
       {0, 20, 420, 640}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_window_area(configured, minimum, c.work_area, c.frame), c.expected) << c.what;
  }
}

// A 572 px high area less 22 and 1 px of frame leaves 549, below the configured 640. An area of
// zero size means unknown and must not shrink the minimum to nothing.
TEST(FittingMinimum, IsTheConfiguredMinimumAtMostTheWorkAreaLessTheFrame) {
  const Extent minimum{420, 640};
  const struct {
    const char* what;
    Area work_area;
    FrameMargins frame;
    Extent expected;
  } cases[] = {
      {"a 1440x900 screen with a panel: unchanged", {0, 28, 1440, 872}, {1, 22, 1, 1}, {420, 640}},
      {"1024x600 with a 28 px panel", {0, 28, 1024, 572}, {1, 22, 1, 1}, {420, 549}},
      {"1080p at 200 %", {0, 0, 960, 540}, {}, {420, 540}},
      {"a narrow portrait screen", {0, 0, 400, 1280}, {}, {400, 640}},
      {"no area reported yet", {0, 0, 0, 0}, {}, {420, 640}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitting_minimum(minimum, c.work_area, c.frame), c.expected) << c.what;
  }
}

// Size is cut to the screen before the position is shifted: 1300 px on a 1440 px screen can start
// at x 140 at most. In the row across two screens, 120 px of width lie on the first and 880 on the
// second, so the second wins. An empty screen list leaves the frame alone.
TEST(OntoScreen, AWindowShownAgainLiesWhollyOnAScreenThatExists) {
  const std::vector<Area> one{{0, 28, 1440, 872}};
  const std::vector<Area> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const struct {
    const char* what;
    Area frame;
    std::vector<Area> screens;
    Area expected;
  } cases[] = {
      {"wholly on the screen: unchanged", {100, 100, 800, 600}, one, {100, 100, 800, 600}},
      {"on the second of two: unchanged", {2000, 10, 1000, 900}, two, {2000, 10, 1000, 900}},
      {"its monitor went away: 130 px of 1300 left on the screen",
       {1310, 100, 1300, 700},
       one,
       {140, 100, 1300, 700}},
      {"above the panel", {100, 0, 800, 600}, one, {100, 28, 800, 600}},
      {"larger than the screen left", {1500, 0, 1900, 1000}, one, {0, 28, 1440, 872}},
      {"across two screens: onto the one it overlaps most",
       {1800, 100, 1000, 600},
       two,
       {1920, 100, 1000, 600}},
      {"on no screen at all: onto the first", {-5000, -5000, 800, 600}, two, {0, 0, 800, 600}},
      {"no screens known", {-5000, 0, 800, 600}, {}, {-5000, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onto_screen(c.frame, c.screens), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tavelo::shell
