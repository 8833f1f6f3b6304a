#ifndef KARV_COMBINE_DOS_FIRST_PIECE_H_
#define KARV_COMBINE_DOS_FIRST_PIECE_H_

#include <cstddef>
#include <cstdint>

#include "app/run_settings.h"
#include "services/vodarn.h"

namespace karv {

/// A set named for DOS has no BASE.001: its piece 1 is BASE.EXE. Nothing in
/// the set records the naming, so it is told from the names on the medium
/// and from the set's header block, and asked again at every retry of a
/// prompt, when another medium may hold BASE.EXE.

/// Names piece 1 BASE.EXE (first_suffix, and the piece name while piece 1
/// is the current piece) when BASE.001 is not there and either BASE.EXE is
/// a first piece of the divide of set_block (a whole header block), or
/// neither is there and the set's base name is the DOS base of the file's
/// own name where a divide without DOS names would have used another base.
/// Changes nothing when piece 1 is named already. True when it renamed.
bool NameDosFirstPiece(const Vodarn& files, JobPaths& paths, const uint8_t* set_block);

/// What a prompt's retry needs to look for piece 1 under its DOS name too:
/// name (size bytes) is the buffer the prompt opens, rewritten with piece
/// 1's name when NameDosFirstPiece renames it.
struct FirstPieceProbe {
  JobPaths* paths;
  const uint8_t* set_block;
  char* name;
  size_t size;
};

/// Runs NameDosFirstPiece for the probe's piece 1 (only while the paths'
/// current piece is piece 1) and rewrites the probe's name. A null probe
/// does nothing.
void ProbeDosFirstPiece(const Vodarn& files, const FirstPieceProbe* probe);
/// The same where the name opened is the paths' own piece name.
void ProbeDosFirstPiece(const Vodarn& files, JobPaths& paths, const uint8_t* set_block);

}  // namespace karv

#endif  // KARV_COMBINE_DOS_FIRST_PIECE_H_
