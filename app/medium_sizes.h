#ifndef KARV_APP_MEDIUM_SIZES_H_
#define KARV_APP_MEDIUM_SIZES_H_

#include <cstdint>

namespace karv {

/// The piece sizes a divide offers, one table read by the command line (its
/// size letters), the menu's settings page (its size choices, the table's
/// index) and the usage screen. Entry 0 sizes pieces by the target's free
/// area.
struct MediumSize {
  char letter;            ///< the option letter, in upper case ('F' for entry 0)
  uint32_t kilobytes;     ///< per piece; 0 for entry 0
  const char* menu_text;  ///< the settings page's value
  const char* usage;      ///< the usage screen's line this entry starts; nullptr: it shares one
};

constexpr int kMediumSizeCount = 15;
extern const MediumSize kMediumSizes[kMediumSizeCount];

/// The entry of an option letter in either case, or nullptr when c is none.
const MediumSize* MediumOfLetter(char c);

}  // namespace karv

#endif  // KARV_APP_MEDIUM_SIZES_H_
