#ifndef KARV_APP_PLAIN_NAME_H_
#define KARV_APP_PLAIN_NAME_H_

namespace karv {

/// Why a name cannot name a file in the target folder, or nullptr when it
/// is a plain file name: one with a folder part, or none at all, would
/// write outside it; a control byte (NameHoldsControl) would act on the
/// terminal it is printed to. The text follows "the name", "the file name
/// in its header" and the like: "is empty", "contains a control character".
const char* PlainNameProblem(const char* name);

/// As PlainNameProblem for a host file name (the long name a set carries in
/// its extension record), which may hold ":": a path names a drive only by
/// "X:" at its very start, and such a name always follows a target folder.
/// A name that begins "X:" is still refused, since read as a path of its own
/// it would name drive X.
const char* LongNameProblem(const char* name);

}  // namespace karv

#endif  // KARV_APP_PLAIN_NAME_H_
