/*
 * Converts between host seconds and packed DOS stamps through the C library's local time, so both
 * directions depend on the process's time zone.
 */
#include "platform/dos_time.h"

#include <time.h>

namespace karv {

void HostTimeToDos(long long seconds, uint16_t* time, uint16_t* date) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  // A time that can't be broken down gets the earliest DOS date, 1980-01-01.
  if (localtime_r(&t, &tm) == nullptr) {
    *time = 0;
    *date = (0 << 9) | (1 << 5) | 1;
    return;
  }
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  // The seven-bit year field ends at 1980 + 127 = 2107.
  if (year > 2107) {
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

long long DosToHostTime(uint16_t time, uint16_t date) {
  struct tm tm = {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime work out whether daylight saving applies, since DOS stamps don't record it.
  tm.tm_isdst = -1;
  return static_cast<long long>(mktime(&tm));
}

}  // namespace karv
