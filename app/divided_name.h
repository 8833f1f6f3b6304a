#ifndef KARV_APP_DIVIDED_NAME_H_
#define KARV_APP_DIVIDED_NAME_H_

#include "app/run_extras.h"
#include "app/run_settings.h"

namespace karv {

/// The name a divide gives the file in its set (the header's name, the
/// pieces' base): the one --name gave, else the source path's last part.
const char* DividedFileName(const JobPaths& paths, const RunExtras& extras);

/// The file name --name gave (a divide's name in its set, a combine's
/// output's), or nullptr when none was given.
const char* GivenFileName(const RunExtras& extras);
/// Sets the name --name gives; nullptr or "" for none.
void SetGivenFileName(RunExtras* extras, const char* name);

/// The source path standing for standard input.
bool IsStandardInputPath(const char* path);

}  // namespace karv

#endif  // KARV_APP_DIVIDED_NAME_H_
