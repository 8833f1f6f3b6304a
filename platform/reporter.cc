/*
 * Sends console text to the platform's standard output or standard error through one process-wide
 * pointer that SetReporter fills without taking ownership.
 */
#include "platform/reporter.h"

#include "platform/platform.h"

namespace karv {
namespace {

class ToTerminal : public Reporter {
 public:
  void Write(const char* bytes, size_t n) override { Plat().WriteOut(bytes, n); }
};

class ToStandardError : public Reporter {
 public:
  void Write(const char* bytes, size_t n) override { Plat().WriteErr(bytes, n); }
};

Reporter* g_reporter = nullptr;  // the terminal until one is chosen

}  // namespace

Reporter& TerminalReporter() {
  // Built on the first call, so static initialisation order elsewhere does not matter.
  static ToTerminal terminal;
  return terminal;
}

Reporter& ErrorReporter() {
  static ToStandardError error;
  return error;
}

void SetReporter(Reporter& reporter) { g_reporter = &reporter; }

Reporter& CurrentReporter() { return g_reporter != nullptr ? *g_reporter : TerminalReporter(); }

}  // namespace karv
