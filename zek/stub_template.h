#ifndef KARV_ZEK_STUB_TEMPLATE_H_
#define KARV_ZEK_STUB_TEMPLATE_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// ZEK, the self-combining stub: the 1024-byte header block template that
/// begins every piece. Bytes 0x000-0x337 are an MS-DOS program (assembled
/// from zek/stub.asm at build time) that rebuilds the divided file when the
/// first piece is run as NAME.EXE; the rest is zero. The metadata area
/// 0x080-0x0A5 holds template values that the divide engine overwrites.
constexpr size_t kStubTemplateSize = 1024;
extern const uint8_t kStubTemplate[kStubTemplateSize];

}  // namespace karv

#endif  // KARV_ZEK_STUB_TEMPLATE_H_
