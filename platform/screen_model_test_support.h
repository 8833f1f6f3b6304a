#ifndef KARV_PLATFORM_SCREEN_MODEL_TEST_SUPPORT_H_
#define KARV_PLATFORM_SCREEN_MODEL_TEST_SUPPORT_H_

// An 80x25 text screen for the drawing tests: it takes the console's bytes
// and keeps what each cell shows, so a test can read whole screen lines.
// It knows the cursor positioning, "\e[2J", CR, LF and text (UTF-8 as
// TextColumns counts it, a wide character taking two cells); other escape
// sequences show nothing.

#include <string>
#include <vector>

#include "platform/text_columns.h"

namespace karv {

class ScreenModel {
 public:
  ScreenModel() { Clear(); }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }
  /// Row r (1-based) as shown, trailing blanks dropped.
  std::string Row(int r) const {
    std::string line;
    for (const std::string& cell : cells_[r - 1]) line += cell;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }

 private:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  void Clear() { cells_.assign(kRows, std::vector<std::string>(kCols, " ")); }

  size_t Step(const std::string& s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) return Escape(s, i);
    if (b == '\r') {
      col_ = 0;
      return i + 1;
    }
    if (b == '\n') {
      col_ = 0;
      if (row_ < kRows - 1) ++row_;
      return i + 1;
    }
    if (b < 0x20) return i + 1;
    size_t n = 1;
    if (b >= 0xC0) {
      n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + n > s.size()) n = 1;
      for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
      }
    }
    const std::string ch = s.substr(i, n);
    const int width = TextColumns(ch);
    if (width == 0) {
      if (col_ > 0) cells_[row_][col_ - 1] += ch;
      return i + n;
    }
    if (col_ + width > kCols) {
      col_ = 0;
      if (row_ < kRows - 1) ++row_;
    }
    cells_[row_][col_] = ch;
    if (width == 2) cells_[row_][col_ + 1] = "";
    col_ += width;
    return i + n;
  }

  size_t Escape(const std::string& s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') return i + 2;
    size_t j = i + 2;
    std::vector<int> params(1, 0);
    while (j < s.size() && (s[j] == ';' || (s[j] >= '0' && s[j] <= '9') || s[j] == '?')) {
      if (s[j] == ';') {
        params.push_back(0);
      } else if (s[j] != '?') {
        params.back() = params.back() * 10 + (s[j] - '0');
      }
      ++j;
    }
    if (j >= s.size()) return j;
    if (s[j] == 'H') {
      const int r = params[0] > 0 ? params[0] : 1;
      const int c = params.size() > 1 && params[1] > 0 ? params[1] : 1;
      row_ = r > kRows ? kRows - 1 : r - 1;
      col_ = c > kCols ? kCols - 1 : c - 1;
    } else if (s[j] == 'J' && params[0] == 2) {
      Clear();
      row_ = col_ = 0;
    }
    return j + 1;
  }

  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int col_ = 0;
};

}  // namespace karv

#endif  // KARV_PLATFORM_SCREEN_MODEL_TEST_SUPPORT_H_
