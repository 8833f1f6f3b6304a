/*
 * Checks packing, unpacking and both clamps against fixed times.
 */
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace karv {
namespace {

TEST(HostTime, DosPackingRoundTripsAndClamps) {
  // The expected values are in UTC, so the zone must be set before any conversion.
  setenv("TZ", "UTC", 1);
  tzset();
  uint16_t t, d;
  HostTimeToDos(820454400LL + 3723, &t, &d);  // 1996-01-01 01:02:03
  EXPECT_EQ(d, ((1996 - 1980) << 9) | (1 << 5) | 1);
  EXPECT_EQ(t, (1 << 11) | (2 << 5) | 1);
  // Second 3 is stored as 3 / 2 = 1 and comes back as 2, hence 3722.
  EXPECT_EQ(DosToHostTime(t, d), 820454400LL + 3722);
  HostTimeToDos(0, &t, &d);  // 1970: before the first DOS date
  EXPECT_EQ(d, (1 << 5) | 1);
  EXPECT_EQ(t, 0);
  HostTimeToDos(4500000000LL, &t, &d);  // 2112: after the last one
  EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);  // 23:59:58
}

}  // namespace
}  // namespace karv
