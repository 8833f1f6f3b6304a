#include "combine/output_verify.h"

#include "pieceset/crc32.h"

namespace karv {
namespace {

constexpr uint32_t kReadBackChunk = 16 * 1024;

// Reads the region's bytes from where the file stands; false at a short
// read or a CRC-32 that differs.
bool RegionMatches(const Vodarn& files, Handle h, uint64_t length, uint32_t want, uint8_t* buffer) {
  uint32_t crc = 0;
  for (uint64_t left = length; left != 0;) {
    const uint32_t n = static_cast<uint32_t>(left < kReadBackChunk ? left : kReadBackChunk);
    if (files.Read(buffer, 1, n, h) != n) return false;
    crc = Crc32Update(crc, buffer, n);
    left -= n;
  }
  return crc == want;
}

}  // namespace

void AddOutputRegion(OutputCheck* check, uint64_t length, uint32_t crc) {
  if (!check->on) return;
  if (check->regions >= static_cast<int>(kMaxPieces)) {
    check->regions = static_cast<int>(kMaxPieces) + 1;
    return;
  }
  check->lengths[check->regions] = length;
  check->crcs[check->regions] = crc;
  ++check->regions;
}

bool OutputReadsBack(const Vodarn& files, const char* path, const OutputCheck& check) {
  if (check.regions > static_cast<int>(kMaxPieces)) return false;
  const Handle h = files.Open(path, "rb");
  if (h == 0) return false;
  uint8_t buffer[kReadBackChunk];
  bool ok = files.DropCache(h) == 0;
  for (int r = 0; ok && r < check.regions; ++r) {
    ok = RegionMatches(files, h, check.lengths[r], check.crcs[r], buffer);
  }
  // Nothing may follow: a longer file is not the file combined.
  ok = ok && files.Read(buffer, 1, 1, h) == 0;
  files.Close(h);
  return ok;
}

}  // namespace karv
