#include "platform/drive_table.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_codes.h"

namespace karv {
namespace {

std::string Canonical(const std::string& dir) {
  char buf[PATH_MAX];
  std::string s = dir;
  if (realpath(dir.c_str(), buf) != nullptr) s = buf;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsUnder(const std::string& dir, const std::string& host) {
  if (dir == "/") return !host.empty() && host[0] == '/';
  if (host.compare(0, dir.size(), dir) != 0) return false;
  return host.size() == dir.size() || host[dir.size()] == '/';
}

std::string Slashes(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string Join(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (a.empty() || a == "/") return "/" + b;
  return a + "/" + b;
}

// Where a host path really lies: symlinks resolved as far as the path
// exists, "." and ".." folded in the rest. The drive that holds a path
// depends on this, not on how the path was spelled.
std::string RealLocation(const std::string& host) {
  char buf[PATH_MAX];
  std::string head = host;
  std::vector<std::string> tail;
  while (realpath(head.c_str(), buf) == nullptr) {
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos) return host;
    tail.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  std::string out = buf;
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (*it == "..") {
      size_t slash = out.find_last_of('/');
      out = slash == 0 || slash == std::string::npos ? "/" : out.substr(0, slash);
      continue;
    }
    out = Join(out, *it);
  }
  return out;
}

// The path with "." and ".." folded, without asking the disk.
std::string FoldedPath(const std::string& host) {
  std::string out = "/";
  size_t i = 0;
  while (i < host.size()) {
    size_t slash = host.find('/', i);
    if (slash == std::string::npos) slash = host.size();
    const std::string part = host.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      size_t up = out.find_last_of('/');
      out = up == 0 ? "/" : out.substr(0, up);
      continue;
    }
    out = Join(out, part);
  }
  return out;
}

// Current directory of a drive relative to its root, from a host cwd.
std::string RelativeTo(const std::string& dir, const std::string& host) {
  if (dir == "/") return host.size() > 1 ? host.substr(1) : "";
  if (host.size() <= dir.size()) return "";
  return host.substr(dir.size() + 1);
}

}  // namespace

int DrivePrefix(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

bool BuildDriveTable(const char* setting, const std::string& cwd, DriveTable* table,
                     std::string* error) {
  *table = DriveTable();
  table->drives[1].present = true;
  table->drives[1].dir = "/";
  if (setting != nullptr && *setting != '\0') {
    // A letter given twice is refused rather than the last one winning:
    // a script's second entry would otherwise silently move a drive.
    bool given[27] = {};
    std::string text(setting);
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(';', pos);
      if (end == std::string::npos) end = text.size();
      std::string entry = text.substr(pos, end - pos);
      pos = end + 1;
      if (entry.empty()) {
        if (end == text.size()) break;
        continue;  // tolerate "A=/x;;B=/y" and a trailing ";"
      }
      char letter = entry[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=') {
        *error = "KARV_DRIVES: entry '" + entry +
                 "' is not of the form X=DIR[,removable|,fixed][,size=N]";
        return false;
      }
      std::string rest = entry.substr(2);
      std::string dir = rest;
      DriveEntry d;
      d.present = true;
      size_t comma = rest.find(',');
      if (comma != std::string::npos) {
        dir = rest.substr(0, comma);
        std::string opts = rest.substr(comma + 1);
        size_t op = 0;
        while (op <= opts.size()) {
          size_t oe = opts.find(',', op);
          if (oe == std::string::npos) oe = opts.size();
          std::string opt = opts.substr(op, oe - op);
          op = oe + 1;
          if (opt == "removable") {
            d.removable = true;
          } else if (opt == "fixed") {
            d.fixed = true;
          } else if (opt.compare(0, 5, "size=") == 0 && opt.size() > 5 &&
                     opt.find_first_not_of("0123456789", 5) == std::string::npos &&
                     opt.size() <= 5 + 15) {
            d.capped = true;
            d.cap_bytes = std::strtoull(opt.c_str() + 5, nullptr, 10) * 1024ULL;
          } else {
            *error = "KARV_DRIVES: unknown option '" + opt + "' in entry '" + entry + "'";
            return false;
          }
          if (oe == opts.size()) break;
        }
      }
      if (d.removable && d.fixed) {
        *error = "KARV_DRIVES: entry '" + entry + "' is both removable and fixed";
        return false;
      }
      if (dir.empty() || dir[0] != '/') {
        *error = "KARV_DRIVES: drive " + std::string(1, letter) +
                 ": needs an absolute directory, got '" + dir + "'";
        return false;
      }
      if (given[letter - 'A' + 1]) {
        *error = "KARV_DRIVES: drive " + std::string(1, letter) + ": is given twice";
        return false;
      }
      given[letter - 'A' + 1] = true;
      d.dir = Canonical(dir);
      table->drives[letter - 'A' + 1] = d;
      if (end == text.size()) break;
    }
  }
  std::string here = Canonical(cwd);
  table->cwd = here;
  int best = DriveOfHostPath(*table, here);
  if (best != 0) {
    table->current = best;
    table->drives[best].cur = RelativeTo(table->drives[best].dir, here);
  } else {
    // The working directory lies on no drive: the first drive stays current.
    for (int i = 1; i <= 26; ++i) {
      if (table->drives[i].present) {
        table->current = i;
        break;
      }
    }
  }
  return true;
}

int DriveOfHostPath(const DriveTable& table, const std::string& host) {
  int best = 0;
  size_t best_len = 0;
  for (int i = 1; i <= 26; ++i) {
    const DriveEntry& d = table.drives[i];
    if (!d.present || !IsUnder(d.dir, host)) continue;
    if (best == 0 || d.dir.size() > best_len) {
      best = i;
      best_len = d.dir.size();
    }
  }
  return best;
}

int ResolvePath(const DriveTable& table, const char* path, std::string* host, int* drive) {
  int d = DrivePrefix(path);
  if (d != 0) {
    const DriveEntry& e = table.drives[d];
    if (!e.present) return dos_error::kInvalidDrive;
    std::string rest = Slashes(path + 2);
    if (!rest.empty() && rest[0] == '/') {
      *host = Join(e.dir, rest.substr(1));
    } else {
      *host = Join(Join(e.dir, e.cur), rest);
    }
    *drive = d;
    return 0;
  }
  std::string p = Slashes(path);
  if (path[0] == '\\') {
    // Root of the current drive, as DOS reads "\X".
    const DriveEntry& e = table.drives[table.current];
    *host = Join(e.dir, p.substr(1));
    *drive = table.current;
    return 0;
  }
  if (!p.empty() && p[0] == '/') {
    *host = p;
  } else if (table.cwd.empty() || table.cwd.size() + 1 + p.size() >= PATH_MAX) {
    // The working directory is unknown (removed) or too deep to name in
    // full: the system resolves the relative path itself.
    *host = p;
  } else {
    *host = Join(table.cwd, p);
  }
  *drive = DriveOfHostPath(table, *host);
  return 0;
}

int DriveHolding(const DriveTable& table, const std::string& host, int letter) {
  // As spelled, and where it really lies: a drive whose folder is a symlink
  // that did not resolve at start (a stick mounted later) still holds what
  // is spelled through it. The deeper folder wins.
  const int spelled = DriveOfHostPath(table, FoldedPath(host));
  const int real = DriveOfHostPath(table, RealLocation(host));
  int holder = real;
  if (real == 0 ||
      (spelled != 0 && table.drives[spelled].dir.size() > table.drives[real].dir.size())) {
    holder = spelled;
  }
  // Two letters over one folder: the letter the path was given with.
  if (letter >= 1 && letter <= 26 && holder != 0 && table.drives[letter].present &&
      table.drives[letter].dir == table.drives[holder].dir) {
    return letter;
  }
  return holder;
}

std::string DosCurrentDir(const DriveTable& table, int drive) {
  if (drive == 0) drive = table.current;
  std::string out(1, static_cast<char>('A' + drive - 1));
  out += ":\\";
  const std::string& cur = table.drives[drive].cur;
  for (char c : cur) out += (c == '/') ? '\\' : c;
  return out;
}

}  // namespace karv
