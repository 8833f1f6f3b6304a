/*
 * Lets the user pick a drive, directory or file in a framed panel, working in passes. A pass reads
 * the entries, arranges them, draws the frame, runs the key loop and acts on the row it returns.
 * After a move or a message it asks for another pass, which reads the list afresh. The platform's
 * current drive and directory carry the place from one pass to the next. BrowseForPath repeats the
 * passes and then normally goes back to the directory it started in.
 */
#include "wq4/browser.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/fit_text.h"
#include "platform/full_screen.h"
#include "platform/platform.h"
#include "ui/boxes.h"
#include "wq4/draw.h"
#include "wq4/entry_list.h"
#include "wq4/entry_sort.h"
#include "wq4/key_loop.h"

namespace karv {
namespace {

// The console is 80 columns wide; a longer top line would wrap into the panel.
constexpr int kScreenColumns = 80;
// The current directory starts after "Now directry    =" at column x+21 and
// must end before the page indicator at column x+47.
constexpr int kDirColumn = 21;
constexpr int kDirColumns = 26;
// Each path of the "Seted" text stays inside the 40 columns of its box.
constexpr int kBoxPathColumns = 32;

// Serves both the first drawing and the redraw from the ScreenLayer. The borders go first, since
// the directory, title and last number are written over them.
void DrawFrame(int x, int y, uint16_t mode, const char* current_dir, int last) {
  ConsolePrint("\x1b[%d;%dH+------------------------------------------------------+\n", y, x);
  char shown[kBrowserResultBytes];
  ShownDirectory(current_dir, x, shown);
  ConsolePrint("\x1b[%d;%dHNow directry    =%s", y, x + 4, shown);
  for (int row = y + 1; row <= y + 11; ++row) {
    ConsolePrint("\x1b[%d;%dH|                                                      |\n", row, x);
  }
  ConsolePrint("\x1b[%d;%dH+------------------------------------------------------+\n", y + 12, x);
  std::string title;
  if (mode & browser_mode::kDrives) title += "Drive, ";
  if (mode & browser_mode::kDirectories) title += "Directry, ";
  title += "File ";
  ConsolePrint("\x1b[%d;%dH%s , select \n", y + 12, x + 4, title.c_str());
  ConsolePrint("\x1b[%d;%dH%d", y + 12, x + 51, last);
}

std::string JoinName(const char* dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + name;
}

// Cuts a longer text to fit and always ends it with a NUL; result must have room for
// kBrowserResultBytes.
void CopyResult(const std::string& text, char* result) {
  std::snprintf(result, kBrowserResultBytes, "%s", text.c_str());
}

}  // namespace

void ShownDirectory(const char* dir, int x, char* out) {
  // This comes to 60 - x columns, capped at 26: x = 34 still gives 26, x = 40 gives 20.
  int room = kScreenColumns - (x + kDirColumn) + 1;
  if (room > kDirColumns) room = kDirColumns;
  std::snprintf(out, kBrowserResultBytes, "%s", FitTail(dir, room, Plat().ConsoleIsUtf8()).c_str());
}

// Writes result only when it returns Selected.
PassOutcome RunBrowserPass(int x, int y, uint16_t mode, char* result) {
  // The tables are large; they belong to this pass alone.
  std::unique_ptr<EntryList> list(new EntryList);
  char current_dir[kBrowserResultBytes];
  if (ReadEntryList(x, y, list.get(), current_dir, sizeof current_dir) != 0) {
    return PassOutcome::DrivesFailed;
  }
  int last = list->last;
  int last_fixed = list->last_fixed;
  ArrangeEntries(last, list.get(), last_fixed, mode);
  DrawFrame(x, y, mode, current_dir, last);

  int r;
  {
    // Captures locals by reference, so the layer must end before they do; the scope also limits it
    // to the key loop.
    ScreenLayer frame([&] { DrawFrame(x, y, mode, current_dir, last); });
    r = BrowserKeyLoop(last, list.get(), x, y, mode, last_fixed);
  }
  if (r == 0) {
    ShowErrorBox("WQ bug error happened         L0726\n", y, x);
    return PassOutcome::Failed;
  }
  // These special codes must be sorted out before r is read as a row.
  if (r == kLoopQuit) return PassOutcome::Cancelled;
  if (r == kLoopMadeDirectory) return PassOutcome::Again;

  bool enter = r > 0;
  // The sign tells whether Enter was used and the size is the row plus one, so that row 0 has a
  // sign too: 5 and -5 both mean k = 4.
  int k = (enter ? r : -r) - 1;
  // k is the place in the arranged list, e the index into the tables; mixing them up picks another
  // entry.
  int e = list->order[k];
  uint8_t a = list->attributes[e];
  const std::string& name = list->full_names[e];

  // Here the place k itself is the drive number, so drive rows must stay in front and in order: k
  // = 2 gives "C:" and SelectDrive(3).
  if (a & kDriveRow) {
    if (enter && (mode & browser_mode::kDrives)) {
      std::snprintf(result, kBrowserResultBytes, "%c:", 'A' + k);
      return PassOutcome::Selected;
    }
    Plat().SelectDrive(k + 1);
    return PassOutcome::Again;
  }
  if ((a & dos_attr::kVolumeLabel) && enter) {
    ShowErrorBox("You selected volume name.     ", y, x);
    return PassOutcome::Again;
  }
  if (!IsDirLike(a) && enter) {
    // A file is accepted when files are asked for, or when the mode names no choice at all.
    if ((mode & browser_mode::kFiles) || (mode & browser_mode::kChoices) == 0) {
      // With kKeepPlace the bare name is enough, as BrowseForPath then stays in that directory.
      CopyResult((mode & browser_mode::kKeepPlace) ? name : JoinName(current_dir, name), result);
      return PassOutcome::Selected;
    }
    ShowErrorBox("You selected file .       ", y, x);
    return PassOutcome::Again;
  }
  if (!(a & dos_attr::kDirectory)) return PassOutcome::Again;

  std::string work = JoinName(current_dir, name);
  // Relies on a directory's full name ending in one extra character, which is not part of the path
  // to change to.
  work.pop_back();
  if (ChangeToPath(work.c_str(), EntryCellColumn(k, x)) != 0) {
    char now[kBrowserResultBytes];
    if (Plat().GetCurrentDir(0, now, sizeof now) != 0) now[0] = '\0';
    const bool utf8 = Plat().ConsoleIsUtf8();
    std::string text = "Seted'" + FitTail(work, kBoxPathColumns, utf8) + "'\n =>  '" +
                       FitTail(now, kBoxPathColumns, utf8) + "'\n";
    ShowErrorBox2("Failure on moving directry.         L0828\n", text.c_str(), y, x);
    // A failed move must not count as a selection; this leads to a new pass instead.
    enter = false;
  }
  if (!enter) return PassOutcome::Again;
  // When only drives can be chosen, Enter has still moved into the directory; the box reminds the
  // user and the next pass lists it.
  if ((mode & browser_mode::kChoicesButKeepPlace) == browser_mode::kDrives) {
    ShowErrorBox("Select drive .              ", y, x);
    return PassOutcome::Again;
  }
  if ((mode & browser_mode::kFolderChoices) == 0) return PassOutcome::Again;
  // Asks the platform for the directory just entered instead of using work, so the result is the
  // path as the platform gives it.
  if (Plat().GetCurrentDir(0, result, kBrowserResultBytes) != 0) result[0] = '\0';
  return PassOutcome::Selected;
}

Browsed BrowseForPath(int x, int y, uint16_t mode, char* result) {
  char saved[kBrowserResultBytes];
  if (Plat().GetCurrentDir(0, saved, sizeof saved) != 0) saved[0] = '\0';
  PassOutcome outcome;
  do {
    outcome = RunBrowserPass(x, y, mode, result);
  } while (outcome == PassOutcome::Again);
  // The failure's box is the last thing shown: the run ends on it.
  if (outcome == PassOutcome::Failed) return Browsed::kFailed;
  // Both failure returns come before result is blanked, so callers must go by the return value.
  if (outcome == PassOutcome::DrivesFailed) return Browsed::kDrivesFailed;
  ConsolePrint("\x1b[%d;%dH", y + 11, x + 2);
  // A choice with kKeepPlace stays where its bare name is valid. Leaving without a choice goes
  // back to the saved directory even in that mode.
  if (!((mode & browser_mode::kKeepPlace) && outcome == PassOutcome::Selected))
    ChangeToPath(saved, x + 2);
  if (outcome != PassOutcome::Selected) result[0] = '\0';
  return outcome == PassOutcome::Selected ? Browsed::kChosen : Browsed::kLeft;
}

}  // namespace karv
