#include "app/plain_name.h"

#include <cstring>

#include "base/path_text.h"
#include "pieceset/extension_record.h"

namespace karv {

namespace {

// The one check of both rules; the separators a name may not hold differ.
const char* NameProblem(const char* name, const char* separators) {
  if (name[0] == '\0') return "is empty";
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return "is \".\" or \"..\"";
  if (std::strpbrk(name, separators) != nullptr) return "contains \"/\", \"\\\" or \":\"";
  if (NameHoldsControl(name)) return "contains a control character";
  return nullptr;
}

}  // namespace

const char* PlainNameProblem(const char* name) { return NameProblem(name, "/\\:"); }

const char* LongNameProblem(const char* name) {
  if (BeginsWithDrive(name)) return "begins with a drive (\"X:\")";
  return NameProblem(name, "/\\");
}

}  // namespace karv
