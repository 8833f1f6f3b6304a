/*
 * Shortens text to a number of columns by keeping its end. Split cuts the bytes into whole
 * characters with their widths; FitTail adds the widths up, then either joins all the pieces or
 * walks back from the last one until the room after the dots is used.
 */
#include "platform/fit_text.h"

#include <cstddef>
#include <vector>

#include "platform/char_bytes.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

struct Piece {
  std::string shown;  ///< the character's bytes, or "?" for a control byte
  int columns;
};

unsigned char Byte(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Bytes of the well-formed UTF-8 character of two bytes or more at i, else 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const int n = Utf8Need(Byte(s, i));
  // A character cut off by the end of the text counts as malformed, and no byte past the end is
  // read.
  if (n == 0 || i + static_cast<size_t>(n) > s.size()) return 0;
  for (int k = 1; k < n; ++k) {
    if (!Utf8Fits(Byte(s, i), k, Byte(s, i + static_cast<size_t>(k)))) return 0;
  }
  return static_cast<size_t>(n);
}

bool IsSjisPair(const std::string& s, size_t i) {
  return IsSjisLead(Byte(s, i)) && i + 1 < s.size() && IsSjisTrail(Byte(s, i + 1));
}

std::vector<Piece> Split(const std::string& text, bool utf8_console) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = Byte(text, i);
    size_t n = 1;
    if (b >= 0x80) {
      n = Utf8Length(text, i);
      // UTF-8 is tried first on either console; a Shift JIS pair is looked for only where that
      // failed.
      if (n == 0) n = !utf8_console && IsSjisPair(text, i) ? 2 : 1;
    }
    if (b < 0x20 || b == 0x7F) {
      pieces.push_back({"?", 1});
    } else {
      std::string ch = text.substr(i, n);
      pieces.push_back({ch, TextColumns(ch)});
    }
    i += n;
  }
  return pieces;
}

}  // namespace

std::string FitTail(const std::string& text, int max_columns, bool utf8_console) {
  const std::vector<Piece> pieces = Split(text, utf8_console);
  int total = 0;
  for (const Piece& p : pieces) total += p.columns;
  std::string shown;
  if (total <= max_columns) {
    for (const Piece& p : pieces) shown += p.shown;
    return shown;
  }
  // Too narrow for three dots: one dot for each column there is, and an empty string for zero or
  // less.
  if (max_columns < 3)
    return std::string(static_cast<size_t>(max_columns > 0 ? max_columns : 0), '.');
  // For 27 one-column characters in a field of 26, the room is 23, so the last 23 follow the dots.
  const int room = max_columns - 3;
  size_t from = pieces.size();
  int used = 0;
  while (from > 0 && used + pieces[from - 1].columns <= room) used += pieces[--from].columns;
  // A mark without its base character would sit on the dots.
  while (from < pieces.size() && pieces[from].columns == 0) ++from;
  shown = "...";
  for (size_t k = from; k < pieces.size(); ++k) shown += pieces[k].shown;
  return shown;
}

}  // namespace karv
