#ifndef KARV_COMBINE_SET_JSON_H_
#define KARV_COMBINE_SET_JSON_H_

#include <cstddef>
#include <string>

#include "combine/set_report.h"

namespace karv {

/// --json: a set test's or set list's report as one JSON object, the
/// "karv-set/1" format of docs/json.md, ending in a line feed. It renders
/// the records the lines were printed from and judges nothing again.

/// Appends bytes as a JSON string, quotes included. Valid UTF-8 is kept as
/// it is; '"' and '\' are escaped with a backslash, control bytes and DEL
/// as \u00XX, and every byte that does not begin a valid UTF-8 character
/// as \u00XX of its value, so any name gives valid JSON.
void AppendJsonString(std::string* out, const char* bytes, size_t n);

/// The report as the JSON object, with the run's exit code.
std::string SetReportJson(const SetReport& report, int exit_code);

}  // namespace karv

#endif  // KARV_COMBINE_SET_JSON_H_
