// A file of the system, open while the object lives, and the few calls on it
// that reading, replacing and spilling whole files need: the one place where
// the Windows and the POSIX build differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class FileHandle {
 public:
#ifdef _WIN32
  using Native = void*;  // HANDLE
#else
  using Native = int;
#endif
  static const Native kNone;

  explicit FileHandle(Native native = kNone) : native_(native) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  explicit operator bool() const { return native_ != kNone; }
  Native Get() const { return native_; }
  void Reset(Native native) {
    Close();
    native_ = native;
  }
  void Close();

 private:
  Native native_;
};

// Each returns kNone, or false, on failure, with the system's last error set.
FileHandle::Native OpenForReading(const std::string& name);
FileHandle::Native CreateOrTruncate(const std::string& name);

// A new file named `name`, written and then moved into another's place. Where
// the system allows, it is one the system removes when its handle closes,
// also when the process is killed (Windows: marked for deletion; POSIX: made
// without a name, O_TMPFILE), until NameSideFile; `*named` is false then.
// Otherwise it has its name, and stays, from the start. `hidden` as an
// attribute on Windows.
FileHandle::Native CreateSideFile(const std::string& name, bool hidden, bool* named);
// Gives the side file its name for good, and closes it; on failure it is gone
// (an unnamed one) or as it was.
bool NameSideFile(FileHandle& file, const std::string& name, bool named);
// A file read and written for a while (memory moved out of the way), which the
// system removes when it closes, also when the process dies.
FileHandle::Native CreateTemporaryFile();

bool FileSize(const FileHandle& file, uint64_t* size);
// Some of the bytes from the file's position on; *done is 0 at the end of the file.
bool ReadSome(const FileHandle& file, uint8_t* bytes, size_t count, size_t* done);
// Some of the bytes at the file's position; *done > 0 on success. A write the
// system reports done with nothing written fails as WriteFault does.
bool WriteSome(const FileHandle& file, const uint8_t* bytes, size_t count, size_t* done);
// All of the bytes, or false; reading, false at an early end too.
bool ReadWhole(const FileHandle& file, uint8_t* bytes, size_t count);
bool WriteWhole(const FileHandle& file, const uint8_t* bytes, size_t count);
bool SeekTo(const FileHandle& file, uint64_t offset);
// Makes the disk hold room for that many bytes in a new, empty file, whose
// position stays at its start. Nothing to do for 0 bytes.
bool ReserveRoom(const FileHandle& file, uint64_t size);
// Whatever the file holds is on the disk.
bool FlushToDisk(const FileHandle& file);
// Gives the file what is set on the file old_name, if there is one: its
// attributes (Windows), or its mode and, where allowed, its owner (POSIX).
bool TakeAttributesOf(const FileHandle& file, const std::string& old_name);

// The folder part of a file name, separator included; empty for a bare name.
std::string FolderOf(const std::string& file_name);
// A name in folder (FolderOf's form) that no other writer uses: this
// process's id and a count, in a name hidden on POSIX.
std::string SideFileName(const std::string& folder);
// The name with the current folder before it when it is relative.
std::string FullPathName(const std::string& name);
// An existing file of that name that is not a folder.
bool IsPlainFile(const std::string& name);
// A folder of that name; the last error then says a file cannot take its place.
bool IsFolder(const std::string& name);
// An existing file that may not be replaced, the last error saying why:
// read-only (no write permission on POSIX), or on Windows held by another
// program that does not share its deletion (tried again for a moment).
bool CannotReplace(const std::string& name);
void RemoveFile(const std::string& name);
// Moves a file over another in one step; a target held for a moment is tried
// again for about a second. `keep_what_is_set`: on Windows through ReplaceFile when the
// target exists, which keeps its ACL, attributes and creation time. On POSIX
// the folder is flushed after.
bool MoveReplacing(const std::string& from, const std::string& to, bool keep_what_is_set);

// The system's last error: whether it says the place refuses writing (no
// permission, a read-only medium), or that the name is taken.
bool LastErrorDenied();
bool LastErrorNameTaken();
// Sets the system's last error to "the device cannot be written" and returns
// false: for failures the system reports no error of its own for.
bool WriteFault();

// For tests: the steps of replacing a file, and a hook called as each begins.
// It may throw something that is no Exception, to abandon the save there as a
// crash would (whatever the system removes with the process's handles is
// removed, nothing else), or return true to make the step fail as the system
// might (with WriteFault's error; a write then breaks off half-way).
enum class ReplaceStep { kCreate, kRoom, kWrite, kSize, kAttributes, kFlush, kName, kMove };
void SetReplaceStepHook(std::function<bool(ReplaceStep)> hook);
// Runs the hook: true when the step is to fail.
bool StepFails(ReplaceStep step);
