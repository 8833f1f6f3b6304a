// make_piece_set DIR NAME DATA_FILE PIECE_KB [LONG_NAME]
// Writes the piece set of DATA_FILE into DIR as STEM.001, STEM.002, ...
// (STEM: NAME up to its first dot), each a header block from the stub
// template with NAME stored in it, then PIECE_KB kilobytes of data; the last
// piece holds the rest and the number 999. With LONG_NAME every header also
// carries the extension record: LONG_NAME and the piece's data CRC (NAME is
// then the short name the stub goes by). Test fixture for the stub runs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace {

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "make_piece_set: %s %s\n", what, path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace karv;
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: make_piece_set DIR NAME DATA_FILE PIECE_KB [LONG_NAME]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string name = argv[2];
  const unsigned long piece_bytes = std::strtoul(argv[4], nullptr, 10) * 1024;
  if (piece_bytes == 0) return Fail("bad piece size", argv[4]);

  std::FILE* in = std::fopen(argv[3], "rb");
  if (!in) return Fail("cannot open", argv[3]);
  std::vector<unsigned char> data;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    data.insert(data.end(), chunk, chunk + n);
  std::fclose(in);

  uint8_t header[kPieceHeaderSize] = {};
  LoadStubTemplate(header);
  SetHeaderAttributes(header, 0x20);
  SetHeaderTime(header, (13 << 11) | (5 << 5) | 10);
  SetHeaderDate(header, ((1996 - 1980) << 9) | (2 << 5) | 12);
  SetHeaderSize(header, static_cast<uint32_t>(data.size()));
  SetHeaderDivideTime(header, 824089340u);
  SetHeaderVersion(header);
  if (SetHeaderName(header, name.c_str()) != 0) return Fail("name too long", name);

  const char* long_name = argc == 6 ? argv[5] : nullptr;
  const std::string stem = name.substr(0, name.find('.'));
  size_t done = 0;
  for (int number = 1;; ++number) {
    const bool last = data.size() - done <= piece_bytes;
    const size_t take = last ? data.size() - done : piece_bytes;
    if (!last && number >= kLastPieceNumber) return Fail("too many pieces for", name);
    SetHeaderPieceNumber(header, last ? kLastPieceNumber : static_cast<uint16_t>(number));
    if (long_name != nullptr) {
      ExtensionRecord record;
      if (BuildExtensionRecord(data.size(), Crc32Update(0, data.data() + done, take), long_name,
                               &record) != 0) {
        return Fail("long name too long", long_name);
      }
      WriteExtensionRecord(header, record);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    const std::string path = dir + "/" + stem + suffix;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return Fail("cannot create", path);
    bool ok = std::fwrite(header, 1, kPieceHeaderSize, out) == kPieceHeaderSize &&
              (take == 0 || std::fwrite(data.data() + done, 1, take, out) == take);
    if (std::fclose(out) != 0 || !ok) return Fail("cannot write", path);
    done += take;
    if (last) break;
  }
  return 0;
}
