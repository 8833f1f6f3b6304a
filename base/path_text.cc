/*
 * Works on path texts in place: finds the file name, recognises a drive, and adds the separator a
 * target folder needs before a name can follow it.
 */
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

bool TargetNeedsSeparator(const char* target) {
  const size_t n = std::strlen(target);
  if (n == 0) return true;
  if (IsSeparator(target[n - 1])) return false;
  return !(n == 2 && BeginsWithDrive(target));
}

// The buffer must have room for one more character and the NUL. "b:data" becomes "b:data\", "out"
// becomes "out/".
void AppendTargetSeparator(char* target) {
  if (!TargetNeedsSeparator(target)) return;
  size_t n = std::strlen(target);
  bool dos_form = (n >= 2 && target[1] == ':') || std::strchr(target, '\\') != nullptr;
  target[n] = dos_form ? '\\' : '/';
  target[n + 1] = '\0';
}

bool BeginsWithDrive(const char* text) {
  const char c = text[0];
  // The second character is read only after a letter matched, so an empty text is never read past
  // its NUL.
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && text[1] == ':';
}

const char* FileNameOf(const char* path) {
  const char* start = path;
  for (const char* q = path; *q; ++q) {
    if (IsSeparator(*q)) start = q + 1;
  }
  // The drive counts only when no separator was found; a path ending in one gives an empty name.
  if (start == path && BeginsWithDrive(path)) start = path + 2;
  return start;
}

}  // namespace karv
