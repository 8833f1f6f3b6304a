#ifndef KARV_APP_DIVIDED_NAME_H_
#define KARV_APP_DIVIDED_NAME_H_

#include "app/run_extras.h"
#include "app/run_settings.h"

namespace karv {

/// The name a divide gives the file in its set (the header's name, the
/// pieces' base): the one --name gave, else the source path's last part.
const char* DividedFileName(const JobPaths& paths, const RunExtras& extras);

/// The source path standing for standard input.
bool IsStandardInputPath(const char* path);

}  // namespace karv

#endif  // KARV_APP_DIVIDED_NAME_H_
