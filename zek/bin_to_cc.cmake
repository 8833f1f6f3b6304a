# cmake -DIN=stub.bin -DOUT=stub_template.cc -P bin_to_cc.cmake
# Writes the assembled stub as the definition of karv::kStubTemplate.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
if(NOT hex_len EQUAL 2048)
  math(EXPR bytes "${hex_len} / 2")
  message(FATAL_ERROR "${IN}: ${bytes} bytes, the stub template must be 1024")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n  " body "${body}")
file(WRITE ${OUT}
"// Generated from zek/stub.asm at build time; do not edit.
#include \"zek/stub_template.h\"

namespace karv {

const uint8_t kStubTemplate[kStubTemplateSize] = {
  ${body}
};

}  // namespace karv
")
