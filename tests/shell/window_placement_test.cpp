#include "window_placement.h"

#include <gtest/gtest.h>

namespace tavelo::shell {
namespace {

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

}  // namespace
}  // namespace tavelo::shell
