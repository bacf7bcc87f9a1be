// Whole-file reading and writing with the error messages the user sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils.h"

// Largest file a decoder is handed; bigger files fail with a clear message.
constexpr uint64_t kMaxInputFileBytes = uint64_t(1) << 30;

// Raises EFOpenError "Cannot open file \"NAME\". REASON" when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& file_name);
// Raises EFCreateError "Cannot create file \"NAME\". REASON" when it cannot be
// made, an Exception "Write error in ..." when writing breaks off.
void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes);

// Saving over a file. The bytes are first written whole, and flushed, to a
// file of their own beside file_name. An existing file is then overwritten in
// place, so that it keeps what was set on it (attributes, permissions, owner,
// hard links); a new one is moved into place. A failure before the old file's
// first byte changes leaves it as it was; a later one (the disk failing
// mid-write) puts the whole new file in its place instead. Nothing is left
// beside it, and the errors name file_name.
void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes);

// Replacing a file in one step: the bytes are written whole, and flushed,
// under a name beside file_name that no other writer uses, then moved over
// it. Readers see the old file or the new one, never part of one; of writers
// racing each other, the last to move decides. `hidden` makes the new file
// hidden (Windows). On failure nothing is left beside it.
void WriteFileAtomically(const std::string& file_name, const std::vector<uint8_t>& bytes, bool hidden);

// The system's text for the last error of a file call.
std::string LastSystemErrorText();
// "Cannot create file \"NAME\". REASON" for the last error of a file call.
EFCreateError CannotCreateFile(const std::string& file_name);
