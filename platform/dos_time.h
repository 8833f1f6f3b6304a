#ifndef KARV_PLATFORM_DOS_TIME_H_
#define KARV_PLATFORM_DOS_TIME_H_

#include <cstdint>

namespace karv {

/// DOS packed time (hour << 11 | minute << 5 | second / 2) and date
/// ((year - 1980) << 9 | month << 5 | day) against host seconds since 1970,
/// both sides in the host's local time zone.

/// Packs a host time as DOS time and date in local time, 2-second steps;
/// dates outside 1980-2107 are clamped to the nearest one that fits.
void HostTimeToDos(long long seconds, uint16_t* time, uint16_t* date);
/// Local time of a DOS time and date, as seconds since 1970.
long long DosToHostTime(uint16_t time, uint16_t date);

}  // namespace karv

#endif  // KARV_PLATFORM_DOS_TIME_H_
