#ifndef KARV_PLATFORM_TEXT_COLUMNS_H_
#define KARV_PLATFORM_TEXT_COLUMNS_H_

#include <cstddef>
#include <string>

namespace karv {

/// How many terminal columns a text takes (a host name, a typed line). Texts
/// are UTF-8 bytes: East Asian wide characters take two columns, combining marks (the
/// voiced-sound marks of decomposed kana among them) none, other characters
/// one; a byte that starts no valid character counts as one column, as a
/// terminal shows a replacement for it.
int TextColumns(const std::string& text);

/// Bytes of the longest head of name, whole characters only, that takes at
/// most max_columns columns and max_bytes bytes.
size_t HeadWithinColumns(const std::string& name, int max_columns, size_t max_bytes);

/// Whether text holds a control byte (below 0x20): shown on a terminal it
/// would act on it (an escape sequence can clear the screen or leave the
/// terminal in a state of its own) instead of being shown.
bool HasControlByte(const char* text);

}  // namespace karv

#endif  // KARV_PLATFORM_TEXT_COLUMNS_H_
