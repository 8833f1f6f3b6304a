/*
 * Prints the two fixed text screens, usage and version. The size options come from kMediumSizes
 * and the version and build stamp from the build constants, so a change there shows here without
 * an edit; the other lines are literals.
 */
#include "app/screens.h"

#include "app/medium_sizes.h"
#include "base/build_info.h"
#include "platform/console.h"

namespace karv {

void ShowUsage() {
  ConsolePrint("Usage : karv Div_source_path&filename Div_target_path [-parameters]\n");
  ConsolePrint("Usage : karv Cmb_source_path&filename Cmb_target_path [-parameters]\n");
  ConsolePrint("exampl: karv test.dat b:\\ -DH \n");
  ConsolePrint("      : karv c:\\dammy  b: -CG\n");
  ConsolePrint("  options : -D\t :File divide (default)\n");
  // The size lines belong between -D and -C, in table order. Only the entries that start a line
  // have a text, so fifteen entries print five lines, and each text brings its own newline.
  for (const MediumSize& m : kMediumSizes) {
    if (m.usage != nullptr) ConsoleText(m.usage);
  }
  ConsolePrint("\n");
  ConsolePrint("            -C\t :File combine\n");
  ConsolePrint("            -N\t :No check file infomation at combining.\n");
  ConsolePrint("            -G\t :Not use GVRAM. (Low speed:IBM PC must use)\n");
  ConsolePrint("            -B\t :Not shows counter bar.(A little fast)\n\n");
  ConsolePrint("            -V\t :Shows version,comment & other infomation .\n");
  ConsolePrint("            -?,H :Shows help\n");
  ConsolePrint("        When you select options,you must discribe serial like '-DFGB'.\n");
  ConsolePrint("        It is avairable first parameter with same functions.\n");
}

void ShowVersion() {
  // Both labels are equally wide, which keeps the colons of the three module lines in one column.
  static const char kFirstLabel[] = "    Include Program Version  : ";
  static const char kOtherLabel[] = "                             : ";
  ConsolePrint("\n");
  ConsolePrint("=============================================\n");
  // kVersionText already holds the word "Version" and a trailing space, so this reads "Version
  // 1.38 beta".
  ConsolePrint("KARV        %sbeta    %s\n", kVersionText, kBuildDate);
  ConsolePrint("\t  \t\t \t    %s\n", kBuildTime);
  ConsolePrint("  A tool to divide one file into pieces sized\n");
  ConsolePrint("  for removable media and to combine them.\n");
  ConsolePrint("\n");
  ConsolePrint("=============================================\n");
  // %-9s pads the module name to nine columns: "WQ4" gets six spaces, "VODARN" three, and the
  // brackets line up.
  ConsolePrint("%s%-9s%s %s\n", kFirstLabel, "WQ4", "[Dir. Browser]", "Ver1.94 ");
  ConsolePrint("%s%-9s%s %s\n", kOtherLabel, "VODARN", "[Fast AccessR]", "Ver0.20 ");
  ConsolePrint("%s%-9s%s %s\n", kOtherLabel, "ZEK", "[Self Const.R]", "Ver0.32");
  ConsolePrint("\n");
  ConsolePrint("  Rename piece .001 to .EXE and run it under\n");
  ConsolePrint("  DOS to rebuild the file without karv.\n");
}

}  // namespace karv
