/*
 * Checks that the temporary folder path ends in a slash, and that a clock can be swapped in and
 * restored.
 */
#include <gtest/gtest.h>

#include "pdf/platform/uPlatform.h"

TEST(Platform, TempFolderEndsWithSeparator) {
  EXPECT_EQ(platform::TempFolder().back(), '/');
}

TEST(Platform, ClockCanBeReplacedAndRestored) {
  platform::TClock fixed;
  fixed.UtcOffsetMinutes = [] { return 60; };
  platform::TClock previous = platform::SetClock(fixed);
  EXPECT_EQ(platform::Clock().UtcOffsetMinutes(), 60);
  EXPECT_TRUE(platform::Clock().LocalNow);  // the system's own fills the gap
  // Restoring the clock SetClock returned keeps later tests on the clock that was set before this
  // one.
  platform::SetClock(previous);
}
