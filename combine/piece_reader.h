#ifndef KARV_COMBINE_PIECE_READER_H_
#define KARV_COMBINE_PIECE_READER_H_

#include <cstddef>
#include <cstdint>

#include "app/run_settings.h"
#include "combine/dos_first_piece.h"
#include "services/medium_watch.h"
#include "services/piece_data.h"
#include "services/vodarn.h"

namespace karv {

/// Reading the pieces of a set as combine reads them, shared by combine and
/// the set test: opening a piece (asking for its medium on a removable
/// drive), the checks of its header block, and its data with the CRC.
/// Nothing here writes a file or ends the process: each caller decides what
/// a failure means for it.

/// How an open of a piece went.
/// TooManyOpen: the process has no descriptor left for it, which is no
/// missing piece.
enum class PieceOpen { Opened, Missing, GivenUp, TooManyOpen };

/// The line for pieces that hold fewer bytes than the set records (held of
/// size), naming the output.
void SayPiecesShort(uint64_t held, uint64_t size, const char* output);

/// Blanks the three lines of a media prompt answered with Return and goes
/// back up over them to the start of its "There is no combining source
/// file" line, which combine's longer piece line covers. With
/// clear_named_line that line is blanked too, for a line that may be
/// shorter (the set test's).
void BlankMediaPrompt(bool clear_named_line = false);

/// Opens piece_name read-only into *piece. While it cannot be opened and
/// its drive is removable, prints "There is no combining source file" and
/// the change-media prompt and waits for a key: Space gives GivenUp, any
/// other key blanks the prompt and tries again. On any other drive: Missing,
/// having printed nothing. On any drive, an open refused for lack of
/// descriptors gives TooManyOpen at once, having printed nothing. The watched mount points (either
/// may be null) must be mounted again after a prompt before the piece is looked for: until they
/// are, the prompt is asked again. With a probe (piece 1 of a set), every try also looks for piece
/// 1 under its DOS name (ProbeDosFirstPiece, whose name buffer is piece_name). clear_named_line
/// goes to BlankMediaPrompt.
PieceOpen OpenPieceAskingForMedia(const Vodarn& files, const char* piece_name, Handle* piece,
                                  const MediumWatch* pieces = nullptr,
                                  const MediumWatch* output = nullptr,
                                  const FirstPieceProbe* probe = nullptr,
                                  bool clear_named_line = false);

/// Opens piece_name without asking, reads its header block into header
/// (*bytes: the count read, kPieceHeaderSize for a whole block) and closes
/// it. False when it cannot be opened.
bool ReadHeaderOfFile(const Vodarn& files, const char* piece_name, uint8_t* header,
                      uint32_t* bytes);

/// Whether the block read from the file given as a set's first piece is a
/// piece's header block. When not, why (to follow "it": cut short, no stub
/// signature "MZ" and beta sign, or a file name in the header that cannot
/// name a file) goes into why (size bytes).
bool IsPieceHeader(const uint8_t* header, uint32_t bytes, char* why, size_t size);

/// Whether header, the block chosen as a set's, gives the set's values: a
/// whole block whose file name can name a file. A block that only lost its
/// stub signature still does (the values are its fields; only DOS runs the
/// stub); why as IsPieceHeader gives it, so a block with neither stub nor a
/// sound name does not begin with a piece header.
bool IsSetBlock(const uint8_t* header, uint32_t bytes, char* why, size_t size);

/// True when a whole header block carries a piece number that is neither
/// place nor the last-piece mark: a piece renamed out of its place.
bool PieceOutOfPlace(const uint8_t* header, uint32_t header_bytes, int place);

/// The highest number from 2 to 999 under which the set's names have a
/// file (source directory + base name + ".NNN"), or 0 when none has.
int HighestPieceName(const JobPaths& paths);

/// Starts the data of an open piece whose header block has been read:
/// looks up its directory entry for its size and, when check is on, takes
/// the data CRC of a whole block's valid record. 0, or the search's error
/// code when the entry is not found.
int BeginPieceData(const Vodarn& files, const char* piece_name, Handle piece, const uint8_t* header,
                   uint32_t header_bytes, bool check, PieceData* data);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_READER_H_
