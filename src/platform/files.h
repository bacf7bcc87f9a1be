// Whole-file reading and writing with the error messages the user sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_blocks.h"
#include "platform/sysutils.h"

// Largest file a decoder is handed; bigger files fail with a clear message.
constexpr uint64_t kMaxInputFileBytes = uint64_t(1) << 30;

// Raises EFOpenError "Cannot open file \"NAME\". REASON" when it cannot be read.
// The bytes lie in a block, for which old undo copies make room.
TBlockArray<uint8_t> ReadFileBlock(const std::string& file_name);
// The same for small files (settings, palettes), as a vector.
std::vector<uint8_t> ReadFileBytes(const std::string& file_name);
// Raises EFCreateError "Cannot create file \"NAME\". REASON" when it cannot be
// made, an Exception "Write error in ..." when writing breaks off.
void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes);

// Saving over a file without ever destroying it. The bytes are written whole,
// and flushed, to a new file beside file_name, which then takes the old one's
// place in one step (ReplaceFile on Windows, rename on POSIX). The new file
// gets what was set on the old one: its attributes, and on Windows through
// ReplaceFile its ACL and creation time too; on POSIX its mode and, where
// allowed, its owner. A file with hard links is not written where it lies:
// file_name then names the new file, and the other links keep the old content.
// A read-only file (no write permission on POSIX) or a folder is refused.
// Every failure before the move leaves the old file as it was and nothing
// beside it; when the move itself fails, the old file is as it was (or, when
// Windows could remove it but not move the new one there, gone) and the
// complete new file stays beside it, named in the error.
// Left behind by a crash or a kill: nothing while the bytes are written, since
// the side file is one the system removes with the process (Windows: marked
// for deletion until the move; POSIX: without a name, O_TMPFILE) and only gets
// its name just before the move; a kill between those two calls leaves the
// complete new file beside the old one. Where POSIX cannot make a file without
// a name, a crash leaves the hidden ".~tsl<pid>-<n>.tmp" beside it.
void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes);

// Replacing a file in one step: the bytes are written whole, and flushed,
// under a name beside file_name that no other writer uses, then moved over
// it. Readers see the old file or the new one, never part of one; of writers
// racing each other, the last to move decides. `hidden` makes the new file
// hidden (Windows) and nothing else is kept of the old one. On failure nothing
// is left beside it, even when the move fails: this is for files whose
// content the program still holds and writes again (the settings file).
void WriteFileAtomically(const std::string& file_name, const std::vector<uint8_t>& bytes, bool hidden);

// The system's text for the last error of a file call.
std::string LastSystemErrorText();
// "Cannot create file \"NAME\". REASON" for the last error of a file call.
EFCreateError CannotCreateFile(const std::string& file_name);
