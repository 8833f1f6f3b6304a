#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/divided_name.h"
#include "app/medium_sizes.h"
#include "app/piece_names.h"
#include "app/run_settings.h"
#include "app/screens.h"
#include "base/path_text.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// 0, or the exit code after the refusal of a text the records cannot hold.
int CopyText(char* dst, const char* src, const char* what) {
  if (std::strlen(src) > static_cast<size_t>(kTextMax)) return LongTextRefusal(what, src);
  std::snprintf(dst, kTextMax + 1, "%s", src);
  return 0;
}

bool Contains(const char* s, const char* letters) { return std::strpbrk(s, letters) != nullptr; }

// Source directory: up to and including the last separator, or the drive's
// ":" (a ":" elsewhere is part of a host name).
void SetSourceDir(const GivenPaths& given, WorkingPaths& paths) {
  const char* p = given.source_path;
  const char* last = nullptr;
  for (const char* q = p; *q; ++q) {
    if (IsSeparator(*q)) last = q;
  }
  if (last == nullptr && BeginsWithDrive(p)) last = p + 1;
  size_t n = last ? static_cast<size_t>(last - p) + 1 : 0;
  std::memcpy(paths.source_dir, p, n);
  paths.source_dir[n] = '\0';
}

int PrepareTarget(GivenPaths& paths) {
  if (paths.target_path[0] == '\0') {
    // No last character: it becomes the root of the current drive.
    std::snprintf(paths.target_path, sizeof paths.target_path, "\\");
    return 0;
  }
  if (!TargetNeedsSeparator(paths.target_path)) return 0;
  size_t n = std::strlen(paths.target_path);
  if (n >= static_cast<size_t>(kTextMax)) return LongTextRefusal("target path", paths.target_path);
  AppendTargetSeparator(paths.target_path);
  return 0;
}

int NameFirstPiece(const RunSettings& settings, JobPaths& paths) {
  if (settings.command == Command::Divide) return NextPieceName(paths, PieceFolder::kTarget);
  ConsolePrint("\n np ='%s'\n", paths.target_path);
  ConsolePrint(" np2='%s'\n", paths.source_dir);
  return NextPieceName(paths, PieceFolder::kSource);
}

}  // namespace

void DeriveBaseName(JobPaths& paths, const RunExtras& extras) {
  paths.first_suffix[0] = '\0';
  paths.piece_counter = 0;
  if (extras.dos_names) {
    // The stub opens NAME.EXE, NAME.002 ... from the name in the header.
    DosPieceBase(DividedFileName(paths, extras), paths.base_name, sizeof paths.base_name);
    std::snprintf(paths.first_suffix, sizeof paths.first_suffix, ".EXE");
    return;
  }
  std::snprintf(paths.base_name, sizeof paths.base_name, "%s", DividedFileName(paths, extras));
  // A name that starts with a dot stays whole.
  char* dot = std::strchr(paths.base_name + (paths.base_name[0] ? 1 : 0), '.');
  if (dot != nullptr) *dot = '\0';
}

int ParseCommandLine(int argc, const char* const* argv, RunSettings& settings, JobPaths& paths,
                     const RunExtras& extras) {
  if (argc != 3 && argc != 4) {
    if (argc < 2) {
      settings.command = Command::Menu;
      return 0;
    }
    // A lone request for a screen ends the run with exit code 1.
    const char* first = argv[1];
    if (Contains(first, "hH?")) {
      ShowUsage();
      return 1;
    }
    if (Contains(first, "Vv")) {
      ShowVersion();
      return 1;
    }
    settings.command = Command::Menu;
    return 0;
  }
  SetDivideDefaults(settings);
  settings.divide_size = 0;

  // The option string is kept only while parsing.
  char options[kTextMax + 1];
  if (int code = CopyText(paths.source_path, argv[1], "source path")) return code;
  if (int code = CopyText(paths.target_path, argv[2], "target path")) return code;
  if (int code = PrepareTarget(paths)) return code;
  SetSourceDir(paths, paths);
  if (argc == 4) {
    if (int code = CopyText(options, argv[3], "option string")) return code;
  } else {
    options[0] = '\0';
  }

  for (const char* o = options; *o; ++o) {
    Command c;
    if (*o == 'D' || *o == 'd') {
      c = Command::Divide;
    } else if (*o == 'C' || *o == 'c') {
      c = Command::Combine;
    } else if (*o == 'V' || *o == 'v') {
      c = Command::Version;
    } else if (*o == '?') {
      c = Command::Help;
    } else {
      continue;
    }
    settings.command = c;
    break;
  }
  // The name given for the set is a divide's; a combine's pieces are named by the piece given.
  DeriveBaseName(paths, settings.command == Command::Divide ? extras : RunExtras());

  if (int code = NameFirstPiece(settings, paths)) return code;

  // The first size letter decides; F sizes by the free area.
  for (const char* o = options; *o; ++o) {
    const MediumSize* medium = MediumOfLetter(*o);
    if (medium == nullptr) continue;
    settings.fixed_piece_size = medium->kilobytes != 0;
    settings.divide_size = medium->kilobytes;
    break;
  }
  settings.file_info_check = Contains(options, "Nn") ? 0 : 1;
  settings.gvram_use = Contains(options, "Gg") ? 0 : 1;
  settings.counter_bar = Contains(options, "Bb") ? 0 : 1;
  return 0;
}

int PrepareSetPaths(JobPaths& paths, const char* first_piece) {
  if (const int code = CopyText(paths.source_path, first_piece, "piece name")) return code;
  DeriveBaseName(paths);
  SetSourceDir(paths, paths);
  paths.target_path[0] = '\0';
  // Named from the source folder until OpenSetStart reads the set's header.
  return NextPieceName(paths, PieceFolder::kSource);
}

int PreparePaths(const RunSettings& settings, JobPaths& paths, const RunExtras& extras) {
  DeriveBaseName(paths, extras);
  if (int code = PrepareTarget(paths)) return code;
  SetSourceDir(paths, paths);
  return NameFirstPiece(settings, paths);
}

}  // namespace karv
