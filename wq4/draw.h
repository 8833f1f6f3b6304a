#ifndef KARV_WQ4_DRAW_H_
#define KARV_WQ4_DRAW_H_

#include <cstdint>

#include "wq4/entry_list.h"

namespace karv {

/// The browser's list drawing for a panel whose top left corner is column x,
/// row y: pages of 40 positions in 10 rows of 4 cells of 13 columns from
/// row y+1, column x+2; the detail line at row y+11, column x+2; the page
/// indicator at row y, column x+47. Output goes through the Console.

/// SGR colour of an entry by its attributes: label 31, drive 37, directory
/// 36, read-only/hidden/system 32, else 33.
int EntryColour(uint8_t attributes);
/// Six characters "ADVSHR", each "-" when its bit is clear; out holds 7.
void AttributeText(uint8_t attributes, char* out);
/// 13 characters: the size in bytes right-aligned in ten digits with ","
/// between groups of three where a digit precedes; a size of more than ten
/// digits in whole units of 1024 (rounded down) in the first of KB, MB, GB
/// and TB where it fits eight digits: "12,582,912 KB". out holds 14.
void SizeText(uint64_t size, char* out);
/// 18 characters: interface, media and display status of a drive row;
/// out holds 19.
void DriveKindsText(const DriveInfo& info, char* out);

/// Clears the list area, draws page page of the list (positions 40*page to
/// the last index, at most 40) in their colours, and the page indicator
/// " %02d/%02d".
void DrawEntryPage(const EntryList& list, int last, int page, int x, int y);
/// Draws the entry at position in reverse video and fills the detail line;
/// leaves the screen cursor on the entry's cell.
void DrawCursorEntry(int position, const DirEntry& entry, uint8_t attributes, int x, int y);
/// The screen column (1-based) of the cell of position, where
/// DrawCursorEntry leaves the cursor.
int EntryCellColumn(int position, int x);
/// Draws the entry's cell in normal video.
void DrawPlainEntry(int position, const char* name, uint8_t attributes, int x, int y);

}  // namespace karv

#endif  // KARV_WQ4_DRAW_H_
