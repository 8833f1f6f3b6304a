#ifndef KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_
#define KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_

// Test support only: writes piece sets on the host file system so that the
// combine tests can feed the engine sets that divide would make, and
// damaged ones.

#include <cstdint>
#include <string>
#include <vector>

#include "pieceset/piece_header.h"

namespace karv {
namespace testing_sets {

/// What every header of a set carries.
struct SetIdentity {
  std::string name = "DATA.LZH";
  uint16_t attributes = 0x20;
  uint16_t time = (10 << 11) | (20 << 5) | 15;           // 10:20:30
  uint16_t date = ((2019 - 1980) << 9) | (5 << 5) | 17;  // 2019-05-17
  uint32_t divide_time = 820000000;
};

/// n bytes of a fixed pseudo-random pattern.
inline std::string PatternBytes(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

/// The 1024-byte header block of one piece.
inline std::string HeaderBlock(const SetIdentity& id, uint32_t size, uint16_t number) {
  uint8_t block[kPieceHeaderSize];
  LoadStubTemplate(block);
  SetHeaderAttributes(block, id.attributes);
  SetHeaderTime(block, id.time);
  SetHeaderDate(block, id.date);
  SetHeaderSize(block, size);
  SetHeaderPieceNumber(block, number);
  SetHeaderDivideTime(block, id.divide_time);
  SetHeaderVersion(block);
  SetHeaderName(block, id.name.c_str());
  return std::string(reinterpret_cast<const char*>(block), kPieceHeaderSize);
}

/// The piece files' contents for data cut into pieces of the given data
/// sizes (the rest goes to the last), the last numbered 999 when mark_last.
inline std::vector<std::string> PieceContents(const SetIdentity& id, const std::string& data,
                                              const std::vector<size_t>& sizes,
                                              bool mark_last = true) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    bool last = i + 1 == sizes.size();
    size_t n = last ? data.size() - at : sizes[i];
    uint16_t number = last && mark_last ? kLastPieceNumber : static_cast<uint16_t>(i + 1);
    pieces.push_back(HeaderBlock(id, static_cast<uint32_t>(data.size()), number) +
                     data.substr(at, n));
    at += n;
  }
  return pieces;
}

}  // namespace testing_sets
}  // namespace karv

#endif  // KARV_COMBINE_PIECE_SET_TEST_SUPPORT_H_
