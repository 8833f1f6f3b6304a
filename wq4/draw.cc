/*
 * Paints the browser's panel with terminal escape sequences: a grid of up to 40 entries, a page
 * indicator and a detail line for the entry under the cursor. A page is drawn whole in plain
 * colours; the cursor can then be moved with two calls, one redrawing the old entry plain and one
 * drawing the new entry reversed with its details. Both use the same cell arithmetic, so their
 * texts cover each other exactly. The module keeps no state of its own, and its drawing calls
 * reset the terminal's colour before they return.
 */
#include "wq4/draw.h"

#include <strings.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

struct Cell {
  int row;
  int col;
};

// Four cells of 13 columns in each of ten rows. Position 45 gives k = 5, so with x = 3 and y = 8
// the cell is at row 10, column 18.
Cell CellOf(int position, int x, int y) {
  int k = position % 40;
  return {y + 1 + k / 4, x + 2 + (k % 4) * 13};
}

bool IsUpperRow(const char* name) { return strcasecmp(name, "..\\") == 0; }
bool IsThisRow(const char* name) { return strcasecmp(name, ".\\") == 0; }

// The letter comes from the place in the list, not from the entry, so drive rows must stand first
// and without gaps: position 1 is B.
char DriveLetter(int position) { return static_cast<char>('A' + position); }

// The cell text in the colour already selected.
void DrawCellText(int position, const char* name, uint8_t attributes, int x, int y) {
  Cell c = CellOf(position, x, y);
  if (IsUpperRow(name)) {
    ConsolePrint("\x1b[%d;%dHUpper dir", c.row, c.col);
  } else if (IsThisRow(name)) {
    ConsolePrint("\x1b[%d;%dHThis dir   ", c.row, c.col);
  } else if (attributes & kDriveRow) {
    // Leaves colour 35 selected, so the colour has to be set again before another cell is drawn.
    ConsolePrint("\x1b[%d;%dH%c:\x1b[%dm%s", c.row, c.col, DriveLetter(position), 35, name);
  } else {
    ConsolePrint("\x1b[%d;%dH%s", c.row, c.col, name);
  }
}

struct Stamp {
  int year, month, day, hour, minute, second;
};

// Unpacks the DOS date and time words. Years count from 1980 and are cut to two digits, seconds
// are stored in steps of two: date 0x5862 gives 44, 3 and 2, shown as 24/03/02.
Stamp StampOf(const DirEntry& e) {
  return {((e.date >> 9) + 80) % 100, (e.date >> 5) & 15, e.date & 31, e.time >> 11,
          (e.time >> 5) & 63,         (e.time & 31) * 2};
}

// value right-aligned in width columns, "," between groups of three digits;
// value must fit.
void GroupedDigits(uint64_t value, int width, char* out) {
  char digits[24];
  const int n =
      std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  char grouped[32];
  int g = 0;
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever a multiple of three digits is still to come: 1234567 gets one
    // before the 2 and one before the 5.
    if (i > 0 && (n - i) % 3 == 0) grouped[g++] = ',';
    grouped[g++] = digits[i];
  }
  grouped[g] = '\0';
  std::snprintf(out, static_cast<size_t>(width) + 1, "%*s", width, grouped);
}

}  // namespace

// The order decides for entries with several bits set: a hidden directory is shown as a directory,
// not as a hidden file.
int EntryColour(uint8_t attributes) {
  if (attributes & dos_attr::kVolumeLabel) return 31;
  if (attributes & kDriveRow) return 37;
  if (attributes & dos_attr::kDirectory) return 36;
  if (attributes & (dos_attr::kReadOnly | dos_attr::kHidden | dos_attr::kSystem)) return 32;
  return 33;
}

// Bit 5 comes first and bit 0 last, so 0x21 gives "A----R". Higher bits are not shown; out needs 7
// bytes.
void AttributeText(uint8_t attributes, char* out) {
  static const char kLetters[] = "ADVSHR";
  for (int i = 0; i < 6; ++i) {
    int bit = 5 - i;
    out[i] = (attributes >> bit) & 1 ? kLetters[i] : '-';
  }
  out[6] = '\0';
}

void SizeText(uint64_t size, char* out) {
  // The column holds ten digits of bytes; a larger size keeps the column's
  // width in a unit, with as many of its digits as fit.
  constexpr uint64_t kMostBytes = 9999999999u;
  // Eight digits and two commas take 10 columns, and the unit with its space fills the 13 that a
  // plain byte count may use.
  constexpr uint64_t kMostUnits = 99999999u;
  if (size <= kMostBytes) {
    GroupedDigits(size, 13, out);
    return;
  }
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  uint64_t units = size;
  int u = 0;
  // Each step drops ten bits, rounding down. 10,000,000,000 bytes is just too large and becomes
  // "9,765,625 KB". Even the largest 64-bit size fits once it is in TB.
  for (units >>= 10; units > kMostUnits && u < 3; units >>= 10) ++u;
  GroupedDigits(units, 10, out);
  std::snprintf(out + 10, 4, " %s", kUnits[u]);
}

void DriveKindsText(const DriveInfo& info, char* out) {
  const char* iface;
  switch (info.interface) {
    case 0:
      iface = "     ";
      break;
    case 1:
      iface = "SASI ";
      break;
    case 2:
      iface = "SCSI ";
      break;
    case 3:
      iface = "IDE  ";
      break;
    default:
      iface = " ?   ";
      break;
  }
  const char* media;
  switch (info.media) {
    case 0:
      media = "FD   ";
      break;
    case 1:
      media = "HD   ";
      break;
    case 2:
      media = "MO   ";
      break;
    case 3:
      media = "RAM  ";
      break;
    case 4:
      media = "CD   ";
      break;
    case 5:
      media = "---- ";
      break;
    default:
      media = "??   ";
      break;
  }
  const char* status;
  switch (info.display) {
    case 0:
      status = "        ";
      break;
    case 1:
      status = "No media";
      break;
    case 2:
      status = "   OK   ";
      break;
    case 3:
      status = "Accident";
      break;
    default:
      status = "Unknown ";
      break;
  }
  // The pieces are 5, 5 and 8 columns wide whatever the values, so out needs exactly 19 bytes with
  // the terminator.
  std::snprintf(out, 19, "%s%s%s", iface, media, status);
}

void DrawEntryPage(const EntryList& list, int last, int page, int x, int y) {
  for (int row = y + 1; row <= y + 10; ++row) {
    ConsolePrint("\x1b[%d;%dH%52s", row, x + 2, "");
  }
  // last is an index, not a count: with last = 45, page 1 gets n = 5 and draws six entries.
  int n = last - 40 * page;
  if (n >= 39) n = 39;
  for (int i = 0; i <= n; ++i) {
    int e = list.order[40 * page + i];
    ConsolePrint("\x1b[%dm", EntryColour(list.attributes[e]));
    DrawCellText(i, list.entries[e].name, list.attributes[e], x, y);
  }
  ConsolePrint("\x1b[0m");
  // last = 39 still gives one page, last = 40 gives two.
  ConsolePrint("\x1b[%d;%dH %02d/%02d", y, x + 47, page + 1, last / 40 + 1);
}

void DrawCursorEntry(int position, const DirEntry& entry, uint8_t attributes, int x, int y) {
  Cell c = CellOf(position, x, y);
  int colour = EntryColour(attributes);
  char attr[7];
  AttributeText(attributes, attr);
  Stamp s = StampOf(entry);
  int drow = y + 11;
  // The name field of the detail line is 12 columns, whatever its bytes.
  const int columns = TextColumns(entry.name);
  // Padding is worked out in screen columns because printf's own field width counts bytes, which
  // would misplace the rest of the line after a wide or accented name.
  const int pad = columns < 12 ? 12 - columns : 0;
  int dcol = x + 2;
  const char* name = entry.name;
  ConsolePrint("\x1b[7;%dm", colour);
  if (IsUpperRow(name)) {
    ConsolePrint("\x1b[%d;%dHUpper dir", c.row, c.col);
    ConsolePrint("\x1b[%d;%dHUpper dir      < DIR >     %02d/%02d/%02d %02d:%02d:%02d  %-6s", drow,
                 dcol, s.year, s.month, s.day, s.hour, s.minute, s.second, attr);
  } else if (IsThisRow(name)) {
    ConsolePrint("\x1b[%d;%dHThis dir   ", c.row, c.col);
    ConsolePrint("\x1b[%d;%dHThis dir       < DIR >     %02d/%02d/%02d %02d:%02d:%02d  %-6s", drow,
                 dcol, s.year, s.month, s.day, s.hour, s.minute, s.second, attr);
  } else if (attributes & kDriveRow) {
    char kinds[19];
    DriveKindsText(entry.drive, kinds);
    char letter = DriveLetter(position);
    ConsolePrint("\x1b[%d;%dH%c:\x1b[7;%dm%s", c.row, c.col, letter, 35, name);
    ConsolePrint("\x1b[%d;%dH\x1b[47m%c:\x1b[7;%dm%-12s <Drive>   %-20s %-6s", drow, dcol, letter,
                 35, name, kinds, attr);
  } else if (attributes & dos_attr::kDirectory) {
    ConsolePrint("\x1b[%d;%dH%s", c.row, c.col, name);
    ConsolePrint("\x1b[%d;%dH%s%*s   < DIR >     %02d/%02d/%02d %02d:%02d:%02d  %-6s", drow, dcol,
                 name, pad, "", s.year, s.month, s.day, s.hour, s.minute, s.second, attr);
  } else if (attributes & dos_attr::kVolumeLabel) {
    ConsolePrint("\x1b[%d;%dH%s", c.row, c.col, name);
    ConsolePrint("\x1b[%d;%dH%s%*s   < VOL >     %02d/%02d/%02d %02d:%02d:%02d  %-6s", drow, dcol,
                 name, pad, "", s.year, s.month, s.day, s.hour, s.minute, s.second, attr);
  } else {
    char size[14];
    SizeText(entry.size, size);
    ConsolePrint("\x1b[%d;%dH%s", c.row, c.col, name);
    ConsolePrint("\x1b[%d;%dH%s%*s%s  %02d/%02d/%02d %02d:%02d:%02d  %-6s", drow, dcol, name, pad,
                 "", size, s.year, s.month, s.day, s.hour, s.minute, s.second, attr);
  }
  // Leaves the terminal's cursor on the entry's cell, so text printed next without a position
  // starts there.
  ConsolePrint("\x1b[0m\x1b[%d;%dH", c.row, c.col);
}

// The row does not affect the column, so any y would do.
int EntryCellColumn(int position, int x) { return CellOf(position, x, 0).col; }

// Takes the highlight off an entry by writing the same text over it. The detail line is left as it
// is until the next DrawCursorEntry replaces it.
void DrawPlainEntry(int position, const char* name, uint8_t attributes, int x, int y) {
  ConsolePrint("\x1b[%dm", EntryColour(attributes));
  DrawCellText(position, name, attributes, x, y);
  ConsolePrint("\x1b[0m");
}

}  // namespace karv
