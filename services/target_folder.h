#ifndef KARV_SERVICES_TARGET_FOLDER_H_
#define KARV_SERVICES_TARGET_FOLDER_H_

namespace karv {

/// A target folder that does not exist is named in one line before any
/// question is asked: "Target folder does not exist. '%s'". Returns true
/// (after printing it) when the folder of target_path is missing.
bool TargetFolderMissing(const char* target_path);
/// True when path names an existing folder.
bool IsFolderPath(const char* path);

}  // namespace karv

#endif  // KARV_SERVICES_TARGET_FOLDER_H_
