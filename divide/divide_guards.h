#ifndef KARV_DIVIDE_DIVIDE_GUARDS_H_
#define KARV_DIVIDE_DIVIDE_GUARDS_H_

#include <cstdint>

#include "app/run_settings.h"
#include "pieceset/piece_header.h"
#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// What a divide refuses before it asks anything or writes a byte: sources
/// the header block cannot describe truthfully, sets that would need more
/// pieces than can be numbered, and pieces that would land on the source
/// itself. Each refusal prints one line and fails with exit code 1.

/// Refuses a source without a directory entry of a file (a folder, a
/// device), or with a name that neither the header's name field nor the
/// extension record can hold (more than 180 bytes). Sets *size to the
/// source's whole size in bytes. name is the file's name in the set (null:
/// the source's own).
Outcome RefuseUnfitSource(const char* source, uint64_t* size, const char* name = nullptr);

/// Refuses a name for the set that holds a control character, that a
/// combine would refuse (LongNameProblem), or that neither the name field
/// nor the extension record can hold.
Outcome RefuseUnfitName(const char* name, const char* source);

/// Number of pieces a fixed piece size gives for size bytes (1 for an empty
/// source); more than kMaxPieces when kb is 0 and size is not.
uint64_t PiecesNeeded(uint64_t size, uint32_t kb);

/// The same for a piece size in bytes.
uint64_t PiecesOfBytes(uint64_t size, uint64_t piece_bytes);

/// With a fixed piece size (fixed_piece_size), refuses a source that needs
/// more than 999 pieces of kb kilobytes.
Outcome RefuseTooManyPieces(const char* source, uint64_t size, uint32_t kb);

/// With a piece size in bytes, refuses a source that needs more than 999
/// pieces of piece_bytes bytes.
Outcome RefuseTooManyPieceBytes(const char* source, uint64_t size, uint64_t piece_bytes);

/// True for a set named for DOS (piece 1 BASE.EXE) of a file whose DOS
/// name in the header reads as BASE.EXE too (SETUP.EXE, setup.exe,
/// "Foo.Exes", a long name whose short name ends in .EXE): the stub then
/// rebuilds it only into another folder (SETUP C:\OUT\), never over itself.
bool DosNameIsThePieces(const JobPaths& paths, const char* source);

/// Refuses when any of the first `pieces` piece names, or of the `recovery`
/// recovery piece names (from the target path and base name of paths), is
/// the source file itself.
Outcome RefuseSourceAsPiece(const Vodarn& files, const JobPaths& paths, const char* source,
                            uint32_t pieces, int recovery = 0);

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_GUARDS_H_
