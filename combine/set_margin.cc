/*
 * Works out a set's remaining loss margin and words it.
 */
#include "combine/set_margin.h"

#include <cstdio>

namespace karv {

int SurvivableLosses(int recovery_count, int lost) {
  return lost < recovery_count ? recovery_count - lost : 0;
}

std::string SurvivableLossesLine(int losses) {
  if (losses <= 0) return "It survives no further loss.";
  // A ten-digit count makes 51 characters, so the line fits.
  char line[64];
  std::snprintf(line, sizeof line, "It survives the loss of any %d more %s.", losses,
                losses == 1 ? "piece" : "pieces");
  return line;
}

}  // namespace karv
