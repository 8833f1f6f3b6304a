#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/run_settings.h"
#include "app/screens.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

RunSettings g_run_settings;
JobPaths g_job_paths;

namespace {

// The option string is kept only while parsing.
char g_options[kTextMax + 1];

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CopyText(char* dst, const char* src, const char* what) {
  if (std::strlen(src) > static_cast<size_t>(kTextMax)) RefuseLongText(what, src);
  std::snprintf(dst, kTextMax + 1, "%s", src);
}

bool Contains(const char* s, const char* letters) {
  return std::strpbrk(s, letters) != nullptr;
}

// Source directory: up to and including the last separator, or the ":".
void SetSourceDir() {
  const char* p = g_job_paths.source_path;
  const char* last = nullptr;
  for (const char* q = p; *q; ++q) {
    if (IsSeparator(*q)) last = q;
  }
  if (last == nullptr) last = std::strchr(p, ':');
  size_t n = last ? static_cast<size_t>(last - p) + 1 : 0;
  std::memcpy(g_job_paths.source_dir, p, n);
  g_job_paths.source_dir[n] = '\0';
}

void PrepareTarget() {
  if (g_job_paths.target_path[0] == '\0') {
    // No last character: it becomes the root of the current drive.
    std::snprintf(g_job_paths.target_path, sizeof g_job_paths.target_path, "\\");
    return;
  }
  size_t n = std::strlen(g_job_paths.target_path);
  char last = g_job_paths.target_path[n - 1];
  if (last == ':' || IsSeparator(last)) return;
  if (n >= static_cast<size_t>(kTextMax)) RefuseLongText("target path", g_job_paths.target_path);
  AppendTargetSeparator(g_job_paths.target_path);
}

void NameFirstPiece() {
  if (g_run_settings.command == Command::Divide) {
    NextPieceName(PieceSide::DivideSide);
  } else {
    ConsolePrint("\n np ='%s'\n", g_job_paths.target_path);
    ConsolePrint(" np2='%s'\n", g_job_paths.source_dir);
    NextPieceName(PieceSide::CombineSide);
  }
}

}  // namespace

void DeriveBaseName() {
  std::snprintf(g_job_paths.base_name, sizeof g_job_paths.base_name, "%s",
                FileNameOf(g_job_paths.source_path));
  // A name that starts with a dot stays whole.
  char* dot = std::strchr(g_job_paths.base_name + (g_job_paths.base_name[0] ? 1 : 0), '.');
  if (dot != nullptr) *dot = '\0';
  g_job_paths.piece_counter = 0;
}

int PieceNameOf(PieceSide side, int number, char* out, size_t size) {
  const char* dir =
      side == PieceSide::DivideSide ? g_job_paths.target_path : g_job_paths.source_dir;
  return std::snprintf(out, size, "%s%s.%03d", dir, g_job_paths.base_name, number);
}

void NextPieceName(PieceSide side) {
  ++g_job_paths.piece_counter;
  char name[3 * (kTextMax + 1)];
  int n = PieceNameOf(side, g_job_paths.piece_counter, name, sizeof name);
  if (n > kTextMax) RefuseLongText("piece name", name);
  std::memcpy(g_job_paths.piece_name, name, static_cast<size_t>(n) + 1);
}

void ParseCommandLine(int argc, const char* const* argv) {
  if (argc != 3 && argc != 4) {
    if (argc < 2) {
      g_run_settings.command = Command::Menu;
      return;
    }
    const char* first = argv[1];
    if (Contains(first, "hH?")) {
      ShowUsage();
      ExitProgram(1);
    }
    if (Contains(first, "Vv")) {
      ShowVersion();
      ExitProgram(1);
    }
    g_run_settings.command = Command::Menu;
    return;
  }
  g_run_settings.command = Command::Divide;
  g_run_settings.size_choice = 0;
  g_run_settings.divide_size = 0;
  g_run_settings.file_info_check = 1;
  g_run_settings.gvram_use = 1;
  g_run_settings.counter_bar = 1;

  CopyText(g_job_paths.source_path, argv[1], "source path");
  DeriveBaseName();
  CopyText(g_job_paths.target_path, argv[2], "target path");
  PrepareTarget();
  SetSourceDir();
  if (argc == 4) {
    CopyText(g_options, argv[3], "option string");
  } else {
    g_options[0] = '\0';
  }

  for (const char* o = g_options; *o; ++o) {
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
    g_run_settings.command = c;
    break;
  }

  NameFirstPiece();

  for (const char* o = g_options; *o; ++o) {
    char c = *o;
    if (c >= '1' && c <= '9') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = static_cast<uint32_t>(c - '0') * 100;
    } else if (c == 'F' || c == 'f') {
      g_run_settings.size_choice = 0;
      g_run_settings.divide_size = 0;
    } else if (c == 'M' || c == 'm') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = 1024;
    } else if (c == 'H' || c == 'h') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = 1200;
    } else if (c == 'A' || c == 'a') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = 1400;
    } else if (c == 'O' || c == 'o') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = 128000;
    } else if (c == 'W' || c == 'w') {
      g_run_settings.size_choice = 1;
      g_run_settings.divide_size = 230000;
    } else {
      continue;
    }
    break;
  }
  g_run_settings.file_info_check = Contains(g_options, "Nn") ? 0 : 1;
  g_run_settings.gvram_use = Contains(g_options, "Gg") ? 0 : 1;
  g_run_settings.counter_bar = Contains(g_options, "Bb") ? 0 : 1;
}

void PreparePaths() {
  DeriveBaseName();
  PrepareTarget();
  SetSourceDir();
  NameFirstPiece();
}

}  // namespace karv
