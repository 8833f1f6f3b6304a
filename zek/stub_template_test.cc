/*
 * Checks the 1024-byte stub template against its fixed layout: the MZ header, relocations, texts,
 * metadata area, variables and entry point, then the whole block against the assembled binary. The
 * offset tests tell which part moved, while the last one catches any differing byte. Offsets count
 * from the start of the file; addresses within the program image start after the 48-byte header.
 */
#include "zek/stub_template.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace karv {
namespace {

// Words are little-endian, low byte first, as MS-DOS reads them.
uint16_t Word(size_t offset) {
  return static_cast<uint16_t>(kStubTemplate[offset] | (kStubTemplate[offset + 1] << 8));
}

// The explicit length keeps zero bytes in the string, which the comparisons with zero filler need.
std::string Bytes(size_t offset, size_t n) {
  return std::string(reinterpret_cast<const char*>(kStubTemplate) + offset, n);
}

TEST(StubTemplate, MzHeaderFields) {
  EXPECT_EQ(Bytes(0x00, 2), "MZ");
  struct Field {
    size_t offset;
    uint16_t value;
    const char* name;
  };
  const Field fields[] = {
      {0x02, 0x0138, "bytes in last page"},
      {0x04, 0x0002, "pages"},
      {0x06, 0x0002, "relocation entries"},
      {0x08, 0x0003, "header paragraphs"},
      {0x0A, 0x0FCF, "minimum extra"},
      {0x0C, 0xFFFF, "maximum extra"},
      {0x0E, 0x0031, "initial SS"},
      {0x10, 0xFCE0, "initial SP"},
      {0x12, 0x4A8F, "checksum"},
      {0x14, 0x00F0, "initial IP"},
      {0x16, 0x0000, "initial CS"},
      {0x18, 0x001E, "relocation table"},
      {0x1A, 0x0000, "overlay"},
      {0x1C, 0x0001, "word after header"},
  };
  for (const Field& f : fields) EXPECT_EQ(Word(f.offset), f.value) << f.name;
  // (pages - 1) * 512 + last page bytes: the program is the first 824 bytes.
  EXPECT_EQ((Word(0x04) - 1) * 512 + Word(0x02), 0x338);
}

// A relocation entry is an offset word and a segment word. The first gives 48 + 0x0F * 16 + 0x28 =
// 0x148 in the file, the second 48 + 0x0F * 16 + 0xE8 = 0x208. MS-DOS adds the load segment to the
// word found there, so it must be 0 for DS to end up at the image's start.
TEST(StubTemplate, RelocationsPatchSegmentLoadsIntoDs) {
  EXPECT_EQ(Word(0x1E), 0x0028);
  EXPECT_EQ(Word(0x20), 0x000F);
  EXPECT_EQ(Word(0x22), 0x00E8);
  EXPECT_EQ(Word(0x24), 0x000F);
  EXPECT_EQ(Bytes(0x26, 10), std::string(10, '\0'));
  const size_t image = Word(0x08) * 16;
  for (size_t entry = 0x1E; entry < 0x26; entry += 4) {
    const size_t target = image + Word(entry + 2) * 16 + Word(entry);
    SCOPED_TRACE(target);
    // mov ax, imm16 with the immediate 0 (the image's own segment) ...
    EXPECT_EQ(kStubTemplate[target - 1], 0xB8);
    EXPECT_EQ(Word(target), 0x0000);
    // ... followed by mov ds, ax.
    EXPECT_EQ(kStubTemplate[target + 2], 0x8E);
    EXPECT_EQ(kStubTemplate[target + 3], 0xD8);
  }
  EXPECT_EQ(image + 0x118, 0x148u);
  EXPECT_EQ(image + 0x1D8, 0x208u);
}

TEST(StubTemplate, TextsAtTheirOffsets) {
  struct Text {
    size_t offset;
    std::string bytes;
  };
  const std::string filler = "0123456789ABCDEF";
  // Neighbouring items touch, so a longer text would shift what follows: "No memory$" takes 0x030
  // to 0x039 and the next text starts at 0x03A. The "$" ends a string for the MS-DOS print call.
  const Text texts[] = {
      {0x030, "No memory$"},
      {0x03A, " = Error :$"},
      {0x045, "Dammy 12345"},
      {0x050, filler + filler + filler},
      {0x090, "1.00"},
      {0x094, "\x83\xC0"},
      {0x0A6, "KARV self constract function Version 0.30 \r\n$"},
      {0x0DB, "Can't open file.\r\nMedia change[Return], Abort[Space] $"},
  };
  for (const Text& t : texts) EXPECT_EQ(Bytes(t.offset, t.bytes.size()), t.bytes) << t.offset;
  // These lengths fix where the texts end: 0x0A6 + 45 = 0x0D3, the first variable, and 0x0DB + 54
  // = 0x111, the zero filler before the entry point. The indexes depend on the table's order.
  EXPECT_EQ(texts[6].bytes.size(), 45u);
  EXPECT_EQ(texts[7].bytes.size(), 54u);
}

TEST(StubTemplate, MetadataAreaAndNamePlaceholder) {
  EXPECT_EQ(Bytes(0x080, 16), std::string(16, '\0'));
  // Only the kind of these six characters is checked here, printable and not a space; the
  // comparison with the assembled stub fixes their values. A zero ends them and spaces fill up to
  // 0x0A5.
  for (size_t i = 0x096; i < 0x096 + 6; ++i) {
    EXPECT_GT(kStubTemplate[i], 0x20) << i;
    EXPECT_LT(kStubTemplate[i], 0x7F) << i;
  }
  EXPECT_EQ(kStubTemplate[0x09C], 0);
  EXPECT_EQ(Bytes(0x09D, 0x0A6 - 0x09D), std::string(0x0A6 - 0x09D, ' '));
}

TEST(StubTemplate, VariablesAndFiller) {
  EXPECT_EQ(Word(0x0D3), 0);
  EXPECT_EQ(Word(0x0D5), 0);
  EXPECT_EQ(Word(0x0D7), 0xF490);
  EXPECT_EQ(Word(0x0D9), 0);
  EXPECT_EQ(Bytes(0x111, 15), std::string(15, '\0'));
  EXPECT_EQ(Bytes(0x338, 0x400 - 0x338), std::string(0x400 - 0x338, '\0'));
}

TEST(StubTemplate, EntryPointIsCode) {
  // IP 0x00F0 of the image, which starts after the 48-byte header.
  EXPECT_EQ(Word(0x08) * 16 + Word(0x14), 0x120);
  // The code starts by taking the stack segment as its work segment.
  EXPECT_EQ(Bytes(0x120, 4), "\x8C\xD0\x8E\xC0");
}

TEST(StubTemplate, MatchesTheAssembledStub) {
  std::FILE* f = std::fopen(KARV_STUB_BIN, "rb");
  ASSERT_NE(f, nullptr) << KARV_STUB_BIN;
  // One byte more than the template, so a file that is too long reads as 1025 bytes and fails the
  // size check.
  unsigned char bin[1025];
  size_t n = std::fread(bin, 1, sizeof bin, f);
  std::fclose(f);
  // Stops the test on a short read, before memcmp would look at bytes that were not filled.
  ASSERT_EQ(n, kStubTemplateSize);
  EXPECT_EQ(std::memcmp(bin, kStubTemplate, kStubTemplateSize), 0);
}

}  // namespace
}  // namespace karv
