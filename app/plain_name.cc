#include "app/plain_name.h"

#include <cstring>

#include "pieceset/extension_record.h"

namespace karv {

const char* PlainNameProblem(const char* name) {
  if (name[0] == '\0') return "is empty";
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return "is \".\" or \"..\"";
  if (std::strpbrk(name, "/\\:") != nullptr) return "contains \"/\", \"\\\" or \":\"";
  if (NameHoldsControl(name)) return "contains a control character";
  return nullptr;
}

}  // namespace karv
