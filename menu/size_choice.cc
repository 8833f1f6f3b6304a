#include "menu/size_choice.h"

#include "app/medium_sizes.h"

namespace karv {

int MenuSizeChoice(const RunSettings& settings) {
  const int choice = settings.menu_size_choice;
  // Only the menu sets the choice, always within the table.
  return choice < 0 || choice >= kMediumSizeCount ? 0 : choice;
}

void ApplyMenuSizeChoice(RunSettings& settings) {
  const int choice = MenuSizeChoice(settings);
  settings.fixed_piece_size = choice != 0;
  if (choice != 0) settings.divide_size = kMediumSizes[choice].kilobytes;
}

}  // namespace karv
