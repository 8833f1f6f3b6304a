#ifndef KARV_COMBINE_COMBINE_REFERENCE_H_
#define KARV_COMBINE_COMBINE_REFERENCE_H_

#include <cstdint>

#include "app/job.h"
#include "app/run_settings.h"
#include "services/file_info.h"
#include "services/vodarn.h"

namespace karv {

/// The reference values of one combine besides FileInfo: taken from the
/// first piece's header block, compared with every later one.
struct CombineReference {
  uint32_t divide_time;           ///< time of dividing, as stored in the header
  char name[kTextMax + 1];        ///< the divided file's name, no directory: the
                                  ///< record's long name, else the name field
  char field_name[kTextMax + 1];  ///< the header's name field as stored
  uint64_t size;                  ///< whole size: the field at 0x086 and the record's high bits
};

/// Whether another piece is to be opened.
enum class CombineState { Continue, Finished };

/// Reads 1024 bytes from piece into header. Returns 1 when nothing could be
/// read, else the header's piece number. bytes_read, when given, receives
/// the count read.
uint16_t ReadPieceHeader(const Vodarn& files, uint8_t* header, Handle piece,
                         uint32_t* bytes_read = nullptr);

/// Why the name field of a header block (PlainNameProblem), or the long name
/// of its valid extension record (LongNameProblem: it may hold ":"), cannot
/// name the output, or nullptr when neither has a problem: they come from
/// outside, and a name with a directory part or none at all would write
/// outside the target; one holding a control (C0,
/// DEL, or C1: U+0080-U+009F in a UTF-8 name, in any other, read as Shift
/// JIS, a byte 0x80-0x9F that begins no double-byte character) would act
/// on the terminal it is printed to.
const char* HeaderNameProblem(const uint8_t* block);

/// From a header block: FileInfo's attributes, time, date and size (its
/// low 32 bits), and the reference's time of dividing, names and whole size.
void FillReferenceValues(const uint8_t* block, FileInfo* info, CombineReference* reference);

/// From the job's header block: its FileInfo attributes, time, date and size
/// (its low 32 bits), the reference's time of dividing, names and whole
/// size, and the output path (target path + the divided file's name, the
/// long one when the record has it, or the name --name gave; "-" for
/// standard output) in the output path of its JobPaths. A
/// name that is not a plain file name, or an output path too long to hold,
/// is refused with its line and false (exit code 1) before anything is
/// created.
bool TakeReferenceValues(const Job& job, CombineReference* reference);

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_REFERENCE_H_
