#include "base/path_text.h"

#include <cstring>

#include "platform/console.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int LongTextRefusal(const char* what, const char* text) {
  // The excerpt ends before a UTF-8 character it would cut.
  const int shown = static_cast<int>(HeadWithinColumns(text, 40, 40));
  ConsolePrint("karv: the %s is longer than %d characters: '%.*s...'\n", what, kTextMax, shown,
               text);
  return 1;
}

void AppendTargetSeparator(char* target) {
  size_t n = std::strlen(target);
  if (n > 0) {
    char last = target[n - 1];
    if (last == ':' || IsSeparator(last)) return;
  }
  bool dos_form = (n >= 2 && target[1] == ':') || std::strchr(target, '\\') != nullptr;
  target[n] = dos_form ? '\\' : '/';
  target[n + 1] = '\0';
}

const char* FileNameOf(const char* path) {
  const char* start = path;
  for (const char* q = path; *q; ++q) {
    if (IsSeparator(*q)) start = q + 1;
  }
  if (start == path) {
    const char* colon = std::strrchr(path, ':');
    if (colon) start = colon + 1;
  }
  return start;
}

}  // namespace karv
