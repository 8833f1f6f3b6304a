#ifndef KARV_PLATFORM_FIT_TEXT_H_
#define KARV_PLATFORM_FIT_TEXT_H_

#include <string>

namespace karv {

/// How a path or a name shows in a field of max_columns columns: the whole
/// text when it fits, else "..." and the longest tail that fits after it, so
/// the line never runs past its field. Whole characters only: a UTF-8
/// character is never cut, nor, on a Shift JIS console (utf8_console false),
/// a double-byte pair. Columns are counted as TextColumns does under either
/// locale (a byte that starts no UTF-8 character, such as a Shift JIS byte,
/// takes one column, as on the DOS console). A control byte (below 0x20, or
/// 0x7F) shows as "?": written as it is, it would act on the terminal.
std::string FitTail(const std::string& text, int max_columns, bool utf8_console);

}  // namespace karv

#endif  // KARV_PLATFORM_FIT_TEXT_H_
