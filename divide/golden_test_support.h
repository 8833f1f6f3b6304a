#ifndef KARV_DIVIDE_GOLDEN_TEST_SUPPORT_H_
#define KARV_DIVIDE_GOLDEN_TEST_SUPPORT_H_

// Test support only: the golden tables of the engines. Each case of a table
// becomes one line of figures; the lines are checked against a recorded
// file, or, with KARV_GOLDEN_WRITE=1, written to it from the engine as it
// stands.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace karv {
namespace golden {

/// FNV-1a of bytes: a line's short stand-in for console output or a file.
inline uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

/// n bytes of a fixed pseudo-random pattern of the given seed.
inline std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

/// Checks the lines against the recorded file at path, line by line; with
/// KARV_GOLDEN_WRITE set, writes them there instead and skips the test.
inline void CheckGoldenLines(const std::string& path, const std::vector<std::string>& lines) {
  if (std::getenv("KARV_GOLDEN_WRITE") != nullptr) {
    std::ofstream f(path);
    for (const std::string& l : lines) f << l << "\n";
    GTEST_SKIP() << "written " << path;
  }
  std::ifstream f(path);
  ASSERT_TRUE(f.good()) << path;
  std::vector<std::string> want;
  for (std::string l; std::getline(f, l);) want.push_back(l);
  ASSERT_EQ(want.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], want[i]);
}

}  // namespace golden
}  // namespace karv

#endif  // KARV_DIVIDE_GOLDEN_TEST_SUPPORT_H_
