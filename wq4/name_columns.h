#ifndef KARV_WQ4_NAME_COLUMNS_H_
#define KARV_WQ4_NAME_COLUMNS_H_

#include <cstddef>
#include <string>

namespace karv {

/// How many terminal columns a host name takes. Names are UTF-8 bytes:
/// East Asian wide characters take two columns, combining marks (the
/// voiced-sound marks of decomposed kana among them) none, other characters
/// one; a byte that starts no valid character counts as one column, as a
/// terminal shows a replacement for it.
int NameColumns(const std::string& name);

/// Bytes of the longest head of name, whole characters only, that takes at
/// most max_columns columns and max_bytes bytes.
size_t HeadWithinColumns(const std::string& name, int max_columns, size_t max_bytes);

}  // namespace karv

#endif  // KARV_WQ4_NAME_COLUMNS_H_
