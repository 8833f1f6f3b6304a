#ifndef KARV_PLATFORM_DOS_COLUMNS_H_
#define KARV_PLATFORM_DOS_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace karv {

/// The DOS console writes a TAB as spaces up to the next multiple of eight
/// columns; a terminal only moves its cursor, so the text a TAB was meant to
/// erase stays. This filter turns the bytes a terminal is about to receive
/// into what the DOS console would show: each TAB becomes those spaces, every
/// other byte passes unchanged. It tracks the cursor column of the 80-column
/// line across text (UTF-8 as the terminal shows it, wide characters two
/// columns, combining marks none; or, under the C locale, Shift JIS, a
/// double-byte character two columns, where a well-formed UTF-8 character,
/// such as a host name's, counts as UTF-8 first), CR, LF, BS and the escape
/// sequences the program writes (cursor positioning; "\e[2J" clears and
/// homes; colours and other sequences take no column). A character or a sequence cut by the end of
/// one call is carried over to the next; the bytes of a character not yet
/// whole are held until its next byte (or DosColumnsEnd) says what they are.
/// In text, DEL and the C1 controls go out as "?", one column: U+0080 to
/// U+009F in UTF-8, and a raw byte 0x80 to 0x9F that is not the first byte
/// of a whole Shift JIS character (under the C locale) or not part of a
/// UTF-8 one; the program's own Shift JIS texts pass unchanged. Only for a
/// terminal: output to a pipe or a file is not filtered.

/// The line width of the DOS console: text past it goes on at the next line.
constexpr int kDosColumnsWidth = 80;

/// The filter's state between calls; start from DosColumnsStart.
struct DosColumns {
  int column = 0;                  ///< 0-based cursor column, 0 to 80 (80: the line is full)
  bool shift_jis = false;          ///< text is Shift JIS (C locale), else UTF-8
  uint8_t scan = 0;                ///< where a sequence stands: text, after ESC, inside CSI
  bool csi_private = false;        ///< the CSI carries a private marker ("?" and the like)
  int params[2] = {0, 0};          ///< the first two numeric CSI parameters
  int param_index = 0;             ///< the parameter being read (counts past 1 as well)
  char pending[4] = {0, 0, 0, 0};  ///< bytes of a character not yet complete
  uint8_t pending_len = 0;
  uint8_t pending_need = 0;   ///< bytes that character takes in all
  bool pending_utf8 = false;  ///< that character is read as UTF-8 (else Shift JIS)
};

/// A fresh state at the start of a line, for UTF-8 or Shift JIS text.
DosColumns DosColumnsStart(bool shift_jis);

/// Appends to out the n bytes as the DOS console shows them (TABs as
/// spaces) and advances state past them.
void DosColumnsFeed(DosColumns* state, const char* bytes, size_t n, std::string* out);

/// Appends the bytes still held (a character cut short by the end of the
/// output) as DosColumnsFeed would send a broken one; for the end of a run.
void DosColumnsEnd(DosColumns* state, std::string* out);

}  // namespace karv

#endif  // KARV_PLATFORM_DOS_COLUMNS_H_
