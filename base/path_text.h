#ifndef KARV_BASE_PATH_TEXT_H_
#define KARV_BASE_PATH_TEXT_H_

namespace karv {

/// The texts of paths as the run records hold them: their length limit, the
/// file name of a path, the separator a target needs, and the refusal of a
/// text that does not fit. Depends only on the console.

/// Texts of the run records hold at most this many characters and a NUL.
constexpr int kTextMax = 255;

/// True when a text begins with a drive, "X:" (a letter and ":"): the only
/// place a path names one; a ":" anywhere else is part of a host name.
bool BeginsWithDrive(const char* text);

/// The file name of a path: the part after its last "\\" or "/", else after
/// its drive ("B:NAME"), else the whole path.
const char* FileNameOf(const char* path);

/// Whether a name cannot follow a target as it stands: it ends in neither
/// "\\" nor "/" and is not a drive alone ("B:"). A target that ends in a ":"
/// past its drive ("dir:") is a folder of that name and needs one.
bool TargetNeedsSeparator(const char* target);

/// Appends the separator a target needs so a name can follow: nothing when
/// it needs none (TargetNeedsSeparator); "\\" when it is DOS form (a drive
/// prefix or a "\\" in it); "/" otherwise.
void AppendTargetSeparator(char* target);

/// The clear line for a text that does not fit the records; returns the exit
/// code the run ends with (1), for the caller to hand up to the entry.
int LongTextRefusal(const char* what, const char* text);

}  // namespace karv

#endif  // KARV_BASE_PATH_TEXT_H_
