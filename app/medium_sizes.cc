/*
 * Holds the single table of piece sizes and looks an entry up by its option letter.
 */
#include "app/medium_sizes.h"

namespace karv {

// Order matters: an entry's index is the menu's size choice, and one without a usage text is
// covered by the nearest line above it. Entry 1's usage text is split because a "9" directly after
// "\x60" would be read as part of that hex escape.
const MediumSize kMediumSizes[kMediumSizeCount] = {
    {'F', 0, "Ajust for target's free area.", "            -F\t :Divide size  Auto (default)\n"},
    {'1', 100, "100kbyte",
     "            -1\x81\x60"
     "9:Divide size  100-900kbyte\n"},
    {'2', 200, "200kbyte", nullptr},
    {'3', 300, "300kbyte", nullptr},
    {'4', 400, "400kbyte", nullptr},
    {'5', 500, "500kbyte", nullptr},
    {'6', 600, "600kbyte", nullptr},
    {'7', 700, "700kbyte", nullptr},
    {'8', 800, "800kbyte", nullptr},
    {'9', 900, "900kbyte", nullptr},
    {'M', 1024, "1MB  (for FD)       ", "            -M,H :Divide size  1.0MB , 1.2MB (for FD)\n"},
    {'H', 1200, "1.2MB (for FD)      ", nullptr},
    {'A', 1400, "1.4MB (for FD)      ", "            -A\t :Divide size  1.4MB (for FD)\n"},
    {'O', 128000, "128MB  (for MO)     ", "            -O,W :Divide size  128MB, 230MB (for MO)\n"},
    {'W', 230000, "230MB  (for MO)     ", nullptr},
};

const MediumSize* MediumOfLetter(char c) {
  // The table holds capitals only, so 'm' becomes 'M' and finds entry 10.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const MediumSize& m : kMediumSizes) {
    if (m.letter == c) return &m;
  }
  return nullptr;
}

}  // namespace karv
