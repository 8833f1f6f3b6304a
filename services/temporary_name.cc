/*
 * Hashes the file name part of path, mixes in the attempt number and draws six characters from the
 * result, which take the name's place behind the path's own folder prefix.
 */
#include "services/temporary_name.h"

#include <cstdint>
#include <cstdio>

#include "base/path_text.h"

namespace karv {

void TemporaryNameFor(char* out, size_t size, const char* path, uint32_t attempt) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const char* name = FileNameOf(path);
  uint32_t x = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) x = (x ^ static_cast<uint8_t>(*c)) * 16777619u;
  x = x * 2654435761u + attempt * 0x9E3779B9u;
  char tag[7];
  for (int i = 0; i < 6; ++i) {
    x = x * 1103515245u + 12345u;
    // Taken from bit 16 up, because the low bits of such a generator repeat after a few steps.
    tag[i] = kDigits[(x >> 16) % 36];
  }
  tag[6] = '\0';
  std::snprintf(out, size, "%.*s.karv-%s", static_cast<int>(name - path), path, tag);
}

}  // namespace karv
